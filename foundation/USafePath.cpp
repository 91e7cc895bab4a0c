/*
 * Creates, opens and replaces files and folders through raw POSIX calls, so that a link or other
 * non-plain entry at the name is refused rather than written through. Each new entry gets its mode
 * through an explicit chmod, because the umask cuts the mode given to open and mkdir. FileModeIn
 * derives each file's mode from its folder. TFreshFile writes under a fresh name and renames it
 * over the target only in Commit.
 */
#include "USafePath.h"

#include "UFileSave.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString cause(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Stores text in reason when one was asked for and always gives false, so callers can return it
// directly.
bool fail(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

QString linkRefused(const QString &path)
{
    return QStringLiteral("\"%1\" ist ein symbolischer Verweis und wird nicht beschrieben.").arg(path);
}

// A link is followed only when its owner is this user or root, as the kernel itself does in
// sticky folders: a link that another user placed may lead anywhere.
bool trustedLink(const struct stat &st)
{
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}
} // namespace

// stat follows a link, so a link to a shared group folder counts as one; a missing path is not a
// shared folder.
bool IsSharedGroupFolder(const QString &folder)
{
    struct stat st;
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && (st.st_mode & S_ISGID) && (st.st_mode & S_IWGRP);
}

// E.g. GroupWrite gives 0660 in a setgid folder with group write, but 0600 in any other folder;
// Private gives 0600 in both.
unsigned FileModeIn(const QString &folder, TFileShare share)
{
    if (share == TFileShare::Private || !IsSharedGroupFolder(folder))
        return 0600;
    return share == TFileShare::GroupWrite ? 0660 : 0640;
}

namespace {
// What became of a folder given its mode by setOwnFolderMode.
enum class TFolderMode { Set, NotOpened, Foreign, NotSet };

// Gives the folder at name the mode when it is this user's, without following a link put at the
// name; mkdir's own mode is cut by the umask. A folder that has the mode already is not changed.
TFolderMode setOwnFolderMode(const QByteArray &name, mode_t mode, uid_t *owner, int *error)
{
    // O_NOFOLLOW makes the open fail when the last part of name is a link, so fchmod can only
    // reach the folder itself.
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return TFolderMode::NotOpened;
    }
    struct stat st
    {
    };
    // Another user's folder is never changed: its owner goes back in owner and the error is EPERM.
    TFolderMode result = TFolderMode::Set;
    if (::fstat(fd, &st) != 0) {
        *error = errno;
        result = TFolderMode::NotSet;
    } else if (st.st_uid != ::geteuid()) {
        *owner = st.st_uid;
        *error = EPERM;
        result = TFolderMode::Foreign;
    } else if ((st.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
        *error = errno;
        result = TFolderMode::NotSet;
    }
    ::close(fd);
    return result;
}
} // namespace

