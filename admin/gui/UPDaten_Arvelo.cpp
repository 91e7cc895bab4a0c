/*
 * Runs the person data dialog: fields for PIN, dates, name, address and extension plus a tariff
 * choice, with each limited edit counting characters as the database does. LoadPerson reads a
 * person, or prepares a new one dated today, into the fields and records the values at load in
 * m_state. The tariff's PIN rule then decides whether the PIN is hidden, typed or generated. User
 * edits mark the state modified and enable the buttons, while m_loading keeps changes made by the
 * code from doing so. A save hands the field values and m_state to TPersonSaver and reloads the
 * saved person; OK closes only when that save did not fail.
 */
#include "UPDaten_Arvelo.h"

#include "MyDBIniFil.h"
#include "UAdminTariffList.h"
#include "UCfg.h"
#include "UCfgGui.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UDesktopOpener.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UPersonPin.h"
#include "UPersonSearch.h"
#include "UPrompter.h"
#include "UTarife.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QValidator>

namespace {
// The most characters a field takes, counted as the database counts them (a letter outside
// the Basic Multilingual Plane is one character, not two UTF-16 units). Unlike a line edit's
// maximum length it never cuts a text put into the field: a stored value longer than the
// limit is shown whole and saved unchanged unless the user edits it, and may then be
// shortened but not made longer.
class TCharLimitValidator : public QValidator
{
public:
    TCharLimitValidator(int limit, QObject *parent)
        : QValidator(parent)
        , m_limit(limit)
    {
    }
    void SetLimit(int limit) { m_limit = limit; }
    // Accepts the full length of a loaded text, even above the limit.
    void AllowLoaded(const QString &text) { m_accepted = text.toUcs4().size(); }
    // Refuses only a text longer than both the limit and the last accepted length. Example with
    // limit 20: a loaded 25 characters passes; shortened to 22 it passes and m_accepted becomes
    // 22; 23 is then refused.
    State validate(QString &input, int &) const override
    {
        // toUcs4 counts code points, so a surrogate pair counts as one character.
        const qsizetype n = input.toUcs4().size();
        if (n > m_limit && n > m_accepted)
            return Invalid;
        m_accepted = n;
        return Acceptable;
    }

private:
    int m_limit;
    mutable qsizetype m_accepted = 0; // the length last accepted: a longer text may shrink
};

// Returns nullptr for a field without this validator, as when MakeEdit found no positive column
// width; callers check for it. The const_cast is needed because validator() returns a const
// pointer.
TCharLimitValidator *CharLimit(QLineEdit *e)
{
    return const_cast<TCharLimitValidator *>(dynamic_cast<const TCharLimitValidator *>(e->validator()));
}

QLabel *MakeLabel(QWidget *parent, const char *name, const QString &text)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}
// The object name also serves as the key for looking up the column width.
QLineEdit *MakeEdit(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    // No more than the column holds can be typed.
    if (const int width = PersonFieldMaxLength(QLatin1String(name)); width > 0)
        e->setValidator(new TCharLimitValidator(width, e));
    // Every field of the dialog opens help topic 2.
    e->setProperty("HelpContext", 2);
    return e;
}
} // namespace

