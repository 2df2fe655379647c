// SPDX-License-Identifier: MIT
// The Qt backend's real widgets, on the offscreen platform.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <cmath>
#include <memory>
#include <optional>

#include <set>

#include "about/aboutwindow.h"
#include "qt/programicons.h"
#include "qt/qticon.h"
#include "qt/qttoolkit.h"
#include "qt/qttray.h"
#include "qt/qtwindow.h"
#include "qt/xembedicon.h"
#include "settings/settingswindow.h"
#include "support/scopedenv.h"
#include "support/tempfolder.h"

namespace orvanto::qt {
namespace {

using platform::MenuItem;
using platform::MessageStyle;

// Runs `check` on the next popup or modal window to appear, then lets `close` dismiss it. The
// watch ends with the returned timer, so that none outlives its test.
template <typename Widget>
[[nodiscard]] std::unique_ptr<QTimer> whenShown(std::function<void(Widget*)> check) {
    // The calls under test, such as popupMenu, messageBox and openFile, block in an event loop of
    // their own until the user answers. A timer still fires inside that loop, so it can look for
    // the window and play the user from there. The caller must hold the returned timer across the
    // blocking call.
    auto timer = std::make_unique<QTimer>();
    // The handler holds a plain pointer to its timer. The timer is also the connection's context,
    // so the connection goes when the timer goes and the pointer is never used after that.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), [raw = timer.get(), check] {
        QWidget* shown = QApplication::activePopupWidget();
        // A menu is a popup; a message box or file dialog is a modal window. Looking for the popup
        // first lets one helper serve both.
        if (shown == nullptr) shown = QApplication::activeModalWidget();
        // The cast gives null when nothing is shown yet or when the window is of another kind. The
        // timer then simply looks again at its next turn.
        if (auto* widget = qobject_cast<Widget*>(shown)) {
            // Stopped before the check runs: a check may serve events itself, with qWait for
            // instance, and a timer still running would start the same check a second time inside
            // the first.
            raw->stop();
            check(widget);
        }
    });
    timer->start(10);
    return timer;
}

