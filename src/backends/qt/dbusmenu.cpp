// SPDX-License-Identifier: MIT
#include "qt/dbusmenu.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaObject>
#include <QMutexLocker>

#include "platform/menutext.h"
#include "qt/dbustypes.h"

namespace orvanto::qt {

namespace {

// Serves a flat menu over D-Bus, as a root with id 0 whose children are the items, with id 1
// standing for item 0. setItems() replaces the contents and announces a new revision, and hosts
// then call back through answer(), which builds its replies from layout() and itemProperties().
// The mutex guards the items, icons and revision between the two. A click goes from answer() to
// choose(), which queues the callback on the application's thread. Nothing is reachable on the bus
// before publish() succeeds, nor after withdraw().
const QString kInterface = QStringLiteral("com.canonical.dbusmenu");

// The methods, in the order of kMethods.
enum MenuMethod : std::size_t {
    kGetLayout,
    kGetGroupProperties,
    kGetProperty,
    kEvent,
    kEventGroup,
    kAboutToShow,
    kAboutToShowGroup,
};
// The most ids, and events, that one call may name. The menu has 57 ids at most, and a host asks
// for a few at a time; these many take the event loop about 20 ms to read, where the largest
// array a message can hold, 16 million ids, took 650 ms.
constexpr std::size_t kMaxIds = std::size_t{1} << 19;
// This is 65536, an eighth of kMaxIds; each event is a structure of four values, so it takes more
// reading than a bare id.
constexpr std::size_t kMaxEvents = std::size_t{1} << 16;

// A method's position here is the number that answer() switches on. The cases there read arguments
// by position without checking count or type, so a changed signature needs its case changed with
// it.
constexpr BusObject::Method kMethods[] = {
    {QLatin1String("GetLayout"), QLatin1String("iias")},
    {QLatin1String("GetGroupProperties"), QLatin1String("aias")},
    {QLatin1String("GetProperty"), QLatin1String("is")},
    {QLatin1String("Event"), QLatin1String("isvu")},
    {QLatin1String("EventGroup"), QLatin1String("a(isvu)")},
    {QLatin1String("AboutToShow"), QLatin1String("i")},
    {QLatin1String("AboutToShowGroup"), QLatin1String("ai")},
};

}  // namespace

// Turns a menu id back into an item index, so id 3 reports item 2; callers must pass an id above
// 0. The lambda holds its own copy of the callback and never touches this object, which may be
// gone by the time the queued call runs.
void DBusMenu::choose(int id) const {
    // On the program's thread and after the answer: what the choice opens may run an event loop
    // of its own, and Qt may hand messages of a virtual object over on its D-Bus thread.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [chosen = onChosen_, item = id - 1] { chosen(item); },
        Qt::QueuedConnection);
}

DBusMenu::DBusMenu(QDBusConnection connection, std::function<void(int item)> onChosen)
    : BusObject(kInterface, kMethods),
      connection_(std::move(connection)),
      onChosen_(std::move(onChosen)) {
    registerDBusTypes();
}

// Unregisters while the members that answer() reads still exist.
DBusMenu::~DBusMenu() {
    withdraw();
}

// May be called repeatedly: the flag is cleared, so a second call does nothing, and setItems()
// stops sending signals until the menu is published again.
void DBusMenu::withdraw() {
    if (published_) connection_.unregisterObject(QString::fromLatin1(kPath));
    published_ = false;
}

// Registers at most once while published. A failed registration leaves the flag false, so a later
// call tries again.
bool DBusMenu::publish() {
    if (!published_) {
        published_ = connection_.registerVirtualObject(QString::fromLatin1(kPath), this);
    }
    return published_;
}

void DBusMenu::setItems(const std::vector<platform::MenuItem>& items,
                        const std::vector<Icon>& icons) {
    // Keeps the new revision for the signal, which is sent after the lock is released.
    unsigned revision = 0;
    {
        QMutexLocker lock(&mutex_);
        items_ = items;
        icons_ = icons;
        // Raised under the same lock as the new items, so a GetLayout reply never pairs one
        // revision with another's contents.
        revision = ++revision_;
    }
    if (published_) {
        auto changed = QDBusMessage::createSignal(QString::fromLatin1(kPath), kInterface,
                                                  QStringLiteral("LayoutUpdated"));
        // The 0 is the parent whose layout changed: the root, hence the whole menu.
        changed << revision << 0;
        connection_.send(changed);
    }
}

// Takes no lock itself: answer() already holds the mutex. The id must be known, because at()
// throws for one past the last item.
QVariantMap DBusMenu::itemProperties(int id) const {
    if (id == 0) return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    const auto index = static_cast<std::size_t>(id - 1);
    const auto& item = items_.at(index);
    QVariantMap properties{{QStringLiteral("label"),
                            QString::fromStdString(platform::literalDBusMenuLabel(item.caption))},
                           {QStringLiteral("visible"), item.visible},
                           {QStringLiteral("enabled"), true}};
    // The icon list may be shorter than the item list, so the index is checked first. A theme name
    // wins over PNG data, and an item with neither gets no icon property.
    if (index < icons_.size() && !icons_[index].themeName.isEmpty()) {
        properties.insert(QStringLiteral("icon-name"), icons_[index].themeName);
    } else if (index < icons_.size() && !icons_[index].png.isEmpty()) {
        properties.insert(QStringLiteral("icon-data"), icons_[index].png);
    }
    return properties;
}

// Only the root has children, and they have none of their own, so a depth of 1 and the unlimited
// -1 give the same tree. Depth 0 returns the root alone. Invisible items are listed too, with
// their visible property false.
QVariant DBusMenu::layout(int parent, int depth) const {
    MenuLayoutNode node{parent, itemProperties(parent), {}};
    if (parent == 0 && depth != 0) {
        for (int id = 1; id <= static_cast<int>(items_.size()); ++id) {
            node.children.append({id, itemProperties(id), {}});
        }
    }
    return QVariant::fromValue(node);
}

