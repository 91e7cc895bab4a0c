/*
 * Builds the "Allgemeines" settings page and moves its values between its controls and
 * MainSettings. The constructor creates the mandatory-field boxes, three search-field rows, the
 * language and printer choices and the two buttons. StartUp fills the printer list and loads
 * everything through Button_ReloadSonstigesClick. PageShown reloads the mandatory boxes, languages
 * and printer selection each time the page is shown with a user logged in. Saving writes [Printer]
 * PrinterName, [Admin] PINPflicht (only with right PF), Language and SEARCH1..3, then reloads; the
 * reload relabels the window's search labels and reruns the person search, finding those widgets
 * by objectName.
 */
#include "UAllgemeines.h"

#include "MyDBIniFil.h"
#include "UAdminProgram.h"
#include "UCfg.h"
#include "UCfgGui.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UDefaultPrinterChoice.h"
#include "UErrorHandlers.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UPrinterList.h"
#include "UPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Section name for every [Admin] key this page reads or writes.
const QString Admin = QStringLiteral("Admin");
// The search fields of "&Verwaltung" and their captions when not configured.
const char *const SearchEdits[] = { "Edit_SearchName", "Edit_SearchVorname", "Edit_SearchGebDatum" };
// SearchEdits, SearchLabels and SearchDefaults are indexed in parallel by row 0..2, and row n
// belongs to key SEARCHn+1, so all three arrays must keep this order.
const char *const SearchLabels[] = { "Label_SearchName", "Label_SearchVorname", "Label_SearchGebDatum" };
// Shown through AdminTranslate on the window's label whenever its row is unchecked.
const char *const SearchDefaults[] = { "&Name", "&Vorname", "&Geb.-Datum" };

// The stored PINPflicht string, or an empty string when no settings object exists.
QString pinPflicht()
{
    return MainSettings ? MainSettings->ReadString(Admin, QStringLiteral("PINPflicht"), QString()) : QString();
}

// Prefers the program's own printer list when PrinterList() returns one; otherwise asks Qt for the
// installed printer names.
QStringList printerNames()
{
    if (const TPrinterList *list = PrinterList())
        return list->Names();
    return QPrinterInfo::availablePrinterNames();
}

// The default-printer choice: opening its list first asks the print system again.
class TPrinterComboBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    // Refreshes the items just before the list opens, so printers added since the page was shown
    // appear; the refresh keeps the selected position, not the name, so a reordered list can put
    // another printer at that position.
    void showPopup() override
    {
        RefreshDefaultPrinterList(this, printerNames());
        QComboBox::showPopup();
    }
};
} // namespace

