// SPDX-License-Identifier: MIT
// The Qt backend's real widgets, on the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <set>

#include "about/frmabout.h"
#include "platform/qt/qttoolkit.h"
#include "platform/qt/qttray.h"
#include "platform/qt/qtwindow.h"
#include "settings/setting.h"
#include "support/tempfolder.h"
#include "tray/module1.h"

namespace orvanto::qt {
namespace {

using platform::MenuItem;
using platform::MessageStyle;

// Runs `check` on the next popup or modal window to appear, then lets `close` dismiss it.
template <typename Widget>
void whenShown(std::function<void(Widget*)> check) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
        QWidget* shown = QApplication::activePopupWidget();
        if (shown == nullptr) shown = QApplication::activeModalWidget();
        if (auto* widget = qobject_cast<Widget*>(shown)) {
            timer->stop();
            timer->deleteLater();
            check(widget);
        }
    });
    timer->start(10);
}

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
    const std::vector<MenuItem> items = {
        {"hidden", false}, {"First & one", true}, {"also hidden", false}, {"Second", true}};
    QStringList shown;
    whenShown<QMenu>([&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            if (action->isVisible()) shown << action->text();
        }
        EXPECT_TRUE(menu->actions().size() == 2) << "hidden items take no action";
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    EXPECT_EQ(toolkit.popupMenu(items), 3);
    EXPECT_EQ(shown, (QStringList{"First && one", "Second"}));

    whenShown<QMenu>([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
    EXPECT_EQ(toolkit.popupMenu({{"Only", true}}), -1) << "dismissed";
}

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
        bool seen = false;
        whenShown<QMessageBox>([&](QMessageBox* box) {
            seen = true;
            EXPECT_EQ(box->windowTitle(), c.expectedTitle);
            EXPECT_EQ(box->text(), "The <b>file</b> & more");
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->buttons().size(), 1);
            box->button(QMessageBox::Ok)->click();
        });
        QtToolkit().messageBox("The <b>file</b> & more", c.title, c.style, nullptr);
        EXPECT_TRUE(seen);
    }
}

class QtTrayTest : public testing::Test {
protected:
    void SetUp() override {
        tray.setPointerMoveHandler([this](double x) { codes.push_back(static_cast<long>(x)); });
        testing::internal::CaptureStderr();
        tray.add(makeTrayRecord(tray.recordSize(), 0, kAppIcon));
        said = testing::internal::GetCapturedStderr();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    QtTray tray;
    std::vector<long> codes;
    std::string said;
};

TEST_F(QtTrayTest, TakesItsIconAndTipFromTheRecordAndSaysWhenNoTrayRuns) {
    ASSERT_NE(tray.icon(), nullptr);
    EXPECT_EQ(tray.icon()->toolTip(), "Orvanto");
    EXPECT_FALSE(tray.icon()->icon().isNull());
    EXPECT_NE(said.find("no notification area"), std::string::npos) << said;
    EXPECT_TRUE(tray.remove(makeTrayRecord(tray.recordSize(), 0, kAppIcon)));
    EXPECT_EQ(tray.icon(), nullptr);
}

TEST_F(QtTrayTest, ClicksBecomeTheClassicMouseCodes) {
    struct Case {
        QSystemTrayIcon::ActivationReason reason;
        long code;
    };
    for (const Case c :
         {Case{QSystemTrayIcon::Trigger, 0x202}, Case{QSystemTrayIcon::DoubleClick, 0x203},
          Case{QSystemTrayIcon::MiddleClick, 0x208}, Case{QSystemTrayIcon::Context, 0x205}}) {
        codes.clear();
        emit tray.icon()->activated(c.reason);
        settle();
        EXPECT_EQ(codes, std::vector<long>{c.code}) << c.reason;
    }
}

TEST_F(QtTrayTest, APressReportedAsContextWaitsForTheRelease) {
    QWindow window;
    window.resize(40, 40);
    window.show();
    QTest::mousePress(&window, Qt::RightButton, {}, QPoint(5, 5));
    emit tray.icon()->activated(QSystemTrayIcon::Context);
    settle();
    EXPECT_EQ(codes, std::vector<long>{0x204}) << "the press alone opens nothing";
    QTest::mouseRelease(&window, Qt::RightButton, {}, QPoint(5, 5));
    settle();
    EXPECT_EQ(codes, (std::vector<long>{0x204, 0x205}));
}

class QtWindowTest : public testing::Test {
protected:
    QtWindowTest()
        : window(Setting::layout(), [this](int control) { events.push_back(control); }) {}
    QListWidget* list() const { return qobject_cast<QListWidget*>(window.control(Setting::List1)); }
    std::vector<int> events;
    QtWindow window;
};

TEST_F(QtWindowTest, LaysTheWindowOutInPixelsAtTheScreensDpi) {
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    auto px = [dpi](int twips) { return static_cast<int>(twips * dpi / 1440.0 + 0.5); };
    EXPECT_EQ(window.widget()->size(), QSize(px(7365), px(3315)));
    EXPECT_EQ(window.widget()->windowTitle(), "Orvanto Settings");
    const auto flags = window.widget()->windowFlags();
    EXPECT_FALSE(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowSystemMenuHint));
    EXPECT_EQ(list()->geometry(), QRect(px(240), px(120), px(3975), px(1620)));
    QWidget* text1 = window.control(Setting::Text1);
    EXPECT_EQ(text1->parentWidget(), window.control(Setting::Frame1)) << "inside the frame";
    EXPECT_EQ(text1->pos(), QPoint(px(960), px(840)));
    const QFont close = window.control(Setting::Command1)->font();
    EXPECT_TRUE(close.bold());
    EXPECT_DOUBLE_EQ(close.pointSizeF(), 9.75);

