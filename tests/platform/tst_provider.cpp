/*
 * Runs a client dataset against in-memory providers served by small fake servers. The tests cover
 * paged fetching, field sizes and types, failed packets and providers, refused changes and their
 * reconcile handling, values the provider assigns itself, and master rows with nested detail rows.
 * Each fixture fills the provider's rows first, then names the server and provider on the dataset
 * before Open, because Open asks the server for the provider by that name. Changes go out through
 * ApplyUpdates with a limit on refusals, and the provider's rows are read back directly to see
 * what was stored.
 */
#include "memoryprovider.h"
#include "platform/data/clientdataset.h"
#include "platform/data/field.h"

#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace Qt::StringLiterals;

struct Server : IRemoteServer
{
    // Three columns with MA001 as the key, which is why appending an existing code is refused on
    // apply.
    zt::MemoryProvider main {
        { { u"MA001"_s, ftString, 6 }, { u"MA002"_s, ftString, 20 }, { u"FLAG"_s, ftInteger, 0 } },
        { u"MA001"_s }
    };
    IAppServerProvider *GetProvider(const QString &name) override
    {
        // Any other name gives nullptr, which Open reports as EDatabaseError while leaving the
        // dataset closed, as the pvdNone check at the end of the failure test shows.
        return name.compare(u"pvdMain"_s, Qt::CaseInsensitive) == 0 ? &main : nullptr;
    }
};

struct ProviderFixture : ::testing::Test
{
    Server server;
    TClientDataSet cds;
    void SetUp() override
    {
        // Codes are padded to three digits, so i = 7 gives "C007" and i = 45 gives "C045"; with
        // packets of 20, the 45 rows arrive as 20, 20 and 5.
        for (int i = 1; i <= 45; ++i)
            server.main.Rows.append({ OleVariant(u"C%1"_s.arg(i, 3, 10, QChar(u'0'))),
                                      OleVariant(u"name %1"_s.arg(i)), OleVariant(0) });
        cds.SetName(u"cdsMain"_s);
        cds.SetRemoteServer(&server);
        cds.SetProviderName(u"pvdMain"_s);
        cds.SetPacketRecords(20);
    }
    // Reads the key of the current record, so each check names the row the cursor is on.
    QString code() const { return cds.FieldByName(u"MA001"_s)->AsString(); }
};

