#pragma once

#include "platform/core/exception.h"
#include "platform/core/olevariant.h"

#include <QString>

#include <memory>

namespace plat {
class TSocketConnection;
}

namespace halden {

//! A failure the host reports to its user as it is.
class EHostError : public plat::Exception
{
public:
    using plat::Exception::Exception;
    const char *className() const override { return "EHostError"; }
};

//! Who is logged in.
struct TLoginFacts
{
    QString UserID;
    QString CompanyID;
    QString DBName;
};

//! The host's own connections to the application server: the command
//! gateway of the main module and the lookup-data module. In-process with
//! the address 127.0.0.1, else through orvane-server.
//!
//! A login (CheckLogin) logs on with the user's password and keeps the
//! session ticket the server hands out: the host's connections present it,
//! and so does every other connection of the process (plat::sessionTicket),
//! until Logoff.
class THostServer
{
public:
    THostServer(QString address, int port);
    //! Address and port of the first server of the client configuration;
    //! EHostError naming the configuration failure.
    static std::shared_ptr<THostServer> FromClientConfig();
    ~THostServer();

    const QString &Address() const { return m_address; }
    int Port() const { return m_port; }

    //! GETCOUNTER of the main module with the context [company, database];
    //! EHostError when the server cannot be reached.
    plat::OleVariant Counter(const QString &name, const plat::OleVariant &params,
                             const QString &company, const QString &database);
    //! The rows of a read-only statement (an array of row arrays; Empty for none).
    plat::OleVariant Query(const QString &sql, const QString &columns, const QString &company,
                           const QString &database);
    //! The lookup-data module.
    plat::OleVariant LookupModule();

    //! Logs on with the user's password, which is not kept: checks that the
    //! company uses the database and that the password is the user's, keeps
    //! the ticket and answers the user's name. EHostError saying what is wrong.
    QString CheckLogin(const TLoginFacts &facts, const QString &password);
    //! The session ticket of the login; empty before one.
    QByteArray Ticket() const { return m_ticket; }
    //! Ends the login's ticket on the server (failures are ignored: the
    //! ticket expires anyway) and forgets it.
    void Logoff();

private:
    plat::OleVariant connect(plat::TSocketConnection &connection, const QString &serverName);
    //! The main module of the gateway connection, connecting first.
    plat::OleVariant gateway();

    QString m_address;
    int m_port;
    std::unique_ptr<plat::TSocketConnection> m_gateway;
    std::unique_ptr<plat::TSocketConnection> m_lookup;
    plat::OleVariant m_gatewayServer;
    plat::OleVariant m_lookupServer;
    QByteArray m_ticket;
};

//! Text in single quotes for a statement, quotes inside doubled.
QString QuotedSql(const QString &text);

} // namespace halden
