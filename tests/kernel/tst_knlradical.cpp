/*
 * Exercises the record-flag and apply routines against an in-memory provider, then the
 * null-filling, text conversion and file-properties helpers. A fake remote server hands the same
 * master-detail provider to any provider name. The fixture opens a client dataset on it and
 * fetches the nested detail dataset. Tests stamp flags the way the audit stamp does, call
 * ApplyDataSet, and then read back what the provider stored. The registry's ClientPath points at a
 * temp folder, so failure logs land where a test can count them.
 */
#include "kernel/knlradical.h"
#include "memoryprovider.h"
#include "platform/data/clientdataset.h"
#include "testenv.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace zami;
using namespace plat;
using namespace Qt::StringLiterals;

namespace {

struct Server : IRemoteServer
{
    // The master is keyed on MA001 and has an integer FLAG and a nested DETAIL dataset whose rows
    // carry MB001 and their own FLAG.
    zt::MemoryProvider main { { { u"MA001"_s, ftString, 6 },
                                { u"FLAG"_s, ftInteger, 0 },
                                { u"DETAIL"_s,
                                  ftDataSet,
                                  0,
                                  false,
                                  { { u"MB001"_s, ftString, 6 }, { u"FLAG"_s, ftInteger, 0 } } } },
                              { u"MA001"_s } };
    Server()
    {
        main.DetailKeyFields.insert(u"DETAIL"_s, { u"MB001"_s });
        // Stored rows start with flags 3 and 999 and no details; 999 is the value whose next edit
        // wraps to 0.
        main.Rows = { { OleVariant("O1"), OleVariant(3), OleVariant::null() },
                      { OleVariant("O2"), OleVariant(999), OleVariant::null() } };
    }
    // Any provider name resolves to the one in-memory provider.
    IAppServerProvider *GetProvider(const QString &) override { return &main; }
    // "code=flag" of every stored row, details after their master.
    QStringList flags() const
    {
        QStringList result;
        for (const auto &row : main.Rows) {
            result << row.at(0).toString() + u'=' + row.at(1).toString();
            // Only rows holding a detail array get indented detail lines.
            if (row.at(2).isArray()) {
                for (const OleVariant &d : row.at(2).toList())
                    result << u"  "_s + d.element(0).toString() + u'=' + d.element(1).toString();
            }
        }
        return result;
    }
};

struct KnlRadical : ::testing::Test
{
    // Declared before cds so that the dataset, which holds a pointer to it, is destroyed first.
    Server server;
    TClientDataSet cds;
    TDataSet *detail = nullptr;
    zt::TempDir dir;
    zt::ScopedRegistry registry;
    void SetUp() override
    {
        registry.setOrvane(u"ClientPath"_s, dir.path());
        cds.SetRemoteServer(&server);
        cds.SetProviderName(u"pvdMain"_s);
        cds.Open();
        // DETAIL is a dataset field, so its nested dataset holds the detail rows of the current
        // master.
        detail = qobject_cast<TDataSetField *>(cds.FieldByName(u"DETAIL"_s))->NestedDataSet();
    }
    // What the root data module's audit stamp does before a post.
    static void stamp(TDataSet *ds)
    {
        TField *flag = ds->FieldByName(u"FLAG"_s);
        // A null flag counts as 0. A negative flag means the record was already stamped, so a
        // second post keeps it.
        const int value = flag->IsNull() ? 0 : flag->AsInteger();
        if (value < 0)
            return;
        // Inserts get -1, and edits get the negated next count; for example, 3 becomes -4.
        SetFieldText(flag, QString::number(ds->State() == dsInsert ? -1 : EditedRecordFlag(value)),
                     false);
    }
};

TEST(RecordFlag, AnEditCountsOnWithinAThousand)
{
    // Each edit maps n to -(n+1), except 999, which would reach -1000 and wraps to 0 instead.
    const std::pair<int, int> cases[]
        = { { 0, -1 }, { 3, -4 }, { 5, -6 }, { 998, -999 }, { 999, 0 } };
    for (const auto &[flag, edited] : cases)
        EXPECT_EQ(EditedRecordFlag(flag), edited) << flag;
}

TEST_F(KnlRadical, ANewMasterAndItsNewDetailsAreSentWithFlagOne)
{
    int posts = 0;
    cds.BeforePost = [&](TDataSet *ds) {
        ++posts;
        stamp(ds);
    };
    detail->BeforePost = [&](TDataSet *ds) {
        ++posts;
        stamp(ds);
    };
    // Kept to check that ApplyDataSet leaves the same BeforePost handler in place.
    const Method handler = cds.getBeforePost();
    cds.Append();
    cds.FieldByName(u"MA001"_s)->SetAsString(u"O3"_s);
    for (const QString &code : { u"D1"_s, u"D2"_s }) {
        detail->Append();
        detail->FieldByName(u"MB001"_s)->SetAsString(code);
        detail->Post();
    }
    // Two explicit detail posts plus one post of the new master, which is stamped -1 as an insert.
    ASSERT_EQ(posts, 3);
    EXPECT_EQ(cds.FieldByName(u"FLAG"_s)->AsInteger(), -1);

    EXPECT_TRUE(ApplyDataSet(&cds));
    EXPECT_EQ(posts, 3); // normalising runs no handler
    EXPECT_EQ(cds.getBeforePost(), handler);
    EXPECT_FALSE(cds.ControlsDisabled() || detail->ControlsDisabled());
    // Negative stamps are sent negated: -1 becomes 1 for the master and both details, while
    // untouched rows keep 3 and 999.
    EXPECT_EQ(server.flags(),
              (QStringList { u"O1=3"_s, u"O2=999"_s, u"O3=1"_s, u"  D1=1"_s, u"  D2=1"_s }));
    EXPECT_EQ(cds.ChangeCount(), 0);
    // After a successful apply nothing is pending, and the local row shows the sent value too.
    EXPECT_EQ(cds.FieldByName(u"FLAG"_s)->AsInteger(), 1);
}

TEST_F(KnlRadical, EditedFlagsAreSentCountedOn)
{
    cds.BeforePost = [](TDataSet *ds) { stamp(ds); };
    cds.FieldByName(u"FLAG"_s)->SetReadOnly(true); // shown as an audit field
    cds.Edit();
    // Setting MA001 to its own value still leaves the record in edit state.
    cds.FieldByName(u"MA001"_s)->SetAsString(u"O1"_s);
    // A record in edit state is posted (stamped -4) and applied as 4.
    EXPECT_TRUE(ApplyDataSet(&cds));
    // O2 holds 999, so this post stamps it 0, the wrapped count.
    cds.Next();
    cds.Edit();
    cds.Post();
    EXPECT_EQ(cds.FieldByName(u"FLAG"_s)->AsInteger(), 0);
    // A flag of 0 is not negative, so normalising leaves it as it is.
    EXPECT_TRUE(NormaliseFlags(&cds, true));
    EXPECT_EQ(cds.FieldByName(u"FLAG"_s)->AsInteger(), 0);
    EXPECT_TRUE(ApplyDataSet(&cds));
    // O1 went out as 4 from its -4 stamp; O2 went out as 0, unchanged.
    EXPECT_EQ(server.flags(), (QStringList { u"O1=4"_s, u"O2=0"_s }));
    // Applying keeps the read-only setting of the audit field.
    EXPECT_TRUE(cds.FieldByName(u"FLAG"_s)->ReadOnly());
}

TEST_F(KnlRadical, ApplyDataSetAnswersFalseForRefusalsAndLogsFailures)
{
    server.main.Rows[0][1] = OleVariant(7); // someone else saved O1 meanwhile
    cds.Edit();
    cds.FieldByName(u"FLAG"_s)->SetAsInteger(-4);
    // The provider's row no longer matches what the client read, so the apply answers false with
    // the change still pending.
    EXPECT_FALSE(ApplyDataSet(&cds));
    EXPECT_EQ(cds.ChangeCount(), 1);

    cds.SetProviderName(u"pvdGone"_s);
    struct NoServer : IRemoteServer
    {
        IAppServerProvider *GetProvider(const QString &) override { return nullptr; }
    } none;
    cds.SetRemoteServer(&none);
    // A missing provider is a failure rather than a refusal: the apply throws, keeps the change,
    // and writes one alert log under ClientPath.
    EXPECT_THROW(ApplyDataSet(&cds), EDatabaseError);
    EXPECT_EQ(cds.ChangeCount(), 1);
    const QStringList logs = QDir(dir.filePath(u"Log"_s)).entryList(QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    EXPECT_TRUE(logs.first().startsWith(u"Alert_Class knlRadical-311_"_s))
        << logs.first().toStdString();
}

TEST(FillNullFields, StringsGetEmptyTextAndNumbersZero)
{
    TDataSet ds;
    ds.FieldDefs()
        = { { u"NAME"_s, ftString, 10 }, { u"QTY"_s, ftSmallint, 0 }, { u"PRICE"_s, ftFloat, 0 },
            { u"DAY"_s, ftDate, 0 },     { u"KEPT"_s, ftString, 10 }, { u"RO"_s, ftInteger, 0 } };
    ds.Open();
    ds.Append();
    ds.FieldByName(u"KEPT"_s)->SetAsString(u"k"_s);
    ds.FieldByName(u"RO"_s)->SetReadOnly(true);
    int validations = 0;
    TField *qty = ds.FieldByName(u"QTY"_s);
    // Counts OnValidate calls to show that filling bypasses validation yet leaves the handler
    // assigned.
    qty->OnValidate = [&](TField *) { ++validations; };
    FillNullFields(&ds);
    EXPECT_EQ(validations, 0);
    EXPECT_TRUE(qty->OnValidate.isAssigned());
    // Strings become empty but not null, numbers become 0 and dates stay null; a value already set
    // is kept, and the read-only RO field is filled and stays read-only.
    EXPECT_FALSE(ds.FieldByName(u"NAME"_s)->IsNull());
    EXPECT_EQ(ds.FieldByName(u"NAME"_s)->AsString(), u""_s);
    EXPECT_EQ(qty->Value(), OleVariant(0));
    EXPECT_EQ(ds.FieldByName(u"PRICE"_s)->AsFloat(), 0.0);
    EXPECT_FALSE(ds.FieldByName(u"PRICE"_s)->IsNull());
    EXPECT_TRUE(ds.FieldByName(u"DAY"_s)->IsNull());
    EXPECT_EQ(ds.FieldByName(u"KEPT"_s)->AsString(), u"k"_s);
    EXPECT_EQ(ds.FieldByName(u"RO"_s)->AsInteger(), 0);
    EXPECT_TRUE(ds.FieldByName(u"RO"_s)->ReadOnly());
}

TEST(TextRoutines, PercentTimeDayMonthAndYearMonth)
{
    // Spaces anywhere are ignored and the number is divided by 100, so "12 .5 %" gives 0.125; text
    // that is not a number gives 0.
    EXPECT_DOUBLE_EQ(TextToPercent(u"12.5%"_s), 0.125);
    EXPECT_DOUBLE_EQ(TextToPercent(u" 12.50%"_s), 0.125);
    EXPECT_DOUBLE_EQ(TextToPercent(u"12 .5 %"_s), 0.125);
    EXPECT_DOUBLE_EQ(TextToPercent(u"40%"_s), 0.4);
    EXPECT_EQ(TextToPercent(u"abc"_s), 0.0);
    EXPECT_EQ(TextToPercent(u"1x.5%"_s), 0.0);
    EXPECT_EQ(TextToPercent(u"   .  %"_s), 0.0);
    // Converts back to text with two decimals; null gives empty text.
    EXPECT_EQ(PercentToText(OleVariant(0.125)), u"12.50%"_s);
    EXPECT_EQ(PercentToText(OleVariant::null()), u""_s);

    // Each side of the colon is trimmed and padded to two digits; a non-numeric side counts as 00.
    EXPECT_EQ(TextToTime(u"09:05"_s), u"0905"_s);
    EXPECT_EQ(TextToTime(u"  :  "_s), u""_s);
    EXPECT_EQ(TextToTime(u" 9: 5"_s), u"0905"_s);
    EXPECT_EQ(TextToTime(u"ab:30"_s), u"0030"_s);
    EXPECT_EQ(TimeToText(u"0905"_s), u"09:05"_s);
    EXPECT_EQ(TimeToText(u""_s), u""_s);
    const std::pair<const char *, bool> times[]
        = { { "0905", true }, { "2359", true },  { "2510", false }, { "1260", false },
            { "905", false }, { "09a5", false }, { "", true } };
    // With the range check on, the text must be exactly four digits, with hours below 24 and
    // minutes below 60; empty text counts as valid.
    for (const auto &[value, valid] : times)
        EXPECT_EQ(IsValidTimeText(QString::fromLatin1(value), true), valid) << value;
    // Without the range check only the form is tested, and TextToTime itself never checks the
    // range.
    EXPECT_TRUE(IsValidTimeText(u"2510"_s, false));
    EXPECT_EQ(TextToTime(u"25:10"_s), u"2510"_s);

    EXPECT_EQ(TextToDay(u" 5"_s), u"05"_s);
    EXPECT_EQ(TextToMonth(u"12"_s), u"12"_s);
    EXPECT_EQ(TextToMonth(u"  "_s), u""_s);
    // Day text that is not a number throws rather than giving empty text.
    EXPECT_THROW(TextToDay(u"x"_s), EConvertError);

    struct Case
    {
        const char *text;
        int style;
        const char *result;
    } ym[] = {
        { "2026/03", 1, "202603" },
        { "2026/3", 1, "202603" },
        { "03/2026", 2, "202603" },
        { "3/2026", 3, "202603" },
        { "115/03", 4, "202603" },
        { "115/03", 5, "202603" },
        { "    /  ", 1, "" },
        { "2026/0", 1, "" },
        { "0/03", 1, "" },
        { "ab/03", 4, "" },
        { "", 1, "" },
    };
    // Styles 1-3 place year and month in different orders, with the month padded. Styles 4 and 5
    // read a year counted so that 115 is 2026, that is, plus 1911. A zero year or month, or blank
    // text, gives empty text.
    for (const Case &c : ym)
        EXPECT_EQ(TextToYearMonth(QString::fromLatin1(c.text), c.style, u"/"_s),
                  QString::fromLatin1(c.result))
            << c.text << " style " << c.style;
}

TEST(ShowFileProperties, OpensTheFolderWithoutAShell)
{
    zt::TempDir dir;
    const QString file = dir.writeFile(u"a b; $(rm x).txt"_s, "x");
    // The folder is passed to xdg-open as a separate argument, so spaces, ';' and '$(...)' in the
    // file name are never parsed by a shell.
    EXPECT_EQ(FilePropertiesCommand(file), (QStringList { u"xdg-open"_s, dir.path() }));
    // A missing file or an empty path opens nothing and answers false.
    EXPECT_FALSE(ShowFileProperties(dir.filePath(u"missing.txt"_s)));
    EXPECT_FALSE(ShowFileProperties(QString()));
}

} // namespace
