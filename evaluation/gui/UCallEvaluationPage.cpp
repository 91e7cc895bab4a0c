/*
 * Builds the call-evaluation page, with a period, a choice between evaluation by extension or by
 * PIN, three filter combos and options on the left, and the list of extensions or persons on the
 * right. The date and time pickers write the period into two hidden edits, and those texts are
 * what the list search and the invoice run read. Changes of a filter, of the "nur mit Gesprächen"
 * option or of the evaluation choice rebuild the list through the model. m_filtering keeps the
 * refills in PrepareEvaluation from searching at every step. The preview and print buttons collect
 * the selected rows and the options into TInvoiceRunOptions and hand them to TInvoiceRun.
 */
#include "UCallEvaluationPage.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UEvalClock.h"
#include "UMandant.h"
#include "UPrompter.h"
#include "UReKuFR.h"
#include "UTarife.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Sets the object name and returns the same pointer, so a widget can be created, named and
// assigned in one expression.
template <typename W> W *Named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// Sets the text of a widget without running its change handlers.
template <typename W, typename F> void Quietly(W *w, F f)
{
    // The previous blocking state is restored instead of simply unblocking, so a Quietly inside
    // another one leaves the outer block in place.
    const bool old = w->blockSignals(true);
    f();
    w->blockSignals(old);
}

void FillCombo(QComboBox *combo, const QStringList &items)
{
    // The empty first item is chosen, so after a fill the combo shows no value. Signals are
    // blocked, so the fill does not run RebuildList through currentIndexChanged.
    Quietly(combo, [&] {
        combo->clear();
        combo->addItem(QString());
        combo->addItems(items);
        combo->setCurrentIndex(0);
    });
}

// The database module's list read: an error leaves the list empty here (the combo gets only
// its empty entry).
QStringList Strings(const TSqlText &s)
{
    QStringList list;
    if (DataModule_Hosp_Arvelo)
        DataModule_Hosp_Arvelo->QueryToStrings(list, s.sql, s.params);
    return list;
}

} // namespace

