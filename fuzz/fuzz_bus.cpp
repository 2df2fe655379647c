// SPDX-License-Identifier: MIT
// The status notifier item and its menu, called with any message a peer can send: every call is
// answered, a call of one of their methods with arguments of another signature is refused, and
// only a click on an item of the menu chooses one, and only that item.
//
// The objects sit on one end of a private peer-to-peer connection in this process and the calls
// come over the other, so that each message is marshalled and read back by libdbus as one from
// the bus is. The input is read front to back; where it ends, what is left reads as zeros:
//   byte 0      the menu's length, when it has the high bit (the menu is rebuilt with that many)
//   byte 1      the path; byte 2 the interface; byte 3 the method, then the member's name if that
//               names none of theirs; then how the arguments are made: the method's own
//               signature, the method's with one argument changed, or any arguments at all
//   then        the arguments' values
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServer>
#include <QDBusSignature>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qt/dbusmenu.h"
#include "qt/statusnotifieritem.h"
#include "support/busevents.h"

namespace {

using orvanto::qt::DBusMenu;
using orvanto::qt::StatusNotifierItem;
using orvanto::test::Event;
using orvanto::test::ShortEvent;
using orvanto::test::WideEvent;

// The path, interface, member and signature of the call go to stderr before the abort, which is
// what makes the fuzzer keep the input as a failure.
[[noreturn]] void fail(const char* what, const QDBusMessage& call) {
    std::fprintf(stderr, "fuzz_bus: %s: %s %s.%s (%s)\n", what, qPrintable(call.path()),
                 qPrintable(call.interface()), qPrintable(call.member()),
                 qPrintable(call.signature()));
    std::abort();
}

// The input, read front to back; zeros past its end.
class Input {
public:
    // The bytes are pointed at, not copied, so an Input must not outlive the buffer it was made
    // from; here it lives for one run.
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // The position stops at the size, so reading on is harmless however many values a message
    // still needs. The loops below rely on the zeros: past the end a count is 0 and anyValue picks
    // a plain number, so building a message ends.
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    // The first byte read becomes the highest: 01 02 03 04 gives 0x01020304.
    std::uint32_t word() {
        std::uint32_t word = 0;
        for (int i = 0; i < 4; ++i) word = word << 8 | byte();
        return word;
    }
    // Tells a real zero from the zeros past the end, which byte() alone can't; the loop that makes
    // arbitrary arguments stops on it.
    bool left() const { return at_ < size_; }
    // A number below `bound`.
    std::size_t below(std::size_t bound) { return byte() % bound; }
    // Mostly around the menu's ids, sometimes at the ends of the range or anywhere.
    int id() {
        // One byte picks the kind: a quarter of its values give any 32 bits, a quarter the largest
        // or smallest int, and half a number from -2 to 59. A menu has at most 56 entries, so this
        // last range reaches a little past both of its ends.
        switch (below(4)) {
            case 0:
                return static_cast<int>(word());
            case 1:
                // The smallest int is written as a subtraction because 2147483648 doesn't fit an
                // int, so negating it wouldn't give an int constant.
                return byte() % 2 ? 2147483647 : -2147483647 - 1;
            default:
                return static_cast<int>(below(62)) - 2;
        }
    }
    QString text() {
        static const std::array<const char*, 9> known = {"clicked",
                                                         "hovered",
                                                         "label",
                                                         "visible",
                                                         "icon-name",
                                                         "Menu",
                                                         "Version",
                                                         "com.canonical.dbusmenu",
                                                         "org.kde.StatusNotifierItem"};
        // Picks 0 to 8 are names that the objects' methods may look for, which random bytes would
        // hardly ever spell; 9 and 10 fall through to free text of up to 23 bytes.
        const std::size_t pick = below(known.size() + 2);
        if (pick < known.size()) return QString::fromLatin1(known[pick]);
        std::string text(below(24), '\0');
        for (char& c : text) c = static_cast<char>(byte());
        // The length is passed, so a zero byte doesn't end the conversion, and bytes that aren't
        // UTF-8 become replacement characters.
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }
    // The first byte picks the range and the second the number: 5 then 150 gives 150, while 1 then
    // 8 gives 8 % 6 = 2. Most lists stay short, so that the input lasts, and about one in five may
    // have up to 199 elements.
    std::size_t count() { return below(5) == 0 ? below(200) : below(6); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Declared ahead because variant() and event() call it and it calls them.
QVariant anyValue(Input& input, int depth);

// Passing depth + 1 is what bounds the recursion: each wrapping counts as one level.
QVariant variant(Input& input, int depth) {
    return QVariant::fromValue(QDBusVariant(anyValue(input, depth + 1)));
}

Event event(Input& input, int depth) {
    // Braces are evaluated left to right, so the input is used up in the order id, text, word, and
    // then the value for data. Changing that order changes what saved inputs mean.
    Event made{input.id(), input.text(), {}, input.word()};
    made.data = QDBusVariant(anyValue(input, depth + 1));
    return made;
}

// A value of any of the types a peer may send, nesting containers up to three deep.
QVariant anyValue(Input& input, int depth) {
    // Cases 0 to 11 are plain values and 12 to 21 the containers and lists, so from depth 3 on no
    // case can recurse. A variant in a variant in a variant, started at depth 0, thus holds a
    // plain value. A new plain case must go before the containers, and both numbers must follow.
    const std::size_t kinds = depth < 3 ? 22 : 12;
    switch (input.below(kinds)) {
        case 0:
            return input.id();
        case 1:
            return input.word();
        case 2:
            return static_cast<qlonglong>(input.word()) << 32 | input.word();
        case 3:
            return static_cast<qulonglong>(input.word());
        case 4:
            // The byte adds a fraction in 256ths: an id of 3 and a byte of 64 give 3.25.
            return static_cast<double>(input.id()) + input.byte() / 256.0;
        case 5:
            return input.byte() % 2 == 1;
        case 6:
            return static_cast<short>(input.word());
        case 7:
            return static_cast<ushort>(input.word());
        case 8:
            // Without fromValue the byte would be promoted to an int and sent as i instead of y.
            return QVariant::fromValue(input.byte());
        case 9:
            return input.text();
        case 10:
            // A path has to be well formed before a message can carry it, so this one is fixed
            // rather than made from the input; the signature below is fixed for the same reason.
            return QVariant::fromValue(QDBusObjectPath(QStringLiteral("/MenuBar")));
        case 11:
            return QVariant::fromValue(QDBusSignature(QStringLiteral("a(isvu)")));
        case 12:
            return variant(input, depth);
        case 13: {
            QStringList texts;
            for (std::size_t n = input.count(); n > 0; --n) texts.append(input.text());
            return texts;
        }
        case 14:
            // A QByteArray goes out as an array of bytes (ay), unlike the string it was made from.
            return input.text().toUtf8();
        case 15: {
            QList<int> ids;
            for (std::size_t n = input.count(); n > 0; --n) ids.append(input.id());
            return QVariant::fromValue(ids);
        }
        case 16: {
            // The same ids as in the case above but 64 bits wide, so the signature is ax where the
            // methods take ai.
            QList<qlonglong> ids;
            for (std::size_t n = input.count(); n > 0; --n) ids.append(input.id());
            return QVariant::fromValue(ids);
        }
        case 17: {
            QVariantMap map;
            for (std::size_t n = input.count(); n > 0; --n) {
                // A key drawn twice replaces the earlier value, so the map can end up smaller than
                // the count.
                map.insert(input.text(), anyValue(input, depth + 1));
            }
            return map;
        }
        case 18: {
            QList<Event> events;
            for (std::size_t n = input.count(); n > 0; --n) events.append(event(input, depth));
            return QVariant::fromValue(events);
        }
        case 19: {
            // Close to a list of events but with just an id and a text in each struct, so its
            // signature isn't a(isvu).
            QList<ShortEvent> events;
            for (std::size_t n = input.count(); n > 0; --n) {
                events.append({input.id(), input.text()});
            }
            return QVariant::fromValue(events);
        }
        case 20: {
            QList<WideEvent> events;
            for (std::size_t n = input.count(); n > 0; --n) {
                // Four members like an event, but with 64 bits in the first, again a near miss of
                // the signature that EventGroup takes.
                events.append({static_cast<qlonglong>(input.word()) << 32 | input.word(),
                               input.text(), QDBusVariant(anyValue(input, depth + 1)), 0});
            }
            return QVariant::fromValue(events);
        }
        default:
            return QVariant::fromValue(event(input, depth));  // a bare (isvu)
    }
}

// A value of one of the types in the objects' signatures.
QVariant valueOf(const QString& type, Input& input) {
    // Each type named in methods() needs a branch here. One without falls through to the list of
    // events at the end, and the call would then no longer have the method's own signature.
    if (type == QLatin1String("i")) return input.id();
    if (type == QLatin1String("u")) return input.word();
    if (type == QLatin1String("s")) return input.text();
    if (type == QLatin1String("v")) return variant(input, 0);
    if (type == QLatin1String("as")) {
        QStringList names;
        for (std::size_t n = input.count(); n > 0; --n) names.append(input.text());
        return names;
    }
    if (type == QLatin1String("ai")) {
        QList<int> ids;
        for (std::size_t n = input.count(); n > 0; --n) ids.append(input.id());
        return QVariant::fromValue(ids);
    }
    QList<Event> events;  // a(isvu)
    for (std::size_t n = input.count(); n > 0; --n) events.append(event(input, 0));
    return QVariant::fromValue(events);
}

// The D-Bus signature of `arguments`, as a message made of them has.
QString signatureOf(const QVariantList& arguments) {
    // Joined without separators, as D-Bus does: an int and a string give "is". The checks after
    // the call compare this with the joined types of a method, so it must describe what was really
    // sent. The event types have a signature only once they are registered with QtDBus.
    QString signature;
    for (const auto& argument : arguments) {
        if (argument.metaType() == QMetaType::fromType<QDBusArgument>()) {
            signature += argument.value<QDBusArgument>().currentSignature();
        } else {
            signature += QLatin1String(QDBusMetaType::typeToSignature(argument.metaType()));
        }
    }
    return signature;
}

struct Method {
    const char* interface;
    const char* name;
    QStringList types;  // the arguments' signatures, in order
};

// The one table behind three steps: choosing a method, making its arguments and judging the reply.
// It is built once and never changed, so pointers into it stay valid. Adding or moving an entry
// changes which method a given input byte picks.
const std::vector<Method>& methods() {
    static const std::vector<Method> all = {
        {"com.canonical.dbusmenu", "GetLayout", {"i", "i", "as"}},
        {"com.canonical.dbusmenu", "GetGroupProperties", {"ai", "as"}},
        {"com.canonical.dbusmenu", "GetProperty", {"i", "s"}},
        {"com.canonical.dbusmenu", "Event", {"i", "s", "v", "u"}},
        {"com.canonical.dbusmenu", "EventGroup", {"a(isvu)"}},
        {"com.canonical.dbusmenu", "AboutToShow", {"i"}},
        {"com.canonical.dbusmenu", "AboutToShowGroup", {"ai"}},
        {"org.kde.StatusNotifierItem", "ContextMenu", {"i", "i"}},
        {"org.kde.StatusNotifierItem", "Activate", {"i", "i"}},
        {"org.kde.StatusNotifierItem", "SecondaryActivate", {"i", "i"}},
        {"org.kde.StatusNotifierItem", "Scroll", {"i", "s"}},
        {"org.freedesktop.DBus.Properties", "Get", {"s", "s"}},
        {"org.freedesktop.DBus.Properties", "GetAll", {"s"}},
        {"org.freedesktop.DBus.Properties", "Set", {"s", "s", "v"}},
        {"org.freedesktop.DBus.Introspectable", "Introspect", {}},
    };
    return all;
}

// The objects on one end of a peer-to-peer connection, and a caller on the other.
struct Peers {
    // With tmpdir libdbus makes up a new socket name in that directory, so fuzzers running side by
    // side don't meet. The address to connect to is therefore known only from server.address().
    QDBusServer server{QStringLiteral("unix:tmpdir=/tmp")};
    // Empty until the server reports the connection, which the constructor waits for.
    std::unique_ptr<QDBusConnection> objectsEnd;
    // A connection can't be made without a name, so this unconnected one stands here until the
    // constructor replaces it.
    QDBusConnection caller{QString()};
    std::unique_ptr<StatusNotifierItem> item;
    // What the handlers saw during the current call: the numbers of the items chosen, in order,
    // and below it how often the menu was asked for. Both are reset before each call.
    std::vector<int> chosen;
    int menuRequests = 0;
    // The bound that choices are checked against; setMenu keeps it in step with the menu.
    std::size_t menuSize = 0;

    Peers() {
        QEventLoop loop;
        // Connected before the caller dials, so that the signal can't be missed.
        QObject::connect(&server, &QDBusServer::newConnection,
                         [this, &loop](const QDBusConnection& connection) {
                             // This copy keeps the connection open after the handler returns.
                             objectsEnd = std::make_unique<QDBusConnection>(connection);
                             loop.quit();
                         });
        caller = QDBusConnection::connectToPeer(server.address(), QStringLiteral("caller"));
        // Ends the wait after ten seconds, so a connection that never comes is reported below
        // instead of hanging the fuzzer.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // A quit() before exec() has no effect, so entering the loop with the connection already
        // there would wait for the timer.
        if (!objectsEnd) loop.exec();
        if (!caller.isConnected() || !objectsEnd) {
            std::fprintf(stderr, "fuzz_bus: no peer-to-peer connection on %s\n",
                         qPrintable(server.address()));
            std::abort();
        }
        item = std::make_unique<StatusNotifierItem>(
            *objectsEnd, QStringLiteral("Orvanto"),
            StatusNotifierItem::Handlers{[this] { ++menuRequests; },
                                         [this](int chosenItem) { chosen.push_back(chosenItem); },
                                         [](bool) {}});
        // A peer-to-peer connection has no bus names to register: the objects go on it alone.
        objectsEnd->registerVirtualObject(QStringLiteral("/StatusNotifierItem"), item.get());
        objectsEnd->registerVirtualObject(QString::fromLatin1(DBusMenu::kPath), &item->menu());
        // A menu of three until an input asks for another. The menu then carries over to later
        // inputs, as nothing sets it back.
        setMenu(3);
    }

    void setMenu(std::size_t size) {
        std::vector<orvanto::platform::MenuItem> items;
        for (std::size_t i = 0; i < size; ++i) {
            // Every fourth entry, numbers 3, 7, 11 and so on, has its flag off, so that menus of
            // four or more mix both kinds.
            items.push_back({"Entry " + std::to_string(i), i % 4 != 3, ""});
        }
        item->menu().setItems(items);
        menuSize = size;
    }

    // Both ends live in this one process, so a blocking call would keep the objects from running
    // to answer it. The call is sent without blocking and an event loop turns until the reply or
    // an error is in.
    QDBusMessage call(const QDBusMessage& message) {
        // After these ten seconds Qt makes up a NoReply error, which the caller takes as a
        // failure.
        const QDBusPendingCall pending = caller.asyncCall(message, 10000);
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!pending.isFinished()) loop.exec();
        QCoreApplication::processEvents();  // what the call chose or requested
        return pending.reply();
    }
};

// The order of the statics matters: the application must exist before the connections and event
// loops in Peers, and is destroyed after them. argc and argv are static too, because
// QCoreApplication keeps referring to them.
Peers& peers() {
    static int argc = 1;
    static char name[] = "fuzz_bus";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    static Peers made;
    return made;
}

}  // namespace

// Called once before the first input. The event types are registered before a message can be made
// of them, and making the peers here keeps the setup out of the first run.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvanto::test::registerBusEvents();
    peers();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Peers& bus = peers();
    Input input(data, size);
    // 0x85 makes 5 entries and 0xC0 makes 64 % 57 = 7; the most is 56 and the least an empty menu.
    // Below 0x80 the menu of the run before stays.
    if (const std::uint8_t menu = input.byte(); menu & 0x80) bus.setMenu((menu & 0x7f) % 57);

