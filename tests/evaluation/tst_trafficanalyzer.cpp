// The call traffic analyzer: occupancy per second of the day (pure), the filters and the
// ringing-time switch on a real database, and the page's chart on screen and on paper.

#include "EvalSite.h"
#include "MyDBIniFil.h"
#include "UChartPrint.h"
#include "UConfigLoader.h"
#include "UEvalClock.h"
#include "UTrafficAnalyzer.h"
#include "UTrafficAnalyzerPage.h"

#include <QAreaSeries>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSqlQuery>
#include <QTimer>

#include <set>

// Every database test shares one EvalSite and clears it first, except that
// implausibleRingingStartReadsNoHistory fills it only on its first data row and reuses it on the
// later rows.
class TestTrafficAnalyzer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void oneCall_data();
    void oneCall();
    void workedExample();
    void averageOverTheDays();
    void filters_data();
    void filters();
    void ringingTimeSwitch();
    void callsReachingIntoTheDay_data();
    void callsReachingIntoTheDay();
    void implausibleRingingStartReadsNoHistory_data();
    void implausibleRingingStartReadsNoHistory();
    void pageDrawsMaximaAndAverages();
    void windowAnswersWhileItReads();
    void printWritesTheChart();

private:
    void workedExampleCalls(EvalSite &site);

    // Created in initTestCase and deleted in cleanupTestCase, so it lives for the whole run.
    EvalSite *m_site = nullptr;
};

void TestTrafficAnalyzer::initTestCase()
{
    // Fixes the clock at 20.04.2024 so the page's default period is March 2024, which the page
    // tests depend on.
    SetEvaluationClock([] { return At("20.04.2024 12:00:00"); });
    m_site = new EvalSite;
    QVERIFY(m_site->ok);
}

void TestTrafficAnalyzer::cleanupTestCase()
{
    delete m_site;
}

void TestTrafficAnalyzer::oneCall_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QList<int>>("occupied"); // ranges of seconds of day 1, then day 2 (first, last)

    // A call occupies every second from its start through its end inclusive, so 10:00:00 to
    // 10:01:00 is seconds 36000 to 36060, 61 seconds. The pair -1, -1 stands for no occupied
    // second, because no t from 0 upward is at most -1.
    QTest::newRow("plain") << At("01.03.2024 10:00:00") << At("01.03.2024 10:01:00")
                           << QList<int> { 36000, 36060, -1, -1 };
    // 30 seconds on each side of midnight.
    QTest::newRow("across midnight") << At("01.03.2024 23:59:30") << At("02.03.2024 00:00:29")
                                     << QList<int> { 86370, 86399, 0, 29 };
    // When the end lies before the start, only the start second counts.
    QTest::newRow("end before start") << At("01.03.2024 10:00:00") << At("01.03.2024 09:00:00")
                                      << QList<int> { 36000, 36000, -1, -1 };
    QTest::newRow("a whole day") << At("01.03.2024 00:00:00") << At("01.03.2024 23:59:59")
                                 << QList<int> { 0, 86399, -1, -1 };
    // Only the part inside 01.03 to 02.03 counts, so seconds 0 to 9 of day 1 remain.
    QTest::newRow("from before the range")
        << At("29.02.2024 22:00:00") << At("01.03.2024 00:00:09") << QList<int> { 0, 9, -1, -1 };
    // The call lies wholly after 02.03, so it counts nowhere.
    QTest::newRow("after the range") << At("03.03.2024 10:00:00") << At("03.03.2024 10:01:00")
                                     << QList<int> { -1, -1, -1, -1 };
    // 2.5 seconds round to 2 (halves to even): three seconds occupied.
    QTest::newRow("fraction, half to even")
        << At("01.03.2024 10:00:00") << At("01.03.2024 10:00:00").addMSecs(2500) << QList<int> { 36000, 36002, -1, -1 };
}

