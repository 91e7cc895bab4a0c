#pragma once

#include <QString>
#include <QStringList>

// Creates a new, empty quorPBX database file (UTF8) and runs the schema on it.
// A plain path is created embedded, "host:/path" on a Firebird server (user and password
// then matter). Fails when the file exists. Selects the Firebird runtime itself.
bool CreateDatabaseFile(const QString &database, QString *error = nullptr,
                        const QString &user = QStringLiteral("SYSDBA"),
                        const QString &password = QStringLiteral("masterkey"));

// The schema script as shipped with the programs.
QByteArray DatabaseSchemaScript();

class QSqlDatabase;

// Brings a database made by an earlier build of this system up to the schema of this one: the
// generators, tables, columns, constraints, indexes, views and triggers it lacks are added, in
// one transaction; nothing that is there is changed or dropped, and no row is touched. changes
// gets one text per addition (empty: the database was up to date). A database that lacks the
// tables every build had is not one of this system and is refused. False with error on any
// failure; nothing is changed then.
bool UpgradeDatabase(const QSqlDatabase &db, QStringList *changes, QString *error = nullptr);
