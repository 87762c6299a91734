/*
 * Text helpers for number fields in browse/edit data modules: a whole-word search, the edit and
 * display format strings, reading "FIELD=p.s" definitions, the largest value such a definition
 * admits, and formatting a double by a display format. The functions share no state. FormatNumber
 * reads formats of the kind NumberDisplayFormat builds, counting '0' and '#' after the point and
 * looking for ','.
 */
#include "browse/numberformats.h"

#include "kernel/libstrs.h"

#include <QRegularExpression>

#include <cmath>

namespace zami {

namespace {

bool isWordBoundary(QChar c)
{
    return c == u'\r' || c == u'\n' || c == u' ' || c == u',' || c == u':' || c == u';';
}

} // namespace

int WholeWordPos(const QString &word, const QString &text)
{
    // An empty word would be found at every position, and blanking zero characters would never
    // move the search on, so it returns 0 at once.
    if (word.isEmpty())
        return 0;
    // An occurrence inside a longer word is blanked out before the search
    // goes on, so the blanks may make a later occurrence count.
    QString work = text;
    while (true) {
        const qsizetype at = work.indexOf(word);
        if (at < 0)
            return 0;
        const qsizetype end = at + word.size();
        // For "AB" in "XAB AB" the first hit at index 1 follows 'X', so it is blanked; the next
        // hit at index 4 follows a blank and ends the text, giving 5.
        const bool before = at == 0 || isWordBoundary(work[at - 1]);
        const bool after = end >= work.size() || isWordBoundary(work[end]);
        if (before && after)
            return int(at + 1);
        // Blanks keep the text's length, so positions found later still match the original text.
        work.replace(at, word.size(), QString(word.size(), u' '));
    }
}

QString NumberEditFormat(int decimals)
{
    if (decimals == -1)
        return QStringLiteral("##0.#######");
    const QString fraction = QStringLiteral(".#####################");
    // The point plus that many '#': 2 decimals give "##0.##", 0 give "##0." with a bare point;
    // other negative values count as 0, and the 21 '#' cap it at 21 decimals.
    return QStringLiteral("##0") + fraction.left(qMax(0, decimals) + 1);
}

QString NumberDisplayFormat(int decimals, bool thousand, bool autoZero)
{
    // Decimals 2 with thousands and padding give "#" + "," + "##0." + "00" = "#,##0.00"; 0
    // decimals leave a trailing point.
    return u'#' + QString(thousand ? QStringLiteral(",") : QString()) + QStringLiteral("##0.")
        + QString(qMax(0, decimals), autoZero ? u'0' : u'#');
}

std::optional<TNumberDefinition> FindNumberDefinition(const QStringList &definitions,
                                                      const QString &fieldName)
{
    for (const QString &line : definitions) {
        const qsizetype eq = line.indexOf(u'=');
        // Only the text before the first '=' is compared, so "qty=10.4" matches "QTY".
        if (eq < 0 || line.left(eq).compare(fieldName, Qt::CaseInsensitive) != 0)
            continue;
        const QString value = line.mid(eq + 1).trimmed();
        bool okP = false, okS = false;
        TNumberDefinition definition;
        definition.Precision = value.section(u'.', 0, 0).toInt(&okP);
        definition.Scale = value.section(u'.', 1, 1).toInt(&okS);
        // A value without a point ("10") or with a non-number fails here, and the search stops
        // with none instead of trying later lines for the same name.
        if (!okP || !okS)
            return std::nullopt;
        return definition;
    }
    return std::nullopt;
}

QString NumberRangeLimit(const TNumberDefinition &definition, int decimals)
{
    // Precision 10 and scale 4 leave 6 integer digits; 2 decimals keep min(2, 4) = 2 fraction
    // digits, giving "999999.99".
    const int integerDigits = definition.Precision - definition.Scale;
    if (integerDigits <= 0)
        return {};
    QString limit(integerDigits, u'9');
    const int fraction = decimals < 0 ? 0 : qMin(decimals, definition.Scale);
    if (fraction > 0)
        limit += u'.' + QString(fraction, u'9');
    return limit;
}

QString FormatNumber(const QString &format, double value)
{
    const qsizetype point = format.indexOf(u'.');
    const QString fraction = point < 0 ? QString() : format.mid(point + 1);
    // "#,##0.0#" gives 1 fixed and 1 optional decimal.
    const int fixed = int(fraction.count(u'0'));
    const int optional = int(fraction.count(u'#'));
    // Rounded on its fifteen-digit decimal form, so 12345.6785 shows .679
    // to three decimals although its binary value lies just below.
    QString text
        = QString::number(std::fabs(RoundFloat(fixed + optional, value)), 'f', fixed + optional);
    // Optional decimals lose their trailing zeros, the point too when none is left.
    if (optional > 0) {
        const qsizetype dot = text.indexOf(u'.');
        qsizetype keep = text.size();
        // With "###0.##", 2.5 becomes "2.50" and then "2.5"; 3 becomes "3.00", then "3.", and the
        // next step drops the point to leave "3".
        while (keep > dot + 1 + fixed && text[keep - 1] == u'0')
            --keep;
        if (keep == dot + 1)
            --keep;
        text.truncate(keep);
    }
    if (format.contains(u',')) {
        const qsizetype dot = text.indexOf(u'.');
        const qsizetype intEnd = dot < 0 ? text.size() : dot;
        // Separators go in from the right: the integer part of "1234567.5" gets commas at 4 then
        // 1, giving "1,234,567.5".
        for (qsizetype i = intEnd - 3; i > 0; i -= 3)
            text.insert(i, u',');
    }
    // The sign is added only when a non-zero digit remains, so -0.001 at two decimals shows
    // "0.00", not "-0.00".
    const bool negative = value < 0 && text.contains(QRegularExpression(QStringLiteral("[1-9]")));
    return negative ? u'-' + text : text;
}

} // namespace zami