void TestTrafficAnalyzer::oneCall()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QList<int>, occupied);
    TOccupancyCounter counter(QDate(2024, 3, 1), QDate(2024, 3, 2));
    counter.AddCall(start, end);
    const TOccupancyCounter::TResult r = counter.Result();
    // Both bounds count, so 01.03 to 02.03 is 2 days.
    QCOMPARE(r.days, 2);
    // Each second's day-1 and day-2 flags are summed for r.sum and their larger one is taken for
    // r.maximum. So the call across midnight gives sum 1 and maximum 1 both at 86370 and at 0.
    for (int t = 0; t < SecondsPerDay; ++t) {
        const int day1 = t >= occupied[0] && t <= occupied[1] ? 1 : 0;
        const int day2 = t >= occupied[2] && t <= occupied[3] ? 1 : 0;
        // The message names the first wrong second together with its values.
        if (r.sum[size_t(t)] != day1 + day2 || r.maximum[size_t(t)] != std::max(day1, day2))
            QFAIL(qPrintable(QStringLiteral("second %1: sum %2, maximum %3")
                                 .arg(t)
                                 .arg(r.sum[size_t(t)])
                                 .arg(r.maximum[size_t(t)])));
    }
}

void TestTrafficAnalyzer::workedExample()
{
    // Day 1: 08:00-10:00 and 09:00-11:00; day 2: 09:00-09:59:59.
    TOccupancyCounter counter(QDate(2024, 3, 1), QDate(2024, 3, 2));
    counter.AddCall(At("01.03.2024 08:00:00"), At("01.03.2024 10:00:00"));
    counter.AddCall(At("01.03.2024 09:00:00"), At("01.03.2024 11:00:00"));
    counter.AddCall(At("02.03.2024 09:00:00"), At("02.03.2024 09:59:59"));
    const TOccupancyCounter::TResult r = counter.Result();
    struct Slot
    {
        int second, maximum;
        double average;
    };
    // Traced: at 09:00:00 day 1 has both calls and day 2 has one, giving maximum 2 and average
    // (2+1)/2 = 1.5. At 10:00:00 the first call still counts because its end is inclusive, while
    // day 2 ended at 09:59:59, giving 2 and 1.0. At 11:00:01 nothing is left.
    const Slot expected[] = { { 8 * 3600 - 1, 0, 0 }, { 8 * 3600, 1, 0.5 }, { 9 * 3600 - 1, 1, 0.5 },
        { 9 * 3600, 2, 1.5 }, { 9 * 3600 + 1800, 2, 1.5 }, { 10 * 3600, 2, 1.0 }, { 10 * 3600 + 1, 1, 0.5 },
        { 11 * 3600, 1, 0.5 }, { 11 * 3600 + 1, 0, 0 } };
    for (const Slot &s : expected) {
        QCOMPARE(r.maximum[size_t(s.second)], s.maximum);
        // An exact double comparison holds here because every expected average is a multiple of
        // one half.
        QCOMPARE(r.average[size_t(s.second)], s.average);
    }
}

void TestTrafficAnalyzer::averageOverTheDays()
{
    TOccupancyCounter counter(QDate(2024, 3, 1), QDate(2024, 3, 31));
    counter.AddCall(At("17.03.2024 12:00:00"), At("17.03.2024 12:00:10"));
    counter.AddCall(At("17.03.2024 12:00:05"), At("17.03.2024 12:00:10"));
    const TOccupancyCounter::TResult r = counter.Result();
    QCOMPARE(r.days, 31);
    // 43205 is 12:00:05, when both calls of 17.03 overlap. The average divides by all 31 days,
    // days without calls included, giving 2/31. At 12:00:00 only the first call runs, giving 1/31.
    QCOMPARE(r.maximum[43205], 2);
    QCOMPARE(r.average[43205], 2.0 / 31);
    QCOMPARE(r.average[43200], 1.0 / 31);
    // "bis" before "von": no day at all.
    QCOMPARE(TOccupancyCounter(QDate(2024, 3, 2), QDate(2024, 3, 1)).Days(), 0);
}

