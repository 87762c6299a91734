/*
 * Checks the conversions between date-times and OLE dates, where the whole part of the double
 * counts days from 1899/12/30 and the fraction is the time of day. Values go both ways through
 * toOleDate, the throwing fromOleDate and the optional-returning tryFromOleDate. parseOleDateText
 * reads date text and oleDateText writes it, and neither accepts a day outside the years 100 to
 * 9999.
 */
#include "platform/core/exception.h"
#include "platform/core/oledate.h"

#include <gtest/gtest.h>
#include <limits>
#include <optional>

using plat::EConvertError;

TEST(OleDate, RoundTrips)
{
    // For negative values the whole part counts days back while the fraction still adds time
    // forward, so -1.25 is day -1, 1899/12/29, plus a quarter day, 06:00.
    const struct
    {
        QDateTime dateTime;
        double oleDate;
    } cases[] = {
        { QDateTime(QDate(1899, 12, 30), QTime(0, 0)), 0 },
        { QDateTime(QDate(1899, 12, 31), QTime(0, 0)), 1 },
        { QDateTime(QDate(2026, 12, 9), QTime(12, 0)), 46365.5 },
        { QDateTime(QDate(2026, 12, 9), QTime(18, 0)), 46365.75 },
        { QDateTime(QDate(1899, 12, 29), QTime(6, 0)), -1.25 },
        { QDateTime(QDate(1899, 12, 30), QTime(12, 0)), 0.5 },
        { QDateTime(QDate(100, 1, 1), QTime(0, 0)), -657434 },
        { QDateTime(QDate(9999, 12, 31), QTime(0, 0)), 2958465 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dateTime.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(plat::toOleDate(c.dateTime), c.oleDate);
        EXPECT_EQ(plat::fromOleDate(c.oleDate), c.dateTime);
        EXPECT_EQ(plat::tryFromOleDate(c.oleDate), c.dateTime);
    }
    // A bare QDate converts as its midnight, so the result is a whole number.
    EXPECT_EQ(plat::toOleDate(QDate(2026, 12, 9)), 46365);

    // A millisecond survives the trip through the double.
    const QDateTime precise(QDate(2026, 12, 9), QTime(23, 59, 59, 999));
    // 23:59:59.999 is a fraction just under 1 and must come back as the same day, not round over
    // to midnight.
    EXPECT_EQ(plat::fromOleDate(plat::toOleDate(precise)), precise);
    // Rounding up to the next midnight carries into the next day.
    EXPECT_EQ(plat::fromOleDate(46365.9999999999), QDateTime(QDate(2026, 12, 10), QTime(0, 0)));
}

TEST(OleDate, OutsideTheYearsOneHundredToNineThousandIsAnError)
{
    // -657435 and 2958466 are each one day past the ends that -657434 and 2958465 mark in
    // RoundTrips; infinity and NaN must fail as well.
    for (const double oleDate :
         { -657435.0, 2958466.0, 1e12, std::numeric_limits<double>::infinity(),
           std::numeric_limits<double>::quiet_NaN() }) {
        SCOPED_TRACE(oleDate);
        EXPECT_THROW(plat::fromOleDate(oleDate), EConvertError);
        EXPECT_FALSE(plat::tryFromOleDate(oleDate));
        // oleDateText reports such a value as absent rather than throwing.
        EXPECT_FALSE(plat::oleDateText(oleDate));
    }
    try {
        plat::fromOleDate(2958466.5);
        FAIL() << "a day after 9999 became a date";
    } catch (const EConvertError &e) {
        // The message quotes the number it could not convert.
        EXPECT_EQ(e.message(), QStringLiteral("2958466.5 is not a valid date"));
    }
}

TEST(OleDate, ReadsDateText)
{
    const struct
    {
        const char *text;
        // An empty optional means the text must be rejected.
        std::optional<double> oleDate;
    } cases[] = {
        { "2026/12/09", 46365 },
        { "2026-12-09 12:00", 46365.5 },
        { "2026-12-09T12:00", 46365.5 },
        { " 2026/12/09 18:00:00 ", 46365.75 },
        { "1899/12/30 06:00:00.5", (6 * 3600 + 0.5) / 86400.0 },
        { "12:00", 0.5 },
        { "0100/01/01", -657434 },
        { "0099/12/31", std::nullopt },
        { "46365.5", std::nullopt }, // a number is no date text
        { "2026/02/30", std::nullopt },
        { "2026/12/09 25:00", std::nullopt },
        { "09.12.2026", std::nullopt },
        { "tomorrow", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // ASSERT_EQ ends the test when presence differs, so *c.oleDate below is only read when
        // both sides hold a value.
        const auto oleDate = plat::parseOleDateText(QString::fromUtf8(c.text));
        ASSERT_EQ(oleDate.has_value(), c.oleDate.has_value());
        if (oleDate) {
            EXPECT_DOUBLE_EQ(*oleDate, *c.oleDate);
        }
    }
}

TEST(OleDate, TextShowsDateTimeOrBoth)
{
    const struct
    {
        // A whole number shows only the date, day 0 with a fraction shows only the time, and any
        // other value shows both, with seconds written out.
        double oleDate;
        const char *text;
    } cases[] = {
        { 0, "1899/12/30" },  { 46365, "2026/12/09" },          { 46365.5, "2026/12/09 12:00:00" },
        { 0.75, "18:00:00" }, { -1.25, "1899/12/29 06:00:00" }, { 2958465, "9999/12/31" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.oleDate);
        EXPECT_EQ(plat::oleDateText(c.oleDate), QString::fromLatin1(c.text));
    }
}
