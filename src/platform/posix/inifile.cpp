// SPDX-License-Identifier: MIT
#include "platform/posix/inifile.h"

namespace orvanto::posix {

namespace {

// Turns settings text into an ordered list of sections with key/value pairs, and back. Parsing
// cuts the text into lines, sets aside those it cannot read, and passes the rest through trimming,
// splitting and unescaping, in that order, into the same two helpers that set() and setAll() use.
// Those helpers keep each vector and its hash index in step: the vectors hold spelling and order,
// the indexes map folded names to positions. Writing walks the vectors, so the output order is the
// order of first appearance. Comments and blank lines are not stored.
constexpr char kHex[] = "0123456789ABCDEF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Whether `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool isUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Leads 0xC0 and 0xC1 could start only overlong forms, and 0xF5 upward would pass
        // U+10FFFF, so they get 0, as does a stray continuation byte.
        const std::size_t length = lead < 0x80                   ? 1
                                   : lead >= 0xC2 && lead < 0xE0 ? 2
                                   : lead >= 0xE0 && lead < 0xF0 ? 3
                                   : lead >= 0xF0 && lead < 0xF5 ? 4
                                                                 : 0;
        // Must come before the loop below, which reads up to i + length - 1.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        if (length >= 3) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            // For these four leads the second byte has a narrower range: after 0xE0 and 0xF0 a low
            // one is overlong, after 0xED a high one is a surrogate, after 0xF4 a high one lies
            // past U+10FFFF.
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
        // A blank at either end would be trimmed away on reading, so " a b" is written as "\x20a
        // b"; inner blanks stay readable.
        if (c == ' ') return i != 0 && i + 1 != text.size();
        // A value needs none of these escaped, since a line is split at its first separator and
        // what follows is taken whole.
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
            // Tries lengths 2 to 4 and stops at the first that is well-formed, so exactly one
            // character is taken. A lone 0xE9 before "a" fits none, becomes \xE9, and "a" is then
            // looked at by itself.
            while (length <= 4 && !(i + length <= text.size() && isUtf8(text.substr(i, length)))) {
                ++length;
            }
            if (length > 4) {
                hex(byte);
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
        // A backslash at the very end has nothing to escape and is kept.
        if (i + 1 == text.size()) {
            out += '\\';
            break;
        }
        // Stepping onto the escaped character consumes the pair, so in "\\\\x41" written as two
        // backslashes and "x41" the second backslash starts no new escape.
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
                // Either digit may lie past the end of the text; -1 then marks it as missing, just
                // like a character that is not hexadecimal.
                const int hi = i + 1 < text.size() ? hexValue(text[i + 1]) : -1;
                const int lo = i + 2 < text.size() ? hexValue(text[i + 2]) : -1;
                // Without two digits the "\x" is kept as text, and the characters after it are
                // read as ordinary ones.
                if (hi < 0 || lo < 0) {
                    out += "\\x";
                    break;
                }
                // For "\x3D" this is 3 * 16 + 13 = 61, the "=" sign.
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
    // Needs non-empty text, as size() - 1 would wrap around; trim() checks that first. One
    // backslash before the last character escapes it, two are an escaped backslash and leave it
    // free.
    std::size_t backslashes = 0;
    for (auto i = text.size() - 1; i > 0 && text[i - 1] == '\\'; --i) ++backslashes;
    return backslashes % 2 == 1;
}

// Drops unescaped blanks at both ends. A blank right after a backslash is never one to drop: the
// writer escapes edge blanks as \x20, and a hand-written "My\ " means the blank.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    // The carriage return goes too, so files with CRLF line ends read the same.
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r') && !lastIsEscaped(text)) {
        text.remove_suffix(1);
    }
    return text;
}

