/*
 * Builds the maintenance page: one group deletes the calls whose start lies in a chosen period,
 * the other exports or imports a chosen table through TTableTransfer. StartUp fills the table list
 * and resets the export fields. PageShown sets the period from PreviousMonth(Today) and fills in
 * the transfer formats. Each change to a date or time picker rewrites two hidden line edits that
 * hold the period as text, and moves the other date picker's limit so the start date cannot pass
 * the end date. Deleting, exporting and importing do nothing when DataModule_Hosp_Arvelo is null.
 */
#include "UWartung.h"

#include "UAdminProgram.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "UPrompter.h"
#include "UTableTransfer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {
// These Qt patterns serve twice: as the pickers' display format and for the hidden period texts.
// Changing one changes the text handed to DeleteCalls and shown in its warning.
const QString DateText = QStringLiteral("dd.MM.yyyy");
const QString TimeText = QStringLiteral("hh:mm:ss");

// Sets the Qt object name and returns the same pointer, so each widget can be created, named and
// stored in one expression.
template <typename T> T *Named(T *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}
} // namespace

// Today is fixed when the page is built, so PageShown computes its default period from that day
// and not from the clock.
TPage_Wartung::TPage_Wartung(QWidget *parent)
    : TAdminPage(parent)
    , Today(QDate::currentDate())
{
    auto *layout = new QVBoxLayout(this);

    auto *del = new QGroupBox(QStringLiteral("Gespräche löschen"), this);
    auto *delForm = new QFormLayout(del);
    DateTimePicker_EinstWartDateFrom = Named(new QDateEdit(del), "DateTimePicker_EinstWartDateFrom");
    DateTimePicker_EinstWartTimeFrom = Named(new QTimeEdit(del), "DateTimePicker_EinstWartTimeFrom");
    DateTimePicker_EinstWartDateTo = Named(new QDateEdit(del), "DateTimePicker_EinstWartDateTo");
    DateTimePicker_EinstWartTimeTo = Named(new QTimeEdit(del), "DateTimePicker_EinstWartTimeTo");
    for (QDateEdit *d : { DateTimePicker_EinstWartDateFrom, DateTimePicker_EinstWartDateTo }) {
        d->setDisplayFormat(DateText);
        d->setCalendarPopup(true);
    }
    for (QTimeEdit *t : { DateTimePicker_EinstWartTimeFrom, DateTimePicker_EinstWartTimeTo })
        t->setDisplayFormat(TimeText);
    // The defaults cover whole days, from 00:00:00 at the start to 23:59:59 at the end.
    DateTimePicker_EinstWartTimeFrom->setTime(QTime(0, 0, 0));
    DateTimePicker_EinstWartTimeTo->setTime(QTime(23, 59, 59));
    auto *fromRow = new QHBoxLayout;
    fromRow->addWidget(DateTimePicker_EinstWartDateFrom);
    fromRow->addWidget(DateTimePicker_EinstWartTimeFrom);
    auto *toRow = new QHBoxLayout;
    toRow->addWidget(DateTimePicker_EinstWartDateTo);
    toRow->addWidget(DateTimePicker_EinstWartTimeTo);
    delForm->addRow(QStringLiteral("Startzeit von"), fromRow);
    delForm->addRow(QStringLiteral("Starteit bis"), toRow);
    Edit_EinstWartVon = Named(new QLineEdit(del), "Edit_EinstWartVon");
    Edit_EinstWartBis = Named(new QLineEdit(del), "Edit_EinstWartBis");
    // These edits are never shown. The change handlers keep them filled, and
    // Button_EinstWartDelCallsClick passes their text on.
    Edit_EinstWartVon->hide();
    Edit_EinstWartBis->hide();
    CheckBox_EinstWartDelAll = Named(new QCheckBox(QStringLiteral("Alle löschen"), del), "CheckBox_EinstWartDelAll");
    Button_EinstWartDelCalls
        = Named(new QPushButton(QStringLiteral("Gespräche löschen"), del), "Button_EinstWartDelCalls");
    delForm->addRow(CheckBox_EinstWartDelAll);
    delForm->addRow(Button_EinstWartDelCalls);
    layout->addWidget(del);

    auto *io = new QGroupBox(QStringLiteral("Import / Export von Tabellen"), this);
    auto *ioForm = new QFormLayout(io);
    ComboBox_KonfImpExpTable = Named(new QComboBox(io), "ComboBox_KonfImpExpTable");
    ioForm->addRow(QStringLiteral("Tabelle:"), ComboBox_KonfImpExpTable);
    Edit_KonfImpExpFilename = Named(new QLineEdit(io), "Edit_KonfImpExpFilename");
    Button_KonfOpenDialog = Named(new QPushButton(QStringLiteral("..."), io), "Button_KonfOpenDialog");
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(Edit_KonfImpExpFilename);
    fileRow->addWidget(Button_KonfOpenDialog);
    ioForm->addRow(QStringLiteral("Dateiname:"), fileRow);
    Edit_KonfImpExpFelder = Named(new QLineEdit(QStringLiteral("*"), io), "Edit_KonfImpExpFelder");
    ioForm->addRow(QStringLiteral("Felder"), Edit_KonfImpExpFelder);
    Memo_KonfImpExpSelect = Named(new QPlainTextEdit(io), "Memo_KonfImpExpSelect");
    Memo_KonfImpExpSelect->setToolTip(
        QStringLiteral("SQL-\"where\"-Klausel der Form \"where <bedingung> <operator> <bedingung>...\""));
    ioForm->addRow(QStringLiteral("Bedingung:"), Memo_KonfImpExpSelect);
    Edit_KonfImpExpDatumFormat = Named(new QLineEdit(io), "Edit_KonfImpExpDatumFormat");
    Edit_KonfImpExpZeitFormat = Named(new QLineEdit(io), "Edit_KonfImpExpZeitFormat");
    ioForm->addRow(QStringLiteral("Datumsformat:"), Edit_KonfImpExpDatumFormat);
    ioForm->addRow(QStringLiteral("Zeitformat:"), Edit_KonfImpExpZeitFormat);
    CheckBox_KonfImpExpAsSQL
        = Named(new QCheckBox(QStringLiteral("als SQL-Datei exportieren"), io), "CheckBox_KonfImpExpAsSQL");
    CheckBox_KonfImpExpAsSQL->setToolTip(QStringLiteral("Exportdatei besteht aus SQL-INSERT-Funktionen"));
    CheckBox_KonfImpExpDelFirst
        = Named(new QCheckBox(QStringLiteral("Tabelle vor Import löschen"), io), "CheckBox_KonfImpExpDelFirst");
    ioForm->addRow(CheckBox_KonfImpExpAsSQL);
    ioForm->addRow(CheckBox_KonfImpExpDelFirst);
    Button_KonfImpExpExport = Named(new QPushButton(QStringLiteral("Export"), io), "Button_KonfImpExpExport");
    Button_KonfImpExpImport = Named(new QPushButton(QStringLiteral("Import"), io), "Button_KonfImpExpImport");
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Button_KonfImpExpExport);
    buttons->addWidget(Button_KonfImpExpImport);
    ioForm->addRow(buttons);
    layout->addWidget(io);
    layout->addStretch();

    // Both the date and the time signal of each end go to the same handler, so a time change also
    // refreshes the hidden text.
    connect(DateTimePicker_EinstWartDateFrom, &QDateEdit::dateChanged, this,
        &TPage_Wartung::DateTimePicker_EinstWartDateFromChange);
    connect(DateTimePicker_EinstWartTimeFrom, &QTimeEdit::timeChanged, this,
        &TPage_Wartung::DateTimePicker_EinstWartDateFromChange);
    connect(DateTimePicker_EinstWartDateTo, &QDateEdit::dateChanged, this,
        &TPage_Wartung::DateTimePicker_EinstWartDateToChange);
    connect(DateTimePicker_EinstWartTimeTo, &QTimeEdit::timeChanged, this,
        &TPage_Wartung::DateTimePicker_EinstWartDateToChange);
    connect(CheckBox_EinstWartDelAll, &QCheckBox::clicked, this, &TPage_Wartung::CheckBox_EinstWartDelAllClick);
    connect(Button_EinstWartDelCalls, &QPushButton::clicked, this, &TPage_Wartung::Button_EinstWartDelCallsClick);
    connect(Button_KonfOpenDialog, &QPushButton::clicked, this, &TPage_Wartung::Button_KonfOpenDialogClick);
    connect(Button_KonfImpExpExport, &QPushButton::clicked, this, &TPage_Wartung::Button_KonfImpExpExportClick);
    connect(Button_KonfImpExpImport, &QPushButton::clicked, this, &TPage_Wartung::Button_KonfImpExpImportClick);
}

