#include "FakeExchange.h"
#include "RecordingSink.h"
#include "UComCfg.h"
#include "UISO_OSI.h"
#include "ULanTransport.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QByteArray Stx("\x02");

TFrameSettings StxFrame(int gebSLen)
{
    TFrameSettings s;
    s.Prefixes = { Stx };
    s.PrefixLen = 1;
    s.GebSLen = gebSLen;
    return s;
}

// debug: the transport says its debug lines too (connect, lookup, write, disconnect).
TLanSettings Lan(quint16 port, int typ, bool debug = false)
{
    TLanSettings l;
    l.LANIP = "127.0.0.1";
    l.LANPort = port;
    l.LANTyp = typ;
    l.LANZugang = "ABC";
    l.LANPasswort = "XY";
    l.Debug = debug;
    return l;
}

QByteArray Record(int n, int len)
{
    return QByteArray::number(n).rightJustified(4, '0') + QByteArray(len - 4, char('a' + n % 26));
}

QByteArray Dt(const QByteArray &latin1)
{
    return WrapTpkt(BuildDataTpdu(Latin1ToEbcdic(latin1)));
}

// An EBCDIC record as the exchange sends it: STX (0x02), which arrives as the character 0, then the text.
QByteArray DtRecord(const QByteArray &latin1)
{
    return WrapTpkt(BuildDataTpdu("\x02" + Latin1ToEbcdic(latin1)));
}

TFrameSettings NulFrame(int gebSLen)
{
    TFrameSettings s = StxFrame(gebSLen);
    s.Prefixes = { QByteArray(1, '\0') };
    return s;
}

QStringList Lines(const QSignalSpy &spy)
{
    QStringList l;
    for (const QList<QVariant> &args : spy)
        l << args.at(0).toString();
    return l;
}

QString LogFileText(const QString &prefix)
{
    QFile f("Log/" + prefix + QDate::currentDate().toString("yyyyMMdd") + ".LOG");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

quint16 UnusedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}
} // namespace

class TestLanTransport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void isoPackets();
    void ebcdic_data();
    void ebcdic();
    void rawRecordsInPieces();
    void isoSession();
    void shortTpktReconnects();
    void serverAbsentThenPresent();
    void closeMidRecordLosesNothing();
    void reopenLeavesConnectAlone();
    void refusedRecordOfferedAgainOnQueueTick();
    void isoNoiseIsShownInPart();

private:
    QTemporaryDir m_dir;
};

void TestLanTransport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    QDir().mkpath("Log");
}

void TestLanTransport::isoPackets()
{
    // Calling TSAP ABC, called TSAP XY.
    QCOMPARE(WrapTpkt(BuildConnectRequest("ABC", "XY")),
        QByteArray::fromHex("03000017"
                            "12E00000000100C0010A"
                            "C2025859"
                            "C103414243"));
    QCOMPARE(Dt("A1001"), QByteArray::fromHex("0300000C02F080C1F1F0F0F1"));
    QCOMPARE(TpktLength(QByteArray::fromHex("03000017")), 0x17);
    QCOMPARE(TpktLength(QByteArray::fromHex("030000")), -1);
    QCOMPARE(IntToBytesBE(0x01020304, 2), QByteArray::fromHex("0304"));
    QCOMPARE(BytesToIntBE(QByteArray::fromHex("1234")), 0x1234u);

    QCOMPARE(ParseTpdu(QByteArray::fromHex("06D000001234"
                                           "00")),
        QByteArray("D;1234;"));
    // All user data, a ";" byte included.
    QCOMPARE(ParseTpdu(QByteArray::fromHex("02F080") + "a;b"), QByteArray("F;T;a;b"));
    QCOMPARE(ParseTpdu(QByteArray::fromHex("02F000") + "x"), QByteArray("F;F;x"));
    QCOMPARE(ParseTpdu(QByteArray::fromHex("0680000000010000")), QByteArray());
    QCOMPARE(ParseTpdu(QByteArray::fromHex("0270")), QByteArray());
    QCOMPARE(ParseTpdu(QByteArray::fromHex("0250")), QByteArray("X"));
    QCOMPARE(ParseTpdu(QByteArray::fromHex("02")), QByteArray("X"));
}

