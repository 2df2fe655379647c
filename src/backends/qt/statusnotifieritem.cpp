// SPDX-License-Identifier: MIT
#include "qt/statusnotifieritem.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMetaObject>
#include <QtEndian>
#include <utility>

#include "qt/qticon.h"

namespace orvanto::qt {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
constexpr const char* kHostSignals[] = {"StatusNotifierHostRegistered",
                                        "StatusNotifierHostUnregistered"};

// RequestName's flag and answers.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
constexpr uint kAlreadyOwner = 4;

// How long a question to the bus or the watcher may stay unanswered: one that hangs counts as
// no host, and the XEmbed icon shows.
constexpr int kBusTimeoutMs = 2000;

// The methods, in the order of kMethods.
enum ItemMethod : std::size_t { kContextMenu, kActivate, kSecondaryActivate, kScroll };
// A method's position here is the number answer() compares with ItemMethod, so both lists change
// together. The second string is the D-Bus signature of the arguments: "ii" is two integers, "is"
// an integer and then a string.
constexpr BusObject::Method kMethods[] = {
    {QLatin1String("ContextMenu"), QLatin1String("ii")},
    {QLatin1String("Activate"), QLatin1String("ii")},
    {QLatin1String("SecondaryActivate"), QLatin1String("ii")},
    {QLatin1String("Scroll"), QLatin1String("is")},
};

// Hosts pick the rendering nearest their panel's size; the largest ones only HiDPI panels need.
constexpr int kLargestPixmap = 128;

// Turns an image into the bytes of IconPixmap: four per pixel, in the order alpha, red, green,
// blue, row after row without gaps. A 22 by 22 image gives 1936 bytes.
IconPixmap pixmapOf(const QImage& rendered) {
    const QImage image = rendered.convertToFormat(QImage::Format_ARGB32);
    IconPixmap pixmap{image.width(), image.height(), {}};
    // The cast comes first so that the whole product is computed as qsizetype, not as int.
    pixmap.argb.resize(static_cast<qsizetype>(image.width()) * image.height() * 4);
    auto* out = reinterpret_cast<uchar*>(pixmap.argb.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
        // An ARGB32 pixel is one number in the machine's byte order, while the bus wants its
        // highest byte first: 0xFF336699 is written as FF 33 66 99 on any machine.
        for (int x = 0; x < image.width(); ++x, out += 4) qToBigEndian(row[x], out);
    }
    return pixmap;
}

}  // namespace

// menu_ is built from connection_ and handlers_, the members, since the parameters have been moved
// from by then; both must stay declared ahead of it. The process id keeps the bus names of two
// running copies apart: process 4321 gets org.kde.StatusNotifierItem-4321-1.
StatusNotifierItem::StatusNotifierItem(QDBusConnection connection, QString tip, Handlers handlers)
    : BusObject(kItemInterface, kMethods),
      connection_(std::move(connection)),
      tip_(std::move(tip)),
      handlers_(std::move(handlers)),
      serviceName_(QStringLiteral("org.kde.StatusNotifierItem-%1-1")
                       .arg(QCoreApplication::applicationPid())),
      menu_(connection_, handlers_.chosen) {
    // The icon and tooltip structures must be known to Qt's D-Bus type system before a property
    // holding them can be sent.
    registerDBusTypes();
}

StatusNotifierItem::~StatusNotifierItem() {
    hide();
}

void StatusNotifierItem::show() {
    if (shown_) return;
    shown_ = true;
    // Nothing here waits on the bus. The item's objects and name go on the bus only once a
    // watcher is there to hear of them: on a bus without one (an XEmbed tray), its answer is
    // all the start asks for.
    watcher_ = std::make_unique<QDBusServiceWatcher>(kWatcherService, connection_,
                                                     QDBusServiceWatcher::WatchForOwnerChange);
    connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                watcherChanged(newOwner);
            });
    // From any sender: filtering them by the watcher's name would make Qt ask the bus for its
    // owner, and wait. Neither signal is taken at its word; each makes us ask the watcher.
    for (const char* signal : kHostSignals) {
        connection_.connect(QString(), kWatcherPath, kWatcherService, QLatin1String(signal), this,
                            SLOT(hostsChanged()));
    }
    askForHost();
}

