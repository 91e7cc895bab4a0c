/*
 * Drives the configurator window TForm_quorPBXAdmin on a fresh database through its controls and
 * buttons, then checks what ends up in the INICONFIG rows, in .cfg files and in the controls.
 * makeWindow builds each window from a TConfiguratorServices bundle: the database-backed
 * TMyDBIniFile or an in-memory store, a FakeDialup with two entries, four modules and a program
 * folder inside a temporary home. A ScriptedPrompter made in init answers confirmations and file
 * dialogs and records each one shown, so a test queues its answer before the call that asks. init
 * empties the settings table and resets the global MultiPbxOn and NstToIp flags. cleanup deletes
 * the window before the prompter.
 */
#include "FakeDialup.h"
#include "FreshDatabase.h"
#include "MemIniStore.h"
#include "MyDBIniFil.h"
#include "MyIniFil.h"
#include "ScriptedPrompter.h"
#include "UCfgStartup.h"
#include "UCfgWidgets.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "UquorPBXadmin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

// The configurator window on a fresh database, driven by its controls.
class TestConfiguratorWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsStoredModule();
    void keepsStoredDevicePath();
    void savesExactRows();
    void failedSaveKeepsLastSave();
    void saveIsOneTransaction();
    void confirmations();
    void moduleChoice();
    void typedModuleNumber_data();
    void typedModuleNumber();
    void directionSwitchKeepsValues();
    void interfaceRules_data();
    void interfaceRules();
    void ackAfterModem();
    void recordStructureAndPinRules();
    void multiPbxRows();
    void cfgSaveWithBackupAndLoad();
    void cfgLoadDialogs();
    void cfgBackupImpossible();
    void sampleRecord();
    void dialupPage();
    void dialupStoredNameMissing();
    void asciiIntervalTakesDigitsOnly();
    void asciiFolderListOpensAtImportFolder();
    void closeAsksForUnsavedChanges_data();
    void closeAsksForUnsavedChanges();
    void windowKeepsItsPlaceOnTheScreen();

private:
    // Builds, shows and starts one window and stores it in m_win and its dialer in m_fake. A test
    // that needs a second window must delete m_win first, because this call overwrites both
    // pointers.
    TForm_quorPBXAdmin *makeWindow(const QString &module = QStringLiteral("1"), TCustomIniStore *store = nullptr);
    // Finds a control by object name under m_win. A missing name calls qFatal, which ends the
    // whole run, because QVERIFY's bare return cannot be used in a function that returns a
    // pointer.
    template <typename T> T *w(const char *name)
    {
        T *found = m_win->findChild<T *>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    // Returns the INICONFIG rows whose section matches a SQL LIKE pattern as sorted
    // "section|key|value" strings. A pattern without '%', such as "Default", matches only that
    // section and not Default1.
    QStringList rows(const QString &sectionLike = QStringLiteral("%"));
    // A failed QVERIFY here returns from put only. Qt Test still marks the test as failed, but the
    // caller keeps running.
    void put(const QString &section, const QString &key, const QString &value)
    {
        QVERIFY(m_settings->WriteString(section, key, value));
    }
    void clearSettings();
    void choose(const char *radioGroup, int index) { w<TRadioGroup>(radioGroup)->SetItemIndex(index); }
    // setCurrentIndex alone does not emit activated in Qt, and the window reacts to activated, so
    // the signal is emitted by hand as a user's choice would emit it.
    void chooseDirection(int index)
    {
        auto *c = w<QComboBox>("ComboBox_GebDataDirection");
        c->setCurrentIndex(index);
        emit c->activated(index);
    }

    FreshDatabase m_db;
    QSqlDatabase m_conn;
    std::unique_ptr<TMyDBIniFile> m_settings;
    QTemporaryDir m_home;
    // Owned here and deleted in cleanup or by the test itself. It stays null between windows so
    // that cleanup's delete does nothing.
    TForm_quorPBXAdmin *m_win = nullptr;
    // Points into the services that were moved into the window, so it is valid only while m_win
    // lives.
    FakeDialup *m_fake = nullptr;
    // Made new in init and deleted in cleanup, so each test function starts with an empty record
    // of prompts and no queued answers.
    ScriptedPrompter *m_prompter = nullptr;
};

void TestConfiguratorWindow::initTestCase()
{
    QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
    m_conn = m_db.open(QStringLiteral("cfgwin"));
    QVERIFY(m_conn.isOpen());
    // Every test reads and writes the rows of file "hospital.ini" through this store. rows() flags
    // any other file name it finds.
    m_settings = std::make_unique<TMyDBIniFile>(m_conn, QStringLiteral("hospital.ini"));
    // The "Speichern unter" and "Konfiguration laden" dialogs open in ProgramDir + "cfg", and
    // cfgSaveWithBackupAndLoad and cfgLoadDialogs compare the dialog folder with this path.
    QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("cfg")));
}

void TestConfiguratorWindow::init()
{
    // Each test starts on an empty settings table, so only the rows that it puts itself exist when
    // its window starts.
    clearSettings();
    // The window reads these globals and also sets them (see multiPbxRows), so they are reset here
    // to keep one test's values out of the next.
    MultiPbxOn = false;
    NstToIp = true;
    m_prompter = new ScriptedPrompter;
}

void TestConfiguratorWindow::cleanup()
{
    // The window is deleted before the prompter it may still use. Either pointer may be null here.
    delete m_win;
    m_win = nullptr;
    delete m_prompter;
    m_prompter = nullptr;
}

void TestConfiguratorWindow::clearSettings()
{
    QSqlQuery q(m_conn);
    // Removes every row of the table, for all files and sections. multiPbxRows calls this mid-test
    // so that it can show that a save writes no MultiPBX rows at all.
    QVERIFY(q.exec(QStringLiteral("delete from INICONFIG")));
}

TForm_quorPBXAdmin *TestConfiguratorWindow::makeWindow(const QString &module, TCustomIniStore *store)
{
    TConfiguratorServices svc;
    // An explicit store replaces the database. failedSaveKeepsLastSave uses this to make writes
    // fail on demand.
    svc.Settings = store ? store : m_settings.get();
    svc.OpenCfgFile = [](const QString &file) { return std::make_unique<TMyIniFile>(file); };
    // A save runs inside a retried database transaction only when the database store is used. With
    // an in-memory store, InOneTransaction stays unset.
    if (!store)
        svc.InOneTransaction = [this](const std::function<bool()> &save, QString *why) {
            // The settings' LastError provides the text of a failed save. saveIsOneTransaction
            // expects the database's reason ("truncation") to reach the message.
            return SaveInOneTransactionRetrying(
                m_conn, save, [this] { return m_settings->LastError(); }, why);
        };
    auto fake = std::make_unique<FakeDialup>();
    // The first entry has its password flag set and the second has it clear. dialupPage therefore
    // expects "********" for "Klinik" and an empty field for "Anlage".
    fake->entries = { { QStringLiteral("Klinik"), QStringLiteral("kasse@klinik"), true },
        { QStringLiteral("Anlage"), QStringLiteral("anlage"), false } };
    m_fake = fake.get();
    svc.Dialup = std::move(fake);
    // With four modules the module combo lists "1" to "4". A higher number such as 9 can still be
    // loaded, but it is not listed.
    svc.ModuleCount = 4;
    // This name is written into the LastSave text, "Letzte Änderung von tester - …", which
    // savesExactRows checks.
    svc.UserName = QStringLiteral("tester");
    // The trailing slash lets the window join "cfg" directly onto the program folder, giving
    // m_home/cfg.
    svc.ProgramDir = m_home.path() + QLatin1Char('/');
    m_win = new TForm_quorPBXAdmin(std::move(svc));
    // The window is shown before Start loads the module, so visibility checks such as isHidden
    // reflect the rules applied on loading.
    m_win->show();
    m_win->Start(module);
    return m_win;
}

QStringList TestConfiguratorWindow::rows(const QString &sectionLike)
{
    QStringList l;
    QSqlQuery q(m_conn);
    q.prepare(QStringLiteral("select afilename, atopic, akey, avalue from INICONFIG where atopic like ?"));
    q.addBindValue(sectionLike);
    if (!q.exec())
        qFatal("INICONFIG not readable");
    while (q.next()) {
        // A row of another file is added as an extra entry rather than dropped, so any comparison
        // of the list then fails and names that file.
        if (q.value(0).toString() != QLatin1String("HOSPITAL.INI"))
            l << QStringLiteral("wrong file ") + q.value(0).toString();
        l << q.value(1).toString() + QLatin1Char('|') + q.value(2).toString() + QLatin1Char('|')
                + q.value(3).toString();
    }
    // The order is sorted so that comparisons do not depend on the order the database returns rows
    // in.
    l.sort();
    return l;
}

