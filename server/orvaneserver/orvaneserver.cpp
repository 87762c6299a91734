/*
 * Accepts TCP clients and serves each admitted one as a session on its own thread, answering
 * remote calls against automation objects. run() polls the listening socket and a wake-up pipe;
 * each accepted socket first passes Admission::connect, then a worker thread runs Session::run,
 * which greets, takes a session slot through Admission::admit, creates the requested class and
 * loops over nextCall and serveCall. Admission is shared by the accept loop and every worker under
 * its own mutex, and the set of live channels is shared under channelsMutex so that stopping can
 * shut each one down. start() binds before run() accepts, and run() calls it if it has not; a byte
 * on the wake-up pipe, from stop() or a signal handler, ends run(), which then waits up to the
 * stop grace for sessions to end.
 */
#include "orvaneserver.h"

#include "platform/core/inifile.h"
#include "platform/remote/automation.h"
#include "platform/remote/wirechannel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <list>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

bool isLoopback(const sockaddr *addr)
{
    if (addr->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in *>(addr)->sin_addr.s_addr) >> 24) == 127;
    if (addr->sa_family == AF_INET6) {
        const in6_addr &a = reinterpret_cast<const sockaddr_in6 *>(addr)->sin6_addr;
        // A mapped address ::ffff:a.b.c.d keeps the IPv4 address in bytes 12 to 15, so byte 12 is
        // its first octet.
        if (IN6_IS_ADDR_V4MAPPED(&a))
            return a.s6_addr[12] == 127;
        return IN6_IS_ADDR_LOOPBACK(&a);
    }
    return false;
}

} // namespace

bool isLoopbackAddress(const QString &address)
{
    const QByteArray text = address.trimmed().toUtf8();
    if (text.isEmpty())
        return false;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(text.constData(), nullptr, &hints, &found) != 0 || !found)
        return false;
    // The lookup returned at least one address, so the all-of test may start from true.
    bool loopback = true;
    for (const addrinfo *ai = found; ai; ai = ai->ai_next)
        loopback = loopback && isLoopback(ai->ai_addr);
    freeaddrinfo(found);
    return loopback;
}

// The secret can be skipped only when the listen address is loopback and requireSecret is off.
bool secretRequired(const ServerOptions &options)
{
    return options.requireSecret || !isLoopbackAddress(options.listenAddress);
}

// start() calls this before any socket is bound, so a server that needs a secret but has none, or
// one shorter than MinSecretLength bytes, never listens.
void checkListenPolicy(const ServerOptions &options)
{
    if (!secretRequired(options))
        return;
    if (options.secret.isEmpty())
        throw EServerConfigError(
            QStringLiteral("Listening on %1 needs a shared secret (ORVANE_SECRET or a secret file)")
                .arg(options.listenAddress));
    if (options.secret.size() < MinSecretLength)
        throw EServerConfigError(QStringLiteral("The shared secret must be at least %1 bytes long")
                                     .arg(MinSecretLength));
}

