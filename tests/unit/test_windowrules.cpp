// SPDX-License-Identifier: MIT
// What a key or the window manager's close does in each window, decided once for both
// backends, and that an action runs inside the handler boundary.
#include <gtest/gtest.h>

#include <stdexcept>

#include "about/frmabout.h"
#include "settings/setting.h"
#include "support/desk.h"
#include "ui/windowcontroller.h"

namespace orvanto {
namespace {

using Kind = platform::WindowEvent::Kind;
using S = Setting;
using A = FrmAbout;

struct RuleCase {
    const char* what;
    platform::WindowSpec layout;
    Kind kind;
    int control;                // the control clicked, or the one with the focus
    std::vector<int> disabled;  // buttons greyed out
    int action;                 // the control whose action runs, or -1
};

platform::WindowSpec withControlBox(platform::WindowSpec layout) {
    layout.controlBox = true;
    return layout;
}

TEST(WindowRules, EnterEscAndCloseAsEachWindowIsLaidOut) {
    const auto about = A::layout();
    const auto settings = S::layout();
    const RuleCase cases[] = {
        {"Esc presses About's OK", about, Kind::Escape, A::cmdOK, {}, A::cmdOK},
        {"Esc presses OK from System Info", about, Kind::Escape, A::cmdSysInfo, {}, A::cmdOK},
        {"Enter presses the focused OK", about, Kind::Enter, A::cmdOK, {}, A::cmdOK},
        {"Enter presses the focused System Info",
         about,
         Kind::Enter,
         A::cmdSysInfo,
         {},
         A::cmdSysInfo},
        {"Enter with no focus presses the default", about, Kind::Enter, -1, {}, A::cmdOK},
        {"Enter on a label presses the default", about, Kind::Enter, A::lblTitle, {}, A::cmdOK},
        {"a disabled cancel button is not pressed",
         about,
         Kind::Escape,
         A::cmdSysInfo,
         {A::cmdOK},
         -1},
        {"a disabled focused button is not pressed",
         about,
         Kind::Enter,
         A::cmdSysInfo,
         {A::cmdSysInfo},
         -1},
        {"without a control box, close does nothing", about, Kind::CloseRequested, -1, {}, -1},
        {"with one, close presses the cancel button",
         withControlBox(about),
         Kind::CloseRequested,
         -1,
         {},
         A::cmdOK},
        {"Enter in the name box presses nothing", settings, Kind::Enter, S::Text2, {}, -1},
        {"Esc in the settings presses nothing", settings, Kind::Escape, S::Command1, {}, -1},
        {"Enter presses the focused Add", settings, Kind::Enter, S::Command2, {}, S::Command2},
        {"Enter on a disabled Apply Changes",
         settings,
         Kind::Enter,
         S::Command3,
         {S::Command3},
         -1},
        {"Enter in the list presses nothing", settings, Kind::Enter, S::List1, {}, -1},
        {"the settings refuse the close", settings, Kind::CloseRequested, -1, {}, -1},
        {"a settings window with a control box but no cancel button",
         withControlBox(settings),
         Kind::CloseRequested,
         -1,
         {},
         -1},
        {"a click runs the button's action", settings, Kind::Clicked, S::Command5, {}, S::Command5},
        {"a chosen row runs the list's action", settings, Kind::RowChosen, S::List1, {}, S::List1},
    };
    for (const auto& c : cases) {
        test::FakeWindow window(c.layout, nullptr);
        for (int button : c.disabled) window.setEnabled(button, false);
        EXPECT_EQ(actionFor(c.layout, window, {c.kind, c.control}), c.action) << c.what;
    }
}

class WindowControllerTest : public testing::Test, public test::Desk {};

TEST_F(WindowControllerTest, KeysRunTheWindowsOwnActions) {
    store({{"calc", "/usr/bin/calc"}});
    form.Form_Load();
    form.menusettings_Click();
    auto& window = *toolkit.windows.back();
    window.type(S::Text2, "Editor");
    window.type(S::Text1, "/usr/bin/editor");
    window.focus = S::Command2;
    window.press(Kind::Enter);
    EXPECT_EQ(form.menuentries().pathOf("Editor"), "/usr/bin/editor") << "Enter on Add adds";

    form.menuabout_Click();
    auto& about = *toolkit.windows.back();
    ASSERT_NE(form.about(), nullptr);
    about.focus = A::cmdSysInfo;
    about.press(Kind::Escape);
    EXPECT_EQ(form.about(), nullptr) << "Esc unloads the About window";
    EXPECT_TRUE(toolkit.boxes.empty());
}

TEST_F(WindowControllerTest, AnActionThatThrowsIsSaidAndTheWindowGoesOn) {
    HandlerGuard guard{toolkit};
    WindowController window(toolkit, guard, A::layout());
    int runs = 0;
    window.on(A::cmdOK, [&] {
        ++runs;
        throw std::runtime_error("the disk is gone");
    });
    window.make();
    auto& fake = *toolkit.windows.back();
    fake.click(A::cmdOK);
    fake.press(Kind::Escape);
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(toolkit.boxes.size(), 2u);
    EXPECT_EQ(toolkit.boxes[0].text, std::string(HandlerGuard::kFailed) + "the disk is gone");
    EXPECT_EQ(toolkit.boxes[0].owner, window.get());
    fake.click(A::cmdSysInfo);  // no action bound: nothing happens
    EXPECT_EQ(toolkit.boxes.size(), 2u);
}

}  // namespace
}  // namespace orvanto
