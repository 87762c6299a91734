#include "kernel/knlradical.h"
#include "platform/data/clientdataset.h"
#include "platform/data/field.h"
#include "servertext.h"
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

// The server tells where a refusal happened and, on the next try of the same
// change, how the try before ended.
TEST_P(DatasetOnServer, ReconcileErrorsNameTheRecordAndThePreviousError)
{
    Session a(*server, QStringLiteral("DS"));
    Session b(*server, QStringLiteral("LIN"));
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

namespace {

// A session that saves as the maintenance windows do: the post stamps FLAG,
// the save normalises it and applies allowing no error, and a refused save
// puts the record back into edit.
struct Window : Session
{
    explicit Window(zt::TestServer &server)
        : Session(server, QStringLiteral("DS"))
    {
        cds.BeforePost = [](TDataSet *ds) {
            TField *flag = ds->FieldByName(QStringLiteral("FLAG"));
            const int counter = flag->AsInteger();
            if (counter < 0)
                return; // stamped already, not yet sent
            flag->SetAsInteger(ds->State() == dsInsert ? -1 : zami::EditedRecordFlag(counter));
        };
    }
    bool save()
    {
        if (zami::ApplyDataSet(&cds))
            return true;
        if (cds.State() == dsBrowse)
            cds.Edit();
        return false;
    }
    void set(const char *field, const QString &value)
    {
        if (cds.State() == dsBrowse)
            cds.Edit();
        cds.FieldByName(QLatin1String(field))->SetAsString(value);
    }
    int flag() const { return cds.FieldByName(QStringLiteral("FLAG"))->AsInteger(); }
};

int storedFlag(zt::TestServer &server, const QString &code)
{
    Session check(server, QStringLiteral("DS"));
    check.open(QStringLiteral("MA001 = '%1'").arg(code));
    return check.cds.RecordCount() == 1 ? check.cds.FieldByName(QStringLiteral("FLAG"))->AsInteger()
                                        : -1;
}

} // namespace

// A save the server refuses for what the record holds, not for another
// user's change, is corrected and saved again; later saves of the record
// still go through and both sides keep the same FLAG.
TEST_P(DatasetOnServer, ARecordSavedAfterARefusedSaveKeepsSaving)
{
    Window w(*server);
    w.open(QStringLiteral("MA001 IN ('01', '02')"));
    ASSERT_TRUE(w.cds.Locate(QStringLiteral("MA001"), OleVariant("02")));
    const int fetched = w.flag();

    w.set("MA001", QStringLiteral("01")); // a code another record has
    EXPECT_FALSE(w.save());
    EXPECT_EQ(w.cds.State(), dsEdit);
    w.set("MA001", QStringLiteral("02"));
    w.set("MA002", QStringLiteral("改过一次"));
    ASSERT_TRUE(w.save());
    EXPECT_EQ(storedFlag(*server, QStringLiteral("02")), (fetched + 1) % 1000);
    EXPECT_EQ(w.flag(), storedFlag(*server, QStringLiteral("02")));
    w.set("MA002", QStringLiteral("改过两次"));
    EXPECT_TRUE(w.save());
    EXPECT_EQ(w.flag(), storedFlag(*server, QStringLiteral("02")));

    // The same for a new record whose first save met a code in use.
    w.cds.Append();
    w.set("MA001", QStringLiteral("01"));
    w.set("MA002", QStringLiteral("新的"));
    EXPECT_FALSE(w.save());
    w.set("MA001", QStringLiteral("NEW1"));
    ASSERT_TRUE(w.save());
    EXPECT_EQ(storedFlag(*server, QStringLiteral("NEW1")), 1);
    EXPECT_EQ(w.flag(), 1);
    w.set("MA002", QStringLiteral("新的改过"));
    EXPECT_TRUE(w.save());
    EXPECT_EQ(w.flag(), 2);
    EXPECT_EQ(storedFlag(*server, QStringLiteral("NEW1")), 2);
    EXPECT_EQ(w.refused.size(), 2);
}

// When another session really changed the record, saving again is refused
// again: the corrected FLAG never hides a real conflict.
TEST_P(DatasetOnServer, ARecordAnotherSessionChangedStaysRefused)
{
    Window w(*server);
    Session other(*server, QStringLiteral("LIN"));
    w.open(QStringLiteral("MA001 = '03'"));
    other.open(QStringLiteral("MA001 = '03'"));
    other.rename(QStringLiteral("别人改的"));
    ASSERT_EQ(other.cds.ApplyUpdates(0), 0);

    w.set("MA002", QStringLiteral("我改的"));
    EXPECT_FALSE(w.save());
    EXPECT_FALSE(w.save());
    const QString changed = QString::number(int(ReconcileCode::Changed));
    EXPECT_EQ(w.refused,
              (QStringList { QStringLiteral("03 ") + changed, QStringLiteral("03 ") + changed }));
    Session check(*server, QStringLiteral("DS"));
    check.open(QStringLiteral("MA001 = '03'"));
    EXPECT_EQ(check.cds.FieldByName(QStringLiteral("MA002"))->AsString(),
              QStringLiteral("别人改的"));
}

// Both sides count a text's size in bytes of the data code page: ten Chinese
// characters fill MA002's twenty bytes; eleven are refused by the client as
// they are entered, and by the server from a client that sends them anyway.
TEST_P(DatasetOnServer, SizesCountBytesOfTheDataCodePageOnBothSides)
{
    Session s(*server, QStringLiteral("DS"));
    const QString fits = QStringLiteral("一二三四五六七八九十");
    const QString tooLong = fits + QStringLiteral("一");
    s.open(QStringLiteral("MA001 = '04'"));
    s.rename(fits);
    ASSERT_EQ(s.cds.ApplyUpdates(0), 0);
    s.open(QStringLiteral("MA001 = '04'"));
    EXPECT_EQ(s.cds.FieldByName(QStringLiteral("MA002"))->AsString(), fits);
    s.cds.Edit();
    EXPECT_THROW(s.cds.FieldByName(QStringLiteral("MA002"))->SetAsString(tooLong), EConvertError);
    s.cds.Cancel();

    TDeltaRecord change;
    for (const TFieldDef &def : s.cds.FieldDefs())
        change.Original << s.cds.FieldByName(def.Name)->Value();
    change.Values = change.Original;
    for (qsizetype c = 0; c < s.cds.FieldDefs().size(); ++c) {
        if (s.cds.FieldDefs().at(c).Name == QStringLiteral("MA002"))
            change.Values[c] = OleVariant(tooLong);
    }
    const TApplyResult result = s.client->connection()
                                    .GetProvider(QStringLiteral("pvdMain"))
                                    ->ApplyUpdates({ change }, 0);
    ASSERT_EQ(result.Errors.size(), 1);
    EXPECT_EQ(result.Errors.at(0).ErrorCode, int(ReconcileCode::Invalid));
    EXPECT_EQ(result.Errors.at(0).Message,
              zami::server::serverText(zami::server::ServerText::ValueTooLong,
                                       zami::server::Language::Simplified)
                  .arg(QStringLiteral("MA002"))
                  .arg(20));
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
