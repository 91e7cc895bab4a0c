/*
 * Tests the serial importer over a pseudo-terminal pair, with TGebSerial on one end and a
 * QSerialPort acting as the exchange on the other. The table tests check the static helpers that
 * map port names to device paths and settings texts to a port configuration. The stream tests
 * write STX-framed records with noise, split reads and joined frames, then compare the sink's
 * records and the ACK bytes written back. All tests run in a temporary directory that initTestCase
 * makes current, so the Log folder and the daily error file that ErrorFileText reads are created
 * there.
 */
#include "PtyPair.h"
#include "RecordingSink.h"
#include "USerial.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
const QByteArray Stx("\x02");
const QByteArray Etx("\x03");
// The exchange side counts this byte; with ACKSend on, the test expects one per complete record
// and nothing else.
const char Ack = '\x06';

// The prefix is a single STX byte and gebSLen is the length expected behind it. With satzLength
// true and 21, a record is 20 text characters plus its ETX.
TFrameSettings StxSettings(int gebSLen, bool satzLength, bool ackSend)
{
    TFrameSettings s;
    s.Prefixes = { Stx };
    s.PrefixLen = 1;
    s.GebSLen = gebSLen;
    s.SatzLength = satzLength;
    s.ACKSend = ackSend;
    return s;
}

// Example: Record(3, 20) is "000003" followed by 14 'D's.
QByteArray Record(int n, int len)
{
    // Fixed-width record text: its number and filler, so that order and completeness show.
    return QByteArray::number(n).rightJustified(6, '0') + QByteArray(len - 6, char('A' + n % 26));
}

// This reads today's error log under the current directory and returns an empty string if the file
// is absent, so a contains() check simply fails.
QString ErrorFileText()
{
    QFile f("Log/Import_Error_" + QDate::currentDate().toString("yyyyMMdd") + ".LOG");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

// portConfig's first row expects this text to give 9600 baud, no parity, 8 data bits, 1 stop bit
// and no flow control.
const QString Settings9600 = "baud=9600 parity=N data=8 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off";
} // namespace

class TestSerial : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void portDevice_data();
    void portDevice();
    void portConfig_data();
    void portConfig();
    void refusedSettingsFailCreation();
    void recordsWithNoiseAndAcks();
    void ackTimeoutAndOperatorAck();
    void sustained38400LosesNothing();
    void unopenablePortIsRetried();

private:
    // This returns null if the exchange end cannot be opened, so every caller QVERIFYs the result.
    // The caller owns the port.
    std::unique_ptr<QSerialPort> OpenExchange(const PtyPair &pty);
    QTemporaryDir m_dir;
};

void TestSerial::initTestCase()
{
    // The temporary directory becomes the working directory, so that the importer's "Log/..."
    // files and ErrorFileText resolve inside it.
    QVERIFY(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    QDir().mkpath("Log");
}

std::unique_ptr<QSerialPort> TestSerial::OpenExchange(const PtyPair &pty)
{
    auto port = std::make_unique<QSerialPort>(pty.exchange);
    if (!port->open(QIODevice::ReadWrite))
        return {};
    return port;
}

void TestSerial::portDevice_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("device");
    // COMn maps to /dev/ttyS(n-1) regardless of case, so COM12 gives /dev/ttyS11. COM0, a name
    // without a number and other names give an empty path.
    QTest::newRow("COM1") << "COM1"
                          << "/dev/ttyS0";
    QTest::newRow("COM12") << "COM12"
                           << "/dev/ttyS11";
    QTest::newRow("lower case") << "com3"
                                << "/dev/ttyS2";
    QTest::newRow("device path as is") << "/dev/ttyUSB0"
                                       << "/dev/ttyUSB0";
    QTest::newRow("no number") << "COMx"
                               << "";
    QTest::newRow("COM0") << "COM0"
                          << "";
    QTest::newRow("other name") << "LPT1"
                                << "";
}

