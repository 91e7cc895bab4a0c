#include "UCfgFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString CfgFileName(const QString &file)
{
    return QFileInfo(file).suffix().isEmpty() ? file + QStringLiteral(".cfg") : file;
}

QString CfgBackupName(const QString &file)
{
    const QFileInfo info(file);
    return info.dir().filePath(info.completeBaseName() + QStringLiteral(".BAK"));
}

bool MakeCfgBackup(const QString &file, QString *error)
{
    if (!QFileInfo(file).isFile())
        return true;
    const QString backup = CfgBackupName(file);
    if (QFileInfo::exists(backup))
        QFile::remove(backup);
    if (QFile::rename(file, backup))
        return true;
    if (error)
        *error = QStringLiteral("Sicherungsdatei konnte nicht angelegt werden.");
    return false;
}
