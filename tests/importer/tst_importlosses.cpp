// quorPBXImp as a program against the ways a record could be lost or doubled: a collector
// still writing its file, two importers of one module, a restart from another folder, a
// damaged journal and an over-long line, --once with a file it cannot take, another
// program's ledger updates. Each run ends with every record once and every ledger equal to
// its booked calls.

#include "ImportSite.h"
#include "WaitFor.h"

#include <QElapsedTimer>

#include <QtTest>

#include <csignal>
#include <unistd.h>

using namespace ImportFixtures;

namespace {
QString readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
}

QString errorLog(const QString &workDir)
{
    return readFile(QDir(workDir).filePath(
        QStringLiteral("Log/Import_Error_") + QDate::currentDate().toString("yyyyMMdd") + QStringLiteral(".LOG")));
}

// Records tagged tag-0000 .. in ZUSATZ1, every other one with the PIN of one of the persons.
QList<QByteArray> Records(const QByteArray &tag, int from, int count, int persons)
{
    QList<QByteArray> lines;
    for (int n = from; n < from + count; ++n) {
        const QByteArray pin = n % 2 || persons == 0 ? QByteArray() : "60" + QByteArray::number(n / 2 % persons);
        lines.append(Record("O", "20" + QByteArray::number(n % 7), "04711", n % 5 + 1, pin, "07",
            tag + "-" + QByteArray::number(n).rightJustified(4, '0')));
    }
    return lines;
}

QList<int> AddPersons(ImportSite &site, int n)
{
    QList<int> persons;
    for (int i = 0; i < n; ++i)
        persons.append(AddPerson(site.db, QStringLiteral("60%1").arg(i), 1));
    return persons;
}

void VerifyBalanced(ImportSite &site, const QList<int> &persons)
{
    QCOMPARE(site.Count("SELECT COUNT(*) FROM GLOBALLOCKS"), 0);
    for (int patid : persons) {
        QCOMPARE(site.Count("SELECT COALESCE(SUM(TELE), 0) FROM KASSENBUCH WHERE PATID = ?", { patid }),
            site.Count("SELECT COALESCE(SUM(BETRAG), 0) FROM CALLS WHERE PATID = ?", { patid }));
        QCOMPARE(site.Count("SELECT COUNT(*) FROM BUCHUNGEN WHERE PATID = ?", { patid }),
            site.Count("SELECT COUNT(*) FROM CALLS WHERE PATID = ? AND EVENTID > 0", { patid }));
    }
}

void Stop(QProcess &p)
{
    ::kill(pid_t(p.processId()), SIGTERM);
    QVERIFY2(p.waitForFinished(20000), "the importer did not end");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 0);
}

// A committed row of the ledger lock from "another program": bookings wait while it stands.
void HoldLedgerLock(ImportSite &site, bool hold)
{
    QSqlQuery q(site.db);
    QVERIFY(q.exec(hold ? QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT')")
                        : QStringLiteral("DELETE FROM GLOBALLOCKS WHERE NAME = 'KBEVENT'")));
}

void Setenv(QProcess &p, const QString &name, const QString &value)
{
    QProcessEnvironment env = p.processEnvironment();
    env.insert(name, value);
    p.setProcessEnvironment(env);
}
} // namespace

class TestImportLosses : public QObject
{
    Q_OBJECT

private slots:
    // A collector keeps its day file open and appends a record now and then, half a line at a
    // time: the importer takes the complete lines while the collector writes (a patient
    // discharged meanwhile is still found), never a half line, and deletes the file once the
    // collector closed it: no record lost, none twice.
    void openWriterLosesNothing()
    {
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        const QList<int> persons = AddPersons(site, 3);
        QProcess p;
        site.Prepare(p, site.Arguments());
        p.start();
        QVERIFY(p.waitForStarted());
        QFile day(QDir(site.importDir).filePath(QStringLiteral("day.txt")));
        QVERIFY(day.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QList<QByteArray> lines = Records("day", 0, 10, 3);
        for (const QByteArray &line : lines) {
            day.write(line.left(line.size() / 2));
            QTest::qWait(150);
            day.write(line.mid(line.size() / 2) + "\r\n");
            QTest::qWait(150);
        }
        QVERIFY2(WaitFor([&] { return site.Count("SELECT COUNT(*) FROM CALLS") >= 10; }, 30000),
            qPrintable(site.DailyLog()));
        const QString claimDir = QDir(site.importDir).filePath(QStringLiteral(".quorpbx-claimed-1"));
        QCOMPARE(QDir(claimDir).entryList(QDir::Files).size(), 1); // still written: kept
        day.close();
        QVERIFY(WaitFor([&] { return QDir(claimDir).entryList(QDir::Files).isEmpty(); }, 30000));
        QTest::qWait(500);
        Stop(p);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 10);
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS WHERE ZUSATZ1 LIKE 'day-%'"), 10);
        VerifyBalanced(site, persons);
    }

