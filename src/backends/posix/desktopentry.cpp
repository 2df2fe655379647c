// SPDX-License-Identifier: MIT
#include "posix/desktopentry.h"

#include <glib.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "posix/regularfile.h"

namespace orvanto::posix {

namespace {

bool isFieldCode(char c) {
    return std::string_view("fFuUickdDnNvm").find(c) != std::string_view::npos;
}

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

// A string GLib returns, as ours; nothing for a key that is missing or whose value is not UTF-8.
std::optional<std::string> taken(gchar* value) {
    const std::unique_ptr<gchar, decltype(&g_free)> owned(value, &g_free);
    if (!owned) return std::nullopt;
    return std::string(owned.get());
}

// The blanks GLib trims around keys (g_ascii_isspace): a vertical tab is none of them, and a key
// that ends in one is a key GLib refuses.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

std::size_t firstNonBlank(std::string_view line) {
    std::size_t at = 0;
    while (at < line.size() && isBlank(line[at])) ++at;
    return at;
}

bool isKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool isLocaleCharacter(char c) {
    return isKeyCharacter(c) || c == '_' || c == '.' || c == '@';
}

// Whether `line` is a translation that GLib takes without a doubt: "Key[locale]=value", with
// the key and the locale in ASCII letters, digits and the signs the format allows, and blanks
// only before the key and before the "=". Name's translations count only where `keepNames` is
// false.
bool isDroppedTranslation(std::string_view line, bool keepNames) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) return false;
    std::size_t end = equals;
    while (end > 0 && isBlank(line[end - 1])) --end;
    if (end == 0 || line[end - 1] != ']') return false;
    std::size_t at = firstNonBlank(line.substr(0, end));
    const std::size_t keyStart = at;
    while (at < end && isKeyCharacter(line[at])) ++at;
    const std::string_view key = line.substr(keyStart, at - keyStart);
    if (key.empty() || line[at] != '[' || (keepNames && key == "Name")) return false;
    const std::size_t localeStart = ++at;
    while (at < end && isLocaleCharacter(line[at])) ++at;
    return at > localeStart && at == end - 1;
}

}  // namespace

std::string withoutTranslations(std::string_view text, bool keepNames) {
    // GLib's reading of a line that holds a NUL byte is its own affair.
    if (text.find('\0') != std::string_view::npos) return std::string(text);
    std::string kept;
    kept.reserve(text.size());
    bool inGroup = false;  // a line before the first group is one GLib refuses
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = text.substr(0, end == std::string_view::npos ? end : end + 1);
        text.remove_prefix(line.size());
        if (!inGroup) {
            const auto first = firstNonBlank(line);
            inGroup = first < line.size() && line[first] == '[';
        } else if (isDroppedTranslation(line, keepNames)) {
            continue;
        }
        kept.append(line);
    }
    return kept;
}

namespace {

// A desktop entry's text read, or why it names no program.
struct ReadEntry {
    std::optional<DesktopEntry> entry;
    const char* problem = nullptr;
};

ReadEntry readEntry(std::string_view text, std::string_view locale) {
    // A byte order mark some editors write: GLib would refuse the whole file for it.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    // GLib drops the translations of all but the process's own languages unless told to keep
    // them: a reader given no locale wants no translated Name, and lets it drop them.
    const auto flags = locale.empty() ? G_KEY_FILE_NONE : G_KEY_FILE_KEEP_TRANSLATIONS;
    // Most lines are translations of keys not asked for, which GLib would check and store.
    const std::string read = withoutTranslations(text, !locale.empty());
    if (!g_key_file_load_from_data(file.get(), read.data(), read.size(), flags, nullptr)) {
        return {std::nullopt, "is not in the desktop entry format"};
    }
    const auto exec = taken(g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP,
                                                  G_KEY_FILE_DESKTOP_KEY_EXEC, nullptr));
    auto command = exec ? execArguments(*exec) : std::nullopt;
    if (!command) return {std::nullopt, "names no program to start"};
    DesktopEntry entry;
    entry.command = std::move(*command);
    const std::string language(locale);
    auto name =
        taken(g_key_file_get_locale_string(file.get(), G_KEY_FILE_DESKTOP_GROUP,
                                           G_KEY_FILE_DESKTOP_KEY_NAME, language.c_str(), nullptr));
    // An empty translation is one not made yet: the untranslated Name says more.
    if (!name || name->empty()) {
        name = taken(g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP,
                                           G_KEY_FILE_DESKTOP_KEY_NAME, nullptr));
    }
    entry.name = name.value_or("");
    entry.icon = taken(g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP,
                                             G_KEY_FILE_DESKTOP_KEY_ICON, nullptr))
                     .value_or("");
    return {std::move(entry), nullptr};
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
    return readEntry(text, locale).entry;
}

bool mayStartAny(std::string_view text, const std::vector<std::string>& programs) {
    for (const auto& program : programs) {
        if (program.find_first_of(" \t\n\v\f\r\\\"'`$%") != std::string::npos) return true;
    }
    const auto startsLine = [text](std::size_t at) {
        while (at > 0 && text[at - 1] != '\n') {
            if (std::string_view(" \t\v\f\r").find(text[at - 1]) == std::string_view::npos) {
                return false;
            }
            --at;
        }
        return true;
    };
    for (auto at = text.find("Exec"); at != std::string_view::npos;
         at = text.find("Exec", at + 4)) {
        if (!startsLine(at)) continue;
        const std::string_view raw = text.substr(at, text.find('\n', at) - at);
        // Quotes and field codes may stand inside a word ("/opt/A"pp, app%U): the line without
        // them holds the program's name as execArguments reads it.
        std::string line;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '%') {
                ++i;
            } else if (raw[i] != '"') {
                line += raw[i];
            }
        }
        for (const auto& program : programs) {
            if (!program.empty() && line.find(program) != std::string_view::npos) return true;
        }
    }
    return false;
}

DesktopEntryFile readDesktopEntryFile(const char* path, std::string_view locale) {
    const auto content = readRegularFile(path, kLargestDesktopEntry);
    DesktopEntryFile file;
    switch (content.status) {
        case FileContent::Status::Read: {
            auto read = readEntry(content.bytes, locale);
            file.entry = std::move(read.entry);
            if (!file.entry) file.problem = read.problem;
            break;
        }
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
