#pragma once

#include "USqlBind.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TFbStatement;

// Widths of the text columns whose values come from call records or the exchange; a longer
// value fails the whole statement, so writers cut or refuse such values themselves.
namespace DbWidth {
constexpr int CallField = 255; // CALLS: BUENDEL, ZIELNR, PIN, ZUSATZ1..9
constexpr int Extension = 64; // CALLS.VNST, NST.NST, PIN.STATION, idtonst
constexpr int Pin = 100; // PIN.PIN: a tariff's PIN length is at most 99
constexpr int IniFile = 32; // INICONFIG.afilename
constexpr int IniSection = 200; // INICONFIG.atopic
constexpr int IniKey = 200; // INICONFIG.akey
constexpr int IniValue = 8000; // INICONFIG.avalue
} // namespace DbWidth

// The connection values used for the connection (the password is never logged or shown).
extern QString DatabaseFile;
extern QString DatabaseUser;
extern QString DatabasePassword;
// Set when the connection cannot be opened and when a list query fails; the administration
// program clears it once CheckConnection succeeds again.
extern bool DatabaseLost;

struct TConnectionValues
{
    QString file; // a plain path opens the file embedded, "host:/path" a Firebird server
    QString user;
    QString password;
};

// Result of a one-value select that tells its three outcomes apart.
struct TSqlLookup
{
    bool ok = false; // the statement ran
    bool found = false; // it delivered a row
    QVariant value; // column 0 of the first row; null when NULL or no row
    QString error; // why the statement failed

    bool isNull() const { return !found || value.isNull(); }
    QString text() const { return SqlValueText(value); }
};

// The database module of each program: the connection "dbHospital_Arvelo" (QIBASE), the
// shared queries and the statement operations most of the system talks through.
//
// Two families of operations: the tolerant ones (VirtCallStoredProc, RunSQL, QueryToStrings)
// never fail loudly and log as the system always did; the checked ones (SelectValue, ExecSQL,
// Prepare, OpenQuerySQL) report success and the error text so that new code can react.
// All values are bound parameters ("?" placeholders, SqlParams).
//
// Statements outside a TSqlTransaction commit one by one. Queries prepared through Prepare
// stay usable until the connection is made anew; ConnectionGeneration() changes then.
class TDataModule_Hosp_Arvelo
{
public:
    explicit TDataModule_Hosp_Arvelo(const QString &connectionName = QStringLiteral("dbHospital_Arvelo"));
    ~TDataModule_Hosp_Arvelo();
    TDataModule_Hosp_Arvelo(const TDataModule_Hosp_Arvelo &) = delete;
    TDataModule_Hosp_Arvelo &operator=(const TDataModule_Hosp_Arvelo &) = delete;

    // Switches /D= /N= /P= (GetParamValue); a missing user or password is taken from ISC_USER or
    // ISC_PASSWORD, and what is still missing from the stored per-user values (DBFile, DBName,
    // DBPW), empty when none.
    static TConnectionValues ReadConnectionValues();
    // The per-user file of stored connection values; readable by its owner only.
    static QString StoredValuesFile();
    static void SetStoredValuesFile(const QString &path); // empty: the default file again
    static bool StoreConnectionValues(const TConnectionValues &values, QString *error = nullptr);

    // Connects with ReadConnectionValues. A failure sets DatabaseLost and is not passed on;
    // callers test IsConnected() and may show ConnectError().
    void ConnectDatabase();
    // Why the last ConnectDatabase failed; empty after a success.
    QString ConnectError() const { return m_connectError; }
    // Connects to the given database; selects the Firebird runtime first.
    bool ConnectTo(const TConnectionValues &values, QString *error = nullptr);
    void CloseDatabase();
    bool IsConnected() const;
    QSqlDatabase Database() const;
    QString ConnectionName() const { return m_connectionName; }
    // Counts every successful (re)connection; prepared queries of an older generation are dead.
    int ConnectionGeneration() const { return m_generation; }

    // Shared forward-only queries; valid again after every (re)connection.
    QSqlQuery &Query_PIN() { return m_queryPIN; }
    QSqlQuery &Query_Calls() { return m_queryCalls; }
    QSqlQuery &Query_VKasse() { return m_queryVKasse; }
    QSqlQuery &Query_Misc() { return m_queryMisc; }

