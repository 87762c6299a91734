/*
 * Tests the query-by-example helpers that turn condition-grid rows, advanced conditions and sort
 * choices into SQL text. Helper functions build query settings and field descriptors. The
 * QbeConditions fixture fills a descriptor list, and row() sends one grid row through RowCondition
 * with the default operator table. Separate tests cover the pieces those builders use: field type
 * classes, operator caption lookup, whole-word search in a select list, date and number
 * normalisation and column expressions. Later tests combine them into grid and advanced
 * conditions, sort lists, detail-record subqueries and DoCondition, which chooses by page.
 * Expected SQL is compared as exact strings, blanks included.
 */
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "query/qbecondition.h"

#include <gtest/gtest.h>

using namespace zami;
using namespace Qt::StringLiterals;

// Compared as UTF-8 so that a failure shows the texts.
#define EXPECT_SQL(actual, expected)                                                               \
    EXPECT_EQ(QString(actual).toStdString(), QString(expected).toStdString())

namespace {

// Edit masks for a full date and for a year and month. A descriptor that carries one of them has
// its value converted: MA004 with DateMask turns "92/5/1" under style 4 into '20030501'.
const QString DateMask = u"!9999/99/99;1;_"_s;
const QString YmMask = u"!9999/99;1;_"_s;

// Every setting the tests depend on: the date layout kind, the separator and masks used for date
// conversion, and the database name that detail subqueries put in front of the body table.
TQuerySettings settings(int dateStyle = 1)
{
    TQuerySettings s;
    s.DateStyle = dateStyle;
    s.DateSeparator = u"/"_s;
    s.DateEditMask = DateMask;
    s.YearMonthEditMask = YmMask;
    s.DatabaseName = u"DEMO"_s;
    return s;
}

// Builds a descriptor that the list takes over through the unique_ptr. The value list holds
// "shown\tstored" pairs that map typed values to stored ones.
std::unique_ptr<TRecordInfo> info(const QString &label, const QString &expression,
                                  plat::TFieldType type, const QString &mask = {},
                                  const QStringList &values = {})
{
    auto result = std::make_unique<TRecordInfo>();
    result->DisplayLabel = label;
    result->ColumnExpression = expression;
    result->FieldType = type;
    result->EditMask = mask;
    result->ValueList = values;
    return result;
}

// Descriptors as the grid of the category program holds them.
struct QbeConditions : ::testing::Test
{
    // Seven descriptors keyed by field name: text, float, date and year-month text columns, and a
    // text column and an integer column that have value lists.
    TRecordInfoList list;
    void SetUp() override
    {
        list.Add(u"MA001"_s, info(u"类别代号"_s, u"CUSMA.MA001"_s, plat::ftString));
        list.Add(u"MA002"_s, info(u"类别名称"_s, u"CUSMA.MA002"_s, plat::ftString));
        list.Add(u"MA003"_s, info(u"数量"_s, u"CUSMA.MA003"_s, plat::ftFloat));
        list.Add(u"MA004"_s, info(u"生效日"_s, u"CUSMA.MA004"_s, plat::ftString, DateMask));
        list.Add(u"MA005"_s, info(u"年月"_s, u"CUSMA.MA005"_s, plat::ftString, YmMask));
        list.Add(
            u"MA006"_s,
            info(u"状态"_s, u"CUSMA.MA006"_s, plat::ftString, {}, { u"有效\tY"_s, u"无效\tN"_s }));
        list.Add(
            u"MA007"_s,
            info(u"等级"_s, u"CUSMA.MA007"_s, plat::ftInteger, {}, { u"高\t1"_s, u"低\t2"_s }));
    }
    // Returns the condition followed by a blank and the logic word, or an empty string when the
    // row is dropped.
    QString row(const QString &field, const QString &op, const QString &value,
                const QString &logic = u"AND"_s, int dateStyle = 1) const
    {
        return RowCondition({ field, op, value, logic }, list, DefaultOperatorLines(),
                            settings(dateStyle));
    }
};

} // namespace

// Text types are always quoted. Only some number types are written unquoted: currency, BCD and
// large integers are number-class but quoted, while bytes is unquoted. Dates, booleans, memos and
// blobs have no grid class.
TEST(QbeFieldTypes, ClassesAndQuoting)
{
    struct Case
    {
        plat::TFieldType type;
        TFieldClass grid;
        bool unquoted;
    };
    const Case cases[] = {
        { plat::ftString, fcText, false },     { plat::ftFixedChar, fcText, false },
        { plat::ftWideString, fcText, false }, { plat::ftSmallint, fcNumber, true },
        { plat::ftInteger, fcNumber, true },   { plat::ftWord, fcNumber, true },
        { plat::ftFloat, fcNumber, true },     { plat::ftCurrency, fcNumber, false },
        { plat::ftBCD, fcNumber, false },      { plat::ftBytes, fcNumber, true },
        { plat::ftLargeint, fcNumber, false }, { plat::ftBoolean, fcNone, false },
        { plat::ftDate, fcNone, false },       { plat::ftDateTime, fcNone, false },
        { plat::ftMemo, fcNone, false },       { plat::ftBlob, fcNone, false },
        { plat::ftDataSet, fcNone, false },    { plat::ftUnknown, fcNone, false },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FieldTypeClass(c.type), c.grid) << int(c.type);
        EXPECT_EQ(IsUnquotedType(c.type), c.unquoted) << int(c.type);
    }
}

