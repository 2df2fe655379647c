// SPDX-License-Identifier: MIT
// The settings window's behaviour, against the headless toolkit: what each handler does to the
// boxes, the list, the entry table, the store and the tray menu.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "settings/settingswindow.h"
#include "settings/sortedrows.h"
#include "store/entrystore.h"
#include "support/desk.h"
#include "tray/traywindow.h"

namespace orvanto {
namespace {

using platform::MessageStyle;
using S = SettingsWindow;

// Plays the user at the settings window and follows an entry from the boxes to the table, then at
// Close to the store and the rebuilt menu. The fakes and the form are members of Desk, shared
// within a test and made anew for each. Close also queues the freeing of the native window, which
// happens when a test calls toolkit.runPending(); until then a reference from open() still names
// the live window, and afterwards the next opening makes another. Saves can be made to fail and
// boxes can call back into the form, which is how the refusals and the waiting states are reached.
// The sort order is checked apart from all this, on SortedRows and the collation keys.
class SettingsWindowTest : public testing::Test, public test::Desk {
protected:
    // Three names picked to disagree: stored as Notepad, calc, Padded, they are listed as calc,
    // Notepad, Padded. A byte order would put the name with the leading blank first and the
    // capital before the small letter, so a wrong sort shows at once.
    void SetUp() override {
        store({{"Notepad", "/usr/bin/notepad"}, {"calc", "/usr/bin/calc"}, {" Padded ", "/bin/p"}});
    }
    // The form is loaded once, at the first call, which leaves room for a test to store other
    // entries before it. The result is the newest window: the same one as before if it was merely
    // hidden, a new one if it had been freed. A reference from an earlier call must not be used
    // once the window has been freed.
    test::FakeWindow& open() {
        if (!loaded) {
            form.load();
            loaded = true;
        }
        form.openSettings();
        return *toolkit.windows.back();
    }
    // Gives "<missing>" for a key that does not exist, so that a test can insist on an empty text
    // having really been written.
    std::string stored(const std::string& key) const {
        return settings.get(kApplication, kSection, key, "<missing>");
    }

