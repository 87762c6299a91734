/*
 * Tests the shared string, number, date, time-span, code page and dialog helpers. Most tests are
 * case tables that feed each row through one function and print the inputs on failure. Code page
 * tests set the system code page through a scoped registry. The logging test points ClientPath at
 * a temp folder and fixes the log clock, so the file name and time stamp are known in advance.
 */
#include "kernel/alertlog_p.h"
#include "kernel/libstrs.h"
#include "kernel/release.h"
#include "testenv.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zami;

namespace {

// Reads each literal as UTF-8, so Chinese text in the tables becomes the right QString.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

using plat::OleVariant;
using Kind = plat::OleVariant::Kind;

// "中文" in the two Chinese code pages.
const QByteArray GbText("\xD6\xD0\xCE\xC4");
const QByteArray Big5Text("\xA4\xA4\xA4\xE5");

} // namespace

TEST(LibStrsText, PadFillsUpToWidthOnly)
{
    // The fill goes on the left until the width is reached; text at or over the width, or a
    // negative width, is returned as it is.
    EXPECT_EQ(PadLeft(s("12"), 6, QLatin1Char('0')), s("000012"));
    EXPECT_EQ(PadLeft(s("12"), 4), s("  12"));
    EXPECT_EQ(PadLeft(s("1234567"), 6, QLatin1Char('0')), s("1234567"));
    EXPECT_EQ(PadLeft(s("abc"), 3, QLatin1Char('0')), s("abc"));
    EXPECT_EQ(PadLeft(s("ab"), -1), s("ab"));
    EXPECT_EQ(PadRight(s("12"), 6, QLatin1Char('0')), s("120000"));
    EXPECT_EQ(PadRight(s("12"), 4), s("12  "));
    EXPECT_EQ(PadRight(s("1234567"), 6), s("1234567"));
    // Width counts characters, not bytes.
    EXPECT_EQ(PadLeft(s("中文"), 4, QLatin1Char('*')), s("**中文"));
}

TEST(LibStrsText, GetTokenPicksTheIndexedField)
{
    const struct
    {
        const char *text, *delimiter;
        int index;
        const char *expected;
    } cases[] = {
        { "a=b", "=", 1, "a" },       { "a=b", "=", 2, "b" },      { "a=b", "=", 3, "" },
        { "a=b", "=", 0, "" },        { "a||b||c", "||", 2, "b" }, { "a||b||c", "||", 3, "c" },
        { "a|b||c", "||", 1, "a|b" }, { "x;;z", ";", 2, "" },      { "x;;z", ";", 3, "z" },
        { "abc", "=", 1, "abc" },     { "abc", "=", 2, "" },       { "abc", "", 1, "abc" },
        { "", "=", 1, "" },
    };
    // Fields are numbered from 1, and index 0 or an index past the last field gives empty text. A
    // delimiter of several characters must match whole, so 'a|b||c' split on '||' yields 'a|b'
    // first. Two adjacent delimiters give an empty field, and an empty delimiter makes the whole
    // text field 1.
    for (const auto &c : cases) {
        EXPECT_EQ(GetToken(s(c.text), s(c.delimiter), c.index), s(c.expected))
            << c.text << " / " << c.delimiter << " / " << c.index;
    }
}

TEST(LibStrsText, CutTokenTakesTheFirstFieldAndKeepsTheRest)
{
    QString text = s("one, two, three");
    // Each call returns the text before the first delimiter and removes that text plus the
    // delimiter from the argument.
    EXPECT_EQ(CutToken(text, s(", ")), s("one"));
    EXPECT_EQ(text, s("two, three"));
    EXPECT_EQ(CutToken(text, s(", ")), s("two"));
    EXPECT_EQ(CutToken(text, s(", ")), s("three"));
    EXPECT_TRUE(text.isEmpty());
    // Cutting from empty text gives a null string.
    EXPECT_EQ(CutToken(text, s(", ")), QString());

    QString lead = s("/x");
    // A leading delimiter gives an empty first field and drops just the delimiter.
    EXPECT_EQ(CutToken(lead, s("/")), QString());
    EXPECT_EQ(lead, s("x"));

    QString noDelimiter = s("abc");
    // Without a delimiter the whole text is the token, and the argument is emptied.
    EXPECT_EQ(CutToken(noDelimiter, QString()), s("abc"));
    EXPECT_TRUE(noDelimiter.isEmpty());
}

