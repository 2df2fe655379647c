// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvanto::platform {

// Something the store could not read, as facts: the program says them to the user in its own
// words.
struct StoreProblem {
    enum class Kind {
        NotAFile,         // `where` is not a regular file: nothing read, and never saved over
        TooLarge,         // larger than `limit` bytes: nothing read
        CannotRead,       // reading failed, `detail` says why: nothing read
        UnreadableLines,  // `count` lines are not settings, the first is `line` (`detail` why)
        NotText,          // `names` are values that are not text: left as they are
    };
    Kind kind = Kind::CannotRead;
    std::string where;  // the file, or the registry key, as the user finds it
    std::string detail;
    std::size_t count = 0;
    std::size_t line = 0;
    std::size_t limit = 0;
    std::vector<std::string> names;  // each with its type, as the user's tools show it
    // Where the next save keeps what could not be read, whole, before it writes the rest anew;
    // empty when nothing is kept aside.
    std::string keptAs;
};

// The per-user settings store: text values addressed by application, section and key.
// Application, section and key names compare without regard to case. A store holds no opinion
// on what a save should write: the program decides that from what the store holds at the moment
// of the save.
class SettingsStore {
public:
    SettingsStore() = default;
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    virtual ~SettingsStore() = default;

    // The stored value, or `fallback` when the application, section or key is missing or the
    // value cannot be read as text.
    virtual std::string get(std::string_view application, std::string_view section,
                            std::string_view key, std::string_view fallback = {}) const = 0;

    // The store as one save sees it: what it holds at that moment, under its lock, with what
    // the save has set so far.
    class Edit {
    public:
        // The value, or nothing when it is missing or not text.
        virtual std::optional<std::string> get(std::string_view application,
                                               std::string_view section,
                                               std::string_view key) const = 0;
        // Whether the store holds a value there at all, text or not.
        virtual bool holds(std::string_view application, std::string_view section,
                           std::string_view key) const = 0;
        // Stores a value, creating the section and key as needed. The save writes the values in
        // the order they were set, and those set to what is held already not at all.
        virtual void set(std::string_view application, std::string_view section,
                         std::string_view key, std::string_view value) = 0;

    protected:
        ~Edit() = default;
    };

    struct SaveResult {
        enum class Status {
            Saved,
            HeldByAnother,  // another program was writing the store: nothing written
            Failed,         // `reason` says why; what was set before the failure may be written
        };
        Status status = Status::Saved;
        std::string reason;
        bool saved() const { return status == Status::Saved; }
    };

    // One save: takes the store's lock without waiting, calls `edit` with the store as it is at
    // that moment, then writes what it set. Everything `edit` did not set stays as it is. While
    // another program holds the lock, it fails at once with HeldByAnother and calls nothing: the
    // caller decides how long to try again.
    virtual SaveResult save(const std::function<void(Edit&)>& edit) = 0;

    // What the store's first read could not use; empty when it read everything.
    virtual std::vector<StoreProblem> readProblems() const { return {}; }

    // Frees what the store keeps in memory of what it read; later reads read the store anew.
    // Never fails.
    virtual void release() {}
};

}  // namespace orvanto::platform
