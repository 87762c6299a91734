#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

namespace plat {

//! Money as a 64-bit count of ten-thousandths, so that sums of decimal
//! amounts stay exact (0.1 + 0.2 is 0.3).
class Currency
{
public:
    //! Ten-thousandths in one unit.
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    //! The amount raw / 10000 (raw 12345 is 1.2345).
    static constexpr Currency fromRaw(qint64 raw) { return Currency(raw); }
    //! Whole units; EConvertError when out of range.
    static Currency fromInt64(qint64 units);
    //! Whole units; nothing when out of range.
    static std::optional<Currency> tryFromInt64(qint64 units);
    //! Rounded to four decimals, ties to even; EConvertError when out of range or not finite.
    static Currency fromDouble(double value);
    //! As fromDouble; nothing when out of range or not finite.
    static std::optional<Currency> tryFromDouble(double value);
    //! Decimal text ("-12.5", " 3 ", "1e3"), read exactly up to four decimals
    //! and rounded ties to even beyond; nothing when it is no number or out of range.
    static std::optional<Currency> fromString(QStringView text);

    //! The amount in ten-thousandths.
    constexpr qint64 raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / double(Scale); }
    //! Whole units, rounded ties to even.
    qint64 toInt64() const;
    //! Shortest decimal text with "." as separator: "12", "0.3", "-1.2345".
    QString toString() const;

    friend constexpr bool operator==(Currency, Currency) = default;
    friend constexpr auto operator<=>(Currency, Currency) = default;
    //! Exact sum; EConvertError on overflow.
    friend Currency operator+(Currency a, Currency b);
    //! Exact difference; EConvertError on overflow.
    friend Currency operator-(Currency a, Currency b);

private:
    constexpr explicit Currency(qint64 raw)
        : m_raw(raw)
    { }
    qint64 m_raw = 0;
};

} // namespace plat