// Calls in hours 1 to 7 of 01.03.2024, one hour each, so the occupied hours tell which passed.
struct FilterCall
{
    const char *dir, *vnst, *ziel, *buendel;
};
// Row n starts at hour n and lasts 600 seconds. filters() probes five minutes in, at h*3600+300.
// The row for hour 6 has no direction.
static const FilterCall FilterCalls[] = {
    { "O", "120", "0301", "07" }, // hour 1
    { "I", "300", "0800", "08" }, // 2
    { "L", "12", "%99", "07" }, // 3
    { "M", "40", "0302", "09" }, // 4
    { "X", "1299", "0711", "11" }, // 5
    { "", "500", "0712", "12" }, // 6: no direction
    { "O", "31", "0049", "10" }, // 7
};

void TestTrafficAnalyzer::filters_data()
{
    QTest::addColumn<QString>("dirs"); // letters of the ticked direction boxes
    QTest::addColumn<QString>("what"); // "" / "ext" / "num" / "bndl"
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("hours");

    // Only the two O calls count, at hours 1 and 7.
    QTest::newRow("only Out by default") << "O"
                                         << ""
                                         << "" << QList<int> { 1, 7 };
    // With no box ticked, only the call without a direction counts, at hour 6. It is missing from
    // every row that ticks a box.
    QTest::newRow("no direction ticked: calls without one") << ""
                                                            << ""
                                                            << "" << QList<int> { 6 };
    QTest::newRow("all directions") << "OILMX"
                                    << ""
                                    << "" << QList<int> { 1, 2, 3, 4, 5, 7 };
    // Extensions match as prefixes. "12" takes 120, 12 and 1299 (hours 1, 3, 5), "3" takes 300 and
    // 31 (hours 2, 7), and 40 at hour 4 stays out.
    QTest::newRow("extensions 12 or 3") << "OILMX"
                                        << "ext"
                                        << "12,3" << QList<int> { 1, 2, 3, 5, 7 };
    // Values after the empty one are ignored, so "3" no longer counts and hours 2 and 7 drop out.
    QTest::newRow("values end at the first empty one") << "OILMX"
                                                       << "ext"
                                                       << "12,,3" << QList<int> { 1, 3, 5 };
    QTest::newRow("ticked but empty: no restriction") << "OILMX"
                                                      << "ext"
                                                      << "" << QList<int> { 1, 2, 3, 4, 5, 7 };
    // A typed "%" is a character, not a wildcard.
    QTest::newRow("number prefix %") << "OILMX"
                                     << "num"
                                     << "%" << QList<int> { 3 };
    // Prefix 03 takes 0301 and 0302 (hours 1 and 4) but not 0049, 0711, 0712 or 0800.
    QTest::newRow("number prefix 03") << "OILMX"
                                      << "num"
                                      << "03" << QList<int> { 1, 4 };
    // Bundle 07 gives hours 1 and 3, and bundle 10 gives hour 7. In the next row "0" matches none
    // of 07, 08 or 09.
    QTest::newRow("bundles exactly") << "OILMX"
                                     << "bndl"
                                     << "07,10" << QList<int> { 1, 3, 7 };
    QTest::newRow("bundles are no prefixes") << "OILMX"
                                             << "bndl"
                                             << "0" << QList<int> {};
    // The analysis must still succeed, which the QVERIFY2 in filters() checks, and no call may
    // match.
    QTest::newRow("quote in a value") << "OILMX"
                                      << "ext"
                                      << "1'2" << QList<int> {};
}

