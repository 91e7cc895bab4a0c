#include "UFirebirdEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <ibase.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef QUORPBX_SYSTEM_FIREBIRD_DIR
#define QUORPBX_SYSTEM_FIREBIRD_DIR "/usr/lib/x86_64-linux-gnu/firebird/3.0"
#endif

namespace {
QString g_root;
QString g_lockFolder; // the FIREBIRD_LOCK this process chose itself

QByteArray ownConfig()
{
    QFile f(QStringLiteral(":/quorpbx/firebird/firebird.conf"));
    if (f.open(QIODevice::ReadOnly))
        return f.readAll();
    return QByteArrayLiteral("ServerMode = Classic\n");
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool lstatOf(const QString &path, struct stat *st)
{
    return ::lstat(QFile::encodeName(path).constData(), st) == 0;
}

QString linkTarget(const QString &path)
{
    char buf[4096];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf - 1);
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buf, int(n)));
}

bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0
        || errno == EEXIST;
}

// Writes bytes as path without following a link that may stand there: a new file beside it,
// then renamed over whatever was there.
bool writeOwnFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const QByteArray tmp = QFile::encodeName(path + QStringLiteral(".new.%1").arg(::getpid()));
    ::unlink(tmp.constData());
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(error, errnoText());
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size() && ::fsync(fd) == 0;
    const QString why = errnoText();
    ::close(fd);
    if (!written || ::rename(tmp.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString renameWhy = written ? errnoText() : why;
        ::unlink(tmp.constData());
        return fail(error, renameWhy);
    }
    return true;
}

// The engine takes its libraries, plug-in list and settings from the root: a root that
// another user owns or may change would let him run his code in every program of this user.
bool checkRoot(const QString &root, const QString &sys, QString *error)
{
    const uid_t me = ::geteuid();
    struct stat st;
    if (!lstatOf(root, &st))
        return fail(error, QStringLiteral("Firebird-Ordner %1: %2").arg(root, errnoText()));
    if (!S_ISDIR(st.st_mode))
        return fail(error, QStringLiteral("Firebird-Ordner %1 ist kein Ordner (eine Verknüpfung?)").arg(root));
    if (st.st_uid != me)
        return fail(error,
            QStringLiteral("Firebird-Ordner %1 gehört dem Benutzer %2, nicht diesem (%3); "
                           "bitte entfernen oder FIREBIRD auf einen eigenen Ordner setzen")
                .arg(root)
                .arg(st.st_uid)
                .arg(me));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return fail(error,
            QStringLiteral("Firebird-Ordner %1 ist für andere Benutzer beschreibbar; bitte entfernen").arg(root));

    const QDir rootDir(root);
    const QStringList installed = QDir(sys).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString &name :
        rootDir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden)) {
        const QString path = rootDir.filePath(name);
        if (!lstatOf(path, &st))
            continue; // gone meanwhile: made anew below where it is needed
        if (st.st_uid != me && st.st_uid != 0)
            return fail(error,
                QStringLiteral("%1 im Firebird-Ordner gehört dem Benutzer %2; bitte den Ordner %3 entfernen")
                    .arg(name)
                    .arg(st.st_uid)
                    .arg(root));
        if (name == QLatin1String("firebird.conf"))
            continue; // checked and written below
        if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)))
            return fail(error,
                QStringLiteral("%1 im Firebird-Ordner ist für andere Benutzer beschreibbar; bitte den Ordner %2 "
                               "entfernen")
                    .arg(name, root));
        // An installed name may stand only for the installed file: a link to it, made anew below.
        if (installed.contains(name) && !(S_ISLNK(st.st_mode) && linkTarget(path) == sys + QLatin1Char('/') + name)
            && ::unlink(QFile::encodeName(path).constData()) != 0)
            return fail(error, QStringLiteral("cannot replace %1: %2").arg(path, errnoText()));
    }
    return true;
}
} // namespace

QString FirebirdRootDir()
{
    return g_root;
}

