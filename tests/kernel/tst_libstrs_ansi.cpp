/*
 * Tests conversion of Unicode text and variants into ANSI byte strings of a chosen code page. Each
 * test first sets the system ANSI code page through ScopedRegistry, because code page 0 and
 * unavailable code pages fall back to it. expectAnsi checks three things on each converted value:
 * its kind, its code-page tag and its bytes. The variant tests walk one-, two- and
 * three-dimensional arrays. A failing conversion is checked through the alert log written under
 * the configured client folder.
 */
#include "kernel/alertlog_p.h"
#include "kernel/libstrs_ansi.h"
#include "testenv.h"

#include <gtest/gtest.h>

using namespace zami;
using plat::OleVariant;
using Kind = plat::OleVariant::Kind;

namespace {

// Source literals are UTF-8, and decoding them explicitly keeps the Chinese test texts exact.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// "中文" in the two Chinese code pages.
const QByteArray GbText("\xD6\xD0\xCE\xC4");
const QByteArray Big5Text("\xA4\xA4\xA4\xE5");

// A result passes only if it is an ANSI-string variant, is tagged with the expected code page, and
// gives back exactly the expected bytes when read in that page.
void expectAnsi(const OleVariant &value, const QByteArray &bytes, int codePage)
{
    EXPECT_EQ(value.kind(), Kind::AnsiString);
    EXPECT_EQ(value.ansiCodePage(), codePage);
    EXPECT_EQ(value.toAnsi(codePage), bytes);
}

} // namespace

TEST(LibStrsAnsi, WideToAnsiWritesTheCodePage)
{
    zt::ScopedRegistry registry;
    registry.setAnsiCodePage(950);
    EXPECT_EQ(WideToAnsi(s("中文"), 936), GbText);
    EXPECT_EQ(WideToAnsi(s("中文"), 950), Big5Text);
    // Code page 0 means the system code page, which this test set to 950.
    EXPECT_EQ(WideToAnsi(s("中文"), 0), Big5Text);
    // A code page the system lacks falls back to the system code page.
    EXPECT_EQ(WideToAnsi(s("中文"), 4242), Big5Text);
    EXPECT_EQ(WideToAnsi(s("中文"), 1252), QByteArray("??"));
    // A null string yields an empty byte array, not an error.
    EXPECT_EQ(WideToAnsi(QString(), 936), QByteArray());
}

TEST(LibStrsAnsi, VariantToAnsiConvertsWideTexts)
{
    zt::ScopedRegistry registry;
    registry.setAnsiCodePage(936);
    // Empty and null variants, and non-text values such as 2.5, come back as they were.
    EXPECT_TRUE(VariantToAnsi(OleVariant(), 936).isEmpty());
    EXPECT_TRUE(VariantToAnsi(OleVariant::null(), 936).isNull());
    EXPECT_EQ(VariantToAnsi(OleVariant(2.5), 936), OleVariant(2.5));

    expectAnsi(VariantToAnsi(OleVariant(s("中文")), 936), GbText, 936);
    expectAnsi(VariantToAnsi(OleVariant(s("中文")), 0), GbText, 936);
    // Text of another code page is carried over into the wanted one.
    expectAnsi(VariantToAnsi(OleVariant::fromAnsi(GbText, 936), 950), Big5Text, 950);
    expectAnsi(VariantToAnsi(OleVariant::fromAnsi(Big5Text, 950), 950), Big5Text, 950);

    // Nested arrays are converted element by element at every depth, and non-text elements (true,
    // null) are kept. The input array still holds a wide string afterwards, so the conversion
    // works on a copy.
    const OleVariant nested = OleVariant::arrayOf(
        { s("中文"), true, OleVariant::arrayOf({ s("中文"), OleVariant::null() }) });
    const OleVariant list = VariantToAnsi(nested, 950);
    expectAnsi(list.element(0), Big5Text, 950);
    EXPECT_EQ(list.element(1), OleVariant(true));
    expectAnsi(list.element(2).element(0), Big5Text, 950);
    EXPECT_TRUE(list.element(2).element(1).isNull());
    EXPECT_EQ(nested.element(0).kind(), Kind::WideString);

    // Two-dimensional arrays are converted as well, but only in their own elements: an array
    // stored inside the grid keeps its wide string.
    OleVariant grid = OleVariant::createArray({ { 0, 1 }, { 0, 1 } });
    grid.setElement(0, 1, s("中文"));
    grid.setElement(1, 0, 12);
    grid.setElement(1, 1, OleVariant::arrayOf({ s("中文") }));
    const OleVariant table = VariantToAnsi(grid, 936);
    expectAnsi(table.element(0, 1), GbText, 936);
    EXPECT_EQ(table.element(1, 0), OleVariant(12));
    EXPECT_EQ(table.element(1, 1).element(0).kind(), Kind::WideString);

    // A three-dimensional array is left unconverted, and its element stays a wide string.
    OleVariant cube = OleVariant::createArray({ { 0, 0 }, { 0, 0 }, { 0, 0 } });
    cube.setElement({ 0, 0, 0 }, s("中文"));
    EXPECT_EQ(VariantToAnsi(cube, 936).element({ 0, 0, 0 }).kind(), Kind::WideString);
}

TEST(LibStrsAnsi, VariantToAnsiLogsAFailureAndReturnsTheInput)
{
    zt::TempDir dir;
    zt::ScopedRegistry registry;
    registry.setOrvane(s("ClientPath"), dir.path());
    // A fixed clock makes both the log file name and the timestamp prefix of the line predictable.
    Internal::setLogClock([] { return QDateTime(QDate(2026, 12, 9), QTime(8, 0)); });

    const OleVariant input = OleVariant::arrayOf({ 1, s("中文") });
    // WideToAnsi falls back to the system page for the missing code page 4242, but the variant
    // conversion fails on it instead.
    const OleVariant result = VariantToAnsi(input, 4242);
    // Clearing the clock hook right after the call keeps the fixed time out of later tests.
    Internal::setLogClock({});

    // On failure the whole input comes back unchanged, with its text element still wide.
    EXPECT_EQ(result, input);
    EXPECT_EQ(result.element(1).kind(), Kind::WideString);
    const QString log = QString::fromUtf8(dir.readFile(s("Log/Alert_libstrs_20261209.log")));
    // The log line starts with the fixed timestamp in year/month/day
    // hour:minute:second:millisecond form, and the message names the failing code page.
    EXPECT_TRUE(log.startsWith(s("[2026/12/09 08:00:00:000] LINE[2735] "))) << log.toStdString();
    EXPECT_TRUE(log.contains(s("4242"))) << log.toStdString();
}