void TestTrafficAnalyzer::filters()
{
    QFETCH(QString, dirs);
    QFETCH(QString, what);
    QFETCH(QString, text);
    QFETCH(QList<int>, hours);
    EvalSite &site = *m_site;
    // Each data row starts from an empty database and writes the seven calls again.
    site.clear();
    int hour = 1;
    for (const FilterCall &c : FilterCalls) {
        EvalSite::Call call;
        call.start = QDateTime(QDate(2024, 3, 1), QTime(hour, 0));
        // Each call therefore occupies hour:00:00 through hour:10:00.
        call.end = call.start.addSecs(600);
        call.dir = QString::fromLatin1(c.dir);
        call.vnst = QString::fromLatin1(c.vnst);
        call.zielnr = QString::fromLatin1(c.ziel);
        call.buendel = QString::fromLatin1(c.buendel);
        site.call(call);
        ++hour;
    }
    TTrafficFilter f;
    f.out = dirs.contains(QLatin1Char('O'));
    f.in = dirs.contains(QLatin1Char('I'));
    f.local = dirs.contains(QLatin1Char('L'));
    f.other = dirs.contains(QLatin1Char('M'));
    f.rest = dirs.contains(QLatin1Char('X'));
    f.extensionsOn = what == QLatin1String("ext");
    f.numbersOn = what == QLatin1String("num");
    f.bundlesOn = what == QLatin1String("bndl");
    // All three texts get the same value, so a row only shows the filter whose switch is on.
    f.extensions = f.numbers = f.bundles = text;
    // The single day 01.03.2024, so maximum 1 at a probe means that call passed.
    TOccupancyCounter counter(QDate(2024, 3, 1), QDate(2024, 3, 1));
    QString error;
    QVERIFY2(RunTrafficAnalysis(site.dm, f, counter, {}, &error), qPrintable(error));
    const TOccupancyCounter::TResult r = counter.Result();
    QList<int> seen;
    // The probe lies inside each call's ten minutes and outside every other call.
    for (int h = 1; h <= 7; ++h)
        if (r.maximum[size_t(h * 3600 + 300)] == 1)
            seen << h;
    QCOMPARE(seen, hours);
}

void TestTrafficAnalyzer::ringingTimeSwitch()
{
    EvalSite &site = *m_site;
    site.clear();
    EvalSite::Call c;
    c.start = At("01.03.2024 10:00:00");
    c.end = At("01.03.2024 10:00:59");
    // Ringing starts one minute before the call starts.
    c.ring = At("01.03.2024 09:59:00");
    site.call(c);
    // Without ringing, occupancy begins at the start (36000). With ringing it begins at the ring
    // (35940). Either way it ends at 36059 inclusive, leaving 36060 free.
    for (bool ringing : { false, true }) {
        TTrafficFilter f;
        f.withRinging = ringing;
        TOccupancyCounter counter(QDate(2024, 3, 1), QDate(2024, 3, 1));
        QVERIFY(RunTrafficAnalysis(site.dm, f, counter));
        const TOccupancyCounter::TResult r = counter.Result();
        QCOMPARE(r.maximum[35940], ringing ? 1 : 0); // 09:59:00
        QCOMPARE(r.maximum[36000], 1);
        QCOMPARE(r.maximum[36059], 1);
        QCOMPARE(r.maximum[36060], 0);
    }
    // The page takes the switch from the main settings.
    MainSettings = new TMyDBIniFile(site.dm.Database(), QStringLiteral("hospital.ini"));
    MainSettings->WriteString(QStringLiteral("Admin"), QStringLiteral("CTAMitKlingelzeit"), QStringLiteral("1"));
    TTrafficAnalyzerPage page;
    page.StartUp();
    // Restricts the page's period to 01.03.2024 alone.
    page.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumVon"))->setDate(QDate(2024, 3, 1));
    page.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumBis"))->setDate(QDate(2024, 3, 1));
    page.Analyse();
    // 35940 being occupied shows the page counted from the ringing time because of the setting.
    QCOMPARE(page.LastResult().maximum[35940], 1);
    // Deleted and set back to null so no later test runs with this ringing switch.
    delete MainSettings;
    MainSettings = nullptr;
}