TEST_F(ProviderFixture, PacketsComeOnDemandOrWhenAskedAtTheEnd)
{
    // With fetching on demand off, moving past the loaded rows fetches nothing by itself; only
    // GetNextPacket does, and here the BeforeScroll handler calls it.
    cds.SetFetchOnDemand(false);
    cds.DataRequest(OleVariant::arrayOf({ u"MA001 like 'C%'"_s, u"MA001"_s }));
    cds.Open();
    // The request's second element reaches the provider unchanged.
    EXPECT_EQ(server.main.LastRequest.element(1).toString(), u"MA001"_s);
    EXPECT_EQ(cds.RecordCount(), 20);
    // What the window's scroll handler does: at the end, fetch the next packet.
    cds.BeforeScroll = [](TDataSet *ds) {
        if (ds->Eof())
            static_cast<TClientDataSet *>(ds)->GetNextPacket();
    };
    // The first Last starts on record 1, not at Eof, so the handler fetches nothing and the cursor
    // stops at C020.
    cds.Last();
    EXPECT_EQ(cds.RecordCount(), 20);
    EXPECT_EQ(code(), u"C020"_s);
    // Eof is now set, so the handler fetches rows 21 to 40 before the move and Last lands on C040;
    // the Next below fetches the last 5 the same way.
    cds.Last();
    EXPECT_EQ(cds.RecordCount(), 40);
    EXPECT_EQ(code(), u"C040"_s);
    cds.Next(); // at the end: the next packet, then its first record
    EXPECT_EQ(cds.RecordCount(), 45);
    EXPECT_EQ(code(), u"C041"_s);
    // Once all 45 rows are in, a further request returns a count of 0.
    EXPECT_TRUE(cds.AllFetched());
    EXPECT_EQ(cds.GetNextPacket(), 0);

    // Left at its default, this dataset fetches when the cursor passes the loaded rows. MoveBy(19)
    // goes from record 1 to 20 within the first packet, Next loads the second packet and stops on
    // C021, and Last loads the rest.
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

// What the server holds arrives whole, also when it is longer than the
// field's size says; only what the user enters is held to the size.
TEST_F(ProviderFixture, AFetchedValueIsNeverCut)
{
    server.main.Rows[0][0] = OleVariant(u"C001长代码"_s); // 10 bytes for a size of 6
    server.main.Rows[0][1] = OleVariant(u"一二三四五六七八九十一二"_s); // 24 bytes for 20
    cds.Open();
    // The size stays 6 although the loaded key is longer.
    ASSERT_EQ(cds.FieldByName(u"MA001"_s)->Size(), 6);
    EXPECT_EQ(code(), u"C001长代码"_s);
    EXPECT_EQ(cds.FieldByName(u"MA002"_s)->AsString(), u"一二三四五六七八九十一二"_s);
    cds.Edit();
    // Only what is entered is measured: at the two bytes per character counted in the comment
    // above, these eleven characters make 22, which is over the size of 20.
    EXPECT_THROW(cds.FieldByName(u"MA002"_s)->SetAsString(u"一二三四五六七八九十一"_s),
                 EConvertError);
    // Only FLAG is changed, yet after the apply the long MA002 must still be whole on the server,
    // and the long key must still find its record.
    cds.FieldByName(u"FLAG"_s)->SetAsInteger(1);
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(server.main.Rows[0][1].toString(), u"一二三四五六七八九十一二"_s);
    EXPECT_TRUE(cds.Locate(u"MA001"_s, OleVariant(u"C001长代码"_s)));
}

// A persistent float field takes the server's whole-number column and sends
// its changes back; a text field over the same column is refused.
TEST_F(ProviderFixture, AFloatFieldTakesAWholeNumberColumn)
{
    server.main.Rows[0][2] = OleVariant(7);
    for (const char *name : { "MA001", "MA002" }) {
        // Persistent fields made before Open set each column's field class; each provider column
        // is matched to the field of the same name.
        auto *text = new TStringField(&cds);
        text->SetFieldName(QLatin1String(name));
        text->SetDataSet(&cds);
    }
    auto *flag = new TFloatField(&cds);
    flag->SetFieldName(u"FLAG"_s);
    flag->SetDataSet(&cds);
    cds.Open();
    // The integer 7 reads as 7.0, and the float 8 set below is stored by the provider as the
    // integer 8.
    EXPECT_EQ(flag->AsFloat(), 7.0);
    cds.Edit();
    flag->SetAsFloat(8);
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(server.main.Rows[0][2].toInt(), 8);
    cds.Close();

    TClientDataSet refused;
    refused.SetRemoteServer(&server);
    refused.SetProviderName(u"pvdMain"_s);
    for (const char *name : { "MA001", "MA002", "FLAG" }) {
        auto *text = new TStringField(&refused);
        text->SetFieldName(QLatin1String(name));
        text->SetDataSet(&refused);
    }
    // Here FLAG, an integer column, gets a string field, so Open throws instead of loading.
    EXPECT_THROW(refused.Open(), EDatabaseError);
}

TEST_F(ProviderFixture, BadPacketsAndFailingProvidersLoseNothingFetched)
{
    cds.SetFetchOnDemand(false);
    cds.Open();
    // Row index 25 lies in the second packet (rows 20 to 39), so Open succeeds and the bad value
    // only meets the next fetch.
    server.main.Rows[25][2] = OleVariant(u"not a number"_s);
    try {
        cds.GetNextPacket();
        ADD_FAILURE() << "a bad value was loaded";
    } catch (const EDatabaseError &e) {
        // The message names the column and says the value does not match it.
        EXPECT_TRUE(e.message().contains(u"does not match"_s)) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(u"FLAG"_s)) << e.message().toStdString();
    }
    // The bad packet is dropped whole, and the dataset stays open with its first 20 rows.
    EXPECT_TRUE(cds.Active());
    EXPECT_EQ(cds.RecordCount(), 20);

    TClientDataSet other;
    other.SetRemoteServer(&server);
    other.SetProviderName(u"pvdMain"_s);
    other.SetPacketRecords(10);
    // The provider serves one packet and fails on the next request; the 10 rows already loaded
    // stay.
    server.main.FailAfterPackets = 1;
    other.Open();
    EXPECT_THROW(other.GetNextPacket(), EDatabaseError);
    EXPECT_TRUE(other.Active());
    EXPECT_EQ(other.RecordCount(), 10);

    server.main.Fields[1].Size = 30; // the provider's columns changed
    server.main.FailAfterPackets = -1;
    other.Close();
    other.Open();
    // Reopened while the provider said 30, the dataset's MA002 has size 30. Going back to 20 makes
    // the next packet's columns differ from the loaded ones, so that packet is refused.
    server.main.Fields[1].Size = 20;
    EXPECT_THROW(other.GetNextPacket(), EDatabaseError);
    EXPECT_EQ(other.RecordCount(), 10);

    TClientDataSet missing;
    missing.SetRemoteServer(&server);
    missing.SetProviderName(u"pvdNone"_s);
    // "pvdNone" finds no provider, so Open throws and the dataset stays closed.
    EXPECT_THROW(missing.Open(), EDatabaseError);
    EXPECT_FALSE(missing.Active());
}

