#include "USerial.h"

#include "UCfg.h"
#include "UGebuehr.h"
#include "URecordSink.h"
#include "UTransportLog.h"

#include <QDate>
#include <QStringList>
#include <QTimer>

#include <limits>

namespace {
constexpr char Etx = '\x03';
constexpr char Ack = '\x06';

QString ErrorFileLine(const QString &text)
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char(' ') + text;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Framing

int AckLimitPolls(const QString &ackSendTimer)
{
    bool ok = false;
    const qint64 n = ackSendTimer.toLongLong(&ok);
    // A negative count would make every poll a time-out; it is taken as unset like 0.
    if (!ok || n <= 0)
        return 3600;
    return int(qMin<qint64>(n * 60, std::numeric_limits<int>::max()));
}

QString ValidateTransportSettings(const TFrameSettings &s, int schnittstelle)
{
    if (schnittstelle != 0 && schnittstelle != 3)
        return {};
    if (s.Trennung)
        return QStringLiteral("Datensätze mit Trennzeichen können nur aus Importdateien gelesen werden; "
                              "über die serielle oder LAN-Schnittstelle würde jeder Datensatz verworfen.");
    if (s.PrefixLen <= 0 && !s.SatzLength)
        return QStringLiteral("Ohne Präfix muss \"Kein eindeutiges Präfix\" eingeschaltet sein; "
                              "sonst würde jeder Datensatz mehrfach erfasst.");
    if (s.BodyLen() <= 0)
        return QStringLiteral("Die Satzlänge ist zu klein; jeder Datensatz wäre leer.");
    return {};
}

TFrameSettings FrameSettingsFrom(const TGebSatzDefault &g)
{
    TFrameSettings s;
    s.PrefixLen = qMax(0, g.PrefixLen);
    const QStringList fields = g.Prefix.split(QLatin1Char(';'));
    for (int i = 0; i < g.PrefixCount; ++i)
        s.Prefixes << ToCp1252(TGebSatzDefault::ControlNameToChar(fields.value(i)));
    s.GebSLen = g.GebSLen;
    s.SatzPrefix = g.SatzPrefix;
    s.SatzLength = g.SatzLength;
    s.ACKSend = g.ACKSend;
    s.ACKSendTimer = g.ACKSendTimer;
    s.Debug = g.Debug;
    s.Trennung = g.Trennung;
    return s;
}

TRecordFramer::TRecordFramer(const TFrameSettings &settings, TRecordSink *sink)
    : m_s(settings)
    , m_sink(sink)
{
    if (m_s.PrefixLen < 0)
        m_s.PrefixLen = 0;
}

void TRecordFramer::Log(const QString &text) const
{
    if (m_log)
        m_log(text);
}

bool TRecordFramer::WriteAck() const
{
    return m_ackWriter ? m_ackWriter() : false;
}

bool TRecordFramer::HeadMatches(const QByteArray &buffer) const
{
    const int p = m_s.PrefixLen;
    if (buffer.size() < p)
        return false;
    const QByteArrayView head(buffer.constData(), p);
    for (const QByteArray &prefix : m_s.Prefixes)
        if (QByteArrayView(prefix.constData(), qMin<qsizetype>(p, prefix.size())) == head)
            return true;
    return false;
}

bool TRecordFramer::IsPrefixStart(const QByteArray &rest) const
{
    if (rest.size() >= m_s.PrefixLen)
        return false;
    for (const QByteArray &prefix : m_s.Prefixes)
        if (prefix.left(m_s.PrefixLen).startsWith(rest))
            return true;
    return false;
}

bool TRecordFramer::Frame(QByteArray &buffer, int maxRecords)
{
    m_holding = false;
    m_more = false;
    const int p = m_s.PrefixLen;
    const int b = m_s.BodyLen();
    // Such settings would frame the same characters again and again; they are refused at start.
    if ((p == 0 && !m_s.SatzLength) || p + b <= 0) {
        buffer.clear();
        return false;
    }
    // The buffer is walked by offset and cut once at the end, and each record's line ends are
    // turned into blanks in the record alone: a burst costs the same per record however long it is.
    // The records of one pass go to the sink together; only once it has them are they removed
    // from the buffer and acknowledged.
    const bool onePrefix = m_s.Prefixes.size() == 1;
    QList<QByteArray> records;
    QList<qsizetype> ends; // where each record ends in the buffer
    QList<bool> acks; // whether it is acknowledged
    bool ackSent = false;
    qsizetype pos = 0; // everything before pos is framed or dropped
    qsizetype kept = 0; // what the sink has: the buffer is cut up to here
    qsizetype etxAt = -1; // the first ETX at or after pos, once looked for
    // Hands the records framed so far to the sink; end: where the last of them ends, or later.
    auto flush = [&](qsizetype end) {
        const int n = records.isEmpty() ? 0 : m_sink ? m_sink->AppendRecords(records) : 0;
        for (int i = 0; i < n; ++i) {
            if (!acks.at(i))
                continue;
            WriteAck();
            ackSent = true;
            if (m_s.Debug)
                Log(QStringLiteral("<ETX> gefunden, <ACK> gesendet"));
        }
        if (n < records.size()) {
            m_holding = true;
            if (n > 0)
                kept = ends.at(n - 1);
            return false;
        }
        records.clear();
        ends.clear();
        acks.clear();
        kept = end;
        return true;
    };
    while (pos < buffer.size()) {
        const QByteArray rest = QByteArray::fromRawData(buffer.constData() + pos, buffer.size() - pos);
        bool framed = false;
        if (HeadMatches(rest) && rest.size() >= p + b) {
            QByteArray record = m_s.SatzPrefix ? rest.left(p + b) : rest.mid(p, b);
            record.replace('\r', ' ').replace('\n', ' ');
            if (m_s.Debug) {
                Log(FromCp1252(record));
                AppendLogBytes(DatedLogName(m_callPrefix), rest);
            }
            records.append(record);
            framed = true;
            bool ack = false;
            if (m_s.SatzLength) {
                if (m_s.ACKSend) {
                    if (etxAt < pos)
                        etxAt = buffer.indexOf(Etx, pos);
                    if (etxAt >= pos)
                        ack = true;
                    else
                        etxAt = buffer.size(); // none in the rest of this pass
                }
                pos += p + b;
            } else {
                pos += p;
            }
            ends.append(pos);
            acks.append(ack);
        }
        // Resynchronise: drop characters until the buffer begins with a prefix.
        const qsizetype before = pos;
        while (pos < buffer.size()) {
            const QByteArray tail = QByteArray::fromRawData(buffer.constData() + pos, buffer.size() - pos);
            if (HeadMatches(tail))
                break;
            // A prefix of several characters split across reads waits for its rest.
            if (IsPrefixStart(tail))
                break;
            if (onePrefix && m_s.ACKSend && tail.at(0) == Etx) {
                // The records before it are kept and acknowledged first, in the order they came.
                if (!flush(before))
                    break;
                WriteAck();
                Log(QStringLiteral("<ETX> gefunden, <ACK> gesendet"));
            }
            ++pos;
        }
        if (m_holding || (!framed && pos == before))
            break;
        if (records.size() >= maxRecords) {
            m_more = pos < buffer.size();
            break;
        }
    }
    if (!m_holding)
        flush(pos);
    buffer.remove(0, m_holding ? kept : pos);
    return ackSent;
}

// ---------------------------------------------------------------------------------------------
// Port

TSerialSettings TSerial::ParseSettings(const QString &settings)
{
    return ParseSerialSettings(settings);
}

bool TSerial::BuildPortConfig(const QString &settings, TPortConfig *config, QString *reason)
{
    const TSerialSettings s = ParseSettings(settings);
    auto refuse = [reason](const QString &why) {
        if (reason)
            *reason = why;
        return false;
    };
    static const qint32 bauds[] = { 110, 150, 300, 600, 1200, 2400, 4800, 9600, 19200, 38400 };
    static const QSerialPort::Parity parities[] = { QSerialPort::NoParity, QSerialPort::EvenParity,
        QSerialPort::OddParity, QSerialPort::MarkParity, QSerialPort::SpaceParity };
    if (s[0] < 0 || s[0] > 9 || s[1] < 0 || s[1] > 4 || s[2] < 0 || s[2] > 3)
        return refuse(QStringLiteral("Ungültige Baudrate, Parität oder Datenbits."));
    if (s[3] == 1)
        return refuse(QStringLiteral("1,5 Stoppbits werden nicht unterstützt."));
    if (s[4] == 1 && s[6] == 1)
        return refuse(QStringLiteral("XON/XOFF und CTS-Flusskontrolle zugleich werden nicht unterstützt."));
    TPortConfig c;
    c.BaudRate = bauds[s[0]];
    // The exchange line may run at a rate outside the configurator's list (57600, 115200);
    // the port takes any rate, so an unlisted number must not fall back to 300 baud.
    bool numeric = false;
    const int typed = GetKeyValue(settings, QStringLiteral("baud")).trimmed().toInt(&numeric);
    if (numeric && typed > 0)
        c.BaudRate = typed;
    c.Parity = parities[s[1]];
    c.DataBits = QSerialPort::DataBits(5 + s[2]);
    c.StopBits = s[3] == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop;
    c.Flow = s[4] == 1 ? QSerialPort::SoftwareControl
                       : (s[6] == 1 ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
    c.Dtr = s[7] == 1;
    c.Rts = s[8] == 1;
    c.DsrSensitivity = s[9] == 1;
    c.DsrFlow = s[5] == 1;
    if (config)
        *config = c;
    return true;
}

QString TSerial::PortDevice(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    if (!name.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive))
        return {};
    bool ok = false;
    const int n = name.mid(3, 3).toInt(&ok);
    if (!ok || n < 1 || name.size() > 6)
        return {};
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
}

int TSerial::WindowsErrorCode(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
        return 0;
    case QSerialPort::DeviceNotFoundError:
        return 2; // ERROR_FILE_NOT_FOUND
    case QSerialPort::PermissionError:
        return 5; // ERROR_ACCESS_DENIED
    case QSerialPort::OpenError:
        return 5; // already open: no sharing
    case QSerialPort::UnsupportedOperationError:
        return 87; // ERROR_INVALID_PARAMETER
    case QSerialPort::ResourceError:
        return 1167; // ERROR_DEVICE_NOT_CONNECTED
    case QSerialPort::TimeoutError:
        return 1460; // ERROR_TIMEOUT
    case QSerialPort::WriteError:
        return 29; // ERROR_WRITE_FAULT
    case QSerialPort::ReadError:
        return 30; // ERROR_READ_FAULT
    default:
        return 31; // ERROR_GEN_FAILURE
    }
}

