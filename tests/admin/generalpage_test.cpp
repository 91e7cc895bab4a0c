/*
 * Tests the "Allgemeines" settings page against a fresh database and its real configuration store.
 * initTestCase connects the data module, loads the configuration, sets a language table and a
 * fixed printer list, and points settings files to a temporary directory. Before each test, init
 * rewrites the Admin and Printer keys and the printer position. Each test opens the page through
 * open() with its rights, changes widgets, triggers the save, and reads the stored keys back
 * through admin(). The globals MainSettings, UserRights, MandatoryPersonFields and the printer
 * list are shared by all tests, so cleanup destroys the page between them.
 */
#include "FreshDatabase.h"
#include "LogDir.h"
#include "MyDBIniFil.h"
#include "ScriptedPrompter.h"
#include "UAllgemeines.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UFibuSettings.h"
#include "UFirebirdEnv.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UPrinterList.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Stands in for the print system's list with names a test can change; reassigning names simulates
// a printer appearing.
class FixedPrinters : public TPrinterList
{
public:
    QStringList Names() const override { return names; }
    // Matches what init restores, so the stored position 1 means "Kasse-PDF".
    QStringList names { QStringLiteral("Etage3"), QStringLiteral("Kasse-PDF") };
};
} // namespace

// The page "Allgemeines" on a fresh database, without the main window: the keys it reads and
// the exact values it writes.
class TestGeneralPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void loadsStoredSettings();
    void savesExactKeys_data();
    void savesExactKeys();
    void dateColumnChecksItsHiddenBox();
    void missingColumnSavesEmpty();
    void captionWithSemicolonIsRefused();
    void defaultPrinterPositionOfTheUser();

private:
    QString admin(const QString &key) const
    {
        // The "<fehlt>" default tells a missing key apart from an empty value the page wrote.
        return MainSettings->ReadString(QStringLiteral("Admin"), key, QStringLiteral("<fehlt>"));
    }
    // UserRights is set before the page is built and started, so StartUp and PageShown see this
    // test's rights; PageShown after show() mirrors choosing the page.
    void open(const QString &rights)
    {
        UserRights = rights;
        m_page = std::make_unique<TPage_Allgemeines>();
        m_page->StartUp();
        m_page->show();
        m_page->PageShown();
    }

    LogDir m_logs;
    QTemporaryDir m_config;
    FreshDatabase m_db;
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("generalpage") };
    FixedPrinters m_printers;
    // Declared last, so it is destroyed before the data module and the printer list.
    std::unique_ptr<TPage_Allgemeines> m_page;
};

void TestGeneralPage::initTestCase()
{
    QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
    QString error;
    QVERIFY2(m_db.connect(m_dm, &error), qPrintable(error));
    // The global is set before LoadConfig and before any page is built.
    DataModule_Hosp_Arvelo = &m_dm;
    LoadConfig(m_dm.Database());
    // One tab-separated line of language codes; ENG and FRA from it are chosen in the language
    // combo below.
    LanguageTable->SetLines({ QStringLiteral("DEU\tENG\tFRA") });
    SetPrinterList(&m_printers);
    UserName = QStringLiteral("admin");
    // The remembered printer position goes to a settings file of this run.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
}

void TestGeneralPage::init()
{
    // Entries in SEARCHn read configured;column;caption;isDate. "0;ORT;;0", for example, is an
    // unconfigured field with no caption.
    MainSettings->WriteString(
        QStringLiteral("Admin"), QStringLiteral("PINPflicht"), QStringLiteral("Edit_Name;Edit_Station"));
    MainSettings->WriteString(QStringLiteral("Admin"), QStringLiteral("SEARCH1"), QStringLiteral("1;NAME;Nachname;0"));
    MainSettings->WriteString(QStringLiteral("Admin"), QStringLiteral("SEARCH2"), QStringLiteral("0;ORT;;0"));
    MainSettings->WriteString(QStringLiteral("Admin"), QStringLiteral("SEARCH3"), QStringLiteral("1;GEBTAG;Geboren;1"));
    MainSettings->WriteString(QStringLiteral("Admin"), QStringLiteral("Language"), QStringLiteral("ENG"));
    MainSettings->WriteString(QStringLiteral("Printer"), QStringLiteral("PrinterName"), QStringLiteral("Kasse-PDF"));
    WriteDefaultPrinterPosition(1);
    // Undoes the extra "Neu" printer that defaultPrinterPositionOfTheUser adds.
    m_printers.names = QStringList { QStringLiteral("Etage3"), QStringLiteral("Kasse-PDF") };
}

void TestGeneralPage::cleanup()
{
    // Each test then opens a new page on init's settings.
    m_page.reset();
}

void TestGeneralPage::cleanupTestCase()
{
    // Detached before m_printers is destroyed with the test object.
    SetPrinterList(nullptr);
    FreeConfig();
    DataModule_Hosp_Arvelo = nullptr;
    UserName.clear();
}