    bool loaded = false;
};

TEST_F(SettingsWindowTest, LoadListsEveryEntrySortedWithTheListFocused) {
    std::vector<std::pair<std::string, std::string>> many;
    // The names run backwards from "Entry 160" to "Entry 101", so the list cannot pass by keeping
    // the stored order. With three digits throughout, byte order and alphabetical order are the
    // same, which std::is_sorted needs here.
    for (int i = 60; i > 0; --i) many.emplace_back("Entry " + std::to_string(100 + i), "/bin/x");
    store(many);
    auto& window = open();
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.layout.caption, "Orvanto Settings");
    EXPECT_FALSE(window.layout.controlBox);
    const auto& rows = window.controls[S::entryList].rows;
    ASSERT_EQ(rows.size(), 60u) << "entries past the last menu slot are listed too";
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    // The rows in the control and the rows the window object reports have to agree, as Close saves
    // the names in the order of the list.
    EXPECT_EQ(rows, form.settingsWindow()->rows());
    EXPECT_FALSE(window.enabled(S::applyButton));
    EXPECT_FALSE(window.enabled(S::deleteButton));
    EXPECT_TRUE(window.enabled(S::pathBox));
    EXPECT_EQ(window.focus, S::entryList);
    EXPECT_EQ(toolkit.windows.size(), 1u);
}

// The order Tab takes through the window is what keyboard and screen-reader users meet: pinned
// here, control by control, as the window has always had it.
TEST_F(SettingsWindowTest, TabOrderRunsAsLaidOut) {
    const auto layout = SettingsWindow::layout();
    // One slot for each of the 11 controls, filled by tab index. A repeated index leaves a slot
    // empty and one out of range throws from at(), so a match means that the indexes are exactly 0
    // to 10.
    std::vector<std::string> order(layout.controls.size());
    for (const auto& c : layout.controls) order.at(static_cast<std::size_t>(c.tabIndex)) = c.name;
    EXPECT_EQ(order, (std::vector<std::string>{"Frame1", "List1", "Command2", "Command3",
                                               "Command4", "Text2", "Text1", "Command5",
                                               "Label1(0)", "Label1(1)", "Command1"}));
}

TEST_F(SettingsWindowTest, RowClickShowsTheEntryByItsOwnTextBlanksIncluded) {
    auto& window = open();
    // Selecting has to use the row's text as it is. " Padded " without its blanks is not a name in
    // the table, and its path could not be found.
    window.pick(S::entryList, " Padded ");
    EXPECT_EQ(window.text(S::entryFrame), " Padded ");
    EXPECT_EQ(window.text(S::nameBox), " Padded ");
    EXPECT_EQ(window.text(S::pathBox), "/bin/p");
    EXPECT_TRUE(window.enabled(S::applyButton));
    EXPECT_TRUE(window.enabled(S::deleteButton));
}

// Repeats a whole UTF-8 sequence, so the number given is one of characters, while the length in
// bytes is two or four times that for the pieces used here.
std::string repeated(const std::string& piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Describes one click on Add. The two flags and the message are independent: a duplicate empties
// the boxes without a word, a comma brings a message and clears nothing, and an empty name does
// neither.
struct AddCase {
    const char* what;
    std::string name;
    std::string path;
    bool added;
    bool boxesEmptied;  // the failure path of a duplicate
    const char* message;
};

class AddTest : public SettingsWindowTest, public testing::WithParamInterface<AddCase> {};

TEST_P(AddTest, AcceptsNewNamesAndRefusesTheRest) {
    const auto& c = GetParam();
    auto& window = open();
    // Fills the frame with "calc", so that the test can see whether Add left it alone, as it must
    // on success, or emptied it, as it must for a duplicate.
    window.pick(S::entryList, "calc");
    window.type(S::nameBox, c.name);
    window.type(S::pathBox, c.path);
    // Taken by value, because the control's rows change with the click and the test needs the
    // state from before it.
    const auto rowsBefore = window.controls[S::entryList].rows;
    // Starts the focus on the button, where a real click would leave it. A duplicate has to send
    // it back to the name box, ready for another name.
    window.focus = S::addButton;
    window.click(S::addButton);

    const auto& rows = window.controls[S::entryList].rows;
    if (c.added) {
        EXPECT_EQ(rows.size(), rowsBefore.size() + 1);
        EXPECT_EQ(form.entryTable().pathOf(c.name), c.path);
        EXPECT_EQ(window.text(S::nameBox), c.name) << "the boxes keep their texts";
        EXPECT_EQ(window.text(S::entryFrame), "calc");
    } else {
        EXPECT_EQ(rows, rowsBefore);
        EXPECT_EQ(form.entryTable().count(), 3u);
        // The small "n" is deliberate: lookups ignore case, so this reaches the entry stored as
        // "Notepad" and proves that its path was not replaced by the duplicate's "/usr/bin/other".
        EXPECT_EQ(form.entryTable().pathOf("notepad"), "/usr/bin/notepad");
    }
    if (c.boxesEmptied) {
        EXPECT_EQ(window.text(S::pathBox), "");
        EXPECT_EQ(window.text(S::nameBox), "");
        EXPECT_EQ(window.text(S::entryFrame), "");
        EXPECT_EQ(window.focus, S::nameBox);
    }
    if (c.message != nullptr) {
        ASSERT_EQ(toolkit.boxes.size(), 1u);
        EXPECT_EQ(toolkit.boxes[0].text, c.message);
        EXPECT_EQ(toolkit.boxes[0].title, "") << "the application's title";
        EXPECT_EQ(window.text(S::nameBox), c.name) << "nothing is cleared";
    } else {
        EXPECT_TRUE(toolkit.boxes.empty());
    }
}

// The length cases sit on both sides of a limit of 16383 UTF-16 units. A two-byte letter is one
// unit, so 16383 of them fit; a four-byte character is two, so 8192 of them make 16384 and do not.
// The reserved key is refused in either case of letters but not as part of a longer name. The
// lambda turns the first field into the test's suffix, for which googletest accepts letters,
// digits and underscores only.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddTest,
    testing::Values(
        AddCase{"new_name", "Editor", "/usr/bin/editor", true, false, nullptr},
        AddCase{"empty_path", "Nothing yet", "", true, false, nullptr},
        AddCase{"empty_name", "", "/usr/bin/editor", false, false, nullptr},
        AddCase{"duplicate_in_another_case", "NOTEPAD", "/usr/bin/other", false, true, nullptr},
        AddCase{"comma", "a,b", "/usr/bin/ab", false, false, SettingsWindow::kCommaRefused},
        AddCase{"the_stores_own_key", "List", "/usr/bin/calc", false, false,
                SettingsWindow::kListRefused},
        AddCase{"the_stores_own_key_in_capitals", "LIST", "", false, false,
                SettingsWindow::kListRefused},
        AddCase{"a_name_holding_list", "list2", "/usr/bin/l", true, false, nullptr},
        AddCase{"the_longest_name", std::string(16383, 'n'), "/bin/n", true, false, nullptr},
        AddCase{"a_name_the_registry_refuses", std::string(16384, 'n'), "/bin/n", false, false,
                SettingsWindow::kNameTooLong},
        AddCase{"a_name_of_8192_characters_beyond_u_ffff", repeated("\xF0\x9F\x98\x80", 8192),
                "/bin/n", false, false, SettingsWindow::kNameTooLong},
        AddCase{"a_name_of_16383_accented_characters", repeated("\xC3\xA9", 16383), "/bin/n", true,
                false, nullptr}),
    [](const testing::TestParamInfo<AddCase>& param) { return std::string(param.param.what); });

TEST_F(SettingsWindowTest, AddRefusesAFiftyFourthEntry) {
    std::vector<std::pair<std::string, std::string>> full;
    // "E0" to "E52" fill the table to the 53 entries that Add permits. The refusal must leave both
    // the table and the rows at 53, since a row without an entry behind it would be saved by name
    // at Close.
    for (int i = 0; i < 53; ++i) full.emplace_back("E" + std::to_string(i), "/bin/e");
    store(full);
    auto& window = open();
    window.type(S::nameBox, "One more");
    window.click(S::addButton);
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, SettingsWindow::kMenuFull);
    EXPECT_EQ(form.entryTable().count(), 53u);
    EXPECT_EQ(window.controls[S::entryList].rows.size(), 53u);
}

