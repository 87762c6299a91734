/*
 * Issues, finds and revokes logon tickets, and runs the password logon that creates them. A ticket
 * is a database name, a slash and 32 random bytes in base64url. ticketDatabase checks that shape
 * and returns the name, so findTicket, checkTicket and Logoff all work in the database the ticket
 * itself names. Only the ticket's SHA-256 hex digest reaches KVRTK. logon checks the request,
 * checks that the company uses the database, asks the throttle before comparing the password, and
 * on success calls issueTicket, which purges expired rows in the same transaction.
 */
#include "tickets.h"

#include "passwordhash.h"
#include "session.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QThread>

namespace zami::server {

namespace {

// Size of the random part. ticketDatabase derives the expected encoded length from it, so changing
// it changes which tickets parse.
constexpr int TicketBytes = 32;
// The stamps are fixed-width, zero-padded UTC fields, so comparing them as strings puts them in
// time order. The "TK006 < ?" and "TK006 > ?" conditions rely on this.
const QString StampFormat = QStringLiteral("yyyyMMddhhmmsszzz");

// Converting to UTC first puts stamps taken in any local zone on one scale.
QString stamp(const QDateTime &t)
{
    return t.toUTC().toString(StampFormat);
}

// KVRTK stores and searches this digest in TK001 rather than the ticket text.
QString ticketHash(QByteArrayView ticket)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(ticket, QCryptographicHash::Sha256).toHex());
}

// Unknown users cost what known ones do, so the time taken tells nothing.
const PasswordHash &decoy(int iterations)
{
    // The hash is built once, on first use, with the iteration count of that first call. Later
    // calls get the same hash whatever count they pass.
    static const PasswordHash hash = PasswordHash::make("decoy", iterations);
    return hash;
}

} // namespace

QString ticketDatabase(QByteArrayView ticket)
{
    // A slash at position 0 (an empty name) or none at all (-1) is rejected. The tail must be
    // exactly (32*4+2)/3 = 43 characters, the unpadded base64 length of 32 bytes.
    const qsizetype slash = ticket.indexOf('/');
    if (slash <= 0 || ticket.size() - slash - 1 != (TicketBytes * 4 + 2) / 3)
        return {};
    // The name must still pass isValidDatabaseName. Every caller treats the empty result as "no
    // ticket".
    const QString database = QString::fromLatin1(ticket.first(slash));
    return isValidDatabaseName(database) ? database : QString();
}

QByteArray issueTicket(Database &db, const TicketFacts &facts, int lifetimeSeconds,
                       const QString &peer)
{
    // fillRange writes 32/4 = 8 quint32 words from the system generator directly over the byte
    // buffer.
    QByteArray random(TicketBytes, '\0');
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()),
                                          TicketBytes / int(sizeof(quint32)));
    const QByteArray ticket = facts.database.toLatin1() + '/'
        + random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Zeroes the raw bytes once the encoded ticket has been built.
    random.fill('\0');
    // One instant serves the purge, the issue stamp and the expiry, so all three agree.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    inTransaction(db, [&] {
        // Removes every expired ticket of this database before inserting, inside the same
        // transaction as the insert.
        db.execute(QStringLiteral("DELETE FROM KVRTK WHERE TK006 < ?"), { stamp(now) });
        db.execute(QStringLiteral("INSERT INTO KVRTK (TK001, TK002, TK003, TK004, TK005, TK006, "
                                  "TK007) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                   { ticketHash(ticket), facts.user, facts.company, facts.database, stamp(now),
                     stamp(now.addSecs(lifetimeSeconds)), peer.left(64) });
    });
    return ticket;
}

std::optional<TicketFacts> findTicket(Database &db, QByteArrayView ticket)
{
    // Malformed tickets are rejected before any query is made.
    if (ticketDatabase(ticket).isEmpty())
        return std::nullopt;
    // Matches by digest and accepts only rows whose expiry stamp is later than now.
    const QList<Row> rows = db.queryReadOnly(
        QStringLiteral(
            "SELECT TK002, TK003, TK004, TK006 FROM KVRTK WHERE TK001 = ? AND TK006 > ?"),
        { ticketHash(ticket), stamp(QDateTime::currentDateTimeUtc()) });
    if (rows.isEmpty())
        return std::nullopt;
    const Row &r = rows.first();
    // The stored stamp carries no zone. Marking it UTC restores the meaning that stamp() gave it.
    QDateTime expires = QDateTime::fromString(r.value(3).toString(), StampFormat);
    expires.setTimeSpec(Qt::UTC);
    return TicketFacts { r.value(0).toString(), r.value(1).toString(), r.value(2).toString(),
                         expires };
}

bool revokeTicket(Database &db, QByteArrayView ticket)
{
    // Returns true only when a row was deleted. An unknown or already revoked ticket gives false.
    return db.execute(QStringLiteral("DELETE FROM KVRTK WHERE TK001 = ?"), { ticketHash(ticket) })
        > 0;
}

qint64 revokeUserTickets(Database &db, const QString &user)
{
    // Returns the number of rows removed, which is zero for a user with no tickets.
    return db.execute(QStringLiteral("DELETE FROM KVRTK WHERE TK002 = ?"), { user });
}

