// The program window opening through the host: CreateWindow (start-up, login
// to the in-process application server, the first packet of CUSMA) until
// the window is shown with that packet in its grid, on a CUSMA of 1,000,000
// rows against one of 10 rows. The first packet must cost the same whatever
// the table holds: bench/run prints both times and their ratio. The record
// count is the one part that grows with the table; the server's read-only
// connections outlive a session, so from the second window on it is
// counted from pages already mapped. The first window's time is printed too.
#include "hostwindow.h"
#include "session.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <chrono>

namespace {

using namespace zami::server;

// A client installation of its own: registry file, OrvaneC.ini and the
// company database in a temporary folder, the server modules in process.
class Installation
{
public:
    Installation()
    {
        write(QStringLiteral("registry.ini"),
              QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\KVR\\Orvane]\nClientPath=%1/\n"
                             "ProfileType=0\n\n"
                             "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Nls\\"
                             "CodePage]\nACP=936\n\n[HKEY_CLASSES_ROOT]\n"
                             "Vemi11S.Class1=%2\nPellorS.Class1=%2\n")
                  .arg(dir.path(), QStringLiteral(ORVANE_MODULES_PATH)));
        write(QStringLiteral("OrvaneC.ini"),
              QStringLiteral("[CodePage]\nUICodePage=936\nDBCodePage=936\n\n"
                             "[Server Information]\nComputerName=127.0.0.1\n"));
        qputenv("ORVANE_REGISTRY", dir.filePath(QStringLiteral("registry.ini")).toUtf8());
        qputenv("ORVANE_DATA_DIR", dir.filePath(QStringLiteral("Data")).toUtf8());
        config.engine = ServerConfig::Engine::SQLite;
        config.dataDir = dir.filePath(QStringLiteral("Data"));
        config.statementTimeoutMs = 0;
    }

    // CUSMA holds exactly `rows` records: the demo categories, then generated ones.
    void resize(int rows)
    {
        auto session = DatabaseSession::open(config, config.demo.database);
        Database &db = session->writer();
        inTransaction(db, [&] {
            db.execute(QStringLiteral("DELETE FROM CUSMA WHERE MA001 LIKE 'X%'"));
            db.execute(
                QStringLiteral(
                    "DELETE FROM CUSMA WHERE MA001 NOT IN (SELECT MA001 FROM CUSMA ORDER BY MA001 "
                    "LIMIT ?)"),
                { rows });
            const int have = db.query(QStringLiteral("SELECT COUNT(*) FROM CUSMA"))[0][0].toInt();
            if (rows > have)
                db.execute(
                    QStringLiteral(
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                        "?) INSERT INTO CUSMA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, FLAG, "
                        "MA001, MA002) SELECT 'DEMO', 'DS', 'ADMIN', '20240102', 1, "
                        "printf('X%05X', i), '类别' || i FROM n"),
                    { rows - have });
        });
    }

    QTemporaryDir dir;
    ServerConfig config;

private:
    void write(const QString &name, const QString &text)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(text.toUtf8());
    }
};

Installation &installation()
{
    static Installation i;
    return i;
}

// The program's window among the top-level widgets: the visible one with a grid.
QTableView *shownGrid(const halden::THostWindow &host)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w != &host && w->isVisible()) {
            if (auto *grid = w->findChild<QTableView *>())
                return grid;
        }
    }
    return nullptr;
}

void BM_OpenWindow(benchmark::State &state)
{
    Installation &inst = installation();
    inst.resize(int(state.range(0)));
    auto context = std::make_shared<halden::THostContext>();
    halden::THostWindow host(context);
    QString failure;
    host.ReportError = [&failure](const QString &text) { failure = text; };
    if (!host.Login({ QStringLiteral("DS"), QStringLiteral("DEMO"), QStringLiteral("DEMO") },
                    QStringLiteral("demo"))) {
        state.SkipWithError(("login failed: " + failure).toStdString().c_str());
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!host.OpenProgram(QStringLiteral(PLUGIN_PATH))) {
            state.SkipWithError(("the window did not open: " + failure).toStdString().c_str());
            return;
        }
        host.ApplyRightsAndMode();
        host.ShowProgram(true);
        QCoreApplication::processEvents();
        const QTableView *grid = shownGrid(host);
        rows = grid ? grid->model()->rowCount() : 0;
        const auto end = std::chrono::steady_clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(seconds);
        if (!state.counters.contains("first_open_ms"))
            state.counters["first_open_ms"] = seconds * 1000;
        if (rows == 0) {
            state.SkipWithError("the window showed no records");
            return;
        }
        host.FreeProgram();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // What the table's own count costs: the part of the difference no client can avoid.
    {
        auto session = DatabaseSession::open(inst.config, inst.config.demo.database);
        const auto start = std::chrono::steady_clock::now();
        session->writer().query(QStringLiteral("SELECT COUNT(*) FROM CUSMA"));
        state.counters["count_ms"]
            = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                  .count();
    }
    state.counters["first_packet_rows"] = rows;
    state.counters["table_rows"] = double(state.range(0));
}

} // namespace

BENCHMARK(BM_OpenWindow)
    ->Arg(10)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20)
    ->UseManualTime();

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    installation();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
