// The evaluations on a site of a year of calls (default 1,000,000 calls, 1,000 extensions, built
// by quorpbx-benchsite next to this program, or by the database itself when that is missing),
// each against the bare SELECT that reads the same calls, run in turns in one process:
// - the call traffic analyzer over the whole year (the page's analysis, chart series included);
// - the graphical evaluation for "Komplett" and "Dieses Jahr";
// - the call evaluation list of one month (plain and "nur mit Gesprächen"), in milliseconds;
// - the traffic analyzer over the previous calendar month, without and with ringing times,
//   against reading start and end of that month's calls: its cost must not grow with the
//   history before the month (run it with days 1095 for a site of three years), also once the
//   site holds one call whose ringing start lies years before its start (a garbled ringing
//   field, a ringing date without a year read as 30.12.1899).
// bench_evaluation [calls] [rounds] [days] [month: only the previous month]

#include "BenchTurns.h"
#include "FreshDatabase.h"
#include "UCallEvaluation.h"
#include "UCallEvaluationPage.h"
#include "UDB_Arvelo.h"
#include "UEvalClock.h"
#include "UGraphEvaluationPage.h"
#include "UMandant.h"
#include "UTrafficAnalyzer.h"
#include "UTrafficAnalyzerPage.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The site's days, from and to (the site builder's end on yesterday; the own fill a calendar year).
QDate First, Last;

bool Exec(TDataModule_Hosp_Arvelo &dm, const QString &sql)
{
    QString error;
    if (!dm.ExecSQL(sql, {}, &error)) {
        std::fprintf(stderr, "%s\n%s\n", qPrintable(sql), qPrintable(error));
        return false;
    }
    return true;
}

// Calls spread evenly over the year with a jitter, 1 to 600 seconds long, mostly outgoing,
// on 1,000 extensions; filled by the database itself in one block.
bool FillSite(TDataModule_Hosp_Arvelo &dm, int calls)
{
    return Exec(dm, QStringLiteral("INSERT INTO TARIF (IDX, BEZEICHNUNG) VALUES (1, 'Patient')"))
        && Exec(dm,
            QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN "
                           "WHILE (i < 1000) DO BEGIN "
                           "INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) VALUES "
                           "(CAST(1000 + :i AS VARCHAR(8)), 1, 'Station ' || MOD(:i, 20), 'K' || MOD(:i, 7), 'F'); "
                           "i = i + 1; END END"))
        && Exec(dm,
            QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE s TIMESTAMP; DECLARE d INTEGER; "
                           "BEGIN WHILE (i < %1) DO BEGIN "
                           "s = DATEADD(SECOND, CAST(i * (31536000.0 / %1) AS INTEGER) + MOD(i * 7919, 600), "
                           "TIMESTAMP '%2 00:00:00'); "
                           "d = MOD(i * 104729, 600) + 1; "
                           "INSERT INTO CALLS (TIMEANFANG, TIMEENDE, TIMEKLINGEL, DAUER, PULSE, VNST, ZIELNR, "
                           "BUENDEL, CALLDIRECTION, BETRAG, PATID) VALUES (:s, DATEADD(SECOND, :d, :s), :s, :d, "
                           "1 + :d / 60, CAST(1000 + MOD(:i * 31, 1000) AS VARCHAR(8)), '0301' || :i, "
                           "'0' || MOD(:i, 4), CASE MOD(:i, 5) WHEN 0 THEN 'I' WHEN 1 THEN 'L' ELSE 'O' END, "
                           "12 * (1 + :d / 60), -1); "
                           "i = i + 1; END END")
                .arg(calls)
                .arg(First.toString(QStringLiteral("yyyy-MM-dd"))));
}

// The site builder of the project, run on the new database file.
bool BuildSite(const QString &db, int calls, int days, QString *output)
{
    return RunSiteBuilder({ db, QStringLiteral("--calls"), QString::number(calls), QStringLiteral("--days"),
                              QString::number(days), QStringLiteral("--extensions"), QStringLiteral("1000") },
        output);
}