// Qt reads one ampersand in a menu text as the mark of a shortcut letter, and a tab as the start
// of the shortcut column. Both must be rewritten for a caption to look as typed: each ampersand is
// doubled, so two become four, and a tab becomes four spaces. Leading and trailing blanks and
// non-ASCII text pass unchanged.
TEST(LiteralMenuText, ShowsCaptionsAsTyped) {
    struct Case {
        const char* caption;
        const char* text;
    };
    const Case cases[] = {
        {"Plain", "Plain"}, {"Tom & Jerry", "Tom && Jerry"}, {"&&", "&&&&"},
        {"a\tb", "a    b"}, {"  blanks  ", "  blanks  "},    {"Éclair 🚀", "Éclair 🚀"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(literalMenuText(c.caption), QString::fromUtf8(c.text)) << c.caption;
    }
}

TEST(QtToolkit, PopupShowsVisibleItemsInOrderAndReturnsTheChosenIndex) {
    QtToolkit toolkit;
    // Hidden entries keep their place in the numbering: the two shown entries have the indexes 1
    // and 3, so choosing the second one shown must give 3, not 1.
    const std::vector<MenuItem> items = {
        {"hidden", false}, {"First & one", true}, {"also hidden", false}, {"Second", true}};
    QStringList shown;
    const auto chooseSecond = whenShown<QMenu>([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isVisible()) shown << action->text();
        }
        EXPECT_TRUE(menu->actions().size() == 2) << "hidden items take no action";
        EXPECT_TRUE(menu->windowHandle()->icon().isNull())
            << "no icon for Qt to convert at each opening: nothing shows a popup's";
        // Opened from the pointer, the menu starts with nothing selected. The first Down therefore
        // selects "First & one", the second Down "Second", and Return chooses it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Blocks until the menu closes; the keys above are sent from the timer while this call waits.
    // Only after it returns is `shown` complete.
    EXPECT_EQ(toolkit.popupMenu(items, platform::MenuOpening::Pointer), 3);
    EXPECT_EQ(shown, (QStringList{"First && one", "Second"}));

    // Escape closes the menu without a choice, which is reported as -1, a value no entry's index
    // can take.
    const auto dismiss =
        whenShown<QMenu>([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
    EXPECT_EQ(toolkit.popupMenu({{"Only", true}}, platform::MenuOpening::Pointer), -1)
        << "dismissed";
}

// From the keyboard (a shortcut's `orvanto --menu`), the first shown item is selected: Return
// alone chooses it, and Down moves on from it. From the pointer, nothing is selected.
TEST(QtToolkit, APopupFromTheKeyboardOpensWithItsFirstItemSelected) {
    QtToolkit toolkit;
    // With index 0 hidden, "First" is 1 and "Second" is 2. Down then Return gives 2 from the
    // keyboard, where "First" was already selected, but 1 from the pointer, where Down only
    // reaches "First".
    const std::vector<MenuItem> items = {{"hidden", false}, {"First", true}, {"Second", true}};
    const struct {
        platform::MenuOpening opening;
        std::vector<Qt::Key> keys;
        int chosen;
    } cases[] = {
        {platform::MenuOpening::Keyboard, {Qt::Key_Return}, 1},
        {platform::MenuOpening::Keyboard, {Qt::Key_Down, Qt::Key_Return}, 2},
        {platform::MenuOpening::Pointer, {Qt::Key_Down, Qt::Key_Return}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        // A value that neither opening can produce, so that a menu that never appeared is not
        // mistaken for one with nothing selected.
        QString active = QStringLiteral("unset");
        const auto press = whenShown<QMenu>([&](QMenu* menu) {
            // The selection may come only after the menu is on screen, so it is awaited for up to
            // two seconds. That nothing gets selected cannot be awaited, so the pointer's case
            // lets a fixed time pass before it looks.
            if (c.opening == platform::MenuOpening::Keyboard) {
                EXPECT_TRUE(
                    QTest::qWaitFor([menu] { return menu->activeAction() != nullptr; }, 2000));
            } else {
                QTest::qWait(100);  // as long as the keyboard's selection takes
            }
            // Read before the keys are sent, since they move the selection and close the menu.
            active = menu->activeAction() != nullptr ? menu->activeAction()->text() : QString();
            for (const Qt::Key key : c.keys) QTest::keyClick(menu, key);
        });
        EXPECT_EQ(toolkit.popupMenu(items, c.opening), c.chosen);
        EXPECT_EQ(active, c.opening == platform::MenuOpening::Keyboard ? "First" : "");
    }
}

// An entry's program is matched to an installed application although the two command lines differ:
// "/usr/bin/editor --new" finds the desktop entry whose Exec is "editor %U". The folder and the
// arguments play no part in the match.
TEST(QtToolkit, EachLaunchSlotShowsItsProgramsIcon) {
    test::TempFolder data;
    std::filesystem::create_directories(data / "applications");
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString((data / "editor.png").string())));
    test::writeFile(data / "applications" / "editor.desktop",
                    "[Desktop Entry]\nName=Editor\nExec=editor %U\nIcon=" +
                        (data / "editor.png").string() + "\n");
    // Set before the icons and the toolkit are made, so that the test's folder is in place
    // whenever they come to read the applications. Declared earlier, it also outlives both.
    const test::ScopedEnv dataHome("XDG_DATA_HOME", data.path().string());
    ProgramIcons icons;
    QtToolkit toolkit(&icons);
    const std::vector<MenuItem> items = {{"Editor", true, "/usr/bin/editor --new"},
                                         {"Unknown", true, "/opt/nothing-like-it/tool"},
                                         {"Settings", true}};
    // One flag for each action, in menu order. Collected while the menu is open and compared after
    // it has closed, so that a failed comparison cannot leave the menu waiting.
    std::vector<bool> drawn;
    const auto look = whenShown<QMenu>([&](QMenu* menu) {
        for (QAction* action : menu->actions()) drawn.push_back(!action->icon().isNull());
        // Closing the menu from the handler ends the blocking call as a dismissal, hence the -1
        // expected below.
        menu->close();
    });
    EXPECT_EQ(toolkit.popupMenu(items, platform::MenuOpening::Pointer), -1);
    EXPECT_EQ(drawn, (std::vector<bool>{true, false, false}))
        << "the installed application's icon; none where nothing is found, nor for commands";
    // Kept at the menu's size only, not as the whole picture that was read.
    const int side = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    // The picture on disk is 48 by 48. Exactly one size may be on offer, that of the style's small
    // icon, which shows that the larger picture was not kept beside it.
    EXPECT_EQ(icons.icon("/usr/bin/editor --new").availableSizes(),
              (QList<QSize>{QSize(side, side)}));
}

// The installed applications are read for the menu's programs only: a program that a rebuild
// adds, or that is asked about first, still finds its application's icon.
TEST(ProgramIcons, AProgramNewToTheMenuFindsItsApplicationsIcon) {
    test::TempFolder data;
    std::filesystem::create_directories(data / "applications");
    // Three applications are installed, one for each way a program can become known: "editor" is
    // prepared before the reading, "viewer" in a later prepare, and "player" in none.
    for (const char* program : {"editor", "viewer", "player"}) {
        const auto picture = data / (std::string(program) + ".png");
        QImage pixels(16, 16, QImage::Format_ARGB32);
        pixels.fill(Qt::red);
        ASSERT_TRUE(pixels.save(QString::fromStdString(picture.string())));
        test::writeFile(data / "applications" / (std::string(program) + ".desktop"),
                        std::string("[Desktop Entry]\nName=x\nExec=") + program +
                            "\nIcon=" + picture.string() + "\n");
    }
    const test::ScopedEnv dataHome("XDG_DATA_HOME", data.path().string());
    ProgramIcons icons;
    icons.prepare({"editor %U"});
    icons.startReading();
    // Readiness is polled while events are served, so that work handed back through the event loop
    // can finish. The count bounds the loop: if reading never ends, the assertion below fails
    // instead of the test hanging.
    for (int turns = 0; !icons.ready() && turns < 1000; ++turns) QCoreApplication::processEvents();
    ASSERT_TRUE(icons.ready());
    EXPECT_FALSE(icons.icon("editor %U").isNull());

    // The second list repeats the known program and adds one that the finished reading did not
    // cover. Its icon must be there at the very next call, with no further wait for readiness.
    icons.prepare({"editor %U", "/usr/bin/viewer --new"});  // a rebuild adds an entry
    EXPECT_FALSE(icons.icon("/usr/bin/viewer --new").isNull());
    EXPECT_FALSE(icons.icon("player").isNull()) << "asked before any rebuild named it";
}

// A program no installed application names shows the icon theme's icon of its name: from the
// theme Qt uses, or one it inherits from, and not from a theme Qt never searches.
TEST(QtToolkit, AProgramShowsTheIconOfItsNameFromTheThemesQtSearches) {
    test::TempFolder icons;
    // Writes a minimal icon theme: an index.theme that declares a single folder of fixed 16-pixel
    // icons, and one picture in it named after a program. The folder named in the index has to
    // match the one created, or Qt would not find the picture.
    const auto theme = [&](const char* name, const char* inherits, const char* program) {
        std::filesystem::create_directories(icons / name / "16x16" / "apps");
        test::writeFile(icons / name / "index.theme",
                        std::string("[Icon Theme]\nName=") + name + "\nInherits=" + inherits +
                            "\nDirectories=16x16/apps\n\n[16x16/apps]\nSize=16\nType=Fixed\n");
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Qt::green);
        ASSERT_TRUE(picture.save(QString::fromStdString((icons / name / "16x16" / "apps").string() +
                                                        "/" + program + ".png")));
    };
    // "Desk" will be the current theme and inherits "Parent". "hicolor" is the fallback that the
    // icon theme standard adds to every theme's search, without being named in Inherits. "Unused"
    // lies in the same folder, but nothing leads to it.
    theme("Desk", "Parent", "desk-tool");
    theme("Parent", "", "parent-tool");
    theme("Unused", "", "unused-tool");
    theme("hicolor", "", "colour-tool");
    // The search paths and the theme name belong to the whole process. They are kept here and put
    // back at the end, or later tests would look for their icons in a folder that is gone.
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths({QString::fromStdString(icons.path().string())});
    QIcon::setThemeName(QStringLiteral("Desk"));
    // Both variables point to a folder that does not exist, so no application installed on the
    // machine can supply an icon. What is found can then only come from the themes above.
    const test::ScopedEnv dataHome("XDG_DATA_HOME", (icons / "no-data").string());
    const test::ScopedEnv dataDirs("XDG_DATA_DIRS", (icons / "no-data").string());
    {
        // The inner block ends the life of the icons and the toolkit before the old theme is put
        // back, so neither of them lives through that change.
        ProgramIcons programs;
        QtToolkit toolkit(&programs);
        const std::vector<MenuItem> items = {{"Desk", true, "/opt/bin/desk-tool"},
                                             {"Parent", true, "parent-tool --x"},
                                             {"Colour", true, "colour-tool"},
                                             {"Unused", true, "unused-tool"}};
        std::vector<bool> drawn;
        const auto look = whenShown<QMenu>([&](QMenu* menu) {
            for (QAction* action : menu->actions()) drawn.push_back(!action->icon().isNull());
            menu->close();
        });
        EXPECT_EQ(toolkit.popupMenu(items, platform::MenuOpening::Pointer), -1);
        // The first three are found in the current theme, in its parent and in hicolor, in that
        // order. The second also shows that arguments do not count: "parent-tool --x" finds
        // "parent-tool". The last one's picture exists but must not be found.
        EXPECT_EQ(drawn, (std::vector<bool>{true, true, true, false}));
    }
    QIcon::setThemeName(name);
    QIcon::setThemeSearchPaths(paths);
}

// A menu opened again changes only the actions whose entry changed: a changed action makes Qt lay
// the whole menu out anew.
TEST(QtToolkit, AMenuOpenedAgainTouchesOnlyTheActionsThatChanged) {
    test::TempFolder data;
    std::filesystem::create_directories(data / "applications");
    QImage picture(48, 48, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(QString::fromStdString((data / "viewer.png").string())));
    test::writeFile(
        data / "applications" / "viewer.desktop",
        "[Desktop Entry]\nName=Viewer\nExec=viewer\nIcon=" + (data / "viewer.png").string() + "\n");
    const test::ScopedEnv dataHome("XDG_DATA_HOME", data.path().string());
    ProgramIcons icons;
    QtToolkit toolkit(&icons);
    std::vector<MenuItem> items = {
        {"Viewer", true, "/usr/bin/viewer"}, {"Other", true, "/usr/bin/other"}, {"Settings", true}};
    // Kept past the call that showed the menu and used again below. This relies on the toolkit
    // holding on to one menu and its actions between openings instead of building them anew.
    QMenu* seen = nullptr;
    // Captures `items` by reference, so a caption changed between two calls is what the next
    // opening shows.
    auto open = [&] {
        const auto close = whenShown<QMenu>([&](QMenu* menu) {
            seen = menu;
            menu->close();
        });
        EXPECT_EQ(toolkit.popupMenu(items, platform::MenuOpening::Pointer), -1);
    };
    open();
    ASSERT_NE(seen, nullptr);
    // Counting starts after the first opening: filling the menu changes its actions too, and those
    // changes are not what is measured.
    int changes = 0;
    std::vector<QMetaObject::Connection> watches;
    for (QAction* action : seen->actions()) {
        // Qt emits `changed` when a property of an action really gets a new value. An update that
        // sets nothing new, or skips the action, leaves the count alone.
        watches.push_back(
            QObject::connect(action, &QAction::changed, action, [&changes] { ++changes; }));
    }
    open();
    EXPECT_EQ(changes, 0) << "nothing changed, nothing is touched";
    EXPECT_FALSE(seen->actions().at(0)->icon().isNull()) << "the icon stays";

    items[1].caption = "Renamed";
    open();
    // The count is not reset after the second opening, so 1 means that the two reopenings together
    // made a single change: the new text of entry 1.
    EXPECT_EQ(changes, 1) << "only the renamed entry";
    EXPECT_EQ(seen->actions().at(1)->text(), QStringLiteral("Renamed"));
    // The handlers write to the local `changes`, which is destroyed before the toolkit declared
    // above it. Disconnected first, they cannot be called by whatever the toolkit does to its
    // actions as it goes.
    for (const auto& watch : watches) QObject::disconnect(watch);
}

// A box with an empty title takes the program's name instead, since a window without a title could
// not be told apart in a window list. OkOnly has no icon, and both styles offer a single button.
TEST(QtToolkit, MessageBoxesHaveTheirTextTitleAndIcon) {
    struct Case {
        std::string title;
        MessageStyle style;
        QString expectedTitle;
        QMessageBox::Icon icon;
    };
    const Case cases[] = {
        {"ERROR!", MessageStyle::Critical, "ERROR!", QMessageBox::Critical},
        {"", MessageStyle::OkOnly, "Orvanto", QMessageBox::NoIcon},
    };
    for (const auto& c : cases) {
        // Set inside the handler, so a messageBox that returned without ever showing a box would
        // fail the test instead of skipping all its checks.
        bool seen = false;
        const auto answer = whenShown<QMessageBox>([&](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), c.expectedTitle);
            EXPECT_EQ(box->text(), "The <b>file</b> & more");
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->buttons().size(), 1);
            EXPECT_FALSE(box->windowIcon().isNull()) << "the window manager shows it";
            // The click ends the blocking messageBox call below. It comes last because the box may
            // be gone once that call returns.
            box->button(QMessageBox::Ok)->click();
        });
        QtToolkit().messageBox("The <b>file</b> & more", c.title, c.style, nullptr);
        EXPECT_TRUE(seen);
    }
}

