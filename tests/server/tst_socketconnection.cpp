/*
 * Tests TSocketConnection, the client that opens a named server class on a TestServer and returns
 * its root object as an automation proxy. Reading AppServer() connects, and call() invokes a
 * member by name with a list of arguments, where byRef entries carry the server's changes back.
 * The tests check round trips of values and references, proxies for server objects and their
 * lifetime, how server failures map to EOleSysError, EOleException and ESocketConnectionError,
 * frame limits, time-outs, parallel sessions, and the greeting's ticket. They also cover how the
 * target is chosen among in-process creation on loopback, the socket, and an object broker's
 * enabled server.
 */
#include "platform/remote/automation.h"
#include "platform/remote/sessionticket.h"
#include "platform/remote/socketconnection.h"
#include "platform/remote/wirechannel.h"
#include "testserver.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

using plat::EOleException;
using plat::EOleSysError;
using plat::ESocketConnectionError;
using plat::OleVariant;

namespace {

// The name is converted from Latin-1. byRef entries in args receive the values the server writes
// back, as the swap and Increment checks show.
OleVariant call(const OleVariant &object, const char *name, QList<OleVariant> args = {})
{
    return object.toObject()->invoke(QString::fromLatin1(name), args);
}

class SocketConnection : public ::testing::Test
{
protected:
    // Each TEST_F gets its own TestServer, and connection() gives connections aimed at it.
    zt::TestServer server;
};

TEST_F(SocketConnection, OpeningCreatesTheRemoteServerObject)
{
    auto connection = server.connection(QStringLiteral("TEST.ECHO"));
    // A new connection is not open until SetConnected(true) or a read of AppServer().
    EXPECT_FALSE(connection->Connected());
    connection->SetConnected(true);
    EXPECT_TRUE(connection->Connected());
    EXPECT_FALSE(connection->IsLocal());
    const OleVariant app = connection->AppServer();
    ASSERT_TRUE(app.isObject());
    // The class was asked for as TEST.ECHO while the registry spells it Test.Echo, and the proxy
    // reports the name as it was asked for.
    EXPECT_EQ(app.toObject()->className(), QStringLiteral("TEST.ECHO"));
    EXPECT_EQ(app.toObject()->getProperty(QStringLiteral("kind")).toString(),
              QStringLiteral("TEST.ECHO"));

    connection->Close();
    EXPECT_FALSE(connection->Connected());
    // A proxy kept past Close fails clearly.
    try {
        call(app, "Echo", { 1 });
        ADD_FAILURE() << "no exception";
    } catch (const ESocketConnectionError &e) {
        EXPECT_EQ(e.errorCode(), ESocketConnectionError::NotConnected);
    }
}

// The greeting carries the connection's own ticket, else the process's;
// the server hands it to the root object with the client's address.
TEST_F(SocketConnection, TheGreetingPresentsTheConnectionsTicketElseTheProcesss)
{
    // Each call opens a new connection, so every greeting reads the ticket again. Client answers a
    // list of the ticket and the client's address.
    const auto presented = [this](const QByteArray &own) {
        auto connection = server.connection();
        connection->SetTicket(own);
        return call(connection->AppServer(), "Client").toList();
    };
    EXPECT_EQ(presented({}).value(0).toString(), QString());
    EXPECT_EQ(presented({}).value(1).toString(), QStringLiteral("127.0.0.1"));
    // The process ticket is global, so it is cleared again below to keep it from reaching later
    // connections.
    plat::setSessionTicket("DEMO/process");
    EXPECT_EQ(plat::sessionTicket(), QByteArray("DEMO/process"));
    EXPECT_EQ(presented({}).value(0).toString(), QStringLiteral("DEMO/process"));
    // The connection's own ticket takes precedence over the process ticket.
    EXPECT_EQ(presented("DEMO/own").value(0).toString(), QStringLiteral("DEMO/own"));
    plat::setSessionTicket({});
    EXPECT_EQ(presented({}).value(0).toString(), QString());
    // Searching for "process" checks that the part after the slash of DEMO/process was never
    // logged.
    EXPECT_FALSE(server.log().join(u'\n').contains(QStringLiteral("process")));
}

TEST_F(SocketConnection, ValuesAndByReferenceArgumentsRoundTrip)
{
    auto connection = server.connection();
    const OleVariant app = connection->AppServer(); // reading it connects
    ASSERT_TRUE(connection->Connected());

    // Bounds {0,1} and {1,3} give a 2 × 3 grid whose second index runs from 1 to 3. Echo must
    // return equal bounds, a nested array holding a null, and a currency value.
    OleVariant grid = OleVariant::createArray({ { 0, 1 }, { 1, 3 } });
    grid.setElement(1, 3, OleVariant::arrayOf({ QStringLiteral("深"), OleVariant::null() }));
    grid.setElement(0, 1, OleVariant::currency(plat::Currency::fromRaw(12345)));
    EXPECT_EQ(call(app, "Echo", { grid }), grid);

    OleVariant a = QStringLiteral("left");
    OleVariant b = OleVariant::arrayOf({ 1, 2 });
    // swap returns nothing, but the two byRef arguments come back exchanged.
    EXPECT_TRUE(call(app, "swap", { OleVariant::byRef(a), OleVariant::byRef(b) }).isEmpty());
    EXPECT_EQ(a, OleVariant::arrayOf({ 1, 2 }));
    EXPECT_EQ(b.toString(), QStringLiteral("left"));

    OleVariant counter = 41;
    const OleVariant byValue = 10;
    // Increment returns the old value 41 and adds the by-value 10 into the byRef counter: 41 + 10
    // = 51.
    EXPECT_EQ(call(app, "Increment", { OleVariant::byRef(counter), byValue }).toInt(), 41);
    EXPECT_EQ(counter.toInt(), 51);

    app.toObject()->setProperty(QStringLiteral("Value"), QStringLiteral("kept"));
    // The property set as Value is read back as VALUE, so property names are matched regardless of
    // case.
    EXPECT_EQ(app.toObject()->getProperty(QStringLiteral("VALUE")).toString(),
              QStringLiteral("kept"));
}

TEST_F(SocketConnection, ObjectsReturnedByTheServerAreProxiesFreedWhenDropped)
{
    auto connection = server.connection();
    const OleVariant app = connection->AppServer();
    // LiveObjects counts the server's live objects. With one connection open only its root exists,
    // giving 1.
    EXPECT_EQ(call(app, "LiveObjects").toInt(), 1);
    {
        const OleVariant child = call(app, "Child", { QStringLiteral("ann") });
        ASSERT_TRUE(child.isObject());
        EXPECT_EQ(child.toObject()->className(), QStringLiteral("Test.EchoChild"));
        EXPECT_EQ(call(child, "Greet", { QStringLiteral("hi") }).toString(),
                  QStringLiteral("ann: hi"));
        child.toObject()->setProperty(QStringLiteral("Name"), QStringLiteral("bob"));
        // Handed back to the server, the proxy arrives as the object itself.
        EXPECT_EQ(call(app, "NameOf", { child }).toString(), QStringLiteral("bob"));
        // Returned again, it is the same proxy.
        EXPECT_EQ(call(app, "Echo", { child }).toObject(), child.toObject());
        // The child proxy and its server object add one, giving 2.
        EXPECT_EQ(call(app, "LiveObjects").toInt(), 2);
    }
    // Once the child and the proxy Echo returned are dropped, the server object is freed and the
    // count goes back to 1.
    EXPECT_EQ(call(app, "LiveObjects").toInt(), 1);
}

TEST_F(SocketConnection, ServerErrorsArriveAsAutomationExceptions)
{
    auto connection = server.connection();
    const OleVariant app = connection->AppServer();
    try {
        call(app, "Foo");
        ADD_FAILURE() << "no exception";
    } catch (const EOleSysError &e) {
        EXPECT_EQ(e.code(), EOleSysError::UnknownName);
        // An unknown member gives UnknownName, with the name quoted in the message.
        EXPECT_EQ(e.message(), QStringLiteral("Unknown name \"Foo\""));
    }
    try {
        call(app, "Echo", { 1, 2 });
        ADD_FAILURE() << "no exception";
    } catch (const EOleSysError &e) {
        // Echo takes one argument, so two give BadParamCount.
        EXPECT_EQ(e.code(), EOleSysError::BadParamCount);
    }
    try {
        call(app, "Fail", { QStringLiteral("'x' is not a valid integer value") });
        ADD_FAILURE() << "no exception";
    } catch (const EOleException &e) {
        // An exception raised by the server member arrives with its class name and its message.
        EXPECT_EQ(e.errorClass(), QStringLiteral("EConvertError"));
        EXPECT_EQ(e.message(), QStringLiteral("'x' is not a valid integer value"));
    }
    // A local object cannot travel; nothing was sent, the connection stays.
    const OleVariant local = std::shared_ptr<plat::AutomationObject>(
        std::make_shared<plat::AutomationBase>(QStringLiteral("L")));
    // Echo still answers after the EWireError, which shows the connection was not ended.
    EXPECT_THROW(call(app, "Echo", { local }), plat::EWireError);
    EXPECT_EQ(call(app, "Echo", { 7 }).toInt(), 7);
}

TEST_F(SocketConnection, UnknownServerClassIsRefusedAtOpen)
{
    auto connection = server.connection(QStringLiteral("No.Such"));
    try {
        connection->Open();
        ADD_FAILURE() << "no exception";
    } catch (const EOleSysError &e) {
        EXPECT_EQ(e.code(), EOleSysError::InvalidClassString);
        // The server class is checked at Open, so the connection never becomes connected.
        EXPECT_EQ(e.message(), QStringLiteral("Invalid class string \"No.Such\""));
    }
    EXPECT_FALSE(connection->Connected());
}

TEST_F(SocketConnection, AnswerBeyondTheClientsFrameLimitEndsTheConnection)
{
    auto connection = server.connection();
    plat::WireLimits limits;
    // The limit is set before AppServer() opens the connection. Text(100) fits in 4096 bytes,
    // while Text(5000) does not.
    limits.maxFrameSize = 4096;
    connection->SetLimits(limits);
    const OleVariant app = connection->AppServer();
    EXPECT_EQ(call(app, "Text", { 100 }).toString().size(), 100);
    try {
        call(app, "Text", { 5000 });
        ADD_FAILURE() << "no exception";
    } catch (const ESocketConnectionError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("exceeds the limit of 4096 bytes")))
            << e.message().toStdString();
    }
    // An oversized answer ends the connection, so even a small call after it fails.
    EXPECT_THROW(call(app, "Echo", { 1 }), ESocketConnectionError);
}