    // Tab walks the controls that take the focus, in the laid-out order.
    QStringList order;
    QWidget* at = list();
    for (int i = 0; i < 8; ++i, at = at->nextInFocusChain()) {
        while (at->focusPolicy() == Qt::NoFocus || at->objectName().isEmpty())
            at = at->nextInFocusChain();
        order << at->objectName();
    }
    EXPECT_EQ(order, (QStringList{"List1", "Command2", "Command3", "Command4", "Text2", "Text1",
                                  "Command5", "Command1"}));
}

TEST_F(QtWindowTest, ListShowsRowsWhereTheyAreInsertedAndReportsTheUsersChoice) {
    window.listInsert(Setting::List1, 0, "zebra");
    window.listInsert(Setting::List1, 0, "Apple");
    window.listInsert(Setting::List1, 1, "mango");
    QStringList rows;
    for (int i = 0; i < list()->count(); ++i) rows << list()->item(i)->text();
    EXPECT_EQ(rows, (QStringList{"Apple", "mango", "zebra"})) << "Qt does not re-sort them";
    EXPECT_EQ(window.listIndex(Setting::List1), -1);
    EXPECT_TRUE(events.empty()) << "our own changes are no clicks";

    window.show();
    const QRect row = list()->visualItemRect(list()->item(1));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(window.listIndex(Setting::List1), 1);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), Setting::List1);

    events.clear();
    window.listRemove(Setting::List1, 1);
    EXPECT_EQ(window.listIndex(Setting::List1), -1) << "no row is selected after a removal";
    EXPECT_TRUE(events.empty());

    // All rows at once, replacing what was there, in the order given, with nothing selected.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                      list()->visualItemRect(list()->item(0)).center());
    events.clear();
    window.listSetRows(Setting::List1, {"b", "Ä", "a"});
    rows.clear();
    for (int i = 0; i < list()->count(); ++i) rows << list()->item(i)->text();
    EXPECT_EQ(rows, (QStringList{"b", "Ä", "a"}));
    EXPECT_EQ(window.listIndex(Setting::List1), -1);
    EXPECT_TRUE(events.empty()) << "our own changes are no clicks";
}

TEST_F(QtWindowTest, ButtonsBoxesEnablementFocusAndClose) {
    window.show();
    QApplication::setActiveWindow(window.widget());
    window.setEnabled(Setting::Command3, false);
    EXPECT_FALSE(window.enabled(Setting::Command3));
    QTest::mouseClick(window.control(Setting::Command3), Qt::LeftButton);
    EXPECT_TRUE(events.empty()) << "a disabled button does nothing";
    QTest::mouseClick(window.control(Setting::Command2), Qt::LeftButton);
    EXPECT_EQ(events, std::vector<int>{Setting::Command2});

    window.setText(Setting::Text2, " name & more ");
    window.setText(Setting::Frame1, "caption");
    EXPECT_EQ(window.text(Setting::Text2), " name & more ");
    EXPECT_EQ(qobject_cast<QGroupBox*>(window.control(Setting::Frame1))->title(), "caption");
    window.setFocus(Setting::Text2);
    EXPECT_EQ(QApplication::focusWidget(), window.control(Setting::Text2));

    QCloseEvent close;
    QApplication::sendEvent(window.widget(), &close);
    EXPECT_TRUE(window.widget()->isVisible()) << "the window manager cannot close it";
}

