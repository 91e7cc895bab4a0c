/*
 * Keeps the printer list in force as a pointer it does not own; with none set, no names.
 */
#include "UPrinterList.h"

namespace {
const TPrinterList *g_list = nullptr;
}

const TPrinterList *PrinterList()
{
    return g_list;
}

void SetPrinterList(const TPrinterList *list)
{
    g_list = list;
}

QStringList InstalledPrinterNames()
{
    return g_list ? g_list->Names() : QStringList();
}
