// SPDX-License-Identifier: MIT
#include "posix/inifile.h"

#include <algorithm>
#include <utility>

namespace orvanto::posix {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Lead bytes 0x80 to 0xBF only continue a sequence, 0xC0 and 0xC1 could only start
        // overlong forms, and 0xF5 upwards would pass U+10FFFF; all of these get length 0 and are
        // refused.
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        // Refuses a sequence cut off by the end of the text, which also keeps the reads of text[i
        // + k] in bounds.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        if (length >= 3) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // The second byte settles what the lead alone cannot: E0 80 and F0 80 would start
            // overlong forms, ED A0 the surrogates (U+D800), and F4 90 is U+110000, one past the
            // last code point.
            if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
                (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

// Escapes `text` for the file. `name` also escapes the characters that mean something in a key
// or section header.
std::string escape(std::string_view text, bool name) {
    std::string out;
    out.reserve(text.size());
    // Bytes that are written as they are; runs of them are copied whole.
    auto plain = [&](std::size_t i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '\\') return false;
        // trim() would drop a bare blank at either end when the file is read back, so " a b"
        // becomes "\x20a b"; the inner blank stays as it is.
        if (c == ' ') return i != 0 && i + 1 != text.size();
        // A value may hold these characters bare because findSeparator() stops at the first "=" of
        // the line, which is the one after the key.
        return !(name && (c == '=' || c == '[' || c == ']' || c == ';' || c == '#' || c == '/'));
    };
    auto hex = [&out](unsigned char byte) {
        out += "\\x";
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && plain(end)) ++end;
        out.append(text.substr(i, end - i));
        i = end;
        if (i == text.size()) break;
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // A well-formed sequence is written as it is; any other byte as \xHH, so that the
            // file stays UTF-8 whatever it holds.
            std::size_t length = 2;
            // Tries 2, 3 and 4 bytes and takes the first length that is well-formed, which is
            // exactly one character because a lone byte from 0x80 up never is. For C3 A9 it stops
            // at 2; for FF no length fits and it ends at 5.
            while (length <= 4 && !(i + length <= text.size() && isUtf8(text.substr(i, length)))) {
                ++length;
            }
            if (length > 4) {
                hex(byte);
                // Steps over this one byte only, so that a good sequence right after a bad byte is
                // still recognised.
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            hex(byte);  // a control byte, DEL, a blank at an edge, or a name's special character
        }
        ++i;
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the escapes the writer makes; a backslash that starts none of them stands for itself.
std::string unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 == text.size()) {
            out += '\\';
            break;
        }
        // The increment consumes the character after the backslash, so the second half of an
        // escaped backslash cannot start an escape: "\\t" gives a backslash and the letter t.
        switch (text[++i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x': {
                const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
                const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
                // With fewer than two hex digits the "\x" is kept, and i still points at the x, so
                // whatever follows is read as ordinary text: "\x4g" comes out unchanged.
                if (hi < 0 || lo < 0) {
                    out += "\\x";
                    break;
                }
                // For "\x3D" this is 3 * 16 + 13 = 61, the character "=". Exactly two digits are
                // taken, so a digit that follows belongs to the text.
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                out += '\\';
                out += text[i];
        }
    }
    return out;
}

// Whether the last character of `text` follows a backslash that is not itself escaped.
bool lastIsEscaped(std::string_view text) {
    // `text` must not be empty, since size() - 1 would wrap around. An odd run of backslashes
    // leaves one that escapes the last character: with one before a final blank the blank is
    // escaped, with two they escape each other and the blank is bare.
    std::size_t backslashes = 0;
    for (auto i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i) ++backslashes;
    return backslashes % 2 == 1;
}

// Drops unescaped blanks at both ends. A blank right after a backslash is never one to drop: the
// writer escapes edge blanks as \x20, and a hand-written "My\ " means the blank.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    // The test for empty comes first because back() and lastIsEscaped() both need a character.
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r') && !lastIsEscaped(text)) {
        text.remove_suffix(1);
    }
    return text;
}

// The position of the first "=" that no backslash escapes, or npos.
std::size_t findSeparator(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // Steps over the escaped character, so `a\=b=c` splits at its second "=", position 4,
            // and the key is "a=b".
            ++i;
        } else if (line[i] == '=') {
            return i;
        }
    }
    return std::string_view::npos;
}