TForm_DatenArvelo::TForm_DatenArvelo(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form_DatenArvelo"));
    setWindowTitle(QStringLiteral("Personendaten"));
    setProperty("HelpContext", 5);

    Label_PatPIN = MakeLabel(this, "Label_PatPIN", QStringLiteral("&PIN"));
    Label_DatAuf = MakeLabel(this, "Label_DatAuf", QStringLiteral("Anmeldung"));
    Label_DatEnt = MakeLabel(this, "Label_DatEnt", QStringLiteral("Abmeldung"));
    Label_Name = MakeLabel(this, "Label_Name", QStringLiteral("Name"));
    Label_Vorname = MakeLabel(this, "Label_Vorname", QStringLiteral("Vorname"));
    Label_Ort = MakeLabel(this, "Label_Ort", QStringLiteral("Ort"));
    Label_Strasse = MakeLabel(this, "Label_Strasse", QStringLiteral("Straße"));
    Label_Geburtstag = MakeLabel(this, "Label_Geburtstag", QStringLiteral("Geburtstag"));
    Label_Station = MakeLabel(this, "Label_Station", QStringLiteral("Nebenstelle"));
    Label_Tarif = MakeLabel(this, "Label_Tarif", QStringLiteral("Tarif"));
    Edit_PatPIN = MakeEdit(this, "Edit_PatPIN");
    Edit_DatAuf = MakeEdit(this, "Edit_DatAuf");
    Edit_DatEnt = MakeEdit(this, "Edit_DatEnt");
    Edit_Name = MakeEdit(this, "Edit_Name");
    Edit_Vorname = MakeEdit(this, "Edit_Vorname");
    Edit_Ort = MakeEdit(this, "Edit_Ort");
    Edit_Strasse = MakeEdit(this, "Edit_Strasse");
    Edit_Geburtstag = MakeEdit(this, "Edit_Geburtstag");
    Edit_Station = MakeEdit(this, "Edit_Station");
    ComboBox_Tarif = new QComboBox(this);
    ComboBox_Tarif->setObjectName(QStringLiteral("ComboBox_Tarif"));
    ComboBox_Tarif->setProperty("HelpContext", 2);
    // The buddy lets the "&PIN" mnemonic focus the PIN field.
    Label_PatPIN->setBuddy(Edit_PatPIN);

    auto *grid = new QGridLayout;
    // The order of this table is the order of the grid rows.
    const std::pair<QLabel *, QWidget *> rows[] = { { Label_PatPIN, Edit_PatPIN }, { Label_DatAuf, Edit_DatAuf },
        { Label_DatEnt, Edit_DatEnt }, { Label_Name, Edit_Name }, { Label_Vorname, Edit_Vorname },
        { Label_Ort, Edit_Ort }, { Label_Strasse, Edit_Strasse }, { Label_Geburtstag, Edit_Geburtstag },
        { Label_Station, Edit_Station }, { Label_Tarif, ComboBox_Tarif } };
    int r = 0;
    for (const auto &[label, field] : rows) {
        grid->addWidget(label, r, 0);
        grid->addWidget(field, r, 1);
        ++r;
    }

    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    // OK is the default; Save and Cancel turn autoDefault off, so Enter presses OK even while they
    // have focus.
    Button_OK->setDefault(true);
    Button_Save = new QPushButton(QStringLiteral("&Speichern"), this);
    Button_Save->setObjectName(QStringLiteral("Button_Save"));
    Button_Save->setAutoDefault(false);
    Button_Cancel = new QPushButton(QStringLiteral("Abbruch"), this);
    Button_Cancel->setObjectName(QStringLiteral("Button_Cancel"));
    Button_Cancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button_OK);
    buttons->addWidget(Button_Save);
    buttons->addWidget(Button_Cancel);

    auto *top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addLayout(buttons);
    // At least its own width; wider when its title needs it ("Personendaten - Wählen sie ...").
    setMinimumWidth(352);
    resize(352, sizeHint().height());
    // Only the width can be changed by the user; the height stays at the layout's size hint.
    setFixedHeight(sizeHint().height());

    connect(Button_OK, &QPushButton::clicked, this, &TForm_DatenArvelo::Button_OKClick);
    connect(Button_Save, &QPushButton::clicked, this, &TForm_DatenArvelo::Button_SaveClick);
    connect(Button_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The three date fields go through the date aid before they count as changed.
    for (QLineEdit *e : { Edit_DatAuf, Edit_DatEnt, Edit_Geburtstag })
        connect(e, &QLineEdit::textChanged, this, [this, e] { DatumEditChange(e); });
    for (QLineEdit *e : { Edit_Name, Edit_Vorname, Edit_Ort, Edit_Strasse, Edit_Station })
        connect(e, &QLineEdit::textChanged, this, [this] { Edit_Change(false); });
    // A tariff change also applies the new tariff's PIN rule; the PIN field has no change handler
    // of its own.
    connect(ComboBox_Tarif, &QComboBox::currentIndexChanged, this, [this] { Edit_Change(true); });
}

