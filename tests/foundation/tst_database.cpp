#include "FreshDatabase.h"
#include "UDB_Arvelo.h"
#include "USqlBind.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

class TestDatabase : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    QTemporaryDir m_work; // working directory of the run: the logs land in its "Log/"
    QString m_oldCwd;

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray allLogs() const
    {
        QByteArray all = readFile(m_work.path() + "/faillog.log");
        QDirIterator it(m_work.path() + "/Log", QDir::Files);
        while (it.hasNext())
            all += readFile(it.next());
        return all;
    }
    void clearLogs() { QDir(m_work.path() + "/Log").removeRecursively(), QDir(m_work.path()).mkpath("Log"); }
    int count(TDataModule_Hosp_Arvelo &dm, const QString &sql, const SqlParams &p = {})
    {
        return dm.SelectValue(sql, p).value.toInt();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_work.path()));
        QVERIFY(QDir().mkpath("Log"));
        TDataModule_Hosp_Arvelo::SetStoredValuesFile(m_work.path() + "/conn/QXBilling.ini");
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }
    void init()
    {
        DatabaseLost = false;
        clearLogs();
        QFile::remove(TDataModule_Hosp_Arvelo::StoredValuesFile());
    }

    // No switches on this test's command line: the stored per-user values are used.
    void connectsWithStoredValues()
    {
        QVERIFY(TDataModule_Hosp_Arvelo::StoreConnectionValues(m_fdb.values()));
        QCOMPARE(QFile::permissions(TDataModule_Hosp_Arvelo::StoredValuesFile())
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
        TDataModule_Hosp_Arvelo dm;
        dm.ConnectDatabase();
        QVERIFY(dm.IsConnected());
        QVERIFY(!DatabaseLost);
        QCOMPARE(DatabaseFile, m_fdb.path());
        QCOMPARE(dm.Database().connectionName(), QStringLiteral("dbHospital_Arvelo"));
        QCOMPARE(dm.Database().driverName(), QStringLiteral("QIBASE"));
    }

    void failedConnectionIsReportedWithoutPassword_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("no values anywhere") << false;
        QTest::newRow("stored values of a missing file") << true;
    }
    void failedConnectionIsReportedWithoutPassword()
    {
        QFETCH(bool, stored);
        if (stored)
            QVERIFY(TDataModule_Hosp_Arvelo::StoreConnectionValues(
                { m_work.path() + "/missing.fdb", QStringLiteral("SYSDBA"), QStringLiteral("Geheim-4711") }));
        TDataModule_Hosp_Arvelo dm;
        dm.ConnectDatabase();
        QVERIFY(!dm.IsConnected());
        QVERIFY(DatabaseLost);
        const QByteArray logs = allLogs();
        QVERIFY(logs.contains("Keine Verbindung zur Datenbank"));
        QVERIFY(!logs.contains("Geheim-4711"));
        // Every statement operation of an unconnected module falls back quietly.
        QCOMPARE(dm.VirtCallStoredProc(QStringLiteral("SELECT 1 FROM RDB$DATABASE")), QString());
        QVERIFY(!dm.RunSQL(QStringLiteral("DELETE FROM CALLS")));
        bool changed = true;
        QVERIFY(!dm.CheckConnection(false, &changed));
        QVERIFY(!changed);
        changed = true;
        QVERIFY(!dm.CheckConnection(true, &changed));
        QVERIFY(!changed);
    }

    void virtCallStoredProcTellsOutcomes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("found");
        // max() over no rows delivers one row holding NULL: empty text, not "0".
        QTest::newRow("max of no rows") << "SELECT MAX(EventID) FROM KASSENBUCH WHERE PATID = 999"
                                        << "" << true << true;
        QTest::newRow("no row") << "SELECT PIN FROM PIN WHERE PATID = -5"
                                << "" << true << false;
        QTest::newRow("failing statement") << "SELECT nope FROM nothing"
                                           << "" << false << false;
        QTest::newRow("integer") << "SELECT 42 FROM RDB$DATABASE"
                                 << "42" << true << true;
        QTest::newRow("timestamp in German form") << "SELECT CAST('2024-03-17 08:05:09' AS TIMESTAMP) FROM RDB$DATABASE"
                                                  << "17.03.2024 08:05:09" << true << true;
        QTest::newRow("date in German form") << "SELECT CAST('2024-03-07' AS DATE) FROM RDB$DATABASE"
                                             << "07.03.2024" << true << true;
    }
    void virtCallStoredProcTellsOutcomes()
    {
        QFETCH(QString, sql);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(bool, found);
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        QCOMPARE(dm.VirtCallStoredProc(sql), text);
        const TSqlLookup r = dm.SelectValue(sql);
        QCOMPARE(r.ok, ok);
        QCOMPARE(r.found, found);
        QCOMPARE(r.error.isEmpty(), ok);
        QCOMPARE(allLogs().contains("VirtCallStoredProc Error: " + sql.toLatin1()), !ok);
    }

    void runSqlWritesFailureFile()
    {
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        const QString sql = QStringLiteral("INSERT INTO GlobalLocks (NAME) VALUES (?)");
        QVERIFY(dm.RunSQL(sql, { QStringLiteral("RUNSQL") }));
        QVERIFY(!dm.RunSQL(sql, { QStringLiteral("RUNSQL") }));
        const QByteArray err = readFile("Log/aSQLError.Err");
        QVERIFY2(err.startsWith(sql.toLatin1() + "\r\rFehler!: "), err.constData());
        QVERIFY(err.contains("UQ_GLOBALLOCKS_NAME"));
        QVERIFY(err.endsWith("\r\n"));
        // The checked form reports the same failure without logging it.
        clearLogs();
        QString why;
        int rows = -1;
        QVERIFY(!dm.ExecSQL(sql, { QStringLiteral("RUNSQL") }, &why));
        QVERIFY(why.contains("UQ_GLOBALLOCKS_NAME"));
        QVERIFY(allLogs().isEmpty());
        QVERIFY(dm.ExecSQL(
            QStringLiteral("DELETE FROM GlobalLocks WHERE NAME = ?"), { QStringLiteral("RUNSQL") }, &why, &rows));
        QCOMPARE(rows, 1);
    }

    void queryToStringsReplacesOnlyAfterSuccess()
    {
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        QStringList list { "old" };
        QVERIFY(!dm.QueryToStrings(list, QStringLiteral("SELECT x FROM nothing")));
        QCOMPARE(list, QStringList { "old" });
        QVERIFY(DatabaseLost);
        QVERIFY(
            dm.QueryToStrings(list, QStringLiteral("SELECT KONTOIDX FROM KONTO WHERE KONTOIDX < ? ORDER BY 1"), { 4 }));
        QCOMPARE(list, (QStringList { "1", "2", "3" }));
    }

    // QIBASE traps the binding helpers close: "" must stay text, dates must be timestamps.
    void bindingKeepsTextAndTimestamps()
    {
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        const QDateTime t = SqlDateTime(QStringLiteral("17.03.2024 08:05:09"));
        QCOMPARE(t, QDateTime(QDate(2024, 3, 17), QTime(8, 5, 9)));
        QString why;
        QVERIFY2(dm.ExecSQL(QStringLiteral("INSERT INTO RECHNUNG (RECHDATUM, RECHNR, NST) VALUES (?, ?, ?)"),
                     { t, QString(), QStringLiteral("") }, &why),
            qPrintable(why));
        const TSqlLookup r
            = dm.SelectValue(QStringLiteral("SELECT RECHDATUM FROM RECHNUNG WHERE RECHNR = '' AND NST = ''"));
        QVERIFY2(r.found, "a null QString must be stored as '' where text is meant");
        QCOMPARE(r.text(), QStringLiteral("17.03.2024 08:05:09"));
        // A statement given fewer or more values than it has placeholders does not run.
        const QString two = QStringLiteral("INSERT INTO RECHNUNG (RECHNR, TARIF) VALUES (?, ?)");
        QVERIFY(!dm.ExecSQL(two, { QStringLiteral("M") }, &why));
        QVERIFY(!dm.ExecSQL(two, { QStringLiteral("M"), 1, 2 }, &why));
        QCOMPARE(count(dm, QStringLiteral("SELECT COUNT(*) FROM RECHNUNG WHERE RECHNR = 'M'")), 0);
        QCOMPARE(SqlPlaceholderCount(QStringLiteral("SELECT '?', \"a?\" /* ? */ FROM T -- ?\n WHERE X = ? AND Y = 'it''s?'")), 1);
        // An explicit NULL stays possible.
        QVERIFY(dm.ExecSQL(QStringLiteral("INSERT INTO RECHNUNG (RECHNR, NST) VALUES (?, 'N')"), { SqlNull() }));
        QCOMPARE(count(dm, QStringLiteral("SELECT COUNT(*) FROM RECHNUNG WHERE NST = 'N' AND RECHNR IS NULL")), 1);
    }

    void valueTextIsGerman_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("timestamp") << QVariant(QDateTime(QDate(2023, 12, 1), QTime(7, 3, 0))) << "01.12.2023 07:03:00";
        QTest::newRow("date") << QVariant(QDate(2023, 1, 9)) << "09.01.2023";
        QTest::newRow("time") << QVariant(QTime(23, 0, 5)) << "23:00:05";
        QTest::newRow("real") << QVariant(12.5) << "12,5";
        QTest::newRow("null") << QVariant() << "";
        QTest::newRow("big integer") << QVariant(qint64(5000000000LL)) << "5000000000";
    }
    void valueTextIsGerman()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(SqlValueText(value), text);
    }

    void transactionScopeCommitsOrRollsBack()
    {
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        TDataModule_Hosp_Arvelo other(QStringLiteral("other"));
        QVERIFY(m_fdb.connect(other));
        const QString ins = QStringLiteral("INSERT INTO BUCHUNGEN (PATID, TELE) VALUES (?, ?)");
        const QString cnt = QStringLiteral("SELECT COUNT(*) FROM BUCHUNGEN WHERE PATID = ?");
        {
            TSqlTransaction tr(dm.Database());
            QVERIFY(tr.IsActive());
            QVERIFY(dm.ExecSQL(ins, { 801, 5 }));
            QVERIFY(dm.ExecSQL(ins, { 801, 6 }));
            QCOMPARE(count(other, cnt, { 801 }), 0); // not visible before the commit
            QVERIFY(!dm.ExecSQL(QStringLiteral("INSERT INTO nothing VALUES (1)")));
        } // left without Commit: both rows go
        QCOMPARE(count(dm, cnt, { 801 }), 0);
        {
            TSqlTransaction tr(dm.Database());
            QVERIFY(dm.ExecSQL(ins, { 802, 5 }));
            QVERIFY(dm.ExecSQL(ins, { 802, 6 }));
            QString why;
            QVERIFY2(tr.Commit(&why), qPrintable(why));
            QVERIFY(!tr.IsActive());
        }
        QCOMPARE(count(other, cnt, { 802 }), 2);
        // Outside a scope every statement commits on its own.
        QVERIFY(dm.ExecSQL(ins, { 803, 1 }));
        QCOMPARE(count(other, cnt, { 803 }), 1);
    }

    // A statement reused inside transactions and outside them: QIBASE ties a prepared query to
    // one transaction, and an INSERT .. RETURNING outside a scope commits only with its query.
    void statementIsReusedAcrossTransactions()
    {
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        TDataModule_Hosp_Arvelo other(QStringLiteral("other"));
        QVERIFY(m_fdb.connect(other));
        TSqlStatement ins(
            dm, QStringLiteral("INSERT INTO KASSENBUCH (PATID, KONTOIDX) VALUES (?, 5) RETURNING EVENTID"));
        TSqlStatement plain(dm, QStringLiteral("INSERT INTO BUCHUNGEN (PATID, TELE) VALUES (?, 1)"));
        const QString cnt = QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH WHERE PATID = ?");
        QString why;
        QVariant last;
        for (int round = 0; round < 3; ++round) {
            TSqlTransaction tr(dm.Database());
            for (int i = 0; i < 2; ++i) {
                QVERIFY2(ins.Exec({ 900 + round }, &why), qPrintable(why));
                QCOMPARE(ins.RowCount(), 1);
                QVERIFY(ins.First().toInt() > last.toInt());
                last = ins.First();
                QVERIFY2(plain.Exec({ 900 + round }, &why), qPrintable(why));
                QCOMPARE(plain.RowsAffected(), 1);
            }
            if (round == 1)
                continue; // rolled back
            QVERIFY2(tr.Commit(&why), qPrintable(why));
        }
        QCOMPARE(count(other, cnt, { 900 }), 2);
        QCOMPARE(count(other, cnt, { 901 }), 0);
        QCOMPARE(count(other, cnt, { 902 }), 2);
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(ins.Exec({ 903 }, &why), qPrintable(why));
            QVERIFY(ins.First().toInt() > last.toInt());
            QCOMPARE(count(other, cnt, { 903 }), i + 1); // committed when Exec returned
            QVERIFY2(plain.Exec({ 903 }, &why), qPrintable(why));
        }
        QCOMPARE(count(other, QStringLiteral("SELECT COUNT(*) FROM BUCHUNGEN WHERE PATID = 903")), 2);
        TSqlStatement bad(dm, QStringLiteral("INSERT INTO nothing VALUES (?)"));
        QVERIFY(!bad.Exec({ 1 }, &why));
        QVERIFY(why.contains(QStringLiteral("NOTHING")));

        QStringList lines { QStringLiteral("SELECT KONTOIDX FROM KONTO"), QStringLiteral("WHERE KONTOIDX = ?") };
        QVERIFY(dm.OpenQuerySQL(dm.Query_Misc(), lines, { 2000 }, &why));
        QVERIFY(dm.Query_Misc().next());
        QVERIFY(!dm.OpenQuerySQL(dm.Query_Misc(), { QStringLiteral("SELECT bad FROM NST") }, {}, &why));
        QVERIFY(!why.isEmpty());
    }

    void checkConnectionReconnects()
    {
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        bool changed = true;
        QVERIFY(dm.CheckConnection(false, &changed));
        QVERIFY(!changed);
        const int gen = dm.ConnectionGeneration();
        dm.CloseDatabase(); // stands in for a lost server
        QVERIFY(!dm.CheckConnection(false, &changed));
        QVERIFY(!changed);
        QVERIFY(!dm.IsConnected());
        QVERIFY(dm.CheckConnection(true, &changed));
        QVERIFY(changed);
        QVERIFY(dm.ConnectionGeneration() > gen);
        QString why;
        QVERIFY2(
            dm.OpenQuerySQL(dm.Query_PIN(), { QStringLiteral("SELECT COUNT(*) FROM PIN") }, {}, &why), qPrintable(why));
        QVERIFY(dm.Query_PIN().next());
    }

    // Two programs on one embedded file at once (ServerMode Classic, shared lock folder).
    void twoProcessesWriteOneEmbeddedFile()
    {
        const QString helper = QCoreApplication::applicationDirPath() + "/quorpbx-test-dbwriter";
        QVERIFY(QFileInfo::exists(helper));
        const int n = 150;
        const QString go = m_work.path() + "/go";
        QProcess a, b;
        QList<QProcess *> procs { &a, &b };
        const QStringList tags { "writerA", "writerB" };
        for (int i = 0; i < 2; ++i) {
            procs[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The switches in the forms a user may write them: "-d=", "/N=", "/p:".
            procs[i]->start(helper,
                { "-d=" + m_fdb.path(), "/N=SYSDBA", "/p:masterkey", tags[i], QString::number(n),
                    m_work.path() + "/ready" + tags[i], go });
        }
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(m_work.path() + "/readywriterA") && QFile::exists(m_work.path() + "/readywriterB"), 20000);
        QFile(go).open(QIODevice::WriteOnly);
        for (QProcess *p : procs) {
            QVERIFY(p->waitForFinished(60000));
            QCOMPARE(p->exitCode(), 0);
        }
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        for (const QString &tag : tags)
            QCOMPARE(count(dm, QStringLiteral("SELECT COUNT(*) FROM CALLS WHERE ZUSATZ1 = ?"), { tag }), n);
        // Both wrote every shared key: still one row per key.
        QCOMPARE(count(dm, QStringLiteral("SELECT COUNT(*) FROM INICONFIG WHERE ATOPIC = 'Shared'")), n);
    }
};

QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