    // Column 0 of the first row as German text; "" when there is no row, the value is NULL or
    // the statement fails (then "VirtCallStoredProc Error: " + statement goes to the daily log).
    QString VirtCallStoredProc(const QString &sql, const SqlParams &params = {});
    // The same select, telling an error from "no row" from NULL; logs nothing.
    TSqlLookup SelectValue(const QString &sql, const SqlParams &params = {});

    // Runs a statement without rows; a failure goes to "Log/aSQLError.Err" and gives false.
    bool RunSQL(const QString &sql, const SqlParams &params = {});
    // The same, logging nothing, with the error text and the count of rows changed.
    bool ExecSQL(
        const QString &sql, const SqlParams &params = {}, QString *error = nullptr, int *rowsAffected = nullptr);

    // A new forward-only query on the connection, prepared with sql (see ExecPrepared for
    // QIBASE's transaction rules; TSqlStatement is the reusable form).
    bool Prepare(QSqlQuery &q, const QString &sql, QString *error = nullptr) const;
    // Closes q and prepares the lines (joined by line ends) on it.
    bool SetQuerySQL(QSqlQuery &q, const QStringList &lines, QString *error = nullptr) const;
    // SetQuerySQL, bind, open; the caller then reads q.next().
    bool OpenQuerySQL(
        QSqlQuery &q, const QStringList &lines, const SqlParams &params = {}, QString *error = nullptr) const;

    // Column 0 of every row into list (German text forms). The list is cleared only once the
    // select ran; an error sets DatabaseLost and leaves what the list held or got so far.
    bool QueryToStrings(QStringList &list, const QString &sql, const SqlParams &params = {}, QString *error = nullptr);

    // Tests the connection ("SELECT COUNT(IDX) FROM TARIF"); when it fails and reconnect is
    // asked for, makes the connection anew. changed is set when the connection was made anew.
    bool CheckConnection(bool reconnect, bool *changed = nullptr, QString *why = nullptr);

    // The statement prepared once on this connection for the client transactions of
    // TSqlTransaction (ReadCommitted); all are dropped before the connection closes.
    TFbStatement &ClientStatement(const QString &sql) const;

private:
    void resetSharedQueries();

    QString m_connectionName;
    TConnectionValues m_values;
    QString m_connectError;
    int m_generation = 0;
    QSqlQuery m_queryPIN, m_queryCalls, m_queryVKasse, m_queryMisc;
    mutable QHash<QString, std::shared_ptr<TFbStatement>> m_clientStatements;
};

// One statement run many times (the importer's per-call statements). Exec binds the values,
// runs the statement and buffers the rows it delivers (SELECT, INSERT .. RETURNING).
// In a client transaction (TSqlTransaction::TKind::ReadCommitted) it runs as the connection's
// TFbStatement of its text, prepared once. Inside a driver TSqlTransaction the prepared query is
// reused for the rest of that transaction;
// outside, each Exec prepares anew and releases the query at once, so that a RETURNING
// insert is committed when Exec returns. A new connection or transaction prepares anew.
class TSqlStatement
{
public:
    TSqlStatement(const TDataModule_Hosp_Arvelo &dm, const QString &sql);

    bool Exec(const SqlParams &params = {}, QString *error = nullptr);

    QString Sql() const { return m_sql; }
    int RowCount() const { return int(m_rows.size()); }
    // Column col of row row; an invalid QVariant when there is no such row.
    QVariant Value(int row, int col) const;
    QVariant First(int col = 0) const { return Value(0, col); }
    int RowsAffected() const { return m_rowsAffected; }

private:
    const TDataModule_Hosp_Arvelo &m_dm;
    QString m_sql;
    QSqlQuery m_query;
    bool m_prepared = false;
    int m_generation = -1;
    int m_epoch = -1;
    QList<QVariantList> m_rows;
    int m_rowsAffected = 0;
};

// The program's one database module (created by each program's start-up).
extern TDataModule_Hosp_Arvelo *DataModule_Hosp_Arvelo;
