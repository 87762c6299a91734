// orvane-server under load: sessions fetching, querying and incrementing
// shared counter records at once, and a server killed in the middle of it.
// Every increment is one apply that sets a counter (UDF51) to the value the
// session fetched plus one, so a lost update shows as a counter below the
// increments the server confirmed; FLAG moves with every apply, so
// FLAG == counter mod 1000 holds for every record a reader can see.
// 8 sessions for 5 s by default; ZAMI_RELIABILITY_SESSIONS and
// ZAMI_RELIABILITY_SECONDS set a longer run (bench/run --long).
#include "database.h"
#include "testserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <sqlite3.h>
#include <thread>

using plat::OleVariant;
using zt::VemiClient;

namespace {

constexpr int Counters = 4;

QString counterCode(int i)
{
    return QStringLiteral("R%1").arg(i + 1, 2, 10, QChar(u'0'));
}

int setting(const char *name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

//! What one session knows of its own work.
struct Tally
{
    //! Increments whose apply the server confirmed, per counter.
    int applied[Counters] = {};
    //! Increments sent whose answer never came (the server died meanwhile).
    int unknown[Counters] = {};
    int conflicts = 0;
    int reads = 0;
    //! Anything but a reconcile conflict, while the server was meant to run.
    QStringList errors;
};

//! Counter values and flags as a client reads them.
struct CounterRow
{
    int value = -1;
    int flag = -1;
};

// Sessions on their own threads, each with its own connection, choosing
// operations from a fixed seed until told to stop.
class Load
{
public:
    Load(quint16 port, QString database, QByteArray ticket, int sessions)
        : m_port(port)
        , m_database(std::move(database))
        , m_ticket(std::move(ticket))
        , m_tallies(sessions)
    {
        for (int i = 0; i < sessions; ++i)
            m_threads.emplace_back([this, i] { session(i, m_tallies[i]); });
    }
    ~Load() { finish(); }

    //! Stops the sessions and waits for them.
    const QList<Tally> &finish()
    {
        stop = true;
        for (std::thread &t : m_threads) {
            if (t.joinable())
                t.join();
        }
        return m_tallies;
    }

    //! Set before the server is killed: failures from then on are expected.
    std::atomic<bool> serverGone { false };
    std::atomic<bool> stop { false };
    std::atomic<int> confirmed { 0 };

private:
    void session(int index, Tally &t)
    {
        std::mt19937 rng(quint32(index) + 1);
        int pending = -1;
        try {
            VemiClient c(m_database, m_port, m_ticket);
            if (c.login() != 0)
                throw plat::Exception(QStringLiteral("login refused"));
            double lastSum = 0;
            while (!stop) {
                const unsigned op = rng() % 10;
                if (op < 2)
                    readCounters(c, t);
                else if (op < 4)
                    lastSum = querySum(c, t, lastSum);
                else
                    increment(c, t, int(rng() % Counters), pending);
            }
        } catch (const std::exception &e) {
            if (pending >= 0)
                ++t.unknown[pending];
            if (!serverGone)
                t.errors << QString::fromUtf8(e.what());
        }
    }

    // Scrolls the counters in packets of three: all of them, in order, each
    // one consistent.
    void readCounters(VemiClient &c, Tally &t)
    {
        c.request(QStringLiteral("MA001 LIKE 'R%'"), QStringLiteral("MA001"));
        QStringList codes;
        bool more = true;
        while (more) {
            const plat::WirePacket p = c.fetch(3);
            for (const plat::PacketRow &r : p.rows) {
                codes << r[p.fieldIndex("MA001")].toString();
                const int value = int(r[p.fieldIndex("UDF51")].toDouble());
                if (r[p.fieldIndex("FLAG")].toInt() != value % 1000)
                    t.errors << QStringLiteral("%1 read with counter %2 and flag %3")
                                    .arg(codes.last())
                                    .arg(value)
                                    .arg(r[p.fieldIndex("FLAG")].toInt());
            }
            more = !p.eof;
        }
        QStringList expected;
        for (int i = 0; i < Counters; ++i)
            expected << counterCode(i);
        if (codes != expected)
            t.errors << QStringLiteral("the counters read as ") + codes.join(u',');
        ++t.reads;
    }

    // The sum of all counters never goes back, and holds this session's own
    // confirmed increments.
    double querySum(VemiClient &c, Tally &t, double lastSum)
    {
        const OleVariant rows = c.counter(
            "SimpleSQL",
            OleVariant::arrayOf({ "SELECT SUM(UDF51) AS TOTAL FROM CUSMA WHERE MA001 LIKE 'R%'",
                                  "TOTAL", m_database }));
        const double sum = rows.element(0).toList().value(0).toDouble();
        int own = 0;
        for (int n : t.applied)
            own += n;
        if (sum < lastSum || sum < own)
            t.errors << QStringLiteral("the sum of the counters read %1 after %2, with %3 own "
                                       "increments")
                            .arg(sum)
                            .arg(lastSum)
                            .arg(own);
        ++t.reads;
        return sum;
    }

    // Fetches the counter and applies it plus one; a conflict fetches again.
    void increment(VemiClient &c, Tally &t, int counter, int &pending)
    {
        while (!stop) {
            plat::WirePacket p;
            const plat::PacketRow row = c.record(counterCode(counter), &p);
            if (row.isEmpty()) {
                t.errors << counterCode(counter) + QStringLiteral(" is missing");
                return;
            }
            const int value = int(row[p.fieldIndex("UDF51")].toDouble());
            int errors = -1;
            pending = counter;
            const plat::ReconcileErrors refused
                = c.apply(zt::changeDelta(p, { 0 }, "UDF51", { double(value + 1) }), 0, &errors);
            pending = -1;
            if (errors == 0 && refused.entries.isEmpty()) {
                ++t.applied[counter];
                ++confirmed;
                return;
            }
            if (errors == 1 && refused.entries.size() == 1
                && refused.entries[0].code == plat::ReconcileCode::Changed) {
                ++t.conflicts;
                continue;
            }
            t.errors << QStringLiteral("apply refused (%1): %2")
                            .arg(errors)
                            .arg(refused.entries.value(0).message);
            return;
        }
    }

    quint16 m_port;
    QString m_database;
    QByteArray m_ticket;
    QList<Tally> m_tallies;
    std::vector<std::thread> m_threads;
};

class ServerLoadTest : public ::testing::TestWithParam<zt::Engine>
{
protected:
    void SetUp() override
    {
        ZT_REQUIRE_ENGINE(GetParam());
        server = std::make_unique<zt::TestServer>(GetParam());
        ASSERT_NE(server->startProcess(), 0);
        VemiClient c(database(), server->processPort(), server->ticket());
        ASSERT_EQ(c.login(), 0);
        QList<OleVariant> statements;
        for (int i = 0; i < Counters; ++i)
            statements << QStringLiteral("INSERT INTO CUSMA (COMPANY, MA001, MA002, FLAG, UDF51) "
                                         "VALUES ('DEMO', '%1', '计数器%2', 0, 0)")
                              .arg(counterCode(i))
                              .arg(i + 1);
        ASSERT_EQ(c.counter("TransactionSQL",
                            OleVariant::arrayOf({ OleVariant::fromList(statements), "" }))
                      .toInt(),
                  Counters);
    }
    QString database() const { return server->database(); }

    QList<CounterRow> readCounters()
    {
        VemiClient c(database(), server->processPort(), server->ticket());
        EXPECT_EQ(c.login(), 0);
        QList<CounterRow> rows;
        for (int i = 0; i < Counters; ++i) {
            plat::WirePacket p;
            const plat::PacketRow r = c.record(counterCode(i), &p);
            EXPECT_FALSE(r.isEmpty()) << counterCode(i).toStdString();
            if (r.isEmpty())
                return {};
            rows.append(
                { int(r[p.fieldIndex("UDF51")].toDouble()), r[p.fieldIndex("FLAG")].toInt() });
        }
        return rows;
    }

    void expectSqliteIntact()
    {
        sqlite3 *db = nullptr;
        const QString path = QDir(server->config().dataDir)
                                 .filePath(database().toUpper() + QStringLiteral(".sqlite"));
        ASSERT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        // The restarted server's sessions may hold the database for a moment.
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
        QStringList report;
        while (sqlite3_step(st) == SQLITE_ROW)
            report << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        EXPECT_EQ(report, QStringList { QStringLiteral("ok") });
    }

    // The killed server's connections must not linger holding a transaction
    // (and the row locks of an apply) that would block the restarted one.
    void expectNoTransactionLeftOpen()
    {
        auto db = zami::server::Database::openPostgres(
            server->config().connInfo + QStringLiteral(" dbname=") + database().toLower(), true);
        const QString sql = QStringLiteral(
            "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND "
            "pid <> pg_backend_pid() AND xact_start IS NOT NULL");
        QDeadlineTimer deadline(10000);
        qint64 open = 0;
        do {
            open = db->query(sql).value(0).value(0).toInt64();
            if (open == 0)
                break;
            QThread::msleep(50);
        } while (!deadline.hasExpired());
        EXPECT_EQ(open, 0);
    }

    static void expectNoErrors(const QList<Tally> &tallies)
    {
        for (int s = 0; s < tallies.size(); ++s)
            EXPECT_TRUE(tallies[s].errors.isEmpty())
                << "session " << s << ": " << tallies[s].errors.join(u'\n').toStdString();
    }

    std::unique_ptr<zt::TestServer> server;
};

TEST_P(ServerLoadTest, ConcurrentSessionsLoseNoUpdate)
{
    const int sessions = setting("ZAMI_RELIABILITY_SESSIONS", 8);
    const int seconds = setting("ZAMI_RELIABILITY_SECONDS", 5);
    Load load(server->processPort(), database(), server->ticket(), sessions);
    QThread::sleep(seconds);
    const QList<Tally> tallies = load.finish();
    expectNoErrors(tallies);

    int applied[Counters] = {};
    int conflicts = 0, reads = 0;
    for (int s = 0; s < tallies.size(); ++s) {
        EXPECT_GT(tallies[s].reads, 0) << "session " << s;
        for (int i = 0; i < Counters; ++i)
            applied[i] += tallies[s].applied[i];
        conflicts += tallies[s].conflicts;
        reads += tallies[s].reads;
    }
    const QList<CounterRow> rows = readCounters();
    ASSERT_EQ(rows.size(), Counters);
    int total = 0;
    for (int i = 0; i < Counters; ++i) {
        EXPECT_EQ(rows[i].value, applied[i]) << counterCode(i).toStdString();
        EXPECT_EQ(rows[i].flag, applied[i] % 1000) << counterCode(i).toStdString();
        total += applied[i];
    }
    EXPECT_GE(total, sessions);
    std::printf("%d sessions, %d s: %d increments, %d conflicts retried, %d reads\n", sessions,
                seconds, total, conflicts, reads);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerLoadTest, zt::bothEngines(), zt::EngineName());

using ServerCrashTest = ServerLoadTest;

// SIGKILL while sessions apply. Commits survive the process (SQLite in WAL
// mode loses the last ones only to the machine's crash; PostgreSQL rolls
// back what the dead server's connections had open), so each counter ends
// between the increments its clients saw confirmed and those plus the
// increments in flight at the kill, whose answer never came.
TEST_P(ServerCrashTest, ServerKilledDuringLoadRestartsOnAConsistentDatabase)
{
    Load load(server->processPort(), database(), server->ticket(), 6);
    QDeadlineTimer deadline(30000);
    while (load.confirmed < 400 && !deadline.hasExpired())
        QThread::msleep(20);
    load.serverGone = true;
    QProcess &process = server->process();
    process.kill();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    const QList<Tally> tallies = load.finish();
    expectNoErrors(tallies);

    ASSERT_NE(server->startProcess(), 0);
    const QList<CounterRow> rows = readCounters();
    ASSERT_EQ(rows.size(), Counters);
    int inFlight = 0;
    for (int i = 0; i < Counters; ++i) {
        int applied = 0, unknown = 0;
        for (const Tally &t : tallies) {
            applied += t.applied[i];
            unknown += t.unknown[i];
        }
        inFlight += unknown;
        EXPECT_GE(rows[i].value, applied) << counterCode(i).toStdString();
        EXPECT_LE(rows[i].value, applied + unknown) << counterCode(i).toStdString();
        EXPECT_EQ(rows[i].flag, rows[i].value % 1000) << counterCode(i).toStdString();
    }
    std::printf("killed after %d confirmed increments, %d in flight\n", int(load.confirmed),
                inFlight);

    if (GetParam() == zt::Engine::SQLite)
        expectSqliteIntact();
    else
        expectNoTransactionLeftOpen();

    // The restarted server takes changes again.
    VemiClient c(database(), server->processPort(), server->ticket());
    ASSERT_EQ(c.login(), 0);
    plat::WirePacket p;
    c.record(counterCode(0), &p);
    ASSERT_EQ(p.rows.size(), 1);
    int errors = -1;
    c.apply(zt::changeDelta(p, { 0 }, "UDF51", { double(rows[0].value + 1) }), 0, &errors);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(readCounters().value(0).value, rows[0].value + 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerCrashTest, zt::bothEngines(), zt::EngineName());

} // namespace
