/*
 * Tests the data module TdmRadical: edit masks and display formats by date style, and text
 * handlers that turn typed dates, times, durations, percentages and codes into stored values and
 * back. It also covers validators that show a message and raise EAbort, audit stamping of new and
 * edited records, key checks and key where clauses, and connecting to an in-process application
 * server. RadicalTest gives the module a TBrokers whose host, validator and lookup objects are one
 * FakeService, so every request can be inspected. ConnectTest runs the server library against a
 * SQLite database.
 */
#include "kernel/release.h"
#include "memoryprovider.h"
#include "platform/data/clientdataset.h"
#include "platform/data/wwclientdataset.h"
#include "platform/remote/automation.h"
#include "platform/remote/socketconnection.h"
#include "platform/remote/wirechannel.h"
#include "platform/widgets/dialogs.h"
#include "root/brokers.h"
#include "root/kvform.h"
#include "root/radicalcd.h"
#include "testenv.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zami;
using namespace plat;
using namespace Qt::StringLiterals;

namespace {

class TdmRadicalSample : public TdmRadical
{
public:
    using TdmRadical::TdmRadical;
    // ConnectTest relies on this to report a local server once MIDAS points at 127.0.0.1.
    bool IsLocalServer() override { return MIDAS->Address() == u"127.0.0.1"; }
};

// A service object of the host: members answer what the test sets and
// record what they were asked.
class FakeService : public AutomationBase
{
public:
    FakeService()
        : AutomationBase(u"Test.Service"_s)
    {
        // Joins its two arguments with a slash and appends %s, so a dialog reads like "E/000002
        // <label>" and tests can find the code in its text.
        addMethod(u"GetMessage"_s, 2, [](QList<OleVariant> &a) {
            return OleVariant(a[0].toString() + u'/' + a[1].toString() + u" %s"_s);
        });
        // Records the fourth argument, the list of key values passed by reference, and answers
        // with found.
        addMethod(u"CheckValue"_s, 5, [this](QList<OleVariant> &a) {
            checked << a[3].deref().toList();
            return OleVariant(found);
        });
        addMethod(u"F2GetData"_s, 1, [this](QList<OleVariant> &a) {
            // The request carries the host object, which may be this very
            // service: keeping it would keep the service alive for ever.
            QList<OleVariant> request = a[0].deref().toList();
            for (OleVariant &item : request) {
                if (item.isObject())
                    item = OleVariant();
            }
            lookups << request;
            return lookupAnswer;
        });
        addProperty(
            u"ProductID"_s, [] { return OleVariant(3); }, [](const OleVariant &) {});
        addProperty(
            u"BaseLimited"_s, [] { return OleVariant(QString()); }, [](const OleVariant &) {});
    }
    bool found = false;
    QList<QList<OleVariant>> checked;
    OleVariant lookupAnswer;
    QList<QList<OleVariant>> lookups;
};

// Answers the next modal dialog: OK by its default button, any other
// result by closing it. Its texts go to `text`.
void answerNextDialog(int result, QString *text = nullptr)
{
    // Queued with a zero timer so it runs inside the modal loop that the next call opens. The last
    // visible application-modal top-level widget is taken as the dialog.
    QTimer::singleShot(0, [result, text] {
        QWidget *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->windowModality() == Qt::ApplicationModal)
                dialog = w;
        }
        ASSERT_NE(dialog, nullptr);
        if (text) {
            for (QLabel *label : dialog->findChildren<QLabel *>())
                *text += label->text() + u'\n';
        }
        // Return presses the dialog's default button; any other result closes the window instead.
        if (result == mrOk) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(dialog, &press);
        } else {
            dialog->close();
        }
    });
}

struct RadicalTest : ::testing::Test
{
    zt::TempDir dir;
    zt::ScopedRegistry registry;
    std::unique_ptr<TdmRadicalSample> dm;
    TBrokers brokers { nullptr };
    std::shared_ptr<FakeService> service = std::make_shared<FakeService>();
    TClientDataSet cds;

    void SetUp() override
    {
        registry.setOrvane(u"ClientPath"_s, dir.path());
        dm.reset(plat::Create<TdmRadicalSample>());
        dm->Brokers = &brokers;
        brokers.UserID = u"LIN"_s;
        brokers.CompanyID = u"DEMO"_s;
        brokers.UserGroup = u"SALES"_s;
        brokers.DBName = u"DEMO"_s;
        // Host, validator and lookup share the one FakeService, so every request lands in its
        // lists.
        brokers.HostObject = OleVariant(std::shared_ptr<AutomationObject>(service));
        brokers.Validator = brokers.HostObject;
        brokers.LookupObject = brokers.HostObject;
        // A fixed today keeps the audit dates predictable.
        dm->Today = u"20260315"_s;
        // Holds the audit columns along with plain string, number and date fields used by the
        // handler tests.
        cds.FieldDefs() = { { u"COMPANY"_s, ftString, 10 },   { u"CREATOR"_s, ftString, 10 },
                            { u"USR_GROUP"_s, ftString, 10 }, { u"CREATE_DATE"_s, ftString, 17 },
                            { u"MODIFIER"_s, ftString, 10 },  { u"MODI_DATE"_s, ftString, 17 },
                            { u"FLAG"_s, ftInteger, 0 },      { u"MA001"_s, ftString, 6 },
                            { u"MA002"_s, ftString, 20 },     { u"QTY"_s, ftInteger, 0 },
                            { u"RATE"_s, ftFloat, 0 },        { u"ON_DAY"_s, ftDate, 0 } };
    }

