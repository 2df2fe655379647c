// SPDX-License-Identifier: MIT
// The least a Qt 6 tray program does: one icon drawn in memory and a menu opened when the right
// button is released over it. The yardstick for the Linux program's start, memory and menu; its
// menu holds the items Orvanto's does with the one entry of the benchmark's store, so that the
// two menus draw the same.
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace {

// Opens the menu on the right button's release over the icon's own window.
class ReleaseOpens final : public QObject {
public:
    explicit ReleaseOpens(QMenu& menu) : menu_(menu) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
            watched->inherits("QSystemTrayIconSys")) {
            menu_.popup(QCursor::pos());
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMenu& menu_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QPixmap pixels(16, 16);
    pixels.fill(Qt::darkCyan);
    QSystemTrayIcon icon{QIcon(pixels)};
    QMenu menu;
    for (const char* item : {"Helper", "Settings", "About...", "Exit"}) {
        menu.addAction(QString::fromLatin1(item));
    }
    ReleaseOpens opener(menu);
    app.installEventFilter(&opener);
    icon.setToolTip(QStringLiteral("Minimal"));
    icon.show();
    return QApplication::exec();
}
