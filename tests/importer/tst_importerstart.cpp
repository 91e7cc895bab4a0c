// quorPBXImp refusing settings it cannot run with: it ends at start with a message that names
// what is wrong, instead of running deaf.

#include "ImportSite.h"

#include <QtTest>

// Holds one data-driven test: each row stores a single unusable setting in a fresh site and
// expects the importer process to stop at start with a message naming it.
class TestImporterStart : public QObject
{
    Q_OBJECT

private slots:
    void refusesUnusableSettings_data();
    void refusesUnusableSettings();
};

// The two interface rows cover a value that is no number and a number outside the accepted
// interfaces; in both the message quotes the stored text back. The third row checks a file mask
// holding CR LF.
void TestImporterStart::refusesUnusableSettings_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("interface not a number") << "Default1"
                                            << "Schnittstelle"
                                            << "seriell"
                                            << "Die Schnittstelle des Importmoduls 1 ist nicht lesbar: \"seriell\"";
    QTest::newRow("interface out of range") << "Default1"
                                            << "Schnittstelle"
                                            << "7"
                                            << "Die Schnittstelle des Importmoduls 1 ist nicht lesbar: \"7\"";
    QTest::newRow("file mask with line break") << "ASCII1"
                                               << "FileMask"
                                               << "*.txt\r\n*.csv"
                                               << "Die Dateimaske (FileMask) des Importmoduls 1 enthält einen "
                                                  "Zeilenumbruch";
}

void TestImporterStart::refusesUnusableSettings()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, message);
    ImportSite site;
    QVERIFY(site.fdb.isValid());
    TMyDBIniFile store(site.db, QStringLiteral("hospital.ini"));
    // The value is written as a raw string under its section and key, so the importer meets it
    // when it reads its settings at start.
    QVERIFY(store.WriteString(section, key, value));
    QProcess p;
    site.Prepare(p, site.Arguments());
    // Separate channels keep standard error apart from standard output, so only the error stream
    // is searched for the message.
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start();
    QVERIFY(p.waitForFinished(30000));
    // Exit code 1 and the same message in standard error and in the daily log are all required.
    QCOMPARE(p.exitCode(), 1);
    const QString err = QString::fromLocal8Bit(p.readAllStandardError());
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY2(site.DailyLog().contains(message), qPrintable(site.DailyLog()));
}

QTEST_GUILESS_MAIN(TestImporterStart)
#include "tst_importerstart.moc"
