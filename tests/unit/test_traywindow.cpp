// SPDX-License-Identifier: MIT
// The main window's behaviour: start-up, the launch slots, tray codes, launching and "Exit".
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>

#include "about/aboutwindow.h"
#include "settings/settingswindow.h"
#include "store/entrystore.h"
#include "support/desk.h"
#include "tray/traywindow.h"

namespace orvanto {
namespace {

using platform::MessageStyle;
using platform::ShowState;

// These tests run the main window against fakes for the store, tray, toolkit and program starter,
// which the `Desk` base supplies. A test fills the store, calls `form.load()`, acts through the
// tray or a menu choice, and reads back what the fakes recorded: boxes, popups, windows and
// started programs. The hooks `whileBoxUp` and `whileDialogUp` run test code while a box or dialog
// waits, so they must be set before the call that opens it. Time moves only by `passTime`, and the
// tests of the missing tray build a new desk for each case.
class TrayWindowTest : public testing::Test, public test::Desk {};

// Stands for one bad line in an otherwise readable store. Put in `settings.problems` before
// `load()`, it makes start-up raise its box, which is how other tests here get a box to wait
// under.
platform::StoreProblem unreadableLine() {
    platform::StoreProblem problem;
    problem.kind = platform::StoreProblem::Kind::UnreadableLines;
    problem.where = "/home/u/settings.ini";
    problem.count = 1;
    problem.line = 3;
    problem.detail = "not a key, a section or a comment";
    return problem;
}

TEST_F(TrayWindowTest, StartUpShowsTheIconWithItsTipAndFillsTheSlots) {
    store({{"Calc", "/usr/bin/calc"}});
    form.load();
    EXPECT_EQ(tray.tips, std::vector<std::string>{"Orvanto"});
    EXPECT_EQ(visibleCaptions(), std::vector<std::string>{"Calc"});
    EXPECT_TRUE(toolkit.popups.empty()) << "nothing shows until the icon is clicked";
}

// The report belongs to `load()` alone. `rebuildMenu()` goes back to the store while the same
// problem is still set, so the box count staying at 1 shows that a rebuild does not report it
// again.
TEST_F(TrayWindowTest, StartUpSaysOnceWhatTheStoreCouldNotRead) {
    store({{"Calc", "/usr/bin/calc"}});
    settings.problems = {unreadableLine()};
    form.load();
    ASSERT_EQ(toolkit.boxes.size(), 1u);
    // The expected text comes from `readReport` itself, so rewording the report does not break
    // this test; only showing some other text does.
    EXPECT_EQ(toolkit.boxes.front().text, readReport(settings.problems, 0));
    EXPECT_EQ(toolkit.boxes.front().style, MessageStyle::Critical);
    EXPECT_EQ(visibleCaptions(), std::vector<std::string>{"Calc"}) << "what it read still counts";
    form.rebuildMenu();
    EXPECT_EQ(toolkit.boxes.size(), 1u) << "a rebuild says nothing more";
}

TEST_F(TrayWindowTest, AnEndRequestWhileTheStartUpBoxWaitsEndsTheProgram) {
    // The installer asks twice while the box is up; the menu and a second copy still wait.
    store({{"Calc", "/usr/bin/calc"}});
    settings.problems = {unreadableLine()};
    // `load()` does not return until the start-up box is answered, so the requests have to come
    // from this hook, set before the call. Set afterwards, it would miss the box.
    toolkit.whileBoxUp = [&] {
        tray.requestMenu();
        form.secondCopyStarted();
        form.endRequested();
        form.endRequested();
    };
    form.load();
    EXPECT_TRUE(toolkit.popups.empty());
    EXPECT_EQ(form.settingsWindow(), nullptr);
    EXPECT_FALSE(tray.present);
    // Two end requests came in, yet the program ends once. A count of 2 would mean that the second
    // request ran the ending again.
    EXPECT_EQ(toolkit.ended, 1);
    EXPECT_EQ(toolkit.boxes.size(), 1u) << "the request itself says nothing";
}

// What the user meets when no notification area has taken the icon: one box, once, at
// TrayWindow::kNoTrayWait, never once a tray has come, and never over another box.
TEST(TrayWindowNoTray, OneBoxOncePerStartWhenNoTrayHasTakenTheIcon) {
    using std::chrono::seconds;
    // One row is one start of the program. A null function means that nothing happens at that
    // point, and `noTrayBoxes` is the total after more than two minutes, not the count at one
    // moment.
    struct Case {
        const char* what;
        std::function<void(test::Desk&)> beforeTheTime;  // at 5 s
        std::function<void(test::Desk&)> underTheBox;    // while the box waits
        std::size_t noTrayBoxes;
    };
    const Case cases[] = {
        {"a tray comes in time", [](test::Desk& d) { d.tray.hosted = true; }, nullptr, 0},
        {"no tray ever", nullptr, nullptr, 1},
        {"a tray comes after the box", nullptr,
         [](test::Desk& d) {
             d.tray.hosted = true;
             d.tray.requestMenu();  // the icon, now docked, opens nothing while the box waits
         },
         1},
        {"Exit before the time",
         [](test::Desk& d) { d.form.chooseMenuItem(TrayWindow::kMenuExit); }, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new desk for each row starts the clock, the tray and the list of boxes afresh;
        // otherwise an icon docked in the first row would hide the box expected in the second.
        test::Desk desk;
        desk.store({{"Calc", "/usr/bin/calc"}});
        desk.form.load();
        desk.toolkit.passTime(seconds(5));
        if (c.beforeTheTime) c.beforeTheTime(desk);
        // 5 s and 4 s make 9 s since `load()`, just short of the time for the box. An event from
        // the row has therefore had 4 s to take effect before the check that nothing was said.
        desk.toolkit.passTime(seconds(4));
        EXPECT_TRUE(desk.toolkit.boxes.empty()) << "said before the time";
        // Set only now, after the check at 9 s, so that the row's action runs under the box that
        // says there is no tray.
        if (c.underTheBox) desk.toolkit.whileBoxUp = [&] { c.underTheBox(desk); };
        desk.toolkit.passTime(seconds(1));
        // The clock goes on for two more minutes, to 130 s in all. A box that repeated itself, or
        // came late in a row that expects none, would show in the count below.
        desk.toolkit.passTime(seconds(60));
        desk.toolkit.passTime(seconds(60));
        // This has to stop the test on a mismatch, because `boxes.front()` is read further down
        // and would be invalid on an empty list.
        ASSERT_EQ(desk.toolkit.boxes.size(), c.noTrayBoxes);
        EXPECT_TRUE(desk.toolkit.popups.empty());
        // Holds for each row, also after "Exit" and after a tray came: a timer left running could
        // still raise the box later.
        EXPECT_EQ(desk.toolkit.runningTimers(), 0u) << "nothing is left to say";
        // Rows without a box have no text to check, and in the "Exit" row the program is already
        // ending, so the menu must not be tried there.
        if (c.noTrayBoxes == 0) continue;
        const auto& box = desk.toolkit.boxes.front();
        EXPECT_EQ(box.text, TrayWindow::kNoTray);
        EXPECT_EQ(box.style, MessageStyle::OkOnly);
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_NE(box.text.find("AppIndicator and KStatusNotifierItem Support"), std::string::npos);
        EXPECT_NE(box.text.find("start Orvanto again to open its settings"), std::string::npos);
        // Once closed, the menu opens again from the docked icon.
        desk.tray.hosted = true;
        // The request made under the box opened nothing, as the empty popup list showed. This one,
        // after the box is closed, must work, so the block ends with the box.
        desk.pick(TrayWindow::kMenuSettings);
        EXPECT_NE(desk.form.settingsWindow(), nullptr);
    }
}

// The start-up box opens inside `load()` and stays for 30 + 30 = 60 s of fake time, longer than
// the wait for a tray. The second box must then hold back until the first is closed, and ask again
// at that point whether a tray has come.
TEST(TrayWindowNoTray, TheBoxWaitsForTheStartUpBoxAndIsDroppedWhenATrayCameMeanwhile) {
    for (const bool trayComes : {false, true}) {
        SCOPED_TRACE(trayComes ? "a tray comes under the start-up box" : "no tray");
        test::Desk desk;
        desk.store({{"Calc", "/usr/bin/calc"}});
        desk.settings.problems = {unreadableLine()};
        // The user reads the start-up box for a minute.
        desk.toolkit.whileBoxUp = [&] {
            desk.toolkit.passTime(std::chrono::seconds(30));
            // Docked halfway through the minute, while the start-up box is still up, so the answer
            // changes before the second box has had its chance to show.
            desk.tray.hosted = trayComes;
            desk.toolkit.passTime(std::chrono::seconds(30));
        };
        desk.form.load();
        ASSERT_EQ(desk.toolkit.boxes.size(), 1u) << "no box over another";
        desk.toolkit.passTime(std::chrono::seconds(1));
        desk.toolkit.passTime(std::chrono::seconds(60));
        // With a tray, only the start-up box was ever shown; without one, the held-back box
        // follows it, making two.
        ASSERT_EQ(desk.toolkit.boxes.size(), trayComes ? 1u : 2u);
        if (!trayComes) {
            EXPECT_EQ(desk.toolkit.boxes.back().text, TrayWindow::kNoTray);
        }
    }
}

// There are 53 slots. Fewer entries leave the rest hidden, and more are cut off in the menu only:
// with 60 stored, 53 show and the table still counts 60.
TEST_F(TrayWindowTest, SlotsShowExactlyTheStoredNamesInStoredOrder) {
    struct Case {
        std::size_t stored;
        std::size_t visible;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{53, 53}, Case{60, 53}}) {
        std::vector<std::pair<std::string, std::string>> entries;
        for (std::size_t i = 0; i < c.stored; ++i) {
            // The numbers run downwards, so the stored order differs from a sorted one: 60 entries
            // start at 60, and slot 52 shows number 60 - 52 = 8. The spaces, tab and ampersand
            // would reveal any trimming or escaping of the caption.
            entries.emplace_back("  name\t&" + std::to_string(c.stored - i) + " ", "/bin/p");
        }
        store(entries);
        form.rebuildMenu();
        const auto captions = visibleCaptions();
        ASSERT_EQ(captions.size(), c.visible);
        for (std::size_t k = 0; k < c.visible; ++k) {
            EXPECT_EQ(form.launchSlots()[k].caption, entries[k].first) << "slot " << k;
        }
        EXPECT_EQ(form.entryTable().count(), c.stored) << "names past the last slot are kept";
    }
}

// Captions must equal the stored names byte for byte: blank, 10000 characters long, right-to-left,
// joined emoji, and with an ampersand and tabs. Each is also launched, since a name that was
// changed for display could no longer be found in the table.
TEST_F(TrayWindowTest, NamesAtTheEdgesAreShownAndLaunchedAsTyped) {
    const std::vector<std::pair<std::string, std::string>> entries = {
        {"   ", "/bin/blank"},
        {std::string(10000, 'n'), "/bin/long"},
        {"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627", "/bin/rtl"},
        {"\U0001F680 \U0001F468\u200D\U0001F469\u200D\U0001F467", "/bin/emoji"},
        {"Tom & Jerry\tand\ttabs", "/bin/amp"},
    };
    store(entries);
    form.load();
    ASSERT_EQ(visibleCaptions().size(), entries.size());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        EXPECT_EQ(form.launchSlots()[k].caption, entries[k].first) << k;
        // A slot's index is also its menu item number, so `k` serves both for the caption above
        // and for the choice here.
        pick(static_cast<int>(k));
        ASSERT_EQ(starter.started.size(), k + 1);
        EXPECT_EQ(starter.started[k].commandLine, entries[k].second);
    }
    EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(TrayWindowTest, ARequestForTheMenuOpensTheSlotsAndTheCommands) {
    form.load();
    tray.requestMenu();
    ASSERT_EQ(toolkit.popups.size(), 1u);
    const auto& menu = toolkit.popups.front();
    // 53 slots and 3 commands make 56. Unused slots stay in the list as hidden items, which keeps
    // the commands at 53, 54 and 55 however many entries are stored.
    ASSERT_EQ(menu.size(), 56u);
    EXPECT_EQ(menu[53].caption, "Settings");
    EXPECT_EQ(menu[54].caption, "About...");
    EXPECT_EQ(menu[55].caption, "Exit");
    EXPECT_TRUE(menu[53].visible && menu[54].visible && menu[55].visible);
    EXPECT_FALSE(menu[0].visible) << "an empty store shows only the commands";
}

// The keyboard's menu (a hand-over from `orvanto --menu`) is the icon's: the same items, each
// choice doing what it does there; only the toolkit is told that it opens for the keyboard.
TEST_F(TrayWindowTest, TheMenuFromTheKeyboardIsTheIconsMenuAndItsChoicesAct) {
    store({{"Calc", "/usr/bin/calc"}, {"Edit", "/usr/bin/edit"}});
    form.load();
    tray.requestMenu();
    form.secondCopyStarted(platform::HandOver::OpenMenu);
    ASSERT_EQ(toolkit.popups.size(), 2u);
    // This record of how each menu was opened is the one place where the two requests may differ;
    // the items are compared one by one below.
    EXPECT_EQ(toolkit.openings,
              (std::vector{platform::MenuOpening::Pointer, platform::MenuOpening::Keyboard}));
    ASSERT_EQ(toolkit.popups[1].size(), toolkit.popups[0].size());
    for (std::size_t i = 0; i < toolkit.popups[0].size(); ++i) {
        EXPECT_EQ(toolkit.popups[1][i].caption, toolkit.popups[0][i].caption);
        EXPECT_EQ(toolkit.popups[1][i].visible, toolkit.popups[0][i].visible);
    }
    EXPECT_EQ(form.settingsWindow(), nullptr) << "the menu request shows no settings";

    toolkit.choose = [](const auto&) { return 1; };  // Down, Down, Return
    form.openMenuFromKeyboard();
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0].commandLine, "/usr/bin/edit");
    EXPECT_EQ(starter.started[0].show, ShowState::MinimizedFocus);
    // -1 is the answer of a menu closed without a choice. It must not be taken for an item number.
    toolkit.choose = [](const auto&) { return -1; };  // Esc
    form.openMenuFromKeyboard();
    EXPECT_EQ(starter.started.size(), 1u) << "dismissed, it starts nothing";
    toolkit.choose = [](const auto&) { return TrayWindow::kMenuSettings; };
    form.openMenuFromKeyboard();
    ASSERT_NE(form.settingsWindow(), nullptr);

