/*
 * Checks how tariffs turn a call into a charge in whole cents. The tests cover zone prices by time
 * band and by weekday digit, which of a tariff's special zones is chosen, unit overflow, the
 * fallback from an unnamed or out-of-range tariff slot, and weekdays of the earliest dates. Each
 * test writes tariff sections into an in-memory ini store, builds TTarife from it and compares one
 * charge. Call starts are passed as day counts from 30.12.1899 with the time of day as a fraction,
 * built by dateTime.
 */
#include "MemIniStore.h"
#include "UCharge.h"
#include "UTarife.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QtTest>

namespace {
// Date-time value of the records: days since 30.12.1899, fraction = time of day.
double dateTime(const QString &text)
{
    // Q_ASSERT checks only in debug builds; in a release build a malformed text would go on as an
    // invalid date.
    const QDateTime dt = QDateTime::fromString(text, "dd.MM.yyyy hh:mm:ss");
    Q_ASSERT(dt.isValid());
    // For example, 31.12.1899 06:00:00 gives 1 day plus 21600000 / 86400000 = 1.25.
    return QDate(1899, 12, 30).daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

// 13.05.2024 is a Monday, 12.05.2024 a Sunday.
const char *const Bands3 = ";00000000;00:00;9;08:00;7;18:00;5";
} // namespace

class TestCharge : public QObject
{
    Q_OBJECT
private slots:
    // A zone value reads prefix;interval seconds;eight-digit day mask, then pairs of band start
    // and price; the rows expect prices per begun interval, summed and rounded once.
    void zonePricing_data()
    {
        QTest::addColumn<QString>("zone"); // the Sonder1 value
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("expected");

        // Prefix 0, 60-second intervals, no weekday digit set, price 9 from 00:00 and 5 from
        // 18:00.
        const QString twoBands = "0;60;00000000;00:00;9;18:00;5";
        // 17:59:30 in band 1, 18:00:30 in band 2.
        QTest::newRow("across a band start") << twoBands << "13.05.2024 17:59:30" << 90 << 14;
        // A time equal to a band start still belongs to the band before it.
        QTest::newRow("at a band start") << twoBands << "13.05.2024 18:00:00" << 60 << 9;
        // One second past 18:00 the only interval lies in the 18:00 band: 5.
        QTest::newRow("one second after") << twoBands << "13.05.2024 18:00:01" << 60 << 5;
        // Second intervals: 17:59:58, :59, 18:00:00 at 9, 18:00:01 at 5.
        QTest::newRow("second steps over a band start") << "0;1;00000000;00:00;9;18:00;5"
                                                        << "13.05.2024 17:59:58" << 4 << 32;
        // 03:00 lies before the first band start of 08:00 and is priced at that first band, 7.
        QTest::newRow("before the first band") << "0;60;00000000;08:00;7;18:00;5"
                                               << "13.05.2024 03:00:00" << 60 << 7;
        // Sunday 23:59 by time (5), Monday 00:00 by its mask digit 2 (7), not by time (9).
        QTest::newRow("midnight into Monday") << "0;60;20000000;00:00;9;08:00;7;18:00;5"
                                              << "12.05.2024 23:59:00" << 120 << 12;
        // With no weekday digit, Sunday 23:59 falls in the 18:00 band (5) and Monday 00:00 in the
        // 00:00 band (9): 5 + 9 = 14.
        QTest::newRow("midnight by time") << QString("0;60") + Bands3 << "12.05.2024 23:59:00" << 120 << 14;
        // Digit 2 in Monday's place prices all of Monday at the second band, 7, so 03:00 gives
        // three intervals at 7 = 21 where time alone would give 9 each.
        QTest::newRow("Monday digit all day") << "0;60;20000000;00:00;9;08:00;7;18:00;5"
                                              << "13.05.2024 03:00:00" << 180 << 21;
        // The seventh digit, 3, is Sunday's: at 09:00 time would give 7, the third band gives 5.
        QTest::newRow("Sunday digit") << "0;60;00000030;00:00;9;08:00;7;18:00;5"
                                      << "12.05.2024 09:00:00" << 60 << 5;
        // Digit 9 names a band the zone does not have, so each of the ten intervals adds 0.
        QTest::newRow("digit beyond bands adds nothing") << "0;60;90000000;00:00;9"
                                                         << "13.05.2024 09:00:00" << 600 << 0;
        // For a Monday the eighth digit is not read, and 09:00 is priced by time at 7.
        QTest::newRow("holiday digit not consulted") << "0;60;00000003;00:00;9;08:00;7;18:00;5"
                                                     << "13.05.2024 09:00:00" << 60 << 7;
        // A non-digit in Monday's place falls back to pricing by time: 7.
        QTest::newRow("non-digit in mask prices by time") << "0;60;x0000000;00:00;9;08:00;7"
                                                          << "13.05.2024 09:00:00" << 60 << 7;
        // A zone without bands adds 0 for every interval.
        QTest::newRow("no bands") << "0;60;00000000"
                                  << "13.05.2024 09:00:00" << 600 << 0;
        // A duration of zero or below is no interval and charges nothing.
        QTest::newRow("zero duration") << twoBands << "13.05.2024 09:00:00" << 0 << 0;
        QTest::newRow("negative duration") << twoBands << "13.05.2024 09:00:00" << -60 << 0;
        // Intervals are counted up: 61 seconds are two intervals at 9 = 18.
        QTest::newRow("61 s are two intervals") << twoBands << "13.05.2024 09:00:00" << 61 << 18;
        // Rounded once at the end, a half to the even cent.
        QTest::newRow("0.4 x 5 = 2.0") << "0;60;00000000;00:00;0,4"
                                       << "13.05.2024 09:00:00" << 300 << 2;
        // A dot is read as decimal separator as well as a comma: 0.4 x 3 = 1.2 rounds to 1.
        QTest::newRow("0.4 x 3 = 1.2") << "0;60;00000000;00:00;0.4"
                                       << "13.05.2024 09:00:00" << 180 << 1;
        // 2.5 rounds to the even cent, 2, while 1.5 in the next row rounds up to 2.
        QTest::newRow("0.5 x 5 = 2.5") << "0;60;00000000;00:00;0,5"
                                       << "13.05.2024 09:00:00" << 300 << 2;
        QTest::newRow("0.5 x 3 = 1.5") << "0;60;00000000;00:00;0,5"
                                       << "13.05.2024 09:00:00" << 180 << 2;
        // A single 0.7 rounds to 1.
        QTest::newRow("0.7 x 1") << "0;60;00000000;00:00;0,7"
                                 << "13.05.2024 09:00:00" << 60 << 1;
        // Summed in binary fractions 25 x 0.1 comes out above 2.5 and would round up.
        QTest::newRow("0.1 x 25 = 2.5 exactly") << "0;60;00000000;00:00;0,1"
                                                << "13.05.2024 09:00:00" << 1500 << 2;
        // 0.3 x 5 = 1.5 is expected to round to the even 2.
        QTest::newRow("0.3 x 5 = 1.5") << "0;60;00000000;00:00;0,3"
                                       << "13.05.2024 09:00:00" << 300 << 2;
        // An interval of 0 is read as 60 and the call still ends.
        QTest::newRow("interval 0") << "0;0;00000000;00:00;1"
                                    << "13.05.2024 09:00:00" << 120 << 2;
        // About 68 years in one-second intervals: priced by band and day, not interval by interval.
        QTest::newRow("longest duration")
            << "0;1;00000000;00:00;1;12:00;1"
            << "13.05.2024 09:00:00" << std::numeric_limits<int>::max() << std::numeric_limits<int>::max();
        // 2 cents per second over int max seconds is beyond 32 bits, and the row expects a charge
        // of 0.
        QTest::newRow("sum beyond 32 bits") << "0;1;00000000;00:00;2"
                                            << "13.05.2024 09:00:00" << std::numeric_limits<int>::max() << 0;
    }
    // Every row's prefix is 0, which the number 0301234 begins with, so the zone prices the call
    // and Einheit 1000 does not enter the expected values.
    void zonePricing()
    {
        QFETCH(QString, zone);
        QFETCH(QString, start);
        QFETCH(int, seconds);
        MemIniStore ini;
        ini.WriteString("Tarif0", "Name", "Standard");
        ini.WriteString("Tarif0", "Einheit", "1000");
        ini.WriteString("Tarif0", "Sonder1", zone);
        const TTarife t(&ini);
        QElapsedTimer timer;
        timer.start();
        QTEST(t.Slot(0).CalcCharge(u"0301234", seconds, 3, dateTime(start)), "expected");
        // Each row has to finish within one second, including the longest duration in one-second
        // intervals.
        QVERIFY(timer.elapsed() < 1000);
    }

