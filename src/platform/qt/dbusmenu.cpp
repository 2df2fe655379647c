// SPDX-License-Identifier: MIT
#include "platform/qt/dbusmenu.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaObject>
#include <QMutexLocker>

#include "platform/menutext.h"
#include "platform/qt/dbustypes.h"

namespace orvanto::qt {

namespace {

// Serves a flat menu over D-Bus, answering the messages for one object path by hand. setItems
// stores the items and icons under a mutex and raises a revision number; once publish has
// registered the object, it also signals the change, and a client can then fetch the new layout
// with GetLayout. handleMessage takes the same mutex and answers from that stored state. Ids on
// the bus are positions plus one, with 0 for the root, so a click on id 3 reaches the callback as
// item 2, queued to the program's own thread.
const QString kInterface = QStringLiteral("com.canonical.dbusmenu");

// The C++ type of each value decides its D-Bus signature: 3u goes out as "u", where a plain 3
// would go out as "i", and the empty QStringList still goes out as "as". They must agree with the
// types that introspect() declares.
QVariantMap menuProperties() {
    return {{QStringLiteral("Version"), QVariant::fromValue(3u)},
            {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
            {QStringLiteral("Status"), QStringLiteral("normal")},
            {QStringLiteral("IconThemePath"), QStringList()}};
}

}  // namespace

// Needs an id above 0, which callers check. The callback and the item number are copied into the
// queued call, so it does not touch this menu when it runs, even if the menu is gone by then.
void DBusMenu::choose(int id) const {
    // On the program's thread and after the answer: what the choice opens may run an event loop
    // of its own, and Qt may hand messages of a virtual object over on its D-Bus thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [chosen = onChosen_, item = id - 1] { chosen(item); },
        Qt::QueuedConnection);
}

DBusMenu::DBusMenu(QDBusConnection connection, std::function<void(int item)> onChosen)
    : connection_(std::move(connection)), onChosen_(std::move(onChosen)) {
    registerDBusTypes();
}

// Unregisters the path only if publish() succeeded; otherwise the path may belong to another
// object on this connection.
DBusMenu::~DBusMenu() {
    if (published_) connection_.unregisterObject(QString::fromLatin1(kPath));
}

// May be called again: after a success it just returns true, and after a failure it tries to
// register once more.
bool DBusMenu::publish() {
    if (!published_) {
        published_ = connection_.registerVirtualObject(QString::fromLatin1(kPath), this);
    }
    return published_;
}

void DBusMenu::setItems(const std::vector<platform::MenuItem>& items,
                        const std::vector<Icon>& icons) {
    unsigned revision = 0;
    {
        QMutexLocker lock(&mutex_);
        items_ = items;
        icons_ = icons;
        // The number is copied while the lock is held, so the signal below carries the revision of
        // this change even if another follows at once.
        revision = ++revision_;
    }
    // Before publication there is nothing to announce: the first GetLayout reads the current items
    // anyway.
    if (published_) {
        auto changed = QDBusMessage::createSignal(QString::fromLatin1(kPath), kInterface,
                                                  QStringLiteral("LayoutUpdated"));
        // Parent 0 says that the whole menu changed. The unsigned and the int give the signature
        // "ui" that the signal is declared with.
        changed << revision << 0;
        connection_.send(changed);
    }
}

// The caller holds the mutex and has checked the id: above the last item, at() throws. The root
// has no caption, just the mark that it holds a submenu.
QVariantMap DBusMenu::itemProperties(int id) const {
    if (id == 0) return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    const auto index = static_cast<std::size_t>(id - 1);
    const auto& item = items_.at(index);
    QVariantMap properties{{QStringLiteral("label"),
                            QString::fromStdString(platform::literalDBusMenuLabel(item.caption))},
                           {QStringLiteral("visible"), item.visible},
                           {QStringLiteral("enabled"), true}};
    // The icon list may be shorter than the item list; items beyond its end get no icon. A theme
    // name wins over PNG data, and an item with neither gets no icon property.
    if (index < icons_.size() && !icons_[index].themeName.isEmpty()) {
        properties.insert(QStringLiteral("icon-name"), icons_[index].themeName);
    } else if (index < icons_.size() && !icons_[index].png.isEmpty()) {
        properties.insert(QStringLiteral("icon-data"), icons_[index].png);
    }
    return properties;
}

// The menu has one level, so a depth of -1, 1 or 5 gives the same children under the root, and 0
// gives the root alone. An item asked for as parent comes back without children.
QVariant DBusMenu::layout(int parent, int depth) const {
    MenuLayoutNode node{parent, itemProperties(parent), {}};
    if (parent == 0 && depth != 0) {
        for (int id = 1; id <= static_cast<int>(items_.size()); ++id) {
            node.children.append({id, itemProperties(id), {}});
        }
    }
    return QVariant::fromValue(node);
}

bool DBusMenu::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // Held until the answer is sent, so the revision and the layout in one reply belong together.
    // A click is queued rather than run here, so a callback that calls setItems does not wait for
    // a lock its own caller holds.
    QMutexLocker lock(&mutex_);
    const auto args = message.arguments();
    const QString& member = message.member();
    // With three items, ids 0 to 3 are known; -1 and 4 are not. This check is what keeps
    // itemProperties() within the list.
    auto known = [this](int id) { return id >= 0 && id <= static_cast<int>(items_.size()); };
    auto reply = [&](const QVariantList& values) {
        connection.send(message.createReply(values));
        return true;
    };
    auto refuse = [&](const QString& why) {
        connection.send(message.createErrorReply(
            QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), why));
        return true;
    };

    // Property calls come first, since they bear another interface name and the next test would
    // turn them away.
    if (answerProperties(message, connection, menuProperties())) return true;
    // D-Bus lets a caller leave the interface out, so an empty one is matched by method name
    // alone.
    if (message.interface() != kInterface && !message.interface().isEmpty()) return false;

    if (member == QLatin1String("GetLayout") && args.size() == 3) {
        const int parent = args[0].toInt();
        if (!known(parent)) return refuse(QStringLiteral("No such item"));
        return reply({QVariant::fromValue(revision_), layout(parent, args[1].toInt())});
    }
    if (member == QLatin1String("GetGroupProperties") && args.size() == 2) {
        QList<MenuItemProperties> found;
        for (int id : qdbus_cast<QList<int>>(args[0])) {
            // Ids that are no longer in the menu are left out of the answer rather than failing
            // the whole group.
            if (known(id)) found.append({id, itemProperties(id)});
        }
        return reply({QVariant::fromValue(found)});
    }
    if (member == QLatin1String("GetProperty") && args.size() == 2) {
        const int id = args[0].toInt();
        // An unknown id gives an empty map, so it ends in the same refusal as an unknown property
        // name.
        const auto properties = known(id) ? itemProperties(id) : QVariantMap();
        if (!properties.contains(args[1].toString())) return refuse(QStringLiteral("No such one"));
        // The QDBusVariant wrapper makes the reply a "v", as declared; without it a label would go
        // out as a bare "s".
        return reply({QVariant::fromValue(QDBusVariant(properties[args[1].toString()]))});
    }
    if (member == QLatin1String("Event") && args.size() == 4) {
        const int id = args[0].toInt();
        if (!known(id)) return refuse(QStringLiteral("No such item"));
        // Events other than a click, and clicks on the root, are acknowledged and have no further
        // effect.
        if (args[1].toString() == QLatin1String("clicked") && id > 0) choose(id);
        return reply({});
    }
    if (member == QLatin1String("EventGroup") && args.size() == 1) {
        QList<int> unknown;
        // An array of structures arrives still marshalled, so it is taken apart here. The fields
        // must be read in the order of (isvu), including the data and the timestamp that are not
        // used, or the next read would be out of step.
        const auto events = args[0].value<QDBusArgument>();
        events.beginArray();
        while (!events.atEnd()) {
            int id = 0;
            QString event;
            QDBusVariant data;
            uint timestamp = 0;
            events.beginStructure();
            events >> id >> event >> data >> timestamp;
            events.endStructure();
            // One bad id does not stop the rest. With three items, clicks on 2, 0 and 9 choose
            // item 1, do nothing, and put 9 in the list of errors.
            if (!known(id)) {
                unknown.append(id);
            } else if (event == QLatin1String("clicked") && id > 0) {
                choose(id);
            }
        }
        events.endArray();
        return reply({QVariant::fromValue(unknown)});
    }
    if (member == QLatin1String("AboutToShow") && args.size() == 1) {
        return reply({false});  // the layout is always current
    }
    if (member == QLatin1String("AboutToShowGroup") && args.size() == 1) {
        return reply({QVariant::fromValue(QList<int>()), QVariant::fromValue(QList<int>())});
    }
    return false;
}

