// SPDX-License-Identifier: MIT
#include "qt/dbustypes.h"

#include <QDBusMetaType>
#include <QDBusVariant>
#include <exception>
#include <utility>

namespace orvanto::qt {

// Carries menu, icon and tool-tip structures to and from D-Bus messages, and routes method calls
// to the objects that answer them. Once registered here, a structure can travel inside a QVariant,
// which the nested menu nodes depend on, so registration must come before any such value is sent.
// An incoming call enters at handleMessage and goes through answerCall, which checks name and
// signature before it reaches a subclass's answer() or the shared property handling. An invalid
// QDBusMessage serves throughout as the sign for "not ours", and handleMessage turns it into
// false. The function-local static makes repeated calls harmless.
void registerDBusTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<MenuLayoutNode>();
        qDBusRegisterMetaType<MenuItemProperties>();
        qDBusRegisterMetaType<QList<MenuItemProperties>>();
        qDBusRegisterMetaType<IconPixmap>();
        qDBusRegisterMetaType<QList<IconPixmap>>();
        qDBusRegisterMetaType<ToolTip>();
        return true;
    }();
    (void)registered;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuLayoutNode& node) {
    argument.beginStructure();
    argument << node.id << node.properties;
    // The element type is given up front because a leaf has no child to take it from: its empty
    // array must still go out as av.
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const auto& child : node.children) {
        // The variant finds this same operator through the registered type, so the tree is written
        // depth first, one call per node.
        argument << QDBusVariant(QVariant::fromValue(child));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuLayoutNode& node) {
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    // Whatever the node held before is dropped, so reading into a used node does not append to its
    // old children.
    node.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // A child arrives as a variant with its structure still packed; the cast unpacks it by
        // calling this operator again, one level down.
        node.children.append(qdbus_cast<MenuLayoutNode>(child.variant()));
    }
    argument.endArray();
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const MenuItemProperties& item) {
    argument.beginStructure();
    argument << item.id << item.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, MenuItemProperties& item) {
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const IconPixmap& pixmap) {
    argument.beginStructure();
    // The order of the fields is the wire signature, iiay, and the reader below must keep the same
    // order.
    argument << pixmap.width << pixmap.height << pixmap.argb;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, IconPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.argb;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.icon << tip.title << tip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.icon >> tip.title >> tip.text;
    argument.endStructure();
    return argument;
}

// The span does not own the method table, so the table must outlive the object. A method's place
// in it is the index that answer() receives.
BusObject::BusObject(QString interface, std::span<const Method> methods)
    : interface_(std::move(interface)), methods_(methods) {}

QDBusMessage BusObject::invalidArgs(const QDBusMessage& call, const QString& why) {
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), why);
}

// An exception from a subclass's answer() or properties() ends here as a Failed error, so the
// caller still gets a reply and nothing is thrown into Qt's dispatch.
bool BusObject::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    QDBusMessage reply;
    try {
        reply = answerCall(message);
    } catch (const std::exception& error) {
        reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                         QString::fromLocal8Bit(error.what()));
    } catch (...) {
        reply = message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                                         QStringLiteral("The call failed"));
    }
    // False hands the message back to Qt, which then answers it in its own way.
    if (reply.type() == QDBusMessage::InvalidMessage) return false;
    connection.send(reply);
    return true;
}

QDBusMessage BusObject::answerCall(const QDBusMessage& call) {
    if (call.type() != QDBusMessage::MethodCallMessage) return {};
    const QString& interface = call.interface();
    const QString& member = call.member();
    // D-Bus lets a caller leave the interface out; such a call is tried against this object's
    // methods first, then against the property methods.
    const bool ours = interface.isEmpty() || interface == interface_;
    for (std::size_t method = 0; ours && method < methods_.size(); ++method) {
        if (member != methods_[method].name) continue;
        // The first entry with the name decides: a second entry of the same name with another
        // signature would not be reached.
        if (call.signature() != methods_[method].signature) {
            return invalidArgs(call,
                               QStringLiteral("%1 takes (%2), not (%3)")
                                   .arg(member, methods_[method].signature, call.signature()));
        }
        return answer(method, call);
    }
    if (interface.isEmpty() || interface == kPropertiesInterface) {
        QDBusMessage reply = answerProperties(call);
        if (reply.type() != QDBusMessage::InvalidMessage) return reply;
    }
    // Qt answers Introspect, and refuses a method that no interface of the object has.
    if (interface.isEmpty() || (!ours && interface != kPropertiesInterface)) return {};
    // Reached only when the call names this object's interface or the properties interface
    // outright, and that interface has no such member.
    return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                 QStringLiteral("No such method: %1.%2").arg(interface, member));
}

QDBusMessage BusObject::answerProperties(const QDBusMessage& call) const {
    // The interface an argument names is not compared: hosts ask for the item's properties
    // under the freedesktop.org name of its interface too.
    static constexpr Method kGet{QLatin1String("Get"), QLatin1String("ss")};
    static constexpr Method kGetAll{QLatin1String("GetAll"), QLatin1String("s")};
    static constexpr Method kSet{QLatin1String("Set"), QLatin1String("ssv")};
    const QString& member = call.member();
    const Method* method = member == kGet.name      ? &kGet
                           : member == kGetAll.name ? &kGetAll
                           : member == kSet.name    ? &kSet
                                                    : nullptr;
    if (method == nullptr) return {};
    if (call.signature() != method->signature) {
        return invalidArgs(call, QStringLiteral("%1 takes (%2), not (%3)")
                                     .arg(member, method->signature, call.signature()));
    }
    const QVariantMap all = properties();
    if (method == &kGetAll) return call.createReply(QVariant(all));
    // The signature check above guarantees this second argument: Get carries ss and Set ssv, with
    // the property's name second in both.
    const QString name = call.arguments().at(1).toString();
    const auto found = all.constFind(name);
    // The name is looked up before Set is refused, so setting an unknown property gives
    // UnknownProperty and setting a known one PropertyReadOnly.
    if (found == all.constEnd()) {
        return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                     QStringLiteral("No such property: %1").arg(name));
    }
    if (method == &kSet) {
        return call.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly"),
                                     QStringLiteral("%1 is read-only").arg(name));
    }
    // Get must reply with a variant, v; without the wrapper the value would go out as its bare
    // type, such as s for a string.
    return call.createReply(QVariant::fromValue(QDBusVariant(*found)));
}

}  // namespace orvanto::qt
