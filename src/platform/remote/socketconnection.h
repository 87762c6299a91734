#pragma once

#include "platform/components/collection.h"
#include "platform/components/component.h"
#include "platform/core/olevariant.h"
#include "platform/data/provider.h"
#include "platform/remote/wire.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <map>
#include <memory>

namespace plat {

class TAppServerProvider;

namespace Internal {
class RemoteSession;
}

//! One application server a broker knows.
class TServerItem : public TCollectionItem
{
    Q_OBJECT
    Q_PROPERTY(QString ComputerName READ ComputerName WRITE SetComputerName)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)

public:
    using TCollectionItem::TCollectionItem;
    QString ComputerName() const { return m_computerName; }
    void SetComputerName(const QString &name) { m_computerName = name; }
    //! 0: the connection's own port.
    int Port() const { return m_port; }
    void SetPort(int port) { m_port = port; }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

private:
    QString m_computerName;
    int m_port = 0;
    bool m_enabled = true;
};

//! Tells the connections that name it where their server runs: the first
//! enabled server of its list.
class TSimpleObjectBroker : public TComponent
{
    Q_OBJECT
    Q_PROPERTY(plat::TCollection *Servers READ Servers)

public:
    explicit TSimpleObjectBroker(TComponent *owner = nullptr);
    TCollection *Servers() const { return m_servers; }
    //! The first enabled server with a computer name; null when none is.
    TServerItem *Server() const;

private:
    TCollection *m_servers;
};

//! A connection to an application server hosted by orvane-server. Opening
//! it connects, sends the greeting with ServerName and creates the remote
//! object, which AppServer then holds as a proxy: its members, and those of
//! every object it hands out, run on the server. Calls are synchronous.
//! A server object is freed when its last proxy goes; closing frees them all.
class TSocketConnection : public TComponent, public IRemoteServer
{
    Q_OBJECT
    Q_PROPERTY(QString Address READ Address WRITE SetAddress)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString ServerName READ ServerName WRITE SetServerName)
    Q_PROPERTY(QString ServerGUID READ ServerGUID WRITE SetServerGUID)
    Q_PROPERTY(bool Connected READ Connected WRITE SetConnected)
    Q_PROPERTY(int ConnectTimeout READ ConnectTimeout WRITE SetConnectTimeout)
    Q_PROPERTY(int CallTimeout READ CallTimeout WRITE SetCallTimeout)
    Q_PROPERTY(plat::TSimpleObjectBroker *ObjectBroker READ ObjectBroker WRITE SetObjectBroker)
    Q_PROPERTY(bool SupportCallbacks READ SupportCallbacks WRITE SetSupportCallbacks)

public:
    explicit TSocketConnection(TComponent *owner = nullptr);
    ~TSocketConnection() override;

    QString Address() const { return m_address; }
    //! Takes effect at the next connect.
    void SetAddress(const QString &address) { m_address = address; }
    int Port() const { return m_port; }
    void SetPort(int port) { m_port = port; }
    //! The ProgID of the server class ("Vemi11S.Class1").
    QString ServerName() const { return m_serverName; }
    void SetServerName(const QString &name) { m_serverName = name; }
    //! The class identifier; sent along, informative only.
    QString ServerGUID() const { return m_serverGuid; }
    void SetServerGUID(const QString &guid) { m_serverGuid = guid; }
    //! Milliseconds to wait for the connection and the greeting; 0: no limit.
    int ConnectTimeout() const { return m_connectTimeout; }
    void SetConnectTimeout(int ms) { m_connectTimeout = ms; }
    //! Milliseconds of silence a call waits for its answer; 0: no limit.
    int CallTimeout() const { return m_callTimeout; }
    //! Also for an open connection, from its next call on.
    void SetCallTimeout(int ms);
    //! Where the next connect goes instead of Address and Port, when it
    //! knows a server; null for none.
    TSimpleObjectBroker *ObjectBroker() const { return m_objectBroker; }
    void SetObjectBroker(TSimpleObjectBroker *broker) { m_objectBroker = broker; }
    //! Where the next connect goes: the broker's server, else Address and Port.
    QString TargetAddress() const;
    int TargetPort() const;
    //! Kept for the designs that switch it off: servers never call back
    //! over this connection (the wire refuses objects of the client).
    bool SupportCallbacks() const { return m_supportCallbacks; }
    void SetSupportCallbacks(bool on) { m_supportCallbacks = on; }
    //! The shared secret the server may demand; $ORVANE_SECRET unless set.
    void SetSecret(const QByteArray &secret) { m_secret = secret; }
    //! The session ticket the next connect presents; the process's
    //! (sessionTicket()) unless set. Never logged.
    void SetTicket(const QByteArray &ticket) { m_ticket = ticket; }
    const QByteArray &Ticket() const { return m_ticket; }
    const WireLimits &Limits() const { return m_limits; }
    void SetLimits(const WireLimits &limits) { m_limits = limits; }

    //! Whether an application server is held (remote, or in-process by SetAppServer).
    bool Connected() const;
    //! true opens (ESocketConnectionError when the server cannot be reached,
    //! EOleException when it refuses); false closes.
    void SetConnected(bool connected);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    //! The application server object; connects first when not connected.
    OleVariant AppServer();
    //! Makes an in-process object the application server; the connection
    //! counts as connected until closed.
    void SetAppServer(const OleVariant &server);
    //! Whether the application server lives in this process.
    bool IsLocal() const { return m_local; }
    //! The application server's provider of that name, for client datasets
    //! whose RemoteServer this is; connects first. Valid until the
    //! connection closes.
    IAppServerProvider *GetProvider(const QString &name) override;

private:
    QString m_address;
    int m_port = DefaultServerPort;
    QString m_serverName;
    QString m_serverGuid;
    int m_connectTimeout = 15000;
    int m_callTimeout = 0;
    QByteArray m_secret;
    QByteArray m_ticket;
    WireLimits m_limits;
    std::shared_ptr<Internal::RemoteSession> m_session;
    OleVariant m_appServer;
    bool m_local = false;
    std::map<QString, std::unique_ptr<TAppServerProvider>> m_providers;
    QPointer<TSimpleObjectBroker> m_objectBroker;
    bool m_supportCallbacks = true;
};

//! True for the address that means "run the server modules in this process".
bool isLocalServerAddress(const QString &address);

//! The connection's application server: with address 127.0.0.1 an in-process
//! object created by ServerName and handed to the connection, otherwise the
//! remote object of the opened connection.
OleVariant ConnectAppServer(TSocketConnection &connection);

} // namespace plat
