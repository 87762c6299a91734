// Vemi11S.Class1 served over TCP: by the orvane-server executable from
// OrvaneModules.so, configured through OrvaneS.ini, and by a listener in the
// test's process where the test steps into the session's work.
#include "platform/remote/wirechannel.h"
#include "servertext.h"
#include "testserver.h"

#include <QDate>
#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>

using plat::OleVariant;
using zt::VemiClient;

namespace {

// Unlike the ticket tests, SetUp starts nothing. Each test picks the orvane-server process with
// startProcess(), or the listener in the test's own process with listen() or remoteSession(), or
// an in-process session().
class RemoteVemiTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
    }
    std::unique_ptr<VemiClient> client(const QString &user = QStringLiteral("DS"))
    {
        // Used only after startProcess() in these tests. The user defaults to DS.
        return server->processSession(user);
    }
    QString database() const { return server->database(); }
    //! Adds categories "C0001".. so that CUSMA holds 12 + count rows.
    void addCategories(VemiClient &c, int count)
    {
        QList<OleVariant> statements;
        for (int i = 1; i <= count; ++i)
            statements << QStringLiteral("INSERT INTO CUSMA (COMPANY, MA001, MA002, FLAG) VALUES "
                                         "('DEMO', 'C%1', '类别%1', 0)")
                              .arg(i, 4, 10, QChar(u'0'));
        EXPECT_EQ(c.counter("TransactionSQL",
                            OleVariant::arrayOf({ OleVariant::fromList(statements), "" }))
                      .toInt(),
                  count);
    }

    std::unique_ptr<zt::TestServer> server;
};

TEST_P(RemoteVemiTest, SessionLogsInFetchesPacketsInTurnAndApplies)
{
    // A zero return means the executable did not start, and nothing after this could run.
    ASSERT_NE(server->startProcess(), 0);
    VemiClient c(database(), server->processPort(), server->ticket());
    // A connect to an unknown database is refused with 1, yet the same client can still log in on
    // the next line.
    EXPECT_EQ(c.connect("ZAMI04", "DS", "DEMO", "NOSUCHDB"), 1);
    ASSERT_EQ(c.login(), 0);
    // SvrData is a list of key=value lines separated by CRLF.
    const QStringList data = c.call("SvrData").toString().split(QStringLiteral("\r\n"));
    EXPECT_TRUE(data.contains(QStringLiteral("M11_TABLE=CUSMA")));
    EXPECT_TRUE(data.contains(QStringLiteral("USER_GROUP=ADMIN")));
    EXPECT_EQ(c.call("WhatIs", { "SQLTYPE" }).toInt(), 0);
    // WhatIs and Whatis both answer, so member names are matched regardless of case. TODAY is the
    // current date as yyyyMMdd.
    EXPECT_EQ(c.call("Whatis", { "TODAY" }).toString(),
              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    // 33 new rows plus the 12 already in CUSMA give 45.
    addCategories(c, 33);

    // An empty filter ordered by MA001 selects all 45 rows.
    c.request(QString(), QStringLiteral("MA001"));
    QStringList codes;
    QList<int> sizes;
    bool more = true;
    // The loop ends at eof or after 10 packets, so a server that never reports eof cannot hang the
    // test.
    while (more && sizes.size() < 10) {
        int recs = -1;
        // With 45 rows and packets of 20 the sizes go 20, 20, 5, and recs reports the rows in each
        // packet.
        const plat::WirePacket p = c.fetch(20, &recs);
        EXPECT_EQ(recs, p.rows.size());
        sizes << int(p.rows.size());
        for (const plat::PacketRow &r : p.rows)
            codes << r[p.fieldIndex("MA001")].toString();
        more = !p.eof;
    }
    EXPECT_EQ(sizes, QList<int>({ 20, 20, 5 }));
    // Comparing the rows with a sorted, deduplicated copy checks that they arrive in MA001 order
    // across packets and that none comes twice.
    QStringList sorted = codes;
    sorted.sort();
    sorted.removeDuplicates();
    EXPECT_EQ(codes, sorted);
    EXPECT_EQ(codes.size(), 45);
    EXPECT_EQ(c.call("GetRecCount").toInt(), 45);

    plat::WirePacket p;
    // Fetches the row with key 03 and stores its packet layout in p, which changeDelta and
    // fieldIndex rely on.
    const plat::PacketRow before = c.record(QStringLiteral("03"), &p);
    ASSERT_FALSE(before.isEmpty());
    int errors = -1;
    // An empty reconcile list and 0 errors mean the change to row 0's MA002 was stored.
    EXPECT_TRUE(
        c.apply(zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("五金工具(新)") }), 0, &errors)
            .entries.isEmpty());
    EXPECT_EQ(errors, 0);
    const plat::PacketRow after = c.record(QStringLiteral("03"), &p);
    EXPECT_EQ(after[p.fieldIndex("MA002")].toString(), QStringLiteral("五金工具(新)"));
    // FLAG goes up by one with each applied change.
    EXPECT_EQ(after[p.fieldIndex("FLAG")].toInt(), before[p.fieldIndex("FLAG")].toInt() + 1);
}

