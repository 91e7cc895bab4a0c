// quorPBXImp as TCP client of the exchange's charge-data port: the test process is the exchange,
// raw and as ISO transport on TCP.

#include "FakeExchange.h"
#include "WaitFor.h"
#include "TransportSite.h"
#include "UISO_OSI.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>

using namespace TransportFixtures;

namespace {
const QByteArray Stx("\x02");
const QByteArray Etx("\x03");

quint16 UnusedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

void Stop(QProcess &p)
{
    SignalProcess(p, SIGTERM);
    p.waitForFinished(10000);
}

// A record as an ISO exchange sends it: STX and the text in EBCDIC in one data unit.
QByteArray IsoRecord(const QByteArray &body)
{
    return WrapTpkt(BuildDataTpdu(Stx + Latin1ToEbcdic(body)));
}

const QMap<QString, QString> FastReconnect{{QStringLiteral("QUORPBX_LAN_RECONNECT_MS"), QStringLiteral("500")}};

// Module 3 of site on the ISO link to exch, with its access and TSAPs; debug shows in the
// window what arrives.
void ConfigureIso(TransportSite &site, const FakeExchange &exch, bool debug = false)
{
    site.Configure(3, [&](TGebSatzDefault &s) {
        s.LANPort = exch.server.serverPort();
        s.LANTyp = 1;
        s.LANZugang = QStringLiteral("ABC");
        s.LANPasswort = QStringLiteral("XY");
        s.Prefix = QStringLiteral("<0>"); // STX arrives from EBCDIC as character 0
        s.Debug = debug;
    });
}

// Starts the importer of site as a service on its line, trying again soon when it drops.
bool StartService(TransportSite &site, QProcess &p)
{
    site.PrepareTransport(p, site.Arguments(), FastReconnect);
    p.start();
    return p.waitForStarted();
}

// The importer's ISO connect request (23 bytes) has arrived as the exchange's first connection.
bool ConnectRequestArrives(const FakeExchange &exch)
{
    return WaitFor([&] { return exch.Count() == 1 && exch.received[0].size() >= 23; }, 15000);
}
} // namespace

class TestImporterLan : public QObject
{
    Q_OBJECT

private slots:
    void rawExchangeLateAndDroppingMidRecord();
    void isoTransport();
    void stopWhileABurstIsStored();
    void isoFloodKeepsTheNextRecordPrompt();
};

// An ISO exchange floods the line with data units of noise (no record prefix, 60 KB each, 21 MB
// in all): the importer takes them in at the pace they come, and the record sent after the
// flood is stored within a few seconds.
void TestImporterLan::isoFloodKeepsTheNextRecordPrompt()
{
    TransportSite site;
    FakeExchange exch;
    QVERIFY(exch.Listen(0));
    ConfigureIso(site, exch, true);
    QProcess p;
    QVERIFY(StartService(site, p));
    QVERIFY2(ConnectRequestArrives(exch), qPrintable(site.DailyLog()));
    exch.Send(WrapTpkt(QByteArray::fromHex("06d00001123400"))); // connection confirm
    exch.Send(IsoRecord(Body(1)));
    QVERIFY(WaitFor([&] { return site.StoredSequence().size() == 1; }, 60000));

    // Binary noise: any EBCDIC byte that does not turn into the prefix (character 0).
    QByteArray noise(60 * 1024, Qt::Uninitialized);
    quint32 x = 12345;
    for (char &c : noise) {
        x = x * 1103515245u + 12345u;
        const quint8 b = quint8(x >> 16);
        c = char(b >= 0x40 ? b : b % 2 ? 0x0D : 0x25);
    }
    const QByteArray unit = WrapTpkt(BuildDataTpdu(noise));
    const int units = 350;
    QTcpSocket *line = exch.Last();
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < units; ++i)
        line->write(unit);
    // What the exchange has written is in the importer's hands or in the system's buffers.
    QVERIFY2(WaitFor([&] { return line->bytesToWrite() == 0; }, 120000), qPrintable(site.DailyLog()));
    const double floodSeconds = t.elapsed() / 1000.0;
    t.restart();
    exch.Send(IsoRecord(Body(2)));
    // Stored within a fraction of a second on an idle machine; the bound leaves room for a busy one.
    const bool stored = WaitFor([&] { return site.StoredSequence().size() == 2; }, 10000);
    const double mb = double(unit.size()) * units / (1024 * 1024);
    const double latency = t.elapsed() / 1000.0;
    qInfo("Flut %.1f MB: geschrieben in %.1f s, nächster Satz nach weiteren %.1f s, zusammen %.1f MB/s", mb,
        floodSeconds, latency, mb / (floodSeconds + latency));
    if (!stored) {
        p.kill();
        p.waitForFinished(5000);
    }
    QVERIFY2(stored, qPrintable(site.DailyLog()));
    QCOMPARE(site.StoredSequence(), (QList<int> { 1, 2 }));
    QVERIFY(p.state() == QProcess::Running);
    Stop(p);
    QCOMPARE(p.exitCode(), 0);
}

