/*
 * Gives each test its own company database (a SQLite folder, or a PostgreSQL database named
 * uniquely and dropped in the destructor) and three routes to the server modules. The first route
 * is in-process modules built from the shared config. The second is a TCP listener run on a
 * background thread. The third is a separately started orvane-server executable, configured
 * through a written ini file and environment. While any TestServer lives, class factories for both
 * module classes send in-process creation to the most recently constructed server. VemiClient
 * turns method calls into invoke calls with the argument arrays the modules expect.
 */
#include "testserver.h"

#include "database.h"
#include "pellormodule.h"
#include "session.h"
#include "tickets.h"
#include "vemimodule.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>

namespace zt {

namespace {

const QString Company = QStringLiteral("DEMO");
const QString Program = QStringLiteral("ZAMI04");
const QString MainModule = QStringLiteral("Vemi11S.Class1");
const QString LookupModule = QStringLiteral("PellorS.Class1");

// Atomic so that servers constructed concurrently in one process still get distinct database-name
// suffixes.
QAtomicInt serial;

// In-process creation of the module classes goes to the newest server alive.
QMutex liveMutex;
// Ordered by construction and guarded by liveMutex; the last entry is the server the factories
// use.
QList<TestServer *> liveServers;

// Factory registered for both class names; it answers nullptr when no server lives, otherwise the
// last server's module(), which picks the class again by name.
std::shared_ptr<plat::AutomationObject> createLiveModule(const QString &className)
{
    QMutexLocker lock(&liveMutex);
    if (liveServers.isEmpty())
        return nullptr;
    return liveServers.last()->module(className);
}

void enlist(TestServer *server)
{
    QMutexLocker lock(&liveMutex);
    // Registration happens only on the change from no servers to one, so the factories are
    // registered once per run of overlapping servers.
    if (liveServers.isEmpty()) {
        plat::registerClassFactory(MainModule, createLiveModule);
        plat::registerClassFactory(LookupModule, createLiveModule);
    }
    liveServers.append(server);
}

void discharge(TestServer *server)
{
    QMutexLocker lock(&liveMutex);
    liveServers.removeOne(server);
    // Only the removal of the last server unregisters; removeOne of a server not in the list
    // changes nothing.
    if (liveServers.isEmpty()) {
        plat::unregisterClassFactory(MainModule);
        plat::unregisterClassFactory(LookupModule);
    }
}

} // namespace

std::string engineName(Engine engine)
{
    // Every value other than SQLite is named PostgreSQL.
    return engine == Engine::SQLite ? "SQLite" : "PostgreSQL";
}

// ---------------------------------------------------------------------------

struct TestServer::Listener
{
    explicit Listener(orvane::ServerOptions options)
    {
        // Port 0 overrides whatever the caller passed, so the listener takes a free port.
        options.port = 0;
        // The callback writes under the mutex because log() reads the same list from the test
        // thread.
        options.log = [this](const QString &line) {
            QMutexLocker lock(&mutex);
            lines << line;
        };
        address = options.listenAddress;
        server = std::make_unique<orvane::OrvaneServer>(options);
        server->start();
        thread = std::thread([this] { server->run(); });
    }
    ~Listener()
    {
        // The server is stopped before its thread is joined, and both happen in the body, before
        // any member is destroyed.
        server->stop();
        thread.join();
    }