TEST(QtFileDialog, OffersProgramsFirstAndCancelChangesNothing) {
    test::TempFolder folder;
    const auto program = folder / "tool";
    test::writeFile(program, "#!/bin/sh\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    platform::FileDialog request{"Select File", "exe", "*.exe", ""};

    whenShown<QFileDialog>([](QFileDialog* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Select File");
        EXPECT_EQ(dialog->nameFilters(), (QStringList{"Programs (*)", "All files (*)"}));
        dialog->reject();
    });
    EXPECT_FALSE(QtToolkit().openFile(request));
    EXPECT_EQ(request.fileName, "");

    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        // Should the dialog refuse the file, the test fails instead of waiting for ever.
        QTimer::singleShot(3000, dialog, [dialog] { dialog->reject(); });
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(program.string()));  // typed, as a user would
        static_cast<QDialog*>(dialog)->accept();                  // public there, and virtual
    });
    ASSERT_TRUE(QtToolkit().openFile(request));
    EXPECT_EQ(request.fileName, program.string());

    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        EXPECT_EQ(dialog->directory().absolutePath().toStdString(), folder.path().string())
            << "the last file is offered again";
        dialog->reject();
    });
    EXPECT_FALSE(QtToolkit().openFile(request));
    EXPECT_EQ(request.fileName, program.string());
}

TEST(QtFileDialog, ProgramsListsFoldersAndExecutablesAndAllFilesListsEverything) {
    test::TempFolder folder;
    test::writeFile(folder / "tool", "#!/bin/sh\n");
    std::filesystem::permissions(folder / "tool", std::filesystem::perms::owner_all);
    test::writeFile(folder / "notes.txt", "a document");
    std::filesystem::create_directory(folder / "sub");
    platform::FileDialog request{"Select File", "exe", "*.exe", (folder / "tool").string()};

    std::set<std::string> programs;
    std::set<std::string> everything;
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        auto* view = dialog->findChild<QListView*>(QStringLiteral("listView"));
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        ASSERT_NE(view, nullptr);
        ASSERT_NE(types, nullptr);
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
        programs = names(2);
        QTest::keyClick(types, Qt::Key_Down);  // the user picks "All files"
        everything = names(3);
        dialog->reject();
    });
    EXPECT_FALSE(QtToolkit().openFile(request));
    EXPECT_EQ(programs, (std::set<std::string>{"sub", "tool"}));
    EXPECT_EQ(everything, (std::set<std::string>{"notes.txt", "sub", "tool"}));
}

TEST(QtAboutWindow, OkIsDefaultAndCancelAndTheLooksAreAsLaidOut) {
    std::vector<int> pressed;
    QtWindow about(FrmAbout::layout(), [&](int control) { pressed.push_back(control); });
    about.show();
    QApplication::setActiveWindow(about.widget());
    EXPECT_TRUE(about.widget()->windowFlags() & Qt::Tool) << "off the taskbar";
    EXPECT_EQ(about.widget()->windowTitle(), "About Orvanto");

    struct Case {
        int focus;
        Qt::Key key;
        int presses;
    };
    for (const Case c : {Case{FrmAbout::cmdOK, Qt::Key_Escape, FrmAbout::cmdOK},
                         Case{FrmAbout::cmdSysInfo, Qt::Key_Escape, FrmAbout::cmdOK},
                         Case{FrmAbout::cmdOK, Qt::Key_Return, FrmAbout::cmdOK},
                         Case{FrmAbout::cmdSysInfo, Qt::Key_Return, FrmAbout::cmdSysInfo},
                         Case{FrmAbout::cmdSysInfo, Qt::Key_Enter, FrmAbout::cmdSysInfo}}) {
        pressed.clear();
        about.setFocus(c.focus);
        QTest::keyClick(QApplication::focusWidget(), c.key);
        EXPECT_EQ(pressed, std::vector<int>{c.presses}) << c.key << " on " << c.focus;
    }
    QWidget* next = about.control(FrmAbout::cmdOK)->nextInFocusChain();
    while (next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
    EXPECT_EQ(next, about.control(FrmAbout::cmdSysInfo)) << "OK, then System Info";

    auto* title = qobject_cast<QLabel*>(about.control(FrmAbout::lblTitle));
    EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(192, 0, 0));
    EXPECT_TRUE(title->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(title->text().startsWith("Orvanto  - By "));
    auto* contact = qobject_cast<QLabel*>(about.control(FrmAbout::Label1));
    EXPECT_EQ(contact->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QWidget* line = about.control(FrmAbout::Line1_0);
    EXPECT_EQ(line->palette().color(QPalette::Window), QColor(255, 255, 255));
    EXPECT_EQ(line->height(), 2);
}

TEST(QtSettingsKeys, EnterPressesOnlyTheFocusedButton) {
    std::vector<int> pressed;
    QtWindow settings(Setting::layout(), [&](int control) { pressed.push_back(control); });
    settings.show();
    QApplication::setActiveWindow(settings.widget());
    settings.setFocus(Setting::Text2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(pressed.empty()) << "no default or cancel button";
    settings.setFocus(Setting::Command2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(pressed, std::vector<int>{Setting::Command2});
}

}  // namespace
}  // namespace orvanto::qt

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanto"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