TEST_P(RemoteVemiTest, SecondEditorOfARecordGetsAReconcileErrorAndOverwritesNothing)
{
    ASSERT_NE(server->startProcess(), 0);
    auto first = client();
    auto second = client(QStringLiteral("LIN"));
    plat::WirePacket p1, p2;
    // Both sessions read row 05 before either one writes, so both deltas carry the same original
    // values.
    ASSERT_FALSE(first->record(QStringLiteral("05"), &p1).isEmpty());
    ASSERT_FALSE(second->record(QStringLiteral("05"), &p2).isEmpty());

    int errors = -1;
    first->apply(zt::changeDelta(p1, { 0 }, "MA002", { QStringLiteral("第一位") }), 0, &errors);
    EXPECT_EQ(errors, 0);
    // The second delta still carries the old values, so it is refused with Changed. The context
    // names the key, and the current values come back in p2's field layout.
    const plat::ReconcileErrors refused = second->apply(
        zt::changeDelta(p2, { 0 }, "MA002", { QStringLiteral("第二位") }), 0, &errors);
    EXPECT_EQ(errors, 1);
    ASSERT_EQ(refused.entries.size(), 1);
    EXPECT_EQ(refused.entries[0].code, plat::ReconcileCode::Changed);
    EXPECT_TRUE(refused.entries[0].context.contains(QStringLiteral("MA001='05'")));
    ASSERT_FALSE(refused.entries[0].currentValues.isEmpty());
    EXPECT_EQ(refused.entries[0].currentValues[p2.fieldIndex("MA002")].toString(),
              QStringLiteral("第一位"));
    plat::WirePacket now;
    // The refusal overwrote nothing: the first writer's value stays.
    EXPECT_EQ(second->record(QStringLiteral("05"), &now)[now.fieldIndex("MA002")].toString(),
              QStringLiteral("第一位"));
}

// The client gives up while the server holds its finished but uncommitted
// apply: the server notices and rolls the apply back.
TEST_P(RemoteVemiTest, ClientDroppedDuringAnApplyLeavesTheDatabaseAsBefore)
{
    std::atomic<int> held { 0 };
    std::atomic<bool> noticed { false };
    // The hook runs in the server's apply after the work and before the commit. It counts its
    // calls, polls clientGone() every 10 ms for up to 20 s, and then records whether the client
    // was found gone.
    server->config().hooks.beforeApplyCommit = [&](const std::function<bool()> &clientGone) {
        ++held;
        QDeadlineTimer hold(20000);
        while (!hold.hasExpired() && !clientGone())
            QThread::msleep(10);
        noticed = clientGone();
    };
    // The hook is installed before listen(), so it is in place for the sessions this listener
    // serves.
    server->listen();
    // This session stays open for the whole test, so the wait below ends when one active session
    // is left.
    auto c = server->remoteSession();
    addCategories(*c, 30);
    c->request(QStringLiteral("MA001 LIKE 'C%'"), QStringLiteral("MA001"));
    // fetch(-1) takes all 30 matching rows in one packet.
    const plat::WirePacket p = c->fetch(-1);
    ASSERT_EQ(p.rows.size(), 30);
    QList<int> rows;
    QList<OleVariant> names;
    for (int i = 0; i < p.rows.size(); ++i) {
        rows << i;
        names << QStringLiteral("改名%1").arg(i);
    }

    {
        // Scoped so that leaving the block destroys the client and drops its connection while the
        // server still holds the apply.
        VemiClient doomed(database(), server->port(), server->ticket());
        ASSERT_EQ(doomed.login(), 0);
        // Only the held apply may run out of time; a login on a busy machine must not.
        doomed.connection().SetCallTimeout(500);
        int errors = 0;
        // The 500 ms time-out expires long before the hook's 20 s hold, so the apply surfaces as
        // an ESocketConnectionError.
        EXPECT_THROW(doomed.apply(zt::changeDelta(p, rows, "MA002", names), 0, &errors),
                     plat::ESocketConnectionError);
    }
    QDeadlineTimer deadline(20000);
    // Waits up to 20 s for the abandoned session to end on the server.
    while (server->listener().activeSessions() > 1 && !deadline.hasExpired())
        QThread::msleep(10);
    // A count of one shows that the hook caught the abandoned apply and that addCategories'
    // TransactionSQL batch did not pass through it.
    EXPECT_EQ(held, 1);
    EXPECT_TRUE(noticed);
    EXPECT_TRUE(server->log().join(u'\n').contains(QStringLiteral("client gone during a call")));

    c->request(QStringLiteral("MA001 LIKE 'C%'"), QStringLiteral("MA001"));
    const plat::WirePacket afterwards = c->fetch(-1);
    ASSERT_EQ(afterwards.rows.size(), 30);
    // Every row keeps its old name and FLAG 0: the 30 renames were rolled back together.
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(afterwards.rows[i][p.fieldIndex("MA002")].toString(),
                  p.rows[i][p.fieldIndex("MA002")].toString());
        EXPECT_EQ(afterwards.rows[i][p.fieldIndex("FLAG")].toInt(), 0);
    }
}

