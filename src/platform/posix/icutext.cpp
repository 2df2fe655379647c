// SPDX-License-Identifier: MIT
#include "platform/posix/icutext.h"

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
    std::string folded;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase()
        .toUTF8String(folded);
    return folded;
}

}  // namespace orvanto::posix
