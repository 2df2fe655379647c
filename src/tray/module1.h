// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <cstdint>

namespace orvanto {

// The tray-icon record in its 8-bit-text form: filled once at start-up, and the same record adds
// the icon and removes it. Its layout in memory is the tray service's business.
struct NotifyIconRecord {
    std::uint32_t cbSize = 0;
    std::uintptr_t hWnd = 0;
    std::uint32_t uID = 0;
    std::uint32_t uFlags = 0;
    std::uint32_t uCallbackMessage = 0;
    std::uintptr_t hIcon = 0;
    std::array<char, 64> szTip{};

    bool operator==(const NotifyIconRecord&) const = default;
};

inline constexpr std::uint32_t kNifMessage = 0x1;
inline constexpr std::uint32_t kNifIcon = 0x2;
inline constexpr std::uint32_t kNifTip = 0x4;
inline constexpr std::uint32_t kWmMouseMove = 0x200;
inline constexpr std::uint32_t kWmRButtonUp = 0x205;

// The record of the program's one icon: id 1, message, icon and tip, the tip "Orvanto" followed
// by one NUL and then blanks to the end of the field.
NotifyIconRecord makeTrayRecord(std::uint32_t recordSize, std::uintptr_t window,
                                std::uintptr_t icon);

// The tip as text, up to its NUL.
const char* tipText(const NotifyIconRecord& record);

}  // namespace orvanto
