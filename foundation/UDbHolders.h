#pragma once

#include <QString>

// Which programs have a database open, to name what may hold a lock that is waited for. Firebird
// cannot be asked on the embedded set-up then: a stopped program never answers the monitoring
// request, so the processes are read from /proc instead.

// Processes other than this one that have the file open: "Prozess <pid> (<name>, angehalten)",
// stopped ones first. Empty where it cannot be seen (a database on a server, no /proc).
QString DatabaseFileHolders(const QString &file);

// The local file of a connection's database name ("/srv/x.fdb", "x.fdb"); empty for a database on
// a server ("host:/path", "host/3051:/path").
QString LocalDatabaseFile(const QString &databaseName);

// "; Datenbank offen in: <holders>" for a connection's database name, or empty.
QString DatabaseHoldersNote(const QString &databaseName);

// Whether holders (as DatabaseFileHolders or DatabaseHoldersNote give them) name a stopped
// program: a wait for it inside the engine does not end while it stays stopped.
bool HoldersNameStopped(const QString &holders);
