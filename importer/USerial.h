#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include "UComCfg.h"

#include <functional>
#include <limits>

class QTimer;
class TRecordSink;
class TGebSatzDefault;

// The framing values of an import module, taken from its base settings when the interface opens.
struct TFrameSettings
{
    int PrefixLen = 0; // P: length of the first prefix
    QList<QByteArray> Prefixes; // the first PrefixCount prefixes, control names already turned into characters
    int GebSLen = 0;
    bool SatzPrefix = false; // the record length counts the prefix, and the record keeps it
    bool SatzLength = false; // the prefix may occur inside a record: remove framed records whole
    bool ACKSend = false;
    QString ACKSendTimer; // minutes-like count of 6-second units; see AckLimitPolls
    bool Debug = false;
    bool Trennung = false;

    // B: the characters of a record behind its prefix.
    int BodyLen() const { return SatzPrefix ? GebSLen - PrefixLen : GebSLen; }
};

// The framing values of a loaded module: the first PrefixCount prefixes of Prefix, each turned
// from its control name into its character.
TFrameSettings FrameSettingsFrom(const TGebSatzDefault &settings);

// Polls (of 100 ms) without a record ACK after which an ACK is sent anyway: ACKSendTimer × 60;
// a text that is not a positive number gives 3600.
int AckLimitPolls(const QString &ackSendTimer);

// Settings with which a serial or LAN interface could only drop or double every record.
// Returns the message to show (and log) at start, or the empty text when they are usable.
// schnittstelle: 0 serial, 1 import files, 2 modem, 3 LAN.
QString ValidateTransportSettings(const TFrameSettings &s, int schnittstelle);

// Cuts a received byte stream into records: a record is a prefix followed by BodyLen() characters.
// Shared by the serial port and the LAN connection.
class TRecordFramer
{
public:
    TRecordFramer(const TFrameSettings &settings, TRecordSink *sink);

    // Writes one ACK to the exchange; returns whether it went out. Unset: no ACK is written.
    void SetAckWriter(std::function<bool()> writer) { m_ackWriter = std::move(writer); }
    // Lines for the importer's window log.
    void SetLogWriter(std::function<void(const QString &)> writer) { m_log = std::move(writer); }
    // Debug file of framed buffers: "CALL" for the serial port, "CALL_" for the LAN.
    void SetCallFilePrefix(const QString &prefix) { m_callPrefix = prefix; }

    // Frames every whole record of the buffer and hands them to the sink in order, together;
    // afterwards the buffer is empty or begins with (the start of) a prefix. Returns whether an
    // ACK was sent for a record, which restarts the ACK time-out. Records the sink refuses stay
    // in the buffer, unacknowledged, for the next call. At most maxRecords are framed in one
    // call (a burst is taken in parts, so that the program answers in between); MoreWaiting()
    // then tells that the buffer may hold further whole records.
    bool Frame(QByteArray &buffer, int maxRecords = std::numeric_limits<int>::max());
    bool MoreWaiting() const { return m_more; }

    // The sink refused the record at the head of the buffer; it is offered again on the next call.
    bool HoldsRecord() const { return m_holding; }
    const TFrameSettings &Settings() const { return m_s; }

private:
    bool HeadMatches(const QByteArray &buffer) const;
    bool IsPrefixStart(const QByteArray &buffer) const;
    void Log(const QString &text) const;
    bool WriteAck() const;

    TFrameSettings m_s;
    TRecordSink *m_sink;
    std::function<bool()> m_ackWriter;
    std::function<void(const QString &)> m_log;
    QString m_callPrefix = QStringLiteral("CALL");
    bool m_holding = false;
    bool m_more = false;
};

// The serial parameters of a ComCfgString as indices into their value lists:
// baud, parity, data, stop, xon, odsr, octs, dtr, rts, idsr, ack.
using TSerialSettings = TComCfg;

// What a port is set to; built from the settings text.
struct TPortConfig
{
    qint32 BaudRate = 300;
    QSerialPort::Parity Parity = QSerialPort::EvenParity;
    QSerialPort::DataBits DataBits = QSerialPort::Data7;
    QSerialPort::StopBits StopBits = QSerialPort::OneStop;
    QSerialPort::FlowControl Flow = QSerialPort::NoFlowControl;
    bool Dtr = false;
    bool Rts = false;
    bool DsrSensitivity = false; // cannot be applied here; logged when the port opens
    bool DsrFlow = false; // DSR output flow control: Linux has none; logged when the port opens
};

// A serial port polled on a timer; what it reads collects in Buffer.
class TSerial : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultPollMs = 100;
    static constexpr int DefaultRetryMs = 10000;

    explicit TSerial(QObject *parent = nullptr);
    ~TSerial() override;

    // Checks the port name and the settings, then opens the port and starts polling. False when
    // the name or the settings cannot be used (ErrorText, ErrorCode); a port that exists in name
    // but cannot be opened now is retried every RetryInterval and Create still returns true.
    bool Create(const QString &portName, const QString &settings);
    bool IsOpen() const;
    QString DeviceName() const { return m_device; }
    QString ErrorText() const { return m_errorText; }
    // Windows error number of the last failure, so that messages and log lines read as they always did.
    int ErrorCode() const { return m_errorCode; }

    // Writes the bytes; false (and nothing written) when the port is not open.
    bool Write(const QByteArray &bytes);

    void SetPollInterval(int ms);
    void SetRetryInterval(int ms);
    int RetryInterval() const { return m_retryMs; }

    // "COMn" names /dev/ttyS(n-1); a path is taken as it is. Empty when the name is unusable.
    static QString PortDevice(const QString &name);
    static TSerialSettings ParseSettings(const QString &settings);
    // False with the reason when the settings cannot be applied on this platform.
    static bool BuildPortConfig(const QString &settings, TPortConfig *config, QString *reason);
    static int WindowsErrorCode(QSerialPort::SerialPortError error);

signals:
    void LogLine(const QString &text);
    void PortOpened();

protected:
    virtual void Poll();
    QByteArray Buffer;

private:
    bool TryOpen();

    QSerialPort *m_port;
    QTimer *m_pollTimer;
    QTimer *m_retryTimer;
    QString m_name;
    QString m_device;
    TPortConfig m_config;
    QString m_errorText;
    int m_errorCode = 0;
    int m_retryMs = DefaultRetryMs;
    bool m_created = false;
};

// The importer's port: frames what it reads into records and keeps the ACK time-out.
class TGebSerial : public TSerial
{
    Q_OBJECT
public:
    TGebSerial(const TFrameSettings &settings, TRecordSink *sink, QObject *parent = nullptr);

    bool Debug = false;
    int AckCounter = 0;

    // One ACK byte (code 6) to the exchange.
    bool SendAck();
    // The operator's Ctrl+F in the log: only with ACKSend on; writes the log lines around the ACK.
    void OperatorSendAck();
    const TRecordFramer &Framer() const { return m_framer; }
    QByteArray PendingBytes() const { return Buffer; }

protected:
    void Poll() override;

private:
    TRecordFramer m_framer;
    int m_ackLimit;
};
