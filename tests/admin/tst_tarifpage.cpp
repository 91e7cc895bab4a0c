/*
 * Tests the tariff administration page against a fixture database and settings store. Each test
 * writes TarifN sections into the settings, builds the page, calls StartUp and drives its widgets
 * by object name. It then checks the stored sections, the TARIF mirror rows and the prompt texts.
 * init resets the fixture, grants a fixed set of rights and makes a fresh page, so no test sees
 * another's settings or widget state. A ScriptedPrompter, created before each save or delete,
 * records every prompt text and hands out the answers queued on it. modelRead lets a test compare
 * the tariff model's view of a slot before and after a save.
 */
#include "AdminFixture.h"
#include "ScriptedPrompter.h"
#include "UAdminTariffList.h"
#include "UConfigLoader.h"
#include "UFEditorStart.h"
#include "UMulLang.h"
#include "UNstPage.h"
#include "UPersonSearchPage.h"
#include "UTarifAdmin.h"
#include "UTarifPage.h"
#include "UTarife.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScopeGuard>

namespace {
// First sentence of the note shown after a successful save; it is also the lookup key in the
// language table at restartNoteIsTranslated.
const QString RestartImporter
    = QStringLiteral("Bitte starten sie nach einer Änderung des Tarifes das \"quorPBX Importmodul\" neu!");
const QString RestartWorkstations
    = QStringLiteral("Bitte starten sie auch \"quorPBX\" an den anderen Arbeitsplätzen neu!");
// The full restart note is both sentences joined by one blank, and tests expect exactly this one
// prompt after each successful save.
const QString Restart = RestartImporter + QStringLiteral(" ") + RestartWorkstations;
// Text of the second delete question, compared character for character, padding blanks and CRLF
// line breaks included.
const QString Irreversible
    = QStringLiteral("         Wollen sie wirklich löschen?         \r\n\r\nDas Löschen kann nicht "
                     "zurück genommen werden!");
} // namespace

// One fixture serves the whole run, while init and cleanup run around every test function and
// every data row, giving each a new page.
class TestTarifPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<AdminFixture> m_fx;
    // Recreated in init after UserRights is set, so the page sees the rights of the current test.
    std::unique_ptr<TTarifPage> m_page;
    std::function<void(const QString &)> m_launcher; // the hook as the program starts with it

    // Finds a child of the current page by object name and returns nullptr when none has that
    // name; savedChangeReachesTheModel relies on that null to tell a line edit from a check box.
    template <class T> T *w(const char *name) { return m_page->findChild<T *>(QLatin1String(name)); }
    void write(const QString &section, const QString &key, const QString &value)
    {
        // QVERIFY returns only from this helper, so a failed write is recorded but the calling
        // test goes on.
        QVERIFY(m_fx->settings().WriteString(section, key, value));
    }
    QStringList tarifRows()
    {
        // Each row reads "IDX|name|ISCARD", with a null name as empty and ISCARD trimmed, ordered
        // by number; a card tariff 2 named Karte gives "2|Karte|T".
        return m_fx->rows(
            "SELECT IDX || '|' || COALESCE(BEZEICHNUNG, '') || '|' || TRIM(ISCARD) FROM TARIF ORDER BY IDX");
    }
    void showTariff(int idx)
    {
        // Matches on the trimmed text, because one-digit numbers are listed with a leading blank
        // (" 1 - Station") and two-digit ones without ("10 - Zehn"); the trailing " - " keeps 1
        // from matching 11.
        auto *list = w<QListWidget>("ListBox_EinstTarif");
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().trimmed().startsWith(QString::number(idx) + " - "))
                list->setCurrentRow(i);
        // Confirms the page followed the selection change, so the edits now hold this tariff.
        QCOMPARE(m_page->ShownTariff(), idx);
    }