bool MakePrivateFolder(const QString &path, QString *reason, TFolderShare share)
{
    const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    struct stat st;
    const QByteArray targetName = QFile::encodeName(target);
    // Only a link owned by another user other than root is refused; a link of this user or of root
    // is followed by the stat below.
    if (::lstat(targetName.constData(), &st) == 0 && S_ISLNK(st.st_mode) && !trustedLink(st))
        return fail(reason, QStringLiteral("Der Ordner ") + linkRefused(target));
    // Whatever already exists at the target, reached through an accepted link as well, is taken as
    // it is when it is a folder and refused otherwise; its mode is not checked.
    if (::stat(targetName.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        return fail(reason, QStringLiteral("\"%1\" ist kein Ordner.").arg(target));
    }
    // The missing levels, outermost first.
    QStringList missing;
    // E.g. for /srv/a/b/c with only /srv existing, missing becomes /srv/a, /srv/a/b, /srv/a/b/c;
    // the walk stops at the root, whose path() is itself.
    for (QString p = target; !QFileInfo::exists(p) && p != QFileInfo(p).path(); p = QFileInfo(p).path())
        missing.prepend(p);
    for (const QString &level : std::as_const(missing)) {
        // Decided for each level from its parent, so a level made 02770 inside a shared group
        // folder makes its own new children shared too.
        const bool group = share == TFolderShare::FollowSite && IsSharedGroupFolder(QFileInfo(level).path());
        const QByteArray name = QFile::encodeName(level);
        if (::mkdir(name.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            return fail(
                reason, QStringLiteral("Der Ordner \"%1\" konnte nicht angelegt werden: %2").arg(level, cause(errno)));
        }
        uid_t owner = 0;
        int error = 0;
        switch (setOwnFolderMode(name, group ? 02770 : 0700, &owner, &error)) {
        case TFolderMode::Set:
            break;
        case TFolderMode::NotOpened:
            return fail(
                reason, QStringLiteral("Der Ordner \"%1\" konnte nicht geöffnet werden: %2").arg(level, cause(error)));
        case TFolderMode::Foreign:
        case TFolderMode::NotSet:
            return fail(reason,
                QStringLiteral("Die Rechte des Ordners \"%1\" konnten nicht gesetzt werden: %2")
                    .arg(level, cause(error)));
        }
    }
    return true;
}

QString MakeOwnFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // An existing entry is no error here: setOwnFolderMode then decides whether it may be used,
    // and narrows this user's folder to 0700, which also clears setgid and the group bits.
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return cause(errno);
    uid_t owner = 0;
    int error = 0;
    switch (setOwnFolderMode(name, 0700, &owner, &error)) {
    case TFolderMode::Set:
        return QString();
    case TFolderMode::NotOpened: {
        struct stat st
        {
        };
        // Tells a non-folder entry at the name, a link included, apart from other open failures,
        // which give the system's message.
        if (::lstat(name.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            return S_ISREG(st.st_mode) ? QStringLiteral("eine Datei dieses Namens ist im Weg")
                                       : NotPlainFileReason(st.st_mode);
        return cause(error);
    }
    case TFolderMode::Foreign:
        return QStringLiteral("gehört einem anderen Benutzer (uid %1)").arg(owner);
    case TFolderMode::NotSet:
        break;
    }
    return QStringLiteral("Rechte nicht auf 0700 zu setzen: %1").arg(cause(error));
}

QString NotPlainFileReason(mode_t mode)
{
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

bool OpenRegularFile(QFile &file, const QString &path, QString *why)
{
    // Non-blocking, so that a pipe put in the file's place cannot hold the open.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // O_NOFOLLOW makes a link fail with ELOOP, which is reported with the link phrase rather than
    // the system's message.
    if (fd < 0) {
        const int error = errno;
        return fail(why, error == ELOOP ? NotPlainFileReason(S_IFLNK) : cause(error));
    }
    struct stat st
    {
    };
    QString reason = ::fstat(fd, &st) != 0 ? cause(errno) : NotPlainFileReason(st.st_mode);
    if (reason.isEmpty()) {
        // Blocking reads are restored before QFile takes the descriptor; a failing fcntl leaves it
        // non-blocking.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return true;
        reason = file.errorString();
    }
    ::close(fd);
    return fail(why, reason);
}

int OpenForAppend(const QString &path, TFileShare share, QString *reason)
{
    const QByteArray name = QFile::encodeName(path);
    const mode_t mode = mode_t(FileModeIn(QFileInfo(path).absolutePath(), share));
    int fd = -1;
    bool created = false;
    // Up to 10 rounds of create-or-open: an O_EXCL creation marks a new file, and EEXIST moves on
    // to opening the existing one. ENOENT from that open means the entry vanished in between, so
    // creation is tried again.
    for (int attempt = 0; fd < 0 && attempt < 10; ++attempt) {
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            created = true;
            break;
        }
        if (errno != EEXIST)
            break;
        // Not blocking: a pipe put at the name would otherwise wait for a reader forever.
        fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0 && errno != ENOENT)
            break;
    }
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP)
            fail(reason, QStringLiteral("Die Datei ") + linkRefused(path));
        else
            fail(reason, QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2").arg(path, cause(error)));
        errno = error;
        return -1;
    }
    struct stat st
    {
    };
    // A failed fstat leaves st zeroed, so it is reported as not a plain file; a second hard link
    // would let the writes reach another name.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        const bool plain = S_ISREG(st.st_mode);
        ::close(fd);
        fail(reason,
            plain ? QStringLiteral("Die Datei \"%1\" hat einen weiteren Namen (harter Verweis) und wird nicht "
                                   "beschrieben.")
                        .arg(path)
                  : QStringLiteral("\"%1\" ist keine gewöhnliche Datei und wird nicht beschrieben.").arg(path));
        errno = EINVAL;
        return -1;
    }
    (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A new file gets its mode whatever the umask; a file of an older build that others could
    // read keeps only the share's bits.
    if (created)
        (void)::fchmod(fd, mode);
    else if (st.st_uid == ::geteuid() && (st.st_mode & 0777 & ~mode) != 0)
        (void)::fchmod(fd, st.st_mode & 07777 & (mode | ~mode_t(0777)));
    // The narrowing above works like this: an own file at 0644 with mode 0600 has bits 044 beyond
    // the share and becomes 0600; bits above 0777, such as setgid, are kept.
    return fd;
}

int CreateNewFile(const QString &path, TFileShare share, QString *reason)
{
    // The mode is taken from the file's folder as in OpenForAppend; O_EXCL with O_NOFOLLOW refuses
    // any existing name, a link included, without touching it.
    const mode_t mode = mode_t(FileModeIn(QFileInfo(path).absolutePath(), share));
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        fail(reason, QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden: %2").arg(path, cause(error)));
        errno = error;
        return -1;
    }
    (void)::fchmod(fd, mode);
    return fd;
}

void PrepareOwnFile(const QString &path, TFileShare share)
{
    // At most 3 rounds: each ELOOP removes the link at the name and tries again; any other
    // failure, or a failed unlink, gives up silently.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = OpenForAppend(path, share);
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        // Only a link goes: it is a name, and what it points at stays untouched.
        if (errno != ELOOP || ::unlink(QFile::encodeName(path).constData()) != 0)
            return;
    }
}

