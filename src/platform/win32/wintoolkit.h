// SPDX-License-Identifier: MIT
#pragma once

#include "platform/toolkit.h"
#include "platform/win32/mainwindow.h"

namespace orvanto::win32 {

// The window toolkit on plain Win32: menus with TrackPopupMenu, boxes with MessageBoxW.
class WinToolkit final : public platform::Toolkit {
public:
    explicit WinToolkit(MainWindow& window) : window_(window) {}

    std::uintptr_t mainWindowHandle() const override;
    std::uintptr_t appIconHandle() const override;
    int popupMenu(const std::vector<platform::MenuItem>& items) override;
    void messageBox(const std::string& text, const std::string& title,
                    platform::MessageStyle style) override;
    void endProcess() override;

private:
    MainWindow& window_;
};

}  // namespace orvanto::win32
