/*
 * Tests how ServerConfig is built from an installation's OrvaneS.ini, found through the ServerPath
 * registry value, and from environment variables. ServerIni writes a temporary installation and
 * reads it back with fromServerIni, while load() is the path that the environment can override.
 * PostgreSQL connection strings are parsed with libpq's PQconninfoParse, so the tests check what
 * the strings mean rather than their exact text. The tests cover the engine, data directory,
 * statement time-out, ticket lifetime, password rounds, and the defaults kept when settings are
 * left out.
 */
#include "kernel/orvaneini.h"
#include "serverconfig.h"
#include "testenv.h"

#include <QDir>

#include <gtest/gtest.h>
#include <libpq-fe.h>

using zami::server::ServerConfig;

namespace {

// An installation whose OrvaneS.ini holds the given [DBE Setting] lines.
class ServerIni
{
public:
    // ServerPath points at the temporary directory, and the [DBE Setting] header is written before
    // the given lines.
    explicit ServerIni(const QByteArray &dbeLines)
    {
        reg.setOrvane(QStringLiteral("ServerPath"), dir.path());
        dir.writeFile(QStringLiteral("OrvaneS.ini"), "[DBE Setting]\n" + dbeLines);
    }
    // Builds a new TOrvaneIniS on each call, so it reads the file as it is now.
    ServerConfig config() const { return ServerConfig::fromServerIni(zami::TOrvaneIniS()); }

    // dir is declared before reg, so it exists before reg is set and is removed only after reg is
    // destroyed.
    zt::TempDir dir;
    zt::ScopedRegistry reg;
};

// Returns only the keywords that libpq found a value for, so a missing key means the string left
// it out. On a parse failure the error is recorded as a test failure, freed with PQfreemem, and an
// empty map is returned. The option array ends at a null keyword and is freed with PQconninfoFree.
QMap<QString, QString> parseConnInfo(const QString &connInfo)
{
    QMap<QString, QString> values;
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(connInfo.toUtf8().constData(), &error);
    if (!options) {
        ADD_FAILURE() << error;
        PQfreemem(error);
        return values;
    }
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (o->val)
            values.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    }
    PQconninfoFree(options);
    return values;
}

TEST(ServerConfig, SqliteIsTheDefaultAndKeepsItsFilesUnderTheServerPath)
{
    {
        // MainCommandTimeOut is in seconds: 45 becomes 45000 ms.
        ServerIni ini("MainDBName=ACME\nMainCommandTimeOut=45\n");
        const ServerConfig c = ini.config();
        EXPECT_EQ(c.engine, ServerConfig::Engine::SQLite);
        EXPECT_EQ(c.dataDir, ini.dir.path() + QStringLiteral("/Data"));
        EXPECT_EQ(c.demo.database, QStringLiteral("ACME"));
        EXPECT_EQ(c.statementTimeoutMs, 45000);
    }
    {
        // A relative MainServerName is placed under ServerPath with its backslash turned into '/':
        // db\files gives <ServerPath>/db/files. Without MainDBName the demo database is DEMO.
        ServerIni ini("MainDBType=sqlite\nMainServerName=db\\files\n");
        const ServerConfig c = ini.config();
        EXPECT_EQ(c.dataDir, ini.dir.path() + QStringLiteral("/db/files"));
        EXPECT_EQ(c.demo.database, QStringLiteral("DEMO"));
        EXPECT_EQ(c.statementTimeoutMs, ServerConfig().statementTimeoutMs);
    }
    // An absolute MainServerName is used as it is, the type is accepted in other spellings such as
    // sqlite and SQLITE3, and a time-out of 0 stays 0 instead of falling back to the default.
    ServerIni ini("MainDBType=SQLITE3\nMainServerName=/srv/orvane\nMainCommandTimeOut=0\n");
    EXPECT_EQ(ini.config().dataDir, QStringLiteral("/srv/orvane"));
    EXPECT_EQ(ini.config().statementTimeoutMs, 0);
}

