// Logon, tickets and the throttle of failed passwords, in process.
#include "loginthrottle.h"
#include "passwordhash.h"
#include "schema.h"
#include "session.h"
#include "testserver.h"
#include "tickets.h"
#include "vemimodule.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace zami::server;
using plat::OleVariant;
using Ms = LoginThrottle::Ms;

namespace {

TEST(LoginThrottle, FailuresDoubleTheWaitUpToTheBoundAndASuccessForgets)
{
    // Arguments as used below: a first wait of 100 ms, a bound of 400 ms on any wait, and a 60000
    // ms quiet period after which a key is forgotten.
    LoginThrottle throttle(Ms(100), Ms(400), Ms(60000));
    const auto t0 = LoginThrottle::Clock::now();
    // A key with no recorded failure is admitted with no wait.
    EXPECT_EQ(throttle.admit("a", t0), Ms(0));

    // Each failure, answered at once, makes the next attempt wait twice as long.
    auto now = t0;
    // Each failure doubles the wait: 100, 200, then 400. The fourth would be 800, but the 400 ms
    // bound caps it.
    const Ms expected[] = { Ms(100), Ms(200), Ms(400), Ms(400) };
    for (const Ms wait : expected) {
        throttle.failed("a", now);
        const auto admitted = throttle.admit("a", now);
        ASSERT_TRUE(admitted);
        EXPECT_EQ(*admitted, wait);
        // Advancing the clock by the granted wait puts the next failure after that turn, so no
        // queueing adds to the doubling.
        now += *admitted;
    }
    // Other keys are not held up.
    EXPECT_EQ(throttle.admit("b", now), Ms(0));
    throttle.succeeded("a");
    EXPECT_EQ(throttle.admit("a", now), Ms(0));
    // Size 0 shows that succeeded dropped "a" and that admitting "b" stored nothing.
    EXPECT_EQ(throttle.size(), 0);
}

TEST(LoginThrottle, AttemptsQueueBehindEachOtherAndBeyondTheBoundAreRefused)
{
    // One failure gives a 100 ms wait. The second simultaneous attempt waits 200 ms, behind the
    // first's turn. A third would have to wait beyond the 250 ms bound, so admit returns nullopt
    // instead of a wait.
    LoginThrottle throttle(Ms(100), Ms(250), Ms(60000));
    const auto t0 = LoginThrottle::Clock::now();
    throttle.failed("k", t0);
    // Three attempts at once: the second waits for the first's turn to pass.
    EXPECT_EQ(throttle.admit("k", t0), Ms(100));
    EXPECT_EQ(throttle.admit("k", t0), Ms(200));
    EXPECT_EQ(throttle.admit("k", t0), std::nullopt);
    // A quiet spell forgets the key.
    EXPECT_EQ(throttle.admit("k", t0 + Ms(61000)), Ms(0));
}

class TicketTest : public zt::CompanyDatabaseTest
{
protected:
    Database &db() { return session->writer(); }
    // A defaulted database is a null QString and is replaced by the server's own database. A
    // non-null text such as "NOSUCHDB" passes unchanged.
    LogonAnswer logonAs(const QString &user, const QByteArray &password,
                        const QString &company = QStringLiteral("DEMO"),
                        const QString &database = {})
    {
        return logon(server->config(),
                     { user, company, database.isNull() ? server->database() : database, password,
                       QStringLiteral("192.0.2.7") },
                     throttle);
    }

