// SPDX-License-Identifier: MIT
// Text is UTF-8 inside the program and UTF-16 at the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace orvanto::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// Conversions that lose nothing, for text that other programs wrote: a surrogate without its
// pair, which UTF-8 cannot hold, becomes its own three bytes (ED A0 80 to ED BF BF), which no
// well-formed UTF-8 holds, and comes back as it was. Other bytes that are not UTF-8 widen to
// U+FFFD.
std::string narrowExactly(std::wstring_view utf16);
std::wstring widenExactly(std::string_view bytes);

}  // namespace orvanto::win32
