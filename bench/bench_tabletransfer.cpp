// The table export and import of the maintenance page on a CALLS table of 1,000,000 rows (built
// by quorpbx-benchsite beside this program, or by the database itself when that is missing),
// each against its baseline in turns in one process:
// - the export to a TableExportFile against the bare SELECT that reads the same rows and values;
// - the import of that file into an empty database against the same rows inserted by a plain
//   loop (the file read line by line, values converted to their column types, one prepared
//   statement, one transaction).
// Peak memory of each phase is the process's high-water mark (VmHWM, reset through
// /proc/self/clear_refs before the phase) above its resident size when the phase began; the
// embedded database engine runs in the process and is counted too. The same figures for the
// first 100,000 rows show whether memory stays flat as the table grows.
// bench_tabletransfer [calls] [small] [rounds]

#include "BenchTurns.h"
#include "FreshDatabase.h"
#include "OneLockFolder.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "UTableTransfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

struct Phase
{
    double seconds = 1e9; // the fastest turn
    qint64 rows = 0;
    qint64 peakKb = 0; // the largest growth of the high-water mark over the resident size at the start
};

// Runs one turn of a phase: time, rows and the memory it took on top of what was there.
void Measure(Phase &p, const std::function<qint64()> &work)
{
    ResetPeak();
    const qint64 before = StatusKb("VmRSS:");
    QElapsedTimer t;
    t.start();
    const qint64 rows = work();
    const double s = t.nsecsElapsed() / 1e9;
    const qint64 peak = StatusKb("VmHWM:") - before;
    p.seconds = std::min(p.seconds, s);
    p.rows = rows;
    p.peakKb = std::max(p.peakKb, peak);
}

bool Exec(TDataModule_Hosp_Arvelo &dm, const QString &sql)
{
    QString error;
    if (!dm.ExecSQL(sql, {}, &error)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(error));
        return false;
    }
    return true;
}

// The site builder of the project, run on a new database file.
bool BuildSite(const QString &db, int calls)
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/quorpbx-benchsite");
    if (!QFileInfo::exists(tool))
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(tool, { db, QStringLiteral("--calls"), QString::number(calls), QStringLiteral("--days"),
                      QStringLiteral("365"), QStringLiteral("--extensions"), QStringLiteral("1000") });
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Without the site builder: calls of a year with texts that need the export's markers now and then.
bool FillCalls(TDataModule_Hosp_Arvelo &dm, int calls)
{
    return Exec(dm,
        QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE s TIMESTAMP; DECLARE d INTEGER; "
                       "BEGIN WHILE (i < %1) DO BEGIN "
                       "s = DATEADD(SECOND, MOD(i * 7919, 31536000), TIMESTAMP '2025-01-01 00:00:00'); "
                       "d = MOD(i * 104729, 600) + 1; "
                       "INSERT INTO CALLS (CALLID, TIMEANFANG, TIMEENDE, DAUER, PULSE, VNST, ZIELNR, BUENDEL, "
                       "CALLDIRECTION, BETRAG, PATID, ZUSATZ1) VALUES (:i + 1, :s, DATEADD(SECOND, :d, :s), :d, "
                       "1 + :d / 60, CAST(1000 + MOD(:i * 31, 1000) AS VARCHAR(8)), '0301' || :i, "
                       "'0' || MOD(:i, 4), 'O', 12 * (1 + :d / 60), -1, "
                       "IIF(MOD(:i, 10) = 0, 'O''Neil, Anna', 'Station')); "
                       "i = i + 1; END END")
            .arg(calls));
}

// The bare SELECT of the export: every row and every value read, nothing written.
qint64 BareSelect(TDataModule_Hosp_Arvelo &dm, const QString &condition)
{
    QSqlQuery q(dm.Database());
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT * FROM CALLS ") + condition)) {
        std::fprintf(stderr, "select: %s\n", qPrintable(q.lastError().text()));
        return -1;
    }
    return DrainRows(q);
}

// "dd.mm.yyyy hh:nn:ss" read by position: the baseline converts as cheaply as it can.
QDateTime Stamp(QStringView v)
{
    auto num = [v](int at, int len) {
        int n = 0;
        for (int i = at; i < at + len && i < v.size(); ++i)
            n = n * 10 + (v[i].unicode() - '0');
        return n;
    };
    return QDateTime(QDate(num(6, 4), num(3, 2), num(0, 2)), QTime(num(11, 2), num(14, 2), num(17, 2)));
}

