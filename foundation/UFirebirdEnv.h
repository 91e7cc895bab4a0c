#pragma once

#include <QString>

// Points the Firebird client at quorPBX's own Firebird root (our firebird.conf with
// ServerMode = Classic) unless the user set FIREBIRD already. The root is a folder of the
// user's own under the temporary folder; one that another user owns or may change, or that
// holds files of another user, is refused, since the engine loads its libraries and settings
// from there. Must run before the first connection; every program and test calls it in main.
// Returns false with a reason when the root could not be prepared.
bool SelectFirebirdRuntime(QString *error = nullptr);

// The folder of the Firebird root chosen by SelectFirebirdRuntime (empty before).
QString FirebirdRootDir();

// True for a database name the client hands to a server ("host:/path", "host/port:/path").
bool IsRemoteDatabaseName(const QString &database);

// The lock folder of an embedded database: "<database file>.lock" beside the file (its links
// resolved), so that every process that opens the file shares one lock table whoever runs it
// and whatever its TMPDIR. Empty for a server's database and when the file's folder is missing.
QString FirebirdLockFolderFor(const QString &database);

// Sets FIREBIRD_LOCK to the lock folder of database before the process attaches it embedded:
// creates the folder (shared with the database file's group, mode 2770, when the group may write
// the file) and refuses, with the reason, one that is a link, that anybody may write who cannot
// write the database, or that this user cannot use. The engine reads FIREBIRD_LOCK once per
// process: a second embedded database with another lock folder is refused too. A FIREBIRD_LOCK
// set by the caller (tests, a site's own set-up) is kept as it is; when it names the database's own
// lock folder, that folder is made, shared and checked as above. True for a server's database,
// and for a file that does not exist unless it is about to be created (its open fails anyway,
// and a mistyped name leaves no folder behind).
bool SelectFirebirdLockFolder(const QString &database, QString *error = nullptr, bool creating = false);

// The engine run as root gives the lock files it makes or opens to the user and group "firebird",
// which locks the other users of a lock folder shared through a group (set-group-id, group may
// write) out of the database. Gives the files of FIREBIRD_LOCK's folder that the engine or this
// user owns back to the folder's group, readable and writable by it. Call after each attach and
// detach (the connection's open and close, a Firebird tool run as a child).
void ShareFirebirdLockFiles();

// Stops the Firebird client's own threads and closes what it still holds. Call it at the
// end of main, after the last connection was closed: otherwise the engine's threads may
// still run while the process unloads its libraries, which can crash the exit.
void ShutdownFirebirdClient();
