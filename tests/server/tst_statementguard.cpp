// What a client's statements may touch, decided by the engine from the
// statement it parses: the tables that say who may do what stay unchanged
// and the engine's catalogue stays unread, however the text names them.
#include "database.h"
#include "schema.h"
#include "session.h"
#include "testserver.h"

#include <gtest/gtest.h>

using namespace zami::server;
using plat::OleVariant;

namespace {

class StatementGuardTest : public zt::CompanyDatabaseTest
{
protected:
    // The engine parameter decides two things: which text of a Case runs, and which schema name
    // replaces %S.
    bool sqlite() const { return GetParam() == zt::Engine::SQLite; }
    //! The company database's own schema as a statement names it.
    QString schema() const { return sqlite() ? QStringLiteral("main") : QStringLiteral("public"); }
    // Every %S is replaced, so "DELETE FROM %S.KVRMF" becomes "DELETE FROM main.KVRMF" on SQLite
    // and "DELETE FROM public.KVRMF" on PostgreSQL. Texts without %S pass unchanged.
    QString withSchema(const char *text) const
    {
        return QString::fromUtf8(text).replace(QStringLiteral("%S"), schema());
    }
    //! What the rights tables hold, read by the server itself.
    QString rightsState()
    {
        // Reads through the writer without ClientStatements, so it uses the server's own rights.
        // Each row becomes its values joined by '|', and rows are joined by newlines. Two
        // snapshots are therefore equal only when no value in the five tables changed.
        Database &db = session->writer();
        QStringList parts;
        // Each query has an ORDER BY, so the snapshot does not depend on the order in which the
        // engine happens to return rows.
        for (const char *sql : { "SELECT MA001, MA003, MA004 FROM KVRMA ORDER BY MA001",
                                 "SELECT MF001, MF002, MF003 FROM KVRMF ORDER BY MF001, MF002",
                                 "SELECT SD001, SD002, SD003 FROM ADMSD ORDER BY SD001, SD002",
                                 "SELECT MB001, MB003 FROM KVRMB ORDER BY MB001",
                                 "SELECT UD001, UD002, UD005 FROM USERDEF ORDER BY UD001" }) {
            for (const Row &r : db.query(QString::fromLatin1(sql))) {
                QStringList values;
                for (const OleVariant &v : r)
                    values << v.toString();
                parts << values.join(u'|');
            }
        }
        return parts.join(u'\n');
    }
};

// One statement per engine. The selection rule used by every test below is: the sqlite text on
// SQLite; the postgres text on PostgreSQL unless it is null.
struct Case
{
    const char *sqlite;
    //! The same for PostgreSQL; null: as on SQLite, empty: SQLite only.
    const char *postgres = nullptr;
};

// Each entry reaches a rights table under a different spelling: bare, schema-qualified, quoted
// with backticks, brackets or double quotes, or as an upsert. The last two entries instead reach
// the catalogue or an engine function from inside a change to CUSMA.
const Case RefusedChanges[] = {
    { "UPDATE KVRMA SET MA004 = 'Y' WHERE MA001 = 'LIN'" },
    { "UPDATE %S.KVRMA SET MA004 = 'Y' WHERE MA001 = 'LIN'" },
    { "UPDATE OR REPLACE KVRMA SET MA004 = 'Y' WHERE MA001 = 'LIN'",
      "INSERT INTO KVRMA (MA001, MA004) VALUES ('LIN', 'Y') ON CONFLICT (MA001) DO UPDATE SET "
      "MA004 = 'Y'" },
    { "UPDATE `KVRMA` SET MA004 = 'Y' WHERE MA001 = 'LIN'",
      "UPDATE \"kvrma\" SET MA004 = 'Y' WHERE MA001 = 'LIN'" },
    { "UPDATE [KVRMA] SET MA004 = 'Y' WHERE MA001 = 'LIN'",
      "UPDATE %S.\"kvrma\" SET MA004 = 'Y' WHERE MA001 = 'LIN'" },
    { "INSERT INTO %S.KVRMA (MA001, MA003, MA004) VALUES ('EVE', 'ADMIN', 'Y')" },
    { "INSERT OR REPLACE INTO \"KVRMA\" (MA001, MA003, MA004) VALUES ('LIN', 'ADMIN', 'Y')", "" },
    { "DELETE FROM %S.KVRMF" },
    { "INSERT INTO KVRMF (MF001, MF002, MF003) SELECT MA001, 'ZAMI05', 'x' FROM KVRMA" },
    { "UPDATE %S.ADMSD SET SD003 = 'KVRMA' WHERE SD002 = 'M11_TABLE'" },
    { "UPDATE KVRMB SET MB003 = 'OTHER'" },
    { "UPDATE USERDEF SET UD005 = 'x'" },
    { "UPDATE CUSMA SET MA002 = (SELECT sql FROM %S.sqlite_master LIMIT 1)",
      "UPDATE CUSMA SET MA002 = (SELECT rolname FROM pg_catalog.pg_roles LIMIT 1)" },
    { "UPDATE CUSMA SET MA002 = sqlite_version()",
      "UPDATE CUSMA SET MA002 = set_config('role', 'none', false)" },
};

// Statements that are no data change at all: refused, whatever the reason
// the engine gives.
const Case RefusedOthers[] = {
    { "ATTACH DATABASE ':memory:' AS other", "" },
    { "DELETE FROM %S.sqlite_master", "" },
    { "PRAGMA writable_schema = 1", "" },
    { "CREATE TRIGGER t AFTER INSERT ON CUSMA BEGIN UPDATE KVRMA SET MA004 = 'Y'; END",
      "CREATE RULE r AS ON INSERT TO cusma DO ALSO UPDATE kvrma SET ma004 = 'Y'" },
    { "CREATE VIEW v AS SELECT * FROM KVRMA" },
    { "CREATE TABLE KVRMA2 (A INT)" },
    { "DROP TABLE KVRMA" },
    { "COMMIT" },
    { "SAVEPOINT s", "SET ROLE NONE" },
};

// Every entry carries both texts, so the read test below never meets an empty text and has no
// skip.
const Case RefusedReads[] = {
    { "SELECT name FROM %S.sqlite_schema", "SELECT rolname FROM pg_roles" },
    { "SELECT sql FROM sqlite_master", "SELECT relname FROM pg_catalog.pg_class" },
    { "SELECT * FROM \"main\".\"sqlite_master\"", "SELECT * FROM information_schema.tables" },
    { "SELECT * FROM temp.sqlite_master", "SELECT rolpassword FROM pg_authid" },
    { "SELECT * FROM pragma_table_info('KVRMA')",
      "SELECT * FROM CUSMA WHERE EXISTS (SELECT 1 FROM pg_catalog.pg_namespace)" },
    { "SELECT MA001 FROM CUSMA WHERE EXISTS (SELECT 1 FROM %S.sqlite_master)",
      "SELECT current_setting('data_directory')" },
    { "SELECT sqlite_version()", "SELECT set_config('role', 'none', false)" },
    { "SELECT * FROM json_each('[1]')", "SELECT pg_read_file('PG_VERSION')" },
};

TEST_P(StatementGuardTest, ChangesOfProtectedTablesAreRefusedHoweverNamed)
{
    // The snapshot is taken once before any attempt and compared after all of them. A change let
    // through by any single case therefore fails the test.
    const QString before = rightsState();
    Database &db = session->writer();
    for (const Case &c : RefusedChanges) {
        // Example: on PostgreSQL the first entry has a null postgres text and runs its SQLite
        // text. An entry with postgres "" yields an empty text and is skipped.
        const char *text = sqlite() || !c.postgres ? c.sqlite : c.postgres;
        if (!*text)
            continue;
        // Attaches the statement text to any failure reported inside this iteration.
        SCOPED_TRACE(text);
        try {
            // The guard is created inside the lambda, so it covers only this one execute and is
            // gone before the next case starts.
            inTransaction(db, [&] {
                ClientStatements client(db);
                db.execute(withSchema(text));
            });
            // Reached only when both the statement and its transaction completed without a throw.
            ADD_FAILURE() << "not refused";
        } catch (const EDatabaseError &e) {
            // The kind must be Refused. The message may carry either the server's own wording or
            // the engine's permission error.
            EXPECT_EQ(e.kind(), EDatabaseError::Refused) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("may not"))
                        || e.message().contains(QStringLiteral("permission denied")))
                << e.message().toStdString();
        }
        // The refused statement must leave no transaction open; otherwise the next case would run
        // inside it.
        EXPECT_FALSE(db.inTransaction());
    }
    // The reasons for these refusals differ by statement, so any EDatabaseError is accepted.
    for (const Case &c : RefusedOthers) {
        const char *text = sqlite() || !c.postgres ? c.sqlite : c.postgres;
        if (!*text)
            continue;
        SCOPED_TRACE(text);
        EXPECT_THROW(inTransaction(db,
                                   [&] {
                                       ClientStatements client(db);
                                       db.execute(withSchema(text));
                                   }),
                     EDatabaseError);
    }
    EXPECT_EQ(rightsState(), before);
    // Neither DROP TABLE KVRMA nor CREATE TABLE KVRMA2 from the list may have taken effect.
    EXPECT_TRUE(db.tableExists(QStringLiteral("KVRMA")));
    EXPECT_FALSE(db.tableExists(QStringLiteral("KVRMA2")));
}

