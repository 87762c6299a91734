/*
 * Exercises OleVariant, a tagged value holding empty, null, booleans, integers of several widths,
 * floats, Currency, dates, wide or code-page text, automation objects and arrays with any bounds.
 * The tests check which kind each constructor picks, the text and number conversion rules, the
 * value semantics of copied arrays, by-reference variants that read and write a target, and
 * equality and ordering across kinds. SwapObject lets an invoke call write back through
 * by-reference arguments, and describe captures QDebug output as a string for SCOPED_TRACE labels.
 */
#include "platform/core/codepage.h"
#include "platform/core/olevariant.h"
#include "platform/remote/automation.h"

#include <QDebug>

#include <functional>
#include <gtest/gtest.h>
#include <limits>

using plat::Currency;
using plat::EConvertError;
using plat::EVariantError;
using plat::OleVariant;
using Kind = OleVariant::Kind;

namespace {

// Streams the variant through QDebug into a string; QDebug may add a trailing space, which is why
// the debug output test trims the result.
QString describe(const OleVariant &v)
{
    QString text;
    QDebug(&text) << v;
    return text;
}

// A late-bound object whose "Swap" writes its two by-reference arguments
// back crosswise, as server members do with their var parameters.
class SwapObject : public plat::AutomationObject
{
public:
    QString className() const override { return QStringLiteral("Test.Swap"); }
    // Expects at least two arguments and indexes them without checking the count.
    OleVariant invoke(const QString &name, QList<OleVariant> &args) override
    {
        // The member name is matched case-insensitively, so the caller's "SWAP" reaches this
        // branch.
        if (name.compare(QLatin1String("swap"), Qt::CaseInsensitive) != 0)
            throw plat::Exception(QStringLiteral("Unknown member ") + name);
        // Copies of references would follow the writes below; keep values.
        const OleVariant first = args[0].deref();
        const OleVariant second = args[1].deref();
        // assignThrough writes into the variants the references point at, not into the list
        // entries themselves.
        args[0].assignThrough(second);
        args[1].assignThrough(first);
        // The result is ignored by the test; only the written-back arguments matter.
        return 0;
    }
    OleVariant getProperty(const QString &) override { return {}; }
    void setProperty(const QString &, const OleVariant &) override { }
};

} // namespace

