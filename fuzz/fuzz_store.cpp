// SPDX-License-Identifier: MIT
// The settings file's reader on any bytes, and the write-then-read round trip: whatever the
// reader keeps, written out and read again, is the same; and any keys and values set, written
// and read back, come back exactly.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/posix/icutext.h"
#include "platform/posix/inifile.h"

namespace {

orvanto::posix::IcuText text;

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    orvanto::posix::IniDocument read(text);
    read.parse(input);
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
