// SPDX-License-Identifier: MIT
#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class QScreen;

namespace orvanto::qt {

// The icon's window on an XEmbed tray: the right button's press on it (or a second press that
// comes as a double-click) and then its release ask for the menu, at the point of the release.
// Qt reports no other clicks to us, so that the other buttons open nothing.
class XEmbedWindow final : public QWidget {
    Q_OBJECT
public:
    XEmbedWindow(const QIcon& icon, const QString& tip, std::function<void(QPoint)> menuAsked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon icon_;
    std::function<void(QPoint)> menuAsked_;
    bool pressed_ = false;  // the right button went down on the icon
};

// The XEmbed icon, docked whenever an XEmbed tray runs: on a tray that starts, or starts again,
// while it is shown, it docks there.
//
// WORKAROUND: Qt's QSystemTrayIcon first asks the session bus whether a StatusNotifierItem host
// runs, with blocking calls that wait up to 25 s each (Qt 6.4, QDBusMenuConnection), and a
// watcher that owns its name but never answers holds the event loop all that time. This icon
// makes the window Qt's xcb platform docks itself, by the name it docks, and asks the X server
// alone.
class XEmbedIcon final : public QObject {
    Q_OBJECT
public:
    XEmbedIcon(QIcon icon, QString tip, std::function<void(QPoint)> menuAsked);
    ~XEmbedIcon() override;
    XEmbedIcon(const XEmbedIcon&) = delete;
    XEmbedIcon& operator=(const XEmbedIcon&) = delete;

    void show();
    void hide();
    // Whether an XEmbed tray owns its selection on the primary screen now.
    static bool trayRunning();
    // The icon's window, while a tray holds it.
    XEmbedWindow* window() const { return window_.get(); }
    const QString& toolTip() const { return tip_; }
    const QIcon& icon() const { return icon_; }

private slots:
    void trayChanged(QScreen* screen);

private:
    void dock();

    QIcon icon_;
    QString tip_;
    std::function<void(QPoint)> menuAsked_;
    std::unique_ptr<XEmbedWindow> window_;
    bool shown_ = false;
};

}  // namespace orvanto::qt
