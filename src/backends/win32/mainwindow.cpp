// SPDX-License-Identifier: MIT
#include "win32/mainwindow.h"

namespace orvanto::win32 {

MainWindow::MainWindow(HICON icon)
    : icon_(icon),
      taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")),
      secondCopy_(RegisterWindowMessageW(kSecondCopyMessage)) {
    create(kClassName, L"Form1", WS_OVERLAPPED | WS_CAPTION, WS_EX_TOOLWINDOW, icon);
}

LRESULT MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kTrayCallback) {
        // The shell posts the icon's mouse message in the low word of lParam.
        if (onIconMouse) onIconMouse(LOWORD(lParam));
        return 0;
    }
    if (message == secondCopy_ && secondCopy_ != 0) {
        // A later copy waits only to learn that this one answers, not for what it shows: a box
        // that the hand-over raises must not look to it like a copy that hangs.
        ReplyMessage(0);
        if (wParam == kPleaseEnd) {
            if (onEndRequested) onEndRequested();
        } else if (onSecondCopy) {
            onSecondCopy(wParam == kOpenMenu ? platform::HandOver::OpenMenu
                                             : platform::HandOver::ShowSettings);
        }
        return 0;
    }
    if (message == WM_TIMER && wParam == kTrayRetryTimer) {
        if (onTrayRetry) onTrayRetry();
        return 0;
    }
    if (message == taskbarCreated_ && taskbarCreated_ != 0) {
        if (onTaskbarCreated) onTaskbarCreated();
        return 0;
    }
    return Window::handle(message, wParam, lParam);
}

}  // namespace orvanto::win32
