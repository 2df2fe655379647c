// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/settingsstore.h"
#include "platform/text.h"
#include "store/entrytable.h"

namespace orvanto {

// Where the entries live in the settings store: key "list" holds the names in menu order joined
// by ",", and each name is a key holding that entry's path.
inline constexpr std::string_view kApplication = "Orvanto";
inline constexpr std::string_view kSection = "settings";
inline constexpr std::string_view kListKey = "list";

// The menu's launch slots: the most entries the settings window lets the list hold.
inline constexpr std::size_t kMenuSlots = 53;

// Rebuilds `table` from the store. Each accepted name is handed to `accepted` with its position
// among the accepted names, counting from 0, right after it entered the table. A piece of "list"
// that is empty, repeats an earlier name (in any case) or is "list" itself is skipped: the last
// would read the list as its path. So is a name that is not UTF-8 text, which no window could
// show as it is stored; the count of those is returned, and a save keeps them in the list.
std::size_t readEntries(
    const platform::SettingsStore& store, EntryTable& table,
    const std::function<void(const std::string& name, std::size_t position)>& accepted);

// What the user did to the entries since the table was last read from the store: the names
// added or given a new path, and the names deleted. Names compare without regard to case; the
// last change of a name counts.
class EntryChanges {
public:
    explicit EntryChanges(const platform::Text& text) : text_(text) {}

    void setPath(std::string_view name) { removed_[text_.foldCase(name)] = false; }
    void remove(std::string_view name) { removed_[text_.foldCase(name)] = true; }
    void clear() { std::unordered_map<std::string, bool>().swap(removed_); }

    bool pathSet(std::string_view name) const;
    bool removed(std::string_view name) const;

private:
    const platform::Text& text_;
    std::unordered_map<std::string, bool> removed_;  // by folded name: deleted, or set
};

// Saves the table's entries onto what the store holds at that moment, under its lock, so that
// what another copy or the user wrote since the read stays:
// - "list" becomes the table's names, with the names the list holds now that this session did
//   not delete (another writer's, and names no window can show), in alphabetical order
//   (sortsBefore);
// - each entry's path is written when this session set it, or when the store holds no value
//   for it now: every listed entry keeps the path the user sees. Another writer's path for an
//   entry this session left alone stays.
// Keys of deleted names stay in the store, as they always have. A failure is said on stderr.
platform::SettingsStore::SaveResult saveEntries(platform::SettingsStore& store,
                                                const EntryTable& table,
                                                const EntryChanges& changes,
                                                const platform::Text& text);

// What the store could not read at start, and how many names of the list were left out, as
// sentences for the user; empty when everything was read.
std::string readReport(const std::vector<platform::StoreProblem>& problems,
                       std::size_t unreadableNames);

// Whether `text` is well-formed UTF-8: no stray or missing continuation bytes, no overlong
// forms, no surrogates, nothing beyond U+10FFFF.
bool isUtf8(std::string_view text);

}  // namespace orvanto