TSerial::TSerial(QObject *parent)
    : QObject(parent)
    , m_port(new QSerialPort(this))
    , m_pollTimer(new QTimer(this))
    , m_retryTimer(new QTimer(this))
{
    m_pollTimer->setInterval(DefaultPollMs);
    m_retryTimer->setInterval(DefaultRetryMs);
    m_retryTimer->setSingleShot(true);
    connect(m_pollTimer, &QTimer::timeout, this, [this] { Poll(); });
    connect(m_retryTimer, &QTimer::timeout, this, [this] { TryOpen(); });
}

TSerial::~TSerial()
{
    m_pollTimer->stop();
    m_retryTimer->stop();
    if (m_port->isOpen())
        m_port->close();
}

void TSerial::SetPollInterval(int ms)
{
    m_pollTimer->setInterval(ms);
}

void TSerial::SetRetryInterval(int ms)
{
    m_retryMs = ms;
    m_retryTimer->setInterval(ms);
}

bool TSerial::IsOpen() const
{
    return m_port->isOpen();
}

bool TSerial::Create(const QString &portName, const QString &settings)
{
    Buffer.clear();
    m_name = portName;
    m_device = PortDevice(portName);
    if (m_device.isEmpty()) {
        m_errorCode = 123; // ERROR_INVALID_NAME
        m_errorText = QStringLiteral("Ungültiger Portname: ") + portName;
        return false;
    }
    if (!BuildPortConfig(settings, &m_config, &m_errorText)) {
        m_errorCode = 87;
        return false;
    }
    if (!TryOpen() && m_errorCode == 87)
        return false; // opened, but the port refused the settings
    m_created = true;
    return true;
}

