/*
 * Manages the extensions: a list holding the lines TNstAdmin gives for the stored rows, and an
 * editor beside it for one extension or a range. Choosing a line reads its row through
 * TNstAdmin::Row into the editor and remembers it in m_shownRow. A save then writes either just
 * that extension against the remembered row or a whole range, and a delete removes every selected
 * line. After each write the list is read again and its first line shown, and a write that changed
 * rows asks for a restart of the importer. StartUp, PageShown and a change of rights all refill
 * the list and the tariffs.
 */
#include "UNstPage.h"

#include "UAdminTariffList.h"
#include "UCfg.h"
#include "UCfgGui.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "UMulLang.h"
#include "UNstAdmin.h"
#include "UPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {
// Translates into CurrentLanguage when a language table exists, otherwise returns the text
// unchanged.
QString Tr(const QString &text)
{
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}
} // namespace

TNstPage::TNstPage(QWidget *parent)
    : TAdminPage(parent)
{
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Nebenstelle  Tarif / Abteilung / Kostenstelle / PIN-Berechnung")), 0, 0);
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("ListBox_EinstNst"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The filter lets the Delete key in the list delete the selected lines.
    m_list->installEventFilter(this);
    // The list spans grid rows 1 to 8 in column 0; the editor fills columns 1 and 2.
    grid->addWidget(m_list, 1, 0, 8, 1);

    // Each edit gets its label as buddy, so the label's mnemonic focuses it.
    auto edit = [&](const char *name, const QString &label, int row) {
        auto *e = new QLineEdit;
        e->setObjectName(QLatin1String(name));
        auto *l = new QLabel(label);
        l->setBuddy(e);
        grid->addWidget(l, row, 1);
        grid->addWidget(e, row, 2);
        return e;
    };
    m_nummer = edit("Edit_EinstNstNummer", QStringLiteral("Nebenstelle"), 1);
    m_nummer->setToolTip(
        QStringLiteral("mehrere NST können mittels Minuszeichen gleichzeitig eingetragen werden (z.Bsp. 100-110)"));
    // Empty until Refill loads the tariffs the user's rights allow.
    m_tarif = new QComboBox;
    m_tarif->setObjectName(QStringLiteral("ComboBox_EinstNstTarif"));
    grid->addWidget(new QLabel(QStringLiteral("Tarif")), 2, 1);
    grid->addWidget(m_tarif, 2, 2);
    m_abteilung = edit("Edit_EinstNstAbteilung", QStringLiteral("Abteilung"), 3);
    m_kostenstelle = edit("Edit_EinstNstKostenstelle", QStringLiteral("Kostenstelle"), 4);
    // As long as their columns: a longer text would store nothing.
    for (QLineEdit *e : { m_abteilung, m_kostenstelle }) {
        e->setMaxLength(TNstAdmin::TextLength);
        e->setToolTip(Tr(QStringLiteral("höchstens %1 Zeichen")).arg(TNstAdmin::TextLength));
    }
    m_pin = new QCheckBox(QStringLiteral("PIN-Calls mitberechnen"));
    m_pin->setObjectName(QStringLiteral("CheckBox_EinstNstPIN"));
    m_pin->setToolTip(QStringLiteral("wenn markiert, werden bei der Abrechnung einer Nebenstelle auch die darauf "
                                     "gefuehrten PIN-Calls mit abgerechnet."));
    grid->addWidget(m_pin, 5, 2);
    m_del = new QPushButton(QStringLiteral("Löschen"));
    m_del->setObjectName(QStringLiteral("Button_EinstNstDel"));
    m_save = new QPushButton(QStringLiteral("Speichern"));
    m_save->setObjectName(QStringLiteral("Button_EinstSave"));
    m_save->setDefault(true);
    grid->addWidget(m_del, 6, 1);
    grid->addWidget(m_save, 6, 2);
    grid->setRowStretch(8, 1);

    // Row changes by the user show the row; refreshList blocks this signal, so a refill alone
    // shows nothing until its caller asks.
    connect(m_list, &QListWidget::currentRowChanged, this, &TNstPage::ListBox_EinstNstClick);
    connect(m_del, &QPushButton::clicked, this, &TNstPage::Button_EinstNstDelClick);
    connect(m_save, &QPushButton::clicked, this, &TNstPage::Button_EinstSaveClick);
}

void TNstPage::StartUp()
{
    Refill();
}

void TNstPage::PageShown()
{
    Refill();
}

// The tariff choice depends on the rights, so it is reloaded with the list.
void TNstPage::RightsChanged()
{
    Refill();
}

// Signals stay blocked while the list is cleared and filled, so the row handler does not run for
// the passing rows. Without the data module the list ends up empty and no row is selected.
void TNstPage::refreshList()
{
    const QStringList lines = DataModule_Hosp_Arvelo ? TNstAdmin(*DataModule_Hosp_Arvelo).Lines() : QStringList();
    const QSignalBlocker block(m_list);
    m_list->clear();
    m_list->addItems(lines);
    SetListBoxIndex(m_list, lines.isEmpty() ? -1 : 0);
}

// The tariffs are in place before the row is shown, because ListBox_EinstNstClick matches the
// row's tariff against the combo items.
void TNstPage::Refill()
{
    refreshList();
    m_tarif->clear();
    if (DataModule_Hosp_Arvelo)
        m_tarif->addItems(LoadTariffList(*DataModule_Hosp_Arvelo, UserRights, false));
    SelectComboIndex(m_tarif, 0);
    ListBox_EinstNstClick();
}

void TNstPage::ListBox_EinstNstClick()
{
    // No selection, no data module or a row that cannot be read all clear the editor and forget
    // the shown row, so the next save takes the range path.
    const int index = GetListBoxIndex(m_list);
    TNstRow row;
    if (index < 0 || !DataModule_Hosp_Arvelo
        || !TNstAdmin(*DataModule_Hosp_Arvelo).Row(m_list->item(index)->text(), &row)) {
        m_nummer->clear();
        m_tarif->setCurrentIndex(-1);
        m_abteilung->clear();
        m_kostenstelle->clear();
        m_pin->setChecked(false);
        m_shownRow.reset();
        return;
    }
    m_shownRow = row;
    m_nummer->setText(row.Nst);
    if (m_tarif->count() > 0) {
        // A tariff outside the user's choice leaves the first item selected.
        m_tarif->setCurrentIndex(0);
        // The scan does not stop at a match, so the last item whose number equals the row's tariff
        // is chosen. Items whose text yields no number compare as -1.
        for (int i = 0; i < m_tarif->count(); ++i)
            if (TariffOfComboText(m_tarif->itemText(i)).value_or(-1) == row.TarifIdx)
                m_tarif->setCurrentIndex(i);
    }
    m_abteilung->setText(row.Abteilung);
    m_kostenstelle->setText(row.Kostenstelle);
    m_pin->setChecked(row.IsPin);
}

void TNstPage::Button_EinstNstDelClick()
{
    // The texts of the selected lines are what TNstAdmin::Delete gets.
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->isSelected())
            lines.append(m_list->item(i)->text());
    if (lines.isEmpty() || !DataModule_Hosp_Arvelo)
        return;
    if (Prompter().Question(
            Tr(QStringLiteral("Nebenstellen")) + QStringLiteral("  ") + Tr(QStringLiteral("wirklich löschen?")),
            TPrompter::YesNo)
        != TPrompter::AnswerYes)
        return;
    // The list is read again whatever the count; only a count above zero asks for the restart.
    const int deleted = TNstAdmin(*DataModule_Hosp_Arvelo).Delete(lines);
    refreshList();
    ListBox_EinstNstClick();
    if (deleted > 0)
        tellRestart();
}