TEST(QbeOperators, LookupCodeMapsCaptionsAndFallsBackToTheText)
{
    // The default table has one "caption\tcode" line per operator, ten in all, in the order
    // checked below.
    const QString lines = DefaultOperatorLines();
    EXPECT_EQ(OperatorCaptions(lines),
              (QStringList { u"等于"_s, u"大于或等于"_s, u"小于或等于"_s, u"大于"_s, u"小于"_s,
                             u"不等于"_s, u"起始于"_s, u"终止于"_s, u"包含"_s, u"存在于"_s }));
    const QStringList codes = { u"="_s,  u">="_s,    u"<="_s,    u">"_s,     u"<"_s,
                                u"<>"_s, u"LLIKE"_s, u"RLIKE"_s, u"ILIKE"_s, u"IN"_s };
    for (int i = 0; i < codes.size(); ++i)
        EXPECT_EQ(LookupCode(OperatorCaptions(lines).at(i), lines), codes.at(i));
    // No caption matches: the text itself; the match is exact.
    EXPECT_EQ(LookupCode(u">="_s, lines), u">="_s);
    EXPECT_EQ(LookupCode(u"等于 "_s, lines), u"等于 "_s);
    EXPECT_EQ(LookupCode(u"Equal"_s, lines), u"Equal"_s);
    // A language table replaces the default; the first matching line wins.
    const QString english = u"Equal\t=\nContains\tILIKE\nEqual\t<>\n"_s;
    // The duplicate Equal line maps to <>, but the earlier line wins.
    EXPECT_EQ(LookupCode(u"Equal"_s, english), u"="_s);
    EXPECT_EQ(LookupCode(u"Contains"_s, english), u"ILIKE"_s);
    EXPECT_EQ(LookupCode(u"等于"_s, english), u"等于"_s);
}