// The combo box is cleared before it is refilled, so repeated calls do not add duplicate entries.
// Without a data module it stays empty. The TTableTransfer here is a temporary used only to list
// the tables.
void TPage_Wartung::StartUp()
{
    Memo_KonfImpExpSelect->clear();
    Edit_KonfImpExpFelder->setText(QStringLiteral("*"));
    Edit_KonfImpExpFilename->clear();
    ComboBox_KonfImpExpTable->clear();
    if (DataModule_Hosp_Arvelo)
        ComboBox_KonfImpExpTable->addItems(TTableTransfer(*DataModule_Hosp_Arvelo).UserTables());
    if (ComboBox_KonfImpExpTable->count() > 0)
        ComboBox_KonfImpExpTable->setCurrentIndex(0);
}

void TPage_Wartung::PageShown()
{
    QDate first, last;
    // PreviousMonth fills first and last from Today.
    PreviousMonth(Today, &first, &last);
    // The limits are lifted first so that the new period is never clipped by the old one.
    DateTimePicker_EinstWartDateFrom->setMaximumDate(QDate(9999, 12, 31));
    DateTimePicker_EinstWartDateTo->setMinimumDate(QDate(1752, 9, 14));
    // The end date is set before the start date. If the start were set first, a new start later
    // than the old end could be clamped by the start picker's old maximum.
    DateTimePicker_EinstWartDateTo->setDate(last);
    DateTimePicker_EinstWartDateFrom->setDate(first);
    DateTimePicker_EinstWartTimeFrom->setTime(QTime(0, 0, 0));
    DateTimePicker_EinstWartTimeTo->setTime(QTime(23, 59, 59));
    // setDate and setTime emit their signals only when the value actually changes. Calling the
    // handlers directly makes sure the hidden texts and limits are rebuilt even when the period is
    // unchanged.
    DateTimePicker_EinstWartDateFromChange();
    DateTimePicker_EinstWartDateToChange();
    // These strings go to TTableTransfer exactly as typed. They are not the DateText and TimeText
    // patterns used by the pickers.
    Edit_KonfImpExpDatumFormat->setText(QStringLiteral("dd.mm.yyyy"));
    Edit_KonfImpExpZeitFormat->setText(QStringLiteral("hh:nn:ss"));
}

