// SPDX-License-Identifier: MIT
// The settings window's behaviour, against the headless toolkit: what each handler does to the
// boxes, the list, the entry table, the store and the tray menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "settings/setting.h"
#include "settings/sortedrows.h"
#include "store/entrystore.h"
#include "support/desk.h"
#include "tray/form1.h"

namespace orvanto {
namespace {

using platform::MessageStyle;
using S = Setting;

// Runs the settings window end to end on fakes: a test fills the store, calls open(), types and
// clicks in the window it gets back, then compares what was left behind. The fakes come from Desk,
// so the steps of one test share them, and googletest builds a new set for the next. Add, Apply
// and Delete change the table and the rows at once, while the store and the menu follow at Close.
// Stored entries have to be in place before the first open(), which is when the form loads them.
// The last test needs no window and checks the row order alone.
class SettingTest : public testing::Test, public test::Desk {
protected:
    // The stored order (Notepad, calc, Padded) differs from the listed order (calc, Notepad,
    // Padded), so a test can tell which of the two it is looking at. The capital N shows up a sort
    // that minds case, and the blanks round Padded show up any trimming.
    void SetUp() override {
        store({{"Notepad", "/usr/bin/notepad"}, {"calc", "/usr/bin/calc"}, {" Padded ", "/bin/p"}});
    }
    // Loads the form at the first call and not in SetUp, so that a test can still replace the
    // stored entries beforehand. Later calls just choose the settings command again, as a user
    // would. The reference is to the window made last, which after a Close is the same one, hidden
    // and shown again.
    test::FakeWindow& open() {
        if (!loaded) {
            form.Form_Load();
            loaded = true;
        }
        form.menusettings_Click();
        return *toolkit.windows.back();
    }
    // The fallback tells a key that was never written from one that holds an empty text. The test
    // that empties the list relies on this: it expects "" and not "<missing>".
    std::string stored(const std::string& key) const {
        return settings.get(kApplication, kSection, key, "<missing>");
    }

