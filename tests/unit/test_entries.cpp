// SPDX-License-Identifier: MIT
// The entry table and the store layout: how entries move between the table and a store.
#include <gtest/gtest.h>

#include "store/entrystore.h"
#include "support/memorystore.h"
#include "support/platformtext.h"

namespace orvanto {
namespace {

// These tests follow entries, pairs of a name and a path, between an EntryTable and a settings
// store held in memory. readEntries refills the table from the store's list of names and the key
// of each name, while saveEntries merges the table and the session's EntryChanges into what the
// store holds at that moment. Names are compared without regard to case throughout, and isUtf8 is
// checked for which bytes count as text. This one `text` object is handed to the tables, stores
// and change records alike, so they all fold case the same way.
test::PlatformText text;

TEST(EntryTable, NamesAreOneWithoutRegardToCaseForAllOfUnicode) {
    struct Case {
        const char* stored;
        const char* other;
    };
    // The accented, Cyrillic and Greek pairs fail if only ASCII letters are folded. The padded
    // pair has the same blanks on both sides, because blanks are not trimmed before comparing.
    const Case cases[] = {
        {"Notepad", "NOTEPAD"}, {"Éclair", "éCLAIR"},     {"Привет", "пРИВЕТ"},
        {"Ωμέγα", "ΩΜΈΓΑ"},     {" padded ", " PADDED "},
    };
    for (const auto& c : cases) {
        EntryTable table(text);
        table.add(c.stored, "/bin/first");
        EXPECT_THROW(table.add(c.other, "/bin/second"), EntryError) << c.other;
        EXPECT_EQ(table.pathOf(c.other), "/bin/first") << "a failed add changes nothing";
        EXPECT_EQ(table.count(), 1u);
        table.remove(c.other);
        EXPECT_EQ(table.count(), 0u);
    }
}

TEST(EntryTable, LookupsOfAbsentNamesFailAndChangeNothing) {
    EntryTable table(text);
    table.add("a", "/bin/a");
    EXPECT_THROW(table.pathOf("b"), EntryError);
    EXPECT_THROW(table.remove("b"), EntryError);
    EXPECT_THROW(table.pathOf(" a"), EntryError) << "blanks are part of the name";
    EXPECT_EQ(table.count(), 1u);
    // Clearing has to empty the lookup as well as the count, hence the pathOf that follows.
    table.clear();
    EXPECT_EQ(table.count(), 0u);
    EXPECT_THROW(table.pathOf("a"), EntryError);
}

// Many adds and removes, so that the index grows and removed entries' text is given back, checked
// against a plain map after every round.
TEST(EntryTable, StaysTrueThroughGrowthAndRemovalsAndKeepsTheOrderOfAdding) {
    EntryTable table(text);
    std::vector<std::pair<std::string, std::string>> expected;  // in the order of adding
    // A failed ASSERT in here returns from the lambda only, so the test goes on to its next step.
    // The sizes are compared first because the loop indexes `names` by the positions of
    // `expected`.
    auto check = [&](const char* when) {
        ASSERT_EQ(table.count(), expected.size()) << when;
        const auto names = table.names();
        ASSERT_EQ(names.size(), expected.size()) << when;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(names[i], expected[i].first) << when;
            ASSERT_EQ(table.pathOf(expected[i].first), expected[i].second) << when;
        }
    };
    // Names and paths vary in length, and every seventh name needs folding beyond ASCII: 14 gives
    // "Entry 14 Éclair" with the path "/bin/p14" followed by 14 x's.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "Entry " + std::to_string(i) + (i % 7 == 0 ? " Éclair" : "");
        table.add(name, "/bin/p" + std::to_string(i) + std::string(i % 50, 'x'));
        expected.emplace_back(name, "/bin/p" + std::to_string(i) + std::string(i % 50, 'x'));
    }
    check("after the adds");
    // Going from the end down, an erase moves only pairs already visited, so `i` stays equal to
    // the number in the name. Multiples of three stay, 1000 of the 3000.
    for (std::size_t i = expected.size(); i-- > 0;) {
        if (i % 3 != 0) {
            table.remove(text.foldCase(expected[i].first));  // by another spelling
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    check("after removing two in three");
    EXPECT_THROW(table.pathOf("Entry 1"), EntryError);
    // A name added back counts as new: it goes to the end of the order and has the spelling given
    // now, not the earlier "Entry 1".
    table.add("ENTRY 1", "/bin/back");
    expected.emplace_back("ENTRY 1", "/bin/back");
    // "Entry 3" survived the removals, so this add is refused and `expected` gets no new pair.
    EXPECT_THROW(table.add("entry 3", "/bin/again"), EntryError);
    check("after adding a removed name back");
    table.clear();
    expected.clear();
    check("after clear");
    table.add("a", "/bin/a");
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
    // A missing key and an empty value are separate cases, so a null list leaves the key unset.
    if (c.list != nullptr) store.set(kApplication, kSection, kListKey, c.list);
    for (const char* name : {"a", "b", " x ", "Zed"}) {
        // All four keys are stored in every case, so only the list decides which names are
        // accepted. Each value holds its own name, which shows whether a path was read from the
        // right key.
        store.set(kApplication, kSection, name, std::string("path of ") + name);
    }
    EntryTable table(text);
    // Reading replaces what the table held; if this entry stayed, the count below would be one too
    // high.
    table.add("stale", "stale");
    std::vector<std::string> names;
    // `k` numbers the accepted names, not the pieces of the list: ",a,,b," hands on "a" with 0 and
    // "b" with 1.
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
        // GoogleTest does not take blanks or punctuation in a parameter's name, so "missing list"
        // becomes "missing_list". The results must also differ from each other.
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
    // The only path stored is under the key "a,b", and neither piece has that name, so "/bin/ab"
    // reaches no entry.
    readEntries(store, table, [](const std::string&, std::size_t) {});
    EXPECT_EQ(table.count(), 2u);
    EXPECT_EQ(table.pathOf("a"), "");
    EXPECT_EQ(table.pathOf("b"), "");
}

TEST(ReadEntries, ANameThatIsNotTextIsLeftOutAndCounted) {
    test::MemoryStore store(text);
    // A lone surrogate as the registry store reads it, and a byte that starts nothing.
    store.set(kApplication, kSection, kListKey, "a,Sur\xED\xA0\x80X,b\xFF,c");
    EntryTable table(text);
    // The list has four pieces, of which two are not well-formed UTF-8; the result is the number
    // left out, not the number read.
    EXPECT_EQ(readEntries(store, table, [](const std::string&, std::size_t) {}), 2u);
    EXPECT_EQ(table.names(), (std::vector<std::string_view>{"a", "c"}));
}

TEST(Utf8, OnlyWellFormedTextPasses) {
    // Several cases sit right at a limit: ED 9F BF is the last character before the surrogates and
    // ED A0 80 would be the first surrogate, U+D800. C0 AF and E0 80 AF are longer spellings of
    // "/", and F4 90 80 80 would be U+110000. U+FFFD passes, being a character like others even
    // though decoders put it in place of bad bytes.
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},          // é
        {"\xF0\x9F\x9A\x80", true},  // U+1F680
        {"\xED\x9F\xBF", true},      // U+D7FF
        {"\xEF\xBF\xBD", true},      // U+FFFD
        {"\xED\xA0\x80", false},     // a surrogate
        {"\xC0\xAF", false},
        {"\xE0\x80\xAF", false},      // overlong
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xC3", false},
        {"\x80", false},
        {"a\xFF", false},
    };
    for (const auto& [bytes, ok] : cases) EXPECT_EQ(isUtf8(bytes), ok) << bytes;
}

