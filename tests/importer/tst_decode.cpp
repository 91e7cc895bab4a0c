/*
 * Checks how call records are decoded into TGebsatz fields. The tests cover the date mask parser
 * with its automatic year, the text form of date-time values, clearing a record, fixed-width and
 * separated lines, the four time modes, durations, ringing, trunk codes, pulses, dialled numbers,
 * PINs and the matching of a line to a direction. Layouts start from EmptyLayout, where every
 * field is absent, and FixedLayout places the fields FixedLine writes; a test changes single
 * fields of a copy and compares the decoded texts. 'Today' is passed in, so the automatic year
 * does not depend on the clock. TCallDecoder is checked against the named functions it has to
 * agree with.
 */
#include "UDecode.h"

#include <QtTest>

namespace {

// Position -1 with length 0; the tests use it for a field the layout does not have.
const TPosLen Absent { -1, 0 };

TSetGS EmptyLayout()
{
    TSetGS gs;
    // Every date, time, number and PIN field starts absent, so a test only has to place the fields
    // it reads.
    for (TPosLen *p : { &gs.StartDatum, &gs.StartZeit, &gs.EndeDatum, &gs.EndeZeit, &gs.KlingelDatum, &gs.KlingelZeit,
             &gs.Dauer, &gs.KlingelDauer, &gs.ASub, &gs.BSub, &gs.Takte, &gs.Buendel, &gs.PIN })
        *p = Absent;
    // The nine extra fields are reached through the Zusatz accessor, numbered 1 to 9.
    for (int i = 1; i <= 9; ++i)
        *gs.Zusatz(i) = Absent;
    // PINPosition 1 is the own-field case; the pin test switches to 0 for a PIN inside the dialled
    // number.
    gs.PINPosition = 1;
    return gs;
}

// A fixed-width record: start date at 1, start time at 10, duration at 19, extension at 28, dialled number at
// 33, pulses at 49, trunk at 55, extra field at 60.
TSetGS FixedLayout()
{
    TSetGS gs = EmptyLayout();
    gs.StartDatum = { 1, 8 };
    gs.StartZeit = { 10, 8 };
    gs.Dauer = { 19, 8 };
    gs.ASub = { 28, 5 };
    gs.BSub = { 33, 16 };
    gs.Takte = { 49, 6 };
    gs.Buendel = { 55, 3 };
    gs.Zusatz1 = { 60, 4 };
    gs.StartDatumForm = QStringLiteral("dd.mm.yy");
    gs.StartZeitForm = QStringLiteral("hh:nn:ss");
    gs.DauerForm = QStringLiteral("hh:nn:ss");
    // With start date and duration present and no end, the mode comes out as 2, end from start
    // plus duration, which fixedRecord's TIMEENDE of 17:47:15 shows.
    gs.TimeMode = gs.CalcTimeMode();
    return gs;
}

// Places texts at 1-based positions of a line of blanks.
QByteArray Line(std::initializer_list<std::pair<int, QByteArray>> parts, int length = 70)
{
    // Positions are 1-based, so each text goes in at index pos - 1 and overwrites as many bytes as
    // it has.
    QByteArray line(length, ' ');
    for (const auto &[pos, text] : parts)
        line.replace(pos - 1, text.size(), text);
    return line;
}

QByteArray FixedLine(
    const QByteArray &ziel = "04711", const QByteArray &pulse = "  0012", const QByteArray &vnst = "1234")
{
    // The default pulse field '  0012' decodes to 12, and the extra field ' ab ' keeps its blanks.
    return Line({ { 1, "05.03.24" }, { 10, "17:45:10" }, { 19, "00:02:05" }, { 28, vnst }, { 33, ziel }, { 49, pulse },
        { 55, "07" }, { 60, " ab " } });
}

// The default today of 10.01.2025 fixes the automatic year; the return value of ParseFixedRecord
// is not checked.
TGebsatz Fixed(const TSetGS &gs, const QByteArray &line, QDate today = QDate(2025, 1, 10))
{
    TGebsatz rec;
    ParseFixedRecord(gs, line, rec, today);
    return rec;
}

QByteArray Masked(const QByteArray &mask, const QByteArray &text, bool autoYear, QDate today)
{
    // Turns the parsed value back into text, so rows compare readable moments; an empty result
    // gives FAIL.
    const std::optional<double> v = ParseMaskedDateTime(mask, text, autoYear, today);
    return v ? DateTimeToGebText(*v) : QByteArray("FAIL");
}

} // namespace

class TestDecode : public QObject
{
    Q_OBJECT

private slots:
    void maskParser_data();
    void maskParser();
    void completeMoment_data();
    void completeMoment();
    void dateTextRoundTrip_data();
    void dateTextRoundTrip();
    void clearGebsatz();
    void fixedRecord();
    void timeMode_data();
    void timeMode();
    void durationField_data();
    void durationField();
    void ringing_data();
    void ringing();
    void trunkCodes_data();
    void trunkCodes();
    void pulseFixed_data();
    void pulseFixed();
    void paddedNumbers_data();
    void paddedNumbers();
    void zielnrFixed_data();
    void zielnrFixed();
    void pin_data();
    void pin();
    void separatedRecord();
    void fieldAccessEdges();
    void directionFixed_data();
    void directionFixed();
    void directionSeparated();
    void badDirectionEntryIsLoggedOnceAndNeverMatches();
    void decoderMatchesNamedOperations();
};