QString TForm_DatenArvelo::Tr(const QString &text) const
{
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

// Fills the combo once: when it already has items the function returns at once. Signals are
// blocked and no item is selected, so filling neither marks the dialog modified nor picks a
// tariff. m_tariffListFailed records whether the list could be read, and m_loadError records why
// not.
void TForm_DatenArvelo::FillTariffList()
{
    if (ComboBox_Tarif->count() > 0 || !DataModule_Hosp_Arvelo)
        return;
    const QSignalBlocker block(ComboBox_Tarif);
    bool read = false;
    ComboBox_Tarif->addItems(LoadTariffList(*DataModule_Hosp_Arvelo, UserRights, false, &read, &m_loadError));
    ComboBox_Tarif->setCurrentIndex(-1);
    m_tariffListFailed = !read;
}

// After the texts are set, each limited text field may keep a loaded value longer than its width.
// m_carried keeps the whole record, so values without a field reach Values() unchanged.
void TForm_DatenArvelo::ShowValues(const TPersonData &d)
{
    Edit_PatPIN->setText(d.pin);
    Edit_DatAuf->setText(d.aufnahme);
    Edit_DatEnt->setText(d.entlassung);
    Edit_Name->setText(d.name);
    Edit_Vorname->setText(d.vorname);
    Edit_Ort->setText(d.ort);
    Edit_Strasse->setText(d.strasse);
    Edit_Geburtstag->setText(d.gebtag);
    Edit_Station->setText(d.station);
    for (QLineEdit *e : { Edit_PatPIN, Edit_Name, Edit_Vorname, Edit_Ort, Edit_Strasse, Edit_Station })
        if (TCharLimitValidator *v = CharLimit(e))
            v->AllowLoaded(e->text());
    m_carried = d;
}

// m_loading stays true for the whole load, and the scope guard resets it on every return, so the
// change handlers leave the modified flag and the buttons alone. Returns false when the tariff
// list or the person could not be read; the fields are still filled, from an empty record when the
// read fails.
bool TForm_DatenArvelo::LoadPerson(const QString &patId)
{
    m_loading = true;
    const auto done = qScopeGuard([this] { m_loading = false; });
    m_loadError.clear();
    m_tariffListFailed = false;
    FillTariffList();
    bool ok = !m_tariffListFailed;
    m_state.patId = patId;
    m_state.atLoad.reset();
    if (!patId.isEmpty()) {
        TPersonData d;
        QString tariff;
        QString why;
        if (DataModule_Hosp_Arvelo && ReadPerson(*DataModule_Hosp_Arvelo, patId, d, &tariff, &why)) {
            m_state.atLoad = d;
            m_state.atLoad->tariffItem = tariff;
        } else {
            ok = false;
            if (m_loadError.isEmpty())
                m_loadError = why;
        }
        ShowValues(d);
        m_state.pinAtLoad = Edit_PatPIN->text();
        // Selects the item whose text starts with the stored tariff followed by " - ".
        SelectComboPrefix(ComboBox_Tarif, tariff + QStringLiteral(" - "));
        // Runs after the tariff is chosen and after pinAtLoad is set, because the rule reads the
        // current item and restores the loaded PIN.
        ApplyTariffPinRule();
        m_state.statusAtLoad = d.statusIndex;
    } else {
        // A new person gets today's date as dd.MM.yyyy and the first tariff.
        TPersonData d; // services on, exemption off, status "G"
        d.aufnahme = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        ShowValues(d);
        m_state.pinAtLoad.clear();
        SelectComboIndex(ComboBox_Tarif, 0);
        ApplyTariffPinRule();
        m_state.statusAtLoad = d.statusIndex;
    }
    m_state.stationAtLoad = Edit_Station->text();
    return ok;
}

// Takes the PIN length from the current item's tariff number, or 0 when no item or no tariff table
// exists. A manual rule restores the loaded PIN and allows typing only for a new person. Rule 0
// clears and hides the PIN. Any other length shows a locked field with the loaded PIN or, when
// there is none, a fresh unique PIN of that length.
void TForm_DatenArvelo::ApplyTariffPinRule()
{
    const QString item = ComboBox_Tarif->currentText().trimmed();
    m_state.pinRule = item.isEmpty() || !Tariffs ? 0 : Tariffs->GetPinLength(TariffItemNumber(item));
    const bool newPerson = m_state.patId.isEmpty();
    const QSignalBlocker block(Edit_PatPIN);
    if (IsManualPinRule(m_state.pinRule)) {
        Edit_PatPIN->setText(m_state.pinAtLoad);
        Edit_PatPIN->setVisible(ShowPin);
        Label_PatPIN->setVisible(ShowPin);
        Edit_PatPIN->setEnabled(newPerson);
        // With no loaded PIN and the PIN hidden, no PIN can be given, so both save buttons are
        // disabled.
        if (m_state.pinAtLoad.isEmpty() && !ShowPin) {
            Prompter().Message(Tr(QStringLiteral("Für diesen Tarif können sie keine Anmeldung durchführen!")));
            Button_OK->setEnabled(false);
            Button_Save->setEnabled(false);
        }
    } else if (m_state.pinRule == 0) {
        Edit_PatPIN->clear();
        Edit_PatPIN->setVisible(false);
        Label_PatPIN->setVisible(false);
    } else {
        Edit_PatPIN->setVisible(ShowPin);
        Label_PatPIN->setVisible(ShowPin);
        Edit_PatPIN->setEnabled(false);
        Edit_PatPIN->setText(m_state.pinAtLoad.isEmpty() ? GenerateUniquePin(m_state.pinRule) : m_state.pinAtLoad);
    }
}

// Returns an empty string without the data module, and also when the generator finds no free PIN,
// which is reported. Between tries, events are processed but user input is held back, so the
// window repaints while clicks wait.
QString TForm_DatenArvelo::GenerateUniquePin(int n)
{
    if (!DataModule_Hosp_Arvelo)
        return QString();
    TPinGenerator gen(*DataModule_Hosp_Arvelo);
    gen.BetweenTries = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    const QString pin = gen.Generate(n);
    if (pin.isEmpty())
        Prompter().Message(Tr(QStringLiteral("Es konnte keine freie PIN gefunden werden!")), TPrompter::Warning);
    return pin;
}

bool TForm_DatenArvelo::MandatoryFieldsFilled() const
{
    return ::MandatoryFieldsFilled(MandatoryPersonFields, Values());
}

// Starts from m_carried, so the values without a field pass on unchanged. The tariff is empty when
// no item is selected.
TPersonData TForm_DatenArvelo::Values() const
{
    TPersonData d = m_carried;
    d.pin = Edit_PatPIN->text();
    d.aufnahme = Edit_DatAuf->text();
    d.entlassung = Edit_DatEnt->text();
    d.name = Edit_Name->text();
    d.vorname = Edit_Vorname->text();
    d.ort = Edit_Ort->text();
    d.strasse = Edit_Strasse->text();
    d.gebtag = Edit_Geburtstag->text();
    d.station = Edit_Station->text();
    d.tariffItem = ComboBox_Tarif->currentIndex() >= 0 ? ComboBox_Tarif->currentText() : QString();
    return d;
}

// Copies only the room, status and service flags into the carried record; the field values are
// left as they are.
void TForm_DatenArvelo::SetCarried(const TPersonData &d)
{
    m_carried.zimmer = d.zimmer;
    m_carried.statusIndex = d.statusIndex;
    m_carried.isTele = d.isTele;
    m_carried.isTv = d.isTv;
    m_carried.isInet = d.isInet;
    m_carried.stopAutoDel = d.stopAutoDel;
}

// The date aid gets the text, the caret position and the current year, and returns the text to
// show with a selection or a caret.
void TForm_DatenArvelo::DatumEditChange(QLineEdit *edit)
{
    if (m_loading)
        return;
    const DateEditStep step = PersonDateEditStep(edit->text(), edit->cursorPosition(), QDate::currentDate().year());
    if (step.changed) {
        // The aid's own change does not run the aid again.
        m_loading = true;
        edit->setText(step.text);
        if (step.selStart >= 0)
            edit->setSelection(step.selStart, step.selLength);
        else
            edit->setCursorPosition(step.caret);
        m_loading = false;
    }
    Edit_Change(false);
}

// Ignored while loading and while no tariff is selected, so neither marks the dialog modified or
// enables a button.
void TForm_DatenArvelo::Edit_Change(bool fromTariffList)
{
    if (m_loading || ComboBox_Tarif->currentIndex() < 0)
        return;
    m_state.modified = true;
    Button_OK->setEnabled(true);
    Button_Save->setEnabled(true);
    if (fromTariffList)
        ApplyTariffPinRule();
}

void TForm_DatenArvelo::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// F1 opens the help topic of the focused widget. A widget without a HelpContext reads as 0 and
// opens nothing, and the key is consumed either way.
void TForm_DatenArvelo::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1 && !event->isAutoRepeat()) {
        const int context = focusWidget() ? focusWidget()->property("HelpContext").toInt() : 0;
        if (context > 0)
            OpenHelpTopic(context);
        return;
    }
    QDialog::keyReleaseEvent(event);
}

