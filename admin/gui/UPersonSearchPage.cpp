/*
 * Builds the person search page: search fields, a tariff choice and a read-only table fed by
 * TPersonListModel, plus buttons that open TForm_DatenArvelo to edit the selected person or admit
 * a new one. Every change to the search fields, the tariff choice, the show-all box or the
 * window's settings controls goes to Edit_SearchNameChange, which gathers a TPersonSearchInput,
 * has BuildPersonSearch make the query and opens the model with it. The current row's PATID is
 * copied into the hidden DBEdit1, which the edit and PIN-delete buttons read. StartUp has to run
 * first: it fills the tariff choice, reads the PIN columns and runs the first search.
 */
#include "UPersonSearchPage.h"

#include "MyDBIniFil.h"
#include "UAdminTariffList.h"
#include "UCfg.h"
#include "UCfgGui.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UErrorHandlers.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UMulLangForm.h"
#include "UPDaten_Arvelo.h"
#include "UPersonListModel.h"
#include "UPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QToolButton>

namespace {

// Returns the global data module, or a static unconnected one when the global is null, so callers
// always get a usable reference; the fallback is built once, on first use.
TDataModule_Hosp_Arvelo &Dm()
{
    static TDataModule_Hosp_Arvelo none(QStringLiteral("PersonSearchPageUnconnected"));
    return DataModule_Hosp_Arvelo ? *DataModule_Hosp_Arvelo : none;
}

// Reads a key of section "Admin" from the main settings, and returns def when there is no settings
// object.
QString AdminSetting(const QString &key, const QString &def)
{
    return MainSettings ? MainSettings->ReadString(QStringLiteral("Admin"), key, def) : def;
}

} // namespace

