/*
 * Tests the single-table data module TdmSingle against an in-memory provider reached through the
 * Remote server, with FakeSingleOwner as its window. The fixture builds persistent fields that
 * match the provider, plus a calculated CALC column, and loads twelve rows. It opens cdsMain on
 * demand, either whole or in packets. The tests cover title sorting, the hidden selection column,
 * fetching, kept and preset values for new records, and refused saves with their messages and
 * alert log. They also cover auto numbering, detail permissions, colour rules, display mapping and
 * currency formats. Colour and default-text expectations branch on isRelease7().
 */
#include "browse/numberformats.h"
#include "kernel/release.h"
#include "memoryprovider.h"
#include "platform/widgets/wwdbcombo.h"
#include "platform/widgets/wwdbgrid.h"
#include "single/singlecd.h"
#include "singlecdfixture.h"
#include "testenv.h"

#include <QDate>
#include <QFile>

using namespace zt;
using namespace zami;

namespace {

// A module whose detail permission answer the test chooses.
class PermissionModule : public TdmSingle
{
public:
    using TdmSingle::TdmSingle;
    // Records which dataset and prefix were asked about and returns deniedKeys as the keys; the
    // change is allowed only when deniedKeys is empty.
    bool GetDataPermission(plat::TDataSet *dataSet, const QString &prefix, QString &keys) override
    {
        asked << dataSet->Name() + u'|' + prefix;
        keys = deniedKeys;
        return deniedKeys.isEmpty();
    }
    QString deniedKeys;
    QStringList asked;
};

// Texts whose order no collation argues about.
const QStringList Names { QStringLiteral("Cedar"), QStringLiteral("Ash"), QStringLiteral("Birch"),
                          QStringLiteral("Dogwood"), QStringLiteral("Elm") };

class SingleModuleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registry.setOrvane(QStringLiteral("ClientPath"), logDir.path());
        owner = std::make_unique<FakeSingleOwner>();
        dm = plat::Create<TdmSingle>(owner.get());
        // The same program ID appears in the alert log file name that alertLog reads,
        // Log/Alert_ZAMI04_ followed by today's date.
        brokers.ProgramID = QStringLiteral("ZAMI04");
        brokers.UserID = QStringLiteral("DS");
        brokers.CompanyID = QStringLiteral("DEMO");
        dm->Brokers = &brokers;
        // Twelve rows with keys 01..12 and names cycling through Names with the row index appended
        // (Cedar0, Ash1, ... Cedar5); modifier DS, date 20260101, and FLAG 0, 1, 2 repeating.
        for (int i = 0; i < 12; ++i) {
            provider.Rows << QList<OleVariant> {
                QStringLiteral("%1").arg(i + 1, 2, 10, QLatin1Char('0')),
                Names[i % int(Names.size())] + QString::number(i), QStringLiteral("DS"),
                QStringLiteral("20260101"), i % 3
            };
        }
        // Persistent fields copy the provider definitions, so cdsMain opens with this fixed list;
        // the selection column that the module adds goes in front of them.
        for (const plat::TFieldDef &def : provider.Fields) {
            plat::TField *field = plat::TField::create(def.DataType, dm);
            field->SetFieldName(def.Name);
            if (def.Size > 0)
                field->SetSize(def.Size);
            field->SetDataSet(dm->cdsMain);
        }
        // A calculated column the grid shows but no index can order by.
        auto *calc = new plat::TStringField(dm);
        calc->SetFieldName(QStringLiteral("CALC"));
        calc->SetFieldKind(plat::fkCalculated);
        calc->SetDataSet(dm->cdsMain);
        // cdsMain fetches through Remote, which returns the provider only for the name pvdMain.
        dm->cdsMain->SetRemoteServer(&remote);
        dm->cdsMain->SetProviderName(QStringLiteral("pvdMain"));
    }

    void open(int packet = -1)
    {
        // -1 fetches every row at once; a positive count fetches packets of that size.
        dm->cdsMain->SetPacketRecords(packet);
        dm->cdsMain->Open();
    }

    QStringList column(const char *name)
    {
        QStringList values;
        plat::TDataSet *ds = dm->cdsMain;
        // Walks from the first record to the end and leaves the cursor on the first record again,
        // so calling it moves the cursor.
        for (ds->First(); !ds->Eof(); ds->Next())
            values << ds->FieldByName(QLatin1String(name))->AsString();
        ds->First();
        return values;
    }

    QString alertLog() const
    {
        // Gives an empty string when no alert file was written today.
        const QString name = QStringLiteral("Log/Alert_ZAMI04_%1.log")
                                 .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
        return logDir.exists(name) ? QString::fromUtf8(logDir.readFile(name)) : QString();
    }

    struct Remote : plat::IRemoteServer
    {
        explicit Remote(plat::IAppServerProvider *main)
            : main(main)
        { }
        plat::IAppServerProvider *GetProvider(const QString &name) override
        {
            return name == u"pvdMain" ? main : nullptr;
        }
        plat::IAppServerProvider *main;
    };

    zt::ScopedRegistry registry;
    zt::TempDir logDir;
    MemoryProvider provider { { plat::TFieldDef(QStringLiteral("MA001"), plat::ftString, 6),
                                plat::TFieldDef(QStringLiteral("MA002"), plat::ftString, 20),
                                plat::TFieldDef(QStringLiteral("MODIFIER"), plat::ftString, 10),
                                plat::TFieldDef(QStringLiteral("MODI_DATE"), plat::ftString, 17),
                                plat::TFieldDef(QStringLiteral("FLAG"), plat::ftInteger) },
                              { QStringLiteral("MA001") } };
    Remote remote { &provider };
    std::unique_ptr<FakeSingleOwner> owner;
    TdmSingle *dm = nullptr; // owned by the owner
    TBrokers brokers { nullptr };
};

