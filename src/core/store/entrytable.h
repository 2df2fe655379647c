// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace orvanto {

// Raised by an entry-table operation that fails; the table is then unchanged.
class EntryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The entry table: name to command line. Names are unique without regard to letter case, for
// all of Unicode; the table keeps each name as it was added, and the entries in the order they
// were added. It is the program's one copy of the entries, so it is packed: every name and path
// sits in one buffer, with a small record and an index slot per entry beside it.
class EntryTable {
public:
    explicit EntryTable(const platform::Text& text) : text_(text) {}

    std::size_t count() const { return live_; }

    // Adds an entry: its name and the command line it starts. Throws EntryError when the name is
    // already present, in any case.
    void add(std::string_view name, std::string_view commandLine);

    // The path of the named entry, valid until the table next changes. Throws EntryError when no
    // entry has that name.
    std::string_view pathOf(std::string_view name) const;

    // Removes the named entry. Throws EntryError when no entry has that name.
    void remove(std::string_view name);

    // Empties the table.
    void clear();

    bool contains(std::string_view name) const { return find(text_.foldCase(name)) != kNone; }

    // The names, in the order they were added.
    std::vector<std::string_view> names() const;

    // What `name` and every name that differs from it only in letter case have in common.
    std::string keyOf(std::string_view name) const { return text_.foldCase(name); }

    // True when `a` and `b` name the same entry: they differ at most in letter case.
    bool sameName(std::string_view a, std::string_view b) const {
        return text_.foldCase(a) == text_.foldCase(b);
    }

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    static constexpr std::uint32_t kRemoved = UINT32_MAX - 1;  // an index slot left by remove

    struct Record {
        std::uint32_t at;          // where the name starts in text_; the path follows it
        std::uint32_t nameLength;  // kRemoved once removed
        std::uint32_t pathLength;
        std::uint32_t hash;  // of the folded name
    };

    std::string_view nameOf(const Record& record) const {
        return std::string_view(buffer_).substr(record.at, record.nameLength);
    }
    static std::uint32_t hashOf(std::string_view folded);
    // The record of the entry whose name folds to `folded`, or kNone.
    std::uint32_t find(const std::string& folded) const;
    // Rebuilds the index with `slots` slots, a power of two.
    void reindex(std::size_t slots);
    // Drops what removed entries left in the buffer.
    void compact();

    const platform::Text& text_;
    std::string buffer_;
    std::vector<Record> records_;
    std::vector<std::uint32_t> index_;  // open addressing by hash: record numbers
    std::size_t live_ = 0;
    std::size_t removedBytes_ = 0;
};

}  // namespace orvanto
