#include "database.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace zami::server {

EDatabaseError::EDatabaseError(Kind kind, QString message)
    : plat::Exception(std::move(message))
    , m_kind(kind)
{ }

EDatabaseError tooManyRows(qint64 limit)
{
    return EDatabaseError(
        EDatabaseError::TooLarge,
        QStringLiteral("The answer has more than %1 rows; read it through a provider").arg(limit));
}

EDatabaseError clientGone()
{
    return EDatabaseError(EDatabaseError::Abandoned,
                          QStringLiteral("The client went away; its statement was stopped"));
}

EDatabaseError tooManyBytes(qint64 limit)
{
    return EDatabaseError(EDatabaseError::TooLarge,
                          QStringLiteral("The answer holds more than %1 bytes").arg(limit));
}

namespace {

// SQLite's own bound of a text or blob.
constexpr int DefaultLengthLimit = 1000000000;
// A client may ask for far more rows than the table holds.
constexpr int MaxReserveRows = 4096;

// How much of a file a read-only connection maps instead of reading it
// through its page cache: a scan of a large table then costs no copy of
// every page, once the mapping of a pooled handle is warm.
constexpr qint64 ReaderMapBytes = qint64(1) << 30;
// Idle read-only handles kept for the whole process.
constexpr int MaxIdleReaders = 32;

// Read-only handles outlive the connection objects that used them: a
// session is short, but the pages its reader has mapped and cached serve
// the next session on the same file. A handle is given back only idle
// (no statement, no transaction) and taken only while the file at its
// path is still the one it opened.
class ReaderHandles
{
public:
    // Never destroyed: connections may end after static destruction has
    // begun. The idle handles close at exit, so that the last connection to
    // a file still folds its write-ahead log back into it.
    static ReaderHandles &instance()
    {
        static ReaderHandles *const pool = [] {
            auto *p = new ReaderHandles;
            std::atexit([] { instance().closeAll(); });
            return p;
        }();
        return *pool;
    }

    //! An idle handle on the file now at `path`, or null.
    sqlite3 *take(const QString &path)
    {
        const std::optional<FileId> id = fileId(path);
        std::lock_guard lock(m_mutex);
        for (auto it = m_idle.begin(); it != m_idle.end();) {
            if (it->path != path) {
                ++it;
            } else if (!id || it->id != *id) {
                sqlite3_close_v2(it->db);
                it = m_idle.erase(it);
            } else {
                sqlite3 *db = it->db;
                m_idle.erase(it);
                return db;
            }
        }
        return nullptr;
    }

    //! Keeps `db` for a later take, or closes it; the oldest goes when full.
    void give(const QString &path, sqlite3 *db)
    {
        sqlite3_set_authorizer(db, nullptr, nullptr);
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        sqlite3_busy_handler(db, nullptr, nullptr);
        sqlite3_limit(db, SQLITE_LIMIT_LENGTH, DefaultLengthLimit);
        const std::optional<FileId> id = fileId(path);
        if (!id || sqlite3_next_stmt(db, nullptr) || !sqlite3_get_autocommit(db)) {
            sqlite3_close_v2(db);
            return;
        }
        std::lock_guard lock(m_mutex);
        if (m_closed) {
            sqlite3_close_v2(db);
            return;
        }
        if (m_idle.size() >= MaxIdleReaders) {
            sqlite3_close_v2(m_idle.front().db);
            m_idle.erase(m_idle.begin());
        }
        m_idle.push_back({ path, *id, db });
    }

private:
    void closeAll()
    {
        std::lock_guard lock(m_mutex);
        for (const Idle &idle : m_idle)
            sqlite3_close_v2(idle.db);
        m_idle.clear();
        m_closed = true;
    }

    struct FileId
    {
        dev_t device;
        ino_t inode;
        bool operator==(const FileId &) const = default;
    };
    struct Idle
    {
        QString path;
        FileId id;
        sqlite3 *db;
    };
    static std::optional<FileId> fileId(const QString &path)
    {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        return FileId { st.st_dev, st.st_ino };
    }

