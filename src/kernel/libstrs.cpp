/*
 * Provides general text, number, date and variant helpers. Dates travel as texts in five layout
 * kinds: fieldsByKind maps a kind's three typed fields to year, month and day for TextToDate and
 * DateTextToYMD, and DateToText writes them back. Time spans are parsed into signed seconds with
 * overflow checks and printed again by SecondsToTimeText. Variant text conversion goes through
 * convertVariantTexts, which recurses into arrays through convertElements and, when a conversion
 * throws, logs the error and returns the input unchanged.
 */
#include "kernel/libstrs.h"

#include "kernel/alertlog.h"
#include "kernel/libstrs_p.h"
#include "kernel/release.h"
#include "platform/core/codepage.h"

#include <QTime>

#include <cmath>

namespace zami {

namespace {

// The year count of date kinds 4 and 5 starts with 1912 as year 1.
constexpr int YearOffset = 1911;

int toIntDef(const QString &text, int def)
{
    bool ok = false;
    // Surrounding spaces are ignored; any other non-digit text yields def.
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : def;
}

// The date-time type this system exchanges covers years 1 to 9999 only.
bool isRealDate(int year, int month, int day)
{
    return year >= 1 && year <= 9999 && QDate::isValid(year, month, day);
}

// Fifteen significant digits hide the last bits of a binary fraction (2.675 is stored as
// 2.67499999999999982236431605997495353221893310546875).
double toFifteenDigits(double value)
{
    return QString::number(value, 'g', 15).toDouble();
}

// "hhh:nn:ss": at least 8 characters, digits and exactly two ":"; false when invalid or
// too large to count in seconds.
bool timeTextSeconds(const QString &text, qint64 &seconds)
{
    // Fields may have any number of digits: "001:02:05" has 9 characters and gives 3725 seconds.
    if (text.trimmed().size() < 8 || text.count(QLatin1Char(':')) != 2)
        return false;
    for (const QChar c : text) {
        if (c != QLatin1Char(':') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return false;
    }
    const QStringList fields = text.split(QLatin1Char(':'));
    qint64 part[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        part[i] = fields.at(i).trimmed().toLongLong(&ok);
        if (!ok)
            return false;
    }
    // Each step uses checked arithmetic, so a huge hour count returns false instead of wrapping.
    qint64 total = 0, minutes = 0;
    if (__builtin_mul_overflow(part[0], 3600, &total)
        || __builtin_mul_overflow(part[1], 60, &minutes)
        || __builtin_add_overflow(total, minutes, &total)
        || __builtin_add_overflow(total, part[2], &total))
        return false;
    seconds = total;
    return true;
}

QString exceptionMessage(const std::exception &e)
{
    if (const auto *own = dynamic_cast<const plat::Exception *>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

plat::OleVariant convertElements(const plat::OleVariant &value,
                                 const Internal::TextConversion &convert)
{
    // A scalar is converted directly; a one-dimensional array recurses, so arrays nested in its
    // elements are converted too.
    if (!value.isArray())
        return convert(value);
    plat::OleVariant result = value.deref();
    if (result.dimCount() == 1) {
        for (int i = result.lowBound(1); i <= result.highBound(1); ++i) {
            const plat::OleVariant element = result.element(i);
            result.setElement(i, convertElements(element, convert));
        }
    } else if (result.dimCount() == 2) {
        for (int i = result.lowBound(1); i <= result.highBound(1); ++i) {
            for (int j = result.lowBound(2); j <= result.highBound(2); ++j) {
                const plat::OleVariant element = result.element(i, j);
                if (!element.isArray())
                    result.setElement(i, j, convert(element));
            }
        }
    }
    return result;
}

} // namespace

plat::OleVariant Internal::convertVariantTexts(const plat::OleVariant &value,
                                               const TextConversion &convert,
                                               const QString &logPrefix)
{
    try {
        // Empty and Null pass straight through without calling the conversion.
        if (value.isBlank())
            return value.deref();
        return convertElements(value.deref(), convert);
    } catch (const std::exception &e) {
        WriteAlertLog(QStringLiteral("libstrs"), logPrefix + exceptionMessage(e),
                      QStringLiteral("D"));
        // On failure the value is returned exactly as passed, not dereferenced.
        return value;
    }
}

QString PadLeft(const QString &text, int width, QChar pad)
{
    // PadLeft("7", 3, '0') gives "007".
    return text.size() < width ? QString(width - text.size(), pad) + text : text;
}

QString PadRight(const QString &text, int width, QChar pad)
{
    return text.size() < width ? text + QString(width - text.size(), pad) : text;
}

QString GetToken(const QString &text, const QString &delimiter, int index)
{
    if (index < 1)
        return {};
    if (delimiter.isEmpty())
        return index == 1 ? text : QString();
    qsizetype start = 0;
    // Each pass skips one field: for "a;b;c" and index 2 the start moves past the first ";" and
    // "b" is returned, while index 4 finds no third delimiter and gives empty.
    for (int field = 1; field < index; ++field) {
        const qsizetype at = text.indexOf(delimiter, start);
        if (at < 0)
            return {};
        start = at + delimiter.size();
    }
    const qsizetype end = text.indexOf(delimiter, start);
    return text.mid(start, end < 0 ? -1 : end - start);
}

QString CutToken(QString &text, const QString &delimiter)
{
    // An empty delimiter never matches, so the whole text is taken.
    const qsizetype at = delimiter.isEmpty() ? -1 : text.indexOf(delimiter);
    if (at < 0) {
        QString all;
        all.swap(text);
        return all;
    }
    // For "2024/05/15" and "/" this returns "2024" and leaves "05/15".
    const QString first = text.left(at);
    text.remove(0, at + delimiter.size());
    return first;
}

int FieldCount(const QString &text, QChar separator)
{
    // Counts separators, not non-empty fields: "a,,b" gives 3 and "," gives 2.
    return text.isEmpty() ? 0 : int(text.count(separator)) + 1;
}

QString ZeroPad(int width, qint64 value)
{
    // The precision sets the minimum digit count: ZeroPad(3, 7) gives "007", ZeroPad(2, -5) gives
    // "-05", and a longer value is never cut.
    return QString::asprintf("%.*lld", width, static_cast<long long>(value));
}

QString SqlQuoted(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal += u'\'';
    // O'Neil becomes 'O''Neil'.
    for (const QChar c : text) {
        literal += c;
        if (c == u'\'')
            literal += c;
    }
    literal += u'\'';
    return literal;
}

QString ReplaceAll(const QString &text, const QString &oldText, const QString &newText, bool trim)
{
    QString result = text;
    if (oldText.isEmpty() || QString::compare(oldText, newText, Qt::CaseInsensitive) == 0) {
        // A change of letter case alone is never made.
    } else if (newText.contains(oldText)) {
        // Rescanning would find old inside every inserted new and never end; one pass
        // over the original occurrences is what such a caller means.
        result.replace(oldText, newText);
    } else {
        // The text before a replaced occurrence held none, so a new occurrence can start
        // no earlier than old's length before it: searching from there equals a rescan
        // from the start.
        qsizetype at = result.indexOf(oldText);
        // For "aab" with old "ab" and new "b", replacing at 1 gives "ab"; the next search starts
        // at 0, finds "ab" again and ends with "b".
        while (at >= 0) {
            result.replace(at, oldText.size(), newText);
            at = result.indexOf(oldText, qMax<qsizetype>(0, at - oldText.size() + 1));
        }
    }
    return trim ? result.trimmed() : result;
}

bool IsLocalHost(const QString &address)
{
    return address == QLatin1String("127.0.0.1");
}

plat::OleVariant IIf(bool condition, const plat::OleVariant &ifTrue,
                     const plat::OleVariant &ifFalse)
{
    return condition ? ifTrue : ifFalse;
}

bool VarIsBlank(const plat::OleVariant &value)
{
    return value.isBlank();
}

double RoundFloat(int digits, double value)
{
    if (!std::isfinite(value))
        return value;
    double v = toFifteenDigits(value);
    // Normalising keeps 2.675 at its nearest double, the nudge lifts it just above the half, and
    // "%.2f" then prints "2.68".
    v += v > 0 ? 1e-12 : -1e-12;
    return QString::asprintf("%.*f", digits, v).toDouble();
}

int CompareFloat(double a, double b)
{
    const double x = toFifteenDigits(a);
    const double y = toFifteenDigits(b);
    // Both sides are normalised first, so values differing only beyond fifteen significant digits
    // compare as equal.
    if (std::fabs(x - y) < 1e-10)
        return 0;
    return x > y ? 1 : -1;
}

QString DateToText(int kind, const QString &separator, const QDate &date)
{
    if (!date.isValid() || kind < 1 || kind > 5)
        return {};
    // Only the first separator character is used; an empty separator runs the fields together.
    const QString sep = separator.left(1);
    const int y = date.year();
    const int m = date.month();
    const int d = date.day();
    switch (kind) {
    case 1:
        return ZeroPad(4, y) + sep + ZeroPad(2, m) + sep + ZeroPad(2, d);
    case 2:
        return ZeroPad(2, m) + sep + ZeroPad(2, d) + sep + ZeroPad(4, y);
    case 3:
        return ZeroPad(2, d) + sep + ZeroPad(2, m) + sep + ZeroPad(4, y);
    case 4:
        // Kind 4 writes at least two year digits and kind 5 at least three: 2024 is "113" in both,
        // 2010 is "99" and "099".
        return ZeroPad(2, y - YearOffset) + sep + ZeroPad(2, m) + sep + ZeroPad(2, d);
    default:
        return ZeroPad(3, y - YearOffset) + sep + ZeroPad(2, m) + sep + ZeroPad(2, d);
    }
}

QString DateTimeToText(int kind, const QString &separator, const QDateTime &dateTime)
{
    if (!dateTime.isValid())
        return {};
    const QString date = DateToText(kind, separator, dateTime.date());
    if (date.isEmpty())
        return {};
    const QTime t = dateTime.time();
    // Milliseconds are always written: 09:05:03.007 becomes "09:05:03:007".
    return date + QLatin1Char(' ') + ZeroPad(2, t.hour()) + QLatin1Char(':')
        + ZeroPad(2, t.minute()) + QLatin1Char(':') + ZeroPad(2, t.second()) + QLatin1Char(':')
        + ZeroPad(3, t.msec());
}

namespace {

struct YearMonthDay
{
    qint64 year, month, day;
};

// The three date fields in the order the layout kind writes them; kinds 4
// and 5 count years from 1912.
YearMonthDay fieldsByKind(int kind, qint64 f1, qint64 f2, qint64 f3)
{
    switch (kind) {
    case 2:
        return { f3, f1, f2 };
    case 3:
        return { f3, f2, f1 };
    case 4:
    case 5:
        // Kinds 4 and 5 read alike, whatever number of digits the year was typed with.
        return { f1 + YearOffset, f2, f3 };
    default:
        return { f1, f2, f3 };
    }
}

} // namespace

QDate TextToDate(const QString &text, int kind, const QString &separator)
{
    if (text.trimmed().isEmpty())
        return {};
    QString rest = text;
    // Missing or non-numeric fields read as -1 and fail the check below.
    const int f1 = toIntDef(CutToken(rest, separator), -1);
    const int f2 = toIntDef(CutToken(rest, separator), -1);
    const int f3 = toIntDef(CutToken(rest, separator), -1);
    if (f1 <= 0 || f2 <= 0 || f3 <= 0 || kind < 1 || kind > 5)
        return {};
    const auto [year, month, day] = fieldsByKind(kind, f1, f2, f3);
    // Only year and month are checked; the day is added to the first of the month, so "2024/02/30"
    // in kind 1 rolls over to 1 March 2024.
    if (!isRealDate(int(year), int(month), 1))
        return {};
    const QDate date = QDate(int(year), int(month), 1).addDays(day - 1);
    return date.year() <= 9999 ? date : QDate();
}

QString DateTextToYMD(const QString &text, int kind, const QString &separator)
{
    const QString zero = QStringLiteral("0");
    if (text.trimmed().isEmpty())
        return zero;
    int f1, f2, f3;
    if (separator.isEmpty()) {
        // Without a separator the fields are taken by position for every kind: "20240515" gives
        // 2024, 5 and 15.
        f1 = toIntDef(text.mid(0, 4), 0);
        f2 = toIntDef(text.mid(4, 2), 0);
        f3 = toIntDef(text.mid(6, 2), 0);
    } else {
        QString rest = text;
        f1 = toIntDef(CutToken(rest, separator), 0);
        f2 = toIntDef(CutToken(rest, separator), 0);
        f3 = toIntDef(CutToken(rest, separator), 0);
    }
    if (f1 <= 0 || f2 <= 0 || f3 <= 0)
        return zero;
    const auto [year, month, day] = fieldsByKind(kind, f1, f2, f3);
    // No calendar check is made: kind 3 with "31/02/2024" gives "20240231".
    return ZeroPad(4, year) + ZeroPad(2, month) + ZeroPad(2, day);
}

QDate YMDToDate(const QString &text)
{
    if (text.size() != 8)
        return {};
    const int year = toIntDef(text.mid(0, 4), 0);
    const int month = toIntDef(text.mid(4, 2), 0);
    const int day = toIntDef(text.mid(6, 2), 0);
    return isRealDate(year, month, day) ? QDate(year, month, day) : QDate();
}

QDate timeOnlyDate()
{
    return QDate(1899, 12, 30);
}

QDateTime TextToDateTime(const QString &text)
{
    // Characters past the end read as 0, so "20240515" gives midnight on that day.
    const int year = toIntDef(text.mid(0, 4), 0);
    const int month = toIntDef(text.mid(4, 2), 0);
    const int day = toIntDef(text.mid(6, 2), 0);
    const int hour = toIntDef(text.mid(8, 2), 0);
    const int minute = toIntDef(text.mid(10, 2), 0);
    const int second = toIntDef(text.mid(12, 2), 0);
    const int msec = toIntDef(text.mid(14, 3), 0);
    if (!QTime::isValid(hour, minute, second, msec))
        return {};
    const QTime time(hour, minute, second, msec);
    // The date is kept only when year, month and day are all non-zero; "00000000123000000" gives
    // 12:30 on timeOnlyDate().
    if (year != 0 && month != 0 && day != 0) {
        if (!isRealDate(year, month, day))
            return {};
        return QDateTime(QDate(year, month, day), time);
    }
    // Midnight without a date is the zero date-time.
    if (time == QTime(0, 0))
        return {};
    return QDateTime(timeOnlyDate(), time);
}

bool IsValidYMD(const QString &text)
{
    if (text.isEmpty())
        return true;
    bool okYear = false, okMonth = false, okDay = false;
    const int year = text.mid(0, 4).toInt(&okYear);
    const int month = text.mid(4, 2).toInt(&okMonth);
    const int day = text.mid(6, 2).toInt(&okDay);
    if (!okYear || !okMonth || !okDay || !isRealDate(year, month, day))
        return false;
    if (isRelease7())
        return true;
    // Compared as text, which orders eight-digit strings by date.
    return text >= QLatin1String("17530101") && text <= QLatin1String("99991231");
}

QString SecondsToTimeText(qint64 seconds)
{
    if (seconds == 0)
        return QStringLiteral("0000:00:00");
    // Unsigned, so that the most negative value has a magnitude too.
    const quint64 magnitude = seconds < 0 ? quint64(0) - quint64(seconds) : quint64(seconds);
    // 3725 seconds gives "0001:02:05" and -3725 gives "-0001:02:05"; hours take at least four
    // digits and are never cut.
    return QString::asprintf("%s%.4llu:%.2llu:%.2llu", seconds < 0 ? "-" : "",
                             static_cast<unsigned long long>(magnitude / 3600),
                             static_cast<unsigned long long>(magnitude / 60 % 60),
                             static_cast<unsigned long long>(magnitude % 60));
}

plat::OleVariant AddTimeText(const QString &a, const QString &b, int sign)
{
    qint64 first = 0, second = 0, sum = 0;
    // For example, "001:00:00" with "000:30:00" and sign -1 gives 1800 and "0000:30:00".
    if ((sign != 1 && sign != -1) || !timeTextSeconds(a, first) || !timeTextSeconds(b, second)
        || __builtin_add_overflow(first, sign * second, &sum))
        return plat::OleVariant::arrayOf({ qint64(0), QStringLiteral("000:00:00") });
    return plat::OleVariant::arrayOf({ sum, SecondsToTimeText(sum) });
}

QString AnsiToWide(const QByteArray &text, int codePage)
{
    if (text.isEmpty())
        return {};
    return plat::decodeFromCodePage(
        text, plat::isCodePageSupported(codePage) ? codePage : plat::CodePage::Ansi);
}

plat::OleVariant VariantToWide(const plat::OleVariant &value, int codePage)
{
    // Wide strings are Unicode already; only ANSI bytes need reading. An unsupported code
    // page is a failure here rather than a silent reading in another one.
    return Internal::convertVariantTexts(
        value,
        [codePage](const plat::OleVariant &v) {
            // Wide strings and other kinds come back dereferenced and unchanged.
            if (v.kind() != plat::OleVariant::Kind::AnsiString)
                return v.deref();
            // The stored bytes are first recovered in the code page they carry and then read as
            // codePage.
            return plat::OleVariant(plat::decodeFromCodePage(v.toAnsi(v.ansiCodePage()), codePage));
        },
        QStringLiteral("LINE[115] "));
}

QString ButtonCaption(const QString &buttonName)
{
    static const struct
    {
        const char *name;
        const char *caption;
    } captions[] = {
        { "Yes", "是(&Y)" },        { "No", "否(&N)" },      { "OK", "确定" },
        { "Cancel", "取消" },       { "Abort", "中断(&A)" }, { "Retry", "重试(&R)" },
        { "Ignore", "忽略(&I)" },   { "All", "全部(&A)" },   { "NoToAll", "全否(&o)" },
        { "YesToAll", "全是(&A)" }, { "Help", "帮助(&H)" },
    };
    // Matching is exact and case-sensitive.
    for (const auto &entry : captions) {
        if (buttonName == QLatin1String(entry.name))
            return QString::fromUtf8(entry.caption);
    }
    return buttonName;
}

} // namespace zami