void TestLanTransport::ebcdic_data()
{
    QTest::addColumn<QByteArray>("ebcdic");
    QTest::addColumn<QByteArray>("latin1");
    QTest::newRow("letters digits") << QByteArray::fromHex("C1F1F0F0F1") << QByteArray("A1001");
    QTest::newRow("dollar blank") << QByteArray::fromHex("5B40") << QByteArray("$ ");
    // Controls become 0 except CR and LF (0x25); the required space and 0xCA, 0xFF become blanks.
    QTest::newRow("controls") << QByteArray::fromHex("000D2505") << QByteArray("\x00\r\n\x00", 4);
    QTest::newRow("blanks") << QByteArray::fromHex("41CAFF") << QByteArray("   ");
    QTest::newRow("0xBC") << QByteArray::fromHex("BC") << QByteArray("\x98");
    QTest::newRow("umlauts") << QByteArray::fromHex("43DCEC59") << QByteArray("\xE4\xFC\xD6\xDF");
}

void TestLanTransport::ebcdic()
{
    QFETCH(QByteArray, ebcdic);
    QFETCH(QByteArray, latin1);
    QCOMPARE(EbcdicToLatin1(ebcdic), latin1);
    // Every printable ASCII character goes there and back.
    QByteArray ascii;
    for (int c = 32; c < 127; ++c)
        ascii += char(c);
    QCOMPARE(EbcdicToLatin1(Latin1ToEbcdic(ascii)), ascii);
    // The lowest byte that maps to a character is its EBCDIC form; unmapped ones give 0xFF.
    QCOMPARE(Latin1ToEbcdic(" "), QByteArray::fromHex("40"));
    QCOMPARE(Latin1ToEbcdic("\x01"), QByteArray::fromHex("FF"));
}

void TestLanTransport::rawRecordsInPieces()
{
    FakeExchange ex;
    QVERIFY(ex.Listen());
    RecordingSink sink;
    TLanTransport lan(Lan(ex.Port(), 0), StxFrame(30), &sink);
    lan.Open();
    QTRY_VERIFY(ex.Last() && lan.IsConnected());

    const QByteArray r0 = Record(0, 30), r1 = Record(1, 30), r2 = Record(2, 30), r3 = Record(3, 30);
    ex.Send("junk" + Stx + r0.left(10));
    QTest::qWait(50);
    ex.Send(r0.mid(10) + Stx + r1 + Stx + r2 + Stx);
    QTest::qWait(50);
    ex.Send(r3);
    QTRY_COMPARE(sink.records, (QByteArrayList { r0, r1, r2, r3 }));
    QVERIFY(lan.LanBuffer().isEmpty());
}

