// Pricing must leave room for decoding within a million records per second on one core.
#include "BenchTariffs.h"
#include "MemIniStore.h"
#include "UCharge.h"
#include "UTarife.h"

#include <benchmark/benchmark.h>


static void BM_CalcChargeZone(benchmark::State &state)
{
    const TTarife t = BenchTariffs(true);
    const QString ext = QStringLiteral("301");
    const QString number = QStringLiteral("017012345678"); // matches the 11th zone
    double start = 45425.74; // a Monday, 17:45
    for (auto _ : state) {
        benchmark::DoNotOptimize(t.CalcCharge(ext, number, -1, 3, 1800, start));
        start += 0.0001;
    }
}
BENCHMARK(BM_CalcChargeZone);

static void BM_CalcChargeUnits(benchmark::State &state)
{
    const TTarife t = BenchTariffs(true);
    const QString ext = QStringLiteral("300");
    const QString number = QStringLiteral("3012345");
    for (auto _ : state)
        benchmark::DoNotOptimize(t.CalcCharge(ext, number, -1, 3, 180, 45425.5));
}
BENCHMARK(BM_CalcChargeUnits);

BENCHMARK_MAIN();