void TPage_Wartung::DateTimePicker_EinstWartDateFromChange()
{
    // This clamp matters when the limits have just been lifted. Example: a start of 10.03.2024
    // against an end of 05.03.2024 becomes 05.03.2024. That setDate emits dateChanged again and
    // re-enters this handler, where the test then fails.
    if (DateTimePicker_EinstWartDateFrom->date() > DateTimePicker_EinstWartDateTo->date())
        DateTimePicker_EinstWartDateFrom->setDate(DateTimePicker_EinstWartDateTo->date());
    // The end picker may not go below the start date. Together with the maximum set in
    // DateTimePicker_EinstWartDateToChange, this keeps the two dates in order.
    DateTimePicker_EinstWartDateTo->setMinimumDate(DateTimePicker_EinstWartDateFrom->date());
    // With the start at 05.03.2024 and 00:00:00, the hidden text becomes "05.03.2024 00:00:00".
    Edit_EinstWartVon->setText(DateTimePicker_EinstWartDateFrom->date().toString(DateText) + QLatin1Char(' ')
        + DateTimePicker_EinstWartTimeFrom->time().toString(TimeText));
}

void TPage_Wartung::DateTimePicker_EinstWartDateToChange()
{
    Edit_EinstWartBis->setText(DateTimePicker_EinstWartDateTo->date().toString(DateText) + QLatin1Char(' ')
        + DateTimePicker_EinstWartTimeTo->time().toString(TimeText));
    // This is the counterpart of the minimum set in the start handler: the start picker may not go
    // beyond the end date.
    DateTimePicker_EinstWartDateFrom->setMaximumDate(DateTimePicker_EinstWartDateTo->date());
}

void TPage_Wartung::CheckBox_EinstWartDelAllClick()
{
    // QCheckBox::clicked fires after the state has changed, so isChecked already holds the new
    // value. The pickers are enabled only while "delete all" is off. clicked is not emitted by
    // setChecked, so a checkbox set from code leaves the pickers as they are.
    const bool on = !CheckBox_EinstWartDelAll->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *> { DateTimePicker_EinstWartDateFrom,
             DateTimePicker_EinstWartTimeFrom, DateTimePicker_EinstWartDateTo, DateTimePicker_EinstWartTimeTo })
        w->setEnabled(on);
}

