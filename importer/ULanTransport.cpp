#include "ULanTransport.h"

#include <QElapsedTimer>

#include "UCfg.h"
#include "UComCfg.h"
#include "UGebuehr.h"
#include "UISO_OSI.h"
#include "UTransportLog.h"

#include <QDate>
#include <QTcpSocket>
#include <QTimer>

namespace {
QString ImportFile()
{
    return DatedLogName(QStringLiteral("Import_"));
}

QString ErrorFile()
{
    return DatedLogName(QStringLiteral("Import_Error_"));
}

QString Today()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}
} // namespace

QString ShownPayload(const QByteArray &payload)
{
    // A data unit of the size the connect request asks for is shown whole; a larger one (an exchange
    // that sends tens of kilobytes of noise) only in its beginning, so the window log keeps up.
    if (payload.size() <= ShownPayloadBytes)
        return FromCp1252(payload);
    return FromCp1252(payload.left(ShownPayloadBytes)) + QStringLiteral(" … (%1 Bytes)").arg(payload.size());
}

TLanSettings LanSettingsFrom(const TGebSatzDefault &g)
{
    TLanSettings l;
    l.LANIP = g.LANIP;
    l.LANPort = g.LANPort;
    l.LANTyp = g.LANTyp;
    l.LANZugang = ToCp1252(g.LANZugang);
    l.LANPasswort = ToCp1252(g.LANPasswort);
    l.Debug = g.Debug;
    return l;
}

TLanTransport::TLanTransport(const TLanSettings &lan, const TFrameSettings &frame, TRecordSink *sink, QObject *parent)
    : QObject(parent)
    , m_lan(lan)
    , m_framer(frame, sink)
    , m_socket(new QTcpSocket(this))
    , m_reconnect(new QTimer(this))
{
    m_reconnect->setInterval(DefaultReconnectMs);
    m_reconnect->setSingleShot(true);
    // The LAN never carries ACKs: the framer's ACK lines appear, nothing is written.
    m_framer.SetAckWriter([] { return false; });
    m_framer.SetLogWriter([this](const QString &t) { emit LogLine(t); });
    m_framer.SetCallFilePrefix(QStringLiteral("CALL_"));

    connect(m_reconnect, &QTimer::timeout, this, &TLanTransport::ReconnectTimer);
    connect(m_socket, &QTcpSocket::connected, this, &TLanTransport::ClientSocket_LANConnect);
    connect(m_socket, &QTcpSocket::readyRead, this, &TLanTransport::ClientSocket_LANRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &TLanTransport::ClientSocket_LANDisconnect);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &TLanTransport::ClientSocket_LANError);
    connect(m_socket, &QTcpSocket::hostFound, this,
        [this] { DebugLog(QStringLiteral("Gebuehrenschnittstelle LAN - Lookup")); });
    connect(m_socket, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s == QAbstractSocket::ConnectingState)
            DebugLog(QStringLiteral("Gebuehrenschnittstelle LAN - Connecting..."));
    });
    connect(m_socket, &QTcpSocket::bytesWritten, this,
        [this] { DebugLog(QStringLiteral("Gebuehrenschnittstelle LAN - Write")); });
}

TLanTransport::~TLanTransport()
{
    m_closing = true;
    m_reconnect->stop();
    m_socket->abort();
}

void TLanTransport::DebugLog(const QString &text)
{
    if (m_lan.Debug)
        emit LogLine(text);
}

void TLanTransport::SetReconnectInterval(int ms)
{
    m_reconnect->setInterval(ms);
}

int TLanTransport::ReconnectInterval() const
{
    return m_reconnect->interval();
}

bool TLanTransport::ReconnectPending() const
{
    return m_reconnect->isActive();
}

bool TLanTransport::IsConnected() const
{
    return m_socket->state() == QAbstractSocket::ConnectedState;
}

void TLanTransport::Open()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        return;
    if (m_lan.LANIP.isEmpty() || m_lan.LANPort <= 0 || m_lan.LANPort > 65535) {
        emit LogLine(NowText() + QStringLiteral(" Fehler beim Öffnen der LAN Verbindung für Gebührenerfassung"));
        return;
    }
    m_socket->connectToHost(m_lan.LANIP, quint16(m_lan.LANPort));
}

void TLanTransport::ReopenIfClosed()
{
    if (!IsConnected()) {
        Open();
        return;
    }
    // A record the journal refused would otherwise wait for the exchange's next bytes, which may
    // not come for hours; the queue tick offers it again.
    if (m_framer.HoldsRecord())
        FrameLanRecords();
}

