#pragma once

#include <QString>
#include <QStringList>

// The invoice archive as the archive page lists it (files written by printed invoice runs).

// "." (the archive folder itself, which holds the files of short invoice numbers) when it
// holds files, then every sub-folder of ProgramDir + InvoiceSubdir in the file system's order.
// A missing archive folder gives an empty list.
QStringList ListInvoiceFolders();

// The plain files of the folder (a name from ListInvoiceFolders) matching the patterns
// ("*.BRE", "*.EVN"), each padded with blanks to 35 characters, sorted by text.
QStringList ListInvoiceFiles(const QString &folder, const QStringList &patterns);

// File name of a file list entry: its first blank-separated word.
QString InvoiceFileOfEntry(const QString &entry);
