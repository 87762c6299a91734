#pragma once

#include "database.h"
#include "dialect.h"
#include "schema.h"
#include "serverconfig.h"
#include "servertext.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>

namespace zami::server {

//! The configuration modules created from now on use.
void setServerConfig(const ServerConfig &config);
ServerConfig serverConfig();

//! The connections of one session to its company database: a writer for
//! changes and a read-only reader for queries and provider cursors.
class DatabaseSession
{
public:
    //! Opens (or, for the demo database, creates) the database; nullptr when
    //! no database of that name exists.
    static std::unique_ptr<DatabaseSession> open(const ServerConfig &config,
                                                 const QString &database);

    const QString &database() const { return m_database; }
    //! The connection of the server's own statements and of a client's
    //! changes (these inside ClientStatements).
    Database &writer() { return *m_writer; }
    //! Runs a client's query (or a query around a client's condition) with
    //! a client's rights only (clientRules()), its answer within the
    //! configured answerRows and answerBytes (EDatabaseError TooLarge), or
    //! only its first `firstRows` rows when positive.
    QList<Row> clientQuery(const QString &sql, const Row &params = {},
                           QStringList *columns = nullptr, int firstRows = 0);
    //! A client's read-only query outside any change: on SQLite it runs on
    //! the session's reader, whose cache and mapping of the file outlive
    //! the session (a large table is not read from the file again for each
    //! window); elsewhere as clientQuery, since there the reader holds the
    //! provider cursors' transaction.
    QList<Row> clientRead(const QString &sql, const Row &params = {});
    //! The read-only connection a provider's cursors run on, with a
    //! client's rights only. SQLite gives
    //! each provider its own, as a pending statement pins its connection's
    //! snapshot; PostgreSQL cursors keep their own snapshot on one connection.
    Database &cursorDatabase(const QString &provider);
    //! Whether a provider may read its cursor on a worker while the session
    //! goes on: only where each provider has a connection of its own.
    bool cursorsMayReadAhead() const { return !m_sqlitePath.isEmpty(); }
    const SqlDialect &dialect() const { return m_dialect; }
    //! The flag its module raises when the client of a running call has
    //! gone: the statements of every connection stop then (and a change
    //! about to commit is rolled back).
    void setAbandonFlag(const std::atomic<bool> *flag);
    //! Where the language of the texts for the session's user is kept.
    void setLanguageSource(const std::atomic<Language> *language) { m_language = language; }
    Language language() const { return m_language ? m_language->load() : Language::Simplified; }
    //! EDatabaseError when the running call's client has gone, so that the
    //! transaction about to commit is rolled back instead.
    void checkClientBeforeCommit() const;
    //! Runs the configured beforeApplyCommit hook, if any.
    void beforeApplyCommit() const;

private:
    DatabaseSession(QString database, std::unique_ptr<Database> writer,
                    std::unique_ptr<Database> reader, SqlDialect::Target target);

    QString m_database;
    std::unique_ptr<Database> m_writer;
    std::unique_ptr<Database> m_reader;
    QString m_sqlitePath;
    std::map<QString, std::unique_ptr<Database>> m_providerReaders;
    int m_timeoutMs = 0;
    int m_answerRows = 0;
    int m_answerBytes = 0;
    SessionHooks m_hooks;
    SqlDialect m_dialect;
    const std::atomic<bool> *m_abandoned = nullptr;
    const std::atomic<Language> *m_language = nullptr;
};

//! Whether a text can be a database name (letters, digits, "_", at most 63).
bool isValidDatabaseName(const QString &name);

} // namespace zami::server
