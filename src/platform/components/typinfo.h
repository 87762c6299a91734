#pragma once

#include "platform/components/event.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

// Published properties, events and methods by name. A class publishes a
// property with Q_PROPERTY, an event as a Q_PROPERTY of type plat::Method over
// an Event member (PLAT_EVENT_ACCESSORS), and a method with Q_INVOKABLE.
// Names are matched ignoring case; QObject's own objectName is not published.

namespace plat {

//! Kinds of published properties, numbered as the platform numbers them.
enum class TTypeKind : int {
    tkUnknown = 0,
    tkInteger = 1,
    tkChar = 2,
    tkEnumeration = 3,
    tkFloat = 4,
    tkString = 5,
    tkSet = 6,
    tkClass = 7,
    tkMethod = 8,
    tkWChar = 9,
    tkLString = 10,
    tkWString = 11,
    tkVariant = 12,
    tkInt64 = 16,
};

//! The published property of that name; nothing for none or an empty name.
std::optional<QMetaProperty> publishedProperty(const QObject *object, const QString &name);
//! The kind of a published property; tkUnknown when there is none.
TTypeKind propertyKind(const QObject *object, const QString &name);
//! The platform's type name of a published property ("TFont", "TStrings",
//! "TComboBoxStyle", "Integer"); empty when there is none.
QString propertyTypeName(const QObject *object, const QString &name);
//! The object an object-typed property refers to; null otherwise.
QObject *objectProperty(const QObject *object, const QString &name);

//! Writes a published property, converting the value to its type: texts to
//! numbers, identifiers to enumeration values (colours too), lists and
//! "a|b" texts to sets. EPropertyError when there is no such property or the
//! value does not fit; the property is then unchanged.
void writeProperty(QObject *object, const QString &name, const QVariant &value);

//! Enumerations that stand for integers with named values (colours,
//! cursors): their properties report tkInteger and take any number.
void registerIntegerIdents(QMetaType enumType);
bool hasIntegerIdents(QMetaType type);

//! Makes handlers with the parameters Args bindable by name to events of
//! the signature void(Args...).
template<typename... Args> void registerEventSignature();
//! A method reference to the published (invokable) method `handler` of
//! `target`; empty when there is none or its parameters are not registered.
Method publishedMethod(QObject *target, const QString &handler);
//! Calls the published method of that name without arguments; false when
//! there is none.
bool invokePublished(QObject *target, const QString &name);

namespace Internal {
using MethodFactory = std::function<Method(QObject *, int methodIndex)>;
void registerEventSignature(QList<int> parameterTypes, MethodFactory factory);

template<typename T> void *argumentAddress(T &value)
{
    return const_cast<void *>(static_cast<const void *>(&value));
}
} // namespace Internal

template<typename... Args> void registerEventSignature()
{
    Internal::registerEventSignature(
        { QMetaType::fromType<std::remove_cvref_t<Args>>().id()... },
        [](QObject *target, int methodIndex) -> Method {
            return Event<Args...>([guard = QPointer<QObject>(target), methodIndex](Args... args) {
                void *argv[] = { nullptr, Internal::argumentAddress(args)... };
                if (guard)
                    QMetaObject::metacall(guard.data(), QMetaObject::InvokeMetaMethod, methodIndex,
                                          argv);
            });
        });
}

} // namespace plat
