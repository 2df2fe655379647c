// SPDX-License-Identifier: MIT
#include "win32/wintray.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace orvanto::win32 {

// Keeps one notification-area icon alive through `notify_`. `show()` stores the record in
// `shown_`, and adding, retrying and removing all work from it. A filled `shown_` means the icon
// is wanted, not that the shell has taken it. The window's callbacks point into this object until
// the destructor clears them, so the window must outlive it.
NOTIFYICONDATAA trayRecord(HWND window, HICON icon, const std::string& tip) {
    NOTIFYICONDATAA record{};
    record.cbSize = NOTIFYICONDATAA_V1_SIZE;
    record.hWnd = window;
    record.uID = 1;
    record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record.uCallbackMessage = MainWindow::kTrayCallback;
    record.hIcon = icon;
    std::fill(std::begin(record.szTip), std::end(record.szTip), ' ');
    const std::size_t length = std::min(tip.size(), sizeof record.szTip - 1);
    std::memcpy(record.szTip, tip.data(), length);
    record.szTip[length] = '\0';
    return record;
}

bool WinTray::shellNotifyIcon(DWORD message, NOTIFYICONDATAA& record) {
    return Shell_NotifyIconA(message, &record) != FALSE;
}

WinTray::WinTray(MainWindow& window, NotifyIcon notify, UINT retryMs)
    : window_(window), notify_(std::move(notify)), retryMs_(retryMs) {
    window_.onTaskbarCreated = [this] {
        if (shown_) add();
    };
    window_.onTrayRetry = [this] { retry(); };
}

WinTray::~WinTray() {
    KillTimer(window_.hwnd(), MainWindow::kTrayRetryTimer);
    window_.onTaskbarCreated = nullptr;
    window_.onTrayRetry = nullptr;
}

bool WinTray::show(const std::string& tip) {
    shown_ = trayRecord(window_.hwnd(), window_.icon(), tip);
    return add();
}

bool WinTray::add() {
    if (notify_(NIM_ADD, *shown_)) {
        KillTimer(window_.hwnd(), MainWindow::kTrayRetryTimer);
        return true;
    }
    // Setting the same timer id again replaces the running timer, so repeated refusals never stack
    // up timers.
    SetTimer(window_.hwnd(), MainWindow::kTrayRetryTimer, retryMs_, nullptr);
    return false;
}

void WinTray::retry() {
    // An add whose answer the shell did not give in time may have landed after all: then the
    // icon is there to modify, and a second add would only be refused as a duplicate.
    if (!shown_ || notify_(NIM_MODIFY, *shown_) || notify_(NIM_ADD, *shown_)) {
        KillTimer(window_.hwnd(), MainWindow::kTrayRetryTimer);
    }
}

bool WinTray::remove() {
    KillTimer(window_.hwnd(), MainWindow::kTrayRetryTimer);
    if (!shown_) return false;
    auto record = *shown_;
    // Emptied before the delete, so a later "TaskbarCreated" cannot bring the icon back; the copy
    // still identifies it to the shell.
    shown_.reset();
    return notify_(NIM_DELETE, record);
}

void WinTray::setMenuRequestHandler(MenuRequestHandler handler) {
    window_.onIconMouse = [handler = std::move(handler)](UINT mouseMessage) {
        if (mouseMessage == WM_RBUTTONUP && handler) handler();
    };
}

}  // namespace orvanto::win32
