// The report of who holds the ledger lock, as the importer writes it while its bookings wait.

#include "FreshDatabase.h"
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

class TestLockReport : public QObject
{
    Q_OBJECT

private slots:
    // Three reading connections hold older transactions (one of them two), then the holder
    // takes the lock row in its own open transaction: the report names connections, the
    // holder first.
    void holderIsNamedFirstAmongConnections()
    {
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        QList<QSqlDatabase> readers;
        QList<std::shared_ptr<QSqlQuery>> reads;
        for (int i = 0; i < 3; ++i) {
            readers << fdb.open(QStringLiteral("reader%1").arg(i));
            QVERIFY(readers.last().isOpen());
            QSqlQuery name(readers.last());
            QVERIFY(name.exec(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'QUORPBX_PROGRAM', 'Leser%1') "
                                             "FROM RDB$DATABASE")
                                  .arg(i)));
            QVERIFY(name.next());
            name.finish();
            // A select keeps its transaction open while its query is not finished.
            for (int k = 0; k < (i == 0 ? 2 : 1); ++k) {
                auto q = std::make_shared<QSqlQuery>(readers.last());
                QVERIFY(q->exec(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS")));
                QVERIFY(q->next());
                reads << q;
            }
        }
        QTest::qWait(1100); // older by a second
        QSqlDatabase holder = fdb.open(QStringLiteral("holder"));
        QSqlQuery name(holder);
        QVERIFY(name.exec(
            QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', 'QUORPBX_PROGRAM', 'Testhalter') FROM RDB$DATABASE")));
        QVERIFY(name.next());
        name.finish();
        QVERIFY(holder.transaction());
        QSqlQuery hold(holder);
        QVERIFY2(hold.exec(QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT')")),
            qPrintable(hold.lastError().text()));

        TDataModule_Hosp_Arvelo dm;
        QVERIFY(fdb.connect(dm));
        const QString report = TGlobalLock(dm).HolderReport(QStringLiteral("KBEVENT"));
        const qsizetype at = report.indexOf(QStringLiteral("Testhalter"));
        QVERIFY2(at >= 0, qPrintable(report));
        for (int i = 0; i < 3; ++i) {
            const qsizetype reader = report.indexOf(QStringLiteral("Leser%1").arg(i));
            QVERIFY2(reader < 0 || reader > at, qPrintable(report));
        }
        QCOMPARE(report.count(QStringLiteral("Leser0")), 1); // one connection, one place
        holder.rollback();
    }
};

QTEST_GUILESS_MAIN(TestLockReport)
#include "tst_lockreport.moc"
