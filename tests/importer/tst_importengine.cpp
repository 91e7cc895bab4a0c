/*
 * Checks the engine that drains journalled records one at a time into a record importer. It uses a
 * scripted importer that answers from a queue and notes each line it saw and each sequence
 * committed. Each test opens a journal in a temporary directory and appends lines, numbered from
 * 1. Drain returns how many records it settled in that call. The cases are order, skipping,
 * waiting while the database is away or busy, a refused record given up, a stop request and a
 * Drain reached from inside itself, plus which database error texts count as transient.
 */
#include "UImportCall.h"
#include "UImportEngine.h"
#include "UJournal.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {
// Answers each record from a script; records what was committed.
class ScriptedImporter : public TRecordImporter
{
public:
    QList<TImportResult> script; // taken from the front; empty: Stored
    // What EnsureConnected answers; false stands for a database that cannot be reached.
    bool alive = true;
    // Gets the sequence of every non-Retry answer and of every StorePosition call, so a record
    // answered only with Retry shows up here only if the engine stores its position.
    QList<qint64> committed;
    QList<QByteArray> seen;
    // Runs inside ImportRecord before the answer is taken, so a test can act while a record is
    // under way.
    std::function<void()> during;

    TImportResult ImportRecord(const QByteArray &line, qint64 seq, qint64) override
    {
        seen.append(line);
        if (during)
            during();
        TImportResult r = script.isEmpty() ? TImportResult{TImportOutcome::Stored, {}, false} : script.takeFirst();
        // A Retry answer leaves the record uncommitted, matching a record that stays in the
        // journal.
        if (r.outcome != TImportOutcome::Retry)
            committed.append(seq);
        return r;
    }
    bool StorePosition(qint64 seq, QString *) override
    {
        committed.append(seq);
        return true;
    }
    bool EnsureConnected() override { return alive; }
};
} // namespace

class TestImportEngine : public QObject
{
    Q_OBJECT
private slots:
    void drainsInOrder()
    {
        QTemporaryDir dir;
        TRecordJournal j(dir.filePath(QStringLiteral("j")));
        QVERIFY(j.Open(0));
        QVERIFY(j.Append({"a", "b", "c"}));
        ScriptedImporter imp;
        // The third record finds the script empty and is Stored. A Skipped record still counts as
        // settled, so Drain returns 3 and commits 1, 2, 3, while onSkipped reports only seq 2.
        imp.script = {{TImportOutcome::Stored, {}, false}, {TImportOutcome::Skipped, QStringLiteral("X"), false}};
        TImportEngine eng(j, imp);
        QList<qint64> skipped;
        eng.onSkipped = [&](qint64 s, const QByteArray &, const QString &) { skipped << s; };
        QCOMPARE(eng.Drain(), 3);
        QCOMPARE(imp.seen, (QList<QByteArray>{"a", "b", "c"}));
        QCOMPARE(imp.committed, (QList<qint64>{1, 2, 3}));
        QCOMPARE(skipped, QList<qint64>{2});
        QVERIFY(!j.HasPending());
    }

    // The database is away: the record stays, the drain stops, nothing after it runs.
    void databaseAwayKeepsRecordPending()
    {
        QTemporaryDir dir;
        TRecordJournal j(dir.filePath(QStringLiteral("j")));
        QVERIFY(j.Open(0));
        QVERIFY(j.Append({"a", "b"}));
        ScriptedImporter imp;
        imp.alive = false;
        imp.script = {{TImportOutcome::Retry, QStringLiteral("lost"), false}};
        TImportEngine eng(j, imp);
        for (int i = 0; i < 5; ++i) {
            // Refilled each round so that every Drain meets at most one Retry answer.
            imp.script = {{TImportOutcome::Retry, QStringLiteral("lost"), false}};
            QCOMPARE(eng.Drain(), 0);
            QVERIFY(eng.IsWaiting());
        }
        QCOMPARE(j.Pending().size(), 2);
        // Both records stayed pending through the five drains; once EnsureConnected answers true
        // they are imported in order, 1 then 2.
        imp.alive = true;
        QCOMPARE(eng.Drain(), 2);
        QCOMPARE(imp.committed, (QList<qint64>{1, 2}));
    }