    bool loaded = false;
};

TEST_F(SettingTest, LoadListsEveryEntrySortedWithTheListFocused) {
    std::vector<std::pair<std::string, std::string>> many;
    // Stored from "Entry 160" down to "Entry 101", the reverse of what the list must show. Adding
    // 100 keeps each number at three digits, so the plain byte order that std::is_sorted uses
    // agrees with the alphabetical one.
    for (int i = 60; i > 0; --i) many.emplace_back("Entry " + std::to_string(100 + i), "/bin/x");
    store(many);
    auto& window = open();
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.layout.caption, "Orvanto Settings");
    EXPECT_FALSE(window.layout.controlBox);
    const auto& rows = window.controls[S::List1].rows;
    ASSERT_EQ(rows.size(), 60u) << "entries past the last menu slot are listed too";
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_EQ(rows, form.setting()->rows());
    EXPECT_FALSE(window.enabled(S::Command3));
    EXPECT_FALSE(window.enabled(S::Command4));
    EXPECT_TRUE(window.enabled(S::Text1));
    EXPECT_EQ(window.focus, S::List1);
    EXPECT_EQ(toolkit.windows.size(), 1u);
}

TEST_F(SettingTest, TabOrderRunsAsLaidOut) {
    const auto layout = Setting::layout();
    std::vector<std::string> order(layout.controls.size());
    // Each name goes into the slot of its tab index. Two controls with the same index would leave
    // another slot empty, and an index outside 0 to 10 makes at() throw, so the comparison below
    // also proves that the indexes run without gaps or repeats.
    for (const auto& c : layout.controls) order.at(static_cast<std::size_t>(c.tabIndex)) = c.name;
    EXPECT_EQ(order, (std::vector<std::string>{"Frame1", "List1", "Command2", "Command3",
                                               "Command4", "Text2", "Text1", "Command5",
                                               "Label1(0)", "Label1(1)", "Command1"}));
}

TEST_F(SettingTest, RowClickShowsTheEntryByItsOwnTextBlanksIncluded) {
    auto& window = open();
    // The row's text is the key into the entry table. If the blanks were trimmed on the way, the
    // lookup would miss and the path box would not show "/bin/p".
    window.pick(S::List1, " Padded ");
    EXPECT_EQ(window.text(S::Frame1), " Padded ");
    EXPECT_EQ(window.text(S::Text2), " Padded ");
    EXPECT_EQ(window.text(S::Text1), "/bin/p");
    EXPECT_TRUE(window.enabled(S::Command3));
    EXPECT_TRUE(window.enabled(S::Command4));
}

// Counts pieces and not bytes: 16383 pieces of two bytes each give a text of 32766 bytes. The name
// length cases depend on that difference.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// One attempt to add an entry and what must come of it. A null message means that no box may
// appear, which holds for some refusals too: an empty name is turned down in silence, with the
// boxes left alone.
struct AddCase {
    const char* what;
    std::string name;
    std::string path;
    bool added;
    bool boxesEmptied;  // the failure path of a duplicate
    const char* message;
};

class AddTest : public SettingTest, public testing::WithParamInterface<AddCase> {};

TEST_P(AddTest, AcceptsNewNamesAndRefusesTheRest) {
    const auto& c = GetParam();
    auto& window = open();
    // Selecting a row first puts "calc" in the frame. A successful Add must leave it there and a
    // duplicate must empty it, and with a blank frame the two could not be told apart.
    window.pick(S::List1, "calc");
    window.type(S::Text2, c.name);
    window.type(S::Text1, c.path);
    // This has to be a copy. The reference taken after the click sees the changed rows, and
    // comparing that with another reference would compare the list with itself.
    const auto rowsBefore = window.controls[S::List1].rows;
    // The focus is put on the button by hand, so finding it on the name box after a duplicate
    // shows that the handler moved it there.
    window.focus = S::Command2;
    window.click(S::Command2);

    const auto& rows = window.controls[S::List1].rows;
    if (c.added) {
        EXPECT_EQ(rows.size(), rowsBefore.size() + 1);
        EXPECT_EQ(form.menuentries().pathOf(c.name), c.path);
        EXPECT_EQ(window.text(S::Text2), c.name) << "the boxes keep their texts";
        EXPECT_EQ(window.text(S::Frame1), "calc");
    } else {
        EXPECT_EQ(rows, rowsBefore);
        EXPECT_EQ(form.menuentries().count(), 3u);
        // Asking for "notepad" finds the entry stored as "Notepad", as the table ignores case. The
        // path also shows that the refused "NOTEPAD" did not overwrite the entry it collided with.
        EXPECT_EQ(form.menuentries().pathOf("notepad"), "/usr/bin/notepad");
    }
    if (c.boxesEmptied) {
        EXPECT_EQ(window.text(S::Text1), "");
        EXPECT_EQ(window.text(S::Text2), "");
        EXPECT_EQ(window.text(S::Frame1), "");
        EXPECT_EQ(window.focus, S::Text2);
    }
    if (c.message != nullptr) {
        ASSERT_EQ(toolkit.boxes.size(), 1u);
        EXPECT_EQ(toolkit.boxes[0].text, c.message);
        EXPECT_EQ(toolkit.boxes[0].title, "") << "the application's title";
        EXPECT_EQ(window.text(S::Text2), c.name) << "nothing is cleared";
    } else {
        EXPECT_TRUE(toolkit.boxes.empty());
    }
}

// The name limit counts UTF-16 units, not bytes or characters. 16383 letters pass and 16384 do
// not; 16383 two-byte letters pass at one unit each; 8192 four-byte characters fail, since each
// takes two units and 8192 x 2 = 16384. "list2" passes because the whole name is compared with the
// reserved key. The first field becomes part of the test's name, so it must be unique and hold
// just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddTest,
    testing::Values(
        AddCase{"new_name", "Editor", "/usr/bin/editor", true, false, nullptr},
        AddCase{"empty_path", "Nothing yet", "", true, false, nullptr},
        AddCase{"empty_name", "", "/usr/bin/editor", false, false, nullptr},
        AddCase{"duplicate_in_another_case", "NOTEPAD", "/usr/bin/other", false, true, nullptr},
        AddCase{"comma", "a,b", "/usr/bin/ab", false, false, Setting::kCommaRefused},
        AddCase{"the_stores_own_key", "List", "/usr/bin/calc", false, false, Setting::kListRefused},
        AddCase{"the_stores_own_key_in_capitals", "LIST", "", false, false, Setting::kListRefused},
        AddCase{"a_name_holding_list", "list2", "/usr/bin/l", true, false, nullptr},
        AddCase{"the_longest_name", std::string(16383, 'n'), "/bin/n", true, false, nullptr},
        AddCase{"a_name_the_registry_refuses", std::string(16384, 'n'), "/bin/n", false, false,
                Setting::kNameTooLong},
        AddCase{"a_name_of_8192_characters_beyond_u_ffff", repeated("\xF0\x9F\x98\x80", 8192),
                "/bin/n", false, false, Setting::kNameTooLong},
        AddCase{"a_name_of_16383_accented_characters", repeated("\xC3\xA9", 16383), "/bin/n", true,
                false, nullptr}),
    [](const testing::TestParamInfo<AddCase>& param) { return std::string(param.param.what); });