    TField *field(const char *name) { return cds.FieldByName(QLatin1String(name)); }
    // An open dataset with one record being edited.
    void editOne()
    {
        // Append then Post stores one record, and Edit puts it in the edit state that
        // CheckKeyExists and BuildKeyWhere work on.
        cds.Open();
        cds.Append();
        cds.Post();
        cds.Edit();
    }
};

} // namespace

TEST_F(RadicalTest, TheResourceDesignsTheConnectionsAndTheSchemeDataSet)
{
    ASSERT_NE(dm->MIDAS, nullptr);
    ASSERT_NE(dm->SOB, nullptr);
    ASSERT_NE(dm->cdsSaveCondition, nullptr);
    EXPECT_FALSE(dm->MIDAS->SupportCallbacks());
    EXPECT_EQ(dm->cdsSaveCondition->ProviderName(), u"pvdConSave"_s);
    EXPECT_EQ(dm->cdsSaveCondition->RemoteServerComponent(), dm->MIDAS);
    EXPECT_EQ(dm->cdsSaveCondition->IndexName(), u"Index1"_s);
    ASSERT_EQ(dm->cdsSaveCondition->IndexDefList().size(), 1);
    EXPECT_EQ(dm->cdsSaveCondition->IndexDefList().at(0).Fields, u"NCONDITION;CREATOR;PROGRAMME"_s);
    // The resource creates MIDAS, SOB and the scheme dataset indexed on
    // NCONDITION;CREATOR;PROGRAMME. Release 7 has no lookup connection, yet ConnectLookupServer
    // still returns true.
    EXPECT_TRUE(dm->ConnectFlag);
    if (isRelease7()) {
        EXPECT_EQ(dm->scLookUpData, nullptr);
        EXPECT_TRUE(dm->ConnectLookupServer());
    } else {
        ASSERT_NE(dm->scLookUpData, nullptr);
        EXPECT_EQ(dm->scLookUpData->ServerName(), u"PellorS.Class1"_s);
        EXPECT_EQ(dm->scLookUpData->Address(), u"127.0.0.1"_s);
        EXPECT_FALSE(dm->scLookUpData->SupportCallbacks());
    }
}

TEST_F(RadicalTest, EditMasksFollowTheDateStyle)
{
    struct Case
    {
        int style;
        const char *date, *ym, *year;
    };
    // Style 1 puts the year first with four digits, 2 and 3 put it last, 4 uses two-digit years
    // and 5 three-digit ones.
    const Case cases[] = {
        { 1, "9999/99/99;1; ", "9999/99;1; ", "9999;1; " },
        { 2, "99/99/9999;1; ", "99/9999;1; ", "9999;1; " },
        { 3, "99/99/9999;1; ", "99/9999;1; ", "9999;1; " },
        { 4, "99/99/99;1; ", "99/99;1; ", "99;1; " },
        { 5, "999/99/99;1; ", "999/99;1; ", "999;1; " },
    };
    for (const Case &c : cases) {
        dm->DateStyle = c.style;
        QString date, ym, year;
        dm->DateFieldEditMask(date);
        dm->YMFieldEditMask(ym);
        dm->YearFieldEditMask(year);
        EXPECT_EQ(date, QLatin1String(c.date)) << c.style;
        EXPECT_EQ(ym, QLatin1String(c.ym)) << c.style;
        EXPECT_EQ(year, QLatin1String(c.year)) << c.style;
    }
    // Only the month-day mask takes the new separator; the time and duration masks keep colons.
    dm->DateSeparator = u"-"_s;
    QString mask;
    dm->MDFieldEditMask(mask);
    EXPECT_EQ(mask, u"99-99;1; "_s);
    dm->TimeFieldEditMask(mask);
    EXPECT_EQ(mask, u"99:99;1; "_s);
    dm->SecondFieldEditMask(mask);
    EXPECT_EQ(mask, u"9999:99:99;1; "_s);
    dm->PercentFieldEditMask(mask);
    EXPECT_EQ(mask, u"###.##%;1; "_s);
    dm->MonthFieldEditMask(mask);
    EXPECT_EQ(mask, u"99;1; "_s);
}

TEST_F(RadicalTest, NumberFormatsByDecimals)
{
    // Zero decimals gives an optional seven-digit fraction, 14 is cut to 11 zeros, and a negative
    // count leaves the format untouched.
    const std::pair<int, const char *> cases[] = {
        { 0, "#,##0.#######" }, { 2, "#,##0.00" }, { 14, "#,##0.00000000000" }, { -1, "kept" }
    };
    for (const auto &[decimals, expected] : cases) {
        QString format = u"kept"_s;
        dm->NumberFieldDisplayFormat(decimals, format);
        EXPECT_EQ(format, QLatin1String(expected)) << decimals;
    }
    QString edit;
    dm->NumberFieldEditFormat(edit);
    EXPECT_EQ(edit, u"##0.#######"_s);
}