TEST_F(ProviderFixture, RefusedChangesStayInTheLogAndAreReported)
{
    // A packet size of -1 loads every row in one packet at Open.
    cds.SetPacketRecords(-1);
    cds.Open();
    // Another user changes C002 after we fetched it.
    server.main.Rows[1][2] = OleVariant(5);
    // The client still holds FLAG 0 as C002's original, so the change below no longer matches the
    // server's row and is refused.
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
    // A modify of C002, a modify of C003 and an insert of C001.
    ASSERT_EQ(cds.ChangeCount(), 3);

    QStringList reported;
    cds.OnReconcileError
        = [&](TClientDataSet *ds, const EReconcileError &e, TUpdateKind kind, TReconcileAction &) {
              // The kind prints as 0 for the modify and 1 for the insert, as the expected list
              // shows.
              reported << ds->FieldByName(u"MA001"_s)->AsString() + u" "_s + QString::number(kind);
              EXPECT_FALSE(e.message().isEmpty());
          };
    // Too many refusals: nothing is applied and every change stays.
    EXPECT_EQ(cds.ApplyUpdates(0), 2);
    // The 2 returned above counts the refusals against a limit of 0, so even C003's accepted
    // change was not applied and all three stay logged.
    EXPECT_EQ(cds.ChangeCount(), 3);
    EXPECT_EQ(server.main.Rows[2][1].toString(), u"name 3"_s);
    EXPECT_EQ(reported, (QStringList { u"C002 0"_s, u"C001 1"_s }));

    reported.clear();
    // A limit of -1 lets the accepted C003 change through, while the two refused ones stay logged
    // and are reported again.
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
    // The provider's exception passes out of ApplyUpdates, and both logged changes remain for a
    // later try.
    EXPECT_THROW(cds.ApplyUpdates(-1), EDatabaseError);
    EXPECT_EQ(cds.ChangeCount(), 2);

    // Cancelling in the handler undoes the refused change.
    cds.SetRemoteServer(&server);
    cds.OnReconcileError = [](TClientDataSet *, const EReconcileError &, TUpdateKind,
                              TReconcileAction &action) { action = raCancel; };
    // Both changes are refused again, so the count is 2, but raCancel drops them: the log ends
    // empty and "mine" is no longer found.
    EXPECT_EQ(cds.ApplyUpdates(-1), 2);
    EXPECT_EQ(cds.ChangeCount(), 0);
    EXPECT_FALSE(cds.Locate(u"MA002"_s, OleVariant(u"mine"_s)));
}