// isBlank holds only for Empty and Null, Boolean and Date are not numeric, and text of either
// width counts as a string.
TEST(OleVariant, KindsOfConstructedValues)
{
    struct Case
    {
        OleVariant value;
        Kind kind;
        bool numeric;
        bool string;
        bool blank;
    };
    // A shared pointer is kept so the Dispatch value can later be checked to hand back the same
    // object.
    const auto object = std::make_shared<SwapObject>();
    const Case cases[] = {
        { OleVariant(), Kind::Empty, false, false, true },
        { OleVariant::empty(), Kind::Empty, false, false, true },
        { OleVariant::null(), Kind::Null, false, false, true },
        { true, Kind::Boolean, false, false, false },
        { quint8(200), Kind::Byte, true, false, false },
        { qint16(-3), Kind::SmallInt, true, false, false },
        { quint16(65535), Kind::Word, true, false, false },
        { 7, Kind::Integer, true, false, false },
        { quint32(4000000000u), Kind::LongWord, true, false, false },
        { qint64(1) << 40, Kind::Int64, true, false, false },
        { quint64(5), Kind::Int64, true, false, false },
        { 1.5f, Kind::Single, true, false, false },
        { 1.5, Kind::Double, true, false, false },
        { Currency::fromRaw(15000), Kind::Currency, true, false, false },
        { QDate(2026, 12, 9), Kind::Date, false, false, false },
        { QDateTime(QDate(2026, 12, 9), QTime(12, 0)), Kind::Date, false, false, false },
        { QDate(), Kind::Null, false, false, true },
        { QStringLiteral("text"), Kind::WideString, false, true, false },
        { "中文", Kind::WideString, false, true, false },
        { OleVariant::fromAnsi("abc", plat::CodePage::Utf8), Kind::AnsiString, false, true, false },
        { std::shared_ptr<plat::AutomationObject>(object), Kind::Dispatch, false, false, false },
        { std::shared_ptr<plat::AutomationObject>(), Kind::Empty, false, false, true },
        { OleVariant::arrayOf({ 1, 2 }), Kind::Array, false, false, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(describe(c.value).toStdString());
        EXPECT_EQ(c.value.kind(), c.kind);
        EXPECT_EQ(c.value.isNumeric(), c.numeric);
        EXPECT_EQ(c.value.isString(), c.string);
        EXPECT_EQ(c.value.isBlank(), c.blank);
        EXPECT_EQ(c.value.isArray(), c.kind == Kind::Array);
        EXPECT_EQ(c.value.isObject(), c.kind == Kind::Dispatch);
        EXPECT_FALSE(c.value.isByRef());
    }
    EXPECT_EQ(OleVariant(std::shared_ptr<plat::AutomationObject>(object)).toObject(), object);
    // An unsigned 64-bit value is stored as Int64, so any value above the signed maximum cannot be
    // held and throws.
    EXPECT_THROW(OleVariant(std::numeric_limits<quint64>::max()), EConvertError);
}

// Doubles print in their shortest round-trip form, so 0.1 + 0.2 shows all its digits; exponent
// form starts at 1E15 and below about 1E-5, and negative zero prints as "0". A float prints by its
// own shortest form, so 0.1f gives "0.1" rather than its widened double digits. Currency keeps
// four decimals in its raw value: raw 3000 is 0.3 and raw -12345 is -1.2345.
TEST(OleVariant, TextOfEveryKind)
{
    const struct
    {
        OleVariant value;
        const char *text;
    } cases[] = {
        { OleVariant(), "" },
        { OleVariant::null(), "" },
        { true, "True" },
        { false, "False" },
        { -42, "-42" },
        { std::numeric_limits<qint64>::max(), "9223372036854775807" },
        { quint32(4000000000u), "4000000000" },
        { 0.1, "0.1" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 1.0 / 3.0, "0.3333333333333333" },
        { -2.5, "-2.5" },
        { 100.0, "100" },
        { 123456789012345.0, "123456789012345" },
        { 1e15, "1E15" },
        { 1.5e20, "1.5E20" },
        { 0.00001, "0.00001" },
        { 1.25e-6, "1.25E-6" },
        { -0.0, "0" },
        { 0.1f, "0.1" },
        { Currency::fromRaw(3000), "0.3" },
        { Currency::fromRaw(-12345), "-1.2345" },
        { Currency::fromRaw(120000), "12" },
        { Currency::fromRaw(std::numeric_limits<qint64>::min()), "-922337203685477.5808" },
        { OleVariant::fromOleDate(0), "1899/12/30" },
        { QDate(2026, 12, 9), "2026/12/09" },
        { QDateTime(QDate(2026, 12, 9), QTime(8, 5, 3)), "2026/12/09 08:05:03" },
        { OleVariant::fromOleDate(0.75), "18:00:00" },
        { OleVariant::fromOleDate(-1.25), "1899/12/29 06:00:00" },
        { "中文 text", "中文 text" },
        { OleVariant::fromAnsi("\xe4\xb8\xad", plat::CodePage::Utf8), "中" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value).toStdString());
        EXPECT_EQ(c.value.toString(), QString::fromUtf8(c.text));
    }
}

// The error text names the source kind and the target kind in parentheses.
TEST(OleVariant, NullAndUnconvertibleValuesThrowWithTheKinds)
{
    try {
        OleVariant::null().toInt();
        FAIL() << "Null converted to an integer";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Could not convert variant of type (Null) into type (Integer)"));
    }
    const OleVariant null = OleVariant::null();
    const OleVariant array = OleVariant::arrayOf({ 1 });
    const OleVariant object = std::shared_ptr<plat::AutomationObject>(new SwapObject);
    // Each conversion is wrapped so the same three unconvertible values can be fed to all of them.
    const std::function<void(const OleVariant &)> conversions[] = {
        [](const OleVariant &v) { v.toInt(); },
        [](const OleVariant &v) { v.toInt64(); },
        [](const OleVariant &v) { v.toDouble(); },
        [](const OleVariant &v) { v.toBool(); },
        [](const OleVariant &v) { v.toCurrency(); },
        [](const OleVariant &v) { v.toDateTime(); },
        [](const OleVariant &v) { v.toStringStrict(); },
    };
    for (const auto &convert : conversions) {
        EXPECT_THROW(convert(null), EConvertError);
        EXPECT_THROW(convert(array), EConvertError);
        EXPECT_THROW(convert(object), EConvertError);
    }
    // toString turns Null into empty text, while toStringStrict above throws for it.
    EXPECT_EQ(null.toString(), QString());
    EXPECT_THROW(array.toString(), EConvertError);
    EXPECT_THROW(OleVariant(5).toObject(), EConvertError);
}