    static const std::array<const char*, 4> paths = {"/MenuBar", "/StatusNotifierItem", "/",
                                                     "/MenuBar/1"};
    // An empty interface makes a call that names none, which D-Bus allows; it is listed twice to
    // come up more often. The pick one past the end, 8, stands for the interface the chosen method
    // belongs to, so that matching pairs are common.
    static const std::array<const char*, 8> interfaces = {"com.canonical.dbusmenu",
                                                          "org.kde.StatusNotifierItem",
                                                          "org.freedesktop.DBus.Properties",
                                                          "org.freedesktop.DBus.Introspectable",
                                                          "org.freedesktop.DBus.Peer",
                                                          "org.example.Other",
                                                          "",
                                                          ""};
    const QString path = QString::fromLatin1(paths[input.below(paths.size())]);
    const std::size_t interfacePick = input.below(interfaces.size() + 1);
    const std::size_t methodPick = input.below(methods().size() + 1);
    // A pick one past the table means no method: the member's name is then made up and the
    // arguments are arbitrary.
    const Method* method = methodPick < methods().size() ? &methods()[methodPick] : nullptr;
    QString interface = interfacePick < interfaces.size()
                            ? QString::fromLatin1(interfaces[interfacePick])
                            : QString::fromLatin1(method ? method->interface : "");
    QString member = method ? QString::fromLatin1(method->name) : QString();
    // A known method skips this without using a byte. Otherwise the first letter is unconditional,
    // as a call needs a member, and an odd byte asks for each further one, up to 12. Bytes 2, 1,
    // 0, 4 give C, go on, A, stop: "CA".
    while (member.isEmpty() || (!method && member.size() < 12 && input.byte() % 2)) {
        member += QChar(static_cast<char16_t>(u'A' + input.below(26)));
    }

