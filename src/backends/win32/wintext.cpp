// SPDX-License-Identifier: MIT
#include "win32/wintext.h"

#include <windows.h>

#include "win32/utf.h"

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

int WinText::compare(std::string_view a, std::string_view b) const {
    // Letters, digits and accents in the user's locale's order; not case, blanks or punctuation.
    const std::wstring left = widen(a);
    const std::wstring right = widen(b);
    const int order =
        CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNORESYMBOLS, left.data(),
                        static_cast<int>(left.size()), right.data(), static_cast<int>(right.size()),
                        nullptr, nullptr, 0);
    return order == 0 ? 0 : order - CSTR_EQUAL;
}

}  // namespace orvanto::win32
