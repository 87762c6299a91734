/*
 * Takes server select texts apart by plain text search: the column list after the first column,
 * and for a detail select the join text between the outer FROM and WHERE. Keywords are matched in
 * an upper-case copy and anywhere in the text, not only as whole words.
 */
#include "browse/selecttexts.h"

namespace zami {

namespace {

const QString From = QStringLiteral("FROM");

// The select part without its first column, " AS " reduced to a blank.
QString columnList(const QString &selectPart)
{
    // For "A.ID, A.X AS X" the result is "A.X X"; a select part with no comma gives empty.
    QString text = selectPart.trimmed().replace(QStringLiteral(" AS "), QStringLiteral(" "));
    const qsizetype comma = text.indexOf(u',');
    return comma < 0 ? QString() : text.mid(comma + 1).trimmed();
}

// Position of the first FROM at bracket depth 0; the first FROM anywhere
// when every one sits inside brackets.
qsizetype outerFrom(const QString &upper)
{
    // Depth counts open brackets, so a FROM inside a sub-select column is passed over.
    int depth = 0;
    for (qsizetype i = 0; i < upper.size(); ++i) {
        const QChar c = upper[i];
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        else if (depth == 0 && upper.mid(i, From.size()) == From)
            return i;
    }
    return upper.indexOf(From);
}

} // namespace

QString MainSelectList(const QString &selectText)
{
    QString upper = selectText.toUpper();
    const qsizetype comma = upper.indexOf(u',');
    // The first column is dropped before FROM is searched; without a comma nothing remains.
    upper = comma < 0 ? QString() : upper.mid(comma + 1);
    const qsizetype from = upper.indexOf(From);
    if (from >= 0)
        upper.truncate(from);
    return upper.trimmed().replace(QStringLiteral(" AS "), QStringLiteral(" "));
}

TDetailSelectParts DetailSelectParts(const QString &selectText)
{
    const QString upper = selectText.toUpper();
    const qsizetype from = outerFrom(upper);
    if (from < 0)
        return { columnList(upper), {} };
    TDetailSelectParts parts;
    parts.SelectList = columnList(upper.left(from));
    // Positions found in the upper-case copy are applied to the original text, so the join keeps
    // its written case.
    const QString rest = selectText.mid(from + From.size()).trimmed();
    const QString restUpper = rest.toUpper();
    qsizetype join = -1;
    for (const char *keyword : { "LEFT", "RIGHT", "INNER" }) {
        const qsizetype at = restUpper.indexOf(QLatin1String(keyword));
        if (at >= 0 && (join < 0 || at < join))
            join = at;
    }
    if (join < 0)
        return parts;
    // WHERE is searched only after the join; without one the join runs to the end of the text.
    const qsizetype where = restUpper.indexOf(QStringLiteral("WHERE"), join);
    parts.JoinClause = u' ' + rest.mid(join, where < 0 ? -1 : where - join);
    return parts;
}

} // namespace zami
