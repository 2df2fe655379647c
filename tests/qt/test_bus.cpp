// SPDX-License-Identifier: MIT
// The status notifier item and its menu on a private session bus, called as hosts and strangers
// call them: each method with good arguments, with ids the menu does not have and with arguments
// of other types, against the answer it must get and what the call may start.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QtTest/QTest>
#include <functional>
#include <memory>
#include <vector>

#include "qt/dbusmenu.h"
#include "qt/dbustypes.h"
#include "qt/statusnotifieritem.h"
#include "support/busevents.h"

namespace orvanto::qt {
namespace {

using test::Event;
using test::ShortEvent;
using test::WideEvent;

const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// The menu's path is read from DBusMenu, while the item's path and the interface names are spelled
// out, so a change of one of those in the program shows up as failing cases.
const QString kMenuPath = QString::fromLatin1(DBusMenu::kPath);
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kInvalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString kUnknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");

// A dbus-daemon of the tests' own, for the whole program.
class PrivateBus {
public:
    // Starts the daemon and reads its address from its standard output. A failed or silent start
    // leaves address_ empty, which both fixtures check first in SetUp. With --nofork the daemon
    // stays the process that QProcess started, so the destructor's kill reaches it.
    PrivateBus() {
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(5000)) {
            // The address may arrive in pieces, so this waits until a whole line is there. It
            // gives up when nothing new comes for five seconds or the daemon exits; readLine then
            // returns whatever there is, perhaps nothing.
            while (!daemon_.canReadLine() && daemon_.waitForReadyRead(5000)) {
            }
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        daemon_.kill();
        // Waiting after the kill reaps the daemon, so that QProcess is not destroyed while its
        // process still runs.
        daemon_.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& address() const { return address_; }

private:
    QProcess daemon_;
    QString address_;
};

// The static is made by the first call, which comes from a fixture's SetUp, after main has made
// the QCoreApplication. Later tests share the same daemon, so names left on the bus by one test
// would be seen by the next.
PrivateBus& privateBus() {
    static PrivateBus bus;
    return bus;
}

// Wraps a value so that it travels as a D-Bus variant. In an argument list a bare 0 is sent with
// the signature "i", while variant(0) is sent as "v" holding an "i".
QVariant variant(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

// The LayoutUpdated signals a host receives.
class LayoutUpdates : public QObject {
    Q_OBJECT
public:
    std::vector<std::pair<uint, int>> updates;
signals:
    void seen();
public slots:
    void layoutUpdated(uint revision, int parent) {
        updates.emplace_back(revision, parent);
        // Emitted after the pair is stored, so a loop that quits on seen() finds the update in the
        // list.
        emit seen();
    }
};

// A StatusNotifierWatcher that says what `hostRegistered` holds when asked, and notes the items
// that registered with it.
class FakeWatcher final : public QDBusVirtualObject {
public:
    // Read at the moment a question comes in, so a test changes the watcher's answer by setting
    // this before it causes the next question.
    bool hostRegistered = false;
    bool answersGet = true;  // false: a watcher too busy to answer in time
    // Holds the first argument of each registration, in order and with repeats. Tests compare the
    // whole list, so an item that registered twice would fail them.
    QStringList items;

    // Returning true tells QtDBus that the message is dealt with, and false leaves it to QtDBus.
    // The property name in a Get is not looked at: whichever one is asked for, the answer is
    // hostRegistered.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("Get")) {
            // When answersGet is false the message still counts as handled. No reply and no error
            // goes out, so the caller's question runs into its own timeout.
            if (answersGet) connection.send(message.createReply(variant(hostRegistered)));
        } else if (message.member() == QLatin1String("RegisterStatusNotifierItem")) {
            items.append(message.arguments().value(0).toString());
            connection.send(message.createReply());
        } else {
            return false;
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

// The two objects on one connection, as the program puts them on the bus, and a host on another,
// which is the watcher too: the item goes on the bus only once a watcher is there.
class BusObjects : public testing::Test {
protected:
    // The order matters: the D-Bus types come before any message that carries them, and the
    // watcher before the item, which needs one to go on the bus. A failed ASSERT here skips the
    // test body, but TearDown still runs.
    void SetUp() override {
        registerDBusTypes();
        test::registerBusEvents();
        ASSERT_FALSE(privateBus().address().isEmpty()) << "dbus-daemon did not start";
        // QtDBus keeps connections by name, so each test takes new names, "orvanto-1" and "host-1"
        // for the first, and cannot be handed the connection of an earlier test.
        static int connections = 0;
        ownName_ = QStringLiteral("orvanto-%1").arg(++connections);
        hostName_ = QStringLiteral("host-%1").arg(connections);
        own_ = QDBusConnection::connectToBus(privateBus().address(), ownName_);
        host_ = QDBusConnection::connectToBus(privateBus().address(), hostName_);
        ASSERT_TRUE(own_.isConnected() && host_.isConnected());
        // The object is registered before the service name, so whoever calls the watcher as soon
        // as its name appears finds something at the path.
        ASSERT_TRUE(host_.registerVirtualObject(kWatcherPath, &watcher_));
        ASSERT_TRUE(host_.registerService(kWatcherService));
        item_ = std::make_unique<StatusNotifierItem>(
            own_, QStringLiteral("Orvanto"),
            StatusNotifierItem::Handlers{[this] { ++menuRequests_; },
                                         [this](int item) { chosen_.push_back(item); },
                                         [this](bool) { answered_ = true; }});
        // The entries get the ids 1 to 3 below the root, which is 0. What the chosen handler
        // receives counts from zero, so a click on id 2 is expected as 1 in chosen_. The third
        // entry is there for its "visible" property, which comes back false.
        item_->menu().setItems({{"First", true, ""}, {"Second", true, ""}, {"", false, ""}});
        item_->show();
        // The item asks for its name without waiting; once it heard whether a host shows it, the
        // bus has given it the name, which the host's calls are sent to.
        ASSERT_TRUE(QTest::qWaitFor([this] { return answered_; }, 5000)) << "no answer came";
        ASSERT_TRUE(host_.interface()->isServiceRegistered(item_->serviceName()));
    }

    void TearDown() override {
        // SetUp may have stopped before it made the item, in which case there is no name to wait
        // for.
        if (item_) {
            // Copied first, because the wait below still needs the name when the item is gone.
            const QString name = item_->serviceName();
            item_.reset();
            // The next test's item takes the same name: it must have left the bus.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !host_.interface()->isServiceRegistered(name); }, 2000));
        }
        // The fixture's QDBusConnection members keep the connections open until the fixture itself
        // is destroyed, so the watcher's name is given up here explicitly.
        host_.unregisterService(kWatcherService);
        QDBusConnection::disconnectFromBus(ownName_);
        QDBusConnection::disconnectFromBus(hostName_);
    }

    // Calls the item's `member` as a host would and waits for the answer; what the call
    // chose or requested has happened by then.
    QDBusMessage call(const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments) {
        auto message =
            QDBusMessage::createMethodCall(item_->serviceName(), path, interface, member);
        message.setArguments(arguments);
        // The item answers from the event loop of this same thread. A call that simply blocked
        // would keep it from answering, so the call is sent asynchronously and a loop runs until
        // the answer or the ten-second timeout.
        const QDBusPendingCall pending = host_.asyncCall(message, 10000);
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        // If the answer is already there the loop is not entered, since it would have nothing left
        // to wait for.
        if (!pending.isFinished()) loop.exec();
        // Lets events that the call left queued run before the caller looks at chosen_ and
        // menuRequests_.
        QCoreApplication::processEvents();
        // After a timeout or a refusal this is an error message and not a reply, so callers check
        // type() or errorName() before they read arguments.
        return pending.reply();
    }
    QDBusMessage callMenu(const QString& member, const QVariantList& arguments) {
        return call(kMenuPath, kMenuInterface, member, arguments);
    }

    QString ownName_;
    QString hostName_;
    // QDBusConnection has no default constructor, so both members need a name here; SetUp assigns
    // the real connections.
    QDBusConnection own_{QString()};
    QDBusConnection host_{QString()};
    FakeWatcher watcher_;
    // The handlers write to members declared below this one, which C++ destroys before it.
    // TearDown therefore resets the item while those members still exist.
    std::unique_ptr<StatusNotifierItem> item_;
    // Set by either answer. The watcher's hostRegistered stays false in this fixture's tests, so
    // here it is the answer "no host" that ends the wait in SetUp.
    bool answered_ = false;
    int menuRequests_ = 0;
    std::vector<int> chosen_;
};

// The ids of the (ia{sv}) structures in an a(ia{sv}) reply.
std::vector<int> idsOf(const QDBusMessage& reply) {
    std::vector<int> ids;
    // Keeps the order of the reply, which the tests compare. at(0) requires an argument to be
    // there, so callers first make sure that the message is a reply.
    for (const auto& item : qdbus_cast<QList<MenuItemProperties>>(reply.arguments().at(0))) {
        ids.push_back(item.id);
    }
    return ids;
}

// One call and its expected outcome, filled in by position, so the order of the fields is part of
// the table below. Fields left out expect the least: a case that ends after its arguments expects
// an empty reply, and one that ends after its error expects that nothing was chosen and no menu
// was asked for.
struct Case {
    const char* what;
    QString path;
    QString interface;
    QString member;
    QVariantList arguments;
    QString error{};                                    // the error's name; empty for a reply
    QString replySignature{};                           // a reply's signature
    std::vector<int> chosen{};                          // the items the call chose
    int menuRequests = 0;                               // how often it asked for the menu
    std::function<void(const QDBusMessage&)> expect{};  // what else the reply holds
};

// Sends each case through call() on one shared item. No case changes the menu, so the cases do not
// depend on their order, and a failed one does not stop those after it.
TEST_F(BusObjects, EveryMethodAnswersGoodArgumentsAndRefusesOthers) {
    const QVariant clicked = QStringLiteral("clicked");
    // The data argument of Event has the type "v", hence the wrapping; a bare 0 would make the
    // signature "isiu" and the call would be refused for that.
    const QVariant data = variant(0);
    const QString props = kPropertiesInterface;
    // Makes a check for a GetProperty reply: its one argument is a variant, which has to be
    // unwrapped before the label can be read. The closure keeps just the pointer, so labels must
    // be string literals.
    const auto labelIs = [](const char* label) {
        return [label](const QDBusMessage& reply) {
            EXPECT_EQ(reply.arguments().at(0).value<QDBusVariant>().variant().toString(),
                      QString::fromLatin1(label));
        };
    };
    // Makes a check of the list of unknown ids in a reply. The list is argument 0 of an EventGroup
    // reply ("ai") but argument 1 of an AboutToShowGroup reply ("aiai"), where the ids that need
    // an update come first.
    const auto idErrors = [](std::vector<int> ids, int at = 0) {
        return [ids, at](const QDBusMessage& reply) {
            const auto got = qdbus_cast<QList<int>>(reply.arguments().at(at));
            EXPECT_EQ(std::vector<int>(got.begin(), got.end()), ids);
        };
    };
    // The C++ type of each argument decides its D-Bus type: 0 is "i", 0u is "u", 2.9 is "d", true
    // is "b" and a qlonglong is "x", so losing a suffix changes the case. The number 4294967298 is
    // 2^32 + 2: cut to 32 bits it would be 2, a real item, so code that narrowed it would choose
    // "Second" instead of refusing.
    const std::vector<Case> cases = {
        // GetLayout (iias)
        {"the whole layout",
         kMenuPath,
         kMenuInterface,
         "GetLayout",
         {0, -1, QStringList()},
         {},
         "u(ia{sv}av)",
         {},
         0,
         [](const QDBusMessage& reply) {
             // Argument 0 is the revision and the layout is argument 1. The ASSERT leaves just
             // this lambda when it fails, which keeps the indexing below within the list while the
             // table goes on.
             const auto root = qdbus_cast<MenuLayoutNode>(reply.arguments().at(1));
             ASSERT_EQ(root.children.size(), 3);
             EXPECT_EQ(root.children[0].properties.value("label").toString(), "First");
             // The hidden entry is still part of the layout and is marked as not visible, which is
             // why three children are expected.
             EXPECT_FALSE(root.children[2].properties.value("visible").toBool());
         }},
        {"one item's layout",
         kMenuPath,
         kMenuInterface,
         "GetLayout",
         {2, -1, QStringList()},
         {},
         "u(ia{sv}av)",
         {},
         0,
         [](const QDBusMessage& reply) {
             // Asked for an item as the parent, GetLayout gives that item itself as the top node,
             // here with no children.
             const auto node = qdbus_cast<MenuLayoutNode>(reply.arguments().at(1));
             EXPECT_EQ(node.id, 2);
             EXPECT_EQ(node.properties.value("label").toString(), "Second");
             EXPECT_TRUE(node.children.isEmpty());
         }},
        {"an unknown parent",
         kMenuPath,
         kMenuInterface,
         "GetLayout",
         {4, -1, QStringList()},
         kInvalidArgs},
        {"a negative parent",
         kMenuPath,
         kMenuInterface,
         "GetLayout",
         {-1, -1, QStringList()},
         kInvalidArgs},
        {"a parent as a string",
         kMenuPath,
         kMenuInterface,
         "GetLayout",
         {QStringLiteral("0"), -1, QStringList()},
         kInvalidArgs},
        {"no property names", kMenuPath, kMenuInterface, "GetLayout", {0, -1}, kInvalidArgs},
        // GetGroupProperties (aias)
        {"known and unknown ids",
         kMenuPath,
         kMenuInterface,
         "GetGroupProperties",
         {QVariant::fromValue(QList<int>{2, 9, -4, 1, 2147483647, 0}), QStringList()},
         {},
         "a(ia{sv})",
         {},
         0,
         [](const QDBusMessage& reply) {
             // Asked for 2, 9, -4, 1, 2147483647 and 0, the menu skips the three ids it does not
             // have without an error and keeps the order of the request. The root counts as a
             // known id.
             EXPECT_EQ(idsOf(reply), (std::vector<int>{2, 1, 0}));
         }},
        {"ids as strings",
         kMenuPath,
         kMenuInterface,
         "GetGroupProperties",
         {QStringList{"1", "2"}, QStringList()},
         kInvalidArgs},
        {"ids as 64-bit numbers",
         kMenuPath,
         kMenuInterface,
         "GetGroupProperties",
         {QVariant::fromValue(QList<qlonglong>{1, 4294967298}), QStringList()},
         kInvalidArgs},
        // GetProperty (is)
        {"an item's label",
         kMenuPath,
         kMenuInterface,
         "GetProperty",
         {1, QStringLiteral("label")},
         {},
         "v",
         {},
         0,
         labelIs("First")},
        {"an unknown item's label",
         kMenuPath,
         kMenuInterface,
         "GetProperty",
         {7, QStringLiteral("label")},
         kInvalidArgs},
        {"an unknown property",
         kMenuPath,
         kMenuInterface,
         "GetProperty",
         {1, QStringLiteral("colour")},
         kInvalidArgs},
        {"an id as a double",
         kMenuPath,
         kMenuInterface,
         "GetProperty",
         {1.0, QStringLiteral("label")},
         kInvalidArgs},
        // Event (isvu): only an item's "clicked" chooses it.
        {"a click", kMenuPath, kMenuInterface, "Event", {2, clicked, data, 0u}, {}, "", {1}},
        {"a click on the root", kMenuPath, kMenuInterface, "Event", {0, clicked, data, 0u}, {}, ""},
        {"a hover",
         kMenuPath,
         kMenuInterface,
         "Event",
         {1, QStringLiteral("hovered"), data, 0u},
         {},
         ""},
        {"a click on an unknown id",
         kMenuPath,
         kMenuInterface,
         "Event",
         {4, clicked, data, 0u},
         kInvalidArgs},
        {"a click on a negative id",
         kMenuPath,
         kMenuInterface,
         "Event",
         {-2147483647 - 1, clicked, data, 0u},
         kInvalidArgs},
        {"a click on a huge id",
         kMenuPath,
         kMenuInterface,
         "Event",
         {2147483647, clicked, data, 0u},
         kInvalidArgs},
        {"the id \"2\"",
         kMenuPath,
         kMenuInterface,
         "Event",
         {QStringLiteral("2"), clicked, data, 0u},
         kInvalidArgs},
        {"the id 2.9", kMenuPath, kMenuInterface, "Event", {2.9, clicked, data, 0u}, kInvalidArgs},
        {"the id 2^32 + 2",
         kMenuPath,
         kMenuInterface,
         "Event",
         {qlonglong(4294967298), clicked, data, 0u},
         kInvalidArgs},
        {"the id true",
         kMenuPath,
         kMenuInterface,
         "Event",
         {true, clicked, data, 0u},
         kInvalidArgs},
        {"the id 2 unsigned",
         kMenuPath,
         kMenuInterface,
         "Event",
         {2u, clicked, data, 0u},
         kInvalidArgs},
        {"no timestamp", kMenuPath, kMenuInterface, "Event", {2, clicked, data}, kInvalidArgs},
        {"an argument too many",
         kMenuPath,
         kMenuInterface,
         "Event",
         {2, clicked, data, 0u, 0u},
         kInvalidArgs},
        // EventGroup (a(isvu))
        {"a group with unknown ids",
         kMenuPath,
         kMenuInterface,
         "EventGroup",
         {QVariant::fromValue(
             QList<Event>{{1, "clicked"}, {9, "clicked"}, {-1, "clicked"}, {2, "hovered"}})},
         {},
         "ai",
         {0},
         0,
         idErrors({9, -1})},
        {"an empty group",
         kMenuPath,
         kMenuInterface,
         "EventGroup",
         {QVariant::fromValue(QList<Event>())},
         {},
         "ai",
         {},
         0,
         idErrors({})},
        {"a group of (is)",
         kMenuPath,
         kMenuInterface,
         "EventGroup",
         {QVariant::fromValue(QList<ShortEvent>{{1, "clicked"}})},
         kInvalidArgs},
        {"a group of (xsvu)",
         kMenuPath,
         kMenuInterface,
         "EventGroup",
         {QVariant::fromValue(QList<WideEvent>{{4294967298, "clicked"}})},
         kInvalidArgs},
        {"one event, not a group",
         kMenuPath,
         kMenuInterface,
         "EventGroup",
         {1, clicked, data, 0u},
         kInvalidArgs},
        // AboutToShow (i) and AboutToShowGroup (ai)
        {"about to show the root",
         kMenuPath,
         kMenuInterface,
         "AboutToShow",
         {0},
         {},
         "b",
         {},
         0,
         [](const QDBusMessage& reply) { EXPECT_FALSE(reply.arguments().at(0).toBool()); }},
        {"about to show an unknown id",
         kMenuPath,
         kMenuInterface,
         "AboutToShow",
         {4},
         kInvalidArgs},
        {"about to show a string",
         kMenuPath,
         kMenuInterface,
         "AboutToShow",
         {QStringLiteral("0")},
         kInvalidArgs},
        {"about to show a group",
         kMenuPath,
         kMenuInterface,
         "AboutToShowGroup",
         {QVariant::fromValue(QList<int>{0, 1, 4, -7})},
         {},
         "aiai",
         {},
         0,
         idErrors({4, -7}, 1)},
        {"about to show a group of one",
         kMenuPath,
         kMenuInterface,
         "AboutToShowGroup",
         {0},
         kInvalidArgs},
        // The menu's properties
        {"the menu's version",
         kMenuPath,
         props,
         "Get",
         {kMenuInterface, QStringLiteral("Version")},
         {},
         "v",
         {},
         0,
         [](const QDBusMessage& reply) {
             EXPECT_EQ(reply.arguments().at(0).value<QDBusVariant>().variant().toUInt(), 3u);
         }},
        {"all the menu's properties",
         kMenuPath,
         props,
         "GetAll",
         {kMenuInterface},
         {},
         "a{sv}",
         {},
         0,
         [](const QDBusMessage& reply) {
             const auto all = qdbus_cast<QVariantMap>(reply.arguments().at(0));
             EXPECT_EQ(all.value("TextDirection").toString(), "ltr");
         }},
        {"an unknown property of the menu",
         kMenuPath,
         props,
         "Get",
         {kMenuInterface, QStringLiteral("Colour")},
         QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty")},
        {"Get with one argument", kMenuPath, props, "Get", {kMenuInterface}, kInvalidArgs},
        {"GetAll with a number", kMenuPath, props, "GetAll", {1}, kInvalidArgs},
        {"setting the version",
         kMenuPath,
         props,
         "Set",
         {kMenuInterface, QStringLiteral("Version"), variant(4u)},
         QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")},
        {"Set without a variant",
         kMenuPath,
         props,
         "Set",
         {kMenuInterface, QStringLiteral("Version"), 4u},
         kInvalidArgs},
        {"an unknown method of the menu", kMenuPath, kMenuInterface, "Close", {}, kUnknownMethod},
        {"an unknown method of the properties", kMenuPath, props, "Delete", {}, kUnknownMethod},
        {"a method of no interface",
         kMenuPath,
         QString(),
         "GetLayout",
         {0, 0, QStringList()},
         {},
         "u(ia{sv}av)"},
        {"introspection",
         kMenuPath,
         QStringLiteral("org.freedesktop.DBus.Introspectable"),
         "Introspect",
         {},
         {},
         "s",
         {},
         0,
         [](const QDBusMessage& reply) {
             // "a(isvu)" is the argument type of EventGroup, so finding it shows that the
             // description covers the menu's methods with their signatures.
             EXPECT_TRUE(reply.arguments().at(0).toString().contains("a(isvu)"));
         }},
        // The item: ContextMenu, Activate, SecondaryActivate (ii), Scroll (is), its properties
        {"the context menu", kItemPath, kItemInterface, "ContextMenu", {10, 20}, {}, "", {}, 1},
        {"the context menu without a place",
         kItemPath,
         kItemInterface,
         "ContextMenu",
         {},
         kInvalidArgs},
        {"the context menu at unsigned places",
         kItemPath,
         kItemInterface,
         "ContextMenu",
         {10u, 20u},
         kInvalidArgs},
        {"a left click", kItemPath, kItemInterface, "Activate", {10, 20}, {}, ""},
        {"a left click at strings",
         kItemPath,
         kItemInterface,
         "Activate",
         {QStringLiteral("10"), QStringLiteral("20")},
         kInvalidArgs},
        {"a middle click", kItemPath, kItemInterface, "SecondaryActivate", {10, 20}, {}, ""},
        {"a scroll", kItemPath, kItemInterface, "Scroll", {3, QStringLiteral("vertical")}, {}, ""},
        {"a scroll without an orientation", kItemPath, kItemInterface, "Scroll", {3}, kInvalidArgs},
        {"an unknown method of the item", kItemPath, kItemInterface, "Quit", {}, kUnknownMethod},
        {"the item's menu",
         kItemPath,
         props,
         "Get",
         {kItemInterface, QStringLiteral("Menu")},
         {},
         "v",
         {},
         0,
         [](const QDBusMessage& reply) {
             // The property must hold an object path and not a string: value<QDBusObjectPath>() on
             // another type gives an empty path, which differs from kMenuPath.
             EXPECT_EQ(reply.arguments()
                           .at(0)
                           .value<QDBusVariant>()
                           .variant()
                           .value<QDBusObjectPath>()
                           .path(),
                       kMenuPath);
         }},
        {"all the item's properties",
         kItemPath,
         props,
         "GetAll",
         {kItemInterface},
         {},
         "a{sv}",
         {},
         0,
         [](const QDBusMessage& reply) {
             const auto all = qdbus_cast<QVariantMap>(reply.arguments().at(0));
             EXPECT_EQ(all.value("Id").toString(), "orvanto");
             // Checks that the two are present, not what they hold.
             EXPECT_TRUE(all.contains("ToolTip") && all.contains("IconPixmap"));
         }},
        {"Get of the item with three arguments",
         kItemPath,
         props,
         "Get",
         {kItemInterface, QStringLiteral("Menu"), QStringLiteral("x")},
         kInvalidArgs},
        {"setting the item's title",
         kItemPath,
         props,
         "Set",
         {kItemInterface, QStringLiteral("Title"), variant(QStringLiteral("Other"))},
         QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both records are cleared for each case, and call() has handled the pending events of the
        // case before, so what is found afterwards belongs to this call.
        chosen_.clear();
        menuRequests_ = 0;
        const QDBusMessage reply = call(c.path, c.interface, c.member, c.arguments);
        if (c.error.isEmpty()) {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
                << reply.errorMessage().toStdString();
            // Compared as std::string so that GoogleTest prints both sides readably when they
            // differ.
            EXPECT_EQ(reply.signature().toStdString(), c.replySignature.toStdString());
            // The EXPECT on the type does not stop the case, so the type is tested again before a
            // check reads arguments that an error message would not have.
            if (c.expect && reply.type() == QDBusMessage::ReplyMessage) c.expect(reply);
        } else {
            // A call that was answered although it should be refused has an empty error name, so
            // it fails here too.
            EXPECT_EQ(reply.errorName().toStdString(), c.error.toStdString())
                << reply.errorMessage().toStdString();
        }
        // Checked for refused calls as well: a refusal must not have chosen an item or asked for
        // the menu on the way.
        EXPECT_EQ(chosen_, c.chosen);
        EXPECT_EQ(menuRequests_, c.menuRequests);
    }
}

TEST_F(BusObjects, ACallOfManyIdsGetsABoundedAnswer) {
    // 75,000 ids: every id of the menu many times over, and unknown ones.
    QList<int> ids;
    // i % 5 - 1 runs through -1, 0, 1, 2, 3, so each of the five ids comes 15,000 times; -1 is the
    // unknown one.
    for (int i = 0; i < 75000; ++i) ids.append(i % 5 - 1);
    const auto reply = callMenu("GetGroupProperties", {QVariant::fromValue(ids), QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    // Each known id is answered once, in the order of its first appearance, so 75,000 ids give
    // four structures.
    EXPECT_EQ(idsOf(reply), (std::vector<int>{0, 1, 2, 3}));

    // As many events as a call may hold, all for unknown ids: each is named back, nothing chosen.
    const int eventLimit = 1 << 16;
    QList<Event> events;
    // The ids are 4, 5 and 6 in turn, just past the menu's last id, 3.
    for (int i = 0; i < eventLimit; ++i) events.append({4 + i % 3, "clicked"});
    const auto named = callMenu("EventGroup", {QVariant::fromValue(events)});
    ASSERT_EQ(named.type(), QDBusMessage::ReplyMessage) << named.errorMessage().toStdString();
    // Unlike the properties above, repeated unknown ids are not merged: each event that failed has
    // its own entry.
    EXPECT_EQ(qdbus_cast<QList<int>>(named.arguments().at(0)).size(), eventLimit);

    // One more is refused, and so are more ids than a call may hold, before any is acted on.
    events.prepend({1, "clicked"});
    EXPECT_EQ(callMenu("EventGroup", {QVariant::fromValue(events)}).errorName(), kInvalidArgs);
    ids.clear();
    // The shift binds before the comparison, and <= adds one more, so the list holds 524,289 ids.
    for (int i = 0; i <= 1 << 19; ++i) ids.append(i % 5 - 1);
    EXPECT_EQ(callMenu("GetGroupProperties", {QVariant::fromValue(ids), QStringList()}).errorName(),
              kInvalidArgs);
    EXPECT_EQ(callMenu("AboutToShowGroup", {QVariant::fromValue(ids)}).errorName(), kInvalidArgs);
    EXPECT_TRUE(chosen_.empty());
}

TEST_F(BusObjects, ARebuildRaisesTheRevisionAndSaysSo) {
    const auto revisionNow = [this] {
        // value() is used instead of at(), so a failed call gives 0 here instead of reading past
        // the end of an empty list.
        return callMenu("GetLayout", {0, -1, QStringList()}).arguments().value(0).toUInt();
    };
    const uint before = revisionNow();
    LayoutUpdates updates;
    // Subscribed before the rebuild, since a signal sent earlier would be lost. SLOT finds the
    // method by its text, so the types written here must match those of layoutUpdated.
    ASSERT_TRUE(host_.connect(item_->serviceName(), kMenuPath, kMenuInterface,
                              QStringLiteral("LayoutUpdated"), &updates,
                              SLOT(layoutUpdated(uint, int))));

    item_->menu().setItems({{"Third", true, ""}});
    QEventLoop loop;
    // Ends the wait after ten seconds if no signal comes; the comparison of the updates below then
    // fails instead of the test hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QObject::connect(&updates, &LayoutUpdates::seen, &loop, &QEventLoop::quit);
    if (updates.updates.empty()) loop.exec();

    const uint after = revisionNow();
    EXPECT_GT(after, before);
    // Exactly one signal is expected, with the revision that GetLayout now gives and parent 0, the
    // root, meaning that the whole menu changed.
    EXPECT_EQ(updates.updates, (std::vector<std::pair<uint, int>>{{after, 0}}));
    const auto root = qdbus_cast<MenuLayoutNode>(
        callMenu("GetLayout", {0, -1, QStringList()}).arguments().value(1));
    ASSERT_EQ(root.children.size(), 1);
    EXPECT_EQ(root.children[0].properties.value("label").toString(), "Third");
    // The ids of the old menu are gone with it.
    EXPECT_EQ(callMenu("Event", {2, QStringLiteral("clicked"), variant(0), 0u}).errorName(),
              kInvalidArgs);
    EXPECT_TRUE(chosen_.empty());
}

// The item beside a watcher on the bus, and a stranger that may say anything: the item learns
// whether a host shows it from the watcher alone, and never waits for the bus.
class ItemAndWatcher : public testing::Test {
protected:
    // Puts three separate connections on the bus, so that messages of the watcher and the stranger
    // come from different senders. No item is made yet: a test first sets up the watcher as it
    // needs it and then calls makeItem().
    void SetUp() override {
        registerDBusTypes();
        ASSERT_FALSE(privateBus().address().isEmpty()) << "dbus-daemon did not start";
        static int connections = 0;
        ++connections;
        ownName_ = QStringLiteral("item-%1").arg(connections);
        watcherName_ = QStringLiteral("watcher-%1").arg(connections);
        strangerName_ = QStringLiteral("stranger-%1").arg(connections);
        own_ = QDBusConnection::connectToBus(privateBus().address(), ownName_);
        watcherBus_ = QDBusConnection::connectToBus(privateBus().address(), watcherName_);
        stranger_ = QDBusConnection::connectToBus(privateBus().address(), strangerName_);
        ASSERT_TRUE(own_.isConnected() && watcherBus_.isConnected() && stranger_.isConnected());
        ASSERT_TRUE(watcherBus_.registerVirtualObject(kWatcherPath, &watcher_));
        ASSERT_TRUE(watcherBus_.registerService(kWatcherService));
    }

    void TearDown() override {
        item_.reset();
        // The next test's item takes the same name: it must have left the bus.
        EXPECT_TRUE(QTest::qWaitFor(
            [this] { return !stranger_.interface()->isServiceRegistered(itemName()); }, 2000));
        for (const auto& name : {ownName_, watcherName_, strangerName_}) {
            QDBusConnection::disconnectFromBus(name);
        }
    }

    // Built from this process's id and not asked of the item, because tests need the name before
    // an item exists and TearDown needs it after the item is gone. The name is the same in each
    // test of the run.
    static QString itemName() {
        return QStringLiteral("org.kde.StatusNotifierItem-%1-1")
            .arg(QCoreApplication::applicationPid());
    }

    // Records each answer about a host in said_, in order, so tests can check how many came as
    // well as the last one. The other two handlers do nothing, as no test here clicks.
    void makeItem() {
        item_ = std::make_unique<StatusNotifierItem>(
            own_, QStringLiteral("Orvanto"),
            StatusNotifierItem::Handlers{[] {}, [](int) {},
                                         [this](bool present) { said_.push_back(present); }});
        item_->show();
    }

    // Waits until the item has said whether a host shows it `count` times in all.
    bool saidTimes(std::size_t count) {
        // Passes with more answers than asked for; tests that need an exact number compare said_
        // itself. The count runs from the start of the test, not from the previous wait.
        return QTest::qWaitFor([&] { return said_.size() >= count; }, 5000);
    }

    // Sends the signal with the watcher's path and interface whichever connection it goes out on,
    // so just the sender tells a stranger's signal from the watcher's. The watcher's interface has
    // the same name as its service, hence kWatcherService in the interface's place.
    void emitFrom(QDBusConnection& connection, const char* signal) {
        connection.send(
            QDBusMessage::createSignal(kWatcherPath, kWatcherService, QLatin1String(signal)));
    }

    QString ownName_;
    QString watcherName_;
    QString strangerName_;
    QDBusConnection own_{QString()};
    QDBusConnection watcherBus_{QString()};
    QDBusConnection stranger_{QString()};
    FakeWatcher watcher_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::vector<bool> said_;
};

TEST_F(ItemAndWatcher, TheWatcherAloneSaysWhetherAHostShowsTheItem) {
    // Set before the item is made, because the item asks its first question when it is shown.
    watcher_.hostRegistered = true;
    makeItem();
    ASSERT_TRUE(saidTimes(1));
    EXPECT_EQ(said_, std::vector<bool>{true});
    EXPECT_EQ(watcher_.items, QStringList{itemName()});
    EXPECT_TRUE(stranger_.interface()->isServiceRegistered(itemName())) << "the name is the item's";

    // A stranger's word that the host went is checked with the watcher, which still has one.
    emitFrom(stranger_, "StatusNotifierHostUnregistered");
    ASSERT_TRUE(saidTimes(2));
    EXPECT_EQ(said_.back(), true);

    // So is its word that a host came, while the watcher has none.
    watcher_.hostRegistered = false;
    emitFrom(stranger_, "StatusNotifierHostRegistered");
    ASSERT_TRUE(saidTimes(3));
    EXPECT_EQ(said_.back(), false);

    // The watcher's own word is checked the same way, and holds.
    watcher_.hostRegistered = true;
    emitFrom(watcherBus_, "StatusNotifierHostRegistered");
    ASSERT_TRUE(saidTimes(4));
    EXPECT_EQ(said_.back(), true);

    // A burst of signals asks the watcher at most twice more: one question out, one after it.
    for (int i = 0; i < 50; ++i) emitFrom(stranger_, "StatusNotifierHostRegistered");
    // Gives the answers to the burst time to arrive. With four answers so far and at most two more
    // questions, said_ may hold six.
    QTest::qWait(300);
    EXPECT_LE(said_.size(), 6u);
    EXPECT_EQ(said_.back(), true);

    // A stream of them, sent faster than the watcher answers, holds no answer back.
    watcher_.hostRegistered = false;
    // The wait above has let earlier questions finish, so the next answer to arrive comes from a
    // question asked after hostRegistered turned false.
    const auto before = said_.size();
    QTimer stream;
    QObject::connect(&stream, &QTimer::timeout, [this] {
        for (int i = 0; i < 20; ++i) emitFrom(stranger_, "StatusNotifierHostRegistered");
    });
    // Twenty signals every two milliseconds, up to 10,000 a second. An item that put its question
    // off until the signals paused would not answer while this runs.
    stream.start(2);
    EXPECT_TRUE(QTest::qWaitFor([&] { return said_.size() > before; }, 2000))
        << "no answer told while the signals stream";
    stream.stop();
    EXPECT_EQ(said_.back(), false);
}

TEST_F(ItemAndWatcher, AnItemWhoseNameIsTakenSaysNoHostAndLeavesTheBus) {
    // Taken before the item asks for it, so the item's own request for the name must fail. The
    // watcher reports a host all the same, which means a "true" would come if the item listened to
    // the watcher alone.
    ASSERT_TRUE(stranger_.registerService(itemName()));
    watcher_.hostRegistered = true;
    makeItem();
    ASSERT_TRUE(saidTimes(1));
    EXPECT_EQ(said_.back(), false) << "no host can reach an item under another's name";
    // Its objects are gone from its connection, and the watcher's answer after says nothing.
    QTest::qWait(200);
    EXPECT_EQ(said_, std::vector<bool>{false});
    for (const auto& [path, interface] :
         {std::pair{kItemPath, kItemInterface}, std::pair{kMenuPath, kMenuInterface}}) {
        // Addressed to the connection's unique name, because the item's well-known name now leads
        // to the stranger. Both paths must give an error, which shows that neither object is left
        // there.
        auto getAll = QDBusMessage::createMethodCall(
            own_.baseService(), path, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("GetAll"));
        getAll << interface;
        // Answered from the event loop, which the item's objects answer from too.
        const auto reply = stranger_.call(getAll, QDBus::BlockWithGui, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << path.toStdString();
    }
    // TearDown waits for this name to leave the bus, and here it is the stranger who holds it.
    stranger_.unregisterService(itemName());
}

TEST_F(ItemAndWatcher, WithNoWatcherThereIsNoHostUntilOneComes) {
    // SetUp has already put the watcher on the bus, so its name is taken away again. The object
    // stays registered at its path, and registering the name later is enough to bring the watcher
    // back.
    watcherBus_.unregisterService(kWatcherService);
    makeItem();
    ASSERT_TRUE(saidTimes(1));
    EXPECT_EQ(said_, std::vector<bool>{false});
    EXPECT_FALSE(stranger_.interface()->isServiceRegistered(itemName()))
        << "nothing is exported for a watcher that is not there";

    // A watcher that comes later has the item registered with it, under the item's own name.
    watcher_.hostRegistered = true;
    ASSERT_TRUE(watcherBus_.registerService(kWatcherService));
    ASSERT_TRUE(saidTimes(2));
    EXPECT_EQ(said_.back(), true);
    EXPECT_EQ(watcher_.items, QStringList{itemName()});
    EXPECT_TRUE(stranger_.interface()->isServiceRegistered(itemName()));
}

TEST_F(ItemAndWatcher, AWatcherTooBusyToAnswerGetsTheItemAllTheSame) {
    // Silences just the question about a host; registrations are still noted and answered.
    watcher_.answersGet = false;
    makeItem();
    ASSERT_TRUE(saidTimes(1));  // once the question timed out
    EXPECT_EQ(said_, std::vector<bool>{false});
    // Waited for separately, because the item's answer about the host does not tell whether its
    // registration has reached the watcher yet.
    EXPECT_TRUE(
        QTest::qWaitFor([this] { return watcher_.items == QStringList{itemName()}; }, 2000));
    EXPECT_TRUE(stranger_.interface()->isServiceRegistered(itemName()));
}

}  // namespace
}  // namespace orvanto::qt

// The tests bring their own main because QProcess and QtDBus need a QCoreApplication, which must
// exist before the first fixture starts the daemon and connects to it.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include "test_bus.moc"
