#include "UDesignerFiles.h"

#include "UCfg.h"
#include "UFormFile.h"

namespace DesignerFiles {

QStringList AddRecentFile(const QStringList &files, const QString &file)
{
    QStringList list = files;
    if (!list.contains(file, Qt::CaseInsensitive)) {
        list.prepend(file);
        list.removeLast();
    }
    return list;
}

QString ToolCaption(const QString &currentFile, bool modified)
{
    const QString name = currentFile.mid(currentFile.lastIndexOf(QLatin1Char('/')) + 1);
    if (modified)
        return QStringLiteral("quorFDesigner [%1] [- geändert -]").arg(name);
    if (!currentFile.isEmpty())
        return QStringLiteral("quorFDesigner [%1]").arg(name);
    return QStringLiteral("quorFDesigner ");
}

QString CanvasCaption(bool modified)
{
    return modified ? QStringLiteral("Formularvorschau [- geändert -]") : QStringLiteral("Formularvorschau");
}

QString MacroMenuCaption(const QString &line)
{
    QString caption = line;
    const qsizetype blank = caption.indexOf(QLatin1Char(' '));
    if (blank >= 0)
        caption[blank] = QLatin1Char('\t');
    return caption;
}

QString MacroNameOfCaption(const QString &caption)
{
    QString name = caption.left(caption.indexOf(QLatin1Char('\t')));
    return name.remove(QLatin1Char('&'));
}

int FindMacro(const QStringList &entries, const QString &text)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).contains(text, Qt::CaseInsensitive))
            return i;
    return -1;
}

QString FontText(const QString &name, int pointSize, bool bold, bool italic, bool underline, bool strikeOut)
{
    FormFile::TFontrec f;
    f.Name = name;
    f.Size = pointSize;
    f.Bold = bold;
    f.Italic = italic;
    f.Underline = underline;
    f.StrikeOut = strikeOut;
    return f.Text() + QLatin1Char(';');
}

bool AppendErrorLog(const QString &path, const QString &className, const QString &message)
{
    const QString stamp = QLatin1Char('[') + NowText() + QLatin1Char(']');
    const QString text = stamp + QStringLiteral(" Exception Class: ") + className + QStringLiteral("\r\n") + stamp
        + QStringLiteral(" Exception Message: ") + message + QStringLiteral("\r\n") + QString(33, QLatin1Char('#'))
        + QStringLiteral("\r\n");
    const QByteArray bytes = ToCp1252(text);
    // The log lies in the program folder, which the user need not be allowed to write, and while
    // the designer is open it is the only place an error is told: text it does not take goes to
    // "faillog.log" like the other logs' text, at once rather than at the next log write.
    if (!AppendToFile(path, bytes)) {
        // Opened, but the write failed (a full disk): the log was cut back to where it was.
        const QByteArray failed = "[" + ToCp1252(NowText()) + "] <File: " + ToCp1252(path) + "> " + bytes;
        if (!AppendToFile(QStringLiteral("./faillog.log"), failed))
            return false;
    }
    if (!PendingFailLog().isEmpty())
        FlushFailLog();
    return PendingFailLog().isEmpty();
}

} // namespace DesignerFiles
