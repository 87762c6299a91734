/*
 * Checks SqlDialect, which rewrites statements in the client's SQL into the text each engine runs.
 * A golden table pairs each client statement with its expected SQLite and PostgreSQL texts.
 * DialectGolden translates each statement through a live test server's dialect, compares the
 * result and runs it under client statement rules, then checks that translated WHERE fragments
 * select the expected demo rows. DialectSafety and DialectLimits build a SqlDialect directly, with
 * no server. They check which fragments, queries and changes translateFragment, translateQuery and
 * translateChange refuse with ESqlRefused, and that the nesting and length bounds are reported
 * with a readable reason.
 */
#include "dialect.h"
#include "session.h"
#include "testserver.h"

#include <gtest/gtest.h>

using namespace zami::server;

namespace {

// Every statement shape the client windows send, with what each engine gets.
// "%DB%" stands for the session's database name.
struct Golden
{
    // The statement as the client sends it; it may contain %DB%.
    const char *client;
    // The expected translation for SQLite, with %DB% already resolved by withDb.
    const char *sqlite;
    // The expected translation for PostgreSQL.
    const char *postgres;
};

// Across the table: the $$ prefix and a "%DB%.." prefix are dropped, and TOP n becomes LIMIT n at
// the end of its own query or sub-query. A + between texts becomes ||, while FLAG + 1 stays
// numeric. SQLite gets SUBSTR, and PostgreSQL gets ILIKE for like, plus a CAST to TEXT before
// ILIKE on UDF51. ISNULL, LEN and GETDATE are replaced, brackets around names go, and the N prefix
// on literals is dropped. Whitespace and \r are kept as written.
const Golden goldenTable[] = {
    // Program name of the broker.
    { "SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='ZAMI04'",
      "SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='ZAMI04'",
      "SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='ZAMI04'" },
    // Currency digits.
    { "select top 1 MF001,MF003,MF004,MF005,MF006 from $$CMSMF CMSMF where MF001='RMB'",
      "select MF001,MF003,MF004,MF005,MF006 from CMSMF CMSMF where MF001='RMB' LIMIT 1",
      "select MF001,MF003,MF004,MF005,MF006 from CMSMF CMSMF where MF001='RMB' LIMIT 1" },
    // Print formats.
    { "select NT001,NT002 from WARRANT where UPPER(NT001) like '%ZAMI04%' order by NT002",
      "select NT001,NT002 from WARRANT where UPPER(NT001) like '%ZAMI04%' order by NT002",
      "select NT001,NT002 from WARRANT where UPPER(NT001) ILIKE '%ZAMI04%' order by NT002" },
    // User-defined field rules.
    { " SELECT TL006,TL013,TL012 FROM $$ADMTK ADMTK  LEFT JOIN $$ADMTL ADMTL ON TK001 = TL001 AND "
      "TL010 = 'Y'  WHERE  TL012 <> ''  AND TK003 = 'Y' AND TL005 = 'Z01' AND TL003 = 'ZAMI04' "
      "ORDER BY TL011 ",
      " SELECT TL006,TL013,TL012 FROM ADMTK ADMTK  LEFT JOIN ADMTL ADMTL ON TK001 = TL001 AND "
      "TL010 = 'Y'  WHERE  TL012 <> ''  AND TK003 = 'Y' AND TL005 = 'Z01' AND TL003 = 'ZAMI04' "
      "ORDER BY TL011 ",
      " SELECT TL006,TL013,TL012 FROM ADMTK ADMTK  LEFT JOIN ADMTL ADMTL ON TK001 = TL001 AND "
      "TL010 = 'Y'  WHERE  TL012 <> ''  AND TK003 = 'Y' AND TL005 = 'Z01' AND TL003 = 'ZAMI04' "
      "ORDER BY TL011 " },
    // Attachment keys and their removal.
    { " SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = 'ZAMI04' AND CompanyID = 'DEMO'",
      " SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = 'ZAMI04' AND CompanyID = 'DEMO'",
      " SELECT DISTINCT KeyValues FROM ATTACH WHERE Parent = 'ZAMI04' AND CompanyID = 'DEMO'" },
    { " DELETE FROM ATTACH  WHERE Parent = 'ZAMI04'        AND CompanyID = 'DEMO'        AND "
      "KeyValues = '01' ",
      " DELETE FROM ATTACH  WHERE Parent = 'ZAMI04'        AND CompanyID = 'DEMO'        AND "
      "KeyValues = '01' ",
      " DELETE FROM ATTACH  WHERE Parent = 'ZAMI04'        AND CompanyID = 'DEMO'        AND "
      "KeyValues = '01' " },
    // Grid links.
    { "SELECT MR004,MR005 FROM ADMMR WHERE MR001= 'ZAMI04'",
      "SELECT MR004,MR005 FROM ADMMR WHERE MR001= 'ZAMI04'",
      "SELECT MR004,MR005 FROM ADMMR WHERE MR001= 'ZAMI04'" },
    { "SELECT * FROM ADMMR AS ADMMR  WHERE MR001='ZAMI04' and (MR004='MA001' or MR005='MA001')  "
      "order by MR011",
      "SELECT * FROM ADMMR AS ADMMR  WHERE MR001='ZAMI04' and (MR004='MA001' or MR005='MA001')  "
      "order by MR011",
      "SELECT * FROM ADMMR AS ADMMR  WHERE MR001='ZAMI04' and (MR004='MA001' or MR005='MA001')  "
      "order by MR011" },
    // Colour rule document.
    { "SELECT NH003 FROM $$ADMNH WHERE NH001 = 'ZAMI04'",
      "SELECT NH003 FROM ADMNH WHERE NH001 = 'ZAMI04'",
      "SELECT NH003 FROM ADMNH WHERE NH001 = 'ZAMI04'" },
    // Parameter services of derived windows.
    { " SELECT MQ001,MQ002,MQ003 \r FROM $$ADMMQ AS ADMMQ   \r WHERE MQ001='A' AND (MQ002='B' OR "
      "MQ002='****') ",
      " SELECT MQ001,MQ002,MQ003 \r FROM ADMMQ AS ADMMQ   \r WHERE MQ001='A' AND (MQ002='B' OR "
      "MQ002='****') ",
      " SELECT MQ001,MQ002,MQ003 \r FROM ADMMQ AS ADMMQ   \r WHERE MQ001='A' AND (MQ002='B' OR "
      "MQ002='****') " },
    { " SELECT top  1  MQ003,MQ004 \r FROM  $$ADMMQ  \r WHERE MQ001='A' AND (MQ002='B' OR "
      "MQ002='****') \r ORDER  BY  MQ002 DESC  ",
      " SELECT MQ003,MQ004 \r FROM  ADMMQ  \r WHERE MQ001='A' AND (MQ002='B' OR MQ002='****') \r "
      "ORDER  BY  MQ002 DESC   LIMIT 1",
      " SELECT MQ003,MQ004 \r FROM  ADMMQ  \r WHERE MQ001='A' AND (MQ002='B' OR MQ002='****') \r "
      "ORDER  BY  MQ002 DESC   LIMIT 1" },
    { "  SELECT  MR005,MR004,MR007 \r  FROM $$ADMMR \r  WHERE  MR001='ZAMI04' AND MR002='01'",
      "  SELECT  MR005,MR004,MR007 \r  FROM ADMMR \r  WHERE  MR001='ZAMI04' AND MR002='01'",
      "  SELECT  MR005,MR004,MR007 \r  FROM ADMMR \r  WHERE  MR001='ZAMI04' AND MR002='01'" },
    { " SELECT   MB002 FROM  %DB%..ADMMB   ADMMB  WHERE MB001='ZAMI04'",
      " SELECT   MB002 FROM  ADMMB   ADMMB  WHERE MB001='ZAMI04'",
      " SELECT   MB002 FROM  ADMMB   ADMMB  WHERE MB001='ZAMI04'" },
    // Link conditions of the target program: joined columns.
    { "SELECT MR001 FROM ADMMR WHERE SUBSTRING(MR007,1,2)+'-'+SUBSTRING(MR008,1,3)='AB-CDE'",
      "SELECT MR001 FROM ADMMR WHERE SUBSTR(MR007,1,2)||'-'||SUBSTR(MR008,1,3)='AB-CDE'",
      "SELECT MR001 FROM ADMMR WHERE SUBSTRING(MR007,1,2)||'-'||SUBSTRING(MR008,1,3)='AB-CDE'" },
    { "SELECT MR001 FROM ADMMR WHERE MR007+MR008='MB001MB001'",
      "SELECT MR001 FROM ADMMR WHERE MR007||MR008='MB001MB001'",
      "SELECT MR001 FROM ADMMR WHERE MR007||MR008='MB001MB001'" },
    // Query-by-example conditions inside the provider's SELECT.
    { "SELECT MA001 FROM CUSMA WHERE ( (CUSMA.MA001 = '01' ) AND (CUSMA.MA002 like '%x%')  OR "
      "(CUSMA.MA001 >= '05' ))",
      "SELECT MA001 FROM CUSMA WHERE ( (CUSMA.MA001 = '01' ) AND (CUSMA.MA002 like '%x%')  OR "
      "(CUSMA.MA001 >= '05' ))",
      "SELECT MA001 FROM CUSMA WHERE ( (CUSMA.MA001 = '01' ) AND (CUSMA.MA002 ILIKE '%x%')  OR "
      "(CUSMA.MA001 >= '05' ))" },
    { "SELECT MA001 FROM CUSMA WHERE ((SUBSTRING(CUSMA.CREATE_DATE ,1,8 ) >= '20240101'))",
      "SELECT MA001 FROM CUSMA WHERE ((SUBSTR(CUSMA.CREATE_DATE ,1,8 ) >= '20240101'))",
      "SELECT MA001 FROM CUSMA WHERE ((SUBSTRING(CUSMA.CREATE_DATE ,1,8 ) >= '20240101'))" },
    { "SELECT MA001 FROM CUSMA WHERE (CUSMA.UDF51 like '1.5%') OR (CUSMA.UDF51 > 1)",
      "SELECT MA001 FROM CUSMA WHERE (CUSMA.UDF51 like '1.5%') OR (CUSMA.UDF51 > 1)",
      "SELECT MA001 FROM CUSMA WHERE (CAST(CUSMA.UDF51 AS TEXT) ILIKE '1.5%') OR (CUSMA.UDF51 > "
      "1)" },
    { "SELECT MA001 FROM CUSMA WHERE (CUSMA.MA001 IN ('01','02','03')) AND (CUSMA.UDF51 IN (1,2))",
      "SELECT MA001 FROM CUSMA WHERE (CUSMA.MA001 IN ('01','02','03')) AND (CUSMA.UDF51 IN (1,2))",
      "SELECT MA001 FROM CUSMA WHERE (CUSMA.MA001 IN ('01','02','03')) AND (CUSMA.UDF51 IN "
      "(1,2))" },
    // Body condition: a counting sub-select with the database prefix.
    { "SELECT MA001 FROM CUSMA WHERE (CUSMA.MA001 >= '01') and  ( select count(*) FROM "
      "%DB%..ADMMD ADMMD where  (CUSMA.MA001=ADMMD.MD002) and  ( ADMMD.MD003 like '%x%' ) ) > 0 ",
      "SELECT MA001 FROM CUSMA WHERE (CUSMA.MA001 >= '01') and  ( select count(*) FROM "
      "ADMMD ADMMD where  (CUSMA.MA001=ADMMD.MD002) and  ( ADMMD.MD003 like '%x%' ) ) > 0 ",
      "SELECT MA001 FROM CUSMA WHERE (CUSMA.MA001 >= '01') and  ( select count(*) FROM "
      "ADMMD ADMMD where  (CUSMA.MA001=ADMMD.MD002) and  ( ADMMD.MD003 ILIKE '%x%' ) ) > 0 " },
    // Sub-select with its own row limit.
    { "SELECT MA001 FROM CUSMA WHERE MA001 IN (SELECT TOP 2 MA001 FROM $$CUSMA ORDER BY MA001)",
      "SELECT MA001 FROM CUSMA WHERE MA001 IN (SELECT MA001 FROM CUSMA ORDER BY MA001 LIMIT 2)",
      "SELECT MA001 FROM CUSMA WHERE MA001 IN (SELECT MA001 FROM CUSMA ORDER BY MA001 LIMIT 2)" },
    // Functions, quoted names, Unicode literals, numeric "+".
    { "SELECT ISNULL(MA002,'')+'#', LEN(MA001), GETDATE(), FLAG + 1 FROM CUSMA",
      "SELECT COALESCE(MA002,'')||'#', LENGTH(MA001), DATETIME('now','localtime'), FLAG + 1 FROM "
      "CUSMA",
      "SELECT COALESCE(MA002,'')||'#', LENGTH(MA001), LOCALTIMESTAMP(0), FLAG + 1 FROM CUSMA" },
    { "SELECT [MA001], N'类别' FROM CUSMA WHERE MA002 = 'O''Neil'",
      "SELECT MA001, '类别' FROM CUSMA WHERE MA002 = 'O''Neil'",
      "SELECT MA001, '类别' FROM CUSMA WHERE MA002 = 'O''Neil'" },
};

// Replaces every %DB% with the session's database name. It is applied to the client text and to
// the expected text alike, so both carry the same name.
QString withDb(const char *text, const QString &db)
{
    return QString::fromUtf8(text).replace(QStringLiteral("%DB%"), db);
}

class DialectGolden : public ::testing::TestWithParam<zt::Engine>
{
};

TEST_P(DialectGolden, EveryClientStatementTranslatesAndRuns)
{
    ZT_REQUIRE_ENGINE(GetParam());
    zt::TestServer env(GetParam());
    auto session = env.openDatabase();
    ASSERT_TRUE(session);
    // Picks which expected column each comparison uses.
    const bool pg = GetParam() == zt::Engine::PostgreSQL;
    for (const Golden &g : goldenTable) {
        const QString client = withDb(g.client, env.database());
        SCOPED_TRACE(client.toStdString());
        const QString translated = session->dialect().translate(client);
        EXPECT_EQ(translated, withDb(pg ? g.postgres : g.sqlite, env.database()));
        // Only statements beginning with DELETE count as changes. The check uses general
        // translate, while running uses translateChange or translateQuery, so both paths must
        // accept each golden statement.
        const bool change = client.trimmed().startsWith(QStringLiteral("DELETE"));
        // As a client's statements run: within the rules of client statements.
        EXPECT_NO_THROW({
            if (change) {
                // `asClient` lives until the end of this branch, so the change runs under the
                // rules for client statements.
                ClientStatements asClient(session->writer());
                session->writer().execute(session->dialect().translateChange(client));
            } else {
                session->clientQuery(session->dialect().translateQuery(client));
            }
        });
    }
}

TEST_P(DialectGolden, TranslatedConditionsSelectTheSameRows)
{
    ZT_REQUIRE_ENGINE(GetParam());
    zt::TestServer env(GetParam());
    auto session = env.openDatabase();
    ASSERT_TRUE(session);
    struct Case
    {
        const char *where;
        QStringList codes;
    };
    // The expected codes come from the demo rows, and ORDER BY MA001 fixes their order. In the
    // first case AND binds before OR, so it reads ('01' and the name matches) or codes from '11'
    // up, which gives 01, 11 and 12.
    const Case cases[] = {
        { "(CUSMA.MA001 = '01' ) AND (CUSMA.MA002 like '%元%')  OR (CUSMA.MA001 >= '11' )",
          { "01", "11", "12" } },
        { "CUSMA.MA002 like '%材料%'", { "05", "12" } },
        { "SUBSTRING(CUSMA.MA001,1,1)+'-'+SUBSTRING(CUSMA.MA002,1,2) = '0-电子'", { "01" } },
        { "CUSMA.UDF51 like '1.5%'", { "03", "07", "11" } },
        { "MA001 IN (SELECT TOP 2 MA001 FROM $$CUSMA ORDER BY MA001 DESC)", { "11", "12" } },
        { "ISNULL(UDF01,'') + 'x' = '重点管控x'", { "03", "06", "09", "12" } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.where);
        // The translated fragment is wrapped in brackets, so an OR inside it stays grouped before
        // ORDER BY.
        const QString sql
            = QStringLiteral("SELECT MA001 FROM CUSMA WHERE (%1) ORDER BY MA001")
                  .arg(session->dialect().translateFragment(QString::fromUtf8(c.where)));
        QStringList codes;
        for (const Row &r : session->clientQuery(sql))
            codes << r.value(0).toString();
        EXPECT_EQ(codes, c.codes);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DialectGolden, zt::bothEngines(), zt::EngineName());

TEST(DialectSafety, InjectionAttemptsAreRefusedWithAReason)
{
    // The dialect is built directly for SQLite with database name DEMO; no connection is involved.
    const SqlDialect d(SqlDialect::Target::SQLite, QStringLiteral("DEMO"));
    // Each fragment must raise ESqlRefused with a non-empty message. They cover a second
    // statement, a bracket closed early, line and block comments, a system table, UNION, a
    // cross-database prefix, disallowed functions, an unterminated literal and an unclosed
    // bracket.
    const char *fragments[] = {
        "1=1; DROP TABLE CUSMA",
        "1=1) OR (1=1",
        "MA001 IN (SELECT MA001 FROM CUSMA); DELETE FROM CUSMA",
        "1=1 -- the rest is gone",
        "1=1 /* hidden */",
        "EXISTS (SELECT 1 FROM sqlite_master)",
        "1=1 UNION SELECT MB001 FROM KVRMB",
        "MA001 = (SELECT pg_read_file('/etc/passwd'))",
        "MA001 IN (SELECT MA001 FROM OTHER..CUSMA)",
        "MA001 = load_extension('x')",
        "MA002 = 'unterminated",
        "(MA001 = '01'",
    };
    for (const char *f : fragments) {
        SCOPED_TRACE(f);
        try {
            d.translateFragment(QString::fromUtf8(f));
            // Reached only when translateFragment returned normally.
            ADD_FAILURE() << "accepted";
        } catch (const ESqlRefused &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // A quote inside a literal is data, not a statement break.
    EXPECT_EQ(d.translateFragment(QStringLiteral("MA002 = 'a'';DELETE FROM CUSMA--'")),
              QStringLiteral("MA002 = 'a'';DELETE FROM CUSMA--'"));

    const char *queries[] = {
        "DELETE FROM CUSMA",
        "SELECT 1; DELETE FROM CUSMA",
        "ATTACH DATABASE '/tmp/x' AS x",
        "SELECT MA001 FROM CUSMA WHERE 1 = (ATTACH '/tmp/x' AS x)",
        "PRAGMA writable_schema=1",
        "SELECT * INTO COPYMA FROM CUSMA",
        "WITH x AS (DELETE FROM CUSMA RETURNING *) SELECT * FROM x",
    };
    for (const char *q : queries) {
        SCOPED_TRACE(q);
        EXPECT_THROW(d.translateQuery(QString::fromUtf8(q)), ESqlRefused);
    }
    // A single trailing semicolon is dropped, not refused.
    EXPECT_EQ(d.translateQuery(QStringLiteral("SELECT MA001 FROM CUSMA;")),
              QStringLiteral("SELECT MA001 FROM CUSMA"));

    // translateChange refuses a plain SELECT, the listed UPDATE of KVRMF, a cross-database prefix,
    // DROP and CREATE, and any second statement.
    const char *changes[] = {
        "SELECT MA001 FROM CUSMA",
        "UPDATE KVRMF SET MF003 = 'YYYY'",
        "DELETE FROM DEMO..KVRMA",
        "DROP TABLE CUSMA",
        "DELETE FROM CUSMA; DROP TABLE ATTACH",
        "UPDATE CUSMA SET MA002 = 'x' WHERE MA001 IN (SELECT MA001 FROM CUSMA); DELETE FROM CUSMA",
        "CREATE TABLE X (A INT)",
    };
    for (const char *c : changes) {
        SCOPED_TRACE(c);
        EXPECT_THROW(d.translateChange(QString::fromUtf8(c)), ESqlRefused);
    }
    // Within an accepted change, $$ is dropped and the + between texts becomes ||.
    EXPECT_EQ(d.translateChange(
                  QStringLiteral("UPDATE $$CUSMA SET MA002 = MA002 + '*' WHERE MA001 = '01'")),
              QStringLiteral("UPDATE CUSMA SET MA002 = MA002 || '*' WHERE MA001 = '01'"));
    // An INSERT fed by a SELECT passes unchanged.
    EXPECT_EQ(
        d.translateChange(QStringLiteral("INSERT INTO ATTACH (Parent) SELECT MA001 FROM CUSMA")),
        QStringLiteral("INSERT INTO ATTACH (Parent) SELECT MA001 FROM CUSMA"));
}

// "SELECT TOP 1 ... IN (" `depth` times around '01', as written and as
// rewritten: each TOP becomes a LIMIT at the end of its own sub-query.
std::pair<QString, QString> nestedTop(int depth)
{
    // For depth 2 the client text is "SELECT TOP 1 MA001 FROM $$CUSMA WHERE MA001 IN (SELECT TOP 1
    // MA001 FROM $$CUSMA WHERE MA001 IN ('01'))". The rewritten text is "SELECT MA001 FROM CUSMA
    // WHERE MA001 IN (SELECT MA001 FROM CUSMA WHERE MA001 IN ('01') LIMIT 1) LIMIT 1". Depth
    // should be at least 1.
    QString client, rewritten;
    for (int i = 0; i < depth; ++i) {
        client += QStringLiteral("SELECT TOP 1 MA001 FROM $$CUSMA WHERE MA001 IN (");
        rewritten += QStringLiteral("SELECT MA001 FROM CUSMA WHERE MA001 IN (");
    }
    client += QStringLiteral("'01'") + QString(depth, QLatin1Char(')'));
    rewritten += QStringLiteral("'01')");
    // The innermost query's bracket is already closed, so each of the depth-1 outer sub-queries
    // gets its LIMIT and then its closing bracket.
    for (int i = 1; i < depth; ++i)
        rewritten += QStringLiteral(" LIMIT 1)");
    rewritten += QStringLiteral(" LIMIT 1");
    return { client, rewritten };
}

TEST(DialectLimits, DeepOrLongStatementsAreRefusedWithAClearError)
{
    for (const auto target : { SqlDialect::Target::SQLite, SqlDialect::Target::PostgreSQL }) {
        const SqlDialect d(target, QStringLiteral("DEMO"));
        // Exactly MaxNesting levels is still accepted and rewritten.
        const auto [atLimit, rewritten] = nestedTop(SqlDialect::MaxNesting);
        EXPECT_EQ(d.translateQuery(atLimit), rewritten);

        // The literal alone holds MaxStatementLength characters, so the whole statement is longer
        // than the maximum.
        const QString tooLong = QStringLiteral("SELECT MA001 FROM CUSMA WHERE MA002 = '%1'")
                                    .arg(QString(SqlDialect::MaxStatementLength, u'x'));
        const struct
        {
            const char *what;
            QString sql;
            const char *reason;
        } cases[] = {
            { "one level too deep", nestedTop(SqlDialect::MaxNesting + 1).first,
              "nests brackets deeper than" },
            { "16,000 levels", nestedTop(16000).first, "nests brackets deeper than" },
            { "brackets alone",
              QStringLiteral("SELECT ") + QString(100000, u'(') + u'1' + QString(100000, u')'),
              "nests brackets deeper than" },
            { "too long", tooLong, "characters long" },
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            // Each of the three translate entry points, called through a member pointer, must
            // refuse every case.
            for (auto translate : { &SqlDialect::translate, &SqlDialect::translateQuery,
                                    &SqlDialect::translateFragment }) {
                try {
                    (d.*translate)(c.sql);
                    ADD_FAILURE() << "accepted";
                } catch (const ESqlRefused &e) {
                    // The reason is matched as a substring of the message, so surrounding wording
                    // and numbers may vary.
                    EXPECT_TRUE(e.message().contains(QLatin1String(c.reason)))
                        << e.message().toStdString();
                }
            }
        }
    }
}

} // namespace
