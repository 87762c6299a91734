/*
 * Checks client datasets that talk to an application server through a socket connection and
 * TAppServerProvider. FakeServer stands in for the server: it records each call and answers fetch,
 * data-request and apply calls. A dataset's Open travels to AS_GetRecords, which returns a
 * WirePacket that becomes the records. ApplyUpdates sends a Delta to AS_ApplyUpdates, and the
 * refusals it returns reach OnReconcileError. The tests cover the wire form of packets and
 * changes, nested detail changes, failures, and a form resource that links a dataset to its
 * connection.
 */
#include "platform/components/formloader.h"
#include "platform/data/clientdataset.h"
#include "platform/data/wirepacket.h"
#include "platform/remote/appserverprovider.h"
#include "platform/remote/socketconnection.h"
#include "platform/widgets/form.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace Qt::StringLiterals;

// An application server that answers from a fixed packet and refuses the
// changes it is told to.
struct FakeServer : AutomationObject
{
    // Each entry is the member name plus its first argument, for example "AS_GetRecords pvdMain".
    QStringList calls;
    OleVariant request;
    Delta delta;
    // Positions in the received delta's changes to report as refused. A position past the last
    // change is reported as an Insert.
    QList<int> refuse;
    //! Sent with each refusal as the record the server holds now.
    PacketRow currentRow;
    // When set, every call throws after it has been recorded.
    bool fail = false;
    bool withDetails = false; // a DETAIL field of two records under C1
    QString className() const override { return u"Fake.Server"_s; }
    OleVariant getProperty(const QString &) override { return {}; }
    void setProperty(const QString &, const OleVariant &) override { }
    OleVariant invoke(const QString &name, QList<OleVariant> &args) override
    {
        // The call is recorded before the fail check, so calls that fail still appear in calls.
        calls << name + u' ' + args.value(0).toString();
        if (fail)
            throw Exception(u"socket closed"_s);
        if (name == u"AS_DataRequest"_s) {
            request = args.at(1);
            return {};
        }
        if (name == u"AS_GetRecords"_s) {
            WirePacket packet;
            packet.fields = { { u"MA001"_s, FieldKind::String, 6, true, true, {} },
                              { u"MA002"_s, FieldKind::String, 20, false, false, {} },
                              { u"FLAG"_s, FieldKind::Integer, 0, false, false, {} } };
            if (withDetails)
                packet.fields.append(
                    { u"DETAIL"_s,
                      FieldKind::DataSet,
                      0,
                      false,
                      false,
                      { { u"MB001"_s, FieldKind::String, 6, true, true, {} },
                        { u"MB002"_s, FieldKind::Integer, 0, false, false, {} } } });
            // Three rows are built: C1..C3, "name 1".."name 3", and FLAG 1..3. With details, only
            // C1 gets nested rows (D1,10 and D2,20); the other rows get an empty list.
            for (int i = 1; i <= 3; ++i) {
                packet.rows.append({ OleVariant(u"C%1"_s.arg(i)), OleVariant(u"name %1"_s.arg(i)),
                                     OleVariant(i) });
                if (withDetails)
                    packet.rows.last().append(
                        i == 1 ? OleVariant::arrayOf({ OleVariant::arrayOf({ u"D1"_s, 10 }),
                                                       OleVariant::arrayOf({ u"D2"_s, 20 }) })
                               : OleVariant::fromList({}));
            }
            // args[2] is passed by reference, so the record count 3 is written back to the caller.
            args[2].assignThrough(OleVariant(3));
            return packet.toVariant();
        }
        if (name == u"AS_ApplyUpdates"_s) {
            delta = Delta::fromVariant(args.at(1));
            ReconcileErrors errors;
            // The kind of each refusal comes from the change at that index, and every refusal
            // carries currentRow.
            for (int index : std::as_const(refuse))
                errors.entries.append({ index,
                                        index < delta.changes.size() ? delta.changes.at(index).kind
                                                                     : ChangeKind::Insert,
                                        u"Key violation"_s, u"CUSMA"_s, ReconcileCode::DuplicateKey,
                                        0, currentRow });
            // args[3] receives the number of refusals, which the dataset returns from
            // ApplyUpdates.
            args[3].assignThrough(OleVariant(int(refuse.size())));
            return errors.toVariant();
        }
        throw Exception(u"no member "_s + name);
    }
};