    toolkit.choose = [](const auto&) { return TrayWindow::kMenuExit; };
    form.openMenuFromKeyboard();
    EXPECT_FALSE(tray.present);
    // Counted after "Exit" because choosing it opened a popup of its own. From here on, neither
    // route may add another.
    const auto popups = toolkit.popups.size();
    form.openMenuFromKeyboard();
    form.secondCopyStarted(platform::HandOver::OpenMenu);
    EXPECT_EQ(toolkit.popups.size(), popups) << "a copy on its way out, with no icon, opens none";
}

// Some tray hosts draw the menu themselves. They are handed a copy of the items at load and at
// each rebuild, and send back only an index, which has to be checked against what is visible now.
TEST_F(TrayWindowTest, HostsThatShowTheMenuGetEveryRebuildAndTheirChoicesActAsThePopups) {
    // Reduces the items to caption and visibility, the two things compared here, so that a whole
    // menu can be checked with one comparison that prints readably.
    auto shown = [](const std::vector<platform::MenuItem>& items) {
        std::vector<std::pair<std::string, bool>> seen;
        for (const auto& item : items) seen.emplace_back(item.caption, item.visible);
        return seen;
    };
    store({{"Calc", "/usr/bin/calc"}, {"Term", "/usr/bin/term -e top"}});
    form.load();
    ASSERT_EQ(tray.menus.size(), 1u);
    EXPECT_EQ(shown(tray.menus.back()), shown(form.menuItems()));
    EXPECT_EQ(tray.menus.back()[1].caption, "Term");
    EXPECT_FALSE(tray.menus.back()[2].visible);

    tray.chosen(1);
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0].commandLine, "/usr/bin/term -e top");
    EXPECT_EQ(starter.started[0].show, ShowState::MinimizedFocus);
    // Indexes no visible item names: a host's stale or garbled choice does nothing.
    for (int stale : {2, 52, -1, 56, 1000}) tray.chosen(stale);
    // With two entries stored, 2 and 52 are hidden slots. Items run from 0 to 55, so -1, 56 and
    // 1000 lie outside the list; an index used without a range check would read past its ends.
    EXPECT_EQ(starter.started.size(), 1u);
    EXPECT_TRUE(toolkit.boxes.empty());

    // The store shrinks from two entries to one, so slot 1, which showed "Term", has to be hidden
    // again and not just left with its old caption.
    store({{"Zed", "/usr/bin/zed"}});
    form.rebuildMenu();
    EXPECT_EQ(shown(tray.menus.back()), shown(form.menuItems())) << "each rebuild is exported";
    EXPECT_EQ(tray.menus.back()[0].caption, "Zed");
    EXPECT_FALSE(tray.menus.back()[1].visible);

    tray.chosen(TrayWindow::kMenuSettings);
    ASSERT_NE(form.settingsWindow(), nullptr);
    tray.chosen(TrayWindow::kMenuAbout);
    ASSERT_NE(form.aboutWindow(), nullptr);
    tray.chosen(TrayWindow::kMenuExit);
    EXPECT_FALSE(tray.present);
    EXPECT_EQ(form.settingsWindow(), nullptr);
    EXPECT_TRUE(toolkit.popups.empty()) << "the host showed the menu, not the toolkit";
}

