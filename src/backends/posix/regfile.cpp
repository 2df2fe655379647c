// SPDX-License-Identifier: MIT
#include "posix/regfile.h"

#include <sys/stat.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string_view>

#include "posix/folderlist.h"
#include "posix/regularfile.h"

namespace orvanto::posix {

namespace {

// Answers lookups of registry values from a text in the .reg export format, decoded to UTF-8. A
// lookup through valueText() first runs load(), which finds and reads the file anew and gives its
// bytes to parse(); that fills keys_, which find() then searches. The const methods thus share and
// replace keys_, and a text that parse() rejects leaves it empty rather than half filled. Key and
// value names are case-folded both when stored and when sought, so the two sides must go on
// folding alike.
constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";
constexpr std::size_t kLargestFile = 16 * 1024 * 1024;

// UTF-16LE bytes to UTF-8, through ICU; unpaired surrogates become U+FFFD.
std::string fromUtf16(std::string_view bytes) {
    // An odd last byte is dropped by the division, which also keeps the read of 2 * i + 1 inside
    // `bytes`.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // The low byte comes first: 2C 01 becomes 0x012C. Without the casts to unsigned char, a
        // byte from 0x80 up could be sign-extended and spoil the other half of the unit.
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    }
    std::string out;
    icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(out);
    return out;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// A quoted string at the start of `text`, with \\ and \" unescaped; moves `text` past it.
std::optional<std::string> quoted(std::string_view& text) {
    // On failure `text` stays where it was; only a closing quote moves it. From "a\"b"=1 the
    // result is a"b and `text` is left at =1.
    if (text.empty() || text.front() != '"') return std::nullopt;
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        // Whatever follows a backslash is taken literally, so an escaped quote cannot end the
        // string.
        if (text[i] == '\\' && i + 1 < text.size()) {
            out += text[++i];
        } else if (text[i] == '"') {
            text.remove_prefix(i + 1);
            return out;
        } else {
            out += text[i];
        }
    }
    return std::nullopt;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Bytes in two-digit items parted by commas: "0a, ff" gives 10 and 255. Empty text gives an empty
// list, which is a valid value, while an empty or one-digit item makes the whole list invalid.
std::optional<std::vector<std::uint8_t>> hexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    text = trim(text);
    while (!text.empty()) {
        const auto comma = text.find(',');
        const auto item = trim(text.substr(0, comma));
        if (item.size() != 2 || hexDigit(item[0]) < 0 || hexDigit(item[1]) < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(hexDigit(item[0]) * 16 + hexDigit(item[1])));
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
        if (trim(text).empty()) return std::nullopt;  // a trailing comma
    }
    return bytes;
}

}  // namespace

// No path is settled here: load() searches for the file each time, so one that appears later is
// still found.
RegFile::RegFile(const platform::Text& text) : searched_(true), text_(text) {}

RegFile::RegFile(std::filesystem::path file, const platform::Text& text)
    : file_(std::move(file)), text_(text) {}

std::filesystem::path RegFile::defaultPath() {
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    // An empty XDG_CONFIG_DIRS counts as unset.
    const std::string_view list = dirs != nullptr && *dirs != '\0' ? dirs : "/etc/xdg";
    for (const auto folder : absoluteFolders(list)) {
        auto candidate = std::filesystem::path(folder) / "Orvanto" / "machine.reg";
        // With the error code, a folder that cannot be examined is passed over like one without
        // the file, instead of throwing. The first folder in list order that has the file wins,
        // and files further on are not merged in.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(candidate, ignored)) return candidate;
    }
    return {};
}

void RegFile::load() const {
    if (!searched_ && file_.empty()) return;  // only what parse() was given
    // Cleared before the file is sought, so a file that has gone or cannot be read leaves no
    // values from an earlier load.
    keys_.clear();
    const auto file = searched_ ? defaultPath() : file_;
    if (file.empty()) return;
    const auto content = readRegularFile(file, kLargestFile);
    if (content.status == FileContent::Status::Read) parse(content.bytes);
}

