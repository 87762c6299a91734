#pragma once

#include "database.h"
#include "dialect.h"
#include "schema.h"

#include <QString>

#include <map>
#include <memory>

namespace zami::server {

//! Where the server modules keep their databases.
struct ServerConfig
{
    enum class Engine { SQLite, PostgreSQL };
    Engine engine = Engine::SQLite;
    //! SQLite: the folder of the "<database>.sqlite" files.
    QString dataDir;
    //! PostgreSQL: libpq connection string of the server; the session's
    //! database name replaces its dbname.
    QString connInfo;
    //! The company database created with demo content on first use.
    DemoNames demo;
    //! Upper bound of one client statement.
    int statementTimeoutMs = 30000;

    //! ORVANE_DB_ENGINE ("sqlite" or "postgresql"), ORVANE_DATA_DIR,
    //! ORVANE_PG_DSN; SQLite under ~/.local/share/orvane when unset.
    static ServerConfig fromEnvironment();
};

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
    Database &writer() { return *m_writer; }
    //! The read-only connection a provider's cursors run on. SQLite gives
    //! each provider its own, as a pending statement pins its connection's
    //! snapshot; PostgreSQL cursors keep their own snapshot on one connection.
    Database &cursorDatabase(const QString &provider);
    const SqlDialect &dialect() const { return m_dialect; }

private:
    DatabaseSession(QString database, std::unique_ptr<Database> writer,
                    std::unique_ptr<Database> reader, SqlDialect::Target target);

    QString m_database;
    std::unique_ptr<Database> m_writer;
    std::unique_ptr<Database> m_reader;
    QString m_sqlitePath;
    std::map<QString, std::unique_ptr<Database>> m_providerReaders;
    int m_timeoutMs = 0;
    SqlDialect m_dialect;
};

//! Whether a text can be a database name (letters, digits, "_", at most 63).
bool isValidDatabaseName(const QString &name);

} // namespace zami::server
