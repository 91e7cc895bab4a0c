/*
 * Checks the quorpbx-createdb tool: a fresh database file gets the schema with an empty INICONFIG
 * table, and an upgrade run meets another process's open transaction. For the upgrade test, the
 * fresh file is first made to look older by dropping a column and an index. A helper isql process
 * then inserts rows and keeps its transaction open, and the tool is run with --upgrade against the
 * file. In some rows the helper is frozen with SIGSTOP, and in some the tool gets SIGTERM once it
 * waits. In every row the tool must exit normally with code 1, name the helper process on stderr,
 * and leave the column and index missing.
 */
#include "IsqlHolder.h"
#include "FreshDatabase.h"
#include "UDbHolders.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

#include <csignal>

class TestCreateDb : public QObject
{
    Q_OBJECT
private slots:
    void createsSchemaInNewFile()
    {
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        // Opens the fresh file on the default connection name; the schema was created with the
        // file.
        QSqlDatabase db = fdb.open();
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM INICONFIG")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    // An importer of an earlier build still has its transaction open, having stored a call and its
    // import state: the upgrade waits a bounded time for the tables, then ends with exit code 1,
    // names the tables' users and leaves the database as it was. So it does when that importer is
    // stopped (the engine then waits for it inside the attach or a statement), and a stop signal
    // ends it at once, also while its commit waits for the running importer's tables.
    void upgradeBesideAnOpenTransactionEndsUnchanged_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("signalled");
        QTest::newRow("holder running") << false << false;
        QTest::newRow("holder running, SIGTERM") << false << true;
        QTest::newRow("holder stopped") << true << false;
        QTest::newRow("holder stopped, SIGTERM") << true << true;
    }
    void upgradeBesideAnOpenTransactionEndsUnchanged()
    {
        QFETCH(bool, stopped);
        QFETCH(bool, signalled);
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        {
            QSqlDatabase db = fdb.open(QStringLiteral("older"));
            QSqlQuery q(db);
            // Without JOURNALID and IX_CALLS_EVENTID the upgrade has something to add; the final
            // query checks that both are still absent.
            QVERIFY2(
                q.exec(QStringLiteral("ALTER TABLE IMPORTSTATE DROP JOURNALID")), qPrintable(q.lastError().text()));
            QVERIFY2(q.exec(QStringLiteral("DROP INDEX IX_CALLS_EVENTID")), qPrintable(q.lastError().text()));
            // The setup connection is closed and removed, so the test itself holds no attachment
            // while the tool runs, except the watch connection below.
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("older"));

        QProcess holder;
        // Ends the helper on any early return from a failing check; dismissed at the end, where
        // the helper's end is checked itself.
        auto release = qScopeGuard([&] { EndIsqlHolder(holder); });
        QByteArray said;
        // Output the helper wrote while starting goes to said and serves as the failure message.
        QVERIFY2(StartIsqlHolder(holder, fdb.path(),
                     "INSERT INTO CALLS (TIMEANFANG, DAUER, VNST, BETRAG) VALUES (CURRENT_TIMESTAMP, 61, '201', 84);\n"
                     "INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS) VALUES (1, 7);",
                     &said),
            said.constData());
        if (stopped)
            QVERIFY(SignalProcess(holder, SIGSTOP));

        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Bounds how long the tool waits for the tables: 2000 ms lets the unsignalled rows time
        // out fast; 600000 ms in the signalled rows means only SIGTERM can end the tool within the
        // 5000 ms allowed below.
        env.insert(QStringLiteral("QUORPBX_UPGRADE_WAIT_MS"), signalled ? QStringLiteral("600000") : QStringLiteral("2000"));
        tool.setProcessEnvironment(env);
        QElapsedTimer took;
        took.start();
        tool.start(QDir(qEnvironmentVariable("QUORPBX_BIN_DIR")).filePath(QStringLiteral("quorpbx-createdb")),
            { QStringLiteral("--upgrade"), fdb.path() });
        if (signalled) {
            QVERIFY(tool.waitForStarted());
            // Once it has the database open and waits there.
            const QString opened = QStringLiteral("Prozess %1 ").arg(tool.processId());
            QVERIFY(WaitFor(
                [&] { return tool.state() != QProcess::Running || DatabaseFileHolders(fdb.path()).contains(opened); },
                20000));
            if (!stopped) {
                // Once its transaction runs too: its commit then waits for the holder's tables.
                QSqlDatabase watch = fdb.open(QStringLiteral("watch"));
                QVERIFY(WaitFor(
                    [&] {
                        QSqlQuery q(watch);
                        // Counts the distinct user attachments, other than watch itself, that have
                        // a transaction; two or more means both helper and tool have one.
                        return tool.state() != QProcess::Running
                            || (q.exec(QStringLiteral(
                                    "SELECT COUNT(DISTINCT t.MON$ATTACHMENT_ID) FROM MON$TRANSACTIONS t JOIN "
                                    "MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID WHERE "
                                    "a.MON$SYSTEM_FLAG = 0 AND t.MON$ATTACHMENT_ID <> CURRENT_CONNECTION"))
                                && q.next() && q.value(0).toInt() >= 2);
                    },
                    20000));
                watch.close();
            }
            // Restarted so a timeout message reports the time since SIGTERM.
            took.restart();
            SignalProcess(tool, SIGTERM);
        }
        // 30000 ms leaves the unsignalled run ample room beyond its 2000 ms bound.
        const bool ended = WaitForEnd(tool, signalled ? 5000 : 30000);
        if (!ended) {
            // Killed so no tool process outlives a failing row.
            tool.kill();
            tool.waitForFinished();
        }
        // Read before the checks, so every failure message can show it.
        const QString err = QString::fromLocal8Bit(tool.readAllStandardError());
        QVERIFY2(ended, qPrintable(QStringLiteral("still running after %1 ms").arg(took.elapsed())));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 1);
        QVERIFY2(err.contains(signalled ? QStringLiteral("abgebrochen") : QStringLiteral("anderen Programm")),
            qPrintable(err));
        // The helper's pid and program name must be reported, with ", angehalten" added when it
        // was frozen.
        QVERIFY2(err.contains(QStringLiteral("Prozess %1 (isql-fb%2)")
                                  .arg(holder.processId())
                                  .arg(stopped ? QStringLiteral(", angehalten") : QString())),
            qPrintable(err));

        release.dismiss();
        // The helper must end normally before the file is opened for the last check.
        QVERIFY(EndIsqlHolder(holder));
        QSqlDatabase db = fdb.open(QStringLiteral("after"));
        QSqlQuery q(db);
        // Reads the system tables for the dropped column and index in one row; both counts at 0
        // mean the upgrade left the schema unchanged.
        QVERIFY(q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                      "'IMPORTSTATE' AND RDB$FIELD_NAME = 'JOURNALID'), (SELECT COUNT(*) FROM "
                                      "RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_CALLS_EVENTID') FROM RDB$DATABASE")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(q.value(1).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCreateDb)
#include "tst_createdb.moc"