TEST_F(SettingsWindowTest, CloseSavesInListOrderRebuildsTheMenuAndHides) {
    auto& window = open();
    window.type(S::nameBox, "Browser");
    window.type(S::pathBox, "/usr/bin/browser --new");
    window.click(S::addButton);
    EXPECT_EQ(visibleCaptions(), (std::vector<std::string>{"Notepad", "calc", " Padded "}))
        << "the menu waits for Close";
    window.click(S::closeButton);
    const std::vector<std::string> sorted = {"Browser", "calc", "Notepad", " Padded "};
    EXPECT_EQ(visibleCaptions(),
              (std::vector<std::string>{"Browser", "calc", "Notepad", " Padded "}))
        << "alphabetical, whatever the stored order was";
    // The comma is the only separator, and the blank that follows the last one is part of " Padded
    // ". Reading and writing the list must both leave such blanks alone.
    EXPECT_EQ(stored("list"), "Browser,calc,Notepad, Padded ");
    EXPECT_EQ(stored("Browser"), "/usr/bin/browser --new");
    EXPECT_FALSE(window.visible);

    // Here the window is only hidden, as the queued freeing has not been run. The typed text is a
    // marker that would vanish if opening loaded the window afresh.
    window.type(S::nameBox, "kept");
    form.openSettings();
    EXPECT_EQ(toolkit.windows.size(), 1u) << "shown again, not made again";
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(window.text(S::nameBox), "kept") << "Load does not run again";
}

