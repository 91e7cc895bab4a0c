#pragma once

#include <QFile>
#include <QString>

#include <memory>

#include <sys/types.h>

// Files of calls, PINs, names and invoices in folders that other users of a site may write: the
// site folder of a group set-up (setgid, group-writable, no sticky bit) lets any member put a
// link at a name the programs write. These helpers never write through a link and give new
// files and folders their mode whatever the process's umask.

// Who besides the owner may use a new file, when its folder is a shared group folder (setgid
// and writable by its group); in any other folder a new file is the owner's alone (0600).
enum class TFileShare {
    Private, // 0600 everywhere
    GroupRead, // 0640 in a group folder: written once, read by the other members
    GroupWrite, // 0660 in a group folder: appended to by every member
};

// True for a folder that is setgid and writable by its group.
bool IsSharedGroupFolder(const QString &folder);
// The permission bits a new file of that share gets in folder.
unsigned FileModeIn(const QString &folder, TFileShare share);

// Who besides the owner may use a new folder.
enum class TFolderShare {
    FollowSite, // 0700, or 2770 inside a shared group folder
    OwnerOnly, // 0700 everywhere: what is in it is one program's alone (the importer's journal)
};

// Makes the folder and any missing parent, each new one with the share's mode; a folder that
// exists is taken as it is. False with the reason, in German.
bool MakePrivateFolder(const QString &path, QString *reason = nullptr, TFolderShare share = TFolderShare::FollowSite);

// A working folder of one program, such as the importer's claim and aside folders in an import
// folder others may write: made 0700 when missing (its parent there), and refused when it is a
// link or another user's; one of this user's that others may enter is narrowed to 0700. Why it
// may not be used (a phrase to put after its name, in German), or the empty text.
QString MakeOwnFolder(const QString &path);

// Opens path for appending, creating it with the share's mode when missing. A link, or anything
// but a plain file with one name (a pipe, a device, a second hard link), is refused and not
// touched. A file of the process's own that others may use beyond the share loses those bits.
// The descriptor (close-on-exec), or -1 with the reason, in German, and errno ELOOP for a link,
// EINVAL for what is not a plain file of one name, else the cause of the failed open.
int OpenForAppend(const QString &path, TFileShare share, QString *reason = nullptr);

// Creates a new file at path with the share's mode whatever the umask; a file or a link already
// there is left alone and the open fails with EEXIST. The descriptor (close-on-exec), or -1 with
// the reason, in German, and errno as the open left it.
int CreateNewFile(const QString &path, TFileShare share, QString *reason = nullptr);

// Makes the file empty when it is missing, with the share's mode, and narrows an existing file
// of this user as OpenForAppend does, so that its first line is written to a file that already
// has its mode. A link in its place is removed and the file made instead: nobody leads what is
// written there elsewhere, and the file's lines are not lost to the refusal. Nothing happens
// when the folder is missing or something other than a plain file is there.
void PrepareOwnFile(const QString &path, TFileShare share);

// Opens a plain file for reading without following a link; a link, a pipe, a device or a
// folder is refused. False with why (a phrase, in German).
bool OpenRegularFile(QFile &file, const QString &path, QString *why = nullptr);

// Why a directory entry of this type is not taken as a plain file (empty: a plain file), as a
// phrase to put after its name, in German.
QString NotPlainFileReason(mode_t mode);

// A file written under a fresh name beside path and renamed over path by Commit(), so that
// nothing is ever written through a link placed at path; a link found there is refused with the
// reason. The new file has mode 0600 (the share's mode in a group folder). Destroyed without
// Commit(), the new file is removed and path stays as it was.
class TFreshFile
{
public:
    TFreshFile();
    ~TFreshFile();
    TFreshFile(const TFreshFile &) = delete;
    TFreshFile &operator=(const TFreshFile &) = delete;

    bool Open(const QString &path, TFileShare share = TFileShare::Private, QString *reason = nullptr);
    // The open file, for writing.
    QFile &File();
    bool Commit(QString *reason = nullptr);

private:
    QString m_path;
    QString m_temp;
    std::unique_ptr<QFile> m_file;
};