// Qt cannot derive this description, because handleMessage() answers by hand. A changed argument
// or reply there needs the same change here.
QString DBusMenu::introspect(const QString&) const {
    return QStringLiteral(R"xml(<interface name="com.canonical.dbusmenu">
  <property name="Version" type="u" access="read"/>
  <property name="TextDirection" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="IconThemePath" type="as" access="read"/>
  <method name="GetLayout">
    <arg type="i" name="parentId" direction="in"/>
    <arg type="i" name="recursionDepth" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="u" name="revision" direction="out"/>
    <arg type="(ia{sv}av)" name="layout" direction="out"/>
  </method>
  <method name="GetGroupProperties">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="as" name="propertyNames" direction="in"/>
    <arg type="a(ia{sv})" name="properties" direction="out"/>
  </method>
  <method name="GetProperty">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="name" direction="in"/>
    <arg type="v" name="value" direction="out"/>
  </method>
  <method name="Event">
    <arg type="i" name="id" direction="in"/>
    <arg type="s" name="eventId" direction="in"/>
    <arg type="v" name="data" direction="in"/>
    <arg type="u" name="timestamp" direction="in"/>
  </method>
  <method name="EventGroup">
    <arg type="a(isvu)" name="events" direction="in"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <method name="AboutToShow">
    <arg type="i" name="id" direction="in"/>
    <arg type="b" name="needUpdate" direction="out"/>
  </method>
  <method name="AboutToShowGroup">
    <arg type="ai" name="ids" direction="in"/>
    <arg type="ai" name="updatesNeeded" direction="out"/>
    <arg type="ai" name="idErrors" direction="out"/>
  </method>
  <signal name="ItemsPropertiesUpdated">
    <arg type="a(ia{sv})" name="updatedProps"/>
    <arg type="a(ias)" name="removedProps"/>
  </signal>
  <signal name="LayoutUpdated">
    <arg type="u" name="revision"/>
    <arg type="i" name="parent"/>
  </signal>
  <signal name="ItemActivationRequested">
    <arg type="i" name="id"/>
    <arg type="u" name="timestamp"/>
  </signal>
</interface>
)xml");
}

}  // namespace orvanto::qt
