// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace orvanto {

// Rows kept in alphabetical order (sortsBefore) as they come and go.
class SortedRows {
public:
    explicit SortedRows(const platform::Text& text) : text_(text) {}

    // Where `row` goes among the rows, and puts it there.
    int insert(std::string row);
    void remove(int index) { rows_.erase(rows_.begin() + index); }
    void clear() { rows_.clear(); }
    // Replaces the rows with `rows`, sorted.
    void assign(std::vector<std::string> rows);

    int count() const { return static_cast<int>(rows_.size()); }
    const std::string& at(int index) const { return rows_.at(static_cast<std::size_t>(index)); }
    const std::vector<std::string>& rows() const { return rows_; }

    // True when `a` sorts before `b`.
    bool before(std::string_view a, std::string_view b) const;

private:
    const platform::Text& text_;
    std::vector<std::string> rows_;
};

}  // namespace orvanto
