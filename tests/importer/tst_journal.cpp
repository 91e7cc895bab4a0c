#include "UJournal.h"

#include <QTemporaryDir>
#include <QtTest>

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

    void corruptedEntryEndsTheJournal()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Modul1.jnl"));
        {
            TRecordJournal j(path);
            QVERIFY(j.Open(0));
            QVERIFY(j.AppendRecord("good"));
            QVERIFY(j.AppendRecord("flipped"));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QByteArray all = f.readAll();
        const qsizetype at = all.lastIndexOf("flipped");
        all[at] = 'F';
        f.seek(0);
        f.write(all);
        f.close();
        TRecordJournal j(path);
        QVERIFY(j.Open(0));
        QCOMPARE(records(j), QList<QByteArray>{"good"});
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
