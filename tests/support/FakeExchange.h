#pragma once

#include <QByteArrayList>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// The exchange's charge-data port on 127.0.0.1: accepts connections and keeps what each
// one received.
class FakeExchange : public QObject
{
public:
    FakeExchange()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                connections << s;
                received << QByteArray();
                const int i = int(connections.size()) - 1;
                connect(s, &QTcpSocket::readyRead, this, [this, s, i] { received[i] += s->readAll(); });
            }
        });
    }
    bool Listen(quint16 port = 0) { return server.listen(QHostAddress::LocalHost, port); }
    quint16 Port() const { return server.serverPort(); }
    QTcpSocket *Last() const { return connections.isEmpty() ? nullptr : connections.last(); }
    int Count() const { return int(connections.size()); }
    // Writes to the newest connection.
    void Send(const QByteArray &bytes)
    {
        QTcpSocket *s = Last();
        s->write(bytes);
        s->flush();
        s->waitForBytesWritten(1000);
    }
    // Sends in pieces with a pause between, so that they arrive as separate reads.
    void SendPieces(const QByteArray &bytes, const QList<int> &cuts)
    {
        int from = 0;
        for (int cut : cuts) {
            Send(bytes.mid(from, cut - from));
            QTest::qWait(150);
            from = cut;
        }
        Send(bytes.mid(from));
    }

    QTcpServer server;
    QList<QTcpSocket *> connections;
    QByteArrayList received;
};