TEST_F(SettingTest, AddRefusesAFiftyFourthEntry) {
    std::vector<std::pair<std::string, std::string>> full;
    // Exactly 53 entries, the most that Add allows, so the very next one is refused. The limit
    // belongs to Add and not to loading: the first test loads and lists 60.
    for (int i = 0; i < 53; ++i) full.emplace_back("E" + std::to_string(i), "/bin/e");
    store(full);
    auto& window = open();
    window.type(S::Text2, "One more");
    window.click(S::Command2);
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, Setting::kMenuFull);
    EXPECT_EQ(form.menuentries().count(), 53u);
    EXPECT_EQ(window.controls[S::List1].rows.size(), 53u);
}

TEST_F(SettingTest, CloseSavesInListOrderRebuildsTheMenuAndHides) {
    auto& window = open();
    window.type(S::Text2, "Browser");
    window.type(S::Text1, "/usr/bin/browser --new");
    window.click(S::Command2);
    EXPECT_EQ(visibleCaptions(), (std::vector<std::string>{"Notepad", "calc", " Padded "}))
        << "the menu waits for Close";
    window.click(S::Command1);
    const std::vector<std::string> sorted = {"Browser", "calc", "Notepad", " Padded "};
    EXPECT_EQ(visibleCaptions(),
              (std::vector<std::string>{"Browser", "calc", "Notepad", " Padded "}))
        << "alphabetical, whatever the stored order was";
    // Names are joined with a bare comma, so the blank after the last comma belongs to " Padded "
    // itself. This is also why a name with a comma in it cannot be accepted: it would read back as
    // two.
    EXPECT_EQ(stored("list"), "Browser,calc,Notepad, Padded ");
    EXPECT_EQ(stored("Browser"), "/usr/bin/browser --new");
    EXPECT_FALSE(window.visible);

    // Typed while the window is hidden, as a marker. If showing the window ran its loading again,
    // the text would be gone.
    window.type(S::Text2, "kept");
    form.menusettings_Click();
    EXPECT_EQ(toolkit.windows.size(), 1u) << "shown again, not made again";
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.text(S::Text2), "kept") << "Load does not run again";
}

