// SPDX-License-Identifier: MIT
#include "settings/sortedrows.h"

#include <algorithm>

#include "store/alphabetical.h"

namespace orvanto {

// Keeps rows in one order throughout: a whole set is sorted at once, and a single row is placed by
// binary search.
bool SortedRows::before(std::string_view a, std::string_view b) const {
    return sortsBefore(text_, a, b);
}

void SortedRows::assign(std::vector<std::string> rows) {
    sortAlphabetically(rows, text_);
    rows_ = std::move(rows);
}

int SortedRows::insert(std::string row) {
    // A row equal to others goes after the last of them.
    const auto at = std::upper_bound(
        rows_.begin(), rows_.end(), row,
        [this](const std::string& a, const std::string& b) { return before(a, b); });
    // Taken before the insert, which can invalidate `at`.
    const auto index = static_cast<int>(at - rows_.begin());
    rows_.insert(at, std::move(row));
    return index;
}

}  // namespace orvanto