// The search is bounded by how far calls reach from their start: a call that began days before
// the day, one that rang before midnight and was answered after, and one without a start still
// count, among calls of other days.
void TestTrafficAnalyzer::callsReachingIntoTheDay_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    QTest::addColumn<QDateTime>("ring");
    QTest::addColumn<bool>("ringing");
    QTest::addColumn<int>("first"); // occupied seconds of 01.03.2024
    QTest::addColumn<int>("last");
    // Started on 20.02 and ending at 00:00:09 of 01.03, the call still covers seconds 0 to 9 of
    // that day.
    QTest::newRow("begun ten days before")
        << At("20.02.2024 10:00:00") << At("01.03.2024 00:00:09") << QDateTime() << false << 0 << 9;
    // Counted from the ring at 23:59:50, the call covers 86390 to 86399 of 01.03. The rest of it
    // falls on 02.03, outside the range.
    QTest::newRow("rang before midnight, answered after") << At("02.03.2024 00:00:10") << At("02.03.2024 00:01:00")
                                                          << At("01.03.2024 23:59:50") << true << 86390 << 86399;
    // Counted from the ring at 10:00 on 01.03, the call covers the rest of that day, up to 86399.
    QTest::newRow("rang a day before its start") << At("02.03.2024 10:00:00") << At("02.03.2024 10:01:00")
                                                 << At("01.03.2024 10:00:00") << true << 36000 << 86399;
    // The call has no start, so it spans from the ring to the end: 36000 to 36030.
    QTest::newRow("ringing without a start")
        << QDateTime() << At("01.03.2024 10:00:30") << At("01.03.2024 10:00:00") << true << 36000 << 36030;
}

void TestTrafficAnalyzer::callsReachingIntoTheDay()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    QFETCH(QDateTime, ring);
    QFETCH(bool, ringing);
    QFETCH(int, first);
    QFETCH(int, last);
    EvalSite &site = *m_site;
    site.clear();
    EvalSite::Call c;
    // One-minute calls on 10.02 and 05.03 lie outside the counted day. If they leaked in, the
    // first or last occupied second would move.
    for (const char *other : { "10.02.2024 10:00:00", "05.03.2024 10:00:00" }) {
        c.start = At(QString::fromLatin1(other));
        c.end = c.start.addSecs(60);
        site.call(c);
    }
    c.start = start;
    c.end = end;
    // When the ring column is invalid, the ring is the start. In the row without a start the ring
    // is valid and the start stays invalid.
    c.ring = ring.isValid() ? ring : start;
    site.call(c);
    TTrafficFilter f;
    f.withRinging = ringing;
    TOccupancyCounter counter(QDate(2024, 3, 1), QDate(2024, 3, 1));
    QString error;
    QVERIFY2(RunTrafficAnalysis(site.dm, f, counter, {}, &error), qPrintable(error));
    const TOccupancyCounter::TResult r = counter.Result();
    // from and to become the first and last occupied seconds of the day, or stay -1 when none is
    // occupied.
    int from = -1, to = -1;
    for (int t = 0; t < SecondsPerDay; ++t)
        if (r.maximum[size_t(t)] > 0) {
            from = from < 0 ? t : from;
            to = t;
        }
    QCOMPARE(from, first);
    QCOMPARE(to, last);
}

// Rows of the database this connection has read so far.
static qint64 RowsRead(EvalSite &site)
{
    QSqlQuery q(site.dm.Database());
    // Adds the sequential and indexed record reads of the current connection from the server's
    // monitoring tables. The result is -1 when the query fails or returns no row, which fails the
    // later check read >= 0.
    return q.exec("SELECT R.MON$RECORD_SEQ_READS + R.MON$RECORD_IDX_READS FROM MON$ATTACHMENTS A "
                  "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = A.MON$STAT_ID "
                  "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION")
            && q.next()
        ? q.value(0).toLongLong()
        : -1;
}

