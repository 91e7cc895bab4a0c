/*
 * Lists the tariff slots the user's rights permit, edits the fields of one tariff, and edits the
 * special zones ("Sondergassen") of the tariff shown. ReloadTariffs builds a fresh TTarifAdmin and
 * TSpecialZones from the global settings and data module and fills the list.
 * ListBox_EinstTarifClick then copies the chosen tariff into the fields, records its slot in
 * m_shown with a snapshot in m_atLoad, and loads that slot's zone section into m_zones. Every zone
 * action needs m_zones and m_shown >= 0 and ends in fillZoneList, which rebuilds the zone list and
 * the number combo. Row changes made by code run under signal blockers, and the click handler is
 * then called once by hand.
 */
#include "UTarifPage.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UCfgGui.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UFEditorStart.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UPersonSearchPage.h"
#include "UPrompter.h"
#include "USGasse.h"
#include "UTarifAdmin.h"
#include "UTarife.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

std::function<void(const QString &formulare)> OpenFormularEditor = ShowFormularoptionen;

namespace {
// Returns the text unchanged while LanguageTable is null, so labels and messages still show before
// a language table exists.
QString Tr(const QString &text)
{
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

// One entry per row of the validity grid, rows 0 to 7; the German names are the keys handed to Tr.
const char *const DayNames[8]
    = { "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag", "Feiertag" };
const QString ZoneFileFilter = QStringLiteral("Textdateien (*.txt);;Alle Dateien (*.*)");
// Pads both sides of the first line of the confirmation questions.
const QString NineBlanks = QStringLiteral("         ");

// Yields an empty string for a cell that never got an item, so callers can read blank or newly
// added rows without a null check.
QString cellText(const QTableWidget *t, int row, int col)
{
    const QTableWidgetItem *i = t->item(row, col);
    return i ? i->text() : QString();
}

// Reuses an existing item so its flags stay as set; otherwise the table takes ownership of a new
// item.
void setCell(QTableWidget *t, int row, int col, const QString &text)
{
    if (QTableWidgetItem *i = t->item(row, col))
        i->setText(text);
    else
        t->setItem(row, col, new QTableWidgetItem(text));
}

// The time column edits through the mask of a time of day (first hour digit optional).
class TimeMaskDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only column 1, the time, gets the mask; the number and price columns edit as plain text. In
    // the mask, 0 allows a digit, 9 requires one, and '_' shows the blanks.
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *e = new QLineEdit(parent);
        if (index.column() == 1)
            e->setInputMask(QStringLiteral("09:99:99;_"));
        return e;
    }
};

} // namespace

// Left side: the tariff list with its delete and save buttons. Right side: the tariff fields above
// the zone group, which takes the spare height. buildTariffControls must run before the connects
// below, because it creates m_formularEditor.
TTarifPage::TTarifPage(QWidget *parent)
    : TAdminPage(parent)
{
    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("ListBox_EinstTarif"));
    m_list->setToolTip(QStringLiteral("Anzeige aller eingestellten Tarife"));
    m_list->installEventFilter(this);
    left->addWidget(m_list);
    auto *buttons = new QHBoxLayout;
    m_del = new QPushButton(QStringLiteral("Löschen"));
    m_del->setObjectName(QStringLiteral("Button_EinstTarifDel"));
    m_save = new QPushButton(QStringLiteral("Speichern"));
    m_save->setObjectName(QStringLiteral("Button_EinstTarifSave"));
    buttons->addWidget(m_del);
    buttons->addWidget(m_save);
    left->addLayout(buttons);
    top->addLayout(left);
    auto *right = new QVBoxLayout;
    top->addLayout(right, 1);
    right->addLayout(buildTariffControls());
    right->addWidget(buildZoneControls(), 1);

    connect(m_list, &QListWidget::currentRowChanged, this, &TTarifPage::ListBox_EinstTarifClick);
    connect(m_save, &QPushButton::clicked, this, &TTarifPage::Button_EinstTarifSaveClick);
    connect(m_del, &QPushButton::clicked, this, &TTarifPage::Button_EinstTarifDelClick);
    // The signal is emitted first, then the hook runs; both get the current "Formulare" text.
    connect(m_formularEditor, &QPushButton::clicked, this, [this] {
        emit FormularEditorRequested(m_formulare->text());
        if (OpenFormularEditor)
            OpenFormularEditor(m_formulare->text());
    });
}

TTarifPage::~TTarifPage() = default;

