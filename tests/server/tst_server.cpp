// The site on a real Firebird server: quorpbx-createdb and the demo site fill with the server's
// account, the importer end to end with a booked call, a benchmark site, and the configurator's
// load and save of a module over the server connection.

#include "ServerSite.h"

#include "UFirebirdEnv.h"

#include <QtTest>

#include <csignal>

class TestServer : public QObject
{
    Q_OBJECT

    ServerSite m_site;

private slots:
    void initTestCase() { QVERIFY2(m_site.server.isValid(), qPrintable(m_site.server.error())); }

    void createdbTakesTheAccount_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("status");
        // The server's SYSDBA has the fixture's password: the built-in default is refused.
        QTest::newRow("default account") << "default" << 1;
        QTest::newRow("wrong password") << "wrong" << 1;
        QTest::newRow("switches") << "switches" << 0;
    }
    void createdbTakesTheAccount()
    {
        QFETCH(QString, how);
        QFETCH(int, status);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ISC_USER"));
        env.remove(QStringLiteral("ISC_PASSWORD"));
        QStringList args { m_site.url };
        if (how == QLatin1String("wrong"))
            args << QStringLiteral("/N=SYSDBA") << QStringLiteral("/P=masterkey");
        else if (how == QLatin1String("switches"))
            args << m_site.Account();
        QByteArray out;
        QCOMPARE(ServerSite::Run(QStringLiteral("quorpbx-createdb"), args, env, &out), status);
        if (status == 0) {
            QVERIFY2(m_site.Db().isOpen(), qPrintable(m_site.Db().lastError().text()));
            QCOMPARE(m_site.Count(QStringLiteral("SELECT COUNT(*) FROM KONTO")), 16);
        } else {
            QVERIFY2(!out.startsWith("created"), out.constData());
            QVERIFY2(out.contains("user name and password"), out.constData());
        }
    }

    void demoSiteAndImporterEndToEnd()
    {
        // The demo fill takes the account from ISC_USER and ISC_PASSWORD.
        QByteArray out;
        const QString importDir = m_site.work.filePath(QStringLiteral("demo-import"));
        QCOMPARE(ServerSite::Run(QStringLiteral("quorpbx-demosite"), { m_site.url, importDir },
                     m_site.server.clientEnvironment(), &out),
            0);
        QCOMPARE(m_site.Count(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PIN = '4711'")), 1);
        QVERIFY(QFile::exists(importDir + QStringLiteral("/sample.txt")));
        // Every record of the import files (the sample and last month's calls) is imported once.
        int records = 0;
        for (const QFileInfo &f : QDir(importDir).entryInfoList({ QStringLiteral("*.txt") }, QDir::Files)) {
            QFile in(f.filePath());
            QVERIFY(in.open(QIODevice::ReadOnly));
            records += int(in.readAll().count("\r\n"));
        }
        QVERIFY(records > 3);

        QProcess p;
        m_site.PrepareImporter(p, 1, { QStringLiteral("--once") });
        p.start();
        QVERIFY2(p.waitForFinished(90000), qPrintable(m_site.ImporterLog(1)));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, qPrintable(m_site.ImporterLog(1)));

        // The sample file's three calls among them.
        QCOMPARE(m_site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS WHERE TIMEANFANG < '2024-03-06' "
                                             "AND TIMEANFANG >= '2024-03-05'")),
            3);
        QCOMPARE(m_site.Count(QStringLiteral("SELECT COUNT(*) FROM CALLS")), records);
        // The patient's call: 7 units of 12 cents, booked onto the admission row.
        QCOMPARE(m_site.Count(QStringLiteral("SELECT C.BETRAG FROM CALLS C JOIN PIN P ON P.PATID = C.PATID "
                                             "WHERE P.PIN = '4711' AND C.EVENTID > 0")),
            84);
        QCOMPARE(m_site.Count(QStringLiteral("SELECT K.TELESUM FROM KASSENBUCH K JOIN PIN P ON P.PATID = K.PATID "
                                             "WHERE P.PIN = '4711'")),
            84);
        QCOMPARE(m_site.LedgerFaults(), QString());
        QCOMPARE(m_site.Count(QStringLiteral("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1")), records);

        // The report reads the same site with the account given by switches.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ISC_USER"));
        env.remove(QStringLiteral("ISC_PASSWORD"));
        QCOMPARE(ServerSite::Run(QStringLiteral("quorpbx-demosite"),
                     QStringList { QStringLiteral("--report"), m_site.url } + m_site.Account(), env, &out),
            0);
        QVERIFY2(out.contains("Telefon 84 Cent"), out.constData());
    }

    void benchSiteOnTheServer()
    {
        // A database that does not exist yet is created on the server with the account given.
        const QString url = m_site.server.url(m_site.server.dataDir() + QStringLiteral("/bench.fdb"));
        QByteArray out;
        QCOMPARE(ServerSite::Run(QStringLiteral("quorpbx-benchsite"),
                     { url, QStringLiteral("--calls"), QStringLiteral("300"), QStringLiteral("--persons"),
                         QStringLiteral("20"), QStringLiteral("--days"), QStringLiteral("5") },
                     m_site.server.clientEnvironment(), &out),
            0);
        QVERIFY2(out.contains("300 calls"), out.constData());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("bench"));
        db.setDatabaseName(url);
        db.setUserName(m_site.server.user());
        db.setPassword(m_site.server.password());
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), SUM(BETRAG) FROM CALLS WHERE EVENTID > 0")) && q.next());
            const qlonglong booked = q.value(1).toLongLong();
            QVERIFY(q.value(0).toInt() > 0);
            QVERIFY(q.exec(QStringLiteral("SELECT SUM(TELE) FROM BUCHUNGEN")) && q.next());
            QCOMPARE(q.value(0).toLongLong(), booked);
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("bench"));
    }

    void configuratorLoadsAndSavesAModule()
    {
        // Module 1 as the demo fill saved it, read back over the server connection.
        TMyDBIniFile store(m_site.Db(), QStringLiteral("hospital.ini"));
        TGebSatzDefault s;
        std::array<TSetGS, 4> l;
        LoadImportModule(store, TGebStore::Database, QStringLiteral("1"), s, { &l[0], &l[1], &l[2], &l[3] });
        QCOMPARE(QDir::cleanPath(s.FileDir), m_site.work.filePath(QStringLiteral("demo-import")));
        QCOMPARE(l[0].BSub.Pos, 6);

        s.TimerTime = 17;
        s.FileMask = QStringLiteral("*.cdr");
        l[1].Dauer = { 12, 0 };
        QVERIFY(SaveImportModuleToDatabase(
            m_site.Db(), store, QStringLiteral("1"), s, { &l[0], &l[1], &l[2], &l[3] }, { true, true, true, true }));

        // A second connection, as another workstation's configurator, sees the saved module.
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("other"));
            other.setDatabaseName(m_site.url);
            other.setUserName(m_site.server.user());
            other.setPassword(m_site.server.password());
            QVERIFY(other.open());
            TMyDBIniFile otherStore(other, QStringLiteral("hospital.ini"));
            TGebSatzDefault s2;
            std::array<TSetGS, 4> l2;
            LoadImportModule(
                otherStore, TGebStore::Database, QStringLiteral("1"), s2, { &l2[0], &l2[1], &l2[2], &l2[3] });
            QCOMPARE(s2.TimerTime, 17);
            QCOMPARE(s2.FileMask, QStringLiteral("*.cdr"));
            QCOMPARE(l2[1].Dauer.Pos, 12);
            QCOMPARE(l2[0].BSub.Pos, 6);
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    // Every local user may read a process's command line: a password given by switch is gone
    // from it once the program runs, and a program started with the account only in
    // ISC_USER/ISC_PASSWORD (nothing on its command line, no stored values) connects.
    void programsKeepThePasswordOutOfTheProcessList_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("switches");
        for (const char *program : { "quorPBXImp", "Admin_Arvelo", "quorPBXAdmin" }) {
            QTest::addRow("%s, switches", program) << QString::fromLatin1(program) << true;
            QTest::addRow("%s, environment", program) << QString::fromLatin1(program) << false;
        }
    }
    void programsKeepThePasswordOutOfTheProcessList()
    {
        QFETCH(QString, program);
        QFETCH(bool, switches);
        if (!m_site.Db().isOpen())
            QVERIFY(m_site.Create());
        QVERIFY(m_site.AddModule(3));
        QTemporaryDir home;
        QProcess p;
        m_site.PrepareImporter(
            p, 3, {}, switches ? QProcessEnvironment::systemEnvironment() : m_site.server.clientEnvironment());
        QProcessEnvironment env = p.processEnvironment();
        if (switches) {
            env.remove(QStringLiteral("ISC_USER"));
            env.remove(QStringLiteral("ISC_PASSWORD"));
        }
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        p.setProcessEnvironment(env);
        p.setProgram(ServerSite::Bin(program));
        QStringList args { QStringLiteral("/D=") + m_site.url };
        if (program == QLatin1String("quorPBXImp"))
            args.prepend(QStringLiteral("/I=3"));
        if (switches)
            args << m_site.Account();
        p.setArguments(args);
        p.start();
        QVERIFY2(p.waitForStarted(), qPrintable(p.errorString()));
        const qint64 processId = p.processId();
        const QString pid = QString::number(processId);
        // Connected: the program's attachment shows on the server.
        auto attached = [&] {
            QSqlDatabase db = m_site.Db();
            const bool seen
                = m_site.Count(QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS WHERE MON$REMOTE_PID = ") + pid)
                > 0;
            db.commit(); // the next look takes a new snapshot of the monitoring tables
            return seen;
        };
        const bool connected = WaitFor([&] { return attached() || p.state() != QProcess::Running; }, 60000, 100)
            && p.state() == QProcess::Running;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QByteArray shown = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll() : QByteArray();
        if (p.state() == QProcess::Running)
            ::kill(pid_t(processId), SIGTERM);
        if (!p.waitForFinished(30000))
            p.kill();
        p.waitForFinished();
        QVERIFY2(connected, qPrintable(m_site.ImporterLog(3)));
        QVERIFY2(shown.contains("/D=") && !shown.contains(m_site.server.password().toUtf8()), shown.constData());
        if (switches)
            QVERIFY2(shown.contains("/P="), shown.constData()); // the switch itself stays
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    SelectFirebirdRuntime();
    int r = 0;
    {
        TestServer t;
        r = QTest::qExec(&t, argc, argv);
    }
    ShutdownFirebirdClient();
    return r;
}

#include "tst_server.moc"