    // A second importer of a module is refused while the first runs, started from another
    // folder or with journals of its own (another installation).
    void secondImporterOfAModuleIsRefused_data()
    {
        QTest::addColumn<bool>("otherDataFolder");
        QTest::newRow("from another folder") << false;
        QTest::newRow("from another installation") << true;
    }
    void secondImporterOfAModuleIsRefused()
    {
        QFETCH(bool, otherDataFolder);
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        const QList<int> persons = AddPersons(site, 3);
        site.Drop(QStringLiteral("a.txt"), Records("a", 0, 20, 3));
        QProcess first;
        site.Prepare(first, site.Arguments());
        first.start();
        QVERIFY(WaitFor([&] { return site.Count("SELECT COUNT(*) FROM CALLS") == 20; }, 30000));

        QTemporaryDir otherFolder;
        QProcess second;
        site.Prepare(second, site.Arguments());
        second.setWorkingDirectory(otherFolder.path());
        if (otherDataFolder)
            Setenv(second, QStringLiteral("XDG_DATA_HOME"), otherFolder.filePath(QStringLiteral("data")));
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start();
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitCode(), 1);
        QVERIFY2(QString::fromLocal8Bit(second.readAll()).contains(QStringLiteral("läuft schon ein Importer")),
            qPrintable(errorLog(otherFolder.path())));