    std::mutex m_mutex;
    std::vector<Idle> m_idle;
    bool m_closed = false;
};

class SqliteDatabase;

struct Stmt
{
    sqlite3_stmt *handle = nullptr;
    Stmt() = default;
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    ~Stmt() { sqlite3_finalize(handle); }
};

class SqliteDatabase : public Database
{
public:
    SqliteDatabase(const QString &path, bool readOnly, bool create)
        : m_readOnly(readOnly)
    {
        if (readOnly) {
            m_path = path;
            m_db = ReaderHandles::instance().take(path);
            if (m_db) {
                installHandlers();
                return;
            }
        }
        int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
        if (create && !readOnly)
            flags |= SQLITE_OPEN_CREATE;
        flags |= SQLITE_OPEN_NOMUTEX;
        const int rc = sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr);
        if (rc != SQLITE_OK) {
            const QString text = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db))
                                      : QString::fromUtf8(sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
            throw EDatabaseError(EDatabaseError::Connection,
                                 QStringLiteral("Cannot open database %1: %2").arg(path, text));
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_handler(m_db, &SqliteDatabase::busy, this);
        sqlite3_progress_handler(m_db, 1000, &SqliteDatabase::progress, this);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        if (!readOnly) {
            execute(QStringLiteral("PRAGMA journal_mode=WAL"));
            execute(QStringLiteral("PRAGMA synchronous=NORMAL"));
        } else {
            // Best effort: without the mapping the connection reads as before.
            const QByteArray pragma = "PRAGMA mmap_size=" + QByteArray::number(ReaderMapBytes);
            sqlite3_exec(m_db, pragma.constData(), nullptr, nullptr, nullptr);
        }
        installHandlers();
    }
    ~SqliteDatabase() override
    {
        if (m_readOnly)
            ReaderHandles::instance().give(m_path, m_db);
        else
            sqlite3_close_v2(m_db);
    }