// Only the first occurrence of the word counts. It is a whole word only when blanks, commas or
// line breaks sit on both sides of it, or the text ends there. A period in front or more
// characters after it make it fail. The match is case-sensitive, and an empty word or list never
// matches.
TEST(QbeText, FindWholeWordLooksAtTheFirstOccurrenceOnly)
{
    struct Case
    {
        const char *word, *list;
        bool found;
    };
    const Case cases[] = {
        { "MA001", "CUSMA.MA001 MA001", false }, // first occurrence follows a period
        { "MA001", "MA001", true },
        { "MA001", "CUSMA.MA002 MA002, MA001", true },
        { "MA001", "X,MA001,Y", true },
        { "MA001", "X\r\nMA001\nY", true },
        { "MA001", "MA0011 MA001", false }, // first occurrence runs on
        { "B.NAME", "B.NAME NAME", true },
        { "NAME", "B.NAME NAME", false },
        { "MA001", "", false },
        { "", "MA001", false },
        { "ma001", "MA001", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindWholeWord(QString::fromUtf8(c.word), QString::fromUtf8(c.list)), c.found)
            << c.word << " in " << c.list;
}

// Kind 1 reads year/month/day, kind 2 month/day/year and kind 3 day/month/year. Kinds 4 and 5 both
// read a short year, which gives 2003 from 92. Any failure gives an empty string rather than
// partial text.
TEST(QbeText, QueryDateToYMDByLayoutKind)
{
    struct Case
    {
        const char *text;
        int kind;
        const char *separator, *expected;
    };
    const Case cases[] = {
        { "2003/5/1", 1, "/", "20030501" },
        { " 2003 / 05 / 01 ", 1, "/", "20030501" },
        { "5/1/2003", 2, "/", "20030501" },
        { "1/5/2003", 3, "/", "20030501" },
        { "92/5/1", 4, "/", "20030501" },
        { "92-5-1", 5, "-", "20030501" },
        { "2003.12.31", 1, ".", "20031231" },
        { "", 1, "/", "" },
        { "   ", 1, "/", "" },
        { "2003/13", 1, "/", "" }, // only two pieces
        { "2003/a/1", 1, "/", "" },
        { "2003/5/1/7", 1, "/", "" }, // the third piece is the rest
        { "2003-5-1", 1, "/", "" }, // wrong separator: one piece
        { "2003/5/1", 0, "/", "" },
        { "2003/5/1", 6, "/", "" },
        { "99999999999/5/1", 1, "/", "" }, // does not read as an integer
    };
    for (const Case &c : cases)
        EXPECT_SQL(
            QueryDateToYMD(QString::fromUtf8(c.text), c.kind, QString::fromUtf8(c.separator)),
            QString::fromUtf8(c.expected))
            << c.text << " kind " << c.kind;
}

// Accepted numbers come back in a canonical form: leading zeros, a plus sign and trailing zeros
// are dropped, exponents are expanded or kept, and long fractions are cut to 15 significant
// digits. Anything that is not a plain decimal number gives no value, so it cannot be inserted
// into SQL.
TEST(QbeText, QueryNumberTextNormalisesOrRefuses)
{
    struct Case
    {
        const char *text;
        const char *expected; // null: not a number
    };
    const Case cases[] = {
        { "007", "7" },
        { "1.50", "1.5" },
        { " -2.25 ", "-2.25" },
        { "+3", "3" },
        { ".5", "0.5" },
        { "5.", "5" },
        { "-0", "0" },
        { "1e3", "1000" },
        { "1E20", "1E20" },
        { "0.00001", "1E-5" },
        { "0.1234567890123456789", "0.123456789012346" },
        { "12a", nullptr },
        { "", nullptr },
        { "1,5", nullptr },
        { "1 OR 1=1", nullptr },
        { "1) OR (1=1", nullptr },
        { "0x10", nullptr },
        { "inf", nullptr },
        { "nan", nullptr },
        { "1e999", nullptr },
        { "-", nullptr },
    };
    for (const Case &c : cases) {
        const std::optional<QString> result = QueryNumberText(QString::fromUtf8(c.text));
        if (c.expected)
            EXPECT_SQL(result.value_or(u"<none>"_s), QString::fromUtf8(c.expected)) << c.text;
        else
            EXPECT_FALSE(result.has_value()) << c.text << " gave " << result->toStdString();
    }
}

// A sequence name such as MA001 is qualified with the table even when the select list gives it an
// alias. Other names are looked up in the select list as "expression alias" or "alias=expression".
// CREATOR is qualified without being listed. A name with nothing to resolve is not offered.
TEST(QbeFieldList, GridColumnExpression)
{
    struct Case
    {
        const char *field, *table, *select;
        const char *expected; // null: not offered
    };
    const Case cases[] = {
        { "MA001", "CUSMA", "", "CUSMA.MA001" },
        { "MA001", "CUSMA", "B.MB002 MA001", "CUSMA.MA001" }, // a sequence name is the table's
        { "Status", "ATTACH", "DMS.Status, DMS.DocName", "ATTACH.Status" },
        { "MA000", "CUSMA", "", nullptr }, // 00 is no sequence
        { "NAME", "CUSMA", "", nullptr },
        { "NAME", "CUSMA", "CUSMA.MA001 MA001, B.MB002 NAME", "B.MB002" },
        { "NAME", "CUSMA", "  B.MB002   NAME", "B.MB002" },
        { "NAME", "CUSMA", "NAME, B.MB002 OTHER", "NAME" }, // nothing in front
        { "CREATOR", "CUSMA", "CUSMA.MA001 MA001", "CUSMA.CREATOR" },
        { "MA001", "", "", "MA001" },
        // "alias=expression" items give their expression.
        { "NAME", "CUSMA", "CUSMA.MA001 MA001, NAME = B.MB002", "B.MB002" },
        { "NAME", "CUSMA", "NAME=B.MB002", "B.MB002" },
    };
    for (const Case &c : cases) {
        const std::optional<QString> result = GridColumnExpression(
            QString::fromUtf8(c.field), QString::fromUtf8(c.table), QString::fromUtf8(c.select));
        if (c.expected)
            EXPECT_SQL(result.value_or(u"<none>"_s), QString::fromUtf8(c.expected)) << c.field;
        else
            EXPECT_FALSE(result.has_value()) << c.field;
    }
}

namespace {

struct QbeDataSet : ::testing::Test
{
    plat::TComponent owner;
    plat::TDataSet *ds = new plat::TDataSet(&owner);

    // Like the shared client fixture's helper, but it also sets the field kind, so calculated
    // fields can be tested.
    plat::TField *add(const QString &name, plat::TFieldType type, const QString &label,
                      bool visible = true, plat::TFieldKind kind = plat::fkData)
    {
        plat::TField *field = plat::TField::create(type, &owner);
        field->SetFieldName(name);
        field->SetDisplayLabel(label);
        field->SetVisible(visible);
        field->SetFieldKind(kind);
        field->SetDataSet(ds);
        return field;
    }
};

} // namespace

// The invisible MA002, the memo MA007 and the calculated MA008 are left out. Labels are trimmed
// before PickListLabel wraps them. CREATE_DATE gets the date mask although its handler says None.
// MA006 becomes a checkbox through its control type. NAME resolves through the select list, and
// OTHER falls back to CUSMA.OTHER.
TEST_F(QbeDataSet, GridFieldListOffersVisibleDataFieldsWithTheirDescriptors)
{
    add(u"MA001"_s, plat::ftString, u" 类别代号 "_s);
    add(u"MA002"_s, plat::ftString, u"类别名称"_s, false); // invisible
    add(u"MA003"_s, plat::ftInteger, u"数量"_s);
    add(u"MA004"_s, plat::ftString, u"生效日"_s);
    add(u"MA005"_s, plat::ftString, u"年月"_s);
    add(u"MA006"_s, plat::ftString, u"选中"_s);
    add(u"MA007"_s, plat::ftMemo, u"备注"_s); // no grid class
    add(u"MA008"_s, plat::ftString, u"计算"_s, true, plat::fkCalculated);
    add(u"NAME"_s, plat::ftString, u"客户"_s);
    add(u"OTHER"_s, plat::ftString, u"其他"_s);
    add(u"CREATE_DATE"_s, plat::ftString, u"建档日期"_s);
    ds->SetControlType(u"MA006"_s, u"CheckBox"_s, u"Y;N"_s);

    TGridFieldOptions options;
    options.DateEditMask = DateMask;
    options.YearMonthEditMask = YmMask;
    options.TextHandlers = [](const plat::TField *f) {
        if (f->FieldName() == u"MA004"_s)
            return TTextHandlers::Date;
        if (f->FieldName() == u"MA005"_s)
            return TTextHandlers::YearMonth;
        return TTextHandlers::None;
    };
    options.ValueList = [](const plat::TField *f) {
        return f->FieldName() == u"MA003"_s ? QStringList { u"高\t1"_s } : QStringList {};
    };
    options.PickListLabel = [](const QString &label) { return u"<"_s + label + u">"_s; };

    TRecordInfoList list;
    list.Add(u"OLD"_s, info(u"旧"_s, u"X"_s, plat::ftString)); // rebuilt, not appended
    const QStringList pick
        = BuildGridFieldList(ds, u"CUSMA"_s, u"CUSMA.MA001 MA001, B.MB002 NAME"_s, options, list);

    // Pick entries are "label\tfield name" in dataset order, and the descriptor list is cleared
    // and refilled in the same order.
    EXPECT_EQ(pick,
              (QStringList { u"<类别代号>\tMA001"_s, u"<数量>\tMA003"_s, u"<生效日>\tMA004"_s,
                             u"<年月>\tMA005"_s, u"<选中>\tMA006"_s, u"<客户>\tNAME"_s,
                             u"<其他>\tOTHER"_s, u"<建档日期>\tCREATE_DATE"_s }));
    ASSERT_EQ(list.Count(), 8);
    EXPECT_EQ(list.Strings(0), u"MA001=类别代号"_s);
    EXPECT_EQ(list.FieldName(5), u"NAME"_s);

    struct Expect
    {
        const char *label, *expression;
        QString mask;
        plat::TFieldType type;
        bool checkBox;
        QStringList values;
    };
    const Expect expected[] = {
        { "类别代号", "CUSMA.MA001", {}, plat::ftString, false, {} },
        { "数量", "CUSMA.MA003", {}, plat::ftInteger, false, { u"高\t1"_s } },
        { "生效日", "CUSMA.MA004", DateMask, plat::ftString, false, {} },
        { "年月", "CUSMA.MA005", YmMask, plat::ftString, false, {} },
        { "选中", "CUSMA.MA006", {}, plat::ftString, true, {} },
        { "客户", "B.MB002", {}, plat::ftString, false, {} },
        { "其他", "CUSMA.OTHER", {}, plat::ftString, false, {} },
        { "建档日期", "CUSMA.CREATE_DATE", DateMask, plat::ftString, false, {} },
    };
    for (int i = 0; i < list.Count(); ++i) {
        const TRecordInfo *got = list.Info(i);
        const Expect &e = expected[i];
        EXPECT_EQ(got->DisplayLabel, QString::fromUtf8(e.label)) << i;
        EXPECT_EQ(got->ColumnExpression, QString::fromUtf8(e.expression)) << i;
        EXPECT_EQ(got->EditMask, e.mask) << i;
        EXPECT_EQ(got->FieldType, e.type) << i;
        EXPECT_EQ(got->IsCheckBox, e.checkBox) << i;
        EXPECT_EQ(got->ValueList, e.values) << i;
    }
    // The lookup trims the label, so " 客户 " finds the NAME descriptor. The old descriptor is gone
    // after the rebuild.
    EXPECT_EQ(list.FindByLabel(u" 客户 "_s), list.Info(5));
    EXPECT_EQ(list.FindByLabel(u"旧"_s), nullptr);

    // Without a select list only the table's own columns are offered.
    BuildGridFieldList(ds, u"CUSMA"_s, QString(), options, list);
    QStringList names;
    for (int i = 0; i < list.Count(); ++i)
        names << list.FieldName(i);
    // NAME, OTHER and CREATE_DATE drop out: with no select list, only sequence-named columns
    // remain.
    EXPECT_EQ(names, (QStringList { u"MA001"_s, u"MA003"_s, u"MA004"_s, u"MA005"_s, u"MA006"_s }));
}

// The label must match whole after trimming, with case ignored; a prefix such as "Nam" finds
// nothing.
TEST(QbeRecordInfoList, FindsDescriptorsByLabelIgnoringCase)
{
    TRecordInfoList list;
    list.Add(u"CODE"_s, info(u"Code"_s, u"T.CODE"_s, plat::ftString));
    list.Add(u"NAME"_s, info(u"Name"_s, u"T.NAME"_s, plat::ftString));
    EXPECT_EQ(list.FindByLabel(u"NAME"_s)->ColumnExpression, u"T.NAME"_s);
    EXPECT_EQ(list.FindByLabel(u"  code"_s)->ColumnExpression, u"T.CODE"_s);
    EXPECT_EQ(list.FindByLabel(u"Nam"_s), nullptr);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.FindByLabel(u"Name"_s), nullptr);
}

