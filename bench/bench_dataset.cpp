// Dataset storage against a plain vector of structs doing the same work:
// append 1M CUSMA-shaped records, sort them by MA002, Locate the last one.
// bench/run prints the ratios.
#include "platform/data/dataset.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace plat;

// Every benchmark loads this many records, and the per-record counters divide by it; it also keeps
// every code within the six digits that makeCells writes.
constexpr int Records = 1'000'000;
// Twelve text and twelve numeric user fields after the nine fixed columns make 33 cells a record:
// cells 0 to 8 fixed, 9 to 20 text, 21 to 32 numeric. makeCells, toRow and makeDataSet all share
// this layout.
constexpr int UdfTexts = 12;
constexpr int UdfNumbers = 12;

// The plain counterpart of one record for the vector benchmarks; an empty optional stands for a
// cell that holds neither text nor a number.
struct Row
{
    std::string code, name, company, creator, group, createDate, modifier, modiDate;
    int flag = 0;
    std::optional<std::string> udfText[UdfTexts];
    std::optional<double> udfNumber[UdfNumbers];
};

// The name multiplies i in 32-bit unsigned arithmetic, which wraps, then takes the remainder by
// 9999991: i = 1 gives "Category 4438146", i = 0 gives "Category 0000000". Every tenth record
// fills the first text and the first numeric user field; the rest stay default cells.
std::vector<Cell> makeCells(int i)
{
    // Six digits and the terminator fit in 8 bytes; i never exceeds 999,999 here.
    char code[8];
    std::snprintf(code, sizeof code, "%06d", i);
    // Names in a scrambled order so that sorting has work to do.
    char name[32];
    std::snprintf(name, sizeof name, "Category %07u", unsigned(i) * 2654435761u % 9999991u);
    std::vector<Cell> cells;
    cells.reserve(9 + UdfTexts + UdfNumbers);
    cells.emplace_back(QByteArray(code));
    cells.emplace_back(QByteArray(name));
    cells.emplace_back(QByteArray("DEMO"));
    cells.emplace_back(QByteArray("DS"));
    cells.emplace_back(QByteArray("ADMIN"));
    cells.emplace_back(QByteArray("20240115"));
    cells.emplace_back(QByteArray("DS"));
    cells.emplace_back(QByteArray("20240116"));
    cells.emplace_back(qint64(i % 1000));
    for (int u = 0; u < UdfTexts; ++u)
        cells.emplace_back(u == 0 && i % 10 == 0 ? Cell(QByteArray("note")) : Cell());
    for (int u = 0; u < UdfNumbers; ++u)
        cells.emplace_back(u == 0 && i % 10 == 0 ? Cell(double(i)) : Cell());
    return cells;
}

// The payload size of one record, the floor its storage is compared with. Text counts by its
// length, an integer as 4, a double as 8 and anything else as nothing. Record 0 comes to 51 bytes
// of fixed text, 4 for FLAG, 4 for "note" and 8 for its number, 67 in all; record 1 comes to 55.
quint64 rawBytes(const std::vector<Cell> &cells)
{
    quint64 n = 0;
    for (const Cell &c : cells) {
        if (const auto *b = std::get_if<QByteArray>(&c))
            n += quint64(b->size());
        else if (std::holds_alternative<qint64>(c))
            n += 4;
        else if (std::holds_alternative<double>(c))
            n += 8;
    }
    return n;
}

// std::get throws if a fixed column is not of its expected type; user fields are tested with
// get_if and left empty otherwise.
Row toRow(const std::vector<Cell> &cells)
{
    auto text = [&](int i) { return std::get<QByteArray>(cells[size_t(i)]).toStdString(); };
    Row r;
    r.code = text(0);
    r.name = text(1);
    r.company = text(2);
    r.creator = text(3);
    r.group = text(4);
    r.createDate = text(5);
    r.modifier = text(6);
    r.modiDate = text(7);
    r.flag = int(std::get<qint64>(cells[8]));
    for (int u = 0; u < UdfTexts; ++u) {
        if (const auto *b = std::get_if<QByteArray>(&cells[size_t(9 + u)]))
            r.udfText[u] = b->toStdString();
    }
    for (int u = 0; u < UdfNumbers; ++u) {
        if (const auto *d = std::get_if<double>(&cells[size_t(9 + UdfTexts + u)]))
            r.udfNumber[u] = *d;
    }
    return r;
}

// Built on first use and kept until exit, so generating the million records falls outside every
// timed loop and every benchmark reads the same input.
const std::vector<std::vector<Cell>> &input()
{
    static const auto rows = [] {
        std::vector<std::vector<Cell>> all;
        all.reserve(Records);
        for (int i = 0; i < Records; ++i)
            all.push_back(makeCells(i));
        return all;
    }();
    return rows;
}

