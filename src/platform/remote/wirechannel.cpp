/*
 * Resolves a host, connects to it over TCP and moves frames over the connected socket, turning
 * each socket failure into an ESocketConnectionError that carries the platform's error number and
 * the errno text. connectTcp tries each resolved address in turn, using a non-blocking connect
 * bounded by poll, and returns a blocking descriptor. WireChannel then owns that descriptor and
 * closes it on destruction. Every send and recv passes MSG_DONTWAIT and falls back to waitFor when
 * the kernel would block, so each stall is bounded by the per-call timeout and, for receives, also
 * by the whole-frame deadline. receive reads the fixed header, gets the body length from
 * decodeFrameHeader and reads the body the same way.
 */
#include "platform/remote/wirechannel.h"

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

ESocketConnectionError::ESocketConnectionError(int errorCode, const QString &detail)
    : Exception(QStringLiteral("Socket Error # %1\n%2").arg(errorCode).arg(detail))
    , m_errorCode(errorCode)
{ }

// An errno value with no case of its own is offset by 10000, so errno 5 gives 10005.
int socketErrorCode(int errnoValue)
{
    switch (errnoValue) {
    case EINTR:
        return 10004;
    case EACCES:
        return 10013;
    case EINVAL:
        return 10022;
    case EMFILE:
        return 10024;
    case EADDRINUSE:
        return 10048;
    case EADDRNOTAVAIL:
        return 10049;
    case ENETDOWN:
        return 10050;
    case ENETUNREACH:
        return 10051;
    case ECONNABORTED:
        return 10053;
    case ECONNRESET:
    case EPIPE:
        return ESocketConnectionError::ConnectionReset;
    case ENOTCONN:
        return ESocketConnectionError::NotConnected;
    case ETIMEDOUT:
        return ESocketConnectionError::TimedOut;
    case ECONNREFUSED:
        return ESocketConnectionError::ConnectionRefused;
    case EHOSTUNREACH:
        return 10065;
    default:
        return 10000 + errnoValue;
    }
}

static QString errnoText(int errnoValue)
{
    // An empty text is returned unchanged; otherwise only the first character is upper-cased, to
    // match the capitalised messages built elsewhere in this file.
    QString text = QString::fromLocal8Bit(strerror(errnoValue));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

static QString endpoint(const QString &host, quint16 port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

int connectTcp(const QString &host, quint16 port, int timeoutMs)
{
    // A blank or whitespace-only host fails before any lookup, with the same HostNotFound code
    // that a failed lookup gets.
    if (host.trimmed().isEmpty())
        throw ESocketConnectionError(ESocketConnectionError::HostNotFound,
                                     QStringLiteral("No server address given"));
    addrinfo hints {};
    // AF_UNSPEC lets the lookup return both IPv4 and IPv6 addresses, and the loop below tries them
    // in the order given.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    const QByteArray service = QByteArray::number(port);
    const int rc
        = getaddrinfo(host.trimmed().toUtf8().constData(), service.constData(), &hints, &found);
    if (rc != 0 || !found)
        throw ESocketConnectionError(ESocketConnectionError::HostNotFound,
                                     QStringLiteral("Host not found (%1): %2")
                                         .arg(host, QString::fromLocal8Bit(gai_strerror(rc))));

    int lastError = ECONNREFUSED;
    // The first address that connects is returned. A failed socket is closed and its error kept,
    // so the exception reports the last address tried.
    for (addrinfo *ai = found; ai; ai = ai->ai_next) {
        const int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        const int flags = fcntl(fd, F_GETFL);
        // The socket is non-blocking only for the connect, so that the wait below can be bounded
        // by timeoutMs. A timeoutMs of 0 or less polls without a limit of its own.
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int err = 0;
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                pollfd p { fd, POLLOUT, 0 };
                int ready;
                do
                    ready = ::poll(&p, 1, timeoutMs > 0 ? timeoutMs : -1);
                while (ready < 0 && errno == EINTR);
                if (ready == 0) {
                    err = ETIMEDOUT;
                } else {
                    socklen_t len = sizeof err;
                    // Once poll reports the socket writable, SO_ERROR holds the outcome of the
                    // connect: 0 on success, or otherwise the errno it failed with.
                    getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
                }
            }
        }
        if (err == 0) {
            // Blocking mode is restored here; the channel makes each read and write non-blocking
            // per call instead.
            fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            const int on = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
            freeaddrinfo(found);
            return fd;
        }
        ::close(fd);
        lastError = err;
    }
    freeaddrinfo(found);
    throw ESocketConnectionError(
        socketErrorCode(lastError),
        QStringLiteral("%1 (%2)").arg(errnoText(lastError), endpoint(host, port)));
}