void TestTrafficAnalyzer::implausibleRingingStartReadsNoHistory_data()
{
    QTest::addColumn<bool>("ringing");
    QTest::addColumn<QDate>("day");
    QTest::addColumn<int>("first"); // occupied seconds of the day
    QTest::addColumn<int>("last");
    // The day's two calls (10:00:00-10:01:00, 10:00:30-10:00:40), read without the history.
    QTest::newRow("start") << false << QDate(2024, 3, 1) << 36000 << 36060;
    QTest::newRow("ringing") << true << QDate(2024, 3, 1) << 36000 << 36060;
    // The call that rang on 30.12.1899 occupies, counted from its ringing start, every day up to
    // its end, as any call does: found by its reach, though it starts nine days later.
    QTest::newRow("ringing, before its start") << true << QDate(2024, 2, 1) << 0 << 86399;
    // On its own day the call covers from 0 up to its inclusive end, 10:01:00 = 36060.
    QTest::newRow("ringing, its day") << true << QDate(2024, 2, 10) << 0 << 36060;
    QTest::newRow("start, its day") << false << QDate(2024, 2, 10) << 36000 << 36060;
}

// One call whose ringing start lies years before its start must not make every analysis read the
// calls of all the years between; the results stay as they were.
void TestTrafficAnalyzer::implausibleRingingStartReadsNoHistory()
{
    QFETCH(bool, ringing);
    QFETCH(QDate, day);
    QFETCH(int, first);
    QFETCH(int, last);
    EvalSite &site = *m_site;
    if (QTest::currentDataTag() == QLatin1String("start")) {
        site.clear();
        // Two years of history, ten calls a day at noon, filled by the database.
        QVERIFY(site.exec("EXECUTE BLOCK AS DECLARE i INTEGER = 0; DECLARE s TIMESTAMP; BEGIN "
                          "WHILE (i < 7300) DO BEGIN s = DATEADD(i * 8640 SECOND TO TIMESTAMP '2022-01-01 00:00:00'); "
                          "INSERT INTO CALLS (TIMEANFANG, TIMEENDE, TIMEKLINGEL, DAUER, PULSE, VNST, ZIELNR, BUENDEL, "
                          "CALLDIRECTION, BETRAG, PATID) VALUES (:s, DATEADD(60 SECOND TO :s), :s, 60, 1, '201', "
                          "'0301', '07', 'O', 12, -1); i = i + 1; END END"));
        EvalSite::Call c;
        c.start = At("10.02.2024 10:00:00");
        c.end = At("10.02.2024 10:01:00");
        // The ringing start lies decades before the call's start on 10.02.
        c.ring = At("30.12.1899 10:00:00");
        site.call(c);
        c.start = At("01.03.2024 10:00:00");
        c.ring = c.start;
        c.end = At("01.03.2024 10:01:00");
        site.call(c);
        c.start = At("01.03.2024 10:00:30");
        c.ring = c.start;
        c.end = At("01.03.2024 10:00:40");
        site.call(c);
    }
    TTrafficFilter f;
    f.withRinging = ringing;
    TOccupancyCounter counter(day, day);
    QString error;
    // Only the reads made during the analysis are counted, as the difference of two readings.
    const qint64 before = RowsRead(site);
    QVERIFY2(RunTrafficAnalysis(site.dm, f, counter, {}, &error), qPrintable(error));
    const qint64 read = RowsRead(site) - before;
    const TOccupancyCounter::TResult r = counter.Result();
    // top is the day's largest maximum, used on days where only one call may count.
    int from = -1, to = -1, top = 0;
    for (int t = 0; t < SecondsPerDay; ++t) {
        top = std::max(top, r.maximum[size_t(t)]);
        if (r.maximum[size_t(t)] > 0) {
            from = from < 0 ? t : from;
            to = t;
        }
    }
    QCOMPARE(from, first);
    QCOMPARE(to, last);
    // The day's calls, the far-reaching one and the catalogue the statement's preparation reads,
    // not the 7,300 calls of the history.
    QVERIFY2(read >= 0 && read <= 100, qPrintable(QString::number(read)));
    // On 01.03 both calls run at 10:00:35 (36035), inside 36030 to 36040. On the other days only
    // the far-reaching call counts, so the top is 1.
    if (day == QDate(2024, 3, 1))
        QCOMPARE(r.maximum[36035], 2);
    else
        QCOMPARE(top, 1);
}