// Visible data fields come first in dataset order, then the audit group (CREATOR, MODI_DATE,
// company), even when its members are invisible. The invisible MA002 and the calculated MA003 are
// not offered. Each item is a padded label, a tab, and the select-list expression or the field
// name.
TEST_F(QbeDataSet, AdvancedFieldListPutsAuditColumnsLastAndPadsLabels)
{
    add(u"CREATOR"_s, plat::ftString, u"建档人"_s, false);
    add(u"MA001"_s, plat::ftString, u"类别代号"_s);
    add(u"MODI_DATE"_s, plat::ftString, u"修改日期"_s, false);
    add(u"NAME"_s, plat::ftString, u"客户名称很长的一个标签文字"_s);
    add(u"PLAIN"_s, plat::ftString, u"普通"_s);
    add(u"MA002"_s, plat::ftString, u"类别名称"_s, false); // invisible, not audit
    add(u"TOTAL"_s, plat::ftFloat, u"合计"_s);
    add(u"MA003"_s, plat::ftString, u"计算"_s, true, plat::fkCalculated);
    add(u"company"_s, plat::ftString, u"公司"_s);
    const QString select = u"CUSMA.MA001 MA001, B.MB002 NAME, TOTAL=SUM(X.Y)"_s;

    const TAdvancedFieldList gb = BuildAdvancedFieldList(ds, u"CUSMA"_s, select, 936);
    EXPECT_EQ(
        gb.Items,
        (QStringList { u"类别代号          \tMA001"_s, u"客户名称很长的一个标签文字 \tB.MB002"_s,
                       u"普通            \tPLAIN"_s, u"合计            \tSUM(X.Y)"_s,
                       u"建档人           \tCREATOR"_s, u"修改日期          \tMODI_DATE"_s,
                       u"公司            \tcompany"_s }));
    EXPECT_EQ(gb.FieldNames,
              (QStringList { u"MA001"_s, u"NAME"_s, u"PLAIN"_s, u"TOTAL"_s, u"CREATOR"_s,
                             u"MODI_DATE"_s, u"company"_s }));
    for (const QString &item : gb.Items)
        EXPECT_GE(item.indexOf(u'\t'), 14) << item.toStdString();
    // Under code page 936, labels are padded so that the tab sits at index 14. The 13-character
    // label keeps one blank.
    EXPECT_EQ(gb.Items.at(0).indexOf(u'\t'), 14);

    // Under 437 the same label is padded with 18 blanks. Only the padding changes; the field order
    // does not.
    const TAdvancedFieldList english = BuildAdvancedFieldList(ds, u"CUSMA"_s, select, 437);
    EXPECT_EQ(english.Items.at(0), u"类别代号"_s + QString(18, u' ') + u"\tMA001"_s);
    EXPECT_EQ(english.FieldNames, gb.FieldNames);
    EXPECT_EQ(BuildAdvancedFieldList(ds, u"CUSMA"_s, select, 950).Items, gb.Items);

    // Without a select list only sequence columns and the audit group remain.
    const TAdvancedFieldList bare = BuildAdvancedFieldList(
        ds, u"CUSMA"_s, QString(), 936, [](const QString &l) { return l + u"!"_s; });
    EXPECT_EQ(bare.FieldNames,
              (QStringList { u"MA001"_s, u"CREATOR"_s, u"MODI_DATE"_s, u"company"_s }));
    EXPECT_EQ(bare.Items.at(0), u"类别代号!         \tMA001"_s);
}

