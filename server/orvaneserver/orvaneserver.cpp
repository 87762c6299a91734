#include "orvaneserver.h"

#include "platform/remote/automation.h"
#include "platform/remote/wirechannel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHash>
#include <QMutex>

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane {

bool isLoopbackAddress(const QString &address)
{
    const QByteArray text = address.trimmed().toLatin1();
    if (text.compare("localhost", Qt::CaseInsensitive) == 0)
        return true;
    in_addr v4 {};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6);
    return false;
}

bool secretRequired(const ServerOptions &options)
{
    return options.requireSecret || !isLoopbackAddress(options.listenAddress);
}

void checkListenPolicy(const ServerOptions &options)
{
    if (secretRequired(options) && options.secret.isEmpty())
        throw EServerConfigError(
            QStringLiteral("Listening on %1 needs a shared secret (ORVANE_SECRET or a secret file)")
                .arg(options.listenAddress));
}

bool secretsMatch(const QByteArray &given, const QByteArray &expected)
{
    // Digests have one length whatever was sent, so neither the length nor
    // the first differing byte shows in the time taken.
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected, QCryptographicHash::Sha256);
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0 && !expected.isEmpty();
}

namespace {

// Greetings are small; an unauthenticated peer gets no room for more.
constexpr qint64 GreetingFrameLimit = 64 * 1024;

QString peerHost(const sockaddr_storage &addr)
{
    char host[NI_MAXHOST] = {};
    getnameinfo(reinterpret_cast<const sockaddr *>(&addr), sizeof addr, host, sizeof host, nullptr,
                0, NI_NUMERICHOST);
    return QLatin1String(host);
}

QString peerName(const sockaddr_storage &addr)
{
    char service[NI_MAXSERV] = {};
    getnameinfo(reinterpret_cast<const sockaddr *>(&addr), sizeof addr, nullptr, 0, service,
                sizeof service, NI_NUMERICSERV);
    return QStringLiteral("%1:%2").arg(peerHost(addr), QLatin1String(service));
}

class Session : public plat::WireObjectMapper
{
public:
    Session(const ServerOptions &options, plat::WireChannel &channel, QString name,
            QString peerAddress)
        : m_options(options)
        , m_channel(channel)
        , m_name(std::move(name))
        , m_peerAddress(std::move(peerAddress))
    { }

    void run();

    plat::WireObjectRef toWire(const std::shared_ptr<plat::AutomationObject> &object) override
    {
        const auto it = m_ids.constFind(object.get());
        if (it != m_ids.constEnd())
            return { false, *it, object->className() };
        const quint32 id = m_nextId++;
        m_objects.insert(id, object);
        m_ids.insert(object.get(), id);
        return { false, id, object->className() };
    }
    std::shared_ptr<plat::AutomationObject> fromWire(plat::WireObjectRef ref) override
    {
        if (!ref.receiverOwned)
            throw plat::EWireError(QStringLiteral("The server cannot call objects of the client"));
        auto object = m_objects.value(ref.id);
        if (!object)
            throw plat::EWireError(QStringLiteral("Unknown object %1").arg(ref.id));
        return object;
    }

private:
    void log(const QString &line) const
    {
        if (m_options.log)
            m_options.log(m_name + QStringLiteral(": ") + line);
    }
    void sendFault(const QString &errorClass, const QString &message, qint32 code = 0)
    {
        m_channel.send(plat::encodeFrame(plat::WireFault { errorClass, message, code }, nullptr),
                       m_options.sendTimeoutMs);
    }
    bool greet();
    bool serveCall(const QByteArray &body);
    void watch();
    void stopWatching();
    void beginCall(plat::AutomationObject *target)
    {
        std::lock_guard lock(m_watchMutex);
        m_callTarget = target;
        m_abandoned = false;
        m_watchWake.notify_all();
    }
    void endCall()
    {
        std::lock_guard lock(m_watchMutex);
        m_callTarget = nullptr;
    }
    void release(quint32 id)
    {
        if (auto object = m_objects.take(id))
            m_ids.remove(object.get());
    }

    const ServerOptions &m_options;
    plat::WireChannel &m_channel;
    QString m_name;
    QString m_peerAddress;
    QHash<quint32, std::shared_ptr<plat::AutomationObject>> m_objects;
    QHash<const plat::AutomationObject *, quint32> m_ids;
    quint32 m_nextId = 1;