bool RegFile::parse(std::string_view raw) const {
    keys_.clear();
    std::string decoded;
    if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
        static_cast<unsigned char>(raw[1]) == 0xFE) {
        decoded = fromUtf16(raw.substr(2));
    } else {
        decoded = raw.substr(raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
    }
    // Lines, with a final backslash joining the next one (long hex values wrap so).
    std::vector<std::string> lines;
    std::string pending;
    std::stringstream stream(decoded);
    for (std::string line; std::getline(stream, line);) {
        // Trimming takes the '\r' of a CRLF ending away, so the backslash is really the last
        // character. It also drops the indent of continued lines: "hex:01,\" and "  02" join to
        // "hex:01,02".
        auto text = trim(line);
        if (!text.empty() && text.back() == '\\') {
            text.remove_suffix(1);
            pending += text;
            continue;
        }
        lines.push_back(pending + std::string(text));
        pending.clear();
    }
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;
    if (first == lines.size()) return false;
    // The header also decides how the bytes of a hex(1) string are encoded, which matters further
    // down.
    const bool unicode = lines[first] == "Windows Registry Editor Version 5.00";
    if (!unicode && lines[first] != "REGEDIT4") return false;

    // Filled apart from keys_, which takes it over only once every line has been accepted.
    std::vector<std::pair<std::string, std::map<std::string, Value>>> keys;
    std::map<std::string, Value>* current = nullptr;
    bool skipping = false;  // inside a [-key] that deletes
    auto fail = [this] {
        keys_.clear();
        return false;
    };
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail();
            auto path = line.substr(1, line.size() - 2);
            skipping = !path.empty() && path.front() == '-';
            // Growing `keys` may move its elements, so a pointer from an earlier section must not
            // outlive it; it is set again after the emplace_back.
            current = nullptr;
            if (!skipping) {
                const auto folded = text_.foldCase(trim(path));
                for (auto& [known, values] : keys) {
                    if (known == folded) current = &values;  // the same key again: one key
                }
                if (current == nullptr) {
                    keys.emplace_back(folded, std::map<std::string, Value>{});
                    current = &keys.back().second;
                }
            }
            continue;
        }
        std::optional<std::string> name;
        if (line.front() == '@') {
            name = "";
            line.remove_prefix(1);
        } else {
            name = quoted(line);
        }
        line = trim(line);
        if (!name || line.empty() || line.front() != '=') return fail();
        line = trim(line.substr(1));
        // Lines under a deleted key still need a name and '=', but what follows the '=' is not
        // examined.
        if (skipping) continue;
        if (current == nullptr) return fail();
        if (line == "-") continue;        // deletes the value
        if (line.empty()) return fail();  // a name with no value after its '='
        // A name given twice under one key keeps its later value, since storing assigns over the
        // earlier one.
        Value value;
        if (line.front() == '"') {
            auto text = quoted(line);
            if (!text || !trim(line).empty()) return fail();
            value.type = kString;
            value.data.assign(text->begin(), text->end());
            // The closing NUL is stored as registry strings have it; valueText() takes it off
            // again.
            value.data.push_back(0);
        } else if (line.substr(0, 6) == "dword:") {
            const auto digits = line.substr(6);
            // Exactly eight digits, which fill 32 bits without overflow. "0000012c" is 300 and is
            // stored low byte first as 2C 01 00 00, the order valueText() puts together again.
            if (digits.size() != 8) return fail();
            std::uint32_t number = 0;
            for (char c : digits) {
                if (hexDigit(c) < 0) return fail();
                number = number * 16 + static_cast<std::uint32_t>(hexDigit(c));
            }
            value.type = kDword;
            for (int b = 0; b < 4; ++b)
                value.data.push_back(static_cast<std::uint8_t>(number >> (8 * b)));
        } else if (line.substr(0, 3) == "hex") {
            line.remove_prefix(3);
            value.type = 3;  // REG_BINARY
            if (!line.empty() && line.front() == '(') {
                const auto close = line.find(')');
                // "hex()" names no type and is refused. The type is in hexadecimal, so "hex(b)"
                // gives 11.
                if (close == std::string_view::npos || close == 1) return fail();
                value.type = 0;
                for (char c : line.substr(1, close - 1)) {
                    if (hexDigit(c) < 0) return fail();
                    value.type = value.type * 16 + static_cast<std::uint32_t>(hexDigit(c));
                }
                line.remove_prefix(close + 1);
            }
            if (line.empty() || line.front() != ':') return fail();
            auto bytes = hexBytes(line.substr(1));
            if (!bytes) return fail();
            value.data = std::move(*bytes);
            if (value.type == kString && unicode) {  // UTF-16 there; UTF-8 here
                const std::string text = fromUtf16(std::string_view(
                    reinterpret_cast<const char*>(value.data.data()), value.data.size()));
                value.data.assign(text.begin(), text.end());
            }
        } else {
            return fail();
        }
        (*current)[text_.foldCase(*name)] = std::move(value);
    }
    keys_ = std::move(keys);
    return true;
}

// `key` comes without the root, which is put in front here. The first matching path suffices
// because parse() merges repeated sections. The pointer is good only until the next load() or
// parse() replaces keys_.
const RegFile::Value* RegFile::find(const std::string& key, const std::string& name) const {
    const std::string wanted = text_.foldCase(std::string(kLocalMachine) + "\\" + key);
    for (const auto& [path, values] : keys_) {
        if (path != wanted) continue;
        const auto found = values.find(text_.foldCase(name));
        return found == values.end() ? nullptr : &found->second;
    }
    return nullptr;
}

std::optional<std::string> RegFile::valueText(const std::string& key,
                                              const std::string& name) const {
    load();
    const Value* value = find(key, name);
    // As much as the registry's readers take: a value larger than 1 KiB is not read.
    if (value == nullptr || value->data.size() > 1024) return std::nullopt;
    const auto& data = value->data;
    if (value->type == kDword && data.size() >= 4) {
        const std::uint32_t number =
            data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
        // Eight digits at most and the NUL. There are no leading zeros: dword:0000001f reads as
        // "1F".
        char hex[9];
        std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(number));
        return std::string(hex);
    }
    if (value->type == kString) {
        std::string text(data.begin(), data.end());
        // Just one NUL is removed, and a string stored without one is left whole.
        if (!text.empty() && text.back() == '\0') text.pop_back();
        return text;
    }
    // A value of another type, or a dword of fewer than four bytes, gives empty text, which tells
    // callers that it exists; an absent one gives nothing.
    return std::string();
}

// stat() follows links, so a link to a regular file counts. Names that begin with a dot do not,
// nor does a path that ends in '/', whose file name is empty.
bool RegFile::isNormalFile(const std::string& path) const {
    struct stat info {};
    const auto name = std::filesystem::path(path).filename().string();
    return !name.empty() && name.front() != '.' && ::stat(path.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

std::string RegFile::inFolder(const std::string& folder, const std::string& fileName) const {
    return folder + "/" + fileName;
}

}  // namespace orvanto::posix
