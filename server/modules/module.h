#pragma once

#include "database.h"
#include "platform/core/olevariant.h"
#include "platform/remote/automation.h"
#include "provider.h"
#include "tickets.h"

#include <QHash>
#include <QString>

#include <atomic>
#include <functional>

namespace zami::server {

//! Error class of a call a session may not make: it has not proven who it
//! is (code ServerText::NoTicket), or it reaches beyond the company and
//! database of its ticket (ServerText::BeyondTicket).
inline constexpr char AccessDeniedClass[] = "EAccessDenied";

//! An automation object whose members are a table of handlers, found by
//! name without regard to case. Every module answers the provider members
//! (AS_GetProviderNames, AS_DataRequest, AS_GetRecords, AS_ApplyUpdates)
//! over the providers it declares with addProvider, and the property
//! Language ("CHS", "CHT", "ENG" or a code page) that its texts for the user
//! follow; a statement refused for its text or for what it touches reaches
//! the client as error class "ESqlRefused" with code
//! ServerText::StatementRefused.
//!
//! Created in its client's own process a module trusts that process. Served
//! to another process (acceptRemoteClient) it runs only the members declared
//! Open until the client's ticket has proven who it is (setProof).
class ServerModule : public plat::AutomationObject
{
public:
    explicit ServerModule(QString className);

    QString className() const override { return m_className; }
    plat::OleVariant invoke(const QString &name, QList<plat::OleVariant> &args) override;
    plat::OleVariant getProperty(const QString &name) override;
    void setProperty(const QString &name, const plat::OleVariant &value) override;
    void abandonCall() override { m_abandoned = true; }
    bool acceptRemoteClient(const plat::RemoteClient &client) override;

protected:
    using Member = std::function<plat::OleVariant(QList<plat::OleVariant> &)>;
    enum class Access {
        //! Runs for any client; checks the ticket itself where it touches data.
        Open,
        //! Runs for a remote client only once its ticket is proven.
        Proven,
    };
    //! Registers a method; `minArgs` arguments are required.
    void addMember(const QString &name, int minArgs, Member member, Access access = Access::Proven);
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

    //! Whether the module serves a client in another process.
    bool isRemote() const { return m_remote; }
    //! That client, as the server introduced it.
    const plat::RemoteClient &remoteClient() const { return m_client; }
    //! What the remote client's ticket proves, once checked; nullopt before.
    const std::optional<TicketFacts> &proof() const { return m_proof; }
    //! Records a checked ticket as the client's.
    void setProof(const QByteArray &ticket, const TicketFacts &facts);
    //! Forgets the client's ticket and what it proved.
    void dropProof();
    //! For a remote client: AccessDeniedClass unless its ticket proves a
    //! login to `company` and `database` (empty: whatever the ticket names),
    //! which it then records; in-process nothing happens.
    void requireTicket(const ServerConfig &config, const QString &company, const QString &database);
    //! Raises what a remote client without a proven ticket gets for calling
    //! `member`: AccessDeniedClass unless the module knows better.
    [[noreturn]] virtual void refuseUnproven(const QString &member);

private:
    struct Entry
    {
        int minArgs = 0;
        Access access = Access::Proven;
        Member member;
    };
    QString m_className;
    void addProviderMembers();
    void setLanguage(const plat::OleVariant &name);

    QHash<QString, Entry> m_members;
    QList<std::pair<QString, ProviderSource>> m_providers;
    std::atomic<bool> m_abandoned { false };
    std::atomic<Language> m_language { Language::Simplified };
    bool m_remote = false;
    plat::RemoteClient m_client;
    std::optional<TicketFacts> m_proof;
};

//! A member's argument as a list: the items of a one-dimensional array, the
//! value alone, or nothing for Empty and Null.
QList<plat::OleVariant> argList(const plat::OleVariant &v);
//! Rows as an array of row arrays; Empty when there are none.
plat::OleVariant rowsToVariant(const QList<Row> &rows);

} // namespace zami::server