TEST_F(RadicalTest, YearMonthShownAndReadByStyle)
{
    cds.Open();
    cds.Append();
    TField *f = field("MA001");
    struct Case
    {
        int style;
        const char *stored, *shown, *typed, *storedBack;
    };
    // Stored values are yyyymm in every style, and a one-digit typed month is padded. Styles 4 and
    // 5 count years since 1911, so 2026 shows as 115. A stored value not six long shows nothing,
    // and month 0 stores nothing. Style 0 shows and stores nothing at all.
    const Case cases[] = {
        { 1, "202603", "2026/03", "2026/3", "202603" },
        { 2, "202603", "03/2026", "3/2026", "202603" },
        { 3, "202603", "03/2026", "03/2026", "202603" },
        { 4, "202603", "115/03", "115/03", "202603" },
        { 5, "202603", "115/03", "115/3", "202603" },
        { 1, "", "", " / ", "" },
        { 1, "2026", "", "2026/0", "" },
        { 0, "202603", "", "", "" },
    };
    for (const Case &c : cases) {
        dm->DateStyle = c.style;
        f->SetAsString(QLatin1String(c.stored));
        QString shown = u"x"_s;
        dm->YMFieldGetText(f, shown, true);
        EXPECT_EQ(shown, QLatin1String(c.shown)) << c.style << c.stored;
        dm->YMFieldSetText(f, QLatin1String(c.typed));
        EXPECT_EQ(f->AsString(), QLatin1String(c.storedBack)) << c.style << c.typed;
    }
    // Style 4 writes the years since 1911 with two digits at least.
    dm->DateStyle = 4;
    f->SetAsString(u"199902"_s);
    QString shown;
    dm->YMFieldGetText(f, shown, true);
    // 1999 − 1911 = 88.
    EXPECT_EQ(shown, u"88/02"_s);
}

TEST_F(RadicalTest, YearMonthValidation)
{
    cds.Open();
    cds.Append();
    TField *f = field("MA001");
    const bool r7 = isRelease7();
    struct Case
    {
        const char *value;
        const char *r9Code; // "" accepted
        const char *r7Code;
    };
    // Each value is expected to fail with the code given for the running release, or to pass where
    // the code is empty: a five-character value, an early year, and months 13 and 00.
    const Case cases[] = {
        { "20082", "200820", "100002" },
        { "175212", "200820", "" },
        { "202613", "100002", "100002" },
        { "202600", "100002", "100002" },
        { "202612", "", "" },
        { "", "", "" },
    };
    for (const Case &c : cases) {
        f->SetAsString(QLatin1String(c.value));
        const QString expected = QLatin1String(r7 ? c.r7Code : c.r9Code);
        if (expected.isEmpty()) {
            EXPECT_NO_THROW(dm->YMFieldValidate(f)) << c.value;
            continue;
        }
        QString text;
        answerNextDialog(mrOk, &text);
        EXPECT_THROW(dm->YMFieldValidate(f), EAbort) << c.value;
        // The dialog text holds E/ and the code, as FakeService's GetMessage formats it.
        EXPECT_TRUE(text.contains(u"E/"_s + expected)) << c.value << text.toStdString();
    }
    // Outside edit and insert nothing is checked.
    cds.Cancel();
    cds.Append();
    f->SetAsString(u"1"_s);
    // After Post the dataset browses, so even a one-character value passes.
    cds.Post();
    EXPECT_NO_THROW(dm->YMFieldValidate(f));
}

TEST_F(RadicalTest, TimesAndDurations)
{
    cds.Open();
    cds.Append();
    TField *t = field("MA001");
    const std::pair<const char *, const char *> typed[]
        = { { "09:05", "0905" }, { "  :  ", "" }, { "9:5", "0905" }, { "23:59", "2359" } };
    for (const auto &[in, stored] : typed) {
        dm->TimeFieldSetText(t, QLatin1String(in));
        EXPECT_EQ(t->AsString(), QLatin1String(stored)) << in;
    }
    t->SetAsString(u"0905"_s);
    QString shown;
    dm->TimeFieldGetText(t, shown, true);
    EXPECT_EQ(shown, u"09:05"_s);
    EXPECT_NO_THROW(dm->TimeFieldValidate(t));
    // Hour 25, minute 60 and a three-character value are each refused.
    for (const char *bad : { "2510", "0960", "930" }) {
        t->SetAsString(QLatin1String(bad));
        answerNextDialog(mrOk);
        EXPECT_THROW(dm->TimeFieldValidate(t), EAbort) << bad;
    }

    TField *s = field("QTY");
    // Durations are stored as seconds: 0001:02:03 is 1 × 3600 + 2 × 60 + 3 = 3723.
    const std::pair<const char *, qint64> durations[] = {
        { "0", 0 },          { "0001:02:03", 3723 },
        { "1:2:3", 3723 },   { "9999:59:59", 9999LL * 3600 + 59 * 60 + 59 },
        { "    :  :  ", 0 },
    };
    for (const auto &[in, seconds] : durations) {
        s->SetAsInteger(-1);
        dm->SecondFldSetText(s, QLatin1String(in));
        EXPECT_EQ(s->AsLargeInt(), seconds) << in;
    }
    s->SetAsInteger(3723);
    dm->SecondFldGetText(s, shown, true);
    EXPECT_EQ(shown, u"0001:02:03"_s);
    // Minutes and seconds stay within 0..59, hours within four digits.
    for (const char *bad : { "0001:60:00", "0001:00:60", "10000:00:00", "00a1:00:00" }) {
        // Preset to 7 so each refused text can be shown to leave the stored value unchanged.
        s->SetAsInteger(7);
        answerNextDialog(mrOk);
        EXPECT_THROW(dm->SecondFldSetText(s, QLatin1String(bad)), EAbort) << bad;
        EXPECT_EQ(s->AsInteger(), 7) << bad;
    }
}

