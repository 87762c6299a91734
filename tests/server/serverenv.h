#pragma once

#include "session.h"
#include "testenv.h"

#include <QString>

#include <memory>

namespace zt {

//! A fresh company database for one test: a SQLite file in a temporary
//! folder, or a new PostgreSQL database on the ZAMI_PG_DSN server that is
//! dropped afterwards.
class ServerEnv
{
public:
    enum Engine { SQLite, PostgreSQL };
    explicit ServerEnv(Engine engine);
    ~ServerEnv();

    //! Whether this engine can run here; why not in `reason`.
    static bool available(Engine engine, QString *reason);
    const zami::server::ServerConfig &config() const { return m_config; }
    //! The demo company's database name.
    QString database() const { return m_config.demo.database; }

private:
    Engine m_engine;
    TempDir m_dir;
    zami::server::ServerConfig m_config;
};

//! Engine name for parameterised test names.
std::string engineName(ServerEnv::Engine engine);

} // namespace zt

//! Skips a PostgreSQL test when no server is configured, saying why.
#define ZT_REQUIRE_ENGINE(engine)                                                                  \
    do {                                                                                           \
        QString reason_;                                                                           \
        if (!zt::ServerEnv::available(engine, &reason_))                                           \
            GTEST_SKIP() << reason_.toStdString();                                                 \
    } while (false)