// One save: what the store holds at that moment, what the user sees and did, and what the save
// must write there.
struct SaveCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> held;   // key, value; "list" among them
    std::vector<std::pair<std::string, std::string>> shown;  // the table: name, path
    std::vector<std::string> setHere;                        // names added or re-pathed
    std::vector<std::string> deletedHere;
    std::vector<std::pair<std::string, std::string>> written;  // key, value, in order
};

TEST(SaveEntries, AppliesThisSessionsChangesOntoWhatTheStoreHoldsNow) {
    // The cases fit one rule: a shown entry's key is written if its name is in `setHere` or the
    // store has no value for it, and the list is written only if its text changes. The new list
    // joins the stored names, less those deleted here, with the shown ones, sorted without regard
    // to case. So "a,b,X" stored, with a, b and a new Y shown, gives "a,b,X,Y": X is unknown to
    // this table but was not deleted here, so it stays.
    const SaveCase cases[] = {
        {"a first save writes every path, then the list, in sorted order",
         {},
         {{"B", "/b"}, {"a", "/a"}},
         {"B", "a"},
         {},
         {{"a", "/a"}, {"B", "/b"}, {"list", "a,B"}}},
        {"nothing changed writes nothing",
         {{"list", "a,b"}, {"a", "/a"}, {"b", "/b"}},
         {{"a", "/a"}, {"b", "/b"}},
         {},
         {},
         {}},
        {"a name another copy added since stays",
         {{"list", "a,b,X"}, {"a", "/a"}, {"b", "/b"}, {"X", "/x"}},
         {{"a", "/a"}, {"b", "/b"}, {"Y", "/y"}},
         {"Y"},
         {},
         {{"Y", "/y"}, {"list", "a,b,X,Y"}}},
        {"a name deleted here goes; its key stays",
         {{"list", "a,b,c"}, {"a", "/a"}, {"b", "/b"}, {"c", "/c"}},
         {{"a", "/a"}, {"c", "/c"}},
         {},
         {"B"},
         {{"list", "a,c"}}},
        {"a name deleted elsewhere but shown here comes back with its path",
         {{"list", "a"}, {"a", "/a"}},
         {{"a", "/a"}, {"b", "/b"}},
         {},
         {},
         {{"b", "/b"}, {"list", "a,b"}}},
        {"every value gone: each entry shown is written again",
         {},
         {{"a", "/a"}, {"b", "/b"}, {"new", "/n"}},
         {"new"},
         {},
         {{"a", "/a"}, {"b", "/b"}, {"new", "/n"}, {"list", "a,b,new"}}},
        {"the same name added on both sides: one entry, this copy's spelling and path",
         {{"list", "a,x"}, {"a", "/a"}, {"x", "/theirs"}},
         {{"a", "/a"}, {"X", "/mine"}},
         {"X"},
         {},
         {{"X", "/mine"}, {"list", "a,X"}}},
        {"a listed name without a value gets the empty path it shows",
         {{"list", "a,Missing"}, {"a", "/a"}},
         {{"a", "/a"}, {"Missing", ""}},
         {},
         {},
         {{"Missing", ""}}},
        {"another writer's path for an entry left alone stays",
         {{"list", "a"}, {"a", "/theirs"}},
         {{"a", "/as read"}},
         {},
         {},
         {}},
        {"a path changed here is written over another writer's",
         {{"list", "a"}, {"a", "/theirs"}},
         {{"a", "/mine"}},
         {"a"},
         {},
         {{"a", "/mine"}}},
        {"a name no window can show stays in the list, sorted with the rest",
         {{"list", "a,Sur\xED\xA0\x80X"}, {"a", "/a"}},
         {{"a", "/a"}, {"b", "/b"}},
         {"b"},
         {},
         {{"b", "/b"}, {"list", "a,b,Sur\xED\xA0\x80X"}}},
        {"bytes that are not UTF-8 never stand for a name holding U+FFFD, nor it for them",
         {{"list", "\xFFx,\xEF\xBF\xBDx"}, {"\xEF\xBF\xBDx", "/r"}},
         {{"\xEF\xBF\xBDx", "/r"}},
         {},
         {},
         {{"list", "\xEF\xBF\xBDx,\xFFx"}}},
        {"empty pieces, repeats and the list's own name go",
         {{"list", ",a,,A,list,q,Q"}, {"a", "/a"}},
         {{"a", "/a"}},
         {},
         {},
         {{"list", "a,q"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::MemoryStore store(text);
        for (const auto& [key, value] : c.held) store.set(kApplication, kSection, key, value);
        EntryTable table(text);
        for (const auto& [name, path] : c.shown) table.add(name, path);
        EntryChanges changes(text);
        // The changes are recorded apart from the table, because the table cannot tell an entry
        // edited here from one merely read. Only the former may overwrite another writer's path.
        for (const auto& name : c.setHere) changes.setPath(name);
        for (const auto& name : c.deletedHere) changes.remove(name);
        EXPECT_TRUE(saveEntries(store, table, changes, text).saved());
        // Order counts as well as content, and `sets` must hold the save's own writes without the
        // `held` values put in above. Wherever the list is written it comes last, after the keys
        // of the names it adds.
        EXPECT_EQ(store.sets, c.written);
        EXPECT_EQ(table.count(), c.shown.size()) << "saving does not change the table";
    }
}

TEST(SaveEntries, AStoreThatCannotSaveOrIsBusyIsSaidAndChangesNothing) {
    using Status = platform::SettingsStore::SaveResult::Status;
    EntryTable table(text);
    table.add("a", "/a");
    EntryChanges changes(text);
    // With a change waiting, a save has something to write; without one, an empty `sets` at the
    // end would prove nothing.
    changes.setPath("a");
    test::MemoryStore store(text);
    // The hold is set for the first save only. The second must report Failed rather than
    // HeldByAnother, so the hold has to be over by then.
    store.heldFor = 1;
    EXPECT_EQ(saveEntries(store, table, changes, text).status, Status::HeldByAnother);
    store.saveSucceeds = false;
    EXPECT_EQ(saveEntries(store, table, changes, text).status, Status::Failed);
    EXPECT_TRUE(store.sets.empty());
}

}  // namespace
}  // namespace orvanto