void TLanTransport::Close()
{
    m_reconnect->stop();
    // What the exchange sent before the end (its sends returned) is taken into the journal
    // first: closing drops the bytes the system still holds for the socket. Read until the
    // line has been quiet a moment, for a bounded time.
    if (IsConnected()) {
        QElapsedTimer since;
        since.start();
        const bool closing = m_closing;
        while (IsConnected() && since.elapsed() < 3000) {
            if (m_socket->bytesAvailable() == 0 && !m_socket->waitForReadyRead(150))
                break;
            if (m_lan.LANTyp == 1) {
                m_packetBuffer += m_socket->readAll();
                ReadIsoPackets();
            } else {
                m_lanBuffer += m_socket->readAll();
            }
            m_closing = false; // the framer's own deferral would leave the rest unframed
            do
                m_framer.Frame(m_lanBuffer, FramePart);
            while (m_framer.MoreWaiting() && !m_framer.HoldsRecord());
            m_closing = closing;
            if (m_framer.HoldsRecord())
                break; // the journal refuses: the rest is named below
        }
        m_closing = closing;
        const qsizetype left = m_lanBuffer.size() + m_packetBuffer.size() + m_socket->bytesAvailable();
        if (left > 0) {
            const QString text = NowText()
                + QStringLiteral(" Gebuehrenschnittstelle LAN - beim Beenden nicht übernommen: %1 Bytes%2")
                      .arg(left)
                      .arg(m_framer.HoldsRecord() ? QStringLiteral(" (Journal nimmt keine Datensätze an)")
                                                  : QStringLiteral(" (unvollständiger Datensatz)"));
            emit LogLine(text);
            WriteLogFile(ErrorFile(), text);
        }
    }
    m_socket->abort();
}

void TLanTransport::Send(const QByteArray &bytes)
{
    m_socket->write(bytes);
}

void TLanTransport::ClientSocket_LANConnect()
{
    m_reconnect->stop();
    m_wasConnected = true;
    // What is left of the last connection is an unfinished record or packet; the exchange sends it
    // again whole. A complete record the journal refused stays to be offered again.
    m_packetBuffer.clear();
    if (m_framer.HoldsRecord())
        m_lanBuffer.truncate(m_framer.Settings().PrefixLen + m_framer.Settings().BodyLen());
    else
        m_lanBuffer.clear();
    if (m_lan.Debug) {
        emit LogLine(QStringLiteral("Gebuehrenschnittstelle LAN - Connect"));
        WriteLogFile(ImportFile(), NowText() + QStringLiteral(" Gebuehrenschnittstelle LAN - Connect"));
    }
    if (m_lan.LANTyp == 1)
        Send(WrapTpkt(BuildConnectRequest(m_lan.LANZugang, m_lan.LANPasswort)));
    emit Connected();
    if (!m_lanBuffer.isEmpty())
        FrameLanRecords();
}

void TLanTransport::ClientSocket_LANRead()
{
    if (!IsConnected())
        return;
    if (m_lan.LANTyp == 1) {
        m_packetBuffer += m_socket->readAll();
        ReadIsoPackets();
    } else {
        m_lanBuffer += m_socket->readAll();
        FrameLanRecords();
    }
}

void TLanTransport::ReadIsoPackets()
{
    for (;;) {
        const int len = TpktLength(m_packetBuffer);
        if (len < 0)
            return;
        if (len < 7) {
            // No TPDU fits; the stream cannot be cut any more, so start afresh.
            emit LogLine(QStringLiteral("ClientSocket_LANRead: Fehler. TPKT-Länge ") + QString::number(len));
            WriteLogFile(ErrorFile(),
                Today() + QStringLiteral(" Gebuehrenschnittstelle LAN - Fehler (TPKT-Länge ") + QString::number(len)
                    + QStringLiteral(")"));
            m_packetBuffer.clear();
            m_socket->abort();
            if (!m_closing)
                m_reconnect->start();
            return;
        }
        if (m_packetBuffer.size() < len)
            return;
        const QByteArray packet = m_packetBuffer.left(len);
        m_packetBuffer.remove(0, len);
        HandleIsoPacket(packet);
        if (!IsConnected())
            return;
    }
}

void TLanTransport::HandleIsoPacket(const QByteArray &packet)
{
    QByteArray text = ParseTpdu(StripTpkt(packet));
    if (text.isEmpty())
        text = "X";
    switch (text.at(0)) {
    case 'D':
        emit LogLine(QStringLiteral("ClientSocket_LANRead: Connected."));
        break;
    case 'F': {
        // All user data counts, ";" bytes included.
        const QByteArray payload = EbcdicToLatin1(text.mid(4));
        m_lanBuffer += payload;
        emit LogLine(ShownPayload(payload));
        FrameLanRecords();
        if (payload.startsWith('$')) {
            const QByteArray reply = WrapTpkt(BuildDataTpdu(Latin1ToEbcdic("A1001"), 0xF0));
            emit LogLine(QStringLiteral("S:") + FromCp1252(reply));
            Send(reply);
        }
        break;
    }
    default:
        emit LogLine(QStringLiteral("ClientSocket_LANRead: Fehler. ") + FromCp1252(text));
        break;
    }
}