// The model is bound to whatever Dm() returns at this moment; if the global data module is still
// null, the model stays on the unconnected fallback.
TPersonSearchPage::TPersonSearchPage(QWidget *parent)
    : TAdminPage(parent)
    , m_model(new TPersonListModel(Dm(), this))
{
    setObjectName(QStringLiteral("PersonSearchPage"));
    // Each widget gets the name of its member as object name, so lookups by name such as findChild
    // and the translation of forms can find it.
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        return e;
    };
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    Button_Daten = button("Button_Daten", QStringLiteral("&Bearbeiten"));
    Button_Daten->setDefault(true);
    Button_Neu = button("Button_Neu", QStringLiteral("Au&fnahme"));
    Label_SearchName = label("Label_SearchName", QStringLiteral("&Name"));
    Edit_SearchName = edit("Edit_SearchName");
    Label_SearchVorname = label("Label_SearchVorname", QStringLiteral("&Vorname"));
    Edit_SearchVorname = edit("Edit_SearchVorname");
    Label_SearchGebDatum = label("Label_SearchGebDatum", QStringLiteral("&Geb.-Datum"));
    Edit_SearchGebDatum = edit("Edit_SearchGebDatum");
    Label_SearchTarif = label("Label_SearchTarif", QStringLiteral("&Tarif"));
    ComboBox_SearchTarif = new QComboBox(this);
    ComboBox_SearchTarif->setObjectName(QStringLiteral("ComboBox_SearchTarif"));
    // However many tariffs the site has, the choice keeps room for a name instead of collapsing.
    ComboBox_SearchTarif->setMinimumContentsLength(16);
    Label_SearchPIN = label("Label_SearchPIN", QStringLiteral("&PIN"));
    Edit_SearchPIN = edit("Edit_SearchPIN");
    Label_Grid = label("Label_Grid", QStringLiteral("&Liste"));
    DBGrid = new QTableView(this);
    DBGrid->setObjectName(QStringLiteral("DBGrid"));
    DBGrid->setModel(m_model);
    DBGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid->verticalHeader()->setVisible(false);
    // Keys typed in the grid go first to eventFilter, which turns letters, Backspace, Escape and
    // Enter into search or edit actions.
    DBGrid->installEventFilter(this);
    // DBEdit1 is never shown; it only holds the PATID of the current row for the buttons.
    DBEdit1 = edit("DBEdit1");
    DBEdit1->setReadOnly(true);
    DBEdit1->setVisible(false);
    CheckBox_ShowAll = new QCheckBox(QStringLiteral("Alle &zeigen"), this);
    CheckBox_ShowAll->setObjectName(QStringLiteral("CheckBox_ShowAll"));
    CheckBox_ShowAll->setToolTip(QStringLiteral("Alle Daten anzeigen"));
    Button_DelPin = button("Button_DelPin", QStringLiteral("Del"));
    Button_DelPin->setToolTip(QStringLiteral("Delete PIN"));

    DBNavigator = new QWidget(this);
    DBNavigator->setObjectName(QStringLiteral("DBNavigator"));
    auto *nav = new QHBoxLayout(DBNavigator);
    nav->setContentsMargins(0, 0, 0, 0);
    // Moves: -2 first row, -1 previous, 1 next, 2 last. With 10 rows and row 9 current, ">" gives
    // qBound(0, 10, 9) = 9; with no current row, row() is -1, so ">" gives row 0.
    const std::pair<const char *, int> moves[] = { { "|<", -2 }, { "<", -1 }, { ">", 1 }, { ">|", 2 } };
    for (const auto &[text, move] : moves) {
        auto *b = new QToolButton(DBNavigator);
        b->setText(QLatin1String(text));
        nav->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, move] {
            const int rows = m_model->rowCount();
            // An empty list has no row to move to.
            if (rows == 0)
                return;
            int row = DBGrid->currentIndex().row();
            if (move == 2) {
                // The model loads rows in portions; every remaining portion is fetched first so
                // "last" reaches the real last row.
                while (m_model->canFetchMore())
                    m_model->fetchMore();
                row = m_model->rowCount() - 1;
            } else {
                row = move == -2 ? 0 : qBound(0, row + move, m_model->rowCount() - 1);
            }
            DBGrid->setCurrentIndex(m_model->index(row, 0));
        });
    }

    for (QLabel *l : { Label_SearchName, Label_SearchVorname, Label_SearchGebDatum, Label_SearchPIN })
        l->setBuddy(nullptr);
    Label_SearchName->setBuddy(Edit_SearchName);
    Label_SearchVorname->setBuddy(Edit_SearchVorname);
    Label_SearchGebDatum->setBuddy(Edit_SearchGebDatum);
    Label_SearchTarif->setBuddy(ComboBox_SearchTarif);
    Label_SearchPIN->setBuddy(Edit_SearchPIN);
    Label_Grid->setBuddy(DBGrid);

    auto *fields = new QGridLayout;
    const std::pair<QLabel *, QWidget *> rows[] = { { Label_SearchName, Edit_SearchName },
        { Label_SearchVorname, Edit_SearchVorname }, { Label_SearchGebDatum, Edit_SearchGebDatum },
        { Label_SearchTarif, ComboBox_SearchTarif }, { Label_SearchPIN, Edit_SearchPIN } };
    // One column per field: the label in row 0, its input in row 1.
    for (int c = 0; c < 5; ++c) {
        fields->addWidget(rows[c].first, 0, c);
        fields->addWidget(rows[c].second, 1, c);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button_Daten);
    buttons->addWidget(Button_Neu);
    buttons->addStretch();
    buttons->addWidget(CheckBox_ShowAll);
    buttons->addWidget(DBNavigator);
    buttons->addWidget(Button_DelPin);
    auto *top = new QVBoxLayout(this);
    top->addLayout(fields);
    top->addWidget(Label_Grid);
    // Stretch factor 1 gives the grid all extra height.
    top->addWidget(DBGrid, 1);
    top->addWidget(DBEdit1);
    top->addLayout(buttons);

    // Text set by code also emits textChanged, which is why Edit_SearchNameChange guards against
    // re-entry and ClearSearchFields blocks signals.
    for (QLineEdit *e : { Edit_SearchName, Edit_SearchVorname, Edit_SearchGebDatum, Edit_SearchPIN })
        connect(e, &QLineEdit::textChanged, this, &TPersonSearchPage::Edit_SearchNameChange);
    connect(ComboBox_SearchTarif, &QComboBox::currentTextChanged, this, &TPersonSearchPage::Edit_SearchNameChange);
    connect(CheckBox_ShowAll, &QCheckBox::clicked, this, &TPersonSearchPage::Edit_SearchNameChange);
    connect(Button_Daten, &QPushButton::clicked, this, &TPersonSearchPage::Button_DatenClick);
    connect(Button_Neu, &QPushButton::clicked, this, &TPersonSearchPage::Button_NeuClick);
    connect(Button_DelPin, &QPushButton::clicked, this, &TPersonSearchPage::Button_DelPinClick);
    // Both a new current row and a model reset refresh DBEdit1, so after a search without rows it
    // is empty and the edit button does nothing.
    connect(
        DBGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TPersonSearchPage::CurrentRowChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, &TPersonSearchPage::CurrentRowChanged);
}