TEST_F(ProviderFixture, ReconcileErrorsCarryTheirContextAndThePreviousErrorCode)
{
    cds.SetPacketRecords(-1);
    cds.Open();
    server.main.Rows[1][2] = OleVariant(5); // another user changed C002
    cds.Locate(u"MA001"_s, OleVariant(u"C002"_s));
    cds.Edit();
    cds.FieldByName(u"MA002"_s)->SetAsString(u"mine"_s);
    cds.Post();
    struct Seen
    {
        QString context;
        int code;
        int previous;
    };
    QList<Seen> seen;
    // raSkip keeps the change logged, so the second apply meets the same refusal and can report
    // the first apply's code.
    TReconcileAction next = raSkip;
    cds.OnReconcileError
        = [&](TClientDataSet *, const EReconcileError &e, TUpdateKind, TReconcileAction &action) {
              // Context holds the key of the refused row as field='value'.
              seen.append({ e.Context(), e.ErrorCode(), e.PreviousError() });
              action = next;
          };
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    next = raCancel;
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].context, u"MA001='C002'"_s);
    // A row changed on the server gives code 2 here; a taken key in the nested tests gives 1.
    EXPECT_EQ(seen[0].code, 2);
    EXPECT_EQ(seen[0].previous, 0) << "refused for the first time";
    EXPECT_EQ(seen[1].previous, 2) << "the code of the apply before";
    EXPECT_EQ(cds.ChangeCount(), 0);

    // A change made after the refused one was undone starts afresh.
    cds.Edit();
    // Cancelling restored C002's fetched values, FLAG 0 included, so this new change is refused
    // again, but with a previous code of 0 because it is a fresh log entry.
    cds.FieldByName(u"MA002"_s)->SetAsString(u"again"_s);
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[2].previous, 0);
}

TEST_F(ProviderFixture, ValuesTheProviderStoresItselfReplaceThoseSent)
{
    // Each stored change gets the provider's own count in FLAG, whatever the client sent: C002
    // goes to 1 and then 2, and the new C100 starts at 1.
    server.main.CounterField = u"FLAG"_s;
    cds.SetPacketRecords(-1);
    cds.Open();
    TField *flag = cds.FieldByName(u"FLAG"_s);
    // Finds the row by code, sets the name and the counter, and posts, which makes one logged
    // change.
    const auto change = [&](const char *code, const QString &name, int counter) {
        ASSERT_TRUE(cds.Locate(u"MA001"_s, OleVariant(code)));
        cds.Edit();
        cds.FieldByName(u"MA002"_s)->SetAsString(name);
        flag->SetAsInteger(counter);
        cds.Post();
    };
    change("C002", u"first"_s, 7);
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(flag->AsInteger(), 1) << "the provider's count, not the one sent";
    EXPECT_EQ(server.main.Rows[1][2].toInt(), 1);
    EXPECT_EQ(cds.FieldByName(u"MA002"_s)->AsString(), u"first"_s);
    EXPECT_EQ(cds.ChangeCount(), 0);
    // The original sent with this change is FLAG 1, taken over from the first apply, so it matches
    // the server's row and is not refused.
    change("C002", u"second"_s, 8);
    EXPECT_EQ(cds.ApplyUpdates(0), 0) << "the next change carries the stored original";
    EXPECT_EQ(flag->AsInteger(), 2);

    cds.Append();
    cds.FieldByName(u"MA001"_s)->SetAsString(u"C100"_s);
    flag->SetAsInteger(9);
    cds.Post();
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_EQ(flag->AsInteger(), 1);

    // Nothing applied, nothing taken over.
    server.main.Rows[2][2] = OleVariant(5); // another user changed C003
    // C003 is refused, and with a limit of 0 the accepted C004 change is rolled back too, so both
    // stay logged and C004 keeps the 3 it was given.
    change("C003", u"refused"_s, 4);
    change("C004", u"rolled back"_s, 3);
    EXPECT_EQ(cds.ApplyUpdates(0), 1);
    EXPECT_EQ(cds.ChangeCount(), 2);
    ASSERT_TRUE(cds.Locate(u"MA001"_s, OleVariant("C004")));
    EXPECT_EQ(flag->AsInteger(), 3);
}

