// The buttons "Vorschau" and "Druck" of the call evaluation page run the invoices of the
// selection through the print engine, with the VAT rate, the first invoice number and
// "Nebenstelle statt PIN" taken from the settings page's controls as they stand.

#include "EvalSite.h"
#include "LogDir.h"
#include "MyDBIniFil.h"
#include "MyIniFil.h"
#include "RecordingPrintDevice.h"
#include "ScriptedPrompter.h"
#include "UCallEvaluationPage.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UEvalClock.h"
#include "UReKuFR.h"
#include "UReKuOut.h"
#include "UTarife.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

class TestInvoiceRunPage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Created in initTestCase and deleted in cleanupTestCase, so every test function shares one
    // log directory and one database site.
    LogDir *m_log = nullptr;
    EvalSite *m_site = nullptr;
    // The globals MainSettings and Tariffs point into these two objects, so cleanupTestCase sets
    // the globals back to null.
    std::unique_ptr<TMyDBIniFile> m_settings;
    std::unique_ptr<TTarife> m_tariffs;
    // Collects the events of every ForwardingPrintDevice that the output factory hands out, so a
    // run that opens several devices still ends up in one list. init clears it.
    RecordingPrintDevice m_out;
    // Each call of the preview handler appends the list it was given. With two extensions
    // selected, previewTakesTheFieldsAsTheyStand expects two entries.
    QList<QStringList> m_previews;

    // The main window's stand-in: the page beside the settings page's three controls.
    QWidget *m_window = nullptr;
    // init creates these for each test inside m_window, and cleanup deletes them with it. The
    // three controls carry the object names that init gives them.
    TCallEvaluationPage *m_page = nullptr;
    QLineEdit *m_vat = nullptr, *m_first = nullptr;
    QCheckBox *m_nstStattPin = nullptr;

    // Writes one print form into the temporary home. The three constants hold the @RechNr, @MWST
    // and @KundeName placeholders, and filled in they give the texts the tests look for, such as
    // "Rechnung 0000500".
    void layout(const QString &file)
    {
        TMyIniFile f(m_home.filePath(file));
        f.WriteString("PageSetup", "Page1Top", "600");
        f.WriteString("Fonts", "MaxFontIdx", "1");
        f.WriteString("Fonts", "Font1", "Arial;10;");
        f.WriteString("Listen", "Spaltenzahl", "1");
        f.WriteString("Listen", "Spalte0", "0;400;L;Datum;;1;1;1");
        f.WriteString("Listen", "Spalte1", "3;600;L;Ziel;;1;1;1");
        f.WriteString("Konstanten", "MaxIndex", "3");
        f.WriteString("Konstanten", "K1", "Rechnung @RechNr;100;100;L;1;1");
        f.WriteString("Konstanten", "K2", "MWST @MWST;100;200;L;1;1");
        f.WriteString("Konstanten", "K3", "Kunde @KundeName;100;300;L;1;1");
    }
    // Finds a child of the page by object name. It returns null when no child has that name.
    template <typename W> W *w(const char *name) const { return m_page->findChild<W *>(QLatin1String(name)); }
    // Selects list entries by their display text. A failed QVERIFY2 returns only from this helper:
    // the calling test keeps running but is already marked as failed.
    void select(const QStringList &entries)
    {
        auto *list = w<QListView>("ListBox_AuswNst");
        list->clearSelection();
        const QStringList all = m_page->ListModel().Entries();
        for (const QString &e : entries) {
            QVERIFY2(all.contains(e), qPrintable(all.join(" | ")));
            // The row is the entry's position in Entries(), so this relies on the model listing
            // its rows in that same order.
            list->selectionModel()->select(m_page->ListModel().index(int(all.indexOf(e))), QItemSelectionModel::Select);
        }
    }
    // Only Text events count, in the order they were printed. Begin and other events are skipped.
    QStringList printedTexts() const
    {
        QStringList t;
        for (const auto &e : m_out.events())
            if (e.kind == RecordingPrintDevice::Event::Text)
                t << e.text;
        return t;
    }
    QStringList rows(const QString &select)
    {
        QStringList l;
        m_site->dm.QueryToStrings(l, select);
        return l;
    }