// Each field gets a label in column col and the edit in col + 1. The label's name drops the
// five-character "Edit_" prefix, so "Edit_EinstTarifNr" gets the label "Label_EinstTarifNr". A
// maxLength of 0 leaves the length unlimited.
QGridLayout *TTarifPage::buildTariffControls()
{
    auto *grid = new QGridLayout;
    auto edit = [&](const char *name, const QString &label, int row, int col, int maxLength = 0) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        auto *l = new QLabel(label, this);
        l->setObjectName(QStringLiteral("Label_") + QLatin1String(name).mid(5));
        l->setBuddy(e);
        grid->addWidget(l, row, col);
        grid->addWidget(e, row, col + 1);
        return e;
    };
    m_nr = edit("Edit_EinstTarifNr", QStringLiteral("Tarifnummer"), 0, 0, 3);
    m_nr->setToolTip(QStringLiteral("Nummer des Tarifs (Werte von 0 ... 31)"));
    m_name = edit("Edit_EinstTarifName", QStringLiteral("Tarifname"), 0, 2, 60);
    m_einheit = edit("Edit_EinstTarifEinheit", QStringLiteral("Preis/Einheit"), 1, 0);
    m_pinLen = edit("Edit_EinstTarifPinLen", QStringLiteral("Pin-Länge"), 1, 2);
    m_grundGeb = edit("Edit_EinstTarifGrundGeb", Tr(QStringLiteral("Grundgebühr)")), 2, 0);
    m_grundGeb->setToolTip(Tr(QStringLiteral("Monatliche Grundgebühr (Brutto) für den Anschluß")));
    m_maskEVN = edit("Edit_EinstTarifMaskEVN", QStringLiteral("Anzahl EVN Maskierung"), 2, 2, 2);
    m_tvgg = edit("Edit_EinstTarifTVGG", QStringLiteral("Grundgebühr TV"), 3, 0);
    m_inetgg = edit("Edit_EinstTarifINetGG", QStringLiteral("Grundgebühr Internet"), 3, 2);
    m_formulare = edit("Edit_EinstTarifFormulare", QStringLiteral("Formulare"), 4, 0);
    m_formulare->setToolTip(QStringLiteral("verwendete Formulare für Tarif - Mit Semikolon trennen"));
    m_formularEditor = new QPushButton(QStringLiteral("..."), this);
    m_formularEditor->setObjectName(QStringLiteral("Button_OpenFormularEditor"));
    grid->addWidget(m_formularEditor, 4, 2);
    m_evn = new QCheckBox(QStringLiteral("EVN"), this);
    m_evn->setObjectName(QStringLiteral("CheckBox_EinstTarifEVN"));
    m_virtNst = new QCheckBox(QStringLiteral("Virtuelle Nst. anzeigen"), this);
    m_virtNst->setObjectName(QStringLiteral("CheckBox_EinstVirtuelleNebenstelle"));
    grid->addWidget(m_evn, 5, 1);
    grid->addWidget(m_virtNst, 5, 3);

    // textEdited fires only for typing, so the setText below does not re-enter this handler. The
    // text is written back only when the filter changed it, so the caret stays put on ordinary
    // input.
    connect(m_nr, &QLineEdit::textEdited, this, [this] {
        QString t = m_nr->text();
        int caret = m_nr->cursorPosition();
        FilterTariffNumber(t, caret);
        if (t != m_nr->text()) {
            m_nr->setText(t);
            m_nr->setCursorPosition(caret);
        }
    });
    // Writes back only when AcceptDigitOnly returns false and has altered the text, restoring the
    // caret it computed.
    connect(m_einheit, &QLineEdit::textEdited, this, [this] {
        QString t = m_einheit->text();
        int caret = m_einheit->cursorPosition();
        if (!AcceptDigitOnly(t, caret) && t != m_einheit->text()) {
            m_einheit->setText(t);
            m_einheit->setCursorPosition(caret);
        }
    });
    return grid;
}

