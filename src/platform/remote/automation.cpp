/*
 * Gives automation objects a late-bound member table and creates them by class name.
 * AutomationBase keeps methods and properties under case-folded names, checks argument counts on
 * invoke and routes property reads and writes. createAutomationObject tries an in-process factory
 * first. Failing that, it uses a shared library named in the registry file or found on the module
 * search path. Each library is opened once per path, checked for its entry points and interface
 * version, and kept loaded. registerModuleClasses test-creates each class through its library
 * before writing any registry entry.
 */
#include "platform/remote/automation.h"

#include "platform/core/inifile.h"
#include "platform/core/olevariant.h"
#include "platform/core/paths.h"
#include "platform/core/registry.h"
#include "platform/remote/automationmodule.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <dlfcn.h>

namespace plat {

EOleSysError::EOleSysError(QString message, Code code)
    : EOleError(std::move(message))
    , m_code(code)
{ }

EOleException::EOleException(QString message, QString errorClass, int code)
    : EOleError(std::move(message))
    , m_errorClass(std::move(errorClass))
    , m_code(code)
{ }

// ---- registered members ----------------------------------------------------

struct AutomationBase::Member
{
    // The spelling given at the last registration, used in error messages; lookup goes by the
    // case-folded key.
    QString name;
    Method method;
    // A maxArgs below 0 means there is no upper limit.
    int minArgs = 0;
    int maxArgs = 0;
    Getter getter;
    Setter setter;
};

// Case folding makes lookups ignore letter case, so "Open" and "OPEN" name the same member.
static QString memberKey(const QString &name)
{
    return name.toCaseFolded();
}

// (1, -1) gives "at least 1", (2, 2) gives "2" and (1, 3) gives "1 to 3".
static QString expectedCount(int minArgs, int maxArgs)
{
    if (maxArgs < 0)
        return QStringLiteral("at least %1").arg(minArgs);
    if (minArgs == maxArgs)
        return QString::number(minArgs);
    return QStringLiteral("%1 to %2").arg(minArgs).arg(maxArgs);
}

[[noreturn]] static void throwBadCount(const QString &name, qsizetype given, int minArgs,
                                       int maxArgs)
{
    throw EOleSysError(QStringLiteral("Invalid number of parameters for \"%1\": %2 given, %3 "
                                      "expected")
                           .arg(name)
                           .arg(given)
                           .arg(expectedCount(minArgs, maxArgs)),
                       EOleSysError::BadParamCount);
}

AutomationBase::AutomationBase(QString className)
    : m_className(std::move(className))
{ }

const AutomationBase::Member &AutomationBase::member(const QString &name) const
{
    const auto it = m_members.constFind(memberKey(name));
    if (it == m_members.constEnd())
        throw EOleSysError(QStringLiteral("Unknown name \"%1\"").arg(name),
                           EOleSysError::UnknownName);
    return **it;
}

bool AutomationBase::hasMember(const QString &name) const
{
    return m_members.contains(memberKey(name));
}

// A member with a method is called as a method. Otherwise it must be a readable property and take
// no arguments.
OleVariant AutomationBase::invoke(const QString &name, QList<OleVariant> &args)
{
    const Member &m = member(name);
    if (m.method) {
        if (args.size() < m.minArgs || (m.maxArgs >= 0 && args.size() > m.maxArgs))
            throwBadCount(m.name, args.size(), m.minArgs, m.maxArgs);
        return m.method(args);
    }
    if (!m.getter)
        throw EOleSysError(QStringLiteral("Property \"%1\" cannot be read").arg(m.name),
                           EOleSysError::WriteOnlyProperty);
    if (!args.isEmpty())
        throwBadCount(m.name, args.size(), 0, 0);
    return m.getter();
}

// Reading prefers the getter. A method that needs no argument can also be read, and is called with
// an empty list.
OleVariant AutomationBase::getProperty(const QString &name)
{
    const Member &m = member(name);
    if (m.getter)
        return m.getter();
    if (m.method) {
        if (m.minArgs > 0)
            throwBadCount(m.name, 0, m.minArgs, m.maxArgs);
        QList<OleVariant> none;
        return m.method(none);
    }
    throw EOleSysError(QStringLiteral("Property \"%1\" cannot be read").arg(m.name),
                       EOleSysError::WriteOnlyProperty);
}

void AutomationBase::setProperty(const QString &name, const OleVariant &value)
{
    const Member &m = member(name);
    if (!m.setter)
        throw EOleSysError(QStringLiteral("Property \"%1\" is read-only").arg(m.name),
                           EOleSysError::ReadOnlyProperty);
    m.setter(value);
}

// Method and property registrations under one name share a slot, so a name can be both.
// Registering a method again replaces the earlier one.
void AutomationBase::addMethod(const QString &name, int minArgs, int maxArgs, Method method)
{
    auto &slot = m_members[memberKey(name)];
    if (!slot)
        slot = std::make_shared<Member>();
    slot->name = name;
    slot->method = std::move(method);
    slot->minArgs = minArgs;
    slot->maxArgs = maxArgs;
}

void AutomationBase::addMethod(const QString &name, int argCount, Method method)
{
    addMethod(name, argCount, argCount, std::move(method));
}

void AutomationBase::addProperty(const QString &name, Getter getter, Setter setter)
{
    auto &slot = m_members[memberKey(name)];
    if (!slot)
        slot = std::make_shared<Member>();
    slot->name = name;
    slot->getter = std::move(getter);
    slot->setter = std::move(setter);
}

// ---- class registrations -----------------------------------------------------

namespace {

struct LoadedLibrary
{
    OrvaneCreateObjectFn create = nullptr;
};

// Guarded by its one mutex. Factories are keyed by case-folded class name, libraries by path.
struct ClassRegistry
{
    QMutex mutex;
    QHash<QString, ClassFactory> factories;
    // Libraries are never unloaded: objects and their vtables may live anywhere.
    QHash<QString, LoadedLibrary> libraries;
};

ClassRegistry &classRegistry()
{
    // Built on first use and shared by every caller.
    static ClassRegistry registry;
    return registry;
}

const QString classesRoot = QStringLiteral("HKEY_CLASSES_ROOT");
const QString DefaultModuleLibrary = QStringLiteral("OrvaneModules.so");

[[noreturn]] void throwNotLoadable(const QString &progId, const QString &path,
                                   const QString &reason)
{
    throw EOleSysError(QStringLiteral("Cannot create an object of class \"%1\" from \"%2\": %3")
                           .arg(progId, path, reason),
                       EOleSysError::ClassNotLoadable);
}

// The mutex stays held while the library opens, so one path is never opened twice at once. A
// cached path returns its entry point without reopening.
OrvaneCreateObjectFn loadLibrary(const QString &progId, const QString &path)
{
    ClassRegistry &registry = classRegistry();
    QMutexLocker lock(&registry.mutex);
    const auto it = registry.libraries.constFind(path);
    if (it != registry.libraries.constEnd())
        return it->create;

    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throwNotLoadable(progId, path, QString::fromLocal8Bit(dlerror()));
    auto version
        = reinterpret_cast<OrvaneModuleAbiVersionFn>(dlsym(handle, "OrvaneModuleAbiVersion"));
    auto create = reinterpret_cast<OrvaneCreateObjectFn>(dlsym(handle, "OrvaneCreateObject"));
    // Without both entry points the handle is closed before the error, so nothing stays loaded.
    if (!version || !create) {
        dlclose(handle);
        throwNotLoadable(progId, path, QStringLiteral("not an automation module"));
    }
    if (version() != ORVANE_MODULE_ABI_VERSION) {
        // The version is read again only for the error message.
        const int got = version();
        dlclose(handle);
        throwNotLoadable(progId, path,
                         QStringLiteral("module interface version %1, expected %2")
                             .arg(got)
                             .arg(ORVANE_MODULE_ABI_VERSION));
    }
    registry.libraries.insert(path, LoadedLibrary { create });
    return create;
}

} // namespace

void registerClassFactory(const QString &progId, ClassFactory factory)
{
    ClassRegistry &registry = classRegistry();
    QMutexLocker lock(&registry.mutex);
    registry.factories.insert(memberKey(progId), std::move(factory));
}

void unregisterClassFactory(const QString &progId)
{
    ClassRegistry &registry = classRegistry();
    QMutexLocker lock(&registry.mutex);
    registry.factories.remove(memberKey(progId));
}

// Returns empty when the class has no non-blank registry value. A relative path is resolved
// against the folder of the registry file.
QString classLibraryPath(const QString &progId)
{
    const auto value = readRegistryString(classesRoot, progId);
    if (!value || value->trimmed().isEmpty())
        return {};
    const QString path = toLinuxPath(value->trimmed());
    if (path.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QFileInfo(registryFilePath()).absolutePath() + QLatin1Char('/') + path);
}

// Folders from the colon-separated environment variable come first, with empty entries skipped.
// The executable's own folder follows when /proc/self/exe is a link.
QStringList moduleSearchPath()
{
    QStringList folders;
    for (const QString &folder :
         qEnvironmentVariable("ORVANE_MODULE_PATH").split(u':', Qt::SkipEmptyParts))
        folders << QDir::cleanPath(toLinuxPath(folder));
    const QFileInfo exe(QStringLiteral("/proc/self/exe"));
    if (exe.isSymLink())
        folders << QFileInfo(exe.symLinkTarget()).absolutePath();
    return folders;
}

// Returns the first search folder that holds the default module library, or empty.
QString defaultModuleLibrary()
{
    for (const QString &folder : moduleSearchPath()) {
        const QString path = folder + QLatin1Char('/') + DefaultModuleLibrary;
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

std::shared_ptr<AutomationObject> createAutomationObject(const QString &progId)
{
    // The factory is copied under the lock and called after it is released. A factory can
    // therefore register or unregister classes itself without deadlock.
    ClassFactory factory;
    {
        ClassRegistry &registry = classRegistry();
        QMutexLocker lock(&registry.mutex);
        factory = registry.factories.value(memberKey(progId));
    }
    if (factory) {
        if (auto object = factory(progId))
            return object;
        throw EOleSysError(
            QStringLiteral("The factory of class \"%1\" created nothing").arg(progId),
            EOleSysError::ClassNotLoadable);
    }

    QString path = classLibraryPath(progId);
    // An unregistered class falls back to the default library, which may not know it.
    const bool registered = !path.isEmpty();
    if (!registered)
        path = defaultModuleLibrary();
    if (path.isEmpty())
        throw EOleSysError(QStringLiteral("Invalid class string \"%1\"").arg(progId),
                           EOleSysError::InvalidClassString);
    const OrvaneCreateObjectFn create = loadLibrary(progId, path);
    AutomationObject *object = create(progId.toUtf8().constData());
    // A null object means an unknown class string when only the default library was asked. When
    // the registry named the library, it means that library lacks the class.
    if (!object && !registered)
        throw EOleSysError(QStringLiteral("Invalid class string \"%1\"").arg(progId),
                           EOleSysError::InvalidClassString);
    if (!object)
        throwNotLoadable(progId, path, QStringLiteral("the library has no such class"));
    // The shared pointer owns the object and releases it with delete.
    return std::shared_ptr<AutomationObject>(object);
}

QString registerModuleClasses(const QString &library, const QStringList &progIds)
{
    // The stored path is absolute, so later lookups do not depend on the working directory.
    const QString path = QFileInfo(library).absoluteFilePath();
    if (!QFileInfo(path).isFile())
        throw EOleSysError(QStringLiteral("There is no module library \"%1\"").arg(path),
                           EOleSysError::ClassNotLoadable);
    // Through the library itself: an in-process factory of the same name
    // proves nothing about it.
    for (const QString &progId : progIds) {
        const OrvaneCreateObjectFn create = loadLibrary(progId, path);
        // The unique pointer destroys the test object at once.
        if (!std::unique_ptr<AutomationObject>(create(progId.toUtf8().constData())))
            throwNotLoadable(progId, path, QStringLiteral("the library has no such class"));
    }
    IniFile registry(registryFilePath());
    try {
        for (const QString &progId : progIds)
            registry.writeString(classesRoot, progId, path);
    } catch (const Exception &) {
        // If a write fails, every listed class's entry is removed, further errors are ignored and
        // the first error is rethrown.
        for (const QString &progId : progIds) {
            try {
                registry.deleteKey(classesRoot, progId);
            } catch (const Exception &) { }
        }
        throw;
    }
    return registry.fileName();
}

// Returns the registry file's name, as registration does.
QString unregisterModuleClasses(const QStringList &progIds)
{
    IniFile registry(registryFilePath());
    for (const QString &progId : progIds)
        registry.deleteKey(classesRoot, progId);
    return registry.fileName();
}

// Wraps the created object in a variant; creation errors propagate to the caller.
OleVariant CreateOleObject(const QString &progId)
{
    return OleVariant(createAutomationObject(progId));
}

} // namespace plat
