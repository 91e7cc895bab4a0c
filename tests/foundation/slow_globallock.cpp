#include "FreshDatabase.h"
#include "LogDir.h"
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"

#include <QElapsedTimer>
#include <QtTest>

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
        // A lock that never becomes stale within the test.
        QSqlDatabase other = fdb.open(QStringLiteral("holder"));
        QSqlQuery q(other);
        QVERIFY(q.exec(QStringLiteral("INSERT INTO GLOBALLOCKS (NAME, LOCKTIME) "
                                      "VALUES ('KBEVENT', DATEADD(1 DAY TO CURRENT_TIMESTAMP))")));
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
