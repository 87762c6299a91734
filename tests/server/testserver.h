#pragma once

#include "orvaneserver.h"
#include "platform/remote/socketconnection.h"
#include "testenv.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QProcess>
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

//! The real orvane-server, started on a free port with the test's registry
//! and environment; killed at the end if still running.
class ServerProcess
{
public:
    explicit ServerProcess(const QStringList &extra = {})
    {
        m_process.setProgram(buildDir() + QStringLiteral("/server/orvane-server"));
        m_process.setArguments(QStringList { QStringLiteral("--port"), QStringLiteral("0") }
                               + extra);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000) || !m_process.waitForReadyRead(10000))
            return;
        const QByteArray line = m_process.readLine().trimmed();
        m_port = quint16(line.mid(line.lastIndexOf(' ') + 1).toUInt());
    }
    ~ServerProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    quint16 port() const { return m_port; }
    QProcess &process() { return m_process; }
    //! Waits until the server's log holds `text`; false when it does not in 30 s.
    bool waitForLog(const QString &text)
    {
        QDeadlineTimer deadline(30000);
        while (!m_log.contains(text) && !deadline.hasExpired()) {
            m_process.waitForReadyRead(100);
            m_log += QString::fromUtf8(m_process.readAllStandardError());
        }
        return m_log.contains(text);
    }

private:
    QProcess m_process;
    quint16 m_port = 0;
    QString m_log;
};

} // namespace zt
