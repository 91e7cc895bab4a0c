/*
 * Owns one named QIBASE connection and the globals that mirror its account. Every SQL call goes
 * through the Firebird client transaction open on that connection, with one cached TFbStatement
 * per SQL text, or through a fresh QSqlQuery when no such transaction is open. The connection
 * values come from the D/N/P parameters, then ISC_USER/ISC_PASSWORD, then an owner-only settings
 * file. ConnectTo closes the old attachment, selects the runtime and lock folder, opens, and on
 * success raises a generation counter. TSqlStatement compares that counter, with the transaction
 * epoch, to know whether its prepared query still belongs to the current connection.
 */
#include "UDB_Arvelo.h"

#include "UCfg.h"
#include "UDbHolders.h"
#include "UErrorHandlers.h"
#include "UFbStatement.h"
#include "UFirebirdEnv.h"
#include "UStopSignals.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QSqlError>
#include <QSqlRecord>

// ConnectTo sets these three from the values it is given, before it tries to connect, so a failure
// log names what was tried.
QString DatabaseFile;
QString DatabaseUser;
QString DatabasePassword;
// In this file it is only ever set to true: on a failed connection and on a failed QueryToStrings.
bool DatabaseLost = false;
TDataModule_Hosp_Arvelo *DataModule_Hosp_Arvelo = nullptr;