void TestLanTransport::isoSession()
{
    FakeExchange ex;
    QVERIFY(ex.Listen());
    RecordingSink sink;
    // Records longer than a TPDU's nominal 1,024 bytes, with ";" inside.
    const int len = 1100;
    TLanTransport lan(Lan(ex.Port(), 1, true), NulFrame(len), &sink);
    QSignalSpy log(&lan, &TLanTransport::LogLine);
    lan.Open();

    // The transport connection request goes out first, byte for byte.
    QTRY_COMPARE(ex.received.value(0),
        QByteArray::fromHex("03000017"
                            "12E00000000100C0010A"
                            "C2025859"
                            "C103414243"));
    QVERIFY(Lines(log).contains("Gebuehrenschnittstelle LAN - Connect"));
    QVERIFY(LogFileText("Import_").contains(" Gebuehrenschnittstelle LAN - Connect\r\n"));

    ex.Send(WrapTpkt(QByteArray::fromHex("06D000001234"
                                         "00")));
    QTRY_VERIFY(Lines(log).contains("ClientSocket_LANRead: Connected."));

    // The exchange's poll is answered with A1001.
    ex.received[0].clear();
    ex.Send(Dt("$"));
    QTRY_COMPARE(ex.received.value(0), QByteArray::fromHex("0300000C02F080C1F1F0F0F1"));
    QVERIFY(Lines(log).contains("S:" + FromCp1252(QByteArray::fromHex("0300000C02F080C1F1F0F0F1"))));

    QByteArray r0 = Record(0, len), r1 = Record(1, len), r2 = Record(2, len);
    r0[500] = ';';
    r1.replace(10, 5, "\xC4rger");
    // One packet split over two writes, then two packets in one write.
    const QByteArray p0 = DtRecord(r0);
    ex.Send(p0.left(3));
    QTest::qWait(50);
    ex.Send(p0.mid(3, 600));
    QTest::qWait(50);
    ex.Send(p0.mid(603));
    ex.Send(DtRecord(r1) + DtRecord(r2));
    QTRY_COMPARE(sink.records, (QByteArrayList { r0, r1, r2 }));

    // A TPDU of unknown kind is logged, and the session goes on.
    ex.Send(WrapTpkt(QByteArray::fromHex("0250AA")));
    QTRY_VERIFY(Lines(log).contains("ClientSocket_LANRead: Fehler. X"));
    QVERIFY(lan.IsConnected());
}

void TestLanTransport::shortTpktReconnects()
{
    FakeExchange ex;
    QVERIFY(ex.Listen());
    RecordingSink sink;
    TLanTransport lan(Lan(ex.Port(), 1), NulFrame(10), &sink);
    lan.SetReconnectInterval(100);
    lan.Open();
    QTRY_VERIFY(ex.Last() && lan.IsConnected());
    // A length of 5 holds no TPDU: the connection starts afresh instead of spinning.
    ex.Send(QByteArray::fromHex("0300000502"));
    QTRY_COMPARE(ex.connections.size(), qsizetype(2));
    QTRY_VERIFY(lan.IsConnected());
    QVERIFY(LogFileText("Import_Error_").contains(" Gebuehrenschnittstelle LAN - Fehler (TPKT-Länge 5)"));
    ex.Send(DtRecord("0123456789"));
    QTRY_COMPARE(sink.records, QByteArrayList { "0123456789" });
}