TEST(LibStrsText, FieldCountAndZeroPad)
{
    // Empty text has no fields; otherwise the count is the number of separators plus one, so a
    // lone ':' gives 2.
    EXPECT_EQ(FieldCount(s("001:02:03"), QLatin1Char(':')), 3);
    EXPECT_EQ(FieldCount(QString(), QLatin1Char(':')), 0);
    EXPECT_EQ(FieldCount(s("abc"), QLatin1Char(':')), 1);
    EXPECT_EQ(FieldCount(s(":"), QLatin1Char(':')), 2);

    EXPECT_EQ(ZeroPad(6, 12), s("000012"));
    EXPECT_EQ(ZeroPad(2, 12345), s("12345"));
    // The minus sign goes before the zeros and is not counted in the width, so -12 padded to 4
    // digits is -0012.
    EXPECT_EQ(ZeroPad(4, -12), s("-0012"));
    EXPECT_EQ(ZeroPad(0, 0), s("0"));
}

TEST(LibStrsText, ReplaceAll)
{
    const struct
    {
        const char *text, *oldText, *newText;
        bool trim;
        const char *expected;
    } cases[] = {
        { "a,b,c", ",", ";", false, "a;b;c" },
        // A change of letter case alone is never made.
        { "a,b,c", "a", "A", false, "a,b,c" },
        { "Abc", "abc", "ABC", false, "Abc" },
        // Case-sensitive search.
        { "Aa", "a", "x", false, "Ax" },
        { " a,b ", ",", "", true, "ab" },
        { " a,b ", ",", "", false, " ab " },
        // A replacement that forms a new occurrence is replaced too.
        { "aab", "ab", "b", false, "b" },
        { "xaabby", "ab", "", false, "xy" },
        { "abc", "", "x", false, "abc" },
        // A new text holding the old one is replaced once per original occurrence
        // instead of looping forever.
        { "a,b", ",", ",,", false, "a,,b" },
        { "ab", "a", "aa", false, "aab" },
    };
    // The search repeats over the result: in 'xaabby', removing 'ab' leaves 'xaby', which holds a
    // new 'ab' and becomes 'xy'. With trim, outer spaces are cut from the result.
    for (const auto &c : cases) {
        EXPECT_EQ(ReplaceAll(s(c.text), s(c.oldText), s(c.newText), c.trim), s(c.expected))
            << c.text << " / " << c.oldText << " / " << c.newText;
    }
}

TEST(LibStrsText, IsLocalHostOnlyForTheLoopbackAddress)
{
    EXPECT_TRUE(IsLocalHost(s("127.0.0.1")));
    EXPECT_FALSE(IsLocalHost(s("localhost")));
    EXPECT_FALSE(IsLocalHost(s(" 127.0.0.1")));
    EXPECT_FALSE(IsLocalHost(s("127.0.0.2")));
    EXPECT_FALSE(IsLocalHost(QString()));
}

