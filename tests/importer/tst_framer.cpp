#include "RecordingSink.h"
#include "UGebuehr.h"
#include "UJournalSink.h"
#include "USerial.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray Stx("\x02");
const QByteArray Etx("\x03");

TFrameSettings Settings(
    const QByteArrayList &prefixes, int gebSLen, bool satzPrefix = false, bool satzLength = false, bool ackSend = false)
{
    TFrameSettings s;
    s.Prefixes = prefixes;
    s.PrefixLen = prefixes.isEmpty() ? 0 : int(prefixes.first().size());
    s.GebSLen = gebSLen;
    s.SatzPrefix = satzPrefix;
    s.SatzLength = satzLength;
    s.ACKSend = ackSend;
    return s;
}

QByteArray Body(char c, int n)
{
    return QByteArray(n, c);
}
} // namespace

Q_DECLARE_METATYPE(TFrameSettings)

class TestFramer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void framing_data();
    void framing();
    void refusedRecordIsKeptAndNotAcknowledged();
    void burstStopsWhereTheSinkStopped();
    void debugModeWritesCallFileAndLog();
    void settingsFromModel();
    void journalSinkKeepsRecords();
    void ackLimit_data();
    void ackLimit();
    void validation_data();
    void validation();

private:
    QTemporaryDir m_dir;
};

void TestFramer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    QDir().mkpath("Log");
}

void TestFramer::framing_data()
{
    QTest::addColumn<TFrameSettings>("settings");
    QTest::addColumn<QByteArrayList>("reads");
    QTest::addColumn<QByteArrayList>("records");
    QTest::addColumn<int>("acks");
    QTest::addColumn<QByteArray>("rest");

    const QByteArray r80a = Body('a', 80), r80b = Body('b', 80);

    // 80 characters after the STX are the record; the STX is not part of it.
    QTest::newRow("stx, length 80") << Settings({ Stx }, 80) << QByteArrayList { Stx + r80a } << QByteArrayList { r80a }
                                    << 0 << QByteArray();
    // One character short: nothing is framed, the buffer waits.
    QTest::newRow("incomplete waits") << Settings({ Stx }, 80) << QByteArrayList { Stx + Body('a', 79) }
                                      << QByteArrayList {} << 0 << Stx + Body('a', 79);
    // With SatzPrefix the length counts the STX and the record keeps it.
    QTest::newRow("satzprefix keeps prefix") << Settings({ Stx }, 81, true) << QByteArrayList { Stx + r80a }
                                             << QByteArrayList { Stx + r80a } << 0 << QByteArray();
    // CR and LF anywhere become blanks.
    QTest::newRow("cr lf to blanks") << Settings({ Stx }, 6) << QByteArrayList { Stx + "ab\r\ncd" }
                                     << QByteArrayList { "ab  cd" } << 0 << QByteArray();
    // Garbage before the STX is dropped; its ETX is acknowledged (one prefix, ACKSend).
    QTest::newRow("garbage with etx acked")
        << Settings({ Stx }, 4, false, false, true) << QByteArrayList { "xy" + Etx + "z" + Stx + "1234" }
        << QByteArrayList { "1234" } << 1 << QByteArray();
    // Without ACKSend the same ETX is dropped silently.
    QTest::newRow("garbage etx no acksend")
        << Settings({ Stx }, 4) << QByteArrayList { "xy" + Etx + "z" + Stx + "1234" } << QByteArrayList { "1234" } << 0
        << QByteArray();
    // SatzLength: a record ending in ETX is acknowledged once and removed whole.
    QTest::newRow("satzlength etx ack") << Settings({ Stx }, 5, false, true, true)
                                        << QByteArrayList { Stx + "1234" + Etx + Stx + "5678" + Etx }
                                        << QByteArrayList { "1234" + Etx, "5678" + Etx } << 2 << QByteArray();
    // SatzLength off: only the prefix is removed; the ETX is acknowledged while resynchronising.
    QTest::newRow("no satzlength etx ack in resync")
        << Settings({ Stx }, 5, false, false, true) << QByteArrayList { Stx + "1234" + Etx + Stx + "5678" + Etx }
        << QByteArrayList { "1234" + Etx, "5678" + Etx } << 2 << QByteArray();
    // SatzLength: an STX inside a record does not start a new one.
    QTest::newRow("satzlength prefix inside record")
        << Settings({ Stx }, 4, false, true) << QByteArrayList { Stx + "1" + Stx + "23" + Stx + "4567" }
        << QByteArrayList { "1" + Stx + "23", "4567" } << 0 << QByteArray();
    // Several records in one read are all framed at once.
    QTest::newRow("many in one read") << Settings({ Stx }, 80)
                                      << QByteArrayList { Stx + r80a + Stx + r80b + Stx + r80a }
                                      << QByteArrayList { r80a, r80b, r80a } << 0 << QByteArray();
    // A record split over reads is framed once the last piece is in; the next record's start waits.
    QTest::newRow("split across reads") << Settings(
        { Stx }, 80) << QByteArrayList { Stx + Body('a', 30), Body('a', 50) + Stx + "bb", Body('b', 78) }
                                        << QByteArrayList { r80a, r80b } << 0 << QByteArray();
    // Several prefixes: each starts a record; an ETX among dropped bytes is not acknowledged.
    QTest::newRow("several prefixes") << Settings({ Stx, "\x06" }, 3, false, false, true)
                                      << QByteArrayList { "q" + Etx + Stx + "abc" + "\x06" + "def" }
                                      << QByteArrayList { "abc", "def" } << 0 << QByteArray();
    // Prefixes of different lengths are compared over the first one's length.
    QTest::newRow("prefixes of different lengths") << Settings({ "AB", "XYZ" }, 3) << QByteArrayList { "ABcdeXYfgh" }
                                                   << QByteArrayList { "cde", "fgh" } << 0 << QByteArray();
    // A prefix of two characters split between reads is kept for the next read.
    QTest::newRow("prefix split across reads") << Settings({ "##" }, 3) << QByteArrayList { "##abc#", "#def" }
                                               << QByteArrayList { "abc", "def" } << 0 << QByteArray();
    // Separator mode leaves no prefix: every character is dropped.
    QTest::newRow("trennung drops all") << Settings({}, 3) << QByteArrayList { Stx + "abc" } << QByteArrayList {} << 0
                                        << QByteArray();
}

