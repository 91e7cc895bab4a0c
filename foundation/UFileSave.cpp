/*
 * Replaces a file's content so that a failure leaves the old file untouched. SaveBytesToFile
 * follows links to the real target, refuses a folder or a read-only file, then makes a hidden file
 * beside the target with CreateBeside. It copies the old owner, group and mode onto that file,
 * writes and syncs all bytes, closes it, renames it over the target and syncs the folder. Create,
 * write, sync, close and rename go through g_ops, which SetFileSaveOps can replace. Any failure
 * after the hidden file exists removes it again.
 */
#include "UFileSave.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Each real operation passes straight to its system call, so return value and errno are the
// system's own.
int TFileSaveOps::Create(const char *path, int flags, unsigned mode)
{
    return ::open(path, flags, mode_t(mode));
}

long TFileSaveOps::Write(int fd, const char *data, std::size_t size)
{
    return long(::write(fd, data, size));
}

int TFileSaveOps::Sync(int fd)
{
    return ::fsync(fd);
}

int TFileSaveOps::Close(int fd)
{
    return ::close(fd);
}

int TFileSaveOps::Rename(const char *from, const char *to)
{
    return std::rename(from, to);
}

namespace {
TFileSaveOps g_realOps;
// Never null: SetFileSaveOps maps nullptr back to g_realOps.
TFileSaveOps *g_ops = &g_realOps;

QString cause(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The file a save replaces: a link is followed to the file it names, also when that file
// does not exist yet.
QString finalTarget(const QString &path)
{
    QString target = QFileInfo(path).absoluteFilePath();
    // A chain longer than 40 hops ends the loop with target still a link.
    for (int hops = 0; hops < 40; ++hops) {
        const QFileInfo fi(target);
        if (!fi.isSymLink())
            break;
        target = fi.symLinkTarget();
    }
    return QDir::cleanPath(target);
}

bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

void syncFolder(const QByteArray &folder)
{
    // Makes the rename itself durable; a folder that cannot be synced still holds the new file.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
} // namespace

void SetFileSaveOps(TFileSaveOps *ops)
{
    g_ops = ops ? ops : &g_realOps;
}

bool SaveBytesToFile(const QString &path, const QByteArray &bytes, QString *reason)
{
    const QString target = finalTarget(path);
    const QByteArray targetName = QFile::encodeName(target);
    struct stat old;
    // A failed stat is taken as a new file: nothing is checked, and no owner or mode is copied
    // later.
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return fail(reason, QStringLiteral("\"%1\" ist ein Ordner.").arg(target));
        // A mode with no write bit at all counts as read-only even where access() would allow
        // writing.
        if ((old.st_mode & 0222) == 0 || ::access(targetName.constData(), W_OK) != 0)
            return fail(reason, QStringLiteral("Die Datei \"%1\" ist schreibgeschützt.").arg(target));
    }

    const QFileInfo info(target);
    QByteArray tempName;
    // 0666 under the umask: what a new file gets anyway.
    int fd = CreateBeside(
        target, [](const char *name) { return g_ops->Create(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666); },
        &tempName);
    // errno is still that of the last create attempt made in CreateBeside.
    if (fd < 0)
        return fail(reason,
            QStringLiteral("Im Ordner \"%1\" kann keine Datei angelegt werden: %2")
                .arg(info.absolutePath(), cause(errno)));

    // The error code arrives as an argument, so close and unlink cannot change it. open is false
    // once fd was already handed to Close.
    auto abandon = [&](const QString &text, int error, bool open) {
        if (open)
            ::close(fd);
        ::unlink(tempName.constData());
        return fail(reason, text.arg(target, cause(error)));
    };

    if (exists) {
        // Owner and group only where the process may set them; the mode afterwards, since a
        // change of owner clears the set-id bits. A file system that keeps neither (a FAT
        // stick, a share) still takes the save.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            if (::fchown(fd, old.st_uid, old.st_gid) != 0)
                (void)::fchown(fd, uid_t(-1), old.st_gid);
        (void)::fchmod(fd, old.st_mode & 07777);
    }

    const char *data = bytes.constData();
    std::size_t left = std::size_t(bytes.size());
    // Partial writes advance the pointer. For 10 bytes, a write of 4 leaves 6 for the next call. A
    // write that returns 0 is reported as ENOSPC.
    while (left > 0) {
        const long n = g_ops->Write(fd, data, left);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return abandon(
                QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2"), n < 0 ? errno : ENOSPC, true);
        data += n;
        left -= std::size_t(n);
    }
    if (g_ops->Sync(fd) != 0)
        return abandon(
            QStringLiteral("Die Datei \"%1\" konnte nicht auf den Datenträger geschrieben werden: %2"), errno, true);
    if (g_ops->Close(fd) != 0)
        return abandon(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2"), errno, false);
    // Only this step touches the target, and it replaces it in one rename.
    if (g_ops->Rename(tempName.constData(), targetName.constData()) != 0)
        return abandon(QStringLiteral("Die Datei \"%1\" konnte nicht ersetzt werden: %2"), errno, false);
    syncFolder(QFile::encodeName(info.absolutePath()));
    return true;
}

int CreateBeside(const QString &target, const std::function<int(const char *)> &create, QByteArray *tempName)
{
    const QFileInfo info(target);
    // For /a/b.txt the stem is "/a/.b.txt.", so the random base-36 number and ".tmp" follow it.
    const QByteArray stem = QFile::encodeName(info.absolutePath()) + "/." + QFile::encodeName(info.fileName()) + '.';
    int fd = -1;
    // Up to 100 names are tried. Any error other than EEXIST stops at once.
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        *tempName = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = create(tempName->constData());
        if (fd < 0 && errno != EEXIST)
            break;
    }
    return fd;
}
