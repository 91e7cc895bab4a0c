// Saving from the administration pages against plain inserts of the same rows: a range of
// 1,000 extensions (table NST) and a tariff with 200 special zones (table INICONFIG). Both
// sides run in one transaction each, on the same embedded database, taking turns; the ratio
// of each pair is taken and the median of those ratios printed, so that a load change on the
// shared machine between pairs does not count (the pages should stay within 2).

#include "BenchTurns.h"
#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "UDB_Arvelo.h"
#include "UNstAdmin.h"
#include "USGasse.h"
#include "USqlBind.h"
#include "UTarifAdmin.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

bool plainInserts(TDataModule_Hosp_Arvelo &dm, const QString &sql, int n, const std::function<SqlParams(int)> &row)
{
    TSqlTransaction tx(dm.Database());
    QSqlQuery q;
    if (!dm.Prepare(q, sql))
        return false;
    for (int i = 0; i < n; ++i)
        if (!ExecPrepared(q, row(i)))
            return false;
    return tx.Commit();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 15;
    FreshDatabase fdb;
    TDataModule_Hosp_Arvelo dm;
    if (!fdb.isValid() || !fdb.connect(dm)) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(fdb.error()));
        return 1;
    }
    TMyDBIniFile settings(dm.Database(), QStringLiteral("hospital.ini"));
    bool ok = true;

    // Extensions: every round stores 1,000 new numbers on each side.
    QList<double> nstPage, nstPlain;
    TNstAdmin nst(dm);
    for (int r = 0; r < rounds; ++r) {
        const int base = 100000 + r * 2000;
        nstPage.append(Milliseconds([&] {
            const TNstRange range = TNstRange::Parse(QStringLiteral("%1-%2").arg(base).arg(base + 999));
            ok = nst.Save(range, 1, QStringLiteral("Station"), QStringLiteral("K1"), false) == 1000 && ok;
        }));
        nstPlain.append(Milliseconds([&] {
            ok = plainInserts(dm,
                     QStringLiteral(
                         "INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) VALUES (?, ?, ?, ?, ?)"),
                     1000,
                     [&](int i) -> SqlParams {
                         return { QString::number(base + 1000 + i), 1, QStringLiteral("Station"), QStringLiteral("K1"),
                             QStringLiteral("F") };
                     })
                && ok;
        }));
    }

    // A tariff with 200 zones into an empty section, against as many plain rows.
    QList<TSGasse> zones;
    for (int i = 0; i < 200; ++i)
        zones.append(
            ParseSGasse(QStringLiteral("0%1;60;00000000;00:00:00;9;08:00:00;12,5;18:00:00;7").arg(1000 + i), i));
    TTarifShown shown;
    shown.idx = 5;
    shown.Name = QStringLiteral("Bench");
    TTarifAdmin tariffs(settings, dm);
    const int keys = 19 + 200;
    QList<double> tarifPage, tarifPlain;
    for (int r = 0; r < rounds; ++r) {
        settings.EraseSection(QStringLiteral("Tarif5"));
        tarifPage.append(
            Milliseconds([&] { ok = tariffs.Save(shown, zones, QStringLiteral(",T5,")) == TTarifAdmin::Saved && ok; }));
        settings.EraseSection(QStringLiteral("Tarif6"));
        tarifPlain.append(Milliseconds([&] {
            ok = plainInserts(dm,
                     QStringLiteral("INSERT INTO INICONFIG (AFILENAME, ATOPIC, AKEY, AVALUE) VALUES (?, ?, ?, ?)"),
                     keys,
                     [&](int i) -> SqlParams {
                         return { QStringLiteral("HOSPITAL.INI"), QStringLiteral("Tarif6"),
                             QStringLiteral("Key%1").arg(i), SGasseValue(zones.at(i % 200)) };
                     })
                && ok;
        }));
    }

    auto ratios = [](const QList<double> &page, const QList<double> &plain) {
        QList<double> r;
        for (qsizetype i = 0; i < page.size(); ++i)
            r.append(page.at(i) / plain.at(i));
        return MedianOf(r);
    };
    std::printf("extension range of 1000: page %.1f ms, plain inserts %.1f ms, ratio %.2f\n", MedianOf(nstPage),
        MedianOf(nstPlain), ratios(nstPage, nstPlain));
    std::printf("tariff with 200 zones (%d keys): page %.1f ms, plain inserts %.1f ms, ratio %.2f\n", keys,
        MedianOf(tarifPage), MedianOf(tarifPlain), ratios(tarifPage, tarifPlain));
    return ok ? 0 : 2;
}