QString TPersonSearchPage::Tr(const QString &text) const
{
    // Without a language table the German text is returned as it is.
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

// Clearing happens silently and the tariff choice is filled with signals blocked, so the single
// search comes at the end, after the PIN columns are read and the PIN field is shown or hidden by
// the KX right.
void TPersonSearchPage::StartUp()
{
    ClearSearchFields();
    LoadTariffChoice();
    CheckBox_ShowAll->setVisible(DebugMode);
    DBNavigator->setVisible(DebugMode);
    Button_DelPin->setVisible(DebugMode);
    // Users with a right starting with "PR" see the PIN field labelled as a call number.
    if (HasRightPrefix(UserRights, QStringLiteral("PR")))
        Label_SearchPIN->setText(QStringLiteral("Ruf-Nr.:"));
    ConnectSettingsControls();
    m_pinColumns = ReadPinColumns(Dm());
    PageShown();
    Edit_SearchNameChange();
    DBGrid->setFocus();
}

void TPersonSearchPage::LoadTariffChoice()
{
    // Blocked so that clearing, adding and choosing items do not start one search per change; the
    // callers run the search themselves afterwards.
    const QSignalBlocker block(ComboBox_SearchTarif);
    ComboBox_SearchTarif->clear();
    // Without a data module only an empty item exists, so the tariff filter is empty text.
    if (DataModule_Hosp_Arvelo)
        ComboBox_SearchTarif->addItems(LoadTariffList(Dm(), UserRights, true));
    else
        ComboBox_SearchTarif->addItem(QString());
    ComboBox_SearchTarif->setCurrentIndex(0);
}

void TPersonSearchPage::TariffsChanged()
{
    LoadTariffChoice();
    Edit_SearchNameChange();
}

void TPersonSearchPage::RightsChanged()
{
    LoadTariffChoice();
    PageShown();
    Edit_SearchNameChange();
}

void TPersonSearchPage::PageShown()
{
    // The PIN search field exists only for users with KX.
    const bool kx = HasRight(UserRights, QStringLiteral("KX"));
    Edit_SearchPIN->setVisible(kx);
    Label_SearchPIN->setVisible(kx);
    DBGrid->viewport()->update();
}

void TPersonSearchPage::Reconnected()
{
    // A new connection may have other PIN columns, so they are read again before the search.
    m_pinColumns = ReadPinColumns(Dm());
    Edit_SearchNameChange();
    DBGrid->viewport()->update();
}

void TPersonSearchPage::ConnectSettingsControls()
{
    // The search follows the controls of "Allgemeines" and "Rechnung" at once, as the
    // settings pages' own handlers would make it.
    QWidget *w = window();
    // Settings controls are found only if the settings pages live in the same window;
    // UniqueConnection keeps repeated StartUp calls from connecting a control twice. n runs 1..3
    // as the control names do.
    for (int n = 1; n <= 3; ++n) {
        if (auto *b = w->findChild<QCheckBox *>(QStringLiteral("CheckBox_EinstSearch%1").arg(n)))
            connect(b, &QCheckBox::toggled, this, &TPersonSearchPage::Edit_SearchNameChange, Qt::UniqueConnection);
        if (auto *b = w->findChild<QCheckBox *>(QStringLiteral("CheckBox_EinstisDatum%1").arg(n)))
            connect(b, &QCheckBox::toggled, this, &TPersonSearchPage::Edit_SearchNameChange, Qt::UniqueConnection);
        if (auto *c = w->findChild<QComboBox *>(QStringLiteral("ComboBox_EinstSearch%1").arg(n)))
            connect(c, &QComboBox::currentTextChanged, this, &TPersonSearchPage::Edit_SearchNameChange,
                Qt::UniqueConnection);
    }
    if (auto *b = w->findChild<QCheckBox *>(QStringLiteral("CheckBox_EinstAdminPINAnzeige")))
        connect(b, &QCheckBox::toggled, this, &TPersonSearchPage::Edit_SearchNameChange, Qt::UniqueConnection);
}

// n is 0-based, the names and keys 1-based: n = 0 reads CheckBox_EinstSearch1 or key SEARCH1. The
// controls count only if all three exist; otherwise the stored setting is parsed.
TSearchField TPersonSearchPage::FieldConfig(int n) const
{
    TSearchField f;
    QWidget *w = window();
    auto *box = w->findChild<QCheckBox *>(QStringLiteral("CheckBox_EinstSearch%1").arg(n + 1));
    auto *column = w->findChild<QComboBox *>(QStringLiteral("ComboBox_EinstSearch%1").arg(n + 1));
    auto *date = w->findChild<QCheckBox *>(QStringLiteral("CheckBox_EinstisDatum%1").arg(n + 1));
    if (box && column && date) {
        f.configured = box->isChecked();
        f.column = column->currentText();
        f.isDate = date->isChecked();
        return f;
    }
    return TSearchField::Parse(AdminSetting(QStringLiteral("SEARCH%1").arg(n + 1), QString()));
}

bool TPersonSearchPage::PinOverview() const
{
    // The checkbox wins over the stored value; the setting counts only when it is exactly "1",
    // default "0".
    if (auto *b = window()->findChild<QCheckBox *>(QStringLiteral("CheckBox_EinstAdminPINAnzeige")))
        return b->isChecked();
    return AdminSetting(QStringLiteral("PINAnzeige"), QStringLiteral("0")) == QLatin1String("1");
}

void TPersonSearchPage::Edit_SearchNameChange()
{
    // The typing aids below change the fields, which would start the search again.
    if (m_inSearch)
        return;
    m_inSearch = true;
    // Resets the guard on every return path, including the early returns below.
    const auto done = qScopeGuard([this] { m_inSearch = false; });
    // Read lazily when empty, for a search before StartUp or after a read that gave nothing.
    if (m_pinColumns.isEmpty())
        m_pinColumns = ReadPinColumns(Dm());

    TPersonSearchInput in;
    for (int n = 0; n < 3; ++n)
        in.fields[n] = FieldConfig(n);
    // Empty fields are left alone. A configured field follows its date flag, an unconfigured one
    // the default (only the birth date field). Otherwise a single typed letter is capitalised: "m"
    // becomes "M" with the cursor after it; later letters stay as typed.
    const auto prepare = [](QLineEdit *e, const TSearchField &f, bool upperCase, bool dateByDefault) {
        if (e->text().isEmpty())
            return;
        if (f.configured ? f.isDate : dateByDefault) {
            AutoFormatDateEdit(e);
        } else if (upperCase && e->text().size() == 1) {
            e->setText(e->text().toUpper());
            e->setCursorPosition(1);
        }
    };
    prepare(Edit_SearchName, in.fields[0], true, false);
    prepare(Edit_SearchVorname, in.fields[1], true, false);
    prepare(Edit_SearchGebDatum, in.fields[2], false, true);

    in.name = Edit_SearchName->text();
    in.vorname = Edit_SearchVorname->text();
    in.gebDatum = Edit_SearchGebDatum->text();
    in.pin = Edit_SearchPIN->text();
    in.tariffFilter = ComboBox_SearchTarif->currentText();
    in.tariffRights = TariffRights(UserRights);
    in.showAll = CheckBox_ShowAll->isChecked();
    in.pinPause = AdminSetting(QStringLiteral("PINPause"), QStringLiteral("7"));
    // The PIN column needs both the overview setting and the KX right.
    in.showPinColumn = PinOverview() && HasRight(UserRights, QStringLiteral("KX"));

    const TPersonSearch search = BuildPersonSearch(in, m_pinColumns);
    QStringList headers;
    for (const QString &h : search.headers)
        headers << (h == QLatin1String("PATID") ? h : Tr(h));
    // A search that cannot run (PINPause no number) leaves the list as it is. A database that
    // does not answer empties it: a list of before would pass for the current one.
    QString why;
    if (!m_model->Open(search, headers, &why)) {
        // search.ok tells a query that could not be built (list kept) from a database that did not
        // answer (list emptied, user told).
        if (search.ok) {
            m_model->Close();
            DatabaseAway(why);
        }
        return;
    }
    // A successful search lets the next failure be reported again.
    m_awayShown = false;
    DBGrid->setColumnWidth(0, 150);
    DBGrid->setColumnWidth(1, 150);
    // Selecting the first row updates DBEdit1 through CurrentRowChanged.
    if (m_model->rowCount() > 0)
        DBGrid->setCurrentIndex(m_model->index(0, 0));
}

void TPersonSearchPage::DatabaseAway(const QString &why, bool again)
{
    // The handler of unhandled errors logs it and reconnects; the search runs again then.
    ReportUnhandledError(why);
    // Failures during automatic searches are announced once; again = true, from a user's click,
    // always shows the message.
    if (m_awayShown && !again)
        return;
    m_awayShown = true;
    Prompter().Message(
        Tr(QStringLiteral("Die Datenbank ist nicht erreichbar:")) + QLatin1Char(' ') + why, TPrompter::Error);
}

void TPersonSearchPage::CurrentRowChanged()
{
    const QModelIndex i = DBGrid->currentIndex();
    DBEdit1->setText(i.isValid() ? m_model->PatIdAt(i.row()) : QString());
}

void TPersonSearchPage::ClearSearchFields()
{
    for (QLineEdit *e : { Edit_SearchName, Edit_SearchVorname, Edit_SearchGebDatum, Edit_SearchPIN }) {
        // Blocked so clearing four fields does not run four searches; callers search once
        // afterwards.
        const QSignalBlocker block(e);
        e->clear();
    }
}

bool TPersonSearchPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == DBGrid && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const QString t = key->text();
        static const QString umlauts = QStringLiteral("ÄÖÜßäöü");
        // A single letter A-Z, a-z, a German umlaut or ß goes to the name field, whose textChanged
        // runs the search.
        if (t.size() == 1
            && ((t[0] >= QLatin1Char('A') && t[0] <= QLatin1Char('Z'))
                || (t[0] >= QLatin1Char('a') && t[0] <= QLatin1Char('z')) || umlauts.contains(t[0]))) {
            Edit_SearchName->setText(Edit_SearchName->text() + t);
            // Consumed, so the grid's own keyboard navigation does not also act on it.
            return true;
        }
        // Backspace clears all four fields, not only the last character; the search runs
        // explicitly because clearing was silent.
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Escape) {
            ClearSearchFields();
            Edit_SearchNameChange();
            return true;
        }
        // Enter in the grid edits the current person, as the Bearbeiten button would.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            Button_DatenClick();
            return true;
        }
    }
    return TAdminPage::eventFilter(watched, event);
}

