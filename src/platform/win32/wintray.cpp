// SPDX-License-Identifier: MIT
#include "platform/win32/wintray.h"

#include <shellapi.h>

#include <cstring>

namespace orvanto::win32 {

namespace {

NOTIFYICONDATAA nativeRecord(const NotifyIconRecord& record) {
    NOTIFYICONDATAA data{};
    data.cbSize = record.cbSize;
    data.hWnd = reinterpret_cast<HWND>(record.hWnd);
    data.uID = record.uID;
    data.uFlags = record.uFlags;
    data.uCallbackMessage = record.uCallbackMessage;
    data.hIcon = reinterpret_cast<HICON>(record.hIcon);
    static_assert(sizeof data.szTip >= sizeof record.szTip);
    std::memcpy(data.szTip, record.szTip.data(), sizeof record.szTip);
    return data;
}

}  // namespace

WinTray::WinTray(MainWindow& window) : window_(window) {
    window_.onTaskbarCreated = [this] {
        if (added_) {
            auto data = nativeRecord(*added_);
            Shell_NotifyIconA(NIM_ADD, &data);
        }
    };
}

std::uint32_t WinTray::recordSize() const {
    return NOTIFYICONDATAA_V1_SIZE;
}

bool WinTray::add(const NotifyIconRecord& record) {
    added_ = record;
    auto data = nativeRecord(record);
    return Shell_NotifyIconA(NIM_ADD, &data) != FALSE;
}

bool WinTray::remove(const NotifyIconRecord& record) {
    added_.reset();
    auto data = nativeRecord(record);
    return Shell_NotifyIconA(NIM_DELETE, &data) != FALSE;
}

void WinTray::setPointerMoveHandler(PointerMoveHandler handler) {
    window_.onMouseMove = [handler = std::move(handler)](int x) {
        if (handler) handler(static_cast<double>(x));
    };
}

}  // namespace orvanto::win32
