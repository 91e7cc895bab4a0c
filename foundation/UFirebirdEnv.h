#pragma once

#include <QString>

// Points the Firebird client at quorPBX's own Firebird root (our firebird.conf with
// ServerMode = Classic, a writable lock folder) unless the user set FIREBIRD already.
// Must run before the first connection; every program and test calls it in main.
// Returns false with a reason when the root could not be prepared.
bool SelectFirebirdRuntime(QString *error = nullptr);

// The folder of the Firebird root chosen by SelectFirebirdRuntime (empty before).
QString FirebirdRootDir();

// Stops the Firebird client's own threads and closes what it still holds. Call it at the
// end of main, after the last connection was closed: otherwise the engine's threads may
// still run while the process unloads its libraries, which can crash the exit.
void ShutdownFirebirdClient();
