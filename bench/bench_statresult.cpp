// A statistics script over a site of 1,000,000 calls (built by quorpbx-benchsite next to this
// program, or by the database itself when that is missing), in one process:
// - the time from the run to the first screen of rows in the result window (statement
//   prepared and opened read-only, window built, first batch of the grid's model fetched and
//   painted), against opening the bare SELECT and reading the same number of rows;
// - each export kind of the result against fetching all rows alone (every value read), taking
//   turns, with the ratio;
// - the peak memory of each export above the memory before it, for 100,000 and for all rows
//   (flat when both are alike).
// bench_statresult [calls] [rounds]

#include "BenchTurns.h"
#include "FreshDatabase.h"
#include "UDB_Arvelo.h"
#include "UDbAusg.h"
#include "UFbStatement.h"
#include "UStatExport.h"
#include "UStatResultModel.h"
#include "UStatRun.h"
#include "UStatXlsx.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

bool BuildSite(const QString &db, int calls, QString *output)
{
    return RunSiteBuilder(
        { db, QStringLiteral("--calls"), QString::number(calls), QStringLiteral("--days"), QStringLiteral("365") },
        output);
}

// Without the site builder: the calls by the database itself in one block.
bool FillSite(TDataModule_Hosp_Arvelo &dm, int calls)
{
    QString error;
    const bool done = dm.ExecSQL(
        QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE s TIMESTAMP; BEGIN WHILE (i < %1) DO BEGIN "
                       "s = DATEADD(SECOND, i * 31, TIMESTAMP '2025-01-01 00:00:00'); "
                       "INSERT INTO CALLS (TIMEANFANG, TIMEENDE, TIMEKLINGEL, DAUER, PULSE, VNST, ZIELNR, BUENDEL, "
                       "CALLDIRECTION, BETRAG, PATID) VALUES (:s, DATEADD(SECOND, 60, :s), :s, 60, 1, "
                       "CAST(1000 + MOD(:i, 1000) AS VARCHAR(8)), '0301' || :i, '01', 'O', 12, -1); "
                       "i = i + 1; END END")
            .arg(calls),
        {}, &error);
    if (!done)
        std::fprintf(stderr, "%s\n", qPrintable(error));
    return done;
}

// Resident and peak resident memory of this process in KiB; the peak can be reset.
long StatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return -1;
}
void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

const QString Sql = QStringLiteral("SELECT TIMEANFANG, VNST, ZIELNR, DAUER, BETRAG, CALLDIRECTION FROM CALLS");

// Every value of every row, as the exports read them.
int ReadAll(TStatisticsRun &run)
{
    TFbCursor c;
    run.OpenCursor(c);
    const int cols = c.ColumnCount();
    int n = 0;
    while (c.Next()) {
        for (int i = 0; i < cols; ++i)
            c.Value(i);
        ++n;
    }
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    const int calls = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    FreshDatabase fdb;
    if (!fdb.isValid()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(fdb.error()));
        return 1;
    }
    QString built;
    QElapsedTimer fillTime;
    fillTime.start();
    const bool bySiteBuilder = BuildSite(fdb.path(), calls, &built);
    TDataModule_Hosp_Arvelo dm;
    if (!fdb.connect(dm)) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    if (!bySiteBuilder && !FillSite(dm, calls))
        return 1;
    const int rows = dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM CALLS")).value.toInt();
    std::printf("site: %d calls, built by %s in %.1f s\n", rows, bySiteBuilder ? "quorpbx-benchsite" : "the database",
        fillTime.nsecsElapsed() / 1e9);
    if (!built.isEmpty())
        std::printf("  %s\n", qPrintable(built));

    QTemporaryDir dir;
    struct Kind
    {
        const char *name;
        std::function<bool(TStatResultSource &, const QString &)> write;
    };
    auto textKind = [](TExportKind k) {
        return [k](TStatResultSource &src, const QString &file) {
            QFile f(file);
            return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && ExportToTextFile(src, f, k);
        };
    };
    const QList<Kind> kinds {
        { "Alle Dateien (TAB)", textKind(TExportKind::AllFiles) },
        { "ACSII (*.txt)", textKind(TExportKind::Text) },
        { "CSV Standard", textKind(TExportKind::Csv) },
        { "CSV for Excel", textKind(TExportKind::ExcelCsv) },
        { "Excel CSV (~excel.csv)",
            [](TStatResultSource &src, const QString &file) {
                QFile f(file);
                return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && ExportExcelCsv(src, f);
            } },
        { "Workbook (.xlsx)", [](TStatResultSource &src, const QString &file) { return ExportXlsx(src, file); } },
    };
    const QString file = dir.filePath(QStringLiteral("export"));

    // Peak memory of an export above the memory before it: 100,000 rows and then all rows, first
    // thing after the site is built, while the heap has not yet been grown by other work.
    for (const Kind &k : kinds) {
        long growth[2] = { 0, 0 };
        const QString limits[2] = { QStringLiteral("SELECT FIRST 100000 ") + Sql.mid(7), Sql };
        for (int i = 0; i < 2; ++i) {
            TStatisticsRun r(dm.Database());
            r.Open({ limits[i] });
            TFbCursor q;
            r.OpenCursor(q);
            TCursorResultSource src(q);
            ResetPeak();
            const long before = StatusKb("VmRSS:");
            k.write(src, file);
            growth[i] = StatusKb("VmHWM:") - before;
        }
        std::printf("peak memory %-24s 100,000 rows +%ld KiB, %d rows +%ld KiB\n", k.name, growth[0], rows, growth[1]);
    }

    // First screen: the run and the window against the bare statement's first rows.
    {
        TStatisticsRun warm(dm.Database());
        warm.Open({ Sql });
        ReadAll(warm);
    }
    double firstScreen = 1e9, bareFirst = 1e9;
    for (int r = 0; r < rounds; ++r) {
        bareFirst = std::min(bareFirst, Seconds([&] {
            QSqlQuery q(dm.Database());
            q.setForwardOnly(true);
            q.exec(Sql);
            DrainRows(q, 256);
        }));
        int shown = 0;
        firstScreen = std::min(firstScreen, Seconds([&] {
            TStatisticsRun run(dm.Database());
            run.Open({ Sql });
            TFDbAusg w(run);
            w.ScriptName = QStringLiteral("Alle Gespräche");
            w.resize(798, 568);
            w.show();
            QCoreApplication::processEvents();
            w.Grid()->viewport()->repaint();
            shown = w.Model()->rowCount();
        }));
        if (r == 0)
            std::printf("first screen: %d rows in the grid's model\n", shown);
    }
    std::printf(
        "time to first screen: %.3f s (target < 1 s), bare SELECT and 256 rows %.3f s\n", firstScreen, bareFirst);

    // Exports against fetching the rows alone.
    TStatisticsRun run(dm.Database());
    if (!run.Open({ Sql })) {
        std::fprintf(stderr, "run failed\n");
        return 1;
    }
    for (const Kind &k : kinds) {
        bool ok = true;
        const Pair p = Turns(
            rounds,
            [&] {
                TFbCursor q;
                run.OpenCursor(q);
                TCursorResultSource src(q);
                ok = k.write(src, file) && ok;
            },
            [&] { ReadAll(run); });
        std::printf("export %-24s %.2f s, fetching alone %.2f s, ratio %.2f (target <= 2)%s\n", k.name, p.subject,
            p.baseline, p.subject / p.baseline, ok ? "" : "  FAILED");
    }

    return 0;
}