    // Zones are tried in key order and the first prefix that matches wins; with no zone matched
    // the charge is units times Einheit, 7 x 12 = 84.
    void zoneChoice_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("expected");
        // Zones in key order: "0" (1 ct), "01" (100 ct), "" (1000 ct); Einheit 12, 7 units.
        QTest::newRow("first match, not the longest") << "0123" << 1;
        // 0987 matches only zone 0: one 60-second interval at 1 cent.
        QTest::newRow("shorter match") << "0987" << 1;
        // The empty prefix of Sonder3 matches nothing, so the call is priced by units: 84.
        QTest::newRow("empty prefix never matches") << "987" << 84;
        QTest::newRow("empty number") << "" << 84;
    }
    void zoneChoice()
    {
        QFETCH(QString, number);
        MemIniStore ini;
        ini.WriteString("Tarif0", "Name", "Standard");
        ini.WriteString("Tarif0", "Einheit", "12");
        ini.WriteString("Tarif0", "Sonder1", "0;60;00000000;00:00;1");
        ini.WriteString("Tarif0", "Sonder2", "01;60;00000000;00:00;100");
        ini.WriteString("Tarif0", "Sonder3", ";60;00000000;00:00;1000");
        const TTarife t(&ini);
        // Extension 21, tariff 0, 7 units and 60 seconds on a Monday at 09:00.
        QTEST(t.CalcCharge("21", number, 0, 7, 60, dateTime("13.05.2024 09:00:00")), "expected");
    }

