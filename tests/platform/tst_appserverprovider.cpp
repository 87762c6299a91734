#include "platform/appserverprovider.h"
#include "platform/clientdataset.h"
#include "platform/datapacket.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace Qt::StringLiterals;

// An application server that answers from a fixed packet and refuses the
// changes it is told to.
struct FakeServer : AutomationObject
{
    QStringList calls;
    OleVariant request;
    Delta delta;
    QList<int> refuse;
    bool fail = false;
    QString className() const override { return u"Fake.Server"_s; }
    OleVariant getProperty(const QString &) override { return {}; }
    void setProperty(const QString &, const OleVariant &) override { }
    OleVariant invoke(const QString &name, QList<OleVariant> &args) override
    {
        calls << name + u' ' + args.value(0).toString();
        if (fail)
            throw Exception(u"socket closed"_s);
        if (name == u"AS_DataRequest"_s) {
            request = args.at(1);
            return {};
        }
        if (name == u"AS_GetRecords"_s) {
            DataPacket packet;
            packet.fields = { { u"MA001"_s, FieldKind::String, 6, true, true, {} },
                              { u"MA002"_s, FieldKind::String, 20, false, false, {} },
                              { u"FLAG"_s, FieldKind::Integer, 0, false, false, {} } };
            for (int i = 1; i <= 3; ++i)
                packet.rows.append({ OleVariant(u"C%1"_s.arg(i)), OleVariant(u"name %1"_s.arg(i)),
                                     OleVariant(i) });
            args[2].assignThrough(OleVariant(3));
            return packet.toVariant();
        }
        if (name == u"AS_ApplyUpdates"_s) {
            delta = Delta::fromVariant(args.at(1));
            ReconcileErrors errors;
            for (int index : std::as_const(refuse))
                errors.entries.append({ index,
                                        delta.changes.at(index).kind,
                                        u"Key violation"_s,
                                        u"CUSMA"_s,
                                        ReconcileCode::DuplicateKey,
                                        0,
                                        {} });
            args[3].assignThrough(OleVariant(int(refuse.size())));
            return errors.toVariant();
        }
        throw Exception(u"no member "_s + name);
    }
};

struct Remote : IRemoteServer
{
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
    TAppServerProvider provider { server, u"pvdMain"_s };
    IAppServerProvider *GetProvider(const QString &) override { return &provider; }
};

TEST(AppServerProvider, PacketsAndChangesTravelInTheWireForm)
{
    Remote remote;
    TClientDataSet cds;
    cds.SetRemoteServer(&remote);
    cds.SetProviderName(u"pvdMain"_s);
    cds.DataRequest(OleVariant::arrayOf({ u"MA001 > 'C0'"_s, u"MA001"_s }));
    cds.Open();
    EXPECT_EQ(remote.server->calls,
              (QStringList { u"AS_DataRequest pvdMain"_s, u"AS_GetRecords pvdMain"_s }));
    EXPECT_EQ(remote.server->request.element(1).toString(), u"MA001"_s);
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_TRUE(cds.AllFetched());
    EXPECT_EQ(cds.FieldByName(u"MA002"_s)->Size(), 20);

    cds.Next();
    cds.Edit();
    cds.FieldByName(u"MA002"_s)->SetAsString(u"changed"_s);
    cds.Post();
    cds.Append();
    cds.FieldByName(u"MA001"_s)->SetAsString(u"C1"_s);
    cds.Post();
    remote.server->refuse = { 1 };
    QStringList reported;
    cds.OnReconcileError
        = [&](TClientDataSet *ds, const EReconcileError &e, TUpdateKind kind, TReconcileAction &) {
              reported << ds->FieldByName(u"MA001"_s)->AsString() + u' ' + QString::number(kind)
                      + u' ' + e.message();
              EXPECT_EQ(e.ErrorCode(), int(ReconcileCode::DuplicateKey));
          };
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    const Delta &delta = remote.server->delta;
    ASSERT_EQ(delta.changes.size(), 2);
    EXPECT_EQ(delta.fields.size(), 3);
    // A modification carries only what changed.
    EXPECT_EQ(delta.changes.at(0).kind, ChangeKind::Modify);
    EXPECT_EQ(delta.changes.at(0).original.at(1).toString(), u"name 2"_s);
    EXPECT_TRUE(delta.changes.at(0).current.at(0).isEmpty());
    EXPECT_EQ(delta.changes.at(0).current.at(1).toString(), u"changed"_s);
    EXPECT_EQ(delta.changes.at(1).kind, ChangeKind::Insert);
    EXPECT_EQ(reported, QStringList { u"C1 1 Key violation"_s });
    EXPECT_EQ(cds.ChangeCount(), 1);

    // Too many refusals: the server rolled back, every change stays.
    cds.Locate(u"MA001"_s, OleVariant(u"C3"_s));
    cds.Delete();
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_EQ(remote.server->delta.changes.at(0).kind, ChangeKind::Delete);
    EXPECT_EQ(cds.ChangeCount(), 2);

    remote.server->fail = true;
    EXPECT_THROW(cds.ApplyUpdates(-1), EDatabaseError);
    EXPECT_EQ(cds.ChangeCount(), 2);
}

TEST(AppServerProvider, FailuresAndUnsendableChangesAreDatabaseErrors)
{
    auto server = std::make_shared<FakeServer>();
    TAppServerProvider provider(server, u"pvdMain"_s);
    EXPECT_THROW(provider.ApplyUpdates({ TDeltaRecord() }, -1), EDatabaseError);
    provider.GetRecords(-1, OleVariant(), true);
    EXPECT_EQ(server->calls, QStringList { u"AS_GetRecords pvdMain"_s });

    TDeltaRecord master;
    master.Unchanged = true;
    master.Details = { {}, {}, { TDeltaRecord() } };
    EXPECT_THROW(provider.ApplyUpdates({ master }, -1), EDatabaseError);
    server->fail = true;
    EXPECT_THROW(provider.GetRecords(-1, OleVariant(), true), EDatabaseError);
    EXPECT_THROW(TAppServerProvider(nullptr, u"x"_s).GetRecords(1, {}, true), EDatabaseError);
}

} // namespace
