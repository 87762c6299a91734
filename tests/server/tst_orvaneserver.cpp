/*
 * Tests the orvane server at three depths. The first is its pure policy functions: loopback
 * detection, secret rules, printable log text, class-name checks and session-limit parsing. The
 * second is the Admission counters, driven by local socket pairs, and the third is a live listener
 * or a separate orvane-server process reached over TCP. Normal clients go through
 * TSocketConnection. Hand-made frames go through answerTo or RawSession, which read back either
 * "Class: message" for a fault or the message's name. Process tests send signals, limit memory or
 * change the environment and read the server's standard error as its log. After each refused,
 * malformed or oversized peer, an ordinary Echo call checks that the server still serves.
 */
#include "database.h"
#include "orvaneserver.h"
#include "platform/remote/automation.h"
#include "platform/remote/wirechannel.h"
#include "session.h"
#include "testserver.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QtEndian>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

using plat::EOleException;
using plat::ESocketConnectionError;
using plat::OleVariant;

namespace {

// Returns v as four little-endian bytes; le32(3) is 03 00 00 00. It serves both as a frame's
// length prefix and as an integer field inside hand-built bodies.
QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

// Invokes a member by name on the automation object held in the variant. The variant must hold an
// object for toObject to yield one.
OleVariant call(const OleVariant &object, const char *name, QList<OleVariant> args = {})
{
    return object.toObject()->invoke(QString::fromLatin1(name), args);
}

// Short and hexadecimal IPv4 forms and IPv4-mapped IPv6 count as loopback, while wildcard, private
// and empty addresses do not. For each address, secretRequired must be exactly the opposite of
// isLoopbackAddress, and checkListenPolicy must throw without a secret only for non-loopback
// addresses.
TEST(ListenPolicy, OnlyLoopbackListensWithoutSecret)
{
    const struct
    {
        const char *address;
        bool loopback;
    } addresses[] = {
        { "127.0.0.1", true },
        { "127.0.0.2", true },
        { "::1", true },
        { "localhost", true },
        { "127.1", true },
        { "0x7f000001", true },
        { "::ffff:127.0.0.1", true },
        { "0.0.0.0", false },
        { "::", false },
        { "10.1.2.3", false },
        { "192.168.0.1", false },
        { "::ffff:10.1.2.3", false },
        { "", false },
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
        // A required secret has a minimum length; one that is not needed, none.
        options.secret = QByteArray(orvane::MinSecretLength - 1, 's');
        if (a.loopback)
            EXPECT_NO_THROW(orvane::checkListenPolicy(options)) << a.address;
        else
            EXPECT_THROW(orvane::checkListenPolicy(options), orvane::EServerConfigError)
                << a.address;
        // A secret of exactly MinSecretLength passes everywhere, so the minimum is inclusive.
        options.secret = QByteArray(orvane::MinSecretLength, 's');
        EXPECT_NO_THROW(orvane::checkListenPolicy(options)) << a.address;
    }

    // With requireSecret set, even default options need a secret, and start throws
    // EServerConfigError when there is none.
    orvane::ServerOptions forced;
    forced.requireSecret = true;
    EXPECT_TRUE(orvane::secretRequired(forced));
    EXPECT_THROW(orvane::OrvaneServer(forced).start(), orvane::EServerConfigError);
}

// Only whole, identical values match. A case difference, a prefix or a longer value fails, and two
// empty secrets do not match either, so an unset secret admits no one.
TEST(ListenPolicy, SecretsMatchOnlyWhenEqualAndConfigured)
{
    EXPECT_TRUE(orvane::secretsMatch("open sesame", "open sesame"));
    EXPECT_FALSE(orvane::secretsMatch("open sesamE", "open sesame"));
    EXPECT_FALSE(orvane::secretsMatch("open", "open sesame"));
    EXPECT_FALSE(orvane::secretsMatch("open sesame and more", "open sesame"));
    EXPECT_FALSE(orvane::secretsMatch("", ""));
}

// Both ends of a local stream: the server's as a channel, the client's fd.
struct ChannelPair
{
    // The server end is owned by the WireChannel. The client fd is closed by the destructor.
    ChannelPair()
    {
        int fds[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
        server = std::make_unique<plat::WireChannel>(fds[0]);
        client = fds[1];
    }
    ~ChannelPair() { ::close(client); }
    //! Whether the server's end was shut down.
    bool closed() const
    {
        char byte;
        // With MSG_DONTWAIT, recv returns 0 only at end of stream. An open end with nothing to
        // read returns -1, so closed() is false for it.
        return ::recv(client, &byte, 1, MSG_DONTWAIT) == 0;
    }
    std::unique_ptr<plat::WireChannel> server;
    int client = -1;
};

// Limits of 2 sessions, 2 greetings and 3 per address. The three greetings from one host exceed
// the greeting limit, so the oldest, c[0], is closed, while the newcomer c[2] is admitted.
TEST(Admission, GreetingsSessionsAndAddressesAreCountedApart)
{
    using Verdict = orvane::Admission::Verdict;
    orvane::ServerOptions options;
    options.maxSessions = 2;
    options.maxGreetings = 2;
    options.maxPerAddress = 3;
    orvane::Admission admission(options);
    ChannelPair c[8];
    const QString host = QStringLiteral("10.1.2.3");

    // Greetings beyond their limit drop the oldest, never the newcomer.
    EXPECT_EQ(admission.connect(host, c[0].server.get()), Verdict::Admitted);
    EXPECT_EQ(admission.connect(host, c[1].server.get()), Verdict::Admitted);
    EXPECT_EQ(admission.connect(host, c[2].server.get()), Verdict::Admitted);
    EXPECT_TRUE(c[0].closed());
    EXPECT_FALSE(c[1].closed());
    // The dropped one counts for its address until its thread lets it go.
    EXPECT_EQ(admission.connect(host, c[3].server.get()), Verdict::TooManyFromAddress);
    EXPECT_EQ(admission.refusal(Verdict::TooManyFromAddress, host),
              QStringLiteral("The server is busy: 3 connections from 10.1.2.3 already"));
    // disconnect releases c[0]'s address slot. The greeting count was already back to 2 (c[1] and
    // c[2]) after the drop.
    admission.disconnect(c[0].server.get());
    EXPECT_EQ(admission.greetings(), 2);

    // Sessions are counted from the greeting on, up to their own limit.
    EXPECT_EQ(admission.admit(c[1].server.get()), Verdict::Admitted);
    EXPECT_EQ(admission.admit(c[2].server.get()), Verdict::Admitted);
    EXPECT_EQ(admission.sessions(), 2);
    EXPECT_EQ(admission.greetings(), 0);
    EXPECT_EQ(admission.connect(QStringLiteral("10.9.9.9"), c[4].server.get()), Verdict::Admitted);
    // c[4] comes from another address and greets fine, but both session slots are taken, so admit
    // says Busy. Disconnecting c[4] and c[1] leaves one session (c[2]), which lets c[5] in.
    EXPECT_EQ(admission.admit(c[4].server.get()), Verdict::Busy);
    admission.disconnect(c[4].server.get());
    admission.disconnect(c[1].server.get());
    EXPECT_EQ(admission.sessions(), 1);
    EXPECT_EQ(admission.connect(host, c[5].server.get()), Verdict::Admitted);
    EXPECT_EQ(admission.admit(c[5].server.get()), Verdict::Admitted);

    // Sessions never drop: a full house of greetings only drops greetings.
    EXPECT_EQ(admission.connect(QStringLiteral("10.9.9.9"), c[6].server.get()), Verdict::Admitted);
    EXPECT_EQ(admission.connect(QStringLiteral("10.9.9.9"), c[7].server.get()), Verdict::Admitted);
    for (int i : { 1, 2, 5, 6, 7 })
        EXPECT_FALSE(c[i].closed()) << i;

    // Loopback peers are not counted per address.
    orvane::Admission local(options);
    ChannelPair l[6];
    for (auto &pair : l)
        EXPECT_EQ(local.connect(QStringLiteral("127.0.0.1"), pair.server.get()), Verdict::Admitted);
}

// The limits are read from the [DBPasswordCtrl] section. A file without the keys leaves every
// default as it was, and GreetingTimeOut is given in seconds (5 becomes 5000 ms). A zero session
// limit, a non-number, a negative value, an oversized value or an empty value each throw
// EServerConfigError.
TEST(Admission, SessionLimitsComeFromTheServerConfiguration)
{
    zt::TempDir dir;
    const QString ini = dir.filePath(QStringLiteral("OrvaneS.ini"));
    const orvane::ServerOptions defaults;

    dir.writeFile(QStringLiteral("OrvaneS.ini"), "[DBPasswordCtrl]\nServerPort=211\n");
    orvane::ServerOptions untouched;
    orvane::readSessionLimits(ini, untouched);
    EXPECT_EQ(untouched.maxSessions, defaults.maxSessions);
    EXPECT_EQ(untouched.idleTimeoutMs, defaults.idleTimeoutMs);

    dir.writeFile(QStringLiteral("OrvaneS.ini"),
                  "[DBPasswordCtrl]\nMaxSessions=10\nMaxGreetings=4\n"
                  "MaxConnectionsPerAddress=3\nGreetingTimeOut=5\nIdleTimeOut=0\n");
    orvane::ServerOptions read;
    orvane::readSessionLimits(ini, read);
    EXPECT_EQ(read.maxSessions, 10);
    EXPECT_EQ(read.maxGreetings, 4);
    EXPECT_EQ(read.maxPerAddress, 3);
    EXPECT_EQ(read.greetingTimeoutMs, 5000);
    EXPECT_EQ(read.idleTimeoutMs, 0);

    for (const char *bad : { "MaxSessions=0", "MaxGreetings=many", "IdleTimeOut=-1",
                             "GreetingTimeOut=99999999", "MaxConnectionsPerAddress=" }) {
        dir.writeFile(QStringLiteral("OrvaneS.ini"), QByteArray("[DBPasswordCtrl]\n") + bad);
        orvane::ServerOptions options;
        EXPECT_THROW(orvane::readSessionLimits(ini, options), orvane::EServerConfigError) << bad;
    }
}

// A listener held to the non-loopback rule on 127.0.0.2.
TEST(OrvaneServer, SecretIsDemandedAndNeverLogged)
{
    // An empty secret and a proper prefix of the configured one are each refused with
    // EAccessDenied, and in both cases the connection is left closed.
    orvane::ServerOptions options;
    options.listenAddress = QStringLiteral("127.0.0.2");
    options.requireSecret = true;
    options.secret = "correct horse battery";
    zt::TestServer server;
    server.listen(options);

    for (const QByteArray &wrong : { QByteArray(), QByteArray("correct horse") }) {
        auto connection = server.connection();
        connection->SetSecret(wrong);
        // ORVANE_SECRET is emptied, or the client could take the right secret from the environment
        // and the refusal would go untested.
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
        // This connection never calls SetSecret, so the Echo answer of 2 shows that the client
        // read the secret from ORVANE_SECRET.
        zt::ScopedEnv fromEnv("ORVANE_SECRET", "correct horse battery");
        auto viaEnv = server.connection();
        EXPECT_EQ(call(viaEnv->AppServer(), "Echo", { 2 }).toInt(), 2);
    }

    // "horse" appears in both the wrong prefix and the right secret, so its absence from the whole
    // log shows that neither was written.
    const QString log = server.log().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("refused: wrong or missing shared secret")));
    EXPECT_TRUE(log.contains(QStringLiteral("serving Test.Echo")));
    EXPECT_FALSE(log.contains(QStringLiteral("horse"))) << log.toStdString();
}