bool StatusNotifierItem::putOnBus() {
    if (onBus_) return true;
    if (!connection_.registerVirtualObject(kItemPath, this)) {
        refuse();
        return false;
    }
    if (!menu_.publish()) {
        connection_.unregisterObject(kItemPath);
        refuse();
        return false;
    }
    onBus_ = true;
    // The bus takes our messages in the order we send them, so the name is ours before the
    // watcher hears of it, and before the watcher's next answer comes back.
    requestName();
    registerWithWatcher();
    return true;
}

void StatusNotifierItem::refuse() {
    hide();
    if (handlers_.host) handlers_.host(false);
}

void StatusNotifierItem::hide() {
    if (!shown_) return;
    shown_ = false;
    watcher_.reset();
    for (const char* signal : kHostSignals) {
        connection_.disconnect(QString(), kWatcherPath, kWatcherService, QLatin1String(signal),
                               this, SLOT(hostsChanged()));
    }
    if (!std::exchange(onBus_, false)) return;
    // Hosts drop an item whose name leaves the bus.
    auto release = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                  QStringLiteral("ReleaseName"));
    release << serviceName_;
    connection_.call(release, QDBus::NoBlock);
    connection_.unregisterObject(kItemPath);
    menu_.withdraw();
}

void StatusNotifierItem::requestName() {
    auto request = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                  QStringLiteral("RequestName"));
    request << serviceName_ << kDoNotQueue;
    auto* pending =
        new QDBusPendingCallWatcher(connection_.asyncCall(request, kBusTimeoutMs), this);
    connect(
        pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
            const QDBusPendingReply<uint> reply = *call;
            call->deleteLater();
            if (!shown_ || (!reply.isError() &&
                            (reply.value() == kPrimaryOwner || reply.value() == kAlreadyOwner))) {
                return;
            }
            refuse();  // another connection holds the name: no host can reach this item
        });
}

void StatusNotifierItem::watcherChanged(const QString& newOwner) {
    if (newOwner.isEmpty()) {
        if (handlers_.host) handlers_.host(false);
        return;
    }
    // A watcher started or restarted: it knows no items yet.
    if (onBus_) {
        registerWithWatcher();
    } else if (!putOnBus()) {
        return;
    }
    askForHost();
}

void StatusNotifierItem::registerWithWatcher() {
    auto call = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                               QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    connection_.asyncCall(call);  // no watcher, no harm: the next one gets it
}

void StatusNotifierItem::askForHost() {
    // One question at a time, however many signals come: one that comes while a question is out
    // is answered by the next question, asked once that answer is in and told. Each answer is
    // told, so that a stream of signals cannot keep every answer back.
    if (asking_) {
        askAgain_ = true;
        return;
    }
    asking_ = true;
    auto ask = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kPropertiesInterface,
                                              QStringLiteral("Get"));
    ask << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    auto* pending = new QDBusPendingCallWatcher(connection_.asyncCall(ask, kBusTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QDBusVariant> reply = *call;
                call->deleteLater();
                asking_ = false;
                if (!shown_) return;
                // Only the bus's word that no one owns the watcher's name keeps the item off the
                // bus: a watcher too busy to answer in time (a desktop still starting) gets it
                // all the same.
                const bool answered = !reply.isError();
                const QString error = answered ? QString() : reply.error().name();
                const bool noWatcher =
                    error == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                    error == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
                if (!onBus_ && !noWatcher) {
                    if (!putOnBus()) return;
                    // A watcher that answered before it knew of the item is asked again once the
                    // item is on the bus and registered with it.
                    if (answered) {
                        askAgain_ = false;
                        askForHost();
                        return;
                    }
                }
                if (handlers_.host) {
                    handlers_.host(answered && reply.value().variant().toBool());
                }
                if (std::exchange(askAgain_, false) && shown_) askForHost();
            });
}

void StatusNotifierItem::hostsChanged() {
    if (shown_) askForHost();  // a host came, or went while another may still be there
}

