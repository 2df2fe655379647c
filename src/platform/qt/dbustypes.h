// SPDX-License-Identifier: MIT
// The structures that StatusNotifierItem and DBusMenu send, with their D-Bus signatures.
#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

namespace orvanto::qt {

// A DBusMenu layout node, (ia{sv}av): its id, properties and children, each child a variant
// holding another node.
struct MenuLayoutNode {
    int id = 0;
    QVariantMap properties;
    QList<MenuLayoutNode> children;
};

// One item's properties, (ia{sv}), as GetGroupProperties answers.
struct MenuItemProperties {
    int id = 0;
    QVariantMap properties;
};

// One rendering of an icon, (iiay): ARGB32 pixels, network byte order, row by row.
struct IconPixmap {
    int width = 0;
    int height = 0;
    QByteArray argb;
};

// StatusNotifierItem's tool tip, (sa(iiay)ss): icon name, icon, title, text.
struct ToolTip {
    QString iconName;
    QList<IconPixmap> icon;
    QString title;
    QString text;
};

// Registers the structures with Qt's D-Bus type system; safe to call more than once.
void registerDBusTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const MenuLayoutNode& node);
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuLayoutNode& node);
QDBusArgument& operator<<(QDBusArgument& argument, const MenuItemProperties& item);
const QDBusArgument& operator>>(const QDBusArgument& argument, MenuItemProperties& item);
QDBusArgument& operator<<(QDBusArgument& argument, const IconPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, IconPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const ToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, ToolTip& tip);

// The D-Bus properties interface of an object whose properties are `properties`.
inline const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// Answers a call of that interface (Get and GetAll) from `properties`; false for any other call.
bool answerProperties(const QDBusMessage& message, const QDBusConnection& connection,
                      const QVariantMap& properties);

}  // namespace orvanto::qt

Q_DECLARE_METATYPE(orvanto::qt::MenuLayoutNode)
Q_DECLARE_METATYPE(orvanto::qt::MenuItemProperties)
Q_DECLARE_METATYPE(orvanto::qt::IconPixmap)
Q_DECLARE_METATYPE(orvanto::qt::ToolTip)
