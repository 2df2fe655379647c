// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "posix/scopedfd.h"

namespace orvanto::posix {

// Replaces one file whole, so that a crash leaves the old file or the new one, never a torn one.
// Made for a file that several programs save: it follows symbolic links to the file they lead to
// (a dotfile manager's link into its repository), creates missing folders private to the user, and
// takes an exclusive lock beside the file that every saver shares, without ever waiting for it.
// While it holds the lock, replace() writes a temporary beside the file with the file's mode, syncs
// it, renames it over the file and syncs the folder.
class AtomicFile {
public:
    enum class State {
        Ready,          // the lock is held: replace() may be called
        HeldByAnother,  // another saver holds the lock; the same save may work a moment later
        Failed,         // error() says why
    };

    explicit AtomicFile(const std::filesystem::path& file);

    State state() const { return state_; }
    const std::string& error() const { return error_; }
    // The file that the links lead to: the one to read and to replace.
    const std::filesystem::path& target() const { return target_; }

    // Replaces the target with `content`; a read-only target is not replaced. With `keepAside`,
    // the bytes the target held get a name of their own beside it, NAME.unreadable-DATE-TIME,
    // once the new ones are safely written, and lose it again when the rename fails. Returns
    // false, with error() saying why, when the target is left as it was.
    bool replace(std::string_view content, bool keepAside);

    // After a replace(): where the old bytes were kept, when they were, and the new file, open
    // for reading.
    const std::filesystem::path& keptAside() const { return keptAside_; }
    ScopedFd takeWritten() { return std::move(written_); }

private:
    bool fail(std::string why);

    std::filesystem::path target_;
    State state_ = State::Failed;
    std::string error_;
    ScopedFd lock_;
    std::filesystem::path keptAside_;
    ScopedFd written_;
};

}  // namespace orvanto::posix