// With the attachment select list, the invisible Parent and SeqNo are still offered while the
// invisible Hidden is not.
TEST_F(QbeDataSet, AdvancedFieldListOfAttachmentsOffersItsColumns)
{
    add(u"Parent"_s, plat::ftString, u"Parent"_s, false);
    add(u"SeqNo"_s, plat::ftInteger, u"SeqNo"_s, false);
    add(u"Status"_s, plat::ftString, u"Status"_s);
    add(u"Hidden"_s, plat::ftString, u"Hidden"_s, false);
    const TAdvancedFieldList list
        = BuildAdvancedFieldList(ds, u"ATTACH"_s, AttachSelectList(), 437);
    EXPECT_EQ(list.FieldNames, (QStringList { u"Parent"_s, u"SeqNo"_s, u"Status"_s }));
    // Status sits in the select list without an alias in front: its own name stays.
    EXPECT_TRUE(list.Items.at(2).endsWith(u"\tStatus"_s)) << list.Items.at(2).toStdString();
}

// Each expected text gets " AND" appended in the loop. An empty expectation means the row is
// dropped. Text values have their quotes doubled, like patterns add % on the matching side,
// numbers are normalised, and IN lists are split at commas and trimmed piece by piece.
TEST_F(QbeConditions, EdgeCasesOfGridRows)
{
    struct Case
    {
        const char *field, *op, *value;
        int dateStyle;
        const char *expected; // the condition before the logic word; "" gives nothing
    };
    const Case cases[] = {
        { "类别代号", "等于", "O'Neil", 1, "CUSMA.MA001 = 'O''Neil'" },
        { "类别代号", "起始于", "A1", 1, "CUSMA.MA001 like 'A1%'" },
        { "类别代号", "终止于", "A1", 1, "CUSMA.MA001 like '%A1'" },
        { "类别代号", "包含", "A1", 1, "CUSMA.MA001 like '%A1%'" },
        { "数量", "起始于", "1.50", 1, "CUSMA.MA003 like '1.5%'" },
        { "数量", "大于", "007", 1, "CUSMA.MA003 > 7" },
        { "类别代号", "存在于", " 01, 02 ,03", 1, "CUSMA.MA001 IN ('01','02','03')" },
        { "数量", "存在于", "1, 2", 1, "CUSMA.MA003 IN (1,2)" },
        { "数量", "等于", "12a", 1, "" },
        { "生效日", "等于", "92/5/1", 4, "CUSMA.MA004 = '20030501'" },
        { "生效日", "等于", "2003/13", 1, "" },
        { "年月", "小于", "2003/5", 1, "CUSMA.MA005 < '200305'" },
        { "年月", "小于", "5/2003", 2, "CUSMA.MA005 < '200305'" },
        { "年月", "小于", "x", 1, "" },
        // The value list turns shown values into stored ones, except for IN lists of numbers.
        { "状态", "等于", "有效", 1, "CUSMA.MA006 = 'Y'" },
        { "状态", "不等于", "有效 ", 1, "CUSMA.MA006 <> '有效 '" },
        { "状态", "存在于", "有效,无效,X", 1, "CUSMA.MA006 IN ('Y','N','X')" },
        { "等级", "等于", "高", 1, "CUSMA.MA007 = 1" },
        { "等级", "存在于", "高", 1, "" },
        // The label is found ignoring case and surrounding blanks; an unknown one gives nothing.
        { " 数量 ", "小于或等于", "3", 1, "CUSMA.MA003 <= 3" },
        { "无此字段", "等于", "1", 1, "" },
        { "", "等于", "1", 1, "" },
        { "数量", "", "1", 1, "" },
        { "数量", "等于", "   ", 1, "" },
        // A code typed instead of a caption, in any case.
        { "类别代号", ">=", "05", 1, "CUSMA.MA001 >= '05'" },
        { "类别代号", "in", "05", 1, "CUSMA.MA001 IN ('05')" },
        { "类别代号", "llike", "05", 1, "CUSMA.MA001 like '05%'" },
        { "类别代号", "存在于", "a,,b", 1, "CUSMA.MA001 IN ('a','','b')" },
    };
    for (const Case &c : cases) {
        const QString expected
            = *c.expected ? QString::fromUtf8(c.expected) + u" AND"_s : QString();
        EXPECT_SQL(row(QString::fromUtf8(c.field), QString::fromUtf8(c.op),
                       QString::fromUtf8(c.value), u"AND"_s, c.dateStyle),
                   expected)
            << c.field << " " << c.op << " " << c.value;
    }
}

// Unquoted values must read as numbers piece by piece, or the whole row is dropped. Quoted values
// have every quote doubled, even inside like patterns. Only operators that appear as codes in the
// table are accepted.
TEST_F(QbeConditions, UnquotedRowValuesCannotChangeTheStatement)
{
    struct Case
    {
        const char *field, *op, *value;
        const char *expected;
    };
    const Case cases[] = {
        { "数量", "存在于", "1) OR (1=1", "" },
        { "数量", "存在于", "1,2) OR (1=1", "" },
        { "数量", "存在于", "1,", "" }, // an empty piece is no number
        { "数量", "存在于", "007, 1.50", "CUSMA.MA003 IN (7,1.5)" },
        { "数量", "等于", "1 OR 1=1", "" },
        { "数量", "包含", "1' OR '1'='1", "" },
        // Operators other than the table's codes would go into the text as typed.
        { "数量", "= 1 OR 1=1 --", "1", "" },
        { "类别代号", "LIKE", "x", "" },
        { "类别代号", "存在于", "a') OR ('1'='1", "CUSMA.MA001 IN ('a'') OR (''1''=''1')" },
        { "类别代号", "包含", "50%'--", "CUSMA.MA001 like '%50%''--%'" },
    };
    for (const Case &c : cases) {
        const QString expected
            = *c.expected ? QString::fromUtf8(c.expected) + u" AND"_s : QString();
        EXPECT_EQ(
            row(QString::fromUtf8(c.field), QString::fromUtf8(c.op), QString::fromUtf8(c.value)),
            expected)
            << c.field << " " << c.op << " " << c.value;
    }
}

