/*
 * Implements Database over libpq. PgDatabase sends each statement asynchronously (send) and waits
 * for its results in short polls that can cancel it once the client has gone (next). run keeps the
 * result PQexec would, and fail turns failures into EDatabaseError kinds. Between
 * beginClientStatements and endClientStatements, each statement first runs under the client role,
 * and its EXPLAIN plan is checked against the readable and writable table sets and a pattern of
 * forbidden functions. queryReadOnly streams rows one at a time within an AnswerLimit, and
 * PgCursor declares server cursors that share one read-only transaction.
 */
#include "database.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <poll.h>

namespace zami::server {

namespace {

// Type numbers of the built-in types the results carry.
enum : Oid {
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    Float4Oid = 700,
    Float8Oid = 701,
    NumericOid = 1700
};

// Result frees its PGresult wherever it leaves scope, including when an exception passes through.
struct ResultDeleter
{
    void operator()(PGresult *r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

//! Turns "?" placeholders outside literals and quoted names into $1, $2, ...
QString numberPlaceholders(const QString &sql, int *count)
{
    QString out;
    out.reserve(sql.size() + 8);
    int n = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Inside quotes, everything is copied until the same quote comes back. A doubled quote
        // closes and reopens, so 'it''s ?' keeps its question mark.
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
        } else if (c == u'?') {
            // For example, a = ? AND b = '?' AND c = ? becomes a = $1 AND b = '?' AND c = $2, with
            // count 2.
            out += u'$' + QString::number(++n);
        } else {
            out += c;
        }
    }
    if (count)
        *count = n;
    return out;
}

QString quoteIdentifier(const QString &name)
{
    // Embedded double quotes are doubled: ab"c becomes "ab""c".
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// Functions that run SQL text, change the role or settings, or reach files
// and other servers: under a client's role the grants stop most of them,
// and the rest would let a statement leave that role.
bool callsForbiddenFunction(const QString &planText)
{
    // Compiled once. A listed name counts only when an opening parenthesis follows it, with spaces
    // allowed between them.
    static const QRegularExpression call(
        QStringLiteral("\\b(set_config|current_setting|(query|cursor|table|schema|database)"
                       "_to_xml\\w*|dblink\\w*|lo_\\w+|pg_\\w+)\\s*\\("),
        QRegularExpression::CaseInsensitiveOption);
    return call.match(planText).hasMatch();
}

class PgDatabase : public Database
{
public:
    PgDatabase(const QString &connInfo, bool readOnly)
        : m_readOnly(readOnly)
    {
        m_conn = PQconnectdb(connInfo.toUtf8().constData());
        // On failure the half-open connection is finished before the throw, because the destructor
        // never runs for a constructor that throws.
        if (PQstatus(m_conn) != CONNECTION_OK) {
            const QString text = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            PQfinish(m_conn);
            m_conn = nullptr;
            throw EDatabaseError(EDatabaseError::Connection,
                                 QStringLiteral("Cannot connect to PostgreSQL: %1").arg(text));
        }
        // All text goes in and out through toUtf8 and fromUtf8, so the connection must speak
        // UTF-8.
        PQsetClientEncoding(m_conn, "UTF8");
        // Kept for cancel(), which needs it while a statement is running.
        m_cancel = PQgetCancel(m_conn);
        run(QStringLiteral("SET client_min_messages = warning"), {});
        // With this setting, every transaction on the connection starts read-only.
        if (readOnly)
            run(QStringLiteral("SET default_transaction_read_only = on"), {});
        // The schema is kept so that checkPlan can tell the connection's own tables from others.
        Result schema = run(QStringLiteral("SELECT current_schema()"), {});
        m_schema = QString::fromUtf8(PQgetvalue(schema.get(), 0, 0));
    }
    ~PgDatabase() override
    {
        PQfreeCancel(m_cancel);
        PQfinish(m_conn);
    }

    Kind kind() const override { return Kind::PostgreSQL; }

    void setTimeout(int milliseconds) override
    {
        // Negative values become 0, which PostgreSQL takes as no timeout.
        run(QStringLiteral("SET statement_timeout = %1").arg(qMax(0, milliseconds)), {});
    }
    void setValueLimit(int bytes) override { m_valueLimit = qMax(0, bytes); }
    void setInterruptFlag(const std::atomic<bool> *flag) override { m_abandoned = flag; }

    qint64 execute(const QString &sql, const Row &params = {}) override
    {
        // The check comes before running, so a refused client statement never executes.
        if (m_clientDepth > 0)
            checkClientStatement(sql, params);
        Result r = run(sql, params);
        const char *tuples = PQcmdTuples(r.get());
        // Statements without a row count give an empty string, hence 0.
        return tuples && *tuples ? QByteArray(tuples).toLongLong() : 0;
    }

    QList<Row> query(const QString &sql, const Row &params = {},
                     QStringList *columns = nullptr) override
    {
        if (m_clientDepth > 0)
            checkClientStatement(sql, params);
        Result r = run(sql, params);
        if (columns)
            *columns = columnNames(r.get());
        QList<Row> rows;
        appendRows(r.get(), rows, m_valueLimit);
        return rows;
    }

    QList<Row> queryReadOnly(const QString &sql, const Row &params, QStringList *columns,
                             const AnswerLimit &limit) override
    {
        // The BEGIN and COMMIT below would end a caller's transaction, so the query is refused
        // there instead.
        if (PQtransactionStatus(m_conn) != PQTRANS_IDLE)
            throw EDatabaseError(
                EDatabaseError::General,
                QStringLiteral("A read-only query cannot run inside a transaction"));
        run(QStringLiteral("BEGIN READ ONLY"), {});
        try {
            if (m_clientDepth > 0)
                checkClientStatement(sql, params);
            if (columns)
                columns->clear();
            QList<Row> rows = stream(sql, params, columns, limit);
            control(QStringLiteral("COMMIT"));
            return rows;
        } catch (...) {
            // Any error, a limit breach included, rolls the read-only transaction back before it
            // leaves.
            control(QStringLiteral("ROLLBACK"));
            throw;
        }
    }

    std::unique_ptr<Cursor> openCursor(const QString &sql, const Row &params) override;

    bool isReadOnlyStatement(const QString &sql) override
    {
        // Planning inside a read-only transaction refuses any change.
        const bool own = !m_inTransaction;
        if (own)
            run(QStringLiteral("BEGIN READ ONLY"), {});
        bool ok = true;
        try {
            // EXPLAIN without ANALYZE plans without running. Any error, a syntax error too, counts
            // as not read-only.
            run(QStringLiteral("EXPLAIN ") + sql, {});
        } catch (const EDatabaseError &) {
            ok = false;
        }
        if (own)
            control(QStringLiteral("ROLLBACK"));
        return ok;
    }

    void begin() override
    {
        run(QStringLiteral("BEGIN"), {});
        m_inTransaction = true;
    }
    void commit() override
    {
        // The flag is cleared before the statement, so a failing COMMIT or ROLLBACK still leaves
        // it off.
        m_inTransaction = false;
        control(QStringLiteral("COMMIT"));
    }
    void rollback() override
    {
        m_inTransaction = false;
        control(QStringLiteral("ROLLBACK"));
    }
    bool inTransaction() const override
    {
        // True while the server reports a transaction, or once begin has been called.
        return PQtransactionStatus(m_conn) != PQTRANS_IDLE || m_inTransaction;
    }

    bool tableExists(const QString &table) override
    {
        // Names are compared lower-cased, so the table's letter case does not matter; only the
        // current schema is searched.
        return !query(QStringLiteral(
                          "SELECT 1 FROM information_schema.tables WHERE "
                          "table_schema = current_schema() AND lower(table_name) = lower(?)"),
                      { table }, nullptr)
                    .isEmpty();
    }

    //! Runs one statement and answers its result; EDatabaseError when it failed.
    Result run(const QString &sql, const Row &params)
    {
        send(sql, params);
        Result kept;
        // Every result is read, so the connection is free for the next statement.
        while (Result r = next()) {
            // As PQexec does: the first failure, otherwise the last result.
            if (!kept || !failed(kept.get()))
                kept = std::move(r);
        }
        // Getting no result at all also fails, with the connection's message.
        if (!kept || failed(kept.get()))
            fail(kept.get());
        return kept;
    }

    static bool failed(PGresult *r)
    {
        const ExecStatusType status = PQresultStatus(r);
        // Single-row results from stream count as success.
        return status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK
            && status != PGRES_SINGLE_TUPLE;
    }

    void send(const QString &sql, const Row &params)
    {
        // Nothing is sent for a client that has already gone. The previous statement's cancel flag
        // is cleared first.
        m_interrupted = false;
        if (clientHasGone())
            throw clientGone();
        int count = 0;
        const QByteArray text = numberPlaceholders(sql, &count).toUtf8();
        // A mismatch is refused before anything reaches the server.
        if (count != params.size())
            throw EDatabaseError(EDatabaseError::General,
                                 QStringLiteral("The statement takes %1 parameters, %2 given")
                                     .arg(count)
                                     .arg(params.size()));
        QList<QByteArray> storage;
        QList<const char *> values;
        storage.reserve(count);
        for (const plat::OleVariant &v : params) {
            // Blank values go as SQL NULL and booleans as 1 or 0. Anything else goes as UTF-8
            // text, which the server converts to the parameter's type.
            if (v.isBlank()) {
                values.append(nullptr);
                continue;
            }
            using K = plat::OleVariant::Kind;
            storage.append(v.kind() == K::Boolean ? QByteArray(v.toBool() ? "1" : "0")
                                                  : v.toString().toUtf8());
            values.append(storage.last().constData());
        }
        // No types and no formats are given, so the server infers the types and every value
        // travels as text.
        if (!PQsendQueryParams(m_conn, text.constData(), count, nullptr, values.constData(),
                               nullptr, nullptr, 0))
            fail(nullptr);
    }

    //! Runs a statement that ends a transaction or a cursor: never stopped
    //! for a client that has gone.
    Result control(const QString &sql)
    {
        // The previous setting comes back on success and on failure, so nested control calls keep
        // interruption off until the outermost one ends.
        const bool was = std::exchange(m_interruptible, false);
        try {
            Result r = run(sql, {});
            m_interruptible = was;
            return r;
        } catch (...) {
            m_interruptible = was;
            throw;
        }
    }

    // The client counts as gone only while interruptible, and only when a flag was given and is
    // set.
    bool clientHasGone() const { return m_interruptible && m_abandoned && m_abandoned->load(); }

    //! The next result of the statement sent; null once it has no more.
    //! Waits in short steps, and tells the server to cancel the statement
    //! once its client has gone.
    Result next()
    {
        while (PQisBusy(m_conn)) {
            // Cancel is asked for at most once per statement; its results still arrive and are
            // read.
            if (!m_interrupted && clientHasGone()) {
                m_interrupted = true;
                cancel();
            }
            // Waiting at most 50 ms per step bounds how late an abandoned client is noticed.
            pollfd fd { PQsocket(m_conn), POLLIN, 0 };
            ::poll(&fd, 1, 50);
            // Failing to read input means the connection is lost.
            if (!PQconsumeInput(m_conn))
                throw EDatabaseError(EDatabaseError::Connection,
                                     QString::fromUtf8(PQerrorMessage(m_conn)).trimmed());
        }
        return Result(PQgetResult(m_conn));
    }

    //! Asks the server to stop the statement running; its results still
    //! have to be read to their end.
    void cancel()
    {
        char error[256];
        // The outcome and message of the cancel request are not examined; the statement's own
        // results tell.
        if (m_cancel)
            PQcancel(m_cancel, error, sizeof error);
    }

    //! A query read row by row, so that no more than `limit` allows is ever
    //! held: the server is told to stop at the first row beyond.
    QList<Row> stream(const QString &sql, const Row &params, QStringList *columns,
                      const AnswerLimit &limit)
    {
        send(sql, params);
        // Single-row mode has to be set right after sending, before any result is read.
        PQsetSingleRowMode(m_conn);
        QList<Row> rows;
        qint64 bytes = 0;
        // Only the first failure is kept, and the results are read to their end either way.
        Result error;
        std::optional<EDatabaseError> beyond;
        bool stopped = false;
        while (Result r = next()) {
            if (failed(r.get())) {
                // A failure after the stop is the stop itself.
                if (!stopped && !error)
                    error = std::move(r);
                continue;
            }
            if (columns && columns->isEmpty())
                *columns = columnNames(r.get());
            if (stopped || PQntuples(r.get()) == 0)
                continue;
            try {
                // With limit.rows 100, the 101st row stops the read. moreIsError turns that into
                // an error; otherwise the first 100 rows come back.
                if (limit.rows > 0 && rows.size() >= limit.rows) {
                    if (limit.moreIsError)
                        beyond = tooManyRows(limit.rows);
                    stopped = true;
                } else if ((bytes += rowBytes(r.get(), m_valueLimit)) > limit.bytes
                           && limit.bytes > 0) {
                    beyond = tooManyBytes(limit.bytes);
                    stopped = true;
                } else {
                    appendRows(r.get(), rows, m_valueLimit);
                }
            } catch (const EDatabaseError &e) {
                // A value beyond the value limit stops the read the same way.
                beyond = e;
                stopped = true;
            }
            // The results are still read to their end: the connection
            // takes nothing else before.
            if (stopped)
                cancel();
        }
        // A server failure wins over a limit breach.
        if (error)
            fail(error.get());
        if (beyond)
            throw *beyond;
        return rows;
    }

    static qint64 rowBytes(PGresult *r, int valueLimit)
    {
        qint64 bytes = 0;
        for (int i = 0, n = PQnfields(r); i < n; ++i) {
            // NULL counts as 8 bytes, so a row holding abc and NULL weighs 11.
            const int length = PQgetisnull(r, 0, i) ? 8 : PQgetlength(r, 0, i);
            if (valueLimit > 0 && length > valueLimit)
                throw valueTooLong(valueLimit);
            bytes += length;
        }
        return bytes;
    }

    static EDatabaseError valueTooLong(int limit)
    {
        return EDatabaseError(
            EDatabaseError::TooLarge,
            QStringLiteral("A value of the answer is longer than %1 bytes").arg(limit));
    }

    [[noreturn]] void fail(PGresult *r)
    {
        // r is null when sending failed, and the message then comes from the connection.
        const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const QString sqlState = QString::fromLatin1(state ? state : "");
        QString text
            = QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(m_conn)).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        // A lost connection is reported as such, whatever the state says.
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw EDatabaseError(EDatabaseError::Connection, text);
        // The same state means a client that has gone when next cancelled the statement for it;
        // otherwise it means a timeout.
        if (m_interrupted && sqlState == u"57014")
            throw clientGone();
        if (sqlState == u"23505")
            throw EDatabaseError(EDatabaseError::UniqueViolation, text);
        if (sqlState == u"57014")
            throw EDatabaseError(EDatabaseError::Timeout,
                                 QStringLiteral("The statement ran too long and was stopped"));
        if (sqlState == u"25006")
            throw EDatabaseError(EDatabaseError::ReadOnly, text);
        if (sqlState == u"42501")
            throw EDatabaseError(EDatabaseError::Refused, text);
        throw EDatabaseError(EDatabaseError::General, text);
    }

    static QStringList columnNames(PGresult *r)
    {
        QStringList names;
        for (int i = 0, n = PQnfields(r); i < n; ++i)
            names << QString::fromUtf8(PQfname(r, i));
        return names;
    }

    //! Appends the rows of a result; a value longer than `valueLimit` bytes
    //! (when positive) is an error before it is converted.
    static void appendRows(PGresult *r, QList<Row> &rows, int valueLimit)
    {
        const int n = PQnfields(r);
        for (int t = 0, count = PQntuples(r); t < count; ++t) {
            Row row;
            row.reserve(n);
            for (int i = 0; i < n; ++i) {
                if (PQgetisnull(r, t, i)) {
                    row.append(plat::OleVariant::null());
                    continue;
                }
                if (valueLimit > 0 && PQgetlength(r, t, i) > valueLimit)
                    throw valueTooLong(valueLimit);
                const char *value = PQgetvalue(r, t, i);
                switch (PQftype(r, i)) {
                case BoolOid:
                    // PostgreSQL's text form of a boolean is t or f.
                    row.append(plat::OleVariant(value[0] == 't'));
                    break;
                case Int2Oid:
                case Int4Oid:
                    row.append(plat::OleVariant(QByteArray(value).toInt()));
                    break;
                case Int8Oid: {
                    const qint64 v = QByteArray(value).toLongLong();
                    // 64-bit integers that fit in 32 bits become int.
                    if (v >= INT32_MIN && v <= INT32_MAX)
                        row.append(plat::OleVariant(int(v)));
                    else
                        row.append(plat::OleVariant(v));
                    break;
                }
                case Float4Oid:
                case Float8Oid:
                case NumericOid:
                    row.append(plat::OleVariant(QByteArray(value).toDouble()));
                    break;
                default:
                    // Values of other types stay text, read with their stated length.
                    row.append(plat::OleVariant(QString::fromUtf8(value, PQgetlength(r, t, i))));
                }
            }
            rows.append(std::move(row));
        }
    }

    void setClientRules(const ClientRules &rules) override { m_rules = rules; }
    void beginClientStatements() override { ++m_clientDepth; }
    void endClientStatements() override
    {
        // Only the outermost end resets the role, and an end without a begin is ignored.
        if (m_clientDepth == 0 || --m_clientDepth > 0)
            return;
        // A failed transaction takes the role back with its rollback.
        if (PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) == PQTRANS_INERROR)
            return;
        try {
            control(QStringLiteral("RESET ROLE"));
        } catch (const EDatabaseError &) {
            // The connection is gone; nothing runs on it any more.
        }
    }

