/*
 * Checks that LoadConfig fills the global settings objects and values, and that FreeConfig
 * releases them again. The settings come from the INI table in a database, or are defaults when it
 * gets an invalid database handle. The whole case runs with a temporary folder as the working
 * directory, so relative files such as hospital.ini lookups, faillog.log and the Log folder stay
 * inside it. Every test pairs a LoadConfig with a FreeConfig, so each one starts with the globals
 * released. FreeConfig also flushes daily log text still held in memory.
 */
#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UMulLang.h"
#include "UTarife.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestConfigLoader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_work;
    QString m_oldCwd;

private slots:
    void initTestCase()
    {
        m_oldCwd = QDir::currentPath();
        // This must succeed before any test runs, or the loader's relative files would land in the
        // caller's folder.
        QVERIFY(QDir::setCurrent(m_work.path()));
    }
    void cleanupTestCase()
    {
        // Releases whatever a failed test left loaded, before the old working directory comes
        // back.
        FreeConfig();
        QDir::setCurrent(m_oldCwd);
    }

    void withoutDatabaseEverythingTakesItsDefault()
    {
        int hints = 0;
        // A default-constructed QSqlDatabase is invalid, so every value falls back to its default;
        // the callback counts the hints the loader gives about this, and exactly one is expected.
        LoadConfig(QSqlDatabase(), [&hints] { ++hints; });
        QCOMPARE(hints, 1);
        QVERIFY(MainSettings && StatisticsSettings && Tariffs && LanguageTable);
        QCOMPARE(MainSettings->FileName(), QStringLiteral("hospital.ini"));
        QCOMPARE(StatisticsSettings->FileName(), QStringLiteral("statist.ini"));
        QCOMPARE(TempSubdir, QStringLiteral("Temp/"));
        QCOMPARE(CurrentLanguage, QStringLiteral("DEU"));
        QCOMPARE(CentsPerUnit, 100);
        QCOMPARE(MoneyDecimals, 2);
        QVERIFY(!DebugMode);
        QVERIFY(!StationToNst);
        QCOMPARE(TelephoneSystemCount, 1);
        // Without a database, each tariff slot from 0 to SlotCount - 1 keeps an empty name.
        for (int i = 0; i < TTarife::SlotCount; ++i)
            QVERIFY(Tariffs->Slot(i).Name.isEmpty());
        FreeConfig();
        QVERIFY(!MainSettings && !Tariffs && !LanguageTable && !StatisticsSettings);
    }

    void readsTheSettings_data()
    {
        QTest::addColumn<QString>("debug");
        QTest::addColumn<bool>("debugMode");
        QTest::newRow("debug on") << "1" << true;
        // Flags are true exactly for "1".
        QTest::newRow("debug other") << "2" << false;
        QTest::newRow("debug yes") << "true" << false;
    }
    void readsTheSettings()
    {
        QFETCH(QString, debug);
        QFETCH(bool, debugMode);
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        {
            // A named connection, so it can be removed at the end; the inner block destroys db and
            // ini first, as removeDatabase wants no live handle to "cfg".
            QSqlDatabase db = fdb.open(QStringLiteral("cfg"));
            TMyDBIniFile ini(db, QStringLiteral("hospital.ini"));
            QVERIFY(ini.WriteString(QStringLiteral("Admin"), QStringLiteral("Debug"), debug));
            ini.WriteString(QStringLiteral("Admin"), QStringLiteral("Language"), QStringLiteral("ENG"));
            ini.WriteString(QStringLiteral("Admin"), QStringLiteral("PINPflicht"), QStringLiteral("NAME;GEBTAG"));
            // A value of "1" here is expected to switch on ShortPersonNames.
            ini.WriteString(QStringLiteral("Admin"), QStringLiteral("IsVelkorKA"), QStringLiteral("1"));
            ini.WriteString(QStringLiteral("Admin"), QStringLiteral("StationToNst"), QStringLiteral("1"));
            ini.WriteString(QStringLiteral("Admin"), QStringLiteral("TelephoneSystemCount"), QStringLiteral("3"));
            // Section "Tarif4" is expected to fill the slot with index 4.
            ini.WriteString(QStringLiteral("Tarif4"), QStringLiteral("Name"), QStringLiteral("Privat"));
            LoadConfig(db);
        }
        QCOMPARE(DebugMode, debugMode);
        QCOMPARE(CurrentLanguage, QStringLiteral("ENG"));
        QCOMPARE(MandatoryPersonFields, QStringLiteral("NAME;GEBTAG"));
        QVERIFY(ShortPersonNames);
        QVERIFY(StationToNst);
        QCOMPARE(TelephoneSystemCount, 3);
        QCOMPARE(Tariffs->Slot(4).Name, QStringLiteral("Privat"));
        FreeConfig();
        QSqlDatabase::removeDatabase(QStringLiteral("cfg"));
    }

    void freeConfigWritesWaitingLogText()
    {
        // No "Log" folder: the daily log text waits in memory.
        LoadConfig(QSqlDatabase());
        WriteLog(QStringLiteral("wartet auf die Datei"));
        // Without a Log folder, PendingDailyLog still holds the text after WriteLog.
        QVERIFY(PendingDailyLog().contains("wartet"));
        FreeConfig();
        QVERIFY(PendingDailyLog().isEmpty());
        QFile fail(QStringLiteral("faillog.log"));
        QVERIFY(fail.open(QIODevice::ReadOnly));
        // FreeConfig appended the pending text to faillog.log in the working folder, ending the
        // line with CRLF.
        QVERIFY(fail.readAll().contains("wartet auf die Datei\r\n"));
        fail.close();

        // The folder appeared meanwhile: the text goes to its own file.
        LoadConfig(QSqlDatabase());
        WriteLog(QStringLiteral("zweiter Versuch"));
        // The folder is created after WriteLog but before FreeConfig, so the target is chosen when
        // the text is flushed.
        QVERIFY(QDir().mkdir(QStringLiteral("Log")));
        FreeConfig();
        QFile daily(DailyLogFile());
        QVERIFY(daily.open(QIODevice::ReadOnly));
        QVERIFY(daily.readAll().contains("zweiter Versuch\r\n"));
        // Leaves the working folder without a Log folder for whatever runs after this test.
        QVERIFY(QDir(QStringLiteral("Log")).removeRecursively());
    }
};

QTEST_GUILESS_MAIN(TestConfigLoader)
#include "tst_configloader.moc"