private slots:
    void initTestCase()
    {
        // Taken before any cleanup clears the hook, so layoutButtonHook can put the program's own
        // launcher back.
        m_launcher = OpenFormularEditor;
        m_fx = std::make_unique<AdminFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init()
    {
        // Empties the settings and the database, so each test states every tariff it needs.
        m_fx->reset();
        // Grants T0 to T5, T7 and T10, but not T9, which saveChecks uses as the tariff without a
        // right.
        UserRights = QStringLiteral(",KT,T0,T1,T2,T3,T4,T5,T7,T10,");
        m_page = std::make_unique<TTarifPage>();
    }
    void cleanup()
    {
        m_page.reset();
        // Clears the hook after each test, so a lambda that captured a finished test's locals is
        // never called later.
        OpenFormularEditor = nullptr;
    }

    void reloadMirrorsSlotsFromOne()
    {
        // Rows 0 and 9 exist before StartUp while only slots 1 and 2 are named in the settings;
        // row 9 must vanish and rows 1 and 2 appear.
        m_fx->exec("INSERT INTO TARIF (IDX, BEZEICHNUNG, ISCARD) VALUES (0, 'Basis', 'F')");
        m_fx->exec("INSERT INTO TARIF (IDX, BEZEICHNUNG, ISCARD) VALUES (9, 'Alt', 'F')");
        write("Tarif1", "Name", "Station");
        write("Tarif2", "Name", "Karte");
        // Kartentarif=1 is what turns the mirrored ISCARD of slot 2 into T.
        write("Tarif2", "Kartentarif", "1");
        m_page->StartUp();
        // Slot 0's row is never rewritten; a slot no longer named loses its row.
        QCOMPARE(tarifRows(), (QStringList { "0|Basis|F", "1|Station|F", "2|Karte|T" }));
        auto *list = w<QListWidget>("ListBox_EinstTarif");
        // Two entries only: row 0 has no named settings section, so it is not listed.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(), QStringLiteral(" 1 - Station"));
        // StartUp selects the first entry and fills the edits from it, so the number edit shows
        // "1".
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(w<QLineEdit>("Edit_EinstTarifNr")->text(), QStringLiteral("1"));
    }

    // On a database as quorpbx-createdb makes it, a tariff 0 gets its mirror row like the
    // others, so that extensions, the person search and evaluations can offer it.
    void slotZeroIsMirrored()
    {
        write("Tarif0", "Name", "Standard");
        write("Tarif1", "Name", "Patient");
        m_page->StartUp();
        QCOMPARE(tarifRows(), (QStringList { "0|Standard|F", "1|Patient|F" }));
        // A separate extension page, started after the mirror was written, must offer tariff 0 as
        // its first choice.
        TNstPage nst;
        nst.StartUp();
        auto *choice = nst.findChild<QComboBox *>("ComboBox_EinstNstTarif");
        QVERIFY(choice->count() > 0);
        QVERIFY(choice->itemText(0).startsWith("0 - Standard"));
        QVERIFY(LoadTariffList(m_fx->dm(), UserRights, true).value(1).startsWith("0 - Standard"));
        // A new name reaches the row.
        showTariff(0);
        // Takes the restart note the save shows.
        ScriptedPrompter prompter;
        w<QLineEdit>("Edit_EinstTarifName")->setText("Haus");
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifSave"), Qt::LeftButton);
        QCOMPARE(tarifRows(), (QStringList { "0|Haus|F", "1|Patient|F" }));
    }

    void listByRights()
    {
        write("Tarif1", "Name", "Eins");
        write("Tarif10", "Name", "Zehn");
        write("Tarif11", "Name", "Elf");
        // Set after init's rights; with only T10 granted the list holds one entry, which shows
        // that T1 is not granted by T10 merely because the text contains it.
        UserRights = QStringLiteral(",KT,T10,");
        m_page->StartUp();
        auto *list = w<QListWidget>("ListBox_EinstTarif");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("10 - Zehn"));
        // The mirror holds every named slot whatever the rights.
        QCOMPARE(tarifRows(), (QStringList { "1|Eins|F", "10|Zehn|F", "11|Elf|F" }));
    }

    // Every value of a slot as the importer's tariff model reads it.
    static QMap<QString, QString> modelRead(const TCustomIniStore &store, int slot)
    {
        // A fresh model over the store on each call, so it reflects exactly what is stored at that
        // moment.
        const TTarife tariffs(&store);
        const TTarif &t = tariffs.Slot(slot);
        QStringList zones;
        for (const TSonderGasse &z : t.Zonen)
            zones << FormatSpecialZoneValue(z);
        // Numbers go through QString::number so two reads can be compared as plain maps; e.g. a
        // stored "Einheit=12 " reads as "12".
        return { { "Name", t.Name }, { "Einheit", QString::number(t.Einheit) },
            { "Switchable", QString::number(t.Switchable) }, { "PhoneFree", QString::number(t.PhoneFree) },
            { "AutoBill", QString::number(t.AutoBill) }, { "GuthabenPuffer", QString::number(t.GuthabenPuffer) },
            { "Pfand", QString::number(t.Pfand) }, { "PinLen", QString::number(t.PinLen) },
            { "GrundGeb", QString::number(t.GrundGeb) },
            { "GuthabenSchwellwert", QString::number(t.GuthabenSchwellwert) }, { "TVGG", QString::number(t.TVGG) },
            { "INetGG", QString::number(t.INetGG) }, { "IsEVN", QString::number(t.IsEVN) },
            { "MaskEVN", QString::number(t.MaskEVN) }, { "PfandEdit", QString::number(t.PfandEdit) },
            { "Formulare", t.Formulare }, { "Kartentarif", QString::number(t.Kartentarif) },
            { "keepcard", QString::number(t.keepcard) }, { "Zonen", zones.join(" | ") } };
    }
    void writeKeys(const QString &section, const QString &keys)
    {
        // Splits each line at its first '='; section('=', 1) keeps any later '=' inside the value,
        // and an empty keys string writes nothing.
        for (const QString &kv : keys.split('\n', Qt::SkipEmptyParts))
            write(section, kv.section('=', 0, 0), kv.section('=', 1));
    }

    void unchangedSaveKeepsWhatTheModelReads_data()
    {
        QTest::addColumn<QString>("keys"); // key=value lines of section Tarif5 besides its Name
        // As the demo site writes its tariffs: no PinLen, keepcard, IsEVN of its own ...
        QTest::newRow("demo site") << "Einheit=12\nSwitchable=0\nIsEVN=1\nMaskEVN=3\nGrundGeb=300";
        // Only the Name key is stored, so every other field is read by the model from an absent
        // key.
        QTest::newRow("name only") << "";
        QTest::newRow("every key") << "Einheit=9\nSwitchable=1\nPhoneFree=1\nAutoBill=1\nGuthabenPuffer=500\n"
                                      "GuthabenSchwellwert=300\nPfand=1000\nPinLen=-6\nGrundGeb=150\nTVGG=20\n"
                                      "INetGG=30\nIsEVN=0\nMaskEVN=2\nPfandedit=1\nKartentarif=1\nkeepcard=0\n"
                                      "Formulare=anm.form;evn.form\nVirtNST=1";
        // The model trims and takes 0 for what does not convert; flags are "1" or not set.
        QTest::newRow("unit price with a blank") << "Einheit=12 \nPinLen= 4";
        QTest::newRow("values that do not convert") << "Einheit=abc\nPinLen=x\nIsEVN=2\nkeepcard=T\nGrundGeb=1,50";
        QTest::newRow("zones") << "Sonder1=0190;30 ;1234567;18:00;9;08:00;4,5\nSonder2=0800;60;00000000\n"
                                  "Sonder3=0900;abc;00000000;00:00:00;x";
        // writeKeys runs after the Name write, so this row replaces "Fünf" with a 70-character
        // name.
        QTest::newRow("name longer than the field") << QString("Name=") + QString(70, 'N');
    }
    void unchangedSaveKeepsWhatTheModelReads()
    {
        QFETCH(QString, keys);
        write("Tarif5", "Name", "Fünf");
        writeKeys("Tarif5", keys);
        // Model view and raw key list are taken before the page touches the settings.
        const QMap<QString, QString> before = modelRead(m_fx->settings(), 5);
        const QStringList stored = m_fx->section("Tarif5");
        m_page->StartUp();
        showTariff(5);
        // The page shows what the model reads.
        QCOMPARE(w<QLineEdit>("Edit_EinstTarifEinheit")->text(), before.value("Einheit"));
        QCOMPARE(w<QLineEdit>("Edit_EinstTarifPinLen")->text(), before.value("PinLen"));
        QCOMPARE(w<QLineEdit>("Edit_EinstTarifGrundGeb")->text(), before.value("GrundGeb"));
        QCOMPARE(w<QCheckBox>("CheckBox_EinstTarifEVN")->isChecked(), before.value("IsEVN") == "1");

        ScriptedPrompter prompter;
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifSave"), Qt::LeftButton);
        // No validation message may appear; the single prompt is the restart note.
        QCOMPARE(prompter.texts().size(), 1); // only the restart note
        QCOMPARE(modelRead(m_fx->settings(), 5), before);
        // Absent keys stay absent.
        QCOMPARE(m_fx->section("Tarif5"), stored);
    }

    void savedChangeReachesTheModel_data()
    {
        QTest::addColumn<QString>("control");
        // A column that names a line edit takes the typed text; one that names a check box takes
        // "on" or "off".
        QTest::addColumn<QString>("typed"); // "on"/"off" for a check box
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PIN rule") << "Edit_EinstTarifPinLen"
                                  << "-4"
                                  << "PinLen"
                                  << "-4";
        QTest::newRow("unit price") << "Edit_EinstTarifEinheit"
                                    << "15"
                                    << "Einheit"
                                    << "15";
        QTest::newRow("itemised list off") << "CheckBox_EinstTarifEVN"
                                           << "off"
                                           << "IsEVN"
                                           << "0";
        QTest::newRow("layouts") << "Edit_EinstTarifFormulare"
                                 << "a.form;b.form"
                                 << "Formulare"
                                 << "a.form;b.form";
        QTest::newRow("name") << "Edit_EinstTarifName"
                              << "Neu"
                              << "Name"
                              << "Neu";
    }
    void savedChangeReachesTheModel()
    {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        write("Tarif5", "Name", "Fünf");
        writeKeys("Tarif5", "Einheit=12 \nSwitchable=0\nMaskEVN=3");
        // Expected result is the unchanged model view with only the edited field replaced, so any
        // side effect on another field fails the comparison.
        QMap<QString, QString> after = modelRead(m_fx->settings(), 5);
        after[field] = expected;
        m_page->StartUp();
        showTariff(5);
        // The lookup is null for a line edit's name, which chooses the branch.
        if (auto *box = w<QCheckBox>(qPrintable(control)))
            box->setChecked(typed == "on");
        else
            w<QLineEdit>(qPrintable(control))->setText(typed);
        ScriptedPrompter prompter;
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifSave"), Qt::LeftButton);
        QCOMPARE(modelRead(m_fx->settings(), 5), after);
    }

    // The program that saved a tariff uses it at once: a new PIN rule reaches the person
    // dialog's model without a restart, and the extension map stays.
    void savedTariffActsInThisProgramAtOnce()
    {
        write("Tarif5", "Name", "Fünf");
        TTarife model(&m_fx->settings());
        // An extension map that the save must leave as it is.
        model.SetNstMap({ "201=5,Station,K1" });
        // Installs the model as the program-wide one the page updates; the guard clears the global
        // again even when a comparison returns early.
        Tariffs = &model;
        const auto reset = qScopeGuard([] { Tariffs = nullptr; });
        // No PinLen key stored yet, so the model reads 0 before the save.
        QCOMPARE(model.GetPinLength(5), 0);
        m_page->StartUp();
        showTariff(5);
        w<QLineEdit>("Edit_EinstTarifPinLen")->setText("4");
        ScriptedPrompter prompter;
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifSave"), Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList { Restart });
        // The same model object now reads 4 without being rebuilt.
        QCOMPARE(model.GetPinLength(5), 4);
        QCOMPARE(model.NstValue("201"), QStringLiteral("5,Station,K1"));
        // A deleted tariff is gone at once too.
        prompter.answer(TPrompter::AnswerYes).answer(TPrompter::AnswerYes);
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifDel"), Qt::LeftButton);
        QVERIFY(!model.Slot(5).InUse());
    }

    void saveNewTariff()
    {
        // The page opens on empty settings, so every field here is typed as for a new tariff.
        m_page->StartUp();
        ScriptedPrompter prompter;
        w<QLineEdit>("Edit_EinstTarifNr")->setText("7");
        w<QLineEdit>("Edit_EinstTarifName")->setText("Sieben");
        w<QLineEdit>("Edit_EinstTarifEinheit")->setText("12");
        w<QLineEdit>("Edit_EinstTarifPinLen")->setText("-4");
        w<QLineEdit>("Edit_EinstTarifMaskEVN")->setText("3");
        w<QLineEdit>("Edit_EinstTarifGrundGeb")->setText("150");
        w<QLineEdit>("Edit_EinstTarifTVGG")->setText("200");
        w<QLineEdit>("Edit_EinstTarifINetGG")->setText("300");
        w<QLineEdit>("Edit_EinstTarifFormulare")->setText("anm.form;evn.form");
        w<QCheckBox>("CheckBox_EinstTarifEVN")->setChecked(true);
        w<QCheckBox>("CheckBox_EinstVirtuelleNebenstelle")->setChecked(true);
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifSave"), Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList { Restart });
        // The shown keys, and "0" for those the page does not show: a new tariff bars no one.
        QCOMPARE(m_fx->section("Tarif7"),
            (QStringList { "AutoBill=0", "Einheit=12", "Formulare=anm.form;evn.form", "GrundGeb=150",
                "GuthabenPuffer=0", "GuthabenSchwellwert=0", "INetGG=300", "IsEVN=1", "Kartentarif=0", "keepcard=0",
                "MaskEVN=3", "Name=Sieben", "Pfand=0", "Pfandedit=0", "PhoneFree=0", "PinLen=-4", "Switchable=0",
                "TVGG=200", "VirtNST=1" }));
        // The model reads the written "0" keys as 0, the same as an absent key.
        const QMap<QString, QString> model = modelRead(m_fx->settings(), 7);
        QCOMPARE(model.value("keepcard"), QStringLiteral("0"));
        QCOMPARE(model.value("Switchable"), QStringLiteral("0"));
        QCOMPARE(tarifRows(), QStringList { "7|Sieben|F" });
        // The listed entry carries a leading blank because 7 has one digit.
        QCOMPARE(w<QListWidget>("ListBox_EinstTarif")->item(0)->text(), QStringLiteral(" 7 - Sieben"));
    }

    // A new tariff typed into the empty page: number and name, every number field 0.
    void typeNewTariff(const QString &nr, const QString &name)
    {
        w<QLineEdit>("Edit_EinstTarifNr")->setText(nr);
        w<QLineEdit>("Edit_EinstTarifName")->setText(name);
        // Every number edit gets "0", because saveChecks shows that an empty number field stops
        // the save.
        for (const char *f : { "Edit_EinstTarifEinheit", "Edit_EinstTarifPinLen", "Edit_EinstTarifMaskEVN",
                 "Edit_EinstTarifGrundGeb", "Edit_EinstTarifTVGG", "Edit_EinstTarifINetGG" })
            w<QLineEdit>(f)->setText("0");
    }

    // A slot saved with an empty name keeps its other keys; named again, those stay as stored
    // and only the missing ones are stated as "0".
    void newTariffKeepsStoredHiddenKeys()
    {
        // Slot 7 has stored keys but no Name, so the page treats it as a new tariff.
        write("Tarif7", "Switchable", "1");
        // Lowercase key; the model still reads it as Pfand, and the page must not add a second
        // "Pfand=0" beside it.
        write("Tarif7", "pfand", "500");
        m_page->StartUp();
        ScriptedPrompter prompter;
        typeNewTariff("7", "Sieben");
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifSave"), Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList { Restart });
        const QStringList keys = m_fx->section("Tarif7");
        // Stored values survive and only keys missing under any spelling, like PhoneFree, are
        // added as "0".
        QVERIFY2(keys.contains("Switchable=1") && keys.contains("pfand=500") && keys.contains("PhoneFree=0")
                && !keys.contains("Pfand=0") && !keys.contains("Switchable=0"),
            qPrintable(keys.join(' ')));
        const QMap<QString, QString> model = modelRead(m_fx->settings(), 7);
        QCOMPARE(model.value("Switchable"), QStringLiteral("1"));
        QCOMPARE(model.value("Pfand"), QStringLiteral("500"));
    }

    // The note after a save is looked up in the language table by its German text: the
    // importer's sentence and the workstations' sentence each by their own.
    void restartNoteIsTranslated()
    {
        TMulLang table;
        // First line names the language columns, each further line pairs a German text with its
        // English one, tab separated.
        table.SetLines({ "DEU\tENG",
            RestartImporter + "\tPlease restart the \"quorPBX Importmodul\" after a change of the tariff!",
            RestartWorkstations + "\tPlease restart \"quorPBX\" at the other workstations as well!" });
        // The table and language are globals; the guard restores both even when a comparison
        // returns early.
        TMulLang *const oldTable = LanguageTable;
        const QString oldLanguage = CurrentLanguage;
        LanguageTable = &table;
        CurrentLanguage = "ENG";
        auto restore = qScopeGuard([&] {
            LanguageTable = oldTable;
            CurrentLanguage = oldLanguage;
        });
        m_page->StartUp();
        ScriptedPrompter prompter;
        typeNewTariff("5", "Fuenf");
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifSave"), Qt::LeftButton);
        // Both sentences translated separately and joined with one blank, as in the German note.
        QCOMPARE(prompter.texts(),
            QStringList { "Please restart the \"quorPBX Importmodul\" after a change of the tariff! Please restart "
                          "\"quorPBX\" at the other workstations as well!" });
    }

    void saveKeepsUnshownKeysAndOtherTariffs()
    {
        write("Tarif3", "Name", "Karte");
        write("Tarif3", "Kartentarif", "1");
        write("Tarif3", "keepcard", "1");
        write("Tarif3", "Switchable", "1");
        write("Tarif3", "Pfand", "1000");
        write("Tarif4", "Name", "Vier");
        // An unconvertible value in another tariff that the save must leave untouched.
        write("Tarif4", "Einheit", "kaputt");
        m_page->StartUp();
        // Taken after StartUp, so only what the save does to Tarif4 is checked.
        const QStringList tarif4 = m_fx->section("Tarif4");
        showTariff(3);
        ScriptedPrompter prompter;
        w<QLineEdit>("Edit_EinstTarifName")->setText("Karte neu");
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifSave"), Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList { Restart });
        QCOMPARE(m_fx->section("Tarif3"),
            (QStringList { "Kartentarif=1", "keepcard=1", "Name=Karte neu", "Pfand=1000", "Switchable=1" }));
        QCOMPARE(m_fx->section("Tarif4"), tarif4);
        // Tarif3 stays a card tariff in the mirror because Kartentarif=1 survives.
        QCOMPARE(tarifRows(), (QStringList { "3|Karte neu|T", "4|Vier|F" }));
    }

    void saveChecks()
    {
        write("Tarif3", "Name", "Drei");
        m_page->StartUp();
        // Every settings entry as one concatenated string; used to prove that a refused save
        // writes nothing.
        const QStringList before = m_fx->rows("SELECT ATOPIC || AKEY || AVALUE FROM INICONFIG ORDER BY 1");
        ScriptedPrompter prompter;
        auto *nr = w<QLineEdit>("Edit_EinstTarifNr");
        auto *save = w<QPushButton>("Button_EinstTarifSave");

        nr->clear();
        QTest::mouseClick(save, Qt::LeftButton);
        // An empty number refuses the save with this message.
        QCOMPARE(prompter.texts(), QStringList { "Im Feld \"Tarifnummer\" fehlt der Wert!" });

        // Typed: 4 then 0 leaves 4; a letter is refused.
        QTest::keyClicks(nr, "40");
        QCOMPARE(nr->text(), QStringLiteral("4"));
        // A letter is refused by the edit itself, so the text stays "4".
        QTest::keyClicks(nr, "x");
        QCOMPARE(nr->text(), QStringLiteral("4"));

        prompter.clear();
        // 32 is just past the allowed range of 0 to 31.
        nr->setText("32");
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList { "Nummer des Tarifs (Werte von 0 ... 31)" });

        prompter.clear();
        // Tariff 9 is in range but not among init's rights.
        nr->setText("9");
        QTest::mouseClick(save, Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList { "Keine Berechtigung für diesen Tarif!" });
        QCOMPARE(m_fx->rows("SELECT ATOPIC || AKEY || AVALUE FROM INICONFIG ORDER BY 1"), before);

        // A number field that is no whole number stops the save; what was typed stays.
        for (const char *typed : { "", "1,50" }) {
            prompter.clear();
            nr->setText("3");
            w<QLineEdit>("Edit_EinstTarifName")->setText("Drei neu");
            w<QLineEdit>("Edit_EinstTarifGrundGeb")->setText(typed);
            QTest::mouseClick(save, Qt::LeftButton);
            QCOMPARE(prompter.texts(), QStringList { "Im Feld \"Grundgebühr)\" fehlt der Wert!" });
            QCOMPARE(m_fx->rows("SELECT ATOPIC || AKEY || AVALUE FROM INICONFIG ORDER BY 1"), before);
            // The refused save leaves both edits as typed, so the user can correct them.
            QCOMPARE(w<QLineEdit>("Edit_EinstTarifGrundGeb")->text(), QString::fromLatin1(typed));
            QCOMPARE(w<QLineEdit>("Edit_EinstTarifName")->text(), QStringLiteral("Drei neu"));
        }
    }

    void saveUnderNewNumberCopiesZonesExactly()
    {
        write("Tarif3", "Name", "Drei");
        // Values with a decimal comma must be copied as stored text, not read as numbers and
        // written back.
        write("Tarif3", "Sonder1", "0190;60;00000000;00:00:00;9");
        write("Tarif3", "Sonder2", "0900;30;00000000;00:00:00;12,5");
        write("Tarif7", "Name", "Sieben");
        // Slot 7 already holds three zones, one more than tariff 3.
        for (int k = 1; k <= 3; ++k)
            write("Tarif7", QStringLiteral("Sonder%1").arg(k), QStringLiteral("07%1;60;00000000;00:00:00;1").arg(k));
        m_page->StartUp();
        showTariff(3);
        ScriptedPrompter prompter;
        // Saving tariff 3's page under number 7 writes its zones into slot 7.
        w<QLineEdit>("Edit_EinstTarifNr")->setText("7");
        w<QLineEdit>("Edit_EinstTarifName")->setText("Sieben");
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifSave"), Qt::LeftButton);
        QCOMPARE(m_fx->settings().ReadString("Tarif7", "Sonder1", ""), QStringLiteral("0190;60;00000000;00:00:00;9"));
        QCOMPARE(
            m_fx->settings().ReadString("Tarif7", "Sonder2", ""), QStringLiteral("0900;30;00000000;00:00:00;12,5"));
        QCOMPARE(m_fx->settings().ReadString("Tarif7", "Sonder3", "<none>"), QStringLiteral("<none>"));
        // The source keeps its zones.
        QCOMPARE(
            m_fx->settings().ReadString("Tarif3", "Sonder2", ""), QStringLiteral("0900;30;00000000;00:00:00;12,5"));
    }

    void deleteAsksTwice_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<bool>("erased");
        QTest::newRow("yes, yes") << int(TPrompter::AnswerYes) << int(TPrompter::AnswerYes) << true;
        QTest::newRow("yes, no") << int(TPrompter::AnswerYes) << int(TPrompter::AnswerNo) << false;
        // -1 queues no second answer, because a first "no" ends the delete before the second
        // question.
        QTest::newRow("no") << int(TPrompter::AnswerNo) << -1 << false;
    }
    void deleteAsksTwice()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(bool, erased);
        write("Tarif3", "Name", "Drei");
        write("Tarif3", "Sonder1", "0190;60;00000000;00:00:00;9");
        write("Tarif4", "Name", "Vier");
        m_page->StartUp();
        showTariff(3);
        ScriptedPrompter prompter;
        prompter.answer(TPrompter::Answer(first));
        if (second >= 0)
            prompter.answer(TPrompter::Answer(second));
        // The Delete key on the list starts the same delete as the button.
        QTest::keyClick(w<QListWidget>("ListBox_EinstTarif"), Qt::Key_Delete);
        QStringList asked { "Tarif 3 wirklich löschen?" };
        if (second >= 0)
            asked << Irreversible;
        QCOMPARE(prompter.texts(), asked);
        // An erased tariff leaves no keys in its section.
        QCOMPARE(m_fx->section("Tarif3").isEmpty(), erased);
        const QStringList rows = erased ? QStringList { "4|Vier|F" } : QStringList { "3|Drei|F", "4|Vier|F" };
        QCOMPARE(tarifRows(), rows);
        // Whether erased or not, the first entry is selected afterwards.
        QCOMPARE(w<QListWidget>("ListBox_EinstTarif")->currentRow(), 0);
    }

    void deleteNeedsTheRight()
    {
        write("Tarif3", "Name", "Drei");
        m_page->StartUp();
        // Rights narrowed after StartUp, so tariff 3 is still listed and selected and the refusal
        // comes from the check at delete time.
        UserRights = QStringLiteral(",KT,T4,");
        ScriptedPrompter prompter;
        prompter.answer(TPrompter::AnswerYes).answer(TPrompter::AnswerYes);
        QTest::mouseClick(w<QPushButton>("Button_EinstTarifDel"), Qt::LeftButton);
        // No delete question is asked; only the refusal appears, and the tariff keeps its name.
        QCOMPARE(prompter.texts(), QStringList { "Keine Berechtigung für diesen Tarif!" });
        QCOMPARE(m_fx->settings().ReadString("Tarif3", "Name", ""), QStringLiteral("Drei"));
    }

    void layoutButtonHook()
    {
        write("Tarif1", "Name", "Eins");
        write("Tarif1", "Formulare", "anm.form;evn.form");
        m_page->StartUp();
        auto *button = w<QPushButton>("Button_OpenFormularEditor");
        QVERIFY(button);
        // With the hook unset, a click must neither fail nor open the layout dialog.
        OpenFormularEditor = nullptr;
        QTest::mouseClick(button, Qt::LeftButton); // unset: nothing happens
        QVERIFY(!Form_Formularoptionen);
        // The program's hook opens the designer launcher with the tariff's layouts.
        OpenFormularEditor = m_launcher;
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(Form_Formularoptionen);
        // The launcher splits the tariff's layouts at ';' into one list entry each.
        auto *list = Form_Formularoptionen->findChild<QListWidget *>("ListBox_verfFormulare");
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(1)->text(), QStringLiteral("evn.form"));
        delete Form_Formularoptionen;
        QString seen;
        // A test hook receives the stored Formulare text unsplit.
        OpenFormularEditor = [&](const QString &formulare) { seen = formulare; };
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(seen, QStringLiteral("anm.form;evn.form"));
    }

    void searchTariffChoiceRefilled()
    {
        // The window owns both pages and deletes them with itself at the end of the test.
        QWidget window;
        // The search page exists before the tariffs are written, so its choice can only be filled
        // by the tariff page's StartUp.
        auto *search = (new TPersonSearchPage(&window))->findChild<QComboBox *>("ComboBox_SearchTarif");
        auto *page = new TTarifPage(&window);
        write("Tarif2", "Name", "Zwei");
        write("Tarif12", "Name", "Zwölf");
        UserRights = QStringLiteral(",KT,T2,T12,");
        page->StartUp();
        // An empty first entry, selected, then the two tariffs the rights allow.
        QCOMPARE(search->count(), 3);
        QCOMPARE(search->currentIndex(), 0);
        QCOMPARE(search->itemText(0), QString());
        // Sorted as text: "12 - " before "2 - ".
        QVERIFY(search->itemText(1).startsWith("12 - Zwölf"));
        QVERIFY(search->itemText(2).startsWith("2 - Zwei"));
    }
};

// Creates the application object and runs every private slot with its data rows.
QTEST_MAIN(TestTarifPage)
#include "tst_tarifpage.moc"
