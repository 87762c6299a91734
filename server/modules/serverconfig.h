#pragma once

#include "platform/core/exception.h"
#include "schema.h"

#include <QString>

#include <functional>

namespace zami {
class TOrvaneIniS;
}

namespace zami::server {

//! A server configuration the modules cannot run with.
class EServerSettingsError : public plat::Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EServerSettingsError"; }
};

//! Points where a test steps into a session's work; empty in production.
struct SessionHooks
{
    //! An apply has made its changes and is about to commit them; the
    //! argument tells whether the client of the call has gone meanwhile.
    std::function<void(const std::function<bool()> &clientGone)> beforeApplyCommit;
};

//! Where the server modules keep their databases. Each setting's default is
//! its initialiser here, named nowhere else; the loaders change a setting only
//! when their source gives it a value.
struct ServerConfig
{
    enum class Engine { SQLite, PostgreSQL };
    Engine engine = Engine::SQLite;
    //! SQLite: the folder of the "<database>.sqlite" files; empty until
    //! loaded, when it becomes the installation's or homeDataDir().
    QString dataDir;
    //! PostgreSQL: libpq connection string of the server; the session's
    //! database name replaces its dbname. Empty: libpq's own defaults.
    QString connInfo;
    //! The company database created with demo content on first use.
    DemoNames demo;
    //! Upper bound of one client statement: what a clerk waits at most.
    int statementTimeoutMs = 30000;
    //! Rows an answer read whole (SimpleSQL, lookups, permitted keys) may
    //! have; more rows are read through a provider, packet by packet.
    int answerRows = 100000;
    //! Bytes an answer read whole may hold, and the longest value any
    //! statement may make.
    int answerBytes = 64 * 1024 * 1024;
    //! How long a ticket from Logon stays valid.
    int ticketLifetimeSeconds = 12 * 60 * 60;
    //! PBKDF2 rounds of passwords set from now on; each stored hash keeps its own.
    int passwordIterations = 100000;
    SessionHooks hooks;

    //! The data folder of a machine without a server installation.
    static QString homeDataDir();
    //! The installation's settings (fromServerIni) when OrvaneS.ini can be
    //! read, then applyEnvironment; the data folder homeDataDir() when
    //! neither names one.
    static ServerConfig load();
    //! From the main database settings of OrvaneS.ini ("DBE Setting"), each
    //! only when the file holds its key: MainDBType "SQLITE"/"SQLITE3" or
    //! "POSTGRESQL"/"POSTGRES"/"PGSQL", any case, anything else refused;
    //! MainDBName the demo database (unless empty); MainCommandTimeOut
    //! seconds (0: none). SQLite: MainServerName the data folder, relative
    //! to ServerPath, "<ServerPath>Data" when absent or empty. PostgreSQL:
    //! MainServerName "host", "host:port" or "host,port", MainUserName, the
    //! encoded password, MainConnectionTimeOut seconds; maintenance
    //! database "postgres". From "DBPasswordCtrl": TicketLifetime (hours)
    //! and PasswordIterations, each at least 1.
    static ServerConfig fromServerIni(const TOrvaneIniS &ini);
    //! ORVANE_DB_ENGINE ("sqlite" or "postgresql"), ORVANE_DATA_DIR and
    //! ORVANE_PG_DSN replace what they name when set and not empty.
    void applyEnvironment();
    //! Engine and location for a log line; never the password.
    QString describe() const;
};

//! A libpq connection string value in single quotes, "\" and "'" escaped.
QString quoteConnInfoValue(const QString &value);

} // namespace zami::server
