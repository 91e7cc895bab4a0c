#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Creates a new, empty quorPBX database file (UTF8) and runs the schema on it.
// A plain path is created embedded, "host:/path" on a Firebird server (user and password
// then matter). Fails when the file exists. Selects the Firebird runtime itself.
bool CreateDatabaseFile(const QString &database, QString *error = nullptr,
                        const QString &user = QStringLiteral("SYSDBA"),
                        const QString &password = QStringLiteral("masterkey"));

// The schema script as shipped with the programs.
QByteArray DatabaseSchemaScript();

class QSqlDatabase;

// Brings a database made by an earlier build of this system up to the schema of this one, in one
// transaction: the generators, tables, columns, named constraints, indexes, views and triggers it
// lacks are added, and an index whose table, columns, uniqueness or order differ from the
// script's is made anew as the script defines it. No row is touched. After the commit each
// generator is raised to the highest key it hands out (rows written with their own keys leave
// it behind). changes gets one text per change (empty: the database was up to date); left one
// text per difference it leaves, with the reason: a unique index whose columns hold duplicates
// (they are named) or an index that belongs to a constraint. Column types and widths, defaults,
// the bodies of views and triggers, indexes computed by an expression and constraints that are
// there are not compared. A database that lacks the tables every build had is not one of this
// system and is refused. False with error on any failure; nothing is changed then. beforeCommit,
// when given, is called once everything is in place, just before the commit starts.
bool UpgradeDatabase(const QSqlDatabase &db, QStringList *changes, QStringList *left, QString *error = nullptr,
    const std::function<void()> &beforeCommit = {});
// The same, with what it leaves appended to changes.
bool UpgradeDatabase(const QSqlDatabase &db, QStringList *changes, QString *error = nullptr);
