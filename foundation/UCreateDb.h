#pragma once

#include <QString>

// Creates a new, empty quorPBX database file (UTF8) and runs the schema on it.
// A plain path is created embedded, "host:/path" on a Firebird server (user and password
// then matter). Fails when the file exists. Selects the Firebird runtime itself.
bool CreateDatabaseFile(const QString &database, QString *error = nullptr,
                        const QString &user = QStringLiteral("SYSDBA"),
                        const QString &password = QStringLiteral("masterkey"));

// The schema script as shipped with the programs.
QByteArray DatabaseSchemaScript();