    // A client's statement runs under the client role, set again before
    // each one so that no statement outlives a role it may have reset. The
    // role's grants decide the tables; the plan shows what the engine will
    // touch, catalogue tables included, whatever the text called them.
    void checkClientStatement(const QString &sql, const Row &params)
    {
        // Without a role, every client statement is refused.
        if (m_rules.role.isEmpty())
            throw EDatabaseError(EDatabaseError::Refused,
                                 QStringLiteral("No rules for client statements were given"));
        run(QStringLiteral("SET ROLE ") + quoteIdentifier(m_rules.role), {});
        // The plan takes the same parameters as the statement.
        Result plan = run(QStringLiteral("EXPLAIN (VERBOSE, FORMAT JSON) ") + sql, params);
        QString text;
        // The JSON plan is joined from every row the EXPLAIN returned before it is parsed.
        for (int i = 0, n = PQntuples(plan.get()); i < n; ++i)
            text += QString::fromUtf8(PQgetvalue(plan.get(), i, 0));
        QString refusal;
        checkPlan(QJsonDocument::fromJson(text.toUtf8()).array(), refusal);
        // Functions are looked for only once the tables have passed.
        if (refusal.isEmpty() && callsForbiddenFunction(text))
            refusal = QStringLiteral("A client statement may not call functions that run "
                                     "statements, change settings or reach the server's files");
        if (!refusal.isEmpty())
            throw EDatabaseError(EDatabaseError::Refused, refusal);
    }