// The baseline of the import: the file's rows inserted by a plain loop, values in their types.
qint64 PlainLoop(TDataModule_Hosp_Arvelo &dm, const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QStringList names = FromCp1252(f.readLine().trimmed()).split(QLatin1Char(','));
    QMap<QString, int> types;
    {
        QSqlQuery tq(dm.Database());
        tq.exec(QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS RF "
                               "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                               "WHERE RF.RDB$RELATION_NAME = 'CALLS'"));
        while (tq.next())
            types.insert(tq.value(0).toString(), tq.value(1).toInt());
    }
    std::vector<int> kinds; // 35 timestamp, 8 integer, else text
    QStringList marks;
    for (const QString &n : names) {
        kinds.push_back(types.value(n));
        marks << QStringLiteral("?");
    }
    dm.Database().transaction();
    QSqlQuery q(dm.Database());
    if (!q.prepare(QStringLiteral("INSERT INTO CALLS (") + names.join(QLatin1Char(',')) + QStringLiteral(") VALUES (")
            + marks.join(QLatin1Char(',')) + QStringLiteral(")"))) {
        std::fprintf(stderr, "prepare: %s\n", qPrintable(q.lastError().text()));
        return -1;
    }
    qint64 n = 0;
    while (!f.atEnd()) {
        const QStringList values = FromCp1252(f.readLine().trimmed()).split(QLatin1Char(','));
        for (int c = 0; c < int(kinds.size()) && c < values.size(); ++c) {
            const QString &v = values.at(c);
            QVariant bound;
            if (v == QLatin1String("null"))
                bound = QVariant(QMetaType(kinds[c] == 8 ? QMetaType::Int : QMetaType::QString));
            else if (kinds[c] == 35)
                bound = Stamp(QStringView(v).mid(1, v.size() - 2));
            else if (kinds[c] == 8)
                bound = v.toInt();
            else
                bound = DecodeExportText(v.mid(1, v.size() - 2));
            q.bindValue(c, bound);
        }
        if (q.exec())
            ++n;
        else if (n == 0)
            std::fprintf(stderr, "insert: %s\n", qPrintable(q.lastError().text()));
    }
    q.finish();
    dm.Database().commit();
    return n;
}

// An empty database with the schema, connected; the old one closed and removed.
struct Target
{
    std::unique_ptr<FreshDatabase> fdb;
    std::unique_ptr<TDataModule_Hosp_Arvelo> dm;
    bool Renew()
    {
        if (dm)
            dm->CloseDatabase();
        dm.reset();
        fdb = std::make_unique<FreshDatabase>();
        dm = std::make_unique<TDataModule_Hosp_Arvelo>(QStringLiteral("bench_target"));
        QString why;
        if (!fdb->isValid() || !fdb->connect(*dm, &why)) {
            std::fprintf(stderr, "target: %s %s\n", qPrintable(fdb->error()), qPrintable(why));
            return false;
        }
        return true;
    }
};

double Rate(const Phase &p)
{
    return p.rows / p.seconds;
}

struct Figures
{
    Phase exportPhase, selectPhase, importPhase, loopPhase;
};

void Print(const char *label, const Figures &f)
{
    std::printf("%s rows:\n", label);
    std::printf("  export  %9.0f rows/s (%lld rows, %.2f s), peak +%lld kB\n", Rate(f.exportPhase),
        qlonglong(f.exportPhase.rows), f.exportPhase.seconds, qlonglong(f.exportPhase.peakKb));
    std::printf("  select  %9.0f rows/s (%lld rows, %.2f s), peak +%lld kB\n", Rate(f.selectPhase),
        qlonglong(f.selectPhase.rows), f.selectPhase.seconds, qlonglong(f.selectPhase.peakKb));
    std::printf("  import  %9.0f rows/s (%lld rows, %.2f s), peak +%lld kB\n", Rate(f.importPhase),
        qlonglong(f.importPhase.rows), f.importPhase.seconds, qlonglong(f.importPhase.peakKb));
    std::printf("  loop    %9.0f rows/s (%lld rows, %.2f s), peak +%lld kB\n", Rate(f.loopPhase),
        qlonglong(f.loopPhase.rows), f.loopPhase.seconds, qlonglong(f.loopPhase.peakKb));
    std::printf("  time ratio export/select %.2f, import/loop %.2f (target 2.00 or less)\n",
        f.exportPhase.seconds / f.selectPhase.seconds, f.importPhase.seconds / f.loopPhase.seconds);
}

} // namespace