    std::unique_ptr<orvane::OrvaneServer> server;
    QString address;
    std::thread thread;
    mutable QMutex mutex;
    QStringList lines;
};

bool TestServer::available(Engine engine, QString *reason)
{
    // SQLite always runs; PostgreSQL runs only when ZAMI_PG_DSN is non-empty.
    if (engine == Engine::SQLite || !qEnvironmentVariable("ZAMI_PG_DSN").isEmpty())
        return true;
    // reason is optional and written only when the engine cannot run.
    if (reason)
        *reason = QStringLiteral("ZAMI_PG_DSN is not set, so there is no PostgreSQL server to test "
                                 "against (scripts/test starts one; locally: export "
                                 "ZAMI_PG_DSN=$(scripts/pg-start))");
    return false;
}

TestServer::TestServer(Engine engine)
    : m_engine(engine)
{
    // Both test classes map to the same TestEcho.so in the build directory.
    m_registry.setOrvane(QStringLiteral("ServerPath"), m_dir.path());
    for (const QString &testClass : { QStringLiteral("Test.Echo"), QStringLiteral("Test.Local") })
        m_registry.set(QStringLiteral("HKEY_CLASSES_ROOT"), testClass,
                       buildDir() + QStringLiteral("/tests/support/TestEcho.so"));
    m_config.statementTimeoutMs = 20000;
    if (engine == Engine::SQLite) {
        m_config.engine = zami::server::ServerConfig::Engine::SQLite;
        // The SQLite data lives under the temporary folder; the database name stays as the config
        // has it.
        m_config.dataDir = m_dir.filePath(QStringLiteral("Data"));
    } else {
        m_config.engine = zami::server::ServerConfig::Engine::PostgreSQL;
        m_config.connInfo = qEnvironmentVariable("ZAMI_PG_DSN");
        // For example pid 4321, 1712345678901 ms (mod 1000000 gives 678901) and serial 0 give
        // "zt_4321_678901_0"; the pid separates processes and the serial separates servers in one
        // millisecond.
        m_config.demo.database = QStringLiteral("zt_%1_%2_%3")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(QDateTime::currentMSecsSinceEpoch() % 1000000)
                                     .arg(serial.fetchAndAddRelaxed(1));
    }
    // Enlisted last, so the factories never see a half-configured server.
    enlist(this);
}

TestServer::~TestServer()
{
    // Discharged first, so factories stop handing out this server's modules before teardown
    // starts.
    discharge(this);
    // The listener thread is stopped and joined before the process is killed and the database
    // dropped.
    m_listener.reset();
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    // Only PostgreSQL has a database to drop here.
    if (m_engine != Engine::PostgreSQL)
        return;
    try {
        auto admin = zami::server::Database::openPostgres(m_config.connInfo, false);
        // WITH (FORCE) drops the database even while connections to it remain; the name holds only
        // letters, digits and underscores.
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database()));
    } catch (const std::exception &) {
        // Nothing was created, or the server went; the name is never used again.
    }
}

QString TestServer::database() const
{
    return m_config.demo.database;
}

std::shared_ptr<plat::AutomationObject> TestServer::module(const QString &className)
{
    // The match ignores case; each call builds a new module from m_config, and unknown names give
    // nullptr.
    if (className.compare(MainModule, Qt::CaseInsensitive) == 0)
        return std::make_shared<zami::server::VemiModule>(m_config);
    if (className.compare(LookupModule, Qt::CaseInsensitive) == 0)
        return std::make_shared<zami::server::PellorModule>(m_config);
    return nullptr;
}

std::unique_ptr<zami::server::DatabaseSession> TestServer::openDatabase()
{
    return zami::server::DatabaseSession::open(m_config, database());
}

std::unique_ptr<VemiClient> TestServer::session(const QString &user)
{
    auto client = std::make_unique<VemiClient>(database(), module(MainModule));
    if (!user.isEmpty()) {
        // EXPECT rather than ASSERT: a failed login marks the test failed but the client is still
        // returned.
        EXPECT_EQ(client->login(user), 0) << "login of " << user.toStdString();
    }
    return client;
}

QByteArray TestServer::ticket(const QString &user)
{
    QMutexLocker lock(&m_ticketsMutex);
    // operator[] inserts an empty entry, and empty means not yet issued, so a failed database open
    // leaves it empty and the next call tries again.
    QByteArray &ticket = m_tickets[user];
    if (ticket.isEmpty()) {
        const auto db = openDatabase();
        if (!db) {
            ADD_FAILURE() << "no database for a ticket";
            return {};
        }
        // The lifetime is read from the config when the ticket is issued; the cached ticket is
        // then reused whatever the config later says.
        ticket = zami::server::issueTicket(db->writer(), { user, Company, db->database(), {} },
                                           m_config.ticketLifetimeSeconds, QStringLiteral("test"));
    }
    return ticket;
}

quint16 TestServer::listen(orvane::ServerOptions options)
{
    // Only the first call's options count; later calls just answer the port.
    if (!m_listener)
        m_listener = std::make_unique<Listener>(std::move(options));
    return port();
}

quint16 TestServer::port() const
{
    // 0 until listen() has run.
    return m_listener ? m_listener->server->port() : 0;
}

orvane::OrvaneServer &TestServer::listener()
{
    listen();
    return *m_listener->server;
}

QStringList TestServer::log() const
{
    if (!m_listener)
        return {};
    // Copied under the lock because the server thread may be appending.
    QMutexLocker lock(&m_listener->mutex);
    return m_listener->lines;
}

