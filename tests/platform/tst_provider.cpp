#include "platform/clientdataset.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace Qt::StringLiterals;

struct Server : IRemoteServer
{
    TMemoryProvider main {
        { { u"MA001"_s, ftString, 6 }, { u"MA002"_s, ftString, 20 }, { u"FLAG"_s, ftInteger, 0 } },
        { u"MA001"_s }
    };
    IAppServerProvider *GetProvider(const QString &name) override
    {
        return name.compare(u"pvdMain"_s, Qt::CaseInsensitive) == 0 ? &main : nullptr;
    }
};

struct ProviderFixture : ::testing::Test
{
    Server server;
    TClientDataSet cds;
    void SetUp() override
    {
        for (int i = 1; i <= 45; ++i)
            server.main.Rows.append({ OleVariant(u"C%1"_s.arg(i, 3, 10, QChar(u'0'))),
                                      OleVariant(u"name %1"_s.arg(i)), OleVariant(0) });
        cds.SetName(u"cdsMain"_s);
        cds.SetRemoteServer(&server);
        cds.SetProviderName(u"pvdMain"_s);
        cds.SetPacketRecords(20);
    }
    QString code() const { return cds.FieldByName(u"MA001"_s)->AsString(); }
};

TEST_F(ProviderFixture, PacketsComeOnDemandOrWhenAskedAtTheEnd)
{
    cds.SetFetchOnDemand(false);
    cds.DataRequest(OleVariant::arrayOf({ u"MA001 like 'C%'"_s, u"MA001"_s }));
    cds.Open();
    EXPECT_EQ(server.main.LastRequest.element(1).toString(), u"MA001"_s);
    EXPECT_EQ(cds.RecordCount(), 20);
    // What the window's scroll handler does: at the end, fetch the next packet.
    cds.BeforeScroll = [](TDataSet *ds) {
        if (ds->Eof())
            static_cast<TClientDataSet *>(ds)->GetNextPacket();
    };
    cds.Last();
    EXPECT_EQ(cds.RecordCount(), 20);
    EXPECT_EQ(code(), u"C020"_s);
    cds.Last();
    EXPECT_EQ(cds.RecordCount(), 40);
    EXPECT_EQ(code(), u"C040"_s);
    cds.Next(); // at the end: the next packet, then its first record
    EXPECT_EQ(cds.RecordCount(), 45);
    EXPECT_EQ(code(), u"C041"_s);
    EXPECT_TRUE(cds.AllFetched());
    EXPECT_EQ(cds.GetNextPacket(), 0);

    TClientDataSet onDemand;
    onDemand.SetRemoteServer(&server);
    onDemand.SetProviderName(u"pvdMain"_s);
    onDemand.SetPacketRecords(20);
    onDemand.Open();
    EXPECT_EQ(onDemand.MoveBy(19), 19);
    onDemand.Next();
    EXPECT_EQ(onDemand.FieldByName(u"MA001"_s)->AsString(), u"C021"_s);
    onDemand.Last();
    EXPECT_EQ(onDemand.RecordCount(), 45);
}

TEST_F(ProviderFixture, BadPacketsAndFailingProvidersLoseNothingFetched)
{
    cds.SetFetchOnDemand(false);
    cds.Open();
    server.main.Rows[25][2] = OleVariant(u"not a number"_s);
    try {
        cds.GetNextPacket();
        ADD_FAILURE() << "a bad value was loaded";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(u"does not match"_s)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"FLAG"_s)) << e.message().toStdString();
    }
    EXPECT_TRUE(cds.Active());
    EXPECT_EQ(cds.RecordCount(), 20);

    TClientDataSet other;
    other.SetRemoteServer(&server);
    other.SetProviderName(u"pvdMain"_s);
    other.SetPacketRecords(10);
    server.main.FailAfterPackets = 1;
    other.Open();
    EXPECT_THROW(other.GetNextPacket(), EDatabaseError);
    EXPECT_TRUE(other.Active());
    EXPECT_EQ(other.RecordCount(), 10);

    server.main.Fields[1].Size = 30; // the provider's columns changed
    server.main.FailAfterPackets = -1;
    other.Close();
    other.Open();
    server.main.Fields[1].Size = 20;
    EXPECT_THROW(other.GetNextPacket(), EDatabaseError);
    EXPECT_EQ(other.RecordCount(), 10);

    TClientDataSet missing;
    missing.SetRemoteServer(&server);
    missing.SetProviderName(u"pvdNone"_s);
    EXPECT_THROW(missing.Open(), EDatabaseError);
    EXPECT_FALSE(missing.Active());
}

TEST_F(ProviderFixture, RefusedChangesStayInTheLogAndAreReported)
{
    cds.SetPacketRecords(-1);
    cds.Open();
    // Another user changes C002 after we fetched it.
    server.main.Rows[1][2] = OleVariant(5);
    cds.Locate(u"MA001"_s, OleVariant(u"C002"_s));
    cds.Edit();
    cds.FieldByName(u"MA002"_s)->SetAsString(u"mine"_s);
    cds.Post();
    cds.Locate(u"MA001"_s, OleVariant(u"C003"_s));
    cds.Edit();
    cds.FieldByName(u"MA002"_s)->SetAsString(u"fine"_s);
    cds.Post();
    cds.Append();
    cds.FieldByName(u"MA001"_s)->SetAsString(u"C001"_s); // key taken
    cds.Post();
    ASSERT_EQ(cds.ChangeCount(), 3);

    QStringList reported;
    cds.OnReconcileError
        = [&](TClientDataSet *ds, const EReconcileError &e, TUpdateKind kind, TReconcileAction &) {
              reported << ds->FieldByName(u"MA001"_s)->AsString() + u" "_s + QString::number(kind);
              EXPECT_FALSE(e.message().isEmpty());
          };
    // Too many refusals: nothing is applied and every change stays.
    EXPECT_EQ(cds.ApplyUpdates(0), 2);
    EXPECT_EQ(cds.ChangeCount(), 3);
    EXPECT_EQ(server.main.Rows[2][1].toString(), u"name 3"_s);
    EXPECT_EQ(reported, (QStringList { u"C002 0"_s, u"C001 1"_s }));

    reported.clear();
    EXPECT_EQ(cds.ApplyUpdates(-1), 2);
    EXPECT_EQ(server.main.Rows[2][1].toString(), u"fine"_s);
    EXPECT_EQ(cds.ChangeCount(), 2);
    EXPECT_EQ(reported.size(), 2);

    // A failing provider keeps every change as well.
    struct Broken : IRemoteServer
    {
        struct P : IAppServerProvider
        {
            TDataPacket GetRecords(int, const OleVariant &, bool) override { return {}; }
            TApplyResult ApplyUpdates(const QList<TDeltaRecord> &, int) override
            {
                throw EDatabaseError(u"connection lost"_s);
            }
        } p;
        IAppServerProvider *GetProvider(const QString &) override { return &p; }
    } broken;
    cds.SetRemoteServer(&broken);
    EXPECT_THROW(cds.ApplyUpdates(-1), EDatabaseError);
    EXPECT_EQ(cds.ChangeCount(), 2);

    // Cancelling in the handler undoes the refused change.
    cds.SetRemoteServer(&server);
    cds.OnReconcileError = [](TClientDataSet *, const EReconcileError &, TUpdateKind,
                              TReconcileAction &action) { action = raCancel; };
    EXPECT_EQ(cds.ApplyUpdates(-1), 2);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_FALSE(cds.Locate(u"MA002"_s, OleVariant(u"mine"_s)));
}

} // namespace