bool IsRemoteDatabaseName(const QString &database)
{
    return database.indexOf(QLatin1Char(':')) > 1; // "C:" style never occurs on Linux
}

bool SelectFirebirdRuntime(QString *error)
{
    if (!qEnvironmentVariableIsEmpty("FIREBIRD")) {
        g_root = qEnvironmentVariable("FIREBIRD");
        return true;
    }
    const QString sys = QStringLiteral(QUORPBX_SYSTEM_FIREBIRD_DIR);
    if (!QFileInfo(sys).isDir())
        return fail(error, QStringLiteral("Firebird is not installed (%1 is missing)").arg(sys));

    const QString root = QDir::tempPath() + QStringLiteral("/quorpbx-firebird-%1").arg(::geteuid());
    const QByteArray rootName = QFile::encodeName(root);
    if (::mkdir(rootName.constData(), 0700) != 0 && errno != EEXIST)
        return fail(error, QStringLiteral("cannot create %1: %2").arg(root, errnoText()));
    if (!checkRoot(root, sys, error))
        return false;

    const QDir sysDir(sys);
    for (const QFileInfo &fi : sysDir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)) {
        if (fi.fileName() == QLatin1String("firebird.conf"))
            continue;
        const QString link = root + QLatin1Char('/') + fi.fileName();
        struct stat st;
        if (!lstatOf(link, &st) && !makeLink(fi.absoluteFilePath(), link)) // a concurrent creator may win
            return fail(error, QStringLiteral("cannot create %1: %2").arg(link, errnoText()));
    }

    const QString conf = root + QStringLiteral("/firebird.conf");
    const QByteArray want = ownConfig();
    struct stat st;
    bool current = false;
    if (lstatOf(conf, &st) && S_ISREG(st.st_mode) && !(st.st_mode & (S_IWGRP | S_IWOTH))) {
        QFile cur(conf);
        current = cur.open(QIODevice::ReadOnly) && cur.readAll() == want;
    }
    QString reason;
    if (!current && !writeOwnFile(conf, want, &reason))
        return fail(error, QStringLiteral("cannot write %1: %2").arg(conf, reason));
    qputenv("FIREBIRD", rootName);
    // A lock folder given by the caller is used for every database of the process.
    if (!qEnvironmentVariableIsEmpty("FIREBIRD_LOCK") && qEnvironmentVariable("FIREBIRD_LOCK") != g_lockFolder
        && !QDir().mkpath(qEnvironmentVariable("FIREBIRD_LOCK")))
        return fail(error, QStringLiteral("cannot create %1").arg(qEnvironmentVariable("FIREBIRD_LOCK")));
    g_root = root;
    return true;
}

namespace {
bool inGroup(uid_t uid, gid_t gid)
{
    const struct passwd *pw = ::getpwuid(uid);
    if (!pw)
        return false;
    if (pw->pw_gid == gid)
        return true;
    int n = 64;
    std::vector<gid_t> groups(static_cast<size_t>(n));
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) {
        groups.resize(size_t(n));
        if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0)
            return false;
    }
    for (int i = 0; i < n; ++i)
        if (groups[size_t(i)] == gid)
            return true;
    return false;
}

// Who may write the database: its owner, and its group when the group may write it.
struct DatabaseAccess
{
    uid_t owner = 0;
    gid_t group = 0;
    bool groupWrites = false;
};

DatabaseAccess databaseAccess(const QString &file)
{
    DatabaseAccess a { ::geteuid(), ::getegid(), true };
    struct stat st;
    if (::stat(QFile::encodeName(file).constData(), &st) == 0) {
        a.owner = st.st_uid;
        a.group = st.st_gid;
        a.groupWrites = st.st_mode & S_IWGRP;
    } else if (::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &st) == 0
        && (st.st_mode & S_ISGID)) {
        // A new file: the engine makes it mode 0660, its group the folder's when the folder passes it on.
        a.group = st.st_gid;
    }
    return a;
}

