// The evaluations on a site of a year of calls (default 1,000,000 calls, 1,000 extensions),
// each against the bare SELECT that reads the same calls, run in turns in one process:
// - the call traffic analyzer over the whole year (the page's analysis, chart series included);
// - the graphical evaluation for "Komplett" and "Dieses Jahr";
// - the call evaluation list of one month (plain and "nur mit Gesprächen"), in milliseconds.
// bench_evaluation [calls] [rounds]

#include "FreshDatabase.h"
#include "UCallEvaluation.h"
#include "UCallEvaluationPage.h"
#include "UDB_Arvelo.h"
#include "UEvalClock.h"
#include "UGraphEvaluationPage.h"
#include "UMandant.h"
#include "UTrafficAnalyzerPage.h"

#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QCheckBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int Year = 2025;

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
                           "TIMESTAMP '%2-01-01 00:00:00'); "
                           "d = MOD(i * 104729, 600) + 1; "
                           "INSERT INTO CALLS (TIMEANFANG, TIMEENDE, TIMEKLINGEL, DAUER, PULSE, VNST, ZIELNR, "
                           "BUENDEL, CALLDIRECTION, BETRAG, PATID) VALUES (:s, DATEADD(SECOND, :d, :s), :s, :d, "
                           "1 + :d / 60, CAST(1000 + MOD(:i * 31, 1000) AS VARCHAR(8)), '0301' || :i, "
                           "'0' || MOD(:i, 4), CASE MOD(:i, 5) WHEN 0 THEN 'I' WHEN 1 THEN 'L' ELSE 'O' END, "
                           "12 * (1 + :d / 60), -1); "
                           "i = i + 1; END END")
                .arg(calls)
                .arg(Year));
}

double Seconds(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

struct Pair
{
    double subject = 1e9, baseline = 1e9;
};

// Subject and baseline in turns; the fastest of each (the least disturbed by other work).
Pair Turns(int rounds, const std::function<void()> &subject, const std::function<void()> &baseline)
{
    Pair p;
    for (int r = 0; r < rounds; ++r) {
        p.baseline = std::min(p.baseline, Seconds(baseline));
        p.subject = std::min(p.subject, Seconds(subject));
    }
    return p;
}

int ReadAll(TDataModule_Hosp_Arvelo &dm, const QString &sql, const SqlParams &params)
{
    QSqlQuery q(dm.Database());
    dm.OpenQuerySQL(q, { sql }, params);
    int n = 0;
    const int columns = q.record().count();
    while (q.next()) {
        for (int c = 0; c < columns; ++c)
            q.value(c);
        ++n;
    }
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int calls = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    FreshDatabase fdb;
    TDataModule_Hosp_Arvelo dm;
    if (!fdb.isValid() || !fdb.connect(dm)) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(fdb.error()));
        return 1;
    }
    DataModule_Hosp_Arvelo = &dm;
    UserRights = QStringLiteral(",T1,");
    const double fill = Seconds([&] { FillSite(dm, calls); });
    const QDateTime from(QDate(Year, 1, 1), QTime(0, 0)), to(QDate(Year, 12, 31), QTime(23, 59, 59));
    std::printf("site: %d calls over %d, 1000 extensions, filled in %.1f s\n",
        dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM CALLS")).value.toInt(), Year, fill);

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
    SetEvaluationClock([&] { return QDateTime(to.date(), QTime(23, 0)); });
    TGraphEvaluationPage graph;
    graph.StartUp();
    const QString bareGraph
        = QStringLiteral("SELECT CALLID, DAUER, BETRAG, TIMEANFANG FROM CALLS WHERE TIMEANFANG >= ?");
    const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0));
    for (TGraphPeriod p : { TGraphPeriod::Komplett, TGraphPeriod::DiesesJahr }) {
        const Pair g = Turns(
            rounds, [&] { graph.FillGraphSeries(TGraphMeasure::Minutes, p); },
            [&] { ReadAll(dm, bareGraph, { epoch }); });
        std::printf("graphical evaluation, %s: %.3f s, bare SELECT %.3f s, ratio %.2f (%d bars)\n",
            p == TGraphPeriod::Komplett ? "Komplett" : "Dieses Jahr", g.subject, g.baseline, g.subject / g.baseline,
            graph.Series()->barSets().isEmpty() ? 0 : int(graph.Series()->barSets().first()->count()));
    }

    // Call evaluation: the list of one month with 1,000 extensions.
    SetEvaluationClock([&] { return QDateTime(QDate(Year, 7, 15), QTime(10, 0)); });
    TCallListOptions o;
    o.tariffRights = QStringLiteral("1");
    o.from = QDateTime(QDate(Year, 6, 1), QTime(0, 0));
    o.to = QDateTime(QDate(Year, 6, 30), QTime(23, 59, 59));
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
