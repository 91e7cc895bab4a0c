// Buckets, labels and ranges of the graphical evaluation's eleven periods at fixed instants.

#include "UGraphEvaluation.h"

#include <QTest>

// Calls the bucket, label, range and statement functions of the graphical evaluation directly,
// with fixed instants for now and hand-made rows, so no database or clock is involved.
class TestGraphBuckets : public QObject
{
    Q_OBJECT
private slots:
    void bucketsAndRanges_data();
    void bucketsAndRanges();
    void rowsLandOnTheirOwnDate_data();
    void rowsLandOnTheirOwnDate();
    void komplettSpansTheMonthsWithCalls();
    void statementGroupsByTheUnit();
};

static QDateTime Now(const char *text)
{
    // Text without a time zone gives local time; a string not in exactly this format gives an
    // invalid QDateTime.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

void TestGraphBuckets::bucketsAndRanges_data()
{
    // period is the integer value of TGraphPeriod; count, first and last describe the bars, from
    // and to the range GraphRange returns.
    QTest::addColumn<int>("period");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to"); // empty: open end

    // 08:00 still gets all 24 hours; the range ends now.
    QTest::newRow("Heute 08:00") << 0 << Now("13.03.2024 08:00:00") << 24 << "0."
                                 << "23."
                                 << "13.03.2024 00:00:00"
                                 << "13.03.2024 08:00:00";
    // 1 January steps back into 31 December of the previous year, and a past day's range closes at
    // 23:59:59.
    QTest::newRow("Gestern over a year end") << 1 << Now("01.01.2024 10:00:00") << 24 << "0."
                                             << "23."
                                             << "31.12.2023 00:00:00"
                                             << "31.12.2023 23:59:59";
    // Weeks start on Monday, so a Sunday is the last day of its week, not the eve of the next.
    QTest::newRow("Diese Woche on a Sunday") << 2 << Now("17.03.2024 12:00:00") << 7 << "11.3"
                                             << "17.3"
                                             << "11.03.2024 00:00:00"
                                             << "17.03.2024 12:00:00";
    // Wednesday 1 May: the week began on Monday 29 April, and the bars run to Sunday 5 May though
    // the range stops at now.
    QTest::newRow("Diese Woche across a month end") << 2 << Now("01.05.2024 09:00:00") << 7 << "29.4"
                                                    << "5.5"
                                                    << "29.04.2024 00:00:00"
                                                    << "01.05.2024 09:00:00";
    // 2024 is a leap year, so the month has 29 day bars even on the 10th.
    QTest::newRow("Dieser Monat in a leap February") << 3 << Now("10.02.2024 10:00:00") << 29 << "1.2"
                                                     << "29.2"
                                                     << "01.02.2024 00:00:00"
                                                     << "10.02.2024 10:00:00";
    // The quarter's earlier months whole, then the running month up to today.
    QTest::newRow("Dieses Quartal") << 4 << Now("15.05.2024 10:00:00") << 45 << "1.4"
                                    << "15.5"
                                    << "01.04.2024 00:00:00"
                                    << "15.05.2024 10:00:00";
    // Year periods get one bar per month, labelled month.year, all twelve even in March.
    QTest::newRow("Dieses Jahr") << 5 << Now("13.03.2024 10:00:00") << 12 << "1.2024"
                                 << "12.2024"
                                 << "01.01.2024 00:00:00"
                                 << "13.03.2024 10:00:00";
    QTest::newRow("Letzte Woche on a Sunday") << 6 << Now("17.03.2024 12:00:00") << 7 << "4.3"
                                              << "10.3"
                                              << "04.03.2024 00:00:00"
                                              << "10.03.2024 23:59:59";
    // 3 January 2024 is a Wednesday whose week starts on Monday 1 January, so the previous week is
    // 25 to 31 December 2023.
    QTest::newRow("Letzte Woche across a year end") << 6 << Now("03.01.2024 12:00:00") << 7 << "25.12"
                                                    << "31.12"
                                                    << "25.12.2023 00:00:00"
                                                    << "31.12.2023 23:59:59";
    QTest::newRow("Letzter Monat") << 7 << Now("13.03.2024 10:00:00") << 29 << "1.2"
                                   << "29.2"
                                   << "01.02.2024 00:00:00"
                                   << "29.02.2024 23:59:59";
    // In January the last quarter is October to December of the year before: 31 + 30 + 31 = 92 day
    // bars.
    QTest::newRow("Letztes Quartal in January") << 8 << Now("10.01.2024 10:00:00") << 92 << "1.10"
                                                << "31.12"
                                                << "01.10.2023 00:00:00"
                                                << "31.12.2023 23:59:59";
    // May lies in the second quarter, so the first is shown: 31 + 29 + 31 = 91 days in 2024.
    QTest::newRow("Letztes Quartal Q1") << 8 << Now("10.05.2024 10:00:00") << 91 << "1.1"
                                        << "31.3"
                                        << "01.01.2024 00:00:00"
                                        << "31.03.2024 23:59:59";
    QTest::newRow("Letztes Jahr") << 9 << Now("13.03.2024 10:00:00") << 12 << "1.2023"
                                  << "12.2023"
                                  << "01.01.2023 00:00:00"
                                  << "31.12.2023 23:59:59";
    // Without calls "Komplett" has no bucket (the page shows its empty panel).
    QTest::newRow("Komplett without calls") << 10 << Now("13.03.2024 10:00:00") << 0 << ""
                                            << ""
                                            << "01.01.1970 00:00:00"
                                            << "";
}

void TestGraphBuckets::bucketsAndRanges()
{
    QFETCH(int, period);
    QFETCH(QDateTime, now);
    QFETCH(int, count);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QString, from);
    QFETCH(QString, to);
    // No rows are passed, so every bar must stay at zero.
    const QList<TGraphBar> bars = GraphBars(TGraphPeriod(period), now, {});
    QCOMPARE(bars.size(), count);
    // An empty list has no first or last bar, so labels are compared only when bars exist.
    if (count) {
        QCOMPARE(bars.first().label, first);
        QCOMPARE(bars.last().label, last);
        for (const TGraphBar &b : bars)
            QCOMPARE(b.value, 0.0);
    }
    const TGraphRange r = GraphRange(TGraphPeriod(period), now);
    QCOMPARE(r.from.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), from);
    // An invalid end stands for an open range and compares equal to the empty string of the data
    // row.
    QCOMPARE(r.to.isValid() ? r.to.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")) : QString(), to);
}

