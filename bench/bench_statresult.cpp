// A statistics script over a site of 1,000,000 calls (built by quorpbx-benchsite next to this
// program, or by the database itself when that is missing), in one process:
// - the time from the run to the first screen of rows in the result window (statement
//   prepared and opened read-only, window built, first batch of the grid's model fetched and
//   painted), against opening the bare SELECT and reading the same number of rows;
// - each export through the result window's own buttons (the four kinds of "E&xport" and the
//   spreadsheet hand-over) against fetching all rows alone (every value read), taking turns,
//   with the ratio; the hand-over also against the plainest program doing its work (one loop
//   reading each row, writing its CSV line and its workbook cells);
// - a "Balken" chart of 200,000 rows through the window's button: time, peak memory and the
//   longest pause of the window's event loop;
// - the memory of the grid scrolled to the end of all rows;
// - the peak memory of each export above the memory before it, for 100,000 and for all rows
//   (flat when both are alike).
// bench_statresult [calls] [rounds]

#include "BenchTurns.h"
#include "FreshDatabase.h"
#include "RecordingOpener.h"
#include "ScriptedPrompter.h"
#include "UDB_Arvelo.h"
#include "UDbAusg.h"
#include "UFbStatement.h"
#include "UStatExport.h"
#include "UStatResultModel.h"
#include "UStatRun.h"
#include "UStatXlsx.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <xlsxwriter.h>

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