// Builds the zone group: the zone list with extended selection, so several zones can be deleted at
// once; the number combo and the three fields; the validity grid; the time/price grid; and the
// button row.
QGroupBox *TTarifPage::buildZoneControls()
{
    auto *box = new QGroupBox(QStringLiteral("Sondergassen "), this);
    box->setObjectName(QStringLiteral("GroupBox_Sondergassen"));
    auto *grid = new QGridLayout(box);
    m_zoneList = new QListWidget(box);
    m_zoneList->setObjectName(QStringLiteral("ListBox_EinstTarifSNummer"));
    m_zoneList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_zoneList->setToolTip(QStringLiteral("Sondergassen für den Tarif"));
    m_zoneList->installEventFilter(this);
    grid->addWidget(m_zoneList, 0, 0, 6, 1);

    m_zoneNr = new QComboBox(box);
    m_zoneNr->setObjectName(QStringLiteral("ComboBox_EinstTarifSGNr"));
    grid->addWidget(m_zoneNr, 0, 1, 1, 2);
    // Every zone field gets the same digit filter as the price-per-unit field.
    auto edit = [&](const char *name, const QString &label, int row) {
        auto *e = new QLineEdit(box);
        e->setObjectName(QLatin1String(name));
        grid->addWidget(new QLabel(label, box), row, 1);
        grid->addWidget(e, row, 2);
        connect(e, &QLineEdit::textEdited, this, [e] {
            QString t = e->text();
            int caret = e->cursorPosition();
            if (!AcceptDigitOnly(t, caret) && t != e->text()) {
                e->setText(t);
                e->setCursorPosition(caret);
            }
        });
        return e;
    };
    m_sgNr = edit("Edit_EinstTarifSGNr", QStringLiteral("laufende Nummer"), 1);
    m_sgGasse = edit("Edit_EinstTarifSGGasse", QStringLiteral("Gasse"), 2);
    m_sgGasse->setToolTip(QStringLiteral("Gewählte Nummer der Gassennummer (Rufnummer)"));
    m_sgTakt = edit("Edit_EinstTarifSGTakt", QStringLiteral("Taktung in Sekunden"), 3);

    grid->addWidget(new QLabel(QStringLiteral("Gültig am:"), box), 0, 3);
    // Eight rows (Monday to Sunday, then holiday) with two columns: the day name and its digit.
    m_gueltig = new QTableWidget(8, 2, box);
    m_gueltig->setObjectName(QStringLiteral("StringGrid_EinstTarifSGGueltig"));
    m_gueltig->setToolTip(QStringLiteral("Mittels Doppelklick kann weitergeschaltet werden"));
    m_gueltig->horizontalHeader()->hide();
    m_gueltig->verticalHeader()->hide();
    m_gueltig->setColumnWidth(0, 70);
    m_gueltig->setColumnWidth(1, 30);
    // A double-click steps the day's digit instead of opening the cell's editor.
    m_gueltig->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    grid->addWidget(m_gueltig, 1, 3, 5, 1);
    connect(m_gueltig, &QTableWidget::cellDoubleClicked, this, &TTarifPage::validityDoubleClicked);

    grid->addWidget(new QLabel(QStringLiteral("Zeit und Preis/Taktung"), box), 0, 4);
    // Columns are row number, time and price/pulse. A loaded zone gets one spare row beyond its
    // stored times for entering a new one.
    m_zeiten = new QTableWidget(1, 3, box);
    m_zeiten->setObjectName(QStringLiteral("StringGrid_EinstTarifSGZeiten"));
    m_zeiten->setToolTip(
        QStringLiteral("Nr, Zeit und Preis/Taktung der Sondergassen (Erst Gasse Speichern, dann Zeiten eintragen)"));
    m_zeiten->horizontalHeader()->hide();
    m_zeiten->verticalHeader()->hide();
    m_zeiten->setColumnWidth(0, 20);
    m_zeiten->setColumnWidth(1, 50);
    m_zeiten->setColumnWidth(2, 45);
    // The delegate is parented to the table, which therefore deletes it.
    m_zeiten->setItemDelegate(new TimeMaskDelegate(m_zeiten));
    m_zeiten->installEventFilter(this);
    grid->addWidget(m_zeiten, 1, 4, 5, 1);

    auto *buttons = new QHBoxLayout;
    auto button = [&](const char *name, const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, box);
        b->setObjectName(QLatin1String(name));
        if (!hint.isEmpty())
            b->setToolTip(hint);
        buttons->addWidget(b);
        return b;
    };
    auto *del
        = button("Button_EinstTarifSGDelete", QStringLiteral("Löschen"), QStringLiteral("Löschen der Gassennummer"));
    auto *save = button("Button_EinstTarifSGSave", QStringLiteral("Speichern"),
        QStringLiteral("Ist keine Nummer angegeben, wird die Sondergasse neu angelegt, sonst überschrieben"));
    auto *imp = button("Button_ImportSondergassen", QStringLiteral("Import"), QString());
    auto *exp = button("Button_ExportSondergassen", QStringLiteral("Export"), QString());
    auto *sort = button("Button_SGSortieren", QStringLiteral("Gassen sortieren "), QString());
    grid->addLayout(buttons, 6, 0, 1, 5);

    connect(m_zoneList, &QListWidget::currentRowChanged, this, &TTarifPage::ListBox_EinstTarifSNummerClick);
    connect(del, &QPushButton::clicked, this, &TTarifPage::Button_EinstTarifSGDeleteClick);
    connect(save, &QPushButton::clicked, this, &TTarifPage::Button_EinstTarifSGSaveClick);
    connect(imp, &QPushButton::clicked, this, &TTarifPage::ImportSpecialZones);
    connect(exp, &QPushButton::clicked, this, &TTarifPage::ExportSpecialZones);
    connect(sort, &QPushButton::clicked, this, &TTarifPage::Button_SGSortierenClick);
    connect(m_zoneNr, &QComboBox::activated, this, [this](int index) {
        // Every entry sets the running number; a numbered entry also shows its zone ("neu" does not).
        m_sgNr->setText(QString::number(index));
        // Running-number example: choosing "2" sets m_sgNr to "2", then shows zone 2, whose stored
        // Nr replaces that text. The blocker keeps setCurrentRow from calling the handler a second
        // time.
        if (const std::optional<int> n = ParseInt(m_zoneNr->itemText(index)); n && *n < m_zoneList->count()) {
            const QSignalBlocker block(m_zoneList);
            m_zoneList->clearSelection();
            m_zoneList->setCurrentRow(*n);
            ListBox_EinstTarifSNummerClick();
        }
    });
    // Runs last, because it fills cells of m_gueltig and m_zeiten and clears the zone edits, all
    // created above.
    ClearSpecialZoneEditor();
    return box;
}