TEST_F(TrayWindowTest, ChoosingASlotStartsItsPathMinimized) {
    store({{"Editor", "/usr/bin/editor --new 'a file'"}, {"Shell", "/bin/sh"}});
    form.load();
    pick(0);
    ASSERT_EQ(starter.started.size(), 1u);
    // The whole stored text goes to the starter, arguments and quotes included; the main window
    // does not split it.
    EXPECT_EQ(starter.started[0].commandLine, "/usr/bin/editor --new 'a file'");
    EXPECT_EQ(starter.started[0].show, ShowState::MinimizedFocus);
    pick(0);
    EXPECT_EQ(starter.started.size(), 2u) << "a second launch starts a second instance";
    EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(TrayWindowTest, AnyLaunchFailureShowsTheErrorBoxAndChangesNothing) {
    store({{"Gone", "/bin/gone"}, {"Broken", "/bin/broken"}});
    form.load();
    // Taken after `load()`, so that anything written at start-up does not count against the
    // launches.
    const auto writes = settings.sets.size();
    form.entryTable().remove("Gone");  // deleted in the settings window, menu not yet rebuilt
    // The slot still shows "Gone" but the table no longer has it, so the launch fails before the
    // starter is asked. The second choice fails in the starter itself, and both must end in the
    // same box.
    pick(0);
    EXPECT_TRUE(starter.started.empty());
    starter.fails = true;
    pick(1);
    ASSERT_EQ(toolkit.boxes.size(), 2u);
    for (const auto& box : toolkit.boxes) {
        EXPECT_EQ(box.text, "The file is not found. Check the path properly");
        EXPECT_EQ(box.title, "ERROR!");
        EXPECT_EQ(box.style, MessageStyle::Critical);
    }
    // "Gone" stays in the menu although it has left the table: a failed launch does not rebuild
    // the slots.
    EXPECT_EQ(visibleCaptions(), (std::vector<std::string>{"Gone", "Broken"}));
    EXPECT_EQ(settings.sets.size(), writes) << "the store is not written";
}

TEST_F(TrayWindowTest, ExitRemovesTheIconAndEndsWhenNoWindowIsLoaded) {
    form.load();
    pick(TrayWindow::kMenuExit);
    EXPECT_EQ(tray.removals, 1);
    EXPECT_FALSE(tray.present);
    EXPECT_EQ(toolkit.ended, 1);
}

// "Exit" happens in two stages. The icon, the claim to be the running copy and the settings window
// go at once; the process itself ends only when the About window is closed.
TEST_F(TrayWindowTest, AnOpenAboutWindowOutlivesExitUntilItsOk) {
    int releases = 0;
    form.setReleaseClaim([&] {
        // Checked inside the callback because the order matters: the icon must be gone before the
        // claim is released, or a new copy could put up its icon beside the old one.
        EXPECT_FALSE(tray.present) << "the claim goes with the icon";
        ++releases;
    });
    form.load();
    pick(TrayWindow::kMenuSettings);
    pick(TrayWindow::kMenuAbout);
    pick(TrayWindow::kMenuExit);
    EXPECT_FALSE(tray.present) << "the icon goes at once";
    EXPECT_EQ(releases, 1) << "a copy started now becomes the running one";
    EXPECT_EQ(form.settingsWindow(), nullptr) << "Exit unloads the settings window";
    ASSERT_NE(form.aboutWindow(), nullptr) << "but not the About window";
    EXPECT_EQ(toolkit.ended, 0);
    form.secondCopyStarted();  // handed over just before the claim went
    EXPECT_EQ(form.settingsWindow(), nullptr) << "a copy without an icon opens no settings";
    auto& about = *static_cast<test::FakeWindow*>(form.aboutWindow()->window());
    EXPECT_TRUE(about.visible);
    about.click(AboutWindow::okButton);
    EXPECT_FALSE(about.visible);
    EXPECT_EQ(toolkit.ended, 1) << "the process ends with the last window";
}

// "About..." and "Settings" chosen while the window is open (minimized, or behind another) bring
// that same window forward, with what the user typed and the focus where they left it.
TEST_F(TrayWindowTest, ChoosingAnOpenWindowAgainBringsItForwardAsItWas) {
    form.load();
    pick(TrayWindow::kMenuAbout);
    auto* about = static_cast<test::FakeWindow*>(form.aboutWindow()->window());
    EXPECT_EQ(about->focus, AboutWindow::okButton);
    // Moves the focus off OK, where a new window starts. Only then can the check below tell a
    // window brought forward from one that was set up again.
    about->focus = AboutWindow::systemInfoButton;  // the user tabbed on
    about->visible = false;                        // and minimized it
    pick(TrayWindow::kMenuAbout);
    EXPECT_EQ(form.aboutWindow()->window(), about) << "the same window, not a second one";
    EXPECT_EQ(about->shows, 2) << "shown again: restored, raised and focused";
    EXPECT_TRUE(about->visible);
    EXPECT_EQ(about->focus, AboutWindow::systemInfoButton);
    about->click(AboutWindow::okButton);
    pick(TrayWindow::kMenuAbout);
    // OK unloaded the first window, so the pointer has to be fetched again; the old one would
    // still show the focus on System Info.
    about = static_cast<test::FakeWindow*>(form.aboutWindow()->window());
    EXPECT_EQ(about->focus, AboutWindow::okButton) << "made anew after OK, it opens on OK";

    pick(TrayWindow::kMenuSettings);
    auto& editor = *static_cast<test::FakeWindow*>(form.settingsWindow()->window());
    EXPECT_EQ(editor.focus, SettingsWindow::entryList);
    editor.type(SettingsWindow::nameBox, "Half typed");
    editor.focus = SettingsWindow::nameBox;
    // Counts the windows made so far. Choosing "Settings" again and a second start must both reuse
    // the open one, so the number stays the same.
    const auto made = toolkit.windows.size();
    pick(TrayWindow::kMenuSettings);
    form.secondCopyStarted();
    EXPECT_EQ(toolkit.windows.size(), made);
    // One show for opening, one for the second choice and one for the second start.
    EXPECT_EQ(editor.shows, 3);
    EXPECT_EQ(editor.focus, SettingsWindow::nameBox);
    EXPECT_EQ(editor.text(SettingsWindow::nameBox), "Half typed");
}

// While a box or dialog waits, whatever asks for the menu or the settings brings that box or
// dialog forward and does nothing else; once it is answered, each asks as before.
TEST_F(TrayWindowTest, WhileABoxOrDialogWaitsEveryAskerBringsItForward) {
    store({{"Gone", "/bin/gone"}});
    form.load();
    // The first two askers choose "Exit" on purpose: if a request got through, the icon would
    // vanish and `tray.present` below would show it.
    const std::vector<std::pair<const char*, std::function<void()>>> askers{
        {"the icon", [&] { pick(TrayWindow::kMenuExit); }},
        {"a host's own menu", [&] { tray.chosen(TrayWindow::kMenuExit); }},
        {"a second start", [&] { form.secondCopyStarted(); }},
        {"the keyboard's menu", [&] { form.secondCopyStarted(platform::HandOver::OpenMenu); }},
    };
    // Both windows are opened beforehand because two of the waits start from their buttons. The
    // settings window being open also lets `shows` reveal an asker that brings it forward.
    pick(TrayWindow::kMenuSettings);
    auto& editor = *static_cast<test::FakeWindow*>(form.settingsWindow()->window());
    pick(TrayWindow::kMenuAbout);
    auto& about = *static_cast<test::FakeWindow*>(form.aboutWindow()->window());
    const std::vector<std::pair<const char*, std::function<void(std::function<void()>)>>> waits{
        {"the launch's error box",
         [&](std::function<void()> ask) {
             // The starter fails for this one launch only and is restored afterwards, so the
             // failure cannot reach the other waits.
             starter.fails = true;
             toolkit.whileBoxUp = std::move(ask);
             tray.chosen(0);
             starter.fails = false;
         }},
        {"About's box",
         [&](std::function<void()> ask) {
             toolkit.whileBoxUp = std::move(ask);
             about.click(AboutWindow::systemInfoButton);
         }},
        {"the file dialog",
         [&](std::function<void()> ask) {
             toolkit.whileDialogUp = std::move(ask);
             editor.click(SettingsWindow::browseButton);
         }},
    };
    for (const auto& [what, wait] : waits) {
        for (const auto& [asker, ask] : askers) {
            SCOPED_TRACE(std::string(asker) + " while " + what + " waits");
            // The counters grow over all the pairs, so each pair is measured against its own
            // starting values.
            const int raised = toolkit.raised;
            const auto popups = toolkit.popups.size();
            const int settingsShown = editor.shows;
            wait(ask);
            // Exactly one more: the waiting box or dialog is brought forward once for each
            // request, not left behind and not raised twice.
            EXPECT_EQ(toolkit.raised, raised + 1);
            EXPECT_EQ(toolkit.popups.size(), popups) << "no menu opens over it";
            EXPECT_EQ(editor.shows, settingsShown) << "nor the settings";
            EXPECT_TRUE(tray.present) << "and nothing it offered was done";
            EXPECT_EQ(toolkit.ended, 0);
        }
    }
    const int raised = toolkit.raised;
    const int shows = editor.shows;
    form.secondCopyStarted();
    EXPECT_EQ(editor.shows, shows + 1) << "with nothing waiting, a second start shows the settings";
    pick(TrayWindow::kMenuExit);
    // Compared with the value taken after the loop, so it covers both the second start and "Exit":
    // with nothing waiting, neither may try to raise a box.
    EXPECT_EQ(toolkit.raised, raised) << "and nothing is brought forward for nothing";
    EXPECT_FALSE(tray.present);
}

}  // namespace
}  // namespace orvanto
