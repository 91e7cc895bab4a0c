// An import through a real Firebird server that is stopped for some seconds in the middle and
// started again: the importer reconnects, and no call is lost or stored twice.

#include "ServerSite.h"
#include "WaitFor.h"

#include "UFirebirdEnv.h"

#include <QtTest>

#include <csignal>

using namespace ImportFixtures;

class TestServerRestart : public QObject
{
    Q_OBJECT

private slots:
    void serverStoppedMidImport()
    {
        ServerSite site;
        PrepareLoadSite(site, { 1 });
        const int total = 600;
        for (int f = 0; f < 6; ++f)
            site.Drop(1, QStringLiteral("calls%1.txt").arg(f), LoadRecords(1, f * total / 6, total / 6));

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A ledger lock left behind by the broken connection is taken over soon.
        env.insert(QStringLiteral("QUORPBX_LOCK_STALE_MS"), QStringLiteral("2000"));
        site.PrepareImporter(p, 1, {}, env);
        p.start();
        QVERIFY(p.waitForStarted());
        QVERIFY2(
            WaitFor([&] { return site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS")) >= 60; }, 60000, 200),
            qPrintable(site.ImporterLog(1)));
        QVERIFY(site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS")) < total - 100);

        site.Reconnect();
        site.server.stop();
        // The server went away in the middle of the import.
        QVERIFY(p.state() == QProcess::Running);
        QTest::qWait(4000);
        QVERIFY2(site.server.start(), qPrintable(site.server.error()));

        const bool done = WaitFor(
            [&] { return site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS")) >= total; }, 90000, 200);
        SignalProcess(p, SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        QVERIFY2(done, qPrintable(site.ImporterLog(1)));

        QCOMPARE(site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS")), total);
        QCOMPARE(site.Count(QStringLiteral("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS")), total);
        QCOMPARE(site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS WHERE EVENTID > 0")), total / 2);
        QCOMPARE(site.LedgerFaults(), QString());
        QCOMPARE(site.Count(QStringLiteral("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1")), total);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SelectFirebirdRuntime();
    int r = 0;
    {
        TestServerRestart t;
        r = QTest::qExec(&t, argc, argv);
    }
    ShutdownFirebirdClient();
    return r;
}

#include "tst_serverrestart.moc"