TEST_F(SettingTest, CloseSaysSoWhenTheStoreCannotSaveAndKeepsEverything) {
    auto& window = open();
    window.type(S::Text2, "Typed");
    window.type(S::Text1, "/bin/typed");
    window.click(S::Command2);
    // The failure is set after Add, so it strikes the save alone. The handler has to stop there:
    // the menu is rebuilt from what is stored, and that would drop "Typed", which so far exists in
    // the table only.
    settings.commitSucceeds = false;
    window.click(S::Command1);
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, Setting::kNotSaved);
    EXPECT_EQ(toolkit.boxes[0].style, MessageStyle::Critical);
    EXPECT_TRUE(window.visible) << "the window stays open";
    EXPECT_EQ(window.text(S::Text2), "Typed");
    EXPECT_TRUE(form.menuentries().contains("Typed")) << "no rebuild from the old store";
    settings.commitSucceeds = true;
    window.click(S::Command1);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(stored("Typed"), "/bin/typed");
}

TEST_F(SettingTest, CloseWithAnEmptyListLeavesOnlyTheCommands) {
    auto& window = open();
    for (const char* name : {"calc", "Notepad", " Padded "}) {
        window.pick(S::List1, name);
        window.click(S::Command4);
    }
    window.click(S::Command1);
    // The key is written with an empty text, not left with its old names, or the three entries
    // would return at the next load. Their own keys may stay, because the list decides which names
    // count as entries.
    EXPECT_EQ(stored("list"), "");
    EXPECT_TRUE(visibleCaptions().empty());
    EXPECT_EQ(stored("calc"), "/usr/bin/calc") << "nothing is deleted from the store";
}

TEST_F(SettingTest, ApplyChangesRepathsTheSelectedEntryAtOnce) {
    auto& window = open();
    window.pick(S::List1, "calc");
    window.type(S::Text1, "/opt/calc --big");
    window.click(S::Command3);
    EXPECT_EQ(form.menuentries().pathOf("calc"), "/opt/calc --big");
    EXPECT_EQ(window.controls[S::List1].rows,
              (std::vector<std::string>{"calc", "Notepad", " Padded "}));
    // Apply takes the row out and adds it again, and that loses the selection. With no row
    // selected there is nothing left to apply to, so the button goes off as well.
    EXPECT_EQ(window.listIndex(S::List1), -1) << "the re-added row is not selected";
    EXPECT_FALSE(window.enabled(S::Command3));
    pick(1);  // the menu still shows the stored order: Notepad, calc, " Padded "
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0].commandLine, "/opt/calc --big") << "before Close already";
}

TEST_F(SettingTest, ApplyChangesAfterAFailedAddChangesNothing) {
    // A failed Add empties the name box and the frame alike, and leaves the row selected.
    auto& window = open();
    window.pick(S::List1, "calc");
    window.type(S::Text2, "NOTEPAD");
    window.click(S::Command2);
    ASSERT_EQ(window.text(S::Frame1), "");
    ASSERT_EQ(window.listIndex(S::List1), 0);
    // The name box and the frame now both hold "", so a handler that compared just those two would
    // see no rename and could store an entry without a name. The checks below show that it writes
    // nothing in this state.
    window.click(S::Command3);
    EXPECT_FALSE(window.enabled(S::Command3));
    EXPECT_EQ(form.menuentries().count(), 3u);
    EXPECT_EQ(form.menuentries().pathOf("calc"), "/usr/bin/calc");
    EXPECT_FALSE(form.menuentries().contains(""));
    EXPECT_EQ(window.controls[S::List1].rows,
              (std::vector<std::string>{"calc", "Notepad", " Padded "}));
    window.click(S::Command1);
    EXPECT_EQ(stored("list"), "calc,Notepad, Padded ");
    // Opens the window again to show that the entry was not damaged: it can still be selected,
    // deleted and saved as usual.
    form.menusettings_Click();
    window.pick(S::List1, "calc");
    window.click(S::Command4);
    window.click(S::Command1);
    EXPECT_EQ(stored("list"), "Notepad, Padded ");
    EXPECT_TRUE(toolkit.boxes.empty()) << "nothing failed on the way";
}