namespace {
// Empty means the default path from defaultStoredValuesFile.
QString g_storedValuesFile;

// The file name QSettings gives in INI format for this per-user application name; the file is only
// named here, not created.
QString defaultStoredValuesFile()
{
    // Stands in for the per-user registry key "Software\Dorwick' QXBilling".
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Dorwick' QXBilling")).fileName();
}

// Limits the file to reading and writing by its owner; a missing path is left alone.
void ownerOnly(const QString &path)
{
    if (QFileInfo::exists(path))
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString paramValue(const QString &name)
{
    QString v;
    GetParamValue(name, &v);
    return v;
}
} // namespace

// Only stores the connection name; nothing connects until ConnectDatabase or ConnectTo is called.
TDataModule_Hosp_Arvelo::TDataModule_Hosp_Arvelo(const QString &connectionName)
    : m_connectionName(connectionName)
{
}

TDataModule_Hosp_Arvelo::~TDataModule_Hosp_Arvelo()
{
    // The shared queries are reset after closing, so none still refers to the connection when
    // removeDatabase drops it. The global pointer is cleared only when it points to this object.
    CloseDatabase();
    for (QSqlQuery *q : { &m_queryPIN, &m_queryCalls, &m_queryVKasse, &m_queryMisc })
        *q = QSqlQuery();
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
    if (DataModule_Hosp_Arvelo == this)
        DataModule_Hosp_Arvelo = nullptr;
}

QString TDataModule_Hosp_Arvelo::StoredValuesFile()
{
    return g_storedValuesFile.isEmpty() ? defaultStoredValuesFile() : g_storedValuesFile;
}

void TDataModule_Hosp_Arvelo::SetStoredValuesFile(const QString &path)
{
    g_storedValuesFile = path;
}

bool TDataModule_Hosp_Arvelo::StoreConnectionValues(const TConnectionValues &values, QString *error)
{
    const QString path = StoredValuesFile();
    if (!QFileInfo::exists(path)) {
        // Made owner-only before the password goes in: the settings writer keeps the
        // permissions of a file that exists, and would create a new one readable by all.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    // A file that already existed with wider permissions is narrowed before the password is
    // written.
    ownerOnly(path);
    {
        QSettings s(path, QSettings::IniFormat);
        s.setValue(QStringLiteral("DBFile"), values.file);
        s.setValue(QStringLiteral("DBName"), values.user);
        s.setValue(QStringLiteral("DBPW"), values.password);
        // sync and then status detect a failed write, which is reported with the path.
        s.sync();
        if (s.status() != QSettings::NoError) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(path);
            return false;
        }
    }
    ownerOnly(path);
    return true;
}

TConnectionValues TDataModule_Hosp_Arvelo::ReadConnectionValues()
{
    // For each value, the D/N/P parameters come first. For user and password the environment comes
    // next, and the stored file only fills what is still empty. With D given, ISC_USER set and no
    // password, only DBPW is read from the file. A missing file returns whatever was found so far.
    TConnectionValues v { paramValue(QStringLiteral("D")), paramValue(QStringLiteral("N")),
        paramValue(QStringLiteral("P")) };
    // The account as Firebird's own tools take it, out of sight of other users.
    if (v.user.isEmpty())
        v.user = qEnvironmentVariable("ISC_USER");
    if (v.password.isEmpty())
        v.password = qEnvironmentVariable("ISC_PASSWORD");
    if (!v.file.isEmpty() && !v.user.isEmpty() && !v.password.isEmpty())
        return v;
    const QString path = StoredValuesFile();
    if (!QFileInfo::exists(path))
        return v;
    ownerOnly(path); // the file holds a password
    const QSettings s(path, QSettings::IniFormat);
    if (v.file.isEmpty())
        v.file = s.value(QStringLiteral("DBFile")).toString();
    if (v.user.isEmpty())
        v.user = s.value(QStringLiteral("DBName")).toString();
    if (v.password.isEmpty())
        v.password = s.value(QStringLiteral("DBPW")).toString();
    return v;
}

void TDataModule_Hosp_Arvelo::ConnectDatabase()
{
    QString why;
    m_connectError.clear();
    // Failure is not returned. It stays in m_connectError (with a fallback text when the reason is
    // empty) and is written to the log.
    if (!ConnectTo(ReadConnectionValues(), &why)) {
        m_connectError = why.isEmpty() ? QStringLiteral("unbekannter Fehler") : why;
        WriteLog(NowText() + QStringLiteral(" Keine Verbindung zur Datenbank \"") + DatabaseFile
            + QStringLiteral("\" (Benutzer \"") + DatabaseUser + QStringLiteral("\"): ") + m_connectError);
    }
}

bool TDataModule_Hosp_Arvelo::ConnectTo(const TConnectionValues &values, QString *error)
{
    // m_values is what CheckConnection uses to reconnect.
    m_values = values;
    DatabaseFile = values.file;
    DatabaseUser = values.user;
    DatabasePassword = values.password;
    // The old attachment is closed first, so nothing of it survives when the new values are
    // selected and opened.
    CloseDatabase();

    QString why;
    if (!SelectFirebirdRuntime(&why) || !SelectFirebirdLockFolder(values.file, &why)) {
        DatabaseLost = true;
        if (error)
            *error = why;
        return false;
    }
    // The existing named connection is reused without opening it; otherwise a new QIBASE
    // connection is added under that name.
    QSqlDatabase db = QSqlDatabase::contains(m_connectionName)
        ? QSqlDatabase::database(m_connectionName, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_connectionName);
    db.setDatabaseName(values.file);
    db.setUserName(values.user);
    db.setPassword(values.password);
    bool opened = false;
    // An empty file name is not opened and fails with "keine Datenbank angegeben".
    if (!values.file.isEmpty()) {
        const QString file = values.file;
        // stopWatch exists only for the open() call; its text names the file and
        // DatabaseHoldersNote for it.
        const TStopDuringCall stopWatch([file] {
            return QStringLiteral("Programm beendet, während es auf die Verbindung zur Datenbank \"%1\" wartet%2")
                .arg(file, DatabaseHoldersNote(file));
        });
        opened = db.open();
    }
    if (!opened) {
        ShareFirebirdLockFiles();
        DatabaseLost = true;
        if (error)
            *error
                = values.file.isEmpty() ? QStringLiteral("keine Datenbank angegeben") : db.lastError().text().trimmed();
        return false;
    }
    ShareFirebirdLockFiles(); // the engine run as root gave them to "firebird"
    // The client has just put its own SIGTERM and SIGINT handlers in place of the program's.
    ReinstallStopSignals();
    // The generation is raised only after a successful open, and the four shared queries are
    // rebound to the new connection as forward-only queries.
    ++m_generation;
    resetSharedQueries();
    return true;
}

void TDataModule_Hosp_Arvelo::resetSharedQueries()
{
    const QSqlDatabase db = Database();
    for (QSqlQuery *q : { &m_queryPIN, &m_queryCalls, &m_queryVKasse, &m_queryMisc }) {
        *q = QSqlQuery(db);
        q->setForwardOnly(true);
    }
}

void TDataModule_Hosp_Arvelo::CloseDatabase()
{
    // The shared queries are finished before the attachment is dropped and the connection closed.
    // Without a connection of this name only that finishing happens.
    for (QSqlQuery *q : { &m_queryPIN, &m_queryCalls, &m_queryVKasse, &m_queryMisc })
        q->finish();
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        // The client's statements and transactions must not outlive the attachment.
        FbDropAttachment(db);
        m_clientStatements.clear();
        if (db.isOpen()) {
            db.close();
            ShareFirebirdLockFiles();
        }
    }
}

