// Sessions served over TCP prove who they are with a ticket from Logon; a
// session without one reaches no data.
#include "platform/remote/automation.h"
#include "schema.h"
#include "servertext.h"
#include "session.h"
#include "testserver.h"
#include "tickets.h"

#include <functional>
#include <gtest/gtest.h>

using plat::EOleException;
using plat::OleVariant;
using zt::VemiClient;

namespace {

// Each test gets a fresh TestServer for one engine from bothEngines(), and it is listening before
// the test body runs. client() and lookup() both reach that server through its port or its
// connections, so every check here goes through a connection to it.
class ProvenSessionTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
        server->listen();
    }
    // Names the database that the server serves. Tickets are prefixed with it, and SimpleSQL or
    // lookup calls naming it count as inside the ticket.
    QString database() const { return server->database(); }
    std::unique_ptr<VemiClient> client(const QByteArray &ticket)
    {
        // An empty ticket gives a client that presents none, which is how the tests build unproven
        // sessions.
        return std::make_unique<VemiClient>(database(), server->port(), ticket);
    }
    //! The class of the error a call raises; empty when it raises none.
    template<typename F> static QString refusal(F &&call)
    {
        try {
            call();
        } catch (const EOleException &e) {
            return e.errorClass();
        }
        return {};
    }
    // Sends a fixed SELECT on KVRMA through GETCOUNTER's SimpleSQL, with company and database as a
    // separate array. Each test can aim one query at a target inside or outside its ticket and
    // read back only the refusal class.
    QString simpleSql(VemiClient &c, const QString &company, const QString &db)
    {
        return refusal([&] {
            c.call("GETCOUNTER",
                   { "SimpleSQL", OleVariant::arrayOf({ "SELECT MA001 FROM KVRMA", "" }),
                     OleVariant::arrayOf({ company, db }) });
        });
    }
    QString lookup(const QByteArray &ticket, const QString &company, const QString &db)
    {
        // Goes through a PellorS.Class1 connection instead of a VemiClient, so F2GetData is held
        // to the same ticket rules. The ticket is set before AppServer() opens the connection
        // because the greeting carries the connection's own ticket.
        auto pellor = server->connection(QStringLiteral("PellorS.Class1"));
        pellor->SetTicket(ticket);
        // Company and database sit in the last two positions of the request. The array is passed
        // by reference, as F2GetData is invoked with it.
        OleVariant request = OleVariant::arrayOf(
            { "CUSMA", "01", OleVariant(), false, "EXISTS (SELECT 1 FROM KVRMA)", company, db });
        QList<OleVariant> args { OleVariant::byRef(request) };
        return refusal(
            [&] { pellor->AppServer().toObject()->invoke(QStringLiteral("F2GetData"), args); });
    }

    std::unique_ptr<zt::TestServer> server;
};

TEST_P(ProvenSessionTest, WithoutATicketNothingReadsData)
{
    auto c = client({});
    // With no ticket, even a request with an empty filter is refused before any data is read.
    EXPECT_EQ(refusal([&] { c->request(QString()); }), QStringLiteral("EAccessDenied"));
    EXPECT_EQ(refusal([&] { c->call("GetRecCount"); }), QStringLiteral("EAccessDenied"));
    EXPECT_EQ(simpleSql(*c, "DEMO", database()), QStringLiteral("EAccessDenied"));
    EXPECT_EQ(lookup({}, "DEMO", database()), QStringLiteral("EAccessDenied"));
    // A login with no ticket answers 3, the code that the refused-login table in the Vemi tests
    // pairs with an unknown user. The session is kept, so SvrData still answers, with an empty
    // string.
    EXPECT_EQ(c->login(), 3);
    EXPECT_EQ(c->call("SvrData").toString(), QString());
    // After the refused login, calls say why it was refused.
    EXPECT_EQ(refusal([&] { c->call("GetRecCount"); }), QLatin1String(plat::LoginRefusedClass));
    // SimpleSQL naming its own target is still refused for the missing ticket and not for the
    // login, so its class stays EAccessDenied.
    EXPECT_EQ(simpleSql(*c, "DEMO", database()), QStringLiteral("EAccessDenied"));
    // What tells nothing still answers.
    EXPECT_EQ(c->call("WhatIs", { "SQLTYPE" }).toInt(), 0);

    // A made-up ticket is no better.
    const QByteArray forged = database().toLatin1() + "/" + QByteArray(43, 'A');
    // The forged ticket starts with the database name and a slash, like the Logon answer used in
    // the next test.
    auto f = client(forged);
    EXPECT_EQ(f->login(), 3);
    EXPECT_EQ(simpleSql(*f, "DEMO", database()), QStringLiteral("EAccessDenied"));
    EXPECT_EQ(lookup(forged, "DEMO", database()), QStringLiteral("EAccessDenied"));
}