// Three timers of 20 ms: one simply runs, one is stopped before any event is served, and one
// replaces itself from its own handler. Two runs are due in all, one from the first timer and one
// from the replacement.
TEST(QtToolkit, ATimerRunsOnceUnlessItIsStoppedAndMayStopItselfFromItsHandler) {
    QtToolkit toolkit;
    int ran = 0;
    int stopped = 0;
    std::unique_ptr<platform::Timer> selfStopping;
    auto once = toolkit.startTimer(std::chrono::milliseconds(20), [&] { ++ran; });
    auto never = toolkit.startTimer(std::chrono::milliseconds(20), [&] { ++stopped; });
    // Dropping the handle is what stops a timer. No event loop has run since it was started, so it
    // cannot have fired yet.
    never.reset();
    selfStopping = toolkit.startTimer(std::chrono::milliseconds(20), [&] {
        // Destroys the timer whose handler is running at this moment, and the handler goes on to
        // use its captures on the next line. The toolkit must therefore keep the handler itself
        // alive until it returns.
        selfStopping.reset();  // and starts another in its place, as a retry does
        selfStopping = toolkit.startTimer(std::chrono::milliseconds(20), [&] { ++ran; });
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran == 2; }, 5000));
    // Five more intervals are allowed to pass. A timer that repeats instead of running once would
    // push the count above 2 in that time.
    QTest::qWait(100);
    EXPECT_EQ(ran, 2) << "each ran once";
    EXPECT_EQ(stopped, 0);
}

TEST(QtTray, ShowsItsIconWithTheTipAndSaysWhenNoTrayRuns) {
    QtTray tray;
    // The notice that no tray is running goes to standard error, so the capture must start before
    // show and end right after it.
    testing::internal::CaptureStderr();
    tray.show("Orvanto");
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_FALSE(tray.hostSeen()) << "no tray on the offscreen platform";
    EXPECT_EQ(tray.icon()->window(), nullptr) << "no window until a tray docks it";
    EXPECT_EQ(tray.icon()->toolTip(), "Orvanto");
    EXPECT_FALSE(tray.icon()->icon().isNull());
    EXPECT_NE(said.find("no notification area"), std::string::npos) << said;
    // The return value tells whether there was an icon to remove, so a second call is harmless and
    // answers false.
    EXPECT_TRUE(tray.remove());
    EXPECT_EQ(tray.icon(), nullptr);
    EXPECT_FALSE(tray.remove()) << "gone already";
}

