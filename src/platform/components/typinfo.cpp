/*
 * Finds published properties and methods of QObjects by name through Qt's meta-object system, maps
 * property types to the platform's kinds and type names, and converts values before writing them.
 * One process-wide Registry, guarded by a single mutex, holds two tables. The first lists
 * enumeration types that stand for named integers. The second maps event parameter signatures to
 * factories that build a Method. publishedMethod reads a handler's parameter types and looks up a
 * matching signature, so a signature must be registered before handlers of that shape can be
 * bound.
 */
#include "platform/components/typinfo.h"

#include <QMetaEnum>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <mutex>

namespace plat {

namespace {

struct Registry
{
    std::mutex lock;
    QSet<int> integerIdents;
    // Each entry pairs a list of parameter meta type ids with its factory. Entries are searched in
    // order, and registration keeps each signature at most once.
    QList<QPair<QList<int>, Internal::MethodFactory>> signatures;
};

Registry &registry()
{
    // A function-local static is built on first use, and the language makes that construction
    // thread-safe.
    static Registry r;
    return r;
}

} // namespace

std::optional<QMetaProperty> publishedProperty(const QObject *object, const QString &name)
{
    if (!object || name.isEmpty())
        return std::nullopt;
    // From the most derived class down: a class that publishes a property
    // again (a data-aware edit's ReadOnly) is the one that must be reached.
    const QMetaObject *mo = object->metaObject();
    // Indexes below QObject's own property count are skipped, so objectName is never found. The
    // search runs from the highest index down, and names match ignoring case.
    for (int i = mo->propertyCount() - 1; i >= QObject::staticMetaObject.propertyCount(); --i) {
        const QMetaProperty p = mo->property(i);
        if (QLatin1String(p.name()).compare(name, Qt::CaseInsensitive) == 0)
            return p;
    }
    return std::nullopt;
}

TTypeKind propertyKind(const QObject *object, const QString &name)
{
    const auto p = publishedProperty(object, name);
    if (!p)
        return TTypeKind::tkUnknown;
    const QMetaType type = p->metaType();
    // Method is tested first, and flags are tested before plain enumerations, because a flag
    // property also reports isEnumType. The enumeration branch of writeProperty relies on that
    // too.
    if (type == QMetaType::fromType<Method>())
        return TTypeKind::tkMethod;
    if (p->isFlagType())
        return TTypeKind::tkSet;
    if (p->isEnumType())
        return hasIntegerIdents(type) ? TTypeKind::tkInteger : TTypeKind::tkEnumeration;
    switch (type.id()) {
    case QMetaType::Bool:
        // Boolean properties report tkEnumeration, in line with writeProperty accepting True and
        // False as texts.
        return TTypeKind::tkEnumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return TTypeKind::tkInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TTypeKind::tkInt64;
    case QMetaType::Double:
    case QMetaType::Float:
        return TTypeKind::tkFloat;
    case QMetaType::QString:
        return TTypeKind::tkLString;
    case QMetaType::QChar:
        return TTypeKind::tkWChar;
    case QMetaType::QVariant:
        return TTypeKind::tkVariant;
    case QMetaType::QStringList:
        return TTypeKind::tkClass;
    default:
        break;
    }
    if (type.flags().testFlag(QMetaType::PointerToQObject))
        return TTypeKind::tkClass;
    return TTypeKind::tkUnknown;
}

QString propertyTypeName(const QObject *object, const QString &name)
{
    const auto p = publishedProperty(object, name);
    if (!p)
        return {};
    const QMetaType type = p->metaType();
    if (type.id() == QMetaType::QStringList)
        return QStringLiteral("TStrings");
    if (type.id() == QMetaType::QString)
        return QStringLiteral("String");
    if (type.id() == QMetaType::Bool)
        return QStringLiteral("Boolean");
    if (type.id() == QMetaType::Int)
        return QStringLiteral("Integer");
    if (p->isEnumType())
        return QLatin1String(p->enumerator().enumName());
    if (type.flags().testFlag(QMetaType::PointerToQObject)) {
        // The declared class, not the object's: a TFont property stays TFont.
        if (const QMetaObject *mo = type.metaObject()) {
            const QString full = QLatin1String(mo->className());
            // lastIndexOf gives -1 when the name has no ':', so mid(0) keeps the whole name.
            // "plat::TFont" becomes "TFont".
            return full.mid(full.lastIndexOf(QLatin1Char(':')) + 1);
        }
    }
    QString full = QLatin1String(type.name());
    return full.mid(full.lastIndexOf(QLatin1Char(':')) + 1);
}

QObject *objectProperty(const QObject *object, const QString &name)
{
    const auto p = publishedProperty(object, name);
    if (!p || !p->metaType().flags().testFlag(QMetaType::PointerToQObject))
        return nullptr;
    // The pointer the property holds is returned as it is, and it may be null.
    return p->read(object).value<QObject *>();
}

void writeProperty(QObject *object, const QString &name, const QVariant &value)
{
    const auto p = publishedProperty(object, name);
    if (!p)
        throw EPropertyError(QStringLiteral("Property %1 does not exist").arg(name));
    // The message uses the property's declared spelling, which may differ in case from the name
    // the caller gave.
    const auto refuse = [&] {
        return EPropertyError(QStringLiteral("Invalid property value for %1: %2")
                                  .arg(QLatin1String(p->name()), value.toString()));
    };
    if (!p->isWritable())
        throw EPropertyError(QStringLiteral("Property %1 is read-only").arg(name));
    const QMetaType type = p->metaType();
    QVariant v = value;
    if (p->isEnumType()) {
        const QMetaEnum e = p->enumerator();
        // A list of set elements is joined into key text, so ["akLeft", "akTop"] becomes
        // "akLeft|akTop".
        if (v.typeId() == QMetaType::QStringList)
            v = v.toStringList().join(QLatin1Char('|'));
        bool numeric = false;
        int n = v.toInt(&numeric);
        if (!numeric) {
            const QByteArray key = v.toString().trimmed().toLatin1();
            // An empty text for a set ends up as 0, either through keysToValue or through the
            // fallback below.
            n = e.isFlag() ? e.keysToValue(key.isEmpty() ? "0" : key.constData(), &numeric)
                           : e.keyToValue(key.constData(), &numeric);
            if (!numeric && e.isFlag() && key.isEmpty())
                n = 0, numeric = true;
        } else if (!e.isFlag() && !hasIntegerIdents(type) && !e.valueToKey(n)) {
            numeric = false;
        }
        if (!numeric)
            throw refuse();
        // The integer is wrapped as the property's own enumeration type so that
        // QMetaProperty::write receives that type.
        v = QVariant(type, &n);
    } else if (type.id() == QMetaType::Bool && v.typeId() == QMetaType::QString) {
        // The text is trimmed and compared ignoring case, so " true " sets true. Non-text values
        // skip this branch and go through QVariant conversion further down.
        const QString t = v.toString().trimmed();
        if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
            v = true;
        else if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
            v = false;
        else
            throw refuse();
    } else if (type == QMetaType::fromType<Method>()) {
        if (v.metaType() != type)
            throw refuse();
    } else if (type.flags().testFlag(QMetaType::PointerToQObject)) {
        QObject *target = v.value<QObject *>();
        // An invalid or null variant clears the reference. A value that is not an object, or an
        // object outside the declared class, is refused.
        if (v.isValid() && !v.isNull() && !target)
            throw refuse();
        if (target && !target->metaObject()->inherits(type.metaObject()))
            throw refuse();
        v = QVariant(type, &target);
    } else if (v.metaType() != type) {
        if (type.id() == QMetaType::QStringList && v.typeId() == QMetaType::QString)
            v = v.toString().split(QLatin1Char('\n'));
        else if ((type.id() == QMetaType::Int || type.id() == QMetaType::LongLong
                  || type.id() == QMetaType::Double)
                 && v.typeId() == QMetaType::QString) {
            bool ok = false;
            // Numeric text goes through a trimmed double before the final conversion, so " 12 "
            // reaches an Int property as 12.
            const double d = v.toString().trimmed().toDouble(&ok);
            if (!ok)
                throw refuse();
            v = d;
        }
        if (!v.convert(type))
            throw refuse();
    }
    if (!p->write(object, v))
        throw refuse();
}

void registerIntegerIdents(QMetaType enumType)
{
    std::lock_guard guard(registry().lock);
    // Entries are keyed by meta type id, and inserting the same type again changes nothing.
    registry().integerIdents.insert(enumType.id());
}

bool hasIntegerIdents(QMetaType type)
{
    std::lock_guard guard(registry().lock);
    return registry().integerIdents.contains(type.id());
}

void Internal::registerEventSignature(QList<int> parameterTypes, MethodFactory factory)
{
    std::lock_guard guard(registry().lock);
    for (auto &entry : registry().signatures) {
        // A repeated signature is ignored, so the first factory registered for it stays in use.
        if (entry.first == parameterTypes)
            return;
    }
    registry().signatures.append({ std::move(parameterTypes), std::move(factory) });
}

namespace {
int publishedMethodIndex(const QObject *target, const QString &name, int parameterCount)
{
    const QMetaObject *mo = target->metaObject();
    // Signals and QObject's own methods are skipped. Searching from the highest index lets a
    // derived class's method of the same name win. A parameterCount of -1 matches any count.
    for (int i = mo->methodCount() - 1; i >= QObject::staticMetaObject.methodCount(); --i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() == QMetaMethod::Signal)
            continue;
        if (QLatin1String(m.name()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (parameterCount < 0 || m.parameterCount() == parameterCount)
            return i;
    }
    return -1;
}
} // namespace

Method publishedMethod(QObject *target, const QString &handler)
{
    if (!target || handler.isEmpty())
        return {};
    const int index = publishedMethodIndex(target, handler, -1);
    if (index < 0)
        return {};
    const QMetaMethod m = target->metaObject()->method(index);
    QList<int> types;
    for (int i = 0; i < m.parameterCount(); ++i) {
        QMetaType type = m.parameterMetaType(i);
        if (!type.isValid()) {
            // A non-const reference ("int &key") carries no meta type; its name does.
            QByteArray name = m.parameterTypeName(i);
            if (name.endsWith('&'))
                name.chop(1);
            type = QMetaType::fromName(name);
        }
        types.append(type.id());
    }
    // The factory is copied out under the lock and called after the lock is released. A signature
    // missing from the registry yields an empty Method.
    Internal::MethodFactory factory;
    {
        std::lock_guard guard(registry().lock);
        for (const auto &entry : registry().signatures) {
            if (entry.first == types)
                factory = entry.second;
        }
    }
    return factory ? factory(target, index) : Method();
}

bool invokePublished(QObject *target, const QString &name)
{
    if (!target || name.isEmpty())
        return false;
    const int index = publishedMethodIndex(target, name, 0);
    if (index < 0)
        return false;
    // The single slot is for the return value, and null discards it. The call runs at once on the
    // calling thread.
    void *argv[] = { nullptr };
    QMetaObject::metacall(target, QMetaObject::InvokeMetaMethod, index, argv);
    return true;
}

} // namespace plat
