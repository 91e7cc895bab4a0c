#include "UMeridian.h"

#include <QtTest>

namespace {

// A PIN record carries its PIN where call records carry the duration: positions 10..13.
TDecodeLayout MeridianLayout()
{
    TDecodeLayout L;
    L.Dauer = { 10, 4 };
    return L;
}

struct Pairing
{
    qint64 now = 0;
    TMeridian table { [this] { return now; } };
    TDecodeLayout layout = MeridianLayout();

    // Pairs a record of the kind (first character of the line) on the trunk; returns whether it is stored.
    bool Record(char kind, const QByteArray &trunk, TGebsatz &rec, const QByteArray &pinField = QByteArray())
    {
        QByteArray line(20, ' ');
        line[0] = kind;
        line.replace(9, pinField.size(), pinField);
        rec[TGebsatz::BUENDEL] = trunk;
        return table.PairRecord(line, layout, false, {}, rec);
    }
    TGebsatz Call(char kind, const QByteArray &trunk, const QByteArray &ziel = QByteArray(),
        const QByteArray &pin = QByteArray(), int seconds = 0)
    {
        TGebsatz rec;
        ClearGebsatz(rec);
        rec[TGebsatz::ZIELNR] = ziel;
        rec[TGebsatz::PIN] = pin;
        rec[TGebsatz::DAUER] = QByteArray::number(seconds);
        Record(kind, trunk, rec);
        return rec;
    }
    void Pin(const QByteArray &trunk, const QByteArray &pin)
    {
        TGebsatz rec;
        ClearGebsatz(rec);
        QVERIFY(!Record('A', trunk, rec, pin)); // a PIN record is never stored
    }
};

} // namespace

