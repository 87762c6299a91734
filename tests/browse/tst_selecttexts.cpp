/*
 * Checks how select texts are taken apart. The main select list drops its first column, and a
 * detail select is split at the outer FROM into its select list and its join clause.
 */
#include "browse/selecttexts.h"

#include <gtest/gtest.h>

using namespace zami;

TEST(SelectTexts, MainSelectKeepsColumnsAfterTheFirst)
{
    // The output is upper-cased with AS dropped, so "a.MB002 as MB002N" becomes "A.MB002 MB002N".
    EXPECT_EQ(
        MainSelectList("select CUSMA.*, a.MB002 as MB002N, b.x y from CUSMA left join INVMB a"),
        u"A.MB002 MB002N, B.X Y");
    EXPECT_TRUE(MainSelectList("SELECT * FROM CUSMA").isEmpty());
}

TEST(SelectTexts, DetailSelectSplitsAtTheOuterFrom)
{
    const TDetailSelectParts parts = DetailSelectParts(
        "Select D.*, (select max(x) from T where T.k=D.k) AS MX from CUSMB D "
        "Inner Join INVMB I on I.MB001=D.MB001 left join X on 1=1 where D.MB001='A'");
    // The FROM inside the subquery is skipped. The join clause keeps its original case and runs up
    // to WHERE.
    EXPECT_EQ(parts.SelectList, u"(SELECT MAX(X) FROM T WHERE T.K=D.K) MX");
    EXPECT_EQ(parts.JoinClause, u" Inner Join INVMB I on I.MB001=D.MB001 left join X on 1=1 ");
}

TEST(SelectTexts, DetailJoinChoice)
{
    struct Case
    {
        const char *select, *join;
    } cases[] = {
        { "select a, b from T", "" },
        { "select a, b from T left join U on 1=1", " left join U on 1=1" },
        { "select a, b from T right join U on 1=1 inner join V on 2=2 where x=1",
          " right join U on 1=1 inner join V on 2=2 " },
        // Plain substrings: a table named BRIGHTS counts as a join keyword.
        { "select a, b from BRIGHTS where x=1", " RIGHTS " },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DetailSelectParts(QString::fromLatin1(c.select)).JoinClause,
                  QString::fromLatin1(c.join))
            << c.select;
}
