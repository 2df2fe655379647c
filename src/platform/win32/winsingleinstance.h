// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include "platform/singleinstance.h"
#include "platform/win32/mainwindow.h"

namespace orvanto::win32 {

// The running copy owns a named mutex in the session; a later copy finds it taken and posts the
// registered hand-over message to the running copy's hidden main window. Windows drops the mutex
// with its process, so a copy that was killed never stops the next start.
class WinSingleInstance final : public platform::SingleInstance {
public:
    WinSingleInstance() = default;
    ~WinSingleInstance() override;

    bool claim() override;
    // Takes effect once attach() named the window that receives the message.
    void setHandOverHandler(HandOverHandler handler) override;
    void attach(MainWindow& window) { window_ = &window; }

private:
    HANDLE mutex_ = nullptr;
    MainWindow* window_ = nullptr;
};

}  // namespace orvanto::win32
