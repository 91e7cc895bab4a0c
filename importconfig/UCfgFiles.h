#pragma once

#include <QString>
#include <QStringList>

class TMemIniStore;

// The name a .cfg file is saved under: ".cfg" is added when the name has no extension.
QString CfgFileName(const QString &file);

// Before a .cfg file is saved again, its content is copied to its backup (an older backup is
// replaced); the file itself stays in place until the new content replaces it whole. Nothing
// to back up is success. On failure error holds the message for the user and no file changed.
bool MakeCfgBackup(const QString &file, QString *error);
// The backup name of a file: same folder, extension ".BAK". A file that already bears that name
// (a backup loaded to be restored) is backed up to its name with ".BAK" added, so that saving it
// never overwrites the one copy of that backup.
QString CfgBackupName(const QString &file);

// The rows of a store as the lines of a .cfg file: "[section]", then "key=value" in the order
// written. A value the reader would not give back as it is (blanks or a TAB at either end, a
// pair of enclosing quotes) is written in quotes, of which the reader strips one pair. A value
// the cp1252 file cannot hold (a letter outside cp1252, a line break, NUL) is refused: false,
// with error naming the value and the character.
bool CfgFileLines(const TMemIniStore &store, QStringList *lines, QString *error);
// CfgFileLines written to file at once: the old file stays as it was unless the new one is
// complete.
bool WriteCfgFile(const QString &file, const TMemIniStore &store, QString *error);

// A file-dialog filter written as pairs of description and pattern, all separated by "|"
// (the form the translation table holds), in the form the file dialogs take: each
// description with its pattern in brackets, the pairs separated by ";;".
QString DialogFilter(const QString &pairs);
