// SPDX-License-Identifier: MIT
// The entry list on any text: the input is split at its first NUL into the list the store holds
// now and the list this copy read; the copy deletes every third name it read and adds one. The
// save must list each name once, every name the copy shows, no name it deleted, and keep every
// other name the store listed that a reader would take; saves without changes soon write
// nothing.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "posix/icutext.h"
#include "store/entrystore.h"
#include "support/memorystore.h"

namespace {

orvanto::posix::IcuText text;

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvanto;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\0');
    const std::string read(input.substr(0, cut));
    const std::string now(cut == std::string_view::npos ? "" : input.substr(cut + 1));

    test::MemoryStore store(text);
    store.set(kApplication, kSection, kListKey, read);
    EntryTable table(text);
    EntryChanges changes(text);
    std::size_t k = 0;
    readEntries(store, table, [&](const std::string&, std::size_t) { ++k; });
    require(k == table.count());
    const auto names = table.names();
    const std::vector<std::string> shown(names.begin(), names.end());
    for (std::size_t i = 0; i < shown.size(); i += 3) {
        table.remove(shown[i]);
        changes.remove(shown[i]);
    }
    if (!table.contains("Added here")) {
        table.add("Added here", "/bin/added");
        changes.setPath("Added here");
    }

    store.set(kApplication, kSection, kListKey, now);  // what another copy saved meanwhile
    EntryTable others(text);
    readEntries(store, others, [](const std::string&, std::size_t) {});
    require(saveEntries(store, table, changes, text).saved());

    EntryTable saved(text);
    readEntries(store, saved, [](const std::string&, std::size_t) {});
    for (const auto name : table.names()) require(saved.contains(name));
    for (const auto name : others.names()) {
        require(saved.contains(name) == (table.contains(name) || !changes.removed(name)));
    }
    require(saved.count() == table.count() + [&] {
        std::size_t kept = 0;
        for (const auto name : others.names())
            if (!table.contains(name) && !changes.removed(name)) ++kept;
        return kept;
    }());

    // The first save without changes gives the names another copy listed their empty values;
    // the next writes nothing.
    require(saveEntries(store, saved, EntryChanges(text), text).saved());
    const auto writes = store.sets.size();
    require(saveEntries(store, saved, EntryChanges(text), text).saved());
    require(store.sets.size() == writes);
    return 0;
}