// Builds the expected order with plain QString ordering, reversed for descending; the Names texts
// sort the same under any collation.
QStringList sorted(QStringList values, bool ascending)
{
    std::sort(values.begin(), values.end());
    if (!ascending)
        std::reverse(values.begin(), values.end());
    return values;
}

} // namespace

TEST_F(SingleModuleTest, ThreeClicksOnOneTitleSortAscendingDescendingAscending)
{
    open();
    const QStringList names = column("MA002");
    // The first click on a column sorts it ascending and makes it SortField; a second click on the
    // same column switches to a descending index named after the field.
    dm->SortByField(QStringLiteral("MA002"));
    EXPECT_EQ(column("MA002"), sorted(names, true));
    EXPECT_TRUE(dm->IsSortedAscending(dm->cdsMain));
    EXPECT_EQ(dm->SortField, dm->cdsMain->FieldByName(QStringLiteral("MA002")));

    dm->SortByField(QStringLiteral("MA002"));
    EXPECT_EQ(column("MA002"), sorted(names, false));
    EXPECT_FALSE(dm->IsSortedAscending(dm->cdsMain));
    EXPECT_EQ(dm->cdsMain->IndexName(), QStringLiteral("MA002"));

    dm->SortByField(QStringLiteral("MA002"));
    EXPECT_EQ(column("MA002"), sorted(names, true));
    EXPECT_TRUE(dm->IsSortedAscending(dm->cdsMain));

    // Descending again reuses the index made the first time.
    dm->SortByField(QStringLiteral("MA002"));
    EXPECT_EQ(column("MA002"), sorted(names, false));
    EXPECT_EQ(dm->cdsMain->IndexDefList().size(), 1);
}

TEST_F(SingleModuleTest, AnotherColumnStartsAscendingAndAnEmptyNameRestoresTheQueryOrder)
{
    open();
    // DefaultIndexFields is what an empty name restores: IndexName is dropped and IndexFieldNames
    // goes back to MA001.
    dm->DefaultIndexFields = QStringLiteral("MA001");
    dm->SortByField(QStringLiteral("MA002"));
    dm->SortByField(QStringLiteral("MA002"));
    // Moving to FLAG after a descending MA002 starts ascending again, ordered by field names
    // instead of an index.
    dm->SortByField(QStringLiteral("FLAG"));
    EXPECT_EQ(dm->cdsMain->IndexFieldNames(), QStringLiteral("FLAG"));
    EXPECT_TRUE(dm->IsSortedAscending(dm->cdsMain));

    dm->SortByField(QString());
    EXPECT_EQ(dm->SortField, nullptr);
    EXPECT_EQ(dm->cdsMain->IndexName(), QString());
    EXPECT_EQ(dm->cdsMain->IndexFieldNames(), QStringLiteral("MA001"));
    EXPECT_EQ(column("MA001"), sorted(column("MA001"), true));
}

TEST_F(SingleModuleTest, SortingLeavesTheOrderAloneWhenItMayNot)
{
    const struct
    {
        const char *what;
        const char *field;
        bool titleSort;
        int state;
    } cases[] = {
        { "calculated field", "CALC", true, 0 },
        { "title sorting off", "MA002", false, 0 },
        { "editing", "MA002", true, 1 },
        { "inserting", "MA002", true, 2 },
    };
    open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dm->cdsMain->SetIndexFieldNames(QStringLiteral("MA001"));
        dm->SortField = nullptr;
        owner->titleSort = c.titleSort;
        owner->state = c.state;
        dm->SortByField(QLatin1String(c.field));
        EXPECT_EQ(dm->cdsMain->IndexFieldNames(), QStringLiteral("MA001"));
        EXPECT_EQ(dm->SortField, nullptr);
    }
    owner->titleSort = true;
    owner->state = 0;
    // The record itself being edited also keeps the order.
    dm->cdsMain->Edit();
    dm->SortByField(QStringLiteral("MA002"));
    EXPECT_EQ(dm->cdsMain->IndexFieldNames(), QStringLiteral("MA001"));
    dm->cdsMain->Cancel();
    EXPECT_THROW(dm->SortByField(QStringLiteral("NOPE")), plat::Exception);
}

TEST_F(SingleModuleTest, SelectionColumnComesFirstHiddenAndSaysN)
{
    open();
    // The module puts MultiSelected in front of the persistent fields as a hidden internal
    // calculated field; with no browse grid its text is N.
    plat::TField *field = dm->cdsMain->Fields().first();
    EXPECT_EQ(field, dm->MultiSelectField);
    EXPECT_EQ(field->FieldName(), QStringLiteral("MultiSelected"));
    EXPECT_EQ(field->FieldKind(), plat::fkInternalCalc);
    EXPECT_EQ(field->DisplayLabel(), QStringLiteral("选定"));
    EXPECT_FALSE(field->Visible());
    EXPECT_EQ(field->DisplayText(), QStringLiteral("N")) << "no grid selects anything";
    // Showing the column is also recorded in ShowMultiSelect.
    dm->SetMultiSelectVisible(true);
    EXPECT_TRUE(field->Visible());
    EXPECT_TRUE(dm->ShowMultiSelect);
}