void TestConfiguratorWindow::showsStoredModule()
{
    put(QStringLiteral("UserChange"), QStringLiteral("LastSave"), QStringLiteral("Letzte Änderung von anna - gestern"));
    // Sections carry the module number as a suffix. These rows belong to module 2, which the
    // window is started with below.
    put(QStringLiteral("Default2"), QStringLiteral("Schnittstelle"), QStringLiteral("0"));
    put(QStringLiteral("Default2"), QStringLiteral("DirUse1"), QStringLiteral("1"));
    put(QStringLiteral("Default2"), QStringLiteral("DirStringAll1"), QStringLiteral("5,1;7,9"));
    put(QStringLiteral("Default2"), QStringLiteral("DirVerPreise1"), QStringLiteral("1"));
    put(QStringLiteral("Default2"), QStringLiteral("Trennung"), QStringLiteral("0"));
    put(QStringLiteral("Default2"), QStringLiteral("Prefix"), QStringLiteral("<STX>;"));
    put(QStringLiteral("Default2"), QStringLiteral("GebSLen"), QStringLiteral("80"));
    put(QStringLiteral("Default2"), QStringLiteral("SatzPrefix"), QStringLiteral("1"));
    put(QStringLiteral("Default2"), QStringLiteral("ACKSend"), QStringLiteral("1"));
    put(QStringLiteral("Default2"), QStringLiteral("ACKSendTimer"), QStringLiteral("4"));
    put(QStringLiteral("Default2"), QStringLiteral("isNstAuto"), QStringLiteral("1"));
    put(QStringLiteral("Seriell2"), QStringLiteral("COMName"), QStringLiteral("COM3"));
    // Read back as baud 9600, parity index 0, data index 3 (data=8), stop index 2 (stop=2), CTS
    // checked and DTR unchecked.
    put(QStringLiteral("Seriell2"), QStringLiteral("COMCfg"),
        QStringLiteral("baud=9600 parity=N data=8 stop=2 xon=off odsr=off octs=on dtr=off rts=off idsr=off"));
    // Layout values take the form "position,length;flag". "1,8;1" fills the edit with "1,8" and
    // checks its box, while "3,5;0" below leaves CheckBox_Zusatz2 unchecked.
    put(QStringLiteral("Gebuehr12"), QStringLiteral("GebStartDatumPos"), QStringLiteral("1,8;1"));
    put(QStringLiteral("Gebuehr12"), QStringLiteral("GebStartDatumForm"), QStringLiteral("dd.mm.yy"));
    put(QStringLiteral("Gebuehr12"), QStringLiteral("GebEndeDatumPos"), QStringLiteral("5,0;1"));
    put(QStringLiteral("Gebuehr12"), QStringLiteral("GebASubPos"), QStringLiteral("10,4"));
    put(QStringLiteral("Gebuehr12"), QStringLiteral("GebZusatz2Pos"), QStringLiteral("3,5;0"));
    put(QStringLiteral("Gebuehr12"), QStringLiteral("GebZusatz3"), QStringLiteral("60,2;1"));
    put(QStringLiteral("Gebuehr12"), QStringLiteral("DelZeroDir"), QStringLiteral("1"));
    // AmtAnlStr is shown whole ("0;00") in LabeledEdit_GebAmtAnl. With these rows the direction
    // group comes up at index 1.
    put(QStringLiteral("Gebuehr12"), QStringLiteral("AmtAnlStr"), QStringLiteral("0;00"));
    makeWindow(QStringLiteral("2"));

    QCOMPARE(m_win->windowTitle(), QStringLiteral("quorPBX Administrierung für das Importmodul"));
    QCOMPARE(w<QLabel>("Label_LastChange")->text(), QStringLiteral("Letzte Änderung von anna - gestern"));
    QCOMPARE(w<QComboBox>("ComboBox_Modulnummer")->currentText(), QStringLiteral("2"));
    QCOMPARE(w<QTabWidget>("PageControl_quorPBX")->currentWidget()->objectName(),
        QStringLiteral("TabSheet_Grundeinstellung"));
    QCOMPARE(w<TRadioGroup>("RadioGroup_GrundSchnittstelle")->ItemIndex(), 0);
    QCOMPARE(w<QComboBox>("ComboBox_GebComport")->currentText(), QStringLiteral("COM3"));
    QCOMPARE(w<QComboBox>("ComboBox_GebBaud")->currentText(), QStringLiteral("9600"));
    QCOMPARE(w<TRadioGroup>("RadioGroup_GebParity")->ItemIndex(), 0);
    // data=8 in COMCfg selects index 3 of the data-bits group.
    QCOMPARE(w<TRadioGroup>("RadioGroup_GebData")->ItemIndex(), 3);
    QCOMPARE(w<TRadioGroup>("RadioGroup_GebStop")->ItemIndex(), 2);
    QVERIFY(w<QCheckBox>("CheckBox_GebCts")->isChecked());
    QVERIFY(!w<QCheckBox>("CheckBox_GebDtr")->isChecked());
    QVERIFY(w<QCheckBox>("CheckBox_gebACK")->isChecked());
    QCOMPARE(w<QLineEdit>("LabeledEdit_ACKtimer")->text(), QStringLiteral("4"));
    // The ACK timer edit is shown because ACKSend is 1 and the interface is serial.
    QVERIFY(!w<QLineEdit>("LabeledEdit_ACKtimer")->isHidden());
    QVERIFY(w<QCheckBox>("CheckBox_NstAuto")->isChecked());
    // DirUse1, DirStringAll1 and DirVerPreise1 fill the outgoing marker box, its text "5,1;7,9"
    // and its price box.
    QVERIFY(w<QCheckBox>("CheckBox_GebVerbOut")->isChecked());
    QCOMPARE(w<QLineEdit>("Edit_GebVerbOut")->text(), QStringLiteral("5,1;7,9"));
    QVERIFY(w<QCheckBox>("CheckBox_GebVerbOutPreis")->isChecked());
    QVERIFY(!w<QCheckBox>("CheckBox_GebVerbInc")->isChecked());
    QCOMPARE(w<TRadioGroup>("RadioGroup_GebAufbau")->ItemIndex(), 0);
    QCOMPARE(w<QLineEdit>("Edit_GebPrefix")->text(), QStringLiteral("<STX>;"));
    QCOMPARE(w<QLineEdit>("Edit_GebSLen")->text(), QStringLiteral("80"));
    QVERIFY(w<QCheckBox>("CheckBox_GebSatzPrefix")->isChecked());
    QCOMPARE(w<QComboBox>("ComboBox_GebDataDirection")->currentText(), QStringLiteral("gehende"));
    QVERIFY(w<QCheckBox>("CheckBox_GebStartDatum")->isChecked());
    QCOMPARE(w<QLineEdit>("Edit_GebStartDatumPos")->text(), QStringLiteral("1,8"));
    QCOMPARE(w<QLineEdit>("Edit_GebStartDatumForm")->text(), QStringLiteral("dd.mm.yy"));
    // Length 0: an end date is absent in fixed mode.
    QVERIFY(!w<QCheckBox>("CheckBox_GebEndeDatum")->isChecked());
    QCOMPARE(w<QLineEdit>("Edit_GebEndeDatumPos")->text(), QString());
    QCOMPARE(w<QLineEdit>("Edit_GebASubPos")->text(), QStringLiteral("10,4"));
    QVERIFY(w<QCheckBox>("CheckBox_Zusatz3")->isChecked());
    QCOMPARE(w<QLineEdit>("Edit_Zusatz3")->text(), QStringLiteral("60,2"));
    QVERIFY(!w<QCheckBox>("CheckBox_Zusatz2")->isChecked());
    QCOMPARE(w<TRadioGroup>("RadioGroup_GebAmtRichtung")->ItemIndex(), 1);
    QCOMPARE(w<QLineEdit>("LabeledEdit_GebAmtAnl")->text(), QStringLiteral("0;00"));
    QVERIFY(!w<QLineEdit>("LabeledEdit_GebAmtAnl")->isHidden());
    // A start from stored rows raises no message and no dialog.
    QVERIFY(m_prompter->shown().isEmpty());
}

// A port given as a device path (a USB adapter, which the machine may not have plugged in now) is
// shown and saved as it stands, not turned into an empty COMName.
void TestConfiguratorWindow::keepsStoredDevicePath()
{
    put(QStringLiteral("Default1"), QStringLiteral("Schnittstelle"), QStringLiteral("0"));
    put(QStringLiteral("Seriell1"), QStringLiteral("COMName"), QStringLiteral("/dev/ttyUSB7"));
    makeWindow();
    auto *ports = w<QComboBox>("ComboBox_GebComport");
    QCOMPARE(ports->currentText(), QStringLiteral("/dev/ttyUSB7"));
    // The fixed list COM1 to COM20 occupies indices 0 to 19 even while the current text is a
    // device path that is not in it.
    QCOMPARE(ports->itemText(0), QStringLiteral("COM1"));
    QCOMPARE(ports->itemText(19), QStringLiteral("COM20"));
    QVERIFY(m_win->SaveModuleConfig(QStringLiteral("1")));
    QVERIFY(rows(QStringLiteral("Seriell1")).contains(QStringLiteral("Seriell1|COMName|/dev/ttyUSB7")));

    // The machine's ports are offered beside COM1 to COM20, and a chosen one is saved by its path.
    const QList<QSerialPortInfo> machine = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : machine)
        QVERIFY2(ports->findText(info.systemLocation()) >= 0, qPrintable(info.systemLocation()));
    // On a machine without serial ports only the fixed list is checked.
    if (!machine.isEmpty()) {
        ports->setCurrentIndex(ports->findText(machine.first().systemLocation()));
        QVERIFY(m_win->SaveModuleConfig(QStringLiteral("1")));
        QVERIFY(rows(QStringLiteral("Seriell1"))
                    .contains(QStringLiteral("Seriell1|COMName|") + machine.first().systemLocation()));
    }
    // Index 2 of the fixed list is COM3, which is saved by name.
    ports->setCurrentIndex(2);
    QVERIFY(m_win->SaveModuleConfig(QStringLiteral("1")));
    QVERIFY(rows(QStringLiteral("Seriell1")).contains(QStringLiteral("Seriell1|COMName|COM3")));
}

