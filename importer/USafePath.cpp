/*
 * Holds POSIX helpers that make and open the importer's files and folders without following a
 * symbolic link. Modes are set with fchmod after creation, so the umask does not decide them.
 * Where a file or folder is changed, the checks are made with fstat on the open descriptor, so an
 * entry swapped after the open is not the one changed. Failures come back as German texts from
 * strerror or NotPlainFileReason; MakePrivatePath and PrepareOwnFile report nothing.
 */
#include "USafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}
} // namespace

QString NotPlainFileReason(mode_t mode)
{
    // A link can only match here when the mode came from lstat or is S_IFLNK itself.
    if (S_ISREG(mode))
        return QString();
    if (S_ISLNK(mode))
        return QStringLiteral("ist ein symbolischer Link");
    if (S_ISDIR(mode))
        return QStringLiteral("ist ein Ordner");
    if (S_ISFIFO(mode))
        return QStringLiteral("ist eine Pipe (FIFO)");
    if (S_ISSOCK(mode))
        return QStringLiteral("ist ein Socket");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("ist ein Gerät");
    return QStringLiteral("ist keine gewöhnliche Datei");
}

mode_t OwnFileMode(const QString &folder)
{
    struct stat st
    {
    };
    // An empty folder means the current one. Example: a folder of mode 02770 gives 0660; one of
    // 0770 without setgid gives 0600.
    if (::stat(native(folder.isEmpty() ? QStringLiteral(".") : folder).constData(), &st) == 0 && (st.st_mode & S_ISGID)
        && (st.st_mode & S_IWGRP))
        return 0660;
    return 0600;
}

QString MakeOwnFolder(const QString &path)
{
    const QByteArray p = native(path);
    // An entry that exists already is accepted here and checked by the open below.
    if (::mkdir(p.constData(), 0700) != 0 && errno != EEXIST)
        return systemError(errno);
    // O_NOFOLLOW makes a link in the last place fail, and O_DIRECTORY makes anything but a folder
    // fail.
    const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        struct stat st
        {
        };
        // lstat finds the reason: a plain file in the way gets its own text, and other types get
        // NotPlainFileReason.
        if (::lstat(p.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            return S_ISREG(st.st_mode) ? QStringLiteral("eine Datei dieses Namens ist im Weg")
                                       : NotPlainFileReason(st.st_mode);
        return systemError(err);
    }
    struct stat st
    {
    };
    QString why;
    if (::fstat(fd, &st) != 0)
        why = systemError(errno);
    else if (st.st_uid != ::geteuid())
        why = QStringLiteral("gehört einem anderen Benutzer (uid %1)").arg(st.st_uid);
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        why = QStringLiteral("Rechte nicht auf 0700 zu setzen: %1").arg(systemError(errno));
    ::close(fd);
    return why;
}

void MakePrivatePath(const QString &path)
{
    // From the first missing level down, each made 0700: mkdir's mode is only ever narrowed by
    // the umask. A folder that is there already is the site's choice and stays as it is.
    QStringList missing;
    // Climbs from the cleaned absolute path to the first level that exists; prepend keeps the list
    // top-down. Example: for /a/b/c with /a there, it holds /a/b, then /a/b/c.
    for (QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(p);
         p = QFileInfo(p).path()) {
        missing.prepend(p);
        if (p == QLatin1String("/"))
            break;
    }
    for (const QString &p : missing)
        (void)::mkdir(native(p).constData(), 0700);
}

void PrepareOwnFile(const QString &path)
{
    const QString folder = QFileInfo(path).path();
    const mode_t mode = OwnFileMode(folder);
    const QByteArray p = native(path);
    // At most three rounds, because the entry may change between lstat and open.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st
        {
        };
        if (::lstat(p.constData(), &st) != 0) {
            if (errno != ENOENT)
                return;
            // O_EXCL with O_NOFOLLOW refuses any entry already there, a link included.
            const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd >= 0) {
                // The umask may have taken the group's rights of a shared folder.
                (void)::fchmod(fd, mode);
                ::close(fd);
                return;
            }
            if (errno != EEXIST)
                return;
            continue; // made meanwhile: look at it again
        }
        if (S_ISLNK(st.st_mode)) {
            if (::unlink(p.constData()) != 0)
                return;
            continue;
        }
        // Files that are not plain, belong to someone else or have no rights beyond mode are left
        // alone. Example: 0644 against a mode of 0600 leaves 0044 beyond it, so the file is
        // narrowed to 0600.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 07777 & ~mode) == 0)
            return;
        const int fd = ::open(p.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat now
        {
        };
        // fchmod runs only after the descriptor is checked again, and it only takes rights away.
        if (::fstat(fd, &now) == 0 && S_ISREG(now.st_mode) && now.st_uid == ::geteuid())
            (void)::fchmod(fd, now.st_mode & 07777 & mode);
        ::close(fd);
        return;
    }
}

bool OpenRegularFile(QFile &file, const QString &path, QString *why)
{
    // Non-blocking, so that a pipe put in the file's place cannot hold the open.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        if (why)
            *why = err == ELOOP ? NotPlainFileReason(S_IFLNK) : systemError(err);
        return false;
    }
    struct stat st
    {
    };
    QString reason;
    if (::fstat(fd, &st) != 0)
        reason = systemError(errno);
    else
        reason = NotPlainFileReason(st.st_mode);
    if (reason.isEmpty()) {
        // Blocking reads come back for the QFile once the entry is known to be a plain file.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        // On success the QFile owns the descriptor; otherwise it is closed below.
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return true;
        reason = file.errorString();
    }
    ::close(fd);
    if (why)
        *why = reason;
    return false;
}
