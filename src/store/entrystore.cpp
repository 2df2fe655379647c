// SPDX-License-Identifier: MIT
#include "store/entrystore.h"

namespace orvanto {

namespace {

// Splits at every ","; pieces are not trimmed and empty ones stay. Empty text gives no pieces.
std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> pieces;
    if (list.empty()) {
        return pieces;
    }
    std::string::size_type start = 0;
    for (;;) {
        auto comma = list.find(',', start);
        if (comma == std::string::npos) {
            pieces.push_back(list.substr(start));
            return pieces;
        }
        pieces.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
}

}  // namespace

void readEntries(
    const platform::SettingsStore& store, EntryTable& table,
    const std::function<void(const std::string& name, std::size_t position)>& accepted) {
    table.clear();
    std::size_t position = 0;
    for (auto& piece : splitList(store.get(kApplication, kSection, kListKey))) {
        if (piece.empty() || table.contains(piece) || table.sameName(piece, kListKey)) {
            continue;
        }
        table.add(store.get(kApplication, kSection, piece), piece);
        accepted(piece, position++);
    }
}

bool writeEntries(platform::SettingsStore& store, const EntryTable& table,
                  const std::vector<std::string>& rows) {
    // Look every path up first, so that a row without an entry stores nothing at all.
    std::vector<std::string_view> paths;
    paths.reserve(rows.size());
    for (const auto& row : rows) {
        paths.push_back(table.pathOf(row));
    }
    std::string joined;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        joined += rows[i];
        joined += ',';
        store.set(kApplication, kSection, rows[i], paths[i]);
    }
    if (!joined.empty()) {
        joined.pop_back();
    }
    store.set(kApplication, kSection, kListKey, joined);
    return store.commit();
}

}  // namespace orvanto
