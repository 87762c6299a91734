#pragma once

#include "module.h"
#include "session.h"

#include <memory>

namespace zami::server {

//! "PellorS.Class1": lookup data for the F2 windows of a session.
class PellorModule : public ServerModule
{
public:
    explicit PellorModule(ServerConfig config = serverConfig());
    ~PellorModule() override;

private:
    DatabaseSession &session(const plat::OleVariant &database);
    plat::OleVariant lookup(const QString &table, const QString &no, const plat::OleVariant &keys,
                            const QString &where);

    ServerConfig m_config;
    std::unique_ptr<DatabaseSession> m_session;
};

} // namespace zami::server