TPage_Allgemeines::TPage_Allgemeines(QWidget *parent)
    : TAdminPage(parent)
{
    setObjectName(QStringLiteral("Page_Allgemeines"));
    auto *outer = new QVBoxLayout(this);

    GroupBox_EinstAdminPflicht = new QGroupBox(QStringLiteral(" Pflichtfelder "), this);
    GroupBox_EinstAdminPflicht->setObjectName(QStringLiteral("GroupBox_EinstAdminPflicht"));
    auto *pflicht = new QGridLayout(GroupBox_EinstAdminPflicht);
    // Each pair is objectName and caption; the order must match MandatoryFieldNames(), because
    // loading and BuildPinPflicht pair boxes with field names by index.
    const char *const boxes[][2] = { { "CheckBox_PPDatAuf", "Aufnahme" }, { "CheckBox_PPName", "Name" },
        { "CheckBox_PPVorname", "Vorname" }, { "CheckBox_PPOrt", "Ort" }, { "CheckBox_PPStrasse", "Strasse" },
        { "CheckBox_PPGebTag", "Geburtstag" }, { "CheckBox_PPStation", "Station" }, { "CheckBox_PPZimmer", "Zimmer" } };
    for (const auto &b : boxes) {
        auto *box = new QCheckBox(QString::fromLatin1(b[1]), GroupBox_EinstAdminPflicht);
        box->setObjectName(QString::fromLatin1(b[0]));
        // The grid position comes from the count so far with three columns: box 0 lands at (0,0),
        // box 4 at (1,1), box 7 at (2,1).
        pflicht->addWidget(box, int(MandatoryBoxes.size()) / 3, int(MandatoryBoxes.size()) % 3);
        MandatoryBoxes << box;
    }
    // Station and room have no box on this page; theirs carry the stored entries through a save.
    MandatoryBoxes.at(6)->hide();
    MandatoryBoxes.at(7)->hide();
    outer->addWidget(GroupBox_EinstAdminPflicht);

    GroupBox_EinstSuchFelder = new QGroupBox(QStringLiteral("Suchfelder Einstellung"), this);
    GroupBox_EinstSuchFelder->setObjectName(QStringLiteral("GroupBox_EinstSuchFelder"));
    auto *search = new QGridLayout(GroupBox_EinstSuchFelder);
    auto *h1 = new QLabel(QStringLiteral("Datenbank-Feld"), GroupBox_EinstSuchFelder);
    h1->setObjectName(QStringLiteral("Label_EinstSearchFeld"));
    auto *h2 = new QLabel(QStringLiteral("Bezeichnung"), GroupBox_EinstSuchFelder);
    h2->setObjectName(QStringLiteral("Label_EinstSearchBezeichnung"));
    search->addWidget(h1, 0, 1);
    search->addWidget(h2, 0, 2);
    // Grid row n (1..3) builds one search row, since row 0 holds the headings; the lists and
    // lambdas use index n - 1.
    for (int n = 1; n <= 3; ++n) {
        auto *box = new QCheckBox(GroupBox_EinstSuchFelder);
        box->setObjectName(QStringLiteral("CheckBox_EinstSearch%1").arg(n));
        auto *column = new QComboBox(GroupBox_EinstSuchFelder);
        column->setObjectName(QStringLiteral("ComboBox_EinstSearch%1").arg(n));
        auto *caption = new QLineEdit(GroupBox_EinstSuchFelder);
        caption->setObjectName(QStringLiteral("Edit_EinstSearch%1").arg(n));
        auto *isDate = new QCheckBox(GroupBox_EinstSuchFelder);
        isDate->setObjectName(QStringLiteral("CheckBox_EinstisDatum%1").arg(n));
        // Never shown; it carries the date flag that the column choice sets and that the save
        // writes into SEARCHn.
        isDate->hide();
        search->addWidget(box, n, 0);
        search->addWidget(column, n, 1);
        search->addWidget(caption, n, 2);
        SearchBoxes << box;
        SearchColumns << column;
        SearchCaptions << caption;
        SearchIsDate << isDate;
        const int row = n - 1;
        connect(box, &QCheckBox::clicked, this, [this, row] { CheckBox_EinstSearchClick(row); });
        // activated fires only on a choice by the user, so SelectComboPrefix during a reload does
        // not overwrite the date flag read from settings.
        connect(column, &QComboBox::activated, this, [this, row] { ComboBox_EinstSearchChange(row); });
    }
    outer->addWidget(GroupBox_EinstSuchFelder);

    auto *grid = new QGridLayout;
    auto *langLabel = new QLabel(QStringLiteral("Standardsprache"), this);
    langLabel->setObjectName(QStringLiteral("Label_EinstAdminLanguage"));
    ComboBox_EinstAdminLanguage = new QComboBox(this);
    ComboBox_EinstAdminLanguage->setObjectName(QStringLiteral("ComboBox_EinstAdminLanguage"));
    auto *printerLabel = new QLabel(QStringLiteral("Standarddrucker"), this);
    printerLabel->setObjectName(QStringLiteral("Label3"));
    // The subclass above, so opening the list asks for printers again.
    ComboBox_DefaultPrinter = new TPrinterComboBox(this);
    ComboBox_DefaultPrinter->setObjectName(QStringLiteral("ComboBox_DefaultPrinter"));
    // The position chosen is remembered for this user at once.
    connect(ComboBox_DefaultPrinter, &QComboBox::activated, this,
        [this] { RememberDefaultPrinter(ComboBox_DefaultPrinter); });
    grid->addWidget(langLabel, 0, 0);
    grid->addWidget(ComboBox_EinstAdminLanguage, 0, 1);
    grid->addWidget(printerLabel, 1, 0);
    grid->addWidget(ComboBox_DefaultPrinter, 1, 1);
    outer->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    Button_ReloadSonstiges = new QPushButton(QStringLiteral("Neu laden"), this);
    Button_ReloadSonstiges->setObjectName(QStringLiteral("Button_ReloadSonstiges"));
    Button_SaveSonstiges = new QPushButton(QStringLiteral("Speichern"), this);
    Button_SaveSonstiges->setObjectName(QStringLiteral("Button_SaveSonstiges"));
    buttons->addStretch();
    buttons->addWidget(Button_ReloadSonstiges);
    buttons->addWidget(Button_SaveSonstiges);
    outer->addLayout(buttons);
    outer->addStretch();

    connect(Button_ReloadSonstiges, &QPushButton::clicked, this, &TPage_Allgemeines::Button_ReloadSonstigesClick);
    connect(Button_SaveSonstiges, &QPushButton::clicked, this, &TPage_Allgemeines::Button_SaveSonstigesClick);
}

