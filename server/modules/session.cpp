/*
 * Opens one session's connections to a company database and sends client reads through them. open
 * checks the name, then connects a writer and a read-only reader, either to a SQLite file or to a
 * PostgreSQL database; the demo database is created and given its schema. It puts the client
 * rules, time-out and value limit on both connections before the session is built. The server
 * configuration is kept behind a mutex and loaded on first use. On SQLite each provider gets its
 * own reader on demand, and setAbandonFlag reaches these through m_abandoned.
 */
#include "session.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

namespace zami::server {

namespace {

QMutex configMutex;
std::optional<ServerConfig> currentConfig;

// Appends dbname after the base string, so it wins over any dbname already there. The name is
// lowercased to match the unquoted CREATE DATABASE in open, e.g. "ACME" gives " dbname=acme".
QString pgConnInfo(const QString &base, const QString &database)
{
    // libpq takes the last of repeated keywords.
    return base + QStringLiteral(" dbname=") + database.toLower();
}

// Grants follow the tables; once per database and process is enough.
void ensureClientRoleOnce(Database &db, const QString &connInfo, const ClientRules &rules)
{
    // The key is the full connection string, so each database gets its own entry. While the mutex
    // is held, a second caller waits until the first has finished. If ensureClientRole throws,
    // nothing is inserted and the next open tries again.
    static QMutex mutex;
    static QSet<QString> done;
    QMutexLocker lock(&mutex);
    if (done.contains(connInfo))
        return;
    ensureClientRole(db, rules);
    done.insert(connInfo);
}

} // namespace

void setServerConfig(const ServerConfig &config)
{
    QMutexLocker lock(&configMutex);
    currentConfig = config;
}

ServerConfig serverConfig()
{
    QMutexLocker lock(&configMutex);
    // Without an earlier setServerConfig, the first call loads the configuration and keeps it for
    // all later calls.
    if (!currentConfig)
        currentConfig = ServerConfig::load();
    return *currentConfig;
}

bool isValidDatabaseName(const QString &name)
{
    // A letter or "_" first, then at most 62 more characters, so 63 in all. For example "9ABC" and
    // "A-B" are refused.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return re.match(name).hasMatch();
}

DatabaseSession::DatabaseSession(QString database, std::unique_ptr<Database> writer,
                                 std::unique_ptr<Database> reader, SqlDialect::Target target)
    : m_database(std::move(database))
    , m_writer(std::move(writer))
    , m_reader(std::move(reader))
    , m_dialect(target, m_database)
{ }

std::unique_ptr<DatabaseSession> DatabaseSession::open(const ServerConfig &config,
                                                       const QString &database)
{
    // This must come first: the name goes into a file path and into an unquoted CREATE DATABASE.
    if (!isValidDatabaseName(database))
        return nullptr;
    const bool demo = database.compare(config.demo.database, Qt::CaseInsensitive) == 0;
    std::unique_ptr<Database> writer, reader;
    if (config.engine == ServerConfig::Engine::SQLite) {
        QDir().mkpath(config.dataDir);
        // The file is named after the upper-cased name, so "acme" and "Acme" both open
        // ACME.sqlite.
        const QString path
            = QDir(config.dataDir).filePath(database.toUpper() + QStringLiteral(".sqlite"));
        if (!demo && !QFileInfo::exists(path))
            return nullptr;
        // Only the demo file may be created; a non-demo file without CUSMA is not taken as a
        // company database.
        writer = Database::openSqlite(path, false, demo);
        if (demo)
            ensureSchema(*writer, config.demo);
        else if (!writer->tableExists(QStringLiteral("CUSMA")))
            return nullptr;
        reader = Database::openSqlite(path, true, false);
    } else {
        try {
            // A failed connect counts as "no such database". The demo database is created and
            // connected again; if that connect fails, its error propagates.
            writer = Database::openPostgres(pgConnInfo(config.connInfo, database), false);
        } catch (const EDatabaseError &) {
            if (!demo)
                return nullptr;
            auto admin = Database::openPostgres(config.connInfo, false);
            try {
                admin->execute(QStringLiteral("CREATE DATABASE ") + database.toLower());
            } catch (const EDatabaseError &) {
                // Another session created it meanwhile; the connect below tells.
            }
            writer = Database::openPostgres(pgConnInfo(config.connInfo, database), false);
        }
        if (demo)
            ensureSchema(*writer, config.demo);
        else if (!writer->tableExists(QStringLiteral("CUSMA")))
            return nullptr;
        ensureClientRoleOnce(*writer, pgConnInfo(config.connInfo, database), clientRules());
        reader = Database::openPostgres(pgConnInfo(config.connInfo, database), true);
    }
    if (!demo)
        ensureSecurityTables(*writer, nullptr);
    const ClientRules rules = clientRules();
    writer->setClientRules(rules);
    // Provider cursors: client conditions, and nothing of the server's own.
    reader->setClientRules(rules);
    // Only the reader stays in client mode for the whole session. The writer enters it just inside
    // ClientStatements, as in clientQuery.
    reader->beginClientStatements();
    for (Database *db : { reader.get(), writer.get() }) {
        db->setTimeout(config.statementTimeoutMs);
        db->setValueLimit(config.answerBytes);
    }
    const auto target = config.engine == ServerConfig::Engine::SQLite
        ? SqlDialect::Target::SQLite
        : SqlDialect::Target::PostgreSQL;
    std::unique_ptr<DatabaseSession> session(
        new DatabaseSession(database, std::move(writer), std::move(reader), target));
    session->m_timeoutMs = config.statementTimeoutMs;
    session->m_answerRows = config.answerRows;
    session->m_answerBytes = config.answerBytes;
    session->m_hooks = config.hooks;
    if (config.engine == ServerConfig::Engine::SQLite)
        session->m_sqlitePath
            = QDir(config.dataDir).filePath(database.toUpper() + QStringLiteral(".sqlite"));
    return session;
}

Database &DatabaseSession::cursorDatabase(const QString &provider)
{
    // PostgreSQL: every provider shares the one reader.
    if (m_sqlitePath.isEmpty())
        return *m_reader;
    // Keyed by the upper-cased name, so "Orders" and "ORDERS" share one connection.
    auto &db = m_providerReaders[provider.toUpper()];
    if (!db) {
        db = Database::openSqlite(m_sqlitePath, true, false);
        db->setTimeout(m_timeoutMs);
        db->setValueLimit(m_answerBytes);
        db->setInterruptFlag(m_abandoned);
        db->setClientRules(clientRules());
        db->beginClientStatements();
    }
    return *db;
}

QList<Row> DatabaseSession::clientRead(const QString &sql, const Row &params)
{
    // Elsewhere the read goes to the writer, because the reader holds the cursors' transaction.
    if (m_sqlitePath.isEmpty())
        return clientQuery(sql, params);
    AnswerLimit limit;
    limit.rows = m_answerRows;
    limit.moreIsError = true;
    limit.bytes = m_answerBytes;
    return m_reader->queryReadOnly(sql, params, nullptr, limit);
}

QList<Row> DatabaseSession::clientQuery(const QString &sql, const Row &params, QStringList *columns,
                                        int firstRows)
{
    ClientStatements client(*m_writer);
    AnswerLimit limit;
    // With firstRows=50, at most 50 rows come back with no error. With 0, answerRows applies and a
    // longer answer throws TooLarge.
    limit.rows = firstRows > 0 ? firstRows : m_answerRows;
    limit.moreIsError = firstRows <= 0;
    limit.bytes = m_answerBytes;
    return m_writer->queryReadOnly(sql, params, columns, limit);
}

void DatabaseSession::setAbandonFlag(const std::atomic<bool> *flag)
{
    m_abandoned = flag;
    m_writer->setInterruptFlag(flag);
    m_reader->setInterruptFlag(flag);
    for (auto &[name, db] : m_providerReaders)
        db->setInterruptFlag(flag);
}

void DatabaseSession::beforeApplyCommit() const
{
    if (m_hooks.beforeApplyCommit)
        m_hooks.beforeApplyCommit([this] { return m_abandoned && *m_abandoned; });
}

void DatabaseSession::checkClientBeforeCommit() const
{
    if (m_abandoned && *m_abandoned)
        throw EDatabaseError(EDatabaseError::Abandoned,
                             QStringLiteral("The client went away; nothing was saved"));
}

} // namespace zami::server
