#pragma once

#include <QList>
#include <QString>

namespace plat {

class OleVariant;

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
};

} // namespace plat
