// SPDX-License-Identifier: MIT
#include "platform/win32/winsingleinstance.h"

namespace orvanto::win32 {

WinSingleInstance::~WinSingleInstance() {
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

bool WinSingleInstance::claim() {
    mutex_ = CreateMutexW(nullptr, FALSE, MainWindow::kInstanceMutex);
    if (mutex_ == nullptr) return true;  // cannot tell: run rather than not at all
    if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
    CloseHandle(mutex_);
    mutex_ = nullptr;
    // The other copy lives; its window may not be there yet.
    const UINT message = RegisterWindowMessageW(MainWindow::kSecondCopyMessage);
    for (int tries = 0; tries < 60; ++tries) {
        if (HWND running = FindWindowW(MainWindow::kClassName, L"Form1")) {
            PostMessageW(running, message, 0, 0);
            return false;
        }
        Sleep(50);
    }
    return false;
}

void WinSingleInstance::setHandOverHandler(HandOverHandler handler) {
    if (window_ != nullptr) window_->onSecondCopy = std::move(handler);
}

}  // namespace orvanto::win32
