#pragma once

#include <QString>

class QComboBox;
class QLineEdit;
class QListWidget;

// The current item of a list box: the caret item when several items may be selected, else
// the selected item; -1 for none.
int GetListBoxIndex(const QListWidget *list);
// Moves the caret (multi-selection: without changing the selection) or selects the item; -1 clears.
void SetListBoxIndex(QListWidget *list, int index);

// Selects the item and shows its text; an empty list (or an index out of range) gives
// index -1 and an empty text.
void SelectComboIndex(QComboBox *combo, int index);
// Selects the first item starting with text (case-sensitive); none gives -1 and an empty text.
void SelectComboPrefix(QComboBox *combo, const QString &text);

// Typing aid of a "dd.mm.yyyy" edit; connect it to the edit's textChanged. The change it
// makes itself does not run the aid again.
void AutoFormatDateEdit(QLineEdit *edit);