TFbStatement &TDataModule_Hosp_Arvelo::ClientStatement(const QString &sql) const
{
    // The cache is keyed by the exact SQL text, and a statement is created on first use. The
    // reference stays valid until CloseDatabase clears the map.
    std::shared_ptr<TFbStatement> &s = m_clientStatements[sql];
    if (!s)
        s = std::make_shared<TFbStatement>(sql);
    return *s;
}

bool TDataModule_Hosp_Arvelo::IsConnected() const
{
    return QSqlDatabase::contains(m_connectionName) && Database().isOpen();
}

QSqlDatabase TDataModule_Hosp_Arvelo::Database() const
{
    return QSqlDatabase::database(m_connectionName, false);
}

// Gives the first column of the first row. ok true with found false means the query ran and gave
// no row. On the QSqlQuery path, a false next() with a valid lastError is an error rather than an
// empty result.
TSqlLookup TDataModule_Hosp_Arvelo::SelectValue(const QString &sql, const SqlParams &params)
{
    TSqlLookup r;
    if (TFbTransaction *tx = TSqlTransaction::ClientTransactionOn(m_connectionName)) {
        TFbStatement &st = ClientStatement(sql);
        if (!st.Exec(*tx, params, &r.error))
            return r;
        r.ok = true;
        r.found = st.RowCount() > 0;
        if (r.found)
            r.value = st.First();
        return r;
    }
    QSqlQuery q(Database());
    if (!PrepareQuery(q, sql, &r.error) || !ExecPrepared(q, params, &r.error))
        return r;
    r.found = q.next();
    if (!r.found && q.lastError().isValid()) {
        r.error = SqlErrorText(q);
        return r;
    }
    r.ok = true;
    if (r.found)
        r.value = q.value(0);
    return r;
}

QString TDataModule_Hosp_Arvelo::VirtCallStoredProc(const QString &sql, const SqlParams &params)
{
    const TSqlLookup r = SelectValue(sql, params);
    if (!r.ok) {
        WriteLog(NowText() + QStringLiteral(" VirtCallStoredProc Error: ") + sql);
        ReportUnhandledError(r.error);
        return QString();
    }
    // An error, a NULL value or a missing row all give an empty string; only the error is logged
    // and reported.
    return r.isNull() ? QString() : r.text();
}

bool TDataModule_Hosp_Arvelo::ExecSQL(const QString &sql, const SqlParams &params, QString *error, int *rowsAffected)
{
    // rowsAffected is written only on success, on either path.
    if (TFbTransaction *tx = TSqlTransaction::ClientTransactionOn(m_connectionName)) {
        TFbStatement &st = ClientStatement(sql);
        if (!st.Exec(*tx, params, error))
            return false;
        if (rowsAffected)
            *rowsAffected = st.RowsAffected();
        return true;
    }
    QSqlQuery q(Database());
    if (!PrepareQuery(q, sql, error) || !ExecPrepared(q, params, error))
        return false;
    if (rowsAffected)
        *rowsAffected = q.numRowsAffected();
    return true;
}

bool TDataModule_Hosp_Arvelo::RunSQL(const QString &sql, const SqlParams &params)
{
    QString why;
    if (ExecSQL(sql, params, &why))
        return true;
    // The SQL and the message go to aSQLError.Err before the error is reported.
    WriteLogFile(QStringLiteral("aSQLError.Err"), sql + QStringLiteral("\r\rFehler!: ") + why);
    ReportUnhandledError(why);
    return false;
}

bool TDataModule_Hosp_Arvelo::Prepare(QSqlQuery &q, const QString &sql, QString *error) const
{
    // Replaces q with a new query on this connection, so nothing of its earlier state remains.
    q = QSqlQuery(Database());
    return PrepareQuery(q, sql, error);
}

bool TDataModule_Hosp_Arvelo::SetQuerySQL(QSqlQuery &q, const QStringList &lines, QString *error) const
{
    // Keeps q's own connection and releases its previous result; the lines are joined with
    // newlines.
    q.finish();
    return PrepareQuery(q, lines.join(QLatin1Char('\n')), error);
}

bool TDataModule_Hosp_Arvelo::OpenQuerySQL(
    QSqlQuery &q, const QStringList &lines, const SqlParams &params, QString *error) const
{
    QString why;
    if (SetQuerySQL(q, lines, &why) && ExecPrepared(q, params, &why))
        return true;
    if (error)
        *error = why;
    ReportUnhandledError(why);
    return false;
}

