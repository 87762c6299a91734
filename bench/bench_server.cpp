// The server modules over a large CUSMA on SQLite. Opening pvdMain without a
// condition and taking the first packet of 20 records, on 1,000,000 rows
// against 1,000 rows; fetching all 1,000,000 rows in packets from
// orvane-server over loopback TCP against stepping the same SELECT through
// the SQLite C API in this process; and a SimpleSQL answer far beyond the
// row cap, refused. bench/run prints the ratios and the memory.
#include "platform/data/wirepacket.h"
#include "platform/remote/socketconnection.h"
#include "schema.h"
#include "session.h"
#include "vemimodule.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <sqlite3.h>

namespace {

using plat::OleVariant;
using namespace zami::server;

// Size of the first packet BM_OpenFirstPacket asks for and expects back in full.
constexpr int PacketRows = 20;
// Packet size of the whole-table fetches: the cursor's packets and, as its argument, the TCP
// benchmark's.
constexpr int BulkPacketRows = 2000;

// A company database whose CUSMA holds the demo categories and `rows`
// generated ones, built once per size for the whole run.
class Company
{
public:
    // The recursive CTE counts i from 0 to rows - 1, adding exactly `rows` records to the demo
    // ones: 1,000 gives MA001 "000000" to "000999". Every seventh row carries a modifier and
    // modification time, every third a UDF01, and UDF51 cycles through 0, 0.5, 1 and 1.5.
    explicit Company(int rows)
    {
        config.engine = ServerConfig::Engine::SQLite;
        config.dataDir = dir.path();
        config.statementTimeoutMs = 0;
        auto session = DatabaseSession::open(config, config.demo.database);
        Database &db = session->writer();
        // One statement in one transaction: a million rows in seconds.
        inTransaction(db, [&] {
            db.execute(
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                    "INSERT INTO CUSMA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, MODIFIER, "
                    "MODI_DATE, FLAG, MA001, MA002, UDF01, UDF02, UDF51, UDF52) "
                    "SELECT 'DEMO', 'DS', 'ADMIN', '20240102093000000', "
                    "CASE WHEN i % 7 = 0 THEN 'LIN' END, CASE WHEN i % 7 = 0 THEN "
                    "'20240315 14:05:00' END, i % 1000, printf('%06d', i), '客户类别' || i, "
                    "CASE WHEN i % 3 = 0 THEN '重点管控' END, '华东区', (i % 4) * 0.5, i * 1.25 "
                    "FROM n"),
                { rows - 1 });
        });
    }
    // The company database file in the temporary folder, which BM_SqliteStepAll opens read-only
    // through SQLite directly.
    QString path() const
    {
        return dir.filePath(config.demo.database.toUpper() + QStringLiteral(".sqlite"));
    }

    QTemporaryDir dir;
    ServerConfig config;
};

// Keeps one Company per row count, built on first request and kept until exit, so benchmarks
// asking for the same count share one database. The map's default-inserted null marks a size not
// built yet.
Company &company(int rows)
{
    static std::map<int, std::unique_ptr<Company>> companies;
    auto &c = companies[rows];
    if (!c)
        c = std::make_unique<Company>(rows);
    return *c;
}

// The login is a one-element list wrapping an array of six values.
QList<OleVariant> loginArgs(const QString &database)
{
    return { OleVariant::arrayOf({ "ZAMI04", "DS", "DEMO", database, "True", "False" }) };
}

// AS_GetRecords writes the number of records it returned through the by-reference recsOut, which
// is copied to *recs, so recs must point to an int.
OleVariant getRecords(plat::AutomationObject &module, int count, int *recs)
{
    OleVariant recsOut, params, owner;
    QList<OleVariant> args { "pvdMain",
                             count,
                             OleVariant::byRef(recsOut),
                             0,
                             "",
                             OleVariant::byRef(params),
                             OleVariant::byRef(owner) };
    OleVariant packet = module.invoke(QStringLiteral("AS_GetRecords"), args);
    *recs = recsOut.toInt();
    return packet;
}

// The module a session of orvane-server runs, called in this process.
void BM_OpenFirstPacket(benchmark::State &state)
{
    // The module is built and logged in once. Each iteration sends the data request for pvdMain
    // with an empty pair of strings and takes one packet, skipping the run if fewer than 20
    // records come back or the packet claims the end.
    const Company &c = company(int(state.range(0)));
    VemiModule module(c.config);
    QList<OleVariant> login = loginArgs(c.config.demo.database);
    if (module.invoke(QStringLiteral("Connect"), login).toInt() != 0) {
        state.SkipWithError("login failed");
        return;
    }
    for (auto _ : state) {
        QList<OleVariant> request { "pvdMain", OleVariant::arrayOf({ "", "" }) };
        module.invoke(QStringLiteral("AS_DataRequest"), request);
        int recs = 0;
        const plat::WirePacket packet
            = plat::WirePacket::fromVariant(getRecords(module, PacketRows, &recs));
        if (recs != PacketRows || packet.rows.size() != PacketRows || packet.eof)
            state.SkipWithError("unexpected first packet");
        benchmark::DoNotOptimize(packet.rows.data());
    }
}