    void checkPlan(const QJsonValue &node, QString &refusal) const
    {
        // The first refusal ends the walk.
        if (!refusal.isEmpty())
            return;
        if (node.isArray()) {
            for (const QJsonValue &v : node.toArray())
                checkPlan(v, refusal);
            return;
        }
        if (!node.isObject())
            return;
        const QJsonObject o = node.toObject();
        if (o.contains(QLatin1String("Relation Name"))) {
            const QString schema = o.value(QLatin1String("Schema")).toString();
            const QString relation = o.value(QLatin1String("Relation Name")).toString();
            // The name is upper-cased before the rule sets are asked, so they match only
            // upper-case entries.
            const QString table = relation.toUpper();
            const bool own = schema == m_schema;
            const QString shown = own ? relation : schema + u'.' + relation;
            // A node carrying an Operation changes its relation and needs the writable set; any
            // other node naming a relation only reads.
            if (o.contains(QLatin1String("Operation"))) {
                if (!own || !m_rules.writable.contains(table)) {
                    refusal = QStringLiteral("A client statement may not change %1").arg(shown);
                    return;
                }
                // What an upsert would set is not shown in the plan.
                if (o.value(QLatin1String("Conflict Resolution")).toString() == u"UPDATE") {
                    refusal = QStringLiteral("A client statement may not update on conflict");
                    return;
                }
            } else if (!own || !m_rules.readable.contains(table)) {
                refusal = QStringLiteral("A client statement may not read %1").arg(shown);
                return;
            }
        }
        // Every value is walked, nested plans and arrays included, so no relation anywhere in the
        // tree is skipped.
        for (auto it = o.begin(); it != o.end(); ++it)
            checkPlan(it.value(), refusal);
    }

