#pragma once

#include "platform/core/exception.h"
#include "platform/remote/wire.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

namespace orvane {

//! A server configuration that must not run (a non-loopback listener without secret).
class EServerConfigError : public plat::Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EServerConfigError"; }
};

struct ServerOptions
{
    //! Numeric address to listen on; loopback unless configured otherwise.
    QString listenAddress = QStringLiteral("127.0.0.1");
    //! 0 picks a free port (see OrvaneServer::port).
    quint16 port = plat::DefaultServerPort;
    //! Sessions served at once; a client beyond them is told the server is busy.
    int maxSessions = 64;
    //! Demand the secret on a loopback listener too.
    bool requireSecret = false;
    //! The shared secret clients send in their greeting; never logged.
    QByteArray secret;
    //! Limits of frames once a client is admitted.
    plat::WireLimits limits;
    //! Milliseconds a new client has to send its greeting.
    int helloTimeoutMs = 10000;
    //! Milliseconds a client has to take an answer before it counts as gone.
    int sendTimeoutMs = 60000;
    //! Where connections and failures are reported, one line each.
    std::function<void(const QString &line)> log;
};

//! True for 127.0.0.0/8, ::1 and "localhost".
bool isLoopbackAddress(const QString &address);
//! Whether clients of these options must present the secret.
bool secretRequired(const ServerOptions &options);
//! EServerConfigError when the options would expose the server without a secret.
void checkListenPolicy(const ServerOptions &options);
//! Compares secrets in time independent of where (or whether) they differ.
bool secretsMatch(const QByteArray &given, const QByteArray &expected);

//! Accepts connections and serves each on its own thread: the greeting
//! names a class, created by createAutomationObject, whose members the
//! client then calls; everything a session exported is released when it ends.
class OrvaneServer
{
public:
    explicit OrvaneServer(ServerOptions options);
    ~OrvaneServer();
    OrvaneServer(const OrvaneServer &) = delete;
    OrvaneServer &operator=(const OrvaneServer &) = delete;

    //! Binds and listens; EServerConfigError or plat::EOSError on failure.
    void start();
    //! The port listened on (the chosen one when 0 was asked for).
    quint16 port() const { return m_port; }
    //! Serves until stop(); then ends every session and waits for them.
    void run();
    //! Makes run() return; safe from any thread.
    void stop();
    //! A descriptor whose write makes run() return: a signal handler's way in.
    int wakeFd() const;
    //! Sessions running now.
    int activeSessions() const { return m_active.load(); }

private:
    struct Private;
    std::unique_ptr<Private> d;
    quint16 m_port = 0;
    std::atomic<int> m_active { 0 };
};

} // namespace orvane