// orvane-server on the 1,000,000-row company, reached over loopback.
class Server
{
public:
    // Built once through server(), after the million-row company. Port 0 lets the server pick a
    // port, and the number after the last space of its first output line is taken as that port. If
    // the server does not start or print within ten seconds each, or the number does not parse,
    // the port stays 0, which BM_FetchAllOverTcp reports as a failed start.
    Server()
        : m_company(company(1'000'000))
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The registry variable names a file in the company folder that nothing here writes. The
        // module path is removed so the child does not inherit one from this process's
        // environment.
        env.insert(QStringLiteral("ORVANE_REGISTRY"), m_company.dir.filePath("no-registry.ini"));
        env.insert(QStringLiteral("ORVANE_DB_ENGINE"), QStringLiteral("sqlite"));
        env.insert(QStringLiteral("ORVANE_DATA_DIR"), m_company.dir.path());
        env.remove(QStringLiteral("ORVANE_MODULE_PATH"));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(ORVANE_SERVER_PATH));
        m_process.setArguments({ QStringLiteral("--port"), QStringLiteral("0") });
        // Standard error goes straight to this process's, leaving standard output for the port
        // line.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000)) {
            const QByteArray line = m_process.readLine().trimmed();
            m_port = quint16(line.mid(line.lastIndexOf(' ') + 1).toUInt());
        }
    }
    // Asks the server to stop, then kills it after ten seconds; as a static object it is destroyed
    // at exit.
    ~Server()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    quint16 port() const { return m_port; }
    const Company &data() const { return m_company; }

private:
    // The Company lives in company()'s static map, which is constructed inside this constructor.
    // It is therefore destroyed after the Server, which keeps the reference valid in the
    // destructor.
    const Company &m_company;
    QProcess m_process;
    quint16 m_port = 0;
};

Server &server()
{
    static Server s;
    return s;
}

// Before the loop the benchmark sends Logon with the demo password, then Connect, both over the
// socket, with a call timeout of 600,000 ms, ten minutes.
void BM_FetchAllOverTcp(benchmark::State &state)
{
    Server &s = server();
    if (s.port() == 0) {
        state.SkipWithError("orvane-server did not start");
        return;
    }
    plat::TSocketConnection connection;
    connection.SetAddress(QStringLiteral("127.0.0.1"));
    connection.SetPort(s.port());
    connection.SetServerName(QStringLiteral("Vemi11S.Class1"));
    connection.SetCallTimeout(600000);
    const auto app = connection.AppServer().toObject();
    // The connection proves its user by logging on, as a host does.
    OleVariant ticket;
    QList<OleVariant> logon { OleVariant::arrayOf({ QStringLiteral("DS"), QStringLiteral("DEMO"),
                                                    s.data().config.demo.database,
                                                    QString::fromLatin1(DemoPassword) }),
                              OleVariant::byRef(ticket) };
    QList<OleVariant> login = loginArgs(s.data().config.demo.database);
    // Connect runs only when Logon returned 0.
    if (app->invoke(QStringLiteral("Logon"), logon).toInt() != 0
        || app->invoke(QStringLiteral("Connect"), login).toInt() != 0) {
        state.SkipWithError("login failed");
        return;
    }
    const int packetRows = int(state.range(0));
    qint64 rows = 0;
    // Each iteration sends the data request again and fetches packets until one is flagged as the
    // end; rows keeps the last iteration's total.
    for (auto _ : state) {
        QList<OleVariant> request { "pvdMain", OleVariant::arrayOf({ "", "" }) };
        app->invoke(QStringLiteral("AS_DataRequest"), request);
        rows = 0;
        bool more = true;
        while (more) {
            int recs = 0;
            const plat::WirePacket packet
                = plat::WirePacket::fromVariant(getRecords(*app, packetRows, &recs));
            rows += packet.rows.size();
            more = !packet.eof;
        }
    }
    state.counters["rows"] = double(rows);
    // kIsIterationInvariantRate multiplies the one-pass count by the iterations and divides by the
    // time, giving rows per second across all passes.
    state.counters["rows_per_second"]
        = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// The rows the server reads for those packets, without sending them: its
// share of the fetch, for finding where time goes.
void BM_CursorFetchAll(benchmark::State &state)
{
    // The statement lists every CUSMA column from the schema and orders by its key, the same text
    // BM_SqliteStepAll prepares. A cursor is opened per iteration and drained 2,000 rows at a time
    // until fetch reports no more. Clearing the packet first makes each fetch count only its own
    // rows, so a million rows take about 500 fetches.
    const Company &c = company(1'000'000);
    const TableDef &cusma = *findTable(QStringLiteral("CUSMA"));
    const QString sql = QStringLiteral("SELECT %1 FROM CUSMA ORDER BY %2")
                            .arg(cusma.columnNames().join(u','), cusma.keyColumns().join(u','));
    auto session = DatabaseSession::open(c.config, c.config.demo.database);
    qint64 rows = 0;
    for (auto _ : state) {
        auto cursor = session->cursorDatabase(QStringLiteral("pvdMain")).openCursor(sql, {});
        rows = 0;
        QList<Row> packet;
        bool more = true;
        while (more) {
            packet.clear();
            more = cursor->fetch(BulkPacketRows, packet);
            rows += packet.size();
        }
    }
    state.counters["rows"] = double(rows);
    state.counters["rows_per_second"]
        = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// The provider's own statement, every column of every row read.
void BM_SqliteStepAll(benchmark::State &state)
{
    const Company &c = company(1'000'000);
    const TableDef &cusma = *findTable(QStringLiteral("CUSMA"));
    const QByteArray sql = QStringLiteral("SELECT %1 FROM CUSMA ORDER BY %2")
                               .arg(cusma.columnNames().join(u','), cusma.keyColumns().join(u','))
                               .toUtf8();
    // On failure the handle is still closed, as SQLite may allocate one even when opening fails.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(c.path().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK) {
        state.SkipWithError("cannot open the database");
        sqlite3_close(db);
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        // The statement is prepared anew each iteration, so each pass steps it from its start.
        sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
        rows = 0;
        quint64 sum = 0;
        const int columns = sqlite3_column_count(st);
        // Every column of every row is read by its type, and the sum, fed to DoNotOptimize, keeps
        // the reads from being dropped. Text adds its byte length plus its first byte.
        while (sqlite3_step(st) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(st, i)) {
                case SQLITE_INTEGER:
                    sum += quint64(sqlite3_column_int64(st, i));
                    break;
                case SQLITE_FLOAT:
                    sum += quint64(sqlite3_column_double(st, i));
                    break;
                case SQLITE_TEXT:
                    sum += quint64(sqlite3_column_bytes(st, i))
                        + quint8(*sqlite3_column_text(st, i));
                    break;
                default:
                    break;
                }
            }
        }
        sqlite3_finalize(st);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
    state.counters["rows"] = double(rows);
    state.counters["rows_per_second"]
        = benchmark::Counter(double(rows), benchmark::Counter::kIsIterationInvariantRate);
}

