/*
 * Builds the invoicing and administration settings page and moves its values between the controls
 * and the stored settings. The constructor creates every control under an object name, and the
 * reload and save handlers find each control again by that name through edit() and box(), so the
 * names in both places must match. The reload loads a TFibuSettings from MainSettings for the
 * page's instance id and copies it into the controls and into program-wide switches. The save
 * builds a fresh TFibuSettings from the controls, stores it, and then applies a changed language
 * to the window. Values the controls cannot show, such as a card reader whose plug-in is absent or
 * a stored language, are kept in members so that a save writes them back.
 */
#include "UFibuPage.h"

#include "MyDBIniFil.h"
#include "UAdminProgram.h"
#include "UCRS.h"
#include "UCfg.h"
#include "UCfgGui.h"
#include "UConfigLoader.h"
#include "UFibuSettings.h"
#include "UMulLang.h"
#include "UMulLangForm.h"
#include "UPersonSearchPage.h"
#include "UPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Only the reload sets these switches, never the save: after a save they keep the values of the
// last reload until the page is loaded again.
TAdminSwitches AdminSwitches;

namespace {
// Translates a fixed text into CurrentLanguage when a language table exists; without a table the
// text comes back as given.
QString Tr(const QString &text)
{
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

// The groups the page keeps hidden: their controls are filled and written back, so that
// their keys keep the values set in the settings table.
struct HiddenBox
{
    // The object name by which the reload and save look up the checkbox.
    const char *name;
    // Held as UTF-8 and turned into a QString with fromUtf8 when the box is made.
    const char *caption;
};
} // namespace

// Every control has the page or one of its group boxes as parent, so findChild reaches it even
// inside the hidden group. Only the object names matter to the handlers, not the order of
// creation.
TFibuPage::TFibuPage(QWidget *parent)
    : TAdminPage(parent)
{
    auto *top = new QVBoxLayout(this);

    // Puts the label in column 0 and the edit in column 1 of the given row. Callers ignore the
    // returned pointer, because the handlers find the edit again by its object name.
    auto addEdit = [this](QGridLayout *grid, const char *name, const QString &label, int row) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        grid->addWidget(new QLabel(label, this), row, 0);
        grid->addWidget(e, row, 1);
        return e;
    };
    // Appends a checkbox under its object name to the given layout; like addEdit, its result is
    // found again by name later.
    auto addBox = [this](QLayout *layout, const char *name, const QString &caption) {
        auto *b = new QCheckBox(caption, this);
        b->setObjectName(QLatin1String(name));
        layout->addWidget(b);
        return b;
    };

    auto *invoice = new QGroupBox(QStringLiteral("Einstellungen zum Rechnungsmodul"), this);
    invoice->setObjectName(QStringLiteral("GroupBox_Rechnungslegung"));
    auto *ig = new QGridLayout(invoice);
    addEdit(ig, "Edit_EinstFibuMWST", QStringLiteral("MWST (in %)"), 0);
    addEdit(ig, "Edit_EinstFibuFirstRechNr", QStringLiteral("Erste Rechnungsnummer"), 1);
    addEdit(ig, "Edit_EinstFibuPINRechForm", QStringLiteral("PIN Rechnungsformular"), 2);
    addEdit(ig, "Edit_EinstFibuNSTRechForm", QStringLiteral("NST Rechnungsformular"), 3);
    // The two "..." buttons sit in column 2, beside the form rows 2 and 3, and fill the edit on
    // their own row with a picked file name.
    auto *pinForm = new QPushButton(QStringLiteral("..."), invoice);
    pinForm->setObjectName(QStringLiteral("Button_LoadRechFormPIN"));
    auto *nstForm = new QPushButton(QStringLiteral("..."), invoice);
    nstForm->setObjectName(QStringLiteral("Button_LoadRechFormNST"));
    ig->addWidget(pinForm, 2, 2);
    ig->addWidget(nstForm, 3, 2);
    top->addWidget(invoice);

    auto *display = new QGroupBox(QStringLiteral("Anzeige Optionen"), this);
    display->setObjectName(QStringLiteral("GroupBox_EinstAdminAnzeigeOptions"));
    auto *dl = new QVBoxLayout(display);
    addBox(dl, "CheckBox_EinstAdminPINAnzeige",
        QStringLiteral("PIN wird in Übersicht angezeigt (nur von berechtigten Nutzern)"));
    top->addWidget(display);

    auto *print = new QGroupBox(QStringLiteral("Einstellungen"), this);
    print->setObjectName(QStringLiteral("GroupBox_EinstAdminDrucken"));
    auto *pl = new QVBoxLayout(print);
    addBox(pl, "CheckBox_PBX_NSTstattPIN", QStringLiteral("Nebenstelle statt PIN"));
    top->addWidget(print);