void TestDecode::maskParser_data()
{
    QTest::addColumn<QByteArray>("mask");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("autoYear");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QByteArray>("expected");
    const QDate t(2025, 1, 10);
    // Two-digit years 70 to 99 are read as 19xx, 00 to 69 as 20xx.
    QTest::newRow("two-digit year 24 is 2024") << QByteArray("dd.mm.yy hh:nn") << QByteArray("05.03.24 17:45") << false
                                               << t << QByteArray("05.03.2024 17:45:00");
    QTest::newRow("two-digit year 85 is 1985") << QByteArray("dd.mm.yy hh:nn") << QByteArray("05.03.85 17:45") << false
                                               << t << QByteArray("05.03.1985 17:45:00");
    // A year with no month yields the time alone, day 0 at 30.12.1899.
    QTest::newRow("70 is the first year of 19xx") << QByteArray("yy") << QByteArray("70") << false << t
                                                  << QByteArray("30.12.1899 00:00:00"); // month 0: time alone
    QTest::newRow("00 is 2000") << QByteArray("dd.mm.yy") << QByteArray("29.02.00") << false << t
                                << QByteArray("29.02.2000 00:00:00");
    QTest::newRow("69 is 2069") << QByteArray("dd.mm.yy") << QByteArray("01.01.69") << false << t
                                << QByteArray("01.01.2069 00:00:00");
    QTest::newRow("every letter, seconds too") << QByteArray("dd.mm.yyyy hh:nn:ss") << QByteArray("31.12.2024 23:59:58")
                                               << false << t << QByteArray("31.12.2024 23:59:58");
    QTest::newRow("letters in another order, no separators")
        << QByteArray("yymmddhhnn") << QByteArray("2403051745") << false << t << QByteArray("05.03.2024 17:45:00");
    // Any character other than a mask letter skips one byte of the text, whatever byte it meets.
    QTest::newRow("other characters are skipped whatever they are")
        << QByteArray("dd/mm/yyyy-hh#nn") << QByteArray("05X03X2024X17X45") << false << t
        << QByteArray("05.03.2024 17:45:00");
    // A leading blank is allowed inside a numeric field: ' 5' reads as 5.
    QTest::newRow("leading blank in a field")
        << QByteArray("dd.mm.yyyy") << QByteArray(" 5.03.2024") << false << t << QByteArray("05.03.2024 00:00:00");
    // Mask letters are lower case only; HH skips two bytes like any other text, so no hour is read
    // and it stays 0.
    QTest::newRow("letters are case-sensitive: HH is skipped")
        << QByteArray("dd.mm.yyyy HH:nn") << QByteArray("05.03.2024 17:45") << false << t
        << QByteArray("05.03.2024 00:45:00");
    // xx reads a mark: PM adds 12 to an hour below 12, AM turns 12 into 0, and PM leaves 12 as it
    // is.
    QTest::newRow("PM raises the hour") << QByteArray("hh:nn:ss xx") << QByteArray("07:15:00 PM") << false << t
                                        << QByteArray("30.12.1899 19:15:00");
    QTest::newRow("12 AM is hour 0") << QByteArray("hh:nn:ss xx") << QByteArray("12:10:00 AM") << false << t
                                     << QByteArray("30.12.1899 00:10:00");
    QTest::newRow("12 PM stays 12") << QByteArray("hh:nn:ss xx") << QByteArray("12:10:00 PM") << false << t
                                    << QByteArray("30.12.1899 12:10:00");
    QTest::newRow("pm in small letters counts")
        << QByteArray("hh:nn xx") << QByteArray("07:15 pm") << false << t << QByteArray("30.12.1899 19:15:00");
    // A mark other than AM or PM, in either case, leaves the hour as read.
    QTest::newRow("other mark changes nothing")
        << QByteArray("hh:nn xx") << QByteArray("07:15 QM") << false << t << QByteArray("30.12.1899 07:15:00");
    // Without a year there is no date, so the value is the time alone.
    QTest::newRow("no year in the mask: time alone, no century")
        << QByteArray("dd.mm hh:nn") << QByteArray("05.03 17:45") << false << t << QByteArray("30.12.1899 17:45:00");
    // A day that is not in the calendar drops the date and keeps the time.
    QTest::newRow("31 April: time alone") << QByteArray("dd.mm.yyyy hh:nn") << QByteArray("31.04.2024 10:00") << false
                                          << t << QByteArray("30.12.1899 10:00:00");
    QTest::newRow("day not a number: time alone") << QByteArray("dd.mm.yyyy hh:nn") << QByteArray("ab.03.2024 10:00")
                                                  << false << t << QByteArray("30.12.1899 10:00:00");
    // An hour out of range fails the whole parse, unlike a bad date.
    QTest::newRow("hour 25 fails") << QByteArray("hh:nn") << QByteArray("25:00") << false << t << QByteArray("FAIL");
    // An invalid minute fails too, even when the date is valid.
    QTest::newRow("minute 61 fails with a valid date")
        << QByteArray("dd.mm.yyyy hh:nn") << QByteArray("05.03.2024 10:61") << false << t << QByteArray("FAIL");
    // The text ends after the year, which reads as 24 and becomes 2024; the missing time is 00:00.
    QTest::newRow("text shorter than the mask")
        << QByteArray("dd.mm.yyyy hh:nn") << QByteArray("05.03.24") << false << t << QByteArray("05.03.2024 00:00:00");
    // Years before 1900 are kept, giving a value before day 0.
    QTest::newRow("before 1900") << QByteArray("dd.mm.yyyy hh:nn") << QByteArray("01.01.1800 06:00") << false << t
                                 << QByteArray("01.01.1800 06:00:00");
    // Automatic year, today 10.01.2025.
    QTest::newRow("auto: December lies after today: last year")
        << QByteArray("dd.mm hh:nn") << QByteArray("28.12 08:00") << true << t << QByteArray("28.12.2024 08:00:00");
    // With the automatic year a date after today belongs to last year, and today or earlier to
    // this year.
    QTest::newRow("auto: early January: this year")
        << QByteArray("dd.mm hh:nn") << QByteArray("05.01 08:00") << true << t << QByteArray("05.01.2025 08:00:00");
    QTest::newRow("auto: today itself: this year")
        << QByteArray("dd.mm") << QByteArray("10.01") << true << t << QByteArray("10.01.2025 00:00:00");
    QTest::newRow("auto: tomorrow: last year")
        << QByteArray("dd.mm") << QByteArray("11.01") << true << t << QByteArray("11.01.2024 00:00:00");
    // The year written in the text is replaced by the automatic one.
    QTest::newRow("auto: replaces a year in the text")
        << QByteArray("dd.mm.yyyy") << QByteArray("28.12.2019") << true << t << QByteArray("28.12.2024 00:00:00");
    // With today 10.01.2025 the row expects 29.02 to fail.
    QTest::newRow("auto: 29 Feb outside a leap year fails")
        << QByteArray("dd.mm") << QByteArray("29.02") << true << t << QByteArray("FAIL");
    // With today 01.03.2024, 29.02 is not after today, so it lies in 2024, a leap year, and is
    // kept.
    QTest::newRow("auto: 29 Feb in a leap year")
        << QByteArray("dd.mm") << QByteArray("29.02") << true << QDate(2024, 3, 1) << QByteArray("29.02.2024 00:00:00");
    QTest::newRow("auto: 31 April fails")
        << QByteArray("dd.mm") << QByteArray("31.04") << true << t << QByteArray("FAIL");
    // Without a month there is no date to place, so no year is added.
    QTest::newRow("auto: month 0 leaves the year alone")
        << QByteArray("hh:nn") << QByteArray("08:00") << true << t << QByteArray("30.12.1899 08:00:00");
}