TEST(LibStrsText, SqlQuotedDoublesEveryQuoteInside)
{
    const struct
    {
        const char *text, *expected;
    } cases[] = {
        { "", "''" },
        { "01", "'01'" },
        { "O'Neil", "'O''Neil'" },
        { "''", "''''''" },
        { "x' OR '1'='1", "'x'' OR ''1''=''1'" },
        { "类别'", "'类别'''" },
    };
    // The text is wrapped in single quotes and every quote inside is doubled, so two quotes become
    // six characters in all.
    for (const auto &c : cases)
        EXPECT_EQ(SqlQuoted(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.text;
}

TEST(LibStrsVariant, IIfAndVarIsBlank)
{
    // IIf returns one of the two given values unchanged, null included.
    EXPECT_EQ(IIf(true, OleVariant(1), OleVariant(s("no"))), OleVariant(1));
    EXPECT_EQ(IIf(false, OleVariant(1), OleVariant(s("no"))), OleVariant(s("no")));
    EXPECT_TRUE(IIf(false, OleVariant(1), OleVariant::null()).isNull());

    // Blank means empty, null, or a reference to a null; zero, an empty string and an empty array
    // are values.
    EXPECT_TRUE(VarIsBlank(OleVariant()));
    EXPECT_TRUE(VarIsBlank(OleVariant::null()));
    OleVariant target = OleVariant::null();
    EXPECT_TRUE(VarIsBlank(OleVariant::byRef(target)));
    EXPECT_FALSE(VarIsBlank(OleVariant(0)));
    EXPECT_FALSE(VarIsBlank(OleVariant(QString())));
    EXPECT_FALSE(VarIsBlank(OleVariant::arrayOf({})));
}

TEST(LibStrsNumber, RoundFloatSurvivesBinaryFractions)
{
    const struct
    {
        int digits;
        double value, expected;
    } cases[] = {
        { 2, 2.675, 2.68 }, { 2, -2.675, -2.68 }, { 2, 1.005, 1.01 }, { 1, 0.05, 0.1 },
        { 0, 2.5, 3.0 },    { 0, -2.5, -3.0 },    { 2, 2.674, 2.67 }, { 3, 1234.56789, 1234.568 },
        { 2, 0.0, 0.0 },    { 4, 12.5, 12.5 },
    };
    // Halves round away from zero for both signs. Values such as 2.675, stored just below the half
    // in binary, still round up to 2.68.
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(RoundFloat(c.digits, c.value), c.expected) << c.digits << " " << c.value;
}

TEST(LibStrsNumber, CompareFloatToleratesRepresentationErrors)
{
    // 0.1 + 0.2 is not exactly 0.3 in binary, yet the two compare equal. A gap of 1e-11 is
    // absorbed while 1e-9 is not, so the tolerance lies between them.
    EXPECT_EQ(CompareFloat(0.1 + 0.2, 0.3), 0);
    EXPECT_EQ(CompareFloat(1.0, 1.0 + 1e-11), 0);
    EXPECT_EQ(CompareFloat(1.0, 1.0 + 1e-9), -1);
    EXPECT_EQ(CompareFloat(2.0, 1.0), 1);
    EXPECT_EQ(CompareFloat(-2.0, -1.0), -1);
    // Results are -1, 0 or 1, and zeros of either sign compare equal.
    EXPECT_EQ(CompareFloat(0.0, -0.0), 0);
}

TEST(LibStrsDate, DateToTextLaysOutEachKind)
{
    const QDate date(2026, 12, 9);
    const struct
    {
        int kind;
        const char *separator, *expected;
    } cases[] = {
        { 1, "/", "2026/12/09" },  { 2, "/", "12/09/2026" }, { 3, "-", "09-12-2026" },
        { 4, "/", "115/12/09" },   { 5, "/", "115/12/09" },  { 1, "", "20261209" },
        { 1, "./", "2026.12.09" }, { 0, "/", "" },           { 6, "/", "" },
    };
    // Kinds 1-3 order year, month and day differently, and kinds 4 and 5 count years so that 2026
    // is 115. Only the first separator character is used, an empty separator joins the parts, and
    // kinds outside 1-5 give empty text.
    for (const auto &c : cases)
        EXPECT_EQ(DateToText(c.kind, s(c.separator), date), s(c.expected)) << c.kind;

    // Two and three digits are minimums, so early years of the count differ.
    EXPECT_EQ(DateToText(4, s("/"), QDate(1920, 1, 2)), s("09/01/02"));
    EXPECT_EQ(DateToText(5, s("/"), QDate(1920, 1, 2)), s("009/01/02"));
    // An invalid date gives empty text.
    EXPECT_EQ(DateToText(1, s("/"), QDate()), QString());
}

TEST(LibStrsDate, DateTimeToTextAppendsTheTime)
{
    const QDateTime at(QDate(2026, 12, 9), QTime(7, 5, 3, 42));
    // The time is added after a space, with milliseconds as a fourth colon field of three digits.
    EXPECT_EQ(DateTimeToText(1, s("/"), at), s("2026/12/09 07:05:03:042"));
    EXPECT_EQ(DateTimeToText(2, s("-"), at), s("12-09-2026 07:05:03:042"));
    EXPECT_EQ(DateTimeToText(4, s("/"), at), s("115/12/09 07:05:03:042"));
    // An unknown kind or an invalid date-time gives empty text.
    EXPECT_EQ(DateTimeToText(9, s("/"), at), QString());
    EXPECT_EQ(DateTimeToText(1, s("/"), QDateTime()), QString());
}

TEST(LibStrsDate, TextToDate)
{
    const struct
    {
        const char *text;
        int kind;
        const char *separator;
        QDate expected;
    } cases[] = {
        { "2026/12/09", 1, "/", QDate(2026, 12, 9) },
        { " 2026 / 12 / 9 ", 1, "/", QDate(2026, 12, 9) },
        { "12/09/2026", 2, "/", QDate(2026, 12, 9) },
        { "09.12.2026", 3, ".", QDate(2026, 12, 9) },
        { "115/12/09", 4, "/", QDate(2026, 12, 9) },
        { "115/12/09", 5, "/", QDate(2026, 12, 9) },
        // A day beyond the month's end rolls into the next month.
        { "2026/02/30", 1, "/", QDate(2026, 3, 2) },
        { "2026/12/32", 1, "/", QDate(2027, 1, 1) },
        { "2024/02/29/extra", 1, "/", QDate(2024, 2, 29) },
        { "2026/13/01", 1, "/", QDate() },
        { "2026/00/01", 1, "/", QDate() },
        { "2026/12", 1, "/", QDate() },
        { "2026/x/01", 1, "/", QDate() },
        { "2026/-1/01", 1, "/", QDate() },
        { "2026/12/09", 0, "/", QDate() },
        { "2026/12/09", 6, "/", QDate() },
        { "20261209", 1, "", QDate() },
        { "10000/01/01", 1, "/", QDate() },
        { "9999/12/32", 1, "/", QDate() },
        { "   ", 1, "/", QDate() },
        { "", 1, "/", QDate() },
    };
    // Parts are split on the separator and trimmed, and parts after the day are ignored. An
    // invalid date results from a month outside 1-12, a missing or non-numeric part, an empty
    // separator, an unknown kind, or a day that would roll past year 9999.
    for (const auto &c : cases)
        EXPECT_EQ(TextToDate(s(c.text), c.kind, s(c.separator)), c.expected) << c.text;
}

TEST(LibStrsDate, DateTextToYMD)
{
    const struct
    {
        const char *text;
        int kind;
        const char *separator, *expected;
    } cases[] = {
        { "12/09/2026", 2, "/", "20261209" },
        { "20261209", 1, "", "20261209" },
        { "2026/12/9", 1, "/", "20261209" },
        { "9-12-2026", 3, "-", "20261209" },
        { "115/12/09", 4, "/", "20261209" },
        { "115/12/09", 5, "/", "20261209" },
        { "2026/12/09", 0, "/", "20261209" },
        { "2026/12/09", 7, "/", "20261209" },
        // No calendar check.
        { "2026/13/01", 1, "/", "20261301" },
        { "2026/02/30", 1, "/", "20260230" },
        { "2026/12", 1, "/", "0" },
        { "2026/ab/01", 1, "/", "0" },
        { "2026120", 1, "", "0" },
        { "  ", 1, "/", "0" },
    };
    // Kinds outside 1-5 read as kind 1, and an empty separator needs exactly eight digits. The
    // parts are only reordered and padded, and anything unreadable gives the text "0" rather than
    // empty text.
    for (const auto &c : cases) {
        EXPECT_EQ(DateTextToYMD(s(c.text), c.kind, s(c.separator)), s(c.expected))
            << c.text << " kind " << c.kind;
    }
}

TEST(LibStrsDate, YMDToDate)
{
    EXPECT_EQ(YMDToDate(s("20261209")), QDate(2026, 12, 9));
    EXPECT_EQ(YMDToDate(s("20240229")), QDate(2024, 2, 29));
    EXPECT_EQ(YMDToDate(s("00010101")), QDate(1, 1, 1));
    // Exactly eight digits forming a real calendar date are needed. A year, month or day of 0, 29
    // February of a non-leap year, the wrong length, or letters all give an invalid date.
    for (const char *bad : { "20230229", "20261301", "00001209", "20260009", "20261200", "2026129",
                             "202612090", "2026ab09", "" })
        EXPECT_EQ(YMDToDate(s(bad)), QDate()) << bad;
}

TEST(LibStrsDate, TextToDateTime)
{
    // Seventeen digits read as date, then hours, minutes, seconds and three digits of
    // milliseconds; eight digits give midnight of that date.
    EXPECT_EQ(TextToDateTime(s("20261209070503042")),
              QDateTime(QDate(2026, 12, 9), QTime(7, 5, 3, 42)));
    EXPECT_EQ(TextToDateTime(s("20261209")), QDateTime(QDate(2026, 12, 9), QTime(0, 0)));
    // Without a full date the time of day stands alone.
    EXPECT_EQ(TextToDateTime(s("00000000235959999")),
              QDateTime(timeOnlyDate(), QTime(23, 59, 59, 999)));
    EXPECT_EQ(TextToDateTime(s("20260009120000000")), QDateTime(timeOnlyDate(), QTime(12, 0)));
    // Non-numeric fields count as 0.
    EXPECT_EQ(TextToDateTime(s("2026120912xx00000")), QDateTime(QDate(2026, 12, 9), QTime(12, 0)));
    // Out-of-range time or date parts and empty text give an invalid result.
    for (const char *bad : { "20261209240000000", "20261209126000000", "20230229120000000",
                             "20261309120000000", "00000000000000000", "" })
        EXPECT_FALSE(TextToDateTime(s(bad)).isValid()) << bad;
}

TEST(LibStrsDate, IsValidYMDChecksTheRangeOnlyInRelease9)
{
    // Release 9 is any build that is not release 7.
    const bool r9 = !isRelease7();
    // Empty text counts as valid; otherwise the date must exist.
    EXPECT_TRUE(IsValidYMD(QString()));
    EXPECT_TRUE(IsValidYMD(s("17530101")));
    EXPECT_TRUE(IsValidYMD(s("99991231")));
    EXPECT_TRUE(IsValidYMD(s("20240229")));
    EXPECT_FALSE(IsValidYMD(s("20260230")));
    EXPECT_FALSE(IsValidYMD(s("20261301")));
    EXPECT_FALSE(IsValidYMD(s("2026ab01")));
    EXPECT_FALSE(IsValidYMD(s("00000101")));
    // Real dates before 1753 pass only without the range test.
    EXPECT_EQ(IsValidYMD(s("17521231")), !r9);
    EXPECT_EQ(IsValidYMD(s("01000101")), !r9);
}

TEST(LibStrsTime, SecondsToTimeText)
{
    // Hours take at least four digits, minutes and seconds two, and a negative span gets a leading
    // minus. 36000000 s is 10000 hours, so the hour field simply widens.
    EXPECT_EQ(SecondsToTimeText(0), s("0000:00:00"));
    EXPECT_EQ(SecondsToTimeText(-3661), s("-0001:01:01"));
    EXPECT_EQ(SecondsToTimeText(44130), s("0012:15:30"));
    EXPECT_EQ(SecondsToTimeText(59), s("0000:00:59"));
    EXPECT_EQ(SecondsToTimeText(36000000), s("10000:00:00"));
    // The smallest qint64 is handled without overflow: 9223372036854775808 s is 2562047788015215
    // hours plus 1808 s, that is, 30 minutes and 8 seconds.
    EXPECT_EQ(SecondsToTimeText(std::numeric_limits<qint64>::min()), s("-2562047788015215:30:08"));
}

TEST(LibStrsTime, AddTimeText)
{
    const struct
    {
        const char *a, *b;
        int sign;
        qint64 seconds;
        const char *text;
    } cases[] = {
        { "010:30:00", "001:45:30", 1, 44130, "0012:15:30" },
        { "010:30:00", "001:45:30", -1, 31470, "0008:44:30" },
        { "001:45:30", "010:30:00", 1, 44130, "0012:15:30" },
        { "001:45:30", "010:30:00", -1, -31470, "-0008:44:30" },
        { "10:30:00", "10:30:00", -1, 0, "0000:00:00" },
        { "1000:00:00", "000:00:01", 1, 3600001, "1000:00:01" },
        // Fields are not limited to their clock range.
        { "000:90:75", "000:00:00", 1, 5475, "0001:31:15" },
        // Invalid inputs give the default pair.
        { "1:30:00", "001:00:00", 1, 0, "000:00:00" },
        { " 10:30:00", "001:00:00", 1, 0, "000:00:00" },
        { "010:30:00 ", "001:00:00", 1, 0, "000:00:00" },
        { "010:30:00", "0010:3000", 1, 0, "000:00:00" },
        { "010:30:00", "01:00:00:00", 1, 0, "000:00:00" },
        { "010:3a:00", "001:00:00", 1, 0, "000:00:00" },
        { "010:-3:00", "001:00:00", 1, 0, "000:00:00" },
        { "::123456", "001:00:00", 1, 0, "000:00:00" },
        { "010:30:00", "001:00:00", 0, 0, "000:00:00" },
        { "010:30:00", "001:00:00", 2, 0, "000:00:00" },
        { "99999999999999999999:00:00", "001:00:00", 1, 0, "000:00:00" },
        { "9223372036854775:00:00", "001:00:00", 1, 0, "000:00:00" },
    };
    // Fields are hours, minutes and seconds. 010:30:00 is 37800 s and 001:45:30 is 6330 s, so the
    // sum is 44130 (12:15:30) and the difference is 31470 (8:44:30). The default pair comes from a
    // sign other than 1 or -1, a malformed field, or an hour too large for its seconds to fit in
    // qint64.
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b + " " + std::to_string(c.sign));
        const OleVariant result = AddTimeText(s(c.a), s(c.b), c.sign);
        // The result is a one-dimensional array from index 0 holding the seconds and their text as
        // a wide string; the default text has three hour digits, not four.
        ASSERT_EQ(result.dimCount(), 1);
        ASSERT_EQ(result.lowBound(1), 0);
        ASSERT_EQ(result.elementCount(), 2);
        EXPECT_EQ(result.element(0).toInt64(), c.seconds);
        EXPECT_EQ(result.element(1).kind(), Kind::WideString);
        EXPECT_EQ(result.element(1).toString(), s(c.text));
    }
}

