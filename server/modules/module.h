#pragma once

#include "database.h"
#include "platform/core/olevariant.h"
#include "platform/remote/automation.h"
#include "provider.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>

namespace zami::server {

//! An automation object whose members are a table of handlers, found by
//! name without regard to case. Every module answers the provider members
//! (AS_GetProviderNames, AS_DataRequest, AS_GetRecords, AS_ApplyUpdates)
//! over the providers it declares with addProvider, and the property
//! Language ("CHS", "CHT", "ENG" or a code page) that its texts for the user
//! follow; a statement refused for its text or for what it touches reaches
//! the client as error class "ESqlRefused" with code
//! ServerText::StatementRefused.
class ServerModule : public plat::AutomationObject
{
public:
    explicit ServerModule(QString className);

    QString className() const override { return m_className; }
    plat::OleVariant invoke(const QString &name, QList<plat::OleVariant> &args) override;
    plat::OleVariant getProperty(const QString &name) override;
    void setProperty(const QString &name, const plat::OleVariant &value) override;
    void abandonCall() override { m_abandoned = true; }

protected:
    using Member = std::function<plat::OleVariant(QList<plat::OleVariant> &)>;
    //! Registers a method; `minArgs` arguments are required.
    void addMember(const QString &name, int minArgs, Member member);
    using ProviderSource = std::function<Provider &()>;
    //! Declares a provider; `source` gives it when a client names it.
    void addProvider(const QString &name, ProviderSource source);
    //! The declared provider of that name (any letter case); throws when none.
    Provider &provider(const QString &name);
    //! Set once the client of a call has gone, and kept: the watcher may tell
    //! before the call's member starts, and no later call has a client to
    //! answer either.
    const std::atomic<bool> &abandoned() const { return m_abandoned; }
    Language language() const { return m_language; }
    //! Ties a database session to this module's abandoned flag and language.
    void attach(DatabaseSession &session) const;

private:
    QString m_className;
    void addProviderMembers();
    void setLanguage(const plat::OleVariant &name);

    QHash<QString, std::pair<int, Member>> m_members;
    QList<std::pair<QString, ProviderSource>> m_providers;
    std::atomic<bool> m_abandoned { false };
    std::atomic<Language> m_language { Language::Simplified };
};

//! A member's argument as a list: the items of a one-dimensional array, the
//! value alone, or nothing for Empty and Null.
QList<plat::OleVariant> argList(const plat::OleVariant &v);
//! Rows as an array of row arrays; Empty when there are none.
plat::OleVariant rowsToVariant(const QList<Row> &rows);

} // namespace zami::server