        site.Drop(QStringLiteral("b.txt"), Records("b", 20, 20, 3));
        QVERIFY(WaitFor([&] { return site.Count("SELECT COUNT(*) FROM CALLS") == 40; }, 30000));
        Stop(first);
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), 40);
        VerifyBalanced(site, persons);
    }

    // Records wait in the journal (another program holds the ledger lock) when the importer
    // is stopped. Started from another folder it finds its journal and imports them; started
    // where its journal is not, it stops with a message instead of skipping them.
    void restartFromAnotherFolderFindsTheJournal()
    {
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        const QList<int> persons = AddPersons(site, 3);
        HoldLedgerLock(site, true);
        site.Drop(QStringLiteral("a.txt"), Records("a", 0, 30, 3));
        QProcess first;
        site.Prepare(first, site.Arguments());
        Setenv(first, QStringLiteral("QUORPBX_LOCK_STALE_MS"), QStringLiteral("600000"));
        first.start();
        // The file is in the journal (deleted from the folder); the first booked record waits.
        QVERIFY(WaitFor([&] { return QDir(site.importDir).entryList({ "*.txt" }, QDir::Files).isEmpty(); }, 30000));
        QTest::qWait(1000);
        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));
        const int before = site.Count("SELECT COUNT(*) FROM CALLS");
        QVERIFY(before < 30);
        HoldLedgerLock(site, false);

        QTemporaryDir elsewhere;
        QProcess lost;
        site.Prepare(lost, site.Arguments({ QStringLiteral("--once") }));
        lost.setWorkingDirectory(elsewhere.path());
        Setenv(lost, QStringLiteral("XDG_DATA_HOME"), elsewhere.filePath(QStringLiteral("data")));
        lost.setProcessChannelMode(QProcess::MergedChannels);
        lost.start();
        QVERIFY(lost.waitForFinished(30000));
        QCOMPARE(lost.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(lost.readAll()).contains(QStringLiteral("nicht vorhanden")));
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), before);

        QProcess again;
        site.Prepare(again, site.Arguments({ QStringLiteral("--once") }));
        again.setWorkingDirectory(elsewhere.path());
        again.start();
        QVERIFY(again.waitForFinished(60000));
        QCOMPARE(again.exitCode(), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 30);
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), 30);
        VerifyBalanced(site, persons);
    }

    // A flipped byte in the middle of the journal costs that one record, which is set aside
    // with its bytes and reported (a run with --once ends with exit 2); the records behind it are
    // imported. An over-long line in an import file never reaches the journal; its error line
    // quotes only its start.
    void damagedJournalAndOverLongLine()
    {
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        const QList<int> persons = AddPersons(site, 3);
        HoldLedgerLock(site, true);
        QList<QByteArray> lines = Records("j", 0, 40, 3);
        lines.insert(20, QByteArray(2 * 1024 * 1024, 'G'));
        site.Drop(QStringLiteral("a.txt"), lines);
        QProcess first;
        site.Prepare(first, site.Arguments());
        Setenv(first, QStringLiteral("QUORPBX_LOCK_STALE_MS"), QStringLiteral("600000"));
        first.start();
        QVERIFY(WaitFor([&] { return QDir(site.importDir).entryList({ "*.txt" }, QDir::Files).isEmpty(); }, 30000));
        QTest::qWait(500);
        Stop(first);
        HoldLedgerLock(site, false);
        const int before = site.Count("SELECT COUNT(*) FROM CALLS");

        const QStringList journals = QDir(site.JournalDir()).entryList({ QStringLiteral("*.jnl") }, QDir::Files);
        QCOMPARE(journals.size(), 1);
        QFile jf(QDir(site.JournalDir()).filePath(journals.first()));
        QVERIFY(jf.open(QIODevice::ReadWrite));
        QByteArray all = jf.readAll();
        const qsizetype at = all.indexOf("j-0030");
        QVERIFY(at > 0);
        all[at + 4] = 'X';
        jf.seek(0);
        jf.write(all);
        jf.close();

        QProcess again;
        site.Prepare(again, site.Arguments({ QStringLiteral("--once") }));
        again.start();
        QVERIFY(again.waitForFinished(60000));
        QCOMPARE(again.exitCode(), 2); // a record was lost to the damage: the run says so
        QVERIFY(before < 39);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 39);
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), 39);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE ZUSATZ1 = 'j-0030'"), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE ZUSATZ1 = 'j-0039'"), 1);
        VerifyBalanced(site, persons);

        const QString errors = errorLog(site.work.path());
        QVERIFY2(errors.contains(QStringLiteral("beiseitegelegt")), qPrintable(errors.left(2000)));
        QVERIFY(errors.contains(QStringLiteral("(2097152 Bytes)")));
        QVERIFY(errors.size() < 10000);
        QCOMPARE(QDir(site.JournalDir()).entryList({ QStringLiteral("*.damaged-*") }, QDir::Files).size(), 1);
    }

    // --once takes what it can in one pass and ends, naming what it left: the unfinished part
    // of a file a collector still writes, and (as a user other than root) a claimed file it
    // cannot read.
    void onceEndsNamingWhatItLeft()
    {
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        site.Drop(QStringLiteral("good.txt"), Records("g", 0, 5, 0));
        QFile held(QDir(site.importDir).filePath(QStringLiteral("held.txt")));
        QVERIFY(held.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        held.write(Records("h", 5, 1, 0).first() + "\r\n");
        const QString claimDir = QDir(site.importDir).filePath(QStringLiteral(".quorpbx-claimed-1"));
        const bool canDeny = ::geteuid() != 0;
        if (canDeny) {
            QVERIFY(QDir().mkpath(claimDir));
            QFile unreadable(claimDir + QStringLiteral("/20260101000000000.locked.txt"));
            QVERIFY(unreadable.open(QIODevice::WriteOnly));
            unreadable.write(Records("u", 6, 1, 0).first() + "\r\n");
            unreadable.close();
            QVERIFY(unreadable.setPermissions(QFileDevice::Permissions()));
        }
        QProcess p;
        site.Prepare(p, site.Arguments({ QStringLiteral("--once") }));
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start();
        QVERIFY2(p.waitForFinished(30000), "--once did not end");
        QCOMPARE(p.exitCode(), 2);
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("held.txt")), qPrintable(err));
        if (canDeny)
            QVERIFY2(err.contains(QStringLiteral("locked.txt")), qPrintable(err));
        // the complete line of the file still written is imported; the file waits for its writer
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 6);
        QCOMPARE(QDir(claimDir).entryList({ QStringLiteral("*held.txt") }, QDir::Files).size(), 1);
        held.close();
    }

    // Another program updates the persons' ledger rows again and again: the importer's
    // update conflicts with it and waits, and no call is given up.
    void concurrentLedgerWriter()
    {
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        const QList<int> persons = AddPersons(site, 5);
        // Enough calls that the importer, booking them in batches, still runs for seconds.
        const int files = 20;
        for (int f = 0; f < files; ++f)
            site.Drop(QStringLiteral("c%1.txt").arg(f), Records("c", f * 60, 60, 5));
        QProcess p;
        site.Prepare(p, site.Arguments({ QStringLiteral("--once") }));
        Setenv(p, QStringLiteral("QUORPBX_DB_WAIT_MS"), QStringLiteral("1000"));
        p.start();
        QSqlDatabase other = site.fdb.open(QStringLiteral("ledgerwriter"));
        int rounds = 0;
        int held = 0;
        while (p.state() != QProcess::NotRunning && rounds < 600) {
            ++rounds;
            QVERIFY(other.transaction());
            QSqlQuery q(other);
            // The workstation meets the importer's updates too; it tries again later.
            if (!q.exec(QStringLiteral("UPDATE KASSENBUCH SET ZAHLE = COALESCE(ZAHLE, 0) + 0"))) {
                q.finish();
                other.rollback();
                QTest::qWait(100);
                continue;
            }
            ++held;
            QTest::qWait(200);
            QVERIFY(other.commit());
            QTest::qWait(300);
        }
        QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, qPrintable(p.readAllStandardError() + site.DailyLog()));
        // The importer keeps the rows busy with its batches: the workstation gets its turn now
        // and then, but it must have held them while the importer ran.
        QVERIFY2(held > 0, qPrintable(QString::number(held)));
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), files * 60);
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), files * 60);
        QVERIFY2(
            !errorLog(site.work.path()).contains(QStringLiteral("Buchung")), qPrintable(errorLog(site.work.path())));
        VerifyBalanced(site, persons);
    }

    // Another connection keeps its update of a ledger row open for seconds: the booking's
    // wait is cut short and tried again, and meanwhile the importer goes on taking files in.
    void heldLedgerRowDoesNotStopTheIntake()
    {
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        const QList<int> persons = AddPersons(site, 1);
        QProcess p;
        site.Prepare(p, site.Arguments());
        Setenv(p, QStringLiteral("QUORPBX_DB_WAIT_MS"), QStringLiteral("500"));
        p.start();
        QSqlDatabase other = site.fdb.open(QStringLiteral("rowholder"));
        QVERIFY(other.transaction());
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("UPDATE KASSENBUCH SET ZAHLE = COALESCE(ZAHLE, 0) + 0")));
        site.Drop(QStringLiteral("a.txt"), Records("w", 0, 4, 1));
        QTest::qWait(2500);
        site.Drop(QStringLiteral("b.txt"), Records("w", 4, 4, 1));
        // Taken into the journal although the first booking still waits.
        QVERIFY2(WaitFor([&] { return QDir(site.importDir).entryList({ "*.txt" }, QDir::Files).isEmpty(); }, 8000),
            qPrintable(site.DailyLog()));
        QVERIFY(site.Count("SELECT COUNT(*) FROM CALLS") < 8);
        QVERIFY(other.commit());
        QVERIFY(WaitFor([&] { return site.Count("SELECT COUNT(*) FROM CALLS") == 8; }, 30000));
        Stop(p);
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), 8);
        VerifyBalanced(site, persons);
    }
};

QTEST_GUILESS_MAIN(TestImportLosses)
#include "tst_importlosses.moc"