// Where the value of key line `raw` starts and ends in it, blanks around it left out.
std::pair<std::size_t, std::size_t> valueSpan(std::string_view raw) {
    // The line must have a separator: with npos the + 1 would wrap to 0 and the whole line would
    // pass for the value. parse() gives Kind::Key only to lines that have one.
    const auto line = trim(raw);
    const auto value = trim(line.substr(findSeparator(line) + 1));
    // trim() and substr() return views into `raw`, so the distance between the pointers is the
    // offset. In "  key = a b" the value spans 8 to 11; an empty value gives two equal positions.
    const auto start = static_cast<std::size_t>(value.data() - raw.data());
    return {start, start + value.size()};
}

std::string keyOf(std::string_view raw) {
    const auto line = trim(raw);
    // Trims before it unescapes; the other way round, a blank written as \x20 at an edge would be
    // lost.
    return unescape(trim(line.substr(0, findSeparator(line))));
}

std::string valueOf(std::string_view raw) {
    const auto [start, end] = valueSpan(raw);
    return unescape(raw.substr(start, end - start));
}

}  // namespace

std::string IniDocument::sectionKey(std::string_view application, std::string_view section) const {
    std::string key = text_->foldCase(application);
    // The NUL between the names keeps "ab" with "c" apart from "a" with "bc".
    key += '\0';
    key += text_->foldCase(section);
    return key;
}

std::string IniDocument::valueKey(std::uint32_t section, std::string_view key) const {
    // The section's number goes in as its raw bytes, a fixed width, so it cannot run into the
    // key's text. This form is used in memory only and is not written to the file.
    std::string folded(reinterpret_cast<const char*>(&section), sizeof section);
    folded += text_->foldCase(key);
    return folded;
}

// Stores a line but does not place it in the output: the caller must also list the index in
// appended_ or in a section's `added`, because serialize() reaches lines past readLines_ only
// through those.
std::uint32_t IniDocument::addLine(std::string_view text, std::uint32_t section, Kind kind) {
    lines_.push_back({buffer_.size(), static_cast<std::uint32_t>(text.size()), section, kind});
    buffer_.append(text);
    return static_cast<std::uint32_t>(lines_.size() - 1);
}

std::uint32_t IniDocument::sectionFor(std::string_view application, std::string_view section) {
    const auto id = static_cast<std::uint32_t>(sections_.size());
    // The candidate number is used only if the section is new. A second block of the same section,
    // in whatever case, gets the first one's number and keeps its spelling.
    auto [it, added] = sectionIndex_.try_emplace(sectionKey(application, section), id);
    if (added) {
        sections_.push_back({std::string(application), std::string(section), kNoLine, {}});
    }
    return it->second;
}

