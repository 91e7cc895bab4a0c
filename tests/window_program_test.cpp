/*
 * Runs the window program named by WINDOW_PROGRAM from the folder in QUORPBX_BIN_DIR as a separate
 * process, with the offscreen platform and a temporary folder as HOME and working folder. It then
 * checks how the program ends. In one case the program points at a database file in a folder that
 * does not exist, and it must end with a nonzero code and the expected text on standard error. In
 * the other it connects to a fresh database. Once its attachment shows up, a stop signal is sent,
 * and it must end normally with code 0.
 */
#include "FreshDatabase.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

// A window program (WINDOW_PROGRAM: quorPBXAdmin or Admin_Arvelo) started as a user would start it.
class TestWindowProgram : public QObject
{
    Q_OBJECT
private slots:
    void missingDatabaseEndsWithTheConnectionMessage_data();
    void missingDatabaseEndsWithTheConnectionMessage();
    void stopSignalEndsTheLogInDialog_data();
    void stopSignalEndsTheLogInDialog();
};

void TestWindowProgram::missingDatabaseEndsWithTheConnectionMessage_data()
{
    QTest::addColumn<bool>("switches");
    QTest::addColumn<QString>("message");
    // The usage hint. The Admin_Arvelo program with all three switches reports the failed open
    // instead, so for any other program both rows expect this hint.
    const QString askForSwitches = QStringLiteral("Bitte geben Sie Datenbankfile, Username und Passwort als Parameter "
                                                  "an: /D=<Dateiname> /N=<Username> /P=<Passwort>");
    // Given all three switches, the administration program says which database failed and why.
    QTest::newRow("all three switches") << true
                                        << (QLatin1String(WINDOW_PROGRAM) == QLatin1String("Admin_Arvelo")
                                                   ? QStringLiteral(
                                                       "Die Datenbank \"%1\" konnte nicht geöffnet werden: "
                                                       "I/O error during \"open\" operation for file \"%1\"")
                                                   : askForSwitches);
    // Without switches there is no database to try, so every program must stop at the hint.
    QTest::newRow("no switches") << false << askForSwitches;
}

void TestWindowProgram::missingDatabaseEndsWithTheConnectionMessage()
{
    QFETCH(bool, switches);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString program = qEnvironmentVariable("QUORPBX_BIN_DIR") + QStringLiteral("/" WINDOW_PROGRAM);
    // The "fehlt" folder is never created inside the temporary folder, so opening this file has to
    // fail.
    const QString file = dir.filePath(QStringLiteral("fehlt/hospital.fdb"));
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(program,
        switches
            ? QStringList { QStringLiteral("/D=") + file, QStringLiteral("/N=SYSDBA"), QStringLiteral("/P=masterkey") }
            : QStringList());
    QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
    // One minute is allowed because the program first tries to open the database before it gives
    // up.
    QVERIFY2(p.waitForFinished(60000), "the program did not end");
    // A crash would also give a nonzero code, so the code is only checked after NormalExit rules a
    // crash out.
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // QString::arg replaces every %1, so both the quoted database name and the file name in the
    // I/O error become the test's path. Rows without %1 are looked for as they stand.
    QVERIFY2(err.contains(message.contains(QLatin1String("%1")) ? message.arg(file) : message), qPrintable(err));
}

void TestWindowProgram::stopSignalEndsTheLogInDialog_data()
{
    QTest::addColumn<int>("signal");
    // Each row sends a different stop signal to the same setup, so both must end the dialog the
    // same way.
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// The signal comes while the log-in dialog waits for its user, after the database connection
// (whose client would otherwise have taken the signal and left the dialog open).
void TestWindowProgram::stopSignalEndsTheLogInDialog()
{
    QFETCH(int, signal);
    FreshDatabase fdb;
    QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
    // The test's own connection, named "watch", is used only to watch which attachments the
    // database has.
    QSqlDatabase db = fdb.open(QStringLiteral("watch"));
    QTemporaryDir dir;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("HOME"), dir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    const TConnectionValues v = fdb.values();
    p.start(qEnvironmentVariable("QUORPBX_BIN_DIR") + QStringLiteral("/" WINDOW_PROGRAM),
        { QStringLiteral("/D=") + v.file, QStringLiteral("/N=") + v.user, QStringLiteral("/P=") + v.password });
    QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
    // Connected: the program's attachment shows among the database's attachments.
    QElapsedTimer t;
    t.start();
    int others = 0;
    // The loop ends on the first count above zero, after 30 seconds, or once the program is no
    // longer running, for example after it failed to connect.
    while (others == 0 && t.elapsed() < 30000 && p.state() == QProcess::Running) {
        QSqlQuery q(db);
        // Leaving out the current connection and the system attachments means any count above zero
        // belongs to the started program.
        if (q.exec(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                  "WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND MON$SYSTEM_FLAG = 0"))
            && q.next())
            others = q.value(0).toInt();
        // Firebird keeps the monitoring tables fixed for the whole transaction, so the commit lets
        // the next pass see attachments that are new.
        db.commit();
        if (others == 0)
            QTest::qWait(100);
    }
    QVERIFY2(others > 0, "the program did not connect");
    // A fixed pause, so the signal arrives while the dialog waits and not while the program still
    // loads.
    QTest::qWait(1500); // the configuration loads, the dialog opens
    QCOMPARE(p.state(), QProcess::Running);
    // Sends this row's signal to the program.
    SignalProcess(p, signal);
    QVERIFY2(p.waitForFinished(15000), "the program kept running");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // Killing the program through the signal's default action would show as CrashExit. NormalExit
    // with code 0 means the program caught the signal and quit on its own.
    QCOMPARE(p.exitCode(), 0);
}

// The test process itself needs no display; only the started program runs with a platform, the
// offscreen one.
QTEST_GUILESS_MAIN(TestWindowProgram)
#include "window_program_test.moc"