// Columns follow the order of makeCells' cells, with text fields named UDF01 to UDF12 and numeric
// ones UDF51 to UDF62.
std::unique_ptr<TDataSet> makeDataSet()
{
    auto ds = std::make_unique<TDataSet>();
    QList<TFieldDef> defs = {
        { QStringLiteral("MA001"), ftString, 6 },
        { QStringLiteral("MA002"), ftString, 40 },
        { QStringLiteral("COMPANY"), ftString, 10 },
        { QStringLiteral("CREATOR"), ftString, 10 },
        { QStringLiteral("USR_GROUP"), ftString, 10 },
        { QStringLiteral("CREATE_DATE"), ftString, 8 },
        { QStringLiteral("MODIFIER"), ftString, 10 },
        { QStringLiteral("MODI_DATE"), ftString, 8 },
        { QStringLiteral("FLAG"), ftInteger, 0 },
    };
    for (int u = 0; u < UdfTexts; ++u)
        defs.append({ QStringLiteral("UDF%1").arg(u + 1, 2, 10, QLatin1Char('0')), ftString, 255 });
    for (int u = 0; u < UdfNumbers; ++u)
        defs.append({ QStringLiteral("UDF%1").arg(u + 51), ftFloat, 0 });
    // The definitions are set before Open, and the dataset is returned open so records can be
    // appended at once.
    ds->FieldDefs() = defs;
    ds->Open();
    return ds;
}

void BM_DataSetAppend(benchmark::State &state)
{
    const auto &rows = input();
    quint64 memory = 0, raw = 0;
    for (auto _ : state) {
        auto ds = makeDataSet();
        for (const auto &cells : rows)
            ds->AppendFetched(cells);
        // Reading the memory use is paused out of the timing; the counter keeps the last
        // iteration's figure.
        state.PauseTiming();
        memory = ds->MemoryUsage();
        state.ResumeTiming();
    }
    // The raw size is summed once, after the timed loop.
    for (const auto &cells : rows)
        raw += rawBytes(cells);
    state.counters["bytes_per_record"] = double(memory) / Records;
    state.counters["raw_bytes_per_record"] = double(raw) / Records;
}

// The number of rows is known before the first one is stored, as the
// dataset's fetch knows its packet, so the vector is sized once.
void BM_VectorAppend(benchmark::State &state)
{
    const auto &rows = input();
    for (auto _ : state) {
        std::vector<Row> v;
        v.reserve(rows.size());
        for (const auto &cells : rows)
            v.push_back(toRow(cells));
        benchmark::DoNotOptimize(v.data());
    }
}

// Records are loaded once outside the loop. Clearing the index names before setting MA002 makes
// each iteration set the index anew rather than repeat the value it already holds.
void BM_DataSetSortByName(benchmark::State &state)
{
    auto ds = makeDataSet();
    for (const auto &cells : input())
        ds->AppendFetched(cells);
    for (auto _ : state) {
        ds->SetIndexFieldNames(QString());
        ds->SetIndexFieldNames(QStringLiteral("MA002"));
    }
}

// Rows this wide are not moved to sort them: an order of row numbers is
// sorted instead, as the dataset keeps its records in place and orders a view.
void BM_VectorSortByName(benchmark::State &state)
{
    // The rows are converted before the loop. Each iteration resets the order to 0, 1, 2 and so
    // on, so every sort starts from the same unsorted input, and stable_sort keeps equal names in
    // load order.
    std::vector<Row> rows;
    rows.reserve(input().size());
    for (const auto &cells : input())
        rows.push_back(toRow(cells));
    for (auto _ : state) {
        std::vector<quint32> order(rows.size());
        for (quint32 i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&rows](quint32 a, quint32 b) { return rows[a].name < rows[b].name; });
        benchmark::DoNotOptimize(order.data());
    }
}

void BM_DataSetLocate(benchmark::State &state)
{
    auto ds = makeDataSet();
    for (const auto &cells : input())
        ds->AppendFetched(cells);
    ds->SetIndexFieldNames(QString()); // refresh the view after loading
    // The key is the last record's name, so a scan from the front passes every earlier record
    // before it can match.
    const OleVariant key(QString::fromLatin1(std::get<QByteArray>(input().back()[1])));
    for (auto _ : state)
        benchmark::DoNotOptimize(ds->Locate(QStringLiteral("MA002"), key));
}

void BM_VectorLocate(benchmark::State &state)
{
    std::vector<Row> v;
    for (const auto &cells : input())
        v.push_back(toRow(cells));
    const std::string key = std::get<QByteArray>(input().back()[1]).toStdString();
    for (auto _ : state) {
        auto it = std::find_if(v.begin(), v.end(), [&](const Row &r) { return r.name == key; });
        benchmark::DoNotOptimize(it);
    }
}

} // namespace

// Iterations are fixed rather than chosen by the library: three for loading and sorting, five for
// Locate.
BENCHMARK(BM_DataSetAppend)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VectorAppend)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetSortByName)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_VectorSortByName)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetLocate)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_VectorLocate)->Unit(benchmark::kMillisecond)->Iterations(5);

// The library's own main parses the flags and runs the six benchmarks.
BENCHMARK_MAIN();