// Makes the folder with its group and mode before it appears under its name: a user of the group
// who starts at the same moment must not find it still private to its maker. False with errno
// EEXIST when it is there already.
bool makeSharedFolder(const QByteArray &name, gid_t group, mode_t mode)
{
    QByteArray draft = name + ".XXXXXX";
    if (!::mkdtemp(draft.data()))
        return false;
    if (::chown(draft.constData(), uid_t(-1), group) != 0 || ::chmod(draft.constData(), mode) != 0) {
        const int e = errno;
        ::rmdir(draft.constData());
        errno = e;
        return false;
    }
    if (::renameat2(AT_FDCWD, draft.constData(), AT_FDCWD, name.constData(), RENAME_NOREPLACE) != 0) {
        const int e = errno;
        ::rmdir(draft.constData());
        errno = e;
        return false;
    }
    return true;
}

// The engine makes its first lock file private and widens it to 0660 only afterwards; a user of the
// group who attaches in between is refused. Made here ready for the group, it is never private.
void provideSharedInitFile(const QByteArray &folder)
{
    const QByteArray name = folder + "/fb_init";
    QByteArray draft = folder + "/.fb_init.XXXXXX";
    const int fd = ::mkstemp(draft.data());
    if (fd < 0)
        return;
    const bool ready = ::fchmod(fd, S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP) == 0;
    ::close(fd);
    if (ready)
        ::link(draft.constData(), name.constData()); // EEXIST: the engine's or another user's, as it should be
    ::unlink(draft.constData());
}

bool prepareLockFolder(const QString &folder, const QString &database, QString *error)
{
    const DatabaseAccess db = databaseAccess(database);
    const uid_t me = ::geteuid();
    const QByteArray name = QFile::encodeName(folder);
    const mode_t shared = S_ISGID | S_IRWXU | S_IRWXG;
    // The engine makes its lock files 0660; the folder passes the database's group on to them.
    bool made = db.groupWrites && makeSharedFolder(name, db.group, shared);
    if (!made && (!db.groupWrites || errno != EEXIST))
        made = ::mkdir(name.constData(), 0700) == 0;
    if (!made && errno != EEXIST) {
        return fail(error,
            QStringLiteral("Der Firebird-Sperrordner %1 kann nicht angelegt werden (%2). Er muss neben der "
                           "Datenbank liegen; ein Verwalter kann ihn anlegen (Gruppe der Datenbank, Modus 2770).")
                .arg(folder, errnoText()));
    }
    struct stat st;
    if (!lstatOf(folder, &st))
        return fail(error, QStringLiteral("Firebird-Sperrordner %1: %2").arg(folder, errnoText()));
    if (!S_ISDIR(st.st_mode))
        return fail(
            error, QStringLiteral("Der Firebird-Sperrordner %1 ist kein Ordner (eine Verknüpfung?).").arg(folder));
    // Whoever may change the lock table can damage the database: only those who may write it.
    // A folder in the database's group was made by one of the group, or in the database's own
    // folder, which its users alone may write.
    const bool trustedOwner = st.st_uid == me || st.st_uid == 0 || st.st_uid == db.owner
        || (db.groupWrites && (st.st_gid == db.group || inGroup(st.st_uid, db.group)));
    if (!trustedOwner)
        return fail(error,
            QStringLiteral(
                "Der Firebird-Sperrordner %1 gehört dem Benutzer %2, der die Datenbank nicht schreiben darf.")
                .arg(folder)
                .arg(st.st_uid));
    if (st.st_uid == me && db.groupWrites && (st.st_gid != db.group || (st.st_mode & 07777) != shared)) {
        // Made before the database was shared with its group: share it now.
        if (::chown(name.constData(), uid_t(-1), db.group) == 0 && ::chmod(name.constData(), shared) == 0)
            lstatOf(folder, &st);
    }
    if (st.st_mode & S_IWOTH)
        return fail(
            error, QStringLiteral("Der Firebird-Sperrordner %1 ist für alle Benutzer beschreibbar.").arg(folder));
    if ((st.st_mode & S_IWGRP) && (st.st_gid != db.group || !db.groupWrites))
        return fail(error,
            QStringLiteral("Der Firebird-Sperrordner %1 ist für die Gruppe %2 beschreibbar, die die Datenbank nicht "
                           "schreiben darf.")
                .arg(folder)
                .arg(st.st_gid));
    if (::access(name.constData(), R_OK | W_OK | X_OK) != 0)
        return fail(error,
            QStringLiteral("Der Firebird-Sperrordner %1 ist für diesen Benutzer nicht zugänglich (%2); alle Benutzer "
                           "der Datenbank brauchen ihn (Gruppe der Datenbank, Modus 2770).")
                .arg(folder, errnoText()));
    if (db.groupWrites && st.st_gid == db.group && (st.st_mode & S_ISGID))
        provideSharedInitFile(name);
    return true;
}
} // namespace