void TestSerial::portDevice()
{
    QFETCH(QString, name);
    QFETCH(QString, device);
    QCOMPARE(TSerial::PortDevice(name), device);
}

void TestSerial::portConfig_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("data");
    QTest::addColumn<int>("stop");
    QTest::addColumn<int>("flow");
    QTest::newRow("9600 N81") << Settings9600 << true << 9600 << int(QSerialPort::NoParity) << 8
                              << int(QSerialPort::OneStop) << int(QSerialPort::NoFlowControl);
    // Missing values fall back to 300 baud, even parity, 7 data bits, 1 stop bit.
    QTest::newRow("empty text") << "" << true << 300 << int(QSerialPort::EvenParity) << 7 << int(QSerialPort::OneStop)
                                << int(QSerialPort::NoFlowControl);
    QTest::newRow("38400 mark two stop") << "baud=38400 parity=M data=8 stop=2" << true << 38400
                                         << int(QSerialPort::MarkParity) << 8 << int(QSerialPort::TwoStop)
                                         << int(QSerialPort::NoFlowControl);
    QTest::newRow("space parity xon") << "baud=1200 parity=S data=5 xon=on" << true << 1200
                                      << int(QSerialPort::SpaceParity) << 5 << int(QSerialPort::OneStop)
                                      << int(QSerialPort::SoftwareControl);
    QTest::newRow("cts flow") << "baud=4800 parity=O data=6 octs=on" << true << 4800 << int(QSerialPort::OddParity) << 6
                              << int(QSerialPort::OneStop) << int(QSerialPort::HardwareControl);
    // A rate outside the list is used as written, not replaced by the default.
    QTest::newRow("57600 unlisted") << "baud=57600 parity=N data=8" << true << 57600 << int(QSerialPort::NoParity) << 8
                                    << int(QSerialPort::OneStop) << int(QSerialPort::NoFlowControl);
    // Linux has no 1.5 stop bits; DSR output flow control it lacks too, which only leaves the flow as it is.
    QTest::newRow("1,5 stop refused") << "baud=9600 stop=1,5" << false << 0 << 0 << 0 << 0 << 0;
    QTest::newRow("odsr not applied") << "baud=9600 parity=N data=8 odsr=on" << true << 9600
                                      << int(QSerialPort::NoParity) << 8 << int(QSerialPort::OneStop)
                                      << int(QSerialPort::NoFlowControl);
}

void TestSerial::portConfig()
{
    QFETCH(QString, settings);
    QFETCH(bool, ok);
    TPortConfig c;
    QString reason;
    QCOMPARE(TSerial::BuildPortConfig(settings, &c, &reason), ok);
    // A refused text must come with a reason, and an accepted one must leave the reason empty.
    QCOMPARE(reason.isEmpty(), ok);
    if (!ok)
        return;
    QTEST(int(c.BaudRate), "baud");
    QTEST(int(c.Parity), "parity");
    QTEST(int(c.DataBits), "data");
    QTEST(int(c.StopBits), "stop");
    QTEST(int(c.Flow), "flow");
}

void TestSerial::refusedSettingsFailCreation()
{
    TSerial bad;
    // The test expects error code 87 after settings are refused, and the port stays closed.
    QVERIFY(!bad.Create("COM1", "baud=9600 stop=1,5"));
    QCOMPARE(bad.ErrorCode(), 87);
    QVERIFY(!bad.IsOpen());
    TSerial badName;
    // A name that PortDevice maps to an empty path also makes Create fail.
    QVERIFY(!badName.Create("COMx", Settings9600));
    QVERIFY(!badName.IsOpen());
}