// The position of the first "=" that no backslash escapes, or npos.
std::size_t findSeparator(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\') {
            // Skips the escaped character: in "a\=b=c" the result is 4, not 2.
            ++i;
        } else if (line[i] == '=') {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string IniDocument::sectionKey(std::string_view application, std::string_view section) const {
    std::string key = text_->foldCase(application);
    // The NUL keeps the two parts apart, so that "ab" with "c" and "a" with "bc" give different
    // keys.
    key += '\0';
    key += text_->foldCase(section);
    return key;
}

// Finds or creates the section. The reference points into sections_, so adding another section
// later may invalidate it.
IniDocument::Section& IniDocument::sectionFor(std::string_view application,
                                              std::string_view section) {
    // The size before the push is the position the new section will get; the index entry and the
    // push must stay together.
    auto [it, added] =
        sectionIndex_.try_emplace(sectionKey(application, section), sections_.size());
    if (added) {
        sections_.push_back({std::string(application), std::string(section), {}, {}});
    }
    return sections_[it->second];
}

// A key already there keeps its place and first spelling and takes the new value: "Font=a"
// followed by "font=b" leaves one entry, Font with b.
void IniDocument::put(Section& section, std::string_view key, std::string_view value) {
    auto [it, added] = section.index.try_emplace(text_->foldCase(key), section.values.size());
    if (added) {
        section.values.emplace_back(std::string(key), std::string(value));
    } else {
        section.values[it->second].second = value;
    }
}

std::vector<IniDocument::Problem> IniDocument::parse(std::string_view content) {
    clear();
    std::vector<Problem> problems;
    if (content.starts_with("\xEF\xBB\xBF")) {
        content.remove_prefix(3);  // the byte-order mark some editors put first
    }
    Section* current = nullptr;
    std::size_t number = 0;
    while (!content.empty()) {
        // Counts skipped lines as well, from 1, so that a reported number matches what an editor
        // shows.
        ++number;
        auto end = content.find('\n');
        const auto raw = content.substr(0, end);
        // The last line may lack its newline; everything left is then consumed, which ends the
        // loop.
        content.remove_prefix(end == std::string_view::npos ? content.size() : end + 1);
        if (raw.size() > IniDocument::kLongestLine) {
            problems.push_back({number, "a line longer than 512 KiB"});
            continue;
        }
        if (raw.find('\0') != std::string_view::npos) {
            problems.push_back({number, "a NUL byte"});
            continue;
        }
        if (!isUtf8(raw)) {
            problems.push_back({number, "text that is not UTF-8"});
            continue;
        }
        auto line = trim(raw);

        if (line.empty() || line.front() == '#' || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // A lone "[" also ends up here, so the substr below has at least two characters to
            // strip.
            if (line.back() != ']') {
                problems.push_back({number, "a section header without its closing \"]\""});
                // Keys under a broken header must not land in the section before it; they are
                // reported as outside any section instead.
                current = nullptr;
                continue;
            }
            auto inner = line.substr(1, line.size() - 2);
            // The first slash divides: "[a/b/c]" is application "a" and section "b/c". The writer
            // escapes slashes in names, so its own headers hold just one.
            auto slash = inner.find('/');
            if (slash == std::string_view::npos) {
                problems.push_back(
                    {number, "a section header that is not \"[application/section]\""});
                current = nullptr;
                continue;
            }
            // A repeated header returns to the section already there. The pointer stays good until
            // the next header, because put() does not touch sections_.
            current =
                &sectionFor(unescape(inner.substr(0, slash)), unescape(inner.substr(slash + 1)));
            continue;
        }
        auto separator = findSeparator(line);
        if (separator == std::string_view::npos) {
            problems.push_back({number, "a line that is neither a header nor key=value"});
            continue;
        }
        if (current == nullptr) {
            problems.push_back({number, "a value outside any readable section"});
            continue;
        }
        // Trimming comes before unescaping, so a blank written as \x20 survives.
        put(*current, unescape(trim(line.substr(0, separator))),
            unescape(trim(line.substr(separator + 1))));
    }
    return problems;
}

void IniDocument::clear() {
    // Swapping with a temporary gives the memory back, where the vector's own clear() would keep
    // its capacity.
    std::vector<Section>().swap(sections_);
    std::unordered_map<std::string, std::size_t>().swap(sectionIndex_);
}

std::string IniDocument::serialize() const {
    std::string out =
        "# Orvanto settings. Names and values escape \\ and control characters;\n"
        "# names also escape = [ ] ; # and / as \\xHH.\n";
    for (const auto& section : sections_) {
        out += '\n';
        out += '[';
        out += escape(section.application, true);
        out += '/';
        out += escape(section.section, true);
        out += "]\n";
        // Newlines inside keys and values come out as \n, so a pair takes exactly one line.
        for (const auto& [key, value] : section.values) {
            out += escape(key, true);
            out += '=';
            out += escape(value, false);
            out += '\n';
        }
    }
    return out;
}

// Null means the key is absent, which differs from an empty value. The pointer leads into the
// document and may dangle after a later set(), parse() or clear().
const std::string* IniDocument::find(std::string_view application, std::string_view section,
                                     std::string_view key) const {
    auto s = sectionIndex_.find(sectionKey(application, section));
    if (s == sectionIndex_.end()) {
        return nullptr;
    }
    const auto& found = sections_[s->second];
    auto k = found.index.find(text_->foldCase(key));
    return k == found.index.end() ? nullptr : &found.values[k->second].second;
}

void IniDocument::set(std::string_view application, std::string_view section, std::string_view key,
                      std::string_view value) {
    put(sectionFor(application, section), key, value);
}

// Values already here keep their position and spelling; new keys and sections are appended in the
// order `changes` holds them.
void IniDocument::setAll(const IniDocument& changes) {
    for (const auto& section : changes.sections_) {
        auto& here = sectionFor(section.application, section.section);
        for (const auto& [key, value] : section.values) {
            put(here, key, value);
        }
    }
}

}  // namespace orvanto::posix