// "Close" frees the native window once its handler has returned; shown again, the window is made
// anew as the user left it, and works on from there.
TEST_F(SettingsWindowTest, AWindowFreedByCloseComesBackAsItWasLeft) {
    auto& window = open();
    window.pick(S::entryList, "calc");
    // Typed but not applied, so this path is in neither the table nor the store. It can come back
    // only if the window's state is put aside when the native window is freed.
    window.type(S::pathBox, "/opt/calc --typed");
    const auto rows = window.controls[S::entryList].rows;
    window.click(S::closeButton);
    // Close is still running inside the window's own click handler, so destroying the window there
    // would take it away beneath the running code. The freeing is queued instead, and runPending()
    // carries it out.
    EXPECT_NE(form.settingsWindow()->window(), nullptr) << "not inside its own handler";
    toolkit.runPending();
    EXPECT_EQ(form.settingsWindow()->window(), nullptr) << "freed after Close";
    EXPECT_TRUE(form.settingsWindow()->rows().empty()) << "the table keeps the names, not the rows";

    form.openSettings();
    // The fake toolkit counts windows made, not windows alive, so the freed one is still included.
    // From here on the test uses the new window, as the first reference no longer names a live
    // one.
    ASSERT_EQ(toolkit.windows.size(), 2u) << "made anew";
    auto& again = *toolkit.windows.back();
    EXPECT_TRUE(again.visible);
    EXPECT_EQ(again.controls[S::entryList].rows, rows);
    // If no row were selected, the index -1 would become a huge number in the cast and at() would
    // throw, so a lost selection fails here too.
    EXPECT_EQ(again.controls[S::entryList].rows.at(
                  static_cast<std::size_t>(again.listIndex(S::entryList))),
              "calc");
    EXPECT_EQ(again.text(S::entryFrame), "calc");
    EXPECT_EQ(again.text(S::nameBox), "calc");
    EXPECT_EQ(again.text(S::pathBox), "/opt/calc --typed");
    EXPECT_TRUE(again.enabled(S::applyButton));
    EXPECT_TRUE(again.enabled(S::deleteButton));
    // The button's caption comes from the layout. Putting back the saved texts must touch the
    // boxes and the frame and leave such captions in place.
    EXPECT_EQ(again.text(S::addButton), "Add");
    EXPECT_EQ(again.focus, S::entryList);

    // The user goes on where they stopped: the typed path applies to the selected entry.
    again.click(S::applyButton);
    // Apply needs the selected row and the matching name in the box, so a path that gets through
    // shows that the restored state works and does not merely look right.
    EXPECT_EQ(form.entryTable().pathOf("calc"), "/opt/calc --typed");
    again.click(S::closeButton);
    toolkit.runPending();
    EXPECT_EQ(stored("calc"), "/opt/calc --typed");

    // Freed with the buttons off and nothing selected, it comes back so.
    form.openSettings();
    auto& third = *toolkit.windows.back();
    // Deleting leaves no row selected and an empty name box, which is the other state that has to
    // survive the freeing. It is the third window that is freed here and the fourth that is
    // checked.
    third.pick(S::entryList, "Notepad");
    third.click(S::deleteButton);
    third.click(S::closeButton);
    toolkit.runPending();
    form.openSettings();
    auto& fourth = *toolkit.windows.back();
    EXPECT_EQ(toolkit.windows.size(), 4u);
    EXPECT_EQ(fourth.listIndex(S::entryList), -1);
    EXPECT_FALSE(fourth.enabled(S::deleteButton));
    EXPECT_EQ(fourth.text(S::nameBox), "");
    EXPECT_EQ(fourth.controls[S::entryList].rows, (std::vector<std::string>{"calc", " Padded "}));
}

// Shown again before the window was freed, it is kept; names another program wrote come in at
// the rebuild, and a window made anew lists them, with no row selected, as a kept one would.
TEST_F(SettingsWindowTest, AWindowShownBeforeItIsFreedIsKeptAndNewNamesAreListed) {
    auto& window = open();
    window.pick(S::entryList, "calc");
    window.click(S::closeButton);
    // Opens the window between Close and the queued freeing. When the freeing runs, it has to look
    // at the window again and leave it alone if it is visible, or the user would lose a window
    // that is open in front of them.
    form.openSettings();
    toolkit.runPending();
    EXPECT_EQ(form.settingsWindow()->window(), &window) << "kept: shown before it was freed";
    EXPECT_TRUE(window.visible);
    EXPECT_EQ(toolkit.windows.size(), 1u);

    // Written straight to the store, behind the form's back. Nothing was edited in the window, and
    // the following Close must let "Added" stand in the list, or the rebuild could not pick it up.
    settings.set(kApplication, kSection, kListKey, "Notepad,calc, Padded ,Added");
    settings.set(kApplication, kSection, "Added", "/bin/added");
    window.click(S::closeButton);
    toolkit.runPending();
    form.openSettings();
    auto& again = *toolkit.windows.back();
    EXPECT_EQ(toolkit.windows.size(), 2u);
    EXPECT_EQ(again.controls[S::entryList].rows,
              (std::vector<std::string>{"Added", "calc", "Notepad", " Padded "}));
    // "calc" was selected when the window closed, and it is still there, but it has moved from row
    // 0 to row 1. The old index would now point at "Added", the wrong entry.
    EXPECT_EQ(again.listIndex(S::entryList), -1) << "the rows changed: no row is selected";
}

TEST_F(SettingsWindowTest, CloseSaysSoWhenTheStoreCannotSaveAndKeepsEverything) {
    auto& window = open();
    window.type(S::nameBox, "Typed");
    window.type(S::pathBox, "/bin/typed");
    window.click(S::addButton);
    // Set after Add, so the entry is in the table and not yet in the store. Rebuilding from the
    // store at this point would lose it, so a failed save has to end the handler before the
    // rebuild and before the window is hidden.
    settings.saveSucceeds = false;
    window.click(S::closeButton);
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, SettingsWindow::kNotSaved);
    EXPECT_EQ(toolkit.boxes[0].style, MessageStyle::Critical);
    EXPECT_TRUE(window.visible) << "the window stays open";
    EXPECT_EQ(window.text(S::nameBox), "Typed");
    EXPECT_TRUE(form.entryTable().contains("Typed")) << "no rebuild from the old store";
    settings.saveSucceeds = true;
    window.click(S::closeButton);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(stored("Typed"), "/bin/typed");
}

