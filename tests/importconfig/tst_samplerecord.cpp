/*
 * Checks TSampleRecordChecker, which turns a position edit, a direction mark or a mouse selection
 * into a range of a sample record, and which builds numbered sample records. Each _data function
 * adds rows that its test function fetches. In fixed mode an edit reads "position,length", counted
 * from 1. A prefix that the record length leaves out shifts the range by the first prefix's
 * length. In separator mode the edit names a field number. A selection result carries a flag, a
 * 0-based start, a length and the "Select: ..." line.
 */
#include "USampleRecord.h"

#include <QTest>

class TestSampleRecord : public QObject
{
    Q_OBJECT
private slots:
    void positionDoubleClick_data();
    void positionDoubleClick();
    void directionMark_data();
    void directionMark();
    void mouseSelection();
    void fixedSample_data();
    void fixedSample();
    void separatedSample();
};

// Builds a fixed-mode checker; the tests set the separator fields afterwards where they need them.
static TSampleRecordChecker fixedChecker(
    const QString &sample, const QString &prefix = QString(), bool withPrefix = false)
{
    TSampleRecordChecker c;
    c.Sample = sample;
    c.Prefix = prefix;
    c.LengthWithPrefix = withPrefix;
    return c;
}

void TestSampleRecord::positionDoubleClick_data()
{
    QTest::addColumn<bool>("separated");
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("withPrefix");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("selects");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("line");

    // "3,4" gives start 3-1 = 2 and length 4, so CDEF.
    QTest::newRow("fixed") << false << "ABCDEFGHIJ"
                           << "" << false << "3,4" << true << 2 << 4 << "Select: 3,4 = (CDEF)";
    // The prefix precedes the counted positions when the record length leaves it out.
    QTest::newRow("prefix not counted") << false << "XYABCDEFGHIJ"
                                        << "XY" << false << "3,4" << true << 4 << 4 << "Select: 3,4 = (CDEF)";
    // Only the first of several prefixes counts.
    QTest::newRow("first prefix") << false << "XYABCDEFGHIJ"
                                  << "XY;ZW;" << false << "1,2" << true << 2 << 2 << "Select: 1,2 = (AB)";
    // With the prefix counted, position 3 falls on the sample's third character, so the range is
    // ABCD.
    QTest::newRow("prefix counted") << false << "XYABCDEFGHIJ"
                                    << "XY" << true << "3,4" << true << 2 << 4 << "Select: 3,4 = (ABCD)";
    // 8+4-1 = 11 passes the 10-character end, so nothing is selected.
    QTest::newRow("beyond the sample") << false << "ABCDEFGHIJ"
                                       << "" << false << "8,4" << false << 0 << 0 << "";
    // 7+4-1 = 10 ends exactly on the last character and is accepted.
    QTest::newRow("exactly to the end") << false << "ABCDEFGHIJ"
                                        << "" << false << "7,4" << true << 6 << 4 << "Select: 7,4 = (GHIJ)";
    QTest::newRow("length missing") << false << "ABCDEFGHIJ"
                                    << "" << false << "12" << false << 0 << 0 << "";
    QTest::newRow("not a number") << false << "ABCDEFGHIJ"
                                  << "" << false << "x,2" << false << 0 << 0 << "";
    QTest::newRow("position 0") << false << "ABCDEFGHIJ"
                                << "" << false << "0,2" << false << 0 << 0 << "";
    // The check is on the computed start, not the position: 0-1+2 = 1 is valid, giving YA.
    QTest::newRow("position 0 in an uncounted prefix") << false << "XYABCDEFGHIJ"
                                                       << "XY" << false << "0,2" << true << 1 << 2
                                                       << "Select: 0,2 = (YA)";
    QTest::newRow("empty edit") << false << "ABCDEFGHIJ"
                                << "" << false << "" << false << 0 << 0 << "";
    QTest::newRow("empty sample") << false << ""
                                  << "" << false << "1,1" << false << 0 << 0 << "";
    QTest::newRow("field 1") << true << "a;b;c"
                             << "" << false << "1" << true << 0 << 1 << "Select: 1 = (a)";
    QTest::newRow("field 3, last") << true << "a;b;c"
                                   << "" << false << "3" << true << 4 << 1 << "Select: 3 = (c)";
    // A field that does not exist selects nothing at the beginning of the sample.
    QTest::newRow("field 4 missing") << true << "a;b;c"
                                     << "" << false << "4" << true << 0 << 0 << "Select: 4 = ()";
    QTest::newRow("empty field") << true << "a;;c"
                                 << "" << false << "2" << true << 2 << 0 << "Select: 2 = ()";
    QTest::newRow("field 0") << true << "a;b;c"
                             << "" << false << "0" << true << 0 << 0 << "Select: 0 = ()";
    // The position edit in separator mode may still hold a pair: the field is its first part.
    QTest::newRow("pair in separator mode") << true << "a;bb;c"
                                            << "" << false << "2,7" << true << 2 << 2 << "Select: 2 = (bb)";
}

void TestSampleRecord::positionDoubleClick()
{
    QFETCH(bool, separated);
    QFETCH(QString, sample);
    QFETCH(QString, prefix);
    QFETCH(bool, withPrefix);
    QFETCH(QString, edit);
    TSampleRecordChecker c = fixedChecker(sample, prefix, withPrefix);
    c.Separated = separated;
    c.Separator = QStringLiteral(";");
    const TSampleSelection s = c.PositionDoubleClick(edit);
    QTEST(s.select, "selects");
    // Start and length are checked only for a selection; the line is always compared, and it is
    // empty when nothing is selected.
    if (s.select) {
        QTEST(s.start, "start");
        QTEST(s.length, "length");
    }
    QTEST(s.line, "line");
}