bool TSerial::TryOpen()
{
    m_retryTimer->stop();
    m_port->setPortName(m_device);
    if (!m_port->open(QIODevice::ReadWrite)) {
        m_errorCode = WindowsErrorCode(m_port->error());
        m_errorText = m_name + QStringLiteral(" konnte nicht geoeffnet werden. COM-Windows Fehler: ")
            + QString::number(m_errorCode);
        // The importer keeps trying instead of running on deaf.
        emit LogLine(NowText() + QLatin1Char(' ') + m_errorText);
        WriteLogFile(DatedLogName(QStringLiteral("Import_Error_")),
            ErrorFileLine(QStringLiteral("Gebuehrenschnittstelle COM - ") + m_errorText));
        m_retryTimer->start(m_retryMs);
        return false;
    }
    const TPortConfig &c = m_config;
    const bool applied = m_port->setBaudRate(c.BaudRate) && m_port->setParity(c.Parity)
        && m_port->setDataBits(c.DataBits) && m_port->setStopBits(c.StopBits) && m_port->setFlowControl(c.Flow);
    if (!applied) {
        m_errorCode = 87;
        m_errorText = QStringLiteral("SetCommState schlug fehl.");
        m_port->close();
        // On a reopen the port once took these settings; a device swapped meanwhile may take them again.
        if (m_created) {
            emit LogLine(NowText() + QLatin1Char(' ') + m_name + QLatin1Char(' ') + m_errorText);
            m_retryTimer->start(m_retryMs);
        }
        return false;
    }
    // Modem lines are not there on every device (a pty has none); only a wanted line is worth a note.
    if (!m_port->setDataTerminalReady(c.Dtr) && c.Dtr)
        emit LogLine(m_name + QStringLiteral(": DTR konnte nicht gesetzt werden."));
    if (c.Flow != QSerialPort::HardwareControl && !m_port->setRequestToSend(c.Rts) && c.Rts)
        emit LogLine(m_name + QStringLiteral(": RTS konnte nicht gesetzt werden."));
    if (c.DsrSensitivity)
        emit LogLine(m_name + QStringLiteral(": DSR-Empfindlichkeit (idsr) wird nicht unterstützt und bleibt aus."));
    if (c.DsrFlow)
        emit LogLine(m_name + QStringLiteral(": DSR-Flusskontrolle (odsr) wird nicht unterstützt und bleibt aus."));
    m_errorCode = 0;
    m_errorText.clear();
    m_port->clearError();
    m_pollTimer->start();
    emit PortOpened();
    return true;
}

