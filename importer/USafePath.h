#pragma once

#include <QString>

#include <sys/types.h>

class QFile;

// The importer's files hold calls, PINs and records: others may not read or change them. A file
// or folder made here gets its mode whatever the umask, and nothing here follows a symbolic
// link, which another user who may write the folder could have put in its place.

// The mode for a new file in folder: 0660 where the folder is shared with its group (setgid and
// group-writable, as the site set-up makes it), else 0600.
mode_t OwnFileMode(const QString &folder);

// Makes the folder when it is missing (parent there) and checks that it is a folder of this
// user, not a link; an own folder that others may enter is made 0700. Why it may not be used,
// or the empty text.
QString MakeOwnFolder(const QString &path);

// Makes the folder and its missing parents, each with mode 0700. A folder that is there already
// is left as it is.
void MakePrivatePath(const QString &path);

// Makes the file empty when it is missing, with OwnFileMode of its folder, and takes from an
// existing file of this user the rights that mode does not give. A link in its place is removed
// (the file is made instead), so that nobody leads what is written there elsewhere. Nothing
// happens when the folder is missing.
void PrepareOwnFile(const QString &path);

// Opens a plain file for reading without following a link; a link, a pipe, a device or a
// folder is refused. False with why.
bool OpenRegularFile(QFile &file, const QString &path, QString *why = nullptr);

// Why a directory entry of this type is not taken as an import file (empty: a plain file).
QString NotPlainFileReason(mode_t mode);