void TestSampleRecord::directionMark_data()
{
    QTest::addColumn<bool>("separated");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("line");
    // The mark's own length is the length selected.
    QTest::newRow("fixed mark") << false << ""
                                << "3,CDE"
                                << "Select: 3,3 = (CDE)";
    QTest::newRow("fixed, not a number") << false << ""
                                         << "C,3"
                                         << "";
    QTest::newRow("separated") << true << ","
                               << "2"
                               << "Select: 2 = (DEF)";
    // Unlike a position edit, a direction mark in separator mode must be a number as a whole.
    QTest::newRow("separated, pair is no number") << true << ","
                                                  << "2,x"
                                                  << "";
    // A separator of two characters never matches, so field 2 does not exist.
    QTest::newRow("long separator") << true << ",,"
                                    << "2"
                                    << "Select: 2 = ()";
}

void TestSampleRecord::directionMark()
{
    QFETCH(bool, separated);
    QFETCH(QString, separator);
    QFETCH(QString, edit);
    // The separated sample has three-letter fields, so field 2 is DEF.
    TSampleRecordChecker c = fixedChecker(separated ? QStringLiteral("ABC,DEF,GHI") : QStringLiteral("ABCDEFGHIJ"));
    c.Separated = separated;
    c.Separator = separator;
    QTEST(c.DirectionMarkDoubleClick(edit).line, "line");
}

void TestSampleRecord::mouseSelection()
{
    // Characters 3 to 6 of a sample without a counted prefix read as position 3, length 4.
    QCOMPARE(fixedChecker(QStringLiteral("ABCDEFGHIJ")).MouseSelection(2, QStringLiteral("CDEF")),
        QStringLiteral("Select: 3,4 = (CDEF)"));
    // With a prefix outside the record length the numbering skips it.
    QCOMPARE(fixedChecker(QStringLiteral("XYABCDEFGHIJ"), QStringLiteral("XY")).MouseSelection(4, QStringLiteral("CD")),
        QStringLiteral("Select: 3,2 = (CD)"));
}

void TestSampleRecord::fixedSample_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("withPrefix");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("expected"); // null: nothing generated

    // A sample is built only while Sample is empty. The prefix goes in front, followed by digits
    // numbered by position modulo 10.
    QTest::newRow("prefix outside") << ""
                                    << "AB" << false << "10"
                                    << "AB1234567890";
    // Length 10 includes the two prefix characters, so the digits start at position 3: 34567890.
    QTest::newRow("prefix counted") << ""
                                    << "AB" << true << "10"
                                    << "AB34567890";
    QTest::newRow("no prefix") << ""
                               << "" << false << "12"
                               << "123456789012";
    // Only the first prefix is put in front, and it is kept in its named form.
    QTest::newRow("first of several prefixes") << ""
                                               << "<STX>;<ACK>;" << false << "3"
                                               << "<STX>123";
    QTest::newRow("prefix only a semicolon") << ""
                                             << ";" << false << "2"
                                             << ";12";
    QTest::newRow("sample present") << "x"
                                    << "AB" << false << "10" << QString();
    QTest::newRow("length empty") << ""
                                  << "AB" << false << "" << QString();
    QTest::newRow("length no number") << ""
                                      << "AB" << false << "zehn" << QString();
    // A mistyped length would build a text of gigabytes.
    QTest::newRow("length too large") << ""
                                      << "" << false << "2000000000" << QString();
    // This row's expected value goes unused; fixedSample checks it by size and by its last digits
    // instead.
    QTest::newRow("largest length") << ""
                                    << "" << false << QString::number(TSampleRecordChecker::MaxSampleLength)
                                    << QString();
}

void TestSampleRecord::fixedSample()
{
    QFETCH(QString, sample);
    QFETCH(QString, prefix);
    QFETCH(bool, withPrefix);
    QFETCH(QString, length);
    QFETCH(QString, expected);
    TSampleRecordChecker c = fixedChecker(sample, prefix, withPrefix);
    c.RecordLength = length;
    const QString got = c.FixedSample();
    if (QTest::currentDataTag() == QByteArray("largest length")) {
        QCOMPARE(got.size(), TSampleRecordChecker::MaxSampleLength);
        QVERIFY(got.endsWith(QStringLiteral("56")));
        return;
    }
    // Comparing isNull separates "nothing generated" from an empty result.
    QCOMPARE(got.isNull(), expected.isNull());
    QCOMPARE(got, expected);
}

void TestSampleRecord::separatedSample()
{
    TSampleRecordChecker c;
    c.Separator = QStringLiteral(";");
    // Fifteen numbered fields, each followed by the separator, including the last.
    QCOMPARE(c.SeparatedSample(), QStringLiteral("1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;"));
    c.Separator = QStringLiteral("|");
    QVERIFY(c.SeparatedSample().endsWith(QStringLiteral("14|15|")));
    // Nothing is built while a sample exists or while the separator is empty.
    c.Sample = QStringLiteral("present");
    QVERIFY(c.SeparatedSample().isNull());
    c.Sample.clear();
    c.Separator.clear();
    QVERIFY(c.SeparatedSample().isNull());
}

QTEST_GUILESS_MAIN(TestSampleRecord)
#include "tst_samplerecord.moc"