// The PATID comes from DBEdit1; empty means no current row, and nothing opens.
void TPersonSearchPage::Button_DatenClick()
{
    const QString patId = DBEdit1->text();
    if (patId.isEmpty())
        return;
    TForm_DatenArvelo dlg(this);
    dlg.setWindowTitle(Tr(QStringLiteral("Personendaten")));
    if (LanguageTable)
        TranslateForm(*LanguageTable, &dlg, CurrentLanguage);
    dlg.Activator = Activator;
    dlg.ShowPin = HasRight(UserRights, QStringLiteral("KX"));
    // LoadPerson must succeed before exec; an empty LoadError means the person is gone, anything
    // else is a database failure shown even if announced before.
    if (!dlg.LoadPerson(patId)) {
        // No dialog on data that could not be read.
        if (dlg.LoadError().isEmpty())
            Prompter().Message(Tr(QStringLiteral("Diese Person ist nicht mehr gespeichert.")), TPrompter::Warning);
        else
            DatabaseAway(dlg.LoadError(), true);
        AfterDialog(false);
        return;
    }
    // Auditing is on only when the Fibu LogFile setting is exactly "1".
    dlg.AuditEnabled = MainSettings
        && MainSettings->ReadString(QStringLiteral("Fibu"), QStringLiteral("LogFile"), QString()) == QLatin1String("1");
    if (HasRightPrefix(UserRights, QStringLiteral("PR")))
        dlg.findChild<QLabel *>(QStringLiteral("Label_PatPIN"))->setText(QStringLiteral("Ruf-Nr.:"));
    dlg.exec();
    // The search runs again after the dialog, so the list shows what was saved.
    AfterDialog(false);
}