void TestDecode::maskParser()
{
    QFETCH(QByteArray, mask);
    QFETCH(QByteArray, text);
    QFETCH(bool, autoYear);
    QFETCH(QDate, today);
    QFETCH(QByteArray, expected);
    QCOMPARE(Masked(mask, text, autoYear, today), expected);
}

void TestDecode::dateTextRoundTrip_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("epoch") << QDate(1899, 12, 30) << QByteArray("30.12.1899 00:00:00");
    QTest::newRow("leap day") << QDate(2024, 2, 29) << QByteArray("29.02.2024 13:14:15");
    QTest::newRow("before the epoch") << QDate(1850, 7, 1) << QByteArray("01.07.1850 23:59:59");
    QTest::newRow("far future") << QDate(9999, 12, 31) << QByteArray("31.12.9999 01:02:03");
}

// The value counts days from 30.12.1899, so its whole part equals the calendar day difference; for
// 01.07.1850 23:59:59 the truncated value still equals the negative day count, so before day 0 the
// time fraction goes away from zero.
void TestDecode::dateTextRoundTrip()
{
    QFETCH(QDate, date);
    QFETCH(QByteArray, text);
    double v = 0;
    QVERIFY(GebTextToDateTime(text, &v));
    QCOMPARE(qint64(v), QDate(1899, 12, 30).daysTo(date)); // the day count agrees with the calendar
    QCOMPARE(DateTimeToGebText(v), text);
    // Texts for a day that does not exist, or without seconds, are rejected.
    QVERIFY(!GebTextToDateTime("31.04.2024 00:00:00", &v));
    QVERIFY(!GebTextToDateTime("05.03.2024 17:45", &v));
}

// Every field is filled first, so the loop shows which fields ClearGebsatz writes: all become
// empty except Spare10, which becomes 0, and Spare23, which keeps x.
void TestDecode::clearGebsatz()
{
    TGebsatz rec;
    for (QByteArray &f : rec.F)
        f = "x";
    ClearGebsatz(rec);
    for (int i = 0; i < TGebsatz::FieldCount; ++i) {
        if (i == TGebsatz::Spare10)
            QCOMPARE(rec.F[i], QByteArray("0"));
        else if (i == TGebsatz::Spare23)
            QCOMPARE(rec.F[i], QByteArray("x")); // field 23 is not one of the cleared
        else
            QVERIFY2(rec.F[i].isEmpty(), qPrintable(QString::number(i)));
    }
}

void TestDecode::fixedRecord()
{
    const TGebsatz rec = Fixed(FixedLayout(), FixedLine());
    QCOMPARE(rec[TGebsatz::TIMEANFANG], QByteArray("05.03.2024 17:45:10"));
    QCOMPARE(rec[TGebsatz::TIMEENDE], QByteArray("05.03.2024 17:47:15")); // no end date: start + duration
    QCOMPARE(rec[TGebsatz::DAUER], QByteArray("125"));
    // With no ringing fields the ringing moment is the start and the ringing duration is 0.
    QCOMPARE(rec[TGebsatz::TIMEKLINGEL], QByteArray("05.03.2024 17:45:10"));
    QCOMPARE(rec[TGebsatz::KLINGELDAUER], QByteArray("0"));
    QCOMPARE(rec[TGebsatz::VNST], QByteArray("1234"));
    QCOMPARE(rec[TGebsatz::ZIELNR], QByteArray("04711"));
    // Leading blanks and zeros are dropped from the pulse field.
    QCOMPARE(rec[TGebsatz::PULSE], QByteArray("12"));
    QCOMPARE(rec[TGebsatz::BUENDEL], QByteArray("07"));
    // The PIN field is absent in FixedLayout, so PIN stays empty.
    QCOMPARE(rec[TGebsatz::PIN], QByteArray());
    QCOMPARE(rec[TGebsatz::ZUSATZ1], QByteArray(" ab ")); // fixed mode keeps extra fields untrimmed
    QCOMPARE(rec[TGebsatz::ZUSATZ2], QByteArray());
    // Spare10 holds 0 after decoding, as after ClearGebsatz.
    QCOMPARE(rec[TGebsatz::Spare10], QByteArray("0"));

    // A record line is bytes: a cp1252 character before a field does not shift it.
    TSetGS gs = FixedLayout();
    gs.Zusatz2 = { 65, 3 };
    QByteArray line = FixedLine();
    // Index 64 is position 65; the three bytes are read back unchanged because positions count
    // bytes.
    line.replace(64, 3, "\xe4\xf6\xfc");
    QCOMPARE(Fixed(gs, line)[TGebsatz::ZUSATZ2], QByteArray("\xe4\xf6\xfc"));
}

// Which fields exist decides the mode: all three give 0, no duration 1, no end date 2, no start
// date 3; the end time sits at position 65.
void TestDecode::timeMode_data()
{
    QTest::addColumn<bool>("endDate");
    QTest::addColumn<bool>("dauer");
    QTest::addColumn<bool>("startDate");
    QTest::addColumn<QByteArray>("endTime");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<QByteArray>("duration");
    QTest::addColumn<unsigned>("faults");
    const unsigned none = 0;
    // The line holds start 17:45:10, duration 00:02:05 and (where used) an end time.
    QTest::newRow("0: all three read, even when they disagree")
        << true << true << true << QByteArray("18:00:00") << 0 << QByteArray("05.03.2024 17:45:10")
        << QByteArray("05.03.2024 18:00:00") << QByteArray("125") << none;
    // 18:00:00 minus 17:45:10 is 14 min 50 s = 890 s.
    QTest::newRow("1: duration from start and end")
        << true << false << true << QByteArray("18:00:00") << 1 << QByteArray("05.03.2024 17:45:10")
        << QByteArray("05.03.2024 18:00:00") << QByteArray("890") << none;
    // An end before the start gives a duration of 0, not a negative one.
    QTest::newRow("1: end before start gives 0")
        << true << false << true << QByteArray("17:00:00") << 1 << QByteArray("05.03.2024 17:45:10")
        << QByteArray("05.03.2024 17:00:00") << QByteArray("0") << none;
    // The duration the call is billed by comes from the end: an end that is no time is named.
    QTest::newRow("1: end not readable, named")
        << true << false << true << QByteArray("18:0x:00") << 1 << QByteArray("05.03.2024 17:45:10")
        << QByteArray("05.03.2024 18:00:00") << QByteArray("890") << unsigned(DecodeFaultEnde);
    // The blank shifts the field, so the hour reads as ' 1' and the end becomes 01:00:00, before
    // the start, giving 0; the fault is still reported.
    QTest::newRow("1: end shifted by a blank gives 0, named")
        << true << false << true << QByteArray(" 18:00:00") << 1 << QByteArray("05.03.2024 17:45:10")
        << QByteArray("05.03.2024 01:00:00") << QByteArray("0") << unsigned(DecodeFaultEnde);
    // A blank end time reads as midnight, giving 0 with the fault set.
    QTest::newRow("1: no end at all gives 0, named")
        << true << false << true << QByteArray("        ") << 1 << QByteArray("05.03.2024 17:45:10")
        << QByteArray("05.03.2024 00:00:00") << QByteArray("0") << unsigned(DecodeFaultEnde);
    // 17:45:10 plus 125 s is 17:47:15.
    QTest::newRow("2: end from start and duration")
        << false << true << true << QByteArray() << 2 << QByteArray("05.03.2024 17:45:10")
        << QByteArray("05.03.2024 17:47:15") << QByteArray("125") << none;
    // 18:00:00 minus 125 s is 17:57:55.
    QTest::newRow("3: start from end and duration")
        << true << true << false << QByteArray("18:00:00") << 3 << QByteArray("05.03.2024 17:57:55")
        << QByteArray("05.03.2024 18:00:00") << QByteArray("125") << none;
}

