// quorPBXImp as a program: started offscreen on a fresh database with file import, it takes
// dropped files, bills them and closes on SIGTERM like "Yes" on the close question.

#include "ImportSite.h"
#include "ImporterRun.h"
#include "IsqlHolder.h"
#include "SharedSiteFolder.h"
#include "UCfg.h"
#include "UGlobalLock.h"
#include "UJournal.h"
#include "UStallGuard.h"
#include "WaitFor.h"

#include <QDirIterator>
#include <QSqlError>

#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace ImportFixtures;

namespace {
// The lines of a log that hold mark, without their line ends.
QList<QByteArray> LinesWith(const QByteArray &log, const char *mark)
{
    QList<QByteArray> lines;
    for (const QByteArray &l : log.split('\n'))
        if (l.contains(mark))
            lines << l.trimmed();
    return lines;
}

// Calls of the person with PIN 4711 from extension 201, count of them, each told apart by its
// note: tag and its number from 0.
QList<QByteArray> PinCalls(int count, const QByteArray &tag = {})
{
    QList<QByteArray> lines;
    for (int i = 0; i < count; ++i)
        lines << Record("O", "201", "04711", 1, "4711", "07", tag + QByteArray::number(i));
    return lines;
}
} // namespace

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
        QVERIFY(WaitFor([&] { return QDir(site.importDir).entryList({"*.txt"}, QDir::Files).isEmpty(); }, 60000));
        SignalProcess(p, SIGTERM);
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
        QVERIFY(RunOnce(site, p, 30000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 1);
        // the unrecognised record is in the discard log, not lost
        QFile discard(DayLogPath(site, QStringLiteral("Import_Discard_")));
        QVERIFY(discard.open(QIODevice::ReadOnly));
        QVERIFY(discard.readAll().contains("Z;05.03.2024"));
    }

    // A file the importer cannot take (here: a file stands where its claim folder belongs) is
    // named with the folder and the reason, and a run with --once fails.
    void onceFailsOnAFileItCannotTake()
    {
        ImportSite site;
        site.Drop(QStringLiteral("c.txt"), { Record("O", "301", "04711", 1) });
        const QString claimDir = QDir(site.importDir).filePath(QStringLiteral(".quorpbx-claimed-1"));
        QFile blocker(claimDir);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QProcess p;
        QVERIFY(RunOnce(site, p, 30000));
        QCOMPARE(p.exitCode(), 2);
        const QString log = site.DailyLog();
        QVERIFY2(log.contains(claimDir) && log.contains(QStringLiteral("c.txt")), qPrintable(log));
        QVERIFY(QFile::exists(QDir(site.importDir).filePath(QStringLiteral("c.txt"))));
    }

    // Another user who may write the import folder (the site's group folder, 2770 without the
    // sticky bit) puts links there: one to a file only the importer's user may read, holding
    // the database password and a call, or one in place of the claim folder, to a private
    // folder of the importer's user. Nothing is read through them: no call is stored, the
    // password appears in no log, the links stay and are named, the private folder is as it was.
    void linksOfAnotherUserAreNotFollowed_data()
    {
        QTest::addColumn<bool>("claimFolder");
        QTest::newRow("import file linked to the importer's settings") << false;
        QTest::newRow("claim folder linked to a private folder") << true;
    }
    void linksOfAnotherUserAreNotFollowed()
    {
        QFETCH(bool, claimFolder);
        if (::geteuid() != 0)
            QSKIP("needs root to act as two users");
        ImportSite site;
        const QByteArray work = QFile::encodeName(site.work.path());
        const QByteArray import = QFile::encodeName(site.importDir);
        QVERIFY(::chmod(work.constData(), 0711) == 0);
        QVERIFY(::chown(import.constData(), 0, 4242) == 0 && ::chmod(import.constData(), 02770) == 0);
        const QByteArray secretText = "DBPW=geheim-4711\r\n" + Record("O", "301", "04711", 1) + "\r\n";
        const QString privateDir = QDir(site.work.path()).filePath(QStringLiteral("privat"));
        QVERIFY(::mkdir(QFile::encodeName(privateDir).constData(), 0700) == 0);
        const QString secret = privateDir + QStringLiteral("/20260101000000000.quorPBX.txt");
        QFile f(secret);
        QVERIFY(f.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner));
        f.write(secretText);
        f.close();
        const QString claimDir = QDir(site.importDir).filePath(QStringLiteral(".quorpbx-claimed-1"));
        const QString link = claimFolder ? claimDir : QDir(site.importDir).filePath(QStringLiteral("a.txt"));
        QCOMPARE(QProcess::execute(QStringLiteral("setpriv"),
                     { QStringLiteral("--reuid=4242"), QStringLiteral("--regid=4242"), QStringLiteral("--clear-groups"),
                         QStringLiteral("ln"), QStringLiteral("-s"), claimFolder ? privateDir : secret, link }),
            0);
        if (claimFolder)
            site.Drop(QStringLiteral("c.txt"), { Record("O", "302", "04711", 1) });

        QProcess p;
        QVERIFY(RunOnce(site, p, 30000));
        QCOMPARE(p.exitCode(), 2);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 0);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QDir(privateDir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList { QFileInfo(secret).fileName() });
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), secretText);
        if (claimFolder)
            QVERIFY(QFile::exists(QDir(site.importDir).filePath(QStringLiteral("c.txt"))));
        QDirIterator logs(QDir(site.work.path()).filePath(QStringLiteral("Log")), QDir::Files);
        while (logs.hasNext()) {
            QFile log(logs.next());
            QVERIFY(log.open(QIODevice::ReadOnly));
            QVERIFY2(!log.readAll().contains("geheim"), qPrintable(log.fileName()));
        }
        QFile error(DayLogPath(site, QStringLiteral("Import_Error_")));
        QVERIFY(error.open(QIODevice::ReadOnly));
        const QString named = QString::fromLatin1(error.readAll());
        QVERIFY2(named.contains(link) && named.contains(QStringLiteral("symbolischer Link")), qPrintable(named));
    }

    // Under umask 000 or 022 the files that hold calls and PINs are the importer's alone (0600, folders
    // 0700); in the site's group folder (setgid, group-writable) its logs and their folder are the
    // group's too (0660, 2770), as the importers and administrators of that group share them.
    void filesOfCallsArePrivateWhateverTheUmask_data()
    {
        SharedSite::AddFolderAndUmaskRows();
    }
    void filesOfCallsArePrivateWhateverTheUmask()
    {
        QFETCH(bool, group);
        QFETCH(int, umask);
        if (group && ::geteuid() != 0)
            QSKIP("needs root to give the site folder a group");
        ImportSite site;
        const QByteArray work = QFile::encodeName(site.work.path());
        if (group)
            QVERIFY(::chown(work.constData(), 0, 4242) == 0 && ::chmod(work.constData(), 02770) == 0);
        // a call, a record that is discarded, and a line too long to be a record (the error file)
        site.Drop(QStringLiteral("c.txt"),
            { Record("O", "301", "04711", 1), Record("Z", "302", "04711", 1), QByteArray(70000, 'x') });
        QProcess p;
        PrepareOnce(site, p);
        const mode_t old = ::umask(mode_t(umask));
        p.start();
        ::umask(old);
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 1);
        struct Expected
        {
            QString path;
            mode_t mode;
            bool group;
        };
        const QString day = QDate::currentDate().toString("yyyyMMdd");
        const mode_t logMode = group ? 0660 : 0600;
        QList<Expected> expected {
            { QStringLiteral("Log"), mode_t(group ? 02770 : 0700), group },
            { QStringLiteral("Log/Import_Error_") + day + ".LOG", logMode, group },
            { QStringLiteral("Log/Import_Discard_") + day + ".LOG", logMode, group },
            { QStringLiteral("import/.quorpbx-claimed-1"), 0700, false },
            { site.JournalDir(), 0700, false },
            { site.DataHome(), 0700, false },
        };
        const QStringList journals = QDir(site.JournalDir()).entryList({ QStringLiteral("*.jnl") }, QDir::Files);
        QCOMPARE(journals.size(), 1);
        expected.append({ site.JournalDir() + '/' + journals.first(), 0600, false });
        for (const Expected &e : expected) {
            struct stat st
            {
            };
            const QString path = QDir(site.work.path()).filePath(e.path);
            QVERIFY2(::stat(QFile::encodeName(path).constData(), &st) == 0, qPrintable(path));
            QVERIFY2((st.st_mode & (e.mode & 07000 ? 07777 : 0777)) == e.mode,
                qPrintable(QStringLiteral("%1: %2").arg(path).arg(st.st_mode & 07777, 0, 8)));
            if (e.group)
                QCOMPARE(st.st_gid, gid_t(4242));
        }
    }

    // The watch on a database call that hangs writes to the daily log from a thread of its own:
    // under umask 000 it makes the log and its folder as the other writers of that log do
    // (0600 and 0700, or 0660 and 2770 with the group in the group's site folder), and a link
    // another member put at the log's name is not written through.
    void stallReportWritesTheDailyLogSafely_data()
    {
        QTest::addColumn<bool>("groupFolder");
        QTest::addColumn<bool>("link");
        QTest::newRow("own site folder") << false << false;
        QTest::newRow("group site folder 2770") << true << false;
        QTest::newRow("link of another member at the log") << true << true;
    }
    void stallReportWritesTheDailyLogSafely()
    {
        QFETCH(bool, groupFolder);
        QFETCH(bool, link);
        if (groupFolder && !SharedSite::IsRoot())
            QSKIP("needs root to act as a second member of the site's group");
        QTemporaryDir work;
        QVERIFY(!groupFolder || SharedSite::MakeGroupFolder(work.path()));
        const QString logDir = work.filePath(QStringLiteral("Log"));
        const QString log = work.filePath(DailyLogFile());
        SharedSite::VictimFile victim;
        if (link) {
            QVERIFY(QDir().mkdir(logDir) && SharedSite::MakeGroupFolder(logDir));
            QVERIFY(SharedSite::PlantLink(victim.path(), log));
        }
        // The guard says every report on stderr as well, after the log: that line shows it is done.
        QTemporaryFile said;
        QVERIFY(said.open());
        const QString what = QStringLiteral("Testwartezeit %1").arg(QLatin1String(QTest::currentDataTag()));
        const QString before = QDir::currentPath();
        const int stderrCopy = ::dup(2);
        ::dup2(said.handle(), 2);
        QDir::setCurrent(work.path());
        bool reported = false;
        {
            SharedSite::UmaskScope umask(0);
            TStallGuard::Instance().Enter(what, 1000);
            reported = WaitFor(
                [&] {
                    QFile f(said.fileName());
                    return f.open(QIODevice::ReadOnly) && QString::fromLocal8Bit(f.readAll()).contains(what);
                },
                10000);
            TStallGuard::Instance().Leave();
        }
        QDir::setCurrent(before);
        ::dup2(stderrCopy, 2);
        ::close(stderrCopy);
        QVERIFY(reported);
        if (link) {
            QVERIFY(victim.Unchanged());
            QVERIFY(QFileInfo(log).isSymLink());
            return;
        }
        QCOMPARE(SharedSite::ModeOf(logDir), groupFolder ? 02770u : 0700u);
        QCOMPARE(SharedSite::ModeOf(log), groupFolder ? 0660u : 0600u);
        if (groupFolder)
            QCOMPARE(SharedSite::GroupOf(log), SharedSite::Group);
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromLatin1(f.readAll()).contains(what));
    }

    // A ledger lock row a crashed program left ten minutes ago is removed as stale, and every
    // call is booked.
    void staleLedgerLockIsRemoved()
    {
        ImportSite site;
        const int patid = AddPerson(site.db, QStringLiteral("4711"), 1);
        QSqlQuery q(site.db);
        q.prepare(QStringLiteral("INSERT INTO GLOBALLOCKS (NAME, LOCKTIME) VALUES ('KBEVENT', DATEADD(-600 SECOND TO %1))")
                      .arg(LockClockSql()));
        q.addBindValue(LockClockParam());
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        site.Drop(QStringLiteral("d.txt"), PinCalls(200));
        QProcess p;
        QVERIFY2(RunOnce(site, p, 60000), qPrintable(site.DailyLog()));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE PATID = ?", { patid }), 200);
        QCOMPARE(site.Count("SELECT SUM(TELESUM) FROM KASSENBUCH WHERE PATID = ?", { patid }), 200 * 12);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM GLOBALLOCKS"), 0);
    }

    // A holder that stopped while it held the ledger lock in its transaction: the daily log
    // names the lock and the holder, a run with --once ends after its wait with exit 2 and
    // what it left, and the next run stores those records once the holder is gone.
    void frozenLockHolderIsNamed()
    {
        ImportSite site;
        AddPerson(site.db, QStringLiteral("4711"), 1);
        QSqlDatabase holder = site.fdb.open(QStringLiteral("frozen"));
        QVERIFY(holder.isOpen());
        QSqlQuery name(holder);
        QVERIFY(name.exec(QStringLiteral(
            "SELECT RDB$SET_CONTEXT('USER_SESSION', 'QUORPBX_PROGRAM', 'Testhalter') FROM RDB$DATABASE")));
        QVERIFY(name.next()); // set as the row is fetched
        name.finish();
        QVERIFY(holder.transaction());
        QSqlQuery hold(holder);
        QVERIFY(hold.exec(QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT')")));
        site.Drop(QStringLiteral("e.txt"), PinCalls(5));
        QProcess p;
        QVERIFY2(RunOnce(site, p, 60000,
                     { { QStringLiteral("QUORPBX_DB_WAIT_MS"), QStringLiteral("300") },
                         { QStringLiteral("QUORPBX_LOCK_REPORT_MS"), QStringLiteral("1000") },
                         { QStringLiteral("QUORPBX_ONCE_WAIT_MS"), QStringLiteral("4000") } }),
            qPrintable(site.DailyLog()));
        QCOMPARE(p.exitCode(), 2);
        const QString log = site.DailyLog();
        QVERIFY2(log.contains(QStringLiteral("Sperre KBEVENT seit")) && log.contains(QStringLiteral("Testhalter")),
            qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("Nicht importiert: 5 Datensätze")), qPrintable(log));
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 0);

        holder.rollback();
        QProcess again;
        QVERIFY(RunOnce(site, again, 60000));
        QCOMPARE(again.exitCode(), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 5);
    }

    // A database of an earlier build: the importer says how to bring it up to date and ends;
    // after the schema tool did so, the calls are imported.
    void olderDatabaseIsNamedAndUpgraded()
    {
        ImportSite site;
        QSqlQuery q(site.db);
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE IMPORTSTATE DROP JOURNALID")));
        site.Drop(QStringLiteral("f.txt"), { Record("O", "301", "04711", 1) });
        QProcess p;
        QVERIFY(RunOnce(site, p, 30000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(site.DailyLog().contains(QStringLiteral("quorpbx-createdb --upgrade")), qPrintable(site.DailyLog()));

        QProcess tool;
        tool.setProcessEnvironment(p.processEnvironment());
        tool.start(QDir(qEnvironmentVariable("QUORPBX_BIN_DIR")).filePath(QStringLiteral("quorpbx-createdb")),
            { QStringLiteral("--upgrade"), site.fdb.path() });
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY(tool.readAllStandardOutput().contains("Spalte IMPORTSTATE.JOURNALID angelegt"));

        QProcess again;
        QVERIFY(RunOnce(site, again, 30000));
        QCOMPARE(again.exitCode(), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 1);
    }

    // --once meets a file whose last line a collector is still appending in pieces: the run
    // waits for the rest as the service does and stores the whole call, not its first half.
    void onceWaitsForAnUnfinishedLastLine()
    {
        ImportSite site;
        const QByteArray last = Record("O", "204", "0301234567", 4, "", "07", "whole-4");
        QFile f(QDir(site.importDir).filePath(QStringLiteral("a.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 1; i <= 3; ++i)
            f.write(Record("O", "201", "04711", 1, "", "07", "whole-" + QByteArray::number(i)) + "\r\n");
        f.write(last.left(20));
        f.close();
        QProcess p;
        // Far longer than the test takes, however slowly the importer starts: the half line must
        // not count as rested before its end comes.
        PrepareOnce(site, p, { { QStringLiteral("QUORPBX_FILE_SETTLE_MS"), QStringLiteral("100000") } });
        // A whole file beside it, taken in the same pass: once its call is stored, a pass has
        // looked at the half line and left it.
        site.Drop(QStringLiteral("b.txt"), { Record("O", "202", "04711", 1, "", "07", "beside") });
        p.start();
        QVERIFY(p.waitForStarted());
        QVERIFY(WaitFor([&] { return site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS")) >= 1; }, 60000));
        QCOMPARE(site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS")), 1);
        QVERIFY(f.exists());
        QCOMPARE(p.state(), QProcess::Running);
        QVERIFY(f.open(QIODevice::Append));
        f.write(last.mid(20) + "\r\n");
        f.close();
        QVERIFY(WaitForEnd(p, 60000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 5);
        QSqlQuery rows(site.db);
        QVERIFY(rows.exec(QStringLiteral("SELECT VNST, PULSE, ZUSATZ1 FROM CALLS ORDER BY CALLID")));
        QStringList stored;
        while (rows.next())
            stored << QStringLiteral("%1/%2/%3").arg(rows.value(0).toString(), rows.value(1).toString(),
                rows.value(2).toString().trimmed());
        QCOMPARE(stored.last(), QStringLiteral("204/4/whole-4"));
    }

    // --once ended by a stop signal while its records wait for the ledger lock: they stay in
    // the journal, and the run says so with exit 2.
    void onceStoppedWithRecordsLeftFails()
    {
        ImportSite site;
        AddPerson(site.db, QStringLiteral("4711"), 1);
        QSqlQuery lock(site.db);
        QVERIFY(lock.exec(QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT')")));
        site.Drop(QStringLiteral("s.txt"), PinCalls(10));
        QProcess p;
        PrepareOnce(site, p, { { QStringLiteral("QUORPBX_LOCK_STALE_MS"), QStringLiteral("600000") } });
        p.start();
        QVERIFY(p.waitForStarted());
        QVERIFY(WaitFor([&] { return QDir(site.importDir).entryList({ "*.txt" }, QDir::Files).isEmpty(); }, 15000));
        QTest::qWait(1500);
        SignalProcess(p, SIGTERM);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        QVERIFY2(site.DailyLog().contains(QStringLiteral("Nicht importiert: 10 Datensätze")), qPrintable(site.DailyLog()));
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 0);
    }

    // A database of a build without journal identities, whose journal still holds records not
    // imported: after the schema tool brought it up to date, the importer stores them, once.
    void journalOfAnOlderBuildIsImported()
    {
        ImportSite site;
        QSqlQuery q(site.db);
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE IMPORTSTATE DROP JOURNALID")));
        const QString oldPath = QDir(site.work.path()).filePath(QStringLiteral("old/quorPBX_Modul1.jnl"));
        {
            TRecordJournal old(oldPath);
            QVERIFY(old.Open(0));
            QList<QByteArray> lines;
            for (int i = 1; i <= 50; ++i)
                lines << Record("O", "201", "04711", 1, "", "07", "old-" + QByteArray::number(i));
            QVERIFY(old.Append(lines.mid(0, 20)));
            QVERIFY(old.Append(lines.mid(20)));
        }
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS, JOURNALFILE, CHANGED) "
                                         "VALUES (1, 0, ?, CURRENT_TIMESTAMP)")));
        q.addBindValue(oldPath);
        QVERIFY(q.exec());
        QProcess tool;
        site.Prepare(tool, {});
        tool.start(QDir(qEnvironmentVariable("QUORPBX_BIN_DIR")).filePath(QStringLiteral("quorpbx-createdb")),
            { QStringLiteral("--upgrade"), site.fdb.path() });
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);
        for (int run = 0; run < 2; ++run) {
            QProcess p;
            QVERIFY(RunOnce(site, p, 30000));
            QCOMPARE(p.exitCode(), 0);
            QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 50);
            QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), 50);
        }
    }

    // Blanks around a duration or units are padding: the call is billed by its number. A field
    // that is there but holds no number is stored as 0 and named with its record in the error
    // file; an empty units field is no units and no fault.
    void paddedNumbersAreBilled_data()
    {
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QList<QByteArray>>("lines");
        // direction;date;time;seconds;extension;dialled;units;trunk;PIN;note
        QTest::newRow("separated") << false
                                   << QList<QByteArray>{ "O;05.03.2024;17:45:10;125 ;201;04711;7 ;07;4711;",
                                          "O;05.03.2024;17:45:10;12a;202;04711;3;07;4711;",
                                          "O;05.03.2024;17:45:10; 60;203;04711;x;07;4711;",
                                          "I;05.03.2024;17:45:10;30;204;04711;;07;;" };
        // direction at 1, date at 3, time at 14, seconds at 23 (6), extension at 30 (4),
        // dialled at 35 (12), units at 48 (4), PIN at 53 (4)
        QTest::newRow("fixed") << true
                               << QList<QByteArray>{ "O 05.03.2024 17:45:10 125    201  04711        7    4711",
                                      "O 05.03.2024 17:45:10 12a    202  04711           3 4711",
                                      "O 05.03.2024 17:45:10     60 203  04711        x    4711",
                                      "I 05.03.2024 17:45:10 30     204  04711                " };
    }
    void paddedNumbersAreBilled()
    {
        QFETCH(bool, fixed);
        QFETCH(QList<QByteArray>, lines);
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        if (fixed) {
            QVERIFY(SaveModuleSettings(
                site, [](TGebSatzDefault &s) { s.Trennung = false; },
                [](TSetGS &gs) {
                    gs.Separated = false;
                    gs.StartDatum = { 3, 10 };
                    gs.StartZeit = { 14, 8 };
                    gs.Dauer = { 23, 6 };
                    gs.ASub = { 30, 4 };
                    gs.BSub = { 35, 12 };
                    gs.Takte = { 48, 4 };
                    gs.Buendel = { -1, 0 };
                    gs.PIN = { 53, 4 };
                    gs.Zusatz1 = { -1, 0 };
                }));
        }
        const int patid = AddPerson(site.db, QStringLiteral("4711"), 1);
        site.Drop(QStringLiteral("p.txt"), lines);
        QProcess p;
        QVERIFY2(RunOnce(site, p, 30000), qPrintable(site.DailyLog()));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 4);

        auto call = [&](const char *ext) {
            QSqlQuery q(site.db);
            q.prepare(QStringLiteral("SELECT DAUER, PULSE, BETRAG, TIMEENDE FROM CALLS WHERE VNST = ?"));
            q.addBindValue(QString::fromLatin1(ext));
            if (!q.exec() || !q.next())
                return QString();
            return QStringLiteral("%1/%2/%3/%4")
                .arg(q.value(0).toInt())
                .arg(q.value(1).toInt())
                .arg(q.value(2).toInt())
                .arg(q.value(3).toDateTime().toString(QStringLiteral("hh:mm:ss")));
        };
        // Tariff 1: 12 ct a unit; the end is the start plus the duration.
        QCOMPARE(call("201"), QStringLiteral("125/7/84/17:47:15"));
        QCOMPARE(call("202"), QStringLiteral("0/3/36/17:45:10"));
        QCOMPARE(call("203"), QStringLiteral("60/0/0/17:46:10"));
        QCOMPARE(call("204"), QStringLiteral("30/0/0/17:45:40"));
        QCOMPARE(site.Count("SELECT SUM(TELESUM) FROM KASSENBUCH WHERE PATID = ?", { patid }), 84 + 36);

        QFile errors(DayLogPath(site, QStringLiteral("Import_Error_")));
        QVERIFY(errors.open(QIODevice::ReadOnly));
        const QList<QByteArray> faults = LinesWith(errors.readAll(), "Keine Zahl");
        QCOMPARE(faults.size(), 2);
        QVERIFY2(faults[0].contains("Feld DAUER") && faults[0].endsWith(lines[1]), faults[0].constData());
        QVERIFY2(faults[1].contains("Feld PULSE") && faults[1].endsWith(lines[2]), faults[1].constData());
    }

    // A layout that gives the end instead of the duration: the duration is computed from it, and
    // an end that is no complete time (garbled, or shifted by a blank before it) is named with
    // its record in the error file instead of billing a wrong duration without a word.
    void unreadableEndIsNamed()
    {
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        QVERIFY(SaveModuleSettings(site, {}, [](TSetGS &gs) {
            gs.Dauer = { -1, 0 };
            gs.EndeDatum = { 2, 0 };
            gs.EndeZeit = { 4, 0 };
            gs.EndeDatumForm = QStringLiteral("dd.mm.yyyy");
            gs.EndeZeitForm = QStringLiteral("hh:nn:ss");
            gs.TimeMode = gs.CalcTimeMode();
        }));
        AddPerson(site.db, QStringLiteral("4711"), 1);
        // direction;date;start;end;extension;dialled;units;trunk;PIN
        const QList<QByteArray> lines { "O;05.03.2024;17:45:10;17:47:15 ;201;04711;7;07;4711;",
            "O;05.03.2024;17:45:10;17:4x:15;202;04711;3;07;4711;",
            "O;05.03.2024;17:45:10; 17:47:15;203;04711;2;07;4711;" };
        site.Drop(QStringLiteral("e.txt"), lines);
        QProcess p;
        QVERIFY2(RunOnce(site, p, 30000), qPrintable(site.DailyLog()));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 3);
        QCOMPARE(site.Count("SELECT DAUER FROM CALLS WHERE VNST = '201'"), 125);

        QFile errors(DayLogPath(site, QStringLiteral("Import_Error_")));
        QVERIFY(errors.open(QIODevice::ReadOnly));
        const QList<QByteArray> named = LinesWith(errors.readAll(), "Ende nicht lesbar");
        QCOMPARE(named.size(), 2);
        QVERIFY2(named[0].endsWith(lines[1]), named[0].constData());
        QVERIFY2(named[1].endsWith(lines[2]), named[1].constData());
    }

    // An extension written without department or cost centre (table import, older databases,
    // direct SQL) is priced and masked by its own tariff, as the extensions page shows it, and
    // is not registered a second time.
    void extensionWithoutDepartmentKeepsItsTariff()
    {
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        QSqlQuery q(site.db);
        // Tariff 4: 15 ct a unit, itemised lists masked by 9; tariff 3: 20 ct, not masked.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE) VALUES ('205', 4, NULL, NULL)")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) VALUES ('206', 3, 'Chirurgie', NULL, NULL)")));
        site.Drop(QStringLiteral("n.txt"), { Record("O", "205", "04711", 3), Record("O", "206", "0301", 2) });
        QProcess p;
        QVERIFY2(RunOnce(site, p, 30000), qPrintable(site.DailyLog()));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(ImportFixtures::Value(site.db, QStringLiteral("SELECT BETRAG || ' ' || ZIELNR FROM CALLS WHERE VNST = '205'")).toString(),
            QStringLiteral("45 *****"));
        QCOMPARE(ImportFixtures::Value(site.db, QStringLiteral("SELECT BETRAG || ' ' || ZIELNR FROM CALLS WHERE VNST = '206'")).toString(),
            QStringLiteral("40 0301"));
        QCOMPARE(site.Count("SELECT COUNT(*) FROM NST"), 2);
    }

    // On the embedded set-up another program attached to the database is stopped (SIGSTOP)
    // while it holds the ledger lock in its transaction, or while it only reads: the importer
    // names it in the daily log, a run with --once ends after its wait, a service answers
    // SIGTERM, both with exit 2, and the records are stored by the next run.
    void stoppedProgramDoesNotHangTheImporter_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("once");
        QTest::addColumn<bool>("importerFirst"); // stopped while the importer runs
        QTest::newRow("lock in its transaction, --once")
            << QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT');") << true << false;
        QTest::newRow("only reading, SIGTERM") << QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH;") << false << false;
        QTest::newRow("lock taken while the importer runs, SIGTERM")
            << QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT');") << false << true;
    }
    void stoppedProgramDoesNotHangTheImporter()
    {
        QFETCH(QString, sql);
        QFETCH(bool, once);
        QFETCH(bool, importerFirst);
        ImportSite site;
        AddPerson(site.db, QStringLiteral("4711"), 1);
        const QList<QByteArray> lines = PinCalls(5, "held-");
        // The other program: isql on the same embedded file, with the same Firebird root.
        QProcess other;
        auto holdAndStop = [&] {
            QByteArray said;
            QVERIFY2(StartIsqlHolder(other, site.fdb.path(), sql.toUtf8(), &said), said.constData());
            QVERIFY(SignalProcess(other, SIGSTOP));
            site.Drop(QStringLiteral("h.txt"), lines);
        };
        if (!importerFirst) {
            holdAndStop();
            if (QTest::currentTestFailed())
                return;
        }

        QProcess p;
        site.Prepare(p, site.Arguments(once ? QStringList{ QStringLiteral("--once") } : QStringList{}));
        SetEnvironment(p,
            { { QStringLiteral("QUORPBX_DB_WAIT_MS"), QStringLiteral("1000") },
                { QStringLiteral("QUORPBX_LOCK_REPORT_MS"), QStringLiteral("1000") },
                { QStringLiteral("QUORPBX_ONCE_WAIT_MS"), QStringLiteral("3000") },
                { QStringLiteral("QUORPBX_LOCK_STALE_MS"), QStringLiteral("600000") } });
        p.start();
        QVERIFY(p.waitForStarted());
        if (importerFirst) {
            QVERIFY(WaitFor([&] { return !QDir(site.JournalDir()).entryList({ "*.jnl" }, QDir::Files).isEmpty(); }, 20000));
            QTest::qWait(1000);
            holdAndStop();
            if (QTest::currentTestFailed())
                return;
        }
        const QString pid = QString::number(other.processId());
        auto named = [&] {
            const QString log = site.DailyLog();
            return log.contains(QStringLiteral(" seit ")) && log.contains(pid);
        };
        if (!once) {
            QVERIFY2(WaitFor(named, 40000), qPrintable(site.DailyLog()));
            SignalProcess(p, SIGTERM);
        }
        const bool ended = p.waitForFinished(40000);
        if (!ended)
            p.kill();
        SignalProcess(other, SIGCONT);
        other.kill();
        other.waitForFinished(5000);
        QVERIFY2(ended, qPrintable(site.DailyLog()));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
        QVERIFY2(named(), qPrintable(site.DailyLog()));

        QProcess again;
        QVERIFY(RunOnce(site, again, 60000));
        QCOMPARE(again.exitCode(), 0);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 5);
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), 5);
    }
};

QTEST_GUILESS_MAIN(TestImporterProgram)
#include "tst_importerprogram.moc"
