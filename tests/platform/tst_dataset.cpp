/*
 * Exercises the in-memory dataset through its public calls: cursor moves and end flags, insert and
 * edit with post, cancel and delete, event order and handlers reached as named properties, indexes
 * and bookmarks, and Locate and Lookup. It also covers the change log, calculated and lookup
 * fields, the control-type registry the grid reads, data-source notifications and nested detail
 * datasets. Most tests share a fixture that opens a dataset with a required code, a name and an
 * integer flag, then appends four records in the order C, A, B, D. That order is the record order
 * while no index is set. Each expectation depends on where the previous call left the cursor, so
 * call order inside a test matters.
 */
#include "platform/data/datasource.h"
#include "platform/data/wwclientdataset.h"
#include "platform/widgets/wwdbgrid.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace Qt::StringLiterals;

// Appends and posts one record per pair, leaving FLAG null. Each Post leaves the cursor on the
// record just added, so after the fixture's fill it stands on D.
void fill(TDataSet &ds, const QList<std::pair<QString, QString>> &rows)
{
    for (const auto &[code, name] : rows) {
        ds.Append();
        ds.FieldByName(u"MA001"_s)->SetAsString(code);
        ds.FieldByName(u"MA002"_s)->SetAsString(name);
        ds.Post();
    }
}

struct DataSetFixture : ::testing::Test
{
    TDataSet ds;
    void SetUp() override
    {
        ds.SetName(u"cdsMain"_s);
        // The fourth item marks MA001 required, which is why posting a record without it fails
        // later.
        ds.FieldDefs() = { { u"MA001"_s, ftString, 6, true },
                           { u"MA002"_s, ftString, 20 },
                           { u"FLAG"_s, ftInteger, 0 } };
        ds.Open();
        fill(ds,
             { { u"C"_s, u"gamma"_s },
               { u"A"_s, u"Alpha"_s },
               { u"B"_s, u"beta"_s },
               { u"D"_s, u"中文"_s } });
    }
    QString code() const { return ds.FieldByName(u"MA001"_s)->AsString(); }
    // Walks from the first record until Eof, so it leaves the cursor on the last record with Eof
    // set.
    QStringList codes()
    {
        QStringList result;
        for (ds.First(); !ds.Eof(); ds.Next())
            result << code();
        return result;
    }
};

TEST_F(DataSetFixture, NavigationFlagsAndPositions)
{
    EXPECT_EQ(ds.RecordCount(), 4);
    ds.First();
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.RecNo(), 1);
    // Prior on the first record does not move and keeps Bof set.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(code(), u"C"_s);
    // MoveBy returns the distance actually moved: from record 1 of 4 only 3 steps are possible,
    // and reaching the end sets Eof.
    EXPECT_EQ(ds.MoveBy(10), 3);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(code(), u"D"_s);
    ds.Next();
    // Next at Eof stays on record 4.
    EXPECT_EQ(ds.RecNo(), 4);
    EXPECT_EQ(ds.MoveBy(-2), -2);
    EXPECT_EQ(code(), u"A"_s);
    // SetRecNo counts from 1, so 3 is B in insertion order.
    ds.SetRecNo(3);
    EXPECT_EQ(code(), u"B"_s);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(codes(), (QStringList { u"C"_s, u"A"_s, u"B"_s, u"D"_s }));
}

// A dataset that holds no record after a cancel or a delete is at both
// ends, so that nothing takes it for a dataset with a current record.
TEST_F(DataSetFixture, EmptiedByCancelOrDeleteIsAtBothEnds)
{
    while (ds.RecordCount() > 0)
        ds.Delete();
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    // A record being appended counts as current, so the two flags are not both set.
    ds.Append();
    EXPECT_FALSE(ds.Bof() && ds.Eof());
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 0);
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
    ds.Insert();
    ds.FieldByName(u"MA001"_s)->SetAsString(u"N"_s);
    ds.Post();
    ds.Delete();
    EXPECT_TRUE(ds.Bof());
    EXPECT_TRUE(ds.Eof());
}