TEST_F(SettingsWindowTest, CloseWithAnEmptyListLeavesOnlyTheCommands) {
    auto& window = open();
    for (const char* name : {"calc", "Notepad", " Padded "}) {
        window.pick(S::entryList, name);
        window.click(S::deleteButton);
    }
    window.click(S::closeButton);
    // An empty text must replace the old list, because the next load goes by it. The paths stay
    // behind under their own keys, and without a name in the list they do not come back as
    // entries.
    EXPECT_EQ(stored("list"), "");
    EXPECT_TRUE(visibleCaptions().empty());
    EXPECT_EQ(stored("calc"), "/usr/bin/calc") << "nothing is deleted from the store";
}

TEST_F(SettingsWindowTest, ApplyChangesRepathsTheSelectedEntryAtOnce) {
    auto& window = open();
    window.pick(S::entryList, "calc");
    window.type(S::pathBox, "/opt/calc --big");
    window.click(S::applyButton);
    EXPECT_EQ(form.entryTable().pathOf("calc"), "/opt/calc --big");
    EXPECT_EQ(window.controls[S::entryList].rows,
              (std::vector<std::string>{"calc", "Notepad", " Padded "}));
    // The row is removed and inserted again, and the selection goes with it. Apply works on the
    // selected row, so its button is switched off at the same time.
    EXPECT_EQ(window.listIndex(S::entryList), -1) << "the re-added row is not selected";
    EXPECT_FALSE(window.enabled(S::applyButton));
    pick(1);  // the menu still shows the stored order: Notepad, calc, " Padded "
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0].commandLine, "/opt/calc --big") << "before Close already";
}

TEST_F(SettingsWindowTest, ApplyChangesAfterAFailedAddChangesNothing) {
    // A failed Add empties the name box and the frame alike, and leaves the row selected.
    auto& window = open();
    window.pick(S::entryList, "calc");
    window.type(S::nameBox, "NOTEPAD");
    window.click(S::addButton);
    ASSERT_EQ(window.text(S::entryFrame), "");
    ASSERT_EQ(window.listIndex(S::entryList), 0);
    // Box and frame are both empty and so look alike, though a row is still selected. Apply must
    // not take that for an unchanged name: it would write to an entry named "" or lose "calc".
    window.click(S::applyButton);
    EXPECT_FALSE(window.enabled(S::applyButton));
    EXPECT_EQ(form.entryTable().count(), 3u);
    EXPECT_EQ(form.entryTable().pathOf("calc"), "/usr/bin/calc");
    EXPECT_FALSE(form.entryTable().contains(""));
    EXPECT_EQ(window.controls[S::entryList].rows,
              (std::vector<std::string>{"calc", "Notepad", " Padded "}));
    window.click(S::closeButton);
    EXPECT_EQ(stored("list"), "calc,Notepad, Padded ");
    // A second round through the window, to prove that "calc" is still a whole entry that can be
    // selected, deleted and saved.
    form.openSettings();
    window.pick(S::entryList, "calc");
    window.click(S::deleteButton);
    window.click(S::closeButton);
    EXPECT_EQ(stored("list"), "Notepad, Padded ");
    EXPECT_TRUE(toolkit.boxes.empty()) << "nothing failed on the way";
}

class EditedNameTest : public SettingsWindowTest,
                       public testing::WithParamInterface<const char*> {};

TEST_P(EditedNameTest, ApplyChangesCannotRename) {
    auto& window = open();
    window.pick(S::entryList, "calc");
    window.type(S::nameBox, GetParam());
    window.type(S::pathBox, "/somewhere/else");
    window.click(S::applyButton);
    // Holds for "Calculator", "CALC" and "Notepad", where the typed name is not exactly the
    // selected one and the new path must be ignored. A change of case counts as a rename here,
    // although the table would find the entry by it.
    const bool unchanged = std::string(GetParam()) != "calc";
    EXPECT_EQ(form.entryTable().pathOf("calc"), unchanged ? "/usr/bin/calc" : "/somewhere/else");
    EXPECT_EQ(form.entryTable().pathOf("Notepad"), "/usr/bin/notepad");
    EXPECT_EQ(window.controls[S::entryList].rows.size(), 3u);
    EXPECT_FALSE(window.enabled(S::applyButton));
}

