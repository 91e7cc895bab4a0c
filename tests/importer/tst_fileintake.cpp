#include "SmallDisk.h"
#include "UFileIntake.h"
#include "UJournal.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {
// A test's own folder: the import folder "in", made at once, and beside it the place of the
// journal Modul1.jnl.
struct IntakeFolder
{
    QTemporaryDir dir;
    const QString journalPath = dir.filePath(QStringLiteral("Modul1.jnl"));
    const QString in = dir.filePath(QStringLiteral("in"));
    const bool made = QDir().mkpath(in);

    // day.txt in the import folder, opened as a collector holds it: what it writes is on disk
    // at once, and the file stays open until the test closes it.
    bool holdDayFile(QFile &writer) const
    {
        writer.setFileName(in + QStringLiteral("/day.txt"));
        return writer.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
};

// The folder with its journal open, for a test that keeps the one journal throughout.
struct IntakeFolderWithJournal : IntakeFolder
{
    TRecordJournal j { journalPath };
    const bool ready = made && j.Open(0);
};
} // namespace

class TestFileIntake : public QObject
{
    Q_OBJECT
private:
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    static QList<QByteArray> records(const TRecordJournal &j)
    {
        QList<QByteArray> out;
        for (const TJournalEntry &e : j.Pending())
            out.append(e.record);
        return out;
    }
    // A journal's bytes as they are on disk, to be damaged and written back with overwrite().
    static bool readBytes(const QString &path, QByteArray *all)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        *all = f.readAll();
        return true;
    }
    static bool overwrite(const QString &path, const QByteArray &all)
    {
        QFile f(path);
        return f.open(QIODevice::ReadWrite) && f.write(all) == all.size();
    }
    // The lines old-01 .. old-10 that a collector wrote to its held file before the first scan.
    static QList<QByteArray> writeOldLines(QFile &writer)
    {
        QList<QByteArray> old;
        for (int i = 1; i <= 10; ++i) {
            old.append("old-" + QByteArray::number(i).rightJustified(2, '0'));
            writer.write(old.last() + "\r\n");
        }
        return old;
    }
    // A first journal at `path` takes the ten lines of the held file in one scan and is closed
    // again; the held file stays claimed. Gives what the claim folder holds then.
    static void takeTenLines(const QString &path, const TFileIntake::Settings &settings, QStringList *claims)
    {
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        TFileIntake intake(j, settings);
        QCOMPARE(intake.Scan(), 10);
        *claims = QDir(intake.ClaimDir()).entryList(QDir::Files);
    }

