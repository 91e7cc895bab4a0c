// LAN bursts: an exchange that sends a backlog of raw records at once after an outage. A local
// TCP peer sends bursts of 5,000, 20,000 and 60,000 records to the LAN transport, which frames
// them into the journal; side by side, the same records appended to a journal in one batch
// (the plain way to keep them). Reported per burst: ms per record of each and their ratio
// (flat in the burst size), and the longest time the event loop was held (a stop signal is
// answered after at most that long; target below 1 s).
// Usage: bench_lanburst [record length]

#include "UJournal.h"
#include "UJournalSink.h"
#include "ULanTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int body = argc > 1 ? QByteArray(argv[1]).toInt() : 80;
    QTemporaryDir dir;
    TFrameSettings frame;
    frame.Prefixes = { QByteArray("\x02") };
    frame.PrefixLen = 1;
    frame.GebSLen = body;
    bool ok = true;
    std::printf("records  burst ms/record  plain ms/record  burst/plain  longest stall ms\n");
    for (const int n : { 5000, 20000, 60000 }) {
        QByteArray burst;
        QList<QByteArray> plainRecords;
        burst.reserve(qsizetype(n) * (body + 1));
        for (int i = 0; i < n; ++i) {
            // A record with its line end inside, as exchanges print them.
            QByteArray r = "O;05.03.2024;17:45:10;125;201;0301" + QByteArray::number(i) + ";3;07;;";
            r = r.leftJustified(body - 2, ' ', true) + "\r\n";
            burst += '\x02' + r;
            plainRecords.append(r);
        }

        TRecordJournal plain(dir.filePath(QStringLiteral("plain%1.jnl").arg(n)));
        plain.Open(0);
        QElapsedTimer t;
        t.start();
        ok = plain.Append(plainRecords) && ok;
        const qint64 plainNs = t.nsecsElapsed();

        TRecordJournal journal(dir.filePath(QStringLiteral("lan%1.jnl").arg(n)));
        journal.Open(0);
        TJournalSink sink(journal);
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        TLanSettings lan;
        lan.LANIP = QStringLiteral("127.0.0.1");
        lan.LANPort = server.serverPort();
        TLanTransport transport(lan, frame, &sink);
        transport.Open();
        QEventLoop wait;
        QObject::connect(&server, &QTcpServer::newConnection, &wait, &QEventLoop::quit);
        QTimer::singleShot(5000, &wait, &QEventLoop::quit);
        wait.exec();
        QTcpSocket *peer = server.nextPendingConnection();
        if (!peer) {
            std::fprintf(stderr, "no connection\n");
            return 1;
        }
        // The event loop's heartbeat: the longest gap is how long a stop signal would wait.
        QElapsedTimer beat;
        qint64 longest = 0;
        QTimer heart;
        heart.setInterval(2);
        QObject::connect(&heart, &QTimer::timeout, [&] {
            longest = qMax(longest, beat.restart());
        });
        QEventLoop done;
        QTimer check;
        check.setInterval(1);
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (journal.Pending().size() >= n)
                done.quit();
        });
        QTimer::singleShot(120000, &done, &QEventLoop::quit);
        t.start();
        beat.start();
        heart.start();
        check.start();
        peer->write(burst);
        done.exec();
        const qint64 burstNs = t.nsecsElapsed();
        heart.stop();
        if (journal.Pending().size() != n) {
            std::printf("burst of %d: %lld framed\n", n, qint64(journal.Pending().size()));
            ok = false;
        }
        std::printf("%7d  %15.4f  %15.4f  %11.2f  %16lld\n", n, burstNs / 1e6 / n, plainNs / 1e6 / n,
            double(burstNs) / double(plainNs), longest);
        transport.SetClosing(true);
        transport.Close();
    }
    return ok ? 0 : 2;
}