TEST_F(SocketConnection, ClientThatGivesUpMidCallLeavesNoModuleBehind)
{
    {
        auto impatient = server.connection();
        const OleVariant app = impatient->AppServer();
        // Set on the open connection: only the long call may run out of time,
        // not the greeting of a busy machine.
        impatient->SetCallTimeout(100);
        try {
            // A 600 ms sleep against a 100 ms time-out gives TimedOut, with the member's name in
            // the message.
            call(app, "Sleep", { 600 });
            ADD_FAILURE() << "no exception";
        } catch (const ESocketConnectionError &e) {
            EXPECT_EQ(e.errorCode(), ESocketConnectionError::TimedOut);
            EXPECT_TRUE(e.message().contains(QStringLiteral("\"Sleep\"")));
        }
    }
    auto next = server.connection();
    const OleVariant app = next->AppServer();
    // The first session ends once its member returns and the answer finds no one.
    QDeadlineTimer deadline(20000);
    // LiveObjects counts across sessions: it reads 2 while the abandoned session's root still
    // lives. The poll waits up to 20 s for the sleep to return and that session to end.
    while (call(app, "LiveObjects").toInt() != 1 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(call(app, "LiveObjects").toInt(), 1);
    EXPECT_EQ(server.listener().activeSessions(), 1);
}

TEST_F(SocketConnection, SessionsRunInParallel)
{
    auto first = server.connection();
    auto second = server.connection();
    const OleVariant a = first->AppServer();
    const OleVariant b = second->AppServer();
    bool metA = false;
    bool metB = false;
    // Each waits inside the server until the other arrives.
    std::thread other([&] { metB = call(b, "Meet", { 2 }).toBool(); });
    metA = call(a, "Meet", { 2 }).toBool();
    other.join();
    EXPECT_TRUE(metA);
    EXPECT_TRUE(metB);
}

TEST(SocketConnectionErrors, UnreachableServersGiveSocketErrors)
{
    // A port just released by a listener of our own is closed.
    quint16 closedPort;
    {
        zt::TestServer gone;
        // listen() returns the port it bound, and that port is released when gone is destroyed at
        // the end of the block.
        closedPort = gone.listen();
    }
    const struct
    {
        QString address;
        int port;
        int code;
        const char *text;
    } cases[] = {
        { QStringLiteral("127.0.0.1"), closedPort, 10061,
          "Socket Error # 10061\nConnection refused" },
        { QString(), 211, 11001, "Socket Error # 11001\nNo server address given" },
        { QStringLiteral("no-such-host.invalid"), 211, 11001,
          "Socket Error # 11001\nHost not found" },
    };
    for (const auto &c : cases) {
        plat::TSocketConnection connection;
        connection.SetAddress(c.address);
        connection.SetPort(c.port);
        connection.SetServerName(QStringLiteral("Test.Echo"));
        try {
            connection.Open();
            ADD_FAILURE() << c.text;
        } catch (const ESocketConnectionError &e) {
            EXPECT_EQ(e.errorCode(), c.code) << c.text;
            EXPECT_TRUE(e.message().startsWith(QLatin1String(c.text))) << e.message().toStdString();
        }
        // A failed Open leaves the connection closed.
        EXPECT_FALSE(connection.Connected());
    }
}

TEST(SocketConnectionLocal, LoopbackAddressCreatesTheServerInProcess)
{
    zt::TestServer server; // whose registry knows Test.Echo
    plat::TSocketConnection connection;
    connection.SetAddress(QStringLiteral("127.0.0.1"));
    connection.SetPort(1); // never dialled
    connection.SetServerName(QStringLiteral("Test.Echo"));
    // Given a loopback address, ConnectAppServer creates the server in process and never dials. A
    // second call returns the same object.
    const OleVariant app = plat::ConnectAppServer(connection);
    EXPECT_TRUE(connection.Connected());
    EXPECT_TRUE(connection.IsLocal());
    EXPECT_EQ(call(app, "Echo", { 3 }).toInt(), 3);
    EXPECT_EQ(plat::ConnectAppServer(connection).toObject(), app.toObject());
    connection.Close();
    EXPECT_FALSE(connection.Connected());
    // Only ConnectAppServer takes the in-process way; the connection itself dials.
    EXPECT_THROW(connection.AppServer(), ESocketConnectionError);
}

TEST_F(SocketConnection, OtherAddressesReachTheServerOverTheSocket)
{
    auto connection = server.connection();
    // localhost does not take the in-process path: the call goes over the socket and opens one
    // session on the listener.
    connection->SetAddress(QStringLiteral("localhost"));
    const OleVariant app = plat::ConnectAppServer(*connection);
    EXPECT_FALSE(connection->IsLocal());
    EXPECT_EQ(call(app, "Echo", { 5 }).toInt(), 5);
    EXPECT_EQ(server.listener().activeSessions(), 1);
}

} // namespace

