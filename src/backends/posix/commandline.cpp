// SPDX-License-Identifier: MIT
#include "posix/commandline.h"

namespace orvanto::posix {

// One pass over the line, with i also moved on inside the quote and escape branches. inWord, not
// an empty word, tells whether a word has begun, so a pair of quotes with nothing in them still
// yields an empty argument. A blank line gives an empty list, not nullopt.
std::optional<std::vector<std::string>> splitCommandLine(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(std::move(word));
                // A moved-from string has no specified content, so it is cleared before the next
                // word.
                word.clear();
                inWord = false;
            }
            continue;
        }
        inWord = true;
        if (c == '\\') {
            if (++i == line.size()) {
                return std::nullopt;
            }
            if (line[i] != '\n') {  // backslash-newline joins lines
                word += line[i];
            }
        } else if (c == '\'') {
            const auto close = line.find('\'', i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            word.append(line.substr(i + 1, close - i - 1));
            // Leaves i on the closing quote and the word open: a'b c'd is the one word ab cd.
            i = close;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i == line.size()) {
                    return std::nullopt;
                }
                if (line[i] == '"') {
                    break;
                }
                // Before any other character the backslash is kept as text, so "a\b" stays a\b.
                if (line[i] == '\\' && i + 1 < line.size()) {
                    const char next = line[i + 1];
                    if (next == '$' || next == '`' || next == '"' || next == '\\' || next == '\n') {
                        if (next != '\n') word += next;
                        ++i;
                        continue;
                    }
                }
                word += line[i];
            }
        } else {
            word += c;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    return words;
}

std::string quoteCommandWord(std::string_view word) {
    // An empty word needs quotes too, or it would vanish when the line is split again.
    if (!word.empty() && word.find_first_of(" \t\n\\'\"") == std::string_view::npos) {
        return std::string(word);
    }
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

}  // namespace orvanto::posix