void TForm_DatenArvelo::FormShow()
{
    // With short names set, the name fields allow 20 characters instead of their column width.
    if (ShortPersonNames) {
        for (QLineEdit *e : { Edit_Name, Edit_Vorname })
            if (TCharLimitValidator *v = CharLimit(e))
                v->SetLimit(20);
    }
    FillTariffList();
    m_state.modified = false;
    // A new person cannot be confirmed until an edit enables OK.
    if (m_state.patId.isEmpty())
        Button_OK->setEnabled(false);
    Button_Save->setEnabled(false);
    // Entries are ';'-separated; the part after the first '_' names the label, so "Edit_Name"
    // colours Label_Name red. An empty entry, such as the one after a trailing ';', ends the loop.
    for (const QString &entry : MandatoryPersonFields.split(QLatin1Char(';'))) {
        if (entry.isEmpty())
            break;
        if (auto *label = findChild<QLabel *>(QStringLiteral("Label_") + entry.section(QLatin1Char('_'), 1, 1))) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, Qt::red);
            label->setPalette(p);
        }
    }
    Label_DatAuf->setText(Tr(QStringLiteral("Anmeldung")));
    Label_DatEnt->setText(Tr(QStringLiteral("Abmeldung")));
    Label_Station->setText(QStringLiteral("Nebenstelle"));
}

