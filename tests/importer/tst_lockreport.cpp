// The report of who holds the ledger lock, as the importer writes it while its bookings wait.

#include "IsqlHolder.h"
#include "FreshDatabase.h"
#include "ImportSite.h"
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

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
        QVERIFY(name.exec(QStringLiteral(
            "SELECT RDB$SET_CONTEXT('USER_SESSION', 'QUORPBX_PROGRAM', 'Testhalter') FROM RDB$DATABASE")));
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

    // The importer starts while another program attached to the database is stopped (SIGSTOP),
    // which keeps the importer's own attach waiting inside the engine: within its start-up bound
    // the daily log says the database does not answer and names the stopped program, and SIGTERM
    // ends the importer with exit 2.
    void attachBesideAStoppedProgramIsNamed_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("stopped while idle") << QStringLiteral("COMMIT;");
        QTest::newRow("stopped in a transaction that wrote")
            << QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT');");
    }
    void attachBesideAStoppedProgramIsNamed()
    {
        QFETCH(QString, sql);
        ImportSite site;
        site.db.close();
        QProcess other;
        QProcess p;
        auto release = qScopeGuard([&] {
            if (p.processId() > 0) {
                p.kill();
                p.waitForFinished(10000);
            }
            EndIsqlHolder(other);
        });
        QByteArray said;
        QVERIFY2(StartIsqlHolder(other, site.fdb.path(), sql.toUtf8(), &said), said.constData());
        QVERIFY(SignalProcess(other, SIGSTOP));

        site.Prepare(p, site.Arguments());
        QProcessEnvironment env = p.processEnvironment();
        env.insert(QStringLiteral("QUORPBX_DB_WAIT_MS"), QStringLiteral("1000"));
        p.setProcessEnvironment(env);
        p.start();
        QVERIFY(p.waitForStarted());
        const QString named = QStringLiteral("Prozess %1 (isql-fb, angehalten)").arg(other.processId());
        QVERIFY2(WaitFor(
                     [&] {
                         const QString log = site.DailyLog();
                         return log.contains(QStringLiteral("Datenbank antwortet nicht")) && log.contains(named);
                     },
                     55000),
            qPrintable(site.DailyLog()));
        SignalProcess(p, SIGTERM);
        QVERIFY2(p.waitForFinished(15000), qPrintable(site.DailyLog()));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 2);
    }
};

QTEST_GUILESS_MAIN(TestLockReport)
#include "tst_lockreport.moc"