// Resident memory now and at its peak since the peak was last reset, in bytes.
std::pair<qint64, qint64> residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    qint64 now = 0, peak = 0;
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            const qint64 kb = line.simplified().split(' ').value(1).toLongLong();
            if (line.startsWith("VmRSS:"))
                now = kb * 1024;
            else if (line.startsWith("VmHWM:"))
                peak = kb * 1024;
        }
    }
    return { now, peak };
}

// On Linux, writing 5 to clear_refs resets the peak resident size to the current one. If the file
// cannot be opened, the peak keeps its earlier high.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// SimpleSQL of three 1,012-row CUSMA joined (a billion rows), refused at the
// row cap: in the time and memory of the rows up to the cap, not of the join.
void BM_SimpleSqlBeyondTheRowCap(benchmark::State &state)
{
    // Logged in once on the 1,000-row company. Each iteration notes resident memory, resets the
    // peak and asks GETCOUNTER for the three-way join. An answer that returns normally skips the
    // run; a plat::Exception is the expected refusal.
    const Company &c = company(1'000);
    VemiModule module(c.config);
    QList<OleVariant> login = loginArgs(c.config.demo.database);
    if (module.invoke(QStringLiteral("Connect"), login).toInt() != 0) {
        state.SkipWithError("login failed");
        return;
    }
    qint64 growth = 0;
    for (auto _ : state) {
        const qint64 before = residentMemory().first;
        resetPeakMemory();
        QList<OleVariant> args {
            "SimpleSQL",
            OleVariant::arrayOf(
                { "SELECT a.MA001, b.MA002, c.MA002 FROM CUSMA a, CUSMA b, CUSMA c", "" }),
            OleVariant::arrayOf({ "DEMO", c.config.demo.database })
        };
        try {
            module.invoke(QStringLiteral("GETCOUNTER"), args);
            state.SkipWithError("the answer was not refused");
        } catch (const plat::Exception &) { }
        // The peak since the reset less the memory before the call, taking the largest over
        // iterations.
        growth = qMax(growth, residentMemory().second - before);
    }
    state.counters["peak_growth_mb"] = double(growth) / (1024 * 1024);
}

} // namespace

BENCHMARK(BM_OpenFirstPacket)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
// Wall time: the server's share of the work runs in another process.
BENCHMARK(BM_SimpleSqlBeyondTheRowCap)->Unit(benchmark::kMillisecond)->Iterations(3);
// Real time for the fetches, with three passes each.
BENCHMARK(BM_SqliteStepAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CursorFetchAll)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
// The TCP fetch uses BulkPacketRows as its packet size, matching the cursor benchmark; it is the
// only benchmark that starts orvane-server.
BENCHMARK(BM_FetchAllOverTcp)
    ->Arg(BulkPacketRows)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Unrecognized flags end the run with 1 before any company database is built.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