// The XEmbed icon's window, shown as a plain window here: the clicks of each case, then the menu
// requests they make.
TEST(XEmbedWindow, OnlyTheRightButtonsReleaseAfterItsPressAsksForTheMenu) {
    struct Click {
        QEvent::Type type;
        Qt::MouseButton button;
    };
    constexpr auto press = QEvent::MouseButtonPress;
    constexpr auto release = QEvent::MouseButtonRelease;
    constexpr auto twice = QEvent::MouseButtonDblClick;
    // A request takes a right press followed by a right release. Qt delivers the second press of a
    // quick pair as a double-click event, so that event has to count as a press too: press,
    // release, double-click, release gives two requests.
    const struct {
        const char* name;
        std::vector<Click> clicks;
        int requests;
    } cases[] = {
        {"right click", {{press, Qt::RightButton}, {release, Qt::RightButton}}, 1},
        {"the press alone", {{press, Qt::RightButton}}, 0},
        {"a release without its press", {{release, Qt::RightButton}}, 0},
        {"left click", {{press, Qt::LeftButton}, {release, Qt::LeftButton}}, 0},
        {"middle click", {{press, Qt::MiddleButton}, {release, Qt::MiddleButton}}, 0},
        {"left double-click",
         {{press, Qt::LeftButton},
          {release, Qt::LeftButton},
          {twice, Qt::LeftButton},
          {release, Qt::LeftButton}},
         0},
        {"a quick second right click, which comes as a double-click",
         {{press, Qt::RightButton},
          {release, Qt::RightButton},
          {twice, Qt::RightButton},
          {release, Qt::RightButton}},
         2},
        {"right pressed, left released", {{press, Qt::RightButton}, {release, Qt::LeftButton}}, 0},
    };
    // Two different coordinates, so that an x and y swapped on the way to the request would be
    // noticed.
    const QPoint at(5, 7);
    for (const auto& c : cases) {
        std::vector<QPoint> asked;
        // Each case gets a window of its own. A press left without its release in one case could
        // otherwise be completed by the first release of the next.
        XEmbedWindow window(appIcon(), "Orvanto", [&](QPoint point) { asked.push_back(point); });
        window.show();
        for (const auto& click : c.clicks) {
            // Qt's `buttons` tells what is held after the event: the button itself at a press, but
            // no longer at its release. The simulated events have to keep to that.
            const Qt::MouseButtons held = click.type == release ? Qt::NoButton : click.button;
            QMouseEvent event(click.type, at, window.mapToGlobal(at), click.button, held, {});
            QCoreApplication::sendEvent(&window, &event);
        }
        EXPECT_EQ(asked.size(), static_cast<std::size_t>(c.requests)) << c.name;
        // The request carries the global position, which is where a menu has to open, while the
        // event's own position is relative to the window.
        for (const QPoint& point : asked) {
            EXPECT_EQ(point, window.mapToGlobal(at)) << c.name << ": where it was released";
        }
        EXPECT_EQ(window.toolTip(), "Orvanto");
        EXPECT_EQ(window.objectName(), "QSystemTrayIconSys") << "the name Qt's xcb platform docks";
    }
}

// Builds the settings window from its layout and records each event it reports, whole in
// `reported` and by its control alone in `events`. The two grow together, but some tests clear
// only `events`, so their indexes need not match.
class QtWindowTest : public testing::Test {
protected:
    QtWindowTest()
        : window(SettingsWindow::layout(), [this](const platform::WindowEvent& event) {
              reported.push_back(event);
              events.push_back(event.control);
          }) {}
    // Reaches the real Qt widget behind the control's number, so that tests can click rows and
    // compare them with what the window's own interface says.
    QListWidget* list() const {
        return qobject_cast<QListWidget*>(window.control(SettingsWindow::entryList));
    }
    // Both lists stand before the window on purpose. Members are built in this order and destroyed
    // in reverse, and the window's handler writes to the lists, so they must exist for as long as
    // the window does.
    std::vector<platform::WindowEvent> reported;
    std::vector<int> events;  // the control of each
    QtWindow window;
};

TEST_F(QtWindowTest, LaysTheWindowOutInPixelsAtTheScreensDpi) {
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    // A twip is 1/1440 inch. At 96 dpi the window's 7365 by 3315 twips come to 491 by 221 pixels,
    // and the list's left edge of 240 twips to 16.
    auto px = [dpi](int twips) { return platform::twipsToPixels(twips, dpi); };
    // 1440 twips are one inch, so the result must be the screen's dpi itself, rounded to the
    // nearest pixel.
    EXPECT_EQ(px(1440), static_cast<int>(dpi + 0.5));
    EXPECT_EQ(window.widget()->size(), QSize(px(7365), px(3315)));
    EXPECT_EQ(window.widget()->windowTitle(), "Orvanto Settings");
    EXPECT_FALSE(window.widget()->windowIcon().isNull());
    const auto flags = window.widget()->windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint));
    EXPECT_EQ(list()->geometry(), QRect(px(240), px(120), px(3975), px(1620)));
    QWidget* text1 = window.control(SettingsWindow::pathBox);
    EXPECT_EQ(text1->parentWidget(), window.control(SettingsWindow::entryFrame))
        << "inside the frame";
    // Measured from the frame's corner and not from the window's, because the frame is the box's
    // parent.
    EXPECT_EQ(text1->pos(), QPoint(px(960), px(840)));
    const QFont close = window.control(SettingsWindow::closeButton)->font();
    EXPECT_TRUE(close.bold());
    // The size is fractional, so it is read with pointSizeF; the integer reading would lose the
    // quarter points.
    EXPECT_DOUBLE_EQ(close.pointSizeF(), 9.75);

    // Tab walks the controls that take the focus, in the laid-out order.
    QStringList order;
    QWidget* at = list();
    // The focus chain is a ring that also holds labels and Qt's own helper widgets. Each step
    // moves on by one and then skips whatever takes no focus or has no object name. The walk
    // starts at the list, so the list is the first of the eight names.
    for (int i = 0; i < 8; ++i, at = at->nextInFocusChain()) {
        while (at->focusPolicy() == Qt::NoFocus || at->objectName().isEmpty())
            at = at->nextInFocusChain();
        order << at->objectName();
    }
    EXPECT_EQ(order, (QStringList{"List1", "Command2", "Command3", "Command4", "Text2", "Text1",
                                  "Command5", "Command1"}));
}

TEST_F(QtWindowTest, ListShowsRowsWhereTheyAreInsertedAndReportsTheUsersChoice) {
    // Every insertion shifts the rows below it: "zebra" at 0, then "Apple" at 0 pushes it to 1,
    // then "mango" at 1 pushes it to 2.
    window.listInsert(SettingsWindow::entryList, 0, "zebra");
    window.listInsert(SettingsWindow::entryList, 0, "Apple");
    window.listInsert(SettingsWindow::entryList, 1, "mango");
    QStringList rows;
    for (int i = 0; i < list()->count(); ++i) rows << list()->item(i)->text();
    EXPECT_EQ(rows, (QStringList{"Apple", "mango", "zebra"})) << "Qt does not re-sort them";
    EXPECT_EQ(window.listIndex(SettingsWindow::entryList), -1);
    EXPECT_TRUE(events.empty()) << "our own changes are no clicks";

    // The rows need a laid-out, visible list before their rectangles can be used to aim a click.
    window.show();
    const QRect row = list()->visualItemRect(list()->item(1));
    // Sent to the viewport, the child widget that receives the mouse in Qt's item views. The row's
    // rectangle is given in the viewport's coordinates as well.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(window.listIndex(SettingsWindow::entryList), 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), SettingsWindow::entryList);
    EXPECT_EQ(reported.back().kind, platform::WindowEvent::Kind::RowChosen);

    events.clear();
    // Removes the row that is selected. Qt's list would by itself move on to a neighbouring row
    // and signal that; here the selection must end empty and nothing may be reported.
    window.listRemove(SettingsWindow::entryList, 1);
    EXPECT_EQ(window.listIndex(SettingsWindow::entryList), -1)
        << "no row is selected after a removal";
    EXPECT_TRUE(events.empty());

    // All rows at once, replacing what was there, in the order given, with nothing selected.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      list()->visualItemRect(list()->item(0)).center());
    // Forgets the click just made on row 0. It is there so that the replacement below starts from
    // a list with a selection to lose.
    events.clear();
    window.listSetRows(SettingsWindow::entryList, {"b", "Ä", "a"});
    rows.clear();
    for (int i = 0; i < list()->count(); ++i) rows << list()->item(i)->text();
    EXPECT_EQ(rows, (QStringList{"b", "Ä", "a"}));
    EXPECT_EQ(window.listIndex(SettingsWindow::entryList), -1);
    EXPECT_TRUE(events.empty()) << "our own changes are no clicks";

    // A row selected by the program, as a window made again gets it back, and none again.
    window.listSelect(SettingsWindow::entryList, 2);
    EXPECT_EQ(window.listIndex(SettingsWindow::entryList), 2);
    window.listSelect(SettingsWindow::entryList, -1);
    EXPECT_EQ(window.listIndex(SettingsWindow::entryList), -1);
    EXPECT_TRUE(events.empty()) << "our own selection is no click";
}

