// SPDX-License-Identifier: MIT
#include "settings/sortedrows.h"

#include <algorithm>

namespace orvanto {

bool SortedRows::before(std::string_view a, std::string_view b) const {
    const int order = text_.compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

void SortedRows::assign(std::vector<std::string> rows) {
    // Each row's sort key is made once and the keys are compared byte by byte: a sort that
    // collated the rows themselves would collate each of them about log2(n) times.
    struct Keyed {
        std::string key;
        std::string row;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (auto& row : rows) {
        std::string key = text_.sortKey(row);
        keyed.push_back({std::move(key), std::move(row)});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.key != b.key ? a.key < b.key : a.row < b.row;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) rows[i] = std::move(keyed[i].row);
    rows_ = std::move(rows);
}

int SortedRows::insert(std::string row) {
    const auto at = std::upper_bound(
        rows_.begin(), rows_.end(), row,
        [this](const std::string& a, const std::string& b) { return before(a, b); });
    const auto index = static_cast<int>(at - rows_.begin());
    rows_.insert(at, std::move(row));
    return index;
}

}  // namespace orvanto