TEST_F(SingleModuleTest, FetchAllBringsEveryPacketAndGoesToTheFirstRecord)
{
    // With packets of five only 5 of the 12 rows are present; FetchAll fetches the rest and
    // returns to record 1 wherever the cursor was.
    open(5);
    EXPECT_EQ(dm->cdsMain->RecordCount(), 5);
    dm->cdsMain->MoveBy(3);
    dm->FetchAll(dm->cdsMain);
    EXPECT_EQ(dm->cdsMain->RecordCount(), 12);
    EXPECT_EQ(dm->cdsMain->RecNo(), 1);
    EXPECT_TRUE(dm->cdsMain->AllFetched());

    // A dataset without packets only goes to its first record.
    plat::TDataSet plain;
    plain.FieldDefs() << plat::TFieldDef(QStringLiteral("K"), plat::ftString, 2);
    plain.Open();
    for (const char *k : { "a", "b" }) {
        plain.Append();
        plain.FieldByName(QStringLiteral("K"))->SetAsString(QLatin1String(k));
        plain.Post();
    }
    ASSERT_EQ(plain.RecNo(), 2);
    dm->FetchAll(&plain);
    EXPECT_EQ(plain.RecNo(), 1);
    // A null dataset must pass without failing.
    dm->FetchAll(nullptr);
}

TEST_F(SingleModuleTest, KeptValuesCarryOverAfterASaveButNotAfterAnExplicitAdd)
{
    open();
    // Each kept entry has the form NAME=value; an entry naming a field that cdsMain lacks, such as
    // ELSEWHERE, stays as it is.
    dm->KeptValues = { QStringLiteral("MA002="), QStringLiteral("ELSEWHERE=x") };
    owner->state = 2;
    dm->cdsMain->Append();
    dm->cdsMain->FieldByName(QStringLiteral("MA001"))->SetAsString(QStringLiteral("20"));
    dm->cdsMain->FieldByName(QStringLiteral("MA002"))->SetAsString(QStringLiteral("留下"));
    ASSERT_TRUE(dm->ApplyDataSet(dm->cdsMain));
    // Saving a new record in state 2 stores the saved value followed by a space in the entry, and
    // the provider then holds 13 rows.
    EXPECT_EQ(dm->KeptValues,
              (QStringList { QStringLiteral("MA002=留下 "), QStringLiteral("ELSEWHERE=x") }));
    EXPECT_EQ(provider.Rows.size(), 13);

    // The automatic next record after a save.
    dm->cdsMain->Append();
    EXPECT_EQ(dm->cdsMain->FieldByName(QStringLiteral("MA002"))->AsString(),
              QStringLiteral("留下"));
    dm->cdsMain->Cancel();

    // An explicit add.
    dm->ClearKeptValues();
    dm->cdsMain->Append();
    EXPECT_EQ(dm->cdsMain->FieldByName(QStringLiteral("MA002"))->AsString().trimmed(), QString());
    dm->cdsMain->Cancel();

    // Saving an edit keeps nothing new.
    owner->state = 1;
    dm->cdsMain->First();
    dm->cdsMain->Edit();
    dm->cdsMain->FieldByName(QStringLiteral("MA002"))->SetAsString(QStringLiteral("改过"));
    ASSERT_TRUE(dm->ApplyDataSet(dm->cdsMain));
    // A save in state 1 resets the entry to a single space instead of storing the edited value.
    EXPECT_EQ(dm->KeptValues.first(), QStringLiteral("MA002= "));
}

TEST_F(SingleModuleTest, AKeptFieldLeftNullIsNoLongerCarriedOver)
{
    open();
    dm->KeptValues = { QStringLiteral("MODI_DATE=old"), QStringLiteral("MA002=") };
    owner->state = 2;
    dm->cdsMain->Append();
    dm->cdsMain->FieldByName(QStringLiteral("MA001"))->SetAsString(QStringLiteral("21"));
    dm->cdsMain->FieldByName(QStringLiteral("MODI_DATE"))->Clear();
    dm->cdsMain->FieldByName(QStringLiteral("MA002"))->SetAsString(QStringLiteral("x"));
    // The null-field filling of a new record ran before; clearing after it leaves null.
    ASSERT_TRUE(dm->cdsMain->FieldByName(QStringLiteral("MODI_DATE"))->IsNull());
    ASSERT_TRUE(dm->ApplyDataSet(dm->cdsMain));
    // The entry after the removed one is still handled.
    EXPECT_EQ(dm->KeptValues, QStringList { QStringLiteral("MA002=x ") });
}

TEST_F(SingleModuleTest, PresetValuesFillANewRecordAfterTheKeptOnes)
{
    open();
    dm->KeptValues = { QStringLiteral("MA002=kept ") };
    // A two-row array with names in row 0 and values in row 1, across columns 0..2. NOPE is no
    // field and causes no failure. The preset MA002 wins over the kept value.
    OleVariant preset = OleVariant::createArray({ { 0, 1 }, { 0, 2 } });
    const QStringList names { QStringLiteral("MA002"), QStringLiteral("NOPE"),
                              QStringLiteral("MODI_DATE") };
    const QStringList values { QStringLiteral("preset"), QStringLiteral("x"),
                               QStringLiteral("20261213") };
    for (int i = 0; i < 3; ++i) {
        preset.setElement(0, i, names[i]);
        preset.setElement(1, i, values[i]);
    }
    dm->PresetValues = preset;
    dm->AutoNumbering = true;
    dm->cdsMain->Append();
    EXPECT_EQ(dm->cdsMain->FieldByName(QStringLiteral("MA002"))->AsString(),
              QStringLiteral("preset"));
    EXPECT_EQ(dm->cdsMain->FieldByName(QStringLiteral("MODI_DATE"))->AsString(),
              QStringLiteral("20261213"));
    EXPECT_FALSE(dm->AutoNumbering) << "cleared at every new record";
}