TEST_F(QtWindowTest, ButtonsBoxesEnablementFocusAndClose) {
    window.show();
    // Qt gives a widget the keyboard focus only in the active window. Without this line,
    // focusWidget would not name the box that setFocus chose further down.
    QApplication::setActiveWindow(window.widget());
    window.setEnabled(SettingsWindow::applyButton, false);
    EXPECT_FALSE(window.enabled(SettingsWindow::applyButton));
    QTest::mouseClick(window.control(SettingsWindow::applyButton), Qt::LeftButton);
    EXPECT_TRUE(events.empty()) << "a disabled button does nothing";
    QTest::mouseClick(window.control(SettingsWindow::addButton), Qt::LeftButton);
    // Compares the whole list, so the click must be reported once and nothing else with it.
    EXPECT_EQ(events, std::vector<int>{SettingsWindow::addButton});
    EXPECT_EQ(reported.back().kind, platform::WindowEvent::Kind::Clicked);

    // Blanks at both ends and the ampersand must come back unchanged: an edit box holds plain text
    // and knows no shortcut letters.
    window.setText(SettingsWindow::nameBox, " name & more ");
    window.setText(SettingsWindow::entryFrame, "caption");
    EXPECT_EQ(window.text(SettingsWindow::nameBox), " name & more ");
    EXPECT_EQ(qobject_cast<QGroupBox*>(window.control(SettingsWindow::entryFrame))->title(),
              "caption");
    window.setFocus(SettingsWindow::nameBox);
    EXPECT_EQ(QApplication::focusWidget(), window.control(SettingsWindow::nameBox));

    events.clear();
    // The close request is only passed on; the window stays open until its owner acts. It belongs
    // to no control, which the event expresses as -1.
    QCloseEvent close;
    QApplication::sendEvent(window.widget(), &close);
    EXPECT_TRUE(window.widget()->isVisible()) << "the windows decide, not the window manager";
    EXPECT_EQ(reported.back().kind, platform::WindowEvent::Kind::CloseRequested);
    EXPECT_EQ(events, std::vector<int>{-1});
}

TEST_F(QtWindowTest, AFileDroppedAnywhereOnTheWindowReachesItAsOneFile) {
    window.show();
    QMimeData files;
    // Two files are dropped, but only the first is reported, as a plain path and not as a file
    // URL.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/usr/share/applications/editor.desktop")),
                   QUrl::fromLocalFile(QStringLiteral("/usr/bin/other"))});
    QWidget* nameBox = window.control(SettingsWindow::nameBox);
    // Qt's line edits accept drops by default. With that switched off, Qt offers a drag over the
    // box to the window around it, so the whole surface behaves alike.
    EXPECT_FALSE(nameBox->acceptDrops()) << "a box does not take the file as text";
    ASSERT_TRUE(window.widget()->acceptDrops());
    const QPoint at(10, 10);
    // Qt sends the drop itself only to a widget that has accepted the drag on entering, so both
    // steps are played in that order.
    QDragEnterEvent enter(at, Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.widget(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.widget(), &drop);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().kind, platform::WindowEvent::Kind::FileDropped);
    EXPECT_EQ(reported.back().file, "/usr/share/applications/editor.desktop");

    QMimeData text;
    text.setText(QStringLiteral("not a file"));
    QDragEnterEvent refused(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.widget(), &refused);
    EXPECT_FALSE(refused.isAccepted()) << "only files";
}

TEST(QtFileDialog, OffersProgramsFirstAndCancelChangesNothing) {
    test::TempFolder folder;
    const auto program = folder / "tool";
    test::writeFile(program, "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // The request is passed in and changed by openFile: a chosen file is written to `fileName`,
    // and a cancel leaves it as it was. The same object is used for all three dialogs below, so
    // each starts from the result of the one before.
    platform::FileDialog request;
    request.title = "Select File";
    request.defaultExtension = "exe";

    const auto cancel = whenShown<QFileDialog>([](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Select File");
        EXPECT_FALSE(dialog->windowIcon().isNull());
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{"Programs (*)", "Applications (*.desktop)", "All files (*)"}));
        dialog->reject();
    });
    EXPECT_FALSE(QtToolkit().openFile(request));
    EXPECT_EQ(request.fileName, "");

    const auto typeTheName = whenShown<QFileDialog>([&](QFileDialog* dialog) {
        // Should the dialog refuse the file, the test fails instead of waiting for ever.
        QTimer::singleShot(3000, dialog, [dialog] { dialog->reject(); });
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // A failed ASSERT leaves only this handler, not the test, and the dialog would stay open.
        // The timer set just before would then close it, which is why it comes first.
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(program.string()));  // typed, as a user would
        static_cast<QDialog*>(dialog)->accept();                  // public there, and virtual
    });
    ASSERT_TRUE(QtToolkit().openFile(request));
    EXPECT_EQ(request.fileName, program.string());

    const auto reopen = whenShown<QFileDialog>([&](QFileDialog* dialog) {
        // The path comes from `request.fileName`, which the second dialog filled in; the folder
        // shown must be the one that holds that file.
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder.path().string())
            << "the last file is offered again";
        dialog->reject();
    });
    EXPECT_FALSE(QtToolkit().openFile(request));
    EXPECT_EQ(request.fileName, program.string());
}

TEST(QtFileDialog, OpensInTheHomeFolderFirstThenWhereItWasLastLeft) {
    test::TempFolder home;
    std::filesystem::create_directory(home / "tools");
    const test::ScopedEnv homeVariable("HOME", home.path().string());
    const auto startedIn = QDir::currentPath();
    // Makes the working directory differ from the home folder. If the tests happened to be started
    // in the home folder, a dialog that merely opened in the working directory would otherwise
    // pass.
    QDir::setCurrent(QStringLiteral("/"));  // as a desktop's menu starts the program
    platform::FileDialog request;
    std::vector<std::string> openedIn;
    // Two rounds. The first dialog should open at home, then is moved to "tools" and cancelled.
    // The second should open in "tools"; its empty path means that it is only looked at.
    for (const auto& goTo : {home / "tools", std::filesystem::path()}) {
        const auto look = whenShown<QFileDialog>([&](QFileDialog* dialog) {
            openedIn.push_back(dialog->directory().absolutePath().toStdString());
            if (!goTo.empty()) dialog->setDirectory(QString::fromStdString(goTo.string()));
            dialog->reject();  // the user looked around there and cancelled
        });
        // Each round makes a new toolkit, so the folder last visited has to be remembered
        // somewhere that outlives the toolkit.
        EXPECT_FALSE(QtToolkit().openFile(request));
    }
    // The working directory is shared by the whole process, so it is put back before the
    // comparisons.
    QDir::setCurrent(startedIn);
    EXPECT_EQ(openedIn,
              (std::vector<std::string>{home.path().string(), (home / "tools").string()}));
    EXPECT_EQ(request.fileName, "") << "a cancel chooses nothing";
}

