// SPDX-License-Identifier: MIT
#include "store/entrytable.h"

#include <functional>
#include <new>

namespace orvanto {

// Stores names and command lines back to back in one buffer, with records of offsets and lengths
// beside it and an open-addressed index of record numbers. Lookups fold the name, hash it and
// probe the index from there. Removal only marks the record and its slot, so other record numbers
// hold until compaction renumbers them and rebuilds the index. Adding appends, which keeps
// insertion order.
std::uint32_t EntryTable::hashOf(std::string_view folded) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(folded));
}

std::uint32_t EntryTable::find(const std::string& folded) const {
    if (index_.empty()) return kNone;
    const std::uint32_t hash = hashOf(folded);
    // The slot count is a power of two, so the mask takes the hash's low bits: with 16 slots, hash
    // 35 starts at slot 3, and slot 15 wraps to 0.
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t record = index_[slot];
        if (record == kNone) return kNone;
        // A removed slot cannot end the search, since a colliding entry may sit beyond it. The
        // loop still ends, because add leaves at least a quarter of the slots unused.
        if (record == kRemoved) continue;
        const Record& entry = records_[record];
        // Folding the stored name again is rare: only where the hashes agree.
        if (entry.hash == hash && text_.foldCase(nameOf(entry)) == folded) return record;
    }
}

void EntryTable::reindex(std::size_t slots) {
    index_.assign(slots, kNone);
    const std::size_t mask = slots - 1;
    for (std::uint32_t record = 0; record < records_.size(); ++record) {
        if (records_[record].nameLength == kRemoved) continue;
        std::size_t slot = records_[record].hash & mask;
        while (index_[slot] != kNone) slot = (slot + 1) & mask;
        index_[slot] = record;
    }
}

void EntryTable::add(std::string_view name, std::string_view commandLine) {
    const std::string folded = text_.foldCase(name);
    if (find(folded) != kNone) {
        throw EntryError("an entry named \"" + std::string(name) + "\" is already present");
    }
    // Offsets, lengths and record numbers are 32-bit and the top two values serve as marks, so
    // both totals must stay below kRemoved.
    if (buffer_.size() + name.size() + commandLine.size() >= kRemoved ||
        records_.size() >= kRemoved) {
        throw EntryError("the table cannot hold more entries");
    }
    // At most three quarters of the index slots in use (removed ones count until the next
    // reindex): a probe stays short, and the index costs a few bytes per entry.
    std::size_t slots = index_.empty() ? 16 : index_.size();
    while ((records_.size() + 1) * 4 > slots * 3) slots *= 2;
    // Grown before anything changes, so that a failed allocation leaves the table as it was.
    if (records_.size() == records_.capacity()) records_.reserve(records_.size() * 2 + 16);
    // With 16 slots the twelfth record still fits (48 is not above 48); the thirteenth doubles the
    // index to 32.
    if (slots != index_.size()) reindex(slots);
    const Record record{static_cast<std::uint32_t>(buffer_.size()),
                        static_cast<std::uint32_t>(name.size()),
                        static_cast<std::uint32_t>(commandLine.size()), hashOf(folded)};
    buffer_.append(name);
    buffer_.append(commandLine);
    records_.push_back(record);
    const std::size_t mask = index_.size() - 1;
    // A removed slot can be reused here because find has already shown that the name is nowhere
    // further along.
    std::size_t slot = record.hash & mask;
    while (index_[slot] != kNone && index_[slot] != kRemoved) slot = (slot + 1) & mask;
    index_[slot] = static_cast<std::uint32_t>(records_.size() - 1);
    ++live_;
}

std::string_view EntryTable::pathOf(std::string_view name) const {
    const std::uint32_t record = find(text_.foldCase(name));
    if (record == kNone) {
        throw EntryError("no entry is named \"" + std::string(name) + "\"");
    }
    const Record& entry = records_[record];
    return std::string_view(buffer_).substr(entry.at + entry.nameLength, entry.pathLength);
}

void EntryTable::remove(std::string_view name) {
    const std::uint32_t record = find(text_.foldCase(name));
    if (record == kNone) {
        throw EntryError("no entry is named \"" + std::string(name) + "\"");
    }
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = records_[record].hash & mask;
    while (index_[slot] != record) slot = (slot + 1) & mask;
    index_[slot] = kRemoved;
    // Counted first, because the next line overwrites the name's length with the mark.
    removedBytes_ += records_[record].nameLength + records_[record].pathLength;
    records_[record].nameLength = kRemoved;
    --live_;
    // What removed entries leave behind is given back once it outweighs what is in use.
    if (removedBytes_ > buffer_.size() / 2 && buffer_.size() > 4096) {
        try {
            compact();
        } catch (const std::bad_alloc&) {  // the entry is gone all the same; its bytes stay
        }
    }
}

void EntryTable::compact() {
    // Built aside and swapped in once complete, so a failed allocation leaves the table usable.
    std::string buffer;
    std::vector<Record> records;
    buffer.reserve(buffer_.size() - removedBytes_);
    records.reserve(live_);
    for (const Record& entry : records_) {
        if (entry.nameLength == kRemoved) continue;
        records.push_back({static_cast<std::uint32_t>(buffer.size()), entry.nameLength,
                           entry.pathLength, entry.hash});
        buffer.append(buffer_, entry.at, entry.nameLength + entry.pathLength);
    }
    buffer_.swap(buffer);
    records_.swap(records);
    removedBytes_ = 0;
    // Closing the gaps changed the record numbers, so the old index no longer fits; rebuilding it
    // also drops the removed marks.
    reindex(index_.size());
}

void EntryTable::clear() {
    buffer_ = std::string();
    records_ = std::vector<Record>();
    index_ = std::vector<std::uint32_t>();
    live_ = 0;
    removedBytes_ = 0;
}

// The views point into the buffer, so they hold only until the table next changes.
std::vector<std::string_view> EntryTable::names() const {
    std::vector<std::string_view> names;
    names.reserve(live_);
    for (const Record& entry : records_) {
        if (entry.nameLength != kRemoved) names.push_back(nameOf(entry));
    }
    return names;
}

}  // namespace orvanto
