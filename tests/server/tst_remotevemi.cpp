// Vemi11S.Class1 served by the orvane-server executable from OrvaneModules.so,
// configured through OrvaneS.ini, used by clients over TCP.
#include "remotevemi.h"

#include <QDate>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using plat::OleVariant;
using zt::RemoteVemi;

namespace {

class RemoteVemiTest : public ::testing::TestWithParam<zt::ServerEnv::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        install = std::make_unique<zt::VemiInstallation>(GetParam());
    }
    std::unique_ptr<RemoteVemi> client(const QString &user = QStringLiteral("DS"))
    {
        auto c = std::make_unique<RemoteVemi>(install->port());
        EXPECT_EQ(c->login(database(), user), 0);
        return c;
    }
    QString database() const { return install->env.database(); }
    //! Adds categories "C0001".. so that CUSMA holds 12 + count rows.
    void addCategories(RemoteVemi &c, int count)
    {
        QList<OleVariant> statements;
        for (int i = 1; i <= count; ++i)
            statements << QStringLiteral("INSERT INTO CUSMA (COMPANY, MA001, MA002, FLAG) VALUES "
                                         "('DEMO', 'C%1', '类别%1', 0)")
                              .arg(i, 4, 10, QChar(u'0'));
        EXPECT_EQ(c.counter(database(), "TransactionSQL",
                            OleVariant::arrayOf({ OleVariant::fromList(statements), "" }))
                      .toInt(),
                  count);
    }

    std::unique_ptr<zt::VemiInstallation> install;
};

TEST_P(RemoteVemiTest, SessionLogsInFetchesPacketsInTurnAndApplies)
{
    install->start();
    ASSERT_NE(install->port(), 0);
    RemoteVemi c(install->port());
    EXPECT_EQ(c.login(QStringLiteral("NOSUCHDB")), 1);
    ASSERT_EQ(c.login(database()), 0);
    const QStringList data = c.call("SvrData").toString().split(QStringLiteral("\r\n"));
    EXPECT_TRUE(data.contains(QStringLiteral("M11_TABLE=CUSMA")));
    EXPECT_TRUE(data.contains(QStringLiteral("USER_GROUP=ADMIN")));
    EXPECT_EQ(c.call("WhatIs", { "SQLTYPE" }).toInt(), 0);
    EXPECT_EQ(c.call("Whatis", { "TODAY" }).toString(),
              QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    addCategories(c, 33);

    c.request(QString(), QStringLiteral("MA001"));
    QStringList codes;
    QList<int> sizes;
    bool more = true;
    while (more && sizes.size() < 10) {
        int recs = -1;
        const plat::WirePacket p = c.fetch(20, &recs);
        EXPECT_EQ(recs, p.rows.size());
        sizes << int(p.rows.size());
        for (const plat::PacketRow &r : p.rows)
            codes << r[p.fieldIndex("MA001")].toString();
        more = !p.eof;
    }
    EXPECT_EQ(sizes, QList<int>({ 20, 20, 5 }));
    QStringList sorted = codes;
    sorted.sort();
    sorted.removeDuplicates();
    EXPECT_EQ(codes, sorted);
    EXPECT_EQ(codes.size(), 45);
    EXPECT_EQ(c.call("GetRecCount").toInt(), 45);

    plat::WirePacket p;
    const plat::PacketRow before = c.record(QStringLiteral("03"), &p);
    ASSERT_FALSE(before.isEmpty());
    int errors = -1;
    EXPECT_TRUE(
        c.apply(zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("五金工具(新)") }), 0, &errors)
            .entries.isEmpty());
    EXPECT_EQ(errors, 0);
    const plat::PacketRow after = c.record(QStringLiteral("03"), &p);
    EXPECT_EQ(after[p.fieldIndex("MA002")].toString(), QStringLiteral("五金工具(新)"));
    EXPECT_EQ(after[p.fieldIndex("FLAG")].toInt(), before[p.fieldIndex("FLAG")].toInt() + 1);
}

TEST_P(RemoteVemiTest, SecondEditorOfARecordGetsAReconcileErrorAndOverwritesNothing)
{
    install->start();
    auto first = client();
    auto second = client(QStringLiteral("LIN"));
    plat::WirePacket p1, p2;
    ASSERT_FALSE(first->record(QStringLiteral("05"), &p1).isEmpty());
    ASSERT_FALSE(second->record(QStringLiteral("05"), &p2).isEmpty());

    int errors = -1;
    first->apply(zt::changeDelta(p1, { 0 }, "MA002", { QStringLiteral("第一位") }), 0, &errors);
    EXPECT_EQ(errors, 0);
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
    EXPECT_EQ(second->record(QStringLiteral("05"), &now)[now.fieldIndex("MA002")].toString(),
              QStringLiteral("第一位"));
}

// The client process dies while the server holds its finished but
// uncommitted apply (the test hook ORVANE_TEST_APPLY_HOLD_MS): the server
// notices and rolls the apply back.
TEST_P(RemoteVemiTest, ClientDroppedDuringAnApplyLeavesTheDatabaseAsBefore)
{
    zt::ScopedEnv hold("ORVANE_TEST_APPLY_HOLD_MS", "20000");
    install->start();
    auto c = client();
    addCategories(*c, 30);
    c->request(QStringLiteral("MA001 LIKE 'C%'"), QStringLiteral("MA001"));
    const plat::WirePacket p = c->fetch(-1);
    ASSERT_EQ(p.rows.size(), 30);
    QList<int> rows;
    QList<OleVariant> names;
    for (int i = 0; i < p.rows.size(); ++i) {
        rows << i;
        names << QStringLiteral("改名%1").arg(i);
    }
    const plat::Delta delta = zt::changeDelta(p, rows, "MA002", names);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            RemoteVemi doomed(install->port());
            doomed.login(database());
            [[maybe_unused]] const ssize_t n = ::write(ready[1], "x", 1);
            int errors = 0;
            doomed.apply(delta, 0, &errors);
        } catch (...) { }
        ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // The apply is under way, or its frame still on its way: either way the
    // server must keep nothing of it.
    ASSERT_TRUE(install->server->waitForLog(QStringLiteral("serving Vemi11S.Class1")));
    QThread::msleep(300);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(install->server->waitForLog(QStringLiteral("client gone during a call")));

    c->request(QStringLiteral("MA001 LIKE 'C%'"), QStringLiteral("MA001"));
    const plat::WirePacket afterwards = c->fetch(-1);
    ASSERT_EQ(afterwards.rows.size(), 30);
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(afterwards.rows[i][p.fieldIndex("MA002")].toString(),
                  p.rows[i][p.fieldIndex("MA002")].toString());
        EXPECT_EQ(afterwards.rows[i][p.fieldIndex("FLAG")].toInt(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, RemoteVemiTest,
                         ::testing::Values(zt::ServerEnv::SQLite, zt::ServerEnv::PostgreSQL),
                         [](const auto &info) { return zt::engineName(info.param); });

} // namespace
