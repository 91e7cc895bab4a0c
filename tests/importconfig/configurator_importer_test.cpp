// What the configurator saves is what the importer reads: the window on an import site, its
// saves checked through the importer's reader and by a real run of quorPBXImp --once.

#include "../importer/ImportSite.h"
#include "FakeDialup.h"
#include "MyIniFil.h"
#include "RunProgram.h"
#include "ScriptedPrompter.h"
#include "UCfg.h"
#include "UCfgWidgets.h"
#include "UquorPBXadmin.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace ImportFixtures;

class TestConfiguratorImporter : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void unchangedSaveKeepsTariffSlot();
    void cfgRoundTripKeepsEveryValue_data();
    void cfgRoundTripKeepsEveryValue();
    void cfgRefusesWhatItCannotHold();
    void moduleSwitchReadAlike_data();
    void moduleSwitchReadAlike();

private:
    TForm_quorPBXAdmin *makeWindow(ImportSite &site, const QString &module = QStringLiteral("1"));
    QStringList messages() const
    {
        QStringList l;
        for (const auto &s : m_prompter->shown())
            if (s.kind == ScriptedPrompter::MessageBox)
                l << s.text;
        return l;
    }
    // Runs the importer once over what lies in the import folder; its exit code.
    int importOnce(ImportSite &site, const QString &moduleSwitch = QStringLiteral("/I=1"));

    std::unique_ptr<TMyDBIniFile> m_settings;
    TForm_quorPBXAdmin *m_win = nullptr;
    ScriptedPrompter *m_prompter = nullptr;
    QTemporaryDir m_home;
};

void TestConfiguratorImporter::init()
{
    MultiPbxOn = false;
    NstToIp = true;
    m_prompter = new ScriptedPrompter;
}

void TestConfiguratorImporter::cleanup()
{
    delete m_win;
    m_win = nullptr;
    m_settings.reset();
    delete m_prompter;
    m_prompter = nullptr;
}

TForm_quorPBXAdmin *TestConfiguratorImporter::makeWindow(ImportSite &site, const QString &module)
{
    m_settings = std::make_unique<TMyDBIniFile>(site.db, QStringLiteral("hospital.ini"));
    TConfiguratorServices svc;
    svc.Settings = m_settings.get();
    svc.OpenCfgFile = [](const QString &file) { return std::make_unique<TMyIniFile>(file); };
    const QSqlDatabase db = site.db;
    svc.InOneTransaction = [this, db](const std::function<bool()> &save, QString *why) {
        return SaveInOneTransactionRetrying(
            db, save, [this] { return m_settings->LastError(); }, why);
    };
    svc.Dialup = std::make_unique<FakeDialup>();
    svc.ModuleCount = 4;
    svc.UserName = QStringLiteral("tester");
    svc.ProgramDir = m_home.path() + QLatin1Char('/');
    m_win = new TForm_quorPBXAdmin(std::move(svc));
    m_win->show();
    m_win->Start(module);
    return m_win;
}

int TestConfiguratorImporter::importOnce(ImportSite &site, const QString &moduleSwitch)
{
    QProcess p;
    QStringList args = site.Arguments({ QStringLiteral("--once") });
    args[0] = moduleSwitch;
    site.Prepare(p, args);
    p.start();
    if (!p.waitForFinished(60000))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A MultiPBX row on tariff slot 0 (a named tariff) and one on a slot without a name: an unchanged
// save writes both back as they were, and the importer prices the call by slot 0 (7 units at
// 10 ct), not by its fallback tariff 1 (12 ct).
void TestConfiguratorImporter::unchangedSaveKeepsTariffSlot()
{
    ImportSite site(true);
    TMyDBIniFile store(site.db, QStringLiteral("hospital.ini"));
    QVERIFY(store.WriteString(QStringLiteral("Default"), QStringLiteral("MultiPBX"), QStringLiteral("1")));
    QVERIFY(store.WriteString(QStringLiteral("Default"), QStringLiteral("NSTToIP"), QStringLiteral("0")));
    QVERIFY(store.WriteString(QStringLiteral("MultiPBX1"), QStringLiteral("MPBXZeichen1"), QStringLiteral("1,O")));
    QVERIFY(store.WriteString(QStringLiteral("MultiPBX1"), QStringLiteral("MPBXTarif1"), QStringLiteral("0")));
    QVERIFY(store.WriteString(QStringLiteral("MultiPBX1"), QStringLiteral("MPBXZeichen2"), QStringLiteral("1,I")));
    QVERIFY(store.WriteString(QStringLiteral("MultiPBX1"), QStringLiteral("MPBXTarif2"), QStringLiteral("17")));
    makeWindow(site);
    auto *row1 = m_win->findChild<QComboBox *>(QStringLiteral("ComboBox_MPBX1"));
    QCOMPARE(row1->currentText(), QStringLiteral("Standard"));
    QVERIFY(!m_win->HasUnsavedChanges());
    QVERIFY(m_win->SaveModuleConfig(QStringLiteral("1")));

    TGebSatzDefault read;
    read.LoadFromDatabase(store, QStringLiteral("1"));
    QCOMPARE(read.MultiPBX[1].MPBXTarif, 0);
    QCOMPARE(read.MultiPBX[2].MPBXTarif, 17); // no tariff 17 is named: kept as stored
    QCOMPARE(store.ReadString(QStringLiteral("MultiPBX1"), QStringLiteral("MPBXTarif2"), {}), QStringLiteral("17"));

    site.Drop(QStringLiteral("a.txt"), { Record("O", "201", "0301234567", 7) });
    QCOMPARE(importOnce(site), 0);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 1);
    QCOMPARE(site.Count("SELECT BETRAG FROM CALLS"), 70);
}

