/*
 * Finds other processes that have a database file open by reading /proc. Each process's fd links
 * are stat'ed and compared by device and inode with the target file. A match is described by the
 * name and state taken from /proc/<pid>/stat. LocalDatabaseFile filters out server connection
 * strings, and HoldersNameStopped looks for the stopped mark in the resulting text.
 */
#include "UDbHolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Placed inside the parentheses after the name; HoldersNameStopped searches for it followed by
// ")".
const QLatin1String kStoppedMark(", angehalten");
} // namespace

QString DatabaseFileHolders(const QString &file)
{
    struct stat target
    {
    };
    // Device and inode of the target identify the file under any path it was opened by; a missing
    // file gives empty.
    if (file.isEmpty() || ::stat(QFile::encodeName(file).constData(), &target) != 0)
        return QString();
    QStringList stopped, running;
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        // Non-numeric entries are not processes, and this process is skipped so that it never
        // names itself.
        if (pid.isEmpty() || !pid.at(0).isDigit() || pid == self)
            continue;
        const QByteArray fdDir = QFile::encodeName(QStringLiteral("/proc/%1/fd").arg(pid));
        DIR *d = ::opendir(fdDir.constData());
        // A process that ended or whose fd directory may not be read is left out without notice.
        if (!d)
            continue;
        bool found = false;
        while (const dirent *e = ::readdir(d)) {
            struct stat st
            {
            };
            // stat follows each fd link to the open file; the "." and ".." entries are skipped.
            if (e->d_name[0] != '.' && ::stat((fdDir + '/' + e->d_name).constData(), &st) == 0
                && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
                found = true;
                break;
            }
        }
        ::closedir(d);
        if (!found)
            continue;
        QFile statFile(QStringLiteral("/proc/%1/stat").arg(pid));
        QByteArray stat = statFile.open(QIODevice::ReadOnly) ? statFile.readAll() : QByteArray();
        // The name lies between the first "(" and the last ")", since it may hold parentheses
        // itself: "12 (a (b)) T" gives "a (b)".
        const qsizetype open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QString name
            = open >= 0 && close > open ? QString::fromLocal8Bit(stat.mid(open + 1, close - open - 1)) : QString();
        // The state letter follows the last ")" and a space; an unreadable stat gives '?', which
        // counts as running.
        const char state = close > 0 && close + 2 < stat.size() ? stat.at(close + 2) : '?';
        if (state == 'T' || state == 't')
            stopped << QStringLiteral("Prozess %1 (%2%3)").arg(pid, name, kStoppedMark);
        else
            running << QStringLiteral("Prozess %1 (%2)").arg(pid, name);
    }
    return (stopped + running).join(QStringLiteral(", "));
}

QString LocalDatabaseFile(const QString &databaseName)
{
    // "/srv/x.fdb" and "x.fdb" are local; "host:/path" is not. Relative names become absolute
    // against the current directory.
    const bool local = databaseName.startsWith(QLatin1Char('/')) || !databaseName.contains(QLatin1Char(':'));
    return local && !databaseName.isEmpty() ? QFileInfo(databaseName).absoluteFilePath() : QString();
}

QString DatabaseHoldersNote(const QString &databaseName)
{
    const QString holders = DatabaseFileHolders(LocalDatabaseFile(databaseName));
    return holders.isEmpty() ? QString() : QStringLiteral("; Datenbank offen in: ") + holders;
}

bool HoldersNameStopped(const QString &holders)
{
    return holders.contains(kStoppedMark + QLatin1Char(')'));
}
