/*
 * Pins down the number helpers: whole-word search in field lists, edit and display masks built
 * from a decimal count, formatting values by those masks, and reading precision.scale definitions
 * to get the largest value a field accepts.
 */
#include "browse/numberformats.h"

#include <gtest/gtest.h>

using namespace zami;

TEST(WholeWordPos, CountsOnlyWholeWords)
{
    // pos is 1-based, and 0 means no whole-word match. In "cdsMain:MA001,MA002", MA001 starts at
    // the ninth character and MA002 at the fifteenth.
    struct Case
    {
        const char *word, *text;
        int pos;
    } cases[] = {
        { "MA001", "cdsMain:MA001,MA002", 9 },
        { "MA002", "cdsMain:MA001,MA002", 15 },
        { "MA00", "cdsMain:MA001,MA002", 0 },
        { "MA001", "cdsMain:XMA001,MA001", 16 },
        { "QTY", "QTY", 1 },
        { "QTY", "A;QTY\r\nB", 3 },
        { "QTY", "QTY2 QTY", 6 },
        { "QTY", "", 0 },
        { "", "QTY", 0 },
        // A skipped occurrence is blanked out, which can free the next one.
        { "AB", "ABAB", 3 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(WholeWordPos(QString::fromLatin1(c.word), QString::fromLatin1(c.text)), c.pos)
            << c.word << " in " << c.text;
}

TEST(NumberFormats, EditAndDisplayFormats)
{
    // -1 gives seven optional decimals. 0 keeps the point but no decimals.
    EXPECT_EQ(NumberEditFormat(-1), u"##0.#######");
    EXPECT_EQ(NumberEditFormat(0), u"##0.");
    EXPECT_EQ(NumberEditFormat(2), u"##0.##");
    // Between the two calls both flags differ: one gives comma grouping with zero-filled decimals,
    // the other plain digits with optional decimals.
    EXPECT_EQ(NumberDisplayFormat(2, true, true), u"#,##0.00");
    EXPECT_EQ(NumberDisplayFormat(3, false, false), u"###0.###");
}

TEST(NumberFormats, FormatNumberFollowsTheFormat)
{
    // A 0 place is always shown and a # place only when nonzero. -0.001 rounds to 0 with no minus
    // sign. 2.675 rounds to 2.68 even though its double is slightly below 2.675.
    struct Case
    {
        const char *format;
        double value;
        const char *text;
    } cases[] = {
        { "#,##0.00", 1234.5, "1,234.50" }, { "#,##0.00", -1234567.891, "-1,234,567.89" },
        { "###0.###", 12.5, "12.5" },       { "###0.000", 12.5, "12.500" },
        { "###0.###", 12.0, "12" },         { "#,##0.", 999.0, "999" },
        { "###0.##", -0.001, "0" },         { "#,##0.000", 12345.6785, "12,345.679" },
        { "#,##0.00", 2.675, "2.68" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatNumber(QString::fromLatin1(c.format), c.value), QString::fromLatin1(c.text))
            << c.format << " " << c.value;
}

TEST(NumberFormats, DefinitionsAndLimits)
{
    // The name is matched case-insensitively and the first match wins, so mb064 finds MB064=10.4,
    // not mb064=5.2. A non-numeric precision gives no definition.
    const QStringList lines { "MB064=10.4", "mb064=5.2", "MB065=5.5", "MB066=x.2" };
    const auto first = FindNumberDefinition(lines, "mb064");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Precision, 10);
    EXPECT_EQ(first->Scale, 4);
    EXPECT_FALSE(FindNumberDefinition(lines, "MB066").has_value());
    EXPECT_FALSE(FindNumberDefinition(lines, "MB067").has_value());

    // The limit has Precision minus Scale integer nines, and the decimals asked for are capped at
    // Scale. {10,4} with 2 gives six nines then .99. A decimal count of zero or less drops the
    // fraction, and with no integer digits left the result is empty.
    EXPECT_EQ(NumberRangeLimit({ 10, 4 }, 2), u"999999.99");
    EXPECT_EQ(NumberRangeLimit({ 5, 2 }, 2), u"999.99");
    EXPECT_EQ(NumberRangeLimit({ 5, 2 }, 6), u"999.99");
    EXPECT_EQ(NumberRangeLimit({ 5, 2 }, -1), u"999");
    EXPECT_EQ(NumberRangeLimit({ 5, 2 }, 0), u"999");
    EXPECT_TRUE(NumberRangeLimit({ 5, 5 }, 2).isEmpty());
}