void TestFramer::framing()
{
    QFETCH(TFrameSettings, settings);
    QFETCH(QByteArrayList, reads);
    QFETCH(QByteArrayList, records);
    QFETCH(int, acks);
    QFETCH(QByteArray, rest);

    RecordingSink sink;
    TRecordFramer framer(settings, &sink);
    int sent = 0;
    framer.SetAckWriter([&sent] {
        ++sent;
        return true;
    });
    QByteArray buffer;
    for (const QByteArray &read : reads) {
        buffer += read;
        framer.Frame(buffer);
    }
    QCOMPARE(sink.records, records);
    QCOMPARE(sent, acks);
    QCOMPARE(buffer, rest);
}

void TestFramer::refusedRecordIsKeptAndNotAcknowledged()
{
    RecordingSink sink;
    sink.refuse = true;
    TRecordFramer framer(Settings({ Stx }, 5, false, true, true), &sink);
    int sent = 0;
    framer.SetAckWriter([&sent] {
        ++sent;
        return true;
    });
    QByteArray buffer = Stx + "1234" + Etx + Stx + "56";
    QVERIFY(!framer.Frame(buffer));
    QVERIFY(framer.HoldsRecord());
    QCOMPARE(sent, 0);
    QCOMPARE(buffer, Stx + "1234" + Etx + Stx + "56");

    sink.refuse = false;
    buffer += QByteArray("78") + Etx;
    QVERIFY(framer.Frame(buffer));
    QVERIFY(!framer.HoldsRecord());
    QCOMPARE(sink.records, (QByteArrayList { "1234" + Etx, "5678" + Etx }));
    QCOMPARE(sent, 2);
}

// A burst is framed in one call; when the sink keeps only the first records, exactly the rest
// stays in the buffer, unacknowledged, and is framed once the sink takes it. Line ends are
// blanks in the records, and only there.
void TestFramer::burstStopsWhereTheSinkStopped()
{
    class Stopping : public RecordingSink
    {
    public:
        int limit = 0;
        bool AppendRecord(const QByteArray &record) override
        {
            return records.size() < limit && RecordingSink::AppendRecord(record);
        }
    } sink;
    sink.limit = 700;
    TRecordFramer framer(Settings({ Stx }, 8, false, true, true), &sink);
    int sent = 0;
    framer.SetAckWriter([&sent] {
        ++sent;
        return true;
    });
    QByteArray buffer;
    QByteArrayList expected;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray body = QByteArray::number(i).rightJustified(5, '0') + "\r\n" + Etx;
        buffer += Stx + body;
        expected << QByteArray::number(i).rightJustified(5, '0') + "  " + Etx;
    }
    const QByteArray whole = buffer;
    QVERIFY(framer.Frame(buffer));
    QVERIFY(framer.HoldsRecord());
    QCOMPARE(sink.records, expected.mid(0, 700));
    QCOMPARE(sent, 700);
    QCOMPARE(buffer, whole.mid(700 * 9)); // the rest as it came, line ends and all
    sink.limit = 1000;
    QVERIFY(framer.Frame(buffer));
    QCOMPARE(sink.records, expected);
    QCOMPARE(sent, 1000);
    QVERIFY(buffer.isEmpty());
}