    // Not part of the page's layout; kept so that their keys are written back unchanged.
    auto *hidden = new QGroupBox(QStringLiteral("Sonstige Einstellungen"), this);
    hidden->setObjectName(QStringLiteral("GroupBox_EinstAdminSonstiges"));
    auto *hg = new QGridLayout(hidden);
    addEdit(hg, "Edit_EinstFibuWaehrung", QStringLiteral("Währung"), 0);
    addEdit(hg, "Edit_EinstFibuBelegDetail", QStringLiteral("Formular, detail"), 1);
    addEdit(hg, "Edit_EinstFibuBelegSumme", QStringLiteral("Formular, Summe"), 2);
    addEdit(hg, "Edit_EinstFibuArchivtage", QStringLiteral("Archivtage"), 3);
    addEdit(hg, "Edit_EinstFibuKBGebuehren", QStringLiteral("Übergabe, Gebühren"), 4);
    addEdit(hg, "Edit_EinstFibuKBPfand", QStringLiteral("Übergabe, Pfand"), 5);
    addEdit(hg, "Edit_EinstAdminDelPINs", QStringLiteral("Archivzeit PINs (Tage)"), 6);
    addEdit(hg, "Edit_EinstAdminDelCalls", QStringLiteral("Archivzeit Calls (Tage)"), 7);
    addEdit(hg, "Edit_EinstAdminPINPause", QStringLiteral("PIN - Pause (Tage)"), 8);
    // Kept as a member rather than found by name, because the reload rebuilds its items and the
    // save reads both its index and its text.
    m_cardReader = new QComboBox(hidden);
    m_cardReader->setObjectName(QStringLiteral("ComboBox_CRSTyp"));
    hg->addWidget(new QLabel(QStringLiteral("Leser-Typ"), hidden), 9, 0);
    hg->addWidget(m_cardReader, 9, 1);
    // A nested layout spanning both grid columns at row 10 holds the hidden checkboxes one below
    // another.
    auto *hb = new QVBoxLayout;
    hg->addLayout(hb, 10, 0, 1, 2);
    // The order only sets the order of the boxes in the hidden group. Each name has to match the
    // one used by the reload and the save, or their lookup finds nothing.
    const HiddenBox boxes[] = {
        { "CheckBox_FibuPrintUnbar", "unbare Zahlungen gesondert ausweisen" },
        { "CheckBox_FibuNegPay", "Negative Auszahlungen möglich" },
        { "CheckBox_FibuLogFile", "Logfile erstellen für Befehle" },
        { "CheckBox_GGFrei", "Frei" },
        { "CheckBox_GGEntlassen", "Entlassen" },
        { "CheckBox_GGAbgemeldet", "Abgemeldet" },
        { "CheckBox_GGGesperrt", "Gesperrt" },
        { "CheckBox_AdminDebug", "Debug Modus" },
        { "CheckBox_AdminMaximized", "maximiert starten" },
        { "CheckBox_AdminMayClose", "Beenden zulassen" },
        { "CheckBox_AdminStationToNst", "Station als Nebenstelle" },
        { "CheckBox_AdminGuthabenAnzeige", "Anzeige Guthaben im Verwaltungsfenster" },
        { "CheckBox_AdminNoAutoPfand", "Kein Abzug des Pfandes bei Einlegen der Karte" },
        { "CheckBox_AdminNoHandChangeFirst", "Kein Vorrang von händigen Statusänderungen (Frei,Gesperrt u.s.w.)" },
        { "CheckBox_AdminAbmeldungBeiKartenziehen", "Status \"Abgemeldet\" Bei Kartenziehen" },
        { "CheckBox_AdminDruckZahlungsBeleg", "Zahlungsbeleg drucken" },
        { "CheckBox_AdminDruckZahlungsBelegDoppelt", "Zahlungsbeleg doppelt drucken" },
        { "CheckBox_AdminDruckQuittungDoppelt", "Neue Quittung doppelt drucken" },
    };
    for (const HiddenBox &b : boxes)
        addBox(hb, b.name, QString::fromUtf8(b.caption));
    // Hidden but still a child of the page, so the reload fills it and the save reads it like the
    // visible controls.
    hidden->hide();
    top->addWidget(hidden);

    auto *buttons = new QHBoxLayout;
    auto *reload = new QPushButton(QStringLiteral("Neu laden"), this);
    reload->setObjectName(QStringLiteral("Button_EinstFibuReload"));
    auto *save = new QPushButton(QStringLiteral("Speichern"), this);
    save->setObjectName(QStringLiteral("Button_EinstFibuSave"));
    buttons->addWidget(reload);
    buttons->addWidget(save);
    buttons->addStretch(1);
    top->addLayout(buttons);
    top->addStretch(1);