TEST_P(ProvenSessionTest, LogonProvesTheConnectionAndItsTicketOthers)
{
    auto c = client({});
    QString answer;
    // A wrong password is refused and proves nothing, so the login after it still answers 3.
    EXPECT_EQ(c->logon("DS", "wrong", &answer), zami::server::LogonRefused);
    EXPECT_EQ(c->login(), 3);
    // ASSERT because everything after this uses answer as the ticket.
    ASSERT_EQ(c->logon("DS", zami::server::DemoPassword, &answer), zami::server::LogonOk);
    // A successful Logon proves this connection itself: login() now returns 0 even though the
    // client was built with no ticket.
    EXPECT_EQ(c->login(), 0);
    EXPECT_TRUE(
        c->counter("SimpleSQL", OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA", "" })).isArray());

    // The Logon answer is the ticket text. client() and SetTicket take it as Latin-1 bytes.
    const QByteArray ticket = answer.toLatin1();
    // A second, separate connection that presents the ticket is accepted too.
    auto other = client(ticket);
    EXPECT_EQ(other->login(), 0);
    EXPECT_EQ(lookup(ticket, "DEMO", database()), QString());
    EXPECT_EQ(lookup(ticket, QString(), QString()), QString()) << "the ticket names the database";

    // The ticket is never written to the log.
    const QString log = server->log().join(u'\n');
    // Only the part after the first '/' is searched for, skipping the database prefix that other
    // log lines may contain. If there is no '/', indexOf gives -1 and mid(0) searches the whole
    // ticket.
    EXPECT_FALSE(log.contains(QString::fromLatin1(ticket.mid(ticket.indexOf('/') + 1))));

    // Logging off ends it for every connection that comes later.
    EXPECT_TRUE(c->call("Logoff").toBool());
    EXPECT_EQ(refusal([&] { c->call("GetRecCount"); }), QStringLiteral("EAccessDenied"));
    // A new connection presenting the same ticket gets 3, so the ticket itself has ended and not
    // just the first session.
    EXPECT_EQ(client(ticket)->login(), 3);
}

TEST_P(ProvenSessionTest, ATicketBindsUserCompanyAndDatabase)
{
    // A ticket issued for user LIN. connect() takes program, user, company and database, and each
    // field that differs from the ticket gives its own code: 3 for the user, 2 for the company, 1
    // for the database.
    const QByteArray lin = server->ticket(QStringLiteral("LIN"));
    auto c = client(lin);
    EXPECT_EQ(c->connect("ZAMI04", "DS", "DEMO", database()), 3) << "another user";
    EXPECT_EQ(c->connect("ZAMI04", "LIN", "ACME", database()), 2) << "another company";
    EXPECT_EQ(c->connect("ZAMI04", "LIN", "DEMO", "OTHERDB"), 1) << "another database";
    // After those refused connects the session holds no login, yet the failure class is
    // EAccessDenied, because the target lies outside the ticket.
    EXPECT_EQ(simpleSql(*c, "DEMO", "OTHERDB"), QStringLiteral("EAccessDenied"));
    EXPECT_EQ(simpleSql(*c, "ACME", database()), QStringLiteral("EAccessDenied"));
    EXPECT_EQ(lookup(lin, "DEMO", "OTHERDB"), QStringLiteral("EAccessDenied"));
    EXPECT_EQ(lookup(lin, "ACME", database()), QStringLiteral("EAccessDenied"));

    // This login names only the user. The checks below show that it lands on DEMO in the test's
    // database, the targets the ticket allows.
    EXPECT_EQ(c->login(QStringLiteral("LIN")), 0);
    // The session stays on the company and database it logged in to.
    EXPECT_EQ(simpleSql(*c, "DEMO", database()), QString());
    EXPECT_EQ(simpleSql(*c, "DEMO", "OTHERDB"), QStringLiteral("EAccessDenied"));
    EXPECT_EQ(simpleSql(*c, "ACME", database()), QStringLiteral("EAccessDenied"));

    // The gateway alone, without a program login, is held to the ticket too.
    auto gateway = client(lin);
    EXPECT_EQ(simpleSql(*gateway, "ACME", database()), QStringLiteral("EAccessDenied"));
    EXPECT_EQ(simpleSql(*gateway, "DEMO", database()), QString());
    EXPECT_EQ(simpleSql(*gateway, "DEMO", "OTHERDB"), QStringLiteral("EAccessDenied"));
}

TEST_P(ProvenSessionTest, AnExpiredTicketProvesNothing)
{
    // The ticket is issued before its row is altered, so the client presents a ticket that did
    // exist.
    const QByteArray ticket = server->ticket();
    {
        // The database handle is scoped so that it is released before the client connects.
        auto db = server->openDatabase();
        // Rewrites TK006 in every KVRTK row, which also covers the row for the ticket just issued.
        db->writer().execute(QStringLiteral("UPDATE KVRTK SET TK006 = '20000101000000000'"));
    }
    auto c = client(ticket);
    // The expired ticket gets the same answers as no ticket: 3 for the login and EAccessDenied for
    // both data paths.
    EXPECT_EQ(c->login(), 3);
    EXPECT_EQ(simpleSql(*c, "DEMO", database()), QStringLiteral("EAccessDenied"));
    EXPECT_EQ(lookup(ticket, "DEMO", database()), QStringLiteral("EAccessDenied"));
}

// Refusals carry a stable code and speak the session's language.
TEST_P(ProvenSessionTest, RefusalsCarryAStableCodeInTheSessionsLanguage)
{
    using zami::server::Language;
    using zami::server::ServerText;
    using zami::server::serverText;
    // Like refusal(), but returns code and message. A call that does not throw gives (0, empty),
    // which fails each comparison below.
    const auto failure = [](const std::function<void()> &call) {
        try {
            call();
        } catch (const EOleException &e) {
            return std::make_pair(e.code(), e.message());
        }
        return std::make_pair(0, QString());
    };
    auto c = client({});
    // The language is set as a property on the remote application server before any call is made.
    // CHT is expected to select Language::Traditional.
    c->connection().AppServer().toObject()->setProperty(QStringLiteral("Language"), "CHT");
    // The wire code is the ServerText enum value itself, so one number names both the refusal and
    // its text.
    EXPECT_EQ(failure([&] { c->call("GetRecCount"); }),
              std::make_pair(int(ServerText::NoTicket),
                             serverText(ServerText::NoTicket, Language::Traditional)));
    QString answer;
    EXPECT_EQ(c->logon("DS", "wrong", &answer), zami::server::LogonRefused);
    // A refused Logon puts its reason in answer as text, in the session's language.
    EXPECT_EQ(answer, serverText(ServerText::WrongUserOrPassword, Language::Traditional));

    auto lin = client(server->ticket(QStringLiteral("LIN")));
    // Each connection has its own language: this one uses ENG while the other stays on CHT.
    lin->connection().AppServer().toObject()->setProperty(QStringLiteral("Language"), "ENG");
    const auto beyond = failure([&] {
        lin->call("GETCOUNTER",
                  { "SimpleSQL", OleVariant::arrayOf({ "SELECT 1", "" }),
                    OleVariant::arrayOf({ "ACME", database() }) });
    });
    EXPECT_EQ(beyond.first, int(ServerText::BeyondTicket));
    // The BeyondTicket text is filled with DEMO and the test database, the targets the ticket
    // allows, and not with the refused ACME target.
    EXPECT_EQ(beyond.second,
              serverText(ServerText::BeyondTicket, Language::English).arg("DEMO", database()));
}

// orvane-server --set-password reads the password from standard input and
// ends the user's tickets.
TEST_P(ProvenSessionTest, TheServerSetsAUsersPasswordFromStandardInput)
{
    // Taken before the change, this ticket shows that setting the password ends tickets already
    // issued.
    const QByteArray old = server->ticket(QStringLiteral("CHEN"));
    const QStringList args { QStringLiteral("--set-password"), QStringLiteral("CHEN"),
                             QStringLiteral("--database"), database() };
    QString output;
    // The password goes to standard input with a trailing newline. The Logon below uses it without
    // the newline, so the newline is stripped and the inner space is kept.
    ASSERT_EQ(server->runProcess(args, "n3w pass\n", &output), 0) << output.toStdString();
    // One ticket ended: the one taken just above.
    EXPECT_TRUE(output.contains(QStringLiteral("1 session ticket(s) ended")))
        << output.toStdString();
    // The output does not repeat any part of the new password.
    EXPECT_FALSE(output.contains(QStringLiteral("n3w")));
    EXPECT_EQ(client(old)->login(QStringLiteral("CHEN")), 3);

    auto c = client({});
    // The old password is refused and the new one is accepted, as the same user CHEN.
    EXPECT_EQ(c->logon("CHEN", zami::server::DemoPassword), zami::server::LogonRefused);
    EXPECT_EQ(c->logon("CHEN", "n3w pass"), zami::server::LogonOk);
    EXPECT_EQ(c->login(QStringLiteral("CHEN")), 0);

    const struct
    {
        const char *what;
        QStringList args;
        QByteArray input;
        const char *says;
    } refused[] = {
        { "unknown user",
          { QStringLiteral("--set-password"), QStringLiteral("NOBODY"),
            QStringLiteral("--database"), database() },
          "x\n",
          "has no user NOBODY" },
        { "unknown database",
          { QStringLiteral("--set-password"), QStringLiteral("CHEN"), QStringLiteral("--database"),
            QStringLiteral("NOSUCHDB") },
          "x\n",
          "no company database NOSUCHDB" },
        { "empty password", args, "\n", "empty password" },
    };
    for (const auto &r : refused) {
        // Every refused run exits with 1 and names its cause, and output is printed on failure to
        // show what was said instead.
        EXPECT_EQ(server->runProcess(r.args, r.input, &output), 1) << r.what;
        EXPECT_TRUE(output.contains(QLatin1String(r.says)))
            << r.what << ": " << output.toStdString();
    }
    // None of the refused runs changed CHEN's password, including the one that named CHEN with an
    // unknown database.
    EXPECT_EQ(c->logon("CHEN", "n3w pass"), zami::server::LogonOk) << "unchanged by refusals";
}

// Runs every test once per engine in bothEngines(), with EngineName() giving each instance its
// name.
INSTANTIATE_TEST_SUITE_P(Engines, ProvenSessionTest, zt::bothEngines(), zt::EngineName());

} // namespace
