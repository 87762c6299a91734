// The browse/edit data module scrolling 10,000 rows packet by packet through
// the in-process application server, on a CUSMA of 1,000,000 rows against
// one of 10,000 rows. What the client holds must grow with the rows fetched,
// never with the table: bench/run prints the bytes per fetched row of both
// and their ratio.
#include "browse/basecd.h"
#include "platform/data/wwclientdataset.h"
#include "platform/remote/socketconnection.h"
#include "root/brokers.h"
#include "session.h"
#include "vemimodule.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <map>
#include <memory>

// The form resources are an object of the release archive that a plain link
// leaves out unless something refers to it.
int qInitResources_forms();

namespace {

using plat::OleVariant;
using namespace zami;
using namespace zami::server;

constexpr int ScrolledRows = 10'000;

// A company database whose CUSMA holds the demo categories and `rows`
// generated ones, built once per size for the whole run.
class Company
{
public:
    explicit Company(int rows)
    {
        config.engine = ServerConfig::Engine::SQLite;
        config.dataDir = dir.path();
        config.statementTimeoutMs = 0;
        auto session = DatabaseSession::open(config, config.demo.database);
        Database &db = session->writer();
        inTransaction(db, [&] {
            db.execute(
                QStringLiteral(
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                    "INSERT INTO CUSMA (COMPANY, CREATOR, USR_GROUP, CREATE_DATE, FLAG, MA001, "
                    "MA002, UDF01, UDF51) SELECT 'DEMO', 'DS', 'ADMIN', '20240102093000000', "
                    "i % 1000, printf('X%05d', i), '客户类别' || i, "
                    "CASE WHEN i % 3 = 0 THEN '重点管控' END, (i % 4) * 0.5 FROM n"),
                { rows - 1 });
        });
    }

    QTemporaryDir dir;
    ServerConfig config;
};

Company &company(int rows)
{
    static std::map<int, std::unique_ptr<Company>> companies;
    auto &c = companies[rows];
    if (!c)
        c = std::make_unique<Company>(rows);
    return *c;
}

void BM_ScrollPacketByPacket(benchmark::State &state)
{
    static const int forms = qInitResources_forms();
    benchmark::DoNotOptimize(forms);
    const Company &c = company(int(state.range(0)));
    for (auto _ : state) {
        const auto module = std::make_shared<VemiModule>(c.config);
        const OleVariant appServer(std::static_pointer_cast<plat::AutomationObject>(module));
        QList<OleVariant> login { OleVariant::arrayOf(
            { "ZAMI04", "DS", "DEMO", c.config.demo.database, "True", "False" }) };
        if (module->invoke(QStringLiteral("Connect"), login).toInt() != 0) {
            state.SkipWithError("login failed");
            return;
        }
        TBrokers brokers(nullptr);
        QList<OleVariant> none;
        for (QString line :
             module->invoke(QStringLiteral("SvrData"), none).toString().split(u'\n')) {
            line.remove(u'\r');
            if (!line.isEmpty())
                brokers.ServerData << line;
        }
        std::unique_ptr<TdmBase> dm(plat::Create<TdmBase>());
        dm->Brokers = &brokers;
        dm->MIDAS->SetAppServer(appServer);
        dm->AppServer = appServer;
        dm->cdsMain->SetProviderName(QStringLiteral("pvdMain"));
        if (!dm->PrepareServer()) {
            state.SkipWithError("the main dataset did not open");
            return;
        }
        plat::TwwClientDataSet *cds = dm->cdsMain;
        while (cds->RecordCount() < ScrolledRows && !cds->AllFetched())
            cds->Next();
        if (cds->RecordCount() < ScrolledRows) {
            state.SkipWithError("fewer rows than scrolled");
            return;
        }
        state.counters["rows"] = cds->RecordCount();
        state.counters["packet"] = cds->PacketRecords();
        state.counters["bytes_per_row"] = double(cds->MemoryUsage()) / cds->RecordCount();
        state.counters["table_rows"] = dm->RecordCount;
    }
}

} // namespace

BENCHMARK(BM_ScrollPacketByPacket)
    ->Arg(10'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