void TestTrafficAnalyzer::workedExampleCalls(EvalSite &site)
{
    EvalSite::Call c;
    c.start = At("01.03.2024 08:00:00");
    c.end = At("01.03.2024 10:00:00");
    site.call(c);
    c.start = At("01.03.2024 09:00:00");
    c.end = At("01.03.2024 11:00:00");
    site.call(c);
    c.start = At("02.03.2024 09:00:00");
    c.end = At("02.03.2024 09:59:59");
    site.call(c);
    // c is reused, so this fourth call differs from the first three only in direction, start and
    // end. Only it is incoming.
    c.dir = QStringLiteral("I"); // filtered out by default
    c.start = At("01.03.2024 14:00:00");
    c.end = At("01.03.2024 16:00:00");
    site.call(c);
}

void TestTrafficAnalyzer::pageDrawsMaximaAndAverages()
{
    EvalSite &site = *m_site;
    site.clear();
    workedExampleCalls(site);
    TTrafficAnalyzerPage page;
    page.StartUp();
    // The default period is the previous month of the clock.
    QCOMPARE(page.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumVon"))->date(), QDate(2024, 3, 1));
    QCOMPARE(page.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumBis"))->date(), QDate(2024, 3, 31));
    // Two days, as in workedExample, so 09:30 has maximum 2 and average 1.5.
    page.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumBis"))->setDate(QDate(2024, 3, 2));
    // The extension field is enabled only while its check box is ticked.
    QVERIFY(!page.findChild<QLineEdit *>(QStringLiteral("Edit_CTAASub"))->isEnabled());
    page.findChild<QCheckBox *>(QStringLiteral("CheckBox_CTAASub"))->setChecked(true);
    QVERIFY(page.findChild<QLineEdit *>(QStringLiteral("Edit_CTAASub"))->isEnabled());

    // The click runs the analysis, and the button is enabled again once it returns.
    page.findChild<QPushButton *>(QStringLiteral("Button_CTALast"))->click();
    QVERIFY(page.findChild<QPushButton *>(QStringLiteral("Button_CTALast"))->isEnabled());
    // The chart holds one point per second of the day.
    QCOMPARE(page.MaximumSeries()->upperSeries()->count(), SecondsPerDay);
    QCOMPARE(page.AverageSeries()->upperSeries()->count(), SecondsPerDay);

    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    const QImage img = page.ChartView()->grab().toImage();
    // Maps a data point (second of day, occupancy) to a pixel of the grabbed chart image through
    // ViewPoint.
    auto color = [&](double second, double value) {
        return img.pixelColor(ViewPoint(page.ChartView(), QPointF(second, value), page.MaximumSeries()));
    };
    // 09:30: maximum 2, average 1.5: blue between the two, green under the average, blank above.
    QVERIFY(IsDarkBlue(color(9.5 * 3600, 1.75)));
    QVERIFY(IsDarkGreen(color(9.5 * 3600, 0.75)));
    // 2.15 lies above the maximum of 2.
    QVERIFY(!IsDarkBlue(color(9.5 * 3600, 2.15)) && !IsDarkGreen(color(9.5 * 3600, 2.15)));
    // 08:30: maximum 1, average 0.5.
    QVERIFY(IsDarkBlue(color(8.5 * 3600, 0.8)));
    QVERIFY(IsDarkGreen(color(8.5 * 3600, 0.3)));
    // 15:00: only the incoming call, which Out alone does not count.
    QVERIFY(!IsDarkBlue(color(15 * 3600, 0.5)) && !IsDarkGreen(color(15 * 3600, 0.5)));

    // "Maximal" unticked hides the maxima.
    page.findChild<QCheckBox *>(QStringLiteral("CheckBox_CTAMax"))->setChecked(false);
    QVERIFY(!page.MaximumSeries()->isVisible());
    QVERIFY(page.AverageSeries()->isVisible());
}

void TestTrafficAnalyzer::windowAnswersWhileItReads()
{
    EvalSite &site = *m_site;
    site.clear();
    // 200 calls of 10 minutes each, one every minute from 08:00: at most 10 at once.
    QVERIFY(site.exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN WHILE (i < 200) DO BEGIN "
                                     "INSERT INTO CALLS (TIMEANFANG, TIMEENDE, CALLDIRECTION) VALUES "
                                     "(DATEADD(:i MINUTE TO TIMESTAMP '2024-03-01 08:00:00'), "
                                     "DATEADD(:i * 60 + 599 SECOND TO TIMESTAMP '2024-03-01 08:00:00'), 'O'); "
                                     "i = i + 1; END END")));
    TTrafficAnalyzerPage page;
    page.StartUp();
    // The timer below can only fire if Analyse lets the event loop run while it reads.
    page.SetEventInterval(0);
    page.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumBis"))->setDate(QDate(2024, 3, 1));
    auto *button = page.findChild<QPushButton *>(QStringLiteral("Button_CTALast"));
    auto *label = page.findChild<QLabel *>(QStringLiteral("Label_CTAGraphStats"));
    bool fired = false, wasRunning = false, wasDisabled = false;
    QString progress;
    // Runs inside the running analysis: it records the page's state, then tries to start a second
    // run both directly and through the button.
    QTimer::singleShot(0, &page, [&] {
        fired = true;
        wasRunning = page.IsRunning();
        wasDisabled = !button->isEnabled();
        progress = label->text();
        page.Analyse(); // a second analysis does not start meanwhile
        button->click();
    });
    page.Analyse();
    QVERIFY(fired);
    QVERIFY(wasRunning);
    QVERIFY(wasDisabled);
    // The progress label shows the period, beginning with its first date.
    QVERIFY2(progress.startsWith(QStringLiteral("01.03.2024 - ")), qPrintable(progress));
    QVERIFY(button->isEnabled());
    // At 08:10:00 (offset 600), calls 1 to 10 cover the second, giving 10. The attempted second
    // runs left the result unchanged.
    QCOMPARE(page.LastResult().maximum[8 * 3600 + 600], 10);
    QCOMPARE(page.MaximumSeries()->upperSeries()->count(), SecondsPerDay);
}

