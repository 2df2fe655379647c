// SPDX-License-Identifier: MIT
#include "tray/module1.h"

#include <cstring>

namespace orvanto {

NotifyIconRecord makeTrayRecord(std::uint32_t recordSize, std::uintptr_t window,
                                std::uintptr_t icon) {
    static constexpr char kTip[] = "Orvanto";
    NotifyIconRecord record;
    record.cbSize = recordSize;
    record.hWnd = window;
    record.uID = 1;
    record.uFlags = kNifMessage | kNifIcon | kNifTip;
    record.uCallbackMessage = kWmMouseMove;
    record.hIcon = icon;
    // Blanks go in first: the copy then overwrites bytes 0 to 7, seven letters and the NUL, and
    // leaves 8 to 63 blank.
    record.szTip.fill(' ');
    std::memcpy(record.szTip.data(), kTip, sizeof kTip);  // with its NUL
    return record;
}

const char* tipText(const NotifyIconRecord& record) {
    // Points into the record itself, so it is valid only while that record lives.
    return record.szTip.data();
}

}  // namespace orvanto