// The printers must be listed before the reload, since the selection is later made by position
// within this list.
void TPage_Allgemeines::StartUp()
{
    ComboBox_DefaultPrinter->clear();
    ComboBox_DefaultPrinter->addItems(printerNames());
    Button_ReloadSonstigesClick();
}

void TPage_Allgemeines::loadMandatoryBoxes()
{
    const QString value = pinPflicht();
    for (int i = 0; i < MandatoryBoxes.size(); ++i)
        MandatoryBoxes.at(i)->setChecked(PinPflichtHas(value, MandatoryFieldNames().at(i)));
}

void TPage_Allgemeines::fillLanguages()
{
    ComboBox_EinstAdminLanguage->clear();
    // GetLanguages delivers tab-separated names; empty pieces are dropped, and without
    // LanguageTable the combo stays empty.
    if (LanguageTable)
        ComboBox_EinstAdminLanguage->addItems(
            LanguageTable->GetLanguages().split(QLatin1Char('\t'), Qt::SkipEmptyParts));
    // Falls back to "DEU" when the key or the settings object is missing.
    const QString language = MainSettings
        ? MainSettings->ReadString(Admin, QStringLiteral("Language"), QStringLiteral("DEU"))
        : QStringLiteral("DEU");
    SelectComboPrefix(ComboBox_EinstAdminLanguage, language);
}

void TPage_Allgemeines::PageShown()
{
    // Before a log-in there are no rights to judge, so the page is left as it is.
    if (UserName.isEmpty())
        return;
    MandatoryBoxes.at(6)->hide();
    MandatoryBoxes.at(7)->hide();
    loadMandatoryBoxes();
    fillLanguages();
    // Without right PF the whole mandatory group is hidden and its boxes disabled; the save then
    // leaves PINPflicht untouched.
    const bool pf = HasRight(UserRights, QStringLiteral("PF"));
    GroupBox_EinstAdminPflicht->setVisible(pf);
    for (QCheckBox *box : MandatoryBoxes)
        box->setEnabled(pf);
    const QString printer = MainSettings
        ? MainSettings->ReadString(QStringLiteral("Printer"), QStringLiteral("PrinterName"), QString())
        : QString();
    // The stored printer name must match an entry exactly and case-sensitively; an empty or
    // unknown name leaves no selection.
    ComboBox_DefaultPrinter->setCurrentIndex(
        printer.isEmpty() ? -1 : ComboBox_DefaultPrinter->findText(printer, Qt::MatchExactly | Qt::MatchCaseSensitive));
    // Choosing the page then applies the position this user chose last.
    PreselectDefaultPrinter(ComboBox_DefaultPrinter, printerNames());
}

bool TPage_Allgemeines::loadColumns()
{
    QString error;
    // Without the data module the list stays empty and the error text stays empty.
    m_columns = DataModule_Hosp_Arvelo ? PinColumns(DataModule_Hosp_Arvelo->Database(), &error) : QList<TPinColumn>();
    // An empty column list counts as failure whatever its cause; it is reported as an unhandled
    // error and callers stop their work.
    if (m_columns.isEmpty()) {
        ReportUnhandledError(error.isEmpty() ? QStringLiteral("Keine Datenbankverbindung.") : error);
        return false;
    }
    return true;
}

void TPage_Allgemeines::Button_ReloadSonstigesClick()
{
    // The mandatory boxes are reloaded only for a user with right PF.
    if (HasRight(UserRights, QStringLiteral("PF")))
        loadMandatoryBoxes();
    fillLanguages();
    // On failure the search rows, the window's labels and the person search keep their previous
    // state.
    if (!loadColumns())
        return;
    // Every row gets the same column list and is reset to the first column and an empty caption
    // before its stored value is applied.
    const QStringList columns = SearchableColumnNames(m_columns);
    for (int row = 0; row < 3; ++row) {
        SearchColumns.at(row)->clear();
        SearchColumns.at(row)->addItems(columns);
        SelectComboIndex(SearchColumns.at(row), 0);
        SearchCaptions.at(row)->clear();
    }
    for (int row = 0; row < 3; ++row) {
        // A missing SEARCHn key is parsed as an empty string.
        const TSearchField f = TSearchField::Parse(MainSettings
                ? MainSettings->ReadString(Admin, QStringLiteral("SEARCH%1").arg(row + 1), QString())
                : QString());
        SearchBoxes.at(row)->setChecked(f.configured);
        SelectComboPrefix(SearchColumns.at(row), f.column);
        SearchCaptions.at(row)->setText(f.caption);
        SearchIsDate.at(row)->setChecked(f.isDate);
    }
    // A checked row puts its caption on the window's label, an unchecked row the translated
    // default; for example, row 1 unchecked shows AdminTranslate("&Vorname"). Labels the window
    // lacks are skipped.
    if (QWidget *w = window()) {
        for (int row = 0; row < 3; ++row) {
            if (auto *label = w->findChild<QLabel *>(QString::fromLatin1(SearchLabels[row])))
                label->setText(SearchBoxes.at(row)->isChecked()
                        ? SearchCaptions.at(row)->text()
                        : AdminTranslate(QString::fromLatin1(SearchDefaults[row])));
        }
    }
    // Enables or disables each row's controls and reruns the search for each checked row whose
    // search field holds text.
    for (int row = 0; row < 3; ++row)
        CheckBox_EinstSearchClick(row);
    // Reruns the search of the name field as well, so "&Verwaltung" follows the reloaded settings.
    runPersonSearch(QString::fromLatin1(SearchEdits[0]));
}

