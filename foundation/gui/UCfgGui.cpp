/*
 * Reads and sets the current item of list boxes and combo boxes with -1 for "none", and runs a
 * typing aid for date edits. The list helpers choose between the caret row and the selected row by
 * the list's selection mode. The combo helpers end in clearCombo, so every way of choosing nothing
 * leaves index -1 and no edit text.
 */
#include "UCfgGui.h"

#include "UCfg.h"

#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QListWidget>

namespace {
bool isMultiSelect(const QListWidget *list)
{
    const auto mode = list->selectionMode();
    return mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
}

// An empty combo shows no text; a non-editable one shows nothing once its index is -1.
void clearCombo(QComboBox *combo)
{
    combo->setCurrentIndex(-1);
    if (combo->isEditable())
        combo->clearEditText();
}
} // namespace

int GetListBoxIndex(const QListWidget *list)
{
    if (!list)
        return -1;
    // When several rows may be selected, the caret row stands for the current item.
    if (isMultiSelect(list))
        return list->currentRow();
    // In single selection the first selected row counts, and the caret alone does not; no
    // selection model gives -1.
    const QModelIndexList sel = list->selectionModel() ? list->selectionModel()->selectedRows() : QModelIndexList();
    return sel.isEmpty() ? -1 : sel.first().row();
}

void SetListBoxIndex(QListWidget *list, int index)
{
    if (!list)
        return;
    if (index < 0 || index >= list->count()) {
        if (!isMultiSelect(list))
            list->clearSelection();
        // NoUpdate moves only the caret, so the selection of a multi-selection list stays as the
        // user left it.
        list->setCurrentRow(-1, QItemSelectionModel::NoUpdate);
        return;
    }
    if (isMultiSelect(list))
        list->setCurrentRow(index, QItemSelectionModel::NoUpdate);
    else
        list->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

void SelectComboIndex(QComboBox *combo, int index)
{
    if (!combo)
        return;
    if (combo->count() == 0 || index < 0 || index >= combo->count()) {
        clearCombo(combo);
        return;
    }
    combo->setCurrentIndex(index);
    if (combo->isEditable())
        combo->setEditText(combo->itemText(index));
}

void SelectComboPrefix(QComboBox *combo, const QString &text)
{
    if (!combo)
        return;
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(text, Qt::CaseSensitive)) {
            SelectComboIndex(combo, i);
            return;
        }
    clearCombo(combo);
}

void AutoFormatDateEdit(QLineEdit *edit)
{
    // setText below emits textChanged, which runs this function again; the property makes that
    // nested call return at once.
    static const char kBusy[] = "AutoFormatDateEditBusy";
    if (!edit || edit->property(kBusy).toBool())
        return;
    const DateEditStep step = FormatDateEditText(edit->text(), edit->cursorPosition(), QDate::currentDate().year());
    if (!step.changed)
        return;
    edit->setProperty(kBusy, true);
    edit->setText(step.text);
    // A selection, when the step gives one, takes the place of a plain caret position.
    if (step.selStart >= 0)
        edit->setSelection(step.selStart, step.selLength);
    else
        edit->setCursorPosition(step.caret);
    edit->setProperty(kBusy, false);
}
