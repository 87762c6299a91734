#include "platform/remote/socketconnection.h"

#include "platform/remote/appserverprovider.h"
#include "platform/remote/automation.h"
#include "platform/remote/sessionticket.h"
#include "platform/remote/wirechannel.h"

#include <QHash>
#include <QMutex>

#include <atomic>

namespace plat {

namespace Internal {

class RemoteObject;

// The client end of one connection, shared by every proxy so that a proxy
// kept past Close fails cleanly instead of touching a dead socket.
class RemoteSession : public WireObjectMapper, public std::enable_shared_from_this<RemoteSession>
{
public:
    RemoteSession(std::unique_ptr<WireChannel> channel, QString endpoint, int callTimeout)
        : m_channel(std::move(channel))
        , m_endpoint(std::move(endpoint))
        , m_callTimeout(callTimeout)
    { }

    std::shared_ptr<AutomationObject> proxy(quint32 id, const QString &className);
    OleVariant call(quint32 id, WireCallKind kind, const QString &name, QList<OleVariant> &args);
    void release(quint32 id);
    void close();
    void setCallTimeout(int ms) { m_callTimeout = ms; }

    WireObjectRef toWire(const std::shared_ptr<AutomationObject> &object) override;
    std::shared_ptr<AutomationObject> fromWire(WireObjectRef ref) override;

private:
    [[noreturn]] void breakDown(const QString &why,
                                int code = ESocketConnectionError::ConnectionReset);

    // Serializes calls so that only one request and its answer use the stream at a time; it also
    // guards m_closed and m_closedReason, because close takes it and breakDown runs inside call
    // while it is held.
    QMutex m_callMutex;
    std::unique_ptr<WireChannel> m_channel;
    QString m_endpoint;
    // Changed from the caller's thread between calls as well as read by one.
    std::atomic<int> m_callTimeout;
    // Set by close or breakDown and never cleared: from then on every call throws NotConnected
    // with m_closedReason.
    bool m_closed = false;
    QString m_closedReason;

    QMutex m_objectsMutex;
    // Weak, so that only the proxies' own owners decide when an object is released; entries stay
    // until release finds them expired or proxy replaces them.
    QHash<quint32, std::weak_ptr<RemoteObject>> m_proxies;
    // Ids whose proxies have died; call takes them all into the next request, so no release goes
    // out without a call.
    QList<quint32> m_released;
};

class RemoteObject : public AutomationObject
{
public:
    RemoteObject(std::shared_ptr<RemoteSession> session, quint32 id, QString className)
        : m_session(std::move(session))
        , m_id(id)
        , m_className(std::move(className))
    { }
    // The proxy holds the session by shared_ptr, so this works even after Close or after the
    // TSocketConnection has dropped the session.
    ~RemoteObject() override { m_session->release(m_id); }

    QString className() const override { return m_className; }
    OleVariant invoke(const QString &name, QList<OleVariant> &args) override
    {
        return m_session->call(m_id, WireCallKind::Invoke, name, args);
    }
    OleVariant getProperty(const QString &name) override
    {
        QList<OleVariant> none;
        return m_session->call(m_id, WireCallKind::Get, name, none);
    }
    void setProperty(const QString &name, const OleVariant &value) override
    {
        // The value is dereferenced, so a by-reference argument is sent as a plain value and
        // nothing is written back into it.
        QList<OleVariant> args { value.deref() };
        m_session->call(m_id, WireCallKind::Put, name, args);
    }