TEST_F(RadicalTest, PercentagesMonthsDaysAndMonthDays)
{
    cds.Open();
    cds.Append();
    TField *rate = field("RATE");
    // Stored as a fraction, 12.5% becomes 0.125 and shows with two decimals; text that is not a
    // number stores 0.
    dm->PercentFieldSetText(rate, u"12.5%"_s);
    EXPECT_DOUBLE_EQ(rate->AsFloat(), 0.125);
    QString shown;
    dm->PercentFieldGetText(rate, shown, true);
    EXPECT_EQ(shown, u"12.50%"_s);
    dm->PercentFieldSetText(rate, u"abc"_s);
    EXPECT_DOUBLE_EQ(rate->AsFloat(), 0);

    TField *f = field("MA001");
    // Months are zero-padded; 13 and 00 are refused, and so is day 32, while day 31 passes.
    dm->MonthFieldSetText(f, u"3"_s);
    EXPECT_EQ(f->AsString(), u"03"_s);
    EXPECT_NO_THROW(dm->MonthFieldValidate(f));
    dm->DayFieldSetText(f, u" "_s);
    EXPECT_EQ(f->AsString(), QString());
    for (const char *month : { "13", "00" }) {
        f->SetAsString(QLatin1String(month));
        answerNextDialog(mrOk);
        EXPECT_THROW(dm->MonthFieldValidate(f), EAbort) << month;
    }
    f->SetAsString(u"32"_s);
    answerNextDialog(mrOk);
    EXPECT_THROW(dm->DayFieldValidate(f), EAbort);
    f->SetAsString(u"31"_s);
    EXPECT_NO_THROW(dm->DayFieldValidate(f));

    // Month and day: style 3 puts the day first.
    struct Case
    {
        int style;
        const char *typed, *stored, *shown;
    };
    // Stored as mmdd in every style; style 3 reads and shows the day first, so "9/3" stores 0309.
    const Case cases[] = {
        { 1, "3/9", "0309", "03/09" },
        { 3, "9/3", "0309", "09/03" },
        { 1, "  /  ", "", "" },
    };
    for (const Case &c : cases) {
        dm->DateStyle = c.style;
        dm->MDFieldSetText(f, QLatin1String(c.typed));
        EXPECT_EQ(f->AsString(), QLatin1String(c.stored)) << c.typed;
        dm->MDFieldGetText(f, shown, true);
        EXPECT_EQ(shown, QLatin1String(c.shown)) << c.typed;
    }
    // 0230 is refused because February never has 30 days.
    f->SetAsString(u"0230"_s);
    answerNextDialog(mrOk);
    EXPECT_THROW(dm->MDFieldValidate(f), EAbort);
    f->SetAsString(u"1231"_s);
    EXPECT_NO_THROW(dm->MDFieldValidate(f));
}

TEST_F(RadicalTest, DatesInTextAndDateFields)
{
    cds.Open();
    cds.Append();
    TField *text = field("MA002");
    TField *day = field("ON_DAY");
    dm->DateStyle = 2;
    // A string field stores yyyymmdd. A date field stores a real date, and an impossible one such
    // as 13/45 leaves it null and shown as empty.
    dm->DateFieldSetText(text, u"03/15/2026"_s);
    EXPECT_EQ(text->AsString(), u"20260315"_s);
    QString shown;
    dm->DateFieldGetText(text, shown, true);
    EXPECT_EQ(shown, u"03/15/2026"_s);
    dm->DateFieldSetText(text, u""_s);
    EXPECT_EQ(text->AsString(), QString());
    dm->DateFieldSetText(day, u"03/15/2026"_s);
    EXPECT_EQ(day->AsDateTime().date(), QDate(2026, 3, 15));
    dm->DateFieldSetText(day, u"13/45/2026"_s);
    EXPECT_TRUE(day->IsNull());
    dm->DateFieldGetText(day, shown, true);
    EXPECT_EQ(shown, QString());

    // 20260230 is refused because February 2026 has 28 days.
    text->SetAsString(u"20260230"_s);
    answerNextDialog(mrOk);
    EXPECT_THROW(dm->DateFieldValidate(text), EAbort);
    text->SetAsString(u"20260228"_s);
    EXPECT_NO_THROW(dm->DateFieldValidate(text));

    dm->DateStyle = 1;
    text->SetAsString(u"20260315"_s);
    // A plain eight-character date shows with a zero time down to milliseconds.
    dm->DateTimeFieldGetText(text, shown, true);
    EXPECT_EQ(shown, u"2026/03/15 00:00:00:000"_s);
}

TEST_F(RadicalTest, ANewRecordGetsTheAuditStampOnce)
{
    cds.Open();
    // SetAuditFields is hooked into BeforePost, so every Post stamps the record.
    cds.BeforePost = [this](TDataSet *ds) { dm->SetAuditFields(ds); };
    field("FLAG")->SetReadOnly(true);
    cds.Append();
    field("MA001")->SetAsString(u"01"_s);
    cds.Post();
    // A new record gets FLAG −1, the user, company, group and today, even though FLAG is
    // read-only, and FLAG stays read-only afterwards.
    EXPECT_EQ(field("FLAG")->AsInteger(), -1);
    EXPECT_EQ(field("CREATOR")->AsString(), u"LIN"_s);
    EXPECT_EQ(field("COMPANY")->AsString(), u"DEMO"_s);
    EXPECT_EQ(field("USR_GROUP")->AsString(), u"SALES"_s);
    EXPECT_EQ(field("CREATE_DATE")->AsString(), u"20260315"_s);
    EXPECT_TRUE(field("FLAG")->ReadOnly());
    // Posting again before the apply: still stamped, nothing changes.
    cds.Edit();
    field("MA002")->SetAsString(u"名称"_s);
    cds.Post();
    EXPECT_EQ(field("FLAG")->AsInteger(), -1);
    EXPECT_TRUE(field("MODIFIER")->IsNull() || field("MODIFIER")->AsString().isEmpty());
    // A null dataset must be accepted without effect.
    dm->SetAuditFields(nullptr);
}