    // A busy lock or a transient conflict: retried for ever, never given up, logged once.
    void waitIsNeverGivenUp_data()
    {
        QTest::addColumn<bool>("lockBusy");
        QTest::addColumn<bool>("transient");
        QTest::newRow("ledger lock busy") << true << false;
        QTest::newRow("update conflict") << false << true;
    }
    void waitIsNeverGivenUp()
    {
        QFETCH(bool, lockBusy);
        QFETCH(bool, transient);
        QTemporaryDir dir;
        TRecordJournal j(dir.filePath(QStringLiteral("j")));
        QVERIFY(j.Open(0));
        QVERIFY(j.AppendRecord("a"));
        ScriptedImporter imp;
        TImportEngine eng(j, imp);
        QStringList log;
        eng.onLog = [&](const QString &t) { log << t; };
        for (int i = 0; i < 10; ++i) {
            // The flags after the reason mark a busy lock or a transient conflict; ten rounds with
            // the same reason must leave a single log line.
            imp.script = { { TImportOutcome::Retry, QStringLiteral("wait"), lockBusy, transient } };
            QCOMPARE(eng.Drain(), 0);
            QVERIFY(eng.IsWaiting());
        }
        QCOMPARE(j.Pending().size(), 1);
        QVERIFY(imp.committed.isEmpty());
        QCOMPARE(log, QStringList { QStringLiteral("wait") });
        // The script is now empty and answers Stored, so the waiting record is finally taken.
        QCOMPARE(eng.Drain(), 1);
    }

    // Which database errors pass by themselves; a refused value does not.
    void transientErrors_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("transient");
        QTest::newRow("conflict") << "KASSENBUCH nicht geändert: update conflicts with concurrent update" << true;
        QTest::newRow("deadlock") << "deadlock Unable to complete network request" << true;
        QTest::newRow("cancelled") << "CALLS: operation was cancelled" << true;
        QTest::newRow("lock time-out") << "lock time-out on wait transaction" << true;
        QTest::newRow("disk") << "Commit: I/O error during \"write\" operation for file" << true;
        QTest::newRow("truncation") << "CALLS: arithmetic exception, numeric overflow, or string truncation" << false;
        QTest::newRow("not null") << "validation error for column \"CALLS\".\"PATID\", value \"*** null ***\"" << false;
    }
    void transientErrors()
    {
        QFETCH(QString, error);
        QFETCH(bool, transient);
        // Conflict, deadlock, cancel, lock time-out and I/O error texts count as transient;
        // truncation and a not-null violation do not.
        QCOMPARE(IsTransientDbError(error), transient);
    }

    // A stop between two records: the drain ends after the record under way.
    void stopEndsTheDrainAfterTheRecord()
    {
        QTemporaryDir dir;
        TRecordJournal j(dir.filePath(QStringLiteral("j")));
        QVERIFY(j.Open(0));
        QVERIFY(j.Append({ "a", "b", "c" }));
        ScriptedImporter imp;
        TImportEngine eng(j, imp);
        bool stop = false;
        eng.shouldStop = [&] { return stop; };
        // The hook raises the stop while record 1 is being imported, so the stop takes effect only
        // after it: one record settled, two still pending.
        imp.during = [&] { stop = true; };
        QCOMPARE(eng.Drain(), 1);
        QCOMPARE(imp.committed, QList<qint64> { 1 });
        QCOMPARE(j.Pending().size(), 2);
    }

    // A record the answering database refuses every time goes to the error file after three tries.
    void refusedRecordIsGivenUpWithTrace()
    {
        QTemporaryDir dir;
        TRecordJournal j(dir.filePath(QStringLiteral("j")));
        QVERIFY(j.Open(0));
        QVERIFY(j.Append({"bad", "good"}));
        ScriptedImporter imp;
        TImportEngine eng(j, imp);
        QStringList rejected;
        eng.onRejected = [&](qint64, const QByteArray &l, const QString &why) { rejected << QString::fromLatin1(l) + QLatin1Char(':') + why; };
        for (int i = 0; i < 2; ++i) {
            // Each of the first two refusals ends the drain with the record kept and nothing
            // rejected.
            imp.script = {{TImportOutcome::Retry, QStringLiteral("truncation"), false}};
            QCOMPARE(eng.Drain(), 0);
        }
        QVERIFY(rejected.isEmpty());
        imp.script = {{TImportOutcome::Retry, QStringLiteral("truncation"), false}};
        // On the third refusal the engine hands "bad" to onRejected and goes on to "good", so
        // Drain returns 2. ImportRecord never commits a Retry, so seq 1 in committed must come
        // through StorePosition.
        QCOMPARE(eng.Drain(), 2);
        QCOMPARE(rejected, QStringList{QStringLiteral("bad:truncation")});
        QCOMPARE(imp.committed, (QList<qint64>{1, 2}));
    }

    void drainNeverRunsInsideItself()
    {
        QTemporaryDir dir;
        TRecordJournal j(dir.filePath(QStringLiteral("j")));
        QVERIFY(j.Open(0));
        QVERIFY(j.Append({"a", "b"}));
        ScriptedImporter imp;
        TImportEngine eng(j, imp);
        int nested = -1;
        imp.during = [&] {
            // The guard lets only the first record try the nested Drain; it returns 0 and imports
            // nothing, so each line is seen once.
            if (nested < 0)
                nested = eng.Drain(); // as a nested event loop would
        };
        QCOMPARE(eng.Drain(), 2);
        QCOMPARE(nested, 0);
        QCOMPARE(imp.seen, (QList<QByteArray>{"a", "b"}));
    }
};

QTEST_GUILESS_MAIN(TestImportEngine)
#include "tst_importengine.moc"
