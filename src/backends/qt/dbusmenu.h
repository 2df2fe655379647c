// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <functional>
#include <vector>

#include "platform/toolkit.h"
#include "qt/dbustypes.h"

namespace orvanto::qt {

// A flat menu exported over DBusMenu (com.canonical.dbusmenu), for tray hosts that draw an
// item's menu themselves. Item i of the menu has the id i + 1; the root is 0. Hidden items are
// exported with "visible" false, so ids stay put from one menu to the next. Whatever a host asks,
// an answer holds each item at most once.
class DBusMenu final : public BusObject {
public:
    static constexpr const char* kPath = "/MenuBar";

    // `onChosen` gets the index of an item clicked in the host's menu, from the event loop,
    // after the host has had its answer.
    DBusMenu(QDBusConnection connection, std::function<void(int item)> onChosen);
    ~DBusMenu() override;

    // Exports at kPath; false when the path is taken.
    bool publish();
    // Takes the export back; the items stay, for the next publish().
    void withdraw();

    // The icon an item shows: the icon theme's name for it, or else its PNG bytes.
    struct Icon {
        QString themeName;
        QByteArray png;
    };

    // Replaces the items and tells the hosts that the layout changed. `icons`, where it has one
    // for an item, is the icon the item shows.
    void setItems(const std::vector<platform::MenuItem>& items,
                  const std::vector<Icon>& icons = {});

    QString introspect(const QString& path) const override;

private:
    QDBusMessage answer(std::size_t method, const QDBusMessage& call) override;
    QVariantMap properties() const override;
    bool known(int id) const { return id >= 0 && static_cast<std::size_t>(id) <= items_.size(); }
    QVariantMap itemProperties(int id) const;
    void choose(int id) const;
    QVariant layout(int parent, int depth) const;

    QDBusConnection connection_;
    std::function<void(int item)> onChosen_;
    mutable QMutex mutex_;  // items_ and revision_: hosts' calls may come on Qt's D-Bus thread
    std::vector<platform::MenuItem> items_;
    std::vector<Icon> icons_;
    unsigned revision_ = 1;
    bool published_ = false;
};

}  // namespace orvanto::qt