// The logic word is trimmed and upper-cased. Anything other than AND or OR, and an empty word,
// becomes AND.
TEST_F(QbeConditions, LogicWordsOtherThanAndOrCountAsAnd)
{
    EXPECT_SQL(row(u"数量"_s, u"等于"_s, u"1"_s, u" or "_s), u"CUSMA.MA003 = 1 OR"_s);
    EXPECT_SQL(row(u"数量"_s, u"等于"_s, u"1"_s, u"OR 1=1 OR"_s), u"CUSMA.MA003 = 1 AND"_s);
    EXPECT_SQL(row(u"数量"_s, u"等于"_s, u"1"_s, QString()), u"CUSMA.MA003 = 1 AND"_s);
}

// Each kept row is wrapped in brackets. The incomplete second row is skipped, but its OR is not
// carried over, so the third row's OR joins it to the fourth.
TEST_F(QbeConditions, GridConditionBracketsRowsWithTheirBlanks)
{
    const QList<TConditionRow> rows = {
        { u"类别代号"_s, u"等于"_s, u"01"_s, u"AND"_s },
        { u"数量"_s, u"等于"_s, u""_s, u"OR"_s }, // incomplete: skipped
        { u"类别名称"_s, u"包含"_s, u"x"_s, u"OR"_s },
        { u"类别代号"_s, u"大于或等于"_s, u"05"_s, u"AND"_s },
    };
    EXPECT_SQL(
        GridCondition(rows, list, DefaultOperatorLines(), settings()),
        u" (CUSMA.MA001 = '01' ) AND (CUSMA.MA002 like '%x%')  OR (CUSMA.MA001 >= '05' ) "_s);
    // The last row's OR goes with the blank before it.
    const QList<TConditionRow> orLast = { { u"数量"_s, u"大于"_s, u"1"_s, u"OR"_s } };
    EXPECT_SQL(GridCondition(orLast, list, DefaultOperatorLines(), settings()),
               u" (CUSMA.MA003 > 1) "_s);
}

// When no row gives a condition, the result is empty rather than a blank pair of brackets; the
// same goes for no rows at all.
TEST_F(QbeConditions, IncompleteGridGivesAnEmptyWhere)
{
    const QList<TConditionRow> rows = {
        { u"类别代号"_s, u"等于"_s, u""_s, u"AND"_s },
        { u""_s, u"等于"_s, u"1"_s, u"AND"_s },
        { u"数量"_s, u"等于"_s, u"abc"_s, u"AND"_s },
    };
    EXPECT_SQL(GridCondition(rows, list, DefaultOperatorLines(), settings()), QString());
    EXPECT_SQL(GridCondition({}, list, DefaultOperatorLines(), settings()), QString());
}

namespace {

// op is an index into =, >=, <=, >, <, <>, begins-with, ends-with and contains (0 to 8). The item
// is "label\texpression" as the advanced field list makes it.
TAdvancedInput advanced(const QString &item, const QString &field, plat::TFieldType type, int op,
                        const QString &value, const QString &logic = u"AND"_s)
{
    return { item, field, type, op, value, logic };
}

} // namespace

TEST(QbeAdvanced, ConditionByOperatorAndField)
{
    const QString select = u"CUSMA.MA001 MA001, B.MB002 NAME,TOTAL=SUM(X.Y)"_s;
    struct Case
    {
        const char *item, *field;
        plat::TFieldType type;
        int op;
        const char *value, *table;
        const char *expected;
    };
    const Case cases[] = {
        // The first occurrence of MA001 follows a period: not a whole word, the table qualifies.
        { "类别代号\tMA001", "MA001", plat::ftString, 0, "01", "CUSMA", "(CUSMA.MA001 = '01')" },
        { "客户\tB.MB002", "NAME", plat::ftString, 1, "A", "CUSMA", "(B.MB002 >= 'A')" },
        { "客户\tB.MB002", "NAME", plat::ftString, 2, "A", "CUSMA", "(B.MB002 <= 'A')" },
        { "客户\tB.MB002", "NAME", plat::ftString, 3, "A", "CUSMA", "(B.MB002 > 'A')" },
        { "客户\tB.MB002", "NAME", plat::ftString, 4, "A", "CUSMA", "(B.MB002 < 'A')" },
        { "客户\tB.MB002", "NAME", plat::ftString, 5, "A", "CUSMA", "(B.MB002 <> 'A')" },
        { "客户\tB.MB002", "NAME", plat::ftString, 6, "A", "CUSMA", "(B.MB002 like 'A%')" },
        { "客户\tB.MB002", "NAME", plat::ftString, 7, "A", "CUSMA", "(B.MB002 like '%A')" },
        { "客户\tB.MB002", "NAME", plat::ftString, 8, "A", "CUSMA", "(B.MB002 like '%A%')" },
        { "名称\tMA002", "MA002", plat::ftString, 0, "O'Neil", "CUSMA",
          "(CUSMA.MA002 = 'O''Neil')" },
        { "数量\tMA003", "MA003", plat::ftInteger, 3, "007", "CUSMA", "(CUSMA.MA003 > 7)" },
        { "数量\tMA003", "MA003", plat::ftInteger, 3, "5", "", "(MA003 > 5)" },
        { "客户\tB.MB002", "NAME", plat::ftFloat, 0, "1.50", "CUSMA", "(B.MB002 = 1.5)" },
        // Patterns are text even for number fields.
        { "数量\tMA003", "MA003", plat::ftFloat, 6, "1.50", "CUSMA", "(CUSMA.MA003 like '1.5%')" },
        // Quoted number types keep the value as typed.
        { "金额\tMA004", "MA004", plat::ftCurrency, 0, "1.50", "CUSMA", "(CUSMA.MA004 = '1.50')" },
        // Audit dates compare the date part of the stored date-time.
        { "建档日期\tCREATE_DATE", "CREATE_DATE", plat::ftString, 1, "20030501", "CUSMA",
          "(SUBSTRING(CUSMA.CREATE_DATE ,1,8 ) >= '20030501')" },
        { "修改日期\tMODI_DATE", "modi_date", plat::ftString, 0, "20030501", "CUSMA",
          "(SUBSTRING(CUSMA.modi_date ,1,8 ) = '20030501')" },
        // Without a table name no period stands in front of the field.
        { "名称\tMA002", "MA002", plat::ftString, 0, "x", "", "(MA002 = 'x')" },
        { "建档日期\tCREATE_DATE", "CREATE_DATE", plat::ftString, 0, "20030501", "",
          "(SUBSTRING(CREATE_DATE ,1,8 ) = '20030501')" },
        // An "alias=expression" item offers its expression, which the condition then uses.
        { "合计\tSUM(X.Y)", "TOTAL", plat::ftFloat, 3, "5", "CUSMA", "(SUM(X.Y) > 5)" },
    };
    for (const Case &c : cases) {
        // Each case starts from empty text, so the result is just the bracketed condition.
        const TAdvancedResult result
            = AddAdvancedCondition(QString(),
                                   advanced(QString::fromUtf8(c.item), QString::fromUtf8(c.field),
                                            c.type, c.op, QString::fromUtf8(c.value)),
                                   QString::fromUtf8(c.table), select, settings());
        EXPECT_EQ(result.Refusal, TAddRefusal::None) << c.item;
        EXPECT_SQL(result.Text, QString::fromUtf8(c.expected)) << c.item << " op " << c.op;
    }
}