void TestSerial::recordsWithNoiseAndAcks()
{
    PtyPair pty(m_dir.path());
    QVERIFY(pty.Start());
    RecordingSink sink;
    TGebSerial serial(StxSettings(21, true, true), &sink);
    QVERIFY(serial.Create(pty.importer, Settings9600));
    QVERIFY(serial.IsOpen());
    auto exchange = OpenExchange(pty);
    QVERIFY(exchange);

    // Records of 20 characters plus ETX behind the STX.
    QByteArrayList sent;
    for (int i = 0; i < 6; ++i)
        sent << Record(i, 20);
    // The CR LF placed inside record 1 must arrive as two blanks, as the expected list below
    // shows.
    sent[1].replace(3, 2, "\r\n");
    QByteArray received;
    // The 150 ms pause after each write lets the importer read each piece on its own, which is
    // what makes the split and joined cases real. Any ACKs are collected afterwards.
    auto writeAndWait = [&](const QByteArray &bytes) {
        exchange->write(bytes);
        exchange->waitForBytesWritten(500);
        QTest::qWait(150);
        if (exchange->waitForReadyRead(50))
            received += exchange->readAll();
        received += exchange->readAll();
    };
    writeAndWait("\x00\x1bnoise\r\n" + Stx + sent[0].left(7)); // noise, then a record split...
    writeAndWait(sent[0].mid(7) + Etx); // ...completed in the next read
    writeAndWait(Stx + sent[1] + Etx + Stx + sent[2] + Etx); // two records joined, one with CR LF
    // The XON/XOFF bytes and "zz" lie outside any frame and must not show up in a record.
    writeAndWait(QByteArray("\x11\x13") + Stx + sent[3] + Etx + "zz" + Stx + sent[4].left(1));
    writeAndWait(sent[4].mid(1) + Etx + Stx + sent[5] + Etx);
    QTRY_COMPARE_WITH_TIMEOUT(sink.records.size(), 6, 60000);
    // The received buffer grows on every retry, so ACKs that arrive late are still counted.
    QTRY_COMPARE_WITH_TIMEOUT((received += exchange->readAll()).count(Ack), qsizetype(6), 60000);

    QByteArrayList expected;
    for (QByteArray r : sent)
        expected << r.replace('\r', ' ').replace('\n', ' ') + Etx;
    QCOMPARE(sink.records, expected);
    // Exactly six ACKs must come back, with no other bytes among them.
    QCOMPARE(received, QByteArray(6, Ack));
}

void TestSerial::ackTimeoutAndOperatorAck()
{
    PtyPair pty(m_dir.path());
    QVERIFY(pty.Start());
    RecordingSink sink;
    TFrameSettings s = StxSettings(10, true, true);
    s.ACKSendTimer = "1"; // 60 polls
    TGebSerial serial(s, &sink);
    // At 5 ms per poll, the 60 polls of the timeout take roughly 300 ms.
    serial.SetPollInterval(5);
    QSignalSpy log(&serial, &TSerial::LogLine);
    QVERIFY(serial.Create(pty.importer, Settings9600));
    auto exchange = OpenExchange(pty);
    QVERIFY(exchange);

    // No record at all: after 60 polls one ACK goes out by itself.
    QByteArray got;
    QTRY_VERIFY_WITH_TIMEOUT(!(got += exchange->readAll()).isEmpty(), 60000);
    QCOMPARE(got, QByteArray(1, Ack));
    QVERIFY(log.count() >= 1);
    QCOMPARE(log.last().at(0).toString(), QString("Timeout <ACK> gesendet"));

    // Ctrl+F in the log writes one more, between its two lines.
    log.clear();
    // This makes polling very slow, so that no timeout ACK can mix with the operator's ACK.
    serial.SetPollInterval(100000);
    QTest::qWait(20);
    // Any ACK still in flight is drained first, so the next read holds only the operator's byte.
    exchange->readAll();
    serial.OperatorSendAck();
    QVERIFY(exchange->waitForReadyRead(2000));
    QCOMPARE(exchange->readAll(), QByteArray(1, Ack));
    QCOMPARE(log.count(), 2);
    QCOMPARE(log.at(0).at(0).toString(), QString("STRG+F ; <ACK> soll gesendet werden"));
    QCOMPARE(log.at(1).at(0).toString(), QString("STRG+F gedrückt, <ACK> wurde gesendet"));
}

