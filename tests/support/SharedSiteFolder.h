#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// The group set-up of a site: a folder of the group (setgid, group-writable, no sticky bit) that
// a second member of the group may write as well, and what that member can do there. Needs root.
namespace SharedSite {
// The other member: a user id and the group id of the site's group, no names needed.
constexpr uid_t OtherUid = 4243;
constexpr gid_t Group = 4244;

inline bool IsRoot()
{
    return ::geteuid() == 0;
}

// Makes dir a folder of the site's group: group Group, mode 2770.
inline bool MakeGroupFolder(const QString &dir)
{
    const QByteArray name = QFile::encodeName(dir);
    return ::chown(name.constData(), uid_t(-1), Group) == 0 && ::chmod(name.constData(), 02770) == 0;
}

// Runs a shell command as the other member, without any other group.
inline bool RunAsOther(const QString &command)
{
    QProcess p;
    p.start(QStringLiteral("setpriv"),
        { QStringLiteral("--reuid=%1").arg(OtherUid), QStringLiteral("--regid=%1").arg(Group),
            QStringLiteral("--clear-groups"), QStringLiteral("sh"), QStringLiteral("-c"), command });
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The other member puts a symbolic link at link, pointing at target; a file there is replaced,
// as the folder (no sticky bit) lets any member do.
inline bool PlantLink(const QString &target, const QString &link)
{
    return RunAsOther(QStringLiteral("ln -sf '%1' '%2'").arg(target, link)) && QFileInfo(link).isSymLink()
        && QFileInfo(link).symLinkTarget() == QFileInfo(target).absoluteFilePath();
}

inline unsigned ModeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 07777) : 0xFFFFu;
}

inline gid_t GroupOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_gid : gid_t(-1);
}

// A file of the user the links aim at, in a folder of that user's own; Unchanged() compares
// content and mode with what it was made with.
class VictimFile
{
public:
    VictimFile()
    {
        QFile f(path());
        if (f.open(QIODevice::WriteOnly))
            f.write(Content);
        f.close();
        ::chmod(QFile::encodeName(path()).constData(), 0640);
    }
    QString path() const { return m_dir.filePath(QStringLiteral("patienten.txt")); }
    bool Unchanged() const
    {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) && f.readAll() == Content && ModeOf(path()) == 0640;
    }
    static constexpr const char *Content = "Mustermann, Erika; PIN 4711\r\n";

private:
    QTemporaryDir m_dir;
};

// Sets the process's umask for a scope (0: every mode bit a program asks for is kept).
class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask)
        : m_old(::umask(mask))
    {
    }
    ~UmaskScope() { ::umask(m_old); }

private:
    mode_t m_old;
};

// The cases of a test of file modes: the columns "group" (a folder of the site's group, else the
// user's own) and "umask", each folder kind under umask 000 and 022.
inline void AddFolderAndUmaskRows()
{
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("umask");
    QTest::newRow("own folder, umask 000") << false << 0;
    QTest::newRow("own folder, umask 022") << false << 022;
    QTest::newRow("group folder, umask 000") << true << 0;
    QTest::newRow("group folder, umask 022") << true << 022;
}
} // namespace SharedSite
