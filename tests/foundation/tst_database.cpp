/*
 * Exercises the Arvelo database module and its SQL helpers against a real Firebird database, using
 * the Qt test framework. initTestCase moves the working directory into a temporary folder, so the
 * module's relative Log paths and its stored-values file land there. init resets the
 * lost-connection flag, empties the logs and removes the stored values before each test.
 * Single-process tests connect through the FreshDatabase fixture and check results, log contents
 * and transaction visibility, often through a second connection. Multi-process tests start the
 * dbwriter and createdb helpers, often under other user ids through setpriv, and line them up
 * through ready and go marker files. They then count rows, or run gfix, to confirm that the shared
 * file and its lock folder stayed usable.
 */
#include "FreshDatabase.h"
#include "UCreateDb.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "USqlBind.h"
#include "WaitFor.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

#ifndef QUORPBX_SYSTEM_FIREBIRD_DIR
// Default system Firebird folder. The stray-link row expects the repaired plugins.conf link to
// point at the plugins.conf in this folder. A build may define the macro with another path.
#define QUORPBX_SYSTEM_FIREBIRD_DIR "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

// Qt runs the private slots in declaration order, calls init before each test, and feeds each test
// from its _data slot, one run per row.
class TestDatabase : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    // The whole run also uses it as the current directory, so relative paths such as
    // Log/aSQLError.Err resolve inside it.
    QTemporaryDir m_work; // working directory of the run: the logs land in its "Log/"
    // Restored in cleanupTestCase, before m_work is destroyed and its folder removed.
    QString m_oldCwd;

    // A file that cannot be opened reads as empty, so a missing log makes contains() checks false
    // instead of failing the test.
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Joins faillog.log in the working folder with every file under Log/, in no fixed order;
    // callers only search the result with contains() or test isEmpty().
    QByteArray allLogs() const
    {
        QByteArray all = readFile(m_work.path() + "/faillog.log");
        QDirIterator it(m_work.path() + "/Log", QDir::Files);
        while (it.hasNext())
            all += readFile(it.next());
        return all;
    }
    // The comma operator runs both calls in order: the old Log folder goes with all its files,
    // then an empty one is made.
    void clearLogs() { QDir(m_work.path() + "/Log").removeRecursively(), QDir(m_work.path()).mkpath("Log"); }
    // Reads the first column of the first row as an int; a value that is not a number, or an
    // invalid QVariant, gives 0 through QVariant::toInt.
    int count(TDataModule_Hosp_Arvelo &dm, const QString &sql, const SqlParams &p = {})
    {
        return dm.SelectValue(sql, p).value.toInt();
    }

    // Other local users for the tests of files shared between users (none of them has an account).
    static constexpr uid_t UserA = 64991, UserB = 64992, Stranger = 64999;
    // The only supplementary group given to each setpriv child, and the group of the site folder
    // and the shared database file.
    static constexpr gid_t SiteGroup = 64990;
    // lchown changes the owner of a link itself rather than its target, while chmod follows links.
    // Changing the owner to another uid needs root, so the tests that call this must run as root.
    // The first failing call makes it return false.
    static bool own(const QString &path, uid_t uid, gid_t gid, mode_t mode)
    {
        const QByteArray p = QFile::encodeName(path);
        return ::lchown(p.constData(), uid, gid) == 0 && ::chmod(p.constData(), mode) == 0;
    }
    // Helper programs come from QUORPBX_BIN_DIR when that is set, otherwise from the folder of
    // this test binary.
    static QString bin(const QString &program)
    {
        return qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath()) + QLatin1Char('/')
            + program;
    }
    // Starts program as uid (in its own group and the site's) with TMPDIR and HOME its own and
    // no Firebird folders given: as a user would start it.
    // Settings given in extra ("NAME=value") are set after that.
    static void startAs(QProcess &p, uid_t uid, const QString &home, const QString &program, const QStringList &args,
        const QString &tmpDir = QString(), const QStringList &extra = {})
    {
        // Without a separate tmpDir, the user's home folder also serves as TMPDIR.
        const QString tmp = tmpDir.isEmpty() ? home : tmpDir;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both are removed so the child picks its own Firebird root and lock folder, as a start
        // from a user's shell would.
        env.remove(QStringLiteral("FIREBIRD"));
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        // Each entry is split at its first '=': "A=b=c" sets A to "b=c", and an entry with no '='
        // sets an empty value. These go in before TMPDIR, HOME and QUORPBX_DBWRITER_SETTINGS, so
        // an extra entry with one of those names is overwritten.
        for (const QString &e : extra)
            env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("QUORPBX_DBWRITER_SETTINGS"), QStringLiteral("0"));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home);
        // Merged channels let a failing test print the child's stdout and stderr together through
        // readAll.
        p.setProcessChannelMode(QProcess::MergedChannels);
        // setpriv sets the real and effective user to uid and the group to the same number, leaves
        // SiteGroup as the only supplementary group, then runs program with args.
        p.start(QStringLiteral("setpriv"),
            QStringList { QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid),
                QStringLiteral("--groups=%1").arg(SiteGroup), program }
                + args);
    }
    // Reads the daily log named quorPBX plus today's date as yyyyMMdd, from the Log folder under
    // dir; empty when no such file exists.
    static QByteArray dailyLogIn(const QString &dir)
    {
        return readFile(dir + QStringLiteral("/Log/quorPBX%1.log").arg(QDate::currentDate().toString("yyyyMMdd")));
    }
    // A site folder of the group (2770) with a database file of UserA's shared with the group (0660),
    // and a temporary folder of each user.
    struct SharedSite
    {
        // Removed with all its contents when the site goes out of scope. Owned by root with mode
        // 0755, so the users can reach the folders below but cannot add entries here.
        QTemporaryDir base;
        // db is the database file inside the group folder; tmpA and tmpB are the private home and
        // temporary folders of UserA and UserB.
        QString db, tmpA, tmpB;
        // Filled only by CreateDatabaseFile while the template is being made.
        QString error;
        // True only when every step in the constructor's chain succeeded; the chain stops at the
        // first step that fails.
        bool ok = false;
        // A new database file, made once per run and copied for each site.
        static QString templateFile(QString *error)
        {
            // Function-local statics are initialised once, on the first call. Later calls return
            // the same path, or an empty string if that first creation failed, and never write to
            // *error again.
            static QTemporaryDir dir;
            static const QString path = dir.filePath(QStringLiteral("template.fdb"));
            static const bool made = CreateDatabaseFile(path, error);
            return made ? path : QString();
        }
        SharedSite()
        {
            const QString site = base.filePath(QStringLiteral("site"));
            tmpA = base.filePath(QStringLiteral("tmpA"));
            tmpB = base.filePath(QStringLiteral("tmpB"));
            db = site + QStringLiteral("/hospital.fdb");
            // The steps run strictly in order: folders first, then owners and modes, then a copy
            // of the template. QFile::copy refuses an existing target, but db is new for every
            // site. The setgid bit on site (02770) gives new entries there the SiteGroup group,
            // and 0660 on the copy lets any group member read and write the file.
            ok = QDir().mkpath(site) && QDir().mkpath(tmpA) && QDir().mkpath(tmpB) && own(base.path(), 0, 0, 0755)
                && own(site, 0, SiteGroup, 02770) && own(tmpA, UserA, UserA, 0700) && own(tmpB, UserB, UserB, 0700)
                && QDir().mkpath(tmpA + QStringLiteral("/Log")) && own(tmpA + QStringLiteral("/Log"), UserA, UserA, 0700)
                && !templateFile(&error).isEmpty() && QFile::copy(templateFile(&error), db)
                && own(db, UserA, SiteGroup, 0660);
        }
    };