void TTarifPage::StartUp()
{
    ReloadTariffs();
}

const char *const RestartAfterTariffChange
    = "Bitte starten sie nach einer Änderung des Tarifes das \"quorPBX Importmodul\" neu!";
const char *const RestartWorkstationsAfterTariffChange
    = "Bitte starten sie auch \"quorPBX\" an den anderen Arbeitsplätzen neu!";

void TTarifPage::applyToTariffModel()
{
    // This program prices, gives PINs and prints by the saved tariffs at once; the importer
    // and the other workstations read them at their next start.
    if (Tariffs && MainSettings)
        Tariffs->ReloadSlots(MainSettings);
}

void TTarifPage::RightsChanged()
{
    ReloadTariffs();
}

// The handler is called by hand, because currentRowChanged does not fire when row 0 was already
// current, and the fields must still show the first tariff.
void TTarifPage::PageShown()
{
    {
        const QSignalBlocker block(m_list);
        m_list->setCurrentRow(m_list->count() > 0 ? 0 : -1);
    }
    ListBox_EinstTarifClick();
}

// Without settings or data module only the list is emptied, and the fields keep what they showed.
// Otherwise both helpers are rebuilt, dropping any zones held so far, and the list shows only the
// slots Permitted returns for UserRights, with the first one selected.
void TTarifPage::ReloadTariffs()
{
    if (!MainSettings || !DataModule_Hosp_Arvelo) {
        m_list->clear();
        return;
    }
    m_admin = std::make_unique<TTarifAdmin>(*MainSettings, *DataModule_Hosp_Arvelo);
    m_zones = std::make_unique<TSpecialZones>(*MainSettings, *DataModule_Hosp_Arvelo);
    // Questions from the zone helper reach the user as a translated yes/no prompt; only "yes"
    // returns true.
    m_zones->Confirm = [this](const QString &question) {
        return Prompter().Question(Tr(question), TPrompter::YesNo, TPrompter::QuestionIcon) == TPrompter::AnswerYes;
    };
    m_admin->Reload();
    {
        const QSignalBlocker block(m_list);
        m_list->clear();
        for (const TTarifA &r : m_admin->Permitted(UserRights))
            m_list->addItem(r.ListLine());
        m_list->setCurrentRow(m_list->count() > 0 ? 0 : -1);
    }
    ListBox_EinstTarifClick();
    // The person search's tariff choice shows the names just mirrored.
    if (auto *search = window()->findChild<TPersonSearchPage *>())
        search->TariffsChanged();
}

void TTarifPage::clearTariffFields()
{
    // Leaves the three fee fields and both check boxes as they are; the combo is set to no
    // selection.
    for (QLineEdit *e : { m_nr, m_name, m_einheit, m_pinLen, m_formulare, m_maskEVN })
        e->clear();
    m_zoneNr->setCurrentIndex(-1);
}

// Fills the page from the selected list line. With no line or no TTarifAdmin, the fields are
// cleared and the snapshot is dropped.
void TTarifPage::ListBox_EinstTarifClick()
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item || !m_admin) {
        clearTariffFields();
        m_atLoad.reset();
        return;
    }
    // The slot number is the line's first blank-separated token: a line "3 Standard" gives 3. An
    // unparsable token, or a slot Find does not know, leaves the page as it was.
    const std::optional<int> idx = ParseInt(GetToken(item->text().trimmed(), 0, QStringLiteral(" ")));
    const TTarifA *r = idx ? m_admin->Find(*idx) : nullptr;
    if (!r)
        return;
    m_nr->setText(QString::number(r->idx));
    m_name->setText(r->Name);
    m_einheit->setText(QString::number(r->Einheit));
    m_maskEVN->setText(QString::number(r->MaskEVN));
    m_pinLen->setText(QString::number(r->PinLen));
    m_grundGeb->setText(QString::number(r->GrundGeb));
    m_tvgg->setText(QString::number(r->TVGG));
    m_inetgg->setText(QString::number(r->INetGG));
    m_formulare->setText(r->Formulare);
    // 0 and 1 set the box; any other stored value leaves it as it was.
    if (r->IsEVN == 0 || r->IsEVN == 1)
        m_evn->setChecked(r->IsEVN == 1);
    if (r->VirtNST == 0 || r->VirtNST == 1)
        m_virtNst->setChecked(r->VirtNST == 1);

    // m_shown must be set before zoneSection() is read below, or the zones of the previous tariff
    // would load.
    m_shown = r->idx;
    m_atLoad = TTarifAdmin::Shown(*r);
    ClearSpecialZoneEditor();
    m_zones->Load(zoneSection());
    fillZoneList(m_zones->Zones.isEmpty() ? -1 : 0);
}