TEST(LibStrsCodePage, AnsiToWideReadsTheCodePage)
{
    zt::ScopedRegistry registry;
    registry.setAnsiCodePage(936);
    // Code page 0 means the system page, which is set to 936 above.
    EXPECT_EQ(AnsiToWide(GbText, 936), s("中文"));
    EXPECT_EQ(AnsiToWide(Big5Text, 950), s("中文"));
    EXPECT_EQ(AnsiToWide(GbText, 0), s("中文"));
    // A code page the system lacks falls back to the system code page.
    EXPECT_EQ(AnsiToWide(GbText, 4242), s("中文"));
    // Empty bytes give empty text.
    EXPECT_EQ(AnsiToWide(QByteArray(), 936), QString());
}

TEST(LibStrsCodePage, VariantToWideConvertsAnsiTexts)
{
    // Empty and null stay as they are, and values that are not strings come back unchanged.
    EXPECT_TRUE(VariantToWide(OleVariant(), 936).isEmpty());
    EXPECT_TRUE(VariantToWide(OleVariant::null(), 936).isNull());
    EXPECT_EQ(VariantToWide(OleVariant(42), 936), OleVariant(42));

    // The given code page decides how the bytes read, not the one they are tagged with.
    const OleVariant single = VariantToWide(OleVariant::fromAnsi(GbText, 1252), 936);
    EXPECT_EQ(single.kind(), Kind::WideString);
    EXPECT_EQ(single.toString(), s("中文"));
    const OleVariant wide = VariantToWide(OleVariant(s("中文")), 950);
    EXPECT_EQ(wide.kind(), Kind::WideString);
    EXPECT_EQ(wide.toString(), s("中文"));

    OleVariant target = OleVariant::fromAnsi(Big5Text, 950);
    // A reference is followed and its target converted.
    EXPECT_EQ(VariantToWide(OleVariant::byRef(target), 950).toString(), s("中文"));

    const OleVariant nested = OleVariant::arrayOf(
        { OleVariant::fromAnsi(GbText, 936), 7,
          OleVariant::arrayOf({ OleVariant::fromAnsi(GbText, 936) }), s("宽") });
    // One-dimensional arrays are converted element by element, including those nested inside; wide
    // strings and numbers pass through.
    const OleVariant list = VariantToWide(nested, 936);
    ASSERT_EQ(list.elementCount(), 4);
    EXPECT_EQ(list.element(0).kind(), Kind::WideString);
    EXPECT_EQ(list.element(0).toString(), s("中文"));
    EXPECT_EQ(list.element(1), OleVariant(7));
    EXPECT_EQ(list.element(2).element(0).kind(), Kind::WideString);
    EXPECT_EQ(list.element(2).element(0).toString(), s("中文"));
    EXPECT_EQ(list.element(3).toString(), s("宽"));
    // The input is a copy, not changed in place.
    EXPECT_EQ(nested.element(0).kind(), Kind::AnsiString);

    // A two-dimensional array with bounds 1-2 by 0-1. Only its direct cells are converted, and an
    // unset cell stays empty.
    OleVariant grid = OleVariant::createArray({ { 1, 2 }, { 0, 1 } });
    grid.setElement(1, 0, OleVariant::fromAnsi(Big5Text, 950));
    grid.setElement(2, 1, OleVariant::fromAnsi(Big5Text, 950));
    grid.setElement(1, 1, OleVariant::arrayOf({ OleVariant::fromAnsi(Big5Text, 950) }));
    const OleVariant table = VariantToWide(grid, 950);
    EXPECT_EQ(table.element(1, 0).toString(), s("中文"));
    EXPECT_EQ(table.element(2, 1).kind(), Kind::WideString);
    EXPECT_TRUE(table.element(2, 0).isEmpty());
    // Arrays inside a table are left alone.
    EXPECT_EQ(table.element(1, 1).element(0).kind(), Kind::AnsiString);

    // Arrays of three dimensions are returned unconverted.
    OleVariant cube = OleVariant::createArray({ { 0, 0 }, { 0, 0 }, { 0, 0 } });
    cube.setElement({ 0, 0, 0 }, OleVariant::fromAnsi(GbText, 936));
    EXPECT_EQ(VariantToWide(cube, 936).element({ 0, 0, 0 }).kind(), Kind::AnsiString);
}