TEST_F(SingleModuleTest, ARefusedSaveShowsWhoChangedTheRecordAndWhenAndLogsTwoLines)
{
    // Both records are edited while their provider rows change underneath, so both updates are
    // refused. Row 01 names LIN and 20261201 as its changer; row 02 has no changer.
    open();
    owner->state = 1;
    dm->cdsMain->First();
    // Another session changed record 01 meanwhile.
    provider.Rows[0][1] = QStringLiteral("他们的");
    provider.Rows[0][2] = QStringLiteral("LIN");
    provider.Rows[0][3] = QStringLiteral("20261201");
    dm->cdsMain->Edit();
    dm->cdsMain->FieldByName(QStringLiteral("MA002"))->SetAsString(QStringLiteral("我的"));
    // A second record refused the same way, without a changer to name.
    provider.Rows[1][1] = QStringLiteral("x");
    provider.Rows[1][2] = QString();
    provider.Rows[1][3] = QString();
    dm->cdsMain->Next();
    dm->cdsMain->Edit();
    dm->cdsMain->FieldByName(QStringLiteral("MA002"))->SetAsString(QStringLiteral("y"));

    // The save returns false with one error dialog per refused record; only the first text has the
    // changer on a further line.
    EXPECT_FALSE(dm->ApplyDataSet(dm->cdsMain));
    ASSERT_EQ(owner->shown.size(), 2);
    EXPECT_TRUE(owner->shown[0].startsWith(QStringLiteral("Record not found or changed")));
    EXPECT_TRUE(owner->shown[0].contains(QStringLiteral("LIN"))) << owner->shown[0].toStdString();
    EXPECT_TRUE(owner->shown[0].contains(QStringLiteral("20261201")));
    EXPECT_FALSE(owner->shown[1].contains(u'\n')) << "no changer, no second line";
    EXPECT_EQ(owner->types, (QList<plat::TMsgDlgType> { plat::mtError, plat::mtError }));
    EXPECT_EQ(provider.Rows[0][1].toString(), QStringLiteral("他们的")) << "nothing overwritten";

    // The log gets one Context line for key 01 and a PreviousError line for each refused record.
    const QString log = alertLog();
    EXPECT_EQ(log.count(QStringLiteral("Single保存失败Context :MA001='01'")), 1)
        << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Single保存失败PreviousError :0")), 2);
}

TEST(SingleRecordChanger, TheRefusedRecordsStampsNameTheChanger)
{
    // RecordChangerOf takes MODIFIER, trimmed, and MODI_DATE from the error's current values; an
    // error without them gives empty strings.
    const QMap<QString, OleVariant> current {
        { QStringLiteral("MODIFIER"), QStringLiteral("LIN ") },
        { QStringLiteral("MODI_DATE"), QStringLiteral("20261201") }
    };
    const TRecordChanger changer
        = RecordChangerOf(plat::EReconcileError(QStringLiteral("changed"), 1, {}, 0, current));
    EXPECT_EQ(changer.Modifier, QStringLiteral("LIN"));
    EXPECT_EQ(changer.ModifyDate, QStringLiteral("20261201"));
    const TRecordChanger none = RecordChangerOf(plat::EReconcileError(QStringLiteral("gone"), 2));
    EXPECT_TRUE(none.Modifier.isEmpty());
    EXPECT_TRUE(none.ModifyDate.isEmpty());
}

TEST_F(SingleModuleTest, AutoNumberingTakesTheLastKeyFieldAndLiftsItsRequirement)
{
    plat::TField *key = dm->cdsMain->FieldByName(QStringLiteral("MA002"));
    key->SetRequired(true);
    // Two key fields make KeyFieldCount 2; switching numbering on picks the last one, MA002, and
    // clears its Required flag.
    dm->SetKeyFields(QStringLiteral("MA001, MA002"));
    EXPECT_EQ(dm->KeyFieldCount, 2);
    dm->SetAutoNumbering(true);
    EXPECT_EQ(dm->AutoNumberField, QStringLiteral("MA002"));
    EXPECT_FALSE(key->Required());
    QString name;
    dm->GetAutoNumberField(name);
    EXPECT_EQ(name, QStringLiteral("MA002"));
    dm->SetAutoNumbering(false);
    EXPECT_EQ(dm->AutoNumberField, QString());

    // Keys arriving after numbering was switched on.
    dm->SetKeyFields(QString());
    EXPECT_EQ(dm->KeyFieldCount, 0);
    dm->SetAutoNumbering(true);
    EXPECT_EQ(dm->AutoNumberField, QString());
    dm->SetKeyFields(QStringLiteral("MA001"));
    EXPECT_EQ(dm->AutoNumberField, QStringLiteral("MA001"));
}

