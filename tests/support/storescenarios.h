// SPDX-License-Identifier: MIT
// What happens to one store when two copies of the program and another tool use it at once;
// run on each real store.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/settingsstore.h"
#include "store/entrystore.h"
#include "support/saves.h"

namespace orvanto::test {

// One copy of the program: its table as its last rebuild read it, and the user's changes since.
class StoreCopy {
public:
    StoreCopy(std::unique_ptr<platform::SettingsStore> store, const platform::Text& text)
        : store_(std::move(store)), text_(text), table_(text), changes_(text) {
        rebuild();
    }
    void add(const std::string& name, const std::string& path) {
        if (table_.contains(name)) table_.remove(name);
        table_.add(name, path);
        changes_.setPath(name);
    }
    void remove(const std::string& name) {
        table_.remove(name);
        changes_.remove(name);
    }
    // "Close": the save, then the menu's rebuild from the store.
    bool close() {
        const auto saved = saveEntries(*store_, table_, changes_, text_).saved();
        if (saved) {
            changes_.clear();
            rebuild();
        }
        return saved;
    }
    const EntryTable& table() const { return table_; }
    std::string get(const std::string& key) const {
        return store_->get(kApplication, kSection, key, "<missing>");
    }

private:
    void rebuild() {
        readEntries(*store_, table_, [](const std::string&, std::size_t) {});
        store_->release();
    }

    std::unique_ptr<platform::SettingsStore> store_;
    const platform::Text& text_;
    EntryTable table_;
    EntryChanges changes_;
};

// `open` makes a store on the shared place; `eraseValue` deletes one value there as another
// tool would.
inline void checkTwoCopiesAndAnotherTool(
    const std::function<std::unique_ptr<platform::SettingsStore>()>& open,
    const std::function<void(const std::string&)>& eraseValue, const platform::Text& text) {
    ASSERT_TRUE(saveValues(*open(), {{"a", "/a"}, {"b", "/b"}, {"list", "a,b"}}).saved());
    StoreCopy first(open(), text);
    StoreCopy second(open(), text);

    first.add("X", "/x");
    ASSERT_TRUE(first.close());
    second.add("Y", "/y");
    second.remove("a");
    ASSERT_TRUE(second.close());
    EXPECT_EQ(second.get("list"), "b,X,Y") << "the first copy's X stays, the deleted a goes";
    EXPECT_EQ(second.get("X"), "/x");
    EXPECT_EQ(second.get("Y"), "/y");
    EXPECT_EQ(second.get("a"), "/a") << "a deleted name's key stays, as it always has";
    EXPECT_TRUE(second.table().contains("X")) << "the copy that saved last shows X too";

    // Another tool deletes a value while the first copy shows it; the same name is added on
    // both sides, once in each case.
    eraseValue("b");
    first.add("Q", "/first");
    ASSERT_TRUE(first.close());
    EXPECT_EQ(first.get("b"), "/b") << "a value the store lost is written as the user sees it";
    EXPECT_EQ(first.get("list"), "a,b,Q,X,Y") << "a, which the first copy still showed, is back";
    second.add("q", "/second");
    ASSERT_TRUE(second.close());
    EXPECT_EQ(second.get("list"), "a,b,q,X,Y") << "one entry, in the spelling saved last";
    EXPECT_EQ(second.get("q"), "/second") << "the path saved last";

    StoreCopy fresh(open(), text);
    EXPECT_EQ(fresh.table().count(), 5u);
    EXPECT_EQ(fresh.table().pathOf("b"), "/b");
}

}  // namespace orvanto::test