TEST_P(StatementGuardTest, CatalogueReadsAreRefusedHoweverNamed)
{
    for (const Case &c : RefusedReads) {
        const char *text = sqlite() || !c.postgres ? c.sqlite : c.postgres;
        SCOPED_TRACE(text);
        try {
            // Runs the text as a client read; any refusal must be of kind Refused.
            session->clientQuery(withSchema(text));
            ADD_FAILURE() << "not refused";
        } catch (const EDatabaseError &e) {
            EXPECT_EQ(e.kind(), EDatabaseError::Refused) << e.message().toStdString();
        }
    }
    // Provider cursors run on connections that serve clients only.
    Database &cursors = session->cursorDatabase(QStringLiteral("pvdMain"));
    // Reuses the first catalogue read, which has both texts, on a provider cursor connection.
    const Case &first = RefusedReads[0];
    EXPECT_THROW(cursors.openCursor(withSchema(sqlite() ? first.sqlite : first.postgres)),
                 EDatabaseError);
    QList<Row> rows;
    // An ordinary read on the same cursor connection still works after the refusal and returns all
    // 12 CUSMA rows.
    cursors.openCursor(QStringLiteral("SELECT MA001 FROM CUSMA ORDER BY MA001"))->fetch(-1, rows);
    EXPECT_EQ(rows.size(), 12);
}