    // Short waits of 1 ms rising to at most 20 ms keep the repeated wrong passwords of these tests
    // from slowing them down.
    LoginThrottle throttle { Ms(1), Ms(20), Ms(60000) };
};

TEST_P(TicketTest, TicketsNameTheirDatabaseProveTheirFactsAndCanBeRevoked)
{
    // The lifetime is in seconds, as the check that expiry is more than 3500 seconds away
    // confirms.
    const QByteArray ticket = issueTicket(db(), { "LIN", "DEMO", server->database(), {} }, 3600,
                                          QStringLiteral("192.0.2.7"));
    // ticketDatabase takes only the ticket, so the database name is read from the ticket text
    // itself.
    EXPECT_EQ(ticketDatabase(ticket), server->database());
    // The ticket is the database name, a '/' separator, then 43 more characters.
    EXPECT_EQ(ticket.size(), server->database().size() + 1 + 43);
    const auto facts = findTicket(db(), ticket);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->user, QStringLiteral("LIN"));
    EXPECT_EQ(facts->company, QStringLiteral("DEMO"));
    EXPECT_EQ(facts->database, server->database());
    EXPECT_GT(facts->expires, QDateTime::currentDateTimeUtc().addSecs(3500));

    // Only the ticket's hash is stored.
    const QString stored = db().query(QStringLiteral("SELECT TK001 FROM KVRTK WHERE TK002 = 'LIN'"))
                               .value(0)
                               .value(0)
                               .toString();
    EXPECT_EQ(stored.size(), 64);
    EXPECT_FALSE(QString::fromLatin1(ticket).contains(stored));
    EXPECT_FALSE(stored.contains(QString::fromLatin1(ticket.mid(ticket.indexOf('/') + 1))));

    QByteArray forged = ticket;
    // Changing only the last character yields a ticket that differs in a single place.
    forged[forged.size() - 1] = forged.back() == 'A' ? 'B' : 'A';
    for (const QByteArray &bad :
         { forged, QByteArray(), QByteArray("DEMO/short"), QByteArray("/") + ticket,
           QByteArray("a b/") + ticket.mid(ticket.indexOf('/') + 1) }) {
        EXPECT_FALSE(findTicket(db(), bad)) << bad.constData();
    }

    // Revoking succeeds once. A revoked ticket no longer proves anything, and a second revoke
    // reports false.
    EXPECT_TRUE(revokeTicket(db(), ticket));
    EXPECT_FALSE(findTicket(db(), ticket));
    EXPECT_FALSE(revokeTicket(db(), ticket));
}

TEST_P(TicketTest, ExpiredTicketsProveNothingAndGoAtTheNextIssue)
{
    const QByteArray ticket
        = issueTicket(db(), { "DS", "DEMO", server->database(), {} }, 3600, QString());
    ASSERT_TRUE(findTicket(db(), ticket));
    // Rewrites TK006 on every row to a fixed value that makes the ticket count as expired.
    db().execute(QStringLiteral("UPDATE KVRTK SET TK006 = '20000101000000000'"));
    EXPECT_FALSE(findTicket(db(), ticket));
    // A new issue for the same user leaves one row in total, so the expired row was removed at
    // issue time.
    issueTicket(db(), { "DS", "DEMO", server->database(), {} }, 3600, QString());
    EXPECT_EQ(db().query(QStringLiteral("SELECT COUNT(*) FROM KVRTK")).value(0).value(0).toInt(),
              1);
}

TEST_P(TicketTest, LogonChecksDatabaseCompanyUserAndPassword)
{
    const struct
    {
        const char *what;
        QString user, company, database;
        QByteArray password;
        LogonCode code;
    } cases[] = {
        { "right password", "DS", "DEMO", {}, DemoPassword, LogonOk },
        { "another demo user", "CHEN", "DEMO", {}, DemoPassword, LogonOk },
        { "wrong password", "DS", "DEMO", {}, "Demo", LogonRefused },
        { "empty password", "LIN", "DEMO", {}, "", LogonRefused },
        { "unknown user", "NOBODY", "DEMO", {}, DemoPassword, LogonRefused },
        { "wrong company", "DS", "ACME", {}, DemoPassword, LogonUnknownCompany },
        { "unknown database", "DS", "DEMO", "NOSUCHDB", DemoPassword, LogonUnknownDatabase },
        { "malformed", "", "DEMO", {}, DemoPassword, LogonMalformed },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const LogonAnswer answer = logonAs(c.user, c.password, c.company, c.database);
        EXPECT_EQ(answer.code, c.code) << answer.text.toStdString();
        // A failed logon carries no ticket, but always carries a reason text.
        if (c.code != LogonOk) {
            EXPECT_TRUE(answer.ticket.isEmpty());
            EXPECT_FALSE(answer.text.isEmpty());
            continue;
        }
        const auto facts = findTicket(db(), answer.ticket);
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->user, c.user);
        EXPECT_EQ(facts->company, c.company);
        EXPECT_EQ(answer.facts.user, c.user);
    }
    // The same text for an unknown user as for a wrong password.
    EXPECT_EQ(logonAs("NOBODY", DemoPassword).text, logonAs("DS", "x").text);
}