    // Each button goes straight to its handler; the reload is also reached through StartUp and
    // PageShown.
    connect(reload, &QPushButton::clicked, this, &TFibuPage::Button_EinstFibuReloadClick);
    connect(save, &QPushButton::clicked, this, &TFibuPage::Button_EinstFibuSaveClick);
    connect(pinForm, &QPushButton::clicked, this, &TFibuPage::Button_LoadRechFormPINClick);
    connect(nstForm, &QPushButton::clicked, this, &TFibuPage::Button_LoadRechFormNSTClick);
}

// Searches all descendants by object name. The handlers use the result without a null check, so
// every name they pass must be one created in the constructor.
QLineEdit *TFibuPage::edit(const char *name) const
{
    return findChild<QLineEdit *>(QLatin1String(name));
}

// The checkbox counterpart of edit(), with the same rule on names.
QCheckBox *TFibuPage::box(const char *name) const
{
    return findChild<QCheckBox *>(QLatin1String(name));
}

// An id set through SetInstanceId wins unless it is null; a null member falls back to the global
// InstanceId.
QString TFibuPage::instanceId() const
{
    return m_instanceId.isNull() ? InstanceId : m_instanceId;
}

// Searches the whole top-level window, because the combo belongs to another page. It returns
// nullptr when that window holds no such combo, and the reload and save both allow for that.
QComboBox *TFibuPage::languageCombo() const
{
    return window()->findChild<QComboBox *>(QStringLiteral("ComboBox_EinstAdminLanguage"));
}

// The first fill at start-up is the same as a reload.
void TFibuPage::StartUp()
{
    Button_EinstFibuReloadClick();
}

// Reloads at each showing, so the page reflects what was stored, for example by another page or
// workstation.
void TFibuPage::PageShown()
{
    Button_EinstFibuReloadClick();
}

void TFibuPage::Button_EinstFibuReloadClick()
{
    // Without MainSettings the page shows the defaults of a fresh TFibuSettings.
    TFibuSettings s;
    if (MainSettings)
        s.Load(*MainSettings, instanceId());
    edit("Edit_EinstFibuWaehrung")->setText(s.Waehrung);
    edit("Edit_EinstFibuBelegDetail")->setText(s.BelegFormDetail);
    edit("Edit_EinstFibuBelegSumme")->setText(s.BelegFormSumme);
    edit("Edit_EinstFibuArchivtage")->setText(s.KUeArchivDaysView);
    edit("Edit_EinstFibuKBGebuehren")->setText(s.KBStandGebuehren);
    edit("Edit_EinstFibuKBPfand")->setText(s.KBStandPfand);
    box("CheckBox_FibuPrintUnbar")->setChecked(s.PrintUnbar);
    box("CheckBox_FibuNegPay")->setChecked(s.NegPay);
    box("CheckBox_FibuLogFile")->setChecked(s.LogFile);
    // The log switch takes the stored value, not the box, at each reload.
    AdminSwitches.LogFile = s.LogFile;
    edit("Edit_EinstFibuMWST")->setText(s.MWSTSatz);
    edit("Edit_EinstFibuFirstRechNr")->setText(s.FirstRechnungsNr);
    edit("Edit_EinstFibuPINRechForm")->setText(s.PINRechnungsFormular);
    edit("Edit_EinstFibuNSTRechForm")->setText(s.NSTRechnungsFormular);
    box("CheckBox_GGFrei")->setChecked(s.GGFrei);
    box("CheckBox_GGEntlassen")->setChecked(s.GGEntlassen);
    box("CheckBox_GGAbgemeldet")->setChecked(s.GGAbgemeldet);
    box("CheckBox_GGGesperrt")->setChecked(s.GGGesperrt);

    // Rebuilt at each reload: first the "none" item, then the plug-ins found in the program
    // folder, which come as one string split at CRLF. An empty result adds nothing after the first
    // item.
    m_cardReader->clear();
    m_cardReader->addItem(QStringLiteral("---keiner---"));
    const QString plugins = ListCardReaderDlls(ProgramDir());
    if (!plugins.isEmpty())
        m_cardReader->addItems(plugins.split(QStringLiteral("\r\n")));
    // After this selection the next line reads an index below zero as a stored reader that has no
    // item in the list.
    SelectComboPrefix(m_cardReader, s.CardReader);
    // A reader whose plug-in is missing here stays configured for when it comes back.
    m_keptCardReader = m_cardReader->currentIndex() < 0 ? s.CardReader : QString();

    box("CheckBox_AdminDebug")->setChecked(s.Debug);
    box("CheckBox_AdminMaximized")->setChecked(s.isMaximized);
    box("CheckBox_AdminMayClose")->setChecked(s.MayClose);
    box("CheckBox_AdminStationToNst")->setChecked(s.StationToNst);
    // The global follows the stored value here and again directly at save.
    StationToNst = s.StationToNst;
    edit("Edit_EinstAdminDelPINs")->setText(s.DelPINs);
    edit("Edit_EinstAdminDelCalls")->setText(s.DelCalls);
    edit("Edit_EinstAdminPINPause")->setText(s.PINPause);
    box("CheckBox_EinstAdminPINAnzeige")->setChecked(s.PINAnzeige);
    box("CheckBox_AdminNoHandChangeFirst")->setChecked(s.NoHandChangeFirst);
    box("CheckBox_AdminAbmeldungBeiKartenziehen")->setChecked(s.AbmeldungBeiKartenziehen);
    box("CheckBox_AdminDruckZahlungsBeleg")->setChecked(s.DruckZahlungsBeleg);
    box("CheckBox_AdminDruckZahlungsBelegDoppelt")->setChecked(s.DruckZahlungsBelegDoppelt);
    box("CheckBox_AdminDruckQuittungDoppelt")->setChecked(s.DruckQuittungDoppelt);
    box("CheckBox_PBX_NSTstattPIN")->setChecked(s.PBXNebenstelle);
    box("CheckBox_AdminGuthabenAnzeige")->setChecked(s.GuthabenAnzeige);
    AdminSwitches.GuthabenAnzeige = s.GuthabenAnzeige;
    box("CheckBox_AdminNoAutoPfand")->setChecked(s.NoAutoPfandInsertCard);
    AdminSwitches.NoAutoPfandInsertCard = s.NoAutoPfandInsertCard;

    // Kept so that a save writes the stored language back when the language combo is absent or has
    // nothing selected.
    m_storedLanguage = s.Language;
    if (QComboBox *lang = languageCombo()) {
        lang->clear();
        if (LanguageTable) {
            // The table gives its language names as one tab-separated header; an empty header
            // leaves the combo empty.
            const QString header = LanguageTable->GetLanguages();
            if (!header.isEmpty())
                lang->addItems(header.split(QLatin1Char('\t')));
        }
        SelectComboPrefix(lang, s.Language);
    }
}