    // A client that goes away during a call is told to the called object,
    // so that a change in progress is rolled back rather than committed.
    std::mutex m_watchMutex;
    std::condition_variable m_watchWake;
    plat::AutomationObject *m_callTarget = nullptr;
    bool m_abandoned = false;
    bool m_stopWatch = false;
    std::thread m_watcher;
};

void Session::watch()
{
    std::unique_lock lock(m_watchMutex);
    while (!m_stopWatch) {
        if (!m_callTarget || m_abandoned) {
            m_watchWake.wait(lock);
            continue;
        }
        plat::AutomationObject *const target = m_callTarget;
        lock.unlock();
        pollfd fd { m_channel.fd(), POLLRDHUP, 0 };
        const int ready = ::poll(&fd, 1, 50);
        lock.lock();
        if (ready > 0 && (fd.revents & (POLLRDHUP | POLLHUP | POLLERR)) && m_callTarget == target
            && !m_abandoned) {
            m_abandoned = true;
            log(QStringLiteral("client gone during a call"));
            target->abandonCall();
        }
    }
}

void Session::stopWatching()
{
    {
        std::lock_guard lock(m_watchMutex);
        m_stopWatch = true;
        m_watchWake.notify_all();
    }
    if (m_watcher.joinable())
        m_watcher.join();
}

void Session::run()
{
    try {
        if (greet()) {
            m_channel.setLimits(m_options.limits);
            m_watcher = std::thread([this] { watch(); });
            while (const auto body = m_channel.receive(0)) {
                if (!serveCall(*body))
                    break;
            }
        }
        log(QStringLiteral("closed"));
    } catch (const plat::EWireError &e) {
        // A frame header out of bounds: the stream cannot be followed further.
        log(QStringLiteral("bad frame: %1").arg(e.message()));
        try {
            sendFault(QLatin1String(e.className()), e.message());
        } catch (const plat::Exception &) { }
    } catch (const plat::Exception &e) {
        log(QStringLiteral("ended: %1").arg(e.message()));
    }
    stopWatching();
    // The module goes with its session, on the session's thread.
    m_ids.clear();
    m_objects.clear();
}

bool Session::greet()
{
    plat::WireLimits greeting = m_options.limits;
    greeting.maxFrameSize = qMin(greeting.maxFrameSize, GreetingFrameLimit);
    m_channel.setLimits(greeting);
    const auto body = m_channel.receive(m_options.helloTimeoutMs);
    if (!body)
        return false;
    plat::WireMessage message;
    try {
        message = plat::decodeFrameBody(*body, nullptr, greeting);
    } catch (const plat::EWireError &e) {
        log(QStringLiteral("refused: %1").arg(e.message()));
        sendFault(QLatin1String(e.className()), e.message());
        return false;
    }
    const auto *hello = std::get_if<plat::WireHello>(&message);
    if (!hello) {
        sendFault(
            QStringLiteral("EWireError"),
            QStringLiteral("Expected a greeting, not %1").arg(plat::wireMessageName(message)));
        return false;
    }
    if (hello->version != plat::WireProtocolVersion) {
        log(QStringLiteral("refused: protocol version %1").arg(hello->version));
        sendFault(QStringLiteral("EWireError"),
                  QStringLiteral("The server speaks protocol version %1, not %2")
                      .arg(plat::WireProtocolVersion)
                      .arg(hello->version));
        return false;
    }
    if (secretRequired(m_options) && !secretsMatch(hello->secret, m_options.secret)) {
        log(QStringLiteral("refused: wrong or missing shared secret"));
        sendFault(QStringLiteral("EAccessDenied"),
                  QStringLiteral("Access denied: this server requires its shared secret"));
        return false;
    }
    std::shared_ptr<plat::AutomationObject> root;
    try {
        root = plat::createAutomationObject(hello->serverName);
    } catch (const plat::EOleSysError &e) {
        log(QStringLiteral("cannot create %1: %2").arg(hello->serverName, e.message()));
        sendFault(QLatin1String(e.className()), e.message(), e.code());
        return false;
    } catch (const plat::Exception &e) {
        log(QStringLiteral("cannot create %1: %2").arg(hello->serverName, e.message()));
        sendFault(QLatin1String(e.className()), e.message());
        return false;
    }
    // The object learns who it serves; the ticket itself is never logged.
    if (!root->acceptRemoteClient({ hello->ticket, m_peerAddress })) {
        log(QStringLiteral("refused: %1 does not serve remote clients").arg(hello->serverName));
        sendFault(
            QStringLiteral("EAccessDenied"),
            QStringLiteral("%1 does not serve clients of other processes").arg(hello->serverName));
        return false;
    }
    log(QStringLiteral("serving %1%2")
            .arg(hello->serverName,
                 hello->ticket.isEmpty() ? QStringLiteral(" (no ticket)") : QString()));
    const plat::WireObjectRef ref = toWire(root);
    m_channel.send(
        plat::encodeFrame(plat::WireWelcome { plat::WireProtocolVersion, ref.id }, nullptr),
        m_options.sendTimeoutMs);
    return true;
}

bool Session::serveCall(const QByteArray &body)
{
    plat::WireMessage message;
    try {
        message = plat::decodeFrameBody(body, this, m_options.limits);
    } catch (const plat::EWireError &e) {
        log(QStringLiteral("bad frame: %1").arg(e.message()));
        sendFault(QLatin1String(e.className()), e.message());
        return false;
    }
    auto *call = std::get_if<plat::WireCall>(&message);
    if (!call) {
        const QString text
            = QStringLiteral("Unexpected %1 frame").arg(plat::wireMessageName(message));
        log(text);
        sendFault(QStringLiteral("EWireError"), text);
        return false;
    }
    for (quint32 id : std::as_const(call->released))
        release(id);
    const auto target = m_objects.value(call->objectId);
    if (!target) {
        sendFault(
            QStringLiteral("EWireError"),
            QStringLiteral("Unknown object %1 for \"%2\"").arg(call->objectId).arg(call->name));
        return true;
    }

    // The member writes its by-reference arguments into this storage, which
    // goes back whole in the answer.
    std::vector<plat::OleVariant> storage(call->args.begin(), call->args.end());
    QList<plat::OleVariant> args;
    args.reserve(qsizetype(storage.size()));
    for (size_t i = 0; i < storage.size(); ++i)
        args.append(call->byRef[qsizetype(i)] ? plat::OleVariant::byRef(storage[i]) : storage[i]);

    QByteArray answer;
    beginCall(target.get());
    try {
        plat::WireResult result;
        switch (call->kind) {
        case plat::WireCallKind::Invoke:
            result.result = target->invoke(call->name, args);
            break;
        case plat::WireCallKind::Get:
            result.result = args.isEmpty() ? target->getProperty(call->name)
                                           : target->invoke(call->name, args);
            break;
        case plat::WireCallKind::Put:
            target->setProperty(call->name, storage[0]);
            break;
        }
        for (size_t i = 0; i < storage.size(); ++i) {
            if (call->byRef[qsizetype(i)])
                result.byRefValues.append(storage[i]);
        }
        answer = plat::encodeFrame(result, this, m_options.limits);
    } catch (const plat::EOleSysError &e) {
        answer = plat::encodeFrame(
            plat::WireFault { QLatin1String(e.className()), e.message(), e.code() }, nullptr);
    } catch (const plat::EOleException &e) {
        answer = plat::encodeFrame(plat::WireFault { e.errorClass(), e.message(), 0 }, nullptr);
    } catch (const plat::Exception &e) {
        answer = plat::encodeFrame(plat::WireFault { QLatin1String(e.className()), e.message(), 0 },
                                   nullptr);
    } catch (const std::exception &e) {
        answer = plat::encodeFrame(
            plat::WireFault { QStringLiteral("Exception"), QString::fromLocal8Bit(e.what()), 0 },
            nullptr);
    } catch (...) {
        answer = plat::encodeFrame(
            plat::WireFault { QStringLiteral("Exception"),
                              QStringLiteral("Unknown failure in \"%1\"").arg(call->name), 0 },
            nullptr);
    }
    endCall();
    m_channel.send(answer, m_options.sendTimeoutMs);
    return true;
}

void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

struct OrvaneServer::Private
{
    ServerOptions options;
    int listenFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    quint64 nextSession = 1;

    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<Worker> workers;
    QMutex channelsMutex;
    std::set<plat::WireChannel *> channels;