void TPage_Wartung::Button_EinstWartDelCallsClick()
{
    if (!DataModule_Hosp_Arvelo)
        return;
    const bool all = CheckBox_EinstWartDelAll->isChecked();
    const QString from = Edit_EinstWartVon->text(), to = Edit_EinstWartBis->text();
    // Nothing is deleted unless the user answers Ok. The warning text is built from the same flag
    // and texts that DeleteCalls receives.
    if (Prompter().Question(DeleteCallsWarning(all, from, to), TPrompter::OkCancel, TPrompter::Warning)
        != TPrompter::AnswerOk)
        return;
    // DeleteCalls gets the period twice, as QDateTime values taken from the pickers and as the
    // hidden texts.
    DeleteCalls(*DataModule_Hosp_Arvelo, all,
        QDateTime(DateTimePicker_EinstWartDateFrom->date(), DateTimePicker_EinstWartTimeFrom->time()),
        QDateTime(DateTimePicker_EinstWartDateTo->date(), DateTimePicker_EinstWartTimeTo->time()), from, to);
}

void TPage_Wartung::Button_KonfOpenDialogClick()
{
    const QString file = Prompter().OpenFile(
        QStringLiteral("Tabellen Im- und Export"), QString(), QStringLiteral("Alle Dateien (*.*);;SQL (*.sql)"));
    // A cancelled dialog returns an empty name, and the file name already entered is then kept.
    if (!file.isEmpty())
        Edit_KonfImpExpFilename->setText(file);
}

void TPage_Wartung::Button_KonfImpExpExportClick()
{
    if (!DataModule_Hosp_Arvelo)
        return;
    // The button stays disabled during the export. The Progress callback runs processEvents, which
    // would otherwise let a second click start another export on top of this one.
    Button_KonfImpExpExport->setEnabled(false);
    TTableTransfer t(*DataModule_Hosp_Arvelo);
    t.UserRecordsAllowed = HasRight(UserRights, QStringLiteral("KU"));
    // Any question TTableTransfer asks during the export goes to the user as Yes/No, and only Yes
    // counts as consent.
    t.Confirm = [](const QString &q) { return Prompter().Question(q, TPrompter::YesNo) == TPrompter::AnswerYes; };
    // The running count replaces the button's caption, and processEvents repaints it during the
    // long loop.
    t.Progress = [this](qint64 n) {
        Button_KonfImpExpExport->setText(QString::number(n));
        QApplication::processEvents();
    };
    // The condition is split into lines at each newline, so a multi-line where clause arrives as a
    // list of lines.
    const TTransferResult r = t.Export(ComboBox_KonfImpExpTable->currentText(), Edit_KonfImpExpFilename->text(),
        Edit_KonfImpExpFelder->text(), Memo_KonfImpExpSelect->toPlainText().split(QLatin1Char('\n')),
        CheckBox_KonfImpExpAsSQL->isChecked(), Edit_KonfImpExpDatumFormat->text(), Edit_KonfImpExpZeitFormat->text());
    // The caption and the enabled state are restored before any message appears, whatever the
    // result.
    Button_KonfImpExpExport->setText(AdminTranslate(QStringLiteral("Export")));
    Button_KonfImpExpExport->setEnabled(true);
    // A result without a message shows nothing. Otherwise a clean result is shown as information
    // and any other as a warning.
    if (!r.message.isEmpty())
        Prompter().Message(r.message, r.Clean() ? TPrompter::Information : TPrompter::Warning);
}

void TPage_Wartung::Button_KonfImpExpImportClick()
{
    if (!DataModule_Hosp_Arvelo)
        return;
    // As for the export, the button stays disabled while processEvents runs inside Progress.
    Button_KonfImpExpImport->setEnabled(false);
    TTableTransfer t(*DataModule_Hosp_Arvelo);
    t.UserRecordsAllowed = HasRight(UserRights, QStringLiteral("KU"));
    // Unlike the export, the import asks its questions with a warning icon.
    t.Confirm = [](const QString &q) {
        return Prompter().Question(q, TPrompter::YesNo, TPrompter::Warning) == TPrompter::AnswerYes;
    };
    t.Progress = [this](qint64 n) {
        Button_KonfImpExpImport->setText(QString::number(n));
        QApplication::processEvents();
    };
    // CheckBox_KonfImpExpDelFirst decides whether TTableTransfer empties the table before loading
    // the file.
    const TTransferResult r = t.Import(ComboBox_KonfImpExpTable->currentText(), Edit_KonfImpExpFilename->text(),
        CheckBox_KonfImpExpDelFirst->isChecked(), Edit_KonfImpExpDatumFormat->text(),
        Edit_KonfImpExpZeitFormat->text());
    Button_KonfImpExpImport->setText(QStringLiteral("Import"));
    Button_KonfImpExpImport->setEnabled(true);
    if (!r.message.isEmpty())
        Prompter().Message(r.message, r.Clean() ? TPrompter::Information : TPrompter::Warning);
}
