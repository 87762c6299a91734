/*
 * Builds the server modules' configuration. load() starts from the initialisers in ServerConfig
 * and applies fromServerIni only when the installation's settings file was read without error.
 * applyEnvironment then lets environment variables override the engine, the connection string and
 * the data folder, and homeDataDir() fills the folder if it is still empty. For PostgreSQL the ini
 * settings become a libpq keyword/value string whose values pass through quoteConnInfoValue.
 * describe() parses that string back to print it for the log without secrets.
 */
#include "serverconfig.h"

#include "kernel/orvaneini.h"
#include "platform/core/inifile.h"
#include "platform/core/paths.h"

#include <QDir>
#include <QFileInfo>

#include <libpq-fe.h>
#include <limits>

namespace zami::server {

namespace {

// Negative seconds count as 0, and the product is formed in 64 bits and then clamped: 3000 s gives
// 3,000,000 ms, while 3,000,000 s (3e9 ms) clamps to the int maximum.
int secondsToMs(const plat::OleVariant &seconds)
{
    const qint64 ms = qMax<qint64>(0, seconds.toInt()) * 1000;
    return int(qMin<qint64>(ms, std::numeric_limits<int>::max()));
}

ServerConfig::Engine engineOf(const QString &type)
{
    // Trimmed and upper-cased first, so " sqlite3 " maps to SQLite; any other text, including an
    // empty one, throws.
    const QString t = type.trimmed().toUpper();
    if (t == u"SQLITE" || t == u"SQLITE3")
        return ServerConfig::Engine::SQLite;
    if (t == u"POSTGRESQL" || t == u"POSTGRES" || t == u"PGSQL")
        return ServerConfig::Engine::PostgreSQL;
    throw EServerSettingsError(
        QStringLiteral("The database type \"%1\" (MainDBType) is not served; use SQLITE or "
                       "POSTGRESQL")
            .arg(type));
}

// "host", "host:port" or "host,port"; a bare IPv6 address has several colons.
std::pair<QString, QString> hostAndPort(const QString &server)
{
    const QString s = server.trimmed();
    // A comma always splits, at its last occurrence. A colon splits only when it is the sole
    // colon, so "db:5432" gives ("db", "5432"), while "::1" stays whole as the host.
    qsizetype split = s.lastIndexOf(u',');
    if (split < 0 && s.count(u':') == 1)
        split = s.indexOf(u':');
    // Without a separator the whole text is the host and the port is empty, so no port keyword is
    // emitted.
    if (split < 0)
        return { s, {} };
    return { s.left(split).trimmed(), s.mid(split + 1).trimmed() };
}

} // namespace

QString quoteConnInfoValue(const QString &value)
{
    // Each backslash or quote gets a backslash before it: O'Brien becomes 'O\'Brien', and an empty
    // value becomes ''.
    QString out = QStringLiteral("'");
    for (const QChar c : value) {
        if (c == u'\\' || c == u'\'')
            out += u'\\';
        out += c;
    }
    return out + u'\'';
}

ServerConfig ServerConfig::fromServerIni(const TOrvaneIniS &ini)
{
    // The client's reader fills absent keys with the client's defaults
    // (MSSQL, "sa", 3000 s); the server keeps its own instead.
    const plat::IniFile file(ini.IniFileName);
    // Asks the file itself, because DBSettings already holds the client's defaults for absent
    // keys. Column 3 of row 0 is MainDBType, 7 is MainCommandTimeOut, 1 is MainUserName and 6 is
    // MainConnectionTimeOut, as paired below.
    const auto given = [&file](const char *key) {
        return file.valueExists(QStringLiteral("DBE Setting"), QLatin1String(key));
    };
    const plat::OleVariant &s = ini.DBSettings;
    ServerConfig c;
    if (given("MainDBType"))
        c.engine = engineOf(s.element(0, 3).toString());
    const QString name = s.element(0, 4).toString().trimmed();
    if (!name.isEmpty())
        c.demo.database = name;
    if (given("MainCommandTimeOut"))
        c.statementTimeoutMs = secondsToMs(s.element(0, 7));
    // Absent, zero or negative values take the fallback. For the ticket, the default 43200 s gives
    // a fallback of 12 hours; any value is capped at 8784 hours before being turned back into
    // seconds.
    const auto positive = [&file](const char *key, int fallback) {
        const int value = file.readInteger(QStringLiteral("DBPasswordCtrl"), QLatin1String(key), 0);
        return value > 0 ? value : fallback;
    };
    // Hours, at most a year.
    c.ticketLifetimeSeconds
        = qMin(positive("TicketLifetime", c.ticketLifetimeSeconds / 3600), 24 * 366) * 3600;
    c.passwordIterations = positive("PasswordIterations", c.passwordIterations);
    const QString server = s.element(0, 5).toString().trimmed();
    // SQLite returns here, leaving connInfo untouched. A relative server name resolves against
    // ServerPath, an absolute one stays as given, and cleanPath folds "." and ".." steps.
    if (c.engine == Engine::SQLite) {
        c.dataDir = server.isEmpty()
            ? ini.ServerPath + QStringLiteral("Data")
            : QDir(ini.ServerPath).absoluteFilePath(plat::toLinuxPath(server));
        c.dataDir = QDir::cleanPath(c.dataDir);
        return c;
    }
    // Each keyword is added only when it has a value, so libpq's own defaults apply otherwise.
    QStringList parts;
    const auto [host, port] = hostAndPort(server);
    if (!host.isEmpty())
        parts << QStringLiteral("host=") + quoteConnInfoValue(host);
    if (!port.isEmpty())
        parts << QStringLiteral("port=") + quoteConnInfoValue(port);
    const QString user = s.element(0, 1).toString();
    if (given("MainUserName") && !user.isEmpty())
        parts << QStringLiteral("user=") + quoteConnInfoValue(user);
    const QString password = s.element(0, 2).toString();
    if (!password.isEmpty())
        parts << QStringLiteral("password=") + quoteConnInfoValue(password);
    const int connectTimeout = s.element(0, 6).toInt();
    if (given("MainConnectionTimeOut") && connectTimeout > 0)
        parts << QStringLiteral("connect_timeout=%1").arg(connectTimeout);
    // A fixed maintenance database; the result reads e.g. "host='db' port='5432'
    // dbname='postgres'".
    parts << QStringLiteral("dbname='postgres'");
    c.connInfo = parts.join(u' ');
    return c;
}

void ServerConfig::applyEnvironment()
{
    // Accepts anything starting with "postgres", "pgsql" exactly, or anything starting with
    // "sqlite". An unset or empty variable keeps the engine; other text throws. The DSN and folder
    // are taken verbatim, without quoting.
    const QString engineName = qEnvironmentVariable("ORVANE_DB_ENGINE").trimmed().toLower();
    if (engineName.startsWith(QStringLiteral("postgres")) || engineName == u"pgsql")
        engine = Engine::PostgreSQL;
    else if (engineName.startsWith(QStringLiteral("sqlite")))
        engine = Engine::SQLite;
    else if (!engineName.isEmpty())
        throw EServerSettingsError(
            QStringLiteral("ORVANE_DB_ENGINE \"%1\" is neither sqlite nor postgresql")
                .arg(engineName));
    if (!qEnvironmentVariableIsEmpty("ORVANE_PG_DSN"))
        connInfo = qEnvironmentVariable("ORVANE_PG_DSN");
    if (!qEnvironmentVariableIsEmpty("ORVANE_DATA_DIR"))
        dataDir = qEnvironmentVariable("ORVANE_DATA_DIR");
}

QString ServerConfig::homeDataDir()
{
    return QDir::homePath() + QStringLiteral("/.local/share/orvane");
}

ServerConfig ServerConfig::load()
{
    // The environment runs after the ini so that it wins; the home folder comes last, so it is
    // used only when neither source named a folder.
    const TOrvaneIniS ini;
    ServerConfig c;
    if (ini.ErrorCode.isEmpty() && ini.DBSettings.isArray() && QFileInfo::exists(ini.IniFileName))
        c = fromServerIni(ini);
    c.applyEnvironment();
    if (c.dataDir.isEmpty())
        c.dataDir = homeDataDir();
    return c;
}

QString ServerConfig::describe() const
{
    if (engine == Engine::SQLite)
        return QStringLiteral("SQLite in %1, demo database %2").arg(dataDir, demo.database);
    QStringList shown;
    char *error = nullptr;
    // Parsing lists only the keywords that carry a value. The error text must be freed with
    // PQfreemem when parsing fails.
    PQconninfoOption *options = PQconninfoParse(connInfo.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        return QStringLiteral("PostgreSQL (unreadable connection settings), demo database %1")
            .arg(demo.database);
    }
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        const QByteArray keyword(o->keyword);
        // Leaves out password, dbname, passfile and every ssl* keyword; the option array ends at a
        // null keyword and is freed with PQconninfoFree.
        if (o->val && *o->val && keyword != "password" && keyword != "dbname"
            && !keyword.startsWith("ssl") && keyword != "passfile")
            shown << QString::fromUtf8(keyword) + u'=' + QString::fromUtf8(o->val);
    }
    PQconninfoFree(options);
    return QStringLiteral("PostgreSQL %1, demo database %2")
        .arg(shown.isEmpty() ? QStringLiteral("(libpq defaults)") : shown.join(u' '),
             demo.database);
}

} // namespace zami::server