// What a raw peer sending `bytes` gets back: the fault's class, or "" when
// the server just closed.
QString answerTo(quint16 port, const QByteArray &bytes)
{
    // Each call opens a fresh TCP connection, sends the bytes unframed and waits up to 10 s for
    // one frame back.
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

TEST(ListenPolicy, PeerTextIsLoggedAsOneLineOfPrintableText)
{
    const struct
    {
        QString text;
        QString logged;
    } cases[] = {
        { QStringLiteral("Vemi11S.Class1"), QStringLiteral("Vemi11S.Class1") },
        { QStringLiteral("a\nsession 9: serving X"),
          QStringLiteral("a\\u000asession 9: serving X") },
        { QStringLiteral("cr\rtab\tnul") + QChar(0),
          QStringLiteral("cr\\u000dtab\\u0009nul\\u0000") },
        { QStringLiteral("back\\slash \\u000a"), QStringLiteral("back\\\\slash \\\\u000a") },
        { QStringLiteral("rtl") + QChar(0x202e) + QStringLiteral("gpj.exe") + QChar(0x2028),
          QStringLiteral("rtl\\u202egpj.exe\\u2028") },
        { QStringLiteral("中文名"), QStringLiteral("中文名") },
        { QString(300, u'x'), QString(200, u'x') + QStringLiteral("...") },
    };
    for (const auto &c : cases)
        EXPECT_EQ(orvane::printableText(c.text), c.logged) << c.text.toStdString();

    for (const char *valid : { "Vemi11S.Class1", "PellorS.Class1", "Test.Echo", "A-b_c.1" })
        EXPECT_TRUE(orvane::isValidClassName(QLatin1String(valid))) << valid;
    for (const QString &invalid :
         { QString(), QStringLiteral("Test.Echo") + QChar(0), QStringLiteral("Test.Echo\n"),
           QStringLiteral("Test Echo"), QStringLiteral("../Test.Echo"), QStringLiteral("类.Echo"),
           QString(256, u'a') })
        EXPECT_FALSE(orvane::isValidClassName(invalid)) << invalid.toStdString();
}

// A class name cut at a NUL used to create the class before the NUL (here
// from the module library found by default), and its line breaks went into
// the log as lines of their own.
TEST(OrvaneServer, GreetingClassNamesAreComparedWholeAndLoggedAsOneLine)
{
    // The module path points at the server build directory, so a real Vemi11S.Class1 can be found
    // there. The fault must still name the whole forged string, escaped, and no log line may hold
    // a newline or a NUL.
    zt::ScopedEnv modules("ORVANE_MODULE_PATH",
                          (zt::buildDir() + QStringLiteral("/server")).toUtf8());
    zt::TestServer server;
    server.listen();
    // A valid class name, then a NUL, then a line shaped like a log entry for another session.
    const QString forged = QStringLiteral("Vemi11S.Class1") + QChar(0)
        + QStringLiteral("\nsession 99 (10.0.0.1:1): serving Vemi11S.Class1");
    const QByteArray hello = plat::encodeFrame(
        plat::WireHello { plat::WireProtocolVersion, forged, {}, {}, {} }, nullptr);
    EXPECT_EQ(answerTo(server.port(), hello),
              QStringLiteral("EOleSysError: Invalid class string \"Vemi11S.Class1\\u0000\\u000a"
                             "session 99 (10.0.0.1:1): serving Vemi11S.Class1\""));
    for (const QString &line : server.log()) {
        EXPECT_FALSE(line.contains(u'\n')) << line.toStdString();
        EXPECT_FALSE(line.contains(QChar(0))) << line.toStdString();
    }
    // After the refused greeting, an ordinary client is still served.
    auto connection = server.connection();
    EXPECT_EQ(call(connection->AppServer(), "Echo", { 6 }).toInt(), 6);
}

// Wrong secrets from one address shut it out for the failure window; the
// right secret does not open it before the window ends.
TEST(OrvaneServer, WrongSecretsAreThrottledPerAddress)
{
    zt::ScopedEnv noEnv("ORVANE_SECRET", "");
    orvane::ServerOptions options;
    options.requireSecret = true;
    options.secret = "correct horse battery staple";
    options.maxSecretFailures = 2;
    options.secretFailureWindowMs = 1500;
    zt::TestServer server;
    server.listen(options);
    auto attempt = [&](const QByteArray &secret) -> QString {
        auto connection = server.connection();
        connection->SetSecret(secret);
        try {
            connection->Open();
            return QStringLiteral("open");
        } catch (const EOleException &e) {
            return e.errorClass() + QStringLiteral(": ") + e.message();
        }
    };
    // The refusal for a wrong secret, distinct from the throttle message that follows.
    const QString denied = QStringLiteral("EAccessDenied: Access denied: this server requires its "
                                          "shared secret");
    EXPECT_EQ(attempt("guess one"), denied);
    EXPECT_EQ(attempt("guess two"), denied);
    EXPECT_EQ(attempt("correct horse battery staple"),
              QStringLiteral("EAccessDenied: Access denied: too many wrong secrets from "
                             "127.0.0.1; try again later"));
    QThread::msleep(1600);
    EXPECT_EQ(attempt("correct horse battery staple"), QStringLiteral("open"));
}

TEST(Admission, WrongSecretsShutOutOnlyTheirAddressForTheWindow)
{
    using Verdict = orvane::Admission::Verdict;
    orvane::ServerOptions options;
    options.maxSecretFailures = 2;
    options.secretFailureWindowMs = 300;
    orvane::Admission admission(options);
    ChannelPair c[5];
    const QString host = QStringLiteral("10.1.2.3");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(admission.connect(host, c[i].server.get()), Verdict::Admitted);
        admission.secretFailed(c[i].server.get());
        admission.disconnect(c[i].server.get());
    }
    EXPECT_EQ(admission.connect(host, c[2].server.get()), Verdict::TooManyFailures);
    EXPECT_EQ(admission.connect(QStringLiteral("10.1.2.4"), c[3].server.get()), Verdict::Admitted);
    QThread::msleep(400);
    EXPECT_EQ(admission.connect(host, c[4].server.get()), Verdict::Admitted);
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
    // The last four bytes of the version-2 greeting are dropped and the length prefix is rewritten
    // to the new body size (total minus the 4-byte prefix). The frame stays well formed, so it is
    // refused for its version and not for its length.
    beforeTickets.chop(4);
    qToLittleEndian(quint32(beforeTickets.size() - 4), beforeTickets.data());
    plat::WireCall unknownObject;
    unknownObject.objectId = 99;
    unknownObject.name = QStringLiteral("Echo");

    // Each case goes to its own connection through answerTo. A length prefix of 1 << 20 is
    // 1048576, over the 65536 limit, and is refused from the prefix alone. The body "abc" makes
    // 'a', 97, the message type.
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
    // One send carries a greeting, a call on unknown object 99 and a two-byte body that the server
    // reads as call kind 7. The answers come in order: Welcome, then a fault for object 99 that
    // leaves the session open, then an EWireError after which the server closes the session.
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

// A greeted session spoken to frame by frame.
class RawSession
{
public:
    // Greets with the current protocol and keeps the root object id from the Welcome. Any other
    // answer, or none, leaves m_root at 0, and welcomed() reports that.
    explicit RawSession(quint16 port, const QString &serverName = QStringLiteral("Test.Echo"))
        : m_channel(plat::connectTcp(QStringLiteral("127.0.0.1"), port, 5000))
    {
        m_channel.send(
            plat::encodeFrame(plat::WireHello { plat::WireProtocolVersion, serverName, {}, {}, {} },
                              nullptr),
            5000);
        const auto welcome = m_channel.receive(10000);
        if (welcome) {
            const auto message = plat::decodeFrameBody(*welcome, nullptr);
            if (const auto *w = std::get_if<plat::WireWelcome>(&message))
                m_root = w->rootObjectId;
        }
    }
    bool welcomed() const { return m_root != 0; }
    plat::WireChannel &channel() { return m_channel; }

    //! Calls a member of the root object with one array of `count` Empty
    //! elements, written byte by byte: the test never holds it decoded.
    void sendArrayCall(plat::WireCallKind kind, const QString &member, quint32 count)
    {
        // The body is built first so its size can prefix it. The member name is its count of
        // UTF-16 units, then each unit low byte first. The last count zero bytes make the frame
        // grow with count, so 15 << 20 elements add 15 MiB.
        QByteArray body;
        body += char(3);
        body += char(kind);
        body += le32(m_root);
        body += le32(quint32(member.size()));
        for (QChar c : member) {
            body += char(c.unicode() & 0xff);
            body += char(c.unicode() >> 8);
        }
        body += le32(0) + le32(1) + '\0';
        body += QByteArray("\x10\x01", 2) + le32(0) + le32(count);
        body += QByteArray(qsizetype(count), '\0');
        // A 30 s send timeout, because the body can run to tens of MiB.
        m_channel.send(le32(quint32(body.size())) + body, 30000);
    }
    //! What came back: "Result", "Class: message" for a fault, "" when closed.
    QString answer()
    {
        // A 60 s wait, because the server may spend time on a large frame before answering.
        const auto body = m_channel.receive(60000);
        if (!body)
            return {};
        const auto message = plat::decodeFrameBody(*body, nullptr);
        const auto *fault = std::get_if<plat::WireFault>(&message);
        return fault ? fault->errorClass + QStringLiteral(": ") + fault->message
                     : plat::wireMessageName(message);
    }

private:
    plat::WireChannel m_channel;
    quint32 m_root = 0;
};

// 60 Mi one-byte elements fit in one frame and would cost 2 GB decoded.
TEST(OrvaneServer, AFrameThatWouldExhaustMemoryIsRefusedAndTheServerGoesOn)
{
    // The refusal names plat::WireLimits' maxDecodedSize. A normal client is still served
    // afterwards.
    zt::TestServer server;
    server.listen();
    RawSession session(server.port());
    ASSERT_TRUE(session.welcomed());
    session.sendArrayCall(plat::WireCallKind::Invoke, QStringLiteral("Echo"), 60u << 20);
    EXPECT_EQ(session.answer(),
              QStringLiteral("EWireError: The frame would take more than %1 bytes of memory "
                             "once decoded")
                  .arg(plat::WireLimits().maxDecodedSize));

    auto connection = server.connection();
    EXPECT_EQ(call(connection->AppServer(), "Echo", { 3 }).toInt(), 3);
}

// Silent clients, and one that spaces the bytes of its greeting, hold no
// session slot and cannot keep a new client from greeting.
TEST(OrvaneServer, SilentAndTricklingClientsCannotLockOutANewLogin)
{
    // Eight silent connections exceed the four greeting slots, so the server drops the
    // longest-waiting ones. The trickler's greeting, with a 140-character name, is cut off by the
    // 1500 ms greeting timeout long before its last byte.
    orvane::ServerOptions options;
    options.maxSessions = 2;
    options.maxGreetings = 4;
    options.greetingTimeoutMs = 1500;
    zt::TestServer server;
    server.listen(options);

    std::vector<std::unique_ptr<plat::WireChannel>> silent;
    for (int i = 0; i < 8; ++i)
        silent.push_back(std::make_unique<plat::WireChannel>(
            plat::connectTcp(QStringLiteral("127.0.0.1"), server.port(), 5000)));

    // One byte every 100 ms: 30 s for the whole greeting, never silent for long.
    const QByteArray hello = plat::encodeFrame(
        plat::WireHello { plat::WireProtocolVersion, QString(140, u'x'), {}, {}, {} }, nullptr);
    std::atomic<int> sent { 0 };
    // A send that fails after the server cuts the connection throws, and the catch ends the
    // thread. Otherwise the loop runs through the whole greeting.
    std::jthread trickler([&](std::stop_token stop) {
        try {
            plat::WireChannel channel(
                plat::connectTcp(QStringLiteral("127.0.0.1"), server.port(), 5000));
            for (char byte : hello) {
                if (stop.stop_requested())
                    break;
                channel.send(QByteArray(1, byte), 1000);
                ++sent;
                QThread::msleep(100);
            }
        } catch (const plat::Exception &) { }
    });

    auto connection = server.connection();
    EXPECT_EQ(call(connection->AppServer(), "Echo", { 4 }).toInt(), 4);
    // Nine connections are open but only the greeted client holds a session; the second client
    // still fits under maxSessions of 2.
    EXPECT_EQ(server.listener().activeSessions(), 1);
    auto second = server.connection();
    EXPECT_EQ(call(second->AppServer(), "Echo", { 5 }).toInt(), 5);

    // join waits for the trickler to end; no stop is requested first. sent below the greeting size
    // shows the server closed it early.
    trickler.join();
    EXPECT_LT(sent.load(), hello.size()) << "the trickling greeting was never cut off";
    const QString log = server.log().join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains(QStringLiteral("refused: no greeting within 1500 ms")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("dropped the longest greeting"))) << log.toStdString();
}