// Rebuilds the zone list and the combo, and shows zone select if it exists. With 3 zones, the
// combo gets "0", "1", "2" and "3 <neu>", and fillZoneList(0) shows the first zone. A select of
// -1, or one past the end, leaves the editor empty.
void TTarifPage::fillZoneList(int select)
{
    {
        const QSignalBlocker block(m_zoneList);
        m_zoneList->clear();
        for (const TSGasse &z : std::as_const(m_zones->Zones))
            m_zoneList->addItem(z.Gasse);
    }
    FillSpecialZoneNumbers(int(m_zones->Zones.size()));
    SelectComboIndex(m_zoneNr, 0);
    if (select >= 0 && select < m_zoneList->count()) {
        {
            const QSignalBlocker block(m_zoneList);
            m_zoneList->setCurrentRow(select);
        }
        ListBox_EinstTarifSNummerClick();
    } else {
        ClearSpecialZoneEditor();
    }
}

QString TTarifPage::zoneSection() const
{
    return TSpecialZones::Section(m_shown);
}

void TTarifPage::ShowMissingValue(const QString &label)
{
    // The translated template's "%s" is replaced by the label, which the caller has already
    // translated.
    Prompter().Message(
        Tr(QStringLiteral("Im Feld \"%s\" fehlt der Wert!")).replace(QStringLiteral("%s"), label), TPrompter::Warning);
}

bool TTarifPage::ConfirmIrreversibleDelete()
{
    // The second, stronger question before any deletion; true only when the user answers yes.
    return Prompter().Question(NineBlanks + Tr(QStringLiteral("Wollen sie wirklich löschen?")) + NineBlanks
                   + QStringLiteral("\r\n\r\n") + Tr(QStringLiteral("Das Löschen kann nicht zurück genommen werden!")),
               TPrompter::YesNo)
        == TPrompter::AnswerYes;
}

// Reads the fields into a TTarifShown and hands it to TTarifAdmin::Save, together with the zones
// shown and the snapshot from loading.
void TTarifPage::Button_EinstTarifSaveClick()
{
    if (!m_admin)
        return;
    // An empty or non-numeric tariff number stops here before any other field is checked.
    const std::optional<int> idx = ParseInt(m_nr->text());
    if (!idx) {
        ShowMissingValue(Tr(QStringLiteral("Tarifnummer")));
        return;
    }
    TTarifShown t;
    t.idx = *idx;
    t.Name = m_name->text();
    t.IsEVN = m_evn->isChecked() ? 1 : 0;
    // A field that is no whole number (amounts are cents: "1,50" is none) stops the save after
    // the message, and the page keeps what was typed.
    const struct
    {
        QLineEdit *edit;
        const char *label;
        int *value;
    } numbers[] = { { m_grundGeb, "Grundgebühr)", &t.GrundGeb }, { m_einheit, "Preis/Einheit", &t.Einheit },
        { m_maskEVN, "Anzahl EVN Maskierung", &t.MaskEVN }, { m_pinLen, "Pin-Länge", &t.PinLen },
        { m_tvgg, "Grundgebühr TV", &t.TVGG }, { m_inetgg, "Grundgebühr Internet", &t.INetGG } };
    // Fields are checked in table order, and only the first failing one is reported and focused.
    for (const auto &n : numbers) {
        const std::optional<int> v = ParseInt(n.edit->text().trimmed());
        if (!v) {
            ShowMissingValue(Tr(QString::fromUtf8(n.label)));
            n.edit->setFocus();
            return;
        }
        *n.value = *v;
    }
    t.VirtNST = m_virtNst->isChecked() ? 1 : 0;
    t.Formulare = m_formulare->text();

    // The zones of the tariff shown go with the save (a copy when saved under another number).
    const QList<TSGasse> zones = m_zones->Zones;
    // Set before each save so that questions asked during Save appear as yes/no prompts on this
    // page.
    m_admin->Confirm = [this](const QString &question) {
        return Prompter().Question(Tr(question), TPrompter::YesNo, TPrompter::QuestionIcon) == TPrompter::AnswerYes;
    };
    // Passes nullptr when no tariff was loaded, so Save has no read state to compare against.
    switch (m_admin->Save(t, zones, UserRights, m_atLoad ? &*m_atLoad : nullptr)) {
    case TTarifAdmin::Refused:
        return;
    case TTarifAdmin::BadNumber:
        Prompter().Message(Tr(QStringLiteral("Nummer des Tarifs (Werte von 0 ... 31)")), TPrompter::Warning);
        return;
    case TTarifAdmin::NoRight:
        Prompter().Message(Tr(QStringLiteral("Keine Berechtigung für diesen Tarif!")), TPrompter::Warning);
        return;
    // Reloads the list and fields from storage before reporting the failure.
    case TTarifAdmin::Failed:
        ReloadTariffs();
        Prompter().Message(Tr(QStringLiteral("Der Tarif konnte nicht gespeichert werden!")), TPrompter::Error);
        return;
    case TTarifAdmin::Saved:
        break;
    }
    applyToTariffModel();
    // After a save the list is rebuilt and its first row is selected, not necessarily the tariff
    // just saved.
    ReloadTariffs();
    Prompter().Message(Tr(QString::fromUtf8(RestartAfterTariffChange)) + QLatin1Char(' ')
        + Tr(QString::fromUtf8(RestartWorkstationsAfterTariffChange)));
}

