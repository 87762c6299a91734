#pragma once

#include "platform/core/olevariant.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// The two database engines behind the server modules. Statements use "?"
// placeholders on both; values travel as variants. A Database object belongs
// to one session and is used from one thread at a time.

namespace zami::server {

//! A failed statement or connection, with what kind of failure it was.
class EDatabaseError : public plat::Exception
{
public:
    //! Refused: a client's statement reached beyond its ClientRules.
    //! TooLarge: an answer or a value beyond its bounds.
    //! Abandoned: stopped because the client it ran for has gone.
    enum Kind {
        General,
        Connection,
        UniqueViolation,
        Timeout,
        ReadOnly,
        Refused,
        TooLarge,
        Abandoned
    };
    EDatabaseError(Kind kind, QString message);
    Kind kind() const { return m_kind; }
    const char *className() const override { return "EDatabaseError"; }

private:
    Kind m_kind;
};

//! The errors of an answer beyond an AnswerLimit, the same on every engine.
EDatabaseError tooManyRows(qint64 limit);
EDatabaseError tooManyBytes(qint64 limit);
//! The error of a statement stopped because its client has gone.
EDatabaseError clientGone();

//! One row of a result, values in column order.
using Row = QList<plat::OleVariant>;

//! A result read a few rows at a time; the engine keeps the rest.
class Cursor
{
public:
    virtual ~Cursor() = default;
    //! Column names of the result, in order.
    virtual QStringList columns() const = 0;
    //! Appends up to `count` rows to `rows`; false once the result is exhausted.
    virtual bool fetch(int count, QList<Row> &rows) = 0;
};

//! How much of an answer read whole is taken: the rows are read one by one
//! and reading stops at the first one beyond the bounds.
struct AnswerLimit
{
    //! Rows at most; 0: any number.
    qint64 rows = 0;
    //! Whether a row beyond `rows` is an error (EDatabaseError TooLarge) or
    //! is left unread with the rest.
    bool moreIsError = true;
    //! Bytes of all values together at most (texts as stored, numbers as
    //! eight); beyond is an error (TooLarge). 0: any number.
    qint64 bytes = 0;
};

//! What statements run for a client may touch: a client writes only its
//! data and never the tables that say who may do what, and reads no table
//! the server does not serve to it (nor the engine's own catalogue).
struct ClientRules
{
    //! Upper-case names of the tables a client may read.
    QSet<QString> readable;
    //! Upper-case names of the tables a client may also change.
    QSet<QString> writable;
    //! PostgreSQL: the role client statements run under; its grants say
    //! the same (see ensureClientRole).
    QString role;
};

class Database
{
public:
    enum class Kind { SQLite, PostgreSQL };

    virtual ~Database() = default;

    //! Opens a SQLite file in WAL mode with a busy time-out; a read-only
    //! connection refuses every change, ATTACH and PRAGMA.
    static std::unique_ptr<Database> openSqlite(const QString &path, bool readOnly, bool create);
    //! Connects to PostgreSQL with a libpq connection string; a read-only
    //! connection runs everything in read-only transactions.
    static std::unique_ptr<Database> openPostgres(const QString &connInfo, bool readOnly);

    virtual Kind kind() const = 0;
    //! Upper bound for one statement (one fetch of a cursor), waits for
    //! another session's lock included; 0 is none.
    virtual void setTimeout(int milliseconds) = 0;
    //! Once `flag` is set (from any thread), the statement running stops
    //! and every later one fails at once (EDatabaseError Abandoned), waits
    //! for locks included; SQLite checks it every few thousand steps,
    //! PostgreSQL asks the server to cancel. Commit and rollback always run.
    virtual void setInterruptFlag(const std::atomic<bool> *flag) = 0;
    //! Longest text one value may have, in bytes: a statement making a
    //! longer one fails (EDatabaseError TooLarge), SQLite as it makes it.
    virtual void setValueLimit(int bytes) = 0;

    //! Runs a statement that returns no rows; the number of rows it changed.
    virtual qint64 execute(const QString &sql, const Row &params = {}) = 0;
    //! Runs a query and reads its whole result (for small answers).
    virtual QList<Row> query(const QString &sql, const Row &params = {},
                             QStringList *columns = nullptr)
        = 0;
    //! Runs a query that the engine itself guarantees changes nothing
    //! (EDatabaseError ReadOnly otherwise) and reads its result within `limit`.
    virtual QList<Row> queryReadOnly(const QString &sql, const Row &params = {},
                                     QStringList *columns = nullptr, const AnswerLimit &limit = {})
        = 0;
    //! Opens a query whose rows are read in packets; the cursor must not
    //! outlive the database.
    virtual std::unique_ptr<Cursor> openCursor(const QString &sql, const Row &params = {}) = 0;
    //! Whether a statement is a read-only query, checked by the engine itself.
    virtual bool isReadOnlyStatement(const QString &sql) = 0;

    //! Starts a transaction that writes.
    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;
    //! Marks a point inside the transaction that a failed step rolls back to.
    void savepoint(const QString &name) { execute(QStringLiteral("SAVEPOINT ") + name); }
    void releaseSavepoint(const QString &name)
    {
        execute(QStringLiteral("RELEASE SAVEPOINT ") + name);
    }
    void rollbackTo(const QString &name)
    {
        execute(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name);
    }

    //! Whether a table of that name exists (any letter case).
    virtual bool tableExists(const QString &table) = 0;

    //! The rules of client statements on this connection.
    virtual void setClientRules(const ClientRules &rules) = 0;
    //! From here every statement is a client's: checked by the engine
    //! against the rules as it prepares it (EDatabaseError Refused), not by
    //! its words. Counted; each begin needs its end. A connection that only
    //! ever serves clients begins once and never ends.
    virtual void beginClientStatements() = 0;
    //! Back to the server's own statements once the count drops to zero.
    virtual void endClientStatements() = 0;
};

//! The statements of its lifetime on `db` are a client's (see
//! Database::beginClientStatements).
class ClientStatements
{
public:
    explicit ClientStatements(Database &db)
        : m_db(db)
    {
        db.beginClientStatements();
    }
    ~ClientStatements() { m_db.endClientStatements(); }
    ClientStatements(const ClientStatements &) = delete;
    ClientStatements &operator=(const ClientStatements &) = delete;

private:
    Database &m_db;
};

//! Runs a transaction and rolls it back when the body throws.
template<typename F> auto inTransaction(Database &db, F &&body)
{
    db.begin();
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            db.commit();
        } else {
            auto result = body();
            db.commit();
            return result;
        }
    } catch (...) {
        if (db.inTransaction())
            db.rollback();
        throw;
    }
}

} // namespace zami::server