void TestConfiguratorImporter::cfgRoundTripKeepsEveryValue_data()
{
    QTest::addColumn<QString>("separator");
    QTest::newRow("TAB") << QStringLiteral("\t");
    QTest::newRow("blank") << QStringLiteral(" ");
}

// The module goes through "Speichern unter...", "Laden" and "Konfiguration speichern": the values
// the file's reader would trim or unquote come back whole, and the importer stores every call.
void TestConfiguratorImporter::cfgRoundTripKeepsEveryValue()
{
    QFETCH(QString, separator);
    ImportSite site(true);
    TMyDBIniFile store(site.db, QStringLiteral("hospital.ini"));
    QVERIFY(store.WriteString(QStringLiteral("Default1"), QStringLiteral("Trenner"), separator));
    QVERIFY(store.WriteString(QStringLiteral("Default1"), QStringLiteral("DirStringAll2"), QStringLiteral("1,I ")));
    QVERIFY(store.WriteString(QStringLiteral("ASCII1"), QStringLiteral("FileMask"), QStringLiteral("*.txt")));
    QVERIFY(store.WriteString(
        QStringLiteral("Gebuehr41"), QStringLiteral("GebKlingelDatumForm"), QStringLiteral("\"dd.mm.yy\"")));
    QVERIFY(
        store.WriteString(QStringLiteral("Gebuehr41"), QStringLiteral("GebKlingelDatumPos"), QStringLiteral("2;1")));
    makeWindow(site);

    const QString file = m_home.filePath(QStringLiteral("modul1.cfg"));
    m_prompter->answerFile(file);
    m_win->Button_Save1Click();
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
    // The settings table forgets the module; only the file holds it now.
    QSqlQuery wipe(site.db);
    QVERIFY(wipe.exec(QStringLiteral("DELETE FROM INICONFIG WHERE ATOPIC NOT LIKE 'Tarif%'")));
    m_win->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_GrundKonfigPath"))->setText(file);
    m_win->Button_LoadClick();
    QVERIFY(m_win->SaveModuleConfig(QStringLiteral("1")));

    TGebSatzDefault read;
    read.LoadFromDatabase(store, QStringLiteral("1"));
    QCOMPARE(read.Trenner, separator);
    QCOMPARE(read.Dir[2].DirStringAll, QStringLiteral("1,I "));
    QCOMPARE(read.FileMask, QStringLiteral("*.txt"));
    TSetGS other;
    other.DirectionNumber = 4;
    other.Module = QStringLiteral("1");
    other.LoadFromDatabase(store);
    QCOMPARE(other.KlingelDatumForm, QStringLiteral("\"dd.mm.yy\""));

    // Records in fields separated so.
    QList<QByteArray> lines { Record("O", "201", "0301234567", 7), Record("O", "202", "04711", 1) };
    for (QByteArray &line : lines)
        line.replace(';', separator.toLatin1());
    site.Drop(QStringLiteral("b.txt"), lines);
    QCOMPARE(importOnce(site), 0);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 2);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE VNST IN ('201', '202')"), 2);
}