int ReadAll(TDataModule_Hosp_Arvelo &dm, const QString &sql, const SqlParams &params)
{
    QSqlQuery q(dm.Database());
    dm.OpenQuerySQL(q, { sql }, params);
    return int(DrainRows(q));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is measured
    QApplication app(argc, argv);
    const int calls = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    const int days = argc > 3 ? QByteArray(argv[3]).toInt() : 365;
    const bool monthOnly = argc > 4 && QByteArray(argv[4]) == "month";
    FreshDatabase fdb;
    if (!fdb.isValid()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(fdb.error()));
        return 1;
    }
    QString built;
    QElapsedTimer fillTime;
    fillTime.start();
    const bool bySiteBuilder = BuildSite(fdb.path(), calls, days, &built);
    if (bySiteBuilder) {
        Last = QDate::currentDate().addDays(-1);
        First = Last.addDays(-(days - 1));
    } else {
        First = QDate(2025, 1, 1);
        Last = QDate(2025, 12, 31);
    }
    TDataModule_Hosp_Arvelo dm;
    if (!fdb.connect(dm)) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    if (!bySiteBuilder && !FillSite(dm, calls))
        return 1;
    DataModule_Hosp_Arvelo = &dm;
    UserRights = QStringLiteral(",T0,T1,T2,T3,");
    const QDateTime from(First, QTime(0, 0)), to(Last, QTime(23, 59, 59));
    std::printf("site: %d calls from %s to %s, %d extensions, built by %s in %.1f s\n",
        dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM CALLS")).value.toInt(),
        qPrintable(First.toString(Qt::ISODate)), qPrintable(Last.toString(Qt::ISODate)),
        dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM NST")).value.toInt(),
        bySiteBuilder ? "quorpbx-benchsite" : "the database", fillTime.nsecsElapsed() / 1e9);
    if (!built.isEmpty())
        std::printf("  %s\n", qPrintable(built));

    // Traffic analyzer over the previous calendar month, every direction: the statement and the
    // counting, then the page with its chart, against reading start and end of the month's calls.
    {
        const QDate monthFrom = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(-1);
        const QDate monthTo = monthFrom.addDays(monthFrom.daysInMonth() - 1);
        const QDateTime mFrom(monthFrom, QTime(0, 0)), mTo(monthTo, QTime(23, 59, 59));
        // The fastest plain read of the month's calls: start and end as the analyzer takes them,
        // by one range of the start's index.
        const QString ref = QStringLiteral("TIMESTAMP '%1 00:00:00'").arg(monthFrom.toString(Qt::ISODate));
        const QString bare = QStringLiteral("SELECT DATEDIFF(MILLISECOND FROM %1 TO TIMEANFANG), "
                                            "DATEDIFF(MILLISECOND FROM %1 TO TIMEENDE) FROM CALLS "
                                            "WHERE TIMEANFANG BETWEEN ? AND ?")
                                 .arg(ref);
        const int monthCalls = ReadAll(dm, bare, { mFrom, mTo });
        TTrafficAnalyzerPage page;
        page.StartUp();
        page.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumVon"))->setDate(monthFrom);
        page.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumBis"))->setDate(monthTo);
        for (const char *box :
            { "CheckBox_CallIn", "CheckBox_CallLokal", "CheckBox_callSonstig", "CheckBox_CallNichtZugeordnet" })
            page.findChild<QCheckBox *>(QLatin1String(box))->setChecked(true);
        auto measure = [&](bool ringing, const char *site) {
            TTrafficFilter f;
            f.in = f.local = f.other = f.rest = true;
            f.withRinging = ringing;
            const Pair p = Turns(
                rounds,
                [&] {
                    TOccupancyCounter counter(monthFrom, monthTo);
                    RunTrafficAnalysis(dm, f, counter);
                    counter.Result();
                },
                [&] {
                    ReadAll(dm, bare, { mFrom, mTo });
                });
            std::printf("traffic analyzer, previous month (%d calls)%s%s: %.3f s, bare SELECT %.3f s, ratio %.2f\n",
                monthCalls, ringing ? ", with ringing times" : "", site, p.subject, p.baseline, p.subject / p.baseline);
            // The same statement without the bound on the start, for comparison.
            const TSqlText unbounded = TrafficStatement(f, monthFrom, monthTo);
            const Pair u = Turns(
                rounds, [&] { ReadAll(dm, unbounded.sql, unbounded.params); },
                [&] {
                    ReadAll(dm, bare, { mFrom, mTo });
                });
            std::printf("  its statement without the bound: %.3f s, ratio %.2f\n", u.subject, u.subject / u.baseline);
        };
        measure(false, "");
        const Pair shown = Turns(
            rounds, [&] { page.Analyse(); },
            [&] {
                ReadAll(dm, bare, { mFrom, mTo });
            });
        std::printf("  the page with its chart: %.3f s, ratio %.2f\n", shown.subject, shown.subject / shown.baseline);
        // Ringing times on every call, a few seconds before its start.
        if (Exec(dm, QStringLiteral("UPDATE CALLS SET TIMEKLINGEL = DATEADD(-8 SECOND TO TIMEANFANG)")))
            measure(true, "");
        // One call of the site's first week whose ringing start reads 30.12.1899.
        const QString early = QDateTime(First.addDays(3), QTime(10, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (Exec(dm,
                QStringLiteral("INSERT INTO CALLS (TIMEANFANG, TIMEENDE, TIMEKLINGEL, DAUER, PULSE, VNST, ZIELNR, "
                               "BUENDEL, CALLDIRECTION, BETRAG, PATID) VALUES (TIMESTAMP '%1', "
                               "DATEADD(60 SECOND TO TIMESTAMP '%1'), TIMESTAMP '1899-12-30 10:00:00', 60, 1, '1000', "
                               "'0301', '01', 'O', 12, -1)")
                    .arg(early))) {
            measure(false, ", one implausible ringing start");
            measure(true, ", one implausible ringing start");
        }
    }
    if (monthOnly) {
        DataModule_Hosp_Arvelo = nullptr;
        return 0;
    }

    // Traffic analyzer: the whole year, every direction, against reading start and end of the same calls.
    TTrafficAnalyzerPage cta;
    cta.StartUp();
    cta.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumVon"))->setDate(from.date());
    cta.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumBis"))->setDate(to.date());
    for (const char *box :
        { "CheckBox_CallIn", "CheckBox_CallLokal", "CheckBox_callSonstig", "CheckBox_CallNichtZugeordnet" })
        cta.findChild<QCheckBox *>(QLatin1String(box))->setChecked(true);
    const QString bareCta = QStringLiteral("SELECT TIMEANFANG, TIMEENDE FROM CALLS WHERE TIMEANFANG BETWEEN ? AND ?");
    ReadAll(dm, bareCta, { from, to }); // warm the cache
    const Pair traffic = Turns(
        rounds, [&] { cta.Analyse(); },
        [&] {
            ReadAll(dm, bareCta, { from, to });
        });
    std::printf("traffic analyzer, whole year: %.2f s, bare SELECT %.2f s, ratio %.2f\n", traffic.subject,
        traffic.baseline, traffic.subject / traffic.baseline);
    int top = 0;
    for (int m : cta.LastResult().maximum)
        top = std::max(top, m);
    std::printf("  highest occupancy %d\n", top);

    // Graphical evaluation: "Komplett" and "Dieses Jahr" (now late on the site's last day).
    SetEvaluationClock([] { return QDateTime(Last, QTime(23, 0)); });
    TGraphEvaluationPage graph;
    graph.StartUp();
    const QString bareGraph
        = QStringLiteral("SELECT CALLID, DAUER, BETRAG, TIMEANFANG FROM CALLS WHERE TIMEANFANG >= ?");
    for (TGraphPeriod p : { TGraphPeriod::Komplett, TGraphPeriod::DiesesJahr }) {
        const QDateTime since = GraphRange(p, QDateTime(Last, QTime(23, 0))).from;
        const Pair g = Turns(
            rounds, [&] { graph.FillGraphSeries(TGraphMeasure::Minutes, p); },
            [&] { ReadAll(dm, bareGraph, { since }); });
        std::printf("graphical evaluation, %s: %.3f s, bare SELECT %.3f s, ratio %.2f (%d bars)\n",
            p == TGraphPeriod::Komplett ? "Komplett" : "Dieses Jahr", g.subject, g.baseline, g.subject / g.baseline,
            graph.Series()->barSets().isEmpty() ? 0 : int(graph.Series()->barSets().first()->count()));
    }

    // Call evaluation: the list of the site's last whole month with 1,000 extensions.
    const QDate monthStart = QDate(Last.year(), Last.month(), 1).addMonths(-1);
    SetEvaluationClock([&] { return QDateTime(monthStart.addMonths(1).addDays(14), QTime(10, 0)); });
    TCallListOptions o;
    o.tariffRights = QStringLiteral("0,1,2,3");
    o.from = QDateTime(monthStart, QTime(0, 0));
    o.to = QDateTime(monthStart.addDays(monthStart.daysInMonth() - 1), QTime(23, 59, 59));
    TCallListModel model;
    for (bool only : { false, true }) {
        o.onlyWithCalls = only;
        double best = 1e9;
        for (int r = 0; r < rounds + 2; ++r)
            best = std::min(best, Seconds([&] { model.Rebuild(dm, o); }));
        std::printf("call evaluation list of a month%s: %d entries in %.1f ms\n", only ? ", nur mit Gesprächen" : "",
            int(model.Entries().size()), best * 1000);
    }
    TCallEvaluationPage page;
    page.StartUp();
    double best = 1e9;
    for (int r = 0; r < rounds + 2; ++r)
        best = std::min(best, Seconds([&] { page.PageShown(); }));
    std::printf("call evaluation page shown (filters, period, list): %.1f ms, %d entries\n", best * 1000,
        int(page.ListModel().Entries().size()));
    DataModule_Hosp_Arvelo = nullptr;
    return 0;
}
