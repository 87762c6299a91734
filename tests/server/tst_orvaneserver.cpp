#include "orvaneserver.h"
#include "platform/remote/automation.h"
#include "platform/remote/wirechannel.h"
#include "testserver.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>
#include <signal.h>

using plat::EOleException;
using plat::ESocketConnectionError;
using plat::OleVariant;

namespace {

OleVariant call(const OleVariant &object, const char *name, QList<OleVariant> args = {})
{
    return object.toObject()->invoke(QString::fromLatin1(name), args);
}

TEST(ListenPolicy, OnlyLoopbackListensWithoutSecret)
{
    const struct
    {
        const char *address;
        bool loopback;
    } addresses[] = {
        { "127.0.0.1", true }, { "127.0.0.2", true },    { "::1", true },
        { "localhost", true }, { "0.0.0.0", false },     { "::", false },
        { "10.1.2.3", false }, { "192.168.0.1", false }, { "", false },
    };
    for (const auto &a : addresses) {
        orvane::ServerOptions options;
        options.listenAddress = QLatin1String(a.address);
        EXPECT_EQ(orvane::isLoopbackAddress(options.listenAddress), a.loopback) << a.address;
        EXPECT_EQ(orvane::secretRequired(options), !a.loopback) << a.address;
        if (a.loopback)
            EXPECT_NO_THROW(orvane::checkListenPolicy(options)) << a.address;
        else
            EXPECT_THROW(orvane::checkListenPolicy(options), orvane::EServerConfigError)
                << a.address;
        options.secret = "s";
        EXPECT_NO_THROW(orvane::checkListenPolicy(options)) << a.address;
    }

    orvane::ServerOptions forced;
    forced.requireSecret = true;
    EXPECT_TRUE(orvane::secretRequired(forced));
    EXPECT_THROW(orvane::OrvaneServer(forced).start(), orvane::EServerConfigError);
}

TEST(ListenPolicy, SecretsMatchOnlyWhenEqualAndConfigured)
{
    EXPECT_TRUE(orvane::secretsMatch("open sesame", "open sesame"));
    EXPECT_FALSE(orvane::secretsMatch("open sesamE", "open sesame"));
    EXPECT_FALSE(orvane::secretsMatch("open", "open sesame"));
    EXPECT_FALSE(orvane::secretsMatch("open sesame and more", "open sesame"));
    EXPECT_FALSE(orvane::secretsMatch("", ""));
}

// A listener held to the non-loopback rule on 127.0.0.2.
TEST(OrvaneServer, SecretIsDemandedAndNeverLogged)
{
    orvane::ServerOptions options;
    options.listenAddress = QStringLiteral("127.0.0.2");
    options.requireSecret = true;
    options.secret = "correct horse battery";
    zt::TestServer server;
    server.listen(options);

    for (const QByteArray &wrong : { QByteArray(), QByteArray("correct horse") }) {
        auto connection = server.connection();
        connection->SetSecret(wrong);
        zt::ScopedEnv noEnv("ORVANE_SECRET", "");
        try {
            connection->Open();
            ADD_FAILURE() << "admitted with " << wrong.constData();
        } catch (const EOleException &e) {
            EXPECT_EQ(e.errorClass(), QStringLiteral("EAccessDenied"));
        }
        EXPECT_FALSE(connection->Connected());
    }

    auto connection = server.connection();
    connection->SetSecret("correct horse battery");
    EXPECT_EQ(call(connection->AppServer(), "Echo", { 1 }).toInt(), 1);
    {
        zt::ScopedEnv fromEnv("ORVANE_SECRET", "correct horse battery");
        auto viaEnv = server.connection();
        EXPECT_EQ(call(viaEnv->AppServer(), "Echo", { 2 }).toInt(), 2);
    }

    const QString log = server.log().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("refused: wrong or missing shared secret")));
    EXPECT_TRUE(log.contains(QStringLiteral("serving Test.Echo")));
    EXPECT_FALSE(log.contains(QStringLiteral("horse"))) << log.toStdString();
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// What a raw peer sending `bytes` gets back: the fault's class, or "" when
// the server just closed.
QString answerTo(quint16 port, const QByteArray &bytes)
{
    plat::WireChannel channel(plat::connectTcp(QStringLiteral("127.0.0.1"), port, 5000));
    channel.send(bytes, 5000);
    const auto body = channel.receive(10000);
    if (!body)
        return {};
    const auto message = plat::decodeFrameBody(*body, nullptr);
    const auto *fault = std::get_if<plat::WireFault>(&message);
    return fault ? fault->errorClass + QStringLiteral(": ") + fault->message
                 : plat::wireMessageName(message);
}