QString printableText(const QString &text, int limit)
{
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), limit) + 8);
    qsizetype kept = 0;
    for (const QChar c : text) {
        // Checked before a character is taken, so exactly limit characters are kept and "..." is
        // added only when more follow. Example with limit 3: "abcd" gives "abc...", while "abc"
        // stays "abc".
        if (kept == limit) {
            out += QStringLiteral("...");
            break;
        }
        ++kept;
        const auto category = c.category();
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (category == QChar::Other_Control || category == QChar::Other_Format
                 || category == QChar::Separator_Line || category == QChar::Separator_Paragraph
                 || category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Accepts 1 to 255 characters of ASCII letters and digits, '.', '_' and '-'. The code-point bound
// keeps non-ASCII letters out, since isLetterOrNumber alone would pass them. Example:
// "Vemi11S.Class1" passes; "a b" fails at the space.
bool isValidClassName(const QString &name)
{
    if (name.isEmpty() || name.size() > 255)
        return false;
    for (const QChar c : name) {
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && c != u'.' && c != u'_' && c != u'-')
            return false;
    }
    return true;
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
    // An empty expected secret matches nothing, not even an empty one whose digest would be equal.
    return diff == 0 && !expected.isEmpty();
}

// Reads optional keys from [DBPasswordCtrl]; a missing key leaves the field as it is. A present
// key must parse as a whole number no less than its minimum and must still fit an int after
// scaling, or EServerConfigError is thrown. The two time-outs are given in seconds and stored in
// milliseconds: GreetingTimeOut=30 becomes 30000. IdleTimeOut may be 0, which nextCall takes as no
// idle limit.
void readSessionLimits(const QString &iniFileName, ServerOptions &options)
{
    const plat::IniFile file(iniFileName);
    const QString section = QStringLiteral("DBPasswordCtrl");
    auto read = [&](const char *key, int &value, int least, int scale) {
        const QString name = QLatin1String(key);
        if (!file.valueExists(section, name))
            return;
        const QString text = file.readString(section, name).trimmed();
        bool ok = false;
        const qint64 number = text.toLongLong(&ok);
        // The product is formed in 64 bits, so an over-large value is rejected rather than
        // wrapped: IdleTimeOut=3000000 gives 3000000000 ms, beyond the int maximum.
        if (!ok || number < least || number * scale > std::numeric_limits<int>::max())
            throw EServerConfigError(
                QStringLiteral("%1 in [%2] of %3 must be a whole number from %4, not \"%5\"")
                    .arg(name, section, iniFileName)
                    .arg(least)
                    .arg(text));
        value = int(number * scale);
    };
    read("MaxSessions", options.maxSessions, 1, 1);
    read("MaxGreetings", options.maxGreetings, 1, 1);
    read("MaxConnectionsPerAddress", options.maxPerAddress, 1, 1);
    read("GreetingTimeOut", options.greetingTimeoutMs, 1, 1000);
    read("IdleTimeOut", options.idleTimeoutMs, 0, 1000);
}

Admission::Admission(const ServerOptions &options)
    : m_options(options)
{ }

// Called on the accept thread before any worker exists. Checks run in a fixed order: an unexpired
// failure record at the limit locks the address out, then the per-address cap applies (loopback
// peers are exempt), then the greeting cap. A full greeting list does not refuse the newcomer; it
// evicts the oldest greeting. The new channel is recorded as greeting and counted for its address.
Admission::Verdict Admission::connect(const QString &address, plat::WireChannel *channel)
{
    std::lock_guard lock(m_mutex);
    const auto failures = m_failures.constFind(address);
    if (failures != m_failures.constEnd()) {
        // An expired window is dropped here, so the address starts again from no failures.
        if (failures->window.hasExpired())
            m_failures.erase(failures);
        else if (failures->count >= m_options.maxSecretFailures)
            return Verdict::TooManyFailures;
    }
    // value() yields 0 for an address with no connections yet.
    if (m_perAddress.value(address) >= m_options.maxPerAddress && !isLoopbackAddress(address))
        return Verdict::TooManyFromAddress;
    if (qsizetype(m_greeting.size()) >= m_options.maxGreetings) {
        // Its thread sees the connection end and disconnects it.
        plat::WireChannel *const oldest = m_greeting.front();
        // The evicted channel keeps its m_connections entry and its per-address count until its
        // own thread calls disconnect, which then finds it already gone from m_greeting.
        oldest->shutdown();
        m_greeting.pop_front();
        if (m_options.log)
            m_options.log(QStringLiteral("dropped the longest greeting (from %1) for a new client")
                              .arg(m_connections[oldest].address));
    }
    m_greeting.push_back(channel);
    m_connections[channel] = { address, false };
    ++m_perAddress[address];
    return Verdict::Admitted;
}

// Called from greet once the secret and class name have passed. Busy leaves the channel counted as
// a greeting until disconnect; otherwise it moves from the greeting list to the session count.
Admission::Verdict Admission::admit(plat::WireChannel *channel)
{
    std::lock_guard lock(m_mutex);
    if (m_sessions >= m_options.maxSessions)
        return Verdict::Busy;
    m_greeting.remove(channel);
    m_connections[channel].session = true;
    ++m_sessions;
    return Verdict::Admitted;
}

// Undoes connect and admit for one channel; an unknown channel is ignored, so a second call for
// the same channel changes nothing.
void Admission::disconnect(plat::WireChannel *channel)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(channel);
    if (it == m_connections.end())
        return;
    if (it->second.session)
        --m_sessions;
    else
        m_greeting.remove(channel);
    if (--m_perAddress[it->second.address] <= 0)
        m_perAddress.remove(it->second.address);
    m_connections.erase(it);
}

