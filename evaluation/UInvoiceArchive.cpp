/*
 * Lists the invoice archive under ProgramDir plus InvoiceSubdir: its folders, the matching files
 * of one folder as padded entries, and the file name taken back out of such an entry.
 */
#include "UInvoiceArchive.h"

#include "UCfg.h"

#include <QDir>

namespace {

QString archiveRoot()
{
    return ProgramDir() + InvoiceSubdir;
}

} // namespace

QStringList ListInvoiceFolders()
{
    QStringList folders;
    const QDir root(archiveRoot());
    if (!root.exists())
        return folders;
    // The root counts as folder "." only when it holds files; the sub-folders follow unsorted.
    if (!root.entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty())
        folders << QStringLiteral(".");
    folders << root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted);
    return folders;
}

QStringList ListInvoiceFiles(const QString &folder, const QStringList &patterns)
{
    QStringList files;
    // Only names of the folder list: nothing outside the archive can be listed.
    if (folder.isEmpty() || folder.contains(QLatin1Char('/')) || folder.contains(QLatin1Char('\\'))
        || folder == QLatin1String(".."))
        return files;
    // "." passes the name check above and names the archive root itself.
    const QDir dir(archiveRoot() + folder);
    for (const QString &pattern : patterns) {
        // An empty pattern ends the list; any patterns after it are ignored.
        if (pattern.isEmpty())
            break;
        for (const QString &f : dir.entryList({ pattern }, QDir::Files | QDir::Hidden | QDir::System))
            files << PadRight(f, QLatin1Char(' '), 35);
    }
    files.sort();
    return files;
}

QString InvoiceFileOfEntry(const QString &entry)
{
    // Trimming first drops the padding ListInvoiceFiles adds before the token is taken.
    return GetToken(entry.trimmed(), 0, QStringLiteral(" "));
}
