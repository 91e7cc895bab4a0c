#pragma once

#include <QStringList>

class QComboBox;

// The default-printer choice of the page "Allgemeines" (ComboBox_DefaultPrinter), remembered
// per user as a position (ReadDefaultPrinterPosition). The page passes the installed printers.

// Choosing the page: the printers as items, the remembered position selected when it is
// within the list (else no selection).
void PreselectDefaultPrinter(QComboBox *combo, const QStringList &printers);
// Opening the combo: the printers anew, the selected position kept.
void RefreshDefaultPrinterList(QComboBox *combo, const QStringList &printers);
// Choosing an entry: its position is remembered. Connect to the combo's activated signal.
void RememberDefaultPrinter(const QComboBox *combo);