TFreshFile::TFreshFile() = default;

// m_file is set only between a successful Open and Commit, so only an uncommitted file is closed
// and its fresh name removed.
TFreshFile::~TFreshFile()
{
    if (m_file) {
        m_file->close();
        ::unlink(QFile::encodeName(m_temp).constData());
    }
}

bool TFreshFile::Open(const QString &path, TFileShare share, QString *reason)
{
    m_path = QFileInfo(path).absoluteFilePath();
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st;
    if (::lstat(name.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return fail(reason, QStringLiteral("Die Datei ") + linkRefused(m_path));
        if (S_ISDIR(st.st_mode))
            return fail(reason, QStringLiteral("\"%1\" ist ein Ordner.").arg(m_path));
    }
    const QFileInfo info(m_path);
    const mode_t mode = mode_t(FileModeIn(info.absolutePath(), share));
    QByteArray tempName;
    // O_EXCL with O_NOFOLLOW means the fresh name is always a new file, never an existing entry or
    // a link.
    const int fd = CreateBeside(
        m_path,
        [mode](const char *name) { return ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode); },
        &tempName);
    const int error = errno;
    m_temp = QFile::decodeName(tempName);
    errno = error;
    if (fd < 0)
        return fail(reason,
            QStringLiteral("Im Ordner \"%1\" kann keine Datei angelegt werden: %2")
                .arg(info.absolutePath(), cause(errno)));
    (void)::fchmod(fd, mode);
    m_file = std::make_unique<QFile>();
    if (!m_file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ::unlink(QFile::encodeName(m_temp).constData());
        m_file.reset();
        return fail(reason, QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(m_path));
    }
    return true;
}

QFile &TFreshFile::File()
{
    // Gives an unopened QFile when Open was not called or failed, so a reference always exists;
    // Commit then refuses it.
    if (!m_file)
        m_file = std::make_unique<QFile>();
    return *m_file;
}

bool TFreshFile::Commit(QString *reason)
{
    if (!m_file || !m_file->isOpen())
        return fail(reason, QStringLiteral("Die Datei \"%1\" ist nicht geöffnet.").arg(m_path));
    const QByteArray temp = QFile::encodeName(m_temp);
    // Every failure from here closes the file, drops it and removes the fresh name, so the
    // destructor has nothing left to do and path is unchanged.
    auto abandon = [&](const QString &text) {
        m_file->close();
        m_file.reset();
        ::unlink(temp.constData());
        return fail(reason, text);
    };
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
        return abandon(
            QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden: %2").arg(m_path, m_file->errorString()));
    m_file->close();
    // A link put at the name while the file was written is refused all the same; the rename
    // would only replace the link, never write through it.
    const QByteArray name = QFile::encodeName(m_path);
    struct stat st;
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return abandon(QStringLiteral("Die Datei ") + linkRefused(m_path));
    if (std::rename(temp.constData(), name.constData()) != 0)
        return abandon(QStringLiteral("Die Datei \"%1\" konnte nicht ersetzt werden: %2").arg(m_path, cause(errno)));
    // Dropping the QFile marks the commit, so the destructor does not unlink the fresh name.
    m_file.reset();
    return true;
}