void TestDecode::timeMode()
{
    QFETCH(bool, endDate);
    QFETCH(bool, dauer);
    QFETCH(bool, startDate);
    QFETCH(QByteArray, endTime);
    QFETCH(int, mode);
    TSetGS gs = FixedLayout();
    gs.EndeDatum = { 1, 8 }; // same day as the start
    gs.EndeZeit = { 65, 8 };
    gs.EndeDatumForm = QStringLiteral("dd.mm.yy");
    gs.EndeZeitForm = QStringLiteral("hh:nn:ss");
    if (!endDate)
        gs.EndeDatum = Absent;
    if (!dauer)
        gs.Dauer = Absent;
    if (!startDate)
        gs.StartDatum = Absent;
    gs.TimeMode = gs.CalcTimeMode();
    // Confirms the mode derived from the fields present before decoding with it.
    QCOMPARE(gs.TimeMode, mode);
    // Ten blanks make room for the end time at positions 65 to 72.
    QByteArray line = FixedLine() + QByteArray(10, ' ');
    line.replace(64, endTime.size(), endTime);
    TGebsatz rec;
    // Starts at 99 so the comparison shows that ParseRecord writes the fault bits.
    unsigned faults = 99;
    // Separated is false, so the separator ';' is not used for this line.
    ParseRecord(TDecodeLayout::FromSetGS(gs), false, ";", line, rec, QDate(2025, 1, 10), &faults);
    QTEST(rec[TGebsatz::TIMEANFANG], "start");
    QTEST(rec[TGebsatz::TIMEENDE], "end");
    QTEST(rec[TGebsatz::DAUER], "duration");
    QTEST(faults, "faults");
}

// Without a mask, or with a mask of s only, the field is whole seconds; a time mask is converted,
// e.g. 01:01 read by hh:nn is 3600 + 60 = 3660.
void TestDecode::durationField_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("seconds");
    QTest::newRow("empty mask: plain seconds") << QString() << QByteArray("     125") << QByteArray("125");
    QTest::newRow("mask of s only: plain seconds")
        << QStringLiteral("sss") << QByteArray("   12345") << QByteArray("12345");
    QTest::newRow("seconds not a number: 0") << QString() << QByteArray("   1x5") << QByteArray("0");
    QTest::newRow("time mask") << QStringLiteral("hh:nn:ss") << QByteArray("00:02:05") << QByteArray("125");
    // The two leading blanks of the mask skip XX before the hours.
    QTest::newRow("time mask with skipped text")
        << QStringLiteral("  hh:nn") << QByteArray("XX01:01:") << QByteArray("3660");
    // 99:99:99 fails the time mask, and the duration becomes 0.
    QTest::newRow("unreadable time: 0") << QStringLiteral("hh:nn:ss") << QByteArray("99:99:99") << QByteArray("0");
}

void TestDecode::durationField()
{
    QFETCH(QString, mask);
    QFETCH(QByteArray, field);
    TSetGS gs = FixedLayout();
    gs.DauerForm = mask;
    QByteArray line = FixedLine();
    // Index 18 is position 19, the eight bytes of the duration field.
    line.replace(18, 8, field);
    QTEST(Fixed(gs, line)[TGebsatz::DAUER], "seconds");
}

void TestDecode::ringing_data()
{
    QTest::addColumn<bool>("date");
    QTest::addColumn<bool>("duration");
    QTest::addColumn<QByteArray>("ringTime");
    QTest::addColumn<QByteArray>("klingel");
    QTest::addColumn<QByteArray>("klingelDauer");
    // The line: start 17:45:10, ringing time at 65 and ringing seconds at 74.
    QTest::newRow("both: read as written")
        << true << true << QByteArray("17:44:00") << QByteArray("05.03.2024 17:44:00") << QByteArray("15");
    // 17:45:10 minus the 15 ringing seconds is 17:44:55.
    QTest::newRow("no date: start minus ringing duration")
        << false << true << QByteArray("17:44:00") << QByteArray("05.03.2024 17:44:55") << QByteArray("15");
    // The ringing duration is derived: 17:45:10 minus 17:44:50 = 20 s.
    QTest::newRow("no duration: start minus ringing start")
        << true << false << QByteArray("17:44:50") << QByteArray("05.03.2024 17:44:50") << QByteArray("20");
    QTest::newRow("neither: the start, no ringing")
        << false << false << QByteArray("17:44:00") << QByteArray("05.03.2024 17:45:10") << QByteArray("0");
    // 77 is no hour, so the ringing start falls back to the start and its duration to 0.
    QTest::newRow("unreadable ringing start becomes the start")
        << true << false << QByteArray("77:44:50") << QByteArray("05.03.2024 17:45:10") << QByteArray("0");
}

void TestDecode::ringing()
{
    QFETCH(bool, date);
    QFETCH(bool, duration);
    QFETCH(QByteArray, ringTime);
    TSetGS gs = FixedLayout();
    if (date) {
        gs.KlingelDatum = { 1, 8 };
        gs.KlingelZeit = { 65, 8 };
        gs.KlingelDatumForm = QStringLiteral("dd.mm.yy");
        gs.KlingelZeitForm = QStringLiteral("hh:nn:ss");
    }
    if (duration)
        gs.KlingelDauer = { 74, 3 };
    QByteArray line = FixedLine() + QByteArray(10, ' ');
    // Index 64 is position 65, the ringing time; index 73 is position 74, the three ringing-second
    // bytes.
    line.replace(64, 8, ringTime);
    line.replace(73, 3, " 15");
    const TGebsatz rec = Fixed(gs, line);
    QTEST(rec[TGebsatz::TIMEKLINGEL], "klingel");
    QTEST(rec[TGebsatz::KLINGELDAUER], "klingelDauer");
}