TEST_F(DataSetFixture, EditPostCancelDeleteAndInsertPosition)
{
    ds.Locate(u"MA001"_s, OleVariant(u"A"_s));
    // Insert places the new record before the current one, A, so X becomes the second record.
    ds.Insert();
    EXPECT_EQ(ds.State(), dsInsert);
    ds.FieldByName(u"MA001"_s)->SetAsString(u"X"_s);
    ds.Post();
    EXPECT_EQ(codes(), (QStringList { u"C"_s, u"X"_s, u"A"_s, u"B"_s, u"D"_s }));
    ds.First();
    ds.Edit();
    ds.FieldByName(u"MA002"_s)->SetAsString(u"changed"_s);
    // Cancel discards the field change, and the name read back is the posted one.
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName(u"MA002"_s)->AsString(), u"gamma"_s);
    ds.Append();
    EXPECT_THROW(ds.Post(), EDatabaseError); // MA001 required
    // A failed Post keeps the insert state, so Cancel is needed before moving on.
    EXPECT_EQ(ds.State(), dsInsert);
    ds.Cancel();
    ds.Locate(u"MA001"_s, OleVariant(u"X"_s));
    // Deleting X moves the cursor to the record that followed it, A.
    ds.Delete();
    EXPECT_EQ(code(), u"A"_s);
    ds.Last();
    // Deleting the last record moves to the new last record, B, and sets Eof. The count is 3
    // because X and D were removed.
    ds.Delete();
    EXPECT_EQ(code(), u"B"_s);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.RecordCount(), 3);
    // CheckBrowseMode posts a modified record and drops an untouched one.
    ds.Edit();
    ds.FieldByName(u"MA002"_s)->SetAsString(u"new"_s);
    ds.CheckBrowseMode();
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(ds.FieldByName(u"MA002"_s)->AsString(), u"new"_s);
}

TEST_F(DataSetFixture, EventsFireInOrderAndSuspendedEventsComeBackInTheirSlots)
{
    QStringList log;
    // Each handler appends its name to log, which it captures by reference, so the handlers are
    // valid only while log lives.
    auto logger = [&](const char *name) {
        return TDataSetNotifyEvent([&log, name](TDataSet *) { log << QString::fromLatin1(name); });
    };
    const char *names[]
        = { "BeforeEdit",  "AfterEdit",    "BeforePost",  "AfterPost",   "BeforeScroll",
            "AfterScroll", "BeforeInsert", "AfterInsert", "OnNewRecord", "BeforeDelete",
            "AfterDelete", "BeforeCancel", "AfterCancel" };
    for (const char *name : names)
        ds.setProperty(name, QVariant::fromValue(Method(logger(name))));
    // The fixture left the cursor on D, so First fires the scroll pair before the edit and post
    // events.
    ds.First();
    ds.Edit();
    ds.FieldByName(u"FLAG"_s)->SetAsInteger(1);
    ds.Post();
    EXPECT_EQ(log,
              (QStringList { u"BeforeScroll"_s, u"AfterScroll"_s, u"BeforeEdit"_s, u"AfterEdit"_s,
                             u"BeforePost"_s, u"AfterPost"_s }));

    // Saved and cleared by name, the handlers stay silent, then return.
    QList<std::pair<const char *, QVariant>> saved;
    for (const char *name : names) {
        saved.append({ name, ds.property(name) });
        // An empty Method clears the handler, which is why the edits below log nothing.
        ds.setProperty(name, QVariant::fromValue(Method()));
    }
    log.clear();
    ds.Edit();
    ds.FieldByName(u"FLAG"_s)->SetAsInteger(2);
    ds.Post();
    ds.Append();
    ds.Cancel();
    EXPECT_TRUE(log.isEmpty());
    for (const auto &[name, handler] : saved)
        ds.setProperty(name, handler);
    for (const auto &[name, handler] : saved)
        EXPECT_TRUE(ds.property(name).value<Method>() == handler.value<Method>()) << name;
    // The cursor does not move here, so only the edit and post events are expected.
    ds.Edit();
    ds.Post();
    EXPECT_EQ(log,
              (QStringList { u"BeforeEdit"_s, u"AfterEdit"_s, u"BeforePost"_s, u"AfterPost"_s }));

    // A refusing BeforePost keeps the record in edit with its values.
    ds.BeforePost = [](TDataSet *) { throw EAbort(); };
    ds.Edit();
    ds.FieldByName(u"FLAG"_s)->SetAsInteger(9);
    // EAbort thrown from BeforePost propagates out of Post.
    EXPECT_THROW(ds.Post(), EAbort);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(ds.FieldByName(u"FLAG"_s)->AsInteger(), 9);
}

