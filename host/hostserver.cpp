/*
 * Holds the host's connections to the application server and the login's session ticket.
 * FromClientConfig builds a server from the first server entry of the client configuration.
 * gateway and LookupModule connect lazily on first use and drop the connection when connecting
 * fails, so the next call tries again. CheckLogin logs on through the gateway, spreads the
 * returned ticket to the process and the gateway connection, and drops the lookup connection so it
 * reopens with the ticket. Logoff undoes that, and the destructor calls it.
 */
#include "hostserver.h"

#include "kernel/orvaneini.h"
#include "platform/remote/automation.h"
#include "platform/remote/sessionticket.h"
#include "platform/remote/socketconnection.h"

namespace halden {

using plat::OleVariant;

QString QuotedSql(const QString &text)
{
    // The argument is copied because replace works in place; it's becomes 'it''s'.
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

THostServer::THostServer(QString address, int port)
    : m_address(std::move(address))
    , m_port(port)
{ }

THostServer::~THostServer()
{
    Logoff();
}

std::shared_ptr<THostServer> THostServer::FromClientConfig()
{
    const zami::TOrvaneIniC ini;
    // Only these two reader codes get their own message; other failures fall through to the
    // ClientPath and server-list check.
    if (ini.ErrorCode == u"E;000015")
        throw EHostError(QStringLiteral("找不到客户端注册资料(注册表文件 %1 中没有 "
                                        "Software\\KVR\\Orvane)")
                             .arg(qEnvironmentVariable("ORVANE_REGISTRY")));
    if (ini.ErrorCode == u"E;000016")
        throw EHostError(QStringLiteral("客户端设定 %1 中没有应用服务器").arg(ini.IniFileName));
    if (ini.ClientPath.isEmpty() || !ini.ServerList.isArray())
        throw EHostError(QStringLiteral("客户端注册资料中没有 ClientPath"));
    // Element (0,0) of the server list gives the address, trimmed of blanks, and (1,0) the port.
    return std::make_shared<THostServer>(ini.ServerList.element(0, 0).toString().trimmed(),
                                         ini.ServerList.element(1, 0).toInt());
}

OleVariant THostServer::connect(plat::TSocketConnection &connection, const QString &serverName)
{
    connection.SetAddress(m_address);
    connection.SetPort(m_port);
    connection.SetServerName(serverName);
    connection.SetConnectTimeout(5000);
    // Empty before a login; once CheckLogin stores a ticket, every connection opened later
    // presents it.
    connection.SetTicket(m_ticket);
    try {
        return plat::ConnectAppServer(connection);
    } catch (const plat::Exception &e) {
        throw EHostError(QStringLiteral("无法连接应用服务器 %1:%2 (%3): %4")
                             .arg(m_address)
                             .arg(m_port)
                             .arg(serverName, e.message()));
    }
}

OleVariant THostServer::gateway()
{
    // Connected once and reused; on a failed connect m_gateway is reset, so the next call retries
    // instead of answering an empty m_gatewayServer.
    if (!m_gateway) {
        m_gateway = std::make_unique<plat::TSocketConnection>();
        try {
            m_gatewayServer = connect(*m_gateway, QStringLiteral("Vemi11S.Class1"));
        } catch (...) {
            m_gateway.reset();
            throw;
        }
    }
    return m_gatewayServer;
}

OleVariant THostServer::Counter(const QString &name, const OleVariant &params,
                                const QString &company, const QString &database)
{
    // Called only to connect if needed, throwing EHostError before m_gatewayServer is used.
    gateway();
    OleVariant command = name;
    OleVariant parameters = params;
    // command and parameters go by reference, so the server may write into these locals; only the
    // return value is handed on.
    QList<OleVariant> args { OleVariant::byRef(command), OleVariant::byRef(parameters),
                             OleVariant::arrayOf({ company, database }) };
    return m_gatewayServer.toObject()->invoke(QStringLiteral("GETCOUNTER"), args);
}

OleVariant THostServer::Query(const QString &sql, const QString &columns, const QString &company,
                              const QString &database)
{
    // SimpleSQL runs through GETCOUNTER with the parameters [sql, columns, database, "N"].
    return Counter(QStringLiteral("SimpleSQL"),
                   OleVariant::arrayOf({ sql, columns, database, QStringLiteral("N") }), company,
                   database);
}

OleVariant THostServer::LookupModule()
{
    if (!m_lookup) {
        m_lookup = std::make_unique<plat::TSocketConnection>();
        try {
            m_lookupServer = connect(*m_lookup, QStringLiteral("PellorS.Class1"));
        } catch (...) {
            m_lookup.reset();
            throw;
        }
    }
    return m_lookupServer;
}

QString THostServer::CheckLogin(const TLoginFacts &facts, const QString &password)
{
    const QString user = facts.UserID.trimmed();
    const QString company = facts.CompanyID.trimmed();
    const QString database = facts.DBName.trimmed();
    if (user.isEmpty() || company.isEmpty() || database.isEmpty())
        throw EHostError(QStringLiteral("请输入用户代号、公司代号和公司数据库"));
    // Any earlier login is ended first, so a failed attempt leaves no ticket behind.
    Logoff();
    const OleVariant server = gateway();
    OleVariant answer;
    QList<OleVariant> args { OleVariant::arrayOf({ user, company, database, password }),
                             OleVariant::byRef(answer) };
    int code = -1;
    try {
        code = server.toObject()->invoke(QStringLiteral("Logon"), args).toInt();
    } catch (const plat::Exception &e) {
        throw EHostError(QStringLiteral("应用服务器拒绝登录: %1").arg(e.message()));
    }
    // Only 0 continues; each known refusal gets its own message, and any other code is reported
    // with the server's answer text.
    switch (code) {
    case 0:
        break;
    case 1:
        throw EHostError(QStringLiteral("公司数据库[%1]不存在").arg(database));
    case 2:
        throw EHostError(QStringLiteral("公司[%1]不使用公司数据库[%2]").arg(company, database));
    case 3:
        throw EHostError(QStringLiteral("用户[%1]不存在或密码不正确").arg(user));
    case 6:
        throw EHostError(QStringLiteral("用户[%1]登录失败次数过多, 请稍后再试").arg(user));
    default:
        throw EHostError(
            QStringLiteral("应用服务器拒绝登录(%1): %2").arg(code).arg(answer.toString()));
    }
    // The ticket goes to the process for later connections and to the gateway, which was connected
    // before the ticket existed.
    m_ticket = answer.toString().toLatin1();
    plat::setSessionTicket(m_ticket);
    m_gateway->SetTicket(m_ticket);
    // A lookup connection opened before the login proves nothing: the next
    // lookup opens it again with the ticket.
    m_lookup.reset();
    m_lookupServer = OleVariant();

    // The user's name is read with the ticket in place; the second column of the first row is
    // returned.
    const OleVariant rows
        = Query(QStringLiteral("SELECT MA001,MA002 FROM KVRMA WHERE MA001=") + QuotedSql(user),
                QStringLiteral("MA001,MA002"), company, database);
    if (!rows.isArray() || rows.elementCount() == 0)
        throw EHostError(QStringLiteral("用户[%1]不存在").arg(user));
    return rows.element(0).element(1).toString();
}

void THostServer::Logoff()
{
    // Cleared first, so a second Logoff, as from the destructor after an explicit one, returns at
    // once.
    const QByteArray ticket = std::exchange(m_ticket, {});
    if (ticket.isEmpty())
        return;
    // The process ticket is cleared only while it is still this login's.
    if (plat::sessionTicket() == ticket)
        plat::setSessionTicket({});
    if (m_gateway)
        m_gateway->SetTicket({});
    try {
        // The server hears of the logoff only when the gateway was connected; the ticket kept by
        // the exchange is sent.
        if (m_gatewayServer.isObject()) {
            QList<OleVariant> args { QString::fromLatin1(ticket) };
            m_gatewayServer.toObject()->invoke(QStringLiteral("Logoff"), args);
        }
    } catch (const std::exception &) {
        // The server is gone or refuses; the ticket expires on its own.
    }
}

} // namespace halden