// DelZeroDir chooses where trunk codes are removed: 1 the dialled number, 2 the extension, 3 both,
// 0 neither; codes in AmtAnlStr are tried in list order and only the first match is removed once;
// AddZeroAmt puts a 0 back in front.
void TestDecode::trunkCodes_data()
{
    QTest::addColumn<int>("delZeroDir");
    QTest::addColumn<QString>("codes");
    QTest::addColumn<bool>("addZero");
    QTest::addColumn<QByteArray>("vnst");
    QTest::addColumn<QByteArray>("ziel");
    QTest::addColumn<QByteArray>("expVnst");
    QTest::addColumn<QByteArray>("expZiel");
    // 0 matches 004711 first and is removed once, leaving 04711.
    QTest::newRow("first code in list order wins, once")
        << 1 << QStringLiteral("0;00") << false << QByteArray("91234") << QByteArray("004711") << QByteArray("91234")
        << QByteArray("04711");
    // With AddZeroAmt the removed 0 comes back, so 004711 keeps its length.
    QTest::newRow("put back 0 keeps the length") << 1 << QStringLiteral("0;00") << true << QByteArray("91234")
                                                 << QByteArray("004711") << QByteArray("91234") << QByteArray("004711");
    // 00 is tried first now, leaving 4711, and a 0 is put back: 04711.
    QTest::newRow("longer code first") << 1 << QStringLiteral("00;0") << true << QByteArray("91234")
                                       << QByteArray("004711") << QByteArray("91234") << QByteArray("04711");
    QTest::newRow("2: extension only") << 2 << QStringLiteral("9") << false << QByteArray("91234")
                                       << QByteArray("904711") << QByteArray("1234") << QByteArray("904711");
    QTest::newRow("3: both") << 3 << QStringLiteral("9") << false << QByteArray("91234") << QByteArray("904711")
                             << QByteArray("1234") << QByteArray("04711");
    QTest::newRow("0: none") << 0 << QStringLiteral("9") << false << QByteArray("91234") << QByteArray("904711")
                             << QByteArray("91234") << QByteArray("904711");
    // The empty code ends the list, so 9 is never tried.
    QTest::newRow("codes end at the first empty one")
        << 1 << QStringLiteral("7;;9") << false << QByteArray("1") << QByteArray("904711") << QByteArray("1")
        << QByteArray("904711");
    // 8 matches neither number, and nothing is added when nothing was removed.
    QTest::newRow("no code matches") << 3 << QStringLiteral("8") << true << QByteArray("91234") << QByteArray("04711")
                                     << QByteArray("91234") << QByteArray("04711");
}

void TestDecode::trunkCodes()
{
    QFETCH(int, delZeroDir);
    QFETCH(QString, codes);
    QFETCH(bool, addZero);
    QFETCH(QByteArray, vnst);
    QFETCH(QByteArray, ziel);
    TSetGS gs = FixedLayout();
    gs.DelZeroDir = delZeroDir;
    gs.AmtAnlStr = codes;
    gs.AddZeroAmt = addZero;
    // FixedLine takes the dialled number, the pulse field and the extension in that order; the
    // pulses are set to 1.
    const TGebsatz rec = Fixed(gs, FixedLine(ziel, "1", vnst));
    QTEST(rec[TGebsatz::VNST], "expVnst");
    QTEST(rec[TGebsatz::ZIELNR], "expZiel");
}

void TestDecode::pulseFixed_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("pulse");
    QTest::newRow("blanks and leading zeros") << QByteArray("  0012") << QByteArray("12");
    QTest::newRow("all zeros") << QByteArray("  0000") << QByteArray("0");
    // Reading stops at the first blank after the digits: 12.
    QTest::newRow("cut at the first blank") << QByteArray("12 34 ") << QByteArray("12");
    // Blanks and zeros before the first other digit are skipped, even mixed, giving 5.
    QTest::newRow("zero, blank, digit") << QByteArray(" 0 5  ") << QByteArray("5");
    // A field without digits gives 0.
    QTest::newRow("letters") << QByteArray("  ab  ") << QByteArray("0");
    QTest::newRow("empty") << QByteArray("      ") << QByteArray("0");
}

void TestDecode::pulseFixed()
{
    QFETCH(QByteArray, field);
    QTEST(Fixed(FixedLayout(), FixedLine("04711", field))[TGebsatz::PULSE], "pulse");
}

// Blanks around a duration or units are padding, not part of the number; a field that is there but holds no
// number is reported, an empty units field is no units.
void TestDecode::paddedNumbers_data()
{
    QTest::addColumn<bool>("separated");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QByteArray>("dauer");
    QTest::addColumn<QByteArray>("units");
    QTest::addColumn<QByteArray>("expDauer");
    QTest::addColumn<QByteArray>("expPulse");
    QTest::addColumn<unsigned>("faults");
    const unsigned none = 0;
    QTest::newRow("fixed: blanks after the digits")
        << false << QString() << QByteArray("125     ") << QByteArray("7     ") << QByteArray("125") << QByteArray("7")
        << none;
    QTest::newRow("fixed: blanks on both sides") << false << QString() << QByteArray("  125   ") << QByteArray("  7   ")
                                                 << QByteArray("125") << QByteArray("7") << none;
    // A letter among the digits makes the duration 0 and sets DecodeFaultDauer; the pulses still
    // read 7.
    QTest::newRow("fixed: duration with a letter")
        << false << QString() << QByteArray("12a     ") << QByteArray("     7") << QByteArray("0") << QByteArray("7")
        << unsigned(DecodeFaultDauer);
    QTest::newRow("fixed: duration all blank") << false << QString() << QByteArray("        ") << QByteArray("     7")
                                               << QByteArray("0") << QByteArray("7") << unsigned(DecodeFaultDauer);
    // A blank units field is no units and raises no fault.
    QTest::newRow("fixed: no units") << false << QString() << QByteArray("     125") << QByteArray("      ")
                                     << QByteArray("125") << QByteArray("0") << none;
    // Letters in the units field give 0 with DecodeFaultPulse.
    QTest::newRow("fixed: units with letters") << false << QString() << QByteArray("     125") << QByteArray("  ab  ")
                                               << QByteArray("125") << QByteArray("0") << unsigned(DecodeFaultPulse);
    // The mask reads what it can (the hours as 0); the garbled field is reported all the same.
    QTest::newRow("fixed: time mask not readable")
        << false << QStringLiteral("hh:nn:ss") << QByteArray("0x:02:05") << QByteArray("     7") << QByteArray("125")
        << QByteArray("7") << unsigned(DecodeFaultDauer);
    QTest::newRow("separated: blanks after the digits")
        << true << QString() << QByteArray("125 ") << QByteArray("7 ") << QByteArray("125") << QByteArray("7") << none;
    QTest::newRow("separated: blanks on both sides") << true << QString() << QByteArray(" 125 ") << QByteArray("  7")
                                                     << QByteArray("125") << QByteArray("7") << none;
    // An empty duration is a fault in separated mode, unlike empty units two rows below.
    QTest::newRow("separated: empty duration") << true << QString() << QByteArray() << QByteArray("7")
                                               << QByteArray("0") << QByteArray("7") << unsigned(DecodeFaultDauer);
    QTest::newRow("separated: empty units")
        << true << QString() << QByteArray("125") << QByteArray(" ") << QByteArray("125") << QByteArray("0") << none;
    QTest::newRow("separated: units with a letter")
        << true << QString() << QByteArray("125") << QByteArray("12a") << QByteArray("125") << QByteArray("0")
        << unsigned(DecodeFaultPulse);
}