void TestConfiguratorWindow::savesExactRows()
{
    makeWindow();
    // Every control that this save depends on is set explicitly, so the expected rows below follow
    // from these lines alone.
    choose("RadioGroup_GrundSchnittstelle", 0);
    w<QComboBox>("ComboBox_GebComport")->setCurrentIndex(1);
    // Index 7 of the baud list is saved as baud=9600 in COMCfg.
    w<QComboBox>("ComboBox_GebBaud")->setCurrentIndex(7);
    choose("RadioGroup_GebParity", 0);
    choose("RadioGroup_GebData", 3);
    // Stop index 0 is saved as stop=1, and data index 3 as data=8.
    choose("RadioGroup_GebStop", 0);
    w<QCheckBox>("CheckBox_GebVerbOut")->setChecked(true);
    // The first marker "3,G" is saved whole in DirStringAll1 and split into DirStart1=3 and
    // DirString1=G.
    w<QLineEdit>("Edit_GebVerbOut")->setText(QStringLiteral("3,G"));
    w<QCheckBox>("CheckBox_GebVerbOutPreis")->setChecked(true);
    choose("RadioGroup_GebAufbau", 0);
    // The prefix is saved with a ';' appended, as "<STX>;".
    w<QLineEdit>("Edit_GebPrefix")->setText(QStringLiteral("<STX>"));
    w<QLineEdit>("Edit_GebSLen")->setText(QStringLiteral("60"));
    w<QCheckBox>("CheckBox_GebStartDatum")->setChecked(true);
    w<QLineEdit>("Edit_GebStartDatumPos")->setText(QStringLiteral("1,8"));
    // The apostrophes of "dd'mm'yy" are saved as colons, as "dd:mm:yy", and a reload shows the
    // saved form.
    w<QLineEdit>("Edit_GebStartDatumForm")->setText(QStringLiteral("dd'mm'yy"));
    w<QLineEdit>("Edit_GebASubPos")->setText(QStringLiteral("10,4"));
    w<QCheckBox>("CheckBox_Zusatz1")->setChecked(true);
    w<QLineEdit>("Edit_Zusatz1")->setText(QStringLiteral("40,2"));
    w<QCheckBox>("CheckBox_Debug")->setChecked(true);

    // The answer is queued before the click, because the confirmation is asked during the click.
    m_prompter->answer(TPrompter::AnswerOk);
    QTest::mouseClick(w<QPushButton>("Button_GrundKonfigDBSave"), Qt::LeftButton);
    QCOMPARE(m_prompter->texts(),
        QStringList({ QStringLiteral("Soll die aktuelle Einstellung für den Importer übernommen werden?\n"
                                     "Hinweis: Zur Aktivierung der Änderungen muss das Import-Modul neu "
                                     "gestartet werden!") }));

    // Every key is written even when it is empty. An unchecked layout field is saved as ";0",
    // unused directions as DirUse2 to DirUse4 = 0, and unset sub-positions as "-1,0".
    QStringList expected = {
        "Default|MultiPBX|0",
        "Default|NSTToIP|1",
        "Default1|ACKSend|0",
        "Default1|ACKSendTimer|",
        "Default1|Debug|1",
        "Default1|DirStart1|3",
        "Default1|DirString1|G",
        "Default1|DirStringAll1|3,G",
        "Default1|DirUse1|1",
        "Default1|DirUse2|0",
        "Default1|DirUse3|0",
        "Default1|DirUse4|0",
        "Default1|DirVerPreise1|1",
        "Default1|GebSLen|60",
        "Default1|Prefix|<STX>;",
        "Default1|ReadAll|0",
        "Default1|SatzLength|0",
        "Default1|SatzPrefix|0",
        "Default1|Schnittstelle|0",
        "Default1|Trennung|0",
        "Default1|isMeridian|0",
        "Default1|isNstAuto|0",
        "Gebuehr11|AddZeroAmt|0",
        "Gebuehr11|AmtAnlStr|",
        "Gebuehr11|DelZeroDir|0",
        "Gebuehr11|GebASubPos|10,4",
        "Gebuehr11|GebBSubPos|-1,0",
        "Gebuehr11|GebBuendelPos|-1,0",
        "Gebuehr11|GebDauerForm|",
        "Gebuehr11|GebDauerPos|;0",
        "Gebuehr11|GebEndeDatumForm|",
        "Gebuehr11|GebEndeDatumPos|;0",
        "Gebuehr11|GebEndeZeitForm|",
        "Gebuehr11|GebEndeZeitPos|;0",
        "Gebuehr11|GebJahrAuto|0",
        "Gebuehr11|GebKlingelDatumForm|",
        "Gebuehr11|GebKlingelDatumPos|;0",
        "Gebuehr11|GebKlingelDauerForm|",
        "Gebuehr11|GebKlingelDauerPos|;0",
        "Gebuehr11|GebKlingelZeitForm|",
        "Gebuehr11|GebKlingelZeitPos|;0",
        "Gebuehr11|GebPIN|",
        "Gebuehr11|GebStartDatumForm|dd:mm:yy",
        "Gebuehr11|GebStartDatumPos|1,8;1",
        "Gebuehr11|GebStartZeitForm|",
        "Gebuehr11|GebStartZeitPos|;0",
        "Gebuehr11|GebTaktePos|-1,0",
        "Gebuehr11|GebZusatz1|40,2;1",
        "Gebuehr11|GebZusatz2|;0",
        "Gebuehr11|GebZusatz3|;0",
        "Gebuehr11|GebZusatz4|;0",
        "Gebuehr11|GebZusatz5|;0",
        "Gebuehr11|GebZusatz6|;0",
        "Gebuehr11|GebZusatz7|;0",
        "Gebuehr11|GebZusatz8|;0",
        "Gebuehr11|GebZusatz9|;0",
        "Gebuehr11|PINDaten|0",
        "Gebuehr11|PINPosition|1",
        "Seriell1|COMCfg|baud=9600 parity=N data=8 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off",
        "Seriell1|COMName|COM2",
    };
    expected.sort();
    QStringList got = rows();
    // LastSave ends in a time that varies, so it is taken out of the exact comparison and checked
    // only by its fixed start.
    const QString lastSave = got.filter(QStringLiteral("UserChange|LastSave|")).value(0);
    got.removeAll(lastSave);
    QCOMPARE(got, expected);
    QVERIFY(lastSave.startsWith(QStringLiteral("UserChange|LastSave|Letzte Änderung von tester - ")));
    // After a successful save, the label shows the stored LastSave text itself, from the third '|'
    // field onward.
    QCOMPARE(w<QLabel>("Label_LastChange")->text(), lastSave.section(QLatin1Char('|'), 2));

    // Saved values come back on a reload.
    w<QLineEdit>("Edit_GebASubPos")->setText(QStringLiteral("99,1"));
    m_prompter->answer(TPrompter::AnswerOk);
    // Calling the load slot directly still asks its confirmation, which the queued OK answers, and
    // it overwrites the edited 99,1.
    m_win->Button_GrundKonfigDBLoadClick();
    QCOMPARE(w<QLineEdit>("Edit_GebASubPos")->text(), QStringLiteral("10,4"));
    QCOMPARE(w<QLineEdit>("Edit_GebStartDatumForm")->text(), QStringLiteral("dd:mm:yy"));
}

void TestConfiguratorWindow::failedSaveKeepsLastSave()
{
    MemIniStore store;
    store.WriteString(QStringLiteral("UserChange"), QStringLiteral("LastSave"), QStringLiteral("before"));
    makeWindow(QStringLiteral("1"), &store);
    // Writes start failing only after the window has opened, so loading at start-up still works.
    store.setFailWrites(true);
    m_prompter->answer(TPrompter::AnswerOk);
    m_win->Button_GrundKonfigDBSaveClick();
    QCOMPARE(m_prompter->texts().last(), QStringLiteral("Die Konfiguration konnte nicht gespeichert werden."));
    // A save that fails leaves the stored LastSave and the label unchanged, so the label never
    // claims a save that did not happen.
    QCOMPARE(store.ReadString(QStringLiteral("UserChange"), QStringLiteral("LastSave"), {}), QStringLiteral("before"));
    QCOMPARE(w<QLabel>("Label_LastChange")->text(), QStringLiteral("before"));

    // A LAN port outside 1..65535 is refused before anything is written.
    store.setFailWrites(false);
    // Index 3 of the interface group is LAN, which shows the port edit.
    choose("RadioGroup_GrundSchnittstelle", 3);
    w<QLineEdit>("LabeledEdit_LANPort")->setText(QStringLiteral("70000"));
    // The row count is taken so that the refusal can be shown to write nothing at all.
    const int before = int(store.rows().size());
    QVERIFY(!m_win->SaveModuleConfig(QStringLiteral("1")));
    QCOMPARE(int(store.rows().size()), before);
    QVERIFY(m_prompter->texts().last().contains(QStringLiteral("65535")));
}

void TestConfiguratorWindow::saveIsOneTransaction()
{
    makeWindow();
    w<QCheckBox>("CheckBox_GebVerbOut")->setChecked(true);
    w<QLineEdit>("Edit_GebASubPos")->setText(QStringLiteral("10,4"));
    // A prefix longer than the value column fails the base settings after their first keys were written.
    w<QLineEdit>("Edit_GebPrefix")->setText(QString(9000, QLatin1Char('X')));
    QVERIFY(!m_win->SaveModuleConfig(QStringLiteral("1")));
    // An empty table shows that the keys written before the failure were rolled back with it.
    QCOMPARE(rows(), QStringList());
    // The message says why.
    QCOMPARE(m_prompter->texts().size(), 1);
    QVERIFY2(
        m_prompter->texts().at(0).startsWith(QStringLiteral("Die Konfiguration konnte nicht gespeichert werden.\n"))
            && m_prompter->texts().at(0).contains(QStringLiteral("truncation")),
        qPrintable(m_prompter->texts().at(0)));
    // No LastSave was ever stored, since init cleared the table, so the label stays empty after
    // the failed save.
    QCOMPARE(w<QLabel>("Label_LastChange")->text(), QString());
}

void TestConfiguratorWindow::confirmations()
{
    put(QStringLiteral("Default1"), QStringLiteral("GebSLen"), QStringLiteral("33"));
    makeWindow();
    w<QLineEdit>("Edit_GebSLen")->setText(QStringLiteral("44"));
    // Cancel on the load confirmation keeps the edited 44 in place.
    m_prompter->answer(TPrompter::AnswerCancel);
    QTest::mouseClick(w<QPushButton>("Button_GrundKonfigDBLoad"), Qt::LeftButton);
    QCOMPARE(m_prompter->texts(),
        QStringList({ QStringLiteral("Alle geänderten Daten werden überschrieben!\n"
                                     "Wollen Sie die Konfiguration wirklich laden?") }));
    QCOMPARE(w<QLineEdit>("Edit_GebSLen")->text(), QStringLiteral("44"));
    // Cancel on the save confirmation writes nothing, so the stored 33 stays.
    m_prompter->answer(TPrompter::AnswerCancel);
    m_win->Button_GrundKonfigDBSaveClick();
    QCOMPARE(m_settings->ReadString(QStringLiteral("Default1"), QStringLiteral("GebSLen"), {}), QStringLiteral("33"));
    m_prompter->answer(TPrompter::AnswerOk);
    m_win->Button_GrundKonfigDBLoadClick();
    QCOMPARE(w<QLineEdit>("Edit_GebSLen")->text(), QStringLiteral("33"));
}