TEST_P(TicketTest, FailedPasswordsAreThrottledAndAChangedPasswordEndsTheOldTickets)
{
    // The first wait is 1000 ms and the bound is 1500 ms. The tests measure against 900 ms to
    // leave room for timer slack.
    LoginThrottle slow(Ms(1000), Ms(1500), Ms(60000));
    const LogonRequest wrong { "LIN", "DEMO", server->database(), "guess", "192.0.2.9" };
    EXPECT_EQ(logon(server->config(), wrong, slow).code, LogonRefused);
    QElapsedTimer timer;
    timer.start();
    // The same user, database and address as the first failure, so this attempt is held for about
    // the first wait.
    EXPECT_EQ(logon(server->config(), wrong, slow).code, LogonRefused);
    EXPECT_GE(timer.elapsed(), 900) << "the second attempt waits its turn";

    // Another client address is not held up by those failures.
    LogonRequest right = wrong;
    right.password = DemoPassword;
    // A different address gives a different throttle key, so the right password logs on at once.
    right.peer = QStringLiteral("192.0.2.10");
    timer.restart();
    const LogonAnswer answer = logon(server->config(), right, slow);
    ASSERT_EQ(answer.code, LogonOk);
    EXPECT_LT(timer.elapsed(), 900);

    // Attempts queued beyond the bound: the next one is refused unchecked.
    const QString key = logonThrottleKey(server->database(), "LIN", "192.0.2.9");
    slow.admit(key);
    slow.admit(key);
    right.peer = wrong.peer;
    timer.restart();
    // Refused as throttled at once, without a wait, even though the password is right.
    EXPECT_EQ(logon(server->config(), right, slow).code, LogonThrottled);
    EXPECT_LT(timer.elapsed(), 900);

    storePassword(db(), QStringLiteral("LIN"), PasswordHash::make("new one", 2));
    // The single ticket LIN got above is revoked. The fixture's own fast throttle then lets the
    // old password fail and the new one succeed.
    EXPECT_EQ(revokeUserTickets(db(), QStringLiteral("LIN")), 1);
    EXPECT_FALSE(findTicket(db(), answer.ticket));
    EXPECT_EQ(logonAs("LIN", DemoPassword).code, LogonRefused);
    EXPECT_EQ(logonAs("LIN", "new one").code, LogonOk);
}

