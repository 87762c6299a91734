#pragma once

#include "platform/components/typinfo.h"

// Published properties by name for routines that serve components of
// unrelated classes. A null object, an empty name or a class without the
// property is never an error: reads give empty or zero, writes do nothing.
// A value of the wrong kind for an existing property raises EPropertyError.

namespace zami {

//! True when the object publishes a property of that name.
bool HasProp(const QObject *object, const QString &name);
//! The property's kind; tkUnknown (0) when missing.
plat::TTypeKind GetPropKind(const QObject *object, const QString &name);
//! The property as text; empty when missing.
QString GetStrPropByName(const QObject *object, const QString &name);
void SetStrPropByName(QObject *object, const QString &name, const QString &value);
//! Integer, enumeration (booleans 0 and 1), set or colour value; an object
//! property gives the object's address; 0 when missing.
qint64 GetOrdPropByName(const QObject *object, const QString &name);
void SetOrdPropByName(QObject *object, const QString &name, qint64 value);
//! The event handler; an empty one when missing.
plat::Method GetMethodPropByName(const QObject *object, const QString &name);
void SetMethodPropByName(QObject *object, const QString &name, const plat::Method &handler);
//! Sets the property at a dotted path ("Font.Charset"); false instead of an
//! exception when a step is missing or the value does not fit.
bool SetPropByPath(QObject *object, const QString &path, const QVariant &value);

} // namespace zami