void TNstPage::Button_EinstSaveClick()
{
    // Parses the extension text, which may be a range such as 100-110. An invalid text, no
    // selected tariff or a tariff text without a number ends the save without a message.
    const TNstRange range = TNstRange::Parse(m_nummer->text());
    const int tarif = m_tarif->currentIndex() < 0 ? -1 : TariffOfComboText(m_tarif->currentText()).value_or(-1);
    if (!range.Valid || tarif < 0 || !DataModule_Hosp_Arvelo)
        return;
    // Above RangeAskLimit extensions, the count is shown and a yes is needed before anything is
    // written.
    if (range.Count > TNstAdmin::RangeAskLimit
        && Prompter().Question(
               Tr(QStringLiteral("Es werden %1 Nebenstellen gespeichert. Fortfahren?")).arg(range.Count),
               TPrompter::YesNo)
            != TPrompter::AnswerYes)
        return;
    TNstAdmin admin(*DataModule_Hosp_Arvelo);
    int written = 0;
    // Only a single extension equal to the shown one goes through SaveShown. A changed number or
    // any range goes through Save with the editor's values for each extension.
    if (m_shownRow && range.Count == 1 && range.StartText == m_shownRow->Nst) {
        // The extension shown: what another workstation stored since stays unless changed here.
        TNstRow edited;
        edited.Nst = range.StartText;
        edited.TarifIdx = tarif;
        edited.Abteilung = m_abteilung->text();
        edited.Kostenstelle = m_kostenstelle->text();
        edited.IsPin = m_pin->isChecked();
        // Lets TNstAdmin ask the user, translated, during SaveShown.
        admin.Confirm = [this](const QString &question) {
            return Prompter().Question(Tr(question), TPrompter::YesNo, TPrompter::QuestionIcon) == TPrompter::AnswerYes;
        };
        // A refusal returns before the reread, so the user's edits stay on screen. A failure still
        // rereads but counts nothing written, so no restart is asked.
        switch (admin.SaveShown(*m_shownRow, edited)) {
        case TNstAdmin::ShownRefused:
            return;
        case TNstAdmin::ShownFailed:
            break;
        case TNstAdmin::ShownSaved:
            written = 1;
            break;
        }
    } else {
        written = admin.Save(range, tarif, m_abteilung->text(), m_kostenstelle->text(), m_pin->isChecked());
    }
    refreshList();
    ListBox_EinstNstClick();
    if (written > 0)
        tellRestart();
}

void TNstPage::tellRestart()
{
    // The importer reads its extension map at its start: a call after the change would still
    // be priced by the old tariff.
    Prompter().Message(Tr(QStringLiteral("Bitte starten sie nach einer Änderung der Nebenstellen das \"quorPBX "
                                         "Importmodul\" neu!")));
}

// Enter and Return save from any control of the page that passes the key on.
void TNstPage::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Button_EinstSaveClick();
        return;
    }
    TAdminPage::keyPressEvent(event);
}

// Delete in the list is consumed here. After the delete, the first remaining line is selected and
// shown again.
bool TNstPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        Button_EinstNstDelClick();
        if (m_list->count() > 0) {
            SetListBoxIndex(m_list, 0);
            ListBox_EinstNstClick();
        }
        return true;
    }
    return TAdminPage::eventFilter(watched, event);
}