void TestDecode::paddedNumbers()
{
    QFETCH(bool, separated);
    QFETCH(QString, mask);
    QFETCH(QByteArray, dauer);
    QFETCH(QByteArray, units);
    TSetGS gs = FixedLayout();
    QByteArray line;
    // The separated variant has its own layout: fields are counted among the ';' parts, with
    // length 0.
    if (separated) {
        gs = EmptyLayout();
        gs.StartDatum = { 2, 0 };
        gs.StartZeit = { 3, 0 };
        gs.Dauer = { 4, 0 };
        gs.ASub = { 5, 0 };
        gs.Takte = { 7, 0 };
        gs.StartDatumForm = QStringLiteral("dd.mm.yyyy");
        gs.StartZeitForm = QStringLiteral("hh:nn:ss");
        gs.TimeMode = gs.CalcTimeMode();
        // Part 1 is the direction and part 6 the dialled number; BSub is absent from this layout.
        line = "O;05.03.2024;17:45:10;" + dauer + ";201;04711;" + units + ";07";
    } else {
        line = FixedLine("04711", units);
        // Index 18 is position 19; the duration text overwrites only as many bytes as it has.
        line.replace(18, dauer.size(), dauer);
    }
    gs.DauerForm = mask;
    TGebsatz rec;
    unsigned faults = 99;
    // ParseRecord succeeds for every row; a field it cannot read is reported in faults, not by
    // failing the record.
    QVERIFY(ParseRecord(TDecodeLayout::FromSetGS(gs), separated, ";", line, rec, QDate(2025, 1, 10), &faults));
    QTEST(rec[TGebsatz::DAUER], "expDauer");
    QTEST(rec[TGebsatz::PULSE], "expPulse");
    QTEST(faults, "faults");
}

// In fixed mode leading blanks and dots are dropped and the number is cut before the first
// non-digit; a leading letter leaves it empty.
void TestDecode::zielnrFixed_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("ziel");
    QTest::newRow("cut before the first non-digit") << QByteArray("04711-2") << QByteArray("04711");
    QTest::newRow("starts with a letter: empty") << QByteArray("A0471") << QByteArray();
    QTest::newRow("leading dots dropped") << QByteArray("..0471") << QByteArray("0471");
    QTest::newRow("blanks around") << QByteArray("  0471  ") << QByteArray("0471");
}

void TestDecode::zielnrFixed()
{
    QFETCH(QByteArray, field);
    QTEST(Fixed(FixedLayout(), FixedLine(field))[TGebsatz::ZIELNR], "ziel");
}

// Position 0 takes the PIN from the dialled number right behind PINCode, with the PIN field's
// length of 4; position 1 reads the PIN from its own field at 65.
void TestDecode::pin_data()
{
    QTest::addColumn<bool>("pinDaten");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("ziel");
    QTest::addColumn<QByteArray>("expPin");
    QTest::addColumn<QByteArray>("expZiel");
    QTest::newRow("code and PIN in front of the number")
        << true << 0 << QStringLiteral("*7") << QByteArray("*7123404711") << QByteArray("1234") << QByteArray("04711");
    QTest::newRow("code not there: no PIN")
        << true << 0 << QStringLiteral("*7") << QByteArray("04711") << QByteArray() << QByteArray("04711");
    // An empty code matches every number, so the first four digits become the PIN.
    QTest::newRow("empty code always matches")
        << true << 0 << QString() << QByteArray("123404711") << QByteArray("1234") << QByteArray("04711");
    // *712 leaves only two PIN digits and an empty number.
    QTest::newRow("number shorter than the PIN")
        << true << 0 << QStringLiteral("*7") << QByteArray("*712") << QByteArray("12") << QByteArray();
    // The own field ' .12.3.' loses its outer blanks and dots, giving 12.3.
    QTest::newRow("own field, trimmed of blanks and dots")
        << true << 1 << QString() << QByteArray("04711") << QByteArray("12.3") << QByteArray("04711");
    // Without PINDaten no PIN is taken, and the dialled number starts with no digit, so it is cut
    // to nothing.
    QTest::newRow("no PIN data") << false << 0 << QStringLiteral("*7") << QByteArray("*7123404711") << QByteArray()
                                 << QByteArray(); // "*7..." then is not a number
}

void TestDecode::pin()
{
    QFETCH(bool, pinDaten);
    QFETCH(int, position);
    QFETCH(QString, code);
    QFETCH(QByteArray, ziel);
    TSetGS gs = FixedLayout();
    gs.PINDaten = pinDaten;
    gs.PINPosition = position;
    gs.PINCode = code;
    // Position 1 reads seven bytes from 65; otherwise position -1 marks no own field, and length 4
    // is the PIN length inside the number.
    gs.PIN = position == 1 ? TPosLen { 65, 7 } : TPosLen { -1, 4 };
    QByteArray line = FixedLine(ziel) + QByteArray(10, ' ');
    // Index 64 is position 65.
    line.replace(64, 7, " .12.3.");
    const TGebsatz rec = Fixed(gs, line);
    QTEST(rec[TGebsatz::PIN], "expPin");
    QTEST(rec[TGebsatz::ZIELNR], "expZiel");
}

