// SPDX-License-Identifier: MIT
#include "qt/xembedicon.h"

#include <qpa/qplatformnativeinterface.h>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace orvanto::qt {

namespace {

// Qt's xcb platform gives a window of this name the tray's visual, asks the tray to dock it, and
// maps it once docked. The widget's window takes the widget's name with "Window" after it.
constexpr auto kDockedName = "QSystemTrayIconSys";
constexpr int kSide = 22;  // what trays expect before they size the icon

}  // namespace

XEmbedWindow::XEmbedWindow(const QIcon& icon, const QString& tip,
                           std::function<void(QPoint)> menuAsked)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint),
      icon_(icon),
      menuAsked_(std::move(menuAsked)) {
    setObjectName(QString::fromLatin1(kDockedName));  // before the native window is made
    setToolTip(tip);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_TranslucentBackground);
    setGeometry(0, 0, kSide, kSide);
    setMinimumSize(kSide, kSide);
}

void XEmbedWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) pressed_ = true;
}

void XEmbedWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    // A press within the double-click time of the last one is a press all the same: right-click,
    // Esc and a quick right-click open the menu again, as on Windows.
    mousePressEvent(event);
}

void XEmbedWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton || !pressed_) return;
    pressed_ = false;
    if (menuAsked_) menuAsked_(event->globalPosition().toPoint());
}

void XEmbedWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    icon_.paint(&painter, rect());
}

XEmbedIcon::XEmbedIcon(QIcon icon, QString tip, std::function<void(QPoint)> menuAsked)
    : icon_(std::move(icon)), tip_(std::move(tip)), menuAsked_(std::move(menuAsked)) {
    // The signal is the xcb platform's own, so it is named by its string; on other platforms
    // there is none, and no tray either.
    if (QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
        native != nullptr &&
        native->metaObject()->indexOfSignal("systemTrayWindowChanged(QScreen*)") >= 0) {
        connect(native, SIGNAL(systemTrayWindowChanged(QScreen*)), this,
                SLOT(trayChanged(QScreen*)));
    }
}

XEmbedIcon::~XEmbedIcon() = default;

bool XEmbedIcon::trayRunning() {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    QScreen* screen = QGuiApplication::primaryScreen();
    return native != nullptr && screen != nullptr &&
           native->nativeResourceForScreen(QByteArrayLiteral("traywindow"), screen) != nullptr;
}

void XEmbedIcon::show() {
    shown_ = true;
    if (!window_) dock();
}

void XEmbedIcon::hide() {
    shown_ = false;
    window_.reset();  // a tray may shrink only once the window is gone
}

void XEmbedIcon::trayChanged(QScreen*) {
    // The tray's window went, or another took the selection: the icon docks again from anew.
    window_.reset();
    if (shown_) dock();
}

void XEmbedIcon::dock() {
    if (!trayRunning()) return;
    window_ = std::make_unique<XEmbedWindow>(icon_, tip_, menuAsked_);
    window_->show();
}

}  // namespace orvanto::qt
