// quorPBXImp as a program: started offscreen on a fresh database with file import, it takes
// dropped files, bills them and closes on SIGTERM like "Yes" on the close question.

#include "ImportSite.h"
#include "WaitFor.h"

#include <QtTest>

#include <csignal>

using namespace ImportFixtures;

class TestImporterProgram : public QObject
{
    Q_OBJECT

private slots:
    void importsDroppedFiles()
    {
        ImportSite site(true, true);
        QVERIFY(site.fdb.isValid());
        const int patid = AddPerson(site.db, QStringLiteral("4711"), 1);
        site.Drop(QStringLiteral("a.txt"), {"Kopfzeile", Record("O", "201", "0301234567", 7, "4711", "07", "1"),
                                            Record("O", "202", "04711", 3, "", "07", "2"),
                                            Record("I", "203", "04711", 0, "", "07", "3")});
        QProcess p;
        site.Prepare(p, site.Arguments());
        p.start();
        QVERIFY(p.waitForStarted());
        QVERIFY2(WaitFor([&] { return site.Count("SELECT COUNT(*) FROM CALLS") == 3; }, 20000), qPrintable(site.DailyLog()));
        site.Drop(QStringLiteral("b.txt"), {"Kopfzeile", Record("O", "201", "0301", 1, "4711", "07", "4"),
                                            Record("O", "9999", "0301", 1, "", "07", "5")});
        QVERIFY(WaitFor([&] { return site.Count("SELECT COUNT(*) FROM CALLS") == 5; }, 20000));
        QVERIFY(WaitFor([&] { return QDir(site.importDir).entryList({"*.txt"}, QDir::Files).isEmpty(); }, 5000));
        ::kill(p.processId(), SIGTERM);
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        // the header lines were skipped; the person's two calls are booked (84 + 12 cents)
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE ZUSATZ1 = 'Kopfzeile' OR VNST = 'Kopfzeile'"), 0);
        QCOMPARE(site.Count("SELECT SUM(TELESUM) FROM KASSENBUCH WHERE PATID = ?", {patid}), 96);
        QCOMPARE(site.Count("SELECT SUM(BETRAG) FROM CALLS WHERE PATID = ?", {patid}), 96);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM BUCHUNGEN WHERE PATID = ?", {patid}), 2);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE PATID = ? AND EVENTID > 0", {patid}), 2);
        // unassigned extensions are registered whole, once each
        QCOMPARE(site.Count("SELECT COUNT(*) FROM NST WHERE NST IN ('202', '203', '9999') AND TARIFIDX = 1"), 3);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM NST"), 3);
        QCOMPARE(site.Count("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1"), 5);
    }

    void startWithoutModuleNumberEnds()
    {
        ImportSite site;
        QProcess p;
        QStringList args = site.Arguments();
        args.removeFirst();
        site.Prepare(p, args);
        p.start();
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(site.DailyLog().contains(QStringLiteral("Keine gültige Importernummer")));
    }

    void onceImportsWhatIsThereAndEnds()
    {
        ImportSite site;
        site.Drop(QStringLiteral("c.txt"), {Record("O", "301", "04711", 1), Record("Z", "302", "04711", 1)});
        QProcess p;
        site.Prepare(p, site.Arguments({QStringLiteral("--once")}));
        p.start();
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 1);
        // the unrecognised record is in the discard log, not lost
        QFile discard(QDir(site.work.path()).filePath(QStringLiteral("Log/Import_Discard_")
                                                      + QDate::currentDate().toString("yyyyMMdd") + ".LOG"));
        QVERIFY(discard.open(QIODevice::ReadOnly));
        QVERIFY(discard.readAll().contains("Z;05.03.2024"));
    }
};

QTEST_GUILESS_MAIN(TestImporterProgram)
#include "tst_importerprogram.moc"
