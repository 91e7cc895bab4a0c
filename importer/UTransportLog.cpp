#include "UTransportLog.h"

#include "UCfg.h"

#include <QDate>

QString DatedLogName(const QString &prefix)
{
    return prefix + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".LOG");
}

void AppendLogBytes(const QString &name, const QByteArray &bytes)
{
    const QByteArray line = bytes + "\r\n";
    if (!AppendToFile(QStringLiteral("Log/") + name, line))
        AppendToFile(name, line);
}