WireChannel::WireChannel(int fd, WireLimits limits)
    : m_fd(fd)
    , m_limits(limits)
{ }

WireChannel::~WireChannel()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void WireChannel::shutdown()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

void WireChannel::waitFor(short events, int timeoutMs, QDeadlineTimer deadline)
{
    // The wait is the smaller of timeoutMs and the time left before deadline. For example,
    // timeoutMs 5000 with 1200 ms left polls for 1200 ms, and a time-out is then reported as the
    // deadline's. A timeoutMs of 0 with no deadline waits without limit.
    pollfd p { m_fd, events, 0 };
    int ready;
    bool byDeadline = false;
    do {
        int wait = timeoutMs > 0 ? timeoutMs : -1;
        if (!deadline.isForever()) {
            const qint64 left = deadline.remainingTime();
            if (wait < 0 || left < wait) {
                wait = int(left);
                byDeadline = true;
            }
        }
        // An expired deadline gives a wait of 0, which counts as a time-out without calling poll.
        ready = wait == 0 ? 0 : ::poll(&p, 1, wait);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0 && byDeadline)
        throw ESocketConnectionError(ESocketConnectionError::TimedOut,
                                     QStringLiteral("The frame did not arrive in time"));
    if (ready == 0)
        throw ESocketConnectionError(ESocketConnectionError::TimedOut,
                                     QStringLiteral("No answer within %1 ms").arg(timeoutMs));
    if (ready < 0)
        throw ESocketConnectionError(socketErrorCode(errno), errnoText(errno));
}

void WireChannel::send(const QByteArray &frame, int timeoutMs)
{
    const char *data = frame.constData();
    qsizetype left = frame.size();
    while (left > 0) {
        // MSG_NOSIGNAL turns a closed peer into EPIPE, which is mapped like a reset, instead of a
        // signal. MSG_DONTWAIT lets a full send buffer be waited on with the time-out.
        const ssize_t n = ::send(m_fd, data, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // timeoutMs bounds each stall on a full buffer, not the sending of the whole frame.
            waitFor(POLLOUT, timeoutMs);
            continue;
        }
        const int err = errno;
        throw ESocketConnectionError(socketErrorCode(err), errnoText(err));
    }
}

bool WireChannel::readExactly(char *data, qsizetype size, int timeoutMs, bool atBoundary,
                              QDeadlineTimer deadline)
{
    qsizetype got = 0;
    while (got < size) {
        // The method returns false only when the peer ends the connection, by a close or a reset,
        // before the first byte of a read that starts at a frame boundary. An end at any later
        // point is thrown as an error.
        const ssize_t n = ::recv(m_fd, data + got, size_t(size - got), MSG_DONTWAIT);
        if (n > 0) {
            got += n;
            continue;
        }
        if (n == 0) {
            if (atBoundary && got == 0)
                return false;
            throw ESocketConnectionError(
                ESocketConnectionError::ConnectionReset,
                QStringLiteral("Connection closed in the middle of a frame"));
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            waitFor(POLLIN, timeoutMs, deadline);
            continue;
        }
        const int err = errno;
        if (atBoundary && got == 0 && err == ECONNRESET)
            return false;
        throw ESocketConnectionError(socketErrorCode(err), errnoText(err));
    }
    return true;
}

std::optional<QByteArray> WireChannel::receive(int timeoutMs, QDeadlineTimer deadline)
{
    char header[WireHeaderSize];
    if (!readExactly(header, WireHeaderSize, timeoutMs, true, deadline))
        return std::nullopt;
    // The channel's limits are passed to decodeFrameHeader along with the header, and it yields
    // the body length.
    const quint32 length = decodeFrameHeader(QByteArrayView(header, WireHeaderSize), m_limits);
    // Grown as bytes arrive, so a peer announcing a large frame and sending
    // nothing holds no memory.
    QByteArray body;
    // The body is read in steps of at most 1 MiB; a frame of 2.5 MiB, for example, is read as 1, 1
    // and 0.5 MiB.
    constexpr qsizetype Chunk = 1 << 20;
    while (body.size() < qsizetype(length)) {
        const qsizetype step = qMin<qsizetype>(Chunk, qsizetype(length) - body.size());
        const qsizetype at = body.size();
        body.resize(at + step);
        readExactly(body.data() + at, step, timeoutMs, false, deadline);
    }
    return body;
}

} // namespace plat