    void unitsOverflowGivesZero()
    {
        MemIniStore ini;
        ini.WriteString("Tarif0", "Name", "Standard");
        ini.WriteString("Tarif0", "Einheit", "100000");
        // 100000 units times Einheit 100000 is 10^10, beyond 32 bits; the charge comes out as 0.
        QCOMPARE(TTarife(&ini).CalcCharge("21", u"123", 0, 100000, 60, 45000.5), 0);
    }

    // Two units per call: slot 0 at 10 gives 20, slot 3 (named) at 20 gives 40, and slot 4 has an
    // Einheit but no Name, so it counts as unnamed.
    void slotFallback_data()
    {
        QTest::addColumn<bool>("slot0Named");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<int>("tariff");
        QTest::addColumn<int>("expected"); // 2 units; Einheit: slot 0 10, slot 3 20, slot 4 unnamed
        QTest::addColumn<int>("ofExtension");

        QTest::newRow("named slot") << true << "21" << 3 << 40 << 3;
        // Slot 5 has no Name and falls back to slot 0: 2 x 10 = 20.
        QTest::newRow("unnamed slot falls back to 0") << true << "21" << 5 << 20 << 3;
        // With slot 0 unnamed as well there is nothing to fall back to: 0.
        QTest::newRow("unnamed slot, unnamed 0") << false << "21" << 5 << 0 << 3;
        // An index beyond the slots or below -1 gives 0 without a fallback.
        QTest::newRow("index outside slots") << true << "21" << 32 << 0 << 3;
        QTest::newRow("negative index") << true << "21" << -2 << 0 << 3;
        // Tariff -1 takes the extension's slot from the map: 21 maps to 3, giving 40; the later
        // entry 21=4 does not replace the first.
        QTest::newRow("extension's slot") << true << "21" << -1 << 40 << 3;
        // ab finds the entry AB=3.
        QTest::newRow("extension case-insensitive") << true << "ab" << -1 << 40 << 3;
        QTest::newRow("extension not in map") << true << "99" << -1 << 20 << 0;
        QTest::newRow("extension not in map, unnamed 0") << false << "99" << -1 << 0 << 0;
        // 22 maps to slot 4, which has no Name, so the charge falls back to slot 0 (20) and
        // TariffOfExtension reports 0.
        QTest::newRow("extension's slot unnamed") << true << "22" << -1 << 20 << 0;
        // drei is no number, so the extension gets slot 0.
        QTest::newRow("extension's field not a number") << true << "23" << -1 << 20 << 0;
        // 45 lies beyond the slots: the charge is 0 and TariffOfExtension reports 0.
        QTest::newRow("extension's slot outside") << true << "24" << -1 << 0 << 0;
    }
    void slotFallback()
    {
        QFETCH(bool, slot0Named);
        QFETCH(QString, extension);
        QFETCH(int, tariff);
        MemIniStore ini;
        if (slot0Named)
            ini.WriteString("Tarif0", "Name", "Standard");
        ini.WriteString("Tarif0", "Einheit", "10");
        ini.WriteString("Tarif3", "Name", "Privat");
        ini.WriteString("Tarif3", "Einheit", "20");
        ini.WriteString("Tarif4", "Einheit", "30");
        TTarife t(&ini);
        // Entries are extension=tariff followed by comma fields; 21 appears twice, first with 3
        // and then with 4.
        t.SetNstMap({ "21=3,Chirurgie,100", "AB=3,,", "22=4,,", "23=drei,,", "24=45,,", "21=4,," });
        QTEST(t.CalcCharge(extension, u"123", tariff, 2, 60, dateTime("13.05.2024 09:00:00")), "expected");
        QTEST(t.TariffOfExtension(extension), "ofExtension");
    }

    // Mask 10000000 prices a Monday at band 1 (9); on other days 09:00 is priced by time at band 2
    // (7).
    void weekdayOfEarlyDates()
    {
        // 01.01.1900 was a Monday; the first dates of the calendar use the same weekdays.
        TSonderGasse z;
        QVERIFY(ParseSpecialZoneValue(u"0;60;10000000;00:00;9;08:00;7", z));
        QCOMPARE(CalcZoneCharge(z, 60, dateTime("01.01.1900 09:00:00")), 9);
        // 31.12.1899 is day 1, a Sunday, so it is priced by time.
        QCOMPARE(CalcZoneCharge(z, 60, dateTime("31.12.1899 09:00:00")), 7);
        QCOMPARE(CalcZoneCharge(z, 60, dateTime("25.12.1899 09:00:00")), 9); // before day 0
        // A NaN start has no weekday and charges nothing.
        QCOMPARE(CalcZoneCharge(z, 60, qQNaN()), 0);
    }
};

QTEST_GUILESS_MAIN(TestCharge)
#include "tst_charge.moc"
