/*
 * Exercises the on-disk record journal: records are appended in batches, the journal is reopened
 * with the sequence the database reports as imported, and what comes back is checked through
 * Pending, Damage, LostRecords and LastSeq. Most tests write a journal in a temporary directory,
 * close it, change or cut its bytes, and reopen it to see that torn tails are cut off, damaged
 * entries are set aside and reported once, and sequence numbers carry on. Others cover compaction,
 * the bookkeeping of claimed source files, file modes, refusal of a second opener or a foreign
 * file, and failed writes. Open must succeed before anything is appended.
 */
#include "SmallDisk.h"
#include "UJournal.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

class TestJournal : public QObject
{
    Q_OBJECT
private:
    // Keeps only the payloads of the pending entries, in journal order, so tests can compare plain
    // byte lists without sequence numbers or arrival times.
    static QList<QByteArray> records(const TRecordJournal &j)
    {
        QList<QByteArray> out;
        for (const TJournalEntry &e : j.Pending())
            out.append(e.record);
        return out;
    }

private slots:
    // Compacting on a full disk keeps the journal whole: it says so, the file is unchanged, and
    // the next records go into it and come back after a restart.
    void fullDiskKeepsTheJournal()
    {
        // A small file system that Fill can use up; mounting it needs root, so without root the
        // test is skipped rather than failed.
        SmallDisk disk(64);
        if (!disk.mounted())
            QSKIP("needs root to mount a small file system");
        const QString path = disk.path(QStringLiteral("Modul1.jnl"));
        // Reads the whole journal file; an unreadable file yields an empty array, which then fails
        // the comparison with the snapshot.
        auto bytes = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        QVERIFY(j.Append({ "a", "b", "c" }));
        // All three records count as imported, which gives Compact something to drop and so makes
        // it try a rewrite.
        j.MarkImported(3);
        const QByteArray before = bytes();
        // The disk is filled only after the snapshot, so the rewrite in Compact cannot get space.
        disk.Fill();
        QString error;
        // Compact reports failure, the message carries the system's ENOSPC text, and the file's
        // bytes are the same as before.
        QVERIFY(!j.Compact(0, &error));
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(error));
        QCOMPARE(bytes(), before);

