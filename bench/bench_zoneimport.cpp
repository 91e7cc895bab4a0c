// Importing a special-zone file of 10,000 lines into one tariff (the zone editor's import), and
// the importer's tariff model reading that tariff afterwards, against the plain way of doing
// the same work: reading the file and inserting its zones with one prepared statement in one
// transaction, and one select of the stored values parsed as zones. Both sides run on the same
// embedded database, taking turns; the median of the ratios of the pairs is printed (the
// import should stay within 3). 5,000 lines are run too, to show that the cost grows linearly.
//
// bench_zoneimport [rounds]

#include "BenchTurns.h"
#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "USGasse.h"
#include "USonderZone.h"
#include "USqlBind.h"
#include "UTarife.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// A zone file of n distinct zones of tariff 7, cp1252 with CR LF, as an export writes it.
bool writeZoneFile(const QString &path, int n)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < n; ++i)
        f.write(QStringLiteral("7;0%1;60;00000220;00:00:00;9;08:00:00;12,5;18:00:00;7\r\n").arg(100000 + i).toLatin1());
    return true;
}

struct Result
{
    double import = 0, plainImport = 0, model = 0, plainModel = 0;
};
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    FreshDatabase fdb;
    TDataModule_Hosp_Arvelo dm;
    if (!fdb.isValid() || !fdb.connect(dm)) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(fdb.error()));
        return 1;
    }
    TMyDBIniFile settings(dm.Database(), QStringLiteral("hospital.ini"));
    QTemporaryDir dir;
    bool ok = true;

    for (const int n : { 5000, 10000 }) {
        const QString file = dir.filePath(QStringLiteral("zones%1.txt").arg(n));
        if (!writeZoneFile(file, n))
            return 1;
        QList<double> importRatio, modelRatio;
        Result last;
        for (int r = 0; r < rounds; ++r) {
            Result x;
            settings.EraseSection(QStringLiteral("Tarif7"));
            settings.WriteString(QStringLiteral("Tarif7"), QStringLiteral("Name"), QStringLiteral("Bench"));
            x.import = Milliseconds([&] {
                QStringList lines;
                ok = LoadStringsFromFile(file, lines) && ok;
                TSpecialZones zones(settings, dm);
                ok = zones.Import(lines, QStringLiteral(",T7,")).Imported == n && ok;
            });
            x.model = Milliseconds([&] {
                const TTarif t(settings, 7);
                ok = t.Zonen.size() == n && ok;
            });

            settings.EraseSection(QStringLiteral("Tarif8"));
            x.plainImport = Milliseconds([&] {
                QFile f(file);
                ok = f.open(QIODevice::ReadOnly) && ok;
                const QList<QByteArray> lines = f.readAll().split('\n');
                TSqlTransaction tx(dm.Database());
                QSqlQuery q;
                ok = dm.Prepare(q,
                         QStringLiteral("INSERT INTO INICONFIG (AFILENAME, ATOPIC, AKEY, AVALUE) VALUES (?, ?, ?, ?)"))
                    && ok;
                int k = 0;
                for (const QByteArray &raw : lines) {
                    const QString line = QString::fromLatin1(raw).trimmed();
                    if (line.isEmpty())
                        continue;
                    ok = ExecPrepared(q,
                             { QStringLiteral("HOSPITAL.INI"), QStringLiteral("Tarif8"),
                                 QStringLiteral("Sonder%1").arg(++k), line.mid(line.indexOf(u';') + 1) })
                        && ok;
                }
                ok = tx.Commit() && ok;
            });
            x.plainModel = Milliseconds([&] {
                QSqlQuery q;
                ok = dm.Prepare(q, QStringLiteral("SELECT AVALUE FROM INICONFIG WHERE ATOPIC = 'Tarif8'")) && ok;
                ok = ExecPrepared(q, {}) && ok;
                QList<TSonderGasse> zones;
                while (q.next()) {
                    TSonderGasse z;
                    ParseSpecialZoneValue(q.value(0).toString(), z);
                    SortZoneBands(z.Bands);
                    zones.append(z);
                }
                ok = zones.size() == n && ok;
            });
            importRatio.append(x.import / x.plainImport);
            modelRatio.append(x.model / x.plainModel);
            last = x;
        }
        std::printf("%d lines: import %.0f ms, plain read and insert %.0f ms, ratio %.2f; tariff model read %.0f ms, "
                    "plain select and parse %.0f ms, ratio %.2f\n",
            n, last.import, last.plainImport, MedianOf(importRatio), last.model, last.plainModel, MedianOf(modelRatio));
    }
    return ok ? 0 : 2;
}
