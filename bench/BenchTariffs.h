#pragma once

// The tariff table of the benchmarks: a unit-priced slot 0 and a slot 3 with a dozen special
// zones of three time bands, and an extension map of 500 extensions alternating between them.

#include "MemIniStore.h"
#include "UTarife.h"

inline TTarife BenchTariffs(bool catchAllZone)
{
    MemIniStore ini;
    ini.WriteString("Tarif0", "Name", "Standard");
    ini.WriteString("Tarif0", "Einheit", "12");
    ini.WriteString("Tarif3", "Name", "Privat");
    ini.WriteString("Tarif3", "Einheit", "10");
    QStringList zones = { "0190", "0180", "0137", "0800", "0900", "0049", "0043", "0041", "015", "016", "017" };
    if (catchAllZone)
        zones << "0"; // every call that dials out is zone-priced
    int k = 1;
    for (const QString &z : zones)
        ini.WriteString("Tarif3", QStringLiteral("Sonder%1").arg(k++),
            QStringLiteral("%1;60;00000120;00:00;2,5;08:00;9;18:00;4,5").arg(z));
    TTarife t(&ini);
    QStringList map;
    for (int e = 100; e < 600; ++e)
        map << QStringLiteral("%1=%2,Station,%3").arg(e).arg(e % 2 ? 3 : 0).arg(e);
    t.SetNstMap(map);
    return t;
}