TEST_F(DataSetFixture, IndexesDescendingCaseInsensitiveAndBookmarksSurviveSorting)
{
    ds.Locate(u"MA001"_s, OleVariant(u"B"_s));
    const TBookmark bookmark = ds.GetBookmark();
    // Sorting by MA001 keeps the current record current.
    ds.SetIndexFieldNames(u"MA001"_s);
    EXPECT_EQ(code(), u"B"_s); // the current record stays current
    EXPECT_EQ(codes(), (QStringList { u"A"_s, u"B"_s, u"C"_s, u"D"_s }));
    ds.GotoBookmark(bookmark);
    EXPECT_EQ(code(), u"B"_s);

    // ByNameDesc lists MA002 in its third item and sorts by it descending. ByNameCI compares MA002
    // ignoring case through ixCaseInsensitive.
    ds.SetIndexDefs({ { u"ByNameDesc"_s, u"MA002"_s, u"MA002"_s, QString(), 0 },
                      { u"ByNameCI"_s, u"MA002"_s, QString(), QString(), ixCaseInsensitive } });
    ds.SetIndexName(u"ByNameDesc"_s);
    // Case-sensitive descending order is 中文, gamma, beta, Alpha, which gives D, C, B, A. Ignoring
    // case, ascending order is Alpha, beta, gamma, 中文, which gives A, B, C, D.
    EXPECT_EQ(codes(), (QStringList { u"D"_s, u"C"_s, u"B"_s, u"A"_s }));
    ds.SetIndexName(u"ByNameCI"_s);
    EXPECT_EQ(codes(), (QStringList { u"A"_s, u"B"_s, u"C"_s, u"D"_s }));
    // FindKey matches under the active case-insensitive index, so GAMMA finds gamma; delta has no
    // match.
    EXPECT_TRUE(ds.FindKey({ OleVariant(u"GAMMA"_s) }));
    EXPECT_EQ(code(), u"C"_s);
    EXPECT_FALSE(ds.FindKey({ OleVariant(u"delta"_s) }));
    // FindNearest moves to the first key not below "c", which is gamma.
    ds.FindNearest({ OleVariant(u"c"_s) });
    EXPECT_EQ(code(), u"C"_s);
    EXPECT_THROW(ds.SetIndexName(u"nope"_s), EDatabaseError);

    // A posted record takes its place in the index; its bookmark follows it.
    ds.GotoBookmark(bookmark);
    ds.Edit();
    ds.FieldByName(u"MA002"_s)->SetAsString(u"zeta"_s);
    ds.Post();
    // With B renamed to zeta, the order is Alpha, gamma, zeta, 中文, so B is record 3.
    EXPECT_EQ(ds.RecNo(), 3); // GBK bytes of 中文 sort after ASCII
    ds.First();
    ds.GotoBookmark(bookmark);
    EXPECT_EQ(code(), u"B"_s);
    ds.Delete();
    // Deleting the record invalidates its bookmark, and going to it raises EDatabaseError.
    EXPECT_FALSE(ds.BookmarkValid(bookmark));
    EXPECT_THROW(ds.GotoBookmark(bookmark), EDatabaseError);
}

TEST_F(DataSetFixture, LocateWithOptionsAndSeveralFields)
{
    struct Case
    {
        QString fields;
        OleVariant values;
        int options;
        QString found; // empty: not found
    };
    // Each case starts on the last record, D, and a failed Locate leaves the cursor there. Without
    // options the match is exact and case-sensitive, so alpha misses Alpha. Several fields take an
    // array of values in field order. A null value matches a null FLAG, and C is found although
    // the cursor starts on D, so the search begins at the first record.
    const Case cases[] = {
        { u"MA002"_s, OleVariant(u"alpha"_s), 0, QString() },
        { u"MA002"_s, OleVariant(u"alpha"_s), loCaseInsensitive, u"A"_s },
        { u"MA002"_s, OleVariant(u"be"_s), loPartialKey, u"B"_s },
        { u"MA002"_s, OleVariant(u"AL"_s), loPartialKey | loCaseInsensitive, u"A"_s },
        { u"MA002"_s, OleVariant(u"中"_s), loPartialKey, u"D"_s },
        { u"MA001;MA002"_s, OleVariant::arrayOf({ u"C"_s, u"gamma"_s }), 0, u"C"_s },
        { u"MA001; MA002"_s, OleVariant::arrayOf({ u"C"_s, u"beta"_s }), 0, QString() },
        { u"FLAG"_s, OleVariant::null(), 0, u"C"_s },
    };
    for (const Case &c : cases) {
        ds.Last();
        EXPECT_EQ(ds.Locate(c.fields, c.values, c.options), !c.found.isEmpty())
            << c.fields.toStdString() << " " << c.values.toString().toStdString();
        EXPECT_EQ(code(), c.found.isEmpty() ? u"D"_s : c.found);
    }
}

