// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
// and /, so that any text round-trips. Names match without regard to case; the first spelling is
// kept, and of a key given twice the last value counts.
//
// The document is the file's lines as they were read: comments, blank lines, the spacing of each
// line, sections of any name (other programs' "[Other]") and the keys in them are written back
// byte for byte. set() rewrites only the value of the key's line, and adds a key missing from its
// section after that section's last key. Lines that are not UTF-8, hold a NUL, are too long, or
// are neither a comment, a blank, a section header nor key=value cannot be read; nor can the
// keys under a header that cannot be read.
class IniDocument {
public:
    // A line may be as long as the settings file may be (the list of 100,000 entries is one line
    // of about 2 MB); a longer one is no settings of ours.
    static constexpr std::size_t kLongestLine = 16 * 1024 * 1024;

    explicit IniDocument(const platform::Text& text) : text_(&text) {}

    // A line that could not be read, and why.
    struct Problem {
        std::size_t line;
        std::string reason;
    };

    // Replaces the contents with what `content` holds. Lines that cannot be read are listed in
    // the result; they stay in the document, as they are, until dropUnreadable().
    std::vector<Problem> parse(std::string_view content);

    // The document's text: what parse() read, with set()'s changes.
    std::string serialize() const;

    std::optional<std::string> find(std::string_view application, std::string_view section,
                                    std::string_view key) const;
    void set(std::string_view application, std::string_view section, std::string_view key,
             std::string_view value);

    // Sets every value that `changes` holds, keeping the rest.
    void setAll(const IniDocument& changes);

    // Removes the lines that could not be read.
    void dropUnreadable();

    // Whether the document holds no value of any section.
    bool empty() const { return keys_.empty(); }
    // Empties the document and frees what it held.
    void clear();

private:
    enum class Kind : std::uint8_t { Other, Header, Key, Unreadable, Dropped };
    static constexpr std::uint32_t kNoSection = UINT32_MAX;
    static constexpr std::uint32_t kNoLine = UINT32_MAX;

    // One line, as text in buffer_ without its "\n".
    struct Line {
        std::size_t offset;
        std::uint32_t length;
        std::uint32_t section;  // the section a header opens or a key is in, or kNoSection
        Kind kind;
    };
    // A section that set() can address. Its new keys go after `anchor`, the last key of its last
    // block (or its header); a section that set() adds is written at the end.
    struct Section {
        std::string application;
        std::string section;
        std::uint32_t anchor;
        std::vector<std::uint32_t> added;  // lines added after the anchor, in order
    };

    std::string_view raw(const Line& line) const {
        return std::string_view(buffer_).substr(line.offset, line.length);
    }
    std::string sectionKey(std::string_view application, std::string_view section) const;
    std::string valueKey(std::uint32_t section, std::string_view key) const;
    std::uint32_t sectionFor(std::string_view application, std::string_view section);
    std::uint32_t addLine(std::string_view text, std::uint32_t section, Kind kind);
    void writeLine(std::string& out, std::uint32_t line, std::uint32_t& last) const;

    const platform::Text* text_;
    std::string buffer_;  // the text as read, then the text of changed and added lines
    bool byteOrderMark_ = false;
    bool endsWithNewline_ = true;
    bool crlf_ = false;            // the file's lines end in "\r\n", and so do the lines set() adds
    std::uint32_t readLines_ = 0;  // lines_[0, readLines_) are the file's, in order
    std::vector<Line> lines_;
    std::vector<Section> sections_;
    std::vector<std::uint32_t> appended_;  // lines set() added at the end: new sections
    std::unordered_map<std::string, std::uint32_t> sectionIndex_;  // by folded names
    std::unordered_map<std::string, std::uint32_t> keys_;  // section and folded key to its line
};

}  // namespace orvanto::posix