    void log(const QString &line) const
    {
        if (options.log)
            options.log(line);
    }
    void reap(bool all)
    {
        for (auto it = workers.begin(); it != workers.end();) {
            if (all || it->done->load()) {
                it->thread.join();
                it = workers.erase(it);
            } else {
                ++it;
            }
        }
    }
};

OrvaneServer::OrvaneServer(ServerOptions options)
    : d(std::make_unique<Private>())
{
    d->options = std::move(options);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw plat::EOSError(QStringLiteral("Cannot create the wake-up pipe"), errno);
    d->wakeRead = fds[0];
    d->wakeWrite = fds[1];
}

OrvaneServer::~OrvaneServer()
{
    stop();
    d->reap(true);
    closeFd(d->listenFd);
    closeFd(d->wakeRead);
    closeFd(d->wakeWrite);
}

int OrvaneServer::wakeFd() const
{
    return d->wakeWrite;
}

void OrvaneServer::stop()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(d->wakeWrite, &byte, 1);
}

void OrvaneServer::start()
{
    checkListenPolicy(d->options);
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const QByteArray host = d->options.listenAddress.trimmed().toUtf8();
    const QByteArray service = QByteArray::number(d->options.port);
    if (getaddrinfo(host.constData(), service.constData(), &hints, &found) != 0 || !found)
        throw EServerConfigError(QStringLiteral("Cannot listen on \"%1\": unknown address")
                                     .arg(d->options.listenAddress));
    const int fd
        = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int on = 1;
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, 64) != 0)
            err = errno;
    }
    freeaddrinfo(found);
    if (err != 0) {
        if (fd >= 0)
            ::close(fd);
        throw plat::EOSError(QStringLiteral("Cannot listen on %1:%2: %3")
                                 .arg(d->options.listenAddress)
                                 .arg(d->options.port)
                                 .arg(QString::fromLocal8Bit(strerror(err))),
                             err);
    }
    sockaddr_storage bound {};
    socklen_t length = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                               : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    d->listenFd = fd;
    d->log(QStringLiteral("listening on %1 port %2%3")
               .arg(d->options.listenAddress)
               .arg(m_port)
               .arg(secretRequired(d->options) ? QStringLiteral(", secret required") : QString()));
}

