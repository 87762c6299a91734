/*
 * Reads and writes named published properties through the plat property layer, so callers can
 * reach components of unrelated classes by name. Getters answer empty or zero when a property is
 * missing or of another type. Setters check that the property exists first, and SetPropByPath also
 * turns failures into false.
 */
#include "kernel/proputils.h"

#include <QStringList>

namespace zami {

using plat::TTypeKind;

bool HasProp(const QObject *object, const QString &name)
{
    return plat::publishedProperty(object, name).has_value();
}

TTypeKind GetPropKind(const QObject *object, const QString &name)
{
    return plat::propertyKind(object, name);
}

QString GetStrPropByName(const QObject *object, const QString &name)
{
    const auto p = plat::publishedProperty(object, name);
    // Only a property of exact type QString is read; an integer property gives empty text rather
    // than its number.
    if (!p || p->metaType().id() != QMetaType::QString)
        return {};
    return p->read(object).toString();
}

void SetStrPropByName(QObject *object, const QString &name, const QString &value)
{
    if (HasProp(object, name))
        plat::writeProperty(object, name, value);
}

qint64 GetOrdPropByName(const QObject *object, const QString &name)
{
    const auto p = plat::publishedProperty(object, name);
    if (!p)
        return 0;
    const QVariant v = p->read(object);
    // An object property gives the object's address, which SetOrdPropByName's tkClass branch turns
    // back into a pointer.
    if (p->metaType().flags().testFlag(QMetaType::PointerToQObject))
        return qint64(quintptr(v.value<QObject *>()));
    // Enumeration values are read as the raw int in the variant's storage.
    if (p->isEnumType())
        return *static_cast<const int *>(v.constData());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // A value that does not convert to a 64-bit integer gives 0.
    return ok ? n : 0;
}

void SetOrdPropByName(QObject *object, const QString &name, qint64 value)
{
    switch (GetPropKind(object, name)) {
    case TTypeKind::tkUnknown:
        return;
    case TTypeKind::tkClass:
        plat::writeProperty(object, name,
                            QVariant::fromValue(reinterpret_cast<QObject *>(quintptr(value))));
        return;
    case TTypeKind::tkEnumeration:
        // Boolean properties report as enumerations, so any non-zero value is written as true;
        // other enumerations fall through to the integer write.
        if (plat::publishedProperty(object, name)->metaType().id() == QMetaType::Bool) {
            plat::writeProperty(object, name, value != 0);
            return;
        }
        break;
    default:
        break;
    }
    plat::writeProperty(object, name, value);
}

plat::Method GetMethodPropByName(const QObject *object, const QString &name)
{
    const auto p = plat::publishedProperty(object, name);
    if (!p || p->metaType() != QMetaType::fromType<plat::Method>())
        return {};
    return p->read(object).value<plat::Method>();
}

void SetMethodPropByName(QObject *object, const QString &name, const plat::Method &handler)
{
    if (HasProp(object, name))
        plat::writeProperty(object, name, QVariant::fromValue(handler));
}

bool SetPropByPath(QObject *object, const QString &path, const QVariant &value)
{
    const QStringList segments = path.split(QLatin1Char('.'));
    // Each segment but the last names an object property to step into, trimmed of spaces:
    // "Font.Charset" steps into Font and sets Charset. A null object at any step gives false.
    for (qsizetype i = 0; object && i + 1 < segments.size(); ++i)
        object = plat::objectProperty(object, segments.at(i).trimmed());
    const QString name = segments.last().trimmed();
    if (!object || !HasProp(object, name))
        return false;
    try {
        plat::writeProperty(object, name, value);
        return true;
    } catch (const plat::Exception &) {
        return false;
    }
}

} // namespace zami
