// SPDX-License-Identifier: MIT
// The Qt backend's real widgets, on the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "platform/qt/qttoolkit.h"
#include "platform/qt/qttray.h"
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
        EXPECT_TRUE(menu->actions().size() == 4) << "hidden items stay in place";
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
        QtToolkit().messageBox("The <b>file</b> & more", c.title, c.style);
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

}  // namespace
}  // namespace orvanto::qt

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvanto"));
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