QVariantMap DBusMenu::properties() const {
    // The value must be unsigned, as the introspection data declares type u; a plain 3 would go
    // out as a signed integer.
    return {{QStringLiteral("Version"), QVariant::fromValue(3u)},
            {QStringLiteral("TextDirection"), QStringLiteral("ltr")},
            {QStringLiteral("Status"), QStringLiteral("normal")},
            {QStringLiteral("IconThemePath"), QStringList()}};
}

// Holds the mutex for the whole call, so a reply describes one state of the menu. The chosen
// callback is only queued here and does not run under this lock.
QDBusMessage DBusMenu::answer(std::size_t method, const QDBusMessage& call) {
    QMutexLocker lock(&mutex_);
    const auto args = call.arguments();
    const auto noSuchItem = [&] { return invalidArgs(call, QStringLiteral("No such item")); };
    // Reads an array of ids or of events one element at a time, and at most `limit` of them:
    // false when it holds more.
    const auto eachElement = [](const QVariant& array, std::size_t limit, const auto& take) {
        // The array arrives still encoded, so reading can stop at the limit without decoding the
        // rest. Constness matters: it selects the reading overloads of QDBusArgument, where the
        // non-const endArray() and beginStructure() are for writing.
        const auto elements = array.value<QDBusArgument>();
        elements.beginArray();
        for (std::size_t read = 0; !elements.atEnd(); ++read) {
            // The end is tested first, so exactly `limit` elements pass. With a limit of 2, a
            // third element returns false after two were already taken, so callers must discard
            // what they gathered.
            if (read == limit) return false;
            take(elements);
        }
        elements.endArray();
        return true;
    };
    const auto tooMany = [&] { return invalidArgs(call, QStringLiteral("Too many ids")); };

    switch (method) {
        case kGetLayout: {
            const int parent = args[0].toInt();
            if (!known(parent)) return noSuchItem();
            return call.createReply(
                {QVariant::fromValue(revision_), layout(parent, args[1].toInt())});
        }
        case kGetGroupProperties: {
            // Each item once, however often it is asked for: the answer stays as small as the menu.
            std::vector<bool> answered(items_.size() + 1);
            QList<MenuItemProperties> found;
            const bool read = eachElement(args[0], kMaxIds, [&](const QDBusArgument& ids) {
                int id = 0;
                ids >> id;
                // known() has to come first, as it keeps the index within `answered`, whose extra
                // slot is for the root. With 3 items, ids 2, 9, 2 yield a single entry, for 2; the
                // unknown 9 is skipped without an error.
                if (known(id) && !answered[static_cast<std::size_t>(id)]) {
                    answered[static_cast<std::size_t>(id)] = true;
                    found.append({id, itemProperties(id)});
                }
            });
            if (!read) return tooMany();
            return call.createReply(QVariant::fromValue(found));
        }
        case kGetProperty: {
            const int id = args[0].toInt();
            if (!known(id)) return noSuchItem();
            const auto properties = itemProperties(id);
            const auto property = properties.constFind(args[1].toString());
            if (property == properties.constEnd()) {
                return invalidArgs(call, QStringLiteral("No such property"));
            }
            // Wrapped in QDBusVariant so that the reply has the declared type v, not the bare type
            // of the property.
            return call.createReply(QVariant::fromValue(QDBusVariant(*property)));
        }
        case kEvent: {
            const int id = args[0].toInt();
            if (!known(id)) return noSuchItem();
            // Other events, and a click on the root, are acknowledged with an empty reply and have
            // no effect.
            if (args[1].toString() == QLatin1String("clicked") && id > 0) choose(id);
            return call.createReply();
        }
        case kEventGroup: {
            QList<int> unknown;
            // Clicks are gathered first and acted on only once the whole array has been read
            // within the limit.
            std::vector<int> clicked;
            const bool read = eachElement(args[0], kMaxEvents, [&](const QDBusArgument& events) {
                int id = 0;
                QString event;
                QDBusVariant data;
                uint timestamp = 0;
                events.beginStructure();
                // All four fields are read in the order of the signature isvu, though only the id
                // and the event name are used.
                events >> id >> event >> data >> timestamp;
                events.endStructure();
                if (!known(id)) {
                    unknown.append(id);
                } else if (event == QLatin1String("clicked") && id > 0) {
                    clicked.push_back(id);
                }
            });
            if (!read) return tooMany();  // and chooses nothing
            // Keeps the order and repeats of the clicks. Clicks on ids 2 and 99 in a menu of 3
            // items choose item 1 and report 99 as unknown.
            for (int id : clicked) choose(id);
            return call.createReply(QVariant::fromValue(unknown));
        }
        case kAboutToShow:
            if (!known(args[0].toInt())) return noSuchItem();
            return call.createReply(false);  // the layout is always current
        case kAboutToShowGroup: {
            QList<int> unknown;
            const bool read = eachElement(args[0], kMaxIds, [&](const QDBusArgument& ids) {
                int id = 0;
                ids >> id;
                if (!known(id)) unknown.append(id);
            });
            if (!read) return tooMany();
            // The first list, of menus needing an update, is always empty, matching the false of
            // AboutToShow.
            return call.createReply(
                {QVariant::fromValue(QList<int>()), QVariant::fromValue(unknown)});
        }
        default:
            return {};
    }
}

// Must agree with kMethods and properties(): the "in" types of a method, joined, form its
// signature there, as i, s, v, u give Event's isvu.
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