// A refused login keeps the session: the client reads the (empty) server
// data, and every call that needs the login fails with the refusal's class
// and reason, in process and over TCP alike, until a login succeeds.
TEST_P(RemoteVemiTest, RefusedLoginIsToldToEveryCallUntilALoginSucceeds)
{
    // Each row changes one field of a valid login, and reason is the code its connect must return:
    // 1 unknown database, 2 unknown company, 3 unknown user, 4 unknown program.
    const struct
    {
        const char *program, *user, *company;
        QString database;
        int reason;
    } logins[] = {
        { "ZAMI04", "DS", "DEMO", QStringLiteral("NOSUCHDB"), 1 },
        { "ZAMI04", "DS", "NOPE", database(), 2 },
        { "ZAMI04", "NOBODY", "DEMO", database(), 3 },
        { "NOPROG", "DS", "DEMO", database(), 4 },
    };
    // Each case runs first in process and then over TCP, and each pass gets a new session.
    for (const bool remote : { false, true }) {
        for (const auto &l : logins) {
            SCOPED_TRACE(testing::Message() << (remote ? "TCP " : "in process ") << l.reason);
            // Over TCP the session proves its user with a ticket; the login
            // asks for more or other than the ticket holds.
            auto c = remote
                ? std::make_unique<VemiClient>(database(), server->listen(), server->ticket())
                : server->session(QString());
            ASSERT_EQ(c->connect(l.program, l.user, l.company, l.database), l.reason);
            EXPECT_EQ(c->call("SvrData").toString(), QString());
            // Each of these needs a login, and each must throw with LoginRefusedClass and the
            // connect's reason as its code.
            const std::function<void()> calls[] = {
                [&] { c->fetch(5); },
                [&] { c->request(QString()); },
                [&] { c->call("GetRecCount"); },
                [&] {
                    c->counter("SimpleSQL", OleVariant::arrayOf({ "SELECT MA001 FROM CUSMA", "" }));
                },
            };
            for (const auto &call : calls) {
                try {
                    call();
                    // ADD_FAILURE records the failure without ending the loop, so the remaining
                    // calls are still checked.
                    ADD_FAILURE() << "no exception";
                } catch (const plat::EOleException &e) {
                    EXPECT_EQ(e.errorClass(), QLatin1String(plat::LoginRefusedClass));
                    EXPECT_EQ(e.code(), l.reason);
                }
            }
            // On the same session a plain login then succeeds and fetch answers normally, so the
            // refusal lasts only until a login succeeds.
            ASSERT_EQ(c->login(), 0);
            EXPECT_EQ(c->fetch(5).rows.size(), 5);
        }
    }
}

// The session's language is a property the client sets over the connection.
TEST_P(RemoteVemiTest, LanguageIsSetOverTheConnection)
{
    using zami::server::Language;
    using zami::server::ServerText;
    auto c = std::make_unique<VemiClient>(database(), server->listen(), server->ticket());
    // The property is set as "950" but read back through the Language member as "CHT", so the
    // setter accepts more than one spelling.
    c->connection().AppServer().toObject()->setProperty(QStringLiteral("Language"), "950");
    EXPECT_EQ(c->call("Language").toString(), QStringLiteral("CHT"));
    // An unknown company gives reason 2, and the call after it carries the UnknownCompany text in
    // Traditional.
    ASSERT_EQ(c->connect("ZAMI04", "DS", "NOPE", database()), 2);
    try {
        c->call("GetRecCount");
        ADD_FAILURE() << "no exception";
    } catch (const plat::EOleException &e) {
        EXPECT_EQ(e.message(),
                  zami::server::serverText(ServerText::UnknownCompany, Language::Traditional));
        EXPECT_EQ(e.code(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteVemiTest, zt::bothEngines(), zt::EngineName());

} // namespace