TEST(LibStrsCodePage, VariantToWideLogsAFailureAndReturnsTheInput)
{
    zt::TempDir dir;
    zt::ScopedRegistry registry;
    registry.setOrvane(s("ClientPath"), dir.path());
    // Fixing the clock makes the log file name and time stamp known in advance; it is reset right
    // after the call, so later logs use the real time.
    Internal::setLogClock([] { return QDateTime(QDate(2026, 12, 9), QTime(8, 0)); });

    const OleVariant input = OleVariant::arrayOf({ OleVariant::fromAnsi(GbText, 936), s("x") });
    // The system lacks code page 4242. AnsiToWide falls back to the system page for it, but here
    // the failure is logged and the input is returned as it was.
    const OleVariant result = VariantToWide(input, 4242);
    Internal::setLogClock({});

    EXPECT_EQ(result, input);
    EXPECT_EQ(result.element(0).kind(), Kind::AnsiString);
    // The log goes to ClientPath/Log in a file named after the unit and the day, starting with a
    // bracketed time stamp and ending in CRLF.
    const QString log = QString::fromUtf8(dir.readFile(s("Log/Alert_libstrs_20261209.log")));
    EXPECT_TRUE(log.startsWith(s("[2026/12/09 08:00:00:000] LINE[115] "))) << log.toStdString();
    EXPECT_TRUE(log.contains(s("4242"))) << log.toStdString();
    EXPECT_TRUE(log.endsWith(s("\r\n")));
}

TEST(LibStrsDialog, ButtonCaption)
{
    const struct
    {
        const char *name, *caption;
    } cases[] = {
        { "Yes", "是(&Y)" },       { "No", "否(&N)" },
        { "OK", "确定" },          { "Cancel", "取消" },
        { "Abort", "中断(&A)" },   { "Retry", "重试(&R)" },
        { "Ignore", "忽略(&I)" },  { "All", "全部(&A)" },
        { "NoToAll", "全否(&o)" }, { "YesToAll", "全是(&A)" },
        { "Help", "帮助(&H)" },    { "Close", "Close" },
        { "retry", "retry" },      { "", "" },
    };
    // Known button names get Chinese captions, most with an accelerator. The match is
    // case-sensitive, and unknown names come back unchanged.
    for (const auto &c : cases)
        EXPECT_EQ(ButtonCaption(s(c.name)), s(c.caption)) << c.name;
}