TEST_F(RadicalTest, EditedFlagsCountOnWhenApplied)
{
    zt::MemoryProvider provider { { { u"MA001"_s, ftString, 6 },
                                    { u"MODIFIER"_s, ftString, 10 },
                                    { u"MODI_DATE"_s, ftString, 17 },
                                    { u"FLAG"_s, ftInteger, 0 } },
                                  { u"MA001"_s } };
    // Row 01 carries FLAG 3 and row 02 carries 999.
    provider.Rows = { { OleVariant("01"), OleVariant(""), OleVariant(""), OleVariant(3) },
                      { OleVariant("02"), OleVariant(""), OleVariant(""), OleVariant(999) } };
    struct Server : IRemoteServer
    {
        IAppServerProvider *p;
        IAppServerProvider *GetProvider(const QString &) override { return p; }
    } server;
    server.p = &provider;
    TClientDataSet main;
    main.SetRemoteServer(&server);
    main.SetProviderName(u"pvdMain"_s);
    main.Open();
    main.BeforePost = [this](TDataSet *ds) { dm->SetAuditFields(ds); };
    TField *flag = main.FieldByName(u"FLAG"_s);

    main.Edit();
    main.Post();
    // Editing a stored record turns FLAG 3 into −(3 + 1) = −4 and stamps the modifier and date.
    EXPECT_EQ(flag->AsInteger(), -4);
    EXPECT_EQ(main.FieldByName(u"MODIFIER"_s)->AsString(), u"LIN"_s);
    EXPECT_EQ(main.FieldByName(u"MODI_DATE"_s)->AsString(), u"20260315"_s);
    // Posting again while the FLAG is negative changes nothing.
    main.Edit();
    main.FieldByName(u"MODIFIER"_s)->SetAsString(u"KEPT"_s);
    main.Post();
    EXPECT_EQ(flag->AsInteger(), -4);
    EXPECT_EQ(main.FieldByName(u"MODIFIER"_s)->AsString(), u"KEPT"_s);
    EXPECT_TRUE(dm->ApplyDataSet(&main));
    // Applying stores the count back as positive 4.
    EXPECT_EQ(provider.Rows.at(0).at(3).toInt(), 4);

    main.Next();
    main.Edit();
    main.Post();
    // At 999 the count wraps: the next edit gives 0 instead of −1000, and applying keeps 0.
    EXPECT_EQ(flag->AsInteger(), 0);
    EXPECT_TRUE(dm->ApplyDataSet(&main));
    EXPECT_EQ(flag->AsInteger(), 0);
    EXPECT_EQ(provider.Rows.at(1).at(3).toInt(), 0);
}

TEST_F(RadicalTest, AnExistingKeyOfKindEIsRefusedWithItsLabel)
{
    editOne();
    TField *key = field("MA001");
    key->SetDisplayLabel(u"类别编号"_s);
    key->SetAsString(u"01"_s);
    field("MA002")->SetAsString(u"x'y"_s);

    // A free key passes and the validator sees the keys and one empty element.
    EXPECT_TRUE(dm->CheckKeyExists(key, u"CUSMA"_s, u"01"_s, u"MA001,MA002"_s, u"E"_s));
    ASSERT_EQ(service->checked.size(), 1);
    ASSERT_EQ(service->checked[0].size(), 3);
    EXPECT_EQ(service->checked[0][0].toString(), u"01"_s);
    EXPECT_EQ(service->checked[0][1].toString(), u"x'y"_s);
    EXPECT_TRUE(service->checked[0][2].isEmpty());

    service->found = true;
    QString text;
    answerNextDialog(mrOk, &text);
    // With found true, kind E shows the message with the field's display label and aborts. Without
    // a field list, only the field and the empty element are sent.
    EXPECT_THROW(dm->CheckKeyExists(key, u"CUSMA"_s, u"01"_s, QString(), u"E"_s), EAbort);
    EXPECT_TRUE(text.contains(u"E/000002 类别编号"_s)) << text.toStdString();
    EXPECT_EQ(service->checked.last().size(), 2); // the field itself, then the empty element

    // "W": OK goes on with false, Cancel abandons.
    answerNextDialog(mrOk);
    EXPECT_FALSE(dm->CheckKeyExists(key, u"CUSMA"_s, u"01"_s, QString(), u"W"_s));
    answerNextDialog(mrCancel);
    EXPECT_THROW(dm->CheckKeyExists(key, u"CUSMA"_s, u"01"_s, QString(), u"W"_s), EAbort);
    // Another kind shows nothing.
    EXPECT_FALSE(dm->CheckKeyExists(key, u"CUSMA"_s, u"01"_s, QString(), u"N"_s));

    // An empty key, or a dataset in browse state, is not asked about.
    const qsizetype asked = service->checked.size();
    key->SetAsString(QString());
    EXPECT_TRUE(dm->CheckKeyExists(key, u"CUSMA"_s, u"01"_s, QString(), u"E"_s));
    cds.Cancel();
    EXPECT_TRUE(dm->CheckKeyExists(key, u"CUSMA"_s, u"01"_s, QString(), u"E"_s));
    EXPECT_EQ(service->checked.size(), asked);
}