// The row decides what is deleted, never the name box. With "Notepad" typed over "calc" the two
// point at different entries, and it must be "calc" that goes.
TEST_P(EditedNameTest, DeleteRemovesTheSelectedRowsEntryWhateverTheNameBoxSays) {
    auto& window = open();
    window.pick(S::entryList, "calc");
    window.type(S::nameBox, GetParam());
    window.click(S::deleteButton);
    EXPECT_FALSE(form.entryTable().contains("calc"));
    EXPECT_TRUE(form.entryTable().contains("Notepad"));
    EXPECT_EQ(window.controls[S::entryList].rows,
              (std::vector<std::string>{"Notepad", " Padded "}));
    EXPECT_EQ(window.text(S::pathBox), "");
    EXPECT_EQ(window.text(S::nameBox), "");
    EXPECT_EQ(window.text(S::entryFrame), "calc") << "the frame keeps the name";
    EXPECT_TRUE(window.enabled(S::applyButton)) << "Apply's state is left as it was";
    EXPECT_FALSE(window.enabled(S::deleteButton));
    window.click(S::closeButton);
    EXPECT_EQ(stored("list"), "Notepad, Padded ");
}

// Names typed over the selected "calc": another name, a change of case, another entry's name,
// and the name itself.
INSTANTIATE_TEST_SUITE_P(Names, EditedNameTest,
                         testing::Values("Calculator", "CALC", "Notepad", "calc"));

TEST_F(SettingsWindowTest, ADeletedEntryStaysInTheMenuUntilCloseAndFailsToLaunch) {
    auto& window = open();
    window.pick(S::entryList, "Notepad");
    window.click(S::deleteButton);
    EXPECT_EQ(visibleCaptions().front(), "Notepad");
    // The menu keeps its captions until Close, while the command line is fetched from the table
    // when an item is chosen. The deleted name is no longer found there, so the user is told that
    // the launch failed.
    pick(0);
    EXPECT_TRUE(starter.started.empty());
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, TrayWindow::kLaunchFailed);
}

TEST_F(SettingsWindowTest, DeleteWithNoRowSelectedDoesNothing) {
    auto& window = open();
    // With no row selected the button would be off and the click would not get as far as the
    // handler, so it is switched on first. It must still be on afterwards, for the handler has
    // nothing to do and changes nothing.
    window.setEnabled(S::deleteButton, true);
    window.click(S::deleteButton);
    EXPECT_EQ(form.entryTable().count(), 3u);
    EXPECT_TRUE(window.enabled(S::deleteButton));
}

TEST_F(SettingsWindowTest, BrowsePutsTheChosenFileInThePathBoxAndRemembersIt) {
    auto& window = open();
    window.type(S::pathBox, "typed");
    toolkit.chosenFile = "";
    window.click(S::browseButton);
    EXPECT_EQ(window.text(S::pathBox), "typed") << "cancel leaves the box as it was";
    toolkit.chosenFile = "/usr/bin/editor";
    window.click(S::browseButton);
    EXPECT_EQ(window.text(S::pathBox), "/usr/bin/editor");
    toolkit.chosenFile = "/opt/My Editor/editor";
    window.click(S::browseButton);
    EXPECT_EQ(window.text(S::pathBox), "</opt/My Editor/editor>")
        << "a path with blanks is quoted as the platform's command lines are read";
    toolkit.chosenFile = "/usr/bin/editor";
    window.click(S::browseButton);
    window.click(S::browseButton);
    // Five clicks gave five dialogs, the cancelled one included. Each offers the choice of the one
    // before, so number 2 shows what number 1 returned. The offered file is the plain path, since
    // the quoted form belongs to the command line in the box and names no file.
    ASSERT_EQ(toolkit.dialogs.size(), 5u);
    EXPECT_EQ(toolkit.dialogs[0].title, "Select File");
    EXPECT_EQ(toolkit.dialogs[0].defaultExtension, "exe");
    EXPECT_EQ(toolkit.dialogs[0].filters,
              (std::vector{platform::FileFilter::Programs, platform::FileFilter::Applications,
                           platform::FileFilter::Any}));
    EXPECT_EQ(toolkit.dialogs[2].fileName, "/usr/bin/editor") << "the last file is offered again";
    EXPECT_EQ(toolkit.dialogs[3].fileName, "/opt/My Editor/editor") << "as chosen, unquoted";
}