// Records a wrong secret against the channel's address. The first failure, or one after the window
// has passed, starts a fresh window of secretFailureWindowMs, so the count covers failures since
// the window began. Example: with a limit of 5, the fifth failure within one window makes connect
// refuse that address until the window expires.
void Admission::secretFailed(plat::WireChannel *channel)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_connections.find(channel);
    if (it == m_connections.end())
        return;
    // Windows that have passed go first, so that the table stays small.
    if (m_failures.size() > 1024)
        m_failures.removeIf([](const auto &entry) { return entry.value().window.hasExpired(); });
    Failures &f = m_failures[it->second.address];
    if (f.count == 0 || f.window.hasExpired())
        f = { 0, QDeadlineTimer(m_options.secretFailureWindowMs) };
    ++f.count;
}

int Admission::sessions() const
{
    std::lock_guard lock(m_mutex);
    return m_sessions;
}

int Admission::greetings() const
{
    std::lock_guard lock(m_mutex);
    // Counts every connection that holds no session, including greetings already evicted whose
    // threads have not disconnected yet.
    return int(m_connections.size()) - m_sessions;
}

// Admitted gives an empty string. greet passes no address, which fits because admit returns only
// Busy, whose text does not use it.
QString Admission::refusal(Verdict verdict, const QString &address) const
{
    switch (verdict) {
    case Verdict::Admitted:
        break;
    case Verdict::TooManyFromAddress:
        return QStringLiteral("The server is busy: %1 connections from %2 already")
            .arg(m_options.maxPerAddress)
            .arg(address);
    case Verdict::Busy:
        return QStringLiteral("The server is busy: %1 sessions running").arg(m_options.maxSessions);
    case Verdict::TooManyFailures:
        return QStringLiteral("Access denied: too many wrong secrets from %1; try again later")
            .arg(address);
    }
    return {};
}

