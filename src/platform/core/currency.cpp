/*
 * Implements Currency conversions and arithmetic over a signed 64-bit count of ten-thousandths.
 * Each throwing factory calls its try counterpart and turns an empty result into EConvertError, so
 * the range rules live in one place. fromString reads plain decimal text exactly with 128-bit
 * intermediates and hands anything else, such as an exponent, to double parsing. Rounding is ties
 * to even throughout, and sums and differences throw instead of wrapping.
 */
#include "platform/core/currency.h"

#include "platform/core/exception.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace plat {

namespace {

// The shortest text that reads back as the same double; it is used only in the range error
// message.
QString numberText(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

Currency Currency::fromInt64(qint64 units)
{
    if (const auto c = tryFromInt64(units))
        return *c;
    throw EConvertError(QStringLiteral("Currency value %1 out of range").arg(units));
}

std::optional<Currency> Currency::tryFromInt64(qint64 units)
{
    qint64 raw = 0;
    // The product must fit in qint64, so 922337203685477 whole units is the largest accepted.
    if (__builtin_mul_overflow(units, Scale, &raw))
        return std::nullopt;
    return Currency(raw);
}

Currency Currency::fromDouble(double value)
{
    if (const auto c = tryFromDouble(value))
        return *c;
    throw EConvertError(QStringLiteral("Currency value %1 out of range").arg(numberText(value)));
}

std::optional<Currency> Currency::tryFromDouble(double value)
{
    const double raw
        = std::nearbyint(value * double(Scale)); // ties to even, as the platform rounds
    // Written as a negated range test so that NaN, which fails every comparison, is rejected too.
    // The bounds are -2^63 inclusive and 2^63 exclusive, so the cast below cannot overflow.
    if (!(raw >= -9223372036854775808.0 && raw < 9223372036854775808.0))
        return std::nullopt;
    return Currency(qint64(raw));
}

std::optional<Currency> Currency::fromString(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype pos = 0;
    const bool negative = pos < t.size() && t[pos] == QLatin1Char('-');
    if (pos < t.size() && (t[pos] == QLatin1Char('-') || t[pos] == QLatin1Char('+')))
        ++pos;

    // Exact decimal reading; anything else (an exponent) goes through double.
    using Wide = unsigned __int128;
    // 2^63 is the magnitude of the most negative qint64, which only a negative text may reach.
    constexpr Wide limit = Wide(std::numeric_limits<qint64>::max()) + 1;
    Wide raw = 0;
    int digits = 0;
    bool exact = true;
    while (pos < t.size() && t[pos].isDigit()) {
        raw = raw * 10 + unsigned(t[pos].digitValue());
        // Checked after each digit, so the 128-bit value stays small however long the integer part
        // is.
        if (raw * Scale > limit)
            return std::nullopt;
        ++pos;
        ++digits;
    }
    raw *= Scale;
    if (pos < t.size() && t[pos] == QLatin1Char('.')) {
        ++pos;
        qint64 scale = Scale / 10;
        int roundDigit = -1;
        bool sticky = false;
        while (pos < t.size() && t[pos].isDigit()) {
            const int d = t[pos].digitValue();
            // Only four decimals fit. The fifth is kept for rounding, and any nonzero digit after
            // it marks the value as above the half.
            if (scale > 0) {
                raw += unsigned(d) * unsigned(scale);
                scale /= 10;
            } else if (roundDigit < 0) {
                roundDigit = d;
            } else if (d != 0) {
                sticky = true;
            }
            ++pos;
            ++digits;
        }
        // Ties go to even on the last kept digit: "0.00005" stays 0, "0.00015" becomes 2
        // ten-thousandths, and "0.000051" becomes 1.
        if (roundDigit > 5 || (roundDigit == 5 && (sticky || (raw & 1))))
            ++raw;
    }
    // Trailing text such as "e3", or no digits at all ("." or "-"), sends the text to double
    // parsing; "1e3" gives 1000.
    if (pos != t.size() || digits == 0)
        exact = false;

    if (!exact) {
        bool ok = false;
        const double d = t.toDouble(&ok);
        return ok ? tryFromDouble(d) : std::nullopt;
    }
    // Rounding up may push raw to the limit, so the range is checked only here.
    if (raw > limit || (!negative && raw == limit))
        return std::nullopt;
    return Currency(negative ? qint64(-raw) : qint64(raw));
}

qint64 Currency::toInt64() const
{
    qint64 units = m_raw / Scale;
    const qint64 rest = m_raw % Scale;
    const qint64 half = Scale / 2;
    const qint64 absRest = rest < 0 ? -rest : rest;
    // Division truncates toward zero and the remainder keeps the sign of m_raw. Raw -35000 gives
    // -3 with rest -5000, a tie with odd units, so the result is -4. Raw 25000 stays 2.
    if (absRest > half || (absRest == half && (units % 2 != 0)))
        units += m_raw < 0 ? -1 : 1;
    return units;
}

QString Currency::toString() const
{
    const bool negative = m_raw < 0;
    // Negating in unsigned arithmetic also copes with the most negative raw value.
    const quint64 magnitude = negative ? quint64(0) - quint64(m_raw) : quint64(m_raw);
    QString text = QString::number(magnitude / Scale);
    if (const quint64 fraction = magnitude % Scale) {
        // The fraction is padded to four places before zeros are trimmed. Raw 12500 gives 2500,
        // then "2500", then "25", so the text is "1.25". Raw 3 gives "0.0003".
        QString decimals = QStringLiteral("%1").arg(fraction, 4, 10, QLatin1Char('0'));
        while (decimals.endsWith(QLatin1Char('0')))
            decimals.chop(1);
        text += QLatin1Char('.') + decimals;
    }
    return negative ? QLatin1Char('-') + text : text;
}

Currency operator+(Currency a, Currency b)
{
    qint64 raw = 0;
    if (__builtin_add_overflow(a.raw(), b.raw(), &raw))
        throw EConvertError(QStringLiteral("Currency overflow"));
    return Currency::fromRaw(raw);
}

Currency operator-(Currency a, Currency b)
{
    qint64 raw = 0;
    if (__builtin_sub_overflow(a.raw(), b.raw(), &raw))
        throw EConvertError(QStringLiteral("Currency overflow"));
    return Currency::fromRaw(raw);
}

} // namespace plat