void TestDecode::separatedRecord()
{
    TSetGS gs = EmptyLayout();
    gs.StartDatum = { 2, 0 };
    gs.StartZeit = { 3, 0 };
    gs.Dauer = { 4, 0 };
    gs.ASub = { 5, 0 };
    gs.BSub = { 6, 0 };
    gs.Takte = { 7, 0 };
    gs.Buendel = { 8, 0 };
    gs.Zusatz1 = { 9, 0 };
    gs.Zusatz2 = { 30, 0 }; // beyond the last part
    gs.StartDatumForm = QStringLiteral("dd.mm.yyyy");
    gs.StartZeitForm = QStringLiteral("hh:nn:ss");
    gs.TimeMode = gs.CalcTimeMode();
    // The parts are numbered from 1: direction, date, time, duration, extension, number, pulses,
    // trunk, extra text.
    const QByteArray line = "O;05.03.2024;17:45:10;125;' 1234 ';'.04711-2.';  7;07 ;'x y'";
    TGebsatz rec;
    ParseSeparatedRecord(gs, line, rec, ";", QDate(2025, 1, 10));
    QCOMPARE(rec[TGebsatz::TIMEANFANG], QByteArray("05.03.2024 17:45:10"));
    QCOMPARE(rec[TGebsatz::TIMEENDE], QByteArray("05.03.2024 17:47:15"));
    QCOMPARE(rec[TGebsatz::DAUER], QByteArray("125"));
    QCOMPARE(rec[TGebsatz::VNST], QByteArray(" 1234 ")); // blanks first, then apostrophes
    QCOMPARE(rec[TGebsatz::ZIELNR], QByteArray("04711-2")); // no digit cut in separator mode
    // '  7' is trimmed to 7, and the trunk '07 ' to 07.
    QCOMPARE(rec[TGebsatz::PULSE], QByteArray("7"));
    QCOMPARE(rec[TGebsatz::BUENDEL], QByteArray("07"));
    QCOMPARE(rec[TGebsatz::ZUSATZ1], QByteArray("x y"));
    // Part 30 lies beyond the nine parts, so Zusatz2 is empty.
    QCOMPARE(rec[TGebsatz::ZUSATZ2], QByteArray());

    // Absent pulses give "0"; absent numbers stay empty; a separator of two characters splits as a whole.
    gs.Takte = Absent;
    gs.BSub = Absent;
    gs.ASub = { 2, 0 };
    // With || as separator the line splits into O and 05.03.2024|x|17:45:10; ASub at part 2 gets
    // that whole second part, single bars included.
    ParseSeparatedRecord(gs, "O||05.03.2024|x|17:45:10", rec, "||", QDate(2025, 1, 10));
    QCOMPARE(rec[TGebsatz::PULSE], QByteArray("0"));
    QCOMPARE(rec[TGebsatz::ZIELNR], QByteArray());
    QCOMPARE(rec[TGebsatz::VNST], QByteArray("05.03.2024|x|17:45:10"));
}

// Fixed fields are clipped to the line: a start below 1 becomes 1, a length past the end gives
// what remains, and a start past the end or a length of 0 gives nothing; separated fields count
// parts from 1, and an empty part, a part past the end or a position of 0 or less gives an empty
// view.
void TestDecode::fieldAccessEdges()
{
    const TLineFields fixed("ABCDEF", false, {});
    QCOMPARE(fixed.Field({ 0, 2 }), QByteArrayView("AB")); // a position below 1 counts as 1
    QCOMPARE(fixed.Field({ -5, 2 }), QByteArrayView("AB"));
    QCOMPARE(fixed.Field({ 5, 10 }), QByteArrayView("EF")); // what is there
    QCOMPARE(fixed.Field({ 7, 2 }), QByteArrayView());
    QCOMPARE(fixed.Field({ 2, 0 }), QByteArrayView());
    const TLineFields sep("a;;b", true, ";");
    QCOMPARE(sep.Field({ 1, 0 }), QByteArrayView("a"));
    QCOMPARE(sep.Field({ 2, 0 }), QByteArrayView());
    QCOMPARE(sep.Field({ 3, 0 }), QByteArrayView("b"));
    QCOMPARE(sep.Field({ 4, 0 }), QByteArrayView());
    QCOMPARE(sep.Field({ 0, 0 }), QByteArrayView());
    QCOMPARE(sep.Field({ -1, 0 }), QByteArrayView());
}

void TestDecode::directionFixed_data()
{
    // Entries are position,text separated by ';'; directions are tried 1 to 4 and the first match
    // wins, with -1 for no match.
    QTest::addColumn<QStringList>("entries"); // DirStringAll of directions 1..4; empty: not in use
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("direction");
    QTest::newRow("second entry of direction 1") << QStringList { "1,G;1,K", "", "", "" } << QByteArray("K123") << 1;
    QTest::newRow("first direction that matches wins")
        << QStringList { "5,X", "1,K", "1,K", "" } << QByteArray("K123") << 2;
    // The text 23 is compared at position 3 of K123.
    QTest::newRow("position in the line") << QStringList { "", "", "3,23", "" } << QByteArray("K123") << 3;
    QTest::newRow("case-sensitive") << QStringList { "1,k", "", "", "" } << QByteArray("K123") << -1;
    // 4,3X needs bytes beyond the four of the line, so it cannot match.
    QTest::newRow("entry beyond the line") << QStringList { "4,3X", "", "", "" } << QByteArray("K123") << -1;
    // The empty text after 9, matches every line, even with position 9 beyond K123.
    QTest::newRow("empty text matches every line") << QStringList { "", "", "", "9," } << QByteArray("K123") << 4;
    QTest::newRow("entries end at the first empty one")
        << QStringList { "1,G;;1,K", "", "", "" } << QByteArray("K123") << -1;
    QTest::newRow("direction not in use") << QStringList { "", "", "", "" } << QByteArray("K123") << -1;
}

void TestDecode::directionFixed()
{
    QFETCH(QStringList, entries);
    QFETCH(QByteArray, line);
    TGebSatzDefault s;
    for (int d = 1; d <= 4; ++d) {
        // A direction counts as in use only when it has entries.
        s.Dir[d].DirUse = !entries[d - 1].isEmpty();
        s.Dir[d].DirStringAll = entries[d - 1];
    }
    const int d = FindDirectionFixed(s, line);
    QTEST(d, "direction");
    // After a match through direction 1's second entry, DirStart and DirString hold that entry:
    // position 1 and text K.
    if (d > 0 && d == 1 && entries[0] == "1,G;1,K") {
        QCOMPARE(s.Dir[1].DirStart, 1);
        QCOMPARE(s.Dir[1].DirString, QStringLiteral("K"));
    }
}

