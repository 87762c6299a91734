/*
 * Keeps the owner relation of components apart from QObject parentage. An owner lists its owned
 * components, frees them last first when destroyed, and requires their names to be identifiers
 * unique within it, ignoring case. InsertComponent and RemoveComponent keep each component's
 * m_owner in step with its owner's list.
 */
#include "platform/components/component.h"

namespace plat {

static bool isIdentifier(const QString &name)
{
    if (name.isEmpty())
        return true; // unnamed components are allowed
    auto ok = [](QChar c, bool first) {
        // Underscore and ASCII letters anywhere, digits except first: "ed1" passes, "1ed" and
        // "café" fail.
        return c == u'_' || (c.unicode() < 128 && c.isLetter()) || (!first && c.isDigit());
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!ok(name.at(i), i == 0))
            return false;
    }
    return true;
}

TComponent::TComponent(TComponent *owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    m_destroying = true;
    while (!m_components.isEmpty()) {
        TComponent *last = m_components.takeLast();
        // Cleared before delete so the child's destructor does not call RemoveComponent on this
        // list.
        last->m_owner = nullptr;
        delete last;
    }
    if (m_owner)
        m_owner->RemoveComponent(this);
}

void TComponent::SetName(const QString &name)
{
    if (name == objectName())
        return;
    if (!isIdentifier(name))
        throw EComponentError(QStringLiteral("'%1' is not a valid component name").arg(name));
    // The lookup ignores case, so renaming "Edit1" to "EDIT1" finds the component itself and is
    // allowed.
    if (m_owner && !name.isEmpty()) {
        TComponent *other = m_owner->FindComponent(name);
        if (other && other != this)
            throw EComponentError(QStringLiteral("A component named %1 already exists").arg(name));
    }
    setObjectName(name);
}

TComponent *TComponent::FindComponent(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    for (TComponent *c : m_components) {
        if (c->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return nullptr;
}

void TComponent::InsertComponent(TComponent *component)
{
    if (!component || component->m_owner == this)
        return;
    if (!component->objectName().isEmpty() && FindComponent(component->objectName()))
        throw EComponentError(
            QStringLiteral("A component named %1 already exists").arg(component->objectName()));
    if (component->m_owner)
        component->m_owner->RemoveComponent(component);
    component->m_owner = this;
    m_components.append(component);
}

void TComponent::RemoveComponent(TComponent *component)
{
    if (!component || component->m_owner != this)
        return;
    component->m_owner = nullptr;
    m_components.removeOne(component);
    // Not called while the owner is being destroyed.
    if (!m_destroying)
        ComponentRemoved(component);
}

} // namespace plat