void TestGeneralPage::loadsStoredSettings()
{
    // Rights are framed by commas; PF shows the mandatory-field group.
    open(QStringLiteral(",PF,"));
    QVERIFY(!m_page->GroupBox_EinstAdminPflicht->isHidden());
    QStringList checked;
    for (QCheckBox *box : m_page->MandatoryBoxes) {
        if (box->isChecked())
            checked << box->objectName();
    }
    // Follows from init's PINPflicht "Edit_Name;Edit_Station".
    QCOMPARE(checked, QStringList({ "CheckBox_PPName", "CheckBox_PPStation" }));
    QVERIFY(m_page->MandatoryBoxes.at(6)->isHidden());
    // Every text and date column of PIN in table order; numbers are not searchable.
    QComboBox *column1 = m_page->SearchColumns.at(0);
    QStringList columns;
    for (int i = 0; i < column1->count(); ++i)
        columns << column1->itemText(i);
    // The expected column names come from the PIN table of the fresh database.
    QCOMPARE(columns,
        QStringList({ "PIN", "AUFNAHME", "ENTLASSUNG", "GEBTAG", "STATUS", "NAME", "VORNAME", "ORT", "STRASSE",
            "STATION", "ZIMMER", "ISSTOPAUTODEL", "ISTELE", "ISTV", "ISINET", "ISTELEACTIVE", "ISTVACTIVE",
            "ISINETACTIVE", "GGPAY", "ISANMELD", "HATANMELD" }));
    // SEARCH1 starts with 1, so its box is checked and its column enabled; SEARCH2 starts with 0,
    // so both are off; SEARCH3 ends with 1, so its date box is checked.
    QVERIFY(m_page->SearchBoxes.at(0)->isChecked());
    QCOMPARE(column1->currentText(), QStringLiteral("NAME"));
    QCOMPARE(m_page->SearchCaptions.at(0)->text(), QStringLiteral("Nachname"));
    QVERIFY(column1->isEnabled());
    QVERIFY(!m_page->SearchBoxes.at(1)->isChecked());
    QVERIFY(!m_page->SearchColumns.at(1)->isEnabled());
    QVERIFY(m_page->SearchIsDate.at(2)->isChecked());
    QCOMPARE(m_page->ComboBox_EinstAdminLanguage->currentText(), QStringLiteral("ENG"));
    // The stored position 1 picks the second printer.
    QCOMPARE(m_page->ComboBox_DefaultPrinter->currentText(), QStringLiteral("Kasse-PDF"));
}

// With PF the new mandatory choice is written; without PF, PINPflicht keeps init's value.
void TestGeneralPage::savesExactKeys_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("pinPflicht");
    // "Name" unchecked, "Aufnahme" and "Ort" checked; the stored station entry survives.
    QTest::newRow("PF") << ",PF,"
                        << "Edit_DatAuf;Edit_Ort;Edit_Station";
    // Without PF the mandatory fields are neither shown nor written.
    QTest::newRow("without PF") << ",KX,"
                                << "Edit_Name;Edit_Station";
}

void TestGeneralPage::savesExactKeys()
{
    QFETCH(QString, rights);
    QFETCH(QString, pinPflicht);
    // A marker value shows whether the save updated the global.
    MandatoryPersonFields = QStringLiteral("vorher");
    open(rights);
    // The group is hidden exactly when the rights are not ",PF,".
    QCOMPARE(m_page->GroupBox_EinstAdminPflicht->isHidden(), rights != QLatin1String(",PF,"));
    m_page->MandatoryBoxes.at(0)->setChecked(true);
    m_page->MandatoryBoxes.at(1)->setChecked(false);
    m_page->MandatoryBoxes.at(3)->setChecked(true);
    // Clicking turns SEARCH2 from unconfigured to configured, which enables its column combo.
    QTest::mouseClick(m_page->SearchBoxes.at(1), Qt::LeftButton);
    m_page->SearchColumns.at(1)->setCurrentText(QStringLiteral("STATION"));
    m_page->SearchCaptions.at(1)->setText(QStringLiteral("Station"));
    m_page->ComboBox_EinstAdminLanguage->setCurrentText(QStringLiteral("FRA"));
    m_page->ComboBox_DefaultPrinter->setCurrentText(QStringLiteral("Etage3"));
    // Created before the click so that it records the messages the save shows.
    ScriptedPrompter prompter;
    QTest::mouseClick(m_page->Button_SaveSonstiges, Qt::LeftButton);

    QCOMPARE(admin(QStringLiteral("PINPflicht")), pinPflicht);
    // The person dialog takes the saved fields at its next opening.
    QCOMPARE(MandatoryPersonFields, rights == QLatin1String(",PF,") ? pinPflicht : QStringLiteral("vorher"));
    // Unchanged fields are written back with the same text.
    QCOMPARE(admin(QStringLiteral("SEARCH1")), QStringLiteral("1;NAME;Nachname;0"));
    QCOMPARE(admin(QStringLiteral("SEARCH2")), QStringLiteral("1;STATION;Station;0"));
    QCOMPARE(admin(QStringLiteral("SEARCH3")), QStringLiteral("1;GEBTAG;Geboren;1"));
    QCOMPARE(admin(QStringLiteral("Language")), QStringLiteral("FRA"));
    QCOMPARE(MainSettings->ReadString(QStringLiteral("Printer"), QStringLiteral("PrinterName"), QString()),
        QStringLiteral("Etage3"));
    // Exactly one message: the restart notice.
    QCOMPARE(prompter.texts(),
        QStringList { QStringLiteral("Bitte starten sie das Programm nach Abschluß aller Änderungen neu!") });
    // Saved, then loaded again.
    QCOMPARE(m_page->SearchColumns.at(1)->currentText(), QStringLiteral("STATION"));
}

