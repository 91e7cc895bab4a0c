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
    bool alive = true;
    QList<qint64> committed;
    QList<QByteArray> seen;
    std::function<void()> during;

    TImportResult ImportRecord(const QByteArray &line, qint64 seq) override
    {
        seen.append(line);
        if (during)
            during();
        TImportResult r = script.isEmpty() ? TImportResult{TImportOutcome::Stored, {}, false} : script.takeFirst();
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
            imp.script = {{TImportOutcome::Retry, QStringLiteral("lost"), false}};
            QCOMPARE(eng.Drain(), 0);
            QVERIFY(eng.IsWaiting());
        }
        QCOMPARE(j.Pending().size(), 2);
        imp.alive = true;
        QCOMPARE(eng.Drain(), 2);
        QCOMPARE(imp.committed, (QList<qint64>{1, 2}));
    }

    // The lock is busy: retried for ever, never given up.
    void busyLockIsNeverGivenUp()
    {
        QTemporaryDir dir;
        TRecordJournal j(dir.filePath(QStringLiteral("j")));
        QVERIFY(j.Open(0));
        QVERIFY(j.AppendRecord("a"));
        ScriptedImporter imp;
        TImportEngine eng(j, imp);
        for (int i = 0; i < 10; ++i) {
            imp.script = {{TImportOutcome::Retry, QStringLiteral("lock"), true}};
            QCOMPARE(eng.Drain(), 0);
        }
        QCOMPARE(j.Pending().size(), 1);
        QVERIFY(imp.committed.isEmpty());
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
            imp.script = {{TImportOutcome::Retry, QStringLiteral("truncation"), false}};
            QCOMPARE(eng.Drain(), 0);
        }
        QVERIFY(rejected.isEmpty());
        imp.script = {{TImportOutcome::Retry, QStringLiteral("truncation"), false}};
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