TEST_F(SingleModuleTest, QuantityDigitsComeFromTheFirstClassListingTheField)
{
    // Q2 appears under classes 4 and 2 and gets 2, so the classes' own order decides, not the list
    // order. Q3 gets its override 1 instead of 3, and the unlisted Q keeps the passed default of
    // 7.
    dm->QuantityDigitMap = { { QStringLiteral("4"), QStringLiteral("Q1,Q2"), std::nullopt },
                             { QStringLiteral("2"), QStringLiteral("Q2"), std::nullopt },
                             { QStringLiteral("3"), QStringLiteral("Q3"), 1 } };
    EXPECT_EQ(dm->GetQuantityDigitsFor(QStringLiteral("Q1"), 7), 4);
    EXPECT_EQ(dm->GetQuantityDigitsFor(QStringLiteral("Q2"), 7), 2) << "class 2 comes before 4";
    EXPECT_EQ(dm->GetQuantityDigitsFor(QStringLiteral("Q3"), 7), 1);
    EXPECT_EQ(dm->GetQuantityDigitsFor(QStringLiteral("Q"), 7), 7);
}

TEST_F(SingleModuleTest, TheExportsAreLeftToTheExportLayer)
{
    // All three exports return false without showing any message.
    EXPECT_FALSE(dm->ExportToExcel(dm->cdsMain, owner.get(), true));
    EXPECT_FALSE(dm->ExportToExcelPlain(dm->cdsMain, owner.get()));
    EXPECT_FALSE(dm->ExportToXlsFile(dm->cdsMain, owner.get()));
    EXPECT_TRUE(owner->shown.isEmpty());
}

namespace {

class DetailPermissionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The host's GetMessage records its second argument and returns the format %s, so the
        // shown dialog text is built from that format.
        dm = plat::Create<PermissionModule>(&owner);
        // H11_KEY in the server data gives the prefix H11 passed to GetDataPermission; an empty
        // value turns the check off.
        brokers.ServerData = { QStringLiteral("H11_KEY=DETAIL") };
        host->on("GetMessage", 2, [this](QList<OleVariant> &a) {
            messages << a[1].toString();
            return OleVariant(QStringLiteral("%s"));
        });
        brokers.HostObject = OleVariant(std::static_pointer_cast<plat::AutomationObject>(host));
        dm->Brokers = &brokers;
    }
    // A client dataset nested in cdsMain through a dataset field.
    void nested(const char *name)
    {
        // The dataset field nests ds in cdsMain; of the nested datasets, only cdsDetail is checked
        // and cdsBody1 is not.
        auto *field = new plat::TDataSetField(dm);
        field->SetFieldName(QLatin1String(name) + QStringLiteral("Field"));
        auto *ds = new plat::TClientDataSet(dm);
        ds->SetName(QLatin1String(name));
        field->SetNestedDataSet(ds);
        field->SetDataSet(dm->cdsMain);
    }

    plat::TComponent owner;
    PermissionModule *dm = nullptr;
    TBrokers brokers { nullptr };
    std::shared_ptr<FakeObject> host = std::make_shared<FakeObject>();
    QStringList messages;
};

} // namespace

TEST_F(DetailPermissionTest, DeniedRecordsAreListedAndAllDeniedHasItsOwnMessage)
{
    nested("cdsBody1");
    nested("cdsDetail");
    DialogWatcher dialogs;
    dm->deniedKeys = QStringLiteral("D1;D2");
    // Listed keys D1;D2 refuse the change with message 200571 and a dialog naming both keys; ALL
    // uses message 200570 instead.
    EXPECT_FALSE(dm->CanModify());
    EXPECT_EQ(dm->asked, QStringList { QStringLiteral("cdsDetail|H11") });
    EXPECT_EQ(messages, QStringList { QStringLiteral("200571") });
    ASSERT_EQ(dialogs.texts.size(), 1);
    EXPECT_TRUE(dialogs.texts[0].contains(QStringLiteral("D1"))) << dialogs.texts[0].toStdString();
    EXPECT_TRUE(dialogs.texts[0].contains(QStringLiteral("D2")));

    dm->deniedKeys = QStringLiteral("ALL");
    EXPECT_FALSE(dm->CanModify());
    EXPECT_EQ(messages.last(), QStringLiteral("200570"));

    dm->deniedKeys.clear();
    EXPECT_TRUE(dm->CanModify());
}

TEST_F(DetailPermissionTest, NothingIsCheckedWithoutAKeyOrADetail)
{
    dm->deniedKeys = QStringLiteral("ALL");
    // With no nested detail, with only cdsBody1, or with an empty H11_KEY, CanModify allows the
    // change without asking or showing a message.
    EXPECT_TRUE(dm->CanModify()) << "no nested dataset";
    nested("cdsBody1");
    EXPECT_TRUE(dm->CanModify()) << "the first body is not checked";
    nested("cdsDetail");
    brokers.ServerData = { QStringLiteral("H11_KEY=") };
    EXPECT_TRUE(dm->CanModify());
    EXPECT_TRUE(dm->asked.isEmpty());
    EXPECT_TRUE(messages.isEmpty());
}

namespace {

// The module with the colour rules' copy of the records opened in packets
// of five from a provider of its own (release 9 only).
class ColourTest : public SingleModuleTest
{
protected:
    void SetUp() override
    {
        // cdsMain opens with all twelve rows and the colour copy with five, so locating a later
        // key has to fetch more of the copy.
        SingleModuleTest::SetUp();
        colourProvider.Rows = provider.Rows;
        dm->SetKeyFields(QStringLiteral("MA001"));
        open();
        // Release 7 has no cdsMainColor, so the setup stops here and the tests check that nothing
        // is painted.
        if (!dm->cdsMainColor)
            return;
        dm->cdsMainColor->SetRemoteServer(&colourRemote);
        dm->cdsMainColor->SetProviderName(QStringLiteral("pvdMain"));
        dm->cdsMainColor->SetPacketRecords(5);
        dm->cdsMainColor->Open();
        // Each paint reports the MA001 of the current colour record, so the calls show which
        // record was located.
        owner->colourKey
            = [this] { return dm->cdsMainColor->FieldByName(QStringLiteral("MA001"))->AsString(); };
        owner->colorManaged = true;
    }