void TestGeneralPage::dateColumnChecksItsHiddenBox()
{
    open(QStringLiteral(",PF,"));
    QComboBox *column1 = m_page->SearchColumns.at(0);
    // Field 0 starts on NAME, which is not a date column.
    QVERIFY(!m_page->SearchIsDate.at(0)->isChecked());
    column1->setCurrentText(QStringLiteral("AUFNAHME"));
    // The handler takes the field's index; it sets the date flag from the chosen column's type, so
    // AUFNAHME sets it and ORT clears it.
    m_page->ComboBox_EinstSearchChange(0);
    QVERIFY(m_page->SearchIsDate.at(0)->isChecked());
    // The flag is not shown; it follows the column, not the user.
    QVERIFY(m_page->SearchIsDate.at(0)->isHidden());
    column1->setCurrentText(QStringLiteral("ORT"));
    m_page->ComboBox_EinstSearchChange(0);
    QVERIFY(!m_page->SearchIsDate.at(0)->isChecked());
}

void TestGeneralPage::missingColumnSavesEmpty()
{
    MainSettings->WriteString(
        QStringLiteral("Admin"), QStringLiteral("SEARCH2"), QStringLiteral("1;GIBTESNICHT;Alt;0"));
    open(QStringLiteral(",PF,"));
    // A stored column that PIN lacks leaves the combo without a selection.
    QCOMPARE(m_page->SearchColumns.at(1)->currentIndex(), -1);
    ScriptedPrompter prompter;
    m_page->Button_SaveSonstigesClick();
    // Only the column is emptied; the configured flag, the caption "Alt" and the date flag are
    // kept.
    QCOMPARE(admin(QStringLiteral("SEARCH2")), QStringLiteral("1;;Alt;0"));
}

// A ";" in a caption would cut it and shift the date flag after it in SEARCHn.
void TestGeneralPage::captionWithSemicolonIsRefused()
{
    open(QStringLiteral(",PF,"));
    m_page->SearchCaptions.at(0)->setText(QStringLiteral("Name; Vorname"));
    ScriptedPrompter prompter;
    QTest::mouseClick(m_page->Button_SaveSonstiges, Qt::LeftButton);
    // Only the refusal appears, with no restart notice, because nothing was saved.
    QCOMPARE(prompter.texts(),
        QStringList { QStringLiteral("Die Bezeichnung eines Suchfeldes darf kein \";\" enthalten.") });
    QCOMPARE(admin(QStringLiteral("SEARCH1")), QStringLiteral("1;NAME;Nachname;0"));
    QCOMPARE(admin(QStringLiteral("SEARCH3")), QStringLiteral("1;GEBTAG;Geboren;1"));
    // The caption stays in its field so that it can be corrected.
    QCOMPARE(m_page->SearchCaptions.at(0)->text(), QStringLiteral("Name; Vorname"));
}

// The printer choice is remembered per user as a position: chosen, it is stored at once;
// choosing the page selects it again; opening the list asks the print system anew.
void TestGeneralPage::defaultPrinterPositionOfTheUser()
{
    WriteDefaultPrinterPosition(0);
    open(QStringLiteral(",PF,"));
    QComboBox *printers = m_page->ComboBox_DefaultPrinter;
    // Position 0 selects the first printer.
    QCOMPARE(printers->currentText(), QStringLiteral("Etage3"));
    // Moving the selection stores position 1 at once, without pressing save.
    QTest::keyClick(printers, Qt::Key_Down);
    QCOMPARE(printers->currentText(), QStringLiteral("Kasse-PDF"));
    QCOMPARE(ReadDefaultPrinterPosition(), 1);

    // With "Neu" in front, the stored position 1 now points at "Etage3", not "Kasse-PDF".
    m_printers.names = QStringList { QStringLiteral("Neu"), QStringLiteral("Etage3"), QStringLiteral("Kasse-PDF") };
    printers->showPopup();
    printers->hidePopup();
    QCOMPARE(printers->count(), 3);
    QCOMPARE(printers->currentIndex(), 1);

    // A position beyond the printers there are leaves the choice empty.
    WriteDefaultPrinterPosition(7);
    // Showing the page applies the stored position again; 7 is beyond the 3 printers, so nothing
    // is selected.
    m_page->PageShown();
    QCOMPARE(printers->currentIndex(), -1);
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Chosen before any test connects to the database.
    SelectFirebirdRuntime();
    TestGeneralPage t;
    return QTest::qExec(&t, argc, argv);
}
#include "generalpage_test.moc"