void TestFramer::debugModeWritesCallFileAndLog()
{
    TFrameSettings s = Settings({ Stx }, 3, false, true, true);
    s.Debug = true;
    RecordingSink sink;
    TRecordFramer framer(s, &sink);
    framer.SetAckWriter([] { return true; });
    QStringList lines;
    framer.SetLogWriter([&lines](const QString &l) { lines << l; });
    framer.SetCallFilePrefix("CALL_");
    QByteArray buffer = Stx + "ab" + Etx;
    framer.Frame(buffer);
    QCOMPARE(lines, (QStringList { "ab\x03", "<ETX> gefunden, <ACK> gesendet" }));
    QFile f("Log/CALL_" + QDate::currentDate().toString("yyyyMMdd") + ".LOG");
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), Stx + "ab" + Etx + "\r\n");
}

void TestFramer::settingsFromModel()
{
    TGebSatzDefault g;
    g.Prefix = "<STX>;<ACK>;";
    g.PrefixLen = 1;
    g.PrefixCount = 2;
    g.GebSLen = 81;
    g.SatzPrefix = true;
    g.ACKSend = true;
    g.ACKSendTimer = "5";
    const TFrameSettings s = FrameSettingsFrom(g);
    QCOMPARE(s.Prefixes, (QByteArrayList { "\x02", "\x06" }));
    QCOMPARE(s.PrefixLen, 1);
    QCOMPARE(s.BodyLen(), 80);
    QVERIFY(s.SatzPrefix && s.ACKSend && !s.SatzLength);
    QCOMPARE(s.ACKSendTimer, QString("5"));

    // Separator mode loads no prefix at all.
    TGebSatzDefault t;
    t.Trennung = true;
    t.PrefixLen = -1;
    QVERIFY(FrameSettingsFrom(t).Prefixes.isEmpty());
    QCOMPARE(FrameSettingsFrom(t).PrefixLen, 0);
}

void TestFramer::journalSinkKeepsRecords()
{
    TRecordJournal journal(m_dir.filePath("records.journal"));
    QVERIFY(journal.Open(0));
    TJournalSink sink(journal);
    TRecordFramer framer(Settings({ Stx }, 3), &sink);
    QByteArray buffer = Stx + "abc" + Stx + "def";
    framer.Frame(buffer);
    QCOMPARE(journal.Pending().size(), qsizetype(2));
    QCOMPARE(journal.Pending().at(1).record, QByteArray("def"));
}

void TestFramer::ackLimit_data()
{
    QTest::addColumn<QString>("timer");
    QTest::addColumn<int>("polls");
    QTest::newRow("5 -> 30 s") << "5" << 300;
    QTest::newRow("empty -> 6 min") << "" << 3600;
    QTest::newRow("zero -> 6 min") << "0" << 3600;
    QTest::newRow("text -> 6 min") << "abc" << 3600;
    // Negative would fire at every poll; it counts as unset.
    QTest::newRow("negative -> 6 min") << "-2" << 3600;
}

void TestFramer::ackLimit()
{
    QFETCH(QString, timer);
    QFETCH(int, polls);
    QCOMPARE(AckLimitPolls(timer), polls);
}

void TestFramer::validation_data()
{
    QTest::addColumn<TFrameSettings>("settings");
    QTest::addColumn<int>("schnittstelle");
    QTest::addColumn<bool>("refused");
    TFrameSettings trennung = Settings({}, 80);
    trennung.Trennung = true;
    QTest::newRow("fixed stx serial ok") << Settings({ Stx }, 80) << 0 << false;
    QTest::newRow("trennung serial") << trennung << 0 << true;
    QTest::newRow("trennung lan") << trennung << 3 << true;
    // Import files split by separators themselves.
    QTest::newRow("trennung files ok") << trennung << 1 << false;
    QTest::newRow("empty prefix, satzlength off") << Settings({ "" }, 80) << 0 << true;
    QTest::newRow("empty prefix, satzlength on") << Settings({ "" }, 80, false, true) << 3 << false;
    QTest::newRow("no body") << Settings({ Stx }, 1, true) << 0 << true;
}

void TestFramer::validation()
{
    QFETCH(TFrameSettings, settings);
    QFETCH(int, schnittstelle);
    QFETCH(bool, refused);
    QCOMPARE(!ValidateTransportSettings(settings, schnittstelle).isEmpty(), refused);
}

QTEST_GUILESS_MAIN(TestFramer)
#include "tst_framer.moc"