TEST_F(SettingsWindowTest, AnInstalledApplicationChosenOrDroppedFillsTheBoxesAndAddsNothing) {
    starter.applications["/apps/editor.desktop"] = {"editor --new-window", "Text Editor"};
    // Has neither a command line nor a name. Resolving it fails inside the handler, and the guard
    // turns that into a box, leaving the path from the previous drop in place.
    starter.applications["/apps/broken.desktop"] = {"", ""};
    auto& window = open();
    using Kind = platform::WindowEvent::Kind;
    const auto entriesBefore = form.entryTable().count();

    toolkit.chosenFile = "/apps/editor.desktop";
    window.click(S::browseButton);
    EXPECT_EQ(window.text(S::pathBox), "editor --new-window");
    EXPECT_EQ(window.text(S::nameBox), "Text Editor") << "an empty name box takes its name";

    window.type(S::nameBox, "Mine");
    // A drop goes through the same steps as Browse: it fills the path box and sets the file that
    // Browse offers next, but it gives a name only where the name box is empty.
    window.handler({Kind::FileDropped, -1, "/apps/editor.desktop"});
    EXPECT_EQ(window.text(S::nameBox), "Mine") << "a typed name stays";
    window.handler({Kind::FileDropped, -1, "/opt/My Tool/tool"});
    EXPECT_EQ(window.text(S::pathBox), "</opt/My Tool/tool>") << "a dropped program, as Browse";
    EXPECT_EQ(form.entryTable().count(), entriesBefore) << "nothing is added before Add";
    toolkit.chosenFile = "";  // cancelled
    window.click(S::browseButton);
    EXPECT_EQ(toolkit.dialogs.back().fileName, "/opt/My Tool/tool") << "Browse offers it again";

    window.handler({Kind::FileDropped, -1, "/apps/broken.desktop"});
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, std::string(HandlerGuard::kFailed) + "names no program");
    EXPECT_EQ(window.text(S::pathBox), "</opt/My Tool/tool>") << "a description it cannot read";

    window.click(S::addButton);
    EXPECT_EQ(form.entryTable().pathOf("Mine"), "</opt/My Tool/tool>");
}

TEST_F(SettingsWindowTest, WhatAHandlerThrowsIsSaidAndTheProgramGoesOn) {
    auto& window = open();
    // Makes the menu itself throw. The exception must end at the guard, since it would otherwise
    // travel out through the toolkit's callback, and the box has no owner because no window took
    // part.
    toolkit.choose = [](const auto&) -> int { throw std::runtime_error("the menu broke"); };
    EXPECT_NO_THROW(tray.requestMenu());
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, std::string(HandlerGuard::kFailed) + "the menu broke");
    EXPECT_EQ(toolkit.boxes[0].title, "") << "the application's title";
    EXPECT_EQ(toolkit.boxes[0].owner, nullptr);

    window.type(S::pathBox, "typed");
    toolkit.dialogFails = true;
    EXPECT_NO_THROW(window.click(S::browseButton));
    ASSERT_EQ(toolkit.boxes.size(), 2u);
    EXPECT_EQ(toolkit.boxes[1].owner, &window) << "the box belongs to the window that raised it";
    EXPECT_EQ(window.text(S::pathBox), "typed");
    // Checked after a handler that threw. A guard still marked busy would make the form ignore
    // Exit, the menu and a second start for the rest of the run.
    EXPECT_FALSE(form.guard().busy());
    toolkit.dialogFails = false;
    toolkit.chosenFile = "/usr/bin/editor";
    window.click(S::browseButton);
    EXPECT_EQ(window.text(S::pathBox), "/usr/bin/editor") << "the window goes on working";
}

TEST_F(SettingsWindowTest, WhileABoxIsUpTheIconOpensNothingAndASecondCopyShowsNothing) {
    auto& window = open();
    window.type(S::nameBox, "Typed");
    window.click(S::addButton);
    settings.saveSucceeds = false;
    // Called by the fake while the box is up, as though events came in during the wait. Exit is
    // tried by the popup and by the tray's own menu, and both must be ignored, because the
    // window's handler is still on the stack and has to return to a live window.
    toolkit.whileBoxUp = [&] {
        pick(TrayWindow::kMenuExit);  // would unload the window whose handler waits on the box
        tray.chosen(TrayWindow::kMenuExit);  // a host that draws the menu itself still offers it
        window.hide();
        form.secondCopyStarted();
    };
    window.click(S::closeButton);
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    EXPECT_EQ(toolkit.boxes[0].text, SettingsWindow::kNotSaved);
    EXPECT_EQ(toolkit.boxes[0].owner, &window);
    EXPECT_TRUE(toolkit.popups.empty());
    ASSERT_NE(form.settingsWindow(), nullptr);
    EXPECT_FALSE(window.visible);
    EXPECT_EQ(toolkit.ended, 0);
    form.secondCopyStarted();
    EXPECT_TRUE(window.visible) << "once the box is gone, a second start shows the window";
    EXPECT_EQ(window.text(S::nameBox), "Typed");
    // Saving is still set to fail, and Exit ends the program all the same, as it does not save.
    pick(TrayWindow::kMenuExit);
    EXPECT_EQ(toolkit.ended, 1);
}