std::unique_ptr<plat::TSocketConnection> TestServer::connection(const QString &serverName)
{
    listen();
    auto c = std::make_unique<plat::TSocketConnection>();
    c->SetAddress(m_listener->address);
    c->SetPort(port());
    c->SetServerName(serverName);
    // The connection is configured but not opened.
    c->SetConnectTimeout(5000);
    return c;
}

std::unique_ptr<VemiClient> TestServer::remoteSession(const QString &user)
{
    // The port comes from listen(), so this starts the listener if needed; an empty user presents
    // no ticket.
    auto client = std::make_unique<VemiClient>(database(), listen(),
                                               user.isEmpty() ? QByteArray() : ticket(user));
    if (!user.isEmpty()) {
        EXPECT_EQ(client->login(user), 0) << "login of " << user.toStdString();
    }
    return client;
}

std::unique_ptr<VemiClient> TestServer::processSession(const QString &user)
{
    // Uses m_processPort without starting anything: 0 until startProcess() has succeeded.
    auto client = std::make_unique<VemiClient>(database(), m_processPort,
                                               user.isEmpty() ? QByteArray() : ticket(user));
    if (!user.isEmpty()) {
        EXPECT_EQ(client->login(user), 0) << "login of " << user.toStdString();
    }
    return client;
}

