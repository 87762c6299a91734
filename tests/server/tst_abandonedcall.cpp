// A change whose client is gone before it commits is rolled back, whenever
// the server learns of it: before the member starts or while it runs.
#include "platform/data/wirepacket.h"
#include "session.h"
#include "testserver.h"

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
    std::atomic<bool> toldBeforeCommit { false };
    server->config().hooks.beforeApplyCommit
        = [&](const std::function<bool()> &) { toldBeforeCommit = told.load(); };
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
        toldBeforeCommit = false;
        std::atomic<bool> go { false };
        std::thread watcher([&] {
            while (!go.load()) { }
            module->abandonCall();
            told = true;
        });
        if (round % 2 == 0) {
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
        if (toldBeforeCommit) {
            ++toldEarly;
            EXPECT_TRUE(failed);
            EXPECT_FALSE(kept);
        }
        EXPECT_EQ(kept, !failed);
        committed += kept ? 1 : 0;
    }
    // Every released-first round counts; the simultaneous ones fall either way.
    EXPECT_GE(toldEarly, rounds / 2);
    RecordProperty("committed", committed);
}

INSTANTIATE_TEST_SUITE_P(Engines, AbandonedCallTest, zt::bothEngines(), zt::EngineName());

} // namespace
