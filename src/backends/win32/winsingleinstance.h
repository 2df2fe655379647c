// SPDX-License-Identifier: MIT
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/singleinstance.h"
#include "win32/mainwindow.h"

namespace orvanto::win32 {

// What the running copy publishes in a named section that it creates while it holds the mutex:
// its hidden main window and its own process id. A window of another program may carry the same
// class and caption; only the copy that holds the mutex writes here.
struct RunningCopyRecord {
    std::uint64_t window;  // the HWND, 0 until the window is there and after release()
    std::uint32_t processId;
    std::uint32_t reserved;
};

// The running copy's hidden main window as its published record names it, once checked: the
// window exists, has our class, and belongs to the process the record names. Null when there is
// no running copy, its window is not there yet, or the record names a window it does not own.
HWND publishedRunningCopy(DWORD* processId = nullptr);

// The running copy owns a named mutex in the session; a later copy finds it taken and sends the
// registered hand-over message to the window the running copy published. Windows drops the mutex
// and the section with their process, so a copy that was killed never stops the next start.
class WinSingleInstance final : public platform::SingleInstance {
public:
    static constexpr const wchar_t* kRecordSection = L"Local\\Orvanto.RunningWindow";
    // How long a later copy waits for the running copy's window to be published, and then for
    // that window to answer.
    static constexpr DWORD kAnswerWithinMs = 5000;

    WinSingleInstance() = default;
    ~WinSingleInstance() override;

    // False also when no running copy's window answered in time: handedOver() says which.
    bool claim(platform::HandOver request) override;
    // Takes effect once attach() named the window that receives the message.
    void setHandOverHandler(HandOverHandler handler) override;
    void release() override;

    // Publishes `window` as the running copy's, once claim() made this the running copy.
    void attach(MainWindow& window);
    // After a claim() that returned false: whether the running copy took the hand-over.
    bool handedOver() const { return handedOver_; }

private:
    bool publish();

    HANDLE mutex_ = nullptr;
    HANDLE section_ = nullptr;
    RunningCopyRecord* record_ = nullptr;
    MainWindow* window_ = nullptr;
    bool handedOver_ = false;
};

}  // namespace orvanto::win32
