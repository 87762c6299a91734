/*
 * Gives each test its own company database: SQLite files in the instance's temporary folder, or a
 * PostgreSQL database under a name unique to this process and moment. available() decides
 * beforehand whether PostgreSQL can run, and the destructor drops the PostgreSQL database again.
 */
#include "serverenv.h"

#include "database.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>

namespace zt {

namespace {
// Shared across threads, so two environments made in the same millisecond still get different
// names.
QAtomicInt serial;
}

bool ServerEnv::available(Engine engine, QString *reason)
{
    if (engine == SQLite || !qEnvironmentVariable("ZAMI_PG_DSN").isEmpty())
        return true;
    if (reason)
        *reason = QStringLiteral("ZAMI_PG_DSN is not set, so there is no PostgreSQL server to test "
                                 "against (scripts/test starts one; locally: export "
                                 "ZAMI_PG_DSN=$(scripts/pg-start))");
    return false;
}

ServerEnv::ServerEnv(Engine engine)
    : m_engine(engine)
{
    m_config.statementTimeoutMs = 20000;
    if (engine == SQLite) {
        m_config.engine = zami::server::ServerConfig::Engine::SQLite;
        m_config.dataDir = m_dir.path();
        return;
    }
    m_config.engine = zami::server::ServerConfig::Engine::PostgreSQL;
    m_config.connInfo = qEnvironmentVariable("ZAMI_PG_DSN");
    // For example, pid 4242, milliseconds ending 123456 and serial 0 give zt_4242_123456_0.
    m_config.demo.database = QStringLiteral("zt_%1_%2_%3")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QDateTime::currentMSecsSinceEpoch() % 1000000)
                                 .arg(serial.fetchAndAddRelaxed(1));
}

ServerEnv::~ServerEnv()
{
    if (m_engine != PostgreSQL)
        return;
    // Failures while dropping are swallowed, so the destructor never throws.
    try {
        auto admin = zami::server::Database::openPostgres(m_config.connInfo, false);
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database()));
    } catch (const std::exception &) { }
}

std::string engineName(ServerEnv::Engine engine)
{
    return engine == ServerEnv::SQLite ? "SQLite" : "PostgreSQL";
}

} // namespace zt