TEST(QtFileDialog, ProgramsListsFoldersAndExecutablesApplicationsOpenTheirFolder) {
    test::TempFolder folder;
    test::TempFolder data;  // where the installed applications' desktop entries are
    std::filesystem::create_directory(data / "applications");
    test::writeFile(data / "applications" / "editor.desktop", "[Desktop Entry]\nExec=editor\n");
    test::writeFile(data / "applications" / "readme.txt", "not an application");
    // An unset variable and an empty one read the same through qgetenv, so whether it was set is
    // kept apart. That decides below between setting it again and removing it.
    const bool dataDirsSet = qEnvironmentVariableIsSet("XDG_DATA_DIRS");
    const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", QByteArray::fromStdString(data.path().string()));
    test::writeFile(folder / "tool", "#!/bin/sh\n");
    std::filesystem::permissions(folder / "tool", std::filesystem::perms::owner_all);
    test::writeFile(folder / "notes.txt", "a document");
    std::filesystem::create_directory(folder / "sub");
    platform::FileDialog request;
    request.title = "Select File";
    request.defaultExtension = "exe";
    // Naming an existing file makes the dialog open in that file's folder, where a program, a
    // document and a subfolder are ready to be told apart.
    request.fileName = (folder / "tool").string();

    std::set<std::string> programs;
    std::set<std::string> everything;
    std::set<std::string> applications;
    const auto look = whenShown<QFileDialog>([&](QFileDialog* dialog) {
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(types, nullptr);
        // Waits until at least `count` rows are there, then a little longer, so that surplus rows
        // would be caught as well. The pause matters most after a change of filter, when the old
        // rows may already satisfy the count. The root index is asked for anew each time, since a
        // filter can move the dialog to another folder.
        auto names = [view](std::size_t count) {
            std::set<std::string> shown;
            (void)QTest::qWaitFor(
                [&] { return view->model()->rowCount(view->rootIndex()) >= int(count); }, 3000);
            QTest::qWait(100);  // the model lists a folder in batches
            for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
                shown.insert(view->model()
                                 ->index(row, 0, view->rootIndex())
                                 .data()
                                 .toString()
                                 .toStdString());
            }
            return shown;
        };
        // "notes.txt" is missing here because it is not executable; the subfolder stays, so that
        // the user can still move about.
        programs = names(2);
        // The filters are ordered Programs, Applications, All files: End goes to the last of them,
        // and Up from there to the middle one.
        QTest::keyClick(types, Qt::Key_End);  // the user picks "All files"
        everything = names(3);
        QTest::keyClick(types, Qt::Key_Up);  // and then "Applications"
        applications = names(1);
        dialog->reject();
    });
    EXPECT_FALSE(QtToolkit().openFile(request));
    if (dataDirsSet) qputenv("XDG_DATA_DIRS", dataDirs);
    if (!dataDirsSet) qunsetenv("XDG_DATA_DIRS");
    EXPECT_EQ(programs, (std::set<std::string>{"sub", "tool"}));
    EXPECT_EQ(everything, (std::set<std::string>{"notes.txt", "sub", "tool"}));
    // Comes from the "applications" folder under XDG_DATA_DIRS and not from the folder the dialog
    // opened in. The text file beside the entry is filtered out.
    EXPECT_EQ(applications, (std::set<std::string>{"editor.desktop"}));
}

TEST(QtAboutWindow, KeysReachTheWindowWithTheFocusedControlAndTheLooksAreAsLaidOut) {
    using Kind = platform::WindowEvent::Kind;
    // Holds each event's kind and control. The comparisons below take the whole list, so a key
    // that also clicked the button would show up as a second entry.
    std::vector<std::pair<Kind, int>> keys;
    QtWindow about(AboutWindow::layout(), [&](const platform::WindowEvent& event) {
        keys.emplace_back(event.kind, event.control);
    });
    about.show();
    QApplication::setActiveWindow(about.widget());
    EXPECT_TRUE(about.widget()->windowFlags() & Qt::Tool) << "off the taskbar";
    EXPECT_EQ(about.widget()->windowTitle(), "About Orvanto");

    // Return and Enter are two keys to Qt, the main one and the keypad's, and both must arrive as
    // Enter. The event carries the control that had the focus, not the button it might trigger.
    for (const auto& [focus, key, kind] :
         {std::tuple{AboutWindow::okButton, Qt::Key_Escape, Kind::Escape},
          std::tuple{AboutWindow::systemInfoButton, Qt::Key_Return, Kind::Enter},
          std::tuple{AboutWindow::systemInfoButton, Qt::Key_Enter, Kind::Enter}}) {
        keys.clear();
        about.setFocus(focus);
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(keys, (std::vector{std::pair{kind, static_cast<int>(focus)}}))
            << key << " on " << focus;
    }
    QWidget* next = about.control(AboutWindow::okButton)->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    EXPECT_EQ(next, about.control(AboutWindow::systemInfoButton)) << "OK, then System Info";

    auto* title = qobject_cast<QLabel*>(about.control(AboutWindow::titleLabel));
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(title->text().startsWith("Orvanto  - By "));
    auto* contact = qobject_cast<QLabel*>(about.control(AboutWindow::contactLabel));
    EXPECT_EQ(contact->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QWidget* line = about.control(AboutWindow::ruleLine);
    EXPECT_EQ(line->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(line->height(), 2);
}

// The palette of a dark theme, as a desktop's platform theme hands it to Qt.
QPalette darkPalette() {
    // Only the roles that the windows' widgets draw with are set; the others keep Qt's defaults.
    // Text 0xEE on face 0x35 has a contrast of about 10.6, so this palette is well readable by
    // itself and a failure points to a window's own colours.
    QPalette dark;
    const QColor face(0x35, 0x35, 0x35), base(0x23, 0x23, 0x23), text(0xEE, 0xEE, 0xEE);
    dark.setColor(QPalette::Window, face);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, base);
    dark.setColor(QPalette::AlternateBase, face);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, face);
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    return dark;
}