private slots:
    // QUORPBX_HOME points at the temporary dir before the log directory or the site is created.
    void initTestCase()
    {
        qputenv("QUORPBX_HOME", m_home.path().toUtf8());
        SetEvaluationClock([] { return At("15.02.2024 10:00:00"); }); // period: January 2024
        m_log = new LogDir;
        m_site = new EvalSite;
        QVERIFY(m_site->ok);
        // The settings are stored in the site's database. Tariff 1 is "Patient" with a base fee of
        // 310, the amount the invoice tests add to the calls.
        m_settings = std::make_unique<TMyDBIniFile>(m_site->dm.Database(), QStringLiteral("hospital.ini"));
        m_settings->WriteString("Tarif1", "Name", "Patient");
        m_settings->WriteString("Tarif1", "IsEVN", "1");
        // The itemised lines in printOneExtension end in three '*', matching the 3 set here.
        m_settings->WriteString("Tarif1", "MaskEVN", "3");
        m_settings->WriteString("Tarif1", "GrundGeb", "310");
        m_settings->WriteString("Fibu", "MWSTSatz", "99"); // stored, but the page's field counts
        MainSettings = m_settings.get();
        m_tariffs = std::make_unique<TTarife>(m_settings.get());
        Tariffs = m_tariffs.get();
        // All four forms get the same layout, so the invoice and the itemised list both print the
        // three constants and the destination column.
        for (const char *f : { "RechnungT1.form", "RechnungR1.form", "evn.form", "evnPIN.form" })
            layout(QLatin1String(f));

        SetPrintSettings(m_settings.get());
        // Measuring goes to a fresh recording device each time, while real output is forwarded to
        // m_out. The preview handler only records each list and ignores its int argument.
        SetMeasuringDeviceFactory([] { return std::make_unique<RecordingPrintDevice>(); });
        SetOutputDeviceFactory([this] { return std::make_unique<ForwardingPrintDevice>(&m_out); });
        SetPreviewHandler([this](const QStringList &list, int &) { m_previews << list; });

        // Two extensions on tariff 1. Extension 100 has two January calls of 100 and 250 cents
        // (350 in all). "Ohne Nst" is created without an extension, which is what stops
        // combinedPersons.
        m_site->tariff(1, "Patient");
        m_site->nst("100", 1, "Innere", "K2");
        m_site->nst("200", 1, "Chirurgie", "K1");
        EvalSite::Call c;
        c.vnst = "100";
        c.start = At("03.01.2024 10:00:00");
        c.betrag = 100;
        c.zielnr = "0301234567";
        m_site->call(c);
        c.start = At("04.01.2024 11:00:00");
        c.betrag = 250;
        c.zielnr = "0401234567";
        m_site->call(c);
        m_site->person("Muster", "Max", 1, QVariant(), "100");
        m_site->person("Ohne", "Nst", 1);
    }
    // The globals and factories are cleared before the site they refer to is deleted.
    void cleanupTestCase()
    {
        SetMeasuringDeviceFactory({});
        SetOutputDeviceFactory({});
        SetPreviewHandler({});
        SetPrintSettings(nullptr);
        SetEvaluationClock({});
        MainSettings = nullptr;
        Tariffs = nullptr;
        delete m_site;
        delete m_log;
        qunsetenv("QUORPBX_HOME");
    }
    // Each test starts with an empty RECHNUNG table and no archive folder. The field defaults are
    // VAT 19, first number 0000500 and the checkbox unticked. StartUp runs before PageShown.
    void init()
    {
        // printOneExtension expects number 0000500, which needs the table to be empty.
        // previewTakesTheFieldsAsTheyStand adds its own row.
        m_site->exec("DELETE FROM RECHNUNG");
        QDir(m_home.filePath("Rechnung")).removeRecursively();
        m_out.clear();
        m_previews.clear();
        m_window = new QWidget;
        auto *l = new QVBoxLayout(m_window);
        m_page = new TCallEvaluationPage;
        l->addWidget(m_page);
        m_vat = new QLineEdit("19");
        m_vat->setObjectName("Edit_EinstFibuMWST");
        m_first = new QLineEdit("0000500");
        m_first->setObjectName("Edit_EinstFibuFirstRechNr");
        m_nstStattPin = new QCheckBox;
        m_nstStattPin->setObjectName("CheckBox_PBX_NSTstattPIN");
        for (QWidget *x : std::initializer_list<QWidget *> { m_vat, m_first, m_nstStattPin })
            l->addWidget(x);
        m_page->StartUp();
        m_page->PageShown();
    }
    void cleanup()
    {
        // Deleting the window also deletes the page and the three controls, since the layout made
        // them its children.
        delete m_window;
        m_window = nullptr;
    }

    // "Druck" of one extension with its itemised list: the invoice and the list are printed
    // and archived, the number comes from the first-number field, the row is stored.
    void printOneExtension()
    {
        select({ "100/1/Innere/K2/F" });
        w<QCheckBox>("CheckBox_AuswEVN")->setChecked(true);
        QTest::mouseClick(w<QPushButton>("Button_AuswDruck"), Qt::LeftButton);
        QVERIFY(DoPrint);
        QVERIFY(!DoPreview);
        const QStringList texts = printedTexts();
        // 350 cents of calls and the full base fee 310: 660 gross, VAT 19 % of it 1,05.
        QVERIFY2(texts.contains("Rechnung 0000500"), qPrintable(texts.join(" | ")));
        QVERIFY(texts.contains("MWST 1,05"));
        QVERIFY(texts.contains("Kunde Innere"));
        QVERIFY(texts.contains("0301234***"));
        QVERIFY(texts.contains("0401234***"));
        // Invoice and list as two documents.
        int begins = 0;
        for (const auto &e : m_out.events())
            begins += e.kind == RecordingPrintDevice::Event::Begin ? 1 : 0;
        QCOMPARE(begins, 2);
        // NETTO 555 is 660 / 1.19 = 554.6 rounded, and 660 − 555 = 105 is the printed VAT of 1,05.
        QCOMPARE(rows("SELECT RECHNR || '/' || NST || '/' || EVN || '/' || BRUTTO || '/' || NETTO FROM RECHNUNG"),
            QStringList({ "0000500/100/T/660/555" }));
        // The archive names use the real current date (QDate::currentDate), not the fixed
        // evaluation clock.
        const QString day = QDate::currentDate().toString("yyyyMMdd");
        QVERIFY(QFileInfo::exists(InvoiceArchivePath(day + "_0000500.BRE")));
        QVERIFY(QFileInfo::exists(InvoiceArchivePath(day + "_0000500.EVN")));
        QVERIFY(m_previews.isEmpty());
    }

    // "Vorschau" of two extensions: each shows the same next number, nothing is stored, and
    // the VAT rate is the field's current text (not the stored 99).
    void previewTakesTheFieldsAsTheyStand()
    {
        // The test expects the next number to follow this stored 0000777, not the field's 0000500.
        m_site->exec("INSERT INTO RECHNUNG (RECHNR) VALUES ('0000777')");
        m_vat->setText("7");
        select({ "100/1/Innere/K2/F", "200/1/Chirurgie/K1/F" });
        QTest::mouseClick(w<QPushButton>("Button_AuswVorschau"), Qt::LeftButton);
        QVERIFY(DoPreview);
        QVERIFY(!DoPrint);
        QCOMPARE(m_previews.size(), 2);
        // The ';' after the number shows that the text ends there, so a longer number cannot
        // match.
        QVERIFY2(m_previews.at(0).join("\n").contains("Rechnung 0000778;"), qPrintable(m_previews.at(0).join("\n")));
        QVERIFY(m_previews.at(1).join("\n").contains("Rechnung 0000778;"));
        // 660 gross at 7 %: net 617, VAT 43.
        QVERIFY(m_previews.at(0).join("\n").contains("MWST 0,43;"));
        // Still only the row inserted above: a preview stores no invoice.
        QCOMPARE(rows("SELECT COUNT(*) FROM RECHNUNG"), QStringList({ "1" }));
        QVERIFY(m_out.events().isEmpty());
    }

    // "Zusammenfassen" by person is offered only with "Nebenstelle statt PIN" ticked on the
    // settings page; a person without extension stops it with the message.
    void combinedPersons()
    {
        // With "Nebenstelle statt PIN" unticked, PIN mode hides the union checkbox. After ticking,
        // the test switches to Nst and back to PIN, so the visibility is checked after a fresh
        // radio change.
        w<QRadioButton>("RadioButton_AuswPIN")->click();
        QVERIFY(w<QCheckBox>("CheckBox_AuswUnion")->isHidden());
        m_nstStattPin->setChecked(true);
        w<QRadioButton>("RadioButton_AuswNst")->click();
        w<QRadioButton>("RadioButton_AuswPIN")->click();
        QVERIFY(!w<QCheckBox>("CheckBox_AuswUnion")->isHidden());
        w<QCheckBox>("CheckBox_AuswUnion")->setChecked(true);
        QCOMPARE(m_page->InvoiceRunOptions().mode, TInvoiceRunOptions::PersonsCombined);
        QVERIFY(m_page->InvoiceRunOptions().extensionInsteadOfPin);

        // The prompter records the messages the page shows, so the stop can be checked by its
        // text.
        ScriptedPrompter prompter;
        // Selecting all gives both persons, and "Ohne Nst" has no extension to combine by.
        w<QCheckBox>("CheckBox_SelectAll")->setChecked(true);
        QCOMPARE(m_page->SelectedEntries().size(), 2);
        QTest::mouseClick(w<QPushButton>("Button_AuswDruck"), Qt::LeftButton);
        QCOMPARE(
            prompter.texts(), QStringList({ "Zusammenfassen nicht möglich, wegen fehlender Nebenstellenzuordnung!" }));
        QVERIFY(m_out.events().isEmpty());
        QCOMPARE(rows("SELECT COUNT(*) FROM RECHNUNG"), QStringList({ "0" }));
    }

    // A VAT field that is not a whole number stops the run with a message.
    void vatNotAWholeNumber()
    {
        // "19%" is not a whole number. The message must quote the field's text, and nothing may be
        // printed or stored.
        m_vat->setText("19%");
        select({ "100/1/Innere/K2/F" });
        ScriptedPrompter prompter;
        QTest::mouseClick(w<QPushButton>("Button_AuswDruck"), Qt::LeftButton);
        QCOMPARE(prompter.shown().size(), 1);
        QVERIFY(prompter.texts().first().contains("19%"));
        QVERIFY(m_out.events().isEmpty());
        QCOMPARE(rows("SELECT COUNT(*) FROM RECHNUNG"), QStringList({ "0" }));
    }
};

QTEST_MAIN(TestInvoiceRunPage)
#include "tst_invoicerunpage.moc"