bool TSerial::Write(const QByteArray &bytes)
{
    if (!m_port->isOpen())
        return false;
    if (m_port->write(bytes) != bytes.size())
        return false;
    m_port->flush();
    return true;
}

void TSerial::Poll()
{
    if (!m_port->isOpen())
        return;
    Buffer += m_port->readAll();
    // A vanished device (USB adapter pulled) is reopened like one that was never there.
    if (m_port->error() == QSerialPort::ResourceError) {
        m_pollTimer->stop();
        m_port->close();
        m_port->clearError();
        TryOpen();
    }
}

// ---------------------------------------------------------------------------------------------

TGebSerial::TGebSerial(const TFrameSettings &settings, TRecordSink *sink, QObject *parent)
    : TSerial(parent)
    , Debug(settings.Debug)
    , m_framer(settings, sink)
    , m_ackLimit(AckLimitPolls(settings.ACKSendTimer))
{
    m_framer.SetAckWriter([this] { return SendAck(); });
    m_framer.SetLogWriter([this](const QString &t) { emit LogLine(t); });
    m_framer.SetCallFilePrefix(QStringLiteral("CALL"));
}

bool TGebSerial::SendAck()
{
    return Write(QByteArray(1, Ack));
}

void TGebSerial::OperatorSendAck()
{
    if (!m_framer.Settings().ACKSend)
        return;
    emit LogLine(QStringLiteral("STRG+F ; <ACK> soll gesendet werden"));
    if (SendAck())
        emit LogLine(QStringLiteral("STRG+F gedrückt, <ACK> wurde gesendet"));
    else
        emit LogLine(QStringLiteral("Fehler beim Senden von <ACK> !!!"));
}

void TGebSerial::Poll()
{
    TSerial::Poll();
    bool ackSent = false;
    if (!Buffer.isEmpty()) {
        if (Debug)
            AppendLogBytes(DatedLogName(QStringLiteral("Seriell")), Buffer);
        ackSent = m_framer.Frame(Buffer);
    }
    if (!m_framer.Settings().ACKSend)
        return;
    AckCounter = ackSent ? 0 : AckCounter + 1;
    // While the journal refuses a record the exchange must not be told to go on.
    if (AckCounter >= m_ackLimit && !m_framer.HoldsRecord()) {
        SendAck();
        emit LogLine(QStringLiteral("Timeout <ACK> gesendet"));
        AckCounter = 0;
    }
}
