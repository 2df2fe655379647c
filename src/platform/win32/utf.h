// SPDX-License-Identifier: MIT
// Text is UTF-8 inside the program and UTF-16 at the Windows API.
#pragma once

#include <string>
#include <string_view>

namespace orvanto::win32 {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace orvanto::win32
