// SPDX-License-Identifier: MIT
// Saves for the stores' tests: plain values, or a table saved as the whole list.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/settingsstore.h"
#include "store/entrystore.h"

namespace orvanto::test {

using Values = std::vector<std::pair<std::string, std::string>>;

// One save that sets `values` (key, value) in Orvanto's settings, in that order.
inline platform::SettingsStore::SaveResult saveValues(platform::SettingsStore& store,
                                                      const Values& values) {
    return store.save([&](platform::SettingsStore::Edit& edit) {
        for (const auto& [key, value] : values) edit.set(kApplication, kSection, key, value);
    });
}

// Saves `table` as the user's whole list: every entry set, as if just added, and every other
// name in `deleted` (by default, those the store's list holds now) deleted.
inline platform::SettingsStore::SaveResult saveTable(const platform::SettingsStore& reader,
                                                     platform::SettingsStore& store,
                                                     const EntryTable& table,
                                                     const platform::Text& text) {
    EntryChanges changes(text);
    const std::string list = reader.get(kApplication, kSection, kListKey, {});
    for (std::size_t start = 0; start <= list.size();) {
        const auto comma = std::min(list.find(',', start), list.size());
        changes.remove(list.substr(start, comma - start));
        start = comma + 1;
    }
    for (const auto name : table.names()) changes.setPath(name);
    return saveEntries(store, table, changes, text);
}

inline platform::SettingsStore::SaveResult saveTable(platform::SettingsStore& store,
                                                     const EntryTable& table,
                                                     const platform::Text& text) {
    return saveTable(store, store, table, text);
}

}  // namespace orvanto::test
