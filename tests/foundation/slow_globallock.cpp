#include "FreshDatabase.h"
#include "LogDir.h"
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

// The full give-up time of the lock with its real constants: about 133 s.
class SlowGlobalLock : public QObject
{
    Q_OBJECT
private slots:
    void givesUpAfterAllRounds()
    {
        LogDir logs;
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(fdb.connect(dm));
        // A lock that never becomes stale within the test: its holder lives and keeps its time
        // fresh, as a live holder does, on a connection of its own.
        QSqlDatabase other = fdb.open(QStringLiteral("holder"));
        QSqlQuery q(other);
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO GLOBALLOCKS (NAME, LOCKTIME) VALUES ('KBEVENT', ")
            + LockClockSql() + QLatin1Char(')')));
        q.addBindValue(LockClockParam());
        QVERIFY(q.exec());
        std::atomic<bool> stop { false };
        std::thread holder([&] {
            {
                QSqlDatabase own = fdb.open(QStringLiteral("refresher"));
                QSqlQuery u(own);
                u.prepare(QStringLiteral("UPDATE GLOBALLOCKS SET LOCKTIME = ") + LockClockSql()
                    + QStringLiteral(" WHERE NAME = 'KBEVENT'"));
                while (!stop) {
                    u.addBindValue(LockClockParam());
                    u.exec();
                    for (int i = 0; i < 20 && !stop; ++i)
                        QThread::msleep(100);
                }
            }
            QSqlDatabase::removeDatabase(QStringLiteral("refresher"));
        });
        const auto joinHolder = qScopeGuard([&] {
            stop = true;
            holder.join();
        });
        TGlobalLock lock(dm);
        QElapsedTimer t;
        t.start();
        QVERIFY(!lock.LockGlobal(QString::fromLatin1(LedgerLockName)));
        const qint64 s = t.elapsed() / 1000;
        QVERIFY2(s >= 132 && s < 160, qPrintable(QString::number(s)));
        QCOMPARE(logs.daily().count(" Selbstreparatur nicht erfolgreich. Name: KBEVENT\r\n"), 1);
    }
};

QTEST_GUILESS_MAIN(SlowGlobalLock)
#include "slow_globallock.moc"