// Password hashes and tickets are the server's own: no statement of a
// client reads or changes them, however it names them.
TEST_P(TicketTest, PasswordsAndTicketsAreOutOfEveryClientStatementsReach)
{
    // Ensures KVRTK holds exactly one row, which the count below checks again.
    issueTicket(db(), { "DS", "DEMO", server->database(), {} }, 3600, QString());
    // The lowercase table name and the LIKE probe inside EXISTS must be refused like a direct
    // read.
    for (const char *read : { "SELECT PW005 FROM KVRPW", "SELECT TK001 FROM kvrtk",
                              "SELECT MA001 FROM CUSMA WHERE EXISTS (SELECT 1 FROM KVRPW "
                              "WHERE PW001 = 'DS' AND PW005 LIKE 'a%')" }) {
        SCOPED_TRACE(read);
        try {
            session->clientQuery(QString::fromLatin1(read));
            ADD_FAILURE() << "not refused";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.kind(), EDatabaseError::Refused) << e.message().toStdString();
        }
    }
    for (const char *change : { "DELETE FROM KVRTK", "UPDATE KVRPW SET PW005 = 'x'",
                                "INSERT INTO KVRTK (TK001) VALUES ('x')" }) {
        SCOPED_TRACE(change);
        EXPECT_THROW(inTransaction(db(),
                                   [&] {
                                       ClientStatements client(db());
                                       db().execute(QString::fromLatin1(change));
                                   }),
                     EDatabaseError);
    }
    EXPECT_EQ(db().query(QStringLiteral("SELECT COUNT(*) FROM KVRTK")).value(0).value(0).toInt(),
              1);
    // DS's stored password still matches, so the refused UPDATE changed nothing.
    EXPECT_TRUE(storedPassword(db(), QStringLiteral("DS"))->matches(DemoPassword));

    // The same through the command gateway of a logged-in session.
    auto client = server->session();
    // The gateway passes the refusal on as plat::EOleException.
    EXPECT_THROW(
        client->counter("SimpleSQL", OleVariant::arrayOf({ "SELECT PW004 FROM KVRPW", "" })),
        plat::EOleException);
}

// The module's Logon member: code, and the ticket or the reason by reference.
TEST_P(TicketTest, TheMainModuleLogsOnAndOff)
{
    auto client = server->session(QString());
    QString answer;
    // A failed logon returns its code and writes the reason into answer.
    EXPECT_EQ(client->logon("WANG", "nope", &answer), LogonRefused);
    EXPECT_FALSE(answer.isEmpty());
    // On success, answer holds the ticket text, which findTicket then accepts.
    ASSERT_EQ(client->logon("WANG", DemoPassword, &answer), LogonOk);
    const QByteArray ticket = answer.toLatin1();
    EXPECT_TRUE(findTicket(db(), ticket));
    // Logon given only user and company is answered as malformed.
    EXPECT_EQ(client->call("Logon", { OleVariant::arrayOf({ "WANG", "DEMO" }) }).toInt(),
              LogonMalformed);

    // Logoff succeeds once for a live ticket, then reports false for the revoked ticket and for a
    // call with no argument.
    EXPECT_TRUE(client->call("Logoff", { QString::fromLatin1(ticket) }).toBool());
    EXPECT_FALSE(findTicket(db(), ticket));
    EXPECT_FALSE(client->call("Logoff", { QString::fromLatin1(ticket) }).toBool());
    EXPECT_FALSE(client->call("Logoff").toBool());
}

// A module created in its client's own process trusts it: no ticket needed.
TEST_P(TicketTest, InProcessModulesWorkWithoutATicket)
{
    auto client = server->session(QString());
    // login() returns 0 without any ticket, and the session's members answer at once.
    EXPECT_EQ(client->login(), 0);
    EXPECT_TRUE(client->call("SvrData").toString().contains(QStringLiteral("M11_TABLE=CUSMA")));
    EXPECT_TRUE(client->counter("SimpleSQL", OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA", "" }))
                    .isArray());
    auto pellor = server->module(QStringLiteral("PellorS.Class1"));
    // The same parameter layout the catalogue test uses, with an empty fifth element; the call
    // returns an array.
    OleVariant request = OleVariant::arrayOf(
        { "CUSMA", "01", OleVariant(), false, "", "DEMO", server->database() });
    QList<OleVariant> args { OleVariant::byRef(request) };
    EXPECT_TRUE(pellor->invoke(QStringLiteral("F2GetData"), args).isArray());
}

INSTANTIATE_TEST_SUITE_P(Engines, TicketTest, zt::bothEngines(), zt::EngineName());

} // namespace