TEST(OrvaneServer, SessionsWithoutCallsAreClosedAfterTheIdleTime)
{
    // The busy session calls every 150 ms for 12 rounds, about 1.8 s, and stays open. The idle one
    // makes no call for longer than 700 ms and is closed.
    orvane::ServerOptions options;
    options.idleTimeoutMs = 700;
    zt::TestServer server;
    server.listen(options);
    auto idle = server.connection();
    auto busy = server.connection();
    EXPECT_EQ(call(idle->AppServer(), "Echo", { 1 }).toInt(), 1);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(call(busy->AppServer(), "Echo", { i }).toInt(), i);
        QThread::msleep(150);
    }
    EXPECT_EQ(server.listener().activeSessions(), 1);
    // The idle call may fail with an ESessionIdle fault or with a connection error, depending on
    // whether the close reaches the client first. Both are accepted.
    try {
        call(idle->AppServer(), "Echo", { 2 });
        ADD_FAILURE() << "the idle session still answers";
    } catch (const EOleException &e) {
        EXPECT_EQ(e.errorClass(), QStringLiteral("ESessionIdle"));
    } catch (const ESocketConnectionError &) { }
    EXPECT_EQ(call(busy->AppServer(), "Echo", { 3 }).toInt(), 3);
    EXPECT_TRUE(server.log()
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("closed: no call for 700 ms")));
}

