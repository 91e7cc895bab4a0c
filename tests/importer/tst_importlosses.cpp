// quorPBXImp as a program against the ways a record could be lost or doubled: a collector
// still writing its file, two importers of one module, a restart from another folder, a
// damaged journal and an over-long line, --once with a file it cannot take, another
// program's ledger updates. Each run ends with every record once and every ledger equal to
// its booked calls.

#include "ImportSite.h"
#include "UFileIntake.h"
#include "UJournal.h"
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
    SignalProcess(p, SIGTERM);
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

// One run with --once to its end; its exit code.
int RunOnce(ImportSite &site)
{
    QProcess p;
    site.Prepare(p, site.Arguments({ QStringLiteral("--once") }));
    p.start();
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A journal entry as written to disk: type, sequence, length, payload, checksum (little-endian).
QByteArray JournalEntry(char type, qint64 seq, const QByteArray &payload)
{
    QByteArray e(1, type);
    for (int i = 0; i < 8; ++i)
        e.append(char((quint64(seq) >> (8 * i)) & 0xFF));
    for (int i = 0; i < 4; ++i)
        e.append(char((quint32(payload.size()) >> (8 * i)) & 0xFF));
    e.append(payload);
    const quint32 crc = TRecordJournal::Crc32(e.constData(), e.size());
    for (int i = 0; i < 4; ++i)
        e.append(char((crc >> (8 * i)) & 0xFF));
    return e;
}

// The calls a PIN books: every other one of Records.
int Booked(const QList<QByteArray> &lines)
{
    int n = 0;
    for (const QByteArray &l : lines)
        n += l.contains(";60") ? 1 : 0;
    return n;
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
        SignalProcess(first, SIGKILL);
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

    // The database names the journal of a build without journal identities (or of a run that
    // ended before it stored one): a collector still holds the file that journal claimed, and its
    // first three lines are in it, waiting or already stored. The new journal takes over the
    // file's progress with the records: the file goes on after its third line, nothing twice.
    void claimOfATakenOverJournalGoesOn_data()
    {
        QTest::addColumn<bool>("oldLayout"); // records without arrival, the offset alone
        QTest::addColumn<int>("stored"); // of the three lines, as the database says
        QTest::newRow("older build, three waiting") << true << 0;
        QTest::newRow("ended process, three stored") << false << 3;
    }
    void claimOfATakenOverJournalGoesOn()
    {
        QFETCH(bool, oldLayout);
        QFETCH(int, stored);
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        const QList<int> persons = AddPersons(site, 3);
        const QList<QByteArray> lines = Records("held", 0, 10, 3);
        const QString claimDir = QDir(site.importDir).filePath(QStringLiteral(".quorpbx-claimed-1"));
        QVERIFY(QDir().mkpath(claimDir));
        const QByteArray claim = "20260101000000000.day.txt";
        QFile held(claimDir + QLatin1Char('/') + QString::fromLatin1(claim));
        QVERIFY(held.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        QByteArray text;
        for (const QByteArray &l : lines)
            text += l + "\r\n";
        held.write(text);
        if (TFileIntake::FileUse(held.fileName()) != TFileIntake::TUse::InUse)
            QSKIP("no leases on this file system");
        const qint64 offset = lines.at(0).size() + lines.at(1).size() + lines.at(2).size() + 6;

        const QString oldPath = QDir(site.work.path()).filePath(QStringLiteral("old/quorPBX_Modul1.jnl"));
        QVERIFY(QDir().mkpath(QFileInfo(oldPath).absolutePath()));
        if (oldLayout) {
            QByteArray old = "quorPBX journal 1\n" + JournalEntry('B', 0, QByteArray());
            for (int i = 0; i < 3; ++i)
                old += JournalEntry('R', i + 1, lines.at(i));
            old += JournalEntry('C', 3, claim + '@' + QByteArray::number(offset));
            QFile f(oldPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(old);
        } else {
            {
                TRecordJournal old(oldPath);
                QVERIFY(old.Open(0));
                QVERIFY(old.Append(lines.mid(0, 3),
                    TRecordJournal::SourceName(claim, offset, TRecordJournal::Crc32(text.constData(), offset), 0)));
            }
            // The lock of the process that wrote it, which ended without letting go.
            QProcess ended;
            ended.start(QStringLiteral("/bin/true"));
            QVERIFY(ended.waitForStarted());
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished());
            QFile lock(oldPath + QStringLiteral(".lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            lock.write(QByteArray::number(pid) + "\nquorPBXImp\n" + QSysInfo::machineHostName().toUtf8() + "\n");
        }
        QSqlQuery q(site.db);
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS, JOURNALFILE, CHANGED) "
                                         "VALUES (1, ?, ?, CURRENT_TIMESTAMP)")));
        q.addBindValue(stored);
        q.addBindValue(oldPath);
        QVERIFY(q.exec());

        // The collector still writes: the file stays, and --once names it.
        QCOMPARE(RunOnce(site), 2);
        QVERIFY(QFile::exists(oldPath + QStringLiteral(".uebernommen")));
        const QList<QByteArray> expected = lines.mid(stored);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), expected.size());
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), expected.size());
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE ZUSATZ1 IN ('held-0000', 'held-0001', 'held-0002')"),
            3 - stored);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM BUCHUNGEN"), Booked(expected));
        VerifyBalanced(site, persons);

        const QList<QByteArray> last = Records("held", 10, 1, 3);
        held.write(last.first() + "\r\n");
        held.close();
        QCOMPARE(RunOnce(site), 0);
        QVERIFY(QDir(claimDir).entryList(QDir::Files).isEmpty());
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), expected.size() + 1);
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), expected.size() + 1);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM BUCHUNGEN"), Booked(expected + last));
        VerifyBalanced(site, persons);
    }

    // A collector keeps its file open; its ten lines are stored, the journal is rewritten
    // without them (as the importer does once it passed its size while the file waits) and the
    // importer restarted. Then the collector truncates the file and writes it anew, below what
    // was taken: its new lines are stored, its old ones not again.
    void rewrittenFileAfterCompactionAndRestart_data()
    {
        QTest::addColumn<int>("keep"); // old lines the collector writes again first
        QTest::newRow("truncated, five new lines") << 0;
        QTest::newRow("three old lines again, five new") << 3;
    }
    void rewrittenFileAfterCompactionAndRestart()
    {
        QFETCH(int, keep);
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        const QList<int> persons = AddPersons(site, 3);
        const QList<QByteArray> old = Records("old", 0, 10, 3);
        QFile day(QDir(site.importDir).filePath(QStringLiteral("day.txt")));
        QVERIFY(day.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        for (const QByteArray &l : old)
            day.write(l + "\r\n");
        if (TFileIntake::FileUse(day.fileName()) != TFileIntake::TUse::InUse)
            QSKIP("no leases on this file system");
        QCOMPARE(RunOnce(site), 2);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 10);

        const QStringList journals = QDir(site.JournalDir()).entryList({ QStringLiteral("*.jnl") }, QDir::Files);
        QCOMPARE(journals.size(), 1);
        {
            TRecordJournal j(QDir(site.JournalDir()).filePath(journals.first()));
            QVERIFY(j.Open(site.Count("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1")));
            QVERIFY(!j.HasPending());
            const qint64 before = QFileInfo(j.Path()).size();
            QVERIFY(j.CompactKeepingSources(0));
            QVERIFY(QFileInfo(j.Path()).size() < before);
        }

        const QList<QByteArray> fresh = Records("new", 0, 5, 3);
        QVERIFY(day.resize(0));
        QVERIFY(day.seek(0));
        for (const QByteArray &l : old.mid(0, keep) + fresh)
            day.write(l + "\r\n");
        QCOMPARE(RunOnce(site), 2);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 15);
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), 15);
        const QString errors = errorLog(site.work.path());
        QVERIFY2(errors.contains(QStringLiteral("neue Zeilen werden übernommen")), qPrintable(errors));

        const QList<QByteArray> last = Records("new", 5, 1, 3);
        day.write(last.first() + "\r\n");
        day.close();
        QCOMPARE(RunOnce(site), 0);
        const QString claimDir = QDir(site.importDir).filePath(QStringLiteral(".quorpbx-claimed-1"));
        QVERIFY(QDir(claimDir).entryList(QDir::Files).isEmpty());
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 16);
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS"), 16);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM BUCHUNGEN"), Booked(old + fresh + last));
        VerifyBalanced(site, persons);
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
        QVERIFY2(WaitFor([&] { return QDir(site.importDir).entryList({ "*.txt" }, QDir::Files).isEmpty(); }, 60000),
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