QProcessEnvironment TestServer::processEnvironment()
{
    QByteArray ini
        = "[DBE Setting]\nMainDBName=" + database().toUtf8() + "\nMainCommandTimeOut=60\n";
    if (m_engine == Engine::SQLite)
        ini += "MainDBType=SQLITE\nMainServerName=" + m_config.dataDir.toUtf8() + '\n';
    else
        ini += "MainDBType=POSTGRESQL\n";
    m_dir.writeFile(QStringLiteral("OrvaneS.ini"), ini);

    // The installation's settings count, not the developer's environment;
    // PostgreSQL is reached with the test server's connection string.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so a developer's own settings cannot override the ini just written.
    for (const char *name : { "ORVANE_DB_ENGINE", "ORVANE_DATA_DIR", "ORVANE_MODULE_PATH" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("ORVANE_PG_DSN"), qEnvironmentVariable("ZAMI_PG_DSN"));
    return env;
}

quint16 TestServer::startProcess(const QStringList &extra)
{
    // A running process is killed first, waiting up to 10 s.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(processEnvironment());
    m_process->setProgram(buildDir() + QStringLiteral("/server/orvane-server"));
    m_process->setArguments(QStringList { QStringLiteral("--port"), QStringLiteral("0") } + extra);
    // Kept separate: the port is read from standard output, the log from standard error.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_processPort = 0;
    m_processLog.clear();
    m_process->start();
    // Gives 0, with m_processPort left 0, when the process does not start or prints nothing within
    // 10 s.
    if (!m_process->waitForStarted(10000) || !m_process->waitForReadyRead(10000))
        return 0;
    const QByteArray line = m_process->readLine().trimmed();
    // The port is the last space-separated word of the first line: "... 40123" gives 40123, and a
    // non-numeric tail gives 0.
    m_processPort = quint16(line.mid(line.lastIndexOf(' ') + 1).toUInt());
    return m_processPort;
}

int TestServer::runProcess(const QStringList &arguments, const QByteArray &input, QString *output)
{
    QProcess tool;
    tool.setProcessEnvironment(processEnvironment());
    // Merged, so output carries standard output and standard error together.
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(buildDir() + QStringLiteral("/server/orvane-server"), arguments);
    tool.write(input);
    tool.closeWriteChannel();
    // After 60 s the tool is killed and -1 returned.
    if (!tool.waitForFinished(60000)) {
        tool.kill();
        tool.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(tool.readAll());
    // A crash also gives -1.
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

QProcess &TestServer::process()
{
    // Created empty when none exists, so the log methods have an object to read before
    // startProcess().
    if (!m_process)
        m_process = std::make_unique<QProcess>();
    return *m_process;
}

bool TestServer::waitForProcessLog(const QString &text)
{
    QDeadlineTimer deadline(30000);
    // Polls in 100 ms slices and searches the accumulated text, so a match split across reads is
    // still found.
    while (!m_processLog.contains(text) && !deadline.hasExpired()) {
        process().waitForReadyRead(100);
        m_processLog += QString::fromUtf8(process().readAllStandardError());
    }
    return m_processLog.contains(text);
}

QStringList TestServer::processLog()
{
    m_processLog += QString::fromUtf8(process().readAllStandardError());
    // The log accumulates across calls; blank and trailing lines are dropped.
    return m_processLog.split(u'\n', Qt::SkipEmptyParts);
}

// ---------------------------------------------------------------------------

VemiClient::VemiClient(QString database, std::shared_ptr<plat::AutomationObject> module)
    : m_database(std::move(database))
{
    m_connection.SetServerName(MainModule);
    // The in-process client calls the module held in the app server variant.
    m_connection.SetAppServer(plat::OleVariant(std::move(module)));
}

VemiClient::VemiClient(QString database, quint16 port, const QByteArray &ticket)
    : m_database(std::move(database))
{
    // Over TCP, the ticket goes with the connection settings.
    m_connection.SetTicket(ticket);
    m_connection.SetAddress(QStringLiteral("127.0.0.1"));
    m_connection.SetPort(port);
    m_connection.SetServerName(MainModule);
    m_connection.SetConnectTimeout(10000);
    m_connection.SetCallTimeout(120000);
}

plat::OleVariant VemiClient::call(const char *name, QList<plat::OleVariant> args)
{
    // Every method is dispatched by name through invoke on the app server object.
    return m_connection.AppServer().toObject()->invoke(QString::fromLatin1(name), args);
}

int VemiClient::connect(const QString &program, const QString &user, const QString &company,
                        const QString &database)
{
    return call(
               "Connect",
               { plat::OleVariant::arrayOf({ program, user, company, database, "True", "False" }) })
        .toInt();
}

int VemiClient::login(const QString &user)
{
    return connect(Program, user, Company, m_database);
}

int VemiClient::logon(const QString &user, const QString &password, QString *answer)
{
    plat::OleVariant text;
    // text is passed by reference and receives the module's answer.
    const int code = call("Logon",
                          { plat::OleVariant::arrayOf({ user, Company, m_database, password }),
                            plat::OleVariant::byRef(text) })
                         .toInt();
    if (answer)
        *answer = text.toString();
    return code;
}

plat::OleVariant VemiClient::counter(const char *command, const plat::OleVariant &params)
{
    return call("GETCOUNTER",
                { command, params, plat::OleVariant::arrayOf({ Company, m_database }) });
}

void VemiClient::request(const QString &where, const QString &order, const char *provider)
{
    call("AS_DataRequest", { provider, plat::OleVariant::arrayOf({ where, order }) });
}

plat::WirePacket VemiClient::fetch(int count, int *recsOut, const char *provider)
{
    plat::OleVariant recs, params, owner;
    // recs, params and owner are by-reference slots; only recs is read back.
    const plat::OleVariant packet
        = call("AS_GetRecords",
               { provider, count, plat::OleVariant::byRef(recs), 0, "",
                 plat::OleVariant::byRef(params), plat::OleVariant::byRef(owner) });
    if (recsOut)
        *recsOut = recs.toInt();
    return plat::WirePacket::fromVariant(packet);
}

plat::ReconcileErrors VemiClient::apply(const plat::Delta &delta, int maxErrors, int *errors)
{
    // errors must not be null, unlike fetch's recsOut.
    plat::OleVariant count, owner;
    const plat::OleVariant result
        = call("AS_ApplyUpdates",
               { "pvdMain", delta.toVariant(), maxErrors, plat::OleVariant::byRef(count),
                 plat::OleVariant::byRef(owner) });
    *errors = count.toInt();
    return plat::ReconcileErrors::fromVariant(result);
}

plat::PacketRow VemiClient::record(const QString &code, plat::WirePacket *packet)
{
    // Filters on MA001, then fetches at most 5 rows.
    request(QStringLiteral("MA001 = '%1'").arg(code));
    const plat::WirePacket p = fetch(5);
    if (packet)
        *packet = p;
    // value(0) gives an empty row when nothing matched.
    return p.rows.value(0);
}

plat::Delta changeDelta(const plat::WirePacket &p, const QList<int> &rows, const QString &field,
                        const QList<plat::OleVariant> &values)
{
    plat::Delta d;
    d.fields = p.fields;
    // rows and values are parallel: rows {2, 0} with values {"A", "B"} set row 2's field to "A"
    // and row 0's to "B".
    for (int i = 0; i < rows.size(); ++i) {
        plat::DeltaChange c;
        c.kind = plat::ChangeKind::Modify;
        c.original = p.rows[rows[i]];
        // The current row starts as default values for every field, with only the named field set.
        c.current = plat::PacketRow(p.fields.size());
        c.current[p.fieldIndex(field)] = values[i];
        d.changes << c;
    }
    return d;
}

} // namespace zt
