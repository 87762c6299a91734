/*
 * Exercises the server's Database layer against a company database: bound parameters and change
 * counts, unique-key errors, rollback, cursors that return rows in packets from a fixed snapshot,
 * exact read-back of texts, refusal of changes on read-only paths and the statement time-out.
 * DatabaseTest builds on zt::CompanyDatabaseTest, takes the session's writer and creates T1 in
 * SetUp. cursors() grants the client role read rights on T1 and T2 before handing out the
 * provider's cursor connection. SqliteReaderTest works on a bare SQLite file: it writes it, then
 * opens read-only connections to the same path, checking that one use leaves nothing to the next.
 */
#include "database.h"
#include "schema.h"
#include "session.h"
#include "testserver.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace zami::server;
using plat::OleVariant;

namespace {

class DatabaseTest : public zt::CompanyDatabaseTest
{
protected:
    void SetUp() override
    {
        zt::CompanyDatabaseTest::SetUp();
        // After a skipped or fatally failed base setup there is no usable session, so `db` stays
        // null and T1 is never created.
        if (IsSkipped() || HasFatalFailure())
            return;
        db = &session->writer();
        db->execute(QStringLiteral("CREATE TABLE T1 (K VARCHAR(10) PRIMARY KEY, N INTEGER)"));
    }
    //! A provider's cursor connection, which serves clients only: given
    //! the rights to read the test's own tables.
    Database &cursors()
    {
        // The rules are first applied to the role through the writer, and the same rules are then
        // set on the cursor connection "p", which reads the test's tables only through them.
        ClientRules rules = clientRules();
        rules.readable << QStringLiteral("T1") << QStringLiteral("T2");
        ensureClientRole(*db, rules);
        Database &c = session->cursorDatabase(QStringLiteral("p"));
        c.setClientRules(rules);
        return c;
    }

    Database *db = nullptr;
};

TEST_P(DatabaseTest, BoundParametersRoundTripAndCountChanges)
{
    // A quote inside a bound value is stored as data; each insert reports one changed row.
    EXPECT_EQ(db->execute(QStringLiteral("INSERT INTO T1 (K, N) VALUES (?, ?)"), { "a'b", 7 }), 1);
    EXPECT_EQ(db->execute(QStringLiteral("INSERT INTO T1 (K, N) VALUES (?, ?)"),
                          { "中文", OleVariant::null() }),
              1);
    QStringList columns;
    const QList<Row> rows
        = db->query(QStringLiteral("SELECT K, N FROM T1 ORDER BY N"), {}, &columns);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(columns.join(u',').toUpper(), QStringLiteral("K,N"));
    // Nulls sort first in SQLite and last in PostgreSQL: find by key.
    for (const Row &r : rows) {
        if (r[0].toString() == u"a'b")
            EXPECT_EQ(r[1].toInt(), 7);
        else
            EXPECT_TRUE(r[1].isNull()) << r[0].toString().toStdString();
    }
    // Only the "a'b" row has a non-null N, so the update counts 1.
    EXPECT_EQ(db->execute(QStringLiteral("UPDATE T1 SET N = N + 1 WHERE N IS NOT NULL")), 1);
    // The statement has one placeholder and no values, which raises EDatabaseError.
    EXPECT_THROW(db->execute(QStringLiteral("INSERT INTO T1 (K) VALUES (?)"), {}), EDatabaseError);
}

TEST_P(DatabaseTest, DuplicateKeyIsReportedAsSuch)
{
    db->execute(QStringLiteral("INSERT INTO T1 (K, N) VALUES ('x', 1)"));
    // try/catch is used instead of EXPECT_THROW so the error's kind can be checked.
    try {
        db->execute(QStringLiteral("INSERT INTO T1 (K, N) VALUES ('x', 2)"));
        FAIL() << "no error";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), EDatabaseError::UniqueViolation) << e.message().toStdString();
    }
}