TEST_F(DataSetFixture, ChangeLogCountsAndCancelUpdatesRestoresEverything)
{
    // MergeChangeLog folds the fixture's four appends into the base data. The count starts at
    // zero, and CancelUpdates later keeps those four records.
    ds.MergeChangeLog();
    EXPECT_EQ(ds.ChangeCount(), 0);
    ds.First();
    ds.Edit();
    ds.FieldByName(u"MA002"_s)->SetAsString(u"edited"_s);
    ds.Post();
    EXPECT_EQ(ds.UpdateStatus(), usModified);
    ds.Next();
    ds.Delete();
    fill(ds, { { u"E"_s, u"new"_s } });
    EXPECT_EQ(ds.UpdateStatus(), usInserted);
    // One modify on C, one delete of A and one insert of E give 3.
    EXPECT_EQ(ds.ChangeCount(), 3);
    // CancelUpdates undoes all three: A returns, E goes, and C's name is gamma again.
    ds.CancelUpdates();
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(codes(), (QStringList { u"C"_s, u"A"_s, u"B"_s, u"D"_s }));
    ds.First();
    EXPECT_EQ(ds.FieldByName(u"MA002"_s)->AsString(), u"gamma"_s);
}

TEST(DataSet, CalculatedFieldsControlTypesAndDataSources)
{
    TComponent owner;
    auto *ds = new TDataSet(&owner);
    auto *code = new TStringField(&owner);
    code->SetFieldName(u"MA001"_s);
    code->SetDataSet(ds);
    auto *calc = new TStringField(&owner);
    calc->SetFieldName(u"CALC"_s);
    calc->SetFieldKind(fkCalculated);
    calc->SetDataSet(ds);
    // The handler rebuilds CALC from MA001. The test shows it running when MA001 changes during an
    // append.
    ds->OnCalcFields = [&](TDataSet *) { calc->SetAsString(u"<"_s + code->AsString() + u">"_s); };
    // The field name is matched ignoring case.
    ds->SetControlType(u"ma001"_s, u"CheckBox"_s, u"Y;N"_s);
    EXPECT_EQ(ds->ControlType(u"MA001"_s).Parameters, u"Y;N"_s);

    auto *source = new TDataSource(&owner);
    QStringList log;
    source->OnStateChange = [&](QObject *) { log << u"state"_s; };
    source->OnDataChange
        = [&](TDataSource *, TField *f) { log << (f ? u"field "_s + f->FieldName() : u"data"_s); };
    source->SetDataSet(ds);
    ds->Open();
    // Opening reports a single state change.
    EXPECT_EQ(log, (QStringList { u"state"_s }));
    log.clear();
    ds->Append();
    code->SetAsString(u"Q"_s);
    EXPECT_EQ(calc->AsString(), u"<Q>"_s);
    // Writing a calculated field outside OnCalcFields raises EDatabaseError.
    EXPECT_THROW(calc->SetAsString(u"x"_s), EDatabaseError);
    ds->Post();
    // A change to one field is reported with that field.
    EXPECT_TRUE(log.contains(u"field MA001"_s));
    log.clear();
    // DisableControls nests: after two calls, the first EnableControls still holds notifications
    // back. The second releases them as one whole-data change.
    ds->DisableControls();
    ds->DisableControls();
    ds->Edit();
    code->SetAsString(u"R"_s);
    ds->Post();
    ds->EnableControls();
    EXPECT_TRUE(log.isEmpty());
    ds->EnableControls();
    EXPECT_EQ(log, (QStringList { u"data"_s }));
    // A disabled data source receives no notifications; mid(0, 0) is an empty list.
    source->SetEnabled(false);
    log.clear();
    ds->First();
    EXPECT_EQ(log, (QStringList { u"state"_s }).mid(0, 0));
}

