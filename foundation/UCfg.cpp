#include "UCfg.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringConverter>

namespace {
QByteArray g_dailyLogBuffer;
QByteArray g_failLogBuffer;

QByteArray toFileText(const QString &text)
{
    auto enc = QStringEncoder(QStringConverter::Latin1);
    return enc.encode(text);
}
} // namespace

QString ProgramDir()
{
    QString dir = qEnvironmentVariable("QUORPBX_HOME");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool GetParamValue(const QString &name, QString *value, const QString &switchChars, bool ignoreCase)
{
    const QStringList args = QCoreApplication::arguments();
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a.isEmpty() || !switchChars.contains(a.at(0)))
            continue;
        if (a.mid(1, name.size()).compare(name, cs) != 0)
            continue;
        if (value)
            *value = a.mid(1 + name.size() + 1);
        return true;
    }
    if (value)
        value->clear();
    return false;
}

QString NowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

void AppendDailyLog(const QByteArray &bytes)
{
    g_dailyLogBuffer += bytes;
    QFile f(QStringLiteral("Log/quorPBX%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    if (f.write(g_dailyLogBuffer) == g_dailyLogBuffer.size())
        g_dailyLogBuffer.clear();
}

void WriteLog(const QString &text)
{
    AppendDailyLog(toFileText(text) + "\r\n");
}

void FlushFailLog()
{
    QFile f(QStringLiteral("./faillog.log"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(g_dailyLogBuffer);
    f.write(g_failLogBuffer);
    g_dailyLogBuffer.clear();
    g_failLogBuffer.clear();
}

bool AppendToFile(const QString &path, const QByteArray &bytes)
{
    if (!g_failLogBuffer.isEmpty())
        FlushFailLog();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) {
        g_failLogBuffer += "[" + toFileText(NowText()) + "] <File: " + toFileText(path) + "> " + bytes;
        return true;
    }
    return f.write(bytes) == bytes.size();
}

void WriteLogFile(const QString &name, const QString &text)
{
    const QByteArray bytes = toFileText(text) + "\r\n";
    if (!AppendToFile(QStringLiteral("Log/") + name, bytes))
        AppendToFile(name, bytes);
}
