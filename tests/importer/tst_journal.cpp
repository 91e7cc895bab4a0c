#include "UJournal.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

class TestJournal : public QObject
{
    Q_OBJECT
private:
    static QList<QByteArray> records(const TRecordJournal &j)
    {
        QList<QByteArray> out;
        for (const TJournalEntry &e : j.Pending())
            out.append(e.record);
        return out;
    }

private slots:
    void appendedRecordsSurviveReopen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("j/Modul1.jnl"));
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QVERIFY(j.AppendRecord("first"));
            QVERIFY(j.Append({"second", QByteArray("\x00\x02 bin\xff", 8)}));
            QCOMPARE(j.LastSeq(), 3);
        }
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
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
            j.MarkImported(2);
            QCOMPARE(records(j), QList<QByteArray>{"c"});
        }
        TRecordJournal j(path);
        QVERIFY(j.Open(2));
        QCOMPARE(records(j), QList<QByteArray>{"c"});
        QVERIFY(j.AppendRecord("d"));
        QCOMPARE(j.Pending().last().seq, 4);
    }

    void tornBatchIsCutOff_data()
    {
        QTest::addColumn<int>("cut");
        // Cut points inside the second batch: its records, its commit, its checksum.
        QTest::newRow("one byte short") << 1;
        QTest::newRow("commit missing") << 17;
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
            firstEnd = QFileInfo(path).size();
            QVERIFY(j.Append({"lost-1", "lost-2"}));
        }
        QFile f(path);
        QVERIFY(f.resize(QFileInfo(path).size() - cut));
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QCOMPARE(records(j), QList<QByteArray>{"kept"});
            QCOMPARE(QFileInfo(path).size(), firstEnd);
            QVERIFY(j.AppendRecord("next"));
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
        QTest::addColumn<QByteArray>("flip");
        QTest::addColumn<QList<QByteArray>>("kept");
        QTest::newRow("in a record") << QByteArray("r-0005")
                                     << QList<QByteArray> { "r-0001", "r-0002", "r-0003", "r-0004", "r-0006", "r-0007",
                                            "r-0008", "r-0009" };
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
        const qsizetype at = all.indexOf(flip);
        all[at + 2] ^= 0x20;
        f.seek(0);
        f.write(all);
        f.close();
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QCOMPARE(records(j), kept);
            QCOMPARE(j.LastSeq(), 9);
            QCOMPARE(j.Damage().size(), 1);
            const QStringList aside = QDir(dir.path()).entryList({ QStringLiteral("Modul1.jnl.damaged-*") });
            QCOMPARE(aside.size(), 1);
            QVERIFY(j.Damage().first().contains(aside.first()));
            QFile a(dir.filePath(aside.first()));
            QVERIFY(a.open(QIODevice::ReadOnly));
            QVERIFY(a.readAll().contains(all.mid(at, flip.size())));
            QVERIFY(j.AppendRecord("r-0010"));
            QCOMPARE(j.Pending().last().seq, 10);
        }
        // Reported once: the journal was written anew without the damaged bytes.
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        QVERIFY(j.Damage().isEmpty());
        QCOMPARE(records(j), kept + QList<QByteArray> { "r-0010" });
        QVERIFY(j.HasSource("batch-1"));
        QVERIFY(j.HasSource("batch-3"));
    }

    // A record the reader could not take back never enters the journal.
    void overLongRecordIsRefused()
    {
        QTemporaryDir dir;
        TRecordJournal j(dir.filePath(QStringLiteral("Modul1.jnl")));
        QVERIFY(j.Open(0));
        QString why;
        QVERIFY(!j.Append({ "ok", QByteArray(TRecordJournal::MaxRecordBytes + 1, 'x') }, {}, &why));
        QVERIFY(why.contains(QStringLiteral("zu lang")));
        QVERIFY(!j.HasPending());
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
        QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
        const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        small.rlim_cur = rlim_t(size + 10);
        QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
        QString why;
        const bool ok = j.Append({ QByteArray(100, 'z') }, {}, &why);
        ::setrlimit(RLIMIT_FSIZE, &old);
        ::signal(SIGXFSZ, oldHandler);
        QVERIFY(!ok);
        QVERIFY2(why.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(why));
        QCOMPARE(QFileInfo(path).size(), size);
        QVERIFY(j.AppendRecord("after"));
        j.Close();
        TRecordJournal again(path);
        QVERIFY(again.Open(0));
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
        QVERIFY(j.Open(2));
        QVERIFY(j.HasSource("calls.txt#1"));
        QVERIFY(!j.HasSource("calls.txt#2"));
        QVERIFY(!j.HasPending());
    }

    void compactionKeepsTheSequence()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        QVERIFY(j.Append({"a", "b"}));
        QVERIFY(j.Compact(0)); // pending records: nothing happens
        QCOMPARE(j.Pending().size(), 2);
        j.MarkImported(2);
        const qint64 before = QFileInfo(path).size();
        QVERIFY(j.Compact(0));
        QVERIFY(QFileInfo(path).size() < before);
        QVERIFY(j.AppendRecord("c"));
        QCOMPARE(j.Pending().last().seq, 3);
        j.Close();

        TRecordJournal again(path);
        QVERIFY(again.Open(2));
        QCOMPARE(records(again), QList<QByteArray>{"c"});
        QCOMPARE(again.LastSeq(), 3);
    }

    // A second importer of the same module must not write the same journal.
    void secondOpenerIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        auto first = std::make_unique<TRecordJournal>(path);
        QVERIFY(first->Open(0));
        TRecordJournal second(path);
        QString why;
        QVERIFY(!second.Open(0, &why));
        QVERIFY2(why.contains(QStringLiteral("anderen Importer")), qPrintable(why));
        QVERIFY(!second.AppendRecord("x"));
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
        f.write("something else\n");
        f.close();
        TRecordJournal j(path);
        QString why;
        QVERIFY(!j.Open(0, &why));
        QVERIFY(why.contains(QStringLiteral("not a record journal")));
        QVERIFY(!j.AppendRecord("x"));
    }
};

QTEST_GUILESS_MAIN(TestJournal)
#include "tst_journal.moc"