    QVariantList arguments;
    const std::uint8_t how = input.byte() % 3;
    if (method && how < 2) {
        for (const auto& type : method->types) arguments.append(valueOf(type, input));
        if (how == 1) {  // one argument changed, dropped or added
            // May be one past the last argument: replacing and dropping then do nothing, and
            // inserting appends. A replacement may also have the old type, so the call can still
            // be a proper one; the checks below therefore go by the signature and not by how it
            // was made.
            const std::size_t at = input.below(arguments.size() + 1);
            switch (input.below(3)) {
                case 0:
                    if (at < static_cast<std::size_t>(arguments.size())) {
                        arguments[static_cast<qsizetype>(at)] = anyValue(input, 0);
                    }
                    break;
                case 1:
                    if (at < static_cast<std::size_t>(arguments.size())) {
                        arguments.removeAt(static_cast<qsizetype>(at));
                    }
                    break;
                default:
                    arguments.insert(static_cast<qsizetype>(at), anyValue(input, 0));
            }
        }
    } else {
        // At most five, and none once the input is used up, so a short input doesn't get a tail of
        // zeros as arguments.
        for (std::size_t n = input.below(6); n > 0 && input.left(); --n) {
            arguments.append(anyValue(input, 0));
        }
    }

    // No service name, as there is no bus between the two ends to look one up.
    auto message = QDBusMessage::createMethodCall(QString(), path, interface, member);
    message.setArguments(arguments);
    // Reset before the call, so that what is recorded afterwards comes from this message and not
    // from an earlier input.
    bus.chosen.clear();
    bus.menuRequests = 0;
    const QDBusMessage reply = bus.call(message);
    // An error is an answer as well; the two errors checked next are the ones that mean no answer
    // came from the objects.
    if (reply.type() != QDBusMessage::ReplyMessage && reply.type() != QDBusMessage::ErrorMessage) {
        fail("no answer", message);
    }
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply")) {
        fail("no answer in time", message);
    }
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Disconnected")) {
        fail("the objects' end went away", message);
    }

    // What the call may do, by what it calls and the signature of its arguments.
    const QString signature = signatureOf(arguments);
    // True when the call is exactly this method with exactly this signature. A call without an
    // interface counts too, since it may reach the method by its name alone.
    const auto calls = [&](const char* objectPath, const char* objectInterface, const char* name,
                           const char* exact) {
        return path == QLatin1String(objectPath) && member == QLatin1String(name) &&
               signature == QLatin1String(exact) &&
               (interface.isEmpty() || interface == QLatin1String(objectInterface));
    };
    const bool clicks = calls("/MenuBar", "com.canonical.dbusmenu", "Event", "isvu") ||
                        calls("/MenuBar", "com.canonical.dbusmenu", "EventGroup", "a(isvu)");
    // A click that is answered with an error must not have chosen anything either, hence the
    // second half. The reverse isn't required: a proper Event may choose nothing, for example with
    // an unknown id.
    if (!bus.chosen.empty() && (!clicks || reply.type() != QDBusMessage::ReplyMessage)) {
        fail("an item was chosen by a call that chooses none", message);
    }
    for (int chosen : bus.chosen) {
        // Choices count from 0: with a menu of three, 0 to 2 pass and 3 fails.
        if (chosen < 0 || static_cast<std::size_t>(chosen) >= bus.menuSize) {
            fail("a choice outside the menu", message);
        }
    }
    // One-sided as well: a proper ContextMenu may ask for the menu, and no other call may.
    if (bus.menuRequests != 0 &&
        !calls("/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu", "ii")) {
        fail("the menu was asked for by a call that asks for none", message);
    }
    // A method of theirs with other arguments is refused as such.
    for (const auto& known : methods()) {
        // The joined types are the method's signature: GetLayout's are "iias". Calls with the
        // right one are left to the checks above.
        if (member != QLatin1String(known.name) || known.types.join(QString()) == signature) {
            continue;
        }
        const bool theirs = interface.isEmpty() || interface == QLatin1String(known.interface);
        // Either path counts, whichever object has the method: a menu method sent to the item with
        // the wrong arguments must not succeed there either.
        const bool objectThere =
            path == QLatin1String("/MenuBar") || path == QLatin1String("/StatusNotifierItem");
        // Qt handles introspection itself, so a reply to it says nothing about how the objects
        // check their arguments.
        const bool qtAnswers =
            QLatin1String(known.interface) == QLatin1String("org.freedesktop.DBus.Introspectable");
        // Any error will do as a refusal; its name isn't looked at.
        if (theirs && objectThere && !qtAnswers && reply.type() == QDBusMessage::ReplyMessage) {
            fail("a call with other arguments was answered", message);
        }
    }
    return 0;
}