TCallEvaluationPage::TCallEvaluationPage(QWidget *parent)
    : TAdminPage(parent)
{
    setObjectName(QStringLiteral("CallEvaluationPage"));
    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    // The stretch factors 1 and 2 give the list on the right two thirds of the width.
    top->addLayout(left, 1);
    top->addLayout(right, 2);

    auto *period = Named(new QGroupBox(QStringLiteral("Zeitraum")), "GroupBox_AuswZeitraum");
    auto *pg = new QGridLayout(period);
    m_datumVon = Named(new QDateEdit, "DateTimePicker_AuswDatumVon");
    m_datumBis = Named(new QDateEdit, "DateTimePicker_AuswDatumBis");
    // The times start as the whole day, 00:00:00 to 23:59:59, so a period set by dates alone
    // covers both end days completely.
    m_zeitVon = Named(new QTimeEdit(QTime(0, 0, 0)), "DateTimePicker_AuswZeitVon");
    m_zeitBis = Named(new QTimeEdit(QTime(23, 59, 59)), "DateTimePicker_AuswZeitBis");
    for (QDateEdit *d : { m_datumVon, m_datumBis }) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    for (QTimeEdit *t : { m_zeitVon, m_zeitBis })
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    // vonChanged and bisChanged write the period text into these hidden edits, and options and
    // InvoiceRunOptions read it back, so they hold the period used everywhere.
    m_editVon = Named(new QLineEdit, "Edit_AuswVon");
    m_editBis = Named(new QLineEdit, "Edit_AuswBis");
    m_editVon->hide();
    m_editBis->hide();
    pg->addWidget(Named(new QLabel(QStringLiteral("von")), "Label_AuswVon"), 0, 0);
    pg->addWidget(m_datumVon, 0, 1);
    pg->addWidget(m_zeitVon, 0, 2);
    pg->addWidget(Named(new QLabel(QStringLiteral("bis")), "Label_AuswBis"), 1, 0);
    pg->addWidget(m_datumBis, 1, 1);
    pg->addWidget(m_zeitBis, 1, 2);
    pg->addWidget(m_editVon, 2, 1);
    pg->addWidget(m_editBis, 2, 2);
    left->addWidget(period);

    m_auswahl = Named(new QGroupBox(QStringLiteral("Auswertung nach")), "RadioGroup_AuswAuswahl");
    auto *ag = new QVBoxLayout(m_auswahl);
    m_auswahlButtons = new QButtonGroup(this);
    auto *byNst = Named(new QRadioButton(QStringLiteral("Nebenstelle")), "RadioButton_AuswNst");
    auto *byPin = Named(new QRadioButton(QStringLiteral("PIN")), "RadioButton_AuswPIN");
    // The button ids are the TEvalBy values, so EvaluationBy can read checkedId directly.
    m_auswahlButtons->addButton(byNst, int(TEvalBy::Extension));
    m_auswahlButtons->addButton(byPin, int(TEvalBy::Person));
    byNst->setChecked(true);
    ag->addWidget(byNst);
    ag->addWidget(byPin);
    left->addWidget(m_auswahl);

    auto *filters = Named(new QGroupBox(QStringLiteral("Filter")), "GroupBox_AuswFilter");
    auto *fg = new QGridLayout(filters);
    m_tarif = Named(new QComboBox, "ComboBox_AuswTarif");
    m_abteilung = Named(new QComboBox, "ComboBox_AuswAbteilung");
    m_kostenst = Named(new QComboBox, "ComboBox_AuswKostenst");
    m_labelAbteilung = Named(new QLabel(QStringLiteral("Abteilung")), "Label_AuswAbteilung");
    m_labelKostenst = Named(new QLabel(QStringLiteral("Kostenstelle")), "Label_AuswKostenst");
    fg->addWidget(Named(new QLabel(QStringLiteral("Tarif")), "Label_AuswTarif"), 0, 0);
    fg->addWidget(m_tarif, 0, 1);
    fg->addWidget(m_labelAbteilung, 1, 0);
    fg->addWidget(m_abteilung, 1, 1);
    fg->addWidget(m_labelKostenst, 2, 0);
    fg->addWidget(m_kostenst, 2, 1);
    left->addWidget(filters);

    auto *options = Named(new QGroupBox(QStringLiteral("Optionen")), "GroupBox_AuswOptionen");
    auto *og = new QVBoxLayout(options);
    m_mitGebuehr = Named(new QCheckBox(QStringLiteral("nur mit Gesprächen")), "CheckBox_mitGebuehr");
    m_selectAll = Named(new QCheckBox(QStringLiteral("Alle auswählen")), "CheckBox_SelectAll");
    m_evn = Named(new QCheckBox(QStringLiteral("Einzelnachweis")), "CheckBox_AuswEVN");
    m_evnExtra = Named(new QCheckBox(QStringLiteral("EVN auf Extraseite")), "CheckBox_AuswEVNExtra");
    m_union = Named(new QCheckBox(QStringLiteral("Zusammenfassen")), "CheckBox_AuswUnion");
    for (QCheckBox *c : { m_mitGebuehr, m_selectAll, m_evn, m_evnExtra, m_union })
        og->addWidget(c);
    left->addWidget(options);

    // The invoice runs' buttons; further run controls belong in this row too.
    auto *runs = new QHBoxLayout;
    runs->setObjectName(QStringLiteral("Layout_AuswRuns"));
    m_preview = Named(new QPushButton(QStringLiteral("Vorschau")), "Button_AuswVorschau");
    m_print = Named(new QPushButton(QStringLiteral("Druck")), "Button_AuswDruck");
    runs->addWidget(m_preview);
    runs->addWidget(m_print);
    left->addLayout(runs);
    left->addStretch(1);

    m_labelList = Named(new QLabel(QStringLiteral("Nst/ Tarif/ Abt./ KSt./ PIN")), "Label_AuswNst");
    m_list = Named(new QListView, "ListBox_AuswNst");
    m_list->setModel(&m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setUniformItemSizes(true);
    right->addWidget(m_labelList);
    right->addWidget(m_list, 1);

    // idClicked fires on clicks only, so code that checks a button calls evaluationByChanged
    // itself.
    connect(m_auswahlButtons, &QButtonGroup::idClicked, this, [this] { evaluationByChanged(); });
    for (QComboBox *c : { m_tarif, m_abteilung, m_kostenst })
        connect(c, &QComboBox::currentIndexChanged, this, [this] { RebuildList(); });
    connect(m_mitGebuehr, &QCheckBox::toggled, this, [this] { RebuildList(); });
    connect(m_selectAll, &QCheckBox::toggled, this, &TCallEvaluationPage::selectAllClicked);
    connect(m_evn, &QCheckBox::toggled, this, &TCallEvaluationPage::itemisedClicked);
    connect(m_preview, &QPushButton::clicked, this, &TCallEvaluationPage::Button_AuswVorschauClick);
    connect(m_print, &QPushButton::clicked, this, &TCallEvaluationPage::Button_AuswDruckClick);
    // A date or time change only rewrites the period text and the other picker's limit. The list
    // is rebuilt only when unchecking "nur mit Gesprächen" emits its toggled signal, that is, when
    // the box was on.
    connect(m_datumVon, &QDateEdit::dateChanged, this, [this] { vonChanged(); });
    connect(m_zeitVon, &QTimeEdit::timeChanged, this, [this] { vonChanged(); });
    connect(m_datumBis, &QDateEdit::dateChanged, this, [this] { bisChanged(); });
    connect(m_zeitBis, &QTimeEdit::timeChanged, this, [this] { bisChanged(); });
}

void TCallEvaluationPage::StartUp()
{
    // The itemised list starts as a document of its own; the option itself is not shown.
    m_evnExtra->setChecked(true);
    m_evnExtra->hide();
    // The extra-page option is usable only while the itemised list is chosen, and itemisedClicked
    // keeps the two in step.
    m_evnExtra->setEnabled(m_evn->isChecked());
}

void TCallEvaluationPage::PageShown()
{
    PrepareEvaluation();
}

void TCallEvaluationPage::PrepareEvaluation()
{
    // m_filtering stays false while the combos and dates are set, so the toggled signal of the box
    // unchecked here does not search. It is switched on before evaluationByChanged, which then
    // rebuilds the list once.
    m_filtering = false;
    m_mitGebuehr->setChecked(false);
    // Only users with the "KX" right may choose evaluation by PIN. Everyone else is set to
    // extensions, and the choice is hidden from them.
    if (HasRight(UserRights, QStringLiteral("KX"))) {
        m_auswahl->show();
    } else {
        m_auswahlButtons->button(int(TEvalBy::Extension))->setChecked(true);
        m_auswahl->hide();
    }

    QStringList tariffs;
    const TSqlText t = TariffListStatement(TariffRights(UserRights));
    if (DataModule_Hosp_Arvelo) {
        QSqlQuery q(DataModule_Hosp_Arvelo->Database());
        // Each row gives a number in column 0 and a name in column 1. A failed query leaves the
        // tariff list empty.
        if (DataModule_Hosp_Arvelo->OpenQuerySQL(q, { t.sql }, t.params))
            while (q.next())
                tariffs << TariffComboText(q.value(0).toInt(), q.value(1).toString());
    }
    // The entries are sorted as text, after TariffComboText has formatted them.
    std::sort(tariffs.begin(), tariffs.end());
    FillCombo(m_tarif, tariffs);
    fillFilterCombos();
    m_filtering = true;

    // The default period is the previous month: the von date may not pass its end and the bis date
    // may not go before its start. The other bound of each picker is the widest range QDateEdit
    // offers.
    const TPeriod month = PreviousMonth(EvaluationNow().date());
    Quietly(m_datumVon, [&] { m_datumVon->setDateRange(QDate(1752, 9, 14), month.to.date()); });
    Quietly(m_datumBis, [&] { m_datumBis->setDateRange(month.from.date(), QDate(9999, 12, 31)); });
    // The dates are set with signals blocked, so vonChanged and bisChanged do not run, and the
    // period texts are therefore written here directly.
    Quietly(m_datumVon, [&] { m_datumVon->setDate(month.from.date()); });
    Quietly(m_datumBis, [&] { m_datumBis->setDate(month.to.date()); });
    m_editVon->setText(PeriodText(m_datumVon->date(), m_zeitVon->time()));
    m_editBis->setText(PeriodText(m_datumBis->date(), m_zeitBis->time()));
    evaluationByChanged();
}

void TCallEvaluationPage::fillFilterCombos()
{
    // Fills both filter combos for the current choice with the first and second filter values of
    // FilterValuesStatement, shown under Abteilung and Kostenstelle, or under Name and Vorname
    // when evaluating by PIN.
    const TEvalBy by = EvaluationBy();
    const QDate today = EvaluationNow().date();
    FillCombo(m_abteilung, Strings(FilterValuesStatement(by, 0, pinPause(), today)));
    FillCombo(m_kostenst, Strings(FilterValuesStatement(by, 1, pinPause(), today)));
}

void TCallEvaluationPage::evaluationByChanged()
{
    const bool byPerson = EvaluationBy() == TEvalBy::Person;
    m_labelList->setText(EvalTr(
        byPerson ? QStringLiteral("Name/ Vorname/ Tarif/ KundenID") : QStringLiteral("Nst/ Tarif/ Abt./ KSt./ PIN")));
    m_labelAbteilung->setText(EvalTr(byPerson ? QStringLiteral("Name") : QStringLiteral("Abteilung")));
    m_labelKostenst->setText(EvalTr(byPerson ? QStringLiteral("Vorname") : QStringLiteral("Kostenstelle")));
    // The caller's m_filtering is kept and restored afterwards. During PrepareEvaluation the flag
    // is already true by this point, so RebuildList below searches; when the flag was off, it
    // returns at once.
    const bool filtering = m_filtering;
    m_filtering = false;
    fillFilterCombos();
    m_filtering = filtering;
    m_union->setChecked(false);
    // Combining is offered always when evaluating by extension, but by PIN only when extensions
    // stand in for PINs. The box is unchecked on every change of choice.
    m_union->setVisible(!byPerson || nstStattPin());
    RebuildList();
}

void TCallEvaluationPage::RebuildList()
{
    // Nothing is searched while filtering is off or there is no database module, and the list then
    // keeps its last rows.
    if (!m_filtering || !DataModule_Hosp_Arvelo)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TCallListOptions o = options();
    // When the search for rows with calls fails, the box is unchecked with signals blocked so that
    // toggled does not re-enter RebuildList. The list is then built again without that condition,
    // and the second result is not checked.
    if (m_model.Rebuild(*DataModule_Hosp_Arvelo, o) == TCallListModel::SearchFailed) {
        // Without the search the option means nothing: switch it off and list without it.
        Quietly(m_mitGebuehr, [&] { m_mitGebuehr->setChecked(false); });
        o.onlyWithCalls = false;
        m_model.Rebuild(*DataModule_Hosp_Arvelo, o);
    }
    // No return lies between setting and restoring the cursor, so the wait cursor is always taken
    // off.
    QApplication::restoreOverrideCursor();
}

TCallListOptions TCallEvaluationPage::options() const
{
    TCallListOptions o;
    o.by = EvaluationBy();
    o.tariffRights = TariffRights(UserRights);
    o.tariff = m_tarif->currentText();
    o.filter1 = m_abteilung->currentText();
    o.filter2 = m_kostenst->currentText();
    // One now serves both ends, so both period texts are read against the same moment.
    const QDateTime now = EvaluationNow();
    o.from = PeriodValue(m_editVon->text(), now);
    o.to = PeriodValue(m_editBis->text(), now);
    o.pinPause = pinPause();
    o.nstStattPin = nstStattPin();
    o.onlyWithCalls = m_mitGebuehr->isChecked();
    return o;
}

void TCallEvaluationPage::vonChanged()
{
    // Unchecking the box runs RebuildList through its toggled connection only when the box was on.
    m_mitGebuehr->setChecked(false);
    // The "von" date picker cannot pass the "bis" date (its maximum); the "bis" date may not
    // go before it.
    Quietly(m_datumBis, [&] { m_datumBis->setMinimumDate(m_datumVon->date()); });
    m_editVon->setText(PeriodText(m_datumVon->date(), m_zeitVon->time()));
}

void TCallEvaluationPage::bisChanged()
{
    m_editBis->setText(PeriodText(m_datumBis->date(), m_zeitBis->time()));
    m_mitGebuehr->setChecked(false);
    // The von picker's maximum moves with signals blocked. Because the bis picker's minimum is the
    // von date, the von date is never past the new maximum.
    Quietly(m_datumVon, [&] { m_datumVon->setMaximumDate(m_datumBis->date()); });
}

void TCallEvaluationPage::selectAllClicked(bool on)
{
    if (on)
        m_list->selectAll();
    else
        m_list->clearSelection();
}

void TCallEvaluationPage::itemisedClicked(bool on)
{
    m_evnExtra->setEnabled(on);
    if (!on)
        m_evnExtra->setChecked(false);
}

TEvalBy TCallEvaluationPage::EvaluationBy() const
{
    return m_auswahlButtons->checkedId() == int(TEvalBy::Person) ? TEvalBy::Person : TEvalBy::Extension;
}

QList<int> TCallEvaluationPage::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex &i : m_list->selectionModel()->selectedRows())
        rows << i.row();
    // The rows are sorted ascending, so entries come in list order whatever order they were
    // selected in.
    std::sort(rows.begin(), rows.end());
    return rows;
}

