/*
 * Checks the fixed-point currency type, which holds a value as a signed 64-bit count of
 * ten-thousandths, so 12 is raw 120000 and 0.3 is raw 3000. The tests cover exact addition,
 * parsing text with half-even rounding past four decimals, formatting, and rounding to whole
 * units. They also cover out-of-range input, which raises EConvertError from the throwing
 * constructors and yields an empty result from the try variants.
 */
#include "platform/core/currency.h"
#include "platform/core/exception.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <optional>

using plat::Currency;
using plat::EConvertError;

TEST(Currency, SumsOfDecimalAmountsAreExact)
{
    // Both doubles become whole ten-thousandths before the addition (1000 + 2000), so the sum is
    // exactly raw 3000. Converting back therefore gives the double literal 0.3.
    const Currency sum = Currency::fromDouble(0.1) + Currency::fromDouble(0.2);
    EXPECT_EQ(sum, Currency::fromString(u"0.3"));
    EXPECT_EQ(sum.raw(), 3000);
    EXPECT_EQ(sum.toDouble(), 0.3);
    EXPECT_NE(0.1 + 0.2, 0.3); // what the fixed point avoids

    // 2.675 has no exact binary form, yet the expected raw value is that of the written decimal,
    // with the same magnitude for the negative.
    EXPECT_EQ(Currency::fromDouble(2.675).raw(), 26750);
    EXPECT_EQ(Currency::fromDouble(-2.675).raw(), -26750);
    EXPECT_EQ(Currency::fromInt64(-3).raw(), -30000);
    // Arithmetic works on raw steps below one unit: 5 - 7 gives -2 ten-thousandths.
    EXPECT_EQ((Currency::fromRaw(5) - Currency::fromRaw(7)).raw(), -2);
    EXPECT_LT(Currency::fromRaw(-1), Currency());
}

TEST(Currency, ReadsDecimalText)
{
    // Past four decimals the text rounds half to even. 0.00015 is raw 1.5 and becomes 2, 0.00025
    // is raw 2.5 and also becomes 2, and 0.000251 lies above the tie and becomes 3. The bounds are
    // exactly raw qint64 max and min, and one raw step beyond max fails.
    const struct
    {
        const char *text;
        std::optional<qint64> raw;
    } texts[] = {
        { "12", 120000 },
        { "-1.2345", -12345 },
        { " +.5 ", 5000 },
        { "0.00005", 0 }, // beyond four decimals: ties to even
        { "0.00015", 2 },
        { "0.00025", 2 },
        { "0.000251", 3 },
        { "1e3", 10000000 },
        { "922337203685477.5807", std::numeric_limits<qint64>::max() },
        { "-922337203685477.5808", std::numeric_limits<qint64>::min() },
        { "922337203685477.5808", std::nullopt },
        { "99999999999999999999", std::nullopt },
        { "1e300", std::nullopt },
        { "1.2.3", std::nullopt },
        { "1,5", std::nullopt },
        { "", std::nullopt },
        { "-", std::nullopt },
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.text);
        const auto c = Currency::fromString(QString::fromUtf8(t.text));
        // Presence is asserted first, so the raw comparison only runs when both sides hold a
        // value.
        ASSERT_EQ(c.has_value(), t.raw.has_value());
        if (c) {
            EXPECT_EQ(c->raw(), *t.raw);
        }
    }
}

TEST(Currency, TextAndWholeUnits)
{
    // toInt64 rounds half to even, so 1.5 and 2.5 both give 2, while -1.5001 lies past the tie and
    // gives -2. Raw min rounds away to -922337203685478, which still fits. toString drops trailing
    // zero decimals, giving "12" and "0.3".
    const struct
    {
        qint64 raw;
        const char *text;
        qint64 units; // rounded ties to even
    } cases[] = {
        { 0, "0", 0 },
        { 3000, "0.3", 0 },
        { 120000, "12", 12 },
        { -12345, "-1.2345", -1 },
        { 15000, "1.5", 2 },
        { 25000, "2.5", 2 },
        { -25000, "-2.5", -2 },
        { -15001, "-1.5001", -2 },
        { 5001, "0.5001", 1 },
        { std::numeric_limits<qint64>::min(), "-922337203685477.5808", -922337203685478 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.raw);
        const Currency value = Currency::fromRaw(c.raw);
        EXPECT_EQ(value.toString(), QString::fromLatin1(c.text));
        EXPECT_EQ(value.toInt64(), c.units);
    }
}

TEST(Currency, OutOfRangeIsAnError)
{
    const Currency max = Currency::fromRaw(std::numeric_limits<qint64>::max());
    const Currency min = Currency::fromRaw(std::numeric_limits<qint64>::min());
    EXPECT_THROW(max + Currency::fromRaw(1), EConvertError);
    EXPECT_THROW(min - Currency::fromRaw(1), EConvertError);
    EXPECT_THROW(Currency::fromDouble(1e20), EConvertError);
    EXPECT_THROW(Currency::fromDouble(std::nan("")), EConvertError);
    EXPECT_THROW(Currency::fromDouble(std::numeric_limits<double>::infinity()), EConvertError);
    // max / 1000 is 9223372036854775 whole units, and times 10000 it no longer fits in qint64.
    EXPECT_THROW(Currency::fromInt64(std::numeric_limits<qint64>::max() / 1000), EConvertError);
    EXPECT_FALSE(Currency::tryFromDouble(-1e20));
    EXPECT_FALSE(Currency::tryFromInt64(std::numeric_limits<qint64>::min() / 1000));
    // 922337203685477 whole units is raw 9223372036854770000, just under qint64 max, so the try
    // variant returns a value.
    EXPECT_EQ(Currency::tryFromInt64(922337203685477)->raw(), 9223372036854770000);
    try {
        Currency::fromDouble(1.5e20);
        FAIL() << "1.5e20 became a currency";
    } catch (const EConvertError &e) {
        // The message quotes the double in exponent form.
        EXPECT_EQ(e.message(), QStringLiteral("Currency value 1.5e+20 out of range"));
    }
}