TEST_P(DatabaseTest, RolledBackTransactionLeavesNothing)
{
    // The second insert repeats key 'a' and throws. inTransaction passes the error on, leaves no
    // transaction open, and the first insert is gone too.
    EXPECT_THROW(
        inTransaction(*db,
                      [&] {
                          db->execute(QStringLiteral("INSERT INTO T1 (K, N) VALUES ('a', 1)"));
                          db->execute(QStringLiteral("INSERT INTO T1 (K, N) VALUES ('a', 2)"));
                      }),
        EDatabaseError);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_TRUE(db->query(QStringLiteral("SELECT K FROM T1")).isEmpty());
}

TEST_P(DatabaseTest, CursorHandsOutRowsInPacketsAndSeesItsOwnSnapshot)
{
    // The keys are zero-padded (k00 to k44), so ORDER BY K matches numeric order.
    inTransaction(*db, [&] {
        for (int i = 0; i < 45; ++i)
            db->execute(QStringLiteral("INSERT INTO T1 (K, N) VALUES (?, ?)"),
                        { QStringLiteral("k%1").arg(i, 2, 10, QChar(u'0')), i });
    });
    auto cursor = cursors().openCursor(
        QStringLiteral("SELECT K, N FROM T1 WHERE N >= ? ORDER BY K"), { 0 });
    QList<Row> rows;
    // fetch appends to `rows`: 20, then 40, then 45 rows. It returns false on the call that
    // delivers the last 5, and on every call after.
    EXPECT_TRUE(cursor->fetch(20, rows));
    EXPECT_EQ(rows.size(), 20);
    // A change made meanwhile is not part of the open result.
    db->execute(QStringLiteral("DELETE FROM T1 WHERE N >= 40"));
    EXPECT_TRUE(cursor->fetch(20, rows));
    EXPECT_FALSE(cursor->fetch(20, rows));
    ASSERT_EQ(rows.size(), 45);
    // k44 is still delivered although rows with N of 40 and above were deleted after the cursor
    // opened.
    EXPECT_EQ(rows[44][0].toString(), QStringLiteral("k44"));
    EXPECT_FALSE(cursor->fetch(20, rows));
}

TEST_P(DatabaseTest, TextsRepeatedOrChangedFromRowToRowReadBackExactly)
{
    db->execute(QStringLiteral("CREATE TABLE T2 (I INTEGER PRIMARY KEY, S VARCHAR(20))"));
    // Runs of equal texts broken by a null, an empty text, a longer text
    // sharing the prefix and one equal in length only.
    const QList<OleVariant> texts { "华东区", "华东区",   OleVariant::null(), "华东区", "",
                                    "",       "华东区北", "华东区",           "ab",     "ab",
                                    "ac",     "华东区" };
    inTransaction(*db, [&] {
        for (int i = 0; i < texts.size(); ++i)
            db->execute(QStringLiteral("INSERT INTO T2 (I, S) VALUES (?, ?)"), { i, texts[i] });
    });
    const QString sql = QStringLiteral("SELECT S, I FROM T2 ORDER BY I");
    QList<Row> fetched;
    auto cursor = cursors().openCursor(sql, {});
    // Drains the 12 rows in batches of 5, 5 and 2.
    while (cursor->fetch(5, fetched)) { }
    // The same checks cover the plain query path and the cursor path.
    for (const QList<Row> &rows : { db->query(sql), fetched }) {
        ASSERT_EQ(rows.size(), texts.size());
        for (int i = 0; i < texts.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(rows[i][1].toInt(), i);
            // Comparing kinds tells a stored null apart from an empty text.
            EXPECT_EQ(rows[i][0].kind(), texts[i].kind());
            EXPECT_EQ(rows[i][0].toString(), texts[i].toString());
        }
    }
}

TEST_P(DatabaseTest, ReadOnlyPathsRefuseChanges)
{
    EXPECT_THROW(db->queryReadOnly(QStringLiteral("DELETE FROM T1")), EDatabaseError);
    QList<Row> sink;
    // The refusal may come at open or at the first fetch; the expression covers both.
    EXPECT_THROW(cursors().openCursor(QStringLiteral("DELETE FROM T1"))->fetch(1, sink),
                 EDatabaseError);
    // The refused statements leave no transaction open on the writer.
    EXPECT_FALSE(db->inTransaction());
    // The writer still works afterwards.
    EXPECT_EQ(db->execute(QStringLiteral("INSERT INTO T1 (K, N) VALUES ('z', 1)")), 1);
}

