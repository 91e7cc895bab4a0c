#pragma once

#include <QStringList>

// The names of the installed printers (the administration window asks the print system
// through Qt; tests set a fixed list).
class TPrinterList
{
public:
    virtual ~TPrinterList() = default;
    virtual QStringList Names() const = 0;
};

// The list in force: the one SetPrinterList set, else the print system's (set by the window
// library at start-up), else none.
const TPrinterList *PrinterList();
void SetPrinterList(const TPrinterList *list);
QStringList InstalledPrinterNames();