namespace {

// Greetings are small; an unauthenticated peer gets no room for more.
constexpr qint64 GreetingFrameLimit = 64 * 1024;

// Whole seconds print as seconds, anything else in milliseconds. Example: 30000 gives "30 s", 1500
// gives "1500 ms".
QString duration(int ms)
{
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

struct Peer
{
    //! Numeric address; an IPv4 client of an IPv6 listener in its IPv4 form.
    QString address;
    quint16 port = 0;
};

Peer peerOf(const sockaddr_storage &addr)
{
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    getnameinfo(reinterpret_cast<const sockaddr *>(&addr), sizeof addr, host, sizeof host, service,
                sizeof service, NI_NUMERICHOST | NI_NUMERICSERV);
    QString address = QLatin1String(host);
    if (address.startsWith(QLatin1String("::ffff:"), Qt::CaseInsensitive) && address.contains(u'.'))
        address = address.mid(7);
    return { address, quint16(QByteArray(service).toUInt()) };
}

// One per connection, living on its worker thread. As the wire's object mapper it turns server
// objects into ids and client references back into objects, and it holds each object it has handed
// out until the client releases it or the session ends.
class Session : public plat::WireObjectMapper
{
public:
    Session(const ServerOptions &options, Admission &admission, plat::WireChannel &channel,
            QString name, QString peerAddress)
        : m_options(options)
        , m_admission(admission)
        , m_channel(channel)
        , m_name(std::move(name))
        , m_peerAddress(std::move(peerAddress))
    { }

    void run();

    // An object already sent keeps its id; a new one takes the next id, so the root created in
    // greet, the first object mapped, gets id 1. The false flag marks the object as not owned by
    // the receiving client.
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
    // Only references to objects this session handed out are accepted; a client-owned reference,
    // or an id that was released or never issued, throws EWireError.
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
    // Lines carry what clients sent (class names, statements in errors):
    // one line each, whatever those hold.
    void log(const QString &line) const
    {
        if (m_options.log)
            m_options.log(m_name + QStringLiteral(": ") + printableText(line, 1000));
    }
    // Can throw when the send fails or times out, so callers on error paths wrap it in try.
    void sendFault(const QString &errorClass, const QString &message, qint32 code = 0)
    {
        m_channel.send(plat::encodeFrame(plat::WireFault { errorClass, message, code }, nullptr),
                       m_options.sendTimeoutMs);
    }
    bool greet();
    //! The next call's frame; nothing when the client left or stayed silent too long.
    std::optional<QByteArray> nextCall();
    bool serveCall(const QByteArray &body);
    void watch();
    void stopWatching();
    // Publishes the target to the watcher and wakes it. Clearing m_abandoned means an earlier
    // call's abandonment does not keep this call from being watched.
    void beginCall(plat::AutomationObject *target)
    {
        std::lock_guard lock(m_watchMutex);
        m_callTarget = target;
        m_abandoned = false;
        m_watchWake.notify_all();
    }
    // The watcher goes back to waiting, and its m_callTarget == target test stops it from
    // abandoning a call that has already returned.
    void endCall()
    {
        std::lock_guard lock(m_watchMutex);
        m_callTarget = nullptr;
    }
    // Drops the session's reference; dropping the reverse entry too means the same object, if sent
    // again later, gets a new id.
    void release(quint32 id)
    {
        if (auto object = m_objects.take(id))
            m_ids.remove(object.get());
    }

    const ServerOptions &m_options;
    Admission &m_admission;
    plat::WireChannel &m_channel;
    QString m_name;
    QString m_peerAddress;
    // m_objects and m_ids are inverse maps and change together in toWire and release.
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

// Runs on its own thread for the session's life. While no call is running, or the current call has
// already been abandoned, it sleeps on the condition variable. Otherwise it releases the lock and
// polls the socket for a peer hang-up for up to 50 ms, so beginCall and endCall are never held up.
// A hang-up seen while the same call is still running makes it call abandonCall on the target
// exactly once.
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

// Waiting in poll ends within 50 ms, so the join is bounded unless abandonCall itself blocks. With
// no watcher started, as when greet fails, only the flag is set.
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

// The greeting is read under smaller frame limits; only after greet succeeds does the channel get
// the full limits and the watcher start. An EWireError at this level means the frame stream is
// lost, so one best-effort fault is sent. The watcher is joined before the objects are cleared, so
// no thread still holds a call target while the session's objects are freed.
void Session::run()
{
    try {
        if (greet()) {
            m_channel.setLimits(m_options.limits);
            m_watcher = std::thread([this] { watch(); });
            while (const auto body = nextCall()) {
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
    } catch (const std::bad_alloc &) {
        // Memory running out while a frame arrives ends this session only.
        log(QStringLiteral("ended: out of memory"));
        try {
            sendFault(QStringLiteral("EOutOfMemory"),
                      QStringLiteral("The server ran out of memory serving this session"));
        } catch (...) { }
    } catch (const std::exception &e) {
        log(QStringLiteral("ended: %1").arg(QString::fromLocal8Bit(e.what())));
    }
    stopWatching();
    // The module goes with its session, on the session's thread.
    m_ids.clear();
    m_objects.clear();
}

// An idle limit of 0 waits forever. If receive yields nothing, the loop in run ends quietly. A
// time-out is logged and answered with a best-effort ESessionIdle fault, while any other socket
// error propagates to run.
std::optional<QByteArray> Session::nextCall()
{
    const int idle = m_options.idleTimeoutMs;
    try {
        return m_channel.receive(idle, idle > 0 ? QDeadlineTimer(idle) : QDeadlineTimer::Forever);
    } catch (const plat::ESocketConnectionError &e) {
        if (e.errorCode() != plat::ESocketConnectionError::TimedOut)
            throw;
    }
    log(QStringLiteral("closed: no call for %1").arg(duration(idle)));
    try {
        sendFault(QStringLiteral("ESessionIdle"),
                  QStringLiteral("The server closed the session after %1 without a call")
                      .arg(duration(idle)));
    } catch (const plat::Exception &) { }
    return std::nullopt;
}

// Checks run in this order: a frame within the greeting time-out, a decodable Hello, the protocol
// version, the secret, the class name, a session slot, object creation and acceptRemoteClient. The
// secret is checked before the name and the slot, so a peer without it loads no module and holds
// no session. Each refusal sends a fault and returns false, and run then logs the session closed.
// On success the client receives a Welcome carrying the root object's id.
bool Session::greet()
{
    plat::WireLimits greeting = m_options.limits;
    // Until the peer is authenticated no frame may exceed 64 KiB, even when the configured limit
    // is larger.
    greeting.maxFrameSize = qMin(greeting.maxFrameSize, GreetingFrameLimit);
    m_channel.setLimits(greeting);
    std::optional<QByteArray> body;
    try {
        body = m_channel.receive(m_options.greetingTimeoutMs,
                                 QDeadlineTimer(m_options.greetingTimeoutMs));
    } catch (const plat::ESocketConnectionError &e) {
        if (e.errorCode() != plat::ESocketConnectionError::TimedOut)
            throw;
        log(QStringLiteral("refused: no greeting within %1")
                .arg(duration(m_options.greetingTimeoutMs)));
        return false;
    }
    // The peer closed before greeting; there is no one to send a fault to.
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
    // When no secret is required, whatever secret the Hello carries, if any, is ignored.
    if (secretRequired(m_options) && !secretsMatch(hello->secret, m_options.secret)) {
        log(QStringLiteral("refused: wrong or missing shared secret"));
        m_admission.secretFailed(&m_channel);
        sendFault(QStringLiteral("EAccessDenied"),
                  QStringLiteral("Access denied: this server requires its shared secret"));
        return false;
    }
    // The name goes on to code that reads it as a C string: a NUL or any
    // odd character could make it match a class it does not name.
    if (!isValidClassName(hello->serverName)) {
        const QString text = QStringLiteral("Invalid class string \"%1\"")
                                 .arg(printableText(hello->serverName, 80));
        log(QStringLiteral("refused: ") + text);
        sendFault(QStringLiteral("EOleSysError"), text, plat::EOleSysError::InvalidClassString);
        return false;
    }
    // A refused session stays counted as a greeting until the worker's disconnect after run
    // returns.
    const Admission::Verdict verdict = m_admission.admit(&m_channel);
    if (verdict != Admission::Verdict::Admitted) {
        const QString text = m_admission.refusal(verdict, QString());
        log(QStringLiteral("refused: ") + text);
        sendFault(QStringLiteral("EServerBusy"), text);
        return false;
    }
    // The session slot is already taken here; every failure below gives it back only through
    // disconnect once the session ends.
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
    // The root is the first object this session maps, so its id is 1.
    const plat::WireObjectRef ref = toWire(root);
    m_channel.send(
        plat::encodeFrame(plat::WireWelcome { plat::WireProtocolVersion, ref.id }, nullptr),
        m_options.sendTimeoutMs);
    return true;
}

// Returns false, ending the session, only for an undecodable frame or a message that is not a
// call. An unknown target is answered with a fault and the session continues. Releases are applied
// before the target is looked up, so a call whose released list names its own target gets the
// unknown-object fault.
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
            // A Get with arguments is served as an invoke of the same name.
            result.result = args.isEmpty() ? target->getProperty(call->name)
                                           : target->invoke(call->name, args);
            break;
        case plat::WireCallKind::Put:
            // A Put passes the first argument's value as the new property value.
            target->setProperty(call->name, storage[0]);
            break;
        }
        for (size_t i = 0; i < storage.size(); ++i) {
            if (call->byRef[qsizetype(i)])
                result.byRefValues.append(storage[i]);
        }
        // Encoded with this session as the mapper, unlike faults, which pass nullptr.
        answer = plat::encodeFrame(result, this, m_options.limits);
    } catch (const plat::EOleSysError &e) {
        answer = plat::encodeFrame(
            plat::WireFault { QLatin1String(e.className()), e.message(), e.code() }, nullptr);
    } catch (const plat::EOleException &e) {
        answer
            = plat::encodeFrame(plat::WireFault { e.errorClass(), e.message(), e.code() }, nullptr);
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
    // Every outcome has produced an answer by now, and the watcher stops watching this call before
    // the answer is sent.
    endCall();
    // A failed send throws into run's handlers and ends the session.
    m_channel.send(answer, m_options.sendTimeoutMs);
    return true;
}

// Leaves fd at -1, so a second call does nothing.
void closeFd(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

// Shared by the accept loop and the workers. Each worker's done flag is shared with its thread, so
// reap can join finished threads without blocking; channels lists live connections for shutdown
// when run stops.
struct OrvaneServer::Private
{
    explicit Private(ServerOptions o)
        : options(std::move(o))
        , admission(options)
    { }

    ServerOptions options;
    Admission admission;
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
    // With all set, it joins every worker and blocks until each session ends; otherwise it joins
    // only those whose thread has set done.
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

// The pipe is non-blocking, so a write from stop() or a signal handler never blocks on a full
// pipe, and the drain loop in run() ends once the pipe is empty.
OrvaneServer::OrvaneServer(ServerOptions options)
    : d(std::make_unique<Private>(std::move(options)))
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw plat::EOSError(QStringLiteral("Cannot create the wake-up pipe"), errno);
    d->wakeRead = fds[0];
    d->wakeWrite = fds[1];
}

// reap(true) joins every remaining worker, so this blocks while any session is still inside a
// call.
OrvaneServer::~OrvaneServer()
{
    stop();
    d->reap(true);
    closeFd(d->listenFd);
    closeFd(d->wakeRead);
    closeFd(d->wakeWrite);
}

int OrvaneServer::activeSessions() const
{
    return d->admission.sessions();
}

// The write end of the wake-up pipe; one byte written here ends run().
int OrvaneServer::wakeFd() const
{
    return d->wakeWrite;
}

// Can be called from any thread. If the pipe is full the byte is dropped, which is harmless
// because unread bytes already wake run().
void OrvaneServer::stop()
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(d->wakeWrite, &byte, 1);
}

// The listen policy is checked first, so a configuration it rejects never binds a socket. Only the
// first address getaddrinfo returns is used, with SO_REUSEADDR and a backlog of 64.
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
    // Port 0 asks the kernel for a free port; the bound address tells which port was picked, and
    // that is what port() and the log report.
    getsockname(fd, reinterpret_cast<sockaddr *>(&bound), &length);
    m_port = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                                               : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
    d->listenFd = fd;
    d->log(QStringLiteral("listening on %1 port %2%3")
               .arg(d->options.listenAddress)
               .arg(m_port)
               .arg(secretRequired(d->options) ? QStringLiteral(", secret required") : QString()));
}

// Polls with a one-second time-out, so finished workers are reaped at least once a second even
// with no clients. A poll interrupted by a signal goes round again, and any other poll error ends
// the loop. Any activity on the wake-up pipe ends it too, and those bytes are drained only after
// the sessions are stopped.
bool OrvaneServer::run()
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
        sockaddr_storage peerAddress {};
        socklen_t length = sizeof peerAddress;
        const int client = ::accept4(d->listenFd, reinterpret_cast<sockaddr *>(&peerAddress),
                                     &length, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int on = 1;
        // Frames are small requests and answers, so Nagle's delay is turned off; keep-alive lets a
        // vanished peer eventually show up as an error.
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(client, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
        const Peer peer = peerOf(peerAddress);
        const QString name
            = QStringLiteral("session %1 (%2)")
                  .arg(d->nextSession++)
                  .arg(peer.address.contains(u':')
                           ? QStringLiteral("[%1]:%2").arg(peer.address).arg(peer.port)
                           : QStringLiteral("%1:%2").arg(peer.address).arg(peer.port));

        auto channel = std::make_unique<plat::WireChannel>(client);
        // Admission is decided before any thread exists, so a refused client costs only this small
        // fault.
        const Admission::Verdict verdict = d->admission.connect(peer.address, channel.get());
        if (verdict != Admission::Verdict::Admitted) {
            const QString text = d->admission.refusal(verdict, peer.address);
            d->log(name + QStringLiteral(": refused, ") + text);
            // A fresh socket's buffer takes the small fault at once.
            try {
                const QString errorClass = verdict == Admission::Verdict::TooManyFailures
                    ? QStringLiteral("EAccessDenied")
                    : QStringLiteral("EServerBusy");
                channel->send(plat::encodeFrame(plat::WireFault { errorClass, text, 0 }, nullptr),
                              1000);
            } catch (const plat::Exception &) { }
            continue;
        }
        d->log(name + QStringLiteral(": connected"));
        {
            // The channel is registered before its thread starts, so a stop arriving at any later
            // point can shut it down.
            QMutexLocker lock(&d->channelsMutex);
            d->channels.insert(channel.get());
        }
        plat::WireChannel *const raw = channel.get();
        try {
            // The worker's place first, so that nothing can fail once its
            // thread runs.
            Private::Worker &worker = d->workers.emplace_back(
                Private::Worker { {}, std::make_shared<std::atomic<bool>>(false) });
            // The thread owns the channel. It leaves the channel set before the channel is freed,
            // under the same mutex as the shutdown loop, so that loop never reaches a freed
            // channel; done is set last, so reap joins only after all cleanup.
            worker.thread = std::thread([this, name, address = peer.address, done = worker.done,
                                         ch = std::move(channel)]() mutable {
                Session(d->options, d->admission, *ch, name, address).run();
                {
                    QMutexLocker lock(&d->channelsMutex);
                    d->channels.erase(ch.get());
                }
                d->admission.disconnect(ch.get());
                ch.reset();
                done->store(true);
            });
        } catch (const std::exception &e) {
            // No thread or no memory for this client: it alone is refused.
            // Its channel went with the lambda that owned it.
            if (!d->workers.empty() && !d->workers.back().thread.joinable())
                d->workers.pop_back();
            d->log(name + QStringLiteral(": refused, %1").arg(QString::fromLocal8Bit(e.what())));
            {
                QMutexLocker lock(&d->channelsMutex);
                d->channels.erase(raw);
            }
            d->admission.disconnect(raw);
        }
    }

    // Closing the listening socket stops new clients queueing while the sessions wind down.
    closeFd(d->listenFd);
    // Each session's watcher sees its connection end and tells the running
    // call, which then commits nothing.
    {
        QMutexLocker lock(&d->channelsMutex);
        for (plat::WireChannel *channel : d->channels)
            channel->shutdown();
    }
    // Workers are polled every 20 ms until all have ended or stopGraceMs has passed.
    const QDeadlineTimer grace(d->options.stopGraceMs);
    d->reap(false);
    while (!d->workers.empty() && !grace.hasExpired()) {
        QThread::msleep(20);
        d->reap(false);
    }
    // Drain wake-ups so that a later run() is not ended by an old stop().
    char drain[64];
    while (::read(d->wakeRead, drain, sizeof drain) > 0) { }
    // Workers still busy stay in the list, and the destructor's reap(true) would wait for them.
    if (!d->workers.empty()) {
        d->log(QStringLiteral("stopped; %1 sessions still busy after %2 are left to end with the "
                              "process, their open transactions rolled back")
                   .arg(d->workers.size())
                   .arg(duration(d->options.stopGraceMs)));
        return false;
    }
    d->log(QStringLiteral("stopped"));
    return true;
}

} // namespace orvane
