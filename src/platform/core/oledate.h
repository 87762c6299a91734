#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace plat {

//! OLE date of a date-time: days since 1899-12-30 00:00 plus the fraction of
//! the day; before that day the fraction counts forward from the whole day
//! (-1.25 is 1899-12-29 06:00). The wall-clock fields are taken as they are,
//! without a time-zone conversion.
double toOleDate(const QDateTime &dateTime);
//! OLE date of the day's midnight.
double toOleDate(QDate date);
//! The wall-clock date-time (local time) of an OLE date, to the
//! millisecond; EConvertError outside the years 100..9999 or when not finite.
QDateTime fromOleDate(double oleDate);
//! As fromOleDate; nothing where it would throw.
std::optional<QDateTime> tryFromOleDate(double oleDate);

//! OLE date of a text "YYYY/MM/DD" or "YYYY-MM-DD" with an optional
//! " hh:mm[:ss[.zzz]]", or of a time "hh:mm[:ss[.zzz]]" alone; nothing for
//! any other text or an impossible date or time.
std::optional<double> parseOleDateText(QStringView text);
//! "YYYY/MM/DD", "YYYY/MM/DD hh:mm:ss" with a time of day, "hh:mm:ss" for a
//! time alone (day 0); nothing outside the range fromOleDate takes.
std::optional<QString> oleDateText(double oleDate);

} // namespace plat
