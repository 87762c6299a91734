#include "hostserver.h"

#include "kernel/orvaneini.h"
#include "platform/remote/automation.h"
#include "platform/remote/socketconnection.h"

namespace halden {

using plat::OleVariant;

QString QuotedSql(const QString &text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

THostServer::THostServer(QString address, int port)
    : m_address(std::move(address))
    , m_port(port)
{ }

THostServer::~THostServer() = default;

std::shared_ptr<THostServer> THostServer::FromClientConfig()
{
    const zami::TOrvaneIniC ini;
    if (ini.ErrorCode == u"E;000015")
        throw EHostError(QStringLiteral("找不到客户端注册资料(注册表文件 %1 中没有 "
                                        "Software\\KVR\\Orvane)")
                             .arg(qEnvironmentVariable("ORVANE_REGISTRY")));
    if (ini.ErrorCode == u"E;000016")
        throw EHostError(QStringLiteral("客户端设定 %1 中没有应用服务器").arg(ini.IniFileName));
    if (ini.ClientPath.isEmpty() || !ini.ServerList.isArray())
        throw EHostError(QStringLiteral("客户端注册资料中没有 ClientPath"));
    return std::make_shared<THostServer>(ini.ServerList.element(0, 0).toString().trimmed(),
                                         ini.ServerList.element(1, 0).toInt());
}

OleVariant THostServer::connect(plat::TSocketConnection &connection, const QString &serverName)
{
    connection.SetAddress(m_address);
    connection.SetPort(m_port);
    connection.SetServerName(serverName);
    connection.SetConnectTimeout(5000);
    try {
        return plat::ConnectAppServer(connection);
    } catch (const plat::Exception &e) {
        throw EHostError(QStringLiteral("无法连接应用服务器 %1:%2 (%3): %4")
                             .arg(m_address)
                             .arg(m_port)
                             .arg(serverName, e.message()));
    }
}

OleVariant THostServer::Counter(const QString &name, const OleVariant &params,
                                const QString &company, const QString &database)
{
    if (!m_gateway) {
        m_gateway = std::make_unique<plat::TSocketConnection>();
        try {
            m_gatewayServer = connect(*m_gateway, QStringLiteral("Vemi11S.Class1"));
        } catch (...) {
            m_gateway.reset();
            throw;
        }
    }
    OleVariant command = name;
    OleVariant parameters = params;
    QList<OleVariant> args { OleVariant::byRef(command), OleVariant::byRef(parameters),
                             OleVariant::arrayOf({ company, database }) };
    return m_gatewayServer.toObject()->invoke(QStringLiteral("GETCOUNTER"), args);
}

OleVariant THostServer::Query(const QString &sql, const QString &columns, const QString &company,
                              const QString &database)
{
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

QString THostServer::CheckLogin(const TLoginFacts &facts)
{
    if (facts.UserID.trimmed().isEmpty() || facts.CompanyID.trimmed().isEmpty()
        || facts.DBName.trimmed().isEmpty())
        throw EHostError(QStringLiteral("请输入用户代号、公司代号和公司数据库"));
    OleVariant rows;
    try {
        rows = Query(QStringLiteral("SELECT MA001,MA002 FROM KVRMA WHERE MA001=")
                         + QuotedSql(facts.UserID.trimmed()),
                     QStringLiteral("MA001,MA002"), facts.CompanyID.trimmed(),
                     facts.DBName.trimmed());
    } catch (const EHostError &) {
        throw;
    } catch (const plat::Exception &e) {
        // The gateway refuses a company that does not use the database, or
        // a database that does not exist.
        throw EHostError(QStringLiteral("公司[%1]或公司数据库[%2]不正确: %3")
                             .arg(facts.CompanyID, facts.DBName, e.message()));
    }
    if (!rows.isArray() || rows.elementCount() == 0)
        throw EHostError(QStringLiteral("用户[%1]不存在").arg(facts.UserID));
    return rows.element(0).element(1).toString();
}

} // namespace halden