// The exchange sends a burst; while the importer stores it, the exchange sends more (its sends
// return) and the importer is told to stop. What was received before the end is in the journal:
// the next run stores every record, none twice.
void TestImporterLan::stopWhileABurstIsStored()
{
    TransportSite site;
    FakeExchange exch;
    QVERIFY(exch.Listen());
    site.Configure(3, [&](TGebSatzDefault &s) {
        s.LANPort = exch.server.serverPort();
        s.LANTyp = 0;
    });
    QProcess p;
    QVERIFY(StartService(site, p));
    QVERIFY(WaitFor([&] { return exch.Count() == 1; }, 15000));
    const int burst = 6000, more = 1500;
    QByteArray bytes;
    for (int i = 1; i <= burst; ++i)
        bytes += Stx + Body(i) + Etx;
    exch.Send(bytes);
    QVERIFY2(WaitFor([&] { return site.Count("SELECT COUNT(*) FROM CALLS") > 0; }, 20000), qPrintable(site.DailyLog()));
    QVERIFY2(site.Count("SELECT COUNT(*) FROM CALLS") < burst / 2, "the burst was stored before the test could stop it");
    bytes.clear();
    for (int i = burst + 1; i <= burst + more; ++i)
        bytes += Stx + Body(i) + Etx;
    exch.Send(bytes);
    QTest::qWait(100);
    Stop(p);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);

    QProcess again;
    site.PrepareTransport(again, site.Arguments({ QStringLiteral("--once") }));
    exch.server.close();
    again.start();
    QVERIFY(again.waitForFinished(60000));
    QList<int> stored = site.StoredSequence();
    std::sort(stored.begin(), stored.end());
    QList<int> expected;
    for (int i = 1; i <= burst + more; ++i)
        expected << i;
    QCOMPARE(stored.size(), expected.size());
    QCOMPARE(stored, expected);
}

// The exchange is not there when the importer starts; once it listens, the importer connects
// within the reconnect interval. Records split over packets and several in one packet are all
// billed; when the exchange drops the line in the middle of a record and sends it again whole
// after the reconnect, it is billed once. Nothing is ever written back on a raw line.
void TestImporterLan::rawExchangeLateAndDroppingMidRecord()
{
    TransportSite site;
    const quint16 port = UnusedPort();
    site.Configure(3, [&](TGebSatzDefault &s) {
        s.LANPort = port;
        s.LANTyp = 0;
        s.ACKSend = true; // the framing's ACKs are never written on the LAN
    });
    QProcess p;
    QVERIFY(StartService(site, p));
    // refused while the exchange is away
    QVERIFY2(WaitFor([&] { return site.LogFile(QStringLiteral("Import_Error_")).contains("(10061)"); }, 15000),
             qPrintable(site.DailyLog()));

    FakeExchange exch;
    QVERIFY(exch.Listen(port));
    QElapsedTimer t;
    t.start();
    QVERIFY(WaitFor([&] { return exch.Count() == 1; }, 60000));
    QVERIFY2(t.elapsed() < 1500, qPrintable(QString::number(t.elapsed())));

    exch.SendPieces(Stx + Body(1) + Etx, {1, 40, 80});
    exch.Send(Stx + Body(2) + Etx + "\r\n" + Stx + Body(3) + Etx);
    exch.Send(Stx + Body(4) + Etx + Stx + Body(5).left(30));
    QVERIFY(WaitFor([&] { return site.StoredSequence().size() >= 4; }, 60000));
    exch.connections.last()->disconnectFromHost();

    QVERIFY(WaitFor([&] { return exch.Count() == 2; }, 60000));
    exch.Send(Stx + Body(5) + Etx + Stx + Body(6) + Etx);
    QVERIFY(WaitFor([&] { return site.StoredSequence().size() >= 6; }, 60000));
    QTest::qWait(300);
    QCOMPARE(site.StoredSequence(), (QList<int>{1, 2, 3, 4, 5, 6}));
    QCOMPARE(exch.received, (QByteArrayList{QByteArray(), QByteArray()}));
    Stop(p);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

// ISO transport: the connect request with the TSAPs, the answer to the "$" poll, EBCDIC records
// in data units (split across reads, two in one read, one record over two data units).
void TestImporterLan::isoTransport()
{
    TransportSite site;
    FakeExchange exch;
    QVERIFY(exch.Listen(0));
    ConfigureIso(site, exch);
    QProcess p;
    QVERIFY(StartService(site, p));
    QVERIFY2(ConnectRequestArrives(exch), qPrintable(site.DailyLog()));
    QCOMPARE(exch.received[0], QByteArray::fromHex("0300001712e00000000100c0010ac2025859c103414243"));

    exch.Send(WrapTpkt(QByteArray::fromHex("06d00001123400"))); // connection confirm
    exch.Send(WrapTpkt(BuildDataTpdu(Latin1ToEbcdic("$"))));
    QVERIFY(WaitFor([&] { return exch.received[0].size() >= 23 + 12; }, 60000));
    QCOMPARE(exch.received[0].mid(23), QByteArray::fromHex("0300000c02f080c1f1f0f0f1"));

    const QByteArray first = IsoRecord(Body(1, "301", "0301234567", 7, "M\xfcller"));
    exch.SendPieces(first, {2, 30});
    exch.Send(IsoRecord(Body(2)) + IsoRecord(Body(3)));
    exch.Send(WrapTpkt(BuildDataTpdu(Stx + Latin1ToEbcdic(Body(4).left(40))))
              + WrapTpkt(BuildDataTpdu(Latin1ToEbcdic(Body(4).mid(40)))));
    QVERIFY(WaitFor([&] { return site.StoredSequence().size() >= 4; }, 60000));
    QTest::qWait(300);
    QCOMPARE(site.StoredSequence(), (QList<int>{1, 2, 3, 4}));
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE VNST = '301' AND ZIELNR = '0301234***' AND PULSE = 7 "
                        "AND DAUER = 125 AND BUENDEL = '07' AND TRIM(ZUSATZ1) = '000001' AND TRIM(ZUSATZ2) = ? "
                        "AND TIMEANFANG = ?",
                        {QString::fromLatin1("M\xfcller"), QDateTime(QDate(2024, 3, 5), QTime(17, 45, 10))}),
             1);
    Stop(p);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestImporterLan)
#include "tst_importerlan.moc"
