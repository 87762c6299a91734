#include "platform/data/clientdataset.h"
#include "platform/data/field.h"
#include "platform/remote/appserverprovider.h"
#include "serverenv.h"
#include "vemimodule.h"

#include <gtest/gtest.h>

using namespace plat;

namespace {

// One user's session: a module of its own and a dataset over its pvdMain.
struct Session : IRemoteServer
{
    Session(const zami::server::ServerConfig &config, const QString &user, const QString &database)
        : module(std::make_shared<zami::server::VemiModule>(config))
        , provider(module, QStringLiteral("pvdMain"))
    {
        QList<OleVariant> args { OleVariant::arrayOf(
            { "ZAMI04", user, "DEMO", database, "True", "False" }) };
        connected = module->invoke(QStringLiteral("Connect"), args).toInt();
        cds.SetRemoteServer(this);
        cds.SetProviderName(QStringLiteral("pvdMain"));
        cds.OnReconcileError = [this](TClientDataSet *ds, const EReconcileError &e, TUpdateKind,
                                      TReconcileAction &action) {
            refused << ds->FieldByName(QStringLiteral("MA001"))->AsString() + QLatin1Char(' ')
                    + QString::number(e.ErrorCode());
            action = raSkip;
        };
    }
    IAppServerProvider *GetProvider(const QString &) override { return &provider; }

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

    std::shared_ptr<zami::server::VemiModule> module;
    TAppServerProvider provider;
    TClientDataSet cds;
    int connected = -1;
    QStringList refused;
};

class DatasetOnServer : public ::testing::TestWithParam<zt::ServerEnv::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        env = std::make_unique<zt::ServerEnv>(GetParam());
    }
    std::unique_ptr<zt::ServerEnv> env;
};

} // namespace

// Two users change the same category: the second apply is refused through
// the reconcile handler, stays in the change log, and overwrites nothing.
TEST_P(DatasetOnServer, SecondApplyOfTheSameRecordIsReconciledAndKept)
{
    Session a(env->config(), QStringLiteral("DS"), env->database());
    Session b(env->config(), QStringLiteral("LIN"), env->database());
    ASSERT_EQ(a.connected, 0);
    ASSERT_EQ(b.connected, 0);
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

    Session check(env->config(), QStringLiteral("DS"), env->database());
    check.open(QStringLiteral("MA001 = '02'"));
    EXPECT_EQ(check.cds.FieldByName(QStringLiteral("MA002"))->AsString(),
              QStringLiteral("甲改的名称"));
}

// The server tells where a refusal happened and, on the next try of the same
// change, how the try before ended.
TEST_P(DatasetOnServer, ReconcileErrorsNameTheRecordAndThePreviousError)
{
    Session a(env->config(), QStringLiteral("DS"), env->database());
    Session b(env->config(), QStringLiteral("LIN"), env->database());
    a.open(QStringLiteral("MA001 = '02'"));
    b.open(QStringLiteral("MA001 = '02'"));
    a.rename(QStringLiteral("甲"));
    ASSERT_EQ(a.cds.ApplyUpdates(0), 0);
    QStringList seen;
    b.cds.OnReconcileError
        = [&](TClientDataSet *, const EReconcileError &e, TUpdateKind, TReconcileAction &) {
              seen << e.Context() + QLatin1Char('|') + QString::number(e.ErrorCode())
                      + QLatin1Char('|') + QString::number(e.PreviousError());
          };
    b.rename(QStringLiteral("乙"));
    EXPECT_EQ(b.cds.ApplyUpdates(0), 1);
    EXPECT_EQ(b.cds.ApplyUpdates(0), 1);
    const int changed = int(ReconcileCode::Changed);
    EXPECT_EQ(seen,
              (QStringList { QStringLiteral("CUSMA MA001='02'|%1|0").arg(changed),
                             QStringLiteral("CUSMA MA001='02'|%1|%1").arg(changed) }));
}

// Packets come in turn from the server's cursor as the user scrolls.
TEST_P(DatasetOnServer, RecordsArriveInPacketsWhileScrolling)
{
    Session s(env->config(), QStringLiteral("DS"), env->database());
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

INSTANTIATE_TEST_SUITE_P(Engines, DatasetOnServer,
                         ::testing::Values(zt::ServerEnv::SQLite, zt::ServerEnv::PostgreSQL),
                         [](const auto &info) { return zt::engineName(info.param); });