QStringList TCallEvaluationPage::SelectedEntries() const
{
    QStringList entries;
    for (int row : selectedRows())
        entries << m_model.Entries().at(row);
    return entries;
}

QList<QStringList> TCallEvaluationPage::SelectedFields() const
{
    QList<QStringList> fields;
    for (int row : selectedRows())
        fields << m_model.Fields(row);
    return fields;
}

QString TCallEvaluationPage::PeriodFromText() const
{
    return m_editVon->text();
}

QString TCallEvaluationPage::PeriodToText() const
{
    return m_editBis->text();
}

bool TCallEvaluationPage::ItemisedList() const
{
    return m_evn->isChecked();
}

bool TCallEvaluationPage::ItemisedListExtra() const
{
    return m_evnExtra->isChecked();
}

bool TCallEvaluationPage::Combine() const
{
    return m_union->isChecked();
}

bool TCallEvaluationPage::nstStattPin() const
{
    // The setting is looked up in order: a set callback, then a checkbox of that name anywhere in
    // the window, then the stored Admin setting, where only "1" means yes. Without settings the
    // answer is no.
    if (m_nstStattPin)
        return m_nstStattPin();
    if (auto *box = window()->findChild<QCheckBox *>(QStringLiteral("CheckBox_PBX_NSTstattPIN")))
        return box->isChecked();
    return MainSettings
        && MainSettings->ReadString(QStringLiteral("Admin"), QStringLiteral("PBXNebenstelle"), QStringLiteral("0"))
        == QLatin1String("1");
}