void TestTrafficAnalyzer::printWritesTheChart()
{
    EvalSite &site = *m_site;
    site.clear();
    workedExampleCalls(site);
    TTrafficAnalyzerPage page;
    page.StartUp();
    page.findChild<QDateEdit *>(QStringLiteral("DateTimePicker_CTADatumBis"))->setDate(QDate(2024, 3, 2));
    page.resize(1000, 700);
    // The PDF goes into a temporary directory that is removed together with it.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("cta.pdf"));
    // Sends the page's printing to this file until the path is set back to empty.
    SetChartPrintFile(pdf);
    // An empty chart leaves the page without the areas' colours.
    page.findChild<QPushButton *>(QStringLiteral("Button_CTAPrint"))->click();
    QImage empty = PdfPageImage(pdf);
    QVERIFY(!empty.isNull());
    QCOMPARE(CountPixels(empty, IsDarkBlue), 0);
    page.Analyse();
    // The second print overwrites the same file.
    page.findChild<QPushButton *>(QStringLiteral("Button_CTAPrint"))->click();
    SetChartPrintFile(QString());
    const QImage img = PdfPageImage(pdf);
    QVERIFY(!img.isNull());
    QVERIFY(img.width() > img.height()); // landscape
    QVERIFY(CountPixels(img, IsDarkBlue) > 20);
    QVERIFY(CountPixels(img, IsDarkGreen) > 20);
}

QTEST_MAIN(TestTrafficAnalyzer)
#include "tst_trafficanalyzer.moc"
