/*
 * Tests quorpbx-adduser end to end. Each test runs the tool as a child process against the fresh
 * database, feeding the password on standard input. It then opens the database through the data
 * module and reads the user's entry back from the hospital.ini store. addUser is the single path
 * for both tests, so every check looks at what the tool stored, not at what it printed.
 * initTestCase must pass first, since addUser relies on m_fdb being valid.
 */
#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtTest>

// quorpbx-adduser as a new site runs it, read back as the log-in reads the user.
class TestAddUser : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;

    // Runs the tool for name with input on standard input; the record it stored.
    UserRecord addUser(const QString &name, const QByteArray &input)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // QUORPBX_BIN_DIR names the tool's folder; without it the tool is taken from beside the
        // test binary.
        p.start(qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath())
                + QStringLiteral("/quorpbx-adduser"),
            { QStringLiteral("/D=") + m_fdb.path(), QStringLiteral("/N=SYSDBA"), QStringLiteral("/P=masterkey"), name });
        p.write(input);
        // Closing the channel gives the tool end of input, which the umlaut row needs since its
        // password has no line end to finish it.
        p.closeWriteChannel();
        p.waitForFinished(30000);
        const QByteArray out = p.readAll();
        // A failed run only logs the tool's output here; the checks below then fail on the record
        // read back.
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            qWarning("quorpbx-adduser: %s", out.constData());

        TDataModule_Hosp_Arvelo dm(QStringLiteral("addusertest"));
        QString why;
        if (!dm.ConnectTo(m_fdb.values(), &why))
            qWarning("%s", qPrintable(why));
        // The user is the entry named after the user in section User of hospital.ini, kept in the
        // database; an absent entry reads as the empty string.
        const TMyDBIniFile store(dm.Database(), QStringLiteral("hospital.ini"));
        const UserRecord r = UserRecord::Parse(store.ReadString(QStringLiteral("User"), name, QString()));
        dm.CloseDatabase();
        return r;
    }

private slots:
    void initTestCase() { QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error())); }

    void firstUserSeesEveryTariff()
    {
        const UserRecord r = addUser(QStringLiteral("chef"), "geheim\n");
        // Commas at both ends give the list the form HasRight and TariffRights are called with
        // here, e.g. "KT,KU" becomes ",KT,KU,".
        const QString rights = QLatin1Char(',') + r.rights + QLatin1Char(',');
        for (const char *code : { "KT", "KU", "KN", "KX", "SE", "PF", "WS" })
            QVERIFY2(HasRight(rights, QLatin1String(code)), code);
        QStringList all;
        for (int n = 0; n < 32; ++n)
            all << QString::number(n);
        // All 32 tariffs must be granted, in order, as "0,1,...,31".
        QCOMPARE(TariffRights(rights), all.join(QLatin1Char(',')));
    }

    // The password logs in as it was typed; only the line end is not part of it.
    void passwordIsKeptAsTyped_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("wrong");
        QTest::newRow("blanks at the ends") << QByteArray("  zwei Worte  \n") << "  zwei Worte  "
                                            << "zwei Worte";
        QTest::newRow("CR LF") << QByteArray("geheim\r\n") << "geheim"
                               << "geheim\r";
        // The input bytes are the UTF-8 form of the expected text; the wrong variant spells the
        // word without the umlaut and ß.
        QTest::newRow("umlaut, no line end") << QByteArray("Gr\xc3\xb6\xc3\x9f" "e") << QString::fromUtf8("Größe")
                                             << "Groesse";
    }
    void passwordIsKeptAsTyped()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, typed);
        QFETCH(QString, wrong);
        // Each row stores its own user, named after its tag without blanks, e.g. "CR LF" gives
        // "userCRLF"; the longest tag here makes exactly 20 characters.
        const QString name = QStringLiteral("user%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '));
        const UserRecord r = addUser(name.left(20), input);
        QVERIFY(IsHashedPassword(r.password));
        // wrong is the nearest variant that trimming or a kept CR would give, so the pair shows
        // the hash is of exactly the typed text.
        QVERIFY(CheckUserPassword(r.password, typed, QString()));
        QVERIFY(!CheckUserPassword(r.password, wrong, QString()));
    }
};

QTEST_GUILESS_MAIN(TestAddUser)
#include "tst_adduser.moc"