int TCallEvaluationPage::pinPause() const
{
    // Reads Admin/PINPause, falling back to 7 when there are no settings or no stored value;
    // StrToIntDef is also given 7 as its default.
    const QString text = MainSettings
        ? MainSettings->ReadString(QStringLiteral("Admin"), QStringLiteral("PINPause"), QStringLiteral("7"))
        : QStringLiteral("7");
    return StrToIntDef(text, 7);
}

QString TCallEvaluationPage::fibuField(const char *control, const QString &key, const QString &def) const
{
    // An edit of that name in the window wins over the stored Fibu value, even when the edit is
    // empty. Without settings, def is returned.
    if (auto *edit = window()->findChild<QLineEdit *>(QLatin1String(control)))
        return edit->text();
    return MainSettings ? MainSettings->ReadString(QStringLiteral("Fibu"), key, def) : def;
}

TInvoiceRunOptions TCallEvaluationPage::InvoiceRunOptions() const
{
    TInvoiceRunOptions o;
    const bool byPerson = EvaluationBy() == TEvalBy::Person;
    // Two choices give four modes: by PIN the mode is PerPerson or PersonsCombined, by extension
    // PerExtension or ExtensionsCombined. The combined modes apply when Zusammenfassen is checked.
    if (byPerson)
        o.mode = Combine() ? TInvoiceRunOptions::PersonsCombined : TInvoiceRunOptions::PerPerson;
    else
        o.mode = Combine() ? TInvoiceRunOptions::ExtensionsCombined : TInvoiceRunOptions::PerExtension;
    o.entries = SelectedFields();
    o.fromText = PeriodFromText();
    o.toText = PeriodToText();
    o.evn = ItemisedList();
    o.evnExtra = ItemisedListExtra();
    o.extensionInsteadOfPin = nstStattPin();
    // The VAT rate and the first invoice number are passed as text, from the window's edits when
    // they are present, otherwise from the stored Fibu section with these defaults.
    o.vatText = fibuField("Edit_EinstFibuMWST", QStringLiteral("MWSTSatz"), QStringLiteral("16"));
    o.firstNumberText
        = fibuField("Edit_EinstFibuFirstRechNr", QStringLiteral("FirstRechnungsNr"), QStringLiteral("0000000001"));
    return o;
}

