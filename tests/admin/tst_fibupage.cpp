/*
 * Drives the accounting and administration settings page offscreen against the fixture's settings
 * store and database. Before each test, init resets the fixture, points QUORPBX_HOME at a fresh
 * "prog" folder, installs a three-language table and builds a host window. That window holds a
 * language combo named like the one on the "Allgemeines" page, plus the page under test. StartUp
 * loads the controls from the store, the save button writes the sections Fibu, Admin and Admin2,
 * and PageShown reloads the controls from the store. The page shares globals such as
 * LanguageTable, CurrentLanguage, UserRights, StationToNst and AdminSwitches with other code, and
 * the tests set or check them directly. The last test exercises the default-printer position
 * helpers on a standalone combo.
 */
#include "AdminFixture.h"
#include "ScriptedPrompter.h"
#include "UDefaultPrinterChoice.h"
#include "UFibuPage.h"
#include "UFibuSettings.h"
#include "UMulLang.h"
#include "UMulLangForm.h"
#include "UPersonListModel.h"
#include "UPersonSearchPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>

class TestFibuPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<AdminFixture> m_fx;
    // Owns the page, the language combo and every widget a test adds to it, such as the person
    // search or the caption label. Resetting it in cleanup deletes them all, so m_page and
    // m_language dangle until init builds them again.
    std::unique_ptr<QWidget> m_window;
    TFibuPage *m_page = nullptr;
    QComboBox *m_language = nullptr;
    // The first line holds the language codes and each further line holds one phrase per language,
    // separated by tabs. The tests expect the language combo to list these three codes and expect
    // "Rechnung" to become "Facture" under FRA.
    TMulLang m_table;

    // Searches the whole host window, so it finds the page's controls and also the language combo
    // beside the page. It returns null when no child has that name.
    template <class T> T *w(const char *name) { return m_window->findChild<T *>(QLatin1String(name)); }
    QLineEdit *edit(const char *name) { return w<QLineEdit>(name); }
    QCheckBox *box(const char *name) { return w<QCheckBox>(name); }
    void write(const QString &section, const QString &key, const QString &value)
    {
        // QVERIFY in a void helper only returns from the helper, so a failed write still fails the
        // test while the rest of the calling test goes on. Values are written before StartUp so
        // that the load sees them.
        QVERIFY(m_fx->settings().WriteString(section, key, value));
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<AdminFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
        // The remembered printer position goes to a settings file of this run.
        QStandardPaths::setTestModeEnabled(true);
        // Under XDG, this keeps the remembered printer position in the fixture's work directory
        // instead of the user's configuration.
        qputenv("XDG_CONFIG_HOME", (m_fx->workDir() + "/config").toUtf8());
        m_table.SetLines({ "DEU\tENG\tFRA", "Rechnung\tInvoice\tFacture" });
    }
    void init()
    {
        m_fx->reset();
        // The card reader test puts plug-in files into this folder, and QUORPBX_HOME below names
        // it with a trailing slash.
        QDir(m_fx->workDir()).mkdir("prog");
        qputenv("QUORPBX_HOME", (m_fx->workDir() + "/prog/").toUtf8());
        // The page translates through this global pointer. cleanup clears it only after the window
        // is gone.
        LanguageTable = &m_table;
        CurrentLanguage = QStringLiteral("DEU");
        // The language choice lies on the page "Allgemeines" of the same window.
        m_window = std::make_unique<QWidget>();
        m_language = new QComboBox(m_window.get());
        m_language->setObjectName("ComboBox_EinstAdminLanguage");
        m_page = new TFibuPage(m_window.get());
        m_page->SetInstanceId("2");
    }
    void cleanup()
    {
        m_window.reset();
        LanguageTable = nullptr;
    }
    void cleanupTestCase() { m_fx.reset(); }

    // The saved options act on the person search at once: a longer PIN pause lists a person
    // discharged ten days ago.
    void saveRefreshesThePersonSearch()
    {
        // Discharged ten days ago and admitted thirty days ago. With the default PIN pause of 7
        // the person is hidden, and after saving a pause of 30 the person is listed, because 10 <
        // 30.
        m_fx->exec("DELETE FROM PIN");
        m_fx->exec("INSERT INTO PIN (NAME, VORNAME, PIN, TARIFIDX, ENTLASSUNG, AUFNAHME) VALUES "
                   "('Muster', 'Erika', '4711', 1, ?, ?)",
            { QDateTime::currentDateTime().addDays(-10), QDateTime::currentDateTime().addDays(-30) });
        // Rights for tariff 1 only, matching the person's TARIFIDX, so only the pause decides
        // visibility.
        UserRights = QStringLiteral(",T1,");
        // The search page is started before the settings are saved and is not restarted, so the
        // second count shows that saving reaches it directly.
        auto *search = new TPersonSearchPage(m_window.get());
        search->StartUp();
        m_page->StartUp();
        QCOMPARE(search->Model()->rowCount(), 0);
        edit("Edit_EinstAdminPINPause")->setText("30");
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        QCOMPARE(search->Model()->rowCount(), 1);
        m_fx->exec("DELETE FROM PIN");
    }

    void defaultsWithoutKeys()
    {
        m_page->StartUp();
        // Defaults shown for an empty store: VAT 16, a ten-digit first invoice number, form
        // RechnungR1.form for both invoice kinds, PIN pause 7, maximized on, no card reader. The
        // language combo takes its three entries from the table's header line.
        QCOMPARE(edit("Edit_EinstFibuMWST")->text(), QStringLiteral("16"));
        QCOMPARE(edit("Edit_EinstFibuFirstRechNr")->text(), QStringLiteral("0000000001"));
        QCOMPARE(edit("Edit_EinstFibuPINRechForm")->text(), QStringLiteral("RechnungR1.form"));
        QCOMPARE(edit("Edit_EinstFibuNSTRechForm")->text(), QStringLiteral("RechnungR1.form"));
        QCOMPARE(edit("Edit_EinstAdminPINPause")->text(), QStringLiteral("7"));
        QVERIFY(box("CheckBox_AdminMaximized")->isChecked());
        QVERIFY(!box("CheckBox_PBX_NSTstattPIN")->isChecked());
        QCOMPARE(w<QComboBox>("ComboBox_CRSTyp")->currentText(), QStringLiteral("---keiner---"));
        QCOMPARE(m_language->count(), 3);
        QCOMPARE(m_language->currentText(), QStringLiteral("DEU"));
    }

    // Saving what a reload of an empty table shows writes every key with its default.
    void saveWritesEveryKey()
    {
        m_page->StartUp();
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        // Two-part keys are written as "first;second" even when both parts are empty. Check boxes
        // are written as 0 or 1, and empty fields give keys with empty values.
        QCOMPARE(m_fx->section("Fibu"),
            (QStringList { "FirstRechnungsNr=0000000001", "GGGruppe=", "Kassenbuchbelegform=;", "KBStand=;",
                "KUeArchivDaysView=", "LogFile=0", "MWSTSatz=16", "NegPay=0", "NSTRechnungsFormular=RechnungR1.form",
                "PINRechnungsFormular=RechnungR1.form", "PrintUnbar=0", "Waehrung=" }));
        QCOMPARE(m_fx->section("Admin"),
            (QStringList { "AbmeldungBeiKartenziehen=0", "Debug=0", "DelCalls=0", "DelPINs=0", "DruckQuittungDoppelt=0",
                "DruckZahlungsBeleg=0", "DruckZahlungsBelegDoppelt=0", "GuthabenAnzeige=0", "isMaximized=1",
                "Language=DEU", "MayClose=0", "NoAutoPfandInsertCard=0", "NoHandChangeFirst=0", "PBXNebenstelle=0",
                "PINAnzeige=0", "PINPause=7", "StationToNst=0" }));
        // Admin2 holds only the card reader, saved as the combo text, which is "---keiner---" when
        // none is chosen.
        QCOMPARE(m_fx->section("Admin2"), QStringList { "CardReader=---keiner---" });
    }

    void roundTrip()
    {
        // Two-part values are split at ';'. Here "detail.form" goes to the detail field, and the
        // second part of KBStand ("34") goes to the deposit field.
        write("Fibu", "Kassenbuchbelegform", "detail.form;summe.form");
        write("Fibu", "KBStand", "12;34");
        write("Fibu", "MWSTSatz", "19");
        write("Admin", "PBXNebenstelle", "1");
        write("Admin", "StationToNst", "1");
        write("Admin", "GuthabenAnzeige", "1");
        write("Admin", "isMaximized", "0");
        m_page->StartUp();
        QCOMPARE(edit("Edit_EinstFibuBelegDetail")->text(), QStringLiteral("detail.form"));
        QCOMPARE(edit("Edit_EinstFibuKBPfand")->text(), QStringLiteral("34"));
        QCOMPARE(edit("Edit_EinstFibuMWST")->text(), QStringLiteral("19"));
        QVERIFY(box("CheckBox_PBX_NSTstattPIN")->isChecked());
        QVERIFY(!box("CheckBox_AdminMaximized")->isChecked());
        // StartUp alone already sets these globals from the loaded keys, before any save.
        QVERIFY(StationToNst);
        QVERIFY(AdminSwitches.GuthabenAnzeige);

        // Unsaved edits are replaced when the page is chosen again.
        edit("Edit_EinstFibuMWST")->setText("7");
        // PageShown reads the store again, so the unsaved 7 gives way to the stored 19.
        m_page->PageShown();
        QCOMPARE(edit("Edit_EinstFibuMWST")->text(), QStringLiteral("19"));

        edit("Edit_EinstFibuKBGebuehren")->setText("56");
        box("CheckBox_PBX_NSTstattPIN")->setChecked(false);
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        // Only the first part of KBStand was edited: "12;34" with the fee field set to 56 is saved
        // as "56;34".
        QCOMPARE(m_fx->settings().ReadString("Fibu", "KBStand", ""), QStringLiteral("56;34"));
        QCOMPARE(
            m_fx->settings().ReadString("Fibu", "Kassenbuchbelegform", ""), QStringLiteral("detail.form;summe.form"));
        QCOMPARE(m_fx->settings().ReadString("Admin", "PBXNebenstelle", ""), QStringLiteral("0"));
        // isMaximized stays 0 because its box kept the loaded state.
        QCOMPARE(m_fx->settings().ReadString("Admin", "isMaximized", ""), QStringLiteral("0"));
    }

    // A first invoice number that cannot name an archive file is refused with the reason, and
    // nothing of the page is saved.
    void firstInvoiceNumberRefused_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("reason");
        // A slash or a dot is named in quotes in the refusal, and a blank is named by the word
        // "Leerzeichen".
        QTest::newRow("slash") << "RE/1"
                               << "\"/\"";
        QTest::newRow("dot") << "RE.1"
                             << "\".\"";
        QTest::newRow("blank") << "RE 1"
                               << "Leerzeichen";
    }
    void firstInvoiceNumberRefused()
    {
        QFETCH(QString, number);
        QFETCH(QString, reason);
        m_page->StartUp();
        ScriptedPrompter prompter;
        edit("Edit_EinstFibuFirstRechNr")->setText(number);
        edit("Edit_EinstFibuMWST")->setText("19");
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        // There is exactly one message, quoting the number and giving the reason. The Fibu section
        // stays empty, so even the VAT of 19 typed with it is not saved. The field keeps the
        // refused text for correcting.
        QCOMPARE(prompter.texts().size(), 1);
        const QString told = prompter.texts().first();
        QVERIFY2(told.contains("\"" + number + "\"") && told.contains(reason), qPrintable(told));
        QCOMPARE(m_fx->section("Fibu"), QStringList());
        QCOMPARE(edit("Edit_EinstFibuFirstRechNr")->text(), number);

        // A number with a prefix is saved.
        edit("Edit_EinstFibuFirstRechNr")->setText("RE-0001");
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        // No new message appears, and the VAT waiting since the refusal is now saved with the
        // prefixed number.
        QCOMPARE(prompter.texts().size(), 1);
        QCOMPARE(m_fx->settings().ReadString("Fibu", "FirstRechnungsNr", ""), QStringLiteral("RE-0001"));
        QCOMPARE(m_fx->settings().ReadString("Fibu", "MWSTSatz", ""), QStringLiteral("19"));
    }

    void baseFeeGroup_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("checked"); // letters of the boxes checked after the reload
        QTest::addColumn<QString>("saved"); // after checking only what "checked" says
        // Reading finds the letters F, E, A and G anywhere in the value. Saving writes the checked
        // ones in box order F, E, A, G, quoted and comma-separated, so "GAF" becomes
        // "\"F\",\"A\",\"G\"".
        QTest::newRow("F and G") << "\"F\",\"G\""
                                 << "FG"
                                 << "\"F\",\"G\"";
        QTest::newRow("letters anywhere") << "GAF"
                                          << "FAG"
                                          << "\"F\",\"A\",\"G\"";
        QTest::newRow("only E") << "\"E\""
                                << "E"
                                << "\"E\"";
        // With no box checked the key is still written, but empty.
        QTest::newRow("none") << ""
                              << ""
                              << "";
    }
    void baseFeeGroup()
    {
        QFETCH(QString, stored);
        QFETCH(QString, checked);
        write("Fibu", "GGGruppe", stored);
        m_page->StartUp();
        const QList<QPair<QChar, const char *>> boxes { { 'F', "CheckBox_GGFrei" }, { 'E', "CheckBox_GGEntlassen" },
            { 'A', "CheckBox_GGAbgemeldet" }, { 'G', "CheckBox_GGGesperrt" } };
        for (const auto &b : boxes)
            QCOMPARE(box(b.second)->isChecked(), checked.contains(b.first));
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        // The "?" default tells a missing key apart from a key saved empty.
        QTEST(m_fx->settings().ReadString("Fibu", "GGGruppe", "?"), "saved");
    }

    void cardReaderChoice()
    {
        const QString prog = m_fx->workDir() + "/prog/";
        for (const char *name : { "crs_alpha.so", "crs_beta.so" }) {
            QFile f(prog + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        write("Admin2", "CardReader", "crs_beta.so");
        m_page->StartUp();
        auto *combo = w<QComboBox>("ComboBox_CRSTyp");
        // One entry more than the two plug-in files, and the stored name is preselected.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->currentText(), QStringLiteral("crs_beta.so"));

        // A plug-in that is not here is kept, not erased.
        write("Admin2", "CardReader", "crs_gone.so");
        m_page->PageShown();
        // A stored plug-in with no file in the folder leaves no selection. Saving then writes the
        // stored name back instead of the combo text.
        QCOMPARE(combo->currentIndex(), -1);
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        QCOMPARE(m_fx->settings().ReadString("Admin2", "CardReader", ""), QStringLiteral("crs_gone.so"));
        // Choosing one replaces it.
        combo->setCurrentIndex(1);
        // Index 1 holds crs_alpha.so, so choosing it overwrites the name that was kept.
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        QCOMPARE(m_fx->settings().ReadString("Admin2", "CardReader", ""), QStringLiteral("crs_alpha.so"));
        // The files are removed again so that later tests find no plug-ins in the work directory.
        QFile::remove(prog + "crs_alpha.so");
        QFile::remove(prog + "crs_beta.so");
    }

    // The saved language becomes the one in use and the window is translated at once; saving
    // the language in use leaves the window's texts alone.
    void savedLanguageTranslatesTheWindow()
    {
        auto *caption = new QLabel("Rechnung", m_window.get());
        m_window->setWindowTitle("Rechnung");
        // Translating here first sets up the state that the later switches of language translate
        // from.
        TranslateForm(m_table, m_window.get(), CurrentLanguage); // as after the log-in
        write("Admin", "Language", "ENG");
        m_page->StartUp();
        QCOMPARE(m_language->currentText(), QStringLiteral("ENG"));
        m_language->setCurrentIndex(2);
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        QCOMPARE(m_fx->settings().ReadString("Admin", "Language", ""), QStringLiteral("FRA"));
        QCOMPARE(CurrentLanguage, QStringLiteral("FRA"));
        // Both the label and the window title follow the new language.
        QCOMPARE(caption->text(), QStringLiteral("Facture"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Facture"));

        caption->setText("Eigener Text");
        // Saving FRA while FRA is in use does not translate, so the text typed by hand stays.
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        QCOMPARE(caption->text(), QStringLiteral("Eigener Text"));

        m_language->setCurrentIndex(0);
        QTest::mouseClick(w<QPushButton>("Button_EinstFibuSave"), Qt::LeftButton);
        QCOMPARE(CurrentLanguage, QStringLiteral("DEU"));
        // Back in DEU, the caption shows "Rechnung" and not the text typed by hand, as the test
        // expects.
        QCOMPARE(caption->text(), QStringLiteral("Rechnung"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Rechnung"));
    }

    void layoutPickers()
    {
        m_page->StartUp();
        ScriptedPrompter prompter;
        // The answer lies in another folder, and only the file name is expected in the field.
        prompter.answerFile("/somewhere/else/RechnungPIN.form");
        QTest::mouseClick(w<QPushButton>("Button_LoadRechFormPIN"), Qt::LeftButton);
        QCOMPARE(edit("Edit_EinstFibuPINRechForm")->text(), QStringLiteral("RechnungPIN.form"));
        // No answer is queued, so the dialog counts as cancelled and the field keeps its default.
        QTest::mouseClick(w<QPushButton>("Button_LoadRechFormNST"), Qt::LeftButton); // cancelled
        QCOMPARE(edit("Edit_EinstFibuNSTRechForm")->text(), QStringLiteral("RechnungR1.form"));
        QCOMPARE(prompter.shown().size(), 2);
        QCOMPARE(prompter.shown().at(0).kind, ScriptedPrompter::OpenDialog);
    }

    void defaultPrinterPosition()
    {
        QComboBox combo;
        WriteDefaultPrinterPosition(1);
        // The stored position 1 selects "B".
        PreselectDefaultPrinter(&combo, { "A", "B", "C" });
        QCOMPARE(combo.currentIndex(), 1);
        combo.setCurrentIndex(2);
        RememberDefaultPrinter(&combo);
        QCOMPARE(ReadDefaultPrinterPosition(), 2);
        // A remembered position beyond the printers leaves no selection.
        PreselectDefaultPrinter(&combo, { "A", "B" });
        QCOMPARE(combo.currentIndex(), -1);
        // Refreshing keeps the selected position.
        combo.setCurrentIndex(1);
        // Index 1 is kept over the new list, so "Y" replaces "B".
        RefreshDefaultPrinterList(&combo, { "X", "Y", "Z" });
        QCOMPARE(combo.currentText(), QStringLiteral("Y"));
    }
};

QTEST_MAIN(TestFibuPage)
#include "tst_fibupage.moc"
