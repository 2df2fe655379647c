// SPDX-License-Identifier: MIT
// The desktop entry reader on any bytes, in a few locales: it never crashes, an entry it returns
// starts a program whose name the look at the Exec lines finds, and GLib reads the text without
// its translations as it reads the whole: the same refusal, the same values.
#include <glib.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "posix/applicationicons.h"
#include "posix/desktopentry.h"

namespace {

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

KeyFile loaded(std::string_view text, GKeyFileFlags flags) {
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), flags, nullptr)) {
        return nullptr;
    }
    return file;
}

std::optional<std::string> value(GKeyFile* file, const char* key, const char* locale) {
    gchar* got =
        locale == nullptr
            ? g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, key, nullptr)
            : g_key_file_get_locale_string(file, G_KEY_FILE_DESKTOP_GROUP, key, locale, nullptr);
    if (got == nullptr) return std::nullopt;
    std::string text(got);
    g_free(got);
    return text;
}

// GLib reads `kept` as it reads `whole`, for the keys a desktop entry is read for.
void sameAsWhole(std::string_view whole, const std::string& kept, GKeyFileFlags flags,
                 const char* locale) {
    const KeyFile a = loaded(whole, flags);
    const KeyFile b = loaded(kept, flags);
    if (!a != !b) std::abort();
    if (!a) return;
    for (const char* key :
         {G_KEY_FILE_DESKTOP_KEY_EXEC, G_KEY_FILE_DESKTOP_KEY_ICON, G_KEY_FILE_DESKTOP_KEY_NAME}) {
        if (value(a.get(), key, nullptr) != value(b.get(), key, nullptr)) std::abort();
    }
    if (locale != nullptr && value(a.get(), G_KEY_FILE_DESKTOP_KEY_NAME, locale) !=
                                 value(b.get(), G_KEY_FILE_DESKTOP_KEY_NAME, locale)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const char* locale : {"", "de_AT.UTF-8", "sr_RS@latin", "C"}) {
        const auto entry = orvanto::posix::readDesktopEntry(input, locale);
        if (entry && (entry->command.empty() || entry->command.front().empty())) std::abort();
        // Texts that the look passes over are never read: it must find every program read.
        const std::string program = entry ? orvanto::posix::programName(entry->command) : "";
        if (!program.empty() && !orvanto::posix::mayStartAny(input, {program})) std::abort();
    }
    sameAsWhole(input, orvanto::posix::withoutTranslations(input, false), G_KEY_FILE_NONE, nullptr);
    sameAsWhole(input, orvanto::posix::withoutTranslations(input, true),
                G_KEY_FILE_KEEP_TRANSLATIONS, "de_AT.UTF-8");
    return 0;
}