TEST_F(RadicalTest, KeyConditionsQuoteTexts)
{
    editOne();
    field("MA001")->SetAsString(u"O'Neil"_s);
    field("QTY")->SetAsInteger(5);
    struct Case
    {
        const char *keys, *targets, *table, *where;
    };
    // Text is quoted with doubled single quotes, numbers aren't. A prefixed key keeps its prefix,
    // and an empty table adds none. Targets rename only the keys that exist, so after NOPE is
    // skipped MA001 takes MB001, and QTY, having no target, keeps its name. A target with its own
    // prefix keeps it, and no keys give an empty clause.
    const Case cases[] = {
        { "MA001,QTY", "", "INVMB", "INVMB.MA001='O''Neil' and INVMB.QTY=5" },
        { "X.MA001", "", "", "X.MA001='O''Neil'" },
        { "X.MA001", "MA001", "", "MA001='O''Neil'" },
        { "NOPE,MA001,QTY", "MB001", "T", "T.MB001='O''Neil' and T.QTY=5" },
        { "MA001,QTY", "A.K1,K2", "T", "A.K1='O''Neil' and T.K2=5" },
        { "", "", "T", "" },
    };
    for (const Case &c : cases) {
        QString where = u"old"_s;
        dm->BuildKeyWhere(&cds, QLatin1String(c.keys), QLatin1String(c.targets),
                          QLatin1String(c.table), where);
        EXPECT_EQ(where, QLatin1String(c.where)) << c.keys;
    }
}

TEST_F(RadicalTest, AuditFieldsLabelsAndVisibility)
{
    cds.Open();
    // Audit names are matched regardless of case and surrounding blanks.
    for (const char *name : { "company", "FLAG", " Modi_Date " })
        EXPECT_TRUE(TdmRadical::IsAuditField(QLatin1String(name))) << name;
    EXPECT_FALSE(TdmRadical::IsAuditField(u"MA001"_s));
    dm->SetAuditLabels(&cds);
    // Only audit fields get labels, MA001 keeps its name, and the dataset's controls are enabled
    // again afterwards.
    EXPECT_EQ(field("COMPANY")->DisplayLabel(), u"公司编号"_s);
    EXPECT_EQ(field("USR_GROUP")->DisplayLabel(), u"组编号"_s);
    EXPECT_EQ(field("FLAG")->DisplayLabel(), u"标识"_s);
    EXPECT_EQ(field("MA001")->DisplayLabel(), u"MA001"_s);
    EXPECT_FALSE(cds.ControlsDisabled());
    cds.Append();
    field("MODI_DATE")->SetAsString(u"20260315093000000"_s);
    // The 17-character MODI_DATE shows as date and time down to milliseconds.
    EXPECT_EQ(field("MODI_DATE")->DisplayText(), u"2026/03/15 09:30:00:000"_s);

    // Hidden audit fields are made writable and shown ones read-only; other fields keep their
    // state.
    dm->ShowAuditFields(&cds, false);
    EXPECT_FALSE(field("CREATOR")->Visible());
    EXPECT_FALSE(field("CREATOR")->ReadOnly());
    EXPECT_TRUE(field("MA001")->Visible());
    dm->ShowAuditFields(&cds, true);
    EXPECT_TRUE(field("CREATOR")->Visible());
    EXPECT_TRUE(field("CREATOR")->ReadOnly());
    EXPECT_FALSE(field("MA001")->ReadOnly());

    field("MA001")->Clear();
    field("QTY")->Clear();
    // Null fields are filled: the string gets a value and the number becomes 0.
    dm->FillNullFields(&cds);
    EXPECT_FALSE(field("MA001")->IsNull());
    EXPECT_EQ(field("QTY")->AsInteger(), 0);
}

