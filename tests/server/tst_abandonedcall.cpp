// A change whose client is gone before it commits is rolled back, whenever
// the server learns of it: before the member starts or while it runs.
#include "platform/data/wirepacket.h"
#include "session.h"
#include "testserver.h"

#include <QDeadlineTimer>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using plat::OleVariant;

namespace {

class AbandonedCallTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
    }
    //! MA002 of category 05 as the database holds it.
    QString storedName()
    {
        if (!db)
            db = server->openDatabase();
        return db->writer()
            .query(QStringLiteral("SELECT MA002 FROM CUSMA WHERE MA001 = '05'"))
            .value(0)
            .value(0)
            .toString();
    }
    static std::shared_ptr<plat::AutomationObject> moduleOf(zt::VemiClient &c)
    {
        return c.connection().AppServer().toObject();
    }

    void TearDown() override { db.reset(); }

    std::unique_ptr<zt::TestServer> server;
    std::unique_ptr<zami::server::DatabaseSession> db;
};

// The server's watcher saw the hang-up after the call arrived and before
// its member ran.
TEST_P(AbandonedCallTest, ChangesOfACallAbandonedBeforeItStartsAreRolledBack)
{
    const QString before = storedName();
    auto c = server->session();
    plat::WirePacket p;
    ASSERT_FALSE(c->record(QStringLiteral("05"), &p).isEmpty());
    moduleOf(*c)->abandonCall();

    int errors = 0;
    EXPECT_THROW(
        c->apply(zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("留下") }), 0, &errors),
        plat::Exception);
    EXPECT_THROW(c->counter("TransactionSQL",
                            OleVariant::arrayOf({ OleVariant::arrayOf({ QStringLiteral(
                                                      "UPDATE CUSMA SET MA002 = '留下' WHERE "
                                                      "MA001 = '05'") }),
                                                  "" })),
                 plat::Exception);
    EXPECT_THROW(c->counter("SetUserDefine",
                            OleVariant::arrayOf({ "DEMO", "DS", "********************",
                                                  "InputSettings002/IsKeepOnAdd", "False" })),
                 plat::Exception);
    EXPECT_EQ(storedName(), before);
}

// The abandonment races the call: released before the member starts on
// every other round, at the same moment on the rest. Whenever it was told
// before the apply reached its commit, nothing is kept.
TEST_P(AbandonedCallTest, AbandonmentRacingAnApplyNeverLetsItCommit)
{
    std::atomic<bool> told { false };
    std::atomic<bool> reachedCommit { false };
    std::atomic<bool> toldBeforeCommit { false };
    server->config().hooks.beforeApplyCommit = [&](const std::function<bool()> &) {
        toldBeforeCommit = told.load();
        reachedCommit = true;
    };
    const int rounds = 300;
    int toldEarly = 0, committed = 0;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        auto c = server->session();
        plat::WirePacket p;
        ASSERT_FALSE(c->record(QStringLiteral("05"), &p).isEmpty());
        const QString before = p.rows[0][p.fieldIndex("MA002")].toString();
        const auto module = moduleOf(*c);
        told = false;
        reachedCommit = false;
        toldBeforeCommit = false;
        std::atomic<bool> go { false };
        std::thread watcher([&] {
            while (!go.load()) { }
            module->abandonCall();
            told = true;
        });
        const bool releasedFirst = round % 2 == 0;
        if (releasedFirst) {
            go = true;
            while (!told.load()) { }
        }
        go = true;
        bool failed = false;
        int errors = 0;
        try {
            c->apply(zt::changeDelta(p, { 0 }, "MA002", { QStringLiteral("第%1轮").arg(round) }), 0,
                     &errors);
        } catch (const plat::Exception &) {
            failed = true;
        }
        watcher.join();
        const bool kept = storedName() != before;
        // An apply that never reached its commit was stopped by the abandonment.
        const bool early = toldBeforeCommit || !reachedCommit;
        if (releasedFirst) {
            EXPECT_TRUE(early);
        }
        if (early) {
            ++toldEarly;
            EXPECT_TRUE(failed);
            EXPECT_FALSE(kept);
        }
        EXPECT_EQ(kept, !failed);
        committed += kept ? 1 : 0;
    }
    // The simultaneous rounds fall either way; none may keep a change told early.
    EXPECT_GE(toldEarly, rounds / 2);
    RecordProperty("committed", committed);
}

