// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>

#include "platform/posix/inifile.h"
#include "platform/settingsstore.h"

namespace orvanto::posix {

// The settings store as one private text file per user. Every commit replaces the file
// atomically, so that a crash leaves the old file or the new one, never a torn one. A file that
// cannot be read whole is kept aside, never overwritten.
class FileSettingsStore final : public platform::SettingsStore {
public:
    FileSettingsStore(std::filesystem::path file, const platform::Text& text);

    // $XDG_CONFIG_HOME/orvanto/settings.ini, with ~/.config when XDG_CONFIG_HOME is unset.
    static std::filesystem::path defaultPath();

    std::string get(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view fallback) const override;
    void set(std::string_view application, std::string_view section, std::string_view key,
             std::string_view value) override;
    bool commit() override;
    void release() override;

    const std::filesystem::path& file() const { return file_; }

private:
    void load() const;
    bool keepUnreadableAside();

    std::filesystem::path file_;
    mutable IniDocument document_;
    mutable bool loaded_ = false;
    bool changed_ = false;             // set() holds values that are not yet saved
    mutable bool unreadable_ = false;  // the file on disk holds what we could not read
};

}  // namespace orvanto::posix
