/*
 * Exercises the fields of an in-memory dataset: conversion for each field type, refusal of text
 * that does not parse or does not fit, the Index property, focus routing to bound controls, edit
 * and display formats, text and change events, read-only rules and edit masks. Most tests share a
 * fixture that opens a dataset with one field per type and appends a record, so assignments happen
 * in insert state. Every refusal test checks the exception message and that the old value and
 * dataset state survive. Mask tests build a fresh dataset per case so no mask carries over.
 */
#include "platform/components/typinfo.h"
#include "platform/core/codepage.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/widgets/dbctrls.h"
#include "platform/widgets/form.h"

#include <QApplication>
#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

namespace {

using namespace plat;
using namespace Qt::StringLiterals;

struct FieldFixture : ::testing::Test
{
    TDataSet ds;
    void SetUp() override
    {
        // Sizes matter to the length tests: MA002 holds 5 bytes, the wide MA016 3 characters, the
        // byte field MA024 4 bytes and the fixed MA025 4 bytes.
        ds.FieldDefs() = {
            { u"MA001"_s, ftString, 6 },     { u"MA002"_s, ftString, 5 },
            { u"MA010"_s, ftInteger, 0 },    { u"MA011"_s, ftFloat, 0 },
            { u"MA012"_s, ftCurrency, 0 },   { u"MA013"_s, ftDate, 0 },
            { u"MA014"_s, ftBoolean, 0 },    { u"MA015"_s, ftSmallint, 0 },
            { u"MA016"_s, ftWideString, 3 }, { u"MA017"_s, ftMemo, 0 },
            { u"MA018"_s, ftBlob, 0 },       { u"MA019"_s, ftLargeint, 0 },
            { u"MA020"_s, ftBCD, 0 },        { u"MA021"_s, ftTime, 0 },
            { u"MA022"_s, ftDateTime, 0 },   { u"MA023"_s, ftWord, 0 },
            { u"MA024"_s, ftBytes, 4 },      { u"MA025"_s, ftFixedChar, 4 },
        };
        ds.Open();
        // Appending leaves the dataset in insert state, where assignments are allowed.
        ds.Append();
    }
    TField *f(const char *name) { return ds.FieldByName(QString::fromLatin1(name)); }
};

TEST_F(FieldFixture, EveryTypeKeepsItsValueAndText)
{
    struct Case
    {
        const char *field;
        QString text; // typed as edit text
        QString asString; // read back
        TFieldType type;
    };
    const Case cases[] = {
        { "MA001", u"A001"_s, u"A001"_s, ftString },
        { "MA010", u"-42"_s, u"-42"_s, ftInteger },
        { "MA011", u"2.5"_s, u"2.5"_s, ftFloat },
        { "MA012", u"0.1"_s, u"0.1"_s, ftCurrency },
        { "MA013", u"2024/02/29"_s, u"2024/02/29"_s, ftDate },
        { "MA014", u"true"_s, u"True"_s, ftBoolean },
        { "MA015", u"-32768"_s, u"-32768"_s, ftSmallint },
        { "MA016", u"中文字"_s, u"中文字"_s, ftWideString },
        { "MA017", u"很长的备注"_s, u"很长的备注"_s, ftMemo },
        { "MA019", u"9000000000"_s, u"9000000000"_s, ftLargeint },
        { "MA020", u"12.3456"_s, u"12.3456"_s, ftBCD },
        { "MA021", u"09:05:00"_s, u"09:05:00"_s, ftTime },
        { "MA022", u"2024/01/02 03:04:05"_s, u"2024/01/02 03:04:05"_s, ftDateTime },
        { "MA023", u"65535"_s, u"65535"_s, ftWord },
        { "MA025", u"AB"_s, u"AB"_s, ftFixedChar },
    };
    for (const Case &c : cases) {
        TField *field = f(c.field);
        EXPECT_EQ(field->DataType(), c.type) << c.field;
        // The text goes through each type's parsing and comes back through AsString, so "true"
        // reads back as "True".
        field->SetText(c.text);
        EXPECT_EQ(field->AsString(), c.asString) << c.field;
        EXPECT_FALSE(field->IsNull()) << c.field;
        // Clearing sets the field back to null.
        field->Clear();
        EXPECT_TRUE(field->IsNull()) << c.field;
    }
    f("MA012")->SetAsFloat(0.1);
    // Currency sums exactly: 0.1 plus 0.2 equals 0.3, which plain doubles do not give.
    f("MA012")->SetValue(f("MA012")->AsCurrency() + Currency::fromDouble(0.2));
    EXPECT_EQ(f("MA012")->AsCurrency(), Currency::fromDouble(0.3));
    f("MA018")->setProperty("Size", 0);
    // The length 2 is passed explicitly so the leading zero byte does not end the array.
    static_cast<TBlobField *>(f("MA018"))->SetAsBytes(QByteArray("\0\xff", 2));
    EXPECT_EQ(static_cast<TBlobField *>(f("MA018"))->AsBytes(), QByteArray("\0\xff", 2));
}

TEST_F(FieldFixture, TextThatDoesNotParseNamesTheFieldAndKeepsTheOldValue)
{
    struct Case
    {
        const char *field;
        QString good;
        QString bad;
        QString message;
    };
    const Case cases[] = {
        { "MA010", u"7"_s, u"abc"_s, u"'abc' is not a valid integer value for field 'MA010'"_s },
        { "MA011", u"1.5"_s, u"1.2.3"_s,
          u"'1.2.3' is not a valid floating point value for field 'MA011'"_s },
        { "MA013", u"2024/01/31"_s, u"2024/02/30"_s,
          u"'2024/02/30' is not a valid date and time value for field 'MA013'"_s },
        { "MA012", u"3"_s, u"x1"_s, u"'x1' is not a valid currency value for field 'MA012'"_s },
    };
    for (const Case &c : cases) {
        TField *field = f(c.field);
        // A good value is set first so the refused text has an old value to keep.
        field->SetText(c.good);
        try {
            field->SetText(c.bad);
            ADD_FAILURE() << c.field << " accepted " << c.bad.toStdString();
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(field->AsString(), c.good) << c.field;
        EXPECT_EQ(ds.State(), dsInsert);
    }
    // 40000 is above the Smallint range and -1 is below the Word range; both are refused.
    EXPECT_THROW(f("MA015")->SetAsInteger(40000), EConvertError);
    EXPECT_THROW(f("MA023")->SetAsInteger(-1), EConvertError);
}

// Sizes count what the server counts: bytes in the data code page. A longer
// entry is refused with the reason, never cut.
TEST_F(FieldFixture, ALongerEntryThanTheSizeIsRefusedNeverCut)
{
    f("MA002")->SetAsString(u"a中文"_s); // exactly five bytes
    EXPECT_EQ(f("MA002")->AsString(), u"a中文"_s);
    f("MA016")->SetAsString(u"中文字"_s); // wide: three characters
    const struct
    {
        const char *field;
        OleVariant value;
        QString message;
    } cases[] = {
        { "MA002", OleVariant(u"ab中文"_s),
          u"'ab中文' is too long for field 'MA002': 6 bytes, at most 5"_s },
        { "MA025", OleVariant(u"abcde"_s),
          u"'abcde' is too long for field 'MA025': 5 bytes, at most 4"_s },
        { "MA016", OleVariant(u"中文字符"_s),
          u"'中文字符' is too long for field 'MA016': 4 characters, at most 3"_s },
        { "MA024", OleVariant(u"12345"_s), u"5 bytes do not fit into field 'MA024' of 4 bytes"_s },
    };
    for (const auto &c : cases) {
        TField *field = f(c.field);
        // Captured to prove that a refused value leaves the whole stored Value unchanged.
        const OleVariant before = field->Value();
        try {
            field->SetValue(c.value);
            ADD_FAILURE() << c.field << " took " << c.value.toString().toStdString();
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_TRUE(field->Value() == before) << c.field;
        // Setting the same text through SetAsString is refused as well.
        EXPECT_THROW(field->SetAsString(c.value.toString()), EConvertError) << c.field;
    }
    // In the Big5 code page the same text takes other bytes.
    ds.Close();
    ds.SetDataCodePage(950);
    ds.Open();
    ds.Append();
    f("MA002")->SetAsString(u"a中文"_s);
    EXPECT_EQ(static_cast<TStringField *>(f("MA002"))->AsBytes(),
              encodeToCodePage(u"a中文"_s, 950));
    // The test expects 2 bytes, not 3, from a cut to 3 bytes: a character whose bytes would be
    // split is left out whole.
    EXPECT_EQ(cutToSize(encodeToCodePage(u"中文"_s, 950), 3, 950).size(), 2);
}

// Settings documents set a field's position by name, as text.
TEST_F(FieldFixture, IndexIsAPublishedPropertyThatOrdersTheFields)
{
    TField *memo = f("MA017");
    EXPECT_EQ(propertyKind(memo, u"Index"_s), TTypeKind::tkInteger);
    // The position is written as text and converted; the other fields shift down, MA001 to 1.
    writeProperty(memo, u"Index"_s, u"0"_s);
    EXPECT_EQ(ds.Fields().first(), memo);
    EXPECT_EQ(memo->property("Index").toInt(), 0);
    EXPECT_EQ(f("MA001")->property("Index").toInt(), 1);
    // Written as a number, 99 is clamped to the last position; text that is no number throws
    // EPropertyError.
    writeProperty(memo, u"Index"_s, 99);
    EXPECT_EQ(ds.Fields().last(), memo);
    EXPECT_THROW(writeProperty(memo, u"Index"_s, u"first"_s), EPropertyError);
}

TEST(FieldFocusControl, TheFirstControlThatCanTakeTheFocusGetsIt)
{
    TForm form;
    TDataSet ds;
    ds.FieldDefs() = { { u"MA001"_s, ftString, 6 },
                       { u"MA002"_s, ftString, 20 },
                       { u"MA003"_s, ftString, 20 } };
    ds.Open();
    TDataSource source;
    source.SetDataSet(&ds);
    const auto edit = [&](const char *field) {
        auto *e = new TDBEdit(&form);
        e->SetParent(&form);
        e->SetDataSource(&source);
        e->SetDataField(QLatin1String(field));
        return e;
    };
    // Two edits bind MA002, and the hidden one is created first.
    TDBEdit *code = edit("MA001");
    TDBEdit *hidden = edit("MA002");
    TDBEdit *name = edit("MA002");
    hidden->SetVisible(false);
    form.Show();
    // The window must be active for hasFocus to report true.
    QApplication::setActiveWindow(form.widget());
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.widget()));

    ds.FieldByName(u"MA002"_s)->FocusControl();
    EXPECT_TRUE(name->widget()->hasFocus()) << "the hidden control is passed over";
    ds.FieldByName(u"MA001"_s)->FocusControl();
    EXPECT_TRUE(code->widget()->hasFocus());
    ds.FieldByName(u"MA003"_s)->FocusControl(); // no control edits it
    EXPECT_TRUE(code->widget()->hasFocus());
    // With the source disabled, focus stays where it was.
    source.SetEnabled(false);
    ds.FieldByName(u"MA002"_s)->FocusControl();
    EXPECT_TRUE(code->widget()->hasFocus()) << "a disabled data source reaches no control";
}

TEST_F(FieldFixture, EditFormatWithThousandsAcceptsGroupedText)
{
    TField *qty = f("MA010");
    TField *price = f("MA011");
    qty->SetEditFormat(u"#,##0"_s);
    price->SetDisplayFormat(u"#,##0.00"_s);
    // The grouped edit format lets text with separators parse, and Text shows it grouped again.
    qty->SetText(u"1,234,567"_s);
    EXPECT_EQ(qty->AsInteger(), 1234567);
    EXPECT_EQ(qty->Text(), u"1,234,567"_s);
    // The price field has only a display format, yet grouped text still parses; DisplayText pads
    // to two decimals.
    price->SetText(u"-12,345.5"_s);
    EXPECT_DOUBLE_EQ(price->AsFloat(), -12345.5);
    EXPECT_EQ(price->DisplayText(), u"-12,345.50"_s);
    // "0" forces a leading digit and "##" drops unneeded decimals: 1234.5 prints without a
    // trailing zero.
    EXPECT_EQ(formatNumber(0.5, u"#,##0.00"_s), u"0.50"_s);
    EXPECT_EQ(formatNumber(1234.5, u"0.##"_s), u"1234.5"_s);
    // Without grouping in the format a separator is no digit.
    f("MA015")->SetText(u"12"_s);
    EXPECT_THROW(f("MA015")->SetText(u"1,2"_s), EConvertError);
    EXPECT_EQ(f("MA015")->AsInteger(), 12);
}

TEST_F(FieldFixture, TextEventsValidationAndChange)
{
    TField *code = f("MA001");
    QStringList log;
    // Text and DisplayText differ only by the flag the handler receives, giving "E:" or "D:".
    code->OnGetText = [&](TField *, QString &text, bool display) {
        text = (display ? u"D:"_s : u"E:"_s) + code->AsString();
    };
    // Incoming text is uppercased, so "bad" becomes "BAD" and OnValidate refuses it.
    code->OnSetText
        = [&](TField *field, const QString &text) { field->SetAsString(text.toUpper()); };
    code->OnValidate = [&](TField *field) {
        if (field->AsString() == u"BAD"_s)
            throw EConvertError(u"refused"_s);
        log << u"validate "_s + field->AsString();
    };
    code->OnChange = [&](TField *field) { log << u"change "_s + field->AsString(); };
    code->SetText(u"abc"_s);
    EXPECT_EQ(code->AsString(), u"ABC"_s);
    EXPECT_EQ(code->Text(), u"E:ABC"_s);
    EXPECT_EQ(code->DisplayText(), u"D:ABC"_s);
    EXPECT_THROW(code->SetText(u"bad"_s), EConvertError);
    EXPECT_EQ(code->AsString(), u"ABC"_s);
    // Validation runs before change, and the refused value logs neither.
    EXPECT_EQ(log, (QStringList { u"validate ABC"_s, u"change ABC"_s }));

    // Events are published properties: read, cleared and put back by name.
    const QVariant saved = code->property("OnChange");
    // An empty Method clears the event: setting "X" validates and logs, but adds no change entry.
    code->setProperty("OnChange", QVariant::fromValue(Method()));
    code->SetAsString(u"X"_s);
    EXPECT_EQ(log.size(), 3);
    code->setProperty("OnChange", saved);
    EXPECT_TRUE(code->OnChange == TFieldNotifyEvent(saved.value<Method>()));
    code->SetAsString(u"Y"_s);
    EXPECT_EQ(log.last(), u"change Y"_s);
    // A notify method cannot become a get-text event; the conversion throws.
    EXPECT_THROW(TFieldGetTextEvent(saved.value<Method>()), EPropertyError);
}

TEST_F(FieldFixture, ReadOnlyAndBrowseStateRefuseAssignments)
{
    f("MA001")->SetReadOnly(true);
    // A read-only field refuses the assignment; after Post the browse state refuses it too, until
    // Edit.
    EXPECT_THROW(f("MA001")->SetAsString(u"A"_s), EDatabaseError);
    f("MA001")->SetReadOnly(false);
    f("MA001")->SetAsString(u"A"_s);
    ds.Post();
    EXPECT_THROW(f("MA001")->SetAsString(u"B"_s), EDatabaseError);
    EXPECT_EQ(f("MA001")->AsString(), u"A"_s);
    // An unknown field name throws instead of returning null.
    EXPECT_THROW(ds.FieldByName(u"NOPE"_s), EDatabaseError);
}

TEST(FieldEditMask, TextIsFittedToTheMaskOrRefusedKeepingTheOldValue)
{
    struct Case
    {
        QString mask;
        QString text;
        QString stored; // what the field keeps; empty with `fits` false: refused
        bool fits = true;
    };
    // The mask's second part keeps literals in the stored value when 1; the third is the blank
    // character. Digits typed without separators are slotted in, a short entry is padded with
    // blanks, and a group shorter than its slot is padded before the next literal, as in "9:30"
    // becoming "9 :30". A wrong separator, a letter in a digit slot or extra characters are
    // refused, and '0' positions must be filled.
    const Case cases[] = {
        { u"9999/99/99;1; "_s, u"2024/01/15"_s, u"2024/01/15"_s },
        { u"9999/99/99;1; "_s, u"20240115"_s, u"2024/01/15"_s },
        { u"9999/99/99;0; "_s, u"2024/01/15"_s, u"20240115"_s },
        { u"9999/99/99;1; "_s, u"2024/01"_s, u"2024/01/  "_s },
        { u"9999/99/99;1; "_s, u"2024-01-15"_s, {}, false },
        { u"9999/99/99;1; "_s, u"2024/01/1x"_s, {}, false },
        { u"9999/99/99;1; "_s, u"2024/01/15/1"_s, {}, false },
        { u"99/99/9999;1; "_s, u"01/15/2024"_s, u"01/15/2024"_s },
        { u"99/99/99;1; "_s, u"24/1/5"_s, u"24/1 /5 "_s },
        { u"999-99-99;1; "_s, u"113-01-15"_s, u"113-01-15"_s },
        { u"99;1; "_s, u"7"_s, u"7 "_s },
        { u"99;1; "_s, u"123"_s, {}, false },
        { u"99/99;1; "_s, u"1231"_s, u"12/31"_s },
        { u"9999/99;1; "_s, u"2024/13"_s, u"2024/13"_s }, // the mask checks form, not range
        { u"9999;1; "_s, u"20a4"_s, {}, false },
        { u"99:99;1; "_s, u"9:30"_s, u"9 :30"_s },
        { u"99:99;1; "_s, u"  :  "_s, QString() }, // nothing typed clears the field
        { u"9999:99:99;1; "_s, u"12:05:09"_s, u"12  :05:09"_s },
        { u"###.##%;1; "_s, u"-12.5%"_s, u"-12.5 %"_s },
        { u"###.##%;1; "_s, u"12.50"_s, u"12 .50%"_s },
        { u"###.##%;1; "_s, u"1x.5%"_s, {}, false },
        { u"000;0;_"_s, u"1_3"_s, {}, false }, // required positions
        { u"000;0;_"_s, u"12"_s, {}, false },
        { u">LL-00;0;_"_s, u"ab-12"_s, u"AB12"_s },
        { u"\\99;1; "_s, u"5"_s, u"95"_s }, // "\" makes the 9 a literal
    };
    // A fresh dataset per case, with "old" stored before the mask is set.
    for (const Case &c : cases) {
        TDataSet ds;
        ds.FieldDefs() = { { u"MA050"_s, ftString, 20 } };
        ds.Open();
        ds.Append();
        TField *field = ds.FieldByName(u"MA050"_s);
        field->SetAsString(u"old"_s);
        field->SetEditMask(c.mask);
        const std::string what = c.mask.toStdString() + " <- '" + c.text.toStdString() + "'";
        if (c.fits) {
            field->SetText(c.text);
            EXPECT_EQ(field->AsString(), c.stored) << what;
            continue;
        }
        try {
            // Refused text is fed through SetEditText; the message starts with the text, mask and
            // field, then gives a reason.
            field->SetEditText(c.text);
            ADD_FAILURE() << what << " fitted as " << field->AsString().toStdString();
        } catch (const EConvertError &e) {
            EXPECT_TRUE(e.message().startsWith(u"'%1' does not fit the edit mask '%2' of field "
                                               "'MA050': "_s.arg(c.text, c.mask)))
                << e.message().toStdString();
        }
        EXPECT_EQ(field->AsString(), u"old"_s) << what;
        EXPECT_EQ(ds.State(), dsInsert);
    }
}

TEST(FieldEditMask, TypedFieldsAndTextHandlersGetTheFittedText)
{
    TDataSet ds;
    ds.FieldDefs() = { { u"MA051"_s, ftDate, 0 }, { u"MA052"_s, ftString, 10 } };
    ds.Open();
    ds.Append();
    TField *date = ds.FieldByName(u"MA051"_s);
    date->SetEditMask(u"9999/99/99;1; "_s);
    // The mask fits "20240229" into "2024/02/29", which then parses as the leap day.
    date->SetText(u"20240229"_s);
    EXPECT_EQ(date->AsDateTime().date(), QDate(2024, 2, 29));
    // Fits the mask but is no date: the type's own check still refuses it.
    EXPECT_THROW(date->SetText(u"20240230"_s), EConvertError);
    EXPECT_EQ(date->AsDateTime().date(), QDate(2024, 2, 29));

    TField *time = ds.FieldByName(u"MA052"_s);
    time->SetEditMask(u"99:99;1; "_s);
    QStringList seen;
    // The handler receives the fitted text, "09:30", not what was typed.
    time->OnSetText = [&](TField *field, const QString &text) {
        seen << text;
        field->SetAsString(QString(text).remove(u':'));
    };
    time->SetText(u"0930"_s);
    EXPECT_EQ(seen, (QStringList { u"09:30"_s }));
    EXPECT_EQ(time->AsString(), u"0930"_s);
    // "9.30" does not fit the mask and is refused before the handler runs, so it sees nothing
    // more.
    EXPECT_THROW(time->SetText(u"9.30"_s), EConvertError);
    EXPECT_EQ(seen.size(), 1);
}

} // namespace