    MemoryProvider colourProvider { provider.Fields, provider.KeyFields };
    Remote colourRemote { &colourProvider };
};

} // namespace

TEST_F(ColourTest, EveryScrollPaintsTheColourRecordOfTheCurrentKey)
{
    if (isRelease7()) {
        EXPECT_EQ(dm->cdsMainColor, nullptr) << "release 7 has no colour data";
        owner->colorManaged = true;
        dm->cdsMain->Locate(QStringLiteral("MA001"), OleVariant(QStringLiteral("08")));
        dm->RefreshRecordColor();
        EXPECT_TRUE(owner->colourCalls.isEmpty());
        return;
    }
    // Locating 08 in cdsMain scrolls it, which looks the key up in the colour copy: five rows do
    // not hold 08, one more packet does, then colours are restored and painted.
    ASSERT_EQ(dm->cdsMainColor->RecordCount(), 5);
    owner->colourCalls.clear();
    ASSERT_TRUE(dm->cdsMain->Locate(QStringLiteral("MA001"), OleVariant(QStringLiteral("08"))));
    // The colour copy holds fewer records: one more packet, then the key is found.
    EXPECT_EQ(dm->cdsMainColor->RecordCount(), 10);
    EXPECT_EQ(owner->colourCalls,
              (QStringList { QStringLiteral("restore"), QStringLiteral("paint:08") }));

    // A quote in a key is no obstacle.
    dm->cdsMain->Edit();
    dm->cdsMain->FieldByName(QStringLiteral("MA001"))->SetAsString(QStringLiteral("O'K"));
    dm->cdsMain->Post();
    dm->cdsMainColor->Locate(QStringLiteral("MA001"), OleVariant(QStringLiteral("08")));
    dm->cdsMainColor->Edit();
    dm->cdsMainColor->FieldByName(QStringLiteral("MA001"))->SetAsString(QStringLiteral("O'K"));
    dm->cdsMainColor->Post();
    owner->colourCalls.clear();
    dm->RefreshRecordColor();
    EXPECT_EQ(owner->colourCalls,
              (QStringList { QStringLiteral("restore"), QStringLiteral("paint:O'K") }));

    // Each scroll fetches at most one more packet of the copy.
    owner->colourCalls.clear();
    // From ten rows, the last two arrive in one packet and key 12 is painted.
    dm->cdsMain->Last();
    EXPECT_EQ(dm->cdsMainColor->RecordCount(), 12);
    EXPECT_EQ(owner->colourCalls,
              (QStringList { QStringLiteral("restore"), QStringLiteral("paint:12") }));

    // A key the copy does not hold only restores the colours.
    colourProvider.Rows.clear();
    dm->cdsMainColor->Close();
    dm->cdsMainColor->Open();
    owner->colourCalls.clear();
    dm->cdsMain->Prior();
    EXPECT_EQ(owner->colourCalls, QStringList { QStringLiteral("restore") });

    const struct
    {
        const char *what;
        bool managed;
        const char *paramText;
    } quiet[] = {
        { "colour management off", false, "" },
        { "opened with a parameter text", true, "MA001='01'" },
    };
    // Neither colour management switched off nor a parameter text on the window lets a scroll
    // touch the colours.
    for (const auto &c : quiet) {
        SCOPED_TRACE(c.what);
        owner->colorManaged = c.managed;
        owner->paramText = QLatin1String(c.paramText);
        owner->colourCalls.clear();
        dm->cdsMain->First();
        EXPECT_TRUE(owner->colourCalls.isEmpty());
    }
}

TEST_F(ColourTest, ASaveReopensTheColoursForTheNewKeyOrTheLastQuery)
{
    if (isRelease7()) {
        owner->state = 2;
        dm->cdsMain->Append();
        dm->cdsMain->FieldByName(QStringLiteral("MA001"))->SetAsString(QStringLiteral("30"));
        owner->colourCalls.clear();
        ASSERT_TRUE(dm->ApplyDataSet(dm->cdsMain));
        EXPECT_TRUE(owner->colourCalls.isEmpty());
        return;
    }
    owner->state = 2;
    dm->cdsMain->Append();
    dm->cdsMain->FieldByName(QStringLiteral("MA001"))->SetAsString(QStringLiteral("30"));
    owner->colourCalls.clear();
    // Saving a new record first opens the colour data for the saved key, then restores the
    // colours.
    ASSERT_TRUE(dm->ApplyDataSet(dm->cdsMain));
    ASSERT_FALSE(owner->colourCalls.isEmpty());
    EXPECT_EQ(owner->colourCalls.first(), QStringLiteral("openForKey"));
    EXPECT_TRUE(owner->colourCalls.contains(QStringLiteral("restore")));

    owner->state = 1;
    dm->cdsMain->First();
    dm->cdsMain->Edit();
    dm->cdsMain->FieldByName(QStringLiteral("MA002"))->SetAsString(QStringLiteral("x"));
    owner->colourCalls.clear();
    // Saving an edit reopens the colours with the window's current where and order, then restores
    // them and paints record 01.
    ASSERT_TRUE(dm->ApplyDataSet(dm->cdsMain));
    EXPECT_EQ(owner->colourCalls,
              (QStringList { QStringLiteral("open:MA001 > '00'|MA001"), QStringLiteral("restore"),
                             QStringLiteral("paint:01") }));

    // A refused save reopens nothing: the result is only reported.
    owner->colorManaged = false;
    owner->colourCalls.clear();
    dm->cdsMain->Edit();
    dm->cdsMain->FieldByName(QStringLiteral("MA002"))->SetAsString(QStringLiteral("y"));
    ASSERT_TRUE(dm->ApplyDataSet(dm->cdsMain));
    EXPECT_TRUE(owner->colourCalls.isEmpty());
}

