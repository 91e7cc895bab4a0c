/*
 * Creates hospital.fdb from the schema in a temporary folder and connects to it, either as a plain
 * QIBASE connection or through the database module, always as SYSDBA with password masterkey.
 */
#include "FreshDatabase.h"

#include "UCreateDb.h"
#include "UFirebirdEnv.h"

FreshDatabase::FreshDatabase()
{
    if (qEnvironmentVariableIntValue("QUORPBX_KEEP_TEST_DB"))
        m_dir.setAutoRemove(false);
    m_path = m_dir.path() + QStringLiteral("/hospital.fdb");
    // Because of &&, no file is created when the folder is invalid; a failed creation leaves its
    // reason in m_error.
    m_ok = m_dir.isValid() && CreateDatabaseFile(m_path, &m_error);
}

FreshDatabase::~FreshDatabase() = default;

QSqlDatabase FreshDatabase::open(const QString &connectionName) const
{
    // The Firebird runtime and the lock folder for this file are selected before the connection is
    // made.
    SelectFirebirdRuntime();
    SelectFirebirdLockFolder(m_path);
    // An existing connection name is reused without being opened, so calling again reconfigures
    // the same connection.
    QSqlDatabase db = QSqlDatabase::contains(connectionName)
        ? QSqlDatabase::database(connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), connectionName);
    db.setDatabaseName(m_path);
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(QStringLiteral("masterkey"));
    // The result of open is not checked here; callers test isOpen or lastError on the returned
    // handle.
    db.open();
    return db;
}

TConnectionValues FreshDatabase::values() const
{
    return { m_path, QStringLiteral("SYSDBA"), QStringLiteral("masterkey") };
}

bool FreshDatabase::connect(TDataModule_Hosp_Arvelo &dm, QString *error) const
{
    return dm.ConnectTo(values(), error);
}