// WCAG's contrast ratio of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is turned from its sRGB value back into linear light and
    // then weighted by how bright the eye sees it, green the most and blue the least.
    auto luminance = [](const QColor& c) {
        auto linear = [](double v) {
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The added
    // 0.05 keeps black from dividing by zero: white on black gives 1.05 / 0.05 = 21, and two equal
    // colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What is painted behind `widget`: the face of the nearest widget that fills its background.
QColor backgroundOf(QWidget* widget) {
    // Starts at the parent, since a label lets what lies behind it show through. The window ends
    // the climb at the latest, because it paints its background itself.
    for (QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (at->autoFillBackground() || at->isWindow())
            return at->palette().color(QPalette::Window);
    }
    // Reached only by a widget without a parent, which has nothing but its own face behind it.
    return widget->palette().color(QPalette::Window);
}

// The window drawn as it shows, at `scale` device pixels a pixel, into the folder that
// ORVANTO_ARTEFACTS names, to be looked at.
void keepPicture(QWidget* window, const QString& name, qreal scale) {
    const QString folder = qEnvironmentVariable("ORVANTO_ARTEFACTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    // The image is sized in device pixels while painting goes on in the window's own units: a
    // window 491 pixels wide takes 982 at scale 2. The ratio set next makes the painter convert
    // between them.
    QImage picture(window->size() * scale, QImage::Format_ARGB32);
    picture.setDevicePixelRatio(scale);
    // A colour that neither palette contains, so any spot the window leaves unpainted stands out
    // in the picture.
    picture.fill(Qt::magenta);
    QPainter painter(&picture);
    window->render(&painter);
    // The painter has to let go of the image before it is saved.
    painter.end();
    EXPECT_TRUE(picture.save(QStringLiteral("%1/%2.png").arg(folder, name)));
}

TEST(QtThemes, EveryTextIsReadableUnderALightAndADarkPalette) {
    // A copy of the palette the program started with. It serves as the light case and is put back
    // at the end, since setPalette applies to the whole application and would colour the tests
    // that follow.
    const QPalette light = QApplication::palette();
    struct Window {
        const char* name;
        platform::WindowSpec layout;
        std::vector<int> fixedColours;  // labels whose colour the layout gives
    };
    const std::vector<Window> windows{
        {"settings", SettingsWindow::layout(), {}},
        {"about",
         AboutWindow::layout(),
         {AboutWindow::titleLabel, AboutWindow::descriptionLabel, AboutWindow::disclaimerLabel,
          AboutWindow::contactLabel, AboutWindow::webLabel}}};
    for (const auto& [theme, palette] : {std::pair{"light", light}, {"dark", darkPalette()}}) {
        // Set before the windows are made, so that they take their colours from this palette from
        // the start.
        QApplication::setPalette(palette);
        for (const auto& w : windows) {
            QtWindow window(w.layout, [](const platform::WindowEvent&) {});
            window.show();
            int texts = 0;
            // A control's number is its position in the layout, so the same index finds both the
            // widget and its declaration.
            for (int i = 0; i < static_cast<int>(w.layout.controls.size()); ++i) {
                QWidget* control = window.control(i);
                const auto& declared = w.layout.controls[static_cast<std::size_t>(i)];
                // Only labels and frame captions are drawn with the WindowText role straight on
                // the window's face. Boxes, lists and buttons use other pairs of roles and are
                // left out.
                if (declared.kind != platform::ControlKind::Label &&
                    declared.kind != platform::ControlKind::Frame) {
                    continue;
                }
                ++texts;
                const QColor text = control->palette().color(QPalette::WindowText);
                // 4.5 is the least contrast that WCAG's level AA asks of text of normal size.
                EXPECT_GE(contrast(text, backgroundOf(control)), 4.5)
                    << theme << " " << w.name << " " << declared.name << ": "
                    << qPrintable(text.name()) << " on "
                    << qPrintable(backgroundOf(control).name());
                const bool fixed = std::count(w.fixedColours.begin(), w.fixedColours.end(), i) > 0;
                // A colour fixed by the layout must survive any theme exactly; the mask drops the
                // alpha byte that rgb() puts on top. A label without one must follow the theme,
                // unless the window has a face of its own, in which case only its contrast is
                // checked.
                if (fixed) {
                    EXPECT_EQ(text.rgb() & 0xFFFFFF, *declared.colour) << declared.name;
                } else if (!w.layout.face) {
                    EXPECT_EQ(text, palette.color(QPalette::WindowText))
                        << theme << " " << declared.name << " follows the theme";
                }
            }
            // Guards against a loop that skipped everything and so checked nothing.
            EXPECT_GT(texts, 2) << w.name;
            if (w.layout.face) {
                EXPECT_EQ(window.widget()->palette().color(QPalette::Window).rgb() & 0xFFFFFF,
                          *w.layout.face)
                    << "its own face, whatever the theme";
            }
            for (qreal scale : {1.0, 2.0}) {
                // Gives names such as "settings-light-1x", one picture for each window, theme and
                // scale.
                keepPicture(window.widget(),
                            QStringLiteral("%1-%2-%3x").arg(w.name, theme).arg(scale), scale);
            }
        }
    }
    QApplication::setPalette(light);
}

TEST(QtAccessibility, ControlsAndWindowsHaveTheNamesAScreenReaderReads) {
    QtWindow settings(SettingsWindow::layout(), [](const platform::WindowEvent&) {});
    QtWindow about(AboutWindow::layout(), [](const platform::WindowEvent&) {});
    settings.show();
    about.show();
    auto name = [](QWidget* widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        return face != nullptr ? face->text(QAccessible::Name) : QStringLiteral("<none>");
    };
    EXPECT_EQ(name(settings.widget()), "Orvanto Settings");
    EXPECT_EQ(name(about.widget()), "About Orvanto");
    for (QtWindow* window : {&settings, &about}) {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(window->widget())->role(),
                  QAccessible::Dialog);
    }
    // A button can be named by its own caption, without the ampersand or other marks. The list and
    // the boxes have no caption, so the names expected here must have been given to them.
    const std::vector<std::pair<QWidget*, QString>> named{
        {settings.control(SettingsWindow::entryList), "Entries"},
        {settings.control(SettingsWindow::nameBox), "Name"},
        {settings.control(SettingsWindow::pathBox), "Path"},
        {settings.control(SettingsWindow::addButton), "Add"},
        {settings.control(SettingsWindow::applyButton), "Apply Changes"},
        {settings.control(SettingsWindow::deleteButton), "Delete"},
        {settings.control(SettingsWindow::browseButton), "Browse"},
        {settings.control(SettingsWindow::closeButton), "Close"},
        {about.control(AboutWindow::okButton), "OK"},
        {about.control(AboutWindow::systemInfoButton), "System Info..."},
    };
    for (const auto& [widget, expected] : named) {
        EXPECT_EQ(name(widget), expected) << qPrintable(widget->objectName());
    }
    // Every control that takes the focus has a name.
    for (QtWindow* window : {&settings, &about}) {
        for (QWidget* child : window->widget()->findChildren<QWidget*>()) {
            // Widgets without an object name are parts that Qt makes inside its own controls, such
            // as a list's viewport. Those are not controls of the layout and need no name.
            if (child->focusPolicy() != Qt::NoFocus && !child->objectName().isEmpty()) {
                EXPECT_FALSE(name(child).trimmed().isEmpty()) << qPrintable(child->objectName());
            }
        }
    }
}

// Shown again, a minimized window comes back; a box that waits comes forward with its window.
TEST(QtToolkit, AWindowShownAgainAndTheBoxThatWaitsComeBackFromMinimized) {
    QtToolkit toolkit;
    auto made = toolkit.createWindow(AboutWindow::layout(), [](const platform::WindowEvent&) {});
    // The toolkit hands back the general window interface. The test needs the Qt widget behind it,
    // and `made` keeps the ownership.
    auto* about = static_cast<QtWindow*>(made.get());
    about->show();
    about->widget()->setWindowState(Qt::WindowMinimized);
    about->show();
    EXPECT_FALSE(about->widget()->isMinimized());
    EXPECT_TRUE(about->widget()->isVisible());
    EXPECT_FALSE(toolkit.raiseWaiting()) << "no box waits";

    bool raised = false;
    const auto answer = whenShown<QMessageBox>([&](QMessageBox* box) {
        // Minimized while the box is open, so the window that owns the box is what has to be
        // brought back. This runs inside the blocking messageBox call, the only time at which a
        // box is waiting.
        about->widget()->setWindowState(Qt::WindowMinimized);
        raised = toolkit.raiseWaiting();
        EXPECT_FALSE(about->widget()->isMinimized()) << "the box's window comes back with it";
        EXPECT_TRUE(box->isVisible());
        box->button(QMessageBox::Ok)->click();
    });
    toolkit.messageBox(AboutWindow::kUnavailable, "", MessageStyle::OkOnly, about);
    // Starts as false and is set only in the handler, so this also proves that the box was shown.
    EXPECT_TRUE(raised);
}

TEST(QtAboutWindow, OkShowsItHasTheFocusWhenTheWindowOpens) {
    QtWindow about(AboutWindow::layout(), [](const platform::WindowEvent&) {});
    about.show();
    QApplication::setActiveWindow(about.widget());
    about.setFocus(AboutWindow::okButton);
    auto* ok = qobject_cast<QPushButton*>(about.control(AboutWindow::okButton));
    // Read together with the last check: exactly one of the two buttons may look like the one that
    // Return presses.
    EXPECT_TRUE(ok->isDefault()) << "drawn as the default button";
    // Many styles draw the focus frame only once this attribute is set, which Qt does by itself
    // when the user moves the focus with the keyboard.
    EXPECT_TRUE(about.widget()->testAttribute(Qt::WA_KeyboardFocusChange))
        << "the focus frame shows before any key is pressed";
    EXPECT_FALSE(
        qobject_cast<QPushButton*>(about.control(AboutWindow::systemInfoButton))->isDefault());
}

TEST(QtIcon, IsDrawnSharpAtEverySizeAPanelOrScreenAsksFor) {
    const QIcon icon = appIcon();
    QList<QSize> offered = icon.availableSizes();
    for (int size : kAppIconSizes) {
        EXPECT_TRUE(offered.contains(QSize(size, size))) << size;
        // At 1x and at 2x, a rendering of its own at that many device pixels, not a scaled one.
        for (qreal scale : {1.0, 2.0}) {
            // Asks for a logical size and a device pixel ratio. A size of 16 at 2x must give an
            // image of 32 by 32 device pixels that equals the rendering made for 32, not the
            // 16-pixel one enlarged.
            const QImage drawn = icon.pixmap(QSize(size, size), scale).toImage();
            const int side = static_cast<int>(size * scale);
            ASSERT_EQ(drawn.size(), QSize(side, side)) << size << " at " << scale;
            // Images in different formats do not compare as equal, so the rendering is first
            // brought to the format of the drawn pixmap.
            EXPECT_EQ(drawn, renderAppIcon(side).convertToFormat(drawn.format()));
            EXPECT_EQ(qAlpha(drawn.pixel(0, 0)), 0) << "a transparent corner at " << side;
            EXPECT_EQ(qAlpha(drawn.pixel(side / 2, side / 2)), 255) << side;
            // The design's three colours at every size: blue face, orange bar, white mark.
            EXPECT_EQ(drawn.pixelColor(side / 2, side / 8).rgb() & 0xFFFFFF, 0x1F4E99u) << side;
        }
    }
    // The icon theme's files, written at build time, are the same renderings.
    for (int size : kAppIconSizes) {
        // Both halves of the folder's name come from one argument: for 16 the path goes through
        // "16x16/apps". The folder itself is compiled in.
        const QImage file(QStringLiteral(ORVANTO_ICON_DIR "/%1x%1/apps/orvanto.png").arg(size));
        ASSERT_EQ(file.size(), QSize(size, size)) << size;
        // A file read back may come in another pixel format than the rendering, so both are
        // converted to the same one before they are compared.
        EXPECT_EQ(file.convertToFormat(QImage::Format_ARGB32),
                  renderAppIcon(size).convertToFormat(QImage::Format_ARGB32))
            << size;
    }
}

TEST(QtSettingsKeys, EnterAndEscReachTheWindowFromABoxAndFromAButton) {
    using Kind = platform::WindowEvent::Kind;
    std::vector<std::pair<Kind, int>> keys;
    QtWindow settings(SettingsWindow::layout(), [&](const platform::WindowEvent& event) {
        keys.emplace_back(event.kind, event.control);
    });
    settings.show();
    QApplication::setActiveWindow(settings.widget());
    settings.setFocus(SettingsWindow::nameBox);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settings.setFocus(SettingsWindow::addButton);
    // Return on a focused button arrives as Enter with that button's number and not as a click;
    // what it then does is up to the window's owner.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(keys, (std::vector<std::pair<Kind, int>>{{Kind::Enter, SettingsWindow::nameBox},
                                                       {Kind::Escape, SettingsWindow::nameBox},
                                                       {Kind::Enter, SettingsWindow::addButton}}));
}