void TPage_Allgemeines::Button_SaveSonstigesClick()
{
    // Without a settings object nothing is saved and no message appears.
    if (!MainSettings)
        return;
    // A ";" would end the caption inside SEARCHn and shift the date flag after it.
    for (const QLineEdit *caption : std::as_const(SearchCaptions)) {
        if (caption->text().contains(QLatin1Char(';'))) {
            Prompter().Message(AdminTranslate(QStringLiteral("Die Bezeichnung eines Suchfeldes darf kein \";\" "
                                                             "enthalten.")),
                TPrompter::Warning);
            return;
        }
    }
    // Writes the shown text, which is empty when no printer is selected.
    MainSettings->WriteString(
        QStringLiteral("Printer"), QStringLiteral("PrinterName"), ComboBox_DefaultPrinter->currentText());
    if (HasRight(UserRights, QStringLiteral("PF"))) {
        QList<bool> checked;
        for (QCheckBox *box : MandatoryBoxes)
            checked << box->isChecked();
        // The running program's MandatoryPersonFields is read back from the settings, so it holds
        // exactly what was stored.
        MainSettings->WriteString(Admin, QStringLiteral("PINPflicht"), BuildPinPflicht(checked));
        MandatoryPersonFields = pinPflicht();
    }
    MainSettings->WriteString(Admin, QStringLiteral("Language"), ComboBox_EinstAdminLanguage->currentText());
    // Unchecked rows are saved too, keeping their column and caption with configured false.
    for (int row = 0; row < 3; ++row) {
        TSearchField f;
        f.configured = SearchBoxes.at(row)->isChecked();
        f.column = SearchColumns.at(row)->currentText();
        f.caption = SearchCaptions.at(row)->text();
        f.isDate = SearchIsDate.at(row)->isChecked();
        MainSettings->WriteString(Admin, QStringLiteral("SEARCH%1").arg(row + 1), f.Text());
    }
    Prompter().Message(
        AdminTranslate(QStringLiteral("Bitte starten sie das Programm nach Abschluß aller Änderungen neu!")));
    // Reloading shows what was stored and applies it to the window's labels and search.
    Button_ReloadSonstigesClick();
}

void TPage_Allgemeines::CheckBox_EinstSearchClick(int row)
{
    // Unchecking only disables the row's controls; their values remain and are still saved.
    const bool on = SearchBoxes.at(row)->isChecked();
    SearchColumns.at(row)->setEnabled(on);
    SearchCaptions.at(row)->setEnabled(on);
    if (!on)
        return;
    QWidget *w = window();
    auto *edit = w ? w->findChild<QLineEdit *>(QString::fromLatin1(SearchEdits[row])) : nullptr;
    if (edit && !edit->text().isEmpty())
        runPersonSearch(edit->objectName());
}

void TPage_Allgemeines::ComboBox_EinstSearchChange(int row)
{
    // Loads the columns on demand when an earlier reload failed; if that fails again the date flag
    // is left unchanged.
    if (m_columns.isEmpty() && !loadColumns())
        return;
    SearchIsDate.at(row)->setChecked(IsPinDateField(m_columns, SearchColumns.at(row)->currentText()));
}

void TPage_Allgemeines::runPersonSearch(const QString &searchEdit)
{
    QWidget *w = window();
    auto *edit = w ? w->findChild<QLineEdit *>(searchEdit) : nullptr;
    // Emitting textChanged with the unchanged text runs whatever is connected to the field, as
    // typing would, without altering its contents.
    if (edit)
        emit edit->textChanged(edit->text());
}
