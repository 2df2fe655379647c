// SPDX-License-Identifier: MIT
#include "platform/win32/wintext.h"

#include <windows.h>

#include "platform/win32/utf.h"

namespace orvanto::win32 {

std::string WinText::foldCase(std::string_view text) const {
    // The invariant upper-case mapping, one character for one: the rule the registry applies to
    // value names, and the same classes as simple case folding.
    std::wstring wide = widen(text);
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    std::wstring upper(wide.size(), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, wide.data(), size, upper.data(), size,
                  nullptr, nullptr, 0);
    return narrow(upper);
}

}  // namespace orvanto::win32
