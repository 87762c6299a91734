// The dialect rewriter on long client statements: sub-queries nested as deep
// as a statement may nest them, the same nested 16,000 deep (which the
// rewriter refuses), and flat statements of two lengths (time per character
// stays the same when the rewriting is linear); each against upper-casing the
// same text, one plain pass over it. bench/run prints the ratios.
#include "dialect.h"

#include <benchmark/benchmark.h>

namespace {

using zami::server::ESqlRefused;
using zami::server::SqlDialect;

// "SELECT TOP 1 MA001 FROM CUSMA WHERE MA001 IN (" `depth` times, closed.
QString nested(int depth)
{
    QString sql;
    for (int i = 0; i < depth; ++i)
        sql += QStringLiteral("SELECT TOP 1 MA001 FROM $$CUSMA WHERE MA001 IN (");
    sql += QStringLiteral("'01'");
    sql += QString(depth, QLatin1Char(')'));
    return sql;
}

// One SELECT whose condition lists `terms` sub-queries side by side.
QString flat(int terms)
{
    QString sql = QStringLiteral("SELECT TOP 20 MA001, MA002 + '-' + UDF01 FROM $$CUSMA WHERE 1=0");
    for (int i = 0; i < terms; ++i)
        sql += QStringLiteral(" OR MA001 IN (SELECT TOP 1 MA001 FROM DEMO..CUSMA WHERE MA002 "
                              "LIKE '%%1%')")
                   .arg(i);
    return sql;
}

const QString &statement(int kind)
{
    static const QString texts[]
        = { nested(SqlDialect::MaxNesting), nested(16'000), flat(2'500), flat(10'000) };
    return texts[kind];
}

void BM_DialectTranslate(benchmark::State &state)
{
    const SqlDialect dialect(SqlDialect::Target::SQLite, QStringLiteral("DEMO"));
    const QString &sql = statement(int(state.range(0)));
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(dialect.translateQuery(sql));
        } catch (const ESqlRefused &) { }
    }
    state.counters["chars"] = double(sql.size());
}

void BM_TextToUpper(benchmark::State &state)
{
    const QString &sql = statement(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(sql.toUpper());
    state.counters["chars"] = double(sql.size());
}

} // namespace

// 0: nested as deep as allowed, 1: nested 16,000 deep, 2 and 3: flat, 2,500
// and 10,000 sub-queries.
BENCHMARK(BM_DialectTranslate)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextToUpper)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