class EditedNameTest : public SettingTest, public testing::WithParamInterface<const char*> {};

TEST_P(EditedNameTest, ApplyChangesCannotRename) {
    auto& window = open();
    window.pick(S::List1, "calc");
    window.type(S::Text2, GetParam());
    window.type(S::Text1, "/somewhere/else");
    window.click(S::Command3);
    // True for the three names that differ from the selected one, "CALC" among them, since this
    // comparison minds case. Apply then keeps the old path; only "calc" itself lets the new one
    // through.
    const bool unchanged = std::string(GetParam()) != "calc";
    EXPECT_EQ(form.menuentries().pathOf("calc"), unchanged ? "/usr/bin/calc" : "/somewhere/else");
    EXPECT_EQ(form.menuentries().pathOf("Notepad"), "/usr/bin/notepad");
    EXPECT_EQ(window.controls[S::List1].rows.size(), 3u);
    EXPECT_FALSE(window.enabled(S::Command3));
}

// Delete goes by the selected row. The parameter "Notepad" is the telling one: if the handler read
// the name box, it would remove Notepad and keep calc.
TEST_P(EditedNameTest, DeleteRemovesTheSelectedRowsEntryWhateverTheNameBoxSays) {
    auto& window = open();
    window.pick(S::List1, "calc");
    window.type(S::Text2, GetParam());
    window.click(S::Command4);
    EXPECT_FALSE(form.menuentries().contains("calc"));
    EXPECT_TRUE(form.menuentries().contains("Notepad"));
    EXPECT_EQ(window.controls[S::List1].rows, (std::vector<std::string>{"Notepad", " Padded "}));
    EXPECT_EQ(window.text(S::Text1), "");
    EXPECT_EQ(window.text(S::Text2), "");
    EXPECT_EQ(window.text(S::Frame1), "calc") << "the frame keeps the name";
    EXPECT_TRUE(window.enabled(S::Command3)) << "Apply's state is left as it was";
    EXPECT_FALSE(window.enabled(S::Command4));
    window.click(S::Command1);
    EXPECT_EQ(stored("list"), "Notepad, Padded ");
}

// Names typed over the selected "calc": another name, a change of case, another entry's name,
// and the name itself.
INSTANTIATE_TEST_SUITE_P(Names, EditedNameTest,
                         testing::Values("Calculator", "CALC", "Notepad", "calc"));

TEST_F(SettingTest, ADeletedEntryStaysInTheMenuUntilCloseAndFailsToLaunch) {
    auto& window = open();
    window.pick(S::List1, "Notepad");
    window.click(S::Command4);
    EXPECT_EQ(visibleCaptions().front(), "Notepad");
    // The menu item still carries the name, but its command line is looked up in the table at the
    // moment of the choice. The name is gone from there, so a message appears and nothing is
    // started.
    pick(0);
    EXPECT_TRUE(starter.started.empty());
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, Form1::kLaunchFailed);
}

TEST_F(SettingTest, DeleteWithNoRowSelectedDoesNothing) {
    auto& window = open();
    // The button is off while no row is selected, so it is switched on by hand to reach the
    // handler. The button staying on afterwards shows that the handler left before changing
    // anything.
    window.setEnabled(S::Command4, true);
    window.click(S::Command4);
    EXPECT_EQ(form.menuentries().count(), 3u);
    EXPECT_TRUE(window.enabled(S::Command4));
}