TEST_F(RadicalTest, CodesAreLookedUpByTheSystemSetting)
{
    cds.Open();
    cds.Append();
    TField *f = field("MA001");
    // A lookup answer of one row whose first column is the code stored in the field.
    const auto row = [](const char *code) {
        return OleVariant::arrayOf({ OleVariant::arrayOf({ QString::fromLatin1(code), u"x"_s }) });
    };

    // "1": stored as typed, nothing asked.
    brokers.SetSystemValue(u"SYS054"_s, u"1"_s);
    dm->CustomerFieldSetText(f, u"C9"_s);
    EXPECT_EQ(f->AsString(), u"C9"_s);
    EXPECT_TRUE(service->lookups.isEmpty());

    struct Case
    {
        const char *setting, *table, *no;
        std::function<void(const QString &)> run;
    };
    // Each case pairs a system setting with the table and number that the lookup request must
    // carry. The typed text goes first in the third element, and the tenth must be true.
    const Case cases[] = {
        { "SYS054=3", "COPMA", "61", [&](const QString &t) { dm->CustomerFieldSetText(f, t); } },
        { "SYS054=2", "COPMA", "62", [&](const QString &t) { dm->CustomerFieldSetText(f, t); } },
        { "SYS055=0", "PURMA", "71",
          [&](const QString &t) { dm->ProviderFieldSetText(f, t, u"71"_s); } },
        { "SYS055=2", "PURMA", "72",
          [&](const QString &t) { dm->ProviderFieldSetText(f, t, u"71"_s); } },
        { "SYS056=3", "ACTMA", "66", [&](const QString &t) { dm->CostFieldSetText(f, t); } },
        { "SYS056=2", "ACTMA", "67", [&](const QString &t) { dm->CostFieldSetText(f, t); } },
        { "SYS053=3", "INVMB", "63", [&](const QString &t) { dm->BarCodeFieldSetText(f, t); } },
        { "SYS053=2", "INVMB", "64", [&](const QString &t) { dm->BarCodeFieldSetText(f, t); } },
    };
    for (const Case &c : cases) {
        const QStringList setting = QString::fromLatin1(c.setting).split(u'=');
        brokers.SetSystemValue(setting[0], setting[1]);
        service->lookups.clear();
        service->lookupAnswer = row("K1");
        c.run(u"K"_s);
        ASSERT_EQ(service->lookups.size(), 1) << c.setting;
        const QList<OleVariant> &request = service->lookups[0];
        EXPECT_EQ(request.value(0).toString(), QLatin1String(c.table)) << c.setting;
        EXPECT_EQ(request.value(1).toString(), QLatin1String(c.no)) << c.setting;
        EXPECT_EQ(request.value(2).toList().value(0).toString(), u"K"_s) << c.setting;
        EXPECT_TRUE(request.value(9).toBool()) << c.setting;
        EXPECT_EQ(f->AsString(), u"K1"_s) << c.setting;
        // Without an answer the typed text stays.
        service->lookupAnswer = OleVariant();
        // Both an absent answer and an empty array keep the typed text.
        c.run(u"K2"_s);
        EXPECT_EQ(f->AsString(), u"K2"_s) << c.setting;
        service->lookupAnswer = OleVariant::arrayOf({});
        c.run(u"K3"_s);
        EXPECT_EQ(f->AsString(), u"K3"_s) << c.setting;
    }

    // Bar codes of kind "2" are looked up in INVMH first.
    cds.FieldDefs();
    TClientDataSet kinds;
    kinds.FieldDefs() = { { u"KIND"_s, ftString, 1 } };
    kinds.Open();
    kinds.Append();
    kinds.FieldByName(u"KIND"_s)->SetAsString(u"2"_s);
    // With a kind field holding "2", the bar code is looked up in INVMH under number 01, and the
    // answer's code is stored.
    dm->BarCodeKindField = kinds.FieldByName(u"KIND"_s);
    service->lookups.clear();
    service->lookupAnswer = row("A1001");
    dm->BarCodeFieldSetText(f, u"6901234567892"_s);
    EXPECT_EQ(f->AsString(), u"A1001"_s);
    ASSERT_EQ(service->lookups.size(), 1);
    EXPECT_EQ(service->lookups[0].value(0).toString(), u"INVMH"_s);
    EXPECT_EQ(service->lookups[0].value(1).toString(), u"01"_s);
    // Any other setting leaves the field alone; an empty text empties it.
    brokers.SetSystemValue(u"SYS053"_s, u"9"_s);
    kinds.FieldByName(u"KIND"_s)->SetAsString(u"1"_s);
    dm->BarCodeFieldSetText(f, u"X"_s);
    EXPECT_EQ(f->AsString(), u"A1001"_s);
    dm->BarCodeFieldSetText(f, QString());
    EXPECT_EQ(f->AsString(), QString());
}

TEST_F(RadicalTest, FieldTextsGetTheConversionHandlers)
{
    TwwClientDataSet *ds = dm->cdsSaveCondition;
    // Detached from its provider so the scheme dataset can open locally with just these fields.
    ds->SetRemoteServerComponent(nullptr);
    ds->SetProviderName(QString());
    ds->FieldDefs() = { { u"NCONDITION"_s, ftString, 20 },
                        { u"CREATOR"_s, ftString, 10 },
                        { u"PROGRAMME"_s, ftString, 20 },
                        { u"ActivePage"_s, ftInteger, 0 } };
    ds->Open();
    // String fields get get-text and set-text handlers and the integer ActivePage gets none; the
    // Chinese text round-trips unchanged.
    dm->PrepareFieldTexts();
    EXPECT_TRUE(ds->FieldByName(u"NCONDITION"_s)->OnGetText.isAssigned());
    EXPECT_TRUE(ds->FieldByName(u"NCONDITION"_s)->OnSetText.isAssigned());
    EXPECT_FALSE(ds->FieldByName(u"ActivePage"_s)->OnGetText.isAssigned());
    ds->Append();
    ds->FieldByName(u"NCONDITION"_s)->SetText(u"方案"_s);
    EXPECT_EQ(ds->FieldByName(u"NCONDITION"_s)->AsString(), u"方案"_s);
    EXPECT_EQ(ds->FieldByName(u"NCONDITION"_s)->DisplayText(), u"方案"_s);
    EXPECT_FALSE(ds->ControlsDisabled());
}

// ---- connecting to the in-process server ------------------------------------------

namespace {

// The plug-in's view of an installation whose application server runs in
// process: the module library registered by class name, its company
// database a SQLite file. The library reads its server settings once per
// process, so the whole suite shares one data folder.
struct ConnectTest : ::testing::Test
{
    // Shared by every test in the suite: created in SetUpTestSuite and deleted after the last
    // test.
    static inline zt::TempDir *serverDir = nullptr;
    zt::ScopedRegistry registry;
    zt::TempDir client;
    std::unique_ptr<TKVForm> window;
    TBrokers *brokers = nullptr; // owned by the window
    std::unique_ptr<TdmRadicalSample> dm;