void TestSerial::sustained38400LosesNothing()
{
    PtyPair pty(m_dir.path());
    QVERIFY(pty.Start());
    RecordingSink sink;
    // With length 80 and no ETX or ACK, each record is the 80 bytes behind STX and nothing is
    // written back.
    TGebSerial serial(StxSettings(80, false, false), &sink);
    QVERIFY(serial.Create(pty.importer, "baud=38400 parity=N data=8 stop=1"));
    auto exchange = OpenExchange(pty);
    QVERIFY(exchange);

    // 3 seconds of line speed: 3840 characters a second, about 47 records of 81 characters.
    QByteArray stream;
    // 140 records of 81 bytes make 11340 bytes. At 38 bytes per tick that is 299 ticks of 10 ms,
    // close to the 3 seconds the comment above names.
    const int count = 140;
    QByteArrayList expected;
    for (int i = 0; i < count; ++i) {
        expected << Record(i, 80);
        stream += Stx + expected.last();
    }
    qsizetype pos = 0;
    QTimer pace;
    QObject::connect(&pace, &QTimer::timeout, [&] {
        // The last chunk may be shorter than 38 bytes, and pos advances by its real size.
        const QByteArray chunk = stream.mid(pos, 38); // 38400 baud is 38 characters per 10 ms
        pos += chunk.size();
        exchange->write(chunk);
        // The timer stops once the whole stream is written, and the next wait relies on pos
        // reaching the stream's size.
        if (pos >= stream.size())
            pace.stop();
    });
    pace.start(10);
    QTRY_VERIFY_WITH_TIMEOUT(pos >= stream.size(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(sink.records.size(), qsizetype(count), 60000);
    QCOMPARE(sink.records, expected);
    // Once the last record is complete, no partial bytes may remain in the importer's buffer.
    QVERIFY(serial.PendingBytes().isEmpty());
}

void TestSerial::unopenablePortIsRetried()
{
    // The test expects a default retry interval of 10000 ms.
    QCOMPARE(TSerial().RetryInterval(), 10000);

    // A fresh directory is used so that the importer's device path does not exist until
    // pty.Start().
    QTemporaryDir dir;
    PtyPair pty(dir.path());
    RecordingSink sink;
    TGebSerial serial(StxSettings(4, false, false), &sink);
    serial.SetRetryInterval(200);
    QSignalSpy opened(&serial, &TSerial::PortOpened);
    // The device is not there yet: creation goes on and the failure is logged.
    QVERIFY(serial.Create(pty.importer, Settings9600));
    QVERIFY(!serial.IsOpen());
    // The test expects error code 2 for the missing device, and the same number appears in the
    // error log line.
    QCOMPARE(serial.ErrorCode(), 2);
    QVERIFY(ErrorFileText().contains(
        " Gebuehrenschnittstelle COM - " + pty.importer + " konnte nicht geoeffnet werden. COM-Windows Fehler: 2\r\n"));

    QVERIFY(pty.Start());
    QTRY_VERIFY_WITH_TIMEOUT(serial.IsOpen(), 60000);
    // PortOpened fires exactly once, when a retry finally opens the port.
    QCOMPARE(opened.count(), 1);
    auto exchange = OpenExchange(pty);
    QVERIFY(exchange);
    // With a frame length of 4, the four bytes behind STX make one complete record.
    exchange->write(Stx + "abcd");
    QTRY_COMPARE_WITH_TIMEOUT(sink.records, QByteArrayList { "abcd" }, 60000);
}

QTEST_GUILESS_MAIN(TestSerial)
#include "tst_serial.moc"
