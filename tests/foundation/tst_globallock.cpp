#include "FirebirdServer.h"
#include "FreshDatabase.h"
#include "LogDir.h"
#include "UCreateDb.h"
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QTimer>
#include <QtTest>

#include <ctime>
#include <memory>

class TestGlobalLock : public QObject
{
    Q_OBJECT

    LogDir m_logs;
    FreshDatabase m_fdb;
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("lockA") };
    TDataModule_Hosp_Arvelo m_dm2 { QStringLiteral("lockB") };
    QSqlDatabase m_other;
    std::unique_ptr<FirebirdServer> m_server; // made by the first test that needs one

    int rows(const QString &name = QStringLiteral("KBEVENT"))
    {
        QSqlQuery q(m_other);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM GLOBALLOCKS WHERE NAME = ?"));
        q.addBindValue(name);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
    QDateTime locktime()
    {
        QSqlQuery q(m_other);
        return q.exec(QStringLiteral("SELECT LOCKTIME FROM GLOBALLOCKS WHERE NAME = 'KBEVENT'")) && q.next()
            ? q.value(0).toDateTime()
            : QDateTime();
    }
    bool ageLock(int seconds)
    {
        QSqlQuery q(m_other);
        return q.exec(QStringLiteral("UPDATE GLOBALLOCKS SET LOCKTIME = DATEADD(-%1 SECOND TO LOCKTIME) "
                                     "WHERE NAME = 'KBEVENT'")
                          .arg(seconds));
    }
    QString holderProgram() const
    {
        return qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath())
            + QStringLiteral("/quorpbx-lockholder");
    }
    // The database's UTC clock moved by seconds, as LOCKTIME holds it.
    bool insertLock(int seconds)
    {
        QSqlQuery q(m_other);
        q.prepare(
            QStringLiteral("INSERT INTO GLOBALLOCKS (NAME, LOCKTIME) VALUES ('KBEVENT', DATEADD(%1 SECOND TO %2))")
                .arg(seconds)
                .arg(LockClockSql()));
        q.addBindValue(LockClockParam());
        return q.exec();
    }
    static TLockTiming quick(int attempts, int waitMs, int rounds, int staleMs = 60000)
    {
        return TLockTiming { attempts, waitMs, rounds, staleMs };
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QString error;
        QVERIFY2(m_fdb.connect(m_dm, &error), qPrintable(error));
        QVERIFY2(m_fdb.connect(m_dm2, &error), qPrintable(error));
        m_other = m_fdb.open(QStringLiteral("observer"));
        QVERIFY(m_other.isOpen());
    }
    void cleanupTestCase() { m_server.reset(); }
    void init()
    {
        m_logs.clear();
        QSqlQuery(m_other).exec(QStringLiteral("DELETE FROM GLOBALLOCKS"));
    }

    void freeLockIsTakenAtOnceAndCommitted()
    {
        TGlobalLock a(m_dm);
        QElapsedTimer t;
        t.start();
        QVERIFY(a.LockGlobal(QStringLiteral("KBEVENT")));
        QVERIFY(t.elapsed() < 250); // no wait: the first attempt took it
        QCOMPARE(rows(), 1); // visible to other connections at once

        // Held: a second program gives up after its rounds with one log line.
        TGlobalLock b(m_dm2, quick(2, 10, 3));
        QVERIFY(!b.LockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(m_logs.daily().count(" Selbstreparatur nicht erfolgreich. Name: KBEVENT\r\n"), 1);
        QVERIFY(!b.UnlockGlobal(QStringLiteral("KBEVENT"))); // never held: deletes nothing
        QCOMPARE(rows(), 1);

        QVERIFY(a.UnlockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(rows(), 0);
        QVERIFY(b.LockGlobal(QStringLiteral("KBEVENT")));
        QVERIFY(b.UnlockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(rows(), 0);
    }

    void lockHeldByAnotherProcess()
    {
        QProcess p;
        p.start(holderProgram(), { m_fdb.path(), QStringLiteral("KBEVENT"), QStringLiteral("1200") });
        QVERIFY2(p.waitForReadyRead(15000), qPrintable(p.errorString()));
        QCOMPARE(p.readLine().trimmed(), QByteArray("locked"));

        TGlobalLock a(m_dm, quick(4, 100, 20));
        QElapsedTimer t;
        t.start();
        QVERIFY(a.LockGlobal(QStringLiteral("KBEVENT")));
        QVERIFY2(t.elapsed() >= 600, qPrintable(QString::number(t.elapsed())));
        // The lock's waits may already have seen the holder end.
        QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(rows(), 1); // ours now
        QVERIFY(a.UnlockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(rows(), 0);
        QVERIFY(!m_logs.daily().contains("Selbstreparatur"));
    }

    void staleLockIsRemovedAfterOneRound()
    {
        QVERIFY(insertLock(-2));
        TGlobalLock a(m_dm, quick(3, 60, 5, 1000));
        QElapsedTimer t;
        t.start();
        QVERIFY(a.LockGlobal(QStringLiteral("KBEVENT")));
        const qint64 ms = t.elapsed();
        QVERIFY2(ms >= 180 && ms < 1500, qPrintable(QString::number(ms))); // one full round, then taken
        // LOCKTIME is UTC, whatever the zone of this process.
        const QDateTime utc = QDateTime::currentDateTimeUtc();
        QVERIFY(qAbs(QDateTime(utc.date(), utc.time()).secsTo(locktime())) < 2);
        QVERIFY(a.UnlockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(rows(), 0);
    }

    // A booking takes the lock inside its own transaction: the abandoned row is removed in a
    // transaction of its own, so that it stays removed whatever becomes of the booking, and the
    // booking gets the lock.
    void staleLockIsRemovedForABookingTransaction_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("booking committed") << true;
        QTest::newRow("booking rolled back") << false;
    }
    void staleLockIsRemovedForABookingTransaction()
    {
        QFETCH(bool, commit);
        QVERIFY(insertLock(-600));
        TGlobalLock a(m_dm, quick(2, 20, 1));
        TSqlTransaction tx(m_dm.Database(), TSqlTransaction::TKind::ReadCommitted);
        QVERIFY(tx.IsActive());
        bool dbFailed = true;
        QVERIFY(a.LockInTransaction(tx, QStringLiteral("KBEVENT"), &dbFailed));
        QVERIFY(!dbFailed);
        if (commit) {
            QVERIFY(a.CommitAndUnlock(tx, QStringLiteral("KBEVENT")));
        } else {
            tx.Rollback();
            a.Forget(QStringLiteral("KBEVENT"));
        }
        QCOMPARE(rows(), 0);
    }

    // Embedded, every program's engine gives CURRENT_TIMESTAMP in the program's own zone; a holder nine
    // hours west of the waiter must not look nine hours old, nor one east of it young for ever.
    void lockAgeIgnoresTimeZones_data()
    {
        QTest::addColumn<QByteArray>("holderZone");
        QTest::addColumn<QByteArray>("waiterZone");
        QTest::newRow("holder west") << QByteArray("WST9") << QByteArray("EST-9");
        QTest::newRow("holder east") << QByteArray("EST-9") << QByteArray("WST9");
        QTest::newRow("summer time") << QByteArray("CET-1CEST,M1.1.0,M12.5.0") << QByteArray("CET-1");
    }
    void lockAgeIgnoresTimeZones()
    {
        QFETCH(QByteArray, holderZone);
        QFETCH(QByteArray, waiterZone);
        const QByteArray zoneBefore = qgetenv("TZ");
        qputenv("TZ", waiterZone);
        tzset();
        auto restore = qScopeGuard([&] {
            if (zoneBefore.isEmpty())
                qunsetenv("TZ");
            else
                qputenv("TZ", zoneBefore);
            tzset();
        });

        // Held for 2 s of a stale age of 8 s (wide enough for a holder slowed by a busy machine
        // to release it itself): a waiter must wait for the release.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QString::fromLatin1(holderZone));
        p.setProcessEnvironment(env);
        p.start(holderProgram(), { m_fdb.path(), QStringLiteral("KBEVENT"), QStringLiteral("2000") });
        QVERIFY2(p.waitForReadyRead(15000), qPrintable(p.errorString()));
        QCOMPARE(p.readLine().trimmed(), QByteArray("locked"));
        QElapsedTimer t;
        t.start();
        TGlobalLock a(m_dm, quick(5, 100, 80, 8000));
        QVERIFY(a.LockGlobal(QStringLiteral("KBEVENT")));
        QVERIFY2(t.elapsed() >= 1500, qPrintable(QString::number(t.elapsed())));
        QVERIFY(p.state() == QProcess::NotRunning || p.waitForFinished(15000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(a.UnlockGlobal(QStringLiteral("KBEVENT")));
        QVERIFY2(!m_logs.daily().contains("verwaist"), m_logs.daily().constData());

        // A lock left behind by the holder's zone is removed once it is older than the stale age.
        QProcess crashed;
        crashed.setProcessEnvironment(env);
        crashed.start(holderProgram(), { m_fdb.path(), QStringLiteral("KBEVENT"), QStringLiteral("60000") });
        QVERIFY(crashed.waitForReadyRead(15000));
        crashed.kill();
        crashed.waitForFinished();
        QCOMPARE(rows(), 1);
        t.restart();
        QVERIFY(a.LockGlobal(QStringLiteral("KBEVENT")));
        QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
        QVERIFY(a.UnlockGlobal(QStringLiteral("KBEVENT")));
    }

    // On a server, one clock judges a lock's age, the server's: a holder whose clock is 20 minutes
    // slow must not lose a live lock within seconds, nor one 20 minutes fast leave behind a lock
    // that blocks everyone for a quarter of an hour.
    void lockAgeIsTheServersClock_data()
    {
        QTest::addColumn<QString>("holderClock");
        QTest::addColumn<bool>("crash");
        QTest::addColumn<int>("staleMs");
        // Held for 3 s, stale after 10 s: the waiter must wait for the release.
        QTest::newRow("slow holder, held") << "-20m" << false << 10000;
        // Left behind, stale after 2 s: the waiter removes it within a few rounds.
        QTest::newRow("fast holder, crashed") << "+20m" << true << 2000;
    }
    void lockAgeIsTheServersClock()
    {
        QFETCH(QString, holderClock);
        QFETCH(bool, crash);
        QFETCH(int, staleMs);
        QString error;
        if (!m_server) {
            m_server = std::make_unique<FirebirdServer>();
            QVERIFY2(m_server->isValid(), qPrintable(m_server->error()));
            QVERIFY2(CreateDatabaseFile(m_server->url(m_server->dataDir() + QStringLiteral("/clock.fdb")), &error,
                         m_server->user(), m_server->password()),
                qPrintable(error));
        }
        FirebirdServer &server = *m_server;
        const QString url = server.url(server.dataDir() + QStringLiteral("/clock.fdb"));
        TDataModule_Hosp_Arvelo dm(QStringLiteral("serverWaiter"));
        QVERIFY2(dm.ConnectTo({ url, server.user(), server.password() }, &error), qPrintable(error));
        QVERIFY(dm.ExecSQL(QStringLiteral("DELETE FROM GLOBALLOCKS")));

        QProcess holder;
        QProcessEnvironment env = server.clientEnvironment();
        env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        holder.setProcessEnvironment(env);
        holder.start(QStringLiteral("faketime"),
            { QStringLiteral("-f"), holderClock, holderProgram(), url, QStringLiteral("KBEVENT"),
                QStringLiteral("3000") });
        QVERIFY2(holder.waitForReadyRead(20000), qPrintable(holder.errorString() + holder.readAllStandardError()));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));
        if (crash) {
            holder.kill();
            holder.waitForFinished();
        }
        QElapsedTimer t;
        t.start();
        TGlobalLock waiter(dm, quick(4, 100, 40, staleMs));
        const bool taken = waiter.LockGlobal(QStringLiteral("KBEVENT"));
        const qint64 ms = t.elapsed();
        if (taken)
            QVERIFY(waiter.UnlockGlobal(QStringLiteral("KBEVENT")));
        dm.CloseDatabase();
        holder.kill();
        holder.waitForFinished();
        QVERIFY(taken);
        if (crash)
            QVERIFY2(ms < 15000, qPrintable(QString::number(ms))); // stale after 2 s by the server's clock
        else
            QVERIFY2(ms >= 2000 && ms < staleMs, qPrintable(QString::number(ms))); // when the holder let go
    }

    // Two importers booking at once, each turn a transaction that takes the lock in it and reads
    // and writes one ledger row: neither may come to wait for the other for ever, and no turn is lost.
    void twoBookersInTransactionsBothFinish()
    {
        QSqlQuery q(m_other);
        QVERIFY(q.exec(QStringLiteral("DELETE FROM KASSENBUCH WHERE EVENTID = 1")));
        QVERIFY(
            q.exec(QStringLiteral("INSERT INTO KASSENBUCH (EVENTID, PATID, KONTOIDX, TELESUM) VALUES (1, 1, 1, 0)")));
        const QString go = m_logs.path() + QStringLiteral("/go");
        QProcess a, b;
        for (QProcess *p : { &a, &b })
            p->start(holderProgram(), { m_fdb.path(), QStringLiteral("--book"), QStringLiteral("40"), go });
        QVERIFY(a.waitForStarted() && b.waitForStarted());
        QElapsedTimer t;
        t.start();
        QFile(go).open(QIODevice::WriteOnly);
        for (QProcess *p : { &a, &b }) {
            const bool done = WaitForEnd(*p, int(qMax<qint64>(1, 60000 - t.elapsed())));
            if (!done)
                p->kill(), p->waitForFinished();
            QVERIFY2(done, qPrintable(QStringLiteral("still waiting after %1 ms").arg(t.elapsed())));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardOutput().constData());
        }
        QVERIFY(q.exec(QStringLiteral("SELECT TELESUM FROM KASSENBUCH WHERE EVENTID = 1")) && q.next());
        QCOMPARE(q.value(0).toInt(), 80);
        QCOMPARE(rows(), 0);
    }

    void youngLockIsNotRemoved()
    {
        QVERIFY(insertLock(0));
        const QDateTime before = locktime();
        TGlobalLock a(m_dm, quick(2, 20, 3, 60000));
        QVERIFY(!a.LockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(locktime(), before);
    }

    void takenOverLockIsNotReleasedByFormerHolder()
    {
        TGlobalLock a(m_dm);
        QVERIFY(a.LockGlobal(QStringLiteral("KBEVENT")));
        QVERIFY(ageLock(5)); // a stalled longer than the stale age
        TGlobalLock b(m_dm2, quick(2, 20, 3, 1000));
        QVERIFY(b.LockGlobal(QStringLiteral("KBEVENT")));
        const QDateTime bTime = locktime();

        QVERIFY(a.UnlockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(rows(), 1); // b still holds it
        QCOMPARE(locktime(), bTime);
        QVERIFY2(m_logs.daily().count(" Sperre war bereits als verwaist entfernt. Name: KBEVENT\r\n") == 1, m_logs.daily().constData());
        QVERIFY(b.UnlockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(rows(), 0);
    }

    void locksOfOtherNamesAreIndependent()
    {
        TGlobalLock a(m_dm);
        QVERIFY(a.LockGlobal(QStringLiteral("KBEVENT")));
        QVERIFY(a.LockGlobal(QStringLiteral("OTHER")));
        QVERIFY(a.UnlockGlobal(QStringLiteral("OTHER")));
        QCOMPARE(rows(QStringLiteral("OTHER")), 0);
        QCOMPARE(rows(), 1);
        QVERIFY(a.UnlockGlobal(QStringLiteral("KBEVENT")));
    }

    void everyInsertFailing()
    {
        TDataModule_Hosp_Arvelo offline(QStringLiteral("offline"));
        TGlobalLock a(offline, quick(3, 5, 4));
        QVERIFY(!a.LockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(m_logs.daily().count(" Selbstreparatur nicht erfolgreich. Name: KBEVENT\r\n"), 1);
        QVERIFY(!a.UnlockGlobal(QStringLiteral("KBEVENT")));
    }

    void failingDatabaseIsToldFromBusyLock()
    {
        // A caller that asks is told of a failing database at once, without the wait.
        TDataModule_Hosp_Arvelo offline(QStringLiteral("offline"));
        TGlobalLock a(offline, quick(3, 200, 4));
        bool failed = false;
        QElapsedTimer t;
        t.start();
        QVERIFY(!a.LockGlobal(QStringLiteral("KBEVENT"), &failed));
        QVERIFY(failed);
        QVERIFY(t.elapsed() < 200);
        QVERIFY(!m_logs.daily().contains("Selbstreparatur"));

        // A held lock is waited for and reported as busy.
        TGlobalLock holder(m_dm);
        QVERIFY(holder.LockGlobal(QStringLiteral("KBEVENT")));
        TGlobalLock b(m_dm2, quick(2, 10, 2));
        QVERIFY(!b.LockGlobal(QStringLiteral("KBEVENT"), &failed));
        QVERIFY(!failed);
        QVERIFY(b.LockGlobal(QStringLiteral("OTHER"), &failed));
        QVERIFY(!failed);
        QVERIFY(b.UnlockGlobal(QStringLiteral("OTHER")));
        QVERIFY(holder.UnlockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(rows(), 0);
    }

    void releaseCommitsWithTheGuardedChanges()
    {
        TGlobalLock a(m_dm);
        QVERIFY(a.LockGlobal(QStringLiteral("KBEVENT")));
        {
            TSqlTransaction tx(m_dm.Database());
            QVERIFY(tx.IsActive());
            QVERIFY(m_dm.ExecSQL(QStringLiteral("INSERT INTO BUCHUNGEN (PATID, TELE) VALUES (900, 5)")));
            QCOMPARE(rows(), 1); // held until the commit
            QString error;
            QVERIFY2(a.CommitAndUnlock(tx, QStringLiteral("KBEVENT"), &error), qPrintable(error));
        }
        QCOMPARE(rows(), 0);
        QCOMPARE(m_dm.VirtCallStoredProc(QStringLiteral("SELECT COUNT(*) FROM BUCHUNGEN WHERE PATID = 900")),
            QStringLiteral("1"));
        QVERIFY(!a.UnlockGlobal(QStringLiteral("KBEVENT"))); // released already

        // A transaction that ends without its commit keeps the lock until UnlockGlobal.
        QVERIFY(a.LockGlobal(QStringLiteral("KBEVENT")));
        {
            TSqlTransaction tx(m_dm.Database());
            QVERIFY(tx.IsActive());
            tx.Rollback();
            QVERIFY(!a.CommitAndUnlock(tx, QStringLiteral("KBEVENT")));
        }
        QCOMPARE(rows(), 1);
        QVERIFY(a.UnlockGlobal(QStringLiteral("KBEVENT")));
        QCOMPARE(rows(), 0);
        QVERIFY2(!m_logs.daily().contains("verwaist"), m_logs.daily().constData());
    }

    void waitRunsNoTimersOfTheCaller()
    {
        int fired = 0;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, this, [&fired] { ++fired; });
        timer.start(0);
        bool posted = false;
        QMetaObject::invokeMethod(
            this, [&posted] { posted = true; }, Qt::QueuedConnection);
        QElapsedTimer t;
        t.start();
        TLockWaiter().Wait(60);
        QVERIFY(t.elapsed() >= 60);
        QCOMPARE(fired, 0);
        QVERIFY(posted); // the program's other events are still handled
        QTRY_COMPARE(fired, 1);
    }
};

QTEST_GUILESS_MAIN(TestGlobalLock)
#include "tst_globallock.moc"