void TForm_DatenArvelo::Button_SaveClick()
{
    // One save at a time: the PIN generator and the lock wait let events through.
    if (m_saving || !DataModule_Hosp_Arvelo || !Tariffs)
        return;
    m_saving = true;
    // OK's state is remembered so that it can be restored after the save.
    const bool okWas = Button_OK->isEnabled();
    Button_OK->setEnabled(false);
    Button_Save->setEnabled(false);
    Button_Cancel->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    TPersonSaver saver(*DataModule_Hosp_Arvelo, *Tariffs, MainSettings, Activator);
    saver.Message = [](const QString &text) { Prompter().Message(text, TPrompter::Warning); };
    saver.Confirm = [](const QString &text) {
        return Prompter().Question(text, TPrompter::YesNo, TPrompter::QuestionIcon) == TPrompter::AnswerYes;
    };
    saver.BetweenTries = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    saver.PinVisible = ShowPin;
    TPersonData d = Values();
    m_state.auditEnabled = AuditEnabled;
    // The saver may change the PIN and the extension in d. They are written back into the fields
    // with m_loading set, so that these writes do not mark the dialog modified.
    saver.Save(d, m_state);
    {
        m_loading = true;
        Edit_PatPIN->setText(d.pin);
        Edit_Station->setText(d.station);
        m_loading = false;
    }
    // After a successful save the person is read again, and the modified flag kept across that
    // reload is restored.
    if (!m_state.saveFailed && !m_state.patId.isEmpty()) {
        const bool modified = m_state.modified;
        LoadPerson(m_state.patId);
        m_state.modified = modified;
    }

    QApplication::restoreOverrideCursor();
    Button_Cancel->setEnabled(true);
    // OK is enabled when it was before, or when m_state now holds an id, for example a new person
    // that was just stored.
    Button_OK->setEnabled(okWas || !m_state.patId.isEmpty());
    Button_Save->setEnabled(m_state.modified);
    m_saving = false;
}

// A click during a running save is ignored; otherwise OK saves first and closes only when that
// save did not fail.
void TForm_DatenArvelo::Button_OKClick()
{
    if (m_saving)
        return;
    Button_SaveClick();
    if (!m_state.saveFailed)
        accept();
}