void TLanTransport::FrameLanRecords()
{
    if (m_lan.Debug)
        AppendLogBytes(ImportFile(), m_lanBuffer);
    // A burst is framed in parts, each kept by the journal in one write; the rest follows once
    // the program has answered its other events (a stop signal, the queue timer).
    m_framer.Frame(m_lanBuffer, FramePart);
    if (m_framer.MoreWaiting() && !m_framePending) {
        m_framePending = true;
        QTimer::singleShot(0, this, [this] {
            m_framePending = false;
            if (!m_closing && !m_lanBuffer.isEmpty())
                FrameLanRecords();
        });
    }
}

void TLanTransport::ClientSocket_LANDisconnect()
{
    if (m_lan.Debug) {
        emit LogLine(QStringLiteral("Gebuehrenschnittstelle LAN - Disconnect"));
        WriteLogFile(ImportFile(), NowText() + QStringLiteral(" Gebuehrenschnittstelle LAN - Disconnect"));
    }
    m_wasConnected = false;
    if (!m_closing)
        m_reconnect->start();
    emit Disconnected();
}

int TLanTransport::WinsockErrorCode(QAbstractSocket::SocketError error, bool wasConnected)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return 10061; // WSAECONNREFUSED
    case QAbstractSocket::RemoteHostClosedError:
        return 10054; // WSAECONNRESET
    case QAbstractSocket::HostNotFoundError:
        return 11001; // WSAHOST_NOT_FOUND
    case QAbstractSocket::SocketAccessError:
        return 10013; // WSAEACCES
    case QAbstractSocket::SocketResourceError:
        return 10055; // WSAENOBUFS
    case QAbstractSocket::SocketTimeoutError:
        return 10060; // WSAETIMEDOUT
    case QAbstractSocket::DatagramTooLargeError:
        return 10040; // WSAEMSGSIZE
    case QAbstractSocket::NetworkError:
        return wasConnected ? 10054 : 10065; // reset / host unreachable
    case QAbstractSocket::AddressInUseError:
        return 10048; // WSAEADDRINUSE
    case QAbstractSocket::SocketAddressNotAvailableError:
        return 10049; // WSAEADDRNOTAVAIL
    case QAbstractSocket::UnsupportedSocketOperationError:
        return 10045; // WSAEOPNOTSUPP
    case QAbstractSocket::TemporaryError:
        return 10035; // WSAEWOULDBLOCK
    default:
        return 10022; // WSAEINVAL
    }
}

void TLanTransport::ClientSocket_LANError(QAbstractSocket::SocketError error)
{
    // An orderly close by the exchange is a disconnect, as it always was, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    const bool wasConnected = m_wasConnected;
    ErrorKind kind = ErrorKind::General;
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketTimeoutError:
        kind = ErrorKind::Connect;
        break;
    case QAbstractSocket::NetworkError:
        kind = wasConnected ? ErrorKind::Receive : ErrorKind::Connect;
        break;
    default:
        break;
    }
    ReportError(WinsockErrorCode(error, wasConnected), kind);
}

void TLanTransport::ReportError(int code, ErrorKind kind)
{
    if (m_lan.Debug) {
        emit LogLine(QStringLiteral("Fehler bei Socketverbindung! Errorcode war: ") + QString::number(code));
        switch (kind) {
        case ErrorKind::General:
            emit LogLine(QStringLiteral("Allgemeiner Socket-Fehler. Versuche neue Verbindung..."));
            break;
        case ErrorKind::Send:
            emit LogLine(QStringLiteral("Fehler beim Schreiben in Socket-Verbindung. Versuche neue Verbindung..."));
            break;
        case ErrorKind::Receive:
            emit LogLine(QStringLiteral("Fehler beim Lesen aus Socket-Verbindung. Versuche neue Verbindung..."));
            break;
        case ErrorKind::Connect:
            emit LogLine(QStringLiteral("Socket-Connect nicht vollstaendig. Versuche neue Verbindung..."));
            break;
        case ErrorKind::Disconnect:
            emit LogLine(QStringLiteral("Socket-Disconnect nicht vollstaendig. Versuche neue Verbindung..."));
            break;
        case ErrorKind::Accept:
            emit LogLine(QStringLiteral("Socket-Accept fehlgeschlagen. Versuche neue Verbindung..."));
            break;
        }
    }
    m_socket->abort();
    if (!m_closing)
        m_reconnect->start();
    WriteLogFile(ErrorFile(),
        Today() + QStringLiteral(" Gebuehrenschnittstelle LAN - Fehler (") + QString::number(code)
            + QStringLiteral(")"));
}

void TLanTransport::ReconnectTimer()
{
    m_reconnect->stop();
    // Only a standing connection is cut; a connect the queue tick started meanwhile is left to finish.
    const QAbstractSocket::SocketState state = m_socket->state();
    if (state == QAbstractSocket::ConnectedState || state == QAbstractSocket::ClosingState)
        m_socket->abort();
    Open();
}
