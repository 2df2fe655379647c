// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/text.h"

namespace orvanto::posix {

// The settings file's text form:
//
//   [application/section]
//   key=value
//
// Lines starting with "#" or ";" are comments, and blanks around keys and values are not part of
// them; a UTF-8 byte-order mark before the first line is skipped. Inside names and values a
// backslash starts an escape: \\, \t, \n, \r or \xHH; a backslash that starts none of these
// (a shell's "My\ Term", a Windows path) is read as itself. The writer escapes every backslash,
// control bytes, bytes that are not UTF-8, blanks at either end, and in names also = [ ] ; #
// and /, so that any text round-trips. Lines that are not UTF-8, hold a NUL or are too long
// cannot be read. Names match without regard to case; the first spelling is kept.
class IniDocument {
public:
    // Lines longer than this are no settings of ours: a damaged or foreign file. Nor is a
    // document with such a line saved.
    static constexpr std::size_t kLongestLine = 512 * 1024;

    explicit IniDocument(const platform::Text& text) : text_(&text) {}

    // A line that could not be read, and why.
    struct Problem {
        std::size_t line;
        std::string reason;
    };

    // Replaces the contents with what `content` holds. Lines that cannot be read are skipped and
    // listed in the result; the rest is kept.
    std::vector<Problem> parse(std::string_view content);

    std::string serialize() const;

    const std::string* find(std::string_view application, std::string_view section,
                            std::string_view key) const;
    void set(std::string_view application, std::string_view section, std::string_view key,
             std::string_view value);

    // Sets every value that `changes` holds, keeping the rest.
    void setAll(const IniDocument& changes);

    bool empty() const { return sections_.empty(); }
    // Empties the document and frees what it held.
    void clear();

private:
    struct Section {
        std::string application;
        std::string section;
        std::vector<std::pair<std::string, std::string>> values;
        std::unordered_map<std::string, std::size_t> index;  // by folded key
    };

    std::string sectionKey(std::string_view application, std::string_view section) const;
    Section& sectionFor(std::string_view application, std::string_view section);
    void put(Section& section, std::string_view key, std::string_view value);

    const platform::Text* text_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> sectionIndex_;
};

}  // namespace orvanto::posix
