// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "qt/dbusmenu.h"
#include "qt/dbustypes.h"

namespace orvanto::qt {

// The icon as a StatusNotifierItem on the session bus, with its menu over DBusMenu. It registers
// with the StatusNotifierWatcher whenever one is there: at start, when one appears later, and
// again after one restarts. Qt's own item cannot: Qt picks its tray path once, at the first
// icon, and never registers with a watcher that was not running then.
class StatusNotifierItem final : public BusObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void()> menuRequested;     // the host asked for the popup menu
        std::function<void(int item)> chosen;    // a choice in the exported menu
        std::function<void(bool present)> host;  // a host came or went
    };

    StatusNotifierItem(QDBusConnection connection, QString tip, Handlers handlers);
    ~StatusNotifierItem() override;

    // Puts the item on the bus and registers it with the watcher whenever one is there, now and
    // from then on, without waiting on the bus; on a bus without a watcher, nothing is exported
    // until one comes. Whether a host shows items comes later, through the host handler: once
    // the watcher answered (false when none answers, or the item's objects could not be
    // exported, or the bus refused the item's name), and again whenever a host comes or goes.
    void show();
    // Takes the item off the bus; hosts drop it.
    void hide();

    DBusMenu& menu() { return menu_; }
    QString serviceName() const { return serviceName_; }

    QString introspect(const QString& path) const override;

private slots:
    void hostsChanged();

private:
    void watcherChanged(const QString& newOwner);
    // Exports the item's objects, asks for its name and registers it with the watcher. Where the
    // objects cannot be exported, the item is refused, and the answer is false.
    bool putOnBus();
    void refuse();  // takes the item off the bus, and says no host shows it
    void requestName();
    void registerWithWatcher();
    void askForHost();
    QDBusMessage answer(std::size_t method, const QDBusMessage& call) override;
    QVariantMap properties() const override;
    void requestMenu() const;

    QDBusConnection connection_;
    QString tip_;
    Handlers handlers_;
    QString serviceName_;
    DBusMenu menu_;
    const QList<IconPixmap>& pixmaps() const;
    mutable QList<IconPixmap> pixmaps_;  // the icon at each size, once a host asked
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    bool shown_ = false;
    bool onBus_ = false;     // its objects exported and its name asked for
    bool asking_ = false;    // a question to the watcher is out
    bool askAgain_ = false;  // and hosts changed since it was asked
};

}  // namespace orvanto::qt
