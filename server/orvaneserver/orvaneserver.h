#pragma once

#include "platform/core/exception.h"
#include "platform/remote/wire.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>

namespace plat {
class WireChannel;
}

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
    //! Sessions served at once, counted from the greeting on; a client beyond
    //! them is told the server is busy.
    int maxSessions = 64;
    //! Connections still greeting at once. A new one beyond them drops the
    //! one that has been greeting longest: an honest client greets in
    //! milliseconds, so a new login always finds a slot.
    int maxGreetings = 32;
    //! Connections, greeting or served, from one address; loopback peers are
    //! not counted (any local process can pick any 127.x address, and a local
    //! tunnel carries many clients).
    int maxPerAddress = 32;
    //! Demand the secret on a loopback listener too.
    bool requireSecret = false;
    //! The shared secret clients send in their greeting; never logged.
    QByteArray secret;
    //! Wrong secrets one address may send in a row before its connections
    //! are refused for the rest of the failure window.
    int maxSecretFailures = 5;
    int secretFailureWindowMs = 60000;
    //! Limits of frames once a client is admitted.
    plat::WireLimits limits;
    //! Milliseconds a new client has for its whole greeting, however it spaces
    //! its bytes.
    int greetingTimeoutMs = 10000;
    //! Milliseconds a session may go without a call (or take to send one)
    //! before it is closed; 0 never closes it.
    int idleTimeoutMs = 2 * 60 * 60 * 1000;
    //! Milliseconds a client has to take an answer before it counts as gone.
    int sendTimeoutMs = 60000;
    //! Milliseconds sessions get to end after stop(): their calls are told
    //! the client is gone, so nothing more is committed. A statement that
    //! runs on past it is left to the end of the process, which the
    //! databases see as a rollback.
    int stopGraceMs = 3000;
    //! Where connections and failures are reported, one line each.
    std::function<void(const QString &line)> log;
};

//! Bytes a required secret has at least.
inline constexpr int MinSecretLength = 16;

//! True for an address in 127.0.0.0/8 or ::1, or a name all of whose
//! addresses are (resolved, so "localhost" counts only when it is one).
bool isLoopbackAddress(const QString &address);
//! Whether clients of these options must present the secret.
bool secretRequired(const ServerOptions &options);
//! EServerConfigError when the options would expose the server without a
//! secret, or with one shorter than MinSecretLength.
void checkListenPolicy(const ServerOptions &options);
//! Text from a peer made fit for one log line: control, format and
//! line-breaking characters and the backslash escaped, at most `limit`
//! characters kept.
QString printableText(const QString &text, int limit = 200);
//! Whether a class name can only name one class: letters, digits, ".",
//! "_" and "-", at most 255 of them.
bool isValidClassName(const QString &name);
//! Compares secrets in time independent of where (or whether) they differ.
bool secretsMatch(const QByteArray &given, const QByteArray &expected);
//! Reads the session limits of [DBPasswordCtrl] in a server configuration
//! file over `options`: MaxSessions, MaxGreetings,
//! MaxConnectionsPerAddress (counts), GreetingTimeOut and IdleTimeOut
//! (seconds). A key that is absent keeps the value `options` holds;
//! EServerConfigError for a value that is not a number in range.
void readSessionLimits(const QString &iniFileName, ServerOptions &options);

//! Who may hold a connection: counts greetings and sessions, and
//! connections per address, under the limits of the options. Safe from any
//! thread.
class Admission
{
public:
    enum class Verdict { Admitted, TooManyFromAddress, Busy, TooManyFailures };

    explicit Admission(const ServerOptions &options);
    //! A new connection from `address` about to greet on `channel`. When
    //! greetings are full, the oldest one's channel is shut down, which ends
    //! that greeting.
    Verdict connect(const QString &address, plat::WireChannel *channel);
    //! The greeting on `channel` passed: it becomes a session, or is refused.
    Verdict admit(plat::WireChannel *channel);
    //! The connection on `channel` ended, before its channel goes.
    void disconnect(plat::WireChannel *channel);
    //! The greeting on `channel` brought a wrong secret.
    void secretFailed(plat::WireChannel *channel);
    int sessions() const;
    int greetings() const;
    //! The refusal's text for the client.
    QString refusal(Verdict verdict, const QString &address) const;

private:
    struct Connection
    {
        QString address;
        bool session = false;
    };
    struct Failures
    {
        int count = 0;
        QDeadlineTimer window;
    };
    const ServerOptions &m_options;
    mutable std::mutex m_mutex;
    // Greetings oldest first.
    std::list<plat::WireChannel *> m_greeting;
    std::map<plat::WireChannel *, Connection> m_connections;
    QHash<QString, int> m_perAddress;
    QHash<QString, Failures> m_failures;
    int m_sessions = 0;
};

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
    //! Serves until stop(); then ends every session and waits for them, up
    //! to the stop grace. False when some were still busy: they run on, and
    //! the caller should end the process rather than destroy the server.
    bool run();
    //! Makes run() return; safe from any thread.
    void stop();
    //! A descriptor whose write makes run() return: a signal handler's way in.
    int wakeFd() const;
    //! Sessions running now (past their greeting).
    int activeSessions() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
    quint16 m_port = 0;
};

} // namespace orvane