QString FirebirdLockFolderFor(const QString &database)
{
    if (database.isEmpty() || IsRemoteDatabaseName(database))
        return QString();
    const QFileInfo fi(database);
    QString file = fi.canonicalFilePath();
    if (file.isEmpty()) {
        const QString dir = QFileInfo(fi.absolutePath()).canonicalFilePath();
        if (dir.isEmpty())
            return QString();
        file = dir + QLatin1Char('/') + fi.fileName();
    }
    return file + QStringLiteral(".lock");
}

bool SelectFirebirdLockFolder(const QString &database, QString *error, bool creating)
{
    const QString folder = FirebirdLockFolderFor(database);
    if (folder.isEmpty() || (!creating && !QFileInfo::exists(database)))
        return true; // a server's database, or a file whose folder is missing: the open will say so
    const QString given = qEnvironmentVariable("FIREBIRD_LOCK");
    if (!given.isEmpty() && given != g_lockFolder) // the database's own folder given: shared as when chosen here
        return QDir::cleanPath(given) != folder || prepareLockFolder(folder, folder.chopped(5), error);
    if (!g_lockFolder.isEmpty()) {
        if (g_lockFolder == folder)
            return true;
        return fail(error,
            QStringLiteral("Dieses Programm nutzt schon den Firebird-Sperrordner %1; die Datenbank %2 braucht %3.")
                .arg(g_lockFolder, database, folder));
    }
    if (!prepareLockFolder(folder, FirebirdLockFolderFor(database).chopped(5), error))
        return false;
    qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
    g_lockFolder = folder;
    return true;
}

void ShareFirebirdLockFiles()
{
    const QByteArray folder = qgetenv("FIREBIRD_LOCK");
    if (folder.isEmpty())
        return;
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return;
    struct stat ds;
    DIR *d = nullptr;
    if (::fstat(dir, &ds) != 0 || !(ds.st_mode & S_ISGID) || !(ds.st_mode & S_IWGRP) || (ds.st_mode & S_IWOTH)
        || !(d = ::fdopendir(dir))) {
        ::close(dir);
        return; // not a folder shared with a group
    }
    const struct passwd *engine = ::getpwnam("firebird");
    const uid_t engineUid = engine ? engine->pw_uid : ::geteuid();
    while (const struct dirent *e = ::readdir(d)) {
        // Through the file itself, never a link that a user of the group may have put in its place.
        const int fd = ::openat(::dirfd(d), e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == engineUid || st.st_uid == ::geteuid())) {
            if (st.st_gid != ds.st_gid)
                (void)::fchown(fd, uid_t(-1), ds.st_gid);
            if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
                (void)::fchmod(fd, (st.st_mode & 0777) | S_IRGRP | S_IWGRP);
        }
        ::close(fd);
    }
    ::closedir(d);
}

void ShutdownFirebirdClient()
{
    fb_shutdown(5000, fb_shutrsn_app_stopped);
    ShareFirebirdLockFiles();
}
