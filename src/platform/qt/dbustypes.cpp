// SPDX-License-Identifier: MIT
#include "platform/qt/dbustypes.h"

#include <QDBusMetaType>
#include <QDBusVariant>

namespace orvanto::qt {

// Teaches Qt's D-Bus layer to write and read the menu, icon and tool tip structures, and answers
// property calls from a map. registerDBusTypes must run before such a value is sent; its work sits
// in the initialiser of a static, so it is done once, even when threads call it together. Qt then
// uses the stream operators below, which come in pairs: the order of the fields is the wire
// signature, so both operators of a pair must change together.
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
    // The element type is named so that a node without children still sends an empty array of
    // variants, "av".
    argument.beginArray(QMetaType::fromType<QDBusVariant>());
    for (const auto& child : node.children) {
        // A D-Bus signature cannot contain itself, so each child is wrapped in a variant.
        // Marshalling that variant comes back to this operator, one level deeper.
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
    // The target may hold children from an earlier read; they would otherwise stay in front of the
    // new ones.
    node.children.clear();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // The variant holds the child still marshalled; the cast calls this operator again and
        // ends at nodes with an empty array.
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

// The icon is a list of renderings, so its own operator runs once for each; an empty list is still
// written as an array.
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

// True means that a reply was sent, an error reply included, so the caller must not answer again.
bool answerProperties(const QDBusMessage& message, const QDBusConnection& connection,
                      const QVariantMap& properties) {
    if (message.interface() != kPropertiesInterface) return false;
    const auto args = message.arguments();
    if (message.member() == QLatin1String("GetAll")) {
        connection.send(message.createReply(QVariantList{properties}));
    } else if (message.member() == QLatin1String("Get") && args.size() == 2 &&
               properties.contains(args[1].toString())) {
        connection.send(message.createReply(
            QVariantList{QVariant::fromValue(QDBusVariant(properties[args[1].toString()]))}));
    } else {
        // Reached by a Get for an unknown name or with a wrong number of arguments, and by other
        // methods such as Set.
        connection.send(
            message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                     QStringLiteral("No such property")));
    }
    return true;
}

}  // namespace orvanto::qt
