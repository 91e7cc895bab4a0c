#include "UTransportLog.h"

#include "UCfg.h"
#include "USafePath.h"

#include <QDate>

QString DatedLogName(const QString &prefix)
{
    const QString name = prefix + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".LOG");
    // These files quote records with their PINs: the file is made for the importer (and the group
    // of a shared site folder) before anything is appended to it.
    PrepareOwnFile(QStringLiteral("Log/") + name, TFileShare::GroupWrite);
    return name;
}

void AppendLogBytes(const QString &name, const QByteArray &bytes)
{
    const QByteArray line = bytes + "\r\n";
    if (!AppendToFile(QStringLiteral("Log/") + name, line))
        AppendToFile(name, line);
}