// Serves one orders provider under any name and keeps the last delta it was sent, so tests can see
// how changes were grouped. DETAIL is a dataset column whose cell holds a master's detail rows,
// each with MB001 and MB002.
struct OrderServer : IRemoteServer
{
    zt::MemoryProvider orders {
        { { u"MA001"_s, ftString, 6 },
          { u"MA002"_s, ftString, 20 },
          { u"DETAIL"_s,
            ftDataSet,
            0,
            false,
            { { u"MB001"_s, ftString, 6 }, { u"MB002"_s, ftInteger, 0 } } } },
        { u"MA001"_s }
    };
    QList<TDeltaRecord> lastDelta;
    // Passes both calls to the in-memory provider, copying the delta first.
    struct Spy : IAppServerProvider
    {
        explicit Spy(OrderServer *s)
            : server(s)
        { }
        OrderServer *server;
        TDataPacket GetRecords(int count, const OleVariant &request, bool restart) override
        {
            return server->orders.GetRecords(count, request, restart);
        }
        TApplyResult ApplyUpdates(const QList<TDeltaRecord> &delta, int maxErrors) override
        {
            server->lastDelta = delta;
            return server->orders.ApplyUpdates(delta, maxErrors);
        }
    } spy { this };
    // MB001 is the key within one master's details, so a second "A" under O1 is refused.
    OrderServer() { orders.DetailKeyFields.insert(u"detail"_s, { u"MB001"_s }); }
    IAppServerProvider *GetProvider(const QString &) override { return &spy; }

    // Builds a DETAIL cell as a list of [code, quantity] arrays; for example, {{"A", 1}} gives one
    // row "A", 1.
    static OleVariant details(std::initializer_list<std::pair<const char *, int>> rows)
    {
        QList<OleVariant> list;
        for (const auto &[code, qty] : rows)
            list.append(OleVariant::arrayOf({ OleVariant(code), OleVariant(qty) }));
        return OleVariant::fromList(list);
    }
    // The detail rows the provider holds for a master, as "code=qty".
    QStringList stored(const QString &master) const
    {
        QStringList result;
        for (const auto &row : orders.Rows) {
            if (row.at(0).toString() != master)
                continue;
            // A null or non-list cell, like the one O2 holds, yields no rows.
            if (row.at(2).isArray()) {
                for (const OleVariant &detail : row.at(2).toList())
                    result << detail.element(0).toString() + u'=' + detail.element(1).toString();
            }
        }
        return result;
    }
};

struct NestedFixture : ::testing::Test
{
    OrderServer server;
    TClientDataSet cds;
    TDataSet *detail = nullptr;
    void SetUp() override
    {
        // O1 holds A=1 and B=2, O2 holds no details, and O3 holds C=3.
        server.orders.Rows = {
            { OleVariant("O1"), OleVariant("first"),
              OrderServer::details({ { "A", 1 }, { "B", 2 } }) },
            { OleVariant("O2"), OleVariant("second"), OleVariant::null() },
            { OleVariant("O3"), OleVariant("third"), OrderServer::details({ { "C", 3 } }) },
        };
        cds.SetRemoteServer(&server);
        cds.SetProviderName(u"pvdOrder"_s);
        cds.Open();
        // The detail dataset follows the master's current record, as the counts after each
        // cds.Next below show.
        detail = qobject_cast<TDataSetField *>(cds.FieldByName(u"DETAIL"_s))->NestedDataSet();
    }
    void addDetail(const QString &code, int qty)
    {
        detail->Append();
        detail->FieldByName(u"MB001"_s)->SetAsString(code);
        detail->FieldByName(u"MB002"_s)->SetAsInteger(qty);
        detail->Post();
    }
};

