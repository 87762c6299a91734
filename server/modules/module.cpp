/*
 * Carries automation calls to a table of handlers keyed by upper-cased name. The constructor
 * registers the provider members and Language, addMember adds more, and invoke looks a name up,
 * checks access and argument count, then runs the handler. For a remote client, acceptRemoteClient
 * marks the module remote, and setProof or requireTicket record what its ticket proves; until then
 * Proven members end in refuseUnproven. Statement refusals from the dialect or the engine leave
 * invoke as one localized error.
 */
#include "module.h"

namespace zami::server {

ServerModule::ServerModule(QString className)
    : m_className(std::move(className))
{
    addProviderMembers();
    // Language is Open, so a remote client can choose its language before proving a ticket. Given
    // an argument, the call sets the language first, so the name it returns is the new one.
    addMember(
        "Language", 0,
        [this](QList<plat::OleVariant> &a) {
            if (!a.isEmpty())
                setLanguage(a[0]);
            return plat::OleVariant(languageName(m_language));
        },
        Access::Open);
}

void ServerModule::setLanguage(const plat::OleVariant &name)
{
    // An unknown name throws and leaves the current language as it was.
    const std::optional<Language> language = languageNamed(name.toString());
    if (!language)
        throw plat::Exception(QStringLiteral("%1 speaks CHS, CHT and ENG, not \"%2\"")
                                  .arg(m_className, name.toString()));
    m_language = *language;
}

void ServerModule::attach(DatabaseSession &session) const
{
    session.setAbandonFlag(&m_abandoned);
    session.setLanguageSource(&m_language);
}

void ServerModule::addProviderMembers()
{
    using plat::OleVariant;
    addMember("AS_GetProviderNames", 0, [this](QList<OleVariant> &) {
        QList<OleVariant> names;
        for (const auto &p : std::as_const(m_providers))
            names << p.first;
        return OleVariant::fromList(names);
    });
    addMember("AS_DataRequest", 2, [this](QList<OleVariant> &a) {
        provider(a[0].toString()).dataRequest(a[1]);
        return OleVariant();
    });
    // [provider, count, out records, options, command text, params, owner data]
    addMember("AS_GetRecords", 2, [this](QList<OleVariant> &a) {
        Provider &p = provider(a[0].toString());
        // a.value gives an empty variant for a missing argument, so a call that leaves out the
        // command text passes; only non-blank text is refused.
        if (!a.value(4).toString().trimmed().isEmpty())
            throw plat::Exception(
                QStringLiteral("The provider %1 takes no command text").arg(p.name()));
        // Bit 1 of the options resets the provider before the fetch: options 1 or 3 reset it, 2
        // does not.
        if (a.value(3).toInt() & 1)
            p.reset();
        int rows = 0;
        OleVariant packet = p.getRecords(a[1].toInt(), &rows);
        // The row count is written back only when the caller passed the out argument.
        if (a.size() > 2)
            a[2].assignThrough(rows);
        return packet;
    });
    // [provider, delta, max errors, out error count, owner data]
    addMember("AS_ApplyUpdates", 3, [this](QList<OleVariant> &a) {
        Provider &p = provider(a[0].toString());
        int errors = 0;
        const plat::ReconcileErrors result
            = p.applyUpdates(plat::Delta::fromVariant(a[1]), a[2].toInt(), errors);
        if (a.size() > 3)
            a[3].assignThrough(errors);
        return result.toVariant();
    });
}

void ServerModule::addProvider(const QString &name, ProviderSource source)
{
    m_providers.append({ name, std::move(source) });
}

Provider &ServerModule::provider(const QString &name)
{
    for (const auto &p : std::as_const(m_providers)) {
        // Names compare without regard to case and the first declared match wins, so a later
        // duplicate is never reached.
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second();
    }
    throw plat::Exception(QStringLiteral("%1 has no provider \"%2\"").arg(m_className, name));
}

void ServerModule::addMember(const QString &name, int minArgs, Member member, Access access)
{
    // Keys are upper-cased here and in invoke, so registering the same name again in any letter
    // case replaces the first entry.
    m_members.insert(name.toUpper(), { minArgs, access, std::move(member) });
}

plat::OleVariant ServerModule::invoke(const QString &name, QList<plat::OleVariant> &args)
{
    const auto it = m_members.constFind(name.toUpper());
    if (it == m_members.constEnd())
        throw plat::Exception(QStringLiteral("%1 has no member \"%2\"").arg(m_className, name));
    // In-process, every member runs; only a remote module without a proof is stopped. This comes
    // before the argument check, so an unproven client hears the denial rather than an argument
    // error.
    if (it->access == Access::Proven && m_remote && !m_proof)
        refuseUnproven(name);
    if (args.size() < it->minArgs)
        throw plat::Exception(QStringLiteral("%1.%2 takes %3 arguments, %4 given")
                                  .arg(m_className, name)
                                  .arg(it->minArgs)
                                  .arg(args.size()));
    // A statement is refused by the dialect for its text, or by the engine
    // for what it touches; the client hears one refusal either way.
    const auto refused = [this](const QString &reason) {
        return plat::EOleException(serverText(ServerText::StatementRefused, m_language).arg(reason),
                                   QStringLiteral("ESqlRefused"),
                                   int(ServerText::StatementRefused));
    };
    try {
        return it->member(args);
    } catch (const ESqlRefused &e) {
        throw refused(e.message());
    } catch (const EDatabaseError &e) {
        // Database errors of any other kind pass through unchanged.
        if (e.kind() != EDatabaseError::Refused)
            throw;
        throw refused(e.message());
    }
}

bool ServerModule::acceptRemoteClient(const plat::RemoteClient &client)
{
    m_remote = true;
    m_client = client;
    return true;
}

void ServerModule::setProof(const QByteArray &ticket, const TicketFacts &facts)
{
    m_client.ticket = ticket;
    m_proof = facts;
}

void ServerModule::dropProof()
{
    // The ticket bytes are overwritten before the array is released.
    m_client.ticket.fill('\0');
    m_client.ticket.clear();
    m_proof.reset();
}

void ServerModule::requireTicket(const ServerConfig &config, const QString &company,
                                 const QString &database)
{
    if (!m_remote)
        return;
    // A proof already held is checked again against this company and database. Without one, the
    // stored ticket is checked and facts are filled in.
    std::optional<TicketFacts> facts = m_proof;
    const int refusal = facts ? provenRefusal(*facts, {}, company, database)
                              : checkTicket(config, m_client.ticket, {}, company, database, &facts);
    // An unknown database or company means the ticket is valid for somewhere else. The message
    // names where, taken from the facts or, lacking them, from the database the ticket itself
    // names.
    if (refusal == LogonUnknownDatabase || refusal == LogonUnknownCompany)
        throw plat::EOleException(
            serverText(ServerText::BeyondTicket, m_language)
                .arg(facts ? facts->company : QStringLiteral("?"),
                     facts ? facts->database : ticketDatabase(m_client.ticket)),
            QLatin1String(AccessDeniedClass), int(ServerText::BeyondTicket));
    // The qualified call runs this class's refusal, not a subclass override.
    if (refusal != LogonOk)
        ServerModule::refuseUnproven(QString());
    // Reached only on LogonOk, so a proof is recorded just after a passing check.
    m_proof = facts;
}

void ServerModule::refuseUnproven(const QString &)
{
    throw plat::EOleException(serverText(ServerText::NoTicket, m_language),
                              QLatin1String(AccessDeniedClass), int(ServerText::NoTicket));
}

plat::OleVariant ServerModule::getProperty(const QString &name)
{
    // A property read is a member call with no arguments, so a member that needs any fails its
    // argument check here.
    QList<plat::OleVariant> none;
    return invoke(name, none);
}

void ServerModule::setProperty(const QString &name, const plat::OleVariant &value)
{
    if (name.compare(QStringLiteral("Language"), Qt::CaseInsensitive) == 0) {
        setLanguage(value);
        return;
    }
    throw plat::Exception(
        QStringLiteral("%1 has no writable property \"%2\"").arg(m_className, name));
}

QList<plat::OleVariant> argList(const plat::OleVariant &v)
{
    if (v.isArray() && v.dimCount() == 1)
        return v.toList();
    if (v.isBlank())
        return {};
    return { v };
}

plat::OleVariant rowsToVariant(const QList<Row> &rows)
{
    // No rows give an Empty variant, not an empty array.
    if (rows.isEmpty())
        return {};
    QList<plat::OleVariant> list;
    list.reserve(rows.size());
    for (const Row &r : rows)
        list.append(plat::OleVariant::fromList(r));
    return plat::OleVariant::fromList(list);
}

} // namespace zami::server