void TestConfiguratorWindow::moduleChoice()
{
    put(QStringLiteral("Default3"), QStringLiteral("GebSLen"), QStringLiteral("77"));
    put(QStringLiteral("Default1"), QStringLiteral("GebSLen"), QStringLiteral("11"));
    put(QStringLiteral("Default9"), QStringLiteral("GebSLen"), QStringLiteral("99"));
    // Module 9 loads its own rows (GebSLen 99) even though the combo lists only 1 to 4.
    makeWindow(QStringLiteral("9")); // above N = 4: module 9 all the same, with no choice shown
    auto *combo = w<QComboBox>("ComboBox_Modulnummer");
    QCOMPARE(combo->count(), 4);
    // 9 is not a list entry, so the combo shows no selection.
    QCOMPARE(combo->currentIndex(), -1);
    QCOMPARE(m_win->ModuleNumber(), QStringLiteral("9"));
    QCOMPARE(w<QLineEdit>("Edit_GebSLen")->text(), QStringLiteral("99"));
    m_prompter->answer(TPrompter::AnswerOk);
    m_win->Button_GrundKonfigDBSaveClick();
    QVERIFY(rows(QStringLiteral("Default9")).contains(QStringLiteral("Default9|GebSLen|99")));
    // The save goes only to module 9's sections, and module 1's 11 is left alone.
    QVERIFY(!rows(QStringLiteral("Default1")).contains(QStringLiteral("Default1|GebSLen|99")));
    delete m_win;
    m_win = nullptr;
    makeWindow(QStringLiteral("1"));
    combo = w<QComboBox>("ComboBox_Modulnummer");
    QCOMPARE(combo->currentText(), QStringLiteral("1"));
    QCOMPARE(w<QLineEdit>("Edit_GebSLen")->text(), QStringLiteral("11"));
    // Index 2 is module "3". Loading it replaces the shown length 11 with module 3's 77.
    combo->setCurrentIndex(2);
    emit combo->activated(2);
    QCOMPARE(m_win->ModuleNumber(), QStringLiteral("3"));
    QCOMPARE(w<QLineEdit>("Edit_GebSLen")->text(), QStringLiteral("77"));
    delete m_win;
    m_win = nullptr;
    // A module text that is not a number falls back to module 1.
    makeWindow(QStringLiteral("x"));
    QCOMPARE(m_win->ModuleNumber(), QStringLiteral("1"));
}

void TestConfiguratorWindow::typedModuleNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("module"); // the module loaded afterwards
    QTest::addColumn<QString>("length"); // its GebSLen shown
    QTest::addColumn<QString>("message");
    QTest::newRow("above the list") << "9"
                                    << "9"
                                    << "99"
                                    << "";
    // Surrounding blanks are trimmed and the leading zero is dropped, so " 09 " loads module 9.
    QTest::newRow("blanks and zeros, as /I= takes them") << " 09 "
                                                         << "9"
                                                         << "99"
                                                         << "";
    QTest::newRow("one of the list") << "3"
                                     << "3"
                                     << "77"
                                     << "";
    // A refused text leaves module 1 loaded, with its 11, and shows the reason quoting the typed
    // text.
    QTest::newRow("no number")
        << "neun"
        << "1"
        << "11"
        << "Keine gültige Importernummer angegeben (/I=<Nummer>): \"neun\" ist keine Zahl von 1 bis 9999.";
    // Zero is outside 1 to 9999 and is refused with the same message as any other invalid text.
    QTest::newRow("zero") << "0"
                          << "1"
                          << "11"
                          << "Keine gültige Importernummer angegeben (/I=<Nummer>): \"0\" ist keine Zahl von 1 bis "
                             "9999.";
}

// The choice is typed into and confirmed with Enter, as a user does; the module is loaded then,
// and a text that names no module is refused with the reason the /I= switch gives.
void TestConfiguratorWindow::typedModuleNumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, module);
    QFETCH(QString, length);
    QFETCH(QString, message);
    put(QStringLiteral("Default1"), QStringLiteral("GebSLen"), QStringLiteral("11"));
    put(QStringLiteral("Default3"), QStringLiteral("GebSLen"), QStringLiteral("77"));
    put(QStringLiteral("Default9"), QStringLiteral("GebSLen"), QStringLiteral("99"));
    makeWindow(QStringLiteral("1"));
    auto *combo = w<QComboBox>("ComboBox_Modulnummer");
    QVERIFY(combo->isEditable());
    // Selecting everything first makes the typed text replace the "1" rather than join it.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), typed);
    // Return commits the typed text. Only then is the module checked and loaded.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(m_win->ModuleNumber(), module);
    QCOMPARE(w<QLineEdit>("Edit_GebSLen")->text(), length);
    QCOMPARE(combo->currentText(), module);
    QCOMPARE(combo->count(), 4); // nothing typed joins the list
    QCOMPARE(m_prompter->texts(), message.isEmpty() ? QStringList() : QStringList { message });
}

void TestConfiguratorWindow::directionSwitchKeepsValues()
{
    makeWindow();
    // These values belong to the first direction's layout.
    w<QCheckBox>("CheckBox_GebStartDatum")->setChecked(true);
    w<QLineEdit>("Edit_GebStartDatumPos")->setText(QStringLiteral("1,8"));
    w<QLineEdit>("Edit_GebBSubPos")->setText(QStringLiteral("20,15"));
    // The second direction shows its own layout, which is still empty, instead of carrying over
    // the first one's values.
    chooseDirection(1);
    QVERIFY(!w<QCheckBox>("CheckBox_GebStartDatum")->isChecked());
    QCOMPARE(w<QLineEdit>("Edit_GebBSubPos")->text(), QString());
    w<QLineEdit>("Edit_GebBSubPos")->setText(QStringLiteral("30,12"));
    // Switching back restores the first direction's values, so each direction keeps its own layout
    // while the window is open.
    chooseDirection(0);
    QVERIFY(w<QCheckBox>("CheckBox_GebStartDatum")->isChecked());
    QCOMPARE(w<QLineEdit>("Edit_GebStartDatumPos")->text(), QStringLiteral("1,8"));
    QCOMPARE(w<QLineEdit>("Edit_GebBSubPos")->text(), QStringLiteral("20,15"));
    chooseDirection(1);
    QCOMPARE(w<QLineEdit>("Edit_GebBSubPos")->text(), QStringLiteral("30,12"));
    // Layout(2) is the layout of combo index 1, whose B-sub position "30,12" gives Pos 30.
    QCOMPARE(m_win->Layout(2).BSub.Pos, 30);
}

void TestConfiguratorWindow::interfaceRules_data()
{
    // Row names give the interface indices: 0 serial, 1 ASCII file import, 2 modem, 3 LAN.
    QTest::addColumn<int>("iface");
    QTest::addColumn<bool>("serial");
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<bool>("lan");
    QTest::addColumn<bool>("modem");
    QTest::addColumn<bool>("ack");
    QTest::addColumn<QString>("title");
    QTest::newRow("serial") << 0 << true << false << false << false << true << "COM-Port";
    QTest::newRow("ascii") << 1 << false << true << false << false << true << "";
    QTest::newRow("modem") << 2 << true << false << false << true << false << "Modem";
    QTest::newRow("lan") << 3 << false << false << true << false << true << "";
}

void TestConfiguratorWindow::interfaceRules()
{
    QFETCH(int, iface);
    QFETCH(QString, title);
    makeWindow();
    choose("RadioGroup_GrundSchnittstelle", iface);
    QTEST(!w<QGroupBox>("GroupBox_Seriell")->isHidden(), "serial");
    QTEST(!w<QGroupBox>("GroupBox_ASCII")->isHidden(), "ascii");
    QTEST(!w<QGroupBox>("GroupBox_LAN")->isHidden(), "lan");
    // The modem group, the call timer, the ACK box and the title are checked only where the serial
    // group is shown, for interfaces 0 and 2.
    if (iface == 0 || iface == 2) {
        QTEST(!w<QGroupBox>("GroupBox_Modem")->isHidden(), "modem");
        QTEST(!w<QLineEdit>("LabeledEdit_ModemCallTimer")->isHidden(), "modem");
        QTEST(!w<QCheckBox>("CheckBox_gebACK")->isHidden(), "ack");
        QCOMPARE(w<QGroupBox>("GroupBox_Seriell")->title(), title);
    }
    // With import files there is no framing: record length and prefix are hidden.
    choose("RadioGroup_GebAufbau", 0);
    QCOMPARE(!w<QLineEdit>("Edit_GebSLen")->isHidden(), iface != 1);
    QCOMPARE(!w<QLineEdit>("Edit_GebPrefix")->isHidden(), iface != 1);
    QCOMPARE(!w<QCheckBox>("CheckBox_GebSatzPrefix")->isHidden(), iface != 1);
    QVERIFY(w<QLineEdit>("Edit_GebTrenner")->isHidden());

    // The exchange type relabels the LAN edits.
    choose("RadioGroup_GrundSchnittstelle", 3);
    auto *type = w<QComboBox>("ComboBox_TKAnlage");
    // Exchange type 1 relabels the LAN edits as TSAP fields and shows the password edit. The
    // choice is also reflected at once in BaseSettings().LANTyp.
    type->setCurrentIndex(1);
    QCOMPARE(w<QLabel>("LabeledEdit_LANIPLabel")->text(), QStringLiteral("IP-Adresse der Gebühren"));
    QCOMPARE(w<QLabel>("LabeledEdit_LANZugangLabel")->text(), QStringLiteral("Src. TSAP"));
    QCOMPARE(w<QLabel>("LabeledEdit_LANPasswortLabel")->text(), QStringLiteral("Dest. TSAP"));
    QVERIFY(!w<QLineEdit>("LabeledEdit_LANPasswort")->isHidden());
    QCOMPARE(m_win->BaseSettings().LANTyp, 1);
    // Type 0 restores the host labels and hides the access and password edits.
    type->setCurrentIndex(0);
    QCOMPARE(w<QLabel>("LabeledEdit_LANIPLabel")->text(), QStringLiteral("Host"));
    QCOMPARE(w<QLabel>("LabeledEdit_LANZugangLabel")->text(), QStringLiteral("Zugang"));
    QCOMPARE(w<QLabel>("LabeledEdit_LANPasswortLabel")->text(), QStringLiteral("Passwort"));
    QVERIFY(w<QLineEdit>("LabeledEdit_LANZugang")->isHidden());
    QVERIFY(w<QLineEdit>("LabeledEdit_LANPasswort")->isHidden());
    QCOMPARE(m_win->BaseSettings().LANTyp, 0);
}

