// SPDX-License-Identifier: MIT
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/inifile.h"
#include "platform/posix/scopedfd.h"
#include "platform/settingsstore.h"

namespace orvanto::posix {

// The settings store as one private text file per user. A commit applies the values set since
// the last one onto the file as it is on disk at that moment, under an advisory lock shared by
// every instance, so that what others wrote meanwhile stays; values set to what they already
// read are no change. Every line of the file that a commit does not change stays as it is:
// comments, blank lines, spacing, and sections and keys of others. A commit never waits for that
// lock: while another saver holds it, the commit fails at once and heldByAnother() says why. The
// file is replaced atomically (a crash leaves the old file or the new one, never a torn one),
// through a symbolic link into the link's target, with the file's mode kept; a read-only file is
// not saved over, nor links that lead back to themselves. A file that cannot be read whole is kept
// aside under a name of its own once the new one is written, never overwritten.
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
    bool heldByAnother() const override { return heldByAnother_; }
    std::string readReport() const override;
    void release() override;

    const std::filesystem::path& file() const { return file_; }

private:
    void load() const;

    std::filesystem::path file_;
    const platform::Text& text_;
    mutable IniDocument document_;  // the file as last read or written
    // What get() answered, key by key, as a hash of the folded key and one of the value: the
    // entries themselves are kept by the program, not a second time here. A hash only tells a
    // change at once; when the hashes match, the value is compared with the file that answered.
    using Answer = std::pair<std::uint64_t, std::uint64_t>;
    std::uint64_t keyHash(std::string_view application, std::string_view section,
                          std::string_view key) const;
    const std::uint64_t* answerFor(std::uint64_t key) const;
    void tidyAnswers() const;
    bool isAsAnswered(std::string_view application, std::string_view section, std::string_view key,
                      std::string_view value, std::uint64_t answer) const;
    mutable std::vector<Answer> answered_;
    mutable bool answersTidy_ = true;     // sorted by key, one answer per key
    std::vector<Answer> changedAnswers_;  // what changes_ answers once it is saved
    IniDocument changes_;                 // what set() changed since the last commit

    // A file as it was read or written, held open: the file is replaced, never written in place,
    // so it keeps those bytes after a release without their costing memory here.
    struct HeldFile {
        ScopedFd fd;  // none when there was no file, or it cannot be held
        bool missing = false;
        struct stat info {};
    };
    mutable HeldFile documentFile_;              // the file document_ was read from
    mutable HeldFile answeredFile_;              // the file get() last answered from
    mutable bool answeredFromDocument_ = false;  // answeredFile_ is what document_ holds
    mutable IniDocument answeredDocument_;       // answeredFile_ read again, while set() needs it
    mutable bool answeredDocumentRead_ = false;
    mutable bool answeredDocumentUsable_ = false;
    mutable bool loaded_ = false;
    bool released_ = false;       // release() has freed a first read
    bool heldByAnother_ = false;  // the last commit found the lock taken
    mutable std::string report_;  // what the first read could not use, for the user
};

}  // namespace orvanto::posix