// The fake served in process, as a connection to 127.0.0.1 serves its module.
struct Remote : TSocketConnection
{
    // server's initializer runs before this constructor body, so the pointer handed to
    // SetAppServer already points at a live fake.
    Remote() { SetAppServer(OleVariant(std::shared_ptr<AutomationObject>(server))); }
    std::shared_ptr<FakeServer> server = std::make_shared<FakeServer>();
};

TEST(AppServerProvider, TheRecordARefusalBringsBackIsReadByFieldName)
{
    Remote remote;
    TClientDataSet cds;
    cds.SetRemoteServer(&remote);
    cds.SetProviderName(u"pvdMain"_s);
    cds.Open();
    // Next moves from C1 to C2, so the refused change is the modification of C2.
    cds.Next();
    cds.Edit();
    cds.FieldByName(u"MA002"_s)->SetAsString(u"mine"_s);
    cds.Post();
    remote.server->refuse = { 0 };
    remote.server->currentRow = { OleVariant(u"C2"_s), OleVariant(u"theirs"_s), OleVariant(7) };
    QStringList seen;
    cds.OnReconcileError = [&](TClientDataSet *, const EReconcileError &e, TUpdateKind,
                               TReconcileAction &) {
        // CurrentValue finds fields by name regardless of case ("ma002" finds MA002) and returns
        // empty for an unknown name.
        seen << e.CurrentValue(u"ma002"_s).toString() + u' ' + e.CurrentValue(u"FLAG"_s).toString()
                + u' ' + (e.CurrentValue(u"NOPE"_s).isEmpty() ? u"none"_s : u"?"_s);
    };
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(seen, QStringList { u"theirs 7 none"_s });

    // A refusal without the record reads nothing.
    remote.server->currentRow.clear();
    seen.clear();
    cds.OnReconcileError
        = [&](TClientDataSet *, const EReconcileError &e, TUpdateKind, TReconcileAction &) {
              seen << (e.CurrentValue(u"MA002"_s).isEmpty() ? u"none"_s : u"?"_s);
          };
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(seen, QStringList { u"none"_s });
}