std::vector<IniDocument::Problem> IniDocument::parse(std::string_view content) {
    // This frees buffer_ before `content` is read, so `content` must not be a view of this
    // document's own text.
    clear();
    std::vector<Problem> problems;
    if (content.starts_with("\xEF\xBB\xBF")) {
        content.remove_prefix(3);  // the byte-order mark some editors put first
        byteOrderMark_ = true;
    }
    // Copied after the byte-order mark is cut off, so positions in `content` are also offsets into
    // buffer_.
    buffer_.assign(content);
    endsWithNewline_ = content.empty() || content.back() == '\n';
    // A second marker beside kNoSection: keys of no section are kept quietly, while keys under a
    // broken header are reported. It is never stored in a line.
    constexpr std::uint32_t kBrokenHeader = kNoSection - 1;
    std::uint32_t current = kNoSection;  // keys before any header are no section's
    std::size_t number = 0;
    // A final "\n" starts no further line: "a" and "a\n" both give one line, and endsWithNewline_
    // tells them apart.
    for (std::size_t start = 0; start < content.size();) {
        ++number;
        const auto end = std::min(content.find('\n', start), content.size());
        const auto raw = content.substr(start, end - start);
        const auto index = static_cast<std::uint32_t>(lines_.size());
        // Recorded before any check, so a line that is refused below still keeps its place and its
        // bytes. The reference to it stays valid because nothing else is added to lines_ in this
        // pass.
        lines_.push_back({start, static_cast<std::uint32_t>(raw.size()), kNoSection, Kind::Other});
        auto& entry = lines_.back();
        start = end + 1;
        if (number == 1) crlf_ = raw.ends_with('\r');
        auto unreadable = [&](std::string reason) {
            entry.kind = Kind::Unreadable;
            problems.push_back({number, std::move(reason)});
        };
        if (raw.size() > IniDocument::kLongestLine) {
            unreadable("a line longer than 16 MiB");
            continue;
        }
        if (raw.find('\0') != std::string_view::npos) {
            unreadable("a NUL byte");
            continue;
        }
        if (!isUtf8(raw)) {
            unreadable("text that is not UTF-8");
            continue;
        }
        const auto line = trim(raw);
        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                unreadable("a section header without its closing \"]\"");
                // Otherwise the keys that follow would land in the section before this header.
                current = kBrokenHeader;
                continue;
            }
            entry.kind = Kind::Header;
            // A lone "[" was refused above, as its last character is not "]", so the size is at
            // least 2 here.
            const auto inner = line.substr(1, line.size() - 2);
            const auto slash = inner.find('/');
            if (slash == std::string_view::npos) {
                current = kNoSection;  // another program's section: kept, never ours
                continue;
            }
            // Split first and unescaped after, so a slash inside a name can be told from the
            // separator: "[a\x2Fb/c]" is application "a/b", section "c".
            current =
                sectionFor(unescape(inner.substr(0, slash)), unescape(inner.substr(slash + 1)));
            entry.section = current;
            // Moves with each header and key of the section, so it ends on the last key of the
            // last block, or on that block's header if it has no keys.
            sections_[current].anchor = index;
            continue;
        }
        if (findSeparator(line) == std::string_view::npos) {
            unreadable("a line that is neither a header nor key=value");
            continue;
        }
        if (current == kBrokenHeader) {
            unreadable("a value under a section header that cannot be read");
            continue;
        }
        entry.kind = Kind::Key;
        // Such a key is written back but is not indexed: find() does not see it and setAll()
        // passes over it.
        if (current == kNoSection) continue;
        entry.section = current;
        // A repeated key overwrites the index, so find() and set() work on its last line; the
        // earlier ones stay in the text.
        keys_[valueKey(current, keyOf(raw))] = index;
        sections_[current].anchor = index;
    }
    readLines_ = static_cast<std::uint32_t>(lines_.size());
    return problems;
}

void IniDocument::clear() {
    // Swapping with an empty temporary gives the memory back, where clear() on the member could
    // keep its capacity.
    std::string().swap(buffer_);
    byteOrderMark_ = false;
    endsWithNewline_ = true;
    crlf_ = false;
    readLines_ = 0;
    std::vector<Line>().swap(lines_);
    std::vector<Section>().swap(sections_);
    std::vector<std::uint32_t>().swap(appended_);
    std::unordered_map<std::string, std::uint32_t>().swap(sectionIndex_);
    std::unordered_map<std::string, std::uint32_t>().swap(keys_);
}

void IniDocument::dropUnreadable() {
    for (auto& line : lines_) {
        if (line.kind == Kind::Unreadable) {
            // Marked rather than erased, since keys_, sections_ and appended_ hold indexes into
            // lines_ that would shift.
            line.kind = Kind::Dropped;
            endsWithNewline_ = true;  // the last line may be gone: each line gets its line end
        }
    }
}

void IniDocument::writeLine(std::string& out, std::uint32_t index, std::uint32_t& last) const {
    const auto& line = lines_[index];
    if (line.kind == Kind::Dropped) return;
    out.append(raw(line));
    // A last line without a line end gets the file's own when lines follow it.
    if (crlf_ && index + 1 == readLines_ && !endsWithNewline_) out += '\r';
    out += '\n';
    last = index;
    // Added lines follow their section's anchor. They carry the section's number too but are never
    // the anchor themselves, so the recursion goes one level deep.
    if (line.section != kNoSection && sections_[line.section].anchor == index) {
        for (const auto added : sections_[line.section].added) writeLine(out, added, last);
    }
}

