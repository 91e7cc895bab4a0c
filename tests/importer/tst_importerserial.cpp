// quorPBXImp on a serial line: a pseudo-terminal pair made by socat stands for the cable, the
// test writes at the exchange's end what an exchange prints and reads back its ACKs.

#include "PtyPair.h"
#include "WaitFor.h"
#include "TransportSite.h"
#include "UImporterService.h"
#include "USerial.h"
#include "UquorPBXImp.h"

#include <QPlainTextEdit>
#include <QSerialPort>
#include <QtTest>

#include <csignal>

using namespace TransportFixtures;

namespace {
const QByteArray Stx("\x02");
const QByteArray Etx("\x03");
const char Ack = '\x06';

// Whether the process holds the device open (it has opened its end of the line).
bool HoldsOpen(qint64 pid, const QString &link)
{
    const QString target = QFileInfo(link).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo &fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target)
            return true;
    return false;
}

void Stop(QProcess &p)
{
    SignalProcess(p, SIGTERM);
    p.waitForFinished(10000);
}

const QString Cfg38400 =
    QStringLiteral("baud=38400 parity=N data=8 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off ack=on");
} // namespace

class TestImporterSerial : public QObject
{
    Q_OBJECT

private slots:
    void recordsNoiseAcksAndTimeout();
    void sustained38400PortAppearingLate();
    void startRefused_data();
    void startRefused();
    void ctrlFSendsAck();
    void dsrFlowIsNotedAndRunsOn();
};

// Records split and joined, with noise and control bytes between them, each ending in ETX:
// every ETX is acknowledged once the record is in the journal, the ACK time-out fires, and every
// record is billed once.
void TestImporterSerial::recordsNoiseAcksAndTimeout()
{
    TransportSite site;
    PtyPair pty(site.work.path());
    QVERIFY(pty.Start());
    site.Configure(0, [&](TGebSatzDefault &s) {
        s.COMName = pty.importer;
        s.ACKSend = true;
        s.ACKSendTimer = QStringLiteral("2"); // 120 polls: 12 s
    });
    QProcess p;
    site.PrepareTransport(p, site.Arguments());
    p.start();
    QVERIFY(p.waitForStarted());
    QVERIFY2(WaitFor([&] { return HoldsOpen(p.processId(), pty.importer); }, 15000), qPrintable(site.DailyLog()));

    QSerialPort exch(pty.exchange);
    QVERIFY(exch.open(QIODevice::ReadWrite));
    QByteArray acks;
    QList<qint64> ackTimes;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&exch, &QSerialPort::readyRead, [&] {
        const QByteArray got = exch.readAll();
        for (char c : got) {
            acks += c;
            ackTimes << clock.elapsed();
        }
    });
    auto send = [&](const QByteArray &bytes) {
        exch.write(bytes);
        exch.waitForBytesWritten(1000);
    };
    auto awaitAcks = [&](int n) { return WaitFor([&] { return acks.size() >= n; }, 60000); };

    // noise with control bytes, then a whole record
    send(QByteArray("xx\x07\x1b[0m\x00\x10", 10) + Stx + Body(1) + Etx);
    QVERIFY(awaitAcks(1));
    // what is acknowledged is in the journal already (CR LF as blanks)
    QVERIFY(site.Journal().contains(QByteArray(Body(1)).replace('\r', ' ').replace('\n', ' ')));
    // a record split over three writes, the cut right behind the prefix and inside CR LF
    send(Stx);
    QTest::qWait(250);
    send(Body(2).left(79));
    QTest::qWait(250);
    send(Body(2).mid(79) + Etx);
    QVERIFY(awaitAcks(2));
    // two records in one write, noise between them
    send(Stx + Body(3) + Etx + QByteArray("\r\n\x7f?") + Stx + Body(4) + Etx);
    QVERIFY(awaitAcks(4));
    // a record whose ETX comes alone much later
    send(Stx + Body(5));
    QTest::qWait(400);
    QCOMPARE(acks.size(), 4);
    send(Etx);
    QVERIFY(awaitAcks(5));
    QCOMPARE(acks, QByteArray(5, Ack));

    // The time-out counts polls since the port opened (acknowledged ETXs behind a record do not
    // restart it): one ACK 12 seconds after the start, whatever arrived meanwhile.
    QVERIFY(WaitFor([&] { return acks.size() >= 6; }, 16000));
    QVERIFY2(ackTimes[5] >= 10000 && ackTimes[5] <= 14500, qPrintable(QString::number(ackTimes[5])));
    QCOMPARE(acks.at(5), Ack);

    QVERIFY(WaitFor([&] { return site.StoredSequence().size() >= 5; }, 60000));
    QTest::qWait(300);
    QCOMPARE(site.StoredSequence(), (QList<int>{1, 2, 3, 4, 5}));
    // billed like a record from a file: the new extension's tariff masks the dialled number
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE VNST = '201' AND ZIELNR = '04***' AND PULSE = 3 "
                        "AND DAUER = 125 AND TRIM(ZUSATZ2) = 'Meier'"),
             5);
    Stop(p);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
    QVERIFY(site.LogFile(QStringLiteral("Import_Error_")).isEmpty());
}