void TestConfiguratorWindow::ackAfterModem()
{
    makeWindow();
    choose("RadioGroup_GrundSchnittstelle", 0);
    auto *ack = w<QCheckBox>("CheckBox_gebACK");
    ack->setChecked(true);
    QVERIFY(!w<QLineEdit>("LabeledEdit_ACKtimer")->isHidden());
    // Choosing modem unchecks ACK and hides its timer.
    choose("RadioGroup_GrundSchnittstelle", 2);
    QVERIFY(!ack->isChecked());
    QVERIFY(w<QLineEdit>("LabeledEdit_ACKtimer")->isHidden());
    // Back on serial, the ACK box is shown again but stays unchecked, so the modem choice has
    // cleared the setting itself.
    choose("RadioGroup_GrundSchnittstelle", 0);
    QVERIFY(!ack->isChecked());
    QVERIFY(!ack->isHidden());
}

void TestConfiguratorWindow::recordStructureAndPinRules()
{
    makeWindow();
    choose("RadioGroup_GrundSchnittstelle", 0);
    // Structure index 1 is separator mode: the separator edit appears, and the length edit, its
    // label and the length checkbox are hidden.
    choose("RadioGroup_GebAufbau", 1);
    QVERIFY(!w<QLineEdit>("Edit_GebTrenner")->isHidden());
    QVERIFY(!w<QLabel>("Label_GebTrenner")->isHidden());
    QVERIFY(w<QLineEdit>("Edit_GebSLen")->isHidden());
    QVERIFY(w<QLabel>("Label_GebSLen")->isHidden());
    QVERIFY(w<QCheckBox>("CheckBox_GebSatzLength")->isHidden());
    QCOMPARE(w<QLabel>("Label_GebPosition")->text(), QStringLiteral("Position"));

    auto *pin = w<QCheckBox>("CheckBox_PINAnlassung");
    pin->setChecked(true);
    // PIN position 1 is a field of its own. In separator mode it has no length edit.
    choose("RadioGroup_PINPosition", 1);
    QCOMPARE(w<QLabel>("Label_GebPIN")->text(), QStringLiteral("PIN - Extra Position"));
    QCOMPARE(w<QLabel>("Label_GebPINPosition")->text(), QStringLiteral("Position"));
    // Separator mode with its own PIN field: no length.
    QVERIFY(w<QLineEdit>("Edit_GebPINLaenge")->isHidden());
    // Position 0 means the PIN is inside the dialled number. It relabels both labels and shows the
    // length edit.
    choose("RadioGroup_PINPosition", 0);
    QCOMPARE(w<QLabel>("Label_GebPIN")->text(), QStringLiteral("PIN in Rufnummer"));
    QCOMPARE(w<QLabel>("Label_GebPINPosition")->text(), QStringLiteral("PIN - Anlassung"));
    QVERIFY(!w<QLineEdit>("Edit_GebPINLaenge")->isHidden());
    // Back in fixed mode, position 1 shows the length edit again, so the length is hidden only for
    // separator mode with position 1.
    choose("RadioGroup_GebAufbau", 0);
    QCOMPARE(w<QLabel>("Label_GebPosition")->text(), QStringLiteral("Position, Länge"));
    choose("RadioGroup_PINPosition", 1);
    QVERIFY(!w<QLineEdit>("Edit_GebPINLaenge")->isHidden());
    // Unchecking PIN hides both PIN edits, the position group and the PIN label, whichever
    // position is chosen.
    pin->setChecked(false);
    for (const char *n : { "Edit_GebPINPosition", "Edit_GebPINLaenge" })
        QVERIFY(w<QLineEdit>(n)->isHidden());
    QVERIFY(w<TRadioGroup>("RadioGroup_PINPosition")->isHidden());
    QVERIFY(w<QLabel>("Label_GebPIN")->isHidden());

    // Index 0 hides both the exchange-line edit and the add-zero box. Index 2 shows add-zero
    // again.
    choose("RadioGroup_GebAmtRichtung", 0);
    QVERIFY(w<QLineEdit>("LabeledEdit_GebAmtAnl")->isHidden());
    QVERIFY(w<QCheckBox>("CheckBox_GebAmtAddNull")->isHidden());
    choose("RadioGroup_GebAmtRichtung", 2);
    QVERIFY(!w<QCheckBox>("CheckBox_GebAmtAddNull")->isHidden());

    // Opening "Verbindungsdaten" shows its first inner page.
    auto *inner = w<QTabWidget>("PageControl_GebGebPINAmt");
    // The inner page is set to 1 first, so the reset to page 0 on opening the outer tab is
    // visible.
    inner->setCurrentIndex(1);
    w<QTabWidget>("PageControl_quorPBX")->setCurrentIndex(1);
    QCOMPARE(inner->currentIndex(), 0);
}

void TestConfiguratorWindow::multiPbxRows()
{
    // Two tariffs exist, in slots 2 and 5. The tariff combos list them after an entry at index 0.
    put(QStringLiteral("Tarif2"), QStringLiteral("Name"), QStringLiteral("Klinik"));
    put(QStringLiteral("Tarif5"), QStringLiteral("Name"), QStringLiteral("Privat"));
    makeWindow();
    auto *inner = w<QTabWidget>("PageControl_GebGebPINAmt");
    const int page = inner->indexOf(w<QWidget>("TabSheet_GebMultiPBX"));
    auto *tariff1 = w<QComboBox>("ComboBox_MPBX1");
    // Three entries: index 0 is saved as slot -1, and the tariffs follow.
    QCOMPARE(tariff1->count(), 3);
    QCOMPARE(tariff1->currentIndex(), 0);
    // The MultiPBX page is hidden until MultiPBX is on and sort index 1 is chosen.
    QVERIFY(!inner->isTabVisible(page));
    QVERIFY(w<TRadioGroup>("RadioGroup_MultiPBXSort")->isHidden());

    // The checkbox sets the global MultiPbxOn directly, not only on a save.
    w<QCheckBox>("CheckBox_MultiPBX")->setChecked(true);
    QVERIFY(MultiPbxOn);
    // init set NstToIp, so the sort group opens at index 0.
    QCOMPARE(w<TRadioGroup>("RadioGroup_MultiPBXSort")->ItemIndex(), 0); // NstToIp was on
    QVERIFY(!inner->isTabVisible(page));
    // Sort index 1 clears NstToIp and shows the page.
    choose("RadioGroup_MultiPBXSort", 1);
    QVERIFY(!NstToIp);
    QVERIFY(inner->isTabVisible(page));
    w<QLineEdit>("Edit_MPBXPosition1")->setText(QStringLiteral("1,A"));
    // Index 2 is "Privat", saved as its slot 5 in MPBXTarif1.
    tariff1->setCurrentIndex(2);
    w<QLineEdit>("Edit_MPBXPosition2")->setText(QStringLiteral("1,B"));

    m_prompter->answer(TPrompter::AnswerOk);
    m_win->Button_GrundKonfigDBSaveClick();
    QStringList expected;
    // All seven rows are written. A combo left at index 0 saves -1, and an empty position saves an
    // empty string.
    for (int k = 1; k <= 7; ++k) {
        expected << QStringLiteral("MultiPBX1|MPBXTarif%1|%2")
                        .arg(k)
                        .arg(k == 1 ? QStringLiteral("5") : QStringLiteral("-1"));
        expected << QStringLiteral("MultiPBX1|MPBXZeichen%1|%2")
                        .arg(k)
                        .arg(k == 1      ? QStringLiteral("1,A")
                                : k == 2 ? QStringLiteral("1,B")
                                         : QString());
    }
    expected.sort();
    QCOMPARE(rows(QStringLiteral("MultiPBX%")), expected);
    // The pattern has no wildcard, so only the two rows of section "Default" come back, not those
    // of Default1.
    QCOMPARE(rows(QStringLiteral("Default")),
        QStringList({ QStringLiteral("Default|MultiPBX|1"), QStringLiteral("Default|NSTToIP|0") }));

    // A new window reads the slot back onto the entry of that tariff.
    delete m_win;
    m_win = nullptr;
    // The flags are reset so that the new window has to read them back from the saved rows.
    MultiPbxOn = false;
    NstToIp = true;
    makeWindow();
    QVERIFY(w<QCheckBox>("CheckBox_MultiPBX")->isChecked());
    QCOMPARE(w<TRadioGroup>("RadioGroup_MultiPBXSort")->ItemIndex(), 1);
    QCOMPARE(w<QComboBox>("ComboBox_MPBX1")->currentText(), QStringLiteral("Privat"));
    QCOMPARE(w<QLineEdit>("Edit_MPBXPosition2")->text(), QStringLiteral("1,B"));

    // Switched off, the page goes and no rows are written.
    w<QCheckBox>("CheckBox_MultiPBX")->setChecked(false);
    QVERIFY(!w<QTabWidget>("PageControl_GebGebPINAmt")->isTabVisible(page));
    // The table is emptied so that a save with MultiPBX off can be seen to write no MultiPBX rows
    // at all.
    clearSettings();
    m_prompter->answer(TPrompter::AnswerOk);
    m_win->Button_GrundKonfigDBSaveClick();
    QCOMPARE(rows(QStringLiteral("MultiPBX%")), QStringList());
    QCOMPARE(m_settings->ReadString(QStringLiteral("Default"), QStringLiteral("MultiPBX"), {}), QStringLiteral("0"));
}