// Nine CUSMA joined: an update that would run for many minutes.
const QString LongChange = QStringLiteral(
    "UPDATE CUSMA SET MA002 = MA002 WHERE MA001 = '05' AND (SELECT COUNT(*) FROM CUSMA a, "
    "CUSMA b, CUSMA c, CUSMA d, CUSMA e, CUSMA f, CUSMA g, CUSMA h, CUSMA i) > 0");
const QString ShortChange = QStringLiteral("UPDATE CUSMA SET MA002 = MA002 WHERE MA001 = '05'");

OleVariant transaction(const QString &sql)
{
    return OleVariant::arrayOf({ OleVariant::arrayOf({ sql }), "" });
}

//! What a call ended with: "done", or the kind and text of its failure.
template<typename F> QString outcomeOf(F &&call)
{
    try {
        call();
    } catch (const zami::server::EDatabaseError &e) {
        return QStringLiteral("%1: %2").arg(int(e.kind())).arg(e.message());
    } catch (const plat::Exception &e) {
        return e.message();
    }
    return QStringLiteral("done");
}

const QString Abandoned = QStringLiteral("%1: ").arg(int(zami::server::EDatabaseError::Abandoned));
const QString TimedOut = QStringLiteral("%1: ").arg(int(zami::server::EDatabaseError::Timeout));

// The statement running when its client goes stops, whether it computes
// or waits for another session's lock; the lock it held is free again.
TEST_P(AbandonedCallTest, StatementOfAClientThatGoesIsStopped)
{
    server->config().statementTimeoutMs = 120000;
    for (const bool waiting : { false, true }) {
        SCOPED_TRACE(waiting ? "waiting for a lock" : "computing");
        auto holder = server->openDatabase();
        if (waiting) {
            holder->writer().begin();
            holder->writer().execute(ShortChange);
        }
        auto c = server->session();
        const auto module = moduleOf(*c);
        auto probe = server->openDatabase();
        // SQLite: a write lock taken shows as a probe that cannot wait.
        if (GetParam() == zt::Engine::SQLite)
            probe->writer().setTimeout(1);
        QString outcome;
        std::thread call([&] {
            outcome = outcomeOf([&] {
                c->counter("TransactionSQL", transaction(waiting ? ShortChange : LongChange));
            });
        });
        // Until the statement runs (or waits): seen from another session
        // where the engine shows it.
        try {
            QDeadlineTimer deadline(30000);
            while (!deadline.hasExpired()) {
                if (GetParam() == zt::Engine::PostgreSQL) {
                    const int running
                        = probe->writer()
                              .query(QStringLiteral(
                                  "SELECT COUNT(*) FROM pg_stat_activity WHERE datname "
                                  "= current_database() AND state = 'active' AND query "
                                  "LIKE 'UPDATE CUSMA%'"))
                              .value(0)
                              .value(0)
                              .toInt();
                    if (running > 0)
                        break;
                } else if (waiting) {
                    QThread::msleep(200);
                    break;
                } else if (outcomeOf([&] { inTransaction(probe->writer(), [] {}); }) != u"done") {
                    break;
                }
                QThread::msleep(5);
            }
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
        module->abandonCall();
        call.join();
        EXPECT_TRUE(outcome.startsWith(Abandoned)) << outcome.toStdString();
        if (waiting)
            holder->writer().rollback();
        probe->writer().setTimeout(5000);
        EXPECT_EQ(probe->writer().execute(ShortChange), 1);
    }
}

// One long change holds the others back no longer than their own
// statement time-out, and then fails as a time-out.
TEST_P(AbandonedCallTest, LockedRecordIsWaitedForUpToTheStatementTimeOut)
{
    server->config().statementTimeoutMs = 500;
    auto holder = server->openDatabase();
    holder->writer().begin();
    holder->writer().execute(ShortChange);
    auto c = server->session();
    const QString outcome
        = outcomeOf([&] { c->counter("TransactionSQL", transaction(ShortChange)); });
    EXPECT_TRUE(outcome.startsWith(TimedOut)) << outcome.toStdString();
    holder->writer().rollback();
    EXPECT_EQ(c->counter("TransactionSQL", transaction(ShortChange)).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, AbandonedCallTest, zt::bothEngines(), zt::EngineName());

} // namespace