TEST_F(SettingTest, BrowsePutsTheChosenFileInThePathBoxAndRemembersIt) {
    auto& window = open();
    window.type(S::Text1, "typed");
    toolkit.chosenFile = "";
    window.click(S::Command5);
    EXPECT_EQ(window.text(S::Text1), "typed") << "cancel leaves the box as it was";
    toolkit.chosenFile = "/usr/bin/editor";
    window.click(S::Command5);
    EXPECT_EQ(window.text(S::Text1), "/usr/bin/editor");
    toolkit.chosenFile = "/opt/My Editor/editor";
    window.click(S::Command5);
    EXPECT_EQ(window.text(S::Text1), "</opt/My Editor/editor>")
        << "a path with blanks is quoted as the platform's command lines are read";
    toolkit.chosenFile = "/usr/bin/editor";
    window.click(S::Command5);
    window.click(S::Command5);
    // Each record holds the file offered when that dialog opened, which is the one chosen in the
    // dialog before. Dialog 0 was cancelled, 1 chose the editor and 2 the path with blanks, so 2
    // offers the first choice and 3 the second.
    ASSERT_EQ(toolkit.dialogs.size(), 5u);
    EXPECT_EQ(toolkit.dialogs[0].title, "Select File");
    EXPECT_EQ(toolkit.dialogs[0].defaultExtension, "exe");
    EXPECT_EQ(toolkit.dialogs[0].filters,
              (std::vector{platform::FileFilter::Programs, platform::FileFilter::Applications,
                           platform::FileFilter::Any}));
    EXPECT_EQ(toolkit.dialogs[2].fileName, "/usr/bin/editor") << "the last file is offered again";
    EXPECT_EQ(toolkit.dialogs[3].fileName, "/opt/My Editor/editor") << "as chosen, unquoted";
}

TEST_F(SettingTest, AnInstalledApplicationChosenOrDroppedFillsTheBoxesAndAddsNothing) {
    // The pair is a command line and a display name. The empty command line makes the second
    // description unusable, and the handler reports that through a box instead of filling in
    // blanks.
    starter.applications["/apps/editor.desktop"] = {"editor --new-window", "Text Editor"};
    starter.applications["/apps/broken.desktop"] = {"", ""};
    auto& window = open();
    using Kind = platform::WindowEvent::Kind;
    const auto entriesBefore = form.menuentries().count();

    toolkit.chosenFile = "/apps/editor.desktop";
    window.click(S::Command5);
    EXPECT_EQ(window.text(S::Text1), "editor --new-window");
    EXPECT_EQ(window.text(S::Text2), "Text Editor") << "an empty name box takes its name";

    window.type(S::Text2, "Mine");
    window.handler({Kind::FileDropped, -1, "/apps/editor.desktop"});
    EXPECT_EQ(window.text(S::Text2), "Mine") << "a typed name stays";
    window.handler({Kind::FileDropped, -1, "/opt/My Tool/tool"});
    EXPECT_EQ(window.text(S::Text1), "</opt/My Tool/tool>") << "a dropped program, as Browse";
    EXPECT_EQ(form.menuentries().count(), entriesBefore) << "nothing is added before Add";
    toolkit.chosenFile = "";  // cancelled
    window.click(S::Command5);
    EXPECT_EQ(toolkit.dialogs.back().fileName, "/opt/My Tool/tool") << "Browse offers it again";

    window.handler({Kind::FileDropped, -1, "/apps/broken.desktop"});
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, std::string(HandlerGuard::kFailed) + "names no program");
    EXPECT_EQ(window.text(S::Text1), "</opt/My Tool/tool>") << "a description it cannot read";

    window.click(S::Command2);
    EXPECT_EQ(form.menuentries().pathOf("Mine"), "</opt/My Tool/tool>");
}