int main(int argc, char *argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    QCoreApplication app(argc, argv);
    const OneLockFolder lockFolder; // the site and the targets of the imports are databases apart
    SelectFirebirdRuntime();
    const int calls = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int small = argc > 2 ? QByteArray(argv[2]).toInt() : 100000;
    const int rounds = argc > 3 ? QByteArray(argv[3]).toInt() : 2;
    bool met = true;
    {
        FreshDatabase fdb;
        if (!fdb.isValid()) {
            std::fprintf(stderr, "no database: %s\n", qPrintable(fdb.error()));
            return 1;
        }
        // The import's SQL log goes to Log/ of the working folder.
        const QString oldDir = QDir::currentPath();
        QDir::setCurrent(fdb.dir());
        QDir().mkdir(QStringLiteral("Log"));

        QElapsedTimer fill;
        fill.start();
        const QString sitePath = fdb.dir() + QStringLiteral("/benchsite.fdb");
        const bool built = BuildSite(sitePath, calls);
        TConnectionValues values = fdb.values();
        if (built)
            values.file = sitePath;
        TDataModule_Hosp_Arvelo dm(QStringLiteral("bench_source"));
        if (QString why; !dm.ConnectTo(values, &why)) {
            std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(values.file), qPrintable(why));
            return 1;
        }
        if (!built && !FillCalls(dm, calls))
            return 1;
        std::printf("site (%s): %d calls in %.1f s\n", built ? "quorpbx-benchsite" : "own fill",
            dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM CALLS")).value.toInt(), fill.elapsed() / 1000.0);

        // The first rows by key for the small size: the same statement with a condition.
        const int smallLast = dm.SelectValue(QStringLiteral("SELECT MAX(CALLID) FROM (SELECT FIRST %1 CALLID FROM "
                                                            "CALLS ORDER BY CALLID)")
                                                 .arg(small))
                                  .value.toInt();
        Target target;
        Figures sizes[2];
        for (const bool large : { false, true }) {
            const QString condition
                = large ? QString() : QStringLiteral("WHERE CALLID <= %1").arg(smallLast);
            const QString file = fdb.dir() + (large ? QStringLiteral("/calls_large.txt") : QStringLiteral("/calls_small.txt"));
            Figures &f = sizes[large];
            for (int r = 0; r < rounds; ++r) {
                Measure(f.selectPhase, [&] { return BareSelect(dm, condition); });
                Measure(f.exportPhase, [&] {
                    TTableTransfer t(dm);
                    t.Confirm = [](const QString &) { return true; };
                    t.Progress = [](qint64) { QCoreApplication::processEvents(); };
                    const TTransferResult res = t.Export(QStringLiteral("CALLS"), file, QStringLiteral("*"),
                        condition.isEmpty() ? QStringList() : QStringList { condition }, false,
                        QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
                    if (!res.ok)
                        std::fprintf(stderr, "export: %s\n", qPrintable(res.message));
                    return res.rows;
                });
            }
            for (int r = 0; r < rounds; ++r) {
                if (!target.Renew())
                    return 1;
                Measure(f.loopPhase, [&] { return PlainLoop(*target.dm, file); });
                if (!target.Renew())
                    return 1;
                QFile::remove(QStringLiteral("Log/Import.SQL"));
                Measure(f.importPhase, [&] {
                    TTableTransfer t(*target.dm);
                    t.Confirm = [](const QString &) { return true; };
                    t.Progress = [](qint64) { QCoreApplication::processEvents(); };
                    const TTransferResult res = t.Import(QStringLiteral("CALLS"), file, false);
                    if (!res.ok || res.rows != res.total)
                        std::fprintf(stderr, "import: %s\n", qPrintable(res.message));
                    return res.rows;
                });
            }
            Print(large ? "large" : "small", f);
            if (f.exportPhase.rows != f.selectPhase.rows || f.importPhase.rows != f.selectPhase.rows
                || f.loopPhase.rows != f.selectPhase.rows) {
                std::printf("  row counts differ\n");
                met = false;
            }
            if (large) {
                met = met && f.exportPhase.seconds <= 2 * f.selectPhase.seconds
                    && f.importPhase.seconds <= 2 * f.loopPhase.seconds;
            }
        }
        // Flat: the larger table may not take much more memory than the smaller one (a margin
        // for the engine's page cache filling up and the allocator's slack).
        std::printf("peak memory %d vs %d rows (kB): export %lld / %lld, import %lld / %lld\n", small, calls,
            qlonglong(sizes[0].exportPhase.peakKb), qlonglong(sizes[1].exportPhase.peakKb),
            qlonglong(sizes[0].importPhase.peakKb), qlonglong(sizes[1].importPhase.peakKb));
        const auto flat = [](qint64 smallKb, qint64 largeKb) { return largeKb <= smallKb * 3 / 2 + 16 * 1024; };
        if (!flat(sizes[0].exportPhase.peakKb, sizes[1].exportPhase.peakKb)
            || !flat(sizes[0].importPhase.peakKb, sizes[1].importPhase.peakKb)) {
            std::printf("memory grows with the table\n");
            met = false;
        }
        if (target.dm)
            target.dm->CloseDatabase();
        target.dm.reset();
        target.fdb.reset();
        dm.CloseDatabase();
        QDir::setCurrent(oldDir);
    }
    ShutdownFirebirdClient();
    std::printf("targets: %s\n", met ? "met" : "missed");
    return met ? 0 : 2;
}
