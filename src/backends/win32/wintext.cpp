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

namespace {

// Letters, digits and accents in the user's locale's order; not case, blanks or punctuation.
constexpr DWORD kAlphabetical = NORM_IGNORECASE | NORM_IGNORESYMBOLS;

}  // namespace

int WinText::compare(std::string_view a, std::string_view b) const {
    const std::wstring left = widen(a);
    const std::wstring right = widen(b);
    const int order = CompareStringEx(LOCALE_NAME_USER_DEFAULT, kAlphabetical, left.data(),
                                      static_cast<int>(left.size()), right.data(),
                                      static_cast<int>(right.size()), nullptr, nullptr, 0);
    return order == 0 ? 0 : order - CSTR_EQUAL;
}

std::string WinText::sortKey(std::string_view text) const {
    const std::wstring wide = widen(text);
    if (wide.empty()) return {};  // sorts before every other key, as the empty text does
    const int size = static_cast<int>(wide.size());
    const DWORD flags = LCMAP_SORTKEY | kAlphabetical;
    const int bytes = LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, wide.data(), size, nullptr, 0,
                                    nullptr, nullptr, 0);
    if (bytes <= 0) return {};
    std::string key(static_cast<std::size_t>(bytes), '\0');
    // With LCMAP_SORTKEY the destination holds bytes, and its size is counted in bytes.
    const int written =
        LCMapStringEx(LOCALE_NAME_USER_DEFAULT, flags, wide.data(), size,
                      reinterpret_cast<LPWSTR>(key.data()), bytes, nullptr, nullptr, 0);
    key.resize(written > 0 ? static_cast<std::size_t>(written - 1) : 0);  // without its final NUL
    return key;
}

}  // namespace orvanto::win32
