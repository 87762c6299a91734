#pragma once

#include "orvaneserver.h"
#include "platform/socketconnection.h"
#include "testenv.h"

#include <QMutex>
#include <QStringList>

#include <thread>

namespace zt {

//! The module library of the tests ("Test.Echo").
inline QString echoLibrary()
{
    return buildDir() + QStringLiteral("/tests/support/TestEcho.so");
}

//! A registry whose class registrations know "Test.Echo".
class EchoRegistry
{
public:
    EchoRegistry()
    {
        reg.set(QStringLiteral("HKEY_CLASSES_ROOT"), QStringLiteral("Test.Echo"), echoLibrary());
    }
    ScopedRegistry reg;
};

//! orvane-server's listener running on a thread of the test, on a free port.
class InProcessServer
{
public:
    explicit InProcessServer(orvane::ServerOptions options = {})
    {
        options.port = 0;
        options.log = [this](const QString &line) {
            QMutexLocker lock(&m_mutex);
            m_log << line;
        };
        m_server = std::make_unique<orvane::OrvaneServer>(options);
        m_server->start();
        m_address = options.listenAddress;
        m_thread = std::thread([this] { m_server->run(); });
    }
    ~InProcessServer()
    {
        m_server->stop();
        m_thread.join();
    }

    quint16 port() const { return m_server->port(); }
    orvane::OrvaneServer &server() { return *m_server; }
    QStringList log() const
    {
        QMutexLocker lock(&m_mutex);
        return m_log;
    }

    //! A connection to this server for `serverName`, not yet open.
    std::unique_ptr<plat::TSocketConnection> connection(const QString &serverName
                                                        = QStringLiteral("Test.Echo")) const
    {
        auto c = std::make_unique<plat::TSocketConnection>();
        c->SetAddress(m_address);
        c->SetPort(port());
        c->SetServerName(serverName);
        c->SetConnectTimeout(5000);
        return c;
    }

private:
    std::unique_ptr<orvane::OrvaneServer> m_server;
    QString m_address;
    std::thread m_thread;
    mutable QMutex m_mutex;
    QStringList m_log;
};

} // namespace zt