    // Cursors of one connection share one read-only transaction, open
    // while any of them is.
    int m_openCursors = 0;
    // Cursor names zc1, zc2 and so on are unique for the life of the connection.
    int m_cursorSerial = 0;
    // True only when a cursor opened the transaction, so a caller's transaction is never ended by
    // a cursor.
    bool m_cursorTransaction = false;

private:
    PGconn *m_conn = nullptr;
    PGcancel *m_cancel = nullptr;
    const std::atomic<bool> *m_abandoned = nullptr;
    // Off while a transaction or cursor ends: that is never stopped half-way.
    bool m_interruptible = true;
    bool m_interrupted = false;
    bool m_readOnly;
    // 0 means no limit on a single value.
    int m_valueLimit = 0;
    bool m_inTransaction = false;
    QString m_schema;
    ClientRules m_rules;
    int m_clientDepth = 0;

    friend class PgCursor;
};

class PgCursor : public Cursor
{
public:
    PgCursor(PgDatabase &db, const QString &sql, const Row &params)
        : m_db(db)
        , m_name(QStringLiteral("zc%1").arg(++db.m_cursorSerial))
    {
        // Inside a caller's transaction, the cursor uses it and leaves it open.
        if (!db.inTransaction()) {
            // Read committed: every cursor keeps the snapshot of its own
            // opening, so a reopened cursor sees the changes applied since.
            db.run(QStringLiteral("BEGIN READ ONLY"), {});
            db.m_cursorTransaction = true;
        }
        // A refused or failing statement must not take the cursors already
        // open in the shared transaction down with it.
        const bool shared = db.m_openCursors > 0;
        // A savepoint scopes the declaration only when earlier cursors share the transaction.
        if (shared)
            db.run(QStringLiteral("SAVEPOINT zdeclare"), {});
        try {
            if (db.m_clientDepth > 0)
                db.checkClientStatement(sql, params);
            db.run(QStringLiteral("DECLARE %1 NO SCROLL CURSOR FOR %2").arg(m_name, sql), params);
            if (shared)
                db.run(QStringLiteral("RELEASE SAVEPOINT zdeclare"), {});
        } catch (...) {
            if (shared) {
                try {
                    // These run through control, so an abandoned client cannot stop the rollback
                    // half-way.
                    db.control(QStringLiteral("ROLLBACK TO SAVEPOINT zdeclare"));
                    db.control(QStringLiteral("RELEASE SAVEPOINT zdeclare"));
                } catch (const EDatabaseError &) {
                    // The connection is gone with the cursors.
                }
            } else {
                // With no other cursor open, the transaction this cursor opened is rolled back.
                endTransaction();
            }
            throw;
        }
        // Counted only once declared, so a failed declaration leaves the count alone.
        ++db.m_openCursors;
        m_open = true;
    }
    ~PgCursor() override
    {
        // A destructor must not throw, so errors from the close are dropped.
        try {
            close();
        } catch (...) { }
    }

