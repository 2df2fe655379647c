// SPDX-License-Identifier: MIT
// What a key or the window manager's close does in each window, decided once for both
// backends, and that an action runs inside the handler boundary.
#include <gtest/gtest.h>

#include <stdexcept>

#include "about/aboutwindow.h"
#include "settings/settingswindow.h"
#include "support/desk.h"
#include "ui/windowcontroller.h"

namespace orvanto {
namespace {

using Kind = platform::WindowEvent::Kind;
using S = SettingsWindow;
using A = AboutWindow;

// The table test hands single events to `actionFor` together with a layout and a fake window, and
// compares the control number it returns, without running any action. The fixture tests then send
// keys through windows that have actions bound, first those opened by the main form and then a
// `WindowController` built by hand. Together they cover the choice of the control, the running of
// its action, and what happens when that action throws.
struct RuleCase {
    const char* what;
    platform::WindowSpec layout;
    Kind kind;
    int control;                // the control clicked, or the one with the focus
    std::vector<int> disabled;  // buttons greyed out
    int action;                 // the control whose action runs, or -1
};

// Takes the layout by value, so the caller's copy keeps its setting and the same layout can serve
// rows with and without a control box.
platform::WindowSpec withControlBox(platform::WindowSpec layout) {
    layout.controlBox = true;
    return layout;
}

// Two roles decide most rows. The cancel button answers Esc, and also the close if there is a
// control box; the default button answers Enter when no button has the focus. In About, OK has
// both roles. The settings window has neither, so there Enter acts only on a focused button, and
// Esc and close do nothing.
TEST(WindowRules, EnterEscAndCloseAsEachWindowIsLaidOut) {
    const auto about = A::layout();
    const auto settings = S::layout();
    const RuleCase cases[] = {
        {"Esc presses About's OK", about, Kind::Escape, A::okButton, {}, A::okButton},
        {"Esc presses OK from System Info",
         about,
         Kind::Escape,
         A::systemInfoButton,
         {},
         A::okButton},
        {"Enter presses the focused OK", about, Kind::Enter, A::okButton, {}, A::okButton},
        {"Enter presses the focused System Info",
         about,
         Kind::Enter,
         A::systemInfoButton,
         {},
         A::systemInfoButton},
        {"Enter with no focus presses the default", about, Kind::Enter, -1, {}, A::okButton},
        {"Enter on a label presses the default",
         about,
         Kind::Enter,
         A::titleLabel,
         {},
         A::okButton},
        {"a disabled cancel button is not pressed",
         about,
         Kind::Escape,
         A::systemInfoButton,
         {A::okButton},
         -1},
        {"a disabled focused button is not pressed",
         about,
         Kind::Enter,
         A::systemInfoButton,
         {A::systemInfoButton},
         -1},
        {"without a control box, close does nothing", about, Kind::CloseRequested, -1, {}, -1},
        {"with one, close presses the cancel button",
         withControlBox(about),
         Kind::CloseRequested,
         -1,
         {},
         A::okButton},
        {"Enter in the name box presses nothing", settings, Kind::Enter, S::nameBox, {}, -1},
        {"Esc in the settings presses nothing", settings, Kind::Escape, S::closeButton, {}, -1},
        {"Enter presses the focused Add", settings, Kind::Enter, S::addButton, {}, S::addButton},
        {"Enter on a disabled Apply Changes",
         settings,
         Kind::Enter,
         S::applyButton,
         {S::applyButton},
         -1},
        {"Enter in the list presses nothing", settings, Kind::Enter, S::entryList, {}, -1},
        {"the settings refuse the close", settings, Kind::CloseRequested, -1, {}, -1},
        {"a settings window with a control box but no cancel button",
         withControlBox(settings),
         Kind::CloseRequested,
         -1,
         {},
         -1},
        {"a click runs the button's action",
         settings,
         Kind::Clicked,
         S::browseButton,
         {},
         S::browseButton},
        {"a chosen row runs the list's action",
         settings,
         Kind::RowChosen,
         S::entryList,
         {},
         S::entryList},
    };
    for (const auto& c : cases) {
        // A new window for each row, so that buttons disabled for one row are enabled again in the
        // next.
        test::FakeWindow window(c.layout, nullptr);
        for (int button : c.disabled) window.setEnabled(button, false);
        // The window is passed beside the layout because whether a button is enabled is the
        // window's state. For example, Esc from System Info gives OK, but -1 once OK is disabled:
        // no other button takes its place.
        EXPECT_EQ(actionFor(c.layout, window, {c.kind, c.control}), c.action) << c.what;
    }
}

class WindowControllerTest : public testing::Test, public test::Desk {};

TEST_F(WindowControllerTest, KeysRunTheWindowsOwnActions) {
    store({{"calc", "/usr/bin/calc"}});
    form.load();
    form.openSettings();
    // `back()` is the window made last, so it has to be read right after the one wanted is opened.
    auto& window = *toolkit.windows.back();
    window.type(S::nameBox, "Editor");
    window.type(S::pathBox, "/usr/bin/editor");
    window.focus = S::addButton;
    window.press(Kind::Enter);
    EXPECT_EQ(form.entryTable().pathOf("Editor"), "/usr/bin/editor") << "Enter on Add adds";

    form.openAbout();
    auto& about = *toolkit.windows.back();
    ASSERT_NE(form.aboutWindow(), nullptr);
    // The focus is put on System Info so that Esc cannot reach OK merely by pressing the focused
    // button.
    about.focus = A::systemInfoButton;
    about.press(Kind::Escape);
    EXPECT_EQ(form.aboutWindow(), nullptr) << "Esc unloads the About window";
    // An exception in an action would have been shown in a box, so an empty list means that both
    // actions ran to their end.
    EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(WindowControllerTest, AnActionThatThrowsIsSaidAndTheWindowGoesOn) {
    // The controller is given this guard, so it is declared first and thereby destroyed after the
    // controller.
    HandlerGuard guard{toolkit};
    WindowController window(toolkit, guard, A::layout());
    int runs = 0;
    window.on(A::okButton, [&] {
        ++runs;
        throw std::runtime_error("the disk is gone");
    });
    window.make();
    auto& fake = *toolkit.windows.back();
    fake.click(A::okButton);
    // Esc leads to the same OK action as the click before it. The second run shows that the first
    // exception did not leave the window dead.
    fake.press(Kind::Escape);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(toolkit.boxes.size(), 2u);
    EXPECT_EQ(toolkit.boxes[0].text, std::string(HandlerGuard::kFailed) + "the disk is gone");
    // The box is owned by the window whose action failed, not left without an owner.
    EXPECT_EQ(toolkit.boxes[0].owner, window.get());
    fake.click(A::systemInfoButton);  // no action bound: nothing happens
    EXPECT_EQ(toolkit.boxes.size(), 2u);
}

}  // namespace
}  // namespace orvanto
