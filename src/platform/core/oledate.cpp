/*
 * Converts between Qt date-times and OLE dates (days from 1899-12-30 with the time of day as a
 * fraction), and between OLE dates and the fixed texts "YYYY/MM/DD hh:mm:ss". Every conversion
 * counts from one cached epoch Julian day. Parsed text is built into a QDateTime and handed to
 * toOleDate. Formatting first goes through tryFromOleDate, so it fails exactly where that does.
 */
#include "platform/core/oledate.h"

#include "platform/core/exception.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace plat {

namespace {

qint64 oleEpochJulianDay()
{
    static const qint64 day = QDate(1899, 12, 30).toJulianDay();
    return day;
}

} // namespace

double toOleDate(const QDateTime &dateTime)
{
    const qint64 days = dateTime.date().toJulianDay() - oleEpochJulianDay();
    const double fraction = dateTime.time().msecsSinceStartOfDay() / 86400000.0;
    // Subtracting below day 0 keeps the whole value's sign; tryFromOleDate undoes this by reading
    // the fraction's absolute value.
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

double toOleDate(QDate date)
{
    return double(date.toJulianDay() - oleEpochJulianDay());
}

QDateTime fromOleDate(double oleDate)
{
    if (const auto dt = tryFromOleDate(oleDate))
        return *dt;
    throw EConvertError(QStringLiteral("%1 is not a valid date")
                            .arg(QString::number(oleDate, 'g', QLocale::FloatingPointShortest)));
}

std::optional<QDateTime> tryFromOleDate(double oleDate)
{
    // The cap keeps the truncated value well inside qint64 before it is added to a Julian day; the
    // year check below sets the real limit.
    if (!std::isfinite(oleDate) || std::fabs(oleDate) > 3.0e6)
        return std::nullopt;
    const double whole = std::trunc(oleDate);
    // Rounding to the millisecond can reach a full day: 0.9999999999 gives 86400000 ms, which the
    // next step turns into midnight of the following day.
    qint64 ms = std::llround(std::fabs(oleDate - whole) * 86400000.0);
    QDate date = QDate::fromJulianDay(oleEpochJulianDay() + qint64(whole));
    if (ms >= 86400000) {
        ms -= 86400000;
        date = date.addDays(1);
    }
    if (!date.isValid() || date.year() < 100 || date.year() > 9999)
        return std::nullopt;
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

std::optional<double> parseOleDateText(QStringView text)
{
    static const QRegularExpression dateTime(QStringLiteral(
        R"(^(\d{1,4})[/-](\d{1,2})[/-](\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?)?$)"));
    static const QRegularExpression timeOnly(
        QStringLiteral(R"(^(\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3}))?)?$)"));

    const QStringView t = text.trimmed();
    auto number = [](const QRegularExpressionMatch &m, int group) {
        return m.capturedView(group).isEmpty() ? 0 : m.capturedView(group).toInt();
    };
    auto millis = [](const QRegularExpressionMatch &m, int group) {
        // Right-padding makes the digits a fraction: ".5" gives 500 ms, ".05" gives 50 ms, and a
        // missing group gives 0.
        const QString digits = m.captured(group).leftJustified(3, QLatin1Char('0'));
        return digits.toInt();
    };
    if (const auto m = dateTime.match(t); m.hasMatch()) {
        const QDate date(number(m, 1), number(m, 2), number(m, 3));
        const QTime time(number(m, 4), number(m, 5), number(m, 6), millis(m, 7));
        // Out-of-range fields make QDate or QTime invalid, so "2023/02/30" or "25:00" give
        // nothing.
        if (!date.isValid() || !time.isValid() || date.year() < 100)
            return std::nullopt;
        return toOleDate(QDateTime(date, time));
    }
    if (const auto m = timeOnly.match(t); m.hasMatch()) {
        const QTime time(number(m, 1), number(m, 2), number(m, 3), millis(m, 4));
        if (!time.isValid())
            return std::nullopt;
        return time.msecsSinceStartOfDay() / 86400000.0;
    }
    return std::nullopt;
}

std::optional<QString> oleDateText(double oleDate)
{
    const auto dt = tryFromOleDate(oleDate);
    if (!dt)
        return std::nullopt;
    const bool hasTime = dt->time().msecsSinceStartOfDay() != 0;
    // Day 0 at midnight still counts as a date, so 0 prints "1899/12/30". trunc(-0.5) equals 0, so
    // -0.5 prints as a time alone. Milliseconds are not printed.
    const bool hasDate = std::trunc(oleDate) != 0 || !hasTime;
    const QString day = dt->date().toString(QStringLiteral("yyyy/MM/dd"));
    const QString time = dt->time().toString(QStringLiteral("hh:mm:ss"));
    if (!hasTime)
        return day;
    if (!hasDate)
        return time;
    return day + QLatin1Char(' ') + time;
}

} // namespace plat