    QStringList columns() const override
    {
        if (m_columns.isEmpty()) {
            // The result is used only for its column description.
            Result r = m_db.run(QStringLiteral("FETCH FORWARD 0 FROM %1").arg(m_name), {});
            m_columns = PgDatabase::columnNames(r.get());
        }
        return m_columns;
    }

    bool fetch(int count, QList<Row> &rows) override
    {
        if (!m_open)
            return false;
        // A negative count fetches all the rows left.
        const QString amount = count < 0 ? QStringLiteral("ALL") : QString::number(count);
        Result r;
        try {
            r = m_db.run(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(amount, m_name), {});
        } catch (...) {
            // A failed fetch counts the cursor as closed, so the transaction can end once no other
            // cursor is open.
            m_open = false;
            --m_db.m_openCursors;
            endTransaction();
            throw;
        }
        if (m_columns.isEmpty())
            m_columns = PgDatabase::columnNames(r.get());
        const int got = PQntuples(r.get());
        PgDatabase::appendRows(r.get(), rows, m_db.m_valueLimit);
        // Fewer rows than asked mean the end: fetch(50) that gets 20 appends them, closes the
        // cursor and returns false.
        if (count < 0 || got < count) {
            close();
            return false;
        }
        return true;
    }

private:
    void close()
    {
        if (!m_open)
            return;
        // Marked closed before CLOSE runs, so the destructor does not try a failing CLOSE again.
        m_open = false;
        --m_db.m_openCursors;
        m_db.control(QStringLiteral("CLOSE %1").arg(m_name));
        endTransaction();
    }
    void endTransaction()
    {
        // The transaction was read-only, so rolling it back loses nothing.
        if (m_db.m_openCursors == 0 && m_db.m_cursorTransaction) {
            m_db.m_cursorTransaction = false;
            m_db.control(QStringLiteral("ROLLBACK"));
        }
    }

    PgDatabase &m_db;
    QString m_name;
    mutable QStringList m_columns;
    bool m_open = false;
};

std::unique_ptr<Cursor> PgDatabase::openCursor(const QString &sql, const Row &params)
{
    return std::make_unique<PgCursor>(*this, sql, params);
}

} // namespace

std::unique_ptr<Database> Database::openPostgres(const QString &connInfo, bool readOnly)
{
    return std::make_unique<PgDatabase>(connInfo, readOnly);
}

} // namespace zami::server