TEST_P(DatabaseTest, LongStatementIsStoppedByTheTimeOut)
{
    db->setTimeout(100);
    // SQLite gets an endless recursive count and PostgreSQL a 30-second sleep; either outlasts the
    // short time-out.
    const QString sql = GetParam() == zt::Engine::SQLite
        ? QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
                         "SELECT COUNT(*) FROM c")
        : QStringLiteral("SELECT pg_sleep(30)");
    try {
        db->query(sql);
        FAIL() << "no time-out";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.kind(), EDatabaseError::Timeout) << e.message().toStdString();
    }
    // After the time-out is reset, the same connection still answers.
    db->setTimeout(0);
    EXPECT_EQ(db->query(QStringLiteral("SELECT 1")).value(0).value(0).toInt(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseTest, zt::bothEngines(), zt::EngineName());

// Read-only SQLite connections keep their handle for the next one on the
// same file (see ReaderHandles): nothing of one use may reach the next.
class SqliteReaderTest : public ::testing::Test
{
protected:
    //! A new database file at `path` whose table T holds the one text `value`.
    void makeFile(const QString &value)
    {
        // The file and its -wal and -shm companions are removed, so each call starts a new
        // database.
        for (const QString &suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") })
            QFile::remove(path + suffix);
        auto writer = Database::openSqlite(path, false, true);
        writer->execute(QStringLiteral("CREATE TABLE T (V VARCHAR(40))"));
        writer->execute(QStringLiteral("INSERT INTO T (V) VALUES (?)"), { value });
    }
    std::string read()
    {
        auto reader = Database::openSqlite(path, true, false);
        return reader->query(QStringLiteral("SELECT V FROM T"))
            .value(0)
            .value(0)
            .toString()
            .toStdString();
    }

    zt::TempDir dir;
    // `dir` is declared before `path`, so the directory exists when `path` is built from it.
    const QString path = dir.filePath(QStringLiteral("company.sqlite"));
};

TEST_F(SqliteReaderTest, AReplacedFileIsReadAfresh)
{
    makeFile(QStringLiteral("first file"));
    EXPECT_EQ(read(), "first file");
    // Same path, another file: a handle kept on the first must not answer.
    makeFile(QStringLiteral("second file"));
    EXPECT_EQ(read(), "second file");
    QFile::remove(path);
    // Once the file is gone, a read fails instead of being answered from a kept handle.
    EXPECT_THROW(read(), EDatabaseError);
}

TEST_F(SqliteReaderTest, LimitsAndRulesOfOneUseDoNotReachTheNext)
{
    makeFile(QStringLiteral("a text of twenty-two"));
    {
        auto reader = Database::openSqlite(path, true, false);
        // A value limit of 8 is below the stored text's length, and empty client rules under
        // beginClientStatements refuse the read as well.
        reader->setValueLimit(8);
        reader->setClientRules({});
        reader->beginClientStatements();
        EXPECT_THROW(reader->query(QStringLiteral("SELECT V FROM T")), EDatabaseError);
    }
    // The server's own read, without a limit: neither the bound nor the
    // refusing rules of the use before apply.
    EXPECT_EQ(read(), "a text of twenty-two");
    {
        // With only the limit set, the refusal is TooLarge; the next plain read must again return
        // the full text.
        auto reader = Database::openSqlite(path, true, false);
        reader->setValueLimit(8);
        try {
            reader->query(QStringLiteral("SELECT V FROM T"));
            FAIL() << "a value beyond the limit was read";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.kind(), EDatabaseError::TooLarge) << e.message().toStdString();
        }
    }
    EXPECT_EQ(read(), "a text of twenty-two");
}

} // namespace
