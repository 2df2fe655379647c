// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/text.h"

namespace orvanto {

// Raised by an entry-table operation that fails; the table is then unchanged.
class EntryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The entry table: name to command line. Names are unique without regard to letter case, for
// all of Unicode; the table keeps each name as it was added. Its own order means nothing.
class EntryTable {
public:
    explicit EntryTable(const platform::Text& text) : text_(text) {}

    std::size_t count() const { return entries_.size(); }

    // Adds an entry. Throws EntryError when the name is already present, in any case.
    void add(std::string path, std::string name);

    // The path of the named entry. Throws EntryError when no entry has that name.
    const std::string& pathOf(std::string_view name) const;

    // Removes the named entry. Throws EntryError when no entry has that name.
    void remove(std::string_view name);

    // Empties the table.
    void clear() { entries_.clear(); }

    bool contains(std::string_view name) const;

    // True when `a` and `b` name the same entry: they differ at most in letter case.
    bool sameName(std::string_view a, std::string_view b) const {
        return text_.foldCase(a) == text_.foldCase(b);
    }

private:
    struct Entry {
        std::string name;
        std::string path;
    };

    const platform::Text& text_;
    std::unordered_map<std::string, Entry> entries_;  // by folded name
};

}  // namespace orvanto
