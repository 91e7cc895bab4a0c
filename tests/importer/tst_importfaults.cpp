// Records from files while the importer is killed with SIGKILL, or stopped with SIGTERM or
// SIGINT, at random moments and started again: afterwards every record is in CALLS exactly
// once and each person's ledger equals the sum of the person's booked calls. A stopped
// importer ends normally after the record under way and leaves no lock row.

#include "ImportSite.h"
#include "WaitFor.h"

#include <QRandomGenerator>
#include <QtTest>

#include <csignal>

using namespace ImportFixtures;

namespace {
// Files of 100 records each, every other one with the PIN of one of ten persons.
QList<int> DropBookedFiles(ImportSite &site, int files)
{
    QList<int> persons;
    for (int i = 0; i < 10; ++i)
        persons.append(AddPerson(site.db, QStringLiteral("50%1").arg(i), i % 2 ? 3 : 1, false, i != 9));
    int n = 0;
    for (int f = 0; f < files; ++f) {
        QList<QByteArray> lines;
        for (int i = 0; i < 100; ++i, ++n) {
            const QByteArray pin = n % 2 ? QByteArray() : QByteArray("50") + QByteArray::number(n / 2 % 10);
            lines.append(
                Record("O", "20" + QByteArray::number(n % 7), "04711", n % 5 + 1, pin, "07", QByteArray::number(n)));
        }
        site.Drop(QStringLiteral("calls%1.txt").arg(f, 2, 10, QLatin1Char('0')), lines);
    }
    return persons;
}

// Every record once, every ledger equal to its booked calls, no lock row.
void VerifyOnceAndBalanced(ImportSite &site, const QList<int> &persons, int records)
{
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), records);
    QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), records);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM GLOBALLOCKS"), 0);
    for (int patid : persons) {
        const int ledger = site.Count("SELECT COALESCE(SUM(TELE), 0) FROM KASSENBUCH WHERE PATID = ?", { patid });
        const int calls = site.Count("SELECT COALESCE(SUM(BETRAG), 0) FROM CALLS WHERE PATID = ?", { patid });
        QCOMPARE(ledger, calls);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM BUCHUNGEN WHERE PATID = ?", { patid }),
            site.Count("SELECT COUNT(*) FROM CALLS WHERE PATID = ? AND EVENTID > 0", { patid }));
        QVERIFY(calls > 0);
    }
}

void RunOnce(ImportSite &site)
{
    QProcess p;
    site.Prepare(p, site.Arguments({ QStringLiteral("--once") }));
    p.start();
    QVERIFY(p.waitForFinished(240000));
    QCOMPARE(p.exitCode(), 0);
}
} // namespace

class TestImportFaults : public QObject
{
    Q_OBJECT

private slots:
    void killedAndRestarted()
    {
        ImportSite site(false);
        QVERIFY(site.fdb.isValid());
        const QList<int> persons = DropBookedFiles(site, 20);

        auto *rng = QRandomGenerator::global();
        for (int round = 0; round < 8; ++round) {
            QProcess p;
            site.Prepare(p, site.Arguments());
            p.start();
            QVERIFY(p.waitForStarted());
            QTest::qWait(int(rng->bounded(400, 2500)));
            SignalProcess(p, SIGKILL);
            QVERIFY(p.waitForFinished(10000));
        }
        qInfo("stored before the last run: %d", site.Count("SELECT COUNT(*) FROM CALLS"));
        RunOnce(site);
        VerifyOnceAndBalanced(site, persons, 2000);
    }

    // A stop signal at a random moment: the importer ends normally, after the record under
    // way, and its lock row is gone at once (a left lock row stalls every booking anywhere).
    void stoppedBySignalAndRestarted()
    {
        ImportSite site(false);
        QVERIFY(site.fdb.isValid());
        const QList<int> persons = DropBookedFiles(site, 10);
        auto *rng = QRandomGenerator::global();
        for (int round = 0; round < 8; ++round) {
            QProcess p;
            site.Prepare(p, site.Arguments());
            p.start();
            QVERIFY(p.waitForStarted());
            // A random moment of its connected life (it connects twice: its work and its guard).
            QElapsedTimer t;
            t.start();
            while (site.Count("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION "
                              "AND MON$SYSTEM_FLAG = 0")
                       < 2
                   && t.elapsed() < 30000)
                QTest::qWait(50);
            QTest::qWait(int(rng->bounded(0, 1500)));
            SignalProcess(p, round % 2 ? SIGINT : SIGTERM);
            QVERIFY2(p.waitForFinished(20000), "the importer did not end");
            QCOMPARE(p.exitStatus(), QProcess::NormalExit);
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(site.Count("SELECT COUNT(*) FROM GLOBALLOCKS"), 0);
        }
        qInfo("stored before the last run: %d", site.Count("SELECT COUNT(*) FROM CALLS"));
        RunOnce(site);
        VerifyOnceAndBalanced(site, persons, 1000);
    }
};

QTEST_GUILESS_MAIN(TestImportFaults)
#include "tst_importfaults.moc"