TEST_F(NestedFixture, DetailRowsArriveInTheirMastersCell)
{
    EXPECT_EQ(cds.RecordCount(), 3);
    EXPECT_EQ(detail->RecordCount(), 2);
    EXPECT_EQ(detail->FieldByName(u"MB001"_s)->AsString(), u"A"_s);
    cds.Next();
    // O2's null cell gives an empty detail set.
    EXPECT_EQ(detail->RecordCount(), 0);
    cds.Next();
    ASSERT_EQ(detail->RecordCount(), 1);
    EXPECT_EQ(detail->FieldByName(u"MB002"_s)->AsInteger(), 3);
    EXPECT_EQ(cds.ChangeCount(), 0);

    // A bad detail value refuses the whole packet and names where it is.
    TClientDataSet other;
    other.SetRemoteServer(&server);
    other.SetProviderName(u"pvdOrder"_s);
    // With packets of 2, O1 and O2 load at Open and O3 only with the next fetch.
    other.SetPacketRecords(2);
    server.orders.Rows[2][2] = OrderServer::details({ { "C", 3 } });
    // Element 0 is the first detail row; its quantity "x" is not an integer, and the message
    // counts rows from 1.
    server.orders.Rows[2][2].setElement(0,
                                        OleVariant::arrayOf({ OleVariant("C"), OleVariant("x") }));
    other.Open();
    try {
        other.GetNextPacket();
        ADD_FAILURE() << "a bad detail value was loaded";
    } catch (const EDatabaseError &e) {
        EXPECT_TRUE(e.message().contains(u"DETAIL row 1"_s)) << e.message().toStdString();
    }
    // The whole packet is refused, not just O3's bad row, so only the two earlier masters remain.
    EXPECT_EQ(other.RecordCount(), 2);
    other.Close();
    // A cell that is not a list is refused the same way.
    server.orders.Rows[2][2] = OleVariant("not rows");
    other.Open();
    EXPECT_THROW(other.GetNextPacket(), EDatabaseError);
    EXPECT_EQ(other.RecordCount(), 2);
}

TEST_F(NestedFixture, AMasterAndItsNewDetailsAreSentAsOneUnit)
{
    cds.Append();
    cds.FieldByName(u"MA001"_s)->SetAsString(u"O4"_s);
    cds.FieldByName(u"MA002"_s)->SetAsString(u"fourth"_s);
    addDetail(u"D"_s, 4);
    addDetail(u"E"_s, 5);
    // A detail change under an unchanged master travels with that master.
    cds.First();
    detail->Edit();
    detail->FieldByName(u"MB002"_s)->SetAsInteger(10);
    detail->Post();
    // The changes are the new O4, its details D and E, and the changed A under O1.
    ASSERT_EQ(cds.ChangeCount(), 4);

    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    // There are two top-level records: O1, unchanged, carrying its one modified detail under
    // column 2, and then the inserted O4 with D and E.
    ASSERT_EQ(server.lastDelta.size(), 2);
    const TDeltaRecord &carrier = server.lastDelta.at(0);
    EXPECT_TRUE(carrier.Unchanged);
    EXPECT_EQ(carrier.Values.at(0).toString(), u"O1"_s);
    ASSERT_EQ(carrier.Details.value(2).size(), 1);
    EXPECT_EQ(carrier.Details.at(2).at(0).Kind, ukModify);
    const TDeltaRecord &master = server.lastDelta.at(1);
    EXPECT_EQ(master.Kind, ukInsert);
    ASSERT_EQ(master.Details.value(2).size(), 2);
    EXPECT_EQ(master.Details.at(2).at(1).Values.at(0).toString(), u"E"_s);
    // DeltaRecordCount counts nested records too: 2 masters plus 1 and 2 details make 5.
    EXPECT_EQ(DeltaRecordCount(server.lastDelta), 5);

    EXPECT_EQ(server.stored(u"O1"_s), (QStringList { u"A=10"_s, u"B=2"_s }));
    EXPECT_EQ(server.stored(u"O4"_s), (QStringList { u"D=4"_s, u"E=5"_s }));
    EXPECT_EQ(cds.ChangeCount(), 0);

    // Deleting a master sends its details' deletions with it.
    cds.Locate(u"MA001"_s, OleVariant("O4"));
    cds.Delete();
    // Deleting O4 logs its own deletion and one deletion for each of its two details.
    EXPECT_EQ(cds.ChangeCount(), 3);
    EXPECT_EQ(cds.ApplyUpdates(0), 0);
    EXPECT_TRUE(server.stored(u"O4"_s).isEmpty());
    // Only O1, O2 and O3 are left.
    EXPECT_EQ(server.orders.Rows.size(), 3);
}