TEST(AppServerProvider, PacketsAndChangesTravelInTheWireForm)
{
    Remote remote;
    TClientDataSet cds;
    cds.SetRemoteServer(&remote);
    cds.SetProviderName(u"pvdMain"_s);
    // DataRequest is called before Open, so AS_DataRequest reaches the server first, as the calls
    // check below confirms.
    cds.DataRequest(OleVariant::arrayOf({ u"MA001 > 'C0'"_s, u"MA001"_s }));
    cds.Open();
    EXPECT_EQ(remote.server->calls,
              (QStringList { u"AS_DataRequest pvdMain"_s, u"AS_GetRecords pvdMain"_s }));
    EXPECT_EQ(remote.server->request.element(1).toString(), u"MA001"_s);
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_TRUE(cds.AllFetched());
    // Size 20 comes from the field definition in the packet.
    EXPECT_EQ(cds.FieldByName(u"MA002"_s)->Size(), 20);

    cds.Next();
    cds.Edit();
    cds.FieldByName(u"MA002"_s)->SetAsString(u"changed"_s);
    cds.Post();
    // The delta now holds two changes: the Modify of C2 at index 0 and the appended C1 at index 1,
    // which refuse targets.
    cds.Append();
    cds.FieldByName(u"MA001"_s)->SetAsString(u"C1"_s);
    cds.Post();
    remote.server->refuse = { 1 };
    QStringList reported;
    cds.OnReconcileError
        = [&](TClientDataSet *ds, const EReconcileError &e, TUpdateKind kind, TReconcileAction &) {
              // The handler runs with the dataset on the refused record, so MA001 reads "C1" and
              // the kind is 1.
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
    // MA001 was not changed, so its slot in current is empty.
    EXPECT_TRUE(delta.changes.at(0).current.at(0).isEmpty());
    EXPECT_EQ(delta.changes.at(0).current.at(1).toString(), u"changed"_s);
    EXPECT_EQ(delta.changes.at(1).kind, ChangeKind::Insert);
    EXPECT_EQ(reported, QStringList { u"C1 1 Key violation"_s });
    // The applied modification leaves the log, and the refused insert stays in it.
    EXPECT_EQ(cds.ChangeCount(), 1);

    // Too many refusals: the server rolled back, every change stays.
    cds.Locate(u"MA001"_s, OleVariant(u"C3"_s));
    cds.Delete();
    // With a maximum of 0 errors, the one refusal is already too many. So neither change is
    // merged, and both stay in the log.
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_EQ(remote.server->delta.changes.at(0).kind, ChangeKind::Delete);
    EXPECT_EQ(cds.ChangeCount(), 2);

    remote.server->fail = true;
    // The server's exception surfaces as EDatabaseError, and the change log is untouched.
    EXPECT_THROW(cds.ApplyUpdates(-1), EDatabaseError);
    EXPECT_EQ(cds.ChangeCount(), 2);
}

TEST(AppServerProvider, FailuresAndUnsendableChangesAreDatabaseErrors)
{
    auto server = std::make_shared<FakeServer>();
    TAppServerProvider provider(server, u"pvdMain"_s);
    // This throws before anything reaches the server, as the calls list below shows only the later
    // GetRecords.
    EXPECT_THROW(provider.ApplyUpdates({ TDeltaRecord() }, -1), EDatabaseError);
    provider.GetRecords(-1, OleVariant(), true);
    EXPECT_EQ(server->calls, QStringList { u"AS_GetRecords pvdMain"_s });

    TDeltaRecord master;
    master.Unchanged = true;
    // The master is marked Unchanged and holds a detail record at position 2 of its Details.
    // Sending it must also raise EDatabaseError.
    master.Details = { {}, {}, { TDeltaRecord() } };
    EXPECT_THROW(provider.ApplyUpdates({ master }, -1), EDatabaseError);
    server->fail = true;
    EXPECT_THROW(provider.GetRecords(-1, OleVariant(), true), EDatabaseError);
    // A provider with no server object throws EDatabaseError on fetch.
    EXPECT_THROW(TAppServerProvider(nullptr, u"x"_s).GetRecords(1, {}, true), EDatabaseError);
}

TEST(AppServerProvider, DetailChangesTravelWithTheirMaster)
{
    Remote remote;
    remote.server->withDetails = true;
    TClientDataSet cds;
    cds.SetRemoteServer(&remote);
    cds.SetProviderName(u"pvdMain"_s);
    cds.Open();
    auto *detailField = qobject_cast<TDataSetField *>(cds.FieldByName(u"DETAIL"_s));
    ASSERT_TRUE(detailField);
    TDataSet *detail = detailField->NestedDataSet();
    ASSERT_EQ(detail->RecordCount(), 2);
    // The D2 row under C1 is modified and a D3 row appended, so C1 has detail changes only; C3 is
    // then renamed.
    detail->Locate(u"MB001"_s, OleVariant(u"D2"_s));
    detail->Edit();
    detail->FieldByName(u"MB002"_s)->SetAsInteger(21);
    detail->Post();
    detail->Append();
    detail->FieldByName(u"MB001"_s)->SetAsString(u"D3"_s);
    detail->Post();
    cds.Last();
    cds.Edit();
    cds.FieldByName(u"MA002"_s)->SetAsString(u"renamed"_s);
    cds.Post();

    remote.server->refuse = { 2 }; // the inserted detail: its whole unit stays
    QStringList reported;
    cds.OnReconcileError
        = [&](TClientDataSet *ds, const EReconcileError &, TUpdateKind kind, TReconcileAction &) {
              reported << ds->Fields().first()->AsString() + u' ' + QString::number(kind);
          };
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    const Delta &delta = remote.server->delta;
    ASSERT_EQ(delta.changes.size(), 2);
    const DeltaChange &master = delta.changes.at(0);
    // The unchanged master carries only its details.
    EXPECT_EQ(master.kind, ChangeKind::Modify);
    EXPECT_TRUE(std::all_of(master.current.cbegin(), master.current.cend(),
                            [](const OleVariant &v) { return v.isEmpty(); }));
    // details holds one list per master field, and DETAIL is the fourth field, so its changes sit
    // at index 3.
    ASSERT_EQ(master.details.size(), 4);
    ASSERT_EQ(master.details.at(3).size(), 2);
    EXPECT_EQ(master.details.at(3).at(0).kind, ChangeKind::Modify);
    EXPECT_EQ(master.details.at(3).at(0).current.at(1).toInt(), 21);
    EXPECT_EQ(master.details.at(3).at(1).kind, ChangeKind::Insert);
    EXPECT_EQ(master.details.at(3).at(1).current.at(0).toString(), u"D3"_s);
    // Four changes: the C1 master, its two detail changes, and the C3 rename. Index 2 counts
    // through these in that order.
    EXPECT_EQ(deltaChangeCount(delta.changes), 4);
    // The handler receives the detail dataset on the refused row: its first field reads D3, and
    // the kind is 1.
    EXPECT_EQ(reported, QStringList { u"D3 1"_s });
    EXPECT_EQ(cds.ChangeCount(), 2); // the C1 unit stays, C3 was applied
}

TEST(DataPacket, DeltaWithDetailsRoundTripsAndTheFourItemFormStillReads)
{
    Delta d;
    d.fields = { { u"MA001"_s, FieldKind::String, 6, true, true, {} },
                 { u"DETAIL"_s,
                   FieldKind::DataSet,
                   0,
                   false,
                   false,
                   { { u"MB001"_s, FieldKind::String, 6, true, true, {} } } } };
    // The members are set in order: kind, original, current, previousError, details.
    DeltaChange master { ChangeKind::Insert, {}, { u"M1"_s, OleVariant() }, 0, {} };
    master.details = { {},
                       { { ChangeKind::Insert, {}, { u"D1"_s }, 0, {} },
                         { ChangeKind::Delete, { u"D0"_s }, {}, 2, {} } } };
    DeltaChange plain { ChangeKind::Delete, { u"M2"_s, OleVariant() }, {}, 0, {} };
    d.changes = { master, plain };

    const OleVariant wire = d.toVariant();
    // A change without details keeps the four-item form older readers know.
    EXPECT_EQ(wire.element(2).element(1).toList().size(), 4);
    const Delta back = Delta::fromVariant(wire);
    ASSERT_EQ(back.changes.size(), 2);
    ASSERT_EQ(back.changes.at(0).details.size(), 2);
    EXPECT_TRUE(back.changes.at(0).details.at(0).isEmpty());
    const QList<DeltaChange> &details = back.changes.at(0).details.at(1);
    ASSERT_EQ(details.size(), 2);
    EXPECT_EQ(details.at(0).current.at(0).toString(), u"D1"_s);
    EXPECT_EQ(details.at(1).kind, ChangeKind::Delete);
    EXPECT_EQ(details.at(1).previousError, 2);
    EXPECT_FALSE(back.changes.at(1).hasDetails());
    // Four changes: the master, its two details and the plain delete.
    EXPECT_EQ(deltaChangeCount(back.changes), 4);

    // Details on a field that holds no records, or rows that do not match
    // the children, are malformed.
    Delta wrong = d;
    // The details are put on index 0, MA001, which is a String field.
    wrong.changes[0].details = { { { ChangeKind::Insert, {}, { u"D1"_s }, 0, {} } } };
    EXPECT_THROW(Delta::fromVariant(wrong.toVariant()), EConvertError);
    // This detail row has two values, while DETAIL has one child field.
    wrong.changes[0].details = { {}, { { ChangeKind::Insert, {}, { u"D1"_s, 1 }, 0, {} } } };
    EXPECT_THROW(Delta::fromVariant(wrong.toVariant()), EConvertError);
}

} // namespace

