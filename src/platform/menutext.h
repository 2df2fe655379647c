// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace orvanto::platform {

// A caption for a native menu item that shows exactly as typed. Both toolkits read "&" as a
// mnemonic mark and a tab as the start of the shortcut column: "&" is doubled, and a tab becomes
// four blanks.
inline std::string literalMenuCaption(std::string_view caption) {
    std::string text;
    text.reserve(caption.size());
    for (char c : caption) {
        if (c == '&') {
            text += "&&";
        } else if (c == '\t') {
            text += "    ";
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace orvanto::platform