TEST(OrvaneServer, MalformedFramesAreAnsweredWithWireErrorsAndTheServerGoesOn)
{
    zt::TestServer server;
    server.listen();
    const QByteArray hello = plat::encodeFrame(
        plat::WireHello { plat::WireProtocolVersion, QStringLiteral("Test.Echo"), {}, {}, {} },
        nullptr);
    // A client of the version before tickets sends no ticket after its secret.
    QByteArray beforeTickets = plat::encodeFrame(
        plat::WireHello { 2, QStringLiteral("Test.Echo"), {}, {}, {} }, nullptr);
    beforeTickets.chop(4);
    qToLittleEndian(quint32(beforeTickets.size() - 4), beforeTickets.data());
    plat::WireCall unknownObject;
    unknownObject.objectId = 99;
    unknownObject.name = QStringLiteral("Echo");

    const struct
    {
        const char *what;
        QByteArray bytes;
        const char *answer;
    } cases[] = {
        { "over-long greeting", le32(1 << 20),
          "EWireError: Frame of 1048576 bytes exceeds the limit of 65536 bytes" },
        { "garbage greeting", le32(3) + "abc", "EWireError: Unknown message type 97" },
        { "call before greeting", plat::encodeFrame(unknownObject, nullptr),
          "EWireError: Expected a greeting, not Call" },
        { "old protocol",
          plat::encodeFrame(plat::WireHello { 99, QStringLiteral("Test.Echo"), {}, {}, {} },
                            nullptr),
          "EWireError: The server speaks protocol version 3, not 99" },
        { "greeting without ticket", beforeTickets,
          "EWireError: The server speaks protocol version 3, not 2" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(answerTo(server.port(), c.bytes), QLatin1String(c.answer)) << c.what;

    // The frames after the welcome get their own answers.
    plat::WireChannel channel(plat::connectTcp(QStringLiteral("127.0.0.1"), server.port(), 5000));
    channel.send(hello + plat::encodeFrame(unknownObject, nullptr) + le32(2) + "\x03\x07", 5000);
    EXPECT_TRUE(std::holds_alternative<plat::WireWelcome>(
        plat::decodeFrameBody(*channel.receive(5000), nullptr)));
    auto fault = std::get<plat::WireFault>(plat::decodeFrameBody(*channel.receive(5000), nullptr));
    EXPECT_EQ(fault.message, QStringLiteral("Unknown object 99 for \"Echo\""));
    fault = std::get<plat::WireFault>(plat::decodeFrameBody(*channel.receive(5000), nullptr));
    EXPECT_EQ(fault.errorClass, QStringLiteral("EWireError"));
    EXPECT_EQ(fault.message, QStringLiteral("Unknown call kind 7"));
    EXPECT_FALSE(channel.receive(5000).has_value()); // and the session is closed

    auto connection = server.connection();
    EXPECT_EQ(call(connection->AppServer(), "Echo", { 9 }).toInt(), 9);
}

// The server asks each root object whether it serves other processes; a
// class that does not answers only its own process.
TEST(OrvaneServer, AClassThatServesOnlyItsOwnProcessIsRefused)
{
    zt::TestServer server;
    auto connection = server.connection(QStringLiteral("Test.Local"));
    try {
        connection->Open();
        ADD_FAILURE() << "Test.Local was served";
    } catch (const EOleException &e) {
        EXPECT_EQ(e.errorClass(), QStringLiteral("EAccessDenied"));
    }
    EXPECT_FALSE(connection->Connected());
    EXPECT_TRUE(server.log().join(u'\n').contains(
        QStringLiteral("refused: Test.Local does not serve remote clients")));
    EXPECT_EQ(plat::createAutomationObject(QStringLiteral("Test.Local"))->className(),
              QStringLiteral("Test.Local"));
}

TEST(OrvaneServer, ClientsBeyondTheSessionLimitAreToldTheServerIsBusy)
{
    orvane::ServerOptions options;
    options.maxSessions = 1;
    zt::TestServer server;
    server.listen(options);
    auto first = server.connection();
    first->Open();
    auto second = server.connection();
    try {
        second->Open();
        ADD_FAILURE() << "admitted";
    } catch (const EOleException &e) {
        EXPECT_EQ(e.errorClass(), QStringLiteral("EServerBusy"));
    }
    first->Close();
    QDeadlineTimer deadline(10000);
    while (server.listener().activeSessions() > 0 && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_NO_THROW(second->Open());
}

std::unique_ptr<plat::TSocketConnection> connectTo(quint16 port)
{
    auto c = std::make_unique<plat::TSocketConnection>();
    c->SetAddress(QStringLiteral("127.0.0.1"));
    c->SetPort(port);
    c->SetServerName(QStringLiteral("Test.Echo"));
    c->Open();
    return c;
}

TEST(OrvaneServerProcess, ServerKilledMidCallGivesTheClientAClearError)
{
    zt::TestServer server;
    ASSERT_NE(server.startProcess(), 0);
    auto connection = connectTo(server.processPort());
    const OleVariant app = connection->AppServer();
    EXPECT_EQ(call(app, "Echo", { 1 }).toInt(), 1);

    const qint64 pid = server.process().processId();
    std::thread killer([pid] {
        QThread::msleep(200);
        ::kill(pid_t(pid), SIGKILL);
    });
    try {
        call(app, "Sleep", { 30000 });
        ADD_FAILURE() << "no exception";
    } catch (const ESocketConnectionError &e) {
        EXPECT_EQ(e.errorCode(), ESocketConnectionError::ConnectionReset);
        EXPECT_TRUE(e.message().contains(QStringLiteral("\"Sleep\""))) << e.message().toStdString();
    }
    killer.join();
    try {
        call(app, "Echo", { 1 });
        ADD_FAILURE() << "no exception";
    } catch (const ESocketConnectionError &e) {
        EXPECT_EQ(e.errorCode(), ESocketConnectionError::NotConnected);
    }
}

TEST(OrvaneServerProcess, TerminationEndsSessionsAndExitsCleanly)
{
    zt::TestServer server;
    ASSERT_NE(server.startProcess(), 0);
    auto connection = connectTo(server.processPort());
    const OleVariant app = connection->AppServer();
    EXPECT_EQ(call(app, "Echo", { 1 }).toInt(), 1);

    server.process().terminate();
    ASSERT_TRUE(server.process().waitForFinished(20000));
    EXPECT_EQ(server.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.process().exitCode(), 0);
    const QString log = QString::fromUtf8(server.process().readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("serving Test.Echo")));
    EXPECT_TRUE(log.contains(QStringLiteral("stopped")));
    EXPECT_THROW(call(app, "Echo", { 1 }), ESocketConnectionError);
}

TEST(OrvaneServerProcess, NonLoopbackListenerWithoutSecretDoesNotStart)
{
    zt::ScopedEnv noSecret("ORVANE_SECRET", "");
    QProcess process;
    process.start(zt::buildDir() + QStringLiteral("/server/orvane-server"),
                  { QStringLiteral("--listen"), QStringLiteral("0.0.0.0"), QStringLiteral("--port"),
                    QStringLiteral("0") });
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("needs a shared secret"));
}

TEST(OrvaneServerProcess, RegisterRecordsTheModuleLibraryForBothClasses)
{
    zt::ScopedRegistry reg;
    const QString server = zt::buildDir() + QStringLiteral("/server/orvane-server");
    const QString library = zt::buildDir() + QStringLiteral("/server/OrvaneModules.so");
    auto run = [&](const QStringList &args) {
        QProcess process;
        process.start(server, args);
        EXPECT_TRUE(process.waitForFinished(20000));
        return process.exitCode();
    };

    ASSERT_EQ(run({ QStringLiteral("--register") }), 0);
    EXPECT_EQ(plat::classLibraryPath(QStringLiteral("VEMI11S.CLASS1")), library);
    EXPECT_EQ(plat::classLibraryPath(QStringLiteral("PellorS.Class1")), library);
    ASSERT_EQ(run({ QStringLiteral("--unregister") }), 0);
    EXPECT_EQ(plat::classLibraryPath(QStringLiteral("Vemi11S.Class1")), QString());

    // A library that cannot create the classes is not left registered.
    for (const QString &wrong : { zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so"),
                                  zt::buildDir() + QStringLiteral("/tests/support/TestEcho.so"),
                                  QStringLiteral("/nonexistent/OrvaneModules.so") }) {
        EXPECT_EQ(run({ QStringLiteral("--register"), QStringLiteral("--module"), wrong }), 1)
            << wrong.toStdString();
        EXPECT_EQ(plat::classLibraryPath(QStringLiteral("Vemi11S.Class1")), QString());
        EXPECT_EQ(plat::classLibraryPath(QStringLiteral("PellorS.Class1")), QString());
    }
}

} // namespace
