#pragma once

#include "orvaneserver.h"
#include "platform/data/wirepacket.h"
#include "platform/remote/automation.h"
#include "platform/remote/socketconnection.h"
#include "serverconfig.h"
#include "session.h"
#include "testenv.h"

#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

namespace zami::server {
class DatabaseSession;
}

namespace zt {

//! The database engines the server modules run on.
enum class Engine { SQLite, PostgreSQL };

std::string engineName(Engine engine);
//! How test output names an engine parameter.
inline void PrintTo(Engine engine, std::ostream *out)
{
    *out << engineName(engine);
}
//! Both engines, for INSTANTIATE_TEST_SUITE_P.
inline auto bothEngines()
{
    return ::testing::Values(Engine::SQLite, Engine::PostgreSQL);
}
//! Names the instances of an engine-parameterised test by their engine.
struct EngineName
{
    template<typename Info> std::string operator()(const Info &info) const
    {
        return engineName(info.param);
    }
};

class VemiClient;

//! The application server of one test, on a company database of its own
//! (a SQLite file in a temporary folder, or a new PostgreSQL database on the
//! ZAMI_PG_DSN server, dropped afterwards). Its modules are reached three
//! ways, all on that database and all with config():
//! - in this process, as the plug-in creates them for the address 127.0.0.1
//!   (session(), and any CreateOleObject of Vemi11S.Class1 or PellorS.Class1
//!   while the server lives);
//! - over TCP from a listener on a thread of this process (listen(),
//!   remoteSession(), connection());
//! - from the orvane-server executable, configured by OrvaneS.ini
//!   (startProcess()), for what only a process shows: kills and signals.
//! Its registry (registry()) names the installation and the test classes
//! "Test.Echo" and "Test.Local" of the transport tests.
class TestServer
{
public:
    explicit TestServer(Engine engine = Engine::SQLite);
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    //! Whether this engine can run here; why not in `reason`.
    static bool available(Engine engine, QString *reason);

    Engine engine() const { return m_engine; }
    //! What modules created from now on run with; set time-outs and hooks here.
    zami::server::ServerConfig &config() { return m_config; }
    //! The demo company's database.
    QString database() const;
    ScopedRegistry &registry() { return m_registry; }

    //! A module of this server's class (Vemi11S.Class1, PellorS.Class1) in this process.
    std::shared_ptr<plat::AutomationObject> module(const QString &className);
    //! The connections of one session to the database, as a module holds them.
    std::unique_ptr<zami::server::DatabaseSession> openDatabase();
    //! A client session on a module in this process, logged in as `user`
    //! to ZAMI04 of company DEMO (a failed login fails the test); an empty
    //! user leaves it not logged in.
    std::unique_ptr<VemiClient> session(const QString &user = QStringLiteral("DS"));
    //! A session ticket of `user` for company DEMO on the database, issued
    //! once per user straight into the ticket table (the password check
    //! has tests of its own).
    QByteArray ticket(const QString &user = QStringLiteral("DS"));

    //! Starts the listener once (on a free port; `options.port` is ignored)
    //! and answers its port.
    quint16 listen(orvane::ServerOptions options = {});
    quint16 port() const;
    orvane::OrvaneServer &listener();
    //! What the listener logged, one line each.
    QStringList log() const;
    //! A connection to the listener for `serverName`, not yet open; listens first.
    std::unique_ptr<plat::TSocketConnection> connection(const QString &serverName
                                                        = QStringLiteral("Test.Echo"));
    //! As session(), over TCP to the listener, presenting ticket(user); listens first.
    std::unique_ptr<VemiClient> remoteSession(const QString &user = QStringLiteral("DS"));
    //! As remoteSession(), to the orvane-server process.
    std::unique_ptr<VemiClient> processSession(const QString &user = QStringLiteral("DS"));