private slots:
    void initTestCase()
    {
        // Without a usable fixture no test can run, so the whole run stops here with the fixture's
        // reason.
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        m_oldCwd = QDir::currentPath();
        // Relative paths such as "Log" and the module's log files resolve inside the temporary
        // folder from here on.
        QVERIFY(QDir::setCurrent(m_work.path()));
        QVERIFY(QDir().mkpath("Log"));
        // Keeps this run's stored connection values inside the temporary folder.
        TDataModule_Hosp_Arvelo::SetStoredValuesFile(m_work.path() + "/conn/QXBilling.ini");
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }
    void init()
    {
        // DatabaseLost is a global flag that failed operations set. It is reset so each test sees
        // only its own failures.
        DatabaseLost = false;
        clearLogs();
        // Each test starts with no stored values unless it stores some itself.
        QFile::remove(TDataModule_Hosp_Arvelo::StoredValuesFile());
    }

    // No switches on this test's command line: the stored per-user values are used.
    void connectsWithStoredValues()
    {
        // The stored values include the password, so the file must have no group or other read
        // bit.
        QVERIFY(TDataModule_Hosp_Arvelo::StoreConnectionValues(m_fdb.values()));
        QCOMPARE(QFile::permissions(TDataModule_Hosp_Arvelo::StoredValuesFile())
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
        // With no command-line switches, ConnectDatabase takes the file, user and password from
        // the stored-values file written above.
        TDataModule_Hosp_Arvelo dm;
        dm.ConnectDatabase();
        QVERIFY(dm.IsConnected());
        QVERIFY(!DatabaseLost);
        // DatabaseFile is the global that ConnectDatabase sets to the file it opened.
        QCOMPARE(DatabaseFile, m_fdb.path());
        QCOMPARE(dm.Database().connectionName(), QStringLiteral("dbHospital_Arvelo"));
        QCOMPARE(dm.Database().driverName(), QStringLiteral("QIBASE"));
    }

    // Both rows must fail to connect: one with nothing to connect to, the other with stored values
    // naming a file that does not exist.
    void failedConnectionIsReportedWithoutPassword_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("no values anywhere") << false;
        QTest::newRow("stored values of a missing file") << true;
    }
    void failedConnectionIsReportedWithoutPassword()
    {
        QFETCH(bool, stored);
        // Stores a password, so the log check below can prove the failure report leaves it out.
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

    // Each row gives the statement, the text VirtCallStoredProc must return, and the ok and found
    // that SelectValue must report for the same statement.
    void virtCallStoredProcTellsOutcomes_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("found");
        // max() over no rows delivers one row holding NULL: empty text, not "0".
        QTest::newRow("max of no rows") << "SELECT MAX(EventID) FROM KASSENBUCH WHERE PATID = 999"
                                        << "" << true << true;
        // A query that runs but returns no row: ok is true, found is false and the text is empty.
        QTest::newRow("no row") << "SELECT PIN FROM PIN WHERE PATID = -5"
                                << "" << true << false;
        // Only this row fails, so only this row may leave the error line with its statement in the
        // logs.
        QTest::newRow("failing statement") << "SELECT nope FROM nothing"
                                           << "" << false << false;
        QTest::newRow("integer") << "SELECT 42 FROM RDB$DATABASE"
                                 << "42" << true << true;
        // Timestamps come back as dd.MM.yyyy hh:mm:ss; "2024-03-17 08:05:09" becomes "17.03.2024
        // 08:05:09".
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
        // The error text is empty exactly when the statement ran.
        QCOMPARE(r.error.isEmpty(), ok);
        QCOMPARE(allLogs().contains("VirtCallStoredProc Error: " + sql.toLatin1()), !ok);
    }

    void runSqlWritesFailureFile()
    {
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        // The UQ_GLOBALLOCKS_NAME constraint allows a NAME only once, so the second identical
        // insert must fail.
        const QString sql = QStringLiteral("INSERT INTO GlobalLocks (NAME) VALUES (?)");
        QVERIFY(dm.RunSQL(sql, { QStringLiteral("RUNSQL") }));
        QVERIFY(!dm.RunSQL(sql, { QStringLiteral("RUNSQL") }));
        // RunSQL writes a failure as the statement, two carriage returns, "Fehler!: ", then the
        // driver's message with the constraint name, ending in CR LF.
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
        // The DELETE removes the row inserted above, and rows receives the affected count: exactly
        // that one row.
        QVERIFY(dm.ExecSQL(
            QStringLiteral("DELETE FROM GlobalLocks WHERE NAME = ?"), { QStringLiteral("RUNSQL") }, &why, &rows));
        QCOMPARE(rows, 1);
    }

    void queryToStringsReplacesOnlyAfterSuccess()
    {
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        QStringList list { "old" };
        // A failing query leaves the caller's list as it was and sets DatabaseLost.
        QVERIFY(!dm.QueryToStrings(list, QStringLiteral("SELECT x FROM nothing")));
        QCOMPARE(list, QStringList { "old" });
        QVERIFY(DatabaseLost);
        QVERIFY(
            dm.QueryToStrings(list, QStringLiteral("SELECT KONTOIDX FROM KONTO WHERE KONTOIDX < ? ORDER BY 1"), { 4 }));
        // Values come back as text in query order; the fresh database holds KONTOIDX 1, 2 and 3
        // below 4.
        QCOMPARE(list, (QStringList { "1", "2", "3" }));
    }

    // QIBASE traps the binding helpers close: "" must stay text, dates must be timestamps.
    void bindingKeepsTextAndTimestamps()
    {
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        // SqlDateTime reads the German form dd.MM.yyyy hh:mm:ss into a QDateTime.
        const QDateTime t = SqlDateTime(QStringLiteral("17.03.2024 08:05:09"));
        QCOMPARE(t, QDateTime(QDate(2024, 3, 17), QTime(8, 5, 9)));
        QString why;
        // Binds a timestamp, a null QString and an empty QString; both texts must reach the
        // database as '', not as NULL.
        QVERIFY2(dm.ExecSQL(QStringLiteral("INSERT INTO RECHNUNG (RECHDATUM, RECHNR, NST) VALUES (?, ?, ?)"),
                     { t, QString(), QStringLiteral("") }, &why),
            qPrintable(why));
        // The WHERE clause only matches '' in both columns, so finding the row proves the null
        // QString was stored as text.
        const TSqlLookup r
            = dm.SelectValue(QStringLiteral("SELECT RECHDATUM FROM RECHNUNG WHERE RECHNR = '' AND NST = ''"));
        QVERIFY2(r.found, "a null QString must be stored as '' where text is meant");
        QCOMPARE(r.text(), QStringLiteral("17.03.2024 08:05:09"));
        // A statement given fewer or more values than it has placeholders does not run.
        const QString two = QStringLiteral("INSERT INTO RECHNUNG (RECHNR, TARIF) VALUES (?, ?)");
        // One value for two placeholders, then three: both must be refused without running, which
        // the count of 0 below confirms.
        QVERIFY(!dm.ExecSQL(two, { QStringLiteral("M") }, &why));
        QVERIFY(!dm.ExecSQL(two, { QStringLiteral("M"), 1, 2 }, &why));
        QCOMPARE(count(dm, QStringLiteral("SELECT COUNT(*) FROM RECHNUNG WHERE RECHNR = 'M'")), 0);
        // Placeholder counting skips question marks inside single-quoted strings (including the
        // doubled quote in 'it''s?'), double-quoted identifiers, block comments and line comments.
        // Only the one after X = counts, giving 1.
        QCOMPARE(SqlPlaceholderCount(
                     QStringLiteral("SELECT '?', \"a?\" /* ? */ FROM T -- ?\n WHERE X = ? AND Y = 'it''s?'")),
            1);
        // An explicit NULL stays possible.
        QVERIFY(dm.ExecSQL(QStringLiteral("INSERT INTO RECHNUNG (RECHNR, NST) VALUES (?, 'N')"), { SqlNull() }));
        QCOMPARE(count(dm, QStringLiteral("SELECT COUNT(*) FROM RECHNUNG WHERE NST = 'N' AND RECHNR IS NULL")), 1);
    }

    // SqlValueText gives German forms: dates as dd.MM.yyyy, a comma as decimal sign (12.5 becomes
    // "12,5"), an empty string for an invalid QVariant, and every digit of a 64-bit integer beyond
    // the int range.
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
        // A second module on the same file, under its own connection name, sees only rows that are
        // committed.
        TDataModule_Hosp_Arvelo other(QStringLiteral("other"));
        QVERIFY(m_fdb.connect(other));
        const QString ins = QStringLiteral("INSERT INTO BUCHUNGEN (PATID, TELE) VALUES (?, ?)");
        const QString cnt = QStringLiteral("SELECT COUNT(*) FROM BUCHUNGEN WHERE PATID = ?");
        {
            // Statements that dm runs while this object lives join its transaction.
            TSqlTransaction tr(dm.Database());
            QVERIFY(tr.IsActive());
            QVERIFY(dm.ExecSQL(ins, { 801, 5 }));
            QVERIFY(dm.ExecSQL(ins, { 801, 6 }));
            QCOMPARE(count(other, cnt, { 801 }), 0); // not visible before the commit
            // The failing statement returns false. Leaving the scope afterwards without Commit
            // takes back both inserts, as the count through dm itself shows.
            QVERIFY(!dm.ExecSQL(QStringLiteral("INSERT INTO nothing VALUES (1)")));
        } // left without Commit: both rows go
        QCOMPARE(count(dm, cnt, { 801 }), 0);
        {
            TSqlTransaction tr(dm.Database());
            QVERIFY(dm.ExecSQL(ins, { 802, 5 }));
            QVERIFY(dm.ExecSQL(ins, { 802, 6 }));
            QString why;
            QVERIFY2(tr.Commit(&why), qPrintable(why));
            // After Commit the scope is no longer active, so leaving it keeps the rows; the other
            // connection sees both.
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
        // Each statement is prepared once and executed across three transactions and then outside
        // any scope.
        TSqlStatement ins(
            dm, QStringLiteral("INSERT INTO KASSENBUCH (PATID, KONTOIDX) VALUES (?, 5) RETURNING EVENTID"));
        TSqlStatement plain(dm, QStringLiteral("INSERT INTO BUCHUNGEN (PATID, TELE) VALUES (?, 1)"));
        const QString cnt = QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH WHERE PATID = ?");
        QString why;
        QVariant last;
        // Round 1 skips Commit, so its four rows are rolled back when tr leaves scope; rounds 0
        // and 2 commit. PATIDs 900, 901 and 902 therefore end with 2, 0 and 2 KASSENBUCH rows.
        for (int round = 0; round < 3; ++round) {
            TSqlTransaction tr(dm.Database());
            for (int i = 0; i < 2; ++i) {
                QVERIFY2(ins.Exec({ 900 + round }, &why), qPrintable(why));
                QCOMPARE(ins.RowCount(), 1);
                // last starts as an invalid QVariant, so toInt gives 0 and the first EVENTID must
                // be above 0. Each later one, including those after the rolled-back round, must
                // exceed the one before.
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
        // Outside a scope each Exec commits on its own, so the other connection sees the count
        // grow by one per pass.
        for (int i = 0; i < 2; ++i) {
            QVERIFY2(ins.Exec({ 903 }, &why), qPrintable(why));
            QVERIFY(ins.First().toInt() > last.toInt());
            QCOMPARE(count(other, cnt, { 903 }), i + 1); // committed when Exec returned
            QVERIFY2(plain.Exec({ 903 }, &why), qPrintable(why));
        }
        QCOMPARE(count(other, QStringLiteral("SELECT COUNT(*) FROM BUCHUNGEN WHERE PATID = 903")), 2);
        TSqlStatement bad(dm, QStringLiteral("INSERT INTO nothing VALUES (?)"));
        QVERIFY(!bad.Exec({ 1 }, &why));
        // Firebird folds the unquoted table name to upper case, so the reason names NOTHING.
        QVERIFY(why.contains(QStringLiteral("NOTHING")));

        QStringList lines { QStringLiteral("SELECT KONTOIDX FROM KONTO"), QStringLiteral("WHERE KONTOIDX = ?") };
        // The statement is given as a list of lines, with one bound value; the test expects a
        // KONTO row with KONTOIDX 2000.
        QVERIFY(dm.OpenQuerySQL(dm.Query_Misc(), lines, { 2000 }, &why));
        QVERIFY(dm.Query_Misc().next());
        // A statement that fails to open returns false and gives a non-empty reason.
        QVERIFY(!dm.OpenQuerySQL(dm.Query_Misc(), { QStringLiteral("SELECT bad FROM NST") }, {}, &why));
        QVERIFY(!why.isEmpty());
    }

    void checkConnectionReconnects()
    {
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        bool changed = true;
        // An open connection needs no reconnect, so changed comes back false.
        QVERIFY(dm.CheckConnection(false, &changed));
        QVERIFY(!changed);
        // The generation must grow when the module reconnects; the check below compares against
        // this value.
        const int gen = dm.ConnectionGeneration();
        dm.CloseDatabase(); // stands in for a lost server
        // With false, CheckConnection only reports the closed connection and does not reconnect.
        QVERIFY(!dm.CheckConnection(false, &changed));
        QVERIFY(!changed);
        QVERIFY(!dm.IsConnected());
        // With true it reconnects, sets changed and raises the generation; the PIN query after it
        // proves the new connection works.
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
        // The writer helper is expected beside this test binary.
        const QString helper = QCoreApplication::applicationDirPath() + "/quorpbx-test-dbwriter";
        QVERIFY(QFileInfo::exists(helper));
        const int n = 150;
        const QString go = m_work.path() + "/go";
        QProcess a, b;
        QList<QProcess *> procs { &a, &b };
        const QStringList tags { "writerA", "writerB" };
        for (int i = 0; i < 2; ++i) {
            // Stderr goes straight to the test's output, while stdout stays readable through the
            // QProcess.
            procs[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The switches in the forms a user may write them: "-d=", "/N=", "/p:".
            procs[i]->start(helper,
                { "-d=" + m_fdb.path(), "/N=SYSDBA", "/p:masterkey", tags[i], QString::number(n),
                    m_work.path() + "/ready" + tags[i], go });
        }
        // Waits up to 20 s for both ready files; only then is the go file made, so both helpers
        // write their n rows at the same time.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(m_work.path() + "/readywriterA") && QFile::exists(m_work.path() + "/readywriterB"), 20000);
        // Opening the file for writing creates it empty, which is the signal to go.
        QFile(go).open(QIODevice::WriteOnly);
        for (QProcess *p : procs) {
            QVERIFY(WaitForEnd(*p, 60000));
            QCOMPARE(p->exitCode(), 0);
        }
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(m_fdb.connect(dm));
        // Each writer must have left exactly n CALLS rows under its tag, so no row was lost to the
        // other process.
        for (const QString &tag : tags)
            QCOMPARE(count(dm, QStringLiteral("SELECT COUNT(*) FROM CALLS WHERE ZUSATZ1 = ?"), { tag }), n);
        // Both wrote every shared key: still one row per key.
        QCOMPARE(count(dm, QStringLiteral("SELECT COUNT(*) FROM INICONFIG WHERE ATOPIC = 'Shared'")), n);
    }

    // Two users sharing a database through its group, each with a TMPDIR of its own, write at
    // once: their engines must share one lock table, or the file is damaged and rows are lost.
    void twoUsersWithTheirOwnTempFoldersShareOneLockTable()
    {
        // Each call makes a new site with its own folders and a fresh copy of the database.
        SharedSite site;
        QVERIFY2(site.ok, qPrintable(site.error));
        const int n = 400;
        const QString sync = site.base.filePath(QStringLiteral("sync"));
        // World-writable, so both users can make their ready files in it and read the go file.
        QVERIFY(QDir().mkpath(sync) && own(sync, 0, 0, 0777));
        QProcess a, b;
        const QList<QProcess *> procs { &a, &b };
        const QStringList tags { "userA", "userB" };
        // UserA gets tmpA and UserB gets tmpB as both home and TMPDIR, so their temporary folders
        // differ.
        for (int i = 0; i < 2; ++i)
            startAs(*procs[i], i == 0 ? UserA : UserB, i == 0 ? site.tmpA : site.tmpB, bin("quorpbx-test-dbwriter"),
                { "/D=" + site.db, "/N=SYSDBA", "/P=masterkey", tags[i], QString::number(n), sync + "/ready" + tags[i],
                    sync + "/go" });
        // Also stops waiting when a helper has already exited, so its exit code and output are
        // reported below instead of a timeout.
        QTRY_VERIFY_WITH_TIMEOUT((QFile::exists(sync + "/readyuserA") && QFile::exists(sync + "/readyuserB"))
                || a.state() == QProcess::NotRunning || b.state() == QProcess::NotRunning,
            20000);
        // Both engines have the database open, and the lock table is in the folder beside the file.
        QVERIFY(!QDir(FirebirdLockFolderFor(site.db)).entryList({ QStringLiteral("fb_lock_*") }, QDir::Files).isEmpty());
        QFile(sync + "/go").open(QIODevice::WriteOnly);
        for (QProcess *p : procs) {
            QVERIFY(WaitForEnd(*p, 90000));
            // On a failure the helper's merged output becomes the message.
            QVERIFY2(p->exitCode() == 0, p->readAll().constData());
        }
        {
            TDataModule_Hosp_Arvelo dm(QStringLiteral("sharedSite"));
            // Connects from the test process with explicit values; the count per tag must be n for
            // each user.
            QVERIFY(dm.ConnectTo({ site.db, QStringLiteral("SYSDBA"), QStringLiteral("masterkey") }));
            for (const QString &tag : tags)
                QCOMPARE(count(dm, QStringLiteral("SELECT COUNT(*) FROM CALLS WHERE ZUSATZ1 = ?"), { tag }), n);
            dm.CloseDatabase();
        }
        // The shared lock folder lies beside the file, in the file's group.
        const QString lock = FirebirdLockFolderFor(site.db);
        // The lock folder is the canonical path of the database file with ".lock" appended.
        QCOMPARE(lock, QFileInfo(site.db).canonicalFilePath() + QStringLiteral(".lock"));
        QCOMPARE(QFileInfo(lock).groupId(), SiteGroup);
        QProcess gfix;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // gfix uses the same shared lock folder. Full validation (-v -full) exiting 0 with no
        // output means it found no damage.
        env.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
        gfix.setProcessEnvironment(env);
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start(QStringLiteral("gfix"), { "-v", "-full", "-user", "SYSDBA", "-password", "masterkey", site.db });
        QVERIFY(gfix.waitForFinished(60000));
        const QByteArray report = gfix.readAll();
        QVERIFY2(gfix.exitCode() == 0 && report.trimmed().isEmpty(), report.constData());
    }

    // A lock folder that others than the database's users may change, or a link, is refused with
    // the reason; the program does not open the database.
    void unsafeLockFolderIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // Each row gives how the lock entry is prepared and the German reason the user's daily log
        // must contain.
        QTest::newRow("writable by all") << "0777"
                                         << "ist für alle Benutzer beschreibbar";
        QTest::newRow("link") << "link"
                              << "ist kein Ordner";
        QTest::newRow("a stranger's") << "stranger"
                                      << "gehört dem Benutzer 64999";
        QTest::newRow("group of a stranger") << "group"
                                             << "für die Gruppe 64999 beschreibbar";
    }
    void unsafeLockFolderIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        SharedSite site;
        QVERIFY2(site.ok, qPrintable(site.error));
        // The entry is made beside the database file, where the program looks for its lock folder.
        const QString lock = site.db + QStringLiteral(".lock");
        if (kind == QLatin1String("link")) {
            // A link to UserB's private folder in place of a folder.
            QVERIFY(QFile::link(site.tmpB, lock));
        } else {
            QVERIFY(QDir().mkdir(lock));
            // The modes tried are: root-owned, world-writable and in the site's group; owned by
            // Stranger with 0755; root-owned with 0770 and Stranger's group.
            if (kind == QLatin1String("0777"))
                QVERIFY(own(lock, 0, SiteGroup, 0777));
            else if (kind == QLatin1String("stranger"))
                QVERIFY(own(lock, Stranger, Stranger, 0755));
            else
                QVERIFY(own(lock, 0, Stranger, 0770));
        }
        QProcess p;
        // A single-row write as UserA; the ready and go files are never made, since the helper is
        // expected to stop before writing.
        startAs(p, UserA, site.tmpA, bin("quorpbx-test-dbwriter"),
            { "/D=" + site.db, "/N=SYSDBA", "/P=masterkey", "x", "1", site.tmpA + "/ready", site.tmpA + "/go" });
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 3); // not connected
        // ü has the same code in cp1252 and Latin-1, so the German reasons compare as written.
        const QString log = QString::fromLatin1(dailyLogIn(site.tmpA)); // cp1252
        QVERIFY2(log.contains(reason), qPrintable(log));
    }

    // The Firebird root holds what the engine loads: one that another user prepared, or may
    // change, is refused, and nothing is written through it.
    void firebirdRootOthersControlIsRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // empty: the root is used
        // Each row gives how the per-user Firebird root is prepared and the reason createdb must
        // print; an empty reason means createdb must succeed.
        QTest::newRow("another user's, linked settings") << "foreign"
                                                         << "gehört dem Benutzer 64992";
        QTest::newRow("own, writable by others") << "open"
                                                 << "ist für andere Benutzer beschreibbar";
        QTest::newRow("own, a file of another user") << "plant"
                                                     << "plugins.conf im Firebird-Ordner gehört dem Benutzer 64992";
        QTest::newRow("own, a stray link") << "stray" << QString();
    }
    void firebirdRootOthersControlIsRefused()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        SharedSite site;
        QVERIFY2(site.ok, qPrintable(site.error));
        // A shared temporary folder like /tmp, in which UserB may make the folder UserA's programs use.
        const QString tmp = site.base.filePath(QStringLiteral("shared-tmp"));
        // Sticky and world-writable like /tmp, so UserB can make entries in it but not remove
        // UserA's.
        QVERIFY(QDir().mkpath(tmp) && own(tmp, 0, 0, 01777));
        // The Firebird root that UserA's programs take under this TMPDIR, named with UserA's uid.
        const QString root = tmp + QStringLiteral("/quorpbx-firebird-%1").arg(UserA);
        // A file of UserA that must keep its exact contents in every row.
        const QString victim = site.tmpA + QStringLiteral("/victim.txt");
        QFile v(victim);
        QVERIFY(v.open(QIODevice::WriteOnly) && v.write("keep me\n") == 8);
        v.close();
        QVERIFY(own(victim, UserA, UserA, 0600));
        QVERIFY(QDir().mkdir(root));
        const QString sysConf = QStringLiteral(QUORPBX_SYSTEM_FIREBIRD_DIR "/plugins.conf");
        // foreign: the root belongs to UserB, mode 0777, and its firebird.conf is a link to the
        // victim file.
        if (kind == QLatin1String("foreign")) {
            QVERIFY(QFile::link(victim, root + "/firebird.conf") && own(root + "/firebird.conf", UserB, UserB, 0777));
            QVERIFY(own(root, UserB, UserB, 0777));
        } else if (kind == QLatin1String("open")) {
            QVERIFY(own(root, UserA, UserA, 0777));
        } else if (kind == QLatin1String("plant")) {
            QFile f(root + "/plugins.conf");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            QVERIFY(own(root + "/plugins.conf", UserB, UserB, 0644) && own(root, UserA, UserA, 0700));
        } else {
            QVERIFY(QFile::link(victim, root + "/plugins.conf") && own(root + "/plugins.conf", UserA, UserA, 0777));
            QVERIFY(own(root, UserA, UserA, 0700));
        }
        const QString db = site.tmpA + QStringLiteral("/new.fdb");
        QProcess p;
        // createdb runs as UserA with tmpA as home and the shared folder as TMPDIR, so it finds
        // the prepared root.
        startAs(p, UserA, site.tmpA, bin("quorpbx-createdb"), { db }, tmp);
        QVERIFY(p.waitForFinished(60000));
        const QByteArray out = p.readAll();
        // In every row the victim file must keep its contents.
        QCOMPARE(readFile(victim), QByteArray("keep me\n"));
        if (reason.isEmpty()) {
            QVERIFY2(p.exitCode() == 0, out.constData());
            const QString target = QFileInfo(root + "/plugins.conf").symLinkTarget(); // the stray link made right
            // The link may point either at the path as written or at its canonical form when the
            // system folder is itself reached through a link.
            QVERIFY2(target == sysConf || target == QFileInfo(sysConf).canonicalFilePath(), qPrintable(target));
            return;
        }
        // A refused root gives a non-zero exit, names the reason in the UTF-8 output and leaves no
        // database file behind.
        QVERIFY2(p.exitCode() != 0 && QString::fromUtf8(out).contains(reason), out.constData());
        QVERIFY(!QFile::exists(db));
    }
    // Root's engine gives the lock files it makes or opens to the user and group "firebird"; on a
    // site shared through a group, whatever root does with our tools must leave the group's users
    // able to open the database: creating it, and a program of root's open beside theirs. Firebird's
    // own tools root runs as the README shows: as the importer's user, or, run as root after all,
    // followed by the README's repair.
    void rootLeavesTheDatabaseToItsGroup_data()
    {
        // Each row is one way for root to touch the shared site; after each, UserB must still be
        // able to write.
        QTest::addColumn<QString>("how");
        QTest::newRow("quorpbx-createdb") << "createdb";
        QTest::newRow("program") << "program";
        QTest::newRow("program, FIREBIRD_LOCK given") << "lock given";
        QTest::newRow("gfix as the importer's user") << "gfix";
        QTest::newRow("isql-fb as the importer's user") << "isql";
        QTest::newRow("gfix as root, then the repair") << "gfix as root";
    }
    void rootLeavesTheDatabaseToItsGroup()
    {
        QFETCH(QString, how);
        SharedSite site;
        QVERIFY2(site.ok, qPrintable(site.error));
        // Root's own temporary folder and home for the programs it runs below.
        const QString tmpRoot = site.base.filePath(QStringLiteral("tmpRoot"));
        const QString sync = site.base.filePath(QStringLiteral("sync"));
        QVERIFY(QDir().mkpath(tmpRoot) && QDir().mkpath(sync) && own(sync, 0, 0, 0777));
        // The go file exists from the start, so no helper in this test waits once it is ready.
        QFile(sync + QStringLiteral("/go")).open(QIODevice::WriteOnly);
        // The same environment startAs builds, but the process stays root since no setpriv is
        // used.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("FIREBIRD"));
        env.remove(QStringLiteral("FIREBIRD_LOCK"));
        // In this row root's program gets the shared lock folder explicitly instead of finding it.
        if (how == QLatin1String("lock given"))
            env.insert(QStringLiteral("FIREBIRD_LOCK"), site.db + QStringLiteral(".lock"));
        env.insert(QStringLiteral("TMPDIR"), tmpRoot);
        env.insert(QStringLiteral("HOME"), tmpRoot);
        env.insert(QStringLiteral("QUORPBX_DBWRITER_SETTINGS"), QStringLiteral("0"));
        QProcess root;
        root.setProcessEnvironment(env);
        root.setWorkingDirectory(tmpRoot);
        root.setProcessChannelMode(QProcess::MergedChannels);
        // A group user writes one call; true when it connected and wrote.
        auto userWrites = [&](const QString &tag) {
            QProcess user;
            startAs(user, UserB, site.tmpB, bin("quorpbx-test-dbwriter"),
                { "/D=" + site.db, "/N=SYSDBA", "/P=masterkey", tag, "1", sync + "/ready" + tag, sync + "/go" });
            const bool done = user.waitForFinished(60000) && user.exitCode() == 0;
            if (!done)
                qWarning() << tag << user.readAll();
            return done;
        };
        // Firebird's tools as the README shows them: the importer's user (UserA), its own root of
        // the programs (made by its first program) and the shared lock folder.
        auto startTool = [&](QProcess &tool, const QString &program, const QStringList &args) {
            QProcess first;
            startAs(first, UserA, site.tmpA, bin("quorpbx-test-dbwriter"),
                { "/D=" + site.db, "/N=SYSDBA", "/P=masterkey", "first", "1", sync + "/readyfirst", sync + "/go" });
            QVERIFY(first.waitForFinished(60000));
            QVERIFY2(first.exitCode() == 0, first.readAll().constData());
            startAs(tool, UserA, site.tmpA, program, args, QString(),
                { "FIREBIRD=" + site.tmpA + QStringLiteral("/quorpbx-firebird-%1").arg(UserA),
                    "FIREBIRD_LOCK=" + site.db + ".lock", "ISC_USER=SYSDBA", "ISC_PASSWORD=masterkey" });
            QVERIFY(tool.waitForStarted(60000));
        };
        if (how == QLatin1String("gfix")) {
            QProcess gfix;
            startTool(gfix, QStringLiteral("gfix"), { "-v", "-full", site.db });
            QVERIFY(gfix.waitForFinished(60000));
            QVERIFY2(gfix.exitCode() == 0 && gfix.readAll().trimmed().isEmpty(), "gfix failed");
        } else if (how == QLatin1String("isql")) {
            // The session stays attached while a user of the group opens the database.
            QProcess isql;
            startTool(isql, QStringLiteral("isql-fb"), { "-q", site.db });
            // The query's output marks the moment the session is attached.
            isql.write("SELECT 'seen ' || COUNT(*) FROM CALLS;\n");
            QByteArray said;
            // said collects every read; the wait ends once "seen" appears or isql has exited.
            QVERIFY(WaitFor([&] { return (said += isql.readAll()).contains("seen") || isql.state() != QProcess::Running; },
                60000));
            QVERIFY2(isql.state() == QProcess::Running, said.constData());
            const bool besideIsql = userWrites(QStringLiteral("besideIsql"));
            // Closing stdin ends the isql session after UserB's write.
            isql.closeWriteChannel();
            QVERIFY(WaitForEnd(isql, 60000));
            QVERIFY(besideIsql);
        } else if (how == QLatin1String("gfix as root")) {
            // A first write by a group user makes sure the lock folder already exists before root
            // runs gfix.
            QVERIFY(userWrites(QStringLiteral("before"))); // the site in use: its lock folder is there
            QProcess gfix;
            // Root's gfix uses the shared lock folder, so the lock files it touches may end up
            // with the wrong group or mode; the repair below sets them again.
            QProcessEnvironment rootEnv = env;
            rootEnv.insert(QStringLiteral("FIREBIRD_LOCK"), site.db + ".lock");
            gfix.setProcessEnvironment(rootEnv);
            gfix.setWorkingDirectory(tmpRoot);
            gfix.start(QStringLiteral("gfix"), { "-v", "-full", "-user", "SYSDBA", "-password", "masterkey", site.db });
            QVERIFY(gfix.waitForFinished(60000));
            QCOMPARE(gfix.exitCode(), 0);
            // chgrp quorpbx /srv/quorpbx/hospital.fdb.lock/* && chmod g+rw /srv/quorpbx/hospital.fdb.lock/*
            QProcess repair;
            // The group id and the lock folder are passed as $1 and $2 (with "sh" as $0), so paths
            // never become part of the script text. The glob covers every file in the lock folder.
            repair.start(QStringLiteral("sh"), { "-c", "chgrp \"$1\" \"$2\"/* && chmod g+rw \"$2\"/*", "sh",
                QString::number(SiteGroup), site.db + ".lock" });
            QVERIFY(repair.waitForFinished(60000));
            QCOMPARE(repair.exitCode(), 0);
        } else if (how == QLatin1String("createdb")) {
            // Root makes the database anew at the same path in the setgid site folder.
            QVERIFY(QFile::remove(site.db));
            root.start(bin(QStringLiteral("quorpbx-createdb")), { site.db });
            QVERIFY(root.waitForFinished(120000));
            QVERIFY2(root.exitCode() == 0, root.readAll().constData());
        } else {
            // Root's program stays attached while a user of the group opens the database.
            root.start(bin(QStringLiteral("quorpbx-test-dbwriter")),
                { "/D=" + site.db, "/N=SYSDBA", "/P=masterkey", "root", "1", tmpRoot + "/ready", tmpRoot + "/go" });
            // Also stops waiting if root's writer exits early, so its output is reported instead
            // of a timeout.
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tmpRoot + "/ready") || root.state() == QProcess::NotRunning, 20000);
            QVERIFY2(root.state() == QProcess::Running, root.readAll().constData());
            const bool besideRoot = userWrites(QStringLiteral("besideRoot"));
            QFile(tmpRoot + "/go").open(QIODevice::WriteOnly);
            QVERIFY(root.waitForFinished(60000));
            QVERIFY2(root.exitCode() == 0, root.readAll().constData());
            QVERIFY(besideRoot);
        }
        // In every row, a group user must still be able to connect and write after whatever root
        // did.
        QVERIFY(userWrites(QStringLiteral("afterRoot")));
    }
};

// Makes main with a QCoreApplication and no GUI, then runs every test slot of TestDatabase.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