std::string IniDocument::serialize() const {
    std::string out;
    out.reserve(buffer_.size() + lines_.size() + 3);
    if (byteOrderMark_) out += "\xEF\xBB\xBF";
    std::uint32_t last = kNoLine;
    for (std::uint32_t i = 0; i < readLines_; ++i) writeLine(out, i, last);
    for (const auto line : appended_) writeLine(out, line, last);
    // Only when the last line written is still the file's last. If set() put a line after it,
    // `last` is another index and the line end stays.
    if (!endsWithNewline_ && last == readLines_ - 1) {
        out.pop_back();  // the file's last line had no line end, and still is the last
        if (crlf_) out.pop_back();
    }
    return out;
}

std::optional<std::string> IniDocument::find(std::string_view application, std::string_view section,
                                             std::string_view key) const {
    const auto s = sectionIndex_.find(sectionKey(application, section));
    if (s == sectionIndex_.end()) return std::nullopt;
    const auto k = keys_.find(valueKey(s->second, key));
    // nullopt means the key is absent; a key with nothing after its "=" gives an empty string.
    if (k == keys_.end()) return std::nullopt;
    return valueOf(raw(lines_[k->second]));
}

void IniDocument::set(std::string_view application, std::string_view section, std::string_view key,
                      std::string_view value) {
    // Only the "\r", because writeLine() adds the "\n" to each line.
    const std::string end = crlf_ ? "\r" : "";
    const auto id = sectionFor(application, section);
    // kNoLine holds the place until the new line exists; `it` stays valid as nothing else is
    // inserted into keys_ meanwhile.
    auto [it, added] = keys_.try_emplace(valueKey(id, key), kNoLine);
    if (!added) {
        // The key's line keeps its spelling and spacing; only the value is written anew.
        auto& line = lines_[it->second];
        const auto text = raw(line);
        const auto [start, stop] = valueSpan(text);
        // Built as a separate string because `text` is a view of buffer_, which may move when it
        // grows below.
        std::string edited(text.substr(0, start));
        edited += escape(value, false);
        edited += text.substr(stop);
        // The line now points at its new text at the end of buffer_, while its index, and so its
        // place in the file, is unchanged.
        line.offset = buffer_.size();
        line.length = static_cast<std::uint32_t>(edited.size());
        buffer_ += edited;
        return;
    }
    if (sections_[id].anchor == kNoLine) {
        // A section of its own at the end, after a blank line; a new file first says what it is.
        if (lines_.empty()) {
            appended_.push_back(addLine(
                "# Orvanto settings. Names and values escape \\ and control characters;" + end,
                kNoSection, Kind::Other));
            appended_.push_back(addLine("# names also escape = [ ] ; # and / as \\xHH." + end,
                                        kNoSection, Kind::Other));
        }
        // No second blank line is added when the file already ends in one.
        if (!appended_.empty() || (readLines_ > 0 && !trim(raw(lines_[readLines_ - 1])).empty())) {
            appended_.push_back(addLine(end, kNoSection, Kind::Other));
        }
        // The brackets and the slash are added outside escape(), so they stay bare while the same
        // characters in a name become \xHH.
        const auto header =
            addLine("[" + escape(application, true) + "/" + escape(section, true) + "]" + end, id,
                    Kind::Header);
        sections_[id].anchor = header;
        appended_.push_back(header);
    }
    // A key's special characters are escaped, so "#1" is written as "\x231" and is not read back
    // as a comment.
    const auto line = addLine(escape(key, true) + "=" + escape(value, false) + end, id, Kind::Key);
    it->second = line;
    // The anchor stays where it is, so new keys come out in the order they were set.
    sections_[id].added.push_back(line);
}

void IniDocument::setAll(const IniDocument& changes) {
    for (const auto& line : changes.lines_) {
        // Goes through the lines in order, so of a key given twice in `changes` the later value is
        // set last and wins.
        if (line.kind != Kind::Key || line.section == kNoSection) continue;
        const auto& section = changes.sections_[line.section];
        const auto text = changes.raw(line);
        set(section.application, section.section, keyOf(text), valueOf(text));
    }
}

}  // namespace orvanto::posix