private slots:
    void takesLinesAndDeletesFile_data()
    {
        QTest::addColumn<bool>("killFirst");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("all lines") << false << QList<QByteArray>{"head", "r1 \xe4", "r2"};
        QTest::newRow("header skipped") << true << QList<QByteArray>{"r1 \xe4", "r2"};
    }
    void takesLinesAndDeletesFile()
    {
        QFETCH(bool, killFirst);
        QFETCH(QList<QByteArray>, expected);
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        writeFile(folder.in + QStringLiteral("/calls.txt"), "head\r\nr1 \xe4\r\n\r\nr2"); // blank line, no final CR LF
        writeFile(folder.in + QStringLiteral("/other.dat"), "not matched\r\n");

        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), killFirst, 1, 0 });
        QStringList log;
        intake.onLog = [&](const QString &t) { log << t; };
        QCOMPARE(intake.Scan(), expected.size());
        QCOMPARE(records(folder.j), expected);
        QVERIFY(!QFile::exists(folder.in + QStringLiteral("/calls.txt")));
        QVERIFY(QFile::exists(folder.in + QStringLiteral("/other.dat")));
        QCOMPARE(log, (QStringList{QStringLiteral("lese File ein..."), QStringLiteral("loesche File ...")}));
        QCOMPARE(QDir(intake.ClaimDir()).entryList(QDir::Files).size(), 0);
    }

    // Lines end at CR LF, LF or a lone CR; KillFirst drops the first line whatever ends it.
    void lineEnds_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("killFirst");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("CR only") << QByteArray("h\rr1\rr2\r") << true << QList<QByteArray>{"r1", "r2"};
        QTest::newRow("LF only") << QByteArray("h\nr1\nr2") << true << QList<QByteArray>{"r1", "r2"};
        QTest::newRow("mixed") << QByteArray("r0\r\nr1\rr2\n") << false << QList<QByteArray>{"r0", "r1", "r2"};
        QTest::newRow("empty first line killed") << QByteArray("\r\nh\r\nr1") << true << QList<QByteArray>{"h", "r1"};
        QTest::newRow("ten lines, first killed") << QByteArray("0\r\n1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n")
                                                  << true
                                                  << QList<QByteArray>{"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    }
    void lineEnds()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, killFirst);
        QFETCH(QList<QByteArray>, expected);
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        writeFile(folder.in + QStringLiteral("/calls.txt"), content);
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), killFirst, 1, 0 });
        QCOMPARE(intake.Scan(), expected.size());
        QCOMPARE(records(folder.j), expected);
    }

    // An empty mask names no file: nothing of the folder is taken or deleted.
    void emptyMaskTakesNothing()
    {
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        writeFile(folder.in + QStringLiteral("/readme"), "not a call\r\n");
        TFileIntake intake(folder.j, { folder.in, QString(), false, 1, 0 });
        QCOMPARE(intake.Scan(), 0);
        QVERIFY(QFile::exists(folder.in + QStringLiteral("/readme")));
        QVERIFY(!folder.j.HasPending());
    }

    // A collector that keeps its file open: its complete lines are taken while it writes (a
    // patient discharged meanwhile is still found), its unfinished last line waits, and the
    // file is deleted once the collector closed it.
    void fileHeldOpenByAWriterGivesItsCompleteLines()
    {
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        QFile writer;
        QVERIFY(folder.holdDayFile(writer));
        writer.write("r1\r\nr2 half");
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), false, 1, 60000 });
        if (TFileIntake::FileUse(writer.fileName()) == TFileIntake::TUse::Unknown)
            QSKIP("no leases on this file system");
        QCOMPARE(intake.Scan(), 0); // between two pieces of a line: left alone
        QCOMPARE(intake.Left().size(), 1);
        writer.write(" done\r\n");
        QCOMPARE(intake.Scan(), 2);
        QCOMPARE(records(folder.j), (QList<QByteArray> { "r1", "r2 half done" }));
        writer.write("r3\r\nr4 ha");
        QCOMPARE(intake.Scan(), 1);
        QCOMPARE(intake.Left().size(), 1);
        QCOMPARE(QDir(intake.ClaimDir()).entryList(QDir::Files).size(), 1);
        writer.write("lf\r\n");
        writer.close();
        QCOMPARE(intake.Scan(), 1);
        QCOMPARE(records(folder.j), (QList<QByteArray> { "r1", "r2 half done", "r3", "r4 half" }));
        QVERIFY(intake.Left().isEmpty());
        QCOMPARE(QDir(intake.ClaimDir()).entryList(QDir::Files).size(), 0);
    }

    // A collector that appends a line in pieces and closes the file between them: the piece
    // without its line end is not a line until the file has rested for the settle time.
    void lineWrittenInPiecesIsTakenWhole()
    {
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        auto append = [&](const QByteArray &piece) {
            QFile f(folder.in + QStringLiteral("/day.txt"));
            QVERIFY(f.open(QIODevice::Append));
            f.write(piece);
        };
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), false, 1, 60000 });
        append("r1\r\nr2 ha");
        QCOMPARE(intake.Scan(), 0);
        QVERIFY(!folder.j.HasPending());
        append("lf\r\n");
        QCOMPARE(intake.Scan(), 2);
        QCOMPARE(records(folder.j), (QList<QByteArray> { "r1", "r2 half" }));
        QVERIFY(!QFile::exists(folder.in + QStringLiteral("/day.txt")));
        QVERIFY(intake.Left().isEmpty());
    }

    // A claim whose first lines are in the journal already (a crash between two batches) is
    // read on from where the batches ended, nothing twice, the last line without its end too
    // once the file rested.
    void claimIsReadOnWhereItsBatchesEnded()
    {
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*"), false, 1, 0 });
        QVERIFY(QDir().mkpath(intake.ClaimDir()));
        const QString claimed = intake.ClaimDir() + QStringLiteral("/20260101000000000.g.txt");
        writeFile(claimed, "g1\r\ng2\r\ng3 half\r\ng4");
        QVERIFY(folder.j.Append({ "g1" }, TRecordJournal::SourceName("20260101000000000.g.txt", 4)));
        QCOMPARE(intake.Scan(), 3);
        QCOMPARE(records(folder.j), (QList<QByteArray> { "g1", "g2", "g3 half", "g4" }));
        QVERIFY(!QFile::exists(claimed));
    }

    // A collector holds its file open; its ten lines are in the journal when one byte of the
    // last commit entry (which says how far the file was taken) is damaged. Wherever the byte
    // lies, the restarted intake takes none of the ten again, and the collector's next line once.
    void damagedCommitOfHeldFileTakesNothingTwice()
    {
        QList<QByteArray> ten;
        QByteArray text;
        for (int i = 1; i <= 10; ++i) {
            ten.append("call-" + QByteArray::number(i).rightJustified(2, '0'));
            text += ten.last() + "\r\n";
        }
        for (int at = 0;; ++at) {
            IntakeFolder folder;
            QVERIFY(folder.made);
            QFile writer;
            QVERIFY(folder.holdDayFile(writer));
            writer.write(text);
            const TFileIntake::Settings settings { folder.in, QStringLiteral("*.txt"), false, 1, 0 };
            if (TFileIntake::FileUse(writer.fileName()) != TFileIntake::TUse::InUse)
                QSKIP("no leases on this file system");
            QStringList claims;
            takeTenLines(folder.journalPath, settings, &claims);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(claims.size(), 1);
            const QByteArray claim = claims.first().toUtf8();
            QByteArray all;
            QVERIFY(readBytes(folder.journalPath, &all));
            // The last entry: type, sequence, length (13 bytes), the claim's name with how far
            // it was taken, the checksum.
            const qsizetype commitLen = all.size() - (all.lastIndexOf(claim + "@90") - 13);
            QVERIFY(commitLen > 17 + claim.size() && commitLen < 17 + claim.size() + 24);
            if (at >= commitLen)
                break;
            all[all.size() - commitLen + at] ^= 0x08;
            QVERIFY(overwrite(folder.journalPath, all));

            TRecordJournal j(folder.journalPath);
            QVERIFY(j.Open(0));
            QCOMPARE(j.Damage().size(), 1);
            TFileIntake intake(j, settings);
            QStringList errors;
            intake.onError = [&](const QString &t) { errors << t; };
            QCOMPARE(intake.Scan(), 0);
            QVERIFY2(records(j) == ten, qPrintable(QStringLiteral("byte %1: %2 records").arg(at).arg(records(j).size())));
            writer.write("call-11\r\n");
            writer.close();
            QCOMPARE(intake.Scan(), 1);
            QCOMPARE(records(j), ten + QList<QByteArray>{ "call-11" });
            QVERIFY(QDir(intake.ClaimDir()).entryList(QDir::Files).isEmpty());
        }
    }

    // The commit entry of a held file's batch is damaged, and its progress found again from the
    // batch's records; then the collector writes the file anew, three old lines first. Only
    // its new lines are taken: the batch's records count as the file's.
    void rewriteAfterDamagedCommitTakesOnlyNewLines()
    {
        IntakeFolder folder;
        QVERIFY(folder.made);
        QFile writer;
        QVERIFY(folder.holdDayFile(writer));
        const QList<QByteArray> old = writeOldLines(writer);
        const TFileIntake::Settings settings { folder.in, QStringLiteral("*.txt"), false, 1, 0 };
        if (TFileIntake::FileUse(writer.fileName()) != TFileIntake::TUse::InUse)
            QSKIP("no leases on this file system");
        QStringList claims;
        takeTenLines(folder.journalPath, settings, &claims);
        if (QTest::currentTestFailed())
            return;
        const QByteArray claim = claims.first().toUtf8();
        QByteArray all;
        QVERIFY(readBytes(folder.journalPath, &all));
        all[all.lastIndexOf(claim + "@") + 2] ^= 0x08;
        QVERIFY(overwrite(folder.journalPath, all));

        TRecordJournal j(folder.journalPath);
        QVERIFY(j.Open(0));
        QCOMPARE(j.Orphans().size(), 1);
        TFileIntake intake(j, settings);
        QCOMPARE(intake.Scan(), 0);
        QVERIFY(j.Orphans().isEmpty());
        QVERIFY(writer.resize(0));
        QVERIFY(writer.seek(0));
        const QList<QByteArray> fresh { "new-01", "new-02" };
        for (const QByteArray &l : old.mid(0, 3) + fresh)
            writer.write(l + "\r\n");
        writer.close();
        QCOMPARE(intake.Scan(), 2);
        QCOMPARE(records(j), old + fresh);
        QVERIFY(QDir(intake.ClaimDir()).entryList(QDir::Files).isEmpty());
    }

    // A record entry and the commit entry of the file's batch are both damaged: how far the
    // file was taken cannot be known. The claim is set aside and named, nothing is taken twice.
    void claimWhoseProgressIsUnknownIsSetAside()
    {
        IntakeFolder folder;
        QVERIFY(folder.made);
        const TFileIntake::Settings settings { folder.in, QStringLiteral("*"), false, 1, 0 };
        const QByteArray claimName = "20260101000000000.c.txt";
        {
            TRecordJournal j(folder.journalPath);
            QVERIFY(j.Open(0));
            QVERIFY(j.Append({ "c-aaa1", "c-bbb2", "c-ccc3" }, TRecordJournal::SourceName(claimName, 24)));
            QVERIFY(j.Append({ "lan-1" }));
        }
        QByteArray all;
        QVERIFY(readBytes(folder.journalPath, &all));
        all[all.indexOf("c-bbb2") + 2] ^= 0x01;
        all[all.indexOf(claimName) + 3] ^= 0x01;
        QVERIFY(overwrite(folder.journalPath, all));
        TRecordJournal j(folder.journalPath);
        QVERIFY(j.Open(0));
        TFileIntake intake(j, settings);
        QVERIFY(QDir().mkpath(intake.ClaimDir()));
        writeFile(intake.ClaimDir() + '/' + QString::fromLatin1(claimName), "c-aaa1\r\nc-bbb2\r\nc-ccc3\r\nc-ddd4\r\n");
        QStringList errors;
        intake.onError = [&](const QString &t) { errors << t; };
        QCOMPARE(intake.Scan(), 0);
        QCOMPARE(records(j), (QList<QByteArray>{ "c-aaa1", "c-ccc3", "lan-1" }));
        QVERIFY(QFile::exists(intake.AsideDir() + '/' + QString::fromLatin1(claimName)));
        QCOMPARE(intake.Left().size(), 1);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("beiseitegelegt")), qPrintable(errors.first()));
        QCOMPARE(intake.Scan(), 0);
        QCOMPARE(records(j).size(), 3);
    }

    // A collector that keeps its file open rewrites it after its lines were taken: truncated
    // with new lines, truncated with a longer text, or lines overwritten in place. Every new
    // line is taken, none of the earlier ones again, and the change is named.
    void fileRewrittenBelowTheTakenOffset_data()
    {
        QTest::addColumn<int>("keep"); // bytes the writer keeps before writing anew
        QTest::addColumn<int>("newLines");
        QTest::newRow("truncated, ten new lines") << 0 << 10;
        QTest::newRow("truncated, a longer text") << 0 << 25;
        QTest::newRow("five lines overwritten in place") << -1 << 5;
    }
    void fileRewrittenBelowTheTakenOffset()
    {
        QFETCH(int, keep);
        QFETCH(int, newLines);
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        QFile writer;
        QVERIFY(folder.holdDayFile(writer));
        QList<QByteArray> expected = writeOldLines(writer);
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), false, 1, 0 });
        if (TFileIntake::FileUse(writer.fileName()) != TFileIntake::TUse::InUse)
            QSKIP("no leases on this file system");
        QStringList errors;
        intake.onError = [&](const QString &t) { errors << t; };
        QCOMPARE(intake.Scan(), 10);
        if (keep >= 0)
            QVERIFY(writer.resize(keep));
        QVERIFY(writer.seek(0));
        for (int i = 1; i <= newLines; ++i) {
            expected.append("new-" + QByteArray::number(i).rightJustified(2, '0'));
            writer.write(expected.last() + "\r\n");
        }
        QTest::qWait(20); // a new modification time
        QCOMPARE(intake.Scan(), newLines);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("verändert")), qPrintable(errors.first()));
        QVERIFY(writer.seek(writer.size()));
        writer.write("last\r\n");
        writer.close();
        QCOMPARE(intake.Scan(), 1);
        QCOMPARE(records(folder.j), expected + QList<QByteArray> { "last" });
        QVERIFY(QDir(intake.ClaimDir()).entryList(QDir::Files).isEmpty());
    }

    // The collector runs as another user (uid 4242), the intake as nobody: no lease tells it
    // that the collector still writes, between lines that come seconds apart and a line
    // written in two parts, nor after a pause longer than the rest time (a night): the file is
    // never deleted under it, and what it writes after the pause is taken while it still holds
    // the file open, as from a collector of the intake's own user.
    void collectorOfAnotherUserIsNotCutOff()
    {
        if (::geteuid() != 0)
            QSKIP("needs root to act as two users");
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        QVERIFY(::chmod(QFile::encodeName(folder.dir.path()).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder.in).constData(), 0777) == 0);
        const QString stop = folder.dir.filePath(QStringLiteral("stop"));
        const QString paused = folder.dir.filePath(QStringLiteral("paused"));
        QProcess collector;
        collector.setWorkingDirectory(folder.in);
        // After r2 it pauses until the file rested longer than the rest time, then writes r3 and
        // keeps the file open until told to stop.
        collector.start(QStringLiteral("setpriv"),
            { QStringLiteral("--reuid=4242"), QStringLiteral("--regid=4242"), QStringLiteral("--clear-groups"),
                QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("exec 3>>day.txt; printf 'r1\\r\\n' >&3; sleep 2; printf 'r2 ha' >&3; sleep 2; "
                               "printf 'lf\\r\\n' >&3; while [ ! -e '%1' ]; do sleep 0.1; done; "
                               "printf 'r3\\r\\n' >&3; while [ ! -e '%2' ]; do sleep 0.1; done")
                    .arg(paused, stop) });
        QVERIFY(collector.waitForStarted());
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), false, 1, 700, 3000 });
        QStringList errors;
        intake.onError = [&](const QString &e) { errors << e; };
        QVERIFY(::setegid(65534) == 0 && ::seteuid(65534) == 0);
        auto scanUntil = [&](const QList<QByteArray> &expected, qint64 quietMs) {
            QElapsedTimer t;
            t.start();
            QElapsedTimer quiet; // how long the file rested with everything taken
            while (t.elapsed() < 60000 && collector.state() == QProcess::Running) {
                intake.Scan();
                if (records(folder.j) != expected)
                    quiet.invalidate();
                else if (!quiet.isValid())
                    quiet.start();
                if (quiet.isValid() && quiet.elapsed() >= quietMs)
                    return true;
                QTest::qWait(100);
            }
            return false;
        };
        // Scanned on until the file rested more than twice the rest time, every line taken.
        const bool beforePause = scanUntil({ "r1", "r2 half" }, 7000);
        QVERIFY(::seteuid(0) == 0 && ::setegid(0) == 0);
        QVERIFY(beforePause);
        QVERIFY(QFile(paused).open(QIODevice::WriteOnly));
        QVERIFY(::setegid(65534) == 0 && ::seteuid(65534) == 0);
        const bool afterPause = scanUntil({ "r1", "r2 half", "r3" }, 0);
        QVERIFY(::seteuid(0) == 0 && ::setegid(0) == 0);
        QVERIFY(QFile(stop).open(QIODevice::WriteOnly));
        QVERIFY(collector.waitForFinished(10000));
        QCOMPARE(collector.exitCode(), 0);
        QCOMPARE(records(folder.j), (QList<QByteArray> { "r1", "r2 half", "r3" }));
        QVERIFY(afterPause);
        // Once it rested again, the file is kept for its collector, named once: scans take
        // nothing twice and leave nothing waiting.
        QVERIFY(::setegid(65534) == 0 && ::seteuid(65534) == 0);
        QElapsedTimer t;
        t.start();
        while (intake.Kept().isEmpty() && t.elapsed() < 30000) {
            QTest::qWait(100);
            intake.Scan();
        }
        intake.Scan();
        QVERIFY(::seteuid(0) == 0 && ::setegid(0) == 0);
        QCOMPARE(intake.Kept().size(), 1);
        QCOMPARE(QDir(intake.ClaimDir()).entryList(QDir::Files).size(), 1);
        QCOMPARE(records(folder.j).size(), 3);
        QVERIFY(intake.Left().isEmpty());
        QCOMPARE(errors.filter(QStringLiteral("bleibt aber liegen")).size(), 1);
    }

    // The journal's disk is nearly full of records already imported while a file waits: they
    // leave the journal so that the file is taken, and nothing pending is lost.
    void fullJournalDiskMakesRoomFromImportedRecords()
    {
        SmallDisk disk(512);
        if (!disk.mounted())
            QSKIP("needs root to mount a small file system");
        QTemporaryDir dir;
        const QString in = dir.filePath(QStringLiteral("in"));
        QVERIFY(QDir().mkpath(in));
        TRecordJournal j(disk.path(QStringLiteral("Modul1.jnl")));
        QVERIFY(j.Open(0));
        auto freeBytes = [&] {
            struct statvfs st{};
            ::statvfs(QFile::encodeName(disk.path(QString())).constData(), &st);
            return qint64(st.f_bavail) * qint64(st.f_bsize);
        };
        const QByteArray filler(90, 'f');
        while (freeBytes() > 40 * 1024)
            QVERIFY(j.Append(QList<QByteArray>(50, filler)));
        j.MarkImported(j.LastSeq() - 3); // three still waiting
        QByteArray text;
        QList<QByteArray> lines;
        for (int i = 0; i < 600; ++i) {
            lines.append("line-" + QByteArray::number(i).rightJustified(4, '0') + QByteArray(85, 'x'));
            text += lines.last() + "\r\n";
        }
        writeFile(in + QStringLiteral("/calls.txt"), text);
        TFileIntake intake(j, { in, QStringLiteral("*.txt"), false, 1, 0 });
        QStringList errors;
        intake.onError = [&](const QString &t) { errors << t; };
        QCOMPARE(intake.Scan(), 600);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
        j.Close();
        TRecordJournal again(disk.path(QStringLiteral("Modul1.jnl")));
        QVERIFY(again.Open(0));
        QCOMPARE(records(again).size(), 603);
        QCOMPARE(records(again).mid(3), lines);
    }

    // A file that cannot be claimed is named with the folder and the reason, once, and left.
    void unclaimableFileIsNamed()
    {
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        writeFile(folder.in + QStringLiteral("/calls.txt"), "r1\r\n");
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), false, 1, 0 });
        writeFile(intake.ClaimDir(), "in the way");
        QStringList errors;
        intake.onError = [&](const QString &t) { errors << t; };
        QCOMPARE(intake.Scan(), 0);
        QCOMPARE(intake.Scan(), 0);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(intake.ClaimDir()), qPrintable(errors.first()));
        QCOMPARE(intake.Left().size(), 1);
        QVERIFY(intake.Left().first().startsWith(QStringLiteral("calls.txt: ")));
        QVERIFY(QFile::exists(folder.in + QStringLiteral("/calls.txt")));
    }

    // Only a plain file with one name is call data. A link (also to a file only this user may
    // read, such as its settings with the database password), a second name of such a file, a
    // pipe or a dangling link stays where it is, unread, named with the reason; a plain file
    // beside it is taken.
    void onlyPlainFilesAreTaken_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link to a private file") << QStringLiteral("link") << QStringLiteral("symbolischer Link");
        QTest::newRow("dangling link") << QStringLiteral("dangling") << QStringLiteral("symbolischer Link");
        QTest::newRow("second name of a private file") << QStringLiteral("hardlink") << QStringLiteral("harte Links");
        QTest::newRow("pipe") << QStringLiteral("fifo") << QStringLiteral("Pipe");
    }
    void onlyPlainFilesAreTaken()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        const QString secret = folder.dir.filePath(QStringLiteral("secret.ini"));
        const QByteArray secretText = "DBPW=geheim\r\nO;301;04711\r\n";
        writeFile(secret, secretText);
        QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0600) == 0);
        const QString a = folder.in + QStringLiteral("/a.txt");
        const QByteArray an = QFile::encodeName(a);
        if (kind == QLatin1String("link"))
            QVERIFY(::symlink(QFile::encodeName(secret).constData(), an.constData()) == 0);
        else if (kind == QLatin1String("dangling"))
            QVERIFY(
                ::symlink(QFile::encodeName(folder.dir.filePath(QStringLiteral("none"))).constData(), an.constData())
                == 0);
        else if (kind == QLatin1String("hardlink"))
            QVERIFY(::link(QFile::encodeName(secret).constData(), an.constData()) == 0);
        else
            QVERIFY(::mkfifo(an.constData(), 0600) == 0);
        writeFile(folder.in + QStringLiteral("/b.txt"), "r1\r\n");
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), false, 1, 0 });
        QStringList errors;
        intake.onError = [&](const QString &t) { errors << t; };
        QCOMPARE(intake.Scan(), 1);
        QCOMPARE(intake.Scan(), 0);
        QCOMPARE(records(folder.j), QList<QByteArray> { "r1" });
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(a) && errors.first().contains(reason), qPrintable(errors.first()));
        QCOMPARE(intake.Left().size(), 1);
        struct stat st
        {
        };
        QVERIFY(::lstat(an.constData(), &st) == 0);
        QFile s(secret);
        QVERIFY(s.open(QIODevice::ReadOnly));
        QCOMPARE(s.readAll(), secretText);
        QVERIFY(QDir(intake.ClaimDir()).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    }

    // A link among the claims (left there by whatever means) is not followed: its target is
    // neither read nor deleted, and the link is named.
    void linkAmongTheClaimsIsNotRead()
    {
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        const QString secret = folder.dir.filePath(QStringLiteral("secret.ini"));
        writeFile(secret, "O;301;04711\r\n");
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*"), false, 1, 0 });
        QVERIFY(QDir().mkpath(intake.ClaimDir()));
        const QString claim = intake.ClaimDir() + QStringLiteral("/20260101000000000.a.txt");
        QVERIFY(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(claim).constData()) == 0);
        QStringList errors;
        intake.onError = [&](const QString &t) { errors << t; };
        QCOMPARE(intake.Scan(), 0);
        QVERIFY(records(folder.j).isEmpty());
        QVERIFY(QFile::exists(secret));
        QVERIFY(QFileInfo(claim).isSymLink());
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("symbolischer Link")), qPrintable(errors.first()));
    }

    // A claim folder that is a link to another folder, or that belongs to another user, is not
    // used: nothing is moved into it or taken from it, the import file stays, and the reason
    // is named.
    void claimFolderOfAnotherOrALinkIsNotUsed_data()
    {
        QTest::addColumn<bool>("link");
        QTest::addColumn<QString>("reason");
        QTest::newRow("link to a folder of the importer's user") << true << QStringLiteral("symbolischer Link");
        QTest::newRow("folder of another user") << false << QStringLiteral("anderen Benutzer");
    }
    void claimFolderOfAnotherOrALinkIsNotUsed()
    {
        QFETCH(bool, link);
        QFETCH(QString, reason);
        if (!link && ::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), false, 1, 0 });
        const QString other = link ? folder.dir.filePath(QStringLiteral("private")) : intake.ClaimDir();
        QVERIFY(QDir().mkpath(other));
        const QString kept = other + QStringLiteral("/20260101000000000.x.txt");
        writeFile(kept, "DBPW=geheim\r\n");
        if (link)
            QVERIFY(
                ::symlink(QFile::encodeName(other).constData(), QFile::encodeName(intake.ClaimDir()).constData()) == 0);
        else
            QVERIFY(::chown(QFile::encodeName(other).constData(), 4242, 4242) == 0);
        writeFile(folder.in + QStringLiteral("/a.txt"), "r1\r\n");
        QStringList errors;
        intake.onError = [&](const QString &t) { errors << t; };
        QCOMPARE(intake.Scan(), 0);
        QVERIFY(records(folder.j).isEmpty());
        QVERIFY(QFile::exists(folder.in + QStringLiteral("/a.txt")));
        QCOMPARE(QDir(other).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList { QStringLiteral("20260101000000000.x.txt") });
        QVERIFY(!errors.isEmpty());
        for (const QString &e : errors)
            QVERIFY2(e.contains(intake.ClaimDir()) && e.contains(reason), qPrintable(e));
        QVERIFY(!intake.Left().isEmpty());
    }

    // Whatever the umask, the claim folder is the importer's alone; one an earlier run left
    // open to others is closed.
    void claimFolderIsPrivate_data()
    {
        QTest::addColumn<bool>("leftOpen");
        QTest::newRow("made now") << false;
        QTest::newRow("left open by an earlier run") << true;
    }
    void claimFolderIsPrivate()
    {
        QFETCH(bool, leftOpen);
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), false, 1, 0 });
        const QByteArray claimDir = QFile::encodeName(intake.ClaimDir());
        if (leftOpen)
            QVERIFY(::mkdir(claimDir.constData(), 0700) == 0 && ::chmod(claimDir.constData(), 0777) == 0);
        writeFile(folder.in + QStringLiteral("/a.txt"), "r1\r\n");
        const mode_t old = ::umask(0);
        const int taken = intake.Scan();
        ::umask(old);
        QCOMPARE(taken, 1);
        struct stat st
        {
        };
        QVERIFY(::stat(claimDir.constData(), &st) == 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }

    // An over-long line never enters the journal: the error line quotes its start and length.
    void overLongLineGoesToTheErrorFile()
    {
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        const QByteArray garbage(3 * TRecordJournal::MaxRecordBytes, 'x');
        writeFile(folder.in + QStringLiteral("/calls.txt"), "r1\r\n" + garbage + "\r\nr2\r\n");
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*.txt"), false, 1, 0 });
        QStringList errors;
        intake.onError = [&](const QString &t) { errors << t; };
        QCOMPARE(intake.Scan(), 2);
        QCOMPARE(records(folder.j), (QList<QByteArray> { "r1", "r2" }));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QStringLiteral("(%1 Bytes)").arg(garbage.size())),
            qPrintable(errors.first().left(300)));
        QVERIFY(errors.first().size() < 600);
    }

    // A crash after the claim: the file is taken in at the next scan, once.
    void leftoverClaimIsTakenOnce()
    {
        IntakeFolder folder;
        QVERIFY(folder.made);
        TFileIntake::Settings s { folder.in, QStringLiteral("*"), false, 1, 0 };
        {
            TRecordJournal j(folder.journalPath);
            QVERIFY(j.Open(0));
            TFileIntake intake(j, s);
            QVERIFY(QDir().mkpath(intake.ClaimDir()));
            writeFile(intake.ClaimDir() + QStringLiteral("/20260101000000000.a.txt"), "a1\r\na2\r\n");
            QCOMPARE(intake.Scan(), 2);
        }
        TRecordJournal j(folder.journalPath);
        QVERIFY(j.Open(0));
        QCOMPARE(records(j), (QList<QByteArray>{"a1", "a2"}));
    }

    // A crash after the journal took the file but before it was deleted: no second copy.
    void leftoverClaimAlreadyJournaledIsOnlyDeleted()
    {
        IntakeFolderWithJournal folder;
        QVERIFY(folder.ready);
        TFileIntake intake(folder.j, { folder.in, QStringLiteral("*"), false, 1, 0 });
        QVERIFY(QDir().mkpath(intake.ClaimDir()));
        const QString claimed = intake.ClaimDir() + QStringLiteral("/20260101000000000.b.txt");
        writeFile(claimed, "b1\r\n");
        QVERIFY(folder.j.Append({ "b1" }, "20260101000000000.b.txt"));
        QCOMPARE(intake.Scan(), 0);
        QVERIFY(!QFile::exists(claimed));
        QCOMPARE(records(folder.j), QList<QByteArray> { "b1" });
    }
};

QTEST_GUILESS_MAIN(TestFileIntake)
#include "tst_fileintake.moc"