// The server asks each root object whether it serves other processes; a
// class that does not answers only its own process.
TEST(OrvaneServer, AClassThatServesOnlyItsOwnProcessIsRefused)
{
    // Test.Local is refused to a remote client with EAccessDenied and a logged reason, yet
    // createAutomationObject still creates it in this process.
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
    // With one slot, the second Open gets EServerBusy. The slot is released asynchronously after
    // first->Close, so the test polls activeSessions for up to 10 s before the same connection
    // object opens again.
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

// Opens a TSocketConnection to Test.Echo on loopback; it is connected when returned.
std::unique_ptr<plat::TSocketConnection> connectTo(quint16 port)
{
    auto c = std::make_unique<plat::TSocketConnection>();
    c->SetAddress(QStringLiteral("127.0.0.1"));
    c->SetPort(port);
    c->SetServerName(QStringLiteral("Test.Echo"));
    c->Open();
    return c;
}

// SIGTERM, then a wait; a server still running after ten seconds is killed so
// that the test ends, and counts as not stopped.
bool stopsOnSigterm(QProcess &process)
{
    // terminate sends SIGTERM and kill sends SIGKILL. Returning false lets the caller fail the
    // test without hanging.
    process.terminate();
    if (process.waitForFinished(10000))
        return true;
    process.kill();
    process.waitForFinished(10000);
    return false;
}

// SIGKILL reaches the server process 200 ms into a 30 s Sleep call. The pending call gets
// ConnectionReset naming "Sleep", and the next call on the same object gets NotConnected.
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

// SIGTERM with an idle session open must give exit code 0 and a normal exit, and the log must show
// both the session and the stop. Calls on the old session then throw.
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

// The real server in an address space of 1 GiB: sessions each keep a
// 240 MiB array until memory runs out. The one that finds none gets a fault;
// the process, its other sessions and later clients go on.
TEST(OrvaneServerProcess, RunningOutOfMemoryEndsOnlyTheSessionThatAskedForIt)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit, and ends "
                    "the process on any failed allocation";
#endif
    zt::TestServer server; // its registry knows Test.Echo
    // Capping glibc's malloc arenas keeps per-thread arena reservations from filling the 1 GiB
    // address space before the arrays do.
    zt::ScopedEnv arenas("MALLOC_ARENA_MAX", "2");
    QProcess process;
    process.setProgram(zt::buildDir() + QStringLiteral("/server/orvane-server"));
    process.setArguments({ QStringLiteral("--port"), QStringLiteral("0") });
    // The modifier runs in the child before exec, so only the server gets RLIMIT_AS of 1 << 30
    // bytes, soft and hard.
    process.setChildProcessModifier([] {
        const rlimit limit { rlim_t(1) << 30, rlim_t(1) << 30 };
        ::setrlimit(RLIMIT_AS, &limit);
    });
    process.start();
    ASSERT_TRUE(process.waitForStarted(10000) && process.waitForReadyRead(10000));
    // With --port 0 the port is chosen at startup. It is the last word of the first line the
    // server prints.
    const QByteArray line = process.readLine().trimmed();
    const quint16 port = quint16(line.mid(line.lastIndexOf(' ') + 1).toUInt());
    ASSERT_NE(port, 0);

    {
        // The decoded-size check refuses the oversized frame even under the memory limit.
        RawSession attack(port);
        ASSERT_TRUE(attack.welcomed());
        attack.sendArrayCall(plat::WireCallKind::Invoke, QStringLiteral("Echo"), 60u << 20);
        EXPECT_TRUE(attack.answer().startsWith(QStringLiteral("EWireError: The frame would take")));
    }

    std::vector<std::unique_ptr<RawSession>> holders;
    QString refusal;
    // Each holder stores 15 << 20 elements through Put on Value, and the loop stops at the first
    // answer that is not Result. At 240 MiB each, eight holders would need 1920 MiB, so a refusal
    // has to come within the 1 GiB.
    for (int i = 0; i < 8 && refusal.isEmpty(); ++i) {
        auto holder = std::make_unique<RawSession>(port);
        ASSERT_TRUE(holder->welcomed()) << i;
        holder->sendArrayCall(plat::WireCallKind::Put, QStringLiteral("Value"), 15u << 20);
        const QString answer = holder->answer();
        if (answer == QStringLiteral("Result"))
            holders.push_back(std::move(holder));
        else
            refusal = answer;
    }
    // The refusal must mention memory, at least one holder must have succeeded, and the process
    // must still be running.
    EXPECT_TRUE(refusal.contains(QStringLiteral("memory"))) << refusal.toStdString();
    EXPECT_GE(holders.size(), 1u);
    EXPECT_EQ(process.state(), QProcess::Running);

    // The sessions that kept their arrays still answer, and so does a new one.
    for (auto &holder : holders) {
        // Each holder's session answers a one-element Echo. Clearing the holders then closes those
        // sessions before a new client connects.
        holder->sendArrayCall(plat::WireCallKind::Invoke, QStringLiteral("Echo"), 1);
        EXPECT_EQ(holder->answer(), QStringLiteral("Result"));
    }
    holders.clear();
    auto connection = connectTo(port);
    EXPECT_EQ(call(connection->AppServer(), "Echo", { 5 }).toInt(), 5);

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// Empty fixture, needed only so that this test can be instantiated per engine.
class OrvaneServerTermination : public ::testing::TestWithParam<zt::Engine>
{
};

// SIGTERM while an apply holds its transaction open, one row changed and the
// next one's update stuck in a trigger that only the one-minute statement
// time-out or an interruption would end: the server stops within seconds and
// keeps nothing of the apply.
TEST_P(OrvaneServerTermination, StopsPromptlyAndRollsBackAHeldApply)
{
    ZT_REQUIRE_ENGINE(GetParam());
    zt::TestServer server(GetParam());
    // The trigger fires only when MA002 becomes '乙', the second row's new value. The first row
    // updates and the second blocks: under PostgreSQL in pg_sleep(60), under the other engine in a
    // recursive count towards 4000000000.
    const bool pg = GetParam() == zt::Engine::PostgreSQL;
    {
        auto db = server.openDatabase();
        if (pg) {
            db->writer().execute(
                QStringLiteral("CREATE FUNCTION hold_apply() RETURNS trigger LANGUAGE plpgsql AS "
                               "$$ BEGIN PERFORM pg_sleep(60); RETURN NEW; END $$"));
            db->writer().execute(
                QStringLiteral("CREATE TRIGGER hold_apply BEFORE UPDATE ON CUSMA FOR EACH ROW "
                               "WHEN (NEW.MA002 = '乙') EXECUTE FUNCTION hold_apply()"));
        } else {
            db->writer().execute(QStringLiteral(
                "CREATE TRIGGER hold_apply BEFORE UPDATE ON CUSMA WHEN NEW.MA002 = '乙' BEGIN "
                "SELECT COUNT(*) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                "FROM n) SELECT i FROM n LIMIT 4000000000); END"));
        }
    }
    const quint16 port = server.startProcess();
    ASSERT_NE(port, 0);
    // Both clients log in with the server's ticket. The reader fetches three customers ordered by
    // MA001, and the delta sets their MA002 to 甲, 乙 and 丙.
    zt::VemiClient reader(server.database(), port, server.ticket());
    ASSERT_EQ(reader.login(), 0);
    reader.request(QString(), QStringLiteral("MA001"));
    const plat::WirePacket before = reader.fetch(3);
    ASSERT_EQ(before.rows.size(), 3);
    const plat::Delta delta
        = zt::changeDelta(before, { 0, 1, 2 }, "MA002",
                          { QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙") });

    std::atomic<bool> applied { false };
    std::atomic<bool> failed { false };
    // The apply runs on its own thread. SIGTERM must end it with an exception, setting failed, and
    // not with a completed apply.
    std::thread applying([&] {
        try {
            zt::VemiClient writer(server.database(), port, server.ticket());
            writer.login();
            int errors = -1;
            writer.apply(delta, 0, &errors);
            applied = true;
        } catch (const std::exception &) {
            failed = true;
        }
    });
    // The first row takes milliseconds; then the second one holds.
    QThread::msleep(1500);
    QProcess &process = server.process();
    // The process must exit by itself within 10 s of SIGTERM, normally and with code 0.
    EXPECT_TRUE(stopsOnSigterm(process)) << "still running 10 s after SIGTERM";
    applying.join();
    EXPECT_FALSE(applied);
    EXPECT_TRUE(failed);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardError().contains("stopped"));

    auto db = server.openDatabase();
    // PostgreSQL's backend sleeps on in the trigger until it is told to stop.
    if (pg)
        db->writer().query(
            QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
                           "current_database() AND pid <> pg_backend_pid()"));
    // All three rows must still hold their original MA002 and FLAG, so even the first row's update
    // was rolled back with the apply.
    const int name = before.fieldIndex("MA002");
    const int flag = before.fieldIndex("FLAG");
    for (int i = 0; i < 3; ++i) {
        const auto rows
            = db->writer().query(QStringLiteral("SELECT MA002, FLAG FROM CUSMA WHERE MA001 = ?"),
                                 { before.rows[i][before.fieldIndex("MA001")] });
        ASSERT_EQ(rows.size(), 1) << i;
        EXPECT_EQ(rows[0][0].toString(), before.rows[i][name].toString()) << i;
        EXPECT_EQ(rows[0][1].toInt(), before.rows[i][flag].toInt()) << i;
    }
}

// SIGTERM while a call runs that nothing can interrupt (Test.Echo sleeping a
// minute): the server ends after its stop grace instead of waiting for it.
TEST(OrvaneServerProcess, TerminationDoesNotWaitForACallThatCannotBeInterrupted)
{
    // Sleep for 60 s cannot be interrupted, so after SIGTERM the server exits without answering.
    // Its log reports the one busy session and the 3 s grace it waited.
    zt::TestServer server;
    ASSERT_NE(server.startProcess(), 0);
    auto connection = connectTo(server.processPort());
    const OleVariant app = connection->AppServer();
    std::atomic<bool> answered { false };
    std::thread sleeping([&] {
        try {
            call(app, "Sleep", { 60000 });
            answered = true;
        } catch (const std::exception &) { }
    });
    QThread::msleep(500);
    QProcess &process = server.process();
    EXPECT_TRUE(stopsOnSigterm(process)) << "still running 10 s after SIGTERM";
    sleeping.join();
    EXPECT_FALSE(answered);
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardError().contains("1 sessions still busy after 3 s"));
}