TEST_F(SettingTest, WhatAHandlerThrowsIsSaidAndTheProgramGoesOn) {
    auto& window = open();
    // The exception comes from inside the tray menu, where no window is involved, so the box has
    // no owner. The second half raises one from a button and expects the window as the owner.
    toolkit.choose = [](const auto&) -> int { throw std::runtime_error("the menu broke"); };
    EXPECT_NO_THROW(tray.requestMenu());
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, std::string(HandlerGuard::kFailed) + "the menu broke");
    EXPECT_EQ(toolkit.boxes[0].title, "") << "the application's title";
    EXPECT_EQ(toolkit.boxes[0].owner, nullptr);

    window.type(S::Text1, "typed");
    toolkit.dialogFails = true;
    EXPECT_NO_THROW(window.click(S::Command5));
    ASSERT_EQ(toolkit.boxes.size(), 2u);
    EXPECT_EQ(toolkit.boxes[1].owner, &window) << "the box belongs to the window that raised it";
    EXPECT_EQ(window.text(S::Text1), "typed");
    // The guard has to let go when a handler throws as well as when it returns. If it stayed busy,
    // the icon and a second start would be ignored from then on.
    EXPECT_FALSE(form.guard().busy());
    toolkit.dialogFails = false;
    toolkit.chosenFile = "/usr/bin/editor";
    window.click(S::Command5);
    EXPECT_EQ(window.text(S::Text1), "/usr/bin/editor") << "the window goes on working";
}

TEST_F(SettingTest, WhileABoxIsUpTheIconOpensNothingAndASecondCopyShowsNothing) {
    auto& window = open();
    window.type(S::Text2, "Typed");
    window.click(S::Command2);
    settings.commitSucceeds = false;
    // Runs while the message box is up, standing in for events that arrive while the handler is
    // still waiting inside it. Each call here must find the guard busy and do nothing; hide() acts
    // on the window directly.
    toolkit.whileBoxUp = [&] {
        pick(Form1::kMenuExit);         // would unload the window whose handler waits on the box
        tray.chosen(Form1::kMenuExit);  // a host that draws the menu itself still offers it
        window.hide();
        form.secondCopyStarted();
    };
    window.click(S::Command1);
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, Setting::kNotSaved);
    EXPECT_EQ(toolkit.boxes[0].owner, &window);
    EXPECT_TRUE(toolkit.popups.empty());
    ASSERT_NE(form.setting(), nullptr);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(toolkit.ended, 0);
    form.secondCopyStarted();
    EXPECT_TRUE(window.visible) << "once the box is gone, a second start shows the window";
    EXPECT_EQ(window.text(S::Text2), "Typed");
    pick(Form1::kMenuExit);
    EXPECT_EQ(toolkit.ended, 1);
}

TEST_F(SettingTest, ExitUnloadsTheWindowWithoutSaving) {
    auto& window = open();
    window.type(S::Text2, "Unsaved");
    window.click(S::Command2);
    // Counted after Add, so the comparison covers Exit alone. No further write may follow, and the
    // added entry is dropped with the window.
    const auto writes = settings.sets.size();
    pick(Form1::kMenuExit);
    EXPECT_EQ(form.setting(), nullptr);
    EXPECT_EQ(settings.sets.size(), writes);
    EXPECT_EQ(toolkit.ended, 1);
}

TEST(SortedRows, AlphabeticalWithoutRegardToCaseWhateverTheOrderOfAdding) {
    // The same on every platform: letters and digits by the alphabet, accents beside their base
    // letter, case, blanks and punctuation only to tell apart what collates alike.
    const std::vector<std::string> expected = {
        "1Password", "a b",    "a!b",       "a(b",       "a+b",     "a_b",      "ab",     "Apple",
        "apple10",   "Apple2", "apple pie", "apple-pie", ".dot",    "eclair",   "Éclair", "Eclipse",
        "My Tool",   "MyTool", "my-tool",   "Oboe",      "Ölfarbe", "(Parens)", "zebra",  "Zoo",
    };
    test::PlatformText text;
    // A fixed seed makes the shuffles repeat from run to run, so a failing round can be reproduced
    // by its number.
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        auto shuffled = expected;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        // "a b", "a!b" and "ab" collate alike, so their order rests on the tie-break and must not
        // depend on which was inserted first. Digits compare one by one and not as numbers, which
        // puts "apple10" before "Apple2".
        SortedRows rows(text);
        for (auto& row : shuffled) rows.insert(row);
        ASSERT_EQ(rows.rows(), expected) << "round " << round;
    }
}

}  // namespace
}  // namespace orvanto
