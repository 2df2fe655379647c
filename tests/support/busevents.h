// SPDX-License-Identifier: MIT
// Events as DBusMenu's EventGroup takes them, (isvu), and two structures that look like one, (is)
// and (xsvu), for calls of the menu as hosts and strangers make them.
#pragma once

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QList>
#include <QMetaType>
#include <QString>

namespace orvanto::test {

// An event as EventGroup takes it, (isvu); and two that look like it: (is) and (xsvu).
struct Event {
    int id = 0;
    QString name;
    QDBusVariant data{QVariant(0)};
    uint timestamp = 0;
};
struct ShortEvent {
    int id = 0;
    QString name;
};
struct WideEvent {
    qlonglong id = 0;
    QString name;
    QDBusVariant data{QVariant(0)};
    uint timestamp = 0;
};

inline QDBusArgument& operator<<(QDBusArgument& argument, const Event& event) {
    argument.beginStructure();
    argument << event.id << event.name << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument& operator>>(const QDBusArgument& argument, Event& event) {
    argument.beginStructure();
    argument >> event.id >> event.name >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}
inline QDBusArgument& operator<<(QDBusArgument& argument, const ShortEvent& event) {
    argument.beginStructure();
    argument << event.id << event.name;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument& operator>>(const QDBusArgument& argument, ShortEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.name;
    argument.endStructure();
    return argument;
}
inline QDBusArgument& operator<<(QDBusArgument& argument, const WideEvent& event) {
    argument.beginStructure();
    argument << event.id << event.name << event.data << event.timestamp;
    argument.endStructure();
    return argument;
}
inline const QDBusArgument& operator>>(const QDBusArgument& argument, WideEvent& event) {
    argument.beginStructure();
    argument >> event.id >> event.name >> event.data >> event.timestamp;
    argument.endStructure();
    return argument;
}

}  // namespace orvanto::test

Q_DECLARE_METATYPE(orvanto::test::Event)
Q_DECLARE_METATYPE(orvanto::test::ShortEvent)
Q_DECLARE_METATYPE(orvanto::test::WideEvent)

namespace orvanto::test {

// Registers the three structures, and lists of them, with Qt's D-Bus type system.
inline void registerBusEvents() {
    qDBusRegisterMetaType<Event>();
    qDBusRegisterMetaType<QList<Event>>();
    qDBusRegisterMetaType<ShortEvent>();
    qDBusRegisterMetaType<QList<ShortEvent>>();
    qDBusRegisterMetaType<WideEvent>();
    qDBusRegisterMetaType<QList<WideEvent>>();
}

}  // namespace orvanto::test
