#pragma once

#include "USerial.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;
class TRecordSink;
class TGebSatzDefault;

// The LAN settings of an import module.
struct TLanSettings
{
    QString LANIP;
    int LANPort = 0;
    int LANTyp = 0; // 0 raw TCP stream, 1 ISO transport on TCP
    QByteArray LANZugang; // calling TSAP
    QByteArray LANPasswort; // called TSAP
    bool Debug = false;
};

TLanSettings LanSettingsFrom(const TGebSatzDefault &settings);

// How much of a received data unit the log shows: the TPDU size the connect request asks for.
constexpr int ShownPayloadBytes = 1024;
// A data unit's text for the log: whole up to ShownPayloadBytes, else its beginning and its size.
QString ShownPayload(const QByteArray &payload);

// The importer as TCP client of the exchange's charge-data port; frames what arrives into records.
class TLanTransport : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultReconnectMs = 10000;
    // Records framed in one go before the program answers its other events.
    static constexpr int FramePart = 2000;

    TLanTransport(const TLanSettings &lan, const TFrameSettings &frame, TRecordSink *sink, QObject *parent = nullptr);
    ~TLanTransport() override;

    // Starts a connection, but only from the unconnected state, so that a slow connect is never cut short.
    void Open();
    // The queue timer's step: reopens a connection that is down, or offers a refused record again.
    void ReopenIfClosed();
    void Close();
    bool IsConnected() const;
    // Set when the importer is closing: socket events no longer arm the reconnect.
    void SetClosing(bool closing) { m_closing = closing; }

    void SetReconnectInterval(int ms);
    int ReconnectInterval() const;
    bool ReconnectPending() const;
    QByteArray LanBuffer() const { return m_lanBuffer; }

    // Windows socket error numbers for Qt's socket errors, so that error-file lines keep their meaning.
    static int WinsockErrorCode(QAbstractSocket::SocketError error, bool wasConnected);

signals:
    void LogLine(const QString &text);
    void Connected();
    void Disconnected();

private:
    enum class ErrorKind { General, Send, Receive, Connect, Disconnect, Accept };

    void ClientSocket_LANConnect();
    void ClientSocket_LANRead();
    void ClientSocket_LANDisconnect();
    void ClientSocket_LANError(QAbstractSocket::SocketError error);
    void ReconnectTimer();
    void ReadIsoPackets();
    void HandleIsoPacket(const QByteArray &packet);
    void FrameLanRecords();
    void ReportError(int code, ErrorKind kind);
    void Send(const QByteArray &bytes);
    void DebugLog(const QString &text);

    TLanSettings m_lan;
    TRecordFramer m_framer;
    QTcpSocket *m_socket;
    QTimer *m_reconnect;
    QByteArray m_lanBuffer;
    QByteArray m_packetBuffer;
    bool m_closing = false;
    bool m_wasConnected = false;
    bool m_framePending = false;
};
