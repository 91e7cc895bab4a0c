// Import rate through the whole import path (journal batch, decoding, pricing, person, ledger
// lock, one transaction per call) against plain single-row inserts into CALLS committed one by
// one, on the same embedded database. The lock row is a commit of its own and is released with
// the booking's commit, so a booked call costs two commits: on a half-booked mix the ratio
// cannot pass ~0.65.

#include "../tests/importer/ImportFixtures.h"
#include "UImportCall.h"
#include "UJournal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

using namespace ImportFixtures;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 10000;
    FreshDatabase fdb;
    if (!fdb.isValid()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(fdb.error()));
        return 1;
    }
    TDataModule_Hosp_Arvelo dm;
    if (!fdb.connect(dm))
        return 1;
    MemIniStore store;
    Tariffs(store);
    TTarife tariffs(&store);
    TGebSatzDefault settings;
    BaseSettings(settings);
    std::array<TSetGS, 4> layouts{Layout(1), Layout(2), Layout(3), Layout(4)};
    TCallImportSetup setup{&settings, {&layouts[0], &layouts[1], &layouts[2], &layouts[3]}, &tariffs, 1, false, true};
    TCallImporter importer(dm, setup);
    for (int i = 0; i < 50; ++i)
        AddPerson(dm.Database(), QStringLiteral("7%1").arg(i, 3, 10, QLatin1Char('0')), i % 2 ? 1 : 3);

    QTemporaryDir dir;
    TRecordJournal journal(dir.filePath(QStringLiteral("bench.jnl")));
    journal.Open(0);
    TImportEngine engine(journal, importer);

    QElapsedTimer t;
    t.start();
    // Lines arrive in batches (a file, a burst of the line); the journal syncs once per batch.
    const int batch = 100;
    for (int b = 0; b < n; b += batch) {
        QList<QByteArray> lines;
        for (int i = b; i < qMin(n, b + batch); ++i) {
            const QByteArray pin = i % 2 ? QByteArray() : "7" + QByteArray::number(i / 2 % 50).rightJustified(3, '0');
            lines.append(Record("O", "2" + QByteArray::number(i % 40), "0301" + QByteArray::number(i), i % 5 + 1, pin,
                                "07", QByteArray::number(i)));
        }
        journal.Append(lines);
        engine.Drain();
    }
    const double importSec = t.nsecsElapsed() / 1e9;
    const int stored = Value(dm.Database(), QStringLiteral("SELECT COUNT(*) FROM CALLS")).toInt();
    const int booked = Value(dm.Database(), QStringLiteral("SELECT COUNT(*) FROM CALLS WHERE EVENTID > 0")).toInt();

    // The baseline at its fastest: one statement prepared once, each row committed on its own.
    QSqlQuery plain;
    dm.Prepare(plain, QStringLiteral("INSERT INTO CALLS (TIMEANFANG, TIMEENDE, DAUER, PULSE, VNST, ZIELNR, "
                                     "CALLDIRECTION, BETRAG, EVENTID, PATID) VALUES (?, ?, ?, ?, ?, ?, 'O', ?, 0, -1)"));
    t.restart();
    for (int i = 0; i < n; ++i)
        ExecPrepared(plain, {QDateTime::currentDateTime(), QDateTime::currentDateTime(), 125, 3, QStringLiteral("201"),
                             QStringLiteral("0301%1").arg(i), 36});
    const double plainSec = t.nsecsElapsed() / 1e9;

    const double importRate = n / importSec;
    const double plainRate = n / plainSec;
    std::printf("import path: %d records (%d stored, %d booked) in %.2f s = %.0f records/s\n", n, stored, booked,
                importSec, importRate);
    std::printf("plain insert: %d single-row commits in %.2f s = %.0f rows/s\n", n, plainSec, plainRate);
    std::printf("ratio import/plain: %.2f\n", importRate / plainRate);
    const int plainRows = Value(dm.Database(), QStringLiteral("SELECT COUNT(*) FROM CALLS")).toInt() - stored;
    if (plainRows != n)
        std::printf("plain insert stored only %d rows\n", plainRows);
    return stored == n && plainRows == n ? 0 : 2;
}
