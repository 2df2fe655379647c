// SPDX-License-Identifier: MIT
// The settings file's reader on any bytes: read and written back with no change, any file is the
// same bytes; with values changed, every line it did not change stays, in its place; what it keeps
// of a file it could not read whole reads again without a problem; and any keys and values set,
// written and read back, come back exactly.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "posix/icutext.h"
#include "posix/inifile.h"

namespace {

orvanto::posix::IcuText text;

void require(bool condition) {
    if (!condition) std::abort();
}

std::vector<std::string_view> linesOf(std::string_view content) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < content.size();) {
        const auto end = std::min(content.find('\n', start), content.size());
        lines.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The length of the longest common subsequence of two lists of lines.
std::size_t commonLines(const std::vector<std::string_view>& a,
                        const std::vector<std::string_view>& b) {
    std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
    for (const auto& line : a) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            current[j + 1] = line == b[j] ? previous[j] + 1 : std::max(previous[j + 1], current[j]);
        }
        previous.swap(current);
    }
    return previous[b.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    orvanto::posix::IniDocument read(text);
    const bool whole = read.parse(input).empty();
    require(read.serialize() == input);

    // Two values changed or added: each rewrites at most one line of the file, the one of its
    // key, and every other line stays, in order.
    orvanto::posix::IniDocument changed(text);
    changed.parse(input);
    changed.set("Orvanto", "settings", "list", "a,b");
    changed.set("Orvanto", "New/Section", "key", " new\nvalue ");
    const std::string edited = changed.serialize();
    const auto before = linesOf(input);
    const auto after = linesOf(edited);
    if (before.size() * after.size() <= 4'000'000) {
        require(commonLines(before, after) + 2 >= before.size());
    }
    orvanto::posix::IniDocument reread(text);
    const bool editedWhole = reread.parse(edited).empty();
    require(editedWhole == whole);
    require(reread.find("Orvanto", "settings", "list") == "a,b");
    require(reread.find("orvanto", "NEW/section", "KEY") == " new\nvalue ");

    // What a save writes of a file it could not read whole.
    read.dropUnreadable();
    const std::string written = read.serialize();
    orvanto::posix::IniDocument again(text);
    require(again.parse(written).empty());
    require(again.serialize() == written);

    // The input as key, value, key, value ..., split at NUL bytes, into one section.
    orvanto::posix::IniDocument made(text);
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : input) {
        if (c == '\0') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    pieces.push_back(piece);
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        made.set("Orvanto", "settings", pieces[i], pieces[i + 1]);
    }
    orvanto::posix::IniDocument back(text);
    require(back.parse(made.serialize()).empty());
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        const auto value = back.find("Orvanto", "settings", pieces[i]);
        require(value.has_value());
        // A later key that folds alike replaced the value: compare with the last such one.
        const auto expected = made.find("Orvanto", "settings", pieces[i]);
        require(*value == *expected);
    }
    return 0;
}
