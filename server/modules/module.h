#pragma once

#include "platform/automation.h"
#include "platform/olevariant.h"

#include <QHash>
#include <QString>

#include <functional>

namespace zami::server {

//! An automation object whose members are a table of handlers, found by
//! name without regard to case.
class ServerModule : public plat::AutomationObject
{
public:
    explicit ServerModule(QString className);

    QString className() const override { return m_className; }
    plat::OleVariant invoke(const QString &name, QList<plat::OleVariant> &args) override;
    plat::OleVariant getProperty(const QString &name) override;
    void setProperty(const QString &name, const plat::OleVariant &value) override;

protected:
    using Member = std::function<plat::OleVariant(QList<plat::OleVariant> &)>;
    //! Registers a method; `minArgs` arguments are required.
    void addMember(const QString &name, int minArgs, Member member);

private:
    QString m_className;
    QHash<QString, std::pair<int, Member>> m_members;
};

} // namespace zami::server
