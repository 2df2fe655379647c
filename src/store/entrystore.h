// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settingsstore.h"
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
// would read the list as its path.
void readEntries(
    const platform::SettingsStore& store, EntryTable& table,
    const std::function<void(const std::string& name, std::size_t position)>& accepted);

// Stores each row's path from `table`, then "list" with the rows in the given order, and commits.
// Throws EntryError, before storing anything, when a row has no entry. Returns false when the
// store could not save.
bool writeEntries(platform::SettingsStore& store, const EntryTable& table,
                  const std::vector<std::string>& rows);

}  // namespace orvanto