// Fractions round half to even: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2. Currency rounds the
// same way, so raw 25000 (2.5) gives 2, raw 15000 (1.5) gives 2 and raw -15001 (-1.5001) gives -2.
// Text is trimmed and read as a number before rounding, so "12.7" gives 13, but "True" is not
// accepted as a number. The date 46365.5 ties and rounds to the even 46366. Integer is the 32-bit
// range, so int max + 1 throws.
TEST(OleVariant, IntegerConversions)
{
    const struct
    {
        OleVariant value;
        std::optional<qint64> expected; // nothing: toInt throws
    } cases[] = {
        { OleVariant(), 0 },
        { true, -1 },
        { false, 0 },
        { quint8(255), 255 },
        { 2.5, 2 }, // ties to even, as the platform rounds
        { 3.5, 4 },
        { -2.5, -2 },
        { 2.6f, 3 },
        { Currency::fromRaw(25000), 2 },
        { Currency::fromRaw(15000), 2 },
        { Currency::fromRaw(-15001), -2 },
        { " 42 ", 42 },
        { "-7", -7 },
        { "12.7", 13 },
        { OleVariant::fromOleDate(46365.5), 46366 },
        { qint64(std::numeric_limits<int>::max()) + 1, std::nullopt },
        { 3e9, std::nullopt },
        { std::nan(""), std::nullopt },
        { "abc", std::nullopt },
        { "", std::nullopt },
        { "True", std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value).toStdString());
        if (c.expected)
            EXPECT_EQ(c.value.toInt(), *c.expected);
        else
            EXPECT_THROW(c.value.toInt(), EConvertError);
    }
    EXPECT_EQ(OleVariant(qint64(1) << 40).toInt64(), qint64(1) << 40);
    EXPECT_EQ(OleVariant("-9223372036854775808").toInt64(), std::numeric_limits<qint64>::min());
    // 1e19 is beyond the largest qint64, so even the 64-bit conversion throws.
    EXPECT_THROW(OleVariant(1e19).toInt64(), EConvertError);
}

// True converts to -1 and any nonzero number to true; text is trimmed and may use exponent
// notation.
TEST(OleVariant, FloatAndBooleanConversions)
{
    const struct
    {
        OleVariant value;
        double number;
        bool boolean;
    } cases[] = {
        { OleVariant(), 0, false },
        { true, -1, true },
        { 0, 0, false },
        { qint16(-2), -2, true },
        { Currency::fromRaw(3000), 0.3, true },
        { 0.1f, double(0.1f), true },
        { OleVariant::fromOleDate(46365.5), 46365.5, true },
        { " 1.5e3 ", 1500, true },
        { "0", 0, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(describe(c.value).toStdString());
        EXPECT_EQ(c.value.toDouble(), c.number);
        EXPECT_EQ(c.value.toBool(), c.boolean);
    }

    // Boolean text is matched without regard to case and after trimming; numeric text counts as
    // true when nonzero, so "-1" is true and "0.0" is false.
    const struct
    {
        const char *text;
        std::optional<bool> boolean;
    } texts[] = {
        { "True", true }, { "false", false },      { " TRUE ", true },   { "-1", true },
        { "0.0", false }, { "yes", std::nullopt }, { "", std::nullopt },
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.text);
        if (t.boolean)
            EXPECT_EQ(OleVariant(t.text).toBool(), *t.boolean);
        else
            EXPECT_THROW(OleVariant(t.text).toBool(), EConvertError);
    }
    // Only a dot is taken as the decimal separator.
    EXPECT_THROW(OleVariant("1,5").toDouble(), EConvertError);
}

