// SPDX-License-Identifier: MIT
#include "posix/desktopentry.h"

#include <cstdlib>
#include <cstring>
#include <map>

#include "posix/regularfile.h"

namespace orvanto::posix {

namespace {

// The escapes of a desktop entry's string values: \s \n \t \r and \\. Any other backslash stays
// as written, for the Exec quoting to read.
std::string unescapeValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[i + 1]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += value[i];
                continue;
        }
        ++i;
    }
    return out;
}

bool isFieldCode(char c) {
    return std::string_view("fFuUickdDnNvm").find(c) != std::string_view::npos;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The Name keys to try for `locale`, best first, per the format's matching rules.
std::vector<std::string> nameKeys(std::string_view locale) {
    std::string_view rest = locale;
    std::string_view modifier;
    if (const auto at = rest.find('@'); at != std::string_view::npos) {
        modifier = rest.substr(at + 1);
        rest = rest.substr(0, at);
    }
    if (const auto dot = rest.find('.'); dot != std::string_view::npos) rest = rest.substr(0, dot);
    std::string_view lang = rest;
    std::string_view country;
    if (const auto underscore = rest.find('_'); underscore != std::string_view::npos) {
        lang = rest.substr(0, underscore);
        country = rest.substr(underscore + 1);
    }
    std::vector<std::string> keys;
    auto add = [&](std::string_view suffix) {
        keys.push_back("Name[" + std::string(suffix) + "]");
    };
    if (!lang.empty() && lang != "C" && lang != "POSIX") {
        const std::string l(lang);
        if (!country.empty() && !modifier.empty())
            add(l + "_" + std::string(country) + "@" + std::string(modifier));
        if (!country.empty()) add(l + "_" + std::string(country));
        if (!modifier.empty()) add(l + "@" + std::string(modifier));
        add(l);
    }
    keys.emplace_back("Name");
    return keys;
}

}  // namespace

std::optional<std::vector<std::string>> execArguments(std::string_view exec) {
    std::vector<std::string> arguments;
    std::string word;
    bool inWord = false;
    bool quoted = false;  // the word was quoted, so it stays even when it ends up empty
    bool fieldCodeOnly = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord && (quoted || !word.empty() || !fieldCodeOnly)) arguments.push_back(word);
            word.clear();
            inWord = quoted = fieldCodeOnly = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
            for (++i;; ++i) {
                if (i == exec.size()) return std::nullopt;
                if (exec[i] == '"') break;
                if (exec[i] == '\\' && i + 1 < exec.size() &&
                    std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
                    ++i;
                }
                word += exec[i];
            }
            continue;
        }
        if (c == '%' && i + 1 < exec.size()) {
            if (exec[i + 1] == '%') {
                word += '%';
                ++i;
                continue;
            }
            if (isFieldCode(exec[i + 1])) {
                ++i;
                fieldCodeOnly = word.empty();
                continue;
            }
        }
        if (fieldCodeOnly) fieldCodeOnly = false;
        word += c;
    }
    if (inWord && (quoted || !word.empty() || !fieldCodeOnly)) arguments.push_back(word);
    if (arguments.empty() || arguments.front().empty()) return std::nullopt;
    return arguments;
}

std::optional<DesktopEntry> readDesktopEntry(std::string_view text, std::string_view locale) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::map<std::string, std::string, std::less<>> values;
    bool inEntry = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inEntry || equals == std::string_view::npos) continue;
        // The first of a repeated key counts.
        values.emplace(std::string(trimmed(line.substr(0, equals))),
                       unescapeValue(trimmed(line.substr(equals + 1))));
    }
    const auto exec = values.find("Exec");
    if (exec == values.end()) return std::nullopt;
    auto command = execArguments(exec->second);
    if (!command) return std::nullopt;
    DesktopEntry entry;
    entry.command = std::move(*command);
    for (const auto& key : nameKeys(locale)) {
        if (const auto name = values.find(key); name != values.end() && !name->second.empty()) {
            entry.name = name->second;
            break;
        }
    }
    if (const auto icon = values.find("Icon"); icon != values.end()) entry.icon = icon->second;
    return entry;
}

DesktopEntryFile readDesktopEntryFile(const char* path, std::string_view locale) {
    const auto content = readRegularFile(path, kLargestDesktopEntry);
    DesktopEntryFile file;
    switch (content.status) {
        case FileContent::Status::Read:
            file.entry = readDesktopEntry(content.bytes, locale);
            if (!file.entry) file.problem = "names no program to start";
            break;
        case FileContent::Status::Missing:
            file.problem = "does not exist";
            break;
        case FileContent::Status::NotAFile:
            file.problem = "is not a regular file";
            break;
        case FileContent::Status::TooLarge:
            file.problem = "is larger than " + std::to_string(kLargestDesktopEntry >> 20) +
                           " MiB, which no desktop entry is";
            break;
        case FileContent::Status::Failed:
            file.problem = std::string("cannot be read: ") + std::strerror(content.error);
            break;
    }
    return file;
}

std::string messagesLocale() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

}  // namespace orvanto::posix