// A wait with the event loop served: timers fire (as the bus and the hand-over's sockets are
// read), while clicks and keys made meanwhile are dropped, not delivered once it is over.
TEST(QtToolkit, AServedWaitRunsTimersAndDropsWhatTheUserDoes) {
    using Kind = platform::WindowEvent::Kind;
    std::vector<std::pair<Kind, int>> reported;
    QtWindow settings(SettingsWindow::layout(), [&](const platform::WindowEvent& event) {
        reported.emplace_back(event.kind, event.control);
    });
    settings.show();
    QApplication::setActiveWindow(settings.widget());
    settings.setFocus(SettingsWindow::addButton);
    QtToolkit toolkit;
    int fired = 0;
    // Set up before the wait but due only during it. The click and the key are then made while the
    // wait is serving events, which is the moment under test.
    QTimer::singleShot(10, [&] {
        ++fired;
        QTest::mouseClick(settings.control(SettingsWindow::deleteButton), Qt::LeftButton);
        QTest::keyClick(settings.control(SettingsWindow::addButton), Qt::Key_Return);
    });
    toolkit.serveEventsFor(std::chrono::milliseconds(100));
    EXPECT_EQ(fired, 1);
    // Gives any input that was merely held back a chance to arrive, so the check below tells
    // dropped events from delayed ones.
    QApplication::processEvents();
    EXPECT_TRUE(reported.empty()) << "nothing the user did during the wait arrives";

    // The same click on the same button as during the wait. It must now arrive, which also shows
    // that the silence before was not due to the button itself.
    QTest::mouseClick(settings.control(SettingsWindow::deleteButton), Qt::LeftButton);
    EXPECT_EQ(reported,
              (std::vector<std::pair<Kind, int>>{{Kind::Clicked, SettingsWindow::deleteButton}}))
        << "after the wait, clicks count again";
}

}  // namespace
}  // namespace orvanto::qt

int main(int argc, char* argv[]) {
    // Qt picks its platform when the application object is made, so this has to come first. It
    // replaces any value from the environment, and the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Widgets, icons and palettes need a living application object, so this one is made before the
    // first test and outlives the last. All tests share it, which is why those that change its
    // palette or theme put the old one back.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanto"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
