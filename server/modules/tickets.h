#pragma once

#include "database.h"
#include "loginthrottle.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Proven sessions. Logon checks a user's password and hands out a ticket:
// the name of the company database, "/", and 32 random bytes in base64url.
// Only the ticket's SHA-256 is kept, in KVRTK of that database (TK001 hash,
// TK002 user, TK003 company, TK004 database, TK005 issued, TK006 expires,
// both UTC "yyyyMMddhhmmsszzz", TK007 the client's address), so that a copy
// of the table lets nobody in. A client presents the ticket in its greeting;
// a module served to other processes binds its session only to what the
// ticket proves.

namespace zami::server {

class DatabaseSession;
struct ServerConfig;

//! Who a ticket proves the holder to be.
struct TicketFacts
{
    QString user;
    QString company;
    QString database;
    QDateTime expires;
};

//! The database a ticket was issued for; empty when it is no ticket.
QString ticketDatabase(QByteArrayView ticket);
//! A new ticket for the facts, valid for `lifetimeSeconds`; expired
//! tickets of the database are removed on the way.
QByteArray issueTicket(Database &db, const TicketFacts &facts, int lifetimeSeconds,
                       const QString &peer);
//! What a ticket proves; nullopt when it is unknown here or expired.
std::optional<TicketFacts> findTicket(Database &db, QByteArrayView ticket);
//! Forgets a ticket; whether it was known.
bool revokeTicket(Database &db, QByteArrayView ticket);
//! Forgets every ticket of a user (after a password change).
qint64 revokeUserTickets(Database &db, const QString &user);

//! Answers of Logon; 1, 2, 3 and 5 mean what they mean for Connect.
enum LogonCode {
    LogonOk = 0,
    LogonUnknownDatabase = 1,
    LogonUnknownCompany = 2,
    //! The user is unknown, has no password, or gave another one.
    LogonRefused = 3,
    LogonMalformed = 5,
    //! Too many failed attempts lately; try again later.
    LogonThrottled = 6,
};

struct LogonRequest
{
    QString user;
    QString company;
    QString database;
    QByteArray password;
    //! The client's address, for the throttle and the ticket's row.
    QString peer;
};

struct LogonAnswer
{
    LogonCode code = LogonMalformed;
    //! The ticket when logged on, and what it proves.
    QByteArray ticket;
    TicketFacts facts;
    //! Why not, when refused.
    QString text;
};

//! The Connect refusal that fits a login to user, company and database by a
//! session whose ticket proves `facts`: 1 another database, 2 another
//! company, 3 another user; 0 when the ticket covers it. An empty argument
//! asks nothing of its part.
int provenRefusal(const TicketFacts &facts, const QString &user, const QString &company,
                  const QString &database);
//! Checks a presented ticket in the database it names: 3 when it is none,
//! unknown there or expired, 1 when it names another database than
//! `database` (found out without opening anything), else provenRefusal.
//! `facts` receives what the ticket proves when it is valid.
int checkTicket(const ServerConfig &config, QByteArrayView ticket, const QString &user,
                const QString &company, const QString &database, std::optional<TicketFacts> *facts);

//! The throttle's key of a logon: failures count per database, user and
//! client address.
QString logonThrottleKey(const QString &database, const QString &user, const QString &peer);

//! Checks that the company uses the database and that the user's password
//! matches, then issues a ticket. Failed passwords go through `throttle`.
LogonAnswer logon(const ServerConfig &config, const LogonRequest &request,
                  LoginThrottle &throttle = LoginThrottle::shared());

} // namespace zami::server