TEST_F(SettingsWindowTest, ExitUnloadsTheWindowWithoutSaving) {
    auto& window = open();
    window.type(S::nameBox, "Unsaved");
    window.click(S::addButton);
    // The number of writes so far, to be compared after Exit. Equality shows that the added entry
    // was dropped and not stored on the way out.
    const auto writes = settings.sets.size();
    pick(TrayWindow::kMenuExit);
    EXPECT_EQ(form.settingsWindow(), nullptr);
    EXPECT_EQ(settings.sets.size(), writes);
    EXPECT_EQ(toolkit.ended, 1);
}

TEST_F(SettingsWindowTest, AnEndRequestSavesTheOpenWindowClosesAboutAndEnds) {
    auto& window = open();
    window.type(S::nameBox, "Browser");
    window.type(S::pathBox, "/usr/bin/browser");
    window.click(S::addButton);
    // Leaves a second window open beside the settings. The end request has to close that one too,
    // and it must save first, because the program is gone afterwards.
    pick(TrayWindow::kMenuAbout);
    form.endRequested();
    EXPECT_EQ(stored("list"), "Browser,calc,Notepad, Padded ") << "kept, not dropped as by Exit";
    EXPECT_EQ(stored("Browser"), "/usr/bin/browser");
    EXPECT_FALSE(tray.present);
    EXPECT_EQ(form.aboutWindow(), nullptr)
        << "an open About window does not keep the program alive";
    EXPECT_EQ(toolkit.ended, 1);
}

TEST_F(SettingsWindowTest, AnEndRequestEndsNothingWhileABoxWaitsOrWhenTheSaveFails) {
    auto& window = open();
    window.type(S::nameBox, "Browser");
    window.type(S::pathBox, "/usr/bin/browser");
    window.click(S::addButton);
    settings.saveSucceeds = false;
    // The box for the failed save is itself up when the second request arrives. That request must
    // be dropped by the guard; if it tried to save again, it would fail again and raise a box on
    // top of the first.
    toolkit.whileBoxUp = [&] { form.endRequested(); };  // a second request while the box waits
    form.endRequested();
    ASSERT_EQ(toolkit.boxes.size(), 1u) << "only the failed save is said";
    EXPECT_EQ(toolkit.boxes[0].text, SettingsWindow::kNotSaved);
    EXPECT_TRUE(window.visible);
    EXPECT_TRUE(tray.present);
    EXPECT_EQ(toolkit.ended, 0);
    // The three stored entries and the one just added. As nothing was torn down, the request can
    // simply be repeated, and below it succeeds once saving works.
    EXPECT_EQ(form.entryTable().count(), 4u) << "nothing typed is lost";

    settings.saveSucceeds = true;
    form.endRequested();
    EXPECT_EQ(stored("Browser"), "/usr/bin/browser");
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
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        auto shuffled = expected;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        SortedRows rows(text);
        for (auto& row : shuffled) rows.insert(row);
        ASSERT_EQ(rows.rows(), expected) << "round " << round;
        SortedRows all(text);
        // Inserting one by one and assigning the whole list take different ways to the order, so
        // both get the same shuffled input and must give the same rows, ties included.
        all.assign(shuffled);  // the whole list at once sorts by keys: the same order
        ASSERT_EQ(all.rows(), expected) << "round " << round;
    }
    // The keys order every pair as the collation does, and tie exactly where it does.
    auto cases = expected;
    // Adds what the list above lacks: an empty text, a trailing blank, letters that may expand to
    // two, other scripts, and one accented letter written both as a single code point and as a
    // base letter with a combining mark.
    cases.insert(cases.end(), {"", "ab ", "A-B", "æ", "ß", "ss", "中文", "日本", "é", "e\xCC\x81"});
    // The result of comparing two strings has a meaningful sign but no fixed size, so it is
    // reduced to -1, 0 or 1 before it is held against the collation's answer.
    const auto sign = [](int v) { return (v > 0) - (v < 0); };
    // Covers 34 x 34 = 1156 pairs, so each pair is tried both ways round and each text against
    // itself, where key and collation must both report a tie.
    for (const auto& a : cases) {
        for (const auto& b : cases) {
            EXPECT_EQ(sign(text.sortKey(a).compare(text.sortKey(b))), text.compare(a, b))
                << '"' << a << "\" and \"" << b << '"';
        }
    }
}

}  // namespace
}  // namespace orvanto