void TTarifPage::Button_EinstTarifDelClick()
{
    if (!m_admin)
        return;
    const QString number = m_nr->text().trimmed();
    const std::optional<int> idx = ParseInt(number);
    // The right needed is "T" plus the slot, e.g. "T5" for slot 5. A non-numeric number skips this
    // check, but it also skips the Delete call below.
    if (idx && !HasRight(UserRights, QStringLiteral("T") + QString::number(*idx))) {
        Prompter().Message(Tr(QStringLiteral("Keine Berechtigung für diesen Tarif!")), TPrompter::Warning);
        return;
    }
    if (Prompter().Question(
            Tr(QStringLiteral("Tarif")) + QStringLiteral(" %1 ").arg(number) + Tr(QStringLiteral("wirklich löschen?")),
            TPrompter::YesNo)
        != TPrompter::AnswerYes)
        return;
    // Asked only after the first question was answered yes. Once past that question the list is
    // reloaded whatever the outcome, and the tariff model is re-read only when Delete returns
    // Saved.
    if (ConfirmIrreversibleDelete() && idx && m_admin->Delete(*idx, UserRights) == TTarifAdmin::Saved)
        applyToTariffModel();
    ReloadTariffs();
}

// ---------------------------------------------------------------------------------------
// Zone editor