// In separated mode the position names a part, whose apostrophes are removed before its first
// characters are compared with the text.
void TestDecode::directionSeparated()
{
    TGebSatzDefault s;
    s.Trennung = true;
    s.Trenner = QStringLiteral(";");
    s.Dir[1].DirUse = true;
    s.Dir[1].DirStringAll = QStringLiteral("2,AB");
    s.Dir[2].DirUse = true;
    s.Dir[2].DirStringAll = QStringLiteral("1,I");
    QCOMPARE(FindDirectionSeparated(s, "x;'ABC';y"), 1); // apostrophes removed, then the first characters
    QCOMPARE(FindDirectionSeparated(s, "I;A;y"), 2);
    QCOMPARE(FindDirectionSeparated(s, "'I';A"), 2);
    QCOMPARE(FindDirectionSeparated(s, "X;A"), -1);
    // Settings texts are compared with the record's cp1252 bytes.
    s.Dir[3].DirUse = true;
    // The settings text is converted to cp1252 before comparing, so these two characters match the
    // record bytes \x80\xe4.
    s.Dir[3].DirStringAll = QString::fromUtf8("1,\u20ac\u00e4");
    QCOMPARE(FindDirectionSeparated(s, "\x80\xe4;A"), 3);
}

// An entry whose position is no number stays in the list marked not Valid and never matches; it is
// logged once although FindDirectionFixed runs twice and the decoder reads the same settings.
void TestDecode::badDirectionEntryIsLoggedOnceAndNeverMatches()
{
    QStringList log;
    SetImportLogSink([&](const QString &t) { log << t; });
    TGebSatzDefault s;
    s.Dir[1].DirUse = true;
    s.Dir[1].DirStringAll = QStringLiteral("x,K;1,Q");
    s.Dir[2].DirUse = true;
    s.Dir[2].DirStringAll = QStringLiteral("1,K");
    // The bad entry is passed over: the record still reaches direction 2, nothing is dropped.
    QCOMPARE(FindDirectionFixed(s, "K1"), 2);
    // Q1 still reaches direction 1 through its valid second entry.
    QCOMPARE(FindDirectionFixed(s, "Q1"), 1);
    // No layouts are given; this decoder is used only for FindDirection and its entries.
    const TCallDecoder decoder(s, { nullptr, nullptr, nullptr, nullptr });
    QCOMPARE(decoder.FindDirection("K1"), 2);
    QCOMPARE(decoder.Directions[0].Entries.size(), 2);
    QVERIFY(!decoder.Directions[0].Entries[0].Valid);
    // The sink captures the local log by reference, so it is cleared before the function returns.
    SetImportLogSink({});
    QCOMPARE(log.size(), 1);
    QVERIFY(log[0].contains(QStringLiteral("x,K")));
}

void TestDecode::decoderMatchesNamedOperations()
{
    // The prepared decoder gives the same record as the named operations, for every direction's layout.
    TGebSatzDefault s;
    s.Dir[1].DirUse = true;
    s.Dir[1].DirStringAll = QStringLiteral("56,07");
    TSetGS gs = FixedLayout();
    // JahrAuto with a dd.mm start date makes the year depend on the today passed in.
    gs.JahrAuto = true;
    gs.StartDatum = { 1, 5 };
    gs.StartDatumForm = QStringLiteral("dd.mm");
    const TCallDecoder decoder(s, { &gs, &gs, &gs, &gs });
    const QByteArray line = FixedLine();
    QCOMPARE(decoder.FindDirection(line), -1); // BUENDEL "07" begins at 55
    s.Dir[1].DirStringAll = QStringLiteral("55,07");
    const TCallDecoder decoder2(s, { &gs, &gs, &gs, &gs });
    QCOMPARE(decoder2.FindDirection(line), 1);
    TGebsatz a, b;
    // Decoding with direction -1 must give, field by field, the same record as ParseFixedRecord
    // with the same layout.
    decoder2.Decode(-1, line, a, QDate(2025, 1, 10));
    ParseFixedRecord(gs, line, b, QDate(2025, 1, 10));
    QCOMPARE(a.F, b.F);
    QCOMPARE(a[TGebsatz::TIMEANFANG], QByteArray("05.03.2024 17:45:10")); // March lies after 10 January
    // With today 05.03.2025 the date is not after today, so the year becomes 2025.
    decoder2.Decode(1, line, a, QDate(2025, 3, 5));
    QCOMPARE(a[TGebsatz::TIMEANFANG], QByteArray("05.03.2025 17:45:10"));
}

// Whether a text holds a real moment: what the importer asks before it stores a call.
void TestDecode::completeMoment_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("autoYear");
    QTest::addColumn<bool>("complete");
    QTest::newRow("a real moment") << "dd.mm.yyyy hh:nn:ss"
                                   << "29.02.2024 23:59:59" << false << true;
    QTest::newRow("no 31st in February") << "dd.mm.yyyy hh:nn:ss"
                                         << "31.02.2024 10:00:00" << false << false;
    QTest::newRow("no 29th in 2023") << "dd.mm.yyyy hh:nn:ss"
                                     << "29.02.2023 10:00:00" << false << false;
    QTest::newRow("letters for the date") << "dd.mm.yyyy hh:nn:ss"
                                          << "Wetterbericht" << false << false;
    QTest::newRow("blank minutes") << "dd.mm.yy hh:nn"
                                   << "05.03.24 17:  " << false << false;
    // Without a year any leap day may be meant (the value is then the time alone).
    QTest::newRow("no year, leap day") << "dd.mm hh:nn"
                                       << "29.02 10:00" << false << true;
    // 30.02 is no day in any year, so it is incomplete even without a year.
    QTest::newRow("no year, 30 February") << "dd.mm hh:nn"
                                          << "30.02 10:00" << false << false;
    QTest::newRow("time only") << "hh:nn:ss"
                               << "07:15:00" << false << true;
    QTest::newRow("auto year") << "dd.mm hh:nn"
                               << "28.12 10:00" << true << true;
}

void TestDecode::completeMoment()
{
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(bool, autoYear);
    QFETCH(bool, complete);
    bool got = !complete; // set either way
    // Parse reports through the pointer whether the text holds a complete moment; its returned
    // value is not used here.
    TDateMask(mask.toLatin1()).Parse(text.toLatin1(), autoYear, QDate(2025, 1, 10), &got);
    QCOMPARE(got, complete);
}

QTEST_GUILESS_MAIN(TestDecode)
#include "tst_decode.moc"
