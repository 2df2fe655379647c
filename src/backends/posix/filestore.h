// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/settingsstore.h"
#include "posix/inifile.h"

namespace orvanto::posix {

// The settings store as one private text file per user. A save reads the file as it is on disk
// at that moment, under an advisory lock shared by every instance, applies what the save sets,
// and writes it back only when that changed something. Every line it does not change stays as it
// is: comments, blank lines, spacing, and sections and keys of others. A save never waits for
// the lock: while another saver holds it, it fails at once. The file is replaced atomically (a
// crash leaves the old file or the new one, never a torn one), through a symbolic link into the
// link's target, with the file's mode kept; a read-only file is not saved over, nor links that
// lead back to themselves. A file that cannot be read whole is kept aside under a name of its
// own once the new one is written, never overwritten.
class FileSettingsStore final : public platform::SettingsStore {
public:
    FileSettingsStore(std::filesystem::path file, const platform::Text& text);

    // $XDG_CONFIG_HOME/orvanto/settings.ini, with ~/.config when XDG_CONFIG_HOME is unset.
    static std::filesystem::path defaultPath();

    // The largest file it reads or writes.
    static constexpr std::size_t kLargestFile = 16 * 1024 * 1024;

    std::string get(std::string_view application, std::string_view section, std::string_view key,
                    std::string_view fallback) const override;
    SaveResult save(const std::function<void(Edit&)>& edit) override;
    std::vector<platform::StoreProblem> readProblems() const override;
    void release() override;

    const std::filesystem::path& file() const { return file_; }

private:
    void load() const;

    std::filesystem::path file_;
    const platform::Text& text_;
    mutable IniDocument document_;  // the file as last read or written, until release()
    mutable bool loaded_ = false;
    mutable bool firstRead_ = true;
    mutable std::vector<platform::StoreProblem> problems_;  // of the first read
};

}  // namespace orvanto::posix
