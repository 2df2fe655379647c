// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace orvanto::platform {

// Unicode rules the standard library lacks. Text is UTF-8 throughout.
class Text {
public:
    Text() = default;
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    virtual ~Text() = default;

    // Unicode simple case folding: two texts that differ only in letter case, one character for
    // one, fold to the same string. Never fails; bytes that are not UTF-8 fold to U+FFFD.
    virtual std::string foldCase(std::string_view text) const = 0;

    // Alphabetical order as the user's language has it: letters and digits, accented letters
    // beside their base letter, without regard to case, blanks or punctuation. Negative, zero
    // when the two collate alike (which distinct texts may), or positive.
    virtual int compare(std::string_view a, std::string_view b) const = 0;

    // A key of `text` for sorting many texts: two keys compared byte by byte, as unsigned bytes,
    // order their texts as compare() does, and are equal exactly when compare() gives zero.
    virtual std::string sortKey(std::string_view text) const = 0;
};

}  // namespace orvanto::platform
