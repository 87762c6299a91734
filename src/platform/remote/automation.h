#pragma once

#include "platform/core/exception.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace plat {

class OleVariant;

//! What a server that hosts objects for other processes knows of a client.
struct RemoteClient
{
    //! The session ticket the client presented in its greeting; empty for none.
    QByteArray ticket;
    //! The client's numeric address.
    QString peerAddress;
};

//! An object whose methods and properties are called late-bound, by name.
//! Implementations match names ignoring case. Arguments that the caller
//! passes as OleVariant::byRef receive what the member writes back through
//! OleVariant::assignThrough.
class AutomationObject
{
public:
    virtual ~AutomationObject() = default;

    //! The class name the object was created by, e.g. "HaldenWorkCenter.Manager".
    virtual QString className() const = 0;
    //! Calls the method `name`; may write back into by-reference arguments.
    virtual OleVariant invoke(const QString &name, QList<OleVariant> &args) = 0;
    //! Reads the property `name`.
    virtual OleVariant getProperty(const QString &name) = 0;
    //! Writes the property `name`.
    virtual void setProperty(const QString &name, const OleVariant &value) = 0;
    //! Called from another thread while a call runs whose caller has gone: a
    //! call that changes data should then keep none of its changes.
    virtual void abandonCall() { }
    //! Called once, before any member, by a server that created this object
    //! as the root object of a client in another process; answers whether
    //! the class serves such clients at all (a server refuses the greeting
    //! otherwise). An object created in its caller's own process is never
    //! asked: it trusts that process.
    virtual bool acceptRemoteClient(const RemoteClient &client)
    {
        Q_UNUSED(client);
        return false;
    }
};

//! Failure of an automation call or of an object's creation.
class EOleError : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EOleError"; }
};

//! What the automation layer itself refuses, with a code callers can test.
class EOleSysError : public EOleError
{
public:
    enum Code : int {
        UnknownName = 1, //!< no member of that name
        BadParamCount, //!< too few or too many arguments
        ReadOnlyProperty, //!< a property without setter was written
        WriteOnlyProperty, //!< a property without getter was read
        InvalidClassString, //!< no class registered under the name
        ClassNotLoadable, //!< the registered library cannot be loaded or does not create it
    };
    EOleSysError(QString message, Code code);
    Code code() const { return m_code; }
    const char *className() const override { return "EOleSysError"; }

private:
    Code m_code;
};

//! An error a member raised on purpose (in a server module, possibly in
//! another process); keeps the class name it was raised with there, and the
//! code that class gives it.
class EOleException : public EOleError
{
public:
    EOleException(QString message, QString errorClass, int code = 0);
    //! Class name of the original exception ("EDBEngineError").
    const QString &errorClass() const { return m_errorClass; }
    //! What the error class makes of it; 0 when it gives none.
    int code() const { return m_code; }
    const char *className() const override { return "EOleException"; }

private:
    QString m_errorClass;
    int m_code;
};

//! Error class of every call on an application server session whose login
//! the server refused; its code is the login's answer (Connect).
inline constexpr char LoginRefusedClass[] = "ELoginRefused";

//! Base of objects whose members are registered by name at construction:
//! methods with an argument count range, properties with getter and setter.
//! As with the platform's dispatch, a method called without arguments may be
//! read as a property and a property read through invoke without arguments.
class AutomationBase : public AutomationObject
{
public:
    using Method = std::function<OleVariant(QList<OleVariant> &args)>;
    using Getter = std::function<OleVariant()>;
    using Setter = std::function<void(const OleVariant &value)>;

    explicit AutomationBase(QString className);

    QString className() const override { return m_className; }
    OleVariant invoke(const QString &name, QList<OleVariant> &args) override;
    OleVariant getProperty(const QString &name) override;
    void setProperty(const QString &name, const OleVariant &value) override;

    //! Whether a method or property of that name (any case) exists.
    bool hasMember(const QString &name) const;

protected:
    //! Registers a method taking minArgs..maxArgs arguments (maxArgs -1: no upper limit).
    void addMethod(const QString &name, int minArgs, int maxArgs, Method method);
    //! Registers a method taking exactly argCount arguments.
    void addMethod(const QString &name, int argCount, Method method);
    //! Registers a property; a missing setter makes it read-only.
    void addProperty(const QString &name, Getter getter, Setter setter = {});

private:
    struct Member;
    const Member &member(const QString &name) const;

    QString m_className;
    QHash<QString, std::shared_ptr<Member>> m_members;
};

//! Creates objects of one class; receives the ProgID as the caller spelled it.
using ClassFactory = std::function<std::shared_ptr<AutomationObject>(const QString &progId)>;

//! Registers a class created in this process, ahead of the registry's
//! registrations; the ProgID matches ignoring case.
void registerClassFactory(const QString &progId, ClassFactory factory);
//! Removes an in-process registration.
void unregisterClassFactory(const QString &progId);

//! The library registered for a ProgID under [HKEY_CLASSES_ROOT] of the
//! registry file ("Vemi11S.Class1=/opt/orvane/server/Vemi11S.so"); a relative
//! path counts from the registry file's folder. Empty when not registered.
QString classLibraryPath(const QString &progId);

//! Folders holding the default module library: those of $ORVANE_MODULE_PATH
//! (":"-separated) in order, then the running executable's folder.
QStringList moduleSearchPath();
//! "OrvaneModules.so" in the first folder of moduleSearchPath having it; empty if none.
QString defaultModuleLibrary();

//! Records the module library for each ProgID under [HKEY_CLASSES_ROOT] of
//! the registry file, after creating each class through the library itself;
//! nothing stays registered when one fails (EOleError). Answers the registry
//! file's name.
QString registerModuleClasses(const QString &library, const QStringList &progIds);
//! Removes the ProgIDs' registrations from the registry file; answers its name.
QString unregisterModuleClasses(const QStringList &progIds);

//! A new object of a class: an in-process factory, else the registered
//! library's OrvaneCreateObject entry (automationmodule.h), else, for a
//! class without registration, defaultModuleLibrary()'s, so that a server
//! beside its modules runs without any registration. The library stays
//! loaded for the life of the process. EOleSysError when the class is
//! unknown or its library cannot create it.
std::shared_ptr<AutomationObject> createAutomationObject(const QString &progId);
//! createAutomationObject as a Dispatch variant.
OleVariant CreateOleObject(const QString &progId);

} // namespace plat
