#include "IsqlHolder.h"
#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "UDbHolders.h"
#include "UDB_Arvelo.h"
#include "WaitFor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {
// A second program writes the same key between this writer's update and its insert.
class RacingIniFile : public TMyDBIniFile
{
public:
    RacingIniFile(const QSqlDatabase &db, TDataModule_Hosp_Arvelo &rival, const QString &file)
        : TMyDBIniFile(db, file)
        , m_rival(rival.Database(), file)
    {
    }

protected:
    void BeforeInsert(const QString &section, const QString &key) override
    {
        QVERIFY(m_rival.WriteString(section.toUpper(), key.toLower(), QStringLiteral("rival")));
    }

private:
    TMyDBIniFile m_rival;
};
} // namespace

class TestDbIniFile : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    TDataModule_Hosp_Arvelo m_dm;
    QTemporaryDir m_work;
    QString m_oldCwd;

    QStringList rows(const QString &where, const SqlParams &p = {})
    {
        QStringList l;
        m_dm.QueryToStrings(l,
            QStringLiteral("SELECT AFILENAME || '|' || ATOPIC || '|' || AKEY || '|' || COALESCE(AVALUE, '<null>') "
                           "FROM INICONFIG WHERE ")
                + where,
            p);
        return l;
    }
    QByteArray sqlErrors() const
    {
        QFile f(m_work.path() + "/Log/aSQLError.Err");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // A second program that saves Modul1/Debug = 1 once the file go is there, with waitMs for
    // rows another program holds (empty: the default).
    void startSaver(QProcess &saver, const QString &go, const QString &waitMs = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!waitMs.isEmpty())
            env.insert(QStringLiteral("QUORPBX_SETTINGS_WAIT_MS"), waitMs);
        saver.setProcessEnvironment(env);
        saver.setWorkingDirectory(m_work.path());
        saver.start(QCoreApplication::applicationDirPath() + "/quorpbx-test-iniwriter",
            { "save", "/D=" + m_fdb.path(), "/N=SYSDBA", "/P=masterkey", "Modul1", "Debug", "1", go });
    }

    // Saves Modul1/Debug = 0 through ini and has holder, another program, hold that key's row in
    // its open transaction.
    void holdDebugRow(TMyDBIniFile &ini, QProcess &holder)
    {
        QVERIFY(ini.WriteString(QStringLiteral("Modul1"), QStringLiteral("Debug"), QStringLiteral("0")));
        QByteArray said;
        QVERIFY2(StartIsqlHolder(
                     holder, m_fdb.path(), "UPDATE INICONFIG SET AVALUE = 'gehalten' WHERE AKEY = 'Debug';", &said),
            said.constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QString why;
        QVERIFY2(m_fdb.connect(m_dm, &why), qPrintable(why));
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_work.path()));
        QVERIFY(QDir().mkpath("Log"));
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }
    void init() { QVERIFY(m_dm.RunSQL(QStringLiteral("DELETE FROM INICONFIG"))); }

    void readAndWriteMatchAnyCase_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("otherSection");
        QTest::addColumn<QString>("otherKey");
        QTest::addColumn<bool>("same");
        QTest::newRow("ASCII") << "Tarif1"
                               << "Name"
                               << "tarif1"
                               << "NAME" << true;
        // Only a to z fold: the letters around an umlaut do, the umlaut compares exactly.
        QTest::newRow("umlaut kept") << "User"
                                     << "jürgen"
                                     << "USER"
                                     << "JüRGEN" << true;
        QTest::newRow("umlaut in another case") << "User"
                                                << "Jörg"
                                                << "user"
                                                << "JÖRG" << false;
        QTest::newRow("sharp s and accents") << "Größe"
                                             << "Café"
                                             << "GRößE"
                                             << "CAFÉ" << false;
    }
    void readAndWriteMatchAnyCase()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, otherSection);
        QFETCH(QString, otherKey);
        QFETCH(bool, same);
        TMyDBIniFile ini(m_dm.Database(), QStringLiteral("hospital.ini"));
        QVERIFY(ini.WriteString(section, key, QStringLiteral("1")));
        QCOMPARE(rows(QStringLiteral("1=1")), QStringList { "HOSPITAL.INI|" + section + "|" + key + "|1" });
        QCOMPARE(ini.ReadString(otherSection, otherKey, QStringLiteral("none")), same ? "1" : "none");
        QVERIFY(ini.WriteString(otherSection, otherKey, QStringLiteral("2")));
        if (same) {
            // Updated in place: one row, the first spelling kept.
            QCOMPARE(rows(QStringLiteral("1=1")), QStringList { "HOSPITAL.INI|" + section + "|" + key + "|2" });
        } else {
            // A key of its own, beside the first.
            QCOMPARE(rows(QStringLiteral("1=1")).size(), 2);
            QCOMPARE(ini.ReadString(section, key, QStringLiteral("none")), QStringLiteral("1"));
            QCOMPARE(ini.ReadString(otherSection, otherKey, QStringLiteral("none")), QStringLiteral("2"));
        }
        // Another logical file does not see it.
        TMyDBIniFile stat(m_dm.Database(), QStringLiteral("statist.ini"));
        QCOMPARE(stat.ReadString(section, key, QStringLiteral("none")), QStringLiteral("none"));
    }

    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("semicolon") << "a;b;c";
        QTest::newRow("line break") << "line1\r\nline2";
        QTest::newRow("empty") << "";
        QTest::newRow("umlauts and euro") << "Gebühr 5 €";
        QTest::newRow("longest") << QString(DbWidth::IniValue, QLatin1Char('x'));
    }
    void valuesRoundTrip()
    {
        QFETCH(QString, value);
        TMyDBIniFile ini(m_dm.Database(), QStringLiteral("hospital.ini"));
        QVERIFY(ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), value));
        const QString back = ini.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("default"));
        QCOMPARE(back, value);
        QVERIFY(!back.isNull());
    }

    void nullReadsDefaultEmptyReadsEmpty()
    {
        TMyDBIniFile ini(m_dm.Database(), QStringLiteral("hospital.ini"));
        QVERIFY(m_dm.RunSQL(QStringLiteral("INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'S', 'Null', NULL)")));
        QVERIFY(ini.WriteString(QStringLiteral("S"), QStringLiteral("Empty"), QString()));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("Null"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), QStringLiteral("Empty"), QStringLiteral("d")), QStringLiteral(""));
        QCOMPARE(
            ini.ReadString(QStringLiteral("S"), QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(ini.ReadInteger(QStringLiteral("S"), QStringLiteral("Missing"), 7), 7);
    }

    void listsAndDeletes()
    {
        TMyDBIniFile stat(m_dm.Database(), QStringLiteral("statist.ini"));
        TMyDBIniFile main(m_dm.Database(), QStringLiteral("hospital.ini"));
        for (const char *k : { "Group", "SQL1", "SQL2" })
            QVERIFY(stat.WriteString(QStringLiteral("Umsatz"), k, QStringLiteral("v")));
        QVERIFY(stat.WriteString(QStringLiteral("Anrufe"), QStringLiteral("SQL1"), QStringLiteral("v")));
        QVERIFY(main.WriteString(QStringLiteral("Default1"), QStringLiteral("Debug"), QStringLiteral("0")));

        QStringList sections { "old" };
        stat.ReadSections(sections);
        sections.sort();
        QCOMPARE(sections, (QStringList { "Anrufe", "Umsatz" })); // each once, however many keys
        QStringList keys;
        stat.ReadSection(QStringLiteral("UMSATZ"), keys);
        keys.sort();
        QCOMPARE(keys, (QStringList { "Group", "SQL1", "SQL2" }));

        QVERIFY(stat.DeleteKey(QStringLiteral("umsatz"), QStringLiteral("sql2")));
        QVERIFY(stat.DeleteKey(QStringLiteral("umsatz"), QStringLiteral("missing")));
        QVERIFY(stat.EraseSection(QStringLiteral("Leer")));
        stat.ReadSection(QStringLiteral("Umsatz"), keys);
        QCOMPARE(keys.size(), 2);
        QVERIFY(stat.EraseSection(QStringLiteral("UMSATZ")));
        stat.ReadSections(sections);
        QCOMPARE(sections, QStringList { "Anrufe" });
        QCOMPARE(main.ReadString(QStringLiteral("Default1"), QStringLiteral("Debug"), QString()), QStringLiteral("0"));

        // A row whose file name is spelt in lower case: listed and erased as it is read.
        QVERIFY(m_dm.RunSQL(QStringLiteral("INSERT INTO INICONFIG VALUES ('statist.ini', 'Alt', 'SQL1', 'x')")));
        QCOMPARE(stat.ReadString(QStringLiteral("alt"), QStringLiteral("sql1"), QString()), QStringLiteral("x"));
        stat.ReadSections(sections);
        sections.sort();
        QCOMPARE(sections, (QStringList { "Alt", "Anrufe" }));
        stat.ReadSection(QStringLiteral("ALT"), keys);
        QCOMPARE(keys, QStringList { "SQL1" });
        QVERIFY(stat.EraseSection(QStringLiteral("alt")));
        QCOMPARE(
            stat.ReadString(QStringLiteral("alt"), QStringLiteral("sql1"), QStringLiteral("d")), QStringLiteral("d"));
        QVERIFY(sqlErrors().isEmpty());
    }

    void severalKeysOfOneSection()
    {
        TMyDBIniFile ini(m_dm.Database(), QStringLiteral("hospital.ini"));
        QVERIFY(ini.WriteString(QStringLiteral("Tarif3"), QStringLiteral("Name"), QStringLiteral("alt")));
        // Existing keys match in any case and keep their spelling; new ones are inserted as given;
        // a key named twice ends with its last value.
        QVERIFY(ini.WriteStrings(QStringLiteral("TARIF3"),
            { { "NAME", "neu" }, { "Sonder1", "0190;60" }, { "sonder1", "0191;60" }, { "Einheit", "12" } }));
        QCOMPARE(rows(QStringLiteral("1=1 ORDER BY AKEY")),
            (QStringList { "HOSPITAL.INI|TARIF3|Einheit|12", "HOSPITAL.INI|Tarif3|Name|neu",
                "HOSPITAL.INI|TARIF3|Sonder1|0191;60" }));
        QVERIFY(ini.DeleteKeys(QStringLiteral("tarif3"), { "sonder1", "missing", "EINHEIT" }));
        QCOMPARE(rows(QStringLiteral("1=1")), QStringList { "HOSPITAL.INI|Tarif3|Name|neu" });
        QVERIFY(sqlErrors().isEmpty());
    }

    // A save of many keys finds the keys that are there as the statements match them: only a to
    // z fold, so a key that differs in another letter is a key of its own, not an update of none.
    void severalKeysFoldAsTheStatements_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("rowCount");
        QTest::newRow("sharp s over SS") << "STRASSE"
                                         << "Straße" << 2;
        QTest::newRow("umlaut in another case") << "JÖRG"
                                                << "Jörg" << 2;
        QTest::newRow("a to z in another case") << "JöRG"
                                                << "jörg" << 1;
        QTest::newRow("trailing blank") << "Name"
                                        << "NAME " << 1;
    }
    void severalKeysFoldAsTheStatements()
    {
        QFETCH(QString, stored);
        QFETCH(QString, written);
        QFETCH(int, rowCount);
        TMyDBIniFile ini(m_dm.Database(), QStringLiteral("hospital.ini"));
        QVERIFY(ini.WriteString(QStringLiteral("S"), stored, QStringLiteral("alt")));
        QVERIFY(ini.WriteStrings(QStringLiteral("s"), { { written, QStringLiteral("neu") } }));
        QCOMPARE(rows(QStringLiteral("1=1")).size(), rowCount);
        QCOMPARE(ini.ReadString(QStringLiteral("S"), written, QString()), QStringLiteral("neu"));
        QCOMPARE(ini.ReadString(QStringLiteral("S"), stored, QString()), rowCount == 1 ? "neu" : "alt");
    }

    // Two programs write the same keys at once, one by one and as saves of all keys: every write
    // is reported done, none is refused for the other's concurrent update.
    void twoProgramsWriteTheSameKeys()
    {
        const QString helper = QCoreApplication::applicationDirPath() + "/quorpbx-test-iniwriter";
        QVERIFY(QFileInfo::exists(helper));
        const QString go = m_work.path() + "/go";
        QFile::remove(go);
        QProcess a, b;
        const QList<QProcess *> procs { &a, &b };
        const QStringList tags { "A", "B" };
        for (int i = 0; i < 2; ++i) {
            procs[i]->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            procs[i]->start(helper, { "db", "/D=" + m_fdb.path(), "/N=SYSDBA", "/P=masterkey", tags[i], "300", go });
        }
        for (QProcess *p : procs)
            QVERIFY(p->waitForStarted());
        QThread::msleep(1500); // both connected
        QFile(go).open(QIODevice::WriteOnly);
        for (QProcess *p : procs) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
        }
        const QStringList all = rows(QStringLiteral("ATOPIC = 'Shared'"));
        QCOMPARE(all.size(), 300);
        // Each key holds one writer's last value.
        for (const QString &r : all)
            QVERIFY2(r.endsWith("|A") || r.endsWith("|B"), qPrintable(r));
        QVERIFY2(!sqlErrors().contains("conflict"), sqlErrors().constData());
    }

    void secondWriterBetweenUpdateAndInsert()
    {
        TDataModule_Hosp_Arvelo rival(QStringLiteral("rival"));
        QVERIFY(m_fdb.connect(rival));
        RacingIniFile ini(m_dm.Database(), rival, QStringLiteral("hospital.ini"));
        // The insert hits the unique index; the write becomes an update of the rival's row.
        QVERIFY(ini.WriteString(QStringLiteral("User"), QStringLiteral("Jürgen"), QStringLiteral("mine")));
        QCOMPARE(rows(QStringLiteral("1=1")), QStringList { "HOSPITAL.INI|USER|jürgen|mine" });
    }

    // Another program holds a key's row in its open transaction and is stopped there, which on
    // the embedded set-up keeps a save of that key inside the engine: once the save's time is
    // over, the program ends on its own, naming the stopped one; a stop signal ends it at once.
    // Nothing is saved either way.
    void saveBesideAStoppedHolderIsNamedAndEnds_data()
    {
        QTest::addColumn<bool>("timeRunsOut");
        QTest::newRow("ends after its time") << true;
        QTest::newRow("SIGTERM within its time") << false;
    }
    void saveBesideAStoppedHolderIsNamedAndEnds()
    {
        QFETCH(bool, timeRunsOut);
        TMyDBIniFile ini(m_dm.Database(), QStringLiteral("hospital.ini"));
        QProcess holder;
        auto release = qScopeGuard([&] { EndIsqlHolder(holder); });
        holdDebugRow(ini, holder);
        if (QTest::currentTestFailed())
            return;
        // The saver attaches first: an attach waits while another attached program is stopped.
        const QString go = m_work.path() + "/go";
        QFile::remove(go);
        QProcess saver;
        startSaver(saver, go, timeRunsOut ? QStringLiteral("2000") : QStringLiteral("600000"));
        QVERIFY(saver.waitForStarted());
        QVERIFY(WaitFor([&] { return saver.peek(64).contains("connected"); }, 20000));
        QVERIFY(SignalProcess(holder, SIGSTOP));
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        QVERIFY(WaitFor([&] { return saver.peek(64).contains("saving"); }, 20000));
        const QString stopped = QStringLiteral("Prozess %1 (isql-fb, angehalten)").arg(holder.processId());
        QElapsedTimer waited;
        waited.start();
        if (!timeRunsOut)
            SignalProcess(saver, SIGTERM);
        const bool ended = WaitForEnd(saver, timeRunsOut ? 30000 : 5000);
        if (!ended) {
            saver.kill();
            saver.waitForFinished();
        }
        const QString err = QString::fromLocal8Bit(saver.readAllStandardError());
        QVERIFY2(ended, qPrintable(QStringLiteral("still waiting after %1 ms: %2").arg(waited.elapsed()).arg(err)));
        QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
        QVERIFY(saver.exitCode() != 0);
        QVERIFY(!saver.readAllStandardOutput().contains("saved"));
        // Mostly the engine keeps the save while the holder is stopped, and the watch ends the
        // program; a wait that comes back all the same ends the save by itself. Either way the
        // reason names the stopped program, on stderr and in the error file.
        const QStringList ends = timeRunsOut
            ? QStringList { QStringLiteral("Programm beendet, während die Einstellungen auf die Datenbank warten"),
                  QStringLiteral("Einstellungen nicht gespeichert (Zeilen seit") }
            : QStringList { QStringLiteral("Programm beendet"),
                  QStringLiteral("Einstellungen nicht gespeichert (Programm wird beendet)") };
        QVERIFY2((err.contains(ends[0]) || err.contains(ends[1])) && err.contains(stopped), qPrintable(err));
        if (timeRunsOut)
            QVERIFY2(sqlErrors().contains(stopped.toLatin1()), sqlErrors().constData());

        release.dismiss();
        QVERIFY(EndIsqlHolder(holder));
        // The holder's change ended with it; the refused save changed nothing either.
        QVERIFY(WaitFor(
            [&] {
                return ini.ReadString(QStringLiteral("Modul1"), QStringLiteral("Debug"), QString())
                    == QLatin1String("0");
            },
            10000));
    }

    // A program that attaches while another attached program is stopped waits inside the engine:
    // a stop signal ends it all the same, saying what it waited for.
    void attachBesideAStoppedProgramEndsOnStop()
    {
        QProcess holder;
        QProcess saver;
        auto release = qScopeGuard([&] {
            saver.kill();
            saver.waitForFinished(10000);
            EndIsqlHolder(holder);
        });
        QByteArray said;
        QVERIFY2(StartIsqlHolder(holder, m_fdb.path(), "INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT');", &said),
            said.constData());
        QVERIFY(SignalProcess(holder, SIGSTOP));
        startSaver(saver, m_work.path() + "/go");
        QVERIFY(saver.waitForStarted());
        const QString opened = QStringLiteral("Prozess %1 ").arg(saver.processId());
        QVERIFY(WaitFor(
            [&] { return saver.state() != QProcess::Running || DatabaseFileHolders(m_fdb.path()).contains(opened); },
            20000));
        const pid_t pid = pid_t(saver.processId());
        QVERIFY(pid > 0);
        // Asked to stop once it has waited there a while (asked sooner, the client may still end
        // the attach itself: "not connected").
        QTest::qWait(1500);
        ::kill(pid, SIGTERM);
        const bool ended = WaitForEnd(saver, 10000);
        const QString err = QString::fromLocal8Bit(saver.readAllStandardError());
        QVERIFY2(ended, "still waiting in the attach after SIGTERM");
        QVERIFY2(!saver.readAllStandardOutput().contains("connected"), "attached beside a stopped program");
        QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
        QVERIFY(saver.exitCode() != 0);
        QVERIFY2((err.contains(QStringLiteral("Verbindung zur Datenbank"))
                     && err.contains(QStringLiteral("Prozess %1 (isql-fb, angehalten)").arg(holder.processId())))
                || err.contains(QStringLiteral("not connected")),
            qPrintable(err));
    }

    // Another program holds a key's row in its open transaction and goes on running: a save of that
    // key gives up after its time and says why, naming the programs that have the database open,
    // on the caller's error and in "Log/aSQLError.Err"; the program runs on, nothing is saved.
    void saveBesideARunningHolderGivesUpNamingIt()
    {
        TMyDBIniFile ini(m_dm.Database(), QStringLiteral("hospital.ini"));
        QProcess holder;
        auto release = qScopeGuard([&] { EndIsqlHolder(holder); });
        holdDebugRow(ini, holder);
        if (QTest::currentTestFailed())
            return;
        const QString go = m_work.path() + "/go";
        QFile::remove(go);
        QFile::remove(m_work.path() + "/Log/aSQLError.Err");
        QProcess saver;
        startSaver(saver, go, QStringLiteral("2000"));
        QVERIFY(saver.waitForStarted());
        QVERIFY(QFile(go).open(QIODevice::WriteOnly));
        QVERIFY(WaitForEnd(saver, 60000));
        const QString err = QString::fromLocal8Bit(saver.readAllStandardError());
        QCOMPARE(saver.exitStatus(), QProcess::NormalExit);
        QCOMPARE(saver.exitCode(), 1);
        const QString named = QStringLiteral("Prozess %1 (isql-fb)").arg(holder.processId());
        QVERIFY2(err.contains(QStringLiteral("not saved: Einstellungen nicht gespeichert (Zeilen seit"))
                && err.contains(named) && !err.contains(QStringLiteral("Programm beendet")),
            qPrintable(err));
        QVERIFY2(sqlErrors().contains(named.toLatin1()), sqlErrors().constData());
        release.dismiss();
        QVERIFY(EndIsqlHolder(holder));
        QCOMPARE(ini.ReadString(QStringLiteral("Modul1"), QStringLiteral("Debug"), QString()), QStringLiteral("0"));
    }

    void failuresAreReportedAndLogged()
    {
        TMyDBIniFile ini(m_dm.Database(), QStringLiteral("hospital.ini"));
        QVERIFY(!ini.WriteString(QStringLiteral("S"), QStringLiteral("K"), QString(DbWidth::IniValue + 1, 'x')));
        // The client refuses the over-long value already in the update that looks for the row.
        QVERIFY2(sqlErrors().contains("INICONFIG SET AVALUE") || sqlErrors().contains("INSERT INTO INICONFIG"),
            sqlErrors().constData());
        QVERIFY(sqlErrors().contains("string right truncation"));
        QVERIFY(sqlErrors().contains("\r\rFehler!: "));

        // A store on a connection that is not open: defaults, false, lists untouched.
        TDataModule_Hosp_Arvelo lost(QStringLiteral("lost"));
        lost.ConnectTo({ m_work.path() + "/missing.fdb", "SYSDBA", "x" });
        TMyDBIniFile dead(lost.Database(), QStringLiteral("hospital.ini"));
        QCOMPARE(dead.ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")), QStringLiteral("d"));
        QVERIFY(!dead.WriteString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")));
        QVERIFY(!dead.DeleteKey(QStringLiteral("S"), QStringLiteral("K")));
        QStringList list { "kept" };
        dead.ReadSections(list);
        QCOMPARE(list, QStringList { "kept" });
    }
};

QTEST_GUILESS_MAIN(TestDbIniFile)
#include "tst_dbinifile.moc"
