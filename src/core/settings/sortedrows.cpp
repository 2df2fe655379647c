// SPDX-License-Identifier: MIT
#include "settings/sortedrows.h"

#include <algorithm>

namespace orvanto {

bool SortedRows::before(std::string_view a, std::string_view b) const {
    const int order = text_.compare(a, b);
    return order != 0 ? order < 0 : a < b;
}

void SortedRows::assign(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end(),
              [this](const std::string& a, const std::string& b) { return before(a, b); });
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
