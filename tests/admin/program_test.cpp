/*
 * Starts the built Admin_Arvelo binary, taken from QUORPBX_BIN_DIR, with a database path that does
 * not exist and a user name and password. It runs offscreen with HOME and the working directory in
 * a temporary directory. The test expects the program to end on its own with a nonzero exit code
 * and the parameter message on standard error.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The administration program itself, started as a user would start it.
class TestAdminArveloProgram : public QObject
{
    Q_OBJECT
private slots:
    void missingDatabaseEndsWithTheConnectionMessage();
};

void TestAdminArveloProgram::missingDatabaseEndsWithTheConnectionMessage()
{
    QTemporaryDir dir;
    const QString program = qEnvironmentVariable("QUORPBX_BIN_DIR") + QStringLiteral("/Admin_Arvelo");
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Files that the program writes under HOME or the working directory end up in the temporary
    // directory.
    env.insert(QStringLiteral("HOME"), dir.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir.path());
    p.start(program,
        { QStringLiteral("/D=") + dir.filePath(QStringLiteral("fehlt/hospital.fdb")), QStringLiteral("/N=SYSDBA"),
            QStringLiteral("/P=masterkey") });
    QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
    // Waits at most 60 seconds.
    QVERIFY2(p.waitForFinished(60000), "the program did not end");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    // A normal exit with a nonzero code means the program reported the failure and did not crash.
    QVERIFY(p.exitCode() != 0);
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("Bitte geben Sie Datenbankfile, Username und Passwort als Parameter an: "
                                         "/D=<Dateiname> /N=<Username> /P=<Passwort>")),
        qPrintable(err));
}

QTEST_GUILESS_MAIN(TestAdminArveloProgram)
#include "program_test.moc"
