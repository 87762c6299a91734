#include "platform/data/clientdataset.h"
#include "platform/data/field.h"
#include "testserver.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

// One user's session: a module of its own and a dataset over its pvdMain.
struct Session
{
    Session(zt::TestServer &server, const QString &user)
        : client(server.session(user))
    {
        cds.SetRemoteServer(&client->connection());
        cds.SetProviderName(QStringLiteral("pvdMain"));
        cds.OnReconcileError = [this](TClientDataSet *ds, const EReconcileError &e, TUpdateKind,
                                      TReconcileAction &action) {
            refused << ds->FieldByName(QStringLiteral("MA001"))->AsString() + QLatin1Char(' ')
                    + QString::number(e.ErrorCode());
            action = raSkip;
        };
    }

    void open(const QString &where)
    {
        cds.Close();
        cds.DataRequest(OleVariant::arrayOf({ where, QStringLiteral("MA001") }));
        cds.Open();
    }
    void rename(const QString &name)
    {
        cds.Edit();
        cds.FieldByName(QStringLiteral("MA002"))->SetAsString(name);
        cds.Post();
    }

    std::unique_ptr<zt::VemiClient> client;
    TClientDataSet cds;
    QStringList refused;
};

class DatasetOnServer : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
    }
    std::unique_ptr<zt::TestServer> server;
};

} // namespace

// Two users change the same category: the second apply is refused through
// the reconcile handler, stays in the change log, and overwrites nothing.
TEST_P(DatasetOnServer, SecondApplyOfTheSameRecordIsReconciledAndKept)
{
    Session a(*server, QStringLiteral("DS"));
    Session b(*server, QStringLiteral("LIN"));
    a.open(QStringLiteral("MA001 = '02'"));
    b.open(QStringLiteral("MA001 = '02'"));
    ASSERT_EQ(a.cds.RecordCount(), 1);
    ASSERT_EQ(b.cds.RecordCount(), 1);

    a.rename(QStringLiteral("甲改的名称"));
    b.rename(QStringLiteral("乙改的名称"));
    EXPECT_EQ(a.cds.ApplyUpdates(0), 0);
    EXPECT_EQ(a.cds.ChangeCount(), 0);
    EXPECT_EQ(b.cds.ApplyUpdates(0), 1);
    EXPECT_EQ(b.refused, QStringList { QStringLiteral("02 %1").arg(int(ReconcileCode::Changed)) });
    EXPECT_EQ(b.cds.ChangeCount(), 1);
    EXPECT_EQ(b.cds.FieldByName(QStringLiteral("MA002"))->AsString(), QStringLiteral("乙改的名称"));

    Session check(*server, QStringLiteral("DS"));
    check.open(QStringLiteral("MA001 = '02'"));
    EXPECT_EQ(check.cds.FieldByName(QStringLiteral("MA002"))->AsString(),
              QStringLiteral("甲改的名称"));
}

// Packets come in turn from the server's cursor as the user scrolls.
TEST_P(DatasetOnServer, RecordsArriveInPacketsWhileScrolling)
{
    Session s(*server, QStringLiteral("DS"));
    s.cds.SetPacketRecords(5);
    s.open(QString());
    EXPECT_EQ(s.cds.RecordCount(), 5);
    EXPECT_FALSE(s.cds.AllFetched());
    int seen = 1;
    while (!s.cds.Eof()) {
        s.cds.Next();
        if (!s.cds.Eof())
            ++seen;
    }
    EXPECT_TRUE(s.cds.AllFetched());
    EXPECT_EQ(seen, s.cds.RecordCount());
    EXPECT_GT(seen, 5);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatasetOnServer, zt::bothEngines(), zt::EngineName());