    static void SetUpTestSuite()
    {
        serverDir = new zt::TempDir;
        // The main database is a SQLite file under the shared folder's Data path.
        serverDir->writeFile(u"OrvaneS.ini"_s,
                             "[DBE Setting]\nMainDBName=DEMO\nMainDBType=SQLITE\nMainServerName="
                                 + serverDir->filePath(u"Data"_s).toUtf8() + "\n");
    }
    static void TearDownTestSuite()
    {
        delete serverDir;
        serverDir = nullptr;
    }

    void SetUp() override
    {
        const QString library = zt::buildDir() + u"/server/OrvaneModules.so"_s;
        // Both class names point to the one server library, so each connection opens it in
        // process.
        for (const QString &progId : { u"Vemi11S.Class1"_s, u"PellorS.Class1"_s })
            registry.set(u"HKEY_CLASSES_ROOT"_s, progId, library);
        registry.setOrvane(u"ServerPath"_s, serverDir->path());
        registry.setOrvane(u"ClientPath"_s, client.path());
        // By default the server is local on port 211 and the interface is English (437); a test
        // may rewrite this before connecting.
        clientConfig("127.0.0.1", 211, 437);
        window.reset(plat::Create<TKVForm>());
        // The window owns the brokers, so TearDown resets dm before the window and the module
        // never outlives what its Brokers points to.
        brokers = new TBrokers(window.get());
        brokers->ProgramID = u"ZAMI04"_s;
        brokers->UserID = u"DS"_s;
        brokers->CompanyID = u"DEMO"_s;
        brokers->DBName = u"DEMO"_s;
        dm.reset(plat::Create<TdmRadicalSample>());
        dm->Brokers = brokers;
    }
    void TearDown() override
    {
        dm.reset();
        window.reset();
    }
    void clientConfig(const char *address, int port, int uiCodePage)
    {
        client.writeFile(u"OrvaneC.ini"_s,
                         "[Server Information]\nComputerName=" + QByteArray(address)
                             + "\nServerPort=" + QByteArray::number(port)
                             + "\n[CodePage]\nUICodePage=" + QByteArray::number(uiCodePage) + "\n");
    }
    // False too when the release has no lookup connection.
    bool lookupConnected() const { return dm->scLookUpData && dm->scLookUpData->Connected(); }
};

} // namespace

TEST_F(ConnectTest, LogsInLoadsTheServerDataAndClosesAgain)
{
    // Logging in loads server values such as M11_TABLE and MAX_RECORD into the brokers and opens
    // the scheme dataset.
    ASSERT_TRUE(dm->ConnectServer());
    EXPECT_TRUE(dm->IsLocalServer());
    EXPECT_TRUE(dm->AppServer.isObject());
    EXPECT_EQ(brokers->ServerValue(u"M11_TABLE"_s), u"CUSMA"_s);
    EXPECT_EQ(brokers->ServerValue(u"MAX_RECORD"_s), u"20"_s);
    // The server speaks the interface's language.
    EXPECT_EQ(dm->AppServer.toObject()->getProperty(u"Language"_s).toString(), u"ENG"_s);
    // Only release 9 keeps a lookup connection after login.
    EXPECT_EQ(lookupConnected(), isRelease9());
    EXPECT_TRUE(dm->cdsSaveCondition->Active());

    dm->LoadToday();
    // After a login, LoadToday reads the server's date, which matches the local date here.
    EXPECT_EQ(dm->Today, QDate::currentDate().toString(u"yyyyMMdd"_s));

    dm->CloseConnections();
    // CloseConnections closes both MIDAS and the lookup connection.
    EXPECT_FALSE(dm->MIDAS->Connected());
    EXPECT_FALSE(lookupConnected());
}

TEST_F(ConnectTest, ARefusedLoginLeavesNothingConnected)
{
    brokers->UserID = u"NOBODY"_s;
    brokers->ServerData = QStringList { u"M11_TABLE=OLD"_s };
    // A refused login clears the earlier server data, closes every connection, drops AppServer and
    // keeps the server's reason in LoginRefusal.
    EXPECT_FALSE(dm->ConnectServer());
    // The server's own reason reaches the window's message (in the server's
    // language here: no window chose one).
    EXPECT_TRUE(dm->LoginRefusal.contains(u"the user does not exist"_s))
        << dm->LoginRefusal.toStdString();
    EXPECT_TRUE(brokers->ServerData.isEmpty());
    EXPECT_FALSE(dm->MIDAS->Connected());
    EXPECT_FALSE(lookupConnected());
    EXPECT_FALSE(dm->AppServer.isObject());
    EXPECT_FALSE(dm->cdsSaveCondition->Active());
    // The server date falls back to the local one.
    dm->LoadToday();
    EXPECT_TRUE(dm->Today.isEmpty());
}

TEST_F(ConnectTest, AnUnreachableServerRaises)
{
    // Nothing listens on port 1 of this machine.
    clientConfig("localhost", 1, 936);
    // A failed socket connection raises ESocketConnectionError instead of returning false.
    EXPECT_THROW(dm->ConnectServer(), ESocketConnectionError);
    EXPECT_FALSE(dm->MIDAS->Connected());
}