// Blank previous text counts as empty. Each later condition goes on its own line, starting with
// two blanks and the logic word in upper case, with any trailing line break of the old text
// trimmed first.
TEST(QbeAdvanced, AppendsLinesWithTheLogicWord)
{
    const QString select;
    const TAdvancedInput first
        = advanced(u"类别代号\tMA001"_s, u"MA001"_s, plat::ftString, 0, u"01"_s);
    TAdvancedResult result = AddAdvancedCondition(u"  \n"_s, first, u"CUSMA"_s, select, settings());
    EXPECT_SQL(result.Text, u"(CUSMA.MA001 = '01')"_s);
    result = AddAdvancedCondition(
        result.Text + u"\n"_s,
        advanced(u"名称\tMA002"_s, u"MA002"_s, plat::ftString, 8, u"x"_s, u"OR"_s), u"CUSMA"_s,
        select, settings());
    EXPECT_SQL(result.Text, u"(CUSMA.MA001 = '01')\n  OR (CUSMA.MA002 like '%x%')"_s);
    result = AddAdvancedCondition(
        result.Text, advanced(u"数量\tMA003"_s, u"MA003"_s, plat::ftInteger, 4, u"9"_s, u"and"_s),
        u"CUSMA"_s, select, settings());
    EXPECT_SQL(result.Text,
               u"(CUSMA.MA001 = '01')\n  OR (CUSMA.MA002 like '%x%')\n  AND (CUSMA.MA003 < 9)"_s);
}

// A refusal returns the earlier text unchanged along with its reason. Number types refuse values
// that do not read as numbers, even for pattern operators. A blank value, a missing field or an
// operator index outside 0 to 8 is refused. SqlType 1 refuses the audit-date SUBSTRING form.
TEST(QbeAdvanced, RefusalsAddNothing)
{
    const QString before = u"(CUSMA.MA001 = '01')"_s;
    struct Case
    {
        TAdvancedInput input;
        int sqlType;
        TAddRefusal refusal;
    };
    const Case cases[] = {
        { advanced(u"数量\tMA003"_s, u"MA003"_s, plat::ftInteger, 0, u"1 OR 1=1"_s), 0,
          TAddRefusal::NotANumber },
        { advanced(u"数量\tMA003"_s, u"MA003"_s, plat::ftSmallint, 0, u"1);DELETE FROM CUSMA--"_s),
          0, TAddRefusal::NotANumber },
        { advanced(u"数量\tMA003"_s, u"MA003"_s, plat::ftWord, 6, u"1' OR 'a'='a"_s), 0,
          TAddRefusal::NotANumber },
        { advanced(u"数量\tMA003"_s, u"MA003"_s, plat::ftFloat, 0, u"12a"_s), 0,
          TAddRefusal::NotANumber },
        { advanced(u"数量\tMA003"_s, u"MA003"_s, plat::ftBytes, 0, u"0x1"_s), 0,
          TAddRefusal::NotANumber },
        { advanced(u"名称\tMA002"_s, u"MA002"_s, plat::ftString, 0, u"  "_s), 0,
          TAddRefusal::EmptyValue },
        { advanced(u"名称\tMA002"_s, QString(), plat::ftString, 0, u"x"_s), 0,
          TAddRefusal::NoField },
        { advanced(u"名称\tMA002"_s, u"MA002"_s, plat::ftString, -1, u"x"_s), 0,
          TAddRefusal::NoOperator },
        { advanced(u"名称\tMA002"_s, u"MA002"_s, plat::ftString, 9, u"x"_s), 0,
          TAddRefusal::NoOperator },
        { advanced(u"建档日期\tCREATE_DATE"_s, u"CREATE_DATE"_s, plat::ftString, 0, u"20030501"_s),
          1, TAddRefusal::DialectUnsupported },
    };
    for (const Case &c : cases) {
        TQuerySettings s = settings();
        s.SqlType = c.sqlType;
        const TAdvancedResult result
            = AddAdvancedCondition(before, c.input, u"CUSMA"_s, QString(), s);
        EXPECT_EQ(result.Refusal, c.refusal) << c.input.Value.toStdString();
        EXPECT_SQL(result.Text, before) << c.input.Value.toStdString();
    }
}