// Currency adds in fixed four-decimal steps, so 0.1 + 0.2 is exactly raw 3000 and prints "0.3",
// unlike the double sum.
TEST(OleVariant, CurrencyValuesAndConversions)
{
    const Currency sum = Currency::fromDouble(0.1) + Currency::fromDouble(0.2);
    EXPECT_EQ(OleVariant(sum).kind(), Kind::Currency);
    EXPECT_EQ(OleVariant(sum).toString(), QStringLiteral("0.3"));
    EXPECT_EQ(OleVariant(sum).toDouble(), 0.3);
    EXPECT_EQ(OleVariant("0.1").toCurrency() + OleVariant("0.2").toCurrency(),
              Currency::fromRaw(3000));
    EXPECT_EQ(OleVariant(true).toCurrency(), Currency::fromInt64(-1));
    // 2.675 is scaled to four decimals, giving raw 26750, even though the double lies just below
    // 2.675.
    EXPECT_EQ(OleVariant(2.675).toCurrency().raw(), 26750);
    EXPECT_EQ(OleVariant(7).toCurrency().raw(), 70000);
    EXPECT_EQ(OleVariant().toCurrency(), Currency());
    // qint64 max times 10000 does not fit the raw value, so the conversion throws rather than
    // wrapping.
    EXPECT_THROW(OleVariant(std::numeric_limits<qint64>::max()).toCurrency(), EConvertError);
    EXPECT_THROW(OleVariant(1e20).toCurrency(), EConvertError);
    EXPECT_THROW(OleVariant("abc").toCurrency(), EConvertError);
}

TEST(OleVariant, DatesRoundTrip)
{
    const QDateTime cases[] = {
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)),
        QDateTime(QDate(2026, 12, 9), QTime(18, 0)),
        QDateTime(QDate(1899, 12, 29), QTime(6, 0)),
        QDateTime(QDate(9999, 12, 31), QTime(0, 0)),
    };
    for (const auto &dateTime : cases) {
        SCOPED_TRACE(dateTime.toString(Qt::ISODate).toStdString());
        const OleVariant v(dateTime);
        EXPECT_EQ(v.kind(), Kind::Date);
        EXPECT_EQ(v.toOleDate(), plat::toOleDate(dateTime));
        EXPECT_EQ(v.toDateTime(), dateTime);
    }
    // An invalid QDate or QDateTime becomes Null, not a Date.
    EXPECT_TRUE(OleVariant(QDate()).isNull());
    EXPECT_TRUE(OleVariant(QDateTime()).isNull());
    // 1e12 is a Double, and its conversion to a date fails the year-range check.
    EXPECT_THROW(OleVariant(1e12).toDateTime(), EConvertError);
    EXPECT_THROW(OleVariant::fromOleDate(1e12).toString(), EConvertError);
}