void TestLanTransport::serverAbsentThenPresent()
{
    RecordingSink sink;
    {
        TLanTransport fresh(Lan(1, 0), StxFrame(10), &sink);
        QCOMPARE(fresh.ReconnectInterval(), TLanTransport::DefaultReconnectMs);
        QCOMPARE(TLanTransport::DefaultReconnectMs, 10000);
    }
    const quint16 port = UnusedPort();
    TLanTransport lan(Lan(port, 0, true), StxFrame(10), &sink);
    lan.SetReconnectInterval(300);
    QSignalSpy log(&lan, &TLanTransport::LogLine);
    lan.Open();
    const QString today = QDate::currentDate().toString("yyyyMMdd");
    QTRY_VERIFY(LogFileText("Import_Error_").contains(today + " Gebuehrenschnittstelle LAN - Fehler (10061)\r\n"));
    QVERIFY(lan.ReconnectPending());
    QVERIFY(Lines(log).contains("Fehler bei Socketverbindung! Errorcode war: 10061"));
    QVERIFY(Lines(log).contains("Socket-Connect nicht vollstaendig. Versuche neue Verbindung..."));

    FakeExchange ex;
    QVERIFY(ex.Listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(lan.IsConnected(), 60000);
    QVERIFY(!lan.ReconnectPending());
}

void TestLanTransport::closeMidRecordLosesNothing()
{
    FakeExchange ex;
    QVERIFY(ex.Listen());
    RecordingSink sink;
    TLanTransport lan(Lan(ex.Port(), 0), StxFrame(20), &sink);
    lan.SetReconnectInterval(100);
    lan.Open();
    QTRY_VERIFY(ex.Last() && lan.IsConnected());
    const QByteArray r0 = Record(0, 20), r1 = Record(1, 20), r2 = Record(2, 20);
    // The exchange goes away in the middle of r1 and sends it again whole on the next connection.
    ex.Send(Stx + r0 + Stx + r1.left(12));
    QTest::qWait(50);
    ex.Last()->disconnectFromHost();
    QTRY_COMPARE(ex.connections.size(), qsizetype(2));
    QTRY_VERIFY(lan.IsConnected());
    ex.Send(Stx + r1 + Stx + r2);
    QTRY_COMPARE(sink.records, (QByteArrayList { r0, r1, r2 }));
    QTest::qWait(100);
    QCOMPARE(sink.records.size(), 3);
}

void TestLanTransport::reopenLeavesConnectAlone()
{
    FakeExchange ex;
    QVERIFY(ex.Listen());
    RecordingSink sink;
    TLanTransport lan(Lan(ex.Port(), 0), StxFrame(10), &sink);
    lan.Open();
    // The queue timer's reopen while the connect is under way changes nothing.
    lan.ReopenIfClosed();
    lan.ReopenIfClosed();
    QTRY_VERIFY(lan.IsConnected());
    lan.ReopenIfClosed();
    QTest::qWait(100);
    QCOMPARE(ex.connections.size(), qsizetype(1));
    QVERIFY(lan.IsConnected());
}

// The journal refuses the exchange's last record; the queue tick offers it again without new bytes.
void TestLanTransport::refusedRecordOfferedAgainOnQueueTick()
{
    FakeExchange ex;
    QVERIFY(ex.Listen());
    RecordingSink sink;
    sink.refuse = true;
    TLanTransport lan(Lan(ex.Port(), 0), StxFrame(10), &sink);
    lan.Open();
    QTRY_VERIFY(ex.Last() && lan.IsConnected());
    const QByteArray r0 = Record(0, 10);
    ex.Send(Stx + r0);
    QTRY_COMPARE(sink.refused, 1);
    sink.refuse = false;
    QTest::qWait(50);
    QVERIFY(sink.records.isEmpty());
    lan.ReopenIfClosed();
    QCOMPARE(sink.records, QByteArrayList { r0 });
    QVERIFY(lan.LanBuffer().isEmpty());
    QCOMPARE(ex.connections.size(), qsizetype(1));
}

// Data units of noise far beyond the negotiated TPDU size are shown in the log by their
// beginning and their size, not whole; a record of ordinary size is shown whole and framed
// after them.
void TestLanTransport::isoNoiseIsShownInPart()
{
    FakeExchange ex;
    QVERIFY(ex.Listen());
    RecordingSink sink;
    TLanTransport lan(Lan(ex.Port(), 1, true), NulFrame(80), &sink);
    QSignalSpy log(&lan, &TLanTransport::LogLine);
    lan.Open();
    QTRY_VERIFY(ex.Count() == 1 && ex.received.value(0).size() >= 23);

    const QByteArray noise(60 * 1024, char(0xC1)); // EBCDIC "A", never a prefix
    QByteArray flood;
    for (int i = 0; i < 20; ++i)
        flood += WrapTpkt(BuildDataTpdu(noise));
    const QByteArray record = Record(7, 80);
    ex.Send(flood + DtRecord(record));
    QTRY_COMPARE(sink.records, QByteArrayList { record });

    const QStringList lines = Lines(log);
    const QString shown = QString(1024, u'A') + QStringLiteral(" … (61440 Bytes)");
    QCOMPARE(lines.count(shown), 20);
    for (const QString &l : lines)
        QVERIFY2(l.size() <= shown.size(), qPrintable(QString::number(l.size())));
    QVERIFY(lines.contains(QChar(u'\0') + FromCp1252(record)));
}

QTEST_GUILESS_MAIN(TestLanTransport)
#include "tst_lantransport.moc"
