#pragma once

#include "platform/core/olevariant.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

namespace zami {

// Text

//! The text with pad characters put in front up to width; a longer text is returned unchanged.
QString PadLeft(const QString &text, int width, QChar pad = QLatin1Char(' '));
//! The text with pad characters appended up to width; a longer text is returned unchanged.
QString PadRight(const QString &text, int width, QChar pad = QLatin1Char(' '));
//! The index-th (1-based) field between delimiters; empty when there are fewer fields.
QString GetToken(const QString &text, const QString &delimiter, int index);
//! Removes and returns the part before the first delimiter, leaving the rest after it in
//! text; without a delimiter the whole text is returned and text is emptied.
QString CutToken(QString &text, const QString &delimiter);
//! The number of separators + 1; 0 for an empty text.
int FieldCount(const QString &text, QChar separator);
//! At least width digits with leading zeros, as "%.*d" prints them.
QString ZeroPad(int width, qint64 value);
//! Replaces old by new (case-sensitive) until no occurrence is left, so a replacement that
//! forms a new occurrence is replaced too; a new text holding old is put in once per
//! occurrence. Nothing is replaced when old and new differ only by letter case.
QString ReplaceAll(const QString &text, const QString &oldText, const QString &newText, bool trim);
//! True exactly for "127.0.0.1".
bool IsLocalHost(const QString &address);
//! The text as an SQL string literal: in single quotes, each single quote inside doubled.
QString SqlQuoted(const QString &text);

// Variants

//! ifTrue when condition holds, else ifFalse.
plat::OleVariant IIf(bool condition, const plat::OleVariant &ifTrue,
                     const plat::OleVariant &ifFalse);
//! True for Empty and Null.
bool VarIsBlank(const plat::OleVariant &value);

// Numbers

//! The value rounded half away from zero to digits decimals, robust against binary
//! representation (2.675 rounds to 2.68).
double RoundFloat(int digits, double value);
//! 0 when a and b differ by less than 1e-10 after the same normalisation, 1 when a is
//! greater, -1 otherwise.
int CompareFloat(double a, double b);

// Dates. Kinds: 1 Y M D, 2 M D Y, 3 D M Y, 4 and 5 Y M D with the year counted from 1912.
// The zero date is a null QDate (an invalid QDateTime for date-times).

//! The date laid out by kind with the first character of separator; empty for the zero
//! date or an unknown kind.
QString DateToText(int kind, const QString &separator, const QDate &date);
//! DateToText followed by " hh:nn:ss:zzz"; empty for the zero date-time or an unknown kind.
QString DateTimeToText(int kind, const QString &separator, const QDateTime &dateTime);
//! The date typed in layout kind; a day beyond the month's end rolls over; null when invalid.
QDate TextToDate(const QString &text, int kind, const QString &separator);
//! The typed date as "YYYYMMDD" without a calendar check, or "0" when a field is missing;
//! an empty separator takes the fields by position (4, 2 and 2 characters).
QString DateTextToYMD(const QString &text, int kind, const QString &separator);
//! The date of an eight-digit "YYYYMMDD" text; null unless it is a real date.
QDate YMDToDate(const QString &text);
//! The date-time of a seventeen-digit "YYYYMMDDhhnnsszzz" text. Without year, month and day
//! the time of day alone is returned on timeOnlyDate(); invalid when impossible or all zero.
QDateTime TextToDateTime(const QString &text);
//! The day a time of day without a date lies on (day zero of the date-time count).
QDate timeOnlyDate();
//! True for the empty text and for a real date "YYYYMMDD" within "17530101".."99991231"
//! (release 7 checks no range).
bool IsValidYMD(const QString &text);
//! "[-]hhhh:nn:ss" of signed seconds; "0000:00:00" for 0.
QString SecondsToTimeText(qint64 seconds);
//! [seconds, SecondsToTimeText(seconds)] of a + sign * b for "hhh:nn:ss" texts and sign 1 or
//! -1; [0, "000:00:00"] when an argument is invalid.
plat::OleVariant AddTimeText(const QString &a, const QString &b, int sign);

// Code pages (Windows numbers, 0 for the system code page). Release 9 adds the conversions
// to ANSI text in libstrs_ansi.h.

//! The bytes read in codePage; in the system code page when codePage is not supported.
QString AnsiToWide(const QByteArray &text, int codePage);
//! The value with its ANSI texts read in codePage as wide strings: a single value, the
//! elements of a one-dimensional array (nested arrays too) or of a two-dimensional one. A
//! failure is written to the alert log and the value comes back unchanged.
plat::OleVariant VariantToWide(const plat::OleVariant &value, int codePage);

// Dialogs

//! The localised caption of a message-dialog button name; other names come back unchanged.
QString ButtonCaption(const QString &buttonName);

} // namespace zami
