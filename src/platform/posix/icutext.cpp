// SPDX-License-Identifier: MIT
#include "platform/posix/icutext.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvanto::posix {

std::string IcuText::foldCase(std::string_view text) const {
    // Plain ASCII is by far the common case; it needs no trip through UTF-16.
    bool ascii = true;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii) {
        std::string folded(text);
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return folded;
    }
    // Simple (one-to-one) folding, code point by code point: the rule Windows applies to names
    // too, so that both programs see the same names as one.
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString out;
    for (int32_t i = 0; i < folded.length();) {
        const UChar32 c = folded.char32At(i);
        out.append(u_foldCase(c, U_FOLD_CASE_DEFAULT));
        i += U16_LENGTH(c);
    }
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

}  // namespace orvanto::posix