namespace {

TEST_F(SocketConnection, ABrokerWithAnEnabledServerDecidesWhereTheConnectionGoes)
{
    auto connection = server.connection();
    const QString address = connection->Address();
    const int port = connection->Port();
    plat::TSimpleObjectBroker broker;
    connection->SetObjectBroker(&broker);
    // Without an enabled server the connection's own address holds.
    auto *off = static_cast<plat::TServerItem *>(broker.Servers()->Add());
    off->SetComputerName(QStringLiteral("192.0.2.1"));
    off->SetEnabled(false);
    EXPECT_EQ(connection->TargetAddress(), address);

    // A broker's server takes over address and port: here the real one,
    // behind a connection configured for the in-process way.
    auto *on = static_cast<plat::TServerItem *>(broker.Servers()->Add());
    on->SetComputerName(QStringLiteral("localhost"));
    on->SetPort(port);
    connection->SetAddress(QStringLiteral("127.0.0.1"));
    connection->SetPort(1);
    const OleVariant app = plat::ConnectAppServer(*connection);
    EXPECT_FALSE(connection->IsLocal());
    EXPECT_EQ(call(app, "Echo", { 7 }).toInt(), 7);
    connection->Close();

    // Removed, the connection's own address counts again.
    connection->SetObjectBroker(nullptr);
    EXPECT_EQ(connection->TargetAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(connection->TargetPort(), 1);
}

} // namespace