    //! Starts (or restarts) the orvane-server executable with `extra`
    //! arguments; answers its port, 0 when it did not start.
    quint16 startProcess(const QStringList &extra = {});
    //! Runs the orvane-server executable, configured as startProcess()
    //! configures it, with `arguments` and `input` on its standard input to
    //! its end: its exit code (-1 when it crashed or hung), its output in `output`.
    int runProcess(const QStringList &arguments, const QByteArray &input = {},
                   QString *output = nullptr);
    quint16 processPort() const { return m_processPort; }
    QProcess &process();
    //! Waits until the process has logged `text`; false when not within 30 s.
    bool waitForProcessLog(const QString &text);
    //! What the process has logged so far on its standard error, one line each.
    QStringList processLog();

private:
    struct Listener;
    //! Writes OrvaneS.ini for the process; its environment.
    QProcessEnvironment processEnvironment();

    Engine m_engine;
    TempDir m_dir;
    ScopedRegistry m_registry;
    zami::server::ServerConfig m_config;
    std::unique_ptr<Listener> m_listener;
    std::unique_ptr<QProcess> m_process;
    quint16 m_processPort = 0;
    QString m_processLog;
    QMutex m_ticketsMutex;
    QHash<QString, QByteArray> m_tickets;
};

//! One client session of Vemi11S.Class1: on a module in this process, or
//! over TCP, where the connection opens at the first call.
class VemiClient
{
public:
    VemiClient(QString database, std::shared_ptr<plat::AutomationObject> module);
    //! Over TCP, presenting `ticket` in the greeting.
    VemiClient(QString database, quint16 port, const QByteArray &ticket = {});

    plat::OleVariant call(const char *name, QList<plat::OleVariant> args = {});
    //! Connect with [program, user, company, database, "True", "False"].
    int connect(const QString &program, const QString &user, const QString &company,
                const QString &database);
    //! Logs in to ZAMI04 of company DEMO on the client's database.
    int login(const QString &user = QStringLiteral("DS"));
    //! Logon with [user, DEMO, the database, password]: its code; the ticket
    //! (or the refusal's text) in `answer`.
    int logon(const QString &user, const QString &password, QString *answer = nullptr);
    //! A command of the gateway, in the context of company DEMO and the database.
    plat::OleVariant counter(const char *command, const plat::OleVariant &params);
    void request(const QString &where, const QString &order = {}, const char *provider = "pvdMain");
    plat::WirePacket fetch(int count, int *recsOut = nullptr, const char *provider = "pvdMain");
    plat::ReconcileErrors apply(const plat::Delta &delta, int maxErrors, int *errors);
    //! The one CUSMA record of that code; empty when there is none.
    plat::PacketRow record(const QString &code, plat::WirePacket *packet = nullptr);

    //! The connection; also the remote server of client datasets.
    plat::TSocketConnection &connection() { return m_connection; }
    const QString &database() const { return m_database; }

private:
    QString m_database;
    plat::TSocketConnection m_connection;
};

//! A delta that sets `field` of the fetched rows to the values given.
plat::Delta changeDelta(const plat::WirePacket &p, const QList<int> &rows, const QString &field,
                        const QList<plat::OleVariant> &values);

} // namespace zt

//! Skips a test of an engine that cannot run here, saying why.
#define ZT_REQUIRE_ENGINE(engine)                                                                  \
    do {                                                                                           \
        QString reason_;                                                                           \
        if (!zt::TestServer::available(engine, &reason_))                                          \
            GTEST_SKIP() << reason_.toStdString();                                                 \
    } while (false)

namespace zt {

//! A test over a fresh company database of the parameter's engine, opened
//! directly without a module: `server` and its `session`.
class CompanyDatabaseTest : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<TestServer>(GetParam());
        session = server->openDatabase();
        ASSERT_TRUE(session);
    }
    void TearDown() override { session.reset(); }

    std::unique_ptr<TestServer> server;
    std::unique_ptr<zami::server::DatabaseSession> session;
};

} // namespace zt