    const RemoteSession *session() const { return m_session.get(); }
    quint32 id() const { return m_id; }

private:
    std::shared_ptr<RemoteSession> m_session;
    quint32 m_id;
    QString m_className;
};

std::shared_ptr<AutomationObject> RemoteSession::proxy(quint32 id, const QString &className)
{
    QMutexLocker lock(&m_objectsMutex);
    // lock() yields null both for an unknown id and for a proxy that has expired.
    if (auto existing = m_proxies.value(id).lock())
        return existing;
    // A proxy that died while this answer was on its way has its release
    // still queued: the server holds the object, so the release is withdrawn.
    m_released.removeAll(id);
    // shared_from_this needs the session to be owned by a shared_ptr, which SetConnected ensures
    // through make_shared.
    auto object = std::make_shared<RemoteObject>(shared_from_this(), id, className);
    m_proxies.insert(id, object);
    return object;
}

void RemoteSession::release(quint32 id)
{
    QMutexLocker lock(&m_objectsMutex);
    const auto it = m_proxies.constFind(id);
    // Only an expired entry is erased, so an entry that proxy has already refilled with a live
    // proxy for the same id stays.
    if (it != m_proxies.constEnd() && it->expired())
        m_proxies.erase(it);
    m_released.append(id);
}

WireObjectRef RemoteSession::toWire(const std::shared_ptr<AutomationObject> &object)
{
    // Only proxies of this very session can travel to the server; objects of this process or of
    // another connection raise EWireError.
    const auto *remote = dynamic_cast<const RemoteObject *>(object.get());
    if (!remote || remote->session() != this)
        throw EWireError(
            QStringLiteral("An object of this process cannot be passed to the application server"));
    return { true, remote->id(), {} };
}

std::shared_ptr<AutomationObject> RemoteSession::fromWire(WireObjectRef ref)
{
    // The server may name only its own objects; this is where callbacks into the client are
    // refused.
    if (ref.receiverOwned)
        throw EWireError(QStringLiteral("The server referred to an object of the client"));
    return proxy(ref.id, ref.className);
}

void RemoteSession::breakDown(const QString &why, int code)
{
    // Runs with m_callMutex held by call; the stored reason is what every later call reports.
    m_closed = true;
    m_closedReason = QStringLiteral("The connection to %1 was lost: %2").arg(m_endpoint, why);
    m_channel->shutdown();
    throw ESocketConnectionError(code, why);
}

void RemoteSession::close()
{
    QMutexLocker lock(&m_callMutex);
    if (!m_closed) {
        m_closed = true;
        m_closedReason = QStringLiteral("The connection to %1 was closed").arg(m_endpoint);
        m_channel->shutdown();
    }
}

[[noreturn]] static void raiseFault(const WireFault &fault)
{
    // An EOleSysError fault keeps its code as an EOleSysError::Code; every other class, such as
    // LoginRefusedClass, becomes an EOleException with the server's class name and code.
    if (fault.errorClass == QLatin1String("EOleSysError"))
        throw EOleSysError(fault.message, EOleSysError::Code(fault.code));
    throw EOleException(fault.message, fault.errorClass, fault.code);
}

OleVariant RemoteSession::call(quint32 id, WireCallKind kind, const QString &name,
                               QList<OleVariant> &args)
{
    QMutexLocker lock(&m_callMutex);
    if (m_closed)
        throw ESocketConnectionError(ESocketConnectionError::NotConnected, m_closedReason);

    WireCall request;
    request.kind = kind;
    request.objectId = id;
    request.name = name;
    request.args = args;
    // The answer has to carry exactly this many write-back values, checked further down.
    qsizetype byRefCount = 0;
    request.byRef.reserve(args.size());
    for (const OleVariant &arg : args) {
        request.byRef.append(arg.isByRef());
        byRefCount += arg.isByRef() ? 1 : 0;
    }
    {
        QMutexLocker objects(&m_objectsMutex);
        // The queued releases ride on this request; if encoding fails, nothing has been sent, so
        // they are put back and the session stays open.
        request.released = std::exchange(m_released, {});
    }
    QByteArray frame;
    try {
        frame = encodeFrame(request, this, m_channel->limits());
    } catch (...) {
        QMutexLocker objects(&m_objectsMutex);
        m_released += request.released;
        throw;
    }

    // Past this point a failure leaves the stream in an unknown state: the
    // connection is given up rather than reading someone else's answer later.
    std::optional<QByteArray> body;
    try {
        m_channel->send(frame, m_callTimeout);
        // receive answers nullopt when the server closed the stream, handled just below.
        body = m_channel->receive(m_callTimeout);
    } catch (const ESocketConnectionError &e) {
        // The detail without its "Socket Error #" line, which the new error repeats.
        breakDown(QStringLiteral("%1 (call to \"%2\" on %3)")
                      .arg(e.message().section(QLatin1Char('\n'), 1), name, m_endpoint),
                  e.errorCode());
    } catch (const Exception &e) {
        // Any other failure while sending or receiving is reported with the ConnectionReset code.
        breakDown(QStringLiteral("%1 (call to \"%2\" on %3)").arg(e.message(), name, m_endpoint));
    }
    if (!body)
        breakDown(QStringLiteral("The server closed the connection during the call to \"%1\" (%2)")
                      .arg(name, m_endpoint));

    WireMessage answer;
    try {
        answer = decodeFrameBody(*body, this, m_channel->limits());
    } catch (const EWireError &e) {
        breakDown(
            QStringLiteral("Bad answer to \"%1\" from %2: %3").arg(name, m_endpoint, e.message()));
    }
    // A fault is a complete, well-formed answer, so the stream is still in step and the session
    // stays open.
    if (const auto *fault = std::get_if<WireFault>(&answer))
        raiseFault(*fault);
    auto *result = std::get_if<WireResult>(&answer);
    if (!result)
        breakDown(QStringLiteral("Unexpected %1 frame in answer to \"%2\" from %3")
                      .arg(wireMessageName(answer), name, m_endpoint));
    // A count mismatch means client and server disagree on the call, so the connection is given
    // up.
    if (result->byRefValues.size() != byRefCount)
        breakDown(QStringLiteral("The answer to \"%1\" carries %2 by-reference values, not %3")
                      .arg(name)
                      .arg(result->byRefValues.size())
                      .arg(byRefCount));
    // Values come back in the order of the by-reference arguments; e.g. with arguments (a, &b, c,
    // &d), byRefValues[0] goes to b and byRefValues[1] to d.
    qsizetype next = 0;
    for (OleVariant &arg : args) {
        if (arg.isByRef())
            arg.assignThrough(result->byRefValues[next++]);
    }
    return std::move(result->result);
}

} // namespace Internal

// The collection's factory makes each new item a TServerItem.
TSimpleObjectBroker::TSimpleObjectBroker(TComponent *owner)
    : TComponent(owner)
    , m_servers(new TCollection(this, [](TCollection *c) { return new TServerItem(c); }))
{ }

TServerItem *TSimpleObjectBroker::Server() const
{
    // Disabled items and items whose name is blank after trimming are skipped; the first remaining
    // one wins.
    for (int i = 0; i < m_servers->Count(); ++i) {
        auto *server = static_cast<TServerItem *>(m_servers->Item(i));
        if (server->Enabled() && !server->ComputerName().trimmed().isEmpty())
            return server;
    }
    return nullptr;
}

QString TSocketConnection::TargetAddress() const
{
    const TServerItem *server = m_objectBroker ? m_objectBroker->Server() : nullptr;
    // The broker's name is trimmed; m_address is used as it stands.
    return server ? server->ComputerName().trimmed() : m_address;
}

int TSocketConnection::TargetPort() const
{
    const TServerItem *server = m_objectBroker ? m_objectBroker->Server() : nullptr;
    // A broker server with port 0 or below falls back to the connection's own Port.
    return server && server->Port() > 0 ? server->Port() : m_port;
}

TSocketConnection::TSocketConnection(TComponent *owner)
    : TComponent(owner)
{ }

TSocketConnection::~TSocketConnection()
{
    // Closing here drops the providers, the application server (local or remote) and the session.
    SetConnected(false);
}

bool TSocketConnection::Connected() const
{
    return m_local || m_session != nullptr;
}

OleVariant TSocketConnection::AppServer()
{
    if (!Connected())
        Open();
    return m_appServer;
}

IAppServerProvider *TSocketConnection::GetProvider(const QString &name)
{
    // The key is upper-cased, so provider names match ignoring case; each name gets one provider
    // until the connection closes.
    auto &provider = m_providers[name.toUpper()];
    if (!provider) {
        const OleVariant server = AppServer();
        // Blocks, for example, an in-process server that was set to a value that is not an object.
        if (!server.isObject())
            throw EOleException(QStringLiteral("%1 holds no application server").arg(Name()),
                                QStringLiteral("ESocketConnectionError"));
        provider = std::make_unique<TAppServerProvider>(server.toObject(), name);
    }
    return provider.get();
}

void TSocketConnection::SetAppServer(const OleVariant &server)
{
    // Closes first, so a remote session never coexists with a local server; a blank value leaves
    // the connection closed.
    SetConnected(false);
    m_appServer = server.deref();
    m_local = !m_appServer.isBlank();
}

void TSocketConnection::SetConnected(bool connected)
{
    // Opening an open connection or closing a closed one does nothing.
    if (connected == Connected())
        return;
    if (!connected) {
        // The providers and m_appServer go before the session closes, so their proxies queue their
        // releases while the session is still there.
        m_providers.clear();
        m_appServer = OleVariant();
        m_local = false;
        if (auto session = std::exchange(m_session, nullptr))
            session->close();
        return;
    }

    const QString address = TargetAddress();
    const int port = TargetPort();
    const QString endpoint = QStringLiteral("%1:%2").arg(address).arg(port);
    // An out-of-range port fails before any socket is opened.
    if (port <= 0 || port > 65535)
        throw ESocketConnectionError(10049, QStringLiteral("Bad port %1").arg(port));
    const int fd = connectTcp(address, quint16(port), m_connectTimeout);
    auto channel = std::make_unique<WireChannel>(fd, m_limits);

    WireHello hello;
    hello.serverName = m_serverName;
    hello.serverGuid = m_serverGuid;
    // An explicitly set secret or ticket wins; the environment variable and the process ticket are
    // only fallbacks.
    hello.secret = m_secret.isEmpty() ? qgetenv("ORVANE_SECRET") : m_secret;
    hello.ticket = m_ticket.isEmpty() ? sessionTicket() : m_ticket;
    // The greeting and its answer are encoded without an object mapper, as neither refers to any
    // object.
    channel->send(encodeFrame(hello, nullptr, m_limits), m_connectTimeout);
    const std::optional<QByteArray> body = channel->receive(m_connectTimeout);
    if (!body)
        throw ESocketConnectionError(
            ESocketConnectionError::ConnectionReset,
            QStringLiteral("The server closed the connection (%1)").arg(endpoint));
    const WireMessage answer = decodeFrameBody(*body, nullptr, m_limits);
    // A refused greeting raises the same exceptions a faulting call does; nothing is stored, so
    // the connection stays closed.
    if (const auto *fault = std::get_if<WireFault>(&answer)) {
        if (fault->errorClass == QLatin1String("EOleSysError"))
            throw EOleSysError(fault->message, EOleSysError::Code(fault->code));
        throw EOleException(fault->message, fault->errorClass, fault->code);
    }
    const auto *welcome = std::get_if<WireWelcome>(&answer);
    if (!welcome)
        throw EWireError(QStringLiteral("Unexpected %1 frame in answer to the greeting from %2")
                             .arg(wireMessageName(answer), endpoint));
    // The versions must match exactly; any difference refuses the connection.
    if (welcome->version != WireProtocolVersion)
        throw EWireError(QStringLiteral("The server at %1 speaks protocol version %2, not %3")
                             .arg(endpoint)
                             .arg(welcome->version)
                             .arg(WireProtocolVersion));

    auto session
        = std::make_shared<Internal::RemoteSession>(std::move(channel), endpoint, m_callTimeout);
    // The welcome carries only the root object's id, so the proxy takes ServerName as its class
    // name.
    m_appServer = OleVariant(session->proxy(welcome->rootObjectId, m_serverName));
    m_session = std::move(session);
}

void TSocketConnection::SetCallTimeout(int ms)
{
    m_callTimeout = ms;
    // An open connection takes it for its next call.
    if (m_session)
        m_session->setCallTimeout(ms);
}

bool isLocalServerAddress(const QString &address)
{
    return address.trimmed() == QLatin1String("127.0.0.1");
}

OleVariant ConnectAppServer(TSocketConnection &connection)
{
    if (connection.Connected())
        return connection.AppServer();
    if (isLocalServerAddress(connection.TargetAddress())) {
        connection.SetAppServer(CreateOleObject(connection.ServerName()));
        return connection.AppServer();
    }
    connection.Open();
    return connection.AppServer();
}

} // namespace plat