// The text after the tab is the sort expression. It is qualified with the table unless it is a
// whole word of the select list, so B.MB002 stays as it is. true gives desc. An empty table name
// adds no prefix.
TEST(QbeSort, SortListQualifiesWhatIsNotAWholeWordOfTheSelectList)
{
    const QString select = u"CUSMA.MA001 MA001, B.MB002 NAME"_s;
    const QList<TSortItem> items = { { u"类别代号      \tMA001"_s, false },
                                     { u"类别名称      \tMA002"_s, true },
                                     { u"客户          \tB.MB002"_s, true } };
    EXPECT_SQL(SortList(items, u"CUSMA"_s, select),
               u"CUSMA.MA001 asc,CUSMA.MA002 desc,B.MB002 desc"_s);
    EXPECT_SQL(SortList(items.mid(0, 2), u""_s, select), u"MA001 asc,MA002 desc"_s);
    EXPECT_SQL(SortList({}, u"CUSMA"_s, select), QString());
    EXPECT_SQL(SortList({ { u"合计\tSUM(X.Y)"_s, false } }, u"CUSMA"_s, u"TOTAL = SUM(X.Y)"_s),
               u"SUM(X.Y) asc"_s);
}

// The body condition becomes a count subquery over the body table, prefixed with the database
// name. The table is joined to the head through key pairs taken in order from the two comma lists,
// and JoinText follows the FROM clause. A non-blank head condition is bracketed and joined with
// "and".
TEST(QbeBody, BodyWhereCountsMatchingDetailRecords)
{
    TBodyTarget body;
    body.HeadTable = u"ORDH"_s;
    body.HeadKeys = u"TA001, TA002"_s;
    body.BodyTable = u"ORDD"_s;
    body.BodyKeys = u"TB001,TB002"_s;
    body.JoinText = u" LEFT JOIN ITEM ON ITEM.MB001=ORDD.TB004"_s;
    const QString join = u" (ORDH.TA001=ORDD.TB001) and  (ORDH.TA002=ORDD.TB002) and "_s;
    const QString count = u" select count(*) FROM DEMO..ORDD ORDD LEFT JOIN ITEM ON "
                          u"ITEM.MB001=ORDD.TB004 where "_s
        + join + u" ( (ORDD.TB003 = '1') ) "_s;
    EXPECT_SQL(BodyWhere(u"(ORDH.TA003 > 5)"_s, u"(ORDD.TB003 = '1')"_s, body, settings()),
               u"((ORDH.TA003 > 5)) and  ("_s + count + u") > 0 "_s);
    EXPECT_SQL(BodyWhere(u"  "_s, u"(ORDD.TB003 = '1')"_s, body, settings()),
               u" ("_s + count + u") > 0 "_s);

    // NoDBPrefix drops the database prefix, and with no head table the head keys appear without a
    // table name.
    TQuerySettings noPrefix = settings();
    noPrefix.NoDBPrefix = true;
    body.JoinText.clear();
    body.HeadTable.clear();
    EXPECT_SQL(BodyWhere(QString(), u"X"_s, body, noPrefix),
               u" ( select count(*) FROM ORDD ORDD where  (TA001=ORDD.TB001) and  "
               u"(TA002=ORDD.TB002) and  ( X ) ) > 0 "_s);
}

// The grid page builds the Where from the rows and gives no OrderBy, so QueryOrder falls back to
// the key field. The advanced page uses the typed head text and the sort items. With the body box
// checked, the head text is trimmed. The body page adds the detail subquery.
TEST_F(QbeConditions, DoConditionByPage)
{
    TConditionInput input;
    input.Rows = { { u"类别代号"_s, u"等于"_s, u"01"_s, u"AND"_s } };
    input.HeadText = u" (CUSMA.MA002 = 'x') \n"_s;
    input.SortItems = { { u"名称\tMA002"_s, true } };
    input.Body = { u"CUSMA"_s, u"MA001"_s, u"CUSMB"_s, u"MB001"_s, QString() };

    // The grid page ignores the sort fields: the key fields order the result.
    TConditionResult result
        = DoCondition(input, list, DefaultOperatorLines(), u"CUSMA"_s, QString(), settings());
    EXPECT_SQL(result.Where, u" (CUSMA.MA001 = '01' ) "_s);
    EXPECT_EQ(result.OrderBy, QString());
    EXPECT_EQ(QueryOrder(result.OrderBy, u"MA001"_s), u"MA001"_s);

    input.Page = qpAdvanced;
    result = DoCondition(input, list, DefaultOperatorLines(), u"CUSMA"_s, QString(), settings());
    EXPECT_SQL(result.Where, input.HeadText); // as typed
    EXPECT_EQ(result.OrderBy, u"CUSMA.MA002 desc"_s);
    EXPECT_EQ(QueryOrder(result.OrderBy, u"MA001"_s), u"CUSMA.MA002 desc"_s);

    input.BodyChecked = true;
    result = DoCondition(input, list, DefaultOperatorLines(), u"CUSMA"_s, QString(), settings());
    EXPECT_SQL(result.Where, u"(CUSMA.MA002 = 'x')"_s); // trimmed, no body text

    input.Page = qpBody;
    input.BodyText = u"(CUSMB.MB002 = 'y')"_s;
    result = DoCondition(input, list, DefaultOperatorLines(), u"CUSMA"_s, QString(), settings());
    EXPECT_SQL(result.Where,
               u"((CUSMA.MA002 = 'x')) and  ( select count(*) FROM DEMO..CUSMB CUSMB where  "
               u"(CUSMA.MA001=CUSMB.MB001) and  ( (CUSMB.MB002 = 'y') ) ) > 0 "_s);

    input.Page = qpAdvanced;
    input.BodyChecked = false;
    input.HeadText.clear();
    input.SortItems.clear();
    // Empty head text and no sort items give an empty Where and an empty OrderBy.
    result = DoCondition(input, list, DefaultOperatorLines(), u"CUSMA"_s, QString(), settings());
    EXPECT_SQL(result.Where, QString());
    EXPECT_EQ(result.OrderBy, QString());
}