bool TDataModule_Hosp_Arvelo::QueryToStrings(
    QStringList &list, const QString &sql, const SqlParams &params, QString *error)
{
    // The list is cleared only after the query ran, so a failed prepare or exec leaves the
    // caller's list as it was. A fetch error after some rows leaves those rows in the list.
    QSqlQuery q(Database());
    QString why;
    if (!PrepareQuery(q, sql, &why) || !ExecPrepared(q, params, &why)) {
        DatabaseLost = true;
        if (error)
            *error = why;
        ReportUnhandledError(why);
        return false;
    }
    list.clear();
    while (q.next())
        list.append(SqlValueText(q.value(0)));
    if (q.lastError().isValid()) {
        DatabaseLost = true;
        why = SqlErrorText(q);
        if (error)
            *error = why;
        ReportUnhandledError(why);
        return false;
    }
    return true;
}

bool TDataModule_Hosp_Arvelo::CheckConnection(bool reconnect, bool *changed, QString *why)
{
    if (changed)
        *changed = false;
    {
        // The probe query lives in this block, so it is gone before ConnectTo closes and reopens
        // the connection.
        QSqlQuery q(Database());
        if (IsConnected() && q.exec(QStringLiteral("SELECT COUNT(IDX) FROM TARIF")))
            return true;
        // why tells a missing connection apart from a failing probe, whose error text it takes.
        if (why)
            *why = IsConnected() ? q.lastError().text().trimmed() : QStringLiteral("Keine Verbindung zur Datenbank.");
    }
    if (!reconnect)
        return false;
    // A reconnection that fails leaves nothing new to pick up.
    const bool ok = ConnectTo(m_values);
    // changed is true only when a reconnection succeeded.
    if (changed)
        *changed = ok;
    return ok;
}

TSqlStatement::TSqlStatement(const TDataModule_Hosp_Arvelo &dm, const QString &sql)
    : m_dm(dm)
    , m_sql(sql)
{
}

QVariant TSqlStatement::Value(int row, int col) const
{
    // Out-of-range rows or columns give an invalid QVariant.
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_rows.at(row).size())
        return QVariant();
    return m_rows.at(row).at(col);
}

bool TSqlStatement::Exec(const SqlParams &params, QString *error)
{
    m_rows.clear();
    m_rowsAffected = 0;
    const QString conn = m_dm.ConnectionName();
    // Inside a client transaction the cached TFbStatement runs, and its rows and row count are
    // copied.
    if (TFbTransaction *tx = TSqlTransaction::ClientTransactionOn(conn)) {
        TFbStatement &st = m_dm.ClientStatement(m_sql);
        if (!st.Exec(*tx, params, error))
            return false;
        m_rows = st.Rows();
        m_rowsAffected = st.RowsAffected();
        return true;
    }
    const bool inTransaction = TSqlTransaction::IsOpenOn(conn);
    const int epoch = TSqlTransaction::Epoch(conn);
    // The prepared query is reused only inside an open transaction on the same connection
    // generation and transaction epoch. Two calls in one transaction with epoch 3 prepare once.
    // Outside a transaction it is prepared anew on every call.
    if (!inTransaction || !m_prepared || m_generation != m_dm.ConnectionGeneration() || m_epoch != epoch) {
        m_query = QSqlQuery(); // releases the old query's own transaction first
        m_prepared = m_dm.Prepare(m_query, m_sql, error);
        if (!m_prepared)
            return false;
        m_generation = m_dm.ConnectionGeneration();
        m_epoch = epoch;
    }
    bool ok = ExecPrepared(m_query, params, error);
    if (ok) {
        m_rowsAffected = m_query.numRowsAffected();
        // The row count is taken before any rows are fetched.
        if (m_query.isSelect()) {
            const int cols = m_query.record().count();
            // An INSERT .. RETURNING delivers one row, and QIBASE would hand it out again at
            // every further next().
            const QString head = m_sql.trimmed().left(6).toUpper();
            const bool cursor = head.startsWith(QLatin1String("SELECT")) || head.startsWith(QLatin1String("WITH"));
            while ((cursor || m_rows.isEmpty()) && m_query.next()) {
                QVariantList row;
                row.reserve(cols);
                for (int c = 0; c < cols; ++c)
                    row.append(m_query.value(c));
                m_rows.append(row);
            }
            if (m_query.lastError().isValid()) {
                ok = false;
                if (error)
                    *error = SqlErrorText(m_query);
            }
        }
    }
    // Outside a transaction the query is dropped after each call, so it keeps none of its own
    // transaction open, and the next call prepares again.
    if (!inTransaction) {
        m_query = QSqlQuery();
        m_prepared = false;
    }
    return ok;
}