void TFibuPage::Button_EinstFibuSaveClick()
{
    // The invoice runs number on from the first invoice number and archive each invoice under
    // its number: one that cannot name a file is refused here, before a run meets it.
    QLineEdit *first = edit("Edit_EinstFibuFirstRechNr");
    // An empty result from InvoiceNumberFault accepts the number. Any other result is a reason,
    // shown translated together with the refused text. Focus then returns to the field and nothing
    // at all is stored.
    if (const QString fault = InvoiceNumberFault(first->text()); !fault.isEmpty()) {
        Prompter().Message(Tr(QStringLiteral("Die erste Rechnungsnummer kann so nicht gespeichert werden:"))
                + QStringLiteral(" \"") + first->text() + QStringLiteral("\"\r\n") + Tr(fault),
            TPrompter::Warning);
        first->setFocus();
        return;
    }
    // Filled only from the controls, so every key this page writes comes from a control. That is
    // why the hidden group must be filled by the reload.
    TFibuSettings s;
    s.Waehrung = edit("Edit_EinstFibuWaehrung")->text();
    s.BelegFormDetail = edit("Edit_EinstFibuBelegDetail")->text();
    s.BelegFormSumme = edit("Edit_EinstFibuBelegSumme")->text();
    s.KUeArchivDaysView = edit("Edit_EinstFibuArchivtage")->text();
    s.KBStandGebuehren = edit("Edit_EinstFibuKBGebuehren")->text();
    s.KBStandPfand = edit("Edit_EinstFibuKBPfand")->text();
    s.PrintUnbar = box("CheckBox_FibuPrintUnbar")->isChecked();
    s.NegPay = box("CheckBox_FibuNegPay")->isChecked();
    s.LogFile = box("CheckBox_FibuLogFile")->isChecked();
    s.MWSTSatz = edit("Edit_EinstFibuMWST")->text();
    s.FirstRechnungsNr = edit("Edit_EinstFibuFirstRechNr")->text();
    s.PINRechnungsFormular = edit("Edit_EinstFibuPINRechForm")->text();
    s.NSTRechnungsFormular = edit("Edit_EinstFibuNSTRechForm")->text();
    s.GGFrei = box("CheckBox_GGFrei")->isChecked();
    s.GGEntlassen = box("CheckBox_GGEntlassen")->isChecked();
    s.GGAbgemeldet = box("CheckBox_GGAbgemeldet")->isChecked();
    s.GGGesperrt = box("CheckBox_GGGesperrt")->isChecked();
    // Example: stored reader X without a plug-in gives index -1 after the reload and
    // m_keptCardReader = X, so X is written back. A chosen item, the "none" entry included, is
    // written as its text.
    s.CardReader = m_cardReader->currentIndex() >= 0 ? m_cardReader->currentText() : m_keptCardReader;
    s.Debug = box("CheckBox_AdminDebug")->isChecked();
    s.isMaximized = box("CheckBox_AdminMaximized")->isChecked();
    s.MayClose = box("CheckBox_AdminMayClose")->isChecked();
    s.StationToNst = box("CheckBox_AdminStationToNst")->isChecked();
    s.GuthabenAnzeige = box("CheckBox_AdminGuthabenAnzeige")->isChecked();
    s.NoAutoPfandInsertCard = box("CheckBox_AdminNoAutoPfand")->isChecked();
    s.PINAnzeige = box("CheckBox_EinstAdminPINAnzeige")->isChecked();
    s.NoHandChangeFirst = box("CheckBox_AdminNoHandChangeFirst")->isChecked();
    s.AbmeldungBeiKartenziehen = box("CheckBox_AdminAbmeldungBeiKartenziehen")->isChecked();
    s.DruckZahlungsBeleg = box("CheckBox_AdminDruckZahlungsBeleg")->isChecked();
    s.DruckZahlungsBelegDoppelt = box("CheckBox_AdminDruckZahlungsBelegDoppelt")->isChecked();
    s.DruckQuittungDoppelt = box("CheckBox_AdminDruckQuittungDoppelt")->isChecked();
    s.PBXNebenstelle = box("CheckBox_PBX_NSTstattPIN")->isChecked();
    s.DelPINs = edit("Edit_EinstAdminDelPINs")->text();
    s.DelCalls = edit("Edit_EinstAdminDelCalls")->text();
    s.PINPause = edit("Edit_EinstAdminPINPause")->text();
    const QComboBox *lang = languageCombo();
    // The same rule as the reader: with no combo or no selection, the language read at the last
    // reload is written back.
    s.Language = lang && lang->currentIndex() >= 0 ? lang->currentText() : m_storedLanguage;
    // Without MainSettings nothing is written, but the global and the window updates below still
    // run.
    if (MainSettings)
        s.Save(*MainSettings, instanceId());
    // Set from the checkbox at once, unlike AdminSwitches, which waits for the next reload.
    StationToNst = s.StationToNst;
    // The language as stored (a write that failed changes nothing) becomes the language in use,
    // and the window shows it at once: its German texts are put back, then translated anew.
    const QString language = MainSettings
        ? MainSettings->ReadString(QStringLiteral("Admin"), QStringLiteral("Language"), QStringLiteral("DEU"))
        : QStringLiteral("DEU");
    // Only a different language rebuilds the window's texts; saving the language already in use
    // leaves them alone.
    if (language != CurrentLanguage) {
        CurrentLanguage = language;
        // RestoreForm comes before TranslateForm, so the translation starts from the German texts
        // and not from the previous language.
        if (QWidget *w = window()) {
            RestoreForm(w);
            if (LanguageTable)
                TranslateForm(*LanguageTable, w, CurrentLanguage);
        }
    }
    // The search follows the saved options (the PIN pause is read at every search).
    if (auto *search = window()->findChild<TPersonSearchPage *>())
        search->Edit_SearchNameChange();
}

// Opens a file dialog in the program folder and keeps only the file name, without its folder. A
// cancelled dialog returns an empty name and leaves the field unchanged.
void TFibuPage::pickLayout(QLineEdit *field)
{
    const QString file = Prompter().OpenFile(Tr(QStringLiteral("Formular auswählen")), ProgramDir(),
        QStringLiteral("Formulare (*.form *.Form);;Alle Dateien (*.*)"));
    if (!file.isEmpty())
        field->setText(QFileInfo(file).fileName());
}

// Picks the form for PIN invoices into its edit.
void TFibuPage::Button_LoadRechFormPINClick()
{
    pickLayout(edit("Edit_EinstFibuPINRechForm"));
}

// Picks the form for extension invoices into its edit.
void TFibuPage::Button_LoadRechFormNSTClick()
{
    pickLayout(edit("Edit_EinstFibuNSTRechForm"));
}
