#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The text side of number formatting in browse/edit data modules: the
// formats a money or quantity field is shown and typed with, the limit a
// NUMFD precision allows, and the whole-word search the field lists use.

namespace zami {

//! 1-based position of the first occurrence of `word` in `text` that stands
//! as a whole word: the characters around it (where there are any) are each
//! CR, LF, blank, ',', ':' or ';'. 0 when there is none.
int WholeWordPos(const QString &word, const QString &text);

//! The edit format of a number field with that many decimals: "##0" then a
//! point and one '#' per decimal; -1 gives "##0.#######".
QString NumberEditFormat(int decimals);

//! The display format of a number with that many decimals: "#,##0.00" with
//! thousands separated and zeros padded, "###0.##" with neither.
QString NumberDisplayFormat(int decimals, bool thousand, bool autoZero);

//! Precision and scale of one NUMFD definition line "FIELD=p.s".
struct TNumberDefinition
{
    int Precision = 0;
    int Scale = 0;
};

//! The definition of `fieldName` in lines "FIELD=p.s" (the first line for
//! a name wins, names compared ignoring case); none when absent or unreadable.
std::optional<TNumberDefinition> FindNumberDefinition(const QStringList &definitions,
                                                      const QString &fieldName);

//! The largest value a definition admits for a field shown with `decimals`
//! decimals, as text ("999999.99" for precision 10, scale 4 and 2
//! decimals); empty when the definition leaves no integer digits.
QString NumberRangeLimit(const TNumberDefinition &definition, int decimals);

//! Formats `value` by a display format of NumberDisplayFormat's kind:
//! thousands separated when it holds ',', fixed decimals for its '0's after
//! the point, optional ones for its '#'s.
QString FormatNumber(const QString &format, double value);

} // namespace zami