    Kind kind() const override { return Kind::SQLite; }
    void setTimeout(int milliseconds) override { m_timeoutMs = milliseconds; }
    void setInterruptFlag(const std::atomic<bool> *flag) override { m_abandoned = flag; }
    void setValueLimit(int bytes) override
    {
        // One expression (hex(randomblob(n))) runs between two calls of the
        // progress handler: only its length bounds it.
        m_valueLimit = bytes > 0 ? bytes : 0;
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, bytes > 0 ? bytes : DefaultLengthLimit);
    }

    qint64 execute(const QString &sql, const Row &params = {}) override
    {
        Stmt st;
        prepare(sql, params, st, m_readOnly);
        startClock();
        int rc;
        while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) { }
        if (rc != SQLITE_DONE)
            fail(rc);
        return sqlite3_changes64(m_db);
    }

    QList<Row> query(const QString &sql, const Row &params = {},
                     QStringList *columns = nullptr) override
    {
        return run(sql, params, columns, m_readOnly, {});
    }

    QList<Row> queryReadOnly(const QString &sql, const Row &params, QStringList *columns,
                             const AnswerLimit &limit) override
    {
        return run(sql, params, columns, true, limit);
    }

    QList<Row> run(const QString &sql, const Row &params, QStringList *columns, bool readOnly,
                   const AnswerLimit &limit)
    {
        Stmt st;
        prepare(sql, params, st, readOnly);
        if (columns)
            *columns = columnNames(st.handle);
        QList<Row> rows;
        TextReuse reuse;
        qint64 bytes = 0;
        startClock();
        int rc;
        while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
            if (limit.rows > 0 && rows.size() >= limit.rows) {
                if (!limit.moreIsError)
                    return rows;
                throw tooManyRows(limit.rows);
            }
            if (limit.bytes > 0 && (bytes += rowBytes(st.handle)) > limit.bytes)
                throw tooManyBytes(limit.bytes);
            rows.append(readRow(st.handle, reuse));
        }
        if (rc != SQLITE_DONE)
            fail(rc);
        return rows;
    }

    static qint64 rowBytes(sqlite3_stmt *st)
    {
        qint64 bytes = 0;
        for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
            const int type = sqlite3_column_type(st, i);
            bytes += type == SQLITE_TEXT || type == SQLITE_BLOB ? sqlite3_column_bytes(st, i) : 8;
        }
        return bytes;
    }

    std::unique_ptr<Cursor> openCursor(const QString &sql, const Row &params) override;

    bool isReadOnlyStatement(const QString &sql) override
    {
        Stmt st;
        try {
            prepare(sql, {}, st, false);
        } catch (const EDatabaseError &) {
            return false;
        }
        return st.handle && sqlite3_stmt_readonly(st.handle);
    }

    void begin() override
    {
        // IMMEDIATE takes the write lock up front, so two writers wait on
        // each other instead of failing when a reader upgrades.
        execute(QStringLiteral("BEGIN IMMEDIATE"));
    }
    void commit() override { control(QStringLiteral("COMMIT")); }
    void rollback() override
    {
        if (!sqlite3_get_autocommit(m_db))
            control(QStringLiteral("ROLLBACK"));
    }
    //! Ends a transaction, whether or not its client is still there.
    void control(const QString &sql)
    {
        m_interruptible = false;
        try {
            execute(sql);
        } catch (...) {
            m_interruptible = true;
            throw;
        }
        m_interruptible = true;
    }
    bool inTransaction() const override { return !sqlite3_get_autocommit(m_db); }

    bool tableExists(const QString &table) override
    {
        return !query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND "
                                     "lower(name)=lower(?)"),
                      { table }, nullptr)
                    .isEmpty();
    }

    void prepare(const QString &sql, const Row &params, Stmt &st, bool readOnly)
    {
        const QByteArray text = sql.toUtf8();
        const char *tail = nullptr;
        m_refusal.clear();
        // Preparing may wait for a lock on the schema.
        startClock();
        const int rc
            = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &st.handle, &tail);
        // A refusal shows as "not authorized" or as whatever failed after it.
        if (rc != SQLITE_OK && !m_refusal.isEmpty())
            throw EDatabaseError(EDatabaseError::Refused, m_refusal);
        if (rc != SQLITE_OK)
            fail(rc);
        if (!st.handle)
            throw EDatabaseError(EDatabaseError::General, QStringLiteral("Empty statement"));
        if (tail && QByteArray(tail).trimmed().size() > 0)
            throw EDatabaseError(EDatabaseError::General,
                                 QStringLiteral("Only one statement is allowed per text"));
        if (readOnly && !sqlite3_stmt_readonly(st.handle))
            throw EDatabaseError(EDatabaseError::ReadOnly,
                                 QStringLiteral("A read-only statement was expected"));
        const int count = sqlite3_bind_parameter_count(st.handle);
        if (count != params.size())
            throw EDatabaseError(EDatabaseError::General,
                                 QStringLiteral("The statement takes %1 parameters, %2 given")
                                     .arg(count)
                                     .arg(params.size()));
        for (int i = 0; i < count; ++i)
            bind(st.handle, i + 1, params[i]);
    }

    void bind(sqlite3_stmt *st, int index, const plat::OleVariant &v)
    {
        using K = plat::OleVariant::Kind;
        switch (v.kind()) {
        case K::Empty:
        case K::Null:
            sqlite3_bind_null(st, index);
            break;
        case K::Boolean:
            sqlite3_bind_int(st, index, v.toBool() ? 1 : 0);
            break;
        case K::Byte:
        case K::SmallInt:
        case K::Integer:
        case K::Word:
        case K::LongWord:
        case K::Int64:
            sqlite3_bind_int64(st, index, v.toInt64());
            break;
        case K::Single:
        case K::Double:
        case K::Currency:
            sqlite3_bind_double(st, index, v.toDouble());
            break;
        default: {
            const QByteArray utf8 = v.toString().toUtf8();
            sqlite3_bind_text(st, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
        }
        }
    }

    static QStringList columnNames(sqlite3_stmt *st)
    {
        QStringList names;
        for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
            names << QString::fromUtf8(sqlite3_column_name(st, i));
        return names;
    }

    // The last text read per column. Successive rows often repeat a text
    // (company, creator, group, dates): such a value is shared instead of
    // converted and boxed again.
    struct TextReuse
    {
        std::vector<std::string> utf8;
        std::vector<plat::OleVariant> values;
        // Each batch of rows gets texts of its own: a batch read while the
        // one before is sent and freed on another thread would otherwise
        // count references on the same texts from both threads.
        void forget() { std::fill(values.begin(), values.end(), plat::OleVariant()); }
    };

    static Row readRow(sqlite3_stmt *st, TextReuse &reuse)
    {
        const int n = sqlite3_column_count(st);
        Row row(n);
        // Filled in place: appending value by value costs more than the values.
        plat::OleVariant *out = row.data();
        if (reuse.values.size() < size_t(n)) {
            reuse.utf8.resize(size_t(n));
            reuse.values.resize(size_t(n));
        }
        for (int i = 0; i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
                out[i] = plat::OleVariant::null();
                break;
            case SQLITE_INTEGER: {
                const qint64 value = sqlite3_column_int64(st, i);
                if (value >= INT32_MIN && value <= INT32_MAX)
                    out[i] = plat::OleVariant(int(value));
                else
                    out[i] = plat::OleVariant(value);
                break;
            }
            case SQLITE_FLOAT:
                out[i] = plat::OleVariant(sqlite3_column_double(st, i));
                break;
            default: {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                const std::string_view utf8(text ? text : "", size_t(sqlite3_column_bytes(st, i)));
                plat::OleVariant &last = reuse.values[size_t(i)];
                if (last.isEmpty() || reuse.utf8[size_t(i)] != utf8) {
                    last = plat::OleVariant(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
                    reuse.utf8[size_t(i)].assign(utf8);
                }
                out[i] = last;
            }
            }
        }
        return row;
    }

    [[noreturn]] void fail(int rc)
    {
        const QString text = QString::fromUtf8(sqlite3_errmsg(m_db));
        if (m_interrupted) {
            m_interrupted = false;
            throw clientGone();
        }
        if (m_lockTimedOut) {
            m_lockTimedOut = false;
            throw EDatabaseError(
                EDatabaseError::Timeout,
                QStringLiteral("The database stayed locked by another session for %1 ms")
                    .arg(m_timeoutMs));
        }
        if (rc == SQLITE_INTERRUPT || m_timedOut) {
            m_timedOut = false;
            throw EDatabaseError(
                EDatabaseError::Timeout,
                QStringLiteral("The statement ran longer than %1 ms and was stopped")
                    .arg(m_timeoutMs));
        }
        if (rc == SQLITE_TOOBIG)
            throw EDatabaseError(EDatabaseError::TooLarge,
                                 m_valueLimit > 0
                                     ? QStringLiteral("A value of the statement would be longer "
                                                      "than %1 bytes")
                                           .arg(m_valueLimit)
                                     : text);
        if (rc == SQLITE_AUTH && !m_refusal.isEmpty())
            throw EDatabaseError(EDatabaseError::Refused, m_refusal);
        if (rc == SQLITE_CONSTRAINT_PRIMARYKEY || rc == SQLITE_CONSTRAINT_UNIQUE)
            throw EDatabaseError(EDatabaseError::UniqueViolation, text);
        if (rc == SQLITE_AUTH || rc == SQLITE_READONLY || (rc & 0xff) == SQLITE_READONLY)
            throw EDatabaseError(EDatabaseError::ReadOnly, text);
        throw EDatabaseError(EDatabaseError::General, text);
    }

    void startClock()
    {
        m_timedOut = false;
        m_interrupted = false;
        m_lockTimedOut = false;
        if (clientHasGone())
            throw clientGone();
        m_clock.start();
    }

    bool clientHasGone() const { return m_interruptible && m_abandoned && m_abandoned->load(); }

    static int progress(void *self)
    {
        auto *db = static_cast<SqliteDatabase *>(self);
        if (db->clientHasGone()) {
            db->m_interrupted = true;
            return 1;
        }
        if (db->m_timeoutMs > 0 && db->m_clock.isValid()
            && db->m_clock.elapsed() > db->m_timeoutMs) {
            db->m_timedOut = true;
            return 1;
        }
        return 0;
    }

    // Another session holds the lock: wait in short steps, up to the
    // statement's time-out, and not for a client that has gone.
    static int busy(void *self, int attempt)
    {
        auto *db = static_cast<SqliteDatabase *>(self);
        if (db->clientHasGone()) {
            db->m_interrupted = true;
            return 0;
        }
        if (db->m_timeoutMs > 0 && db->m_clock.elapsed() >= db->m_timeoutMs) {
            db->m_lockTimedOut = true;
            return 0;
        }
        sqlite3_sleep(qMin(attempt + 1, 10));
        return 1;
    }

    static int authorize(void *self, int action, const char *first, const char *second,
                         const char *schema, const char *)
    {
        auto *db = static_cast<SqliteDatabase *>(self);
        if (db->m_clientDepth > 0)
            return db->authorizeClient(action, first, second, schema);
        switch (action) {
        case SQLITE_ATTACH:
        case SQLITE_DETACH:
        case SQLITE_PRAGMA:
            return SQLITE_DENY;
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            return db->m_readOnly ? SQLITE_DENY : SQLITE_OK;
        }
    }

    // Every table a statement reads or writes passes here as SQLite resolves
    // it, whatever the text called it (schema prefix, quotes, conflict clause,
    // a view or a subquery in between).
    int authorizeClient(int action, const char *first, const char *second, const char *schema)
    {
        // Reads of a table as a whole (COUNT(*)) come without a schema.
        const bool mainSchema = !schema || qstrcmp(schema, "main") == 0;
        const QString table = QString::fromUtf8(first ? first : "");
        const QString shown = mainSchema ? table : QString::fromUtf8(schema) + u'.' + table;
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            if (mainSchema && m_rules.readable.contains(table.toUpper()))
                return SQLITE_OK;
            return refuse(QStringLiteral("A client statement may not read %1").arg(shown));
        case SQLITE_INSERT:
        case SQLITE_UPDATE:
        case SQLITE_DELETE:
            if (m_readOnly)
                return SQLITE_DENY;
            if (mainSchema && m_rules.writable.contains(table.toUpper()))
                return SQLITE_OK;
            return refuse(QStringLiteral("A client statement may not change %1").arg(shown));
        case SQLITE_FUNCTION: {
            const QByteArray name = QByteArray(second ? second : "").toLower();
            if (name.startsWith("sqlite_") || name == "load_extension" || name == "fts3_tokenizer"
                || name == "readfile" || name == "writefile" || name == "edit")
                return refuse(QStringLiteral("A client statement may not call %1")
                                  .arg(QString::fromLatin1(name)));
            return SQLITE_OK;
        }
        default:
            return refuse(QStringLiteral(
                "A client statement may only read and change rows: no schema changes, "
                "transactions, settings or other databases"));
        }
    }

    int refuse(const QString &reason)
    {
        if (m_refusal.isEmpty())
            m_refusal = reason;
        return SQLITE_DENY;
    }

    void setClientRules(const ClientRules &rules) override { m_rules = rules; }
    void beginClientStatements() override { ++m_clientDepth; }
    void endClientStatements() override
    {
        if (m_clientDepth > 0)
            --m_clientDepth;
    }

    // The handlers point at this object: set anew on every use of a handle.
    // The authorizer comes last: the pragmas of opening are ours, every
    // statement after it is a client's.
    void installHandlers()
    {
        sqlite3_busy_handler(m_db, &SqliteDatabase::busy, this);
        sqlite3_progress_handler(m_db, 1000, &SqliteDatabase::progress, this);
        sqlite3_set_authorizer(m_db, &SqliteDatabase::authorize, this);
    }

    sqlite3 *m_db = nullptr;
    bool m_readOnly;
    QString m_path;
    ClientRules m_rules;
    int m_clientDepth = 0;
    // Why the authorizer refused the statement being prepared.
    QString m_refusal;
    int m_timeoutMs = 0;
    int m_valueLimit = 0;
    bool m_timedOut = false;
    bool m_lockTimedOut = false;
    bool m_interrupted = false;
    // Off while a transaction ends: its end is never stopped half-way.
    bool m_interruptible = true;
    const std::atomic<bool> *m_abandoned = nullptr;
    QElapsedTimer m_clock;
};

