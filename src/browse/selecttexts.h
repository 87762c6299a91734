#pragma once

#include <QString>

// What the browse/edit data module keeps of the server's select texts: the
// column list the query window maps aliases back with, and the join part
// of a detail select.

namespace zami {

//! The columns of a main select text after its first one, upper case, up to
//! the first FROM, with " AS " reduced to a blank: "A.X X,B.Y Y".
QString MainSelectList(const QString &selectText);

struct TDetailSelectParts
{
    //! The select part as MainSelectList gives it, split at the FROM that
    //! stands outside every bracket.
    QString SelectList;
    //! A blank and the text from the first LEFT, RIGHT or INNER after that
    //! FROM up to its WHERE, as written; empty without a join.
    QString JoinClause;
};

TDetailSelectParts DetailSelectParts(const QString &selectText);

} // namespace zami