const QList<IconPixmap>& StatusNotifierItem::pixmaps() const {
    // Made when a host first asks: on a bus without one (an XEmbed tray) they are never drawn.
    if (pixmaps_.isEmpty()) {
        for (int size : kAppIconSizes) {
            // The limit is inclusive: a size of 128 is rendered, one of 256 is skipped.
            if (size <= kLargestPixmap) pixmaps_.append(pixmapOf(renderAppIcon(size)));
        }
    }
    return pixmaps_;
}

// Built anew on each call, though the renderings come from the cache in pixmaps(). The icon names
// stay empty, leaving IconPixmap as the source of the picture. Keys and value types must agree
// with the XML in introspect(): the plain 0 of WindowId, for instance, is the "i" there.
QVariantMap StatusNotifierItem::properties() const {
    return {
        {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
        {QStringLiteral("Id"), QStringLiteral("orvanto")},
        {QStringLiteral("Title"), tip_},
        {QStringLiteral("Status"), QStringLiteral("Active")},
        {QStringLiteral("WindowId"), 0},
        {QStringLiteral("IconThemePath"), QString()},
        {QStringLiteral("IconName"), QString()},
        {QStringLiteral("IconPixmap"), QVariant::fromValue(pixmaps())},
        {QStringLiteral("OverlayIconName"), QString()},
        {QStringLiteral("OverlayIconPixmap"), QVariant::fromValue(QList<IconPixmap>())},
        {QStringLiteral("AttentionIconName"), QString()},
        {QStringLiteral("AttentionIconPixmap"), QVariant::fromValue(QList<IconPixmap>())},
        {QStringLiteral("AttentionMovieName"), QString()},
        {QStringLiteral("ToolTip"), QVariant::fromValue(ToolTip{QString(), {}, tip_, QString()})},
        // Not a menu only: the left button is a click of its own, which opens nothing.
        {QStringLiteral("ItemIsMenu"), false},
        {QStringLiteral("Menu"),
         QVariant::fromValue(QDBusObjectPath(QString::fromLatin1(DBusMenu::kPath)))},
    };
}

// The handler is copied into the queued call, so it can still run if the item is destroyed before
// the event loop gets to it.
void StatusNotifierItem::requestMenu() const {
    // On the program's thread, after the host has its answer.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handler = handlers_.menuRequested] { handler(); },
        Qt::QueuedConnection);
}

QDBusMessage StatusNotifierItem::answer(std::size_t method, const QDBusMessage& call) {
    // The host's clicks: only its request for the menu opens anything, and a host that draws
    // the menu itself never sends it. Activate, SecondaryActivate and Scroll open nothing.
    if (method == kContextMenu) requestMenu();
    // Each method gets an empty reply, since none of them declares a result; the caller is thus
    // not left waiting.
    return call.createReply();
}

// The description is the same whatever path is asked about. Its methods repeat the names and
// signatures of kMethods, so a change there belongs here too.
QString StatusNotifierItem::introspect(const QString&) const {
    return QStringLiteral(R"xml(<interface name="org.kde.StatusNotifierItem">
  <property name="Category" type="s" access="read"/>
  <property name="Id" type="s" access="read"/>
  <property name="Title" type="s" access="read"/>
  <property name="Status" type="s" access="read"/>
  <property name="WindowId" type="i" access="read"/>
  <property name="IconThemePath" type="s" access="read"/>
  <property name="IconName" type="s" access="read"/>
  <property name="IconPixmap" type="a(iiay)" access="read"/>
  <property name="OverlayIconName" type="s" access="read"/>
  <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionIconName" type="s" access="read"/>
  <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
  <property name="AttentionMovieName" type="s" access="read"/>
  <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
  <property name="ItemIsMenu" type="b" access="read"/>
  <property name="Menu" type="o" access="read"/>
  <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
  <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
  <signal name="NewTitle"/>
  <signal name="NewIcon"/>
  <signal name="NewAttentionIcon"/>
  <signal name="NewOverlayIcon"/>
  <signal name="NewToolTip"/>
  <signal name="NewStatus"><arg name="status" type="s"/></signal>
</interface>
)xml");
}

}  // namespace orvanto::qt
