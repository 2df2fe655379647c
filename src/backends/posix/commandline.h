// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanto::posix {

// Splits a command line into words the way a POSIX shell quotes them, and does nothing else: no
// variables, globs, "~", comments or operators, so ";", "|", "$(...)" and "#" are plain text.
// Blanks separate words; '...' is literal; in "..." a backslash escapes only $ ` " \ and newline;
// elsewhere a backslash escapes the next character. Returns nothing for an unclosed quote or a
// final lone backslash.
std::optional<std::vector<std::string>> splitCommandLine(std::string_view line);

// One word that splitCommandLine reads back as `word`: as it is when nothing in it is special,
// else in '...', each ' inside written as '\''.
std::string quoteCommandWord(std::string_view word);

}  // namespace orvanto::posix