void TestConfiguratorWindow::cfgSaveWithBackupAndLoad()
{
    makeWindow();
    QTemporaryDir dir;
    // The path has no extension. The save appends ".cfg" and writes the full name back into the
    // path edit.
    const QString base = dir.filePath(QStringLiteral("anlage"));
    w<QLineEdit>("LabeledEdit_GrundKonfigPath")->setText(base);
    choose("RadioGroup_GrundSchnittstelle", 3);
    w<QComboBox>("ComboBox_TKAnlage")->setCurrentIndex(0);
    w<QLineEdit>("LabeledEdit_LANIP")->setText(QStringLiteral("192.0.2.7"));
    w<QLineEdit>("LabeledEdit_LANPort")->setText(QStringLiteral("2001"));
    w<QCheckBox>("CheckBox_GebVerbOut")->setChecked(true);
    w<QCheckBox>("CheckBox_GebVerbInc")->setChecked(true);
    w<QLineEdit>("Edit_GebVerbInc")->setText(QStringLiteral("1,K"));
    w<QLineEdit>("Edit_GebASubPos")->setText(QStringLiteral("5,3"));
    // "Speichern" with a path asks nothing and shows no dialog.
    QTest::mouseClick(w<QPushButton>("Button_Save"), Qt::LeftButton);
    const QString file = base + QStringLiteral(".cfg");
    QVERIFY(QFile::exists(file));
    QCOMPARE(w<QLineEdit>("LabeledEdit_GrundKonfigPath")->text(), file);
    // No file existed before, so there was nothing to back up.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("anlage.BAK"))));
    // The file uses sections without a module suffix ("Default", "LAN", "Gebuehr1"). The incoming
    // marker is stored in it as DirStringAll2.
    TMyIniFile saved(file);
    QCOMPARE(saved.ReadString(QStringLiteral("LAN"), QStringLiteral("LANPort"), {}), QStringLiteral("2001"));
    QCOMPARE(saved.ReadString(QStringLiteral("Gebuehr1"), QStringLiteral("GebASubPos"), {}), QStringLiteral("5,3"));
    QCOMPARE(saved.ReadString(QStringLiteral("Default"), QStringLiteral("DirStringAll2"), {}), QStringLiteral("1,K"));
    QStringList sections;
    saved.ReadSections(sections);
    QVERIFY(!sections.contains(QStringLiteral("Gebuehr3"))); // unused directions leave no layout
    // Saving to a file leaves the settings table untouched.
    QVERIFY(rows().isEmpty()); // nothing went to the settings table

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray first = f.readAll();
    f.close();
    w<QLineEdit>("LabeledEdit_LANPort")->setText(QStringLiteral("2002"));
    QTest::mouseClick(w<QPushButton>("Button_Save"), Qt::LeftButton);
    // The backup takes the .cfg name with ".BAK" in place of ".cfg" and holds the content from
    // before this save.
    QFile bak(dir.filePath(QStringLiteral("anlage.BAK")));
    QVERIFY(bak.open(QIODevice::ReadOnly));
    QCOMPARE(bak.readAll(), first);
    QCOMPARE(TMyIniFile(file).ReadString(QStringLiteral("LAN"), QStringLiteral("LANPort"), {}), QStringLiteral("2002"));

    // The backup loaded to restore it and saved: it is replaced, and its old content kept.
    w<QLineEdit>("LabeledEdit_GrundKonfigPath")->setText(bak.fileName());
    // Loading the backup brings back port 2001, which is changed to 2003 before saving to the
    // backup name itself.
    QTest::mouseClick(w<QPushButton>("Button_Load"), Qt::LeftButton);
    QCOMPARE(w<QLineEdit>("LabeledEdit_LANPort")->text(), QStringLiteral("2001"));
    w<QLineEdit>("LabeledEdit_LANPort")->setText(QStringLiteral("2003"));
    QTest::mouseClick(w<QPushButton>("Button_Save"), Qt::LeftButton);
    QVERIFY2(m_prompter->texts().isEmpty(), qPrintable(m_prompter->texts().join(QLatin1Char('\n'))));
    QCOMPARE(TMyIniFile(bak.fileName()).ReadString(QStringLiteral("LAN"), QStringLiteral("LANPort"), {}),
        QStringLiteral("2003"));
    // A file that already ends in ".BAK" gets ".BAK" appended for its own backup, giving
    // anlage.BAK.BAK with the first content.
    QFile bakOfBak(bak.fileName() + QStringLiteral(".BAK"));
    QVERIFY(bakOfBak.open(QIODevice::ReadOnly));
    QCOMPARE(bakOfBak.readAll(), first);
    w<QLineEdit>("LabeledEdit_GrundKonfigPath")->setText(file);

    // Loading an existing file needs no dialog and replaces the controls.
    w<QLineEdit>("LabeledEdit_LANPort")->setText(QStringLiteral("9"));
    w<QLineEdit>("Edit_GebASubPos")->setText(QString());
    // The interface is changed to serial so that the load can be seen to set it back to LAN (index
    // 3).
    choose("RadioGroup_GrundSchnittstelle", 0);
    QTest::mouseClick(w<QPushButton>("Button_Load"), Qt::LeftButton);
    QCOMPARE(w<TRadioGroup>("RadioGroup_GrundSchnittstelle")->ItemIndex(), 3);
    QCOMPARE(w<QLineEdit>("LabeledEdit_LANPort")->text(), QStringLiteral("2002"));
    QCOMPARE(w<QLineEdit>("LabeledEdit_LANIP")->text(), QStringLiteral("192.0.2.7"));
    QCOMPARE(w<QLineEdit>("Edit_GebASubPos")->text(), QStringLiteral("5,3"));
    QCOMPARE(w<QLineEdit>("Edit_GebVerbInc")->text(), QStringLiteral("1,K"));
    QVERIFY(m_prompter->shown().isEmpty());

    // "Speichern unter..." asks, adds the extension and makes no backup.
    m_prompter->answerFile(dir.filePath(QStringLiteral("kopie")));
    m_win->Button_Save1Click();
    QCOMPARE(m_prompter->shown().last().kind, ScriptedPrompter::SaveDialog);
    QCOMPARE(m_prompter->shown().last().text, QStringLiteral("Konfiguration speichern"));
    // "Speichern unter" opens in the program's cfg folder, whatever the path edit holds.
    QCOMPARE(m_prompter->shown().last().dir, m_home.path() + QStringLiteral("/cfg"));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("kopie.cfg"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("kopie.BAK"))));
    QCOMPARE(w<QLineEdit>("LabeledEdit_GrundKonfigPath")->text(), dir.filePath(QStringLiteral("kopie.cfg")));
}

void TestConfiguratorWindow::cfgLoadDialogs()
{
    makeWindow();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.cfg"));
    {
        // The block ends the TMyIniFile before the window reads the file.
        TMyIniFile ini(file);
        ini.WriteString(QStringLiteral("Default"), QStringLiteral("Schnittstelle"), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("ASCII"), QStringLiteral("FileMask"), QStringLiteral("*.geb"));
    }
    auto *path = w<QLineEdit>("LabeledEdit_GrundKonfigPath");
    // Empty path: the dialog opens in the default folder.
    m_prompter->answerFile(file);
    // The path edit is still empty, so the dialog is used and the chosen file is loaded, which
    // fills the file mask.
    m_win->Button_LoadClick();
    QCOMPARE(m_prompter->shown().size(), 1);
    QCOMPARE(m_prompter->shown().at(0).text, QStringLiteral("Konfiguration laden"));
    QCOMPARE(m_prompter->shown().at(0).dir, m_home.path() + QStringLiteral("/cfg"));
    QCOMPARE(path->text(), file);
    QCOMPARE(w<QLineEdit>("LabeledEdit_Ascii_Dateimaske")->text(), QStringLiteral("*.geb"));

    // A missing file in an existing folder: the dialog opens there; Cancel loads nothing.
    w<QLineEdit>("LabeledEdit_Ascii_Dateimaske")->setText(QStringLiteral("kept"));
    // The file is missing but its folder exists. No file answer is queued, and the mask keeps
    // "kept".
    path->setText(dir.filePath(QStringLiteral("fehlt.cfg")));
    m_win->Button_LoadClick();
    QCOMPARE(m_prompter->shown().last().dir, dir.path());
    QCOMPARE(w<QLineEdit>("LabeledEdit_Ascii_Dateimaske")->text(), QStringLiteral("kept"));

    // A missing folder: no dialog, nothing loaded.
    path->setText(dir.filePath(QStringLiteral("nichts/fehlt.cfg")));
    const int shown = int(m_prompter->shown().size());
    // The folder does not exist either, so the count of dialogs shown stays the same.
    m_win->Button_LoadClick();
    QCOMPARE(int(m_prompter->shown().size()), shown);

    // "..." always asks in the default folder and loads the choice.
    m_prompter->answerFile(file);
    // "..." always shows the selection dialog and loads the chosen file, bringing back "*.geb".
    m_win->Button_ConfigSearchClick();
    QCOMPARE(m_prompter->shown().last().text, QStringLiteral("Konfiguration auswählen"));
    QCOMPARE(w<QLineEdit>("LabeledEdit_Ascii_Dateimaske")->text(), QStringLiteral("*.geb"));
}