// Opens the dialog for a new person: LoadPerson gets an empty id, any failure goes to the database
// message, and the title tells the user to choose the tariff first.
void TPersonSearchPage::Button_NeuClick()
{
    TForm_DatenArvelo dlg(this);
    dlg.setWindowTitle(Tr(QStringLiteral("Personendaten")));
    if (LanguageTable)
        TranslateForm(*LanguageTable, &dlg, CurrentLanguage);
    dlg.Activator = Activator;
    dlg.ShowPin = HasRight(UserRights, QStringLiteral("KX"));
    dlg.AuditEnabled = MainSettings
        && MainSettings->ReadString(QStringLiteral("Fibu"), QStringLiteral("LogFile"), QString()) == QLatin1String("1");
    if (!dlg.LoadPerson(QString())) {
        DatabaseAway(dlg.LoadError(), true);
        AfterDialog(true);
        return;
    }
    if (HasRightPrefix(UserRights, QStringLiteral("PR")))
        dlg.findChild<QLabel *>(QStringLiteral("Label_PatPIN"))->setText(QStringLiteral("Ruf-Nr.:"));
    dlg.setWindowTitle(
        dlg.windowTitle() + QStringLiteral(" - ") + Tr(QStringLiteral("Wählen sie als Erstes den Tarif aus!")));
    dlg.exec();
    AfterDialog(true);
}

// Reruns the search and ends with the focus on the grid in both cases.
void TPersonSearchPage::AfterDialog(bool focusFirst)
{
    if (focusFirst)
        DBGrid->setFocus();
    Edit_SearchNameChange();
    DBGrid->setFocus();
}

// Visible only in debug mode. After confirmation it deletes the rows of PIN and KASSENBUCH with
// this PATID and searches again; a PATID that is not a number becomes -1 for the queries.
void TPersonSearchPage::Button_DelPinClick()
{
    const QString patId = DBEdit1->text();
    if (patId.isEmpty())
        return;
    if (!Prompter().Confirm(QStringLiteral("Patient ") + patId + QStringLiteral(" wirklich löschen?")))
        return;
    const int id = StrToIntDef(patId, -1);
    Dm().RunSQL(QStringLiteral("DELETE FROM PIN WHERE PATID = ?"), { id });
    Dm().RunSQL(QStringLiteral("DELETE FROM KASSENBUCH WHERE PATID = ?"), { id });
    Edit_SearchNameChange();
    DBGrid->setFocus();
}