void TestGraphBuckets::rowsLandOnTheirOwnDate_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<QDateTime>("now");
    // Rows for month buckets carry 0 as day; hour is 0 where the period has no hour buckets.
    QTest::addColumn<QList<int>>("row"); // year, month, day, hour
    QTest::addColumn<int>("bar"); // -1: dropped
    QTest::addColumn<QString>("label");

    // Heute buckets by hour from 0, so hour 9 lands on bar 9, labelled "9.".
    QTest::newRow("hour 9 today") << 0 << Now("13.03.2024 22:00:00") << QList<int> { 2024, 3, 13, 9 } << 9 << "9.";
    // A day without calls before it keeps its own zero bar and label.
    QTest::newRow("5 February") << 3 << Now("20.02.2024 10:00:00") << QList<int> { 2024, 2, 5, 0 } << 4 << "5.2";
    // The first day of the next month after a gap across the month end.
    QTest::newRow("1 May in this week") << 2 << Now("05.05.2024 09:00:00") << QList<int> { 2024, 5, 1, 0 } << 2
                                        << "1.5";
    // The last quarter's rows starting in its second month still sit on their own day.
    QTest::newRow("second month of a quarter")
        << 8 << Now("10.01.2024 10:00:00") << QList<int> { 2023, 11, 30, 0 } << 60 << "30.11";
    // Month bars count from January, so March is bar 2.
    QTest::newRow("March of this year") << 5 << Now("13.03.2024 10:00:00") << QList<int> { 2024, 3, 0, 0 } << 2
                                        << "3.2024";
    // Letztes Jahr in 2024 covers 2023 only; a January 2024 row reaches no bar and all bars stay
    // zero.
    QTest::newRow("a row of another year is dropped")
        << 9 << Now("13.03.2024 10:00:00") << QList<int> { 2024, 1, 0, 0 } << -1 << "";
    // The row is matched by its whole date, not by the hour alone: hour 9 of yesterday must not
    // fill today's bar 9.
    QTest::newRow("yesterday's hour is not today's")
        << 0 << Now("13.03.2024 22:00:00") << QList<int> { 2024, 3, 12, 9 } << -1 << "";
}