        // Freeing the filler gives room again; the record then goes into the file that the failed
        // compaction left in place.
        QVERIFY(QFile::remove(disk.path(QStringLiteral("filler"))));
        QVERIFY(j.AppendRecord("d"));
        j.Close();
        TRecordJournal again(path);
        // The database holds sequence 3, so a, b and c stay imported and only d comes back,
        // numbered 4: the failed compaction did not reset the sequence.
        QVERIFY(again.Open(3));
        QVERIFY2(again.Damage().isEmpty(), qPrintable(again.Damage().join('\n')));
        QCOMPARE(records(again), QList<QByteArray> { "d" });
        QCOMPARE(again.Pending().first().seq, 4);
    }

    void appendedRecordsSurviveReopen()
    {
        QTemporaryDir dir;
        // The folder "j" does not exist beforehand, so Open has to create it.
        const QString path = dir.filePath(QStringLiteral("j/Modul1.jnl"));
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QVERIFY(j.AppendRecord("first"));
            // The length 8 is passed so the leading NUL does not end the record; it also takes in
            // the literal's closing NUL, so the record is seven visible bytes plus a NUL.
            QVERIFY(j.Append({"second", QByteArray("\x00\x02 bin\xff", 8)}));
            // Sequence numbers count records, one each, across AppendRecord and Append alike: 1 +
            // 2 = 3.
            QCOMPARE(j.LastSeq(), 3);
        }
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        // With nothing imported all three come back, the binary one byte for byte.
        QCOMPARE(records(j), (QList<QByteArray>{"first", "second", QByteArray("\x00\x02 bin\xff", 8)}));
        QCOMPARE(j.Pending().at(2).seq, 3);
    }

    // The database says which records were imported; only the rest come back.
    void importedRecordsAreNotPendingAfterReopen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul2.jnl"));
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QVERIFY(j.Append({"a", "b", "c"}));
            // Marking in memory already drops a and b from Pending, before any reopen.
            j.MarkImported(2);
            QCOMPARE(records(j), QList<QByteArray>{"c"});
        }
        TRecordJournal j(path);
        // Reopening with 2 gives the same view from the file alone.
        QVERIFY(j.Open(2));
        QCOMPARE(records(j), QList<QByteArray>{"c"});
        QVERIFY(j.AppendRecord("d"));
        // The next record continues the sequence at 4 after c's 3.
        QCOMPARE(j.Pending().last().seq, 4);
    }

    void tornBatchIsCutOff_data()
    {
        // Bytes cut from the file's end, every one of them inside the second batch.
        QTest::addColumn<int>("cut");
        // Cut points inside the second batch: its records, its commit, its checksum.
        QTest::newRow("one byte short") << 1;
        // The commit entry is 17 bytes plus its source (see damagedLastCommitKeepsItsBatch), so
        // with no source this cut removes exactly that entry.
        QTest::newRow("commit missing") << 17;
        // 20 bytes reach through the commit entry into the last record.
        QTest::newRow("inside a record") << 20;
    }
    void tornBatchIsCutOff()
    {
        QFETCH(int, cut);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        qint64 firstEnd = 0;
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QVERIFY(j.AppendRecord("kept"));
            // The file size after the first batch: the torn tail must be cut back to exactly here.
            firstEnd = QFileInfo(path).size();
            QVERIFY(j.Append({"lost-1", "lost-2"}));
        }
        QFile f(path);
        // Shortening the file here is the torn write after a crash.
        QVERIFY(f.resize(QFileInfo(path).size() - cut));
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QCOMPARE(records(j), QList<QByteArray>{"kept"});
            // Open cut the file back to the end of the last whole batch, and reports nothing lost
            // because no batch was complete.
            QCOMPARE(QFileInfo(path).size(), firstEnd);
            QVERIFY(j.AppendRecord("next"));
            // The torn batch's numbers were never committed, so "next" takes 2 again.
            QCOMPARE(j.Pending().last().seq, 2);
        }
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        QCOMPARE(records(j), (QList<QByteArray>{"kept", "next"}));
    }

    // One flipped byte in the middle: the damaged entry is set aside with its bytes and
    // reported once; every intact record after it stays.
    void damagedEntryIsSetAside_data()
    {
        // Marker bytes in the file; the third byte of their first occurrence gets bit 0x20
        // flipped.
        QTest::addColumn<QByteArray>("flip");
        QTest::addColumn<QList<QByteArray>>("kept");
        // A damaged record is the only thing lost; its batch's other records stay.
        QTest::newRow("in a record") << QByteArray("r-0005")
                                     << QList<QByteArray> { "r-0001", "r-0002", "r-0003", "r-0004", "r-0006", "r-0007",
                                            "r-0008", "r-0009" };
        // Damage in a commit entry's source loses no record at all.
        QTest::newRow("in a commit's source") << QByteArray("batch-2")
                                              << QList<QByteArray> { "r-0001", "r-0002", "r-0003", "r-0004", "r-0005",
                                                     "r-0006", "r-0007", "r-0008", "r-0009" };
    }
    void damagedEntryIsSetAside()
    {
        QFETCH(QByteArray, flip);
        QFETCH(QList<QByteArray>, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QVERIFY(j.Append({ "r-0001", "r-0002", "r-0003" }, "batch-1"));
            QVERIFY(j.Append({ "r-0004", "r-0005", "r-0006" }, "batch-2"));
            QVERIFY(j.Append({ "r-0007", "r-0008", "r-0009" }, "batch-3"));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray all = f.readAll();
        // indexOf takes the first occurrence of the marker in the raw file.
        const qsizetype at = all.indexOf(flip);
        all[at + 2] ^= 0x20;
        f.seek(0);
        f.write(all);
        f.close();
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QCOMPARE(records(j), kept);
            // The damaged entry still counts toward the sequence, so the next record gets 10, not
            // a reused number.
            QCOMPARE(j.LastSeq(), 9);
            QCOMPARE(j.Damage().size(), 1);
            // The damaged bytes go to exactly one sibling file whose name starts with the
            // journal's name and ".damaged-".
            const QStringList aside = QDir(dir.path()).entryList({ QStringLiteral("Modul1.jnl.damaged-*") });
            QCOMPARE(aside.size(), 1);
            // The single damage report names that side file, so an operator can find it.
            QVERIFY(j.Damage().first().contains(aside.first()));
            QFile a(dir.filePath(aside.first()));
            QVERIFY(a.open(QIODevice::ReadOnly));
            // The side file holds the bytes as damaged, flipped byte included.
            QVERIFY(a.readAll().contains(all.mid(at, flip.size())));
            QVERIFY(j.AppendRecord("r-0010"));
            QCOMPARE(j.Pending().last().seq, 10);
        }
        // Reported once: the journal was written anew without the damaged bytes.
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        // Open rewrote the journal without the damaged entry, so a second open finds nothing to
        // report.
        QVERIFY(j.Damage().isEmpty());
        QCOMPARE(records(j), kept + QList<QByteArray> { "r-0010" });
        // The sources of the intact batches survive that rewrite.
        QVERIFY(j.HasSource("batch-1"));
        QVERIFY(j.HasSource("batch-3"));
    }

    // A whole last entry with a flipped byte was written and synced (its import file is gone,
    // its records acknowledged): damage, not a crash cut short. Its records are imported and
    // the damage is reported, wherever the byte lies.
    void damagedLastCommitKeepsItsBatch_data()
    {
        // A negative offset counts from the file's end; the row names give the field the byte
        // falls in.
        QTest::addColumn<int>("at"); // offset in the commit entry
        QTest::newRow("type") << 0;
        QTest::newRow("sequence") << 3;
        QTest::newRow("length") << 9;
        QTest::newRow("source") << 15;
        QTest::newRow("checksum") << -2;
    }
    void damagedLastCommitKeepsItsBatch()
    {
        QFETCH(int, at);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        const QByteArray source = "claimed-calls.txt@4711";
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QVERIFY(j.Append({ "r-0001", "r-0002" }, "first@10"));
            QVERIFY(j.Append({ "r-0003", "r-0004", "r-0005" }, source));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray all = f.readAll();
        // The last commit entry is 17 bytes plus the source; here the source is 22 bytes, so the
        // entry starts 39 bytes before the end.
        const qsizetype commit = all.size() - (17 + source.size());
        // With -2 the byte lies in the trailing checksum, inside the file's last two bytes.
        const qsizetype flip = at >= 0 ? commit + at : all.size() + at;
        all[flip] = char(all[flip] ^ 0x10);
        f.seek(0);
        f.write(all);
        f.close();
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            // The entry has its full length, so it counts as damaged and not torn: all five
            // records, its batch's three included, stay pending.
            QCOMPARE(records(j), (QList<QByteArray> { "r-0001", "r-0002", "r-0003", "r-0004", "r-0005" }));
            QCOMPARE(j.Damage().size(), 1);
            // Nothing is counted lost even though the commit of the last batch could not be
            // checked.
            QCOMPARE(j.LostRecords(), 0);
            QVERIFY(j.AppendRecord("r-0006"));
            QCOMPARE(j.Pending().last().seq, 6);
        }
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        // After the rewrite the damage is gone and the five records plus r-0006 remain.
        QVERIFY(j.Damage().isEmpty());
        QCOMPARE(records(j).size(), 6);
    }

    // Damage counts only what the database lacks, and a torn batch after a damaged commit entry
    // takes none of the records before that entry with it: what is lost is counted and named.
    void damageLosesOnlyWhatWasNotImported_data()
    {
        // The byte flipped is the second one of the first occurrence of these bytes.
        QTest::addColumn<QByteArray>("flip"); // bytes the flipped one lies in
        QTest::addColumn<int>("imported"); // the sequence the database holds
        // With 9 bytes cut, the cut lies inside src-3's commit entry, which is 17 + 5 = 22 bytes
        // long.
        QTest::addColumn<int>("tornBytes"); // cut from a third batch written last
        QTest::addColumn<QList<QByteArray>>("pending");
        QTest::addColumn<int>("lost");
        const QList<QByteArray> all{ "r-01", "r-02", "r-03", "r-04", "r-05", "r-06" };
        // r-02 is at or below the imported sequence 3, so its loss costs nothing: pending is r-04
        // to r-06 and nothing is counted lost.
        QTest::newRow("imported record") << QByteArray("r-02") << 3 << 0 << all.mid(3) << 0;
        // r-05 (sequence 5) was not yet imported: it is lost, counted as 1, and named by its
        // number in the report.
        QTest::newRow("record waiting") << QByteArray("r-05") << 3 << 0
                                        << QList<QByteArray>{ "r-04", "r-06" } << 1;
        // The damaged commit of src-2 keeps its batch, and the torn third batch does not take r-01
        // to r-06 with it; its own records were never committed, so they do not count as lost.
        QTest::newRow("commit, then a torn batch") << QByteArray("src-2") << 0 << 9 << all << 0;
        // Everything up to 6 is imported, so nothing is pending and nothing lost, yet the damage
        // is still reported.
        QTest::newRow("commit imported, then a torn batch") << QByteArray("src-2") << 6 << 9 << QList<QByteArray>{} << 0;
    }
    void damageLosesOnlyWhatWasNotImported()
    {
        QFETCH(QByteArray, flip);
        QFETCH(int, imported);
        QFETCH(int, tornBytes);
        QFETCH(QList<QByteArray>, pending);
        QFETCH(int, lost);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QVERIFY(j.Append({ "r-01", "r-02", "r-03" }, "src-1"));
            QVERIFY(j.Append({ "r-04", "r-05", "r-06" }, "src-2"));
            if (tornBytes > 0)
                QVERIFY(j.Append({ "r-07", "r-08" }, "src-3"));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray all = f.readAll();
        all[all.indexOf(flip) + 1] ^= 0x04;
        // Chopping the file's end is the torn third batch.
        all.chop(tornBytes);
        // The file is emptied before the write because the new contents may be shorter; writing
        // over it from the start would leave the old tail.
        QVERIFY(f.resize(0));
        f.write(all);
        f.close();
        TRecordJournal j(path);
        QVERIFY(j.Open(imported));
        QCOMPARE(records(j), pending);
        QCOMPARE(j.LostRecords(), lost);
        QCOMPARE(j.Damage().size(), 1);
        // A loss names the count and the range of sequence numbers; otherwise the report says that
        // no record was lost.
        QVERIFY2(j.Damage().first().contains(lost ? QStringLiteral("1 Datensätze darin nicht importiert (Nr. 5 bis 5)")
                                                  : QStringLiteral("kein Datensatz verloren")),
            qPrintable(j.Damage().first()));
        QVERIFY(j.AppendRecord("next"));
        // In every row the next number is 7: the torn batch's 7 and 8 were never committed, and
        // the damaged entries keep their numbers.
        QCOMPARE(j.Pending().last().seq, 7);
    }

    // A damaged head or base entry leaves the journal readable; without its base entry the
    // journal is named by its file name.
    void damagedHeadOrBaseKeepsTheRecords_data()
    {
        // Byte offsets from the file's start; the row names tell which entry the flipped byte lies
        // in.
        QTest::addColumn<int>("at");
        QTest::newRow("head") << 3;
        QTest::newRow("base type") << 18;
        QTest::newRow("base identity") << 18 + 13 + 5;
    }
    void damagedHeadOrBaseKeepsTheRecords()
    {
        QFETCH(int, at);
        QTemporaryDir dir;
        const QByteArray id = "0c8f5d1e-2b7a-4e55-9d0a-3f1c2e4b6a70";
        // The identity is also part of the file name, so the journal can still be named when its
        // base entry is damaged.
        const QString path = dir.filePath(QStringLiteral("quorPBX_Modul1_%1.jnl").arg(QString::fromLatin1(id)));
        {
            TRecordJournal j(path);
            // The third argument gives the journal's identity; Id() returns it.
            QVERIFY(j.Open(0, nullptr, id));
            QCOMPARE(j.Id(), id);
            QList<QByteArray> batch;
            // One batch of 1500 records, r-1 to r-1500, under one commit entry.
            for (int i = 1; i <= 1500; ++i)
                batch.append(QByteArray("r-") + QByteArray::number(i));
            QVERIFY(j.Append(batch, "calls.txt@99999"));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray all = f.readAll();
        // Flips the lowest bit of the chosen byte.
        all[at] = char(all[at] ^ 0x01);
        f.seek(0);
        f.write(all);
        f.close();
        TRecordJournal j(path);
        QString why;
        // Open still succeeds; on failure the reason is printed.
        QVERIFY2(j.Open(0, &why, id), qPrintable(why));
        // The identity is recovered even with the base entry damaged.
        QCOMPARE(j.Id(), id);
        // Every record is kept and still numbered from 1; the damage is reported but nothing
        // counted lost.
        QCOMPARE(j.Pending().size(), 1500);
        QCOMPARE(j.Pending().first().seq, 1);
        QCOMPARE(j.LostRecords(), 0);
        QVERIFY(!j.Damage().isEmpty());
    }

    // Pairing of split records measures waits from arrival, which a restart must not move.
    void arrivalSurvivesReopen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        // A fixed UTC time, so the stored value can be compared exactly after reopening.
        const qint64 arrived = QDateTime(QDate(2026, 3, 29), QTime(1, 59, 30), Qt::UTC).toMSecsSinceEpoch();
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            // Every record of this batch is stamped with the given arrival.
            QVERIFY(j.Append({ "a", "b" }, {}, nullptr, arrived));
            // Without an arrival a record is stamped with the current time, as the last check
            // shows.
            QVERIFY(j.AppendRecord("c"));
            QCOMPARE(j.Pending().first().arrivedMs, arrived);
        }
        TRecordJournal j(path);
        // a is imported, so b comes back first and still carries the stored arrival, not the time
        // of reopening.
        QVERIFY(j.Open(1));
        QCOMPARE(records(j), (QList<QByteArray> { "b", "c" }));
        QCOMPARE(j.Pending().first().arrivedMs, arrived);
        // c's stamp lies within a minute of now.
        QVERIFY(qAbs(j.Pending().last().arrivedMs - QDateTime::currentMSecsSinceEpoch()) < 60000);
    }

    // A record the reader could not take back never enters the journal.
    void overLongRecordIsRefused()
    {
        QTemporaryDir dir;
        TRecordJournal j(dir.filePath(QStringLiteral("Modul1.jnl")));
        QVERIFY(j.Open(0));
        QString why;
        // One record over the limit refuses the whole batch, so "ok" is not written either.
        QVERIFY(!j.Append({ "ok", QByteArray(TRecordJournal::MaxRecordBytes + 1, 'x') }, {}, &why));
        QVERIFY(why.contains(QStringLiteral("zu lang")));
        QVERIFY(!j.HasPending());
        // Exactly MaxRecordBytes is accepted: the limit includes its own value.
        QVERIFY(j.AppendRecord(QByteArray(TRecordJournal::MaxRecordBytes, 'y')));
    }

    // A write the file system refuses is reported with the system's reason, and leaves no
    // half batch behind (the size limit stands in for a full disk).
    void refusedWriteSaysWhy()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        QVERIFY(j.AppendRecord("before"));
        const qint64 size = QFileInfo(path).size();
        struct rlimit old
        {
        };
        // The old file size limit is saved so it can be restored right after the write.
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        // Ignoring SIGXFSZ makes a write past the limit fail with EFBIG instead of ending the
        // process.
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // The limit leaves 10 bytes of room, too few for the 100-byte record.
        small.rlim_cur = rlim_t(size + 10);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString why;
        const bool ok = j.Append({ QByteArray(100, 'z') }, {}, &why);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
        // The limit and the handler were put back before this check, so a failed check cannot
        // leave them in place for later tests.
        QVERIFY(!ok);
        QVERIFY2(why.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(why));
        // The size is unchanged: no part of the refused batch stayed in the file.
        QCOMPARE(QFileInfo(path).size(), size);
        QVERIFY(j.AppendRecord("after"));
        j.Close();
        TRecordJournal again(path);
        QVERIFY(again.Open(0));
        // After reopening only the two accepted records are there, in order.
        QCOMPARE(records(again), (QList<QByteArray> { "before", "after" }));
    }

    void sourcesOfCommittedBatchesAreKnown()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QVERIFY(j.Append({"l1", "l2"}, "calls.txt#1"));
            QVERIFY(j.HasSource("calls.txt#1"));
        }
        TRecordJournal j(path);
        // Both records are imported, yet the batch's source is still known.
        QVERIFY(j.Open(2));
        QVERIFY(j.HasSource("calls.txt#1"));
        // Only sources written to the journal are known; a name never written is not.
        QVERIFY(!j.HasSource("calls.txt#2"));
        QVERIFY(!j.HasPending());
    }

    // How far each claimed file was taken and the records its batches took (by which a rewrite
    // of the file is told from its old lines) outlast a rewrite of the journal and a restart,
    // and move with the pending records when a new journal takes over an older one.
    void sourcesKeepTheirRecordsAcrossRewriteAndTakeover_data()
    {
        QTest::addColumn<bool>("takeover");
        QTest::newRow("rewritten, reopened") << false;
        QTest::newRow("taken over by a new journal") << true;
    }
    void sourcesKeepTheirRecordsAcrossRewriteAndTakeover()
    {
        QFETCH(bool, takeover);
        QTemporaryDir dir;
        const QByteArray day = "20260101000000000.day.txt";
        const QByteArray old = "20250101000000000.old.txt";
        TRecordJournal j(dir.filePath(QStringLiteral("Modul1.jnl")));
        QVERIFY(j.Open(0));
        // d1 is taken twice so the per-source record count can show 2.
        QVERIFY(j.Append({ "d1", "d2", "d1" }, TRecordJournal::SourceName(day, 12, 0xabc, 1)));
        // A batch without a source, belonging to no source's records.
        QVERIFY(j.Append({ "lan-1" }));
        QVERIFY(j.Append({ "d4" }, TRecordJournal::SourceName(day, 16, 0xdef, 1)));
        // This form gives only an offset; the check below shows the other fields still survive as
        // they were.
        QVERIFY(j.Append({ "o1" }, TRecordJournal::SourceName(old, 4))); // a batch of old: the offset alone
        // d1, d2, d1 and lan-1 are imported; d4 and o1 stay pending.
        j.MarkImported(4);
        const QString path = takeover ? dir.filePath(QStringLiteral("Modul1_neu.jnl")) : j.Path();
        // The state and record counts of both sources are captured before the rewrite or takeover,
        // to compare against afterwards.
        QHash<QByteArray, TSourceState> states;
        QHash<QByteArray, QHash<quint64, int>> taken;
        for (const QByteArray &name : { day, old }) {
            states.insert(name, j.SourceState(name));
            taken.insert(name, j.SourceRecords(name));
        }
        if (takeover) {
            TRecordJournal next(path);
            // The new journal opens with the same imported sequence, then takes the sources from
            // the older journal.
            QVERIFY(next.Open(4));
            QVERIFY(next.TakeSourcesOf(j));
        } else {
            // Rewrites the same file while keeping source bookkeeping for records already
            // imported.
            QVERIFY(j.CompactKeepingSources(0));
        }
        j.Close();
        TRecordJournal again(path);
        QVERIFY(again.Open(4));
        // The pending records are the older journal's business here: none were added.
        QCOMPARE(records(again), takeover ? QList<QByteArray>() : QList<QByteArray>({ "d4", "o1" }));
        for (const QByteArray &name : { day, old }) {
            const TSourceState want = states.value(name);
            const TSourceState got = again.SourceState(name);
            QCOMPARE(got.offset, want.offset);
            QCOMPARE(got.hasCrc, want.hasCrc);
            QCOMPARE(got.crc, want.crc);
            QCOMPARE(got.generation, want.generation);
            // The per-record counts are known after reopening, not only the offsets.
            QVERIFY(got.recordsKnown);
            QCOMPARE(again.SourceRecords(name), taken.value(name));
        }
        // d1 was taken twice from the day file, so its key counts 2.
        QCOMPARE(again.SourceRecords(day).value(TRecordJournal::RecordKey("d1")), 2);
    }

    void compactionKeepsTheSequence()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        QVERIFY(j.Append({"a", "b"}));
        // Records are still pending, so Compact succeeds without shrinking anything.
        QVERIFY(j.Compact(0)); // pending records: nothing happens
        QCOMPARE(j.Pending().size(), 2);
        j.MarkImported(2);
        const qint64 before = QFileInfo(path).size();
        // With everything imported, compaction shrinks the file.
        QVERIFY(j.Compact(0));
        QVERIFY(QFileInfo(path).size() < before);
        QVERIFY(j.AppendRecord("c"));
        // Compaction keeps the sequence: the next record is 3.
        QCOMPARE(j.Pending().last().seq, 3);
        j.Close();

        TRecordJournal again(path);
        // The reopened journal also knows the last sequence was 3, though 1 and 2 were compacted
        // away.
        QVERIFY(again.Open(2));
        QCOMPARE(records(again), QList<QByteArray>{"c"});
        QCOMPARE(again.LastSeq(), 3);
    }

    // The journal holds call records before they are billed: under any umask only its owner
    // may read or change it, also after a compaction and when an earlier run left it open to
    // others; the folders made for it are the owner's alone.
    void journalIsPrivateWhateverTheUmask()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data/Journal"));
        const QString path = folder + QStringLiteral("/Modul1.jnl");
        // With umask 0 any restriction of the modes must come from the journal itself; the old
        // umask is restored before the checks.
        const mode_t old = ::umask(0);
        auto mode = [](const QString &p) {
            struct stat st
            {
            };
            // 07777 keeps the permission bits along with the setuid, setgid and sticky bits; a
            // failed stat gives a value that matches no mode.
            return ::stat(QFile::encodeName(p).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
        };
        {
            TRecordJournal j(path);
            // Results are saved and checked only after the umask is restored, so a failed check
            // cannot leave umask 0 behind.
            const bool opened = j.Open(0);
            const bool appended = j.Append({ "a", "b" });
            j.MarkImported(2);
            const bool compacted = j.Compact(0);
            ::umask(old);
            QVERIFY(opened && appended && compacted);
            // Only the owner may read or write the file, even after compaction.
            QCOMPARE(mode(path), mode_t(0600));
            // Both folders made on the way, data and data/Journal, are the owner's alone.
            QCOMPARE(mode(folder), mode_t(0700));
            QCOMPARE(mode(dir.filePath(QStringLiteral("data"))), mode_t(0700));
        }
        // Opening the file to everyone stands in for an earlier run that left it that way;
        // reopening narrows it back to 0600.
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0666) == 0);
        TRecordJournal again(path);
        QVERIFY(again.Open(2));
        QCOMPARE(mode(path), mode_t(0600));
    }

    // A second importer of the same module must not write the same journal.
    void secondOpenerIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        // Held by pointer so the first journal can be destroyed in the middle of the test.
        auto first = std::make_unique<TRecordJournal>(path);
        QVERIFY(first->Open(0));
        TRecordJournal second(path);
        QString why;
        // While the first is open the second is refused with a reason, and a later append is
        // refused as well.
        QVERIFY(!second.Open(0, &why));
        QVERIFY2(why.contains(QStringLiteral("anderen Importer")), qPrintable(why));
        QVERIFY(!second.AppendRecord("x"));
        // Destroying the first releases the file, and the same second object can then open and
        // write.
        first.reset();
        QVERIFY(second.Open(0));
        QVERIFY(second.AppendRecord("x"));
    }

    void foreignFileIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Content that is not a journal: Open refuses it, says so, and writing is refused too.
        f.write("something else\n");
        f.close();
        TRecordJournal j(path);
        QString why;
        QVERIFY(!j.Open(0, &why));
        QVERIFY(why.contains(QStringLiteral("not a record journal")));
        QVERIFY(!j.AppendRecord("x"));
    }
};

// Generates main, which runs every test slot without a GUI application.
QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
