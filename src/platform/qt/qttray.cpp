// SPDX-License-Identifier: MIT
#include "platform/qt/qttray.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QTimer>
#include <cstdio>

#include "platform/qt/qttoolkit.h"

namespace orvanto::qt {

namespace {

// Turns the activations of a QSystemTrayIcon into classic mouse codes and passes them to one
// handler as doubles. The first add() creates the icon, later ones update it, and remove()
// destroys it. Between the two this object also filters the application's events, because a right
// click reported while the button is still down is finished only by its release. The other clicks
// are passed on at once.
constexpr std::uint32_t kWmLButtonUp = 0x202;
constexpr std::uint32_t kWmLButtonDblClk = 0x203;
constexpr std::uint32_t kWmRButtonDown = 0x204;
constexpr std::uint32_t kWmMButtonUp = 0x208;

// The record's size in its classic 32-bit layout; Qt has no record of its own.
constexpr std::uint32_t kClassicRecordSize = 88;

}  // namespace

QtTray::QtTray() = default;
QtTray::~QtTray() = default;

std::uint32_t QtTray::recordSize() const {
    return kClassicRecordSize;
}

bool QtTray::add(const NotifyIconRecord& record) {
    // Later calls reuse the icon, so the signal and the event filter are installed once.
    if (!icon_) {
        icon_ = std::make_unique<QSystemTrayIcon>();
        connect(icon_.get(), &QSystemTrayIcon::activated, this, &QtTray::activated);
        QCoreApplication::instance()->installEventFilter(this);
    }
    if (record.hIcon == kAppIcon) {
        icon_->setIcon(QIcon(QStringLiteral(":/orvanto/orvanto.png")));
    }
    if ((record.uFlags & kNifTip) != 0) {
        // Each byte of the tip becomes one character, as Latin-1 has it.
        icon_->setToolTip(QString::fromLatin1(tipText(record)));
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        std::fputs(
            "Orvanto: no notification area is running yet; the icon appears as soon as one "
            "starts.\n",
            stderr);
    }
    // Qt docks the icon by itself whenever a tray host appears.
    icon_->show();
    return true;
}

bool QtTray::remove(const NotifyIconRecord&) {
    if (!icon_) {
        return false;
    }
    QCoreApplication::instance()->removeEventFilter(this);
    icon_->hide();
    icon_.reset();
    // Otherwise a right-button release after the next add() would be taken for the end of this old
    // click.
    awaitingRelease_ = false;
    return true;
}

void QtTray::setPointerMoveHandler(PointerMoveHandler handler) {
    handler_ = std::move(handler);
}

void QtTray::notify(std::uint32_t code) {
    // Without a handler the click is dropped.
    if (handler_) {
        handler_(static_cast<double>(code));
    }
}

void QtTray::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Context:
            // With no button held, no release will follow, so the handler gets the up code alone,
            // without a down code before it.
            if ((QGuiApplication::mouseButtons() & Qt::RightButton) != 0) {
                awaitingRelease_ = true;  // an XEmbed tray reports the press
                notify(kWmRButtonDown);
            } else {
                // Queued, so that the menu's own event loop does not run inside Qt's signal.
                QTimer::singleShot(0, this, [this] { notify(kWmRButtonUp); });
            }
            break;
        case QSystemTrayIcon::Trigger:
            notify(kWmLButtonUp);
            break;
        case QSystemTrayIcon::DoubleClick:
            notify(kWmLButtonDblClk);
            break;
        case QSystemTrayIcon::MiddleClick:
            notify(kWmMButtonUp);
            break;
        case QSystemTrayIcon::Unknown:
            break;
    }
}

bool QtTray::eventFilter(QObject* watched, QEvent* event) {
    // The type is tested before the cast, since other events are not QMouseEvents.
    if (awaitingRelease_ && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        awaitingRelease_ = false;
        // Queued as well, so the handler runs after the release has been delivered; the timer
        // drops the call if this object is destroyed first.
        QTimer::singleShot(0, this, [this] { notify(kWmRButtonUp); });
    }
    // The base class returns false, so the release still reaches its own target.
    return QObject::eventFilter(watched, event);
}

}  // namespace orvanto::qt