INSTANTIATE_TEST_SUITE_P(Engines, OrvaneServerTermination, zt::bothEngines(), zt::EngineName());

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

// "localhost" that resolves elsewhere (a hosts file of a private mount
// namespace maps it to a documentation address) is no loopback listener: the
// server wants its secret before it even tries to listen there.
TEST(OrvaneServerProcess, ListenerNamedLocalhostIsLoopbackOnlyWhenItResolvesSo)
{
    zt::ScopedEnv noSecret("ORVANE_SECRET", "");
    zt::TempDir dir;
    const QString hosts = dir.writeFile(QStringLiteral("hosts"), "192.0.2.1 localhost\n");
    QProcess process;
    process.start(QStringLiteral("unshare"),
                  { QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mount --bind \"$1\" /etc/hosts || exit 77; "
                                   "exec \"$2\" --listen localhost --port 0"),
                    QStringLiteral("sh"), hosts,
                    zt::buildDir() + QStringLiteral("/server/orvane-server") });
    if (!process.waitForStarted(10000))
        GTEST_SKIP() << "unshare cannot be started";
    ASSERT_TRUE(process.waitForFinished(20000));
    const QByteArray log = process.readAllStandardError();
    if (process.exitCode() != 1 || log.contains("unshare"))
        GTEST_SKIP() << "no private mount namespace here: " << log.toStdString();
    EXPECT_TRUE(log.contains("Listening on localhost needs a shared secret")) << log.toStdString();
}

TEST(OrvaneServerProcess, RegisterRecordsTheModuleLibraryForBothClasses)
{
    // ScopedRegistry keeps these registrations out of the rest of the run. --register records
    // OrvaneModules.so for both classes, and the upper-case VEMI11S.CLASS1 finds it as well.
    // --unregister clears it.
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
        // Registering a library that lacks the classes, or one that does not exist, exits with 1
        // and leaves neither class registered.
        EXPECT_EQ(run({ QStringLiteral("--register"), QStringLiteral("--module"), wrong }), 1)
            << wrong.toStdString();
        EXPECT_EQ(plat::classLibraryPath(QStringLiteral("Vemi11S.Class1")), QString());
        EXPECT_EQ(plat::classLibraryPath(QStringLiteral("PellorS.Class1")), QString());
    }
}

} // namespace
