// Pricing must leave room for decoding within a million records per second on one core.
#include "MemIniStore.h"
#include "UCharge.h"
#include "UTarife.h"

#include <benchmark/benchmark.h>

namespace {
TTarife makeTariffs()
{
    MemIniStore ini;
    ini.WriteString("Tarif0", "Name", "Standard");
    ini.WriteString("Tarif0", "Einheit", "12");
    ini.WriteString("Tarif3", "Name", "Privat");
    ini.WriteString("Tarif3", "Einheit", "10");
    const char *zones[] = { "0190", "0180", "0137", "0800", "0900", "0049", "0043", "0041", "015", "016", "017", "0" };
    int k = 1;
    for (const char *z : zones)
        ini.WriteString("Tarif3", QStringLiteral("Sonder%1").arg(k++),
            QStringLiteral("%1;60;00000120;00:00;2,5;08:00;9;18:00;4,5").arg(QLatin1String(z)));
    TTarife t(&ini);
    QStringList map;
    for (int e = 100; e < 600; ++e)
        map << QStringLiteral("%1=%2,Station,%3").arg(e).arg(e % 2 ? 3 : 0).arg(e);
    t.SetNstMap(map);
    return t;
}
} // namespace

static void BM_CalcChargeZone(benchmark::State &state)
{
    const TTarife t = makeTariffs();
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
    const TTarife t = makeTariffs();
    const QString ext = QStringLiteral("300");
    const QString number = QStringLiteral("3012345");
    for (auto _ : state)
        benchmark::DoNotOptimize(t.CalcCharge(ext, number, -1, 3, 180, 45425.5));
}
BENCHMARK(BM_CalcChargeUnits);

BENCHMARK_MAIN();