void TestGraphBuckets::rowsLandOnTheirOwnDate()
{
    QFETCH(int, period);
    QFETCH(QDateTime, now);
    QFETCH(QList<int>, row);
    QFETCH(int, bar);
    QFETCH(QString, label);
    // The fifth value, 7, is the row's amount; it is the only non-zero value any bar may show.
    const TGraphRow r { row[0], row[1], row[2], row[3], 7 };
    const QList<TGraphBar> bars = GraphBars(TGraphPeriod(period), now, { r });
    // With bar -1 the loop demands zero everywhere, so the row must be dropped rather than put on
    // a wrong bar.
    for (int i = 0; i < bars.size(); ++i)
        QCOMPARE(bars[i].value, i == bar ? 7.0 : 0.0);
    if (bar >= 0)
        QCOMPARE(bars[bar].label, label);
}

void TestGraphBuckets::komplettSpansTheMonthsWithCalls()
{
    // More than ten years of months, rows in any order: first to last month, gaps as zeros.
    const QList<TGraphRow> rows { { 2031, 2, 0, 0, 5 }, { 2019, 11, 0, 0, 3 }, { 2024, 6, 0, 0, 1 } };
    // Now lies in 2032, yet the bars stop at the last month with calls, not at now.
    const QList<TGraphBar> bars = GraphBars(TGraphPeriod::Komplett, Now("13.03.2032 10:00:00"), rows);
    // 11.2019 to 10.2030 are 132 months, then 11.2030 to 2.2031 add 4.
    QCOMPARE(bars.size(), 12 * 11 + 4); // 11.2019 .. 2.2031
    QCOMPARE(bars.first().label, QStringLiteral("11.2019"));
    QCOMPARE(bars.first().value, 3.0);
    // 11.2019 and 12.2019 come first, so January 2020 is index 2.
    QCOMPARE(bars[2].label, QStringLiteral("1.2020"));
    QCOMPARE(bars.last().label, QStringLiteral("2.2031"));
    QCOMPARE(bars.last().value, 5.0);
    // Counting from 11.2019, January 2024 is index 50, so June 2024 is 55.
    QCOMPARE(bars[55].label, QStringLiteral("6.2024"));
    QCOMPARE(bars[55].value, 1.0);
    double total = 0;
    for (const TGraphBar &b : bars)
        total += b.value;
    // 5 + 3 + 1: each row counted once and none lost in the gaps.
    QCOMPARE(total, 9.0);
}

void TestGraphBuckets::statementGroupsByTheUnit()
{
    const QDateTime now = Now("13.03.2024 10:00:00");
    // Heute's range has both ends and its statement takes two parameters, grouped down to the
    // hour.
    const TSqlText hours = GraphStatement(TGraphMeasure::Calls, GraphRange(TGraphPeriod::Heute, now));
    QVERIFY(hours.sql.contains(QStringLiteral("GROUP BY AJAHR, AMONAT, ATAG, ASTUNDE")));
    QVERIFY(hours.sql.contains(QStringLiteral("COUNT(CALLID)")));
    QCOMPARE(hours.params.size(), 2);
    // Komplett has an open end: one parameter for the lower bound, and grouping stops at the
    // month.
    const TSqlText all = GraphStatement(TGraphMeasure::Charges, GraphRange(TGraphPeriod::Komplett, now));
    QVERIFY(all.sql.contains(QStringLiteral("SUM(BETRAG)")));
    QVERIFY(all.sql.contains(QStringLiteral("TIMEANFANG >= ?")));
    QVERIFY(all.sql.endsWith(QStringLiteral("GROUP BY AJAHR, AMONAT")));
    QCOMPARE(all.params.size(), 1);
}

// No widgets are built, so a core application is enough.
QTEST_GUILESS_MAIN(TestGraphBuckets)
#include "tst_graphbuckets.moc"