// The importer starts before the line is there (a port that cannot be opened is retried), then
// takes a stream of 300 records at the pace of 38400 baud without losing one.
void TestImporterSerial::sustained38400PortAppearingLate()
{
    TransportSite site;
    PtyPair pty(site.work.path());
    site.Configure(0, [&](TGebSatzDefault &s) {
        s.COMName = pty.importer;
        s.COMCfg = Cfg38400;
    });
    QProcess p;
    site.PrepareTransport(p, site.Arguments(), {{QStringLiteral("QUORPBX_COM_RETRY_MS"), QStringLiteral("300")}});
    p.start();
    QVERIFY(p.waitForStarted());
    QVERIFY(WaitFor([&] { return site.LogFile(QStringLiteral("Import_Error_")).contains("konnte nicht geoeffnet"); },
                    15000));
    QVERIFY(pty.Start());
    QVERIFY2(WaitFor([&] { return HoldsOpen(p.processId(), pty.importer); }, 60000), "the port was not retried");

    QSerialPort exch(pty.exchange);
    QVERIFY(exch.open(QIODevice::ReadWrite));
    QVERIFY(exch.setBaudRate(38400));
    QByteArray stream;
    const int n = 300;
    for (int i = 1; i <= n; ++i)
        stream += Stx + Body(i, QByteArray::number(200 + i % 50)) + Etx;
    // 3840 bytes a second, in the pieces a UART's FIFO hands over
    for (int at = 0; at < stream.size(); at += 384) {
        exch.write(stream.mid(at, 384));
        exch.waitForBytesWritten(1000);
        QTest::qWait(100);
    }
    QVERIFY(WaitFor([&] { return site.Count("SELECT COUNT(*) FROM CALLS") >= n; }, 20000));
    QList<int> expected;
    for (int i = 1; i <= n; ++i)
        expected << i;
    QCOMPARE(site.StoredSequence(), expected);
    Stop(p);
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

void TestImporterSerial::startRefused_data()
{
    QTest::addColumn<QString>("comName");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("message");
    QTest::newRow("port name") << "COMx"
                               << "<STX>"
                               << "COMx konnte nicht geoeffnet werden. COM-Windows Fehler: 123";
    QTest::newRow("port settings") << "COM3"
                                   << "<STX>"
                                   << "COM3 konnte nicht geoeffnet werden. COM-Windows Fehler: 87";
    QTest::newRow("no prefix") << "COM3"
                               << ""
                               << "eingeschaltet sein";
}

// Settings with which the port cannot be set up, or the line could only lose or double records,
// end the importer with a message before anything is received.
void TestImporterSerial::startRefused()
{
    QFETCH(QString, comName);
    QFETCH(QString, prefix);
    QFETCH(QString, message);
    TransportSite site;
    site.Configure(0, [&](TGebSatzDefault &s) {
        s.COMName = comName;
        s.Prefix = prefix;
        if (QTest::currentDataTag() == QByteArray("port settings"))
            s.COMCfg = QStringLiteral("baud=9600 parity=N data=8 stop=1,5");
    });
    QProcess p;
    QByteArray err;
    site.PrepareTransport(p, site.Arguments());
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start();
    QVERIFY(p.waitForFinished(20000));
    err = p.readAllStandardError();
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(QString::fromLocal8Bit(err).contains(message), err.constData());
    QVERIFY2(site.DailyLog().contains(message), qPrintable(site.DailyLog()));
}

// Ctrl+F in the log of the window writes one ACK to the exchange, with the log lines around it.
void TestImporterSerial::ctrlFSendsAck()
{
    TransportSite site;
    PtyPair pty(site.work.path());
    QVERIFY(pty.Start());
    site.Configure(0, [&](TGebSatzDefault &s) {
        s.COMName = pty.importer;
        s.ACKSend = true;
    });
    const QString before = QDir::currentPath();
    QDir::setCurrent(site.work.path());
    {
        TImporterService service(QStringList{QStringLiteral("quorPBXImp")} + site.Arguments());
        TForm_Import_quorPBX form(service);
        QVERIFY(service.StartUp());
        QVERIFY(service.SerialPort() && service.SerialPort()->IsOpen());
        QVERIFY(form.aMemo->toPlainText().contains(QStringLiteral("COM-Verbindung wird hergestellt.")));
        QSerialPort exch(pty.exchange);
        QVERIFY(exch.open(QIODevice::ReadWrite));
        QTest::keyClick(form.aMemo, Qt::Key_F, Qt::ControlModifier);
        QByteArray got;
        QVERIFY(WaitFor([&] { got += exch.readAll(); return !got.isEmpty(); }, 60000));
        QCOMPARE(got, QByteArray(1, Ack));
        const QString log = form.aMemo->toPlainText();
        // (the log names every byte above 126, so the umlaut shows as <252>)
        QVERIFY2(log.endsWith(QStringLiteral("STRG+F ; <ACK> soll gesendet werden\nSTRG+F gedr<252>ckt, <ACK> wurde gesendet")),
                 qPrintable(log));
        // F alone, or with another modifier, sends nothing
        QTest::keyClick(form.aMemo, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(form.aMemo, Qt::Key_F);
        QTest::qWait(300);
        QCOMPARE(exch.readAll(), QByteArray());
        service.Close();
    }
    QDir::setCurrent(before);
}

// Linux has no DSR output flow control (odsr) nor DSR sensitivity (idsr): the importer says so in its log and
// opens the port without them instead of refusing to start.
void TestImporterSerial::dsrFlowIsNotedAndRunsOn()
{
    TransportSite site;
    PtyPair pty(site.work.path());
    QVERIFY(pty.Start());
    site.Configure(0, [&](TGebSatzDefault &s) {
        s.COMName = pty.importer;
        s.COMCfg = QStringLiteral("baud=9600 parity=N data=8 stop=1 xon=off odsr=on octs=off dtr=off rts=off idsr=on");
    });
    const QString before = QDir::currentPath();
    QDir::setCurrent(site.work.path());
    // The importer in this process keeps its journal where the site looks for it.
    qputenv("QUORPBX_JOURNAL_DIR", QFile::encodeName(site.JournalDir()));
    {
        TImporterService service(QStringList { QStringLiteral("quorPBXImp") } + site.Arguments());
        TForm_Import_quorPBX form(service);
        QVERIFY(service.StartUp());
        QVERIFY(service.SerialPort() && service.SerialPort()->IsOpen());
        QVERIFY(WaitFor([&] { return form.aMemo->toPlainText().contains(QStringLiteral("(odsr)")); }, 60000));
        const QString log = form.aMemo->toPlainText();
        QVERIFY2(log.contains(QStringLiteral("DSR-Flusskontrolle (odsr) wird nicht unterst")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("(idsr)")), qPrintable(log));
        // and it receives
        QSerialPort exch(pty.exchange);
        QVERIFY(exch.open(QIODevice::ReadWrite));
        exch.write(Stx + Body(1) + Etx);
        exch.waitForBytesWritten(1000);
        QVERIFY(WaitFor(
            [&] { return site.Journal().contains(QByteArray(Body(1)).replace('\r', ' ').replace('\n', ' ')); }, 5000));
        service.Close();
    }
    qunsetenv("QUORPBX_JOURNAL_DIR");
    QDir::setCurrent(before);
}

QTEST_MAIN(TestImporterSerial)
#include "tst_importerserial.moc"
