// SPDX-License-Identifier: MIT
// The entry table and the store layout: how entries move between the table and a store.
#include <gtest/gtest.h>

#include "store/entrystore.h"
#include "support/memorystore.h"
#include "support/platformtext.h"

namespace orvanto {
namespace {

test::PlatformText text;

TEST(EntryTable, NamesAreOneWithoutRegardToCaseForAllOfUnicode) {
    struct Case {
        const char* stored;
        const char* other;
    };
    const Case cases[] = {
        {"Notepad", "NOTEPAD"}, {"Éclair", "éCLAIR"},     {"Привет", "пРИВЕТ"},
        {"Ωμέγα", "ΩΜΈΓΑ"},     {" padded ", " PADDED "},
    };
    for (const auto& c : cases) {
        EntryTable table(text);
        table.add("/bin/first", c.stored);
        EXPECT_THROW(table.add("/bin/second", c.other), EntryError) << c.other;
        EXPECT_EQ(table.pathOf(c.other), "/bin/first") << "a failed add changes nothing";
        EXPECT_EQ(table.count(), 1u);
        table.remove(c.other);
        EXPECT_EQ(table.count(), 0u);
    }
}

TEST(EntryTable, LookupsOfAbsentNamesFailAndChangeNothing) {
    EntryTable table(text);
    table.add("/bin/a", "a");
    EXPECT_THROW(table.pathOf("b"), EntryError);
    EXPECT_THROW(table.remove("b"), EntryError);
    EXPECT_THROW(table.pathOf(" a"), EntryError) << "blanks are part of the name";
    EXPECT_EQ(table.count(), 1u);
    table.clear();
    EXPECT_EQ(table.count(), 0u);
    EXPECT_THROW(table.pathOf("a"), EntryError);
}

// Many adds and removes, so that the index grows and removed entries' text is given back, checked
// against a plain map after every round.
TEST(EntryTable, StaysTrueThroughGrowthAndRemovalsAndKeepsTheOrderOfAdding) {
    EntryTable table(text);
    std::vector<std::pair<std::string, std::string>> expected;  // in the order of adding
    auto check = [&](const char* when) {
        ASSERT_EQ(table.count(), expected.size()) << when;
        const auto names = table.names();
        ASSERT_EQ(names.size(), expected.size()) << when;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(names[i], expected[i].first) << when;
            ASSERT_EQ(table.pathOf(expected[i].first), expected[i].second) << when;
        }
    };
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "Entry " + std::to_string(i) + (i % 7 == 0 ? " Éclair" : "");
        table.add("/bin/p" + std::to_string(i) + std::string(i % 50, 'x'), name);
        expected.emplace_back(name, "/bin/p" + std::to_string(i) + std::string(i % 50, 'x'));
    }
    check("after the adds");
    for (std::size_t i = expected.size(); i-- > 0;) {
        if (i % 3 != 0) {
            table.remove(text.foldCase(expected[i].first));  // by another spelling
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    check("after removing two in three");
    EXPECT_THROW(table.pathOf("Entry 1"), EntryError);
    table.add("/bin/back", "ENTRY 1");
    expected.emplace_back("ENTRY 1", "/bin/back");
    EXPECT_THROW(table.add("/bin/again", "entry 3"), EntryError);
    check("after adding a removed name back");
    table.clear();
    expected.clear();
    check("after clear");
    table.add("/bin/a", "a");
    expected.emplace_back("a", "/bin/a");
    check("after an add to the cleared table");
}

struct ReadCase {
    const char* what;
    const char* list;  // nullptr: no "list" key at all
    std::vector<std::string> accepted;
};

class ReadEntries : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadEntries, AcceptsListedNamesInOrderAndSkipsEmptyAndRepeatedPieces) {
    const auto& c = GetParam();
    test::MemoryStore store(text);
    if (c.list != nullptr) store.set(kApplication, kSection, kListKey, c.list);
    for (const char* name : {"a", "b", " x ", "Zed"}) {
        store.set(kApplication, kSection, name, std::string("path of ") + name);
    }
    EntryTable table(text);
    table.add("stale", "stale");
    std::vector<std::string> names;
    readEntries(store, table, [&](const std::string& name, std::size_t k) {
        EXPECT_EQ(k, names.size());
        EXPECT_TRUE(table.contains(name)) << "the entry is in the table before it is handed on";
        names.push_back(name);
    });
    EXPECT_EQ(names, c.accepted);
    EXPECT_EQ(table.count(), c.accepted.size());
    for (const auto& name : c.accepted) {
        EXPECT_EQ(table.pathOf(name), "path of " + name);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadEntries,
    testing::Values(
        ReadCase{"missing list", nullptr, {}}, ReadCase{"empty list", "", {}},
        ReadCase{"stored order is kept", "Zed,b,a", {"Zed", "b", "a"}},
        ReadCase{"blanks are kept", " x ,a", {" x ", "a"}},
        ReadCase{"empty pieces are skipped", ",a,,b,", {"a", "b"}},
        ReadCase{"a repeat in any case is skipped", "b,a,B,a", {"b", "a"}},
        ReadCase{"the list's own key in any case is skipped", "a,List,b,LIST,list", {"a", "b"}}),
    [](const testing::TestParamInfo<ReadCase>& param) {
        std::string name = param.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(ReadEntries, APieceWithoutItsOwnKeyGetsAnEmptyPath) {
    // "a,b" saved as one name splits into two on the next read.
    test::MemoryStore store(text);
    store.set(kApplication, kSection, "a,b", "/bin/ab");
    store.set(kApplication, kSection, kListKey, "a,b");
    EntryTable table(text);
    readEntries(store, table, [](const std::string&, std::size_t) {});
    EXPECT_EQ(table.count(), 2u);
    EXPECT_EQ(table.pathOf("a"), "");
    EXPECT_EQ(table.pathOf("b"), "");
}

TEST(WriteEntries, StoresEveryPathInRowOrderThenTheListThenCommits) {
    test::MemoryStore store(text);
    EntryTable table(text);
    table.add("/bin/a", "A");
    table.add("/bin/b", "B");
    table.add("/bin/unused", "C");
    EXPECT_TRUE(writeEntries(store, table, {"B", "A"}));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"B", "/bin/b"}, {"A", "/bin/a"}, {"list", "B,A"}};
    EXPECT_EQ(store.sets, expected);
    EXPECT_EQ(store.commits, 1);
    EXPECT_EQ(table.count(), 3u) << "writing does not change the table";
}

TEST(WriteEntries, ZeroRowsStoreAnEmptyListAndNothingElse) {
    test::MemoryStore store(text);
    EntryTable table(text);
    EXPECT_TRUE(writeEntries(store, table, {}));
    const std::vector<std::pair<std::string, std::string>> expected = {{"list", ""}};
    EXPECT_EQ(store.sets, expected);
}

TEST(WriteEntries, ARowWithoutAnEntryFailsBeforeAnythingIsStored) {
    test::MemoryStore store(text);
    EntryTable table(text);
    table.add("/bin/a", "a");
    EXPECT_THROW(writeEntries(store, table, {"a", "gone"}), EntryError);
    EXPECT_TRUE(store.sets.empty());
    EXPECT_EQ(store.commits, 0);
}

TEST(WriteEntries, ReportsAStoreThatCouldNotSave) {
    test::MemoryStore store(text);
    store.commitSucceeds = false;
    EntryTable table(text);
    EXPECT_FALSE(writeEntries(store, table, {}));
}

TEST(WriteEntries, OldKeysStayAndAReAddedNameOverwritesItsKey) {
    test::MemoryStore store(text);
    EntryTable table(text);
    table.add("/bin/old", "Tool");
    writeEntries(store, table, {"Tool"});
    table.remove("Tool");
    writeEntries(store, table, {});
    EXPECT_EQ(store.get(kApplication, kSection, "Tool", "missing"), "/bin/old");
    table.add("/bin/new", "tool");
    writeEntries(store, table, {"tool"});
    EXPECT_EQ(store.get(kApplication, kSection, "TOOL", ""), "/bin/new");
}

}  // namespace
}  // namespace orvanto
