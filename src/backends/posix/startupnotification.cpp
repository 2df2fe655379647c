// SPDX-License-Identifier: MIT
#include "posix/startupnotification.h"

#include <algorithm>

namespace orvanto::posix {

// Builds the text of launch ids and messages, and cuts a finished message into fixed-size pieces.
// The functions share no state: the text startupMessage returns is what startupMessagePieces
// takes.
std::string startupId(std::int64_t launcherPid, std::uint64_t serial, std::uint32_t time) {
    return "orvanto-" + std::to_string(launcherPid) + "-" + std::to_string(serial) + "_TIME" +
           std::to_string(time);
}

std::string startupMessage(std::string_view kind,
                           const std::vector<std::pair<std::string_view, std::string_view>>& keys) {
    std::string message(kind);
    message += ':';
    for (const auto& [key, value] : keys) {
        message.append(" ").append(key).append("=");
        // An empty value is quoted too, giving `KEY=""` rather than nothing after the equals sign.
        const bool quote = value.empty() || value.find_first_of(" \"\\") != std::string_view::npos;
        if (!quote) {
            message += value;
            continue;
        }
        message += '"';
        for (const char c : value) {
            // The value `a"b` is written as `"a\"b"`.
            if (c == '"' || c == '\\') message += '\\';
            message += c;
        }
        message += '"';
    }
    return message;
}

std::vector<std::array<char, 20>> startupMessagePieces(std::string_view message) {
    std::vector<std::array<char, 20>> pieces;
    // One more byte than the text: the NUL that ends the message may start a piece of its own.
    for (std::size_t at = 0; at <= message.size(); at += 20) {
        // Zero-filled, which supplies both the ending NUL and the padding: 19 bytes of text make
        // one piece, 20 make two, the second all NULs.
        std::array<char, 20> piece{};
        const auto part = message.substr(at, 20);
        std::copy(part.begin(), part.end(), piece.begin());
        pieces.push_back(piece);
    }
    return pieces;
}

}  // namespace orvanto::posix
