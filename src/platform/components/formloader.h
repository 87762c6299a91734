#pragma once

#include "platform/components/component.h"
#include "platform/components/formresource.h"

#include <QStringList>

// Component classes by name and the loading of form resources onto objects.

namespace plat {

//! The class name without its namespace ("TPanel" for plat::TPanel).
QString shortClassName(const QMetaObject *metaObject);

using ComponentFactory = TComponent *(*)(TComponent *owner);
//! Makes a component class creatable by its short name.
void registerComponentClass(const QMetaObject *metaObject, ComponentFactory factory);
template<typename T> void registerComponentClass()
{
    registerComponentClass(&T::staticMetaObject,
                           [](TComponent *owner) -> TComponent * { return new T(owner); });
}
//! A new component of the registered class, owned by owner; null when the
//! class is not registered.
TComponent *createComponent(const QString &className, TComponent *owner);

//! Folders searched for <Class>.form before the resources compiled into the
//! program (":/forms"), most recently added first.
void addFormResourceFolder(const QString &folder);
void removeFormResourceFolder(const QString &folder);
//! The text of a class's resource; empty when it has none.
QString formResourceText(const QString &className, QString *fileName = nullptr);

//! Applies the resources of the object's class chain, most basic class first,
//! then tells root and the components they created Loaded. EFormResourceError
//! on the first syntax error, unknown class, component, property, value or
//! handler, naming the file, line and item.
void loadFormResources(TComponent *root);
//! Applies one parsed resource to root, then tells Loaded as loadFormResources does.
void applyFormResource(TComponent *root, const FormResource &resource);

} // namespace plat
