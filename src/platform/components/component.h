#pragma once

#include "platform/core/exception.h"

#include <QList>
#include <QObject>
#include <QString>

namespace plat {

namespace Internal {
class ComponentLoading;
}

//! A component name that is taken, or not a valid identifier.
class EComponentError : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EComponentError"; }
};

//! Base of every component: a QObject with the published properties `Name`
//! (the object name) and `Tag`. The owner (who frees the component and in
//! whose scope its name is unique) is kept apart from the QObject parent,
//! which windows use for the visual parent. A component leaves its owner's
//! list when it is destroyed by whatever route.
class TComponent : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString Name READ Name WRITE SetName)
    Q_PROPERTY(qint64 Tag READ Tag WRITE SetTag)

public:
    //! Created owned by `owner` (appended to its components) or unowned.
    explicit TComponent(TComponent *owner = nullptr);
    //! Frees the owned components, last created first.
    ~TComponent() override;

    TComponent *Owner() const { return m_owner; }
    QString Name() const { return objectName(); }
    //! EComponentError when the name is no identifier or another component
    //! of the same owner has it (ignoring case).
    void SetName(const QString &name);
    qint64 Tag() const { return m_tag; }
    void SetTag(qint64 tag) { m_tag = tag; }

    //! The owned components in creation order.
    const QList<TComponent *> &Components() const { return m_components; }
    int ComponentCount() const { return int(m_components.size()); }
    TComponent *Component(int index) const { return m_components.at(index); }
    //! The owned component of that name, ignoring case; null when none.
    TComponent *FindComponent(const QString &name) const;
    //! Takes `component` into this owner's list (out of its previous owner's).
    void InsertComponent(TComponent *component);
    //! Releases `component` from this owner's list without freeing it.
    void RemoveComponent(TComponent *component);
    //! True while form resources are applied to it: the root they are applied
    //! to and each component they create, until it is told Loaded.
    bool IsLoading() const { return m_loading; }

protected:
    //! Told once the form resources are all applied (IsLoading is false by
    //! then): a setting that needs the others, such as an Active flag read
    //! before the file it opens, takes effect here.
    virtual void Loaded() { }
    //! Told when an owned component leaves this owner (removed or destroyed).
    virtual void ComponentRemoved(TComponent *component) { }

private:
    friend class Internal::ComponentLoading;
    TComponent *m_owner = nullptr;
    QList<TComponent *> m_components;
    qint64 m_tag = 0;
    bool m_destroying = false;
    bool m_loading = false;
};

} // namespace plat
