// SPDX-License-Identifier: MIT
// The structures that StatusNotifierItem and DBusMenu send, with their D-Bus signatures, and the
// checked dispatch that both objects answer their calls through.
#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <span>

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

// The D-Bus interface of objects' properties.
inline const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// An object on the bus with the methods of one interface and that interface's read-only
// properties. Every call of it passes through handleMessage here, which finds the method by its
// interface and name and refuses with InvalidArgs, before anything reads them, arguments that are
// not exactly of the method's signature: libdbus aborts the program on a read past what a message
// holds, and QVariant would turn an id of another type into some other item's. The properties are
// read-only: Set is refused. Calls of other interfaces are left to Qt, which answers Introspect
// and refuses the rest.
class BusObject : public QDBusVirtualObject {
public:
    // A method of the interface: its name and the signature its arguments must have.
    struct Method {
        QLatin1String name;
        QLatin1String signature;
    };

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) final;

protected:
    BusObject(QString interface, std::span<const Method> methods);

    // The answer to a call of methods[method], whose arguments are of that method's signature.
    virtual QDBusMessage answer(std::size_t method, const QDBusMessage& call) = 0;
    // The interface's properties, for Get and GetAll.
    virtual QVariantMap properties() const = 0;

    static QDBusMessage invalidArgs(const QDBusMessage& call, const QString& why);

private:
    // What `call` gets: a reply or an error; an invalid message when the call is not for this
    // object's interfaces, or names no method of them.
    QDBusMessage answerCall(const QDBusMessage& call);
    QDBusMessage answerProperties(const QDBusMessage& call) const;

    QString interface_;
    std::span<const Method> methods_;
};

}  // namespace orvanto::qt

Q_DECLARE_METATYPE(orvanto::qt::MenuLayoutNode)
Q_DECLARE_METATYPE(orvanto::qt::MenuItemProperties)
Q_DECLARE_METATYPE(orvanto::qt::IconPixmap)
Q_DECLARE_METATYPE(orvanto::qt::ToolTip)
