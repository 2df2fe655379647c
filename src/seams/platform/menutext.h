// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace orvanto::platform {

// A menu caption that shows exactly as typed where `marker` marks the access key and a tab
// starts the shortcut column: the marker is doubled, and a tab becomes four blanks.
inline std::string literalCaption(std::string_view caption, char marker) {
    std::string text;
    text.reserve(caption.size());
    for (char c : caption) {
        if (c == marker) {
            text += {marker, marker};
        } else if (c == '\t') {
            text += "    ";
        } else {
            text += c;
        }
    }
    return text;
}

// For a native menu item: both toolkits read "&" as the access key's mark.
inline std::string literalMenuCaption(std::string_view caption) {
    return literalCaption(caption, '&');
}

// For a DBusMenu label, where "_" marks the access key.
inline std::string literalDBusMenuLabel(std::string_view caption) {
    return literalCaption(caption, '_');
}

}  // namespace orvanto::platform