TEST_F(SingleModuleTest, TheSelectionColumnShowsWhatTheBrowseGridSelected)
{
    // The grid on dsMain is the window's browse grid; opening then marks MultiSelected as a check
    // box with values Y;N.
    auto *grid = new plat::TwwDBGrid(owner.get());
    grid->SetDataSource(dm->dsMain);
    owner->grid = grid;
    open();
    EXPECT_EQ(dm->cdsMain->ControlType(QStringLiteral("MultiSelected")).Type,
              QStringLiteral("CheckBox"));
    EXPECT_EQ(dm->cdsMain->ControlType(QStringLiteral("MultiSelected")).Parameters,
              QStringLiteral("Y;N"));
    dm->cdsMain->MoveBy(2);
    // Selecting the third record makes its field read Y; moving away reads N and moving back reads
    // Y, so the value follows the grid's selection for the current record.
    grid->SelectRecord();
    EXPECT_EQ(dm->MultiSelectField->DisplayText(), QStringLiteral("Y"));
    dm->cdsMain->Next();
    EXPECT_EQ(dm->MultiSelectField->DisplayText(), QStringLiteral("N"));
    dm->cdsMain->Prior();
    EXPECT_EQ(dm->MultiSelectField->DisplayText(), QStringLiteral("Y"));
}

TEST_F(SingleModuleTest, TheSelectionColumnIsLabelledInTheInterfaceLanguage)
{
    const struct
    {
        const char *codePage;
        const char *label;
    } cases[] = { { "936", "选定" }, { "950", "选定" }, { "437", "Selected" } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codePage);
        owner->codePage = QLatin1String(c.codePage);
        // The field is deleted and cdsMain reopened, so the module creates it again, labelled for
        // the current code page and again in first place.
        delete dm->cdsMain->FindField(QStringLiteral("MultiSelected"));
        dm->cdsMain->Close();
        open();
        EXPECT_EQ(dm->MultiSelectField->DisplayLabel(), QString::fromUtf8(c.label));
        EXPECT_EQ(dm->cdsMain->Fields().first(), dm->MultiSelectField);
    }
}