// The pack's ControlType lines and the editors grids read are one registry:
// a line designed in a form reaches the grid, an editor registered in code
// shows in the lines.
TEST(WwClientDataSet, ControlTypeLinesAreTheRegistryTheGridReads)
{
    TComponent window;
    auto *cds = new TwwClientDataSet(&window);
    // Each line is name;type;parameters, and the parameters may themselves hold semicolons. Names
    // are trimmed. A line with an empty type or an empty name is dropped.
    cds->SetControlType(QStringList { u"FLAG;CheckBox;Y;N"_s, u" sex ;CustomEdit;cboSex"_s,
                                      u"NOTE;"_s, u";CheckBox;1;0"_s });
    TDataSet *base = cds;
    // Lookups through the base class ignore case.
    EXPECT_EQ(base->ControlType(u"flag"_s).Type, u"CheckBox"_s);
    EXPECT_EQ(base->ControlType(u"FLAG"_s).Parameters, u"Y;N"_s);
    EXPECT_EQ(base->ControlType(u"SEX"_s).Parameters, u"cboSex"_s);
    EXPECT_TRUE(base->ControlType(u"NOTE"_s).Type.isEmpty());
    EXPECT_EQ(cds->ControlType(),
              (QStringList { u"FLAG;CheckBox;Y;N"_s, u"sex;CustomEdit;cboSex"_s }));

    cds->SetControlType(u"MultiSelected"_s, u"CheckBox"_s, u"Y;N"_s);
    // An empty type removes the entry. The next call updates FLAG's parameters and keeps its
    // stored spelling.
    cds->SetControlType(u"sex"_s, QString(), QString());
    cds->SetControlType(u"flag"_s, u"CheckBox"_s, u"1;0"_s);
    EXPECT_EQ(cds->property("ControlType").toStringList(),
              (QStringList { u"FLAG;CheckBox;1;0"_s, u"MultiSelected;CheckBox;Y;N"_s }));
    QString type, parameters;
    EXPECT_TRUE(cds->GetControlType(u"multiselected"_s, type, parameters));
    EXPECT_EQ(parameters, u"Y;N"_s);

    // Assigning the lines replaces the whole registry.
    cds->setProperty("ControlType", QStringList { u"FLAG;CheckBox;Y;N"_s });
    EXPECT_TRUE(base->ControlType(u"MultiSelected"_s).Type.isEmpty()) << "the lines replace all";
    cds->FieldDefs() = { { u"MA001"_s, ftString, 6 }, { u"FLAG"_s, ftString, 1 } };
    cds->Open();
    for (const char *flag : { "Y", "N" }) {
        cds->Append();
        cds->FieldByName(u"FLAG"_s)->SetAsString(QLatin1String(flag));
        cds->Post();
    }
    auto *source = new TDataSource(&window);
    source->SetDataSet(cds);
    auto *grid = new TwwDBGrid(&window);
    grid->SetDataSource(source);
    // Column 1 is FLAG. With parameters Y;N, the Y row shows checked and the N row unchecked.
    // MA001 has no registered type and no check state.
    const QAbstractItemModel *model = grid->view()->model();
    EXPECT_EQ(model->data(model->index(0, 1), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->data(model->index(1, 1), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::CheckStateRole).isValid());
}

TEST(DataSet, NestedDetailsFollowTheirMasterAndDeleteWithIt)
{
    TDataSet master;
    // DETAIL is a dataset field whose child definitions give the fields of its nested dataset.
    master.FieldDefs() = { { u"MA001"_s, ftString, 6 },
                           { u"DETAIL"_s,
                             ftDataSet,
                             0,
                             false,
                             { { u"MB001"_s, ftString, 6 }, { u"MB002"_s, ftInteger, 0 } } } };
    master.Open();
    auto *detailField = qobject_cast<TDataSetField *>(master.FieldByName(u"DETAIL"_s));
    ASSERT_TRUE(detailField);
    TDataSet *detail = detailField->NestedDataSet();
    // The nested dataset opens together with its master.
    ASSERT_TRUE(detail && detail->Active());
    EXPECT_EQ(detail->DataSetField(), detailField);

    master.Append();
    master.FieldByName(u"MA001"_s)->SetAsString(u"M1"_s);
    // A detail insert posts the new master first.
    detail->Append();
    EXPECT_EQ(master.State(), dsBrowse);
    detail->FieldByName(u"MB002"_s)->SetAsInteger(1);
    detail->Post();
    detail->Append();
    detail->FieldByName(u"MB002"_s)->SetAsInteger(2);
    detail->Post();
    master.Append();
    master.FieldByName(u"MA001"_s)->SetAsString(u"M2"_s);
    master.Post();
    // The detail shows only the current master's records; M2 has none yet.
    EXPECT_EQ(detail->RecordCount(), 0);
    master.First();
    EXPECT_EQ(detail->RecordCount(), 2);
    // The inserts of M1, M2 and the two details make 4 changes.
    EXPECT_EQ(master.ChangeCount(), 4);
    // Deleting M1 drops its insert together with its details' inserts, and the cursor moves to M2.
    master.Delete();
    EXPECT_EQ(master.ChangeCount(), 1); // inserted and deleted: nothing to send
    EXPECT_EQ(master.FieldByName(u"MA001"_s)->AsString(), u"M2"_s);
    EXPECT_EQ(detail->RecordCount(), 0);
}

TEST_F(DataSetFixture, LookupReadsAnotherRecordWithoutMoving)
{
    ds.Locate(u"MA001"_s, OleVariant(u"B"_s));
    // The record stays in edit so the test can show that Lookup leaves that state alone.
    ds.Edit();
    struct Case
    {
        QString keys;
        OleVariant values;
        QString results;
        OleVariant expected;
    };
    // A missing key or a null result field gives null. Several key fields take values in the same
    // order, and several result fields come back as an array.
    const Case cases[] = {
        { u"MA001"_s, OleVariant(u"A"_s), u"MA002"_s, OleVariant(u"Alpha"_s) },
        { u"MA001"_s, OleVariant(u"Z"_s), u"MA002"_s, OleVariant::null() },
        { u"MA002;MA001"_s, OleVariant::arrayOf({ u"中文"_s, u"D"_s }), u"MA001;MA002"_s,
          OleVariant::arrayOf({ u"D"_s, u"中文"_s }) },
        { u"MA001"_s, OleVariant(u"C"_s), u"FLAG"_s, OleVariant::null() },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ds.Lookup(c.keys, c.values, c.results), c.expected) << c.keys.toStdString();
    // Neither the position nor the edit state moved.
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(code(), u"B"_s);
    // An unknown key field raises EDatabaseError.
    EXPECT_THROW(ds.Lookup(u"NOPE"_s, OleVariant(1), u"MA002"_s), EDatabaseError);
}

TEST(DataSet, LookupFieldsFollowTheirKeysAndTheLookupDataSet)
{
    TComponent owner;
    TDataSet customers;
    customers.FieldDefs() = { { u"MA001"_s, ftString, 6 }, { u"MA002"_s, ftString, 20 } };
    customers.Open();
    fill(customers, { { u"C1"_s, u"Acme"_s }, { u"C2"_s, u"Bolt"_s } });

    auto *orders = new TDataSet(&owner);
    auto *customer = new TStringField(&owner);
    customer->SetFieldName(u"TC004"_s);
    customer->SetDataSet(orders);
    auto *name = new TStringField(&owner);
    name->SetFieldName(u"CUSTNAME"_s);
    name->SetFieldKind(fkLookup);
    name->SetDataSet(orders);
    // Incomplete lookup information is refused when the dataset opens.
    EXPECT_THROW(orders->Open(), EDatabaseError);
    EXPECT_FALSE(orders->Active());
    // A lookup field needs its lookup dataset, its own key fields, the lookup key fields and the
    // result field before the dataset opens.
    name->SetLookupDataSet(&customers);
    name->SetKeyFields(u"TC004"_s);
    name->SetLookupKeyFields(u"MA001"_s);
    name->SetLookupResultField(u"MA002"_s);
    orders->Open();

    orders->Append();
    // With the key still empty, the lookup value is null; an unmatched key also gives null.
    EXPECT_TRUE(name->IsNull());
    customer->SetAsString(u"C2"_s);
    EXPECT_EQ(name->AsString(), u"Bolt"_s);
    customer->SetAsString(u"C9"_s);
    EXPECT_TRUE(name->IsNull());
    // Setting a lookup field sets its key from the record that holds the value.
    name->SetAsString(u"Acme"_s);
    EXPECT_EQ(customer->AsString(), u"C1"_s);
    // A value that no record holds raises EDatabaseError and leaves the key as it was.
    EXPECT_THROW(name->SetAsString(u"Nobody"_s), EDatabaseError);
    EXPECT_EQ(customer->AsString(), u"C1"_s);
    orders->Post();
    EXPECT_EQ(name->DisplayText(), u"Acme"_s);

    // A change in the lookup dataset shows at the next read.
    customers.Locate(u"MA001"_s, OleVariant(u"C1"_s));
    customers.Edit();
    customers.FieldByName(u"MA002"_s)->SetAsString(u"Acme Ltd"_s);
    customers.Post();
    EXPECT_EQ(name->AsString(), u"Acme Ltd"_s);
    customers.Close();
    // Once the lookup dataset is closed, the lookup field reads null.
    EXPECT_TRUE(name->IsNull());
}

} // namespace
