#pragma once

#include <QString>

// The name a .cfg file is saved under: ".cfg" is added when the name has no extension.
QString CfgFileName(const QString &file);

// Before a .cfg file is saved again, it becomes its own backup: the file of the same name
// with the extension ".BAK" beside it (an older backup is replaced). Nothing to back up is
// success. On failure error holds the message for the user and the file is unchanged.
bool MakeCfgBackup(const QString &file, QString *error);
// The backup name of a file: same folder, extension ".BAK".
QString CfgBackupName(const QString &file);

// A file-dialog filter written as pairs of description and pattern, all separated by "|"
// (the form the translation table holds), in the form the file dialogs take: each
// description with its pattern in brackets, the pairs separated by ";;".
QString DialogFilter(const QString &pairs);