// The spreadsheet hand-over's work done the plainest way, in one loop: each row read, its CSV
// line appended to a buffer written in 64 KiB pieces, its values written to the workbook (a
// sheet streamed to disk) as numbers, dates and strings.
bool PlainCsvAndWorkbook(TStatisticsRun &run, const QString &csvFile, const QString &bookFile, const QString &tmpDir)
{
    TFbCursor c;
    run.OpenCursor(c);
    QFile csv(csvFile);
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray tmp = tmpDir.toLocal8Bit();
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = const_cast<char *>(tmp.constData());
    lxw_workbook *wb = workbook_new_opt(bookFile.toLocal8Bit().constData(), &options);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Statistik");
    lxw_format *stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "dd.mm.yyyy hh:mm:ss");
    const int cols = c.ColumnCount();
    QByteArray line;
    for (int i = 0; i < cols; ++i)
        worksheet_write_string(ws, 0, lxw_col_t(i), c.ColumnName(i).toUtf8().constData(), nullptr);
    lxw_row_t row = 0;
    while (c.Next()) {
        ++row;
        for (int i = 0; i < cols; ++i) {
            const QVariant v = c.Value(i);
            if (i > 0)
                line += ';';
            if (v.isNull()) {
                line += "null";
                continue;
            }
            switch (v.metaType().id()) {
            case QMetaType::QDateTime: {
                const QDateTime t = v.toDateTime();
                lxw_datetime dt { t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                    t.time().minute(), double(t.time().second()) };
                worksheet_write_datetime(ws, row, lxw_col_t(i), &dt, stamp);
                line += '"' + t.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")).toLatin1() + '"';
                break;
            }
            case QMetaType::QString: {
                const QByteArray text = v.toString().toUtf8();
                worksheet_write_string(ws, row, lxw_col_t(i), text.constData(), nullptr);
                line += '"' + text + '"';
                break;
            }
            default:
                worksheet_write_number(ws, row, lxw_col_t(i), v.toDouble(), nullptr);
                line += v.toString().toLatin1();
            }
        }
        line += "\r\n";
        if (line.size() >= 65536) {
            csv.write(line);
            line.clear();
        }
    }
    csv.write(line);
    return workbook_close(wb) == LXW_NO_ERROR;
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

    // Exports through the result window's own buttons against fetching the rows alone.
    TStatisticsRun run(dm.Database());
    if (!run.Open({ Sql })) {
        std::fprintf(stderr, "run failed\n");
        return 1;
    }
    SetStatisticsDialogRunner([](QDialog &d) {
        d.show();
        QCoreApplication::processEvents();
        d.grab();
        return int(QDialog::Accepted);
    });
    {
        TFDbAusg w(run);
        w.ScriptName = QStringLiteral("Alle Gespräche");
        w.resize(798, 568);
        w.show();
        QCoreApplication::processEvents();
        ScriptedPrompter prompter;
        RecordingOpener opener;
        struct Button
        {
            const char *name;
            int filter; // 0: the spreadsheet hand-over
            double target;
        };
        const Button buttons[] = { { "E&xport Alle Dateien (TAB)", 1, 1.5 }, { "E&xport ACSII (*.txt)", 2, 1.5 },
            { "E&xport CSV Standard", 3, 1.5 }, { "E&xport CSV for Excel", 4, 1.5 },
            { "&Excel (~excel.csv and .xlsx)", 0, 2.0 } };
        for (const Button &b : buttons) {
            bool ok = true;
            const QString target = file + QStringLiteral(".out");
            const Pair p = Turns(
                rounds,
                [&] {
                    if (b.filter == 0) {
                        w.btnExcelClick();
                        ok = ok && opener.opened.size() == 1;
                        opener.opened.clear();
                    } else {
                        QFile::remove(target);
                        prompter.answerFile(target, b.filter);
                        ok = w.BExportClick() && ok;
                    }
                    ok = ok && prompter.texts().size() <= 1; // only the save dialog
                    prompter.clear();
                },
                [&] { ReadAll(run); });
            std::printf("window %-32s %.2f s, fetching alone %.2f s, ratio %.2f (target <= %.1f)%s\n", b.name,
                p.subject, p.baseline, p.subject / p.baseline, b.target, ok ? "" : "  FAILED");
            if (b.filter == 0) {
                const Pair plain = Turns(
                    rounds, [&] { w.btnExcelClick(); },
                    [&] {
                        PlainCsvAndWorkbook(run, file + QStringLiteral(".csv"), file + QStringLiteral(".xlsx"),
                            dir.path());
                    });
                std::printf("window %-32s %.2f s, the same work in one plain loop %.2f s, ratio %.2f (target <= "
                            "%.1f)\n",
                    b.name, plain.subject, plain.baseline, plain.subject / plain.baseline, b.target);
            }
        }
    }

    // A chart of 200,000 rows ("Balken") through the window's button: the time until it is
    // drawn, the peak memory above the memory before, and the longest time the window did not
    // turn its event loop while the chart was read and built.
    {
        TStatisticsRun chartRun(dm.Database());
        const QString chartSql = QStringLiteral("SELECT FIRST 200000 ") + Sql.mid(7);
        if (!chartRun.Open({ chartSql })) {
            std::fprintf(stderr, "chart run failed\n");
            return 1;
        }
        TFDbAusg w(chartRun);
        w.SetChartVisible(true);
        w.resize(798, 568);
        w.show();
        QCoreApplication::processEvents();
        auto *kinds = w.findChild<QComboBox *>(QStringLiteral("ComboBox_ChartAnzeige"));
        kinds->setCurrentIndex(1); // "Balken"
        QElapsedTimer beat;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] { longest = std::max(longest, beat.restart()); });
        ResetPeak();
        const long before = StatusKb("VmRSS:");
        beat.start();
        ticker.start();
        const double s = Seconds([&] { w.Button_GraphischeAnzeigeClick(); });
        ticker.stop();
        longest = std::max(longest, beat.elapsed());
        const long growth = StatusKb("VmHWM:") - before;
        std::printf("chart \"Balken\" of 200,000 rows: drawn in %.2f s (target <= 2), peak memory +%ld KiB "
                    "(target <= 300 MB), longest pause of the window %lld ms\n",
            s, growth, static_cast<long long>(longest));
    }

    // The grid scrolled to the end of all rows: the memory it holds.
    {
        TStatisticsRun gridRun(dm.Database());
        gridRun.Open({ Sql });
        ResetPeak();
        const long before = StatusKb("VmRSS:");
        int shown = 0;
        const double s = Seconds([&] {
            TFDbAusg w(gridRun);
            w.resize(798, 568);
            w.show();
            QCoreApplication::processEvents();
            while (w.Model()->canFetchMore({}))
                w.Model()->fetchMore({});
            w.Grid()->scrollToBottom();
            QCoreApplication::processEvents();
            w.Grid()->viewport()->repaint();
            shown = w.Model()->rowCount();
        });
        const long growth = StatusKb("VmHWM:") - before;
        std::printf("grid scrolled to the end of %d rows in %.2f s: peak memory +%ld KiB (target < 200 MB), "
                    "process peak %ld KiB\n",
            shown, s, growth, long(StatusKb("VmHWM:")));
    }

    return 0;
}