void TestConfiguratorWindow::cfgBackupImpossible()
{
    makeWindow();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("b.cfg"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A file with GebSLen=5 that the failing saves below must leave unchanged.
        f.write("[Default]\r\nGebSLen=5\r\n");
    }
    // A folder in the way of the backup name: the backup cannot be made.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("b.BAK/inner")));
    w<QLineEdit>("LabeledEdit_GrundKonfigPath")->setText(file);
    w<QLineEdit>("Edit_GebSLen")->setText(QStringLiteral("99"));
    // The save is stopped when the backup fails: an error message, and the 99 is not written.
    m_win->Button_SaveClick();
    QCOMPARE(m_prompter->texts().size(), 1);
    QVERIFY(m_prompter->texts().at(0).startsWith(QStringLiteral("Sicherungsdatei konnte nicht angelegt werden.\n")));
    QCOMPARE(m_prompter->shown().at(0).icon, TPrompter::Error);
    QCOMPARE(
        TMyIniFile(file).ReadString(QStringLiteral("Default"), QStringLiteral("GebSLen"), {}), QStringLiteral("5"));

    // Settings that cannot be saved leave an existing file where it is, with "Speichern" and
    // with "Speichern unter...".
    const QString other = dir.filePath(QStringLiteral("c.cfg"));
    // c.cfg has no backup, so a c.BAK appearing would show that writing began.
    QVERIFY(QFile::copy(file, other));
    choose("RadioGroup_GrundSchnittstelle", 3);
    w<QLineEdit>("LabeledEdit_LANPort")->setText(QStringLiteral("70000"));
    w<QLineEdit>("LabeledEdit_GrundKonfigPath")->setText(other);
    // The earlier message is removed, so that last() below refers only to this save.
    m_prompter->clear();
    m_win->Button_SaveClick();
    QVERIFY(m_prompter->texts().last().contains(QStringLiteral("65535")));
    // The port check comes before the backup, so neither a backup nor the file change.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("c.BAK"))));
    QCOMPARE(
        TMyIniFile(other).ReadString(QStringLiteral("Default"), QStringLiteral("GebSLen"), {}), QStringLiteral("5"));
    // "Speichern unter" onto the same file applies the same check and leaves it unchanged.
    m_prompter->answerFile(other);
    m_win->Button_Save1Click();
    QVERIFY(m_prompter->texts().last().contains(QStringLiteral("65535")));
    QCOMPARE(
        TMyIniFile(other).ReadString(QStringLiteral("Default"), QStringLiteral("GebSLen"), {}), QStringLiteral("5"));
}

void TestConfiguratorWindow::sampleRecord()
{
    makeWindow();
    // Page 1 holds the sample record and its result label.
    w<QTabWidget>("PageControl_quorPBX")->setCurrentIndex(1);
    choose("RadioGroup_GebAufbau", 0);
    auto *sample = w<QLineEdit>("LabeledEdit_Datensatz");
    auto *result = w<QLabel>("Label_DatensatzAnzeige");
    w<QLineEdit>("Edit_GebPrefix")->setText(QStringLiteral("AB"));
    w<QLineEdit>("Edit_GebSLen")->setText(QStringLiteral("10"));
    // Double-clicking the length with an empty sample builds the prefix plus digits up to length
    // 10: "AB" + "1234567890".
    QTest::mouseDClick(w<QLineEdit>("Edit_GebSLen"), Qt::LeftButton);
    QCOMPARE(sample->text(), QStringLiteral("AB1234567890"));
    // A present sample is not replaced.
    w<QLineEdit>("Edit_GebSLen")->setText(QStringLiteral("4"));
    // The sample is not empty any more, so a shorter length leaves it as it is.
    QTest::mouseDClick(w<QLineEdit>("Edit_GebSLen"), Qt::LeftButton);
    QCOMPARE(sample->text(), QStringLiteral("AB1234567890"));

    auto *asub = w<QLineEdit>("Edit_GebASubPos");
    asub->setText(QStringLiteral("3,4"));
    // "3,4" counts from the first character after the prefix: position 3 of "1234567890" is '3',
    // and four characters give "3456".
    QTest::mouseDClick(asub, Qt::LeftButton);
    QCOMPARE(sample->selectedText(), QStringLiteral("3456"));
    QCOMPARE(result->text(), QStringLiteral("Select: 3,4 = (3456)"));
    // Position 9 with length 4 would run past the ten characters, so nothing is selected and the
    // result is blank.
    asub->setText(QStringLiteral("9,4"));
    QTest::mouseDClick(asub, Qt::LeftButton);
    QCOMPARE(result->text(), QString());

    // A selection at index 4 of "AB1234567890", four long, maps back past the two-character prefix
    // to position 3, length 4.
    sample->setSelection(4, 4);
    m_win->LabeledEdit_DatensatzMouseUp();
    QCOMPARE(result->text(), QStringLiteral("Select: 3,4 = (3456)"));

    auto *mark = w<QLineEdit>("Edit_GebVerbOut");
    // A marker "1,12" selects from position 1 for the length of its text "12", giving "Select: 1,2
    // = (12)".
    mark->setText(QStringLiteral("1,12"));
    QTest::mouseDClick(mark, Qt::LeftButton);
    QCOMPARE(result->text(), QStringLiteral("Select: 1,2 = (12)"));

    choose("RadioGroup_GebAufbau", 1);
    sample->clear();
    w<QLineEdit>("Edit_GebTrenner")->setText(QStringLiteral(";"));
    QTest::mouseDClick(w<QLineEdit>("Edit_GebTrenner"), Qt::LeftButton);
    // In separator mode the sample is fifteen numbered fields, each ending in the separator.
    QCOMPARE(sample->text(), QStringLiteral("1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;"));
    w<QLineEdit>("Edit_Zusatz4")->setText(QStringLiteral("11"));
    // In separator mode a position is a field number: field 11 holds "11".
    QTest::mouseDClick(w<QLineEdit>("Edit_Zusatz4"), Qt::LeftButton);
    QCOMPARE(result->text(), QStringLiteral("Select: 11 = (11)"));
    QCOMPARE(sample->selectedText(), QStringLiteral("11"));
    mark->setText(QStringLiteral("3"));
    QTest::mouseDClick(mark, Qt::LeftButton);
    QCOMPARE(result->text(), QStringLiteral("Select: 3 = (3)"));
}

void TestConfiguratorWindow::dialupPage()
{
    put(QStringLiteral("Default1"), QStringLiteral("Schnittstelle"), QStringLiteral("2"));
    // The stored name differs only in case from the entry "Klinik", which is still chosen.
    put(QStringLiteral("Modem1"), QStringLiteral("ModemDFUE"), QStringLiteral("KLINIK"));
    put(QStringLiteral("Modem1"), QStringLiteral("ModemCallTimer"), QStringLiteral("15"));
    makeWindow();
    auto *list = w<QListWidget>("ListBox_DFUE");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 0); // "KLINIK" chooses "Klinik"
    QCOMPARE(w<QLineEdit>("Edit_ModemLogonName")->text(), QStringLiteral("kasse@klinik"));
    QCOMPARE(w<QLineEdit>("Edit_ModemPasswort")->text(), QStringLiteral("********"));
    QCOMPARE(w<QLineEdit>("LabeledEdit_ModemCallTimer")->text(), QStringLiteral("15"));
    QVERIFY(!w<QGroupBox>("GroupBox_Modem")->isHidden());

    // setCurrentRow does not call the slot, so the click handler is called by hand.
    list->setCurrentRow(1);
    m_win->ListBox_DFUEClick();
    QCOMPARE(w<QLineEdit>("Edit_ModemLogonName")->text(), QStringLiteral("anlage"));
    QCOMPARE(w<QLineEdit>("Edit_ModemPasswort")->text(), QString());
    // The chosen entry is also recorded in BaseSettings at once, and a save later writes it as
    // ModemDFUE.
    QCOMPARE(m_win->BaseSettings().ModemDFUE, QStringLiteral("Anlage"));

    QTest::mouseClick(w<QPushButton>("Button_Connect"), Qt::LeftButton);
    QCOMPARE(m_fake->dialled, QStringList({ QStringLiteral("Anlage") }));
    QCOMPARE(m_prompter->texts().last(), QStringLiteral("Verbunded: Anlage"));
    QCOMPARE(m_win->ConnectionHandle(), 100);
    QTest::mouseClick(w<QPushButton>("Button_Connect"), Qt::LeftButton);
    // The later dial's handle replaces the first.
    QCOMPARE(m_win->ConnectionHandle(), 101); // the later dial's handle is kept

    // A failed dial says why and keeps the handle.
    m_fake->dialResults = { { false, 0, 633, QStringLiteral("Modem belegt") } };
    m_win->Button_ConnectClick();
    QVERIFY(m_prompter->texts().last().contains(QStringLiteral("633")));
    QVERIFY(m_prompter->texts().last().contains(QStringLiteral("Modem belegt")));
    QCOMPARE(m_prompter->shown().last().icon, TPrompter::Error);
    QCOMPARE(m_win->ConnectionHandle(), 101);

    // Disconnect hangs up only while a connection is reported.
    m_win->Button_DisconnectClick();
    QVERIFY(m_fake->hungUp.isEmpty());
    // With a reported link carrying handle 101, the disconnect hangs up exactly that handle.
    m_fake->links = { { QStringLiteral("Anlage"), 101, QStringLiteral("connected") } };
    QTest::mouseClick(w<QPushButton>("Button_Disconnect"), Qt::LeftButton);
    QCOMPARE(m_fake->hungUp, QList<qint64>({ 101 }));

    m_prompter->answer(TPrompter::AnswerOk);
    m_win->Button_GrundKonfigDBSaveClick();
    QCOMPARE(
        m_settings->ReadString(QStringLiteral("Modem1"), QStringLiteral("ModemDFUE"), {}), QStringLiteral("Anlage"));
}

void TestConfiguratorWindow::dialupStoredNameMissing()
{
    put(QStringLiteral("Default1"), QStringLiteral("Schnittstelle"), QStringLiteral("2"));
    put(QStringLiteral("Modem1"), QStringLiteral("ModemDFUE"), QStringLiteral("Fehlt"));
    makeWindow();
    // No entry matches "Fehlt", so nothing is selected.
    QCOMPARE(w<QListWidget>("ListBox_DFUE")->currentRow(), -1);
    m_win->Button_ConnectClick(); // nothing selected: no dial
    QVERIFY(m_fake->dialled.isEmpty());
    m_prompter->answer(TPrompter::AnswerOk);
    m_win->Button_GrundKonfigDBSaveClick();
    // With no selection, the save keeps the stored name instead of writing an empty one.
    QCOMPARE(
        m_settings->ReadString(QStringLiteral("Modem1"), QStringLiteral("ModemDFUE"), {}), QStringLiteral("Fehlt"));
}