class TestMeridian : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        SetImportLogSink([this](const QString &t) { m_log << t; });
    }
    void cleanup()
    {
        SetImportLogSink({});
        m_log.clear();
    }

    void pinRecordThenCall()
    {
        Pairing p;
        p.Pin("12", " 47 "); // trimmed of blanks
        QCOMPARE(p.table.PinCount(), 1);
        QCOMPARE(p.Call('N', "12")[TGebsatz::PIN], QByteArray("47"));
        QCOMPARE(p.table.Count(), 0);
        QCOMPARE(p.table.PinCount(), 0);
        QCOMPARE(p.Call('N', "12")[TGebsatz::PIN], QByteArray());
        // "C" is a PIN record too.
        TGebsatz rec;
        ClearGebsatz(rec);
        QVERIFY(!p.Record('C', "3", rec, "0815"));
        QCOMPARE(p.table.PinOfTrunk("3"), QByteArray("0815"));
    }

    void startThenEnd()
    {
        Pairing p;
        const TGebsatz s = p.Call('S', "7", "0301");
        QCOMPARE(s[TGebsatz::ZIELNR], QByteArray("0301"));
        QCOMPARE(p.Call('X', "7")[TGebsatz::ZIELNR], QByteArray("0301")); // X takes the number, entry stays
        QCOMPARE(p.table.Count(), 1);
        QCOMPARE(p.Call('E', "7", "9999")[TGebsatz::ZIELNR], QByteArray("0301"));
        QCOMPARE(p.table.Count(), 0);
        QCOMPARE(p.Call('E', "7", "9999")[TGebsatz::ZIELNR], QByteArray()); // no entry: empty number
    }

    void pinCarriedFromStartToEnd()
    {
        Pairing p;
        p.Pin("5", "1111");
        const TGebsatz s = p.Call('S', "5", "030");
        QCOMPARE(s[TGebsatz::PIN], QByteArray("1111"));
        QCOMPARE(p.table.Count(), 1); // the PIN entry made way for the call entry that carries the PIN on
        const TGebsatz e = p.Call('E', "5");
        QCOMPARE(e[TGebsatz::PIN], QByteArray("1111"));
        QCOMPARE(e[TGebsatz::ZIELNR], QByteArray("030"));
        QCOMPARE(p.table.PinCount(), 0);
    }

    void noPinPendingLeavesRecordsAlone()
    {
        Pairing p;
        p.Call('S', "7", "0301"); // an entry, but no PIN anywhere
        const TGebsatz n = p.Call('N', "7", "0471", "55");
        QCOMPARE(n[TGebsatz::PIN], QByteArray("55"));
        QCOMPARE(n[TGebsatz::ZIELNR], QByteArray("0471"));
        QCOMPARE(p.table.Count(), 1);
        // A PIN on another trunk does not take away the record's own PIN.
        p.Pin("12", "4711");
        QCOMPARE(p.Call('N', "9", "0471", "55")[TGebsatz::PIN], QByteArray("55"));
        QCOMPARE(p.table.PinCount(), 1);
    }

    void otherKindsAndXTrimming_data()
    {
        QTest::addColumn<char>("kind");
        QTest::addColumn<QByteArray>("ziel");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("X characters at both ends go") << 'Z' << QByteArray("XX0301X") << QByteArray("0301");
        QTest::newRow("X inside stays") << 'Z' << QByteArray("03X01") << QByteArray("03X01");
        QTest::newRow("small x stays") << 'Z' << QByteArray("x0301") << QByteArray("x0301");
    }
    void otherKindsAndXTrimming()
    {
        QFETCH(char, kind);
        Pairing p;
        p.Pin("1", "4711");
        TGebsatz rec;
        ClearGebsatz(rec);
        QFETCH(QByteArray, ziel);
        rec[TGebsatz::ZIELNR] = ziel;
        QVERIFY(p.Record(kind, "1", rec));
        QTEST(rec[TGebsatz::ZIELNR], "expected");
        QCOMPARE(rec[TGebsatz::PIN], QByteArray()); // an unknown kind takes nothing
        QCOMPARE(p.table.Count(), 1);
    }

    void oldestPinOfTrunkIsTakenFirst()
    {
        Pairing p;
        p.Pin("5", "1111");
        p.Pin("5", "2222");
        QCOMPARE(p.table.Count(), 2);
        QCOMPARE(p.table.PinCount(), 2);
        QCOMPARE(p.Call('N', "5")[TGebsatz::PIN], QByteArray("1111"));
        // The call took the trunk's entries with it.
        QCOMPARE(p.table.Count(), 0);
        QCOMPARE(p.table.PinCount(), 0);
        // A call entry whose end record was lost does not lend its PIN to the next caller on the trunk.
        p.Pin("6", "3333");
        p.Call('S', "6", "0301");
        p.Pin("6", "4444");
        const TGebsatz s = p.Call('S', "6", "0302");
        QCOMPARE(s[TGebsatz::PIN], QByteArray("4444"));
        QCOMPARE(p.Call('E', "6")[TGebsatz::ZIELNR], QByteArray("0302"));
    }

    void callEntryLendsNoPinToAnotherCall()
    {
        Pairing p;
        p.Pin("6", "3333");
        p.Call('S', "6", "0301"); // its end record may never come
        // Neither a complete call nor a new call on the trunk without a PIN record of its own gets that PIN.
        QCOMPARE(p.Call('N', "6", "0471")[TGebsatz::PIN], QByteArray());
        QCOMPARE(p.Call('S', "6", "0302")[TGebsatz::PIN], QByteArray());
        QCOMPARE(p.table.Count(), 2);
        // A waiting PIN is found behind an earlier call's entry.
        p.table.Add("8", "0301", "3333");
        p.table.Add("8", {}, "4444");
        QCOMPARE(p.Call('N', "8", "0471")[TGebsatz::PIN], QByteArray("4444"));
        QCOMPARE(p.table.Count(), 2);
    }

    void entriesKeepTheirOrderOfArrival()
    {
        Pairing p;
        for (int i = 0; i < 11; ++i)
            p.table.Add(QByteArray::number(100 + i), "0", {}); // more than 10 entries
        p.Call('S', "3", "0302");
        p.Call('S', "3", "0301"); // would sort before the first
        QCOMPARE(p.Call('X', "3")[TGebsatz::ZIELNR], QByteArray("0302"));
    }

    // Whether a waiting entry still belongs to the call is judged by how long it waited before the call
    // began: the call's record arrives at its end, its duration later than the call's start.
    void waitBeforeTheCallDecides_data()
    {
        QTest::addColumn<int>("gapSeconds"); // from the PIN record to the call's record
        QTest::addColumn<int>("seconds"); // the call's duration
        QTest::addColumn<bool>("keeps");
        QTest::newRow("two-hour call") << 2 * 3600 + 5 << 2 * 3600 << true;
        QTest::newRow("began ten minutes after") << 10 * 60 + 30 << 30 << true;
        QTest::newRow("began twenty minutes after") << 25 * 60 << 5 * 60 << false;
        QTest::newRow("short call long after") << 3600 << 0 << false;
    }
    void waitBeforeTheCallDecides()
    {
        QFETCH(int, gapSeconds);
        QFETCH(int, seconds);
        QFETCH(bool, keeps);
        Pairing p;
        p.Pin("12", "4711");
        p.now += qint64(gapSeconds) * 1000;
        QCOMPARE(p.Call('N', "12", "0301", {}, seconds)[TGebsatz::PIN], keeps ? QByteArray("4711") : QByteArray());
        QCOMPARE(p.table.Count(), 0);
        QCOMPARE(p.table.PinCount(), 0);
        QCOMPARE(m_log.size(), keeps ? 0 : 1);
        if (!keeps) {
            QVERIFY(m_log[0].contains(QStringLiteral("\"12\"")));
            QVERIFY(!m_log[0].contains(QStringLiteral("4711"))); // the PIN stays out of the log
        }
    }

    void staleEntryMakesWayForTheCallsOwnPin()
    {
        Pairing p;
        p.Pin("3", "1111"); // its call never came
        p.now += 20 * 60 * 1000;
        p.Pin("3", "2222");
        p.now += 60 * 1000;
        QCOMPARE(p.Call('N', "3", "0301", {}, 50)[TGebsatz::PIN], QByteArray("2222"));
        QCOMPARE(m_log.size(), 1);
        // Another trunk's entry is not judged by this call.
        p.Pin("4", "3333");
        p.now += 60 * 60 * 1000;
        p.Call('N', "5", "0301");
        QCOMPARE(p.table.PinOfTrunk("4"), QByteArray("3333"));
    }

    void longCallKeepsItsNumber()
    {
        Pairing p;
        p.Pin("8", "4711");
        p.Call('S', "8", "0301");
        p.now += 5 * 3600 * 1000; // a five-hour call
        const TGebsatz e = p.Call('E', "8", {}, {}, 5 * 3600);
        QCOMPARE(e[TGebsatz::ZIELNR], QByteArray("0301"));
        QCOMPARE(e[TGebsatz::PIN], QByteArray("4711"));
        QCOMPARE(p.table.Count(), 0);
        // A start whose end record was lost: the next call on the trunk does not take its number.
        p.Call('S', "8", "0302");
        p.now += 30 * 60 * 1000;
        QCOMPARE(p.Call('E', "8", {}, {}, 60)[TGebsatz::ZIELNR], QByteArray());
        QCOMPARE(m_log.size(), 1);
    }

    void tooManyEntriesDropTheOldest()
    {
        Pairing p;
        p.table.MaxEntries = 3;
        p.Pin("1", "1111");
        p.Pin("2", "2222");
        p.Pin("3", "3333");
        p.Pin("4", "4444");
        QCOMPARE(p.table.Count(), 3);
        QCOMPARE(p.table.PinOfTrunk("1"), QByteArray());
        QCOMPARE(p.table.PinOfTrunk("4"), QByteArray("4444"));
        QCOMPARE(p.table.PinCount(), 3);
        QCOMPARE(m_log.size(), 1);
    }

    void trunksCompareExactly()
    {
        Pairing p;
        p.Pin("a1", "4711");
        QCOMPARE(p.table.PinOfTrunk("A1"), QByteArray());
        QCOMPARE(p.table.PinOfTrunk("a1"), QByteArray("4711"));
        p.table.RemoveTrunk("A1");
        QCOMPARE(p.table.Count(), 1);
    }

private:
    QStringList m_log;
};

QTEST_GUILESS_MAIN(TestMeridian)
#include "tst_meridian.moc"