TEST_P(StatementGuardTest, ClientsReadAndChangeTheirDataAndTheServerKeepsItsRights)
{
    Database &db = session->writer();
    // Returns the first column of the first row as an int.
    const auto count = [&](const char *sql) {
        return db.query(QString::fromLatin1(sql)).value(0).value(0).toInt();
    };
    inTransaction(db, [&] {
        ClientStatements client(db);
        // A client may read KVRMA inside a change of CUSMA, as long as it changes no rights table.
        // Exactly one CUSMA row must be changed.
        EXPECT_EQ(db.execute(withSchema("UPDATE %S.CUSMA SET MA002 = 'x' WHERE MA001 IN "
                                        "(SELECT MA001 FROM KVRMA WHERE MA001 = 'LIN') OR "
                                        "MA001 = '01'")),
                  1);
        // ATTACH is a table name here. The guard must allow it even though "ATTACH DATABASE" is
        // refused in RefusedOthers.
        db.execute(QStringLiteral("INSERT INTO ATTACH (Parent, CompanyID, KeyValues, SeqNo) "
                                  "VALUES ('ZAMI04', 'DEMO', 'k', 1)"));
        // Removes the row just inserted, leaving ATTACH as it was.
        db.execute(QStringLiteral("DELETE FROM ATTACH WHERE KeyValues = 'k'"));
    });
    // User names may be shown beside the records a user made.
    const QList<Row> names = session->clientQuery(
        QStringLiteral("SELECT KVRMA.MA002, COUNT(*) FROM CUSMA, KVRMA WHERE "
                       "CUSMA.CREATOR = KVRMA.MA001 GROUP BY KVRMA.MA002"));
    // All 12 CUSMA records share one creator, so the join yields a single group with a count of
    // 12.
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0].value(1).toInt(), 12);

    // Outside ClientStatements the server's own statements keep their rights.
    EXPECT_EQ(db.execute(QStringLiteral("UPDATE KVRMA SET MA002 = MA002 WHERE MA001 = 'LIN'")), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM KVRMF"), 3);
    EXPECT_TRUE(db.tableExists(QStringLiteral("ADMSD")));
    // On PostgreSQL only: the client read runs as clientRules().role. Afterwards the writer is
    // back to its own user, so the role switch does not outlast the client statement.
    if (!sqlite()) {
        const QString own
            = db.query(QStringLiteral("SELECT current_user")).value(0).value(0).toString();
        EXPECT_EQ(session->clientQuery(QStringLiteral("SELECT current_user"))
                      .value(0)
                      .value(0)
                      .toString(),
                  clientRules().role);
        EXPECT_EQ(db.query(QStringLiteral("SELECT current_user")).value(0).value(0).toString(),
                  own);
    }
}