class SqliteCursor : public Cursor
{
public:
    SqliteCursor(SqliteDatabase &db, const QString &sql, const Row &params)
        : m_db(db)
    {
        db.prepare(sql, params, m_st, true);
        m_columns = SqliteDatabase::columnNames(m_st.handle);
    }

    QStringList columns() const override { return m_columns; }

    bool fetch(int count, QList<Row> &rows) override
    {
        if (m_done)
            return false;
        m_db.startClock();
        m_reuse.forget();
        if (count > 0)
            rows.reserve(rows.size() + std::min(count, MaxReserveRows));
        for (int i = 0; count < 0 || i < count; ++i) {
            const int rc = sqlite3_step(m_st.handle);
            if (rc == SQLITE_DONE) {
                m_done = true;
                // Lets go of the read snapshot at once.
                sqlite3_reset(m_st.handle);
                return false;
            }
            if (rc != SQLITE_ROW) {
                m_done = true;
                m_db.fail(rc);
            }
            rows.append(SqliteDatabase::readRow(m_st.handle, m_reuse));
        }
        return true;
    }

private:
    SqliteDatabase &m_db;
    Stmt m_st;
    QStringList m_columns;
    SqliteDatabase::TextReuse m_reuse;
    bool m_done = false;
};

std::unique_ptr<Cursor> SqliteDatabase::openCursor(const QString &sql, const Row &params)
{
    return std::make_unique<SqliteCursor>(*this, sql, params);
}

} // namespace

std::unique_ptr<Database> Database::openSqlite(const QString &path, bool readOnly, bool create)
{
    return std::make_unique<SqliteDatabase>(path, readOnly, create);
}

} // namespace zami::server
