// SPDX-License-Identifier: MIT
#include "store/menuentries.h"

namespace orvanto {

void EntryTable::add(std::string path, std::string name) {
    auto key = text_.foldCase(name);
    // Checked before the moves below, so that the message can still quote the name.
    if (entries_.count(key) != 0) {
        throw EntryError("an entry named \"" + name + "\" is already present");
    }
    entries_.emplace(std::move(key), Entry{std::move(name), std::move(path)});
}

const std::string& EntryTable::pathOf(std::string_view name) const {
    auto it = entries_.find(text_.foldCase(name));
    if (it == entries_.end()) {
        throw EntryError("no entry is named \"" + std::string(name) + "\"");
    }
    // The reference points into the map: it survives later adds, even a rehash, but not the
    // removal of this entry or clear().
    return it->second.path;
}

void EntryTable::remove(std::string_view name) {
    // The erased count, 0 or 1, doubles as the check for presence.
    if (entries_.erase(text_.foldCase(name)) == 0) {
        throw EntryError("no entry is named \"" + std::string(name) + "\"");
    }
}

bool EntryTable::contains(std::string_view name) const {
    return entries_.count(text_.foldCase(name)) != 0;
}

}  // namespace orvanto
