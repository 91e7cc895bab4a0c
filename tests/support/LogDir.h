#pragma once

#include <QByteArray>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Runs a test in a fresh working directory with a "Log" folder, where the log writers put
// their files, and reads them back.
class LogDir
{
public:
    LogDir() : m_old(QDir::currentPath())
    {
        QDir::setCurrent(m_dir.path());
        QDir().mkdir(QStringLiteral("Log"));
    }
    ~LogDir() { QDir::setCurrent(m_old); }

    static QString DailyLogPath()
    {
        return QStringLiteral("Log/quorPBX%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    }
    // The daily log's content so far; clear() empties it.
    QByteArray daily() const { return read(DailyLogPath()); }
    QByteArray read(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void clear() const { QFile::remove(DailyLogPath()); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};