void TestConfiguratorWindow::asciiIntervalTakesDigitsOnly()
{
    makeWindow();
    choose("RadioGroup_GrundSchnittstelle", 1);
    auto *interval = w<QLineEdit>("LabeledEdit_ASCIITimerTime");
    interval->setText(QStringLiteral("12"));
    interval->setFocus();
    interval->setCursorPosition(1);
    // A letter is refused, and the text and cursor stay as they were.
    QTest::keyClicks(interval, QStringLiteral("a"));
    QCOMPARE(interval->text(), QStringLiteral("12"));
    QCOMPARE(interval->cursorPosition(), 1);
    // Only the first six of these eight digits are taken, because the field holds at most eight
    // characters.
    QTest::keyClicks(interval, QStringLiteral("34567890"));
    QCOMPARE(interval->text().size(), 8);
    // An interval of 0 is raised to 1 on saving, both in the edit and in the stored row.
    interval->setText(QStringLiteral("0"));
    QVERIFY(m_win->SaveModuleConfig(QStringLiteral("1")));
    QCOMPARE(interval->text(), QStringLiteral("1"));
    QCOMPARE(m_settings->ReadString(QStringLiteral("ASCII1"), QStringLiteral("TimerTime"), {}), QStringLiteral("1"));

    // Choosing a folder writes its path into the import folder edit.
    auto *folders = w<QListWidget>("DirectoryListBox_ASCIIFile");
    QVERIFY(folders->count() > 0);
    folders->setCurrentRow(0);
    // The change slot is called by hand after setCurrentRow. It copies the folder path kept in the
    // item's UserRole into the import folder edit.
    m_win->DirectoryListBox_ASCIIFileChange();
    QCOMPARE(w<QLineEdit>("LabeledEdit_AsciiImportDir")->text(), folders->item(0)->data(Qt::UserRole).toString());
}

// The folder list starts where the import looks: a click into it cannot pick a folder of the root.
void TestConfiguratorWindow::asciiFolderListOpensAtImportFolder()
{
    const QString import = m_home.filePath(QStringLiteral("anlage/import"));
    QVERIFY(QDir().mkpath(import + QStringLiteral("/alt")));
    put(QStringLiteral("Default1"), QStringLiteral("Schnittstelle"), QStringLiteral("1"));
    // The stored folder ends in '/', while the list reports it without one.
    put(QStringLiteral("ASCII1"), QStringLiteral("FileDir"), import + QLatin1Char('/'));
    makeWindow();
    auto *folders = w<QListWidget>("DirectoryListBox_ASCIIFile");
    auto *dirEdit = w<QLineEdit>("LabeledEdit_AsciiImportDir");
    QCOMPARE(folders->currentItem()->data(Qt::UserRole).toString(), import);
    QStringList names;
    for (int i = 0; i < folders->count(); ++i)
        names << folders->item(i)->text();
    // The list opens inside the import folder and shows its own entries, not those of the root.
    QCOMPARE(names, QStringList({ QStringLiteral("."), QStringLiteral(".."), QStringLiteral("alt") }));
    // A click on the selected entry keeps the folder.
    const QRect first = folders->visualItemRect(folders->item(0));
    // A real click at the first item goes through the viewport, as a user's click does.
    QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, first.center());
    QCOMPARE(QDir::cleanPath(dirEdit->text()), import);
    // The click kept the same folder, so nothing counts as changed.
    QVERIFY(!m_win->HasUnsavedChanges());

    // A folder that is gone opens the list at the nearest folder above it that exists.
    m_win->close();
    delete m_win;
    m_win = nullptr;
    // This folder does not exist. The list opens at import, the nearest existing folder above it,
    // while the edit keeps the stored text.
    put(QStringLiteral("ASCII1"), QStringLiteral("FileDir"), import + QStringLiteral("/weg/tiefer/"));
    makeWindow();
    folders = w<QListWidget>("DirectoryListBox_ASCIIFile");
    QCOMPARE(folders->currentItem()->data(Qt::UserRole).toString(), import);
    QCOMPARE(w<QLineEdit>("LabeledEdit_AsciiImportDir")->text(), import + QStringLiteral("/weg/tiefer/"));
}

void TestConfiguratorWindow::closeAsksForUnsavedChanges_data()
{
    // One of "", "length", "back", "direction" or "layout", each handled by a branch of
    // closeAsksForUnsavedChanges.
    QTest::addColumn<QString>("edit"); // what the user changes before closing
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("stored"); // Default1 GebSLen afterwards
    QTest::newRow("unchanged") << "" << int(TPrompter::AnswerCancel) << false << true << "33";
    // Looking at another direction changes nothing.
    QTest::newRow("direction looked at") << "direction" << int(TPrompter::AnswerCancel) << false << true << "33";
    // Yes saves 44 and closes, No closes without saving, and Cancel keeps the window open.
    QTest::newRow("changed, yes") << "length" << int(TPrompter::AnswerYes) << true << true << "44";
    QTest::newRow("changed, no") << "length" << int(TPrompter::AnswerNo) << true << true << "33";
    QTest::newRow("changed, cancel") << "length" << int(TPrompter::AnswerCancel) << true << false << "33";
    // A layout field of a direction not shown any more counts as well.
    QTest::newRow("other direction changed") << "layout" << int(TPrompter::AnswerCancel) << true << false << "33";
    // Typing 44 and then 33 again ends with the stored value, so nothing counts as changed and no
    // question is asked.
    QTest::newRow("changed back") << "back" << int(TPrompter::AnswerCancel) << false << true << "33";
}

void TestConfiguratorWindow::closeAsksForUnsavedChanges()
{
    QFETCH(QString, edit);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, closed);
    QFETCH(QString, stored);
    put(QStringLiteral("Default1"), QStringLiteral("GebSLen"), QStringLiteral("33"));
    // Both directions are in use, so switching direction shows a second, stored layout.
    put(QStringLiteral("Default1"), QStringLiteral("DirUse1"), QStringLiteral("1"));
    put(QStringLiteral("Default1"), QStringLiteral("DirUse2"), QStringLiteral("1"));
    makeWindow();
    auto *length = w<QLineEdit>("Edit_GebSLen");
    if (edit == QLatin1String("length")) {
        length->selectAll();
        // The text is replaced by typing, as a user would change it.
        QTest::keyClicks(length, QStringLiteral("44"));
    } else if (edit == QLatin1String("back")) {
        length->setText(QStringLiteral("44"));
        length->setText(QStringLiteral("33"));
    } else if (edit == QLatin1String("direction")) {
        chooseDirection(1);
        chooseDirection(0);
    } else if (edit == QLatin1String("layout")) {
        w<QLineEdit>("Edit_GebASubPos")->setText(QStringLiteral("12,4"));
        chooseDirection(1);
    }
    // Queued before close, because the question is asked while closing.
    m_prompter->answer(TPrompter::Answer(answer));
    // close() returns false when Cancel keeps the window open.
    QCOMPARE(m_win->close(), closed);
    QCOMPARE(m_win->isVisible(), !closed);
    QCOMPARE(m_prompter->texts().size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(m_prompter->texts().first(),
            QStringLiteral("Die Einstellungen wurden geändert und sind noch nicht gespeichert.\n"
                           "Sollen sie für den Importer gespeichert werden?"));
    QCOMPARE(m_settings->ReadString(QStringLiteral("Default1"), QStringLiteral("GebSLen"), {}), stored);
    // A window kept open still shows the user's edit.
    if (!closed)
        QCOMPARE(length->text(), edit == QLatin1String("length") ? QStringLiteral("44") : QStringLiteral("33"));
}

// The window opens where the user left it, and never beyond the screen.
void TestConfiguratorWindow::windowKeepsItsPlaceOnTheScreen()
{
    // This file is set before any window is shown, and it is cleared again at the end of the test.
    TDataModule_Hosp_Arvelo::SetStoredValuesFile(m_home.filePath(QStringLiteral("user.ini")));
    TConfiguratorServices svc;
    svc.Settings = m_settings.get();
    TForm_quorPBXAdmin first(std::move(svc));
    // A first show with no kept placement must still fit the available screen area.
    ShowConfiguratorWindow(first);
    const QRect screen = first.screen()->availableGeometry();
    QVERIFY2(screen.contains(first.frameGeometry()),
        qPrintable(QStringLiteral("%1x%2").arg(first.width()).arg(first.height())));
    // The size is at least 300 by 200 and a little above the minimum, so a resize to it is
    // accepted as it stands. For example, a 280 by 150 hint gives 310 by 210.
    const QSize size = first.minimumSizeHint().expandedTo(QSize(300, 200)) + QSize(10, 10);
    // The test needs a screen large enough to place that size 3 pixels from its left edge.
    QVERIFY(screen.width() >= size.width() + 3 && screen.height() >= size.height());
    first.resize(size);
    first.move(screen.topLeft() + QPoint(3, 0));
    // The placement is kept here and read back by ShowConfiguratorWindow for later windows, even
    // ones built with empty services.
    KeepConfiguratorPlacement(first);
    first.hide();

    TForm_quorPBXAdmin second { TConfiguratorServices {} };
    ShowConfiguratorWindow(second);
    QCOMPARE(second.size(), size);
    QCOMPARE(second.pos(), screen.topLeft() + QPoint(3, 0));

    // A place kept from a larger screen is moved back onto this one.
    second.move(screen.right() - 20, screen.bottom() - 20);
    KeepConfiguratorPlacement(second);
    TForm_quorPBXAdmin third { TConfiguratorServices {} };
    ShowConfiguratorWindow(third);
    QVERIFY(screen.contains(third.frameGeometry()));
    TDataModule_Hosp_Arvelo::SetStoredValuesFile(QString());
}

int main(int argc, char *argv[])
{
    // The application object must exist before SelectFirebirdRuntime and before any window is
    // built by the tests.
    QApplication app(argc, argv);
    SelectFirebirdRuntime();
    TestConfiguratorWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "configurator_window_test.moc"