int provenRefusal(const TicketFacts &facts, const QString &user, const QString &company,
                  const QString &database)
{
    // The order of the checks decides the code. A wrong database together with a wrong user
    // answers LogonUnknownDatabase. The database is compared case-insensitively; company and user
    // must match exactly.
    if (!database.trimmed().isEmpty()
        && database.trimmed().compare(facts.database, Qt::CaseInsensitive) != 0)
        return LogonUnknownDatabase;
    if (!company.trimmed().isEmpty() && company.trimmed() != facts.company)
        return LogonUnknownCompany;
    if (!user.trimmed().isEmpty() && user.trimmed() != facts.user)
        return LogonRefused;
    return LogonOk;
}

int checkTicket(const ServerConfig &config, QByteArrayView ticket, const QString &user,
                const QString &company, const QString &database, std::optional<TicketFacts> *facts)
{
    // The database is checked from the ticket text alone, before any session is opened.
    const QString named = ticketDatabase(ticket);
    if (named.isEmpty())
        return LogonRefused;
    if (!database.trimmed().isEmpty()
        && database.trimmed().compare(named, Qt::CaseInsensitive) != 0)
        return LogonUnknownDatabase;
    // The session opens on the database the ticket names, not on the one requested.
    const std::unique_ptr<DatabaseSession> session = DatabaseSession::open(config, named);
    if (!session)
        return LogonRefused;
    std::optional<TicketFacts> found = findTicket(session->writer(), ticket);
    if (!found)
        return LogonRefused;
    // Facts are handed out before provenRefusal runs, so the caller learns the proof even when the
    // request is refused for another user.
    if (facts)
        *facts = found;
    return provenRefusal(*found, user, company, database);
}

QString logonThrottleKey(const QString &database, const QString &user, const QString &peer)
{
    // Only the database is upper-cased, so "sales" and "SALES" share a counter. For example,
    // "sales", "ann" and peer "p1" give "SALES/ann|p1".
    return database.toUpper() + u'/' + user + u'|' + peer;
}

LogonAnswer logon(const ServerConfig &config, const LogonRequest &request, LoginThrottle &throttle)
{
    LogonAnswer answer;
    const QString user = request.user.trimmed();
    const QString company = request.company.trimmed();
    const QString database = request.database.trimmed();
    // Returns with the default code LogonMalformed.
    if (user.isEmpty() || company.isEmpty() || database.isEmpty()) {
        answer.text = QStringLiteral("Logon needs user, company, database and password");
        return answer;
    }
    const std::unique_ptr<DatabaseSession> session = DatabaseSession::open(config, database);
    if (!session) {
        answer.code = LogonUnknownDatabase;
        answer.text = QStringLiteral("There is no company database %1").arg(database);
        return answer;
    }
    Database &db = session->writer();
    // The company's KVRMB row must name this database in MB003, compared case-insensitively.
    const QList<Row> companies
        = db.queryReadOnly(QStringLiteral("SELECT MB003 FROM KVRMB WHERE MB001 = ?"), { company });
    if (companies.isEmpty()
        || companies.first().value(0).toString().compare(database, Qt::CaseInsensitive) != 0) {
        answer.code = LogonUnknownCompany;
        answer.text
            = QStringLiteral("The company %1 does not use the database %2").arg(company, database);
        return answer;
    }

    const QString key = logonThrottleKey(session->database(), user, request.peer);
    // nullopt means the key is blocked. Otherwise the call waits the returned delay before any
    // password is compared.
    const std::optional<LoginThrottle::Ms> wait = throttle.admit(key);
    if (!wait) {
        answer.code = LogonThrottled;
        answer.text = QStringLiteral("Too many failed logons of %1; try again later").arg(user);
        return answer;
    }
    if (wait->count() > 0)
        QThread::msleep(qulonglong(wait->count()));

    const bool known
        = !db.queryReadOnly(QStringLiteral("SELECT 1 FROM KVRMA WHERE MA001 = ?"), { user })
               .isEmpty();
    // A known user without a stored password also goes through the decoy. The decoy's result is
    // discarded, so matches stays false.
    const std::optional<PasswordHash> stored = known ? storedPassword(db, user) : std::nullopt;
    bool matches = false;
    if (stored)
        matches = stored->matches(request.password);
    else
        decoy(config.passwordIterations).matches(request.password);
    if (!matches) {
        throttle.failed(key);
        answer.code = LogonRefused;
        answer.text = QStringLiteral("Unknown user or wrong password");
        return answer;
    }
    throttle.succeeded(key);
    answer.code = LogonOk;
    // This expiry is computed apart from the instant issueTicket uses, so it can differ slightly
    // from TK006.
    answer.facts = { user, company, session->database(),
                     QDateTime::currentDateTimeUtc().addSecs(config.ticketLifetimeSeconds) };
    answer.ticket = issueTicket(db, answer.facts, config.ticketLifetimeSeconds, request.peer);
    return answer;
}

} // namespace zami::server