TEST(ServerConfig, PostgresConnectionStringIsQuotedAndNeverShown)
{
    // The password holds a space, a quote, a backslash and '=', which are all characters the
    // conninfo quoting must handle.
    const QString password = QStringLiteral("pa ss'wo\\rd=1");
    const QByteArray lines = "MainDBType=PgSql\nMainServerName=db.example.com:5433\n"
                             "MainUserName=erp owner\nMainDBName=ACME\n"
                             "MainConnectionTimeOut=7\nXXXXXX="
        + zami::EncodePassword(password).toUtf8() + '\n';
    ServerIni ini(lines);
    const ServerConfig c = ini.config();
    ASSERT_EQ(c.engine, ServerConfig::Engine::PostgreSQL);
    const auto values = parseConnInfo(c.connInfo);
    EXPECT_EQ(values.value("host"), QStringLiteral("db.example.com"));
    EXPECT_EQ(values.value("port"), QStringLiteral("5433"));
    EXPECT_EQ(values.value("user"), QStringLiteral("erp owner"));
    EXPECT_EQ(values.value("password"), password);
    EXPECT_EQ(values.value("connect_timeout"), QStringLiteral("7"));
    // The connection goes to the postgres database, while MainDBName still becomes the demo
    // database.
    EXPECT_EQ(values.value("dbname"), QStringLiteral("postgres"));
    EXPECT_EQ(c.demo.database, QStringLiteral("ACME"));

    // describe() is the text shown for the configuration: it names the host and the database but
    // holds no part of the password.
    const QString shown = c.describe();
    EXPECT_TRUE(shown.contains(QStringLiteral("host=db.example.com"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("ACME")));
    EXPECT_FALSE(shown.contains(QStringLiteral("pa ss"))) << shown.toStdString();

    // Host and port may also be separated by ','. Without a port none is set, and a missing user
    // and time-out are left out instead of being filled in.
    for (const char *server : { "db.example.com,5433", "db.example.com" }) {
        ServerIni other(QByteArray("MainDBType=POSTGRESQL\nMainServerName=") + server + '\n');
        const auto v = parseConnInfo(other.config().connInfo);
        EXPECT_EQ(v.value("host"), QStringLiteral("db.example.com")) << server;
        EXPECT_EQ(v.value("port"), QString::fromLatin1(strchr(server, ',') ? "5433" : ""))
            << server;
        // Not the client's defaults: libpq's own user, no connect time-out.
        EXPECT_FALSE(v.contains("user")) << server;
        EXPECT_FALSE(v.contains("connect_timeout")) << server;
    }
}

TEST(ServerConfig, UnservedTypesAreRefusedAndTheEnvironmentOverrides)
{
    // An engine type that is not served fails at load, and the message quotes the type that was
    // asked for.
    ServerIni mssql("MainDBType=MSSQL\n");
    try {
        mssql.config();
        ADD_FAILURE() << "no exception";
    } catch (const zami::server::EServerSettingsError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"MSSQL\""))) << e.message().toStdString();
    }

    // ORVANE_DB_ENGINE and ORVANE_PG_DSN override the ini's engine and connection string, while
    // its MainDBName still names the demo database.
    ServerIni ini("MainDBType=SQLITE\nMainDBName=ACME\n");
    {
        zt::ScopedEnv engine("ORVANE_DB_ENGINE", "postgresql");
        zt::ScopedEnv dsn("ORVANE_PG_DSN", "host=127.0.0.1 port=1");
        const ServerConfig c = ServerConfig::load();
        EXPECT_EQ(c.engine, ServerConfig::Engine::PostgreSQL);
        EXPECT_EQ(c.connInfo, QStringLiteral("host=127.0.0.1 port=1"));
        EXPECT_EQ(c.demo.database, QStringLiteral("ACME"));
    }
    {
        zt::ScopedEnv data("ORVANE_DATA_DIR", "/tmp/elsewhere");
        EXPECT_EQ(ServerConfig::load().dataDir, QStringLiteral("/tmp/elsewhere"));
    }
    // An unknown engine name from the environment is refused like one from the ini.
    zt::ScopedEnv bad("ORVANE_DB_ENGINE", "oracle");
    EXPECT_THROW(ServerConfig::load(), zami::server::EServerSettingsError);
}