// A value the cp1252 file cannot hold is refused by name, and no file is written or replaced.
void TestConfiguratorImporter::cfgRefusesWhatItCannotHold()
{
    ImportSite site(true);
    makeWindow(site);
    const QString file = m_home.filePath(QStringLiteral("polen.cfg"));
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("[Default]\r\nGebSLen=5\r\n");
    old.close();
    m_win->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_AsciiImportDir"))->setText(QStringLiteral("/srv/Łódź/"));
    for (int button = 0; button < 2; ++button) {
        m_prompter->clear();
        m_prompter->answerFile(file);
        m_win->findChild<QLineEdit *>(QStringLiteral("LabeledEdit_GrundKonfigPath"))->setText(file);
        if (button == 0)
            m_win->Button_Save1Click();
        else
            m_win->Button_SaveClick();
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().at(0).contains(QStringLiteral("/srv/Łódź/"))
                && messages().at(0).contains(QStringLiteral("\"Ł\"")),
            qPrintable(messages().at(0)));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("[Default]\r\nGebSLen=5\r\n"));
        old.close();
        QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("polen.BAK"))));
    }
}

void TestConfiguratorImporter::moduleSwitchReadAlike_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("module"); // empty: refused
    QTest::newRow("leading zero") << QStringLiteral("02") << QStringLiteral("2");
    QTest::newRow("plus sign") << QStringLiteral("+2") << QStringLiteral("2");
    QTest::newRow("zero") << QStringLiteral("0") << QString();
    QTest::newRow("negative") << QStringLiteral("-1") << QString();
    QTest::newRow("not a number") << QStringLiteral("2a") << QString();
}

// Both programs read /I= with one function: a switch one of them takes, the configurator edits
// the module the importer imports for; one it refuses, both refuse naming it.
void TestConfiguratorImporter::moduleSwitchReadAlike()
{
    QFETCH(QString, value);
    QFETCH(QString, module);
    ImportSite site(true);
    TMyDBIniFile store(site.db, QStringLiteral("hospital.ini"));
    // Module 2 imports from its own folder; module 1's folder stays empty.
    const QString dir2 = QDir(site.work.path()).filePath(QStringLiteral("import2"));
    QVERIFY(QDir().mkpath(dir2));
    TGebSatzDefault s;
    BaseSettings(s);
    s.FileDir = dir2;
    s.FileMask = QStringLiteral("*.txt");
    s.TimerTime = 1;
    std::array<TSetGS, 4> layouts { Layout(1), Layout(2), Layout(3), Layout(4) };
    QVERIFY(SaveImportModule(store, TGebStore::Database, QStringLiteral("2"), s,
        { &layouts[0], &layouts[1], &layouts[2], &layouts[3] }, { true, true, true, true }));
    QFile f(QDir(dir2).filePath(QStringLiteral("c.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(Record("O", "201", "0301234567", 7) + "\r\n");
    f.close();

    const int rc = importOnce(site, QStringLiteral("/I=") + value);
    if (module.isEmpty()) {
        // The configurator ends at once on a switch it refuses; one it takes opens its window, which
        // the window below stands for.
        int configRc = -1;
        const QString configOut
            = RunProgram(QDir(qEnvironmentVariable("QUORPBX_BIN_DIR")).filePath(QStringLiteral("quorPBXAdmin")),
                { QStringLiteral("/I=") + value, QStringLiteral("/D=") + site.fdb.path() }, &configRc);
        QCOMPARE(rc, 1);
        QVERIFY2(site.DailyLog().contains(QLatin1Char('"') + value + QLatin1Char('"')), qPrintable(site.DailyLog()));
        QCOMPARE(configRc, 1);
        QVERIFY2(configOut.contains(QLatin1Char('"') + value + QLatin1Char('"')), qPrintable(configOut));
        QCOMPARE(ModuleNumberOf(value), QString());
        return;
    }
    QCOMPARE(rc, 0);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 1);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM IMPORTSTATE WHERE MODUL = 2"), 1);
    makeWindow(site, value);
    QCOMPARE(m_win->ModuleNumber(), module);
    QCOMPARE(m_win->BaseSettings().FileDir, dir2 + QLatin1Char('/'));
}

QTEST_MAIN(TestConfiguratorImporter)
#include "configurator_importer_test.moc"
