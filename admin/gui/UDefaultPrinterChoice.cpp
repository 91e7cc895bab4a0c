/*
 * Keeps the default-printer combo's items and selection in step with the printer list. The
 * selection is remembered as a position through ReadDefaultPrinterPosition and
 * WriteDefaultPrinterPosition, not as a printer name.
 */
#include "UDefaultPrinterChoice.h"

#include "UFibuSettings.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace {
void refill(QComboBox *combo, const QStringList &printers, int position)
{
    // Blocked so that clearing and refilling emit no index-change signals to listeners.
    const QSignalBlocker block(combo);
    combo->clear();
    combo->addItems(printers);
    // A position outside the list, for example 5 with three printers, or a negative one, leaves no
    // selection.
    combo->setCurrentIndex(position >= 0 && position < printers.size() ? position : -1);
}
} // namespace

void PreselectDefaultPrinter(QComboBox *combo, const QStringList &printers)
{
    refill(combo, printers, ReadDefaultPrinterPosition());
}

void RefreshDefaultPrinterList(QComboBox *combo, const QStringList &printers)
{
    refill(combo, printers, combo->currentIndex());
}

void RememberDefaultPrinter(const QComboBox *combo)
{
    // With no selection (index -1) nothing is remembered.
    if (combo->currentIndex() >= 0)
        WriteDefaultPrinterPosition(combo->currentIndex());
}
