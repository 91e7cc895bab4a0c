#pragma once

#include "UDB_Arvelo.h"

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

// A new database file made from the schema for one test run, in a temporary folder that
// is removed afterwards (set QUORPBX_KEEP_TEST_DB=1 to keep it).
class FreshDatabase
{
public:
    FreshDatabase();
    ~FreshDatabase();

    bool isValid() const { return m_ok; }
    QString error() const { return m_error; }
    QString path() const { return m_path; }
    QString dir() const { return m_dir.path(); }

    // A plain QIBASE connection on the file under the given connection name.
    QSqlDatabase open(const QString &connectionName = QStringLiteral("freshdb")) const;

    // The values that connect to the file (embedded, SYSDBA).
    TConnectionValues values() const;
    // Connects the database module to the file.
    bool connect(TDataModule_Hosp_Arvelo &dm, QString *error = nullptr) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_error;
    bool m_ok = false;
};