// Unlike parseOleDateText, a variant holding numeric text such as "46365.5" is read as the OLE
// date number itself.
TEST(OleVariant, DatesFromText)
{
    const struct
    {
        const char *text;
        std::optional<double> oleDate;
    } cases[] = {
        { "2026/12/09", 46365 },
        { "2026-12-09 12:00", 46365.5 },
        { " 2026/12/09 18:00:00 ", 46365.75 },
        { "1899/12/30 06:00:00.5", (6 * 3600 + 0.5) / 86400.0 },
        { "12:00", 0.5 },
        { "46365.5", 46365.5 },
        { "2026/02/30", std::nullopt },
        { "2026/12/09 25:00", std::nullopt },
        { "09.12.2026", std::nullopt },
        { "tomorrow", std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (c.oleDate)
            EXPECT_DOUBLE_EQ(OleVariant(c.text).toOleDate(), *c.oleDate);
        else
            EXPECT_THROW(OleVariant(c.text).toOleDate(), EConvertError);
    }
    // An Empty variant reads as day 0.
    EXPECT_EQ(OleVariant().toDateTime(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

TEST(OleVariant, TwoDimensionalArraysWithAnyBounds)
{
    const struct
    {
        OleVariant::Bounds first;
        OleVariant::Bounds second;
    } shapes[] = { { { 0, 1 }, { 0, 2 } }, { { 1, 2 }, { -1, 1 } }, { { -5, -4 }, { 10, 12 } } };
    for (const auto &s : shapes) {
        // The low bounds are folded into one number to tell the shapes apart in failure output.
        SCOPED_TRACE(s.first.low * 100 + s.second.low);
        OleVariant a = OleVariant::createArray({ s.first, s.second });
        EXPECT_EQ(a.dimCount(), 2);
        EXPECT_EQ(a.lowBound(1), s.first.low);
        EXPECT_EQ(a.highBound(1), s.first.high);
        EXPECT_EQ(a.lowBound(2), s.second.low);
        EXPECT_EQ(a.highBound(2), s.second.high);
        // Each shape has 2 by 3 elements, whatever its bounds.
        EXPECT_EQ(a.elementCount(), 6);
        for (int i = s.first.low; i <= s.first.high; ++i)
            for (int j = s.second.low; j <= s.second.high; ++j)
                EXPECT_TRUE(a.element(i, j).isEmpty());
        for (int i = s.first.low; i <= s.first.high; ++i)
            for (int j = s.second.low; j <= s.second.high; ++j)
                a.setElement(i, j, QStringLiteral("%1,%2").arg(i).arg(j));
        for (int i = s.first.low; i <= s.first.high; ++i)
            for (int j = s.second.low; j <= s.second.high; ++j)
                EXPECT_EQ(a.element({ i, j }).toString(), QStringLiteral("%1,%2").arg(i).arg(j));

        // Each entry steps one past a single bound while keeping the other index valid, so every
        // dimension's check is hit on its own.
        const int outside[][2] = {
            { s.first.low - 1, s.second.low },
            { s.first.high + 1, s.second.low },
            { s.first.low, s.second.low - 1 },
            { s.first.low, s.second.high + 1 },
        };
        for (const auto &index : outside) {
            EXPECT_THROW(a.element(index[0], index[1]), EVariantError);
            EXPECT_THROW(a.setElement(index[0], index[1], 1), EVariantError);
        }
        // A two-dimensional array refuses a single index; dimensions are numbered from 1, so 0 and
        // 3 are out of range.
        EXPECT_THROW(a.element(s.first.low), EVariantError);
        EXPECT_THROW(a.lowBound(3), EVariantError);
        EXPECT_THROW(a.highBound(0), EVariantError);
    }
}

TEST(OleVariant, ArrayErrorsAreClear)
{
    // Dimension 2 runs 0..2, so index 3 in the message below is one past its high bound.
    const OleVariant a = OleVariant::createArray({ { 0, 1 }, { 0, 2 } });
    try {
        a.element(0, 3);
        FAIL() << "no bounds check";
    } catch (const EVariantError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Variant array index 3 out of bounds [0..2] of dimension 2"));
    }
    EXPECT_THROW(OleVariant(5).element(0), EVariantError);
    EXPECT_THROW(OleVariant(5).setElement(0, 1), EVariantError);
    EXPECT_THROW(OleVariant(5).highBound(1), EVariantError);
    EXPECT_EQ(OleVariant(5).dimCount(), 0);
    // An array needs at least one dimension, a high bound may be at most one below the low bound,
    // and 100000 by 100000 elements is refused as too large.
    EXPECT_THROW(OleVariant::createArray({}), EVariantError);
    EXPECT_THROW(OleVariant::createArray({ { 0, -2 } }), EVariantError);
    EXPECT_THROW(OleVariant::createArray({ { 0, 99999 }, { 0, 99999 } }), EVariantError);
    // toList only accepts one-dimensional arrays.
    EXPECT_THROW(a.toList(), EVariantError);

    // An empty list gives one dimension with bounds 0..-1, and any index into it is out of bounds.
    const OleVariant none = OleVariant::arrayOf({});
    EXPECT_EQ(none.dimCount(), 1);
    EXPECT_EQ(none.lowBound(1), 0);
    EXPECT_EQ(none.highBound(1), -1);
    EXPECT_EQ(none.elementCount(), 0);
    EXPECT_THROW(none.element(0), EVariantError);
}

// Storage order is the first index varying fastest, as the wire sends arrays.
TEST(OleVariant, ArraysFromAndAsTheirElementStorage)
{
    // With the first index fastest, storage runs (1,0), (2,0), (1,1), (2,1), (1,2), (2,2), which
    // gives 10, 20, 11, 21, 12, 22.
    OleVariant a = OleVariant::createArray({ { 1, 2 }, { 0, 2 } });
    for (int i = 1; i <= 2; ++i)
        for (int j = 0; j <= 2; ++j)
            a.setElement(i, j, i * 10 + j);
    QList<int> stored;
    for (const OleVariant &e : a.elements())
        stored << e.toInt();
    EXPECT_EQ(stored, (QList<int> { 10, 20, 11, 21, 12, 22 }));

    OleVariant target = "by reference";
    std::vector<OleVariant> values { 10, 20, 11, 21, 12, OleVariant::byRef(target) };
    // The values are taken in storage order, and a by-reference entry is stored as its target's
    // value at this moment, so the later change to target does not show.
    const OleVariant b = OleVariant::createArray({ { 1, 2 }, { 0, 2 } }, values);
    target = "changed";
    EXPECT_EQ(b.element(1, 1).toInt(), 11);
    EXPECT_FALSE(b.element(2, 2).isByRef());
    EXPECT_EQ(b.element(2, 2).toString(), QStringLiteral("by reference"));
    values.pop_back();
    // Five values for six elements makes the count mismatch an error.
    EXPECT_THROW(OleVariant::createArray({ { 1, 2 }, { 0, 2 } }, values), EVariantError);
    EXPECT_THROW(OleVariant(5).elements(), EVariantError);

    // Taking a list over leaves other copies of it alone.
    QList<OleVariant> list { 1, "two" };
    const QList<OleVariant> copy = list;
    // fromList may take over the moved list's storage, yet the implicitly shared copy must keep
    // its contents.
    const OleVariant c = OleVariant::fromList(std::move(list));
    EXPECT_EQ(c.toList(), copy);
    EXPECT_EQ(copy, (QList<OleVariant> { 1, "two" }));
}

TEST(OleVariant, RedimKeepsElementsOfTheLastDimension)
{
    // The configuration's server list: [0, k] name, [1, k] port.
    OleVariant servers = OleVariant::createArray({ { 0, 1 }, { 0, 0 } });
    servers.setElement(0, 0, "alpha");
    servers.setElement(1, 0, 211);
    // redim sets a new high bound for the last dimension only; existing elements keep their places
    // and new ones start Empty.
    servers.redim(2);
    servers.setElement(0, 2, "gamma");
    EXPECT_EQ(servers.highBound(2), 2);
    EXPECT_EQ(servers.element(0, 0).toString(), QStringLiteral("alpha"));
    EXPECT_EQ(servers.element(1, 0).toInt(), 211);
    EXPECT_TRUE(servers.element(0, 1).isEmpty());
    EXPECT_EQ(servers.element(0, 2).toString(), QStringLiteral("gamma"));

    // A high bound of -1 leaves zero elements in the last dimension, and anything lower is
    // refused.
    servers.redim(-1);
    EXPECT_EQ(servers.elementCount(), 0);
    EXPECT_THROW(servers.redim(-2), EVariantError);

    OleVariant list = OleVariant::arrayOf({ 1, 2, 3 });
    const OleVariant before = list;
    // Shrinking a copy must not affect the array it was copied from.
    list.redim(1);
    EXPECT_EQ(list.toList(), (QList<OleVariant> { 1, 2 }));
    EXPECT_EQ(before.toList(), (QList<OleVariant> { 1, 2, 3 }));
}

TEST(OleVariant, CopiesOfArraysAreIndependent)
{
    OleVariant a = OleVariant::arrayOf({ 1, "two", OleVariant::arrayOf({ 3 }) });
    OleVariant b = a;
    EXPECT_EQ(a, b);
    // Writing to the copy leaves the original unchanged, so copies never share elements.
    b.setElement(0, 100);
    EXPECT_EQ(a.element(0).toInt(), 1);
    EXPECT_EQ(b.element(0).toInt(), 100);

    // An element that is itself an array is a value too.
    OleVariant inner = b.element(2);
    // element returns a copy, so changing it does not reach into b.
    inner.setElement(0, 30);
    EXPECT_EQ(b.element(2).element(0).toInt(), 3);

    OleVariant c = a;
    a.setElement(1, "changed");
    EXPECT_EQ(c.element(1).toString(), QStringLiteral("two"));

    // Storing an array into itself stores its value before the change.
    a.setElement(0, a);
    EXPECT_EQ(a.element(0).element(1).toString(), QStringLiteral("changed"));
    EXPECT_EQ(a.element(0).element(0).toInt(), 1);
}

TEST(OleVariant, ByReferenceReadsAndWritesTheTarget)
{
    OleVariant target = 5;
    OleVariant ref = OleVariant::byRef(target);
    // kind and conversions read through to the target, so they follow any later change to it.
    EXPECT_TRUE(ref.isByRef());
    EXPECT_EQ(ref.kind(), Kind::Integer);
    EXPECT_EQ(ref.toInt(), 5);

    target = "now text";
    EXPECT_EQ(ref.kind(), Kind::WideString);
    EXPECT_EQ(ref.toString(), QStringLiteral("now text"));
    // Equality also compares the target's current value.
    EXPECT_EQ(ref, OleVariant("now text"));

    ref.assignThrough(OleVariant::null());
    EXPECT_TRUE(target.isNull());

    // A reference to a reference writes the final target; a stored value is
    // never a reference.
    OleVariant refToRef = OleVariant::byRef(ref);
    OleVariant other = 9;
    refToRef.assignThrough(OleVariant::byRef(other));
    EXPECT_FALSE(target.isByRef());
    EXPECT_EQ(target.toInt(), 9);
    other = 10;
    EXPECT_EQ(target.toInt(), 9);

    // Plain assignment replaces the reference, not the target.
    ref = 1;
    EXPECT_FALSE(ref.isByRef());
    EXPECT_EQ(target.toInt(), 9);

    OleVariant plain = 1;
    // On a plain value assignThrough simply overwrites it.
    plain.assignThrough(2);
    EXPECT_EQ(plain.toInt(), 2);

    OleVariant array = OleVariant::createArray({ { 0, 1 } });
    OleVariant arrayRef = OleVariant::byRef(array);
    // Element writes and redim through a reference act on the target array.
    arrayRef.setElement(1, "x");
    arrayRef.redim(2);
    EXPECT_EQ(array.element(1).toString(), QStringLiteral("x"));
    EXPECT_EQ(array.highBound(1), 2);
    EXPECT_EQ(arrayRef.highBound(1), 2);
}

TEST(OleVariant, ByReferenceArgumentsOfAnAutomationCall)
{
    OleVariant table = "CUSMA";
    OleVariant data = OleVariant::arrayOf({ 1, 2 });
    const OleVariant host = std::shared_ptr<plat::AutomationObject>(new SwapObject);
    // Both arguments are references, so the values the server writes back land in table and data.
    QList<OleVariant> args { OleVariant::byRef(table), OleVariant::byRef(data) };
    host.toObject()->invoke(QStringLiteral("SWAP"), args);
    EXPECT_EQ(table, OleVariant::arrayOf({ 1, 2 }));
    EXPECT_EQ(data.toString(), QStringLiteral("CUSMA"));
}

TEST(OleVariant, CircularReferenceIsAnErrorNotAHang)
{
    OleVariant a = 1;
    OleVariant b = OleVariant::byRef(a);
    // This plain assignment puts a reference to b into a; since b refers to a, resolving either
    // one would loop.
    a = OleVariant::byRef(b); // a now refers to itself through b
    // Resolving the chain detects the loop and throws instead.
    EXPECT_THROW(a.kind(), EVariantError);
    EXPECT_THROW(b.toInt(), EVariantError);
    // Replacing a with a plain value breaks the cycle, and b then resolves normally.
    a = 2;
    EXPECT_EQ(b.toInt(), 2);
}

// Each case is checked both ways: equality must be symmetric and compare must flip its sign.
// Numbers compare by value across kinds, and 2^53 + 1 against the double 2^53 stays unequal, so
// large integers are not squeezed through a double. Strings compare case-sensitively by code unit,
// so "B" sorts before "a". A number against numeric text compares numerically, so 5 is below "10".
// Null equals only Null and sorts first. Empty equals "", 0 and false yet still sorts below them,
// and it does not equal -5. Arrays compare element by element, the shorter one sorting first.
TEST(OleVariant, EqualityAndOrderAcrossKinds)
{
    const auto object = std::make_shared<SwapObject>();
    const OleVariant sameObject = std::shared_ptr<plat::AutomationObject>(object);
    const OleVariant otherObject = std::shared_ptr<plat::AutomationObject>(new SwapObject);
    // 2^53 + 1 is the smallest integer a double cannot hold exactly.
    const qint64 big = (qint64(1) << 53) + 1;
    const struct
    {
        OleVariant a;
        OleVariant b;
        bool equal;
        int order;
    } cases[] = {
        { 1, 1.0, true, 0 },
        { quint8(5), qint64(5), true, 0 },
        { 2.5f, 2.5, true, 0 },
        { Currency::fromRaw(3000), 0.3, true, 0 },
        { Currency::fromRaw(15000), 2, false, -1 },
        { Currency::fromRaw(20000), qint16(2), true, 0 },
        { std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::max() - 1, false, 1 },
        { big, double(qint64(1) << 53), false, 1 },
        { OleVariant::fromOleDate(46365.5), 46365.5, true, 0 },
        { true, -1, true, 0 },
        { true, 1, false, -1 },
        { false, 0, true, 0 },
        { "abc", "abd", false, -1 },
        { "B", "a", false, -1 },
        { "中", OleVariant::fromAnsi("\xe4\xb8\xad", plat::CodePage::Utf8), true, 0 },
        { 5, "5", true, 0 },
        { 5, " 5.0 ", true, 0 },
        { 5, "10", false, -1 },
        { Currency::fromRaw(3000), "0.3", true, 0 },
        { true, "True", true, 0 },
        { OleVariant::fromOleDate(46365.5), "2026/12/09 12:00:00", true, 0 },
        { 5, "x", false, -1 },
        { OleVariant::null(), OleVariant::null(), true, 0 },
        { OleVariant::null(), OleVariant(), false, -1 },
        { OleVariant::null(), 0, false, -1 },
        { OleVariant::null(), "", false, -1 },
        { OleVariant(), OleVariant(), true, 0 },
        { OleVariant(), "", true, -1 },
        { OleVariant(), 0, true, -1 },
        { OleVariant(), false, true, -1 },
        { OleVariant(), -5, false, -1 },
        { OleVariant(), "x", false, -1 },
        { OleVariant::arrayOf({ 1, "a" }), OleVariant::arrayOf({ 1.0, "a" }), true, 0 },
        { OleVariant::arrayOf({ 1, "a" }), OleVariant::arrayOf({ 1, "b" }), false, -1 },
        { OleVariant::arrayOf({ 1 }), OleVariant::arrayOf({ 1, 2 }), false, -1 },
        { "text", OleVariant::arrayOf({}), false, -1 },
        { sameObject, std::shared_ptr<plat::AutomationObject>(object), true, 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((describe(c.a) + QLatin1String(" vs ") + describe(c.b)).toStdString());
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(c.a.compare(c.b), c.order);
        EXPECT_EQ(c.b.compare(c.a), -c.order);
    }
    EXPECT_NE(sameObject, otherObject);
    // Distinct objects are unequal and still get a nonzero order.
    EXPECT_NE(sameObject.compare(otherObject), 0);
}

TEST(OleVariant, AnsiTextKeepsItsCodePage)
{
    // The bytes are kept together with their code page, and toString decodes them using that code
    // page.
    const OleVariant gbk
        = OleVariant::fromAnsi(QByteArray("\xd6\xd0\xce\xc4"), plat::CodePage::Gbk);
    EXPECT_EQ(gbk.ansiCodePage(), plat::CodePage::Gbk);
    EXPECT_EQ(gbk.toString(), QStringLiteral("中文"));
    EXPECT_EQ(gbk, OleVariant("中文"));
    EXPECT_EQ(gbk.toAnsi(plat::CodePage::Gbk), QByteArray("\xd6\xd0\xce\xc4"));
    // toAnsi re-encodes into whatever code page is asked for, and a number is first turned into
    // its text.
    EXPECT_EQ(gbk.toAnsi(plat::CodePage::Utf8), QByteArray("中文"));
    EXPECT_EQ(OleVariant("中文").toAnsi(plat::CodePage::Big5), QByteArray("\xa4\xa4\xa4\xe5"));
    EXPECT_EQ(OleVariant(12).toAnsi(plat::CodePage::Latin1), QByteArray("12"));
    // Text that was not built from a code page reports -1.
    EXPECT_EQ(OleVariant("x").ansiCodePage(), -1);
    // An unknown code page is accepted when the value is built and only fails when the text is
    // decoded.
    EXPECT_THROW(OleVariant::fromAnsi("x", 12345).toString(), EConvertError);
}

// Output is the kind name, then the value for kinds that have one; a reference is prefixed with
// ByRef, and an array shows its bounds and each element.
TEST(OleVariant, DebugOutputNamesKindAndValue)
{
    OleVariant target = 7;
    const struct
    {
        OleVariant value;
        const char *text;
    } cases[] = {
        { OleVariant::null(), "OleVariant(Null)" },
        { 7, "OleVariant(Integer, 7)" },
        { "a", "OleVariant(WideString, \"a\")" },
        { QDate(2026, 12, 9), "OleVariant(Date, 2026/12/09)" },
        { OleVariant::byRef(target), "OleVariant(ByRef Integer, 7)" },
        { OleVariant::arrayOf({ 1, "b" }),
          "OleVariant(Array [0..1]: OleVariant(Integer, 1), OleVariant(WideString, \"b\"))" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(c.value).trimmed(), QString::fromUtf8(c.text));
}
