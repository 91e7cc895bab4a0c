#pragma once

#include <QString>
#include <QStringList>

// The file side of the layout designer without its windows: the list of the recently used
// layouts, the window captions, the replacement macros and the designer's error log.
namespace DesignerFiles {

inline const QString MacroFileName = QStringLiteral("makros.txt");
inline const QString ErrorLogName = QStringLiteral("errorlog.log");

// The list after saving file: a file not yet listed (compared ignoring letter case) goes first
// and the last entry drops out; a listed one keeps its place.
QStringList AddRecentFile(const QStringList &files, const QString &file);

// "quorFDesigner [name] [- geändert -]", "quorFDesigner [name]" or "quorFDesigner ".
QString ToolCaption(const QString &currentFile, bool modified);
// "Formularvorschau [- geändert -]" or "Formularvorschau".
QString CanvasCaption(bool modified);

// A macro line is the macro's name, a blank and its description. The popup entry shows it with
// the first blank turned into a TAB; choosing the entry inserts the part before the TAB
// (without the "&" a menu may have added).
QString MacroMenuCaption(const QString &line);
QString MacroNameOfCaption(const QString &caption);
// Index of the first entry that contains text, ignoring letter case; -1 when none does.
int FindMacro(const QStringList &entries, const QString &text);

// The font text of the designer: name;size;style letters B, I, U, S;  ("Arial;10;B;").
QString FontText(const QString &name, int pointSize, bool bold, bool italic, bool underline, bool strikeOut);

// Appends the three lines of one unhandled error to the designer's log (created when missing):
// "[time] Exception Class: <class>", "[time] Exception Message: <message>" and 33 "#".
// Text the log does not take goes to "./faillog.log" (AppendToFile of UCfg.h); false when it
// found no file and waits in memory for the next chance.
bool AppendErrorLog(const QString &path, const QString &className, const QString &message);

} // namespace DesignerFiles
