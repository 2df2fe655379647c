// SPDX-License-Identifier: MIT
#include "platform/win32/wintray.h"

#include <algorithm>
#include <cstring>

namespace orvanto::win32 {

// Keeps one notification-area icon by way of a saved record. show() fills that record and adds the
// icon; the callback set in the constructor adds it again from the same record when the taskbar is
// created anew. remove() empties the record, after which that callback adds nothing.
NOTIFYICONDATAA trayRecord(HWND window, HICON icon, const std::string& tip) {
    NOTIFYICONDATAA record{};
    record.cbSize = NOTIFYICONDATAA_V1_SIZE;
    record.hWnd = window;
    record.uID = 1;
    record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record.uCallbackMessage = WM_MOUSEMOVE;
    record.hIcon = icon;
    std::fill(std::begin(record.szTip), std::end(record.szTip), ' ');
    const std::size_t length = std::min(tip.size(), sizeof record.szTip - 1);
    std::memcpy(record.szTip, tip.data(), length);
    record.szTip[length] = '\0';
    return record;
}

WinTray::WinTray(MainWindow& window) : window_(window) {
    window_.onTaskbarCreated = [this] {
        if (shown_) Shell_NotifyIconA(NIM_ADD, &*shown_);
    };
}

bool WinTray::show(const std::string& tip) {
    // The record is kept even when adding fails, so the next taskbar creation tries it again.
    shown_ = trayRecord(window_.hwnd(), window_.icon(), tip);
    return Shell_NotifyIconA(NIM_ADD, &*shown_) != FALSE;
}

bool WinTray::remove() {
    if (!shown_) return false;
    // Copied first, as the delete call still needs the record after reset().
    auto record = *shown_;
    shown_.reset();
    return Shell_NotifyIconA(NIM_DELETE, &record) != FALSE;
}

void WinTray::setMenuRequestHandler(MenuRequestHandler handler) {
    window_.onMouseMove = [handler = std::move(handler)](int x) {
        // The main window measures in pixels: the coordinate is the mouse code itself.
        if (x == WM_RBUTTONUP && handler) handler();
    };
}

}  // namespace orvanto::win32