void TCallEvaluationPage::Button_AuswVorschauClick()
{
    // The two flags are always set opposite to each other before the run.
    DoPreview = true;
    DoPrint = false;
    runInvoices();
}

void TCallEvaluationPage::Button_AuswDruckClick()
{
    DoPrint = true;
    DoPreview = false;
    runInvoices();
}

void TCallEvaluationPage::runInvoices()
{
    // Without a database module or settings, nothing runs and nothing is shown.
    if (!DataModule_Hosp_Arvelo || !MainSettings)
        return;
    // When Tariffs is null the run gets an empty tariff set, declared before run so that it lives
    // as long as run does.
    const TTarife noTariffs;
    TInvoiceRun run(*DataModule_Hosp_Arvelo, *MainSettings, Tariffs ? *Tariffs : noTariffs);
    TInvoiceRunResult result;
    {
        // Restores the cursor also when the engine gives up with an error, which goes on to
        // the program's error handler.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        struct CursorScope
        {
            ~CursorScope() { QApplication::restoreOverrideCursor(); }
        } cursor;
        result = run.Run(InvoiceRunOptions());
    }
    // Only a failed run that carries a message is reported; a failure without a message passes
    // silently.
    if (!result.ok && !result.message.isEmpty())
        Prompter().Message(EvalTr(result.message), TPrompter::Warning);
}