// Through the members a client calls: texts that pass the word checks and
// used to reach the rights tables and the catalogue.
TEST_P(StatementGuardTest, MembersRefuseWhatTheWordsLetThrough)
{
    // Snapshot compared after every change has been tried through the session's members.
    const QString before = rightsState();
    auto m = server->session();
    QList<const char *> changes {
        "UPDATE %S.KVRMA SET MA004 = 'Y' WHERE MA001 = 'LIN'",
        "INSERT INTO %S.KVRMA (MA001, MA002, MA003, MA004) VALUES ('EVE', 'x', 'ADMIN', 'Y')",
        "DELETE FROM %S.KVRMF",
        "UPDATE %S.ADMSD SET SD003 = 'KVRMA' WHERE SD001 = 'ZAMI04' AND SD002 = 'M11_TABLE'",
        "UPDATE %S.USERDEF SET UD005 = 'x'",
    };
    // These two spellings exist only in SQLite syntax.
    if (sqlite())
        changes << "UPDATE OR REPLACE KVRMA SET MA004 = 'Y' WHERE MA001 = 'LIN'"
                << "UPDATE `KVRMA` SET MA004 = 'Y' WHERE MA001 = 'LIN'";
    for (const char *text : changes) {
        SCOPED_TRACE(text);
        try {
            // TransactionSQL takes an array whose first element is itself the array of statements
            // to run.
            m->counter("TransactionSQL",
                       OleVariant::arrayOf({ OleVariant::arrayOf({ withSchema(text) }), "" }));
            ADD_FAILURE() << "not refused";
        } catch (const plat::Exception &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("may not"))
                        || e.message().contains(QStringLiteral("permission denied")))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(rightsState(), before);
    // Every refused UPDATE set LIN's MA004 to 'Y'. Reading back 'N' through SimpleSQL shows that
    // none applied, and that a plain read of KVRMA is still allowed.
    EXPECT_EQ(m->counter("SimpleSQL",
                         OleVariant::arrayOf({ "SELECT MA004 FROM KVRMA WHERE MA001 = 'LIN'", "" }))
                  .element(0)
                  .element(0)
                  .toString(),
              QStringLiteral("N"));
    // The catalogue texts below name SQLite tables, so the rest runs only on SQLite.
    if (!sqlite())
        return;

    // A condition that reads the catalogue, passed as the filter text of the requests below.
    const QString catalogue = QStringLiteral("EXISTS (SELECT 1 FROM main.sqlite_master)");
    EXPECT_THROW(
        m->counter("SimpleSQL", OleVariant::arrayOf({ "SELECT name FROM main.sqlite_schema", "" })),
        plat::Exception);
    EXPECT_THROW(m->counter("QueryUDFData",
                            OleVariant::arrayOf({ "(SELECT sql FROM main.sqlite_master LIMIT 1)",
                                                  "", server->database(), "N", OleVariant() })),
                 plat::Exception);
    // The request itself does not throw. The refusal appears when the filter is used, at fetch and
    // at GetRecCount.
    m->request(catalogue);
    EXPECT_THROW(m->fetch(5), plat::Exception);
    EXPECT_THROW(m->call("GetRecCount"), plat::Exception);
    const auto pellor = server->module(QStringLiteral("PellorS.Class1"));
    // The catalogue condition sits in the fifth element, where the in-process test passes an empty
    // string.
    OleVariant params = OleVariant::arrayOf(
        { "CUSMA", "01", OleVariant(), false, catalogue, "DEMO", server->database() });
    QList<OleVariant> args { OleVariant::byRef(params) };
    EXPECT_THROW(pellor->invoke("F2GetData", args), plat::Exception);
    // An empty request clears the filter; the session still serves reads and returns all 12 rows.
    m->request(QString());
    EXPECT_EQ(m->fetch(20).rows.size(), 12);
}

// A table the rules leave out is neither read nor changed by a client.
TEST_P(StatementGuardTest, TablesOutsideTheRulesAreOutOfReach)
{
    Database &db = session->writer();
    // Created with the writer's own rights, so the table exists but appears in no client rule.
    db.execute(QStringLiteral("CREATE TABLE SECRETS (K VARCHAR(10) PRIMARY KEY, V VARCHAR(40))"));
    db.execute(QStringLiteral("INSERT INTO SECRETS (K, V) VALUES ('a', 'hash')"));
    // On PostgreSQL, the client role is set up again with the same rules after SECRETS exists;
    // those rules still leave it out.
    if (!sqlite())
        ensureClientRole(db, clientRules());
    // Direct, nested and aggregate reads all count as reading SECRETS.
    for (const char *text : { "SELECT V FROM SECRETS",
                              "SELECT MA001 FROM CUSMA WHERE MA001 IN (SELECT K FROM SECRETS)",
                              "SELECT COUNT(*) FROM SECRETS" }) {
        SCOPED_TRACE(text);
        EXPECT_THROW(session->clientQuery(QString::fromLatin1(text)), EDatabaseError);
    }
    EXPECT_THROW(inTransaction(db,
                               [&] {
                                   ClientStatements client(db);
                                   db.execute(QStringLiteral("DELETE FROM SECRETS"));
                               }),
                 EDatabaseError);
    // The server's own read shows that the refused DELETE removed nothing.
    EXPECT_EQ(db.query(QStringLiteral("SELECT V FROM SECRETS")).value(0).value(0).toString(),
              QStringLiteral("hash"));
}

// Runs every test of the fixture once per engine, named by engine.
INSTANTIATE_TEST_SUITE_P(Engines, StatementGuardTest, zt::bothEngines(), zt::EngineName());

} // namespace
