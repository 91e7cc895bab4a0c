// Importers on a real Firebird server under load: two importers of two modules booking onto the
// same persons while a third process writes persons. No call may be lost or stored twice, and
// every ledger must equal its booked calls.

#include "ServerSite.h"

#include "UFirebirdEnv.h"

#include <QtTest>

using namespace ImportFixtures;

class TestServerImport : public QObject
{
    Q_OBJECT

private slots:
    void twoImportersAndAPersonWriter()
    {
        ServerSite site;
        PrepareLoadSite(site, { 1, 2 });
        const int perModule = 120;
        for (int m = 1; m <= 2; ++m)
            for (int f = 0; f < 3; ++f)
                site.Drop(m, QStringLiteral("calls%1.txt").arg(f), LoadRecords(m, f * perModule / 3, perModule / 3));

        QProcess a, b, writer;
        site.PrepareImporter(a, 1, { QStringLiteral("--once") });
        site.PrepareImporter(b, 2, { QStringLiteral("--once") });
        writer.setProcessChannelMode(QProcess::ForwardedChannels);
        writer.start(ServerSite::Bin(QStringLiteral("quorpbx-test-personwriter")),
            QStringList { QStringLiteral("/D=") + site.url } + site.Account() + QStringList { QStringLiteral("40") });
        a.start();
        b.start();
        for (QProcess *p : { &a, &b, &writer }) {
            QVERIFY2(p->waitForFinished(100000), qPrintable(site.ImporterLog(1) + site.ImporterLog(2)));
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            QVERIFY2(p->exitCode() == 0, qPrintable(p->program() + QLatin1Char(' ') + site.ImporterLog(1)));
        }

        QCOMPARE(site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS")), 2 * perModule);
        QCOMPARE(site.Count(QStringLiteral("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS")), 2 * perModule);
        QCOMPARE(site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS WHERE EVENTID > 0")), perModule);
        QCOMPARE(site.LedgerFaults(), QString());
        // Units 1 + i % 5 at 12 cents for each odd record of both modules.
        qlonglong expected = 0;
        for (int i = 1; i < perModule; i += 2)
            expected += 2 * 12 * (1 + i % 5);
        QCOMPARE(site.Count(QStringLiteral("SELECT SUM(TELESUM) FROM KASSENBUCH")), expected);
        QCOMPARE(site.Count(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PIN >= '9000000'")), 40);
        QCOMPARE(site.Count(QStringLiteral("SELECT COUNT(*) FROM GLOBALLOCKS")), 0);
        QCOMPARE(site.Count(QStringLiteral("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 2")), perModule);
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SelectFirebirdRuntime();
    int r = 0;
    {
        TestServerImport t;
        r = QTest::qExec(&t, argc, argv);
    }
    ShutdownFirebirdClient();
    return r;
}

#include "tst_serverimport.moc"