void TTarifPage::ClearSpecialZoneEditor()
{
    // Resets the zone editor: empties the three fields, writes the day names into column 0,
    // empties all eight digits and cuts the time grid to one blank row.
    m_sgNr->clear();
    m_sgGasse->clear();
    m_sgTakt->clear();
    for (int r = 0; r < 8; ++r) {
        setCell(m_gueltig, r, 0, Tr(QLatin1String(DayNames[r])));
        setCell(m_gueltig, r, 1, QString());
        // setCell has just made sure the item exists. These flags leave out ItemIsEditable, so
        // only the digit column can be edited.
        m_gueltig->item(r, 0)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
    // The day names show whole ("Donnerstag"), in whatever language, beside their digit.
    m_gueltig->resizeColumnToContents(0);
    // Both columns, the frame on each side and the vertical scroll bar together set the minimum
    // width, so the grid needs no horizontal scrolling.
    m_gueltig->setMinimumWidth(m_gueltig->columnWidth(0) + m_gueltig->columnWidth(1) + 2 * m_gueltig->frameWidth()
        + m_gueltig->verticalScrollBar()->sizeHint().width());
    m_zeiten->clearContents();
    m_zeiten->setRowCount(1);
}

// Combo entry i stands for zone position i. The extra last entry, e.g. "3 <neu>" for n = 3, is the
// position of a new zone.
void TTarifPage::FillSpecialZoneNumbers(int n)
{
    m_zoneNr->clear();
    for (int i = 0; i < n; ++i)
        m_zoneNr->addItem(QString::number(i));
    m_zoneNr->addItem(QString::number(n) + QStringLiteral(" <") + Tr(QStringLiteral("neu")) + QStringLiteral(">"));
}

void TTarifPage::ListBox_EinstTarifSNummerClick()
{
    // The row is read before ClearSpecialZoneEditor, which empties the editor but not the list
    // selection.
    const int pos = m_zoneList->currentRow();
    ClearSpecialZoneEditor();
    if (!m_zones || pos < 0 || pos >= m_zones->Zones.size())
        return;
    const TSGasse &z = m_zones->Zones.at(pos);
    m_sgNr->setText(QString::number(z.Nr));
    m_sgGasse->setText(z.Gasse);
    // One character of Gueltig per day: "10002000" puts 1 beside Monday and 2 beside Friday. A
    // shorter string leaves the remaining days blank.
    for (int d = 0; d < 8 && d < z.Gueltig.size(); ++d)
        setCell(m_gueltig, d, 1, z.Gueltig.mid(d, 1));
    m_sgTakt->setText(QString::number(z.Takt));
    m_zeiten->setRowCount(int(z.Zeiten.size()) + 1);
    for (int j = 0; j < z.Zeiten.size(); ++j) {
        setCell(m_zeiten, j, 0, QString::number(j + 1));
        setCell(m_zeiten, j, 1, z.Zeiten.at(j));
        // QList::value gives an empty price when there are fewer prices than times.
        setCell(m_zeiten, j, 2, z.Preise.value(j));
    }
    if (pos < m_zoneNr->count())
        m_zoneNr->setCurrentIndex(pos);
}

// Steps the day's digit on a double-click in column 1. With 3 time rows, the digit cycles 0, 1, 2,
// 0. A blank or non-numeric cell counts as 0, so it becomes 1.
void TTarifPage::validityDoubleClicked(int row, int column)
{
    if (column != 1)
        return;
    const int v = StrToIntDef(cellText(m_gueltig, row, 1), 0);
    setCell(m_gueltig, row, 1, v < m_zeiten->rowCount() - 1 ? QString::number(v + 1) : QStringLiteral("0"));
}

// Every row goes to CheckTimes, blank rows included. The rows are then written back, so the table
// shows them as they stand after the check. Rows with a time or price are numbered r + 1, blank
// ones get no number. The result is returned as an int.
int TTarifPage::CheckSpecialZoneTimes()
{
    QList<TZoneTimeRow> rows;
    for (int r = 0; r < m_zeiten->rowCount(); ++r)
        rows.append({ cellText(m_zeiten, r, 1), cellText(m_zeiten, r, 2) });
    const TSpecialZones::TimeCheck check = TSpecialZones::CheckTimes(rows);
    for (int r = 0; r < rows.size(); ++r) {
        const bool empty = rows.at(r).Zeit.isEmpty() && rows.at(r).Preis.isEmpty();
        setCell(m_zeiten, r, 0, empty ? QString() : QString::number(r + 1));
        setCell(m_zeiten, r, 1, rows.at(r).Zeit);
        setCell(m_zeiten, r, 2, rows.at(r).Preis);
    }
    return check;
}

// A failed time check shows its message and stores nothing. The grids are read only after the
// check, so they hold any rows it rewrote.
void TTarifPage::Button_EinstTarifSGSaveClick()
{
    if (!m_zones || m_shown < 0)
        return;
    const int check = CheckSpecialZoneTimes();
    if (check != TSpecialZones::TimesValid) {
        Prompter().Message(Tr(TSpecialZones::TimeCheckMessage(TSpecialZones::TimeCheck(check))), TPrompter::Error);
        return;
    }
    TZoneEdit edit;
    edit.Nr = m_sgNr->text();
    edit.Gasse = m_sgGasse->text();
    edit.Takt = m_sgTakt->text();
    for (int d = 0; d < 8; ++d)
        edit.Gueltig.append(cellText(m_gueltig, d, 1));
    for (int r = 0; r < m_zeiten->rowCount(); ++r)
        edit.Zeiten.append({ cellText(m_zeiten, r, 1), cellText(m_zeiten, r, 2) });

    // The current list row is passed as given, -1 when none is selected.
    const TSpecialZones::SaveOutcome out = m_zones->SaveZone(zoneSection(), edit, m_zoneList->currentRow());
    if (out.MissingTakt)
        ShowMissingValue(Tr(QStringLiteral("Taktung in Sekunden")));
    for (const QString &m : out.Messages)
        Prompter().Message(m.startsWith(QLatin1String("Der Preis")) ? Tr(m) : m, TPrompter::Error);
    // Any message, or a missing pulse value, returns before the list is rebuilt, so what was typed
    // stays in the editor. On success the editor shows the zone at out.Position.
    if (!out.Messages.isEmpty() || out.MissingTakt)
        return;
    fillZoneList(out.Position);
}

void TTarifPage::Button_EinstTarifSGDeleteClick()
{
    // Nothing happens without a current row or without a "yes" to the irreversible-delete
    // question.
    if (!m_zones || m_shown < 0 || m_zoneList->currentRow() < 0 || !ConfirmIrreversibleDelete())
        return;
    // Collects the selected rows in ascending order, or the current row when none is selected;
    // afterwards the first zone is shown.
    QList<int> positions;
    for (int i = 0; i < m_zoneList->count(); ++i)
        if (m_zoneList->item(i)->isSelected())
            positions.append(i);
    if (positions.isEmpty())
        positions.append(m_zoneList->currentRow());
    m_zones->DeleteZones(zoneSection(), positions);
    fillZoneList(0);
}

void TTarifPage::Button_SGSortierenClick()
{
    if (!m_zones || m_shown < 0)
        return;
    // The sorted order is stored before the list is rebuilt from m_zones.
    m_zones->SortAndStore(zoneSection());
    fillZoneList(0);
}

void TTarifPage::ExportSpecialZones()
{
    if (!m_zones || m_shown < 0)
        return;
    // The lines are built before the dialog, and their count is what the success message reports.
    const QStringList lines = m_zones->ExportLines(m_shown);
    QString file
        = Prompter().SaveFile(Tr(QStringLiteral("Sondergassen exportieren nach...")), ProgramDir(), ZoneFileFilter);
    if (file.isEmpty())
        return;
    // A name with no suffix gets ".txt": "zonen" is saved as "zonen.txt".
    if (QFileInfo(file).suffix().isEmpty())
        file += QStringLiteral(".txt");
    // A write failure is logged with the time and the file name, and also shown to the user.
    if (!SaveStringsToFile(file, lines)) {
        WriteLog(NowText() + QStringLiteral(" Error :") + file + QStringLiteral(" nicht geschrieben"));
        Prompter().Message(Tr(QStringLiteral("Die Datei konnte nicht geschrieben werden!")), TPrompter::Error);
        return;
    }
    Prompter().Message(QString::number(lines.size()) + Tr(QStringLiteral(" Sondergassen wurde exportiert.")));
}

void TTarifPage::ImportSpecialZones()
{
    if (!m_zones || m_shown < 0)
        return;
    const QString file
        = Prompter().OpenFile(Tr(QStringLiteral("Sondergassen importieren aus...")), ProgramDir(), ZoneFileFilter);
    if (file.isEmpty())
        return;
    QStringList lines;
    if (!LoadStringsFromFile(file, lines)) {
        WriteLog(NowText() + QStringLiteral(" Error :") + file + QStringLiteral(" nicht lesbar"));
        Prompter().Message(Tr(QStringLiteral("Die Datei konnte nicht gelesen werden!")), TPrompter::Error);
        return;
    }
    // Asked only once a file was chosen, so that a cancelled dialog deletes nothing.
    if (Prompter().Question(NineBlanks + Tr(QStringLiteral("Möchten sie vor dem Import alle Sondergassen löschen?"))
                + NineBlanks + QStringLiteral("\r\n\r\n")
                + Tr(QStringLiteral("Das Löschen kann nicht zurück genommen werden!")),
            TPrompter::YesNo)
        == TPrompter::AnswerYes)
        m_zones->DeleteKeys(zoneSection());

    // The window repaints while a long file is read in; the page takes no input meanwhile.
    setEnabled(false);
    // BetweenLines runs from Import between lines. It repaints at most every 50 ms and skips user
    // input while the page is disabled.
    QElapsedTimer painted;
    painted.start();
    m_zones->BetweenLines = [&painted] {
        if (painted.elapsed() >= 50) {
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            painted.restart();
        }
    };
    const TSpecialZones::ImportOutcome out = m_zones->Import(lines, UserRights);
    // Cleared at once, because the callback holds a reference to the local timer, which ends with
    // this function.
    m_zones->BetweenLines = nullptr;
    setEnabled(true);
    Prompter().Message(QString::number(out.Imported) + Tr(QStringLiteral(" Sondergassen wurde importiert.")));
    if (!out.BadLines.isEmpty())
        Prompter().Message(Tr(QStringLiteral("Diese Zeilen wurden nicht importiert:")) + QStringLiteral("\r\n")
                + out.BadLines.join(QStringLiteral("\r\n")),
            TPrompter::Warning);
    // Reloads the zones from storage, then stores them sorted, so imported and kept zones show in
    // one order.
    m_zones->Load(zoneSection());
    m_zones->SortAndStore(zoneSection());
    fillZoneList(m_zones->Zones.isEmpty() ? -1 : 0);
}

// Handles key presses only. Delete on the tariff list deletes the tariff and selects the first
// row. On the zone list, Select All selects every zone, Return or Enter saves the zone and Delete
// deletes the selection. Return or Enter in the last row's price column of the time grid adds a
// row.
bool TTarifPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return TAdminPage::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (watched == m_list && key->key() == Qt::Key_Delete) {
        Button_EinstTarifDelClick();
        if (m_list->count() > 0)
            m_list->setCurrentRow(0);
        return true;
    }
    if (watched == m_zoneList) {
        if (key->matches(QKeySequence::SelectAll)) {
            m_zoneList->selectAll();
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Button_EinstTarifSGSaveClick();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            Button_EinstTarifSGDeleteClick();
            return true;
        }
    }
    if (watched == m_zeiten && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && m_zeiten->currentRow() == m_zeiten->rowCount() - 1 && m_zeiten->currentColumn() == 2) {
        m_zeiten->setRowCount(m_zeiten->rowCount() + 1);
        return true;
    }
    return TAdminPage::eventFilter(watched, event);
}