TEST_F(SingleModuleTest, ADisplayValueMapsThroughTheWindowsComboBoxOnly)
{
    auto *window = new plat::TComponent(owner.get());
    auto *combo = new plat::TwwDBComboBox(window);
    combo->SetName(QStringLiteral("cbKind"));
    combo->SetItems({ QStringLiteral("甲类\tA"), QStringLiteral("乙类\tB") });
    auto *plain = new plat::TComboBox(window);
    plain->SetName(QStringLiteral("cbPlain"));
    plain->SetItems({ QStringLiteral("丙类\tC") });
    open();
    const struct
    {
        const char *what;
        const char *type;
        const char *control;
        const char *display;
        const char *expected;
    } cases[] = {
        { "stored value found", "CustomEdit", "cbKind", "B", "乙类" },
        { "nothing contains it", "CustomEdit", "cbKind", "Z", "Z" },
        { "not exactly the grid combo box", "CustomEdit", "cbPlain", "C", "C" },
        { "no such component", "CustomEdit", "cbNone", "A", "A" },
        { "another editor", "CheckBox", "cbKind", "A", "A" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Only a CustomEdit naming a TwwDBComboBox on the window maps a stored value to the
        // caption before its tab. In every other case text receives the display value unchanged.
        dm->cdsMain->SetControlType(QStringLiteral("MA002"), QLatin1String(c.type),
                                    QLatin1String(c.control));
        QString text = QStringLiteral("old");
        dm->MapDisplayValue(dm->cdsMain, window, text, QString::fromUtf8(c.display),
                            QStringLiteral("MA002"));
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
    }
}

TEST_F(SingleModuleTest, ANewRecordTakesKeptPresetAndThenTheWindowsDefaultTexts)
{
    open();
    dm->KeptValues = { QStringLiteral("MODIFIER=KEPT ") };
    OleVariant preset = OleVariant::createArray({ { 0, 1 }, { 0, 0 } });
    preset.setElement(0, 0, QStringLiteral("MODIFIER"));
    preset.setElement(1, 0, QStringLiteral("PRESET"));
    dm->PresetValues = preset;
    // A new record gets kept values, then preset values; outside release 7 the window's default
    // texts run last and leave DEF.
    dm->cdsMain->Append();
    // Release 7 restores kept values and applies preset values, nothing more.
    EXPECT_EQ(owner->defaultTexts, isRelease7() ? 0 : 1);
    EXPECT_EQ(dm->cdsMain->FieldByName(QStringLiteral("MODIFIER"))->AsString(),
              isRelease7() ? QStringLiteral("PRESET") : QStringLiteral("DEF"));
    dm->cdsMain->Cancel();

    // Without presets the kept value is what remains, unless the default texts overwrite it
    // outside release 7.
    dm->PresetValues = OleVariant();
    owner->defaultTexts = 0;
    dm->cdsMain->Append();
    EXPECT_EQ(dm->cdsMain->FieldByName(QStringLiteral("MODIFIER"))->AsString(),
              isRelease7() ? QStringLiteral("KEPT") : QStringLiteral("DEF"));
}

TEST_F(SingleModuleTest, TheRefusalNamesWhoAndWhenInTheUsersLanguage)
{
    const struct
    {
        int codePage;
        const char *changedBy;
        const char *failed;
    } cases[] = {
        { 936, "资料已于20261201被LIN修改。", "Single保存失败Context :" },
        { 950, "資料已於20261201被LIN修改。", "Single保存失敗Context :" },
        { 437, "LIN changed the record on 20261201.", "SingleSaving failedContext :" },
    };
    // The language files as the client installs them.
    const QString shipped = zt::buildDir() + QStringLiteral("/MultiLanguage/");
    // The shipped TdmSingle.Lng files are copied under the temporary client path for each language
    // before the module reads them.
    for (const char *code : { "CHS", "CHT", "ENG" }) {
        QFile in(shipped + QLatin1String(code) + QStringLiteral("/TdmSingle.Lng"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << code;
        logDir.writeFile(QStringLiteral("MultiLanguage/%1/TdmSingle.Lng").arg(QLatin1String(code)),
                         in.readAll());
    }
    open();
    owner->state = 1;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.codePage);
        // Case 437 pairs with ANSI page 1252; the UI code page written to OrvaneC.ini picks the
        // changer sentence and the alert log wording.
        registry.setAnsiCodePage(c.codePage == 437 ? 1252 : c.codePage);
        logDir.writeFile(QStringLiteral("OrvaneC.ini"),
                         "[CodePage]\nUICodePage=" + QByteArray::number(c.codePage) + "\n");
        provider.Rows[0][2] = QStringLiteral("LIN");
        provider.Rows[0][3] = QStringLiteral("20261201");
        provider.Rows[0][1] = QStringLiteral("theirs %1").arg(c.codePage);
        dm->cdsMain->First();
        dm->cdsMain->Edit();
        dm->cdsMain->FieldByName(QStringLiteral("MA002"))->SetAsString(QStringLiteral("mine"));
        owner->shown.clear();
        EXPECT_FALSE(dm->ApplyDataSet(dm->cdsMain));
        ASSERT_EQ(owner->shown.size(), 1);
        EXPECT_TRUE(
            owner->shown[0].endsWith(QStringLiteral("\r\n") + QString::fromUtf8(c.changedBy)))
            << owner->shown[0].toStdString();
        EXPECT_TRUE(alertLog().contains(QString::fromUtf8(c.failed)));
        // Discards the refused change, so the next case can edit record 01 again.
        dm->cdsMain->CancelUpdates();
    }
}

TEST_F(SingleModuleTest, ADatasetWithoutPersistentFieldsOpensWithAllItsColumns)
{
    // Deleting a field removes it from cdsMain's list, so the loop walks a copy.
    for (plat::TField *field : QList<plat::TField *>(dm->cdsMain->Fields()))
        delete field;
    ASSERT_TRUE(dm->cdsMain->Fields().isEmpty());
    open();
    // With no persistent fields, cdsMain creates one field per provider column and adds no
    // selection column.
    EXPECT_EQ(dm->cdsMain->Fields().size(), provider.Fields.size());
    EXPECT_EQ(dm->MultiSelectField, nullptr);
    EXPECT_EQ(dm->cdsMain->RecordCount(), 12);
}

TEST_F(SingleModuleTest, TheLocalCurrencyFormatsTheFieldsThatFollowIt)
{
    auto *ds = new plat::TDataSet(dm);
    ds->SetName(QStringLiteral("cdsAmounts"));
    for (const char *name : { "AMT", "PRICE", "COST", "OTHER" }) {
        auto *field = new plat::TFloatField(dm);
        field->SetFieldName(QLatin1String(name));
        field->SetDataSet(ds);
    }
    ds->Open();
    // SYS003 names NTD as the local currency. Fields mapped under SYS003 get its money, price and
    // unit cost digits. OTHER, mapped under MF001, keeps no format.
    brokers.SystemValues = { QStringLiteral("SYS003=NTD") };
    TCurrencySetting ntd;
    ntd.CurrencyCode = QStringLiteral("NTD");
    ntd.MoneyDigits = 0;
    ntd.PriceDigits = 2;
    ntd.UnitCostDigits = 4;
    dm->CurrencySettings.insert(QStringLiteral("NTD"), ntd);
    dm->CurrencyFieldMap = { QStringLiteral("SYS003||cdtMoney=cdsAmounts:AMT"),
                             QStringLiteral("SYS003||cdtPrice=cdsAmounts:PRICE"),
                             QStringLiteral("SYS003||cdtUnitCost=cdsAmounts:COST"),
                             QStringLiteral("MF001||cdtMoney=cdsAmounts:OTHER") };
    dm->ApplySystemCurrencyFormats();
    const auto format = [ds](const char *name) {
        return qobject_cast<plat::TNumericField *>(ds->FieldByName(QLatin1String(name)))
            ->EditFormat();
    };
    EXPECT_EQ(format("AMT"), NumberEditFormat(0));
    EXPECT_EQ(format("PRICE"), NumberEditFormat(2));
    EXPECT_EQ(format("COST"), NumberEditFormat(4));
    EXPECT_EQ(format("OTHER"), QString()) << "follows another currency field";
}
