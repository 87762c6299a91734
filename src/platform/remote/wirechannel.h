#pragma once

#include "platform/core/exception.h"
#include "platform/remote/wire.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <optional>

namespace plat {

//! A socket that failed: the message reads "Socket Error # 10061\nConnection
//! refused (host:port)", numbered as the socket errors of the platform.
class ESocketConnectionError : public Exception
{
public:
    //! Numbers used for failures of our own making.
    enum : int {
        ConnectionReset = 10054,
        NotConnected = 10057,
        TimedOut = 10060,
        ConnectionRefused = 10061,
        HostNotFound = 11001,
    };
    ESocketConnectionError(int errorCode, const QString &detail);
    int errorCode() const { return m_errorCode; }
    const char *className() const override { return "ESocketConnectionError"; }

private:
    int m_errorCode;
};

//! The platform's socket error number of an errno value (ECONNREFUSED gives 10061).
int socketErrorCode(int errnoValue);

//! Opens a TCP connection to host:port within timeoutMs (0: the system's own
//! limit); the socket is blocking, with TCP_NODELAY. ESocketConnectionError
//! when the host is unknown, refuses or does not answer in time.
int connectTcp(const QString &host, quint16 port, int timeoutMs);

//! Frames over a connected socket, owned by the channel. Waits are bounded:
//! a timeout in milliseconds of silence, 0 waiting as long as it takes.
class WireChannel
{
public:
    explicit WireChannel(int fd, WireLimits limits = {});
    ~WireChannel();
    WireChannel(const WireChannel &) = delete;
    WireChannel &operator=(const WireChannel &) = delete;

    int fd() const { return m_fd; }
    const WireLimits &limits() const { return m_limits; }
    void setLimits(const WireLimits &limits) { m_limits = limits; }

    //! Sends a whole frame as encodeFrame made it.
    void send(const QByteArray &frame, int timeoutMs);
    //! The body of the next frame; nothing when the peer closed the connection
    //! between frames. EWireError for a bad header, ESocketConnectionError for
    //! a time-out or a connection lost in the middle of a frame. The whole
    //! frame must also have arrived by `deadline`, however the peer spaces
    //! its bytes.
    std::optional<QByteArray> receive(int timeoutMs,
                                      QDeadlineTimer deadline = QDeadlineTimer::Forever);
    //! Ends both directions; a receive blocked in another thread returns.
    void shutdown();

private:
    bool readExactly(char *data, qsizetype size, int timeoutMs, bool atBoundary,
                     QDeadlineTimer deadline = QDeadlineTimer::Forever);
    void waitFor(short events, int timeoutMs, QDeadlineTimer deadline = QDeadlineTimer::Forever);

    int m_fd;
    WireLimits m_limits;
};

} // namespace plat