TEST(ServerConfig, TicketLifetimeAndPasswordRoundsComeFromThePasswordSection)
{
    // By default tickets last 12 hours and passwords use at least 100000 rounds.
    const ServerConfig defaults;
    EXPECT_EQ(defaults.ticketLifetimeSeconds, 12 * 3600);
    EXPECT_GE(defaults.passwordIterations, 100000);
    const struct
    {
        QByteArray lines;
        int lifetime, iterations;
    } cases[] = {
        { "TicketLifetime=2\nPasswordIterations=200000\n", 2 * 3600, 200000 },
        { "TicketLifetime=0\nPasswordIterations=-5\n", defaults.ticketLifetimeSeconds,
          defaults.passwordIterations },
        { "TicketLifetime=many\n", defaults.ticketLifetimeSeconds, defaults.passwordIterations },
        { "TicketLifetime=99999999\n", 24 * 366 * 3600, defaults.passwordIterations },
    };
    for (const auto &c : cases) {
        // The [DBPasswordCtrl] section follows the [DBE Setting] lines in the same file.
        ServerIni ini("MainDBName=ACME\n[DBPasswordCtrl]\n" + c.lines);
        const ServerConfig loaded = ini.config();
        EXPECT_EQ(loaded.ticketLifetimeSeconds, c.lifetime) << c.lines.constData();
        EXPECT_EQ(loaded.passwordIterations, c.iterations) << c.lines.constData();
    }
}

// Every setting the installation leaves out keeps the one default the
// configuration names, however it is loaded.
TEST(ServerConfig, SettingsLeftOutKeepTheServersDefaults)
{
    const ServerConfig defaults;
    EXPECT_EQ(defaults.engine, ServerConfig::Engine::SQLite);
    EXPECT_GT(defaults.statementTimeoutMs, 0);
    EXPECT_LE(defaults.statementTimeoutMs, 60000) << "a clerk waits seconds, not an hour";

    const struct
    {
        const char *what;
        // A null array writes no file, while an empty one writes only the section header.
        QByteArray lines; // null: no OrvaneS.ini at all
    } cases[] = {
        { "no OrvaneS.ini", QByteArray() },
        { "an empty [DBE Setting]", QByteArray("") },
        { "only the database name", QByteArray("MainDBName=ACME\n") },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        zt::TempDir dir;
        zt::ScopedRegistry reg;
        // Setting the variables to empty keeps the outer environment from overriding, and the test
        // requires an empty value to count as unset.
        zt::ScopedEnv engine("ORVANE_DB_ENGINE", "");
        zt::ScopedEnv dataDir("ORVANE_DATA_DIR", "");
        reg.setOrvane(QStringLiteral("ServerPath"), dir.path());
        if (!c.lines.isNull())
            dir.writeFile(QStringLiteral("OrvaneS.ini"), "[DBE Setting]\n" + c.lines);
        const ServerConfig loaded = ServerConfig::load();
        EXPECT_EQ(loaded.engine, defaults.engine);
        EXPECT_EQ(loaded.statementTimeoutMs, defaults.statementTimeoutMs);
        EXPECT_EQ(loaded.ticketLifetimeSeconds, defaults.ticketLifetimeSeconds);
        EXPECT_EQ(loaded.passwordIterations, defaults.passwordIterations);
        // With no ini the data directory is homeDataDir(). With any ini, even an empty one, it is
        // Data under ServerPath.
        EXPECT_EQ(loaded.dataDir,
                  c.lines.isNull() ? ServerConfig::homeDataDir()
                                   : dir.path() + QStringLiteral("/Data"));
    }
}

} // namespace