TEST_F(NestedFixture, ARefusedDetailKeepsItsWholeUnitInTheLog)
{
    // O1 gets a second "A" (key taken); O3 gets a fine new detail.
    cds.Edit();
    cds.FieldByName(u"MA002"_s)->SetAsString(u"changed"_s);
    cds.Post();
    addDetail(u"A"_s, 9);
    cds.Last();
    addDetail(u"F"_s, 6);
    // The changes are O1's name change, the new A under O1, and the new F under O3.
    ASSERT_EQ(cds.ChangeCount(), 3);

    QStringList reported;
    cds.OnReconcileError
        = [&](TClientDataSet *ds, const EReconcileError &e, TUpdateKind kind, TReconcileAction &) {
              // The refusal is reported on the detail dataset, positioned on the refused row,
              // while cds stays on its master.
              EXPECT_EQ(ds, detail);
              EXPECT_EQ(e.ErrorCode(), 1);
              reported << cds.FieldByName(u"MA001"_s)->AsString() + u'/'
                      + ds->FieldByName(u"MB001"_s)->AsString() + u'='
                      + ds->FieldByName(u"MB002"_s)->AsString() + u' ' + QString::number(kind);
          };
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    // Kind 1 is the insert.
    EXPECT_EQ(reported, QStringList { u"O1/A=9 1"_s });
    // O1 and its details were applied not at all, O3's unit in full.
    EXPECT_EQ(server.orders.Rows.at(0).at(1).toString(), u"first"_s);
    EXPECT_EQ(server.stored(u"O1"_s), (QStringList { u"A=1"_s, u"B=2"_s }));
    EXPECT_EQ(server.stored(u"O3"_s), (QStringList { u"C=3"_s, u"F=6"_s }));
    // O3's unit has left the log, while O1's name change and its refused detail stay.
    EXPECT_EQ(cds.ChangeCount(), 2);

    // Cancelling the refused detail leaves the master's own change to send.
    cds.OnReconcileError = [](TClientDataSet *, const EReconcileError &, TUpdateKind,
                              TReconcileAction &action) { action = raCancel; };
    // The refused detail is counted again and then cancelled, so only O1's name change remains and
    // O1 is back to its two details.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(cds.ChangeCount(), 1);
    cds.First();
    EXPECT_EQ(detail->RecordCount(), 2);
    EXPECT_EQ(cds.ApplyUpdates(-1), 0);
    EXPECT_EQ(server.orders.Rows.at(0).at(1).toString(), u"changed"_s);

    // A refused new master takes its new details with it when cancelled.
    cds.Append();
    cds.FieldByName(u"MA001"_s)->SetAsString(u"O2"_s);
    addDetail(u"X"_s, 1);
    addDetail(u"Y"_s, 2);
    ASSERT_EQ(cds.ChangeCount(), 3);
    // O2 is a taken key, so the new master is refused, and raCancel removes it along with X and Y,
    // emptying the log.
    EXPECT_EQ(cds.ApplyUpdates(-1), 1);
    EXPECT_EQ(cds.ChangeCount(), 0);
    // Only the fetched O2, with its name, is left; no O2 with a null name remains.
    EXPECT_FALSE(cds.Locate(u"MA001;MA002"_s,
                            OleVariant::arrayOf({ OleVariant("O2"), OleVariant::null() })));
}

} // namespace
