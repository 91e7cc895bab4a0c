#include "UCfgFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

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

QString DialogFilter(const QString &pairs)
{
    // The dialog takes its patterns from the brackets of the description, so they are
    // rebuilt from the pattern part whatever a translation put into the brackets.
    static const QRegularExpression bracket(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = QString(parts.at(i)).remove(bracket).trimmed();
        const QString patterns = QString(parts.at(i + 1)).replace(QLatin1Char(';'), QLatin1Char(' ')).trimmed();
        filters << description + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}