namespace {

// Declares a connection named MIDAS that uses SOB as its broker, and a dataset on provider
// pvdConSave. The dataset has two persistent fields and a descending index on MA002;FLAG.
const char *const dataModuleForm = R"(form TDataModule {
  SOB: TSimpleObjectBroker { }
  MIDAS: TSocketConnection {
    ServerName = "Fake.Server"
    Address = "127.0.0.1"
    ObjectBroker = SOB
    SupportCallbacks = False
  }
  cdsSaveCondition: TClientDataSet {
    RemoteServer = MIDAS
    ProviderName = "pvdConSave"
    IndexDefs = [ { Name = "Index1"; Fields = "MA002;FLAG"; Options = [ixDescending] } ]
    IndexName = "Index1"
    cdsMA002: TStringField { FieldName = "MA002"; Size = 20; DisplayLabel = "名称"; DisplayWidth = 20 }
    cdsFLAG: TIntegerField { FieldName = "FLAG"; Visible = False }
  }
}
)";

} // namespace

TEST(AppServerProvider, AFormResourceConnectsADataSetToItsSocketConnection)
{
    registerStandardControls();
    auto fake = std::make_shared<FakeServer>();
    TDataModule module;
    applyFormResource(&module,
                      parseFormResource(QString::fromUtf8(dataModuleForm), u"TDataModule.form"_s));
    auto *midas = qobject_cast<TSocketConnection *>(module.FindComponent(u"MIDAS"_s));
    auto *cds = qobject_cast<TClientDataSet *>(module.FindComponent(u"cdsSaveCondition"_s));
    ASSERT_TRUE(midas && cds);
    EXPECT_EQ(cds->RemoteServerComponent(), midas);
    EXPECT_EQ(midas->ObjectBroker(), module.FindComponent(u"SOB"_s));
    EXPECT_FALSE(midas->SupportCallbacks());
    // The form only names the server class, so the fake is attached after the form is applied.
    midas->SetAppServer(OleVariant(std::shared_ptr<AutomationObject>(fake)));
    cds->Open();
    EXPECT_EQ(cds->RecordCount(), 3);
    EXPECT_TRUE(fake->calls.contains(u"AS_GetRecords pvdConSave"_s));
    // The declared fields, and only those, in their order.
    ASSERT_EQ(cds->Fields().size(), 2);
    EXPECT_EQ(cds->Fields().at(0), module.FindComponent(u"cdsMA002"_s));
    EXPECT_EQ(cds->Fields().at(0)->DisplayLabel(), u"名称"_s);
    EXPECT_FALSE(cds->Fields().at(1)->Visible());
    // The declared index orders the records: descending.
    ASSERT_EQ(cds->IndexDefList().size(), 1);
    EXPECT_EQ(cds->IndexDefList().at(0).Options, int(ixDescending));
    EXPECT_EQ(cds->IndexName(), u"Index1"_s);
    // A descending order on MA002 puts "name 3" first, with FLAG 3.
    EXPECT_EQ(cds->FieldByName(u"MA002"_s)->AsString(), u"name 3"_s);
    EXPECT_EQ(cds->FieldByName(u"FLAG"_s)->AsInteger(), 3);

    // Closing the connection drops its providers; reopening serves again.
    cds->Close();
    midas->Close();
    // After the connection is closed, the app server has to be set again before the dataset can
    // reopen.
    midas->SetAppServer(OleVariant(std::shared_ptr<AutomationObject>(fake)));
    cds->Open();
    EXPECT_EQ(cds->RecordCount(), 3);
    cds->Close();

    // Only a server may be set, and a freed one leaves a clear error.
    TDataModule other;
    // The rejected assignment leaves the previous connection in place.
    EXPECT_THROW(cds->SetRemoteServerComponent(&other), EPropertyError);
    EXPECT_EQ(cds->RemoteServerComponent(), midas);
    delete midas;
    // Deleting the connection clears the dataset's reference to it, so Open then raises
    // EDatabaseError instead of using the freed object.
    EXPECT_EQ(cds->RemoteServer(), nullptr);
    EXPECT_THROW(cds->Open(), EDatabaseError);
}