void OrvaneServer::run()
{
    if (d->listenFd < 0)
        start();
    for (;;) {
        pollfd fds[2] = { { d->listenFd, POLLIN, 0 }, { d->wakeRead, POLLIN, 0 } };
        const int ready = ::poll(fds, 2, 1000);
        d->reap(false);
        if (ready < 0 && errno != EINTR)
            break;
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        sockaddr_storage peer {};
        socklen_t length = sizeof peer;
        const int client
            = ::accept4(d->listenFd, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int on = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(client, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        const QString name
            = QStringLiteral("session %1 (%2)").arg(d->nextSession++).arg(peerName(peer));
        const QString host = peerHost(peer);

        auto channel = std::make_unique<plat::WireChannel>(client);
        if (m_active.load() >= d->options.maxSessions) {
            d->log(name + QStringLiteral(": refused, %1 sessions running").arg(m_active.load()));
            try {
                channel->send(
                    plat::encodeFrame(plat::WireFault { QStringLiteral("EServerBusy"),
                                                        QStringLiteral("The server is busy: "
                                                                       "%1 sessions running")
                                                            .arg(m_active.load()),
                                                        0 },
                                      nullptr),
                    1000);
            } catch (const plat::Exception &) { }
            continue;
        }
        d->log(name + QStringLiteral(": connected"));
        ++m_active;
        {
            QMutexLocker lock(&d->channelsMutex);
            d->channels.insert(channel.get());
        }
        auto done = std::make_shared<std::atomic<bool>>(false);
        d->workers.push_back(
            { std::thread([this, name, host, done, ch = std::move(channel)]() mutable {
                  Session(d->options, *ch, name, host).run();
                  {
                      QMutexLocker lock(&d->channelsMutex);
                      d->channels.erase(ch.get());
                  }
                  ch.reset();
                  --m_active;
                  done->store(true);
              }),
              done });
    }

    closeFd(d->listenFd);
    {
        QMutexLocker lock(&d->channelsMutex);
        for (plat::WireChannel *channel : d->channels)
            channel->shutdown();
    }
    d->reap(true);
    // Drain wake-ups so that a later run() is not ended by an old stop().
    char drain[64];
    while (::read(d->wakeRead, drain, sizeof drain) > 0) { }
    d->log(QStringLiteral("stopped"));
}

} // namespace orvane
