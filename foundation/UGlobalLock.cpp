#include "UGlobalLock.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UFbStatement.h"
#include "UFirebirdEnv.h"
#include "USqlBind.h"

#include <QRandomGenerator>
#include <QSqlQuery>

const char LedgerLockName[] = "KBEVENT";

QString LockClockSql()
{
    // CURRENT_TIMESTAMP is the local time of the process that runs the engine. Embedded, that is the
    // program itself, whose zone is its own: the distance from its UTC clock (the same clock),
    // rounded to the quarter hours that zones differ by, is that zone's offset, and taking it away
    // leaves UTC. On a server the parameter is NULL and the server's clock stands alone: a
    // workstation's clock, however wrong, never enters a lock's time.
    return QStringLiteral("DATEADD(COALESCE(CAST(-ROUND(DATEDIFF(SECOND, CAST(CAST(? AS VARCHAR(30)) AS TIMESTAMP), "
                          "CURRENT_TIMESTAMP) / 900.0) * 900 AS INTEGER), 0) SECOND TO CURRENT_TIMESTAMP)");
}

QString LockClockParam()
{
    // As text, so that no local-time conversion of the client can touch it.
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QVariant LockClockParam(const QSqlDatabase &db)
{
    if (IsRemoteDatabaseName(db.databaseName()))
        return QVariant();
    return LockClockParam();
}

void TLockWaiter::Wait(int ms)
{
    WaitMs(ms);
}

TGlobalLock::TGlobalLock(TDataModule_Hosp_Arvelo &dm, const TLockTiming &timing, TLockWaiter *waiter)
    : m_dm(dm)
    , m_timing(timing)
    , m_waiter(waiter ? waiter : &m_defaultWaiter)
{
}

namespace {
// Each statement is prepared at its call. The driver runs a prepared statement in the
// transaction that was open when it was prepared, reading that transaction's snapshot, so a
// statement kept for later calls would not see lock rows committed in between.
// The row comes back with the time the database gave it: one commit, no second statement.
const QString InsertSql
    = QStringLiteral("INSERT INTO GLOBALLOCKS (NAME, LOCKTIME) VALUES (?, %1) RETURNING LOCKTIME").arg(LockClockSql());
// A server's clock is its local time, which moves by an hour when summer time begins or ends: a
// lock that is an hour (or minus an hour) and less than the stale age old may be a live one seen
// across that step, and stays. A lock in the future beyond the stale age is abandoned too (the
// database's clock was set back, or an earlier build took a workstation's clock).
const QString RemoveStaleSql
    = QStringLiteral("DELETE FROM GLOBALLOCKS WHERE NAME = ? AND NOT (ABS(DATEDIFF(MILLISECOND, LOCKTIME, %1)) <= ? "
                     "OR ABS(ABS(DATEDIFF(MILLISECOND, LOCKTIME, %1)) - 3600000) <= ?)")
          .arg(LockClockSql());
const QString DeleteOwnSql = QStringLiteral("DELETE FROM GLOBALLOCKS WHERE NAME = ? AND LOCKTIME = ?");

bool IsHeldError(const QString &error)
{
    // The unique key refuses a second row; a holder's insert or delete still open makes the
    // insert wait and then fail with a conflict.
    for (const char *mark : { "UQ_GLOBALLOCKS", "unique", "conflict", "deadlock" })
        if (error.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    return false;
}
} // namespace

TGlobalLock::TTry TGlobalLock::TryInsert(const QString &name)
{
    // Outside a transaction the statement is prepared at this call and committed on return.
    TSqlStatement insert(m_dm, InsertSql);
    QString error;
    if (!insert.Exec({ name, LockClockParam(m_dm.Database()) }, &error))
        return IsHeldError(error) ? TTry::Held : TTry::Failed;
    // The unlock deletes by name and the time the database gave the row.
    const QDateTime locktime = insert.First().toDateTime();
    if (!locktime.isValid())
        return TTry::Failed;
    m_held.insert(name, locktime);
    return TTry::Taken;
}

bool TGlobalLock::RemoveStale(const QString &name)
{
    const QVariant clock = LockClockParam(m_dm.Database());
    const SqlParams params { name, clock, m_timing.staleMs, clock, m_timing.staleMs };
    if (!TSqlTransaction::ClientTransactionOn(m_dm.ConnectionName())) {
        int rows = 0;
        return m_dm.ExecSQL(RemoveStaleSql, params, nullptr, &rows) && rows > 0;
    }
    // The caller's transaction tried to insert the lock; the abandoned row goes in a
    // transaction of its own on the same attachment.
    TFbTransaction own;
    if (!own.Begin(m_dm.Database()))
        return false;
    TFbStatement &remove = m_dm.ClientStatement(RemoveStaleSql);
    if (!remove.Exec(own, params)) {
        own.Rollback();
        return false;
    }
    const int rows = remove.RowsAffected();
    return own.Commit() && rows > 0;
}

bool TGlobalLock::LockGlobal(const QString &name)
{
    return LockGlobal(name, nullptr);
}

bool TGlobalLock::LockGlobal(const QString &name, bool *dbFailed)
{
    return waitForLock(name, dbFailed, false);
}

bool TGlobalLock::freeTheWay()
{
    // A failed attempt leaves this transaction in the way: another program whose insert met the
    // attempt's row waits for this transaction to end, while this one, retrying, comes to wait
    // for that program's row, and the two would wait for each other for ever (the engine reports
    // the deadlock, and both try again). Ending the transaction, which holds nothing but the
    // attempt, lets the other through.
    TFbTransaction *tx = TSqlTransaction::ClientTransactionOn(m_dm.ConnectionName());
    if (!tx)
        return false;
    tx->Rollback();
    return tx->Begin(m_dm.Database());
}

bool TGlobalLock::waitForLock(const QString &name, bool *dbFailed, bool inTransaction)
{
    if (dbFailed)
        *dbFailed = false;
    // In a transaction, both sides back off for a random time, so that they do not meet again
    // in the same step.
    auto wait = [&] {
        m_waiter->Wait(inTransaction && m_timing.waitMs > 1
                ? QRandomGenerator::global()->bounded(m_timing.waitMs / 2, m_timing.waitMs * 3 / 2)
                : m_timing.waitMs);
    };
    for (int round = 0; round < m_timing.rounds; ++round) {
        for (int attempt = 0; attempt < m_timing.attempts; ++attempt) {
            const TTry t = TryInsert(name);
            if (t == TTry::Taken)
                return true;
            if (t == TTry::Failed && dbFailed) {
                *dbFailed = true;
                return false;
            }
            if (inTransaction && !freeTheWay()) {
                if (dbFailed)
                    *dbFailed = true;
                return false;
            }
            wait();
        }
        // After the last round a lock just removed as abandoned is taken at once.
        if (RemoveStale(name) && round == m_timing.rounds - 1) {
            const TTry t = TryInsert(name);
            if (t == TTry::Taken)
                return true;
            if (t == TTry::Failed && dbFailed) {
                *dbFailed = true;
                return false;
            }
        }
    }
    WriteLog(NowText() + QStringLiteral(" Selbstreparatur nicht erfolgreich. Name: ") + name);
    return false;
}

bool TGlobalLock::LockInTransaction(TSqlTransaction &tx, const QString &name, bool *dbFailed, bool once)
{
    // The lock's statements run in the client transaction open on the connection.
    if (!tx.IsActive() || !TSqlTransaction::ClientTransactionOn(m_dm.ConnectionName())) {
        if (dbFailed)
            *dbFailed = true;
        return false;
    }
    if (!once)
        return waitForLock(name, dbFailed, true);
    const TTry t = TryInsert(name);
    if (dbFailed)
        *dbFailed = t == TTry::Failed;
    return t == TTry::Taken;
}

bool TGlobalLock::UnlockGlobal(const QString &name)
{
    if (!m_held.contains(name))
        return false;
    int rows = 0;
    if (!m_dm.ExecSQL(DeleteOwnSql, { name, m_held.value(name) }, nullptr, &rows))
        return false;
    released(name, rows);
    return true;
}

bool TGlobalLock::CommitAndUnlock(TSqlTransaction &tx, const QString &name, QString *error)
{
    if (!m_held.contains(name)) {
        if (error)
            *error = QStringLiteral("Sperre nicht gehalten: ") + name;
        return false;
    }
    int rows = 0;
    if (!tx.IsActive() || !m_dm.ExecSQL(DeleteOwnSql, { name, m_held.value(name) }, error, &rows) || !tx.Commit(error))
        return false;
    released(name, rows);
    return true;
}

void TGlobalLock::released(const QString &name, int rows)
{
    m_held.remove(name);
    if (rows == 0)
        WriteLog(NowText() + QStringLiteral(" Sperre war bereits als verwaist entfernt. Name: ") + name);
}

namespace {
// One row per connection with open transactions: a connection whose open transactions have
// written (the lock row of a holder that did not commit) first, then the longest open.
const QString HolderSql = QStringLiteral(
    "SELECT FIRST 4 a.MON$ATTACHMENT_ID, a.MON$USER, a.MON$REMOTE_ADDRESS, a.MON$REMOTE_PID, a.MON$REMOTE_PROCESS, "
    "MIN(t.MON$TRANSACTION_ID), DATEDIFF(SECOND, MIN(t.MON$TIMESTAMP), CURRENT_TIMESTAMP), "
    "(SELECT FIRST 1 c.MON$VARIABLE_VALUE FROM MON$CONTEXT_VARIABLES c WHERE c.MON$ATTACHMENT_ID = a.MON$ATTACHMENT_ID "
    "AND c.MON$VARIABLE_NAME = 'QUORPBX_PROGRAM'), COUNT(*), "
    "MAX(CASE WHEN r.MON$RECORD_INSERTS + r.MON$RECORD_UPDATES + r.MON$RECORD_DELETES > 0 THEN 1 ELSE 0 END) "
    "FROM MON$TRANSACTIONS t JOIN MON$ATTACHMENTS a ON a.MON$ATTACHMENT_ID = t.MON$ATTACHMENT_ID "
    "LEFT JOIN MON$RECORD_STATS r ON r.MON$STAT_ID = t.MON$STAT_ID "
    "WHERE a.MON$ATTACHMENT_ID <> CURRENT_CONNECTION AND a.MON$SYSTEM_FLAG = 0 AND NOT EXISTS (SELECT 1 FROM "
    "MON$CONTEXT_VARIABLES g WHERE g.MON$ATTACHMENT_ID = a.MON$ATTACHMENT_ID AND g.MON$VARIABLE_NAME = 'QUORPBX_GUARD') "
    "GROUP BY a.MON$ATTACHMENT_ID, a.MON$USER, a.MON$REMOTE_ADDRESS, a.MON$REMOTE_PID, a.MON$REMOTE_PROCESS "
    "ORDER BY 10 DESC, 7 DESC");
} // namespace

QString TGlobalLock::HolderReport(const QString &name)
{
    QStringList parts;
    const TSqlLookup row = m_dm.SelectValue(
        QStringLiteral("SELECT DATEDIFF(SECOND, LOCKTIME, %1) FROM GLOBALLOCKS WHERE NAME = ?").arg(LockClockSql()),
        { LockClockParam(m_dm.Database()), name });
    if (row.ok && row.found)
        parts << QStringLiteral("Sperrzeile seit %1 s eingetragen").arg(row.value.toLongLong());
    else if (row.ok)
        parts << QStringLiteral("keine eingetragene Sperrzeile (der Halter hat seine Transaktion nicht beendet)");
    QSqlQuery q(m_dm.Database());
    QString error;
    if (!PrepareQuery(q, HolderSql, &error) || !ExecPrepared(q, {}, &error)) {
        parts << QStringLiteral("offene Transaktionen nicht lesbar: ") + error;
    } else {
        QStringList open;
        while (q.next()) {
            QString who = q.value(7).toString().trimmed();
            if (who.isEmpty())
                who = QStringLiteral("Programm %1").arg(q.value(4).isNull() ? QStringLiteral("?") : q.value(4).toString().trimmed());
            if (!q.value(3).isNull())
                who += QStringLiteral(", Prozess %1").arg(q.value(3).toString());
            if (!q.value(2).isNull())
                who += QStringLiteral(" auf %1").arg(q.value(2).toString().trimmed());
            const bool wrote = q.value(9).toInt() > 0;
            open << QStringLiteral("%1 (Benutzer %2, Verbindung %3, %4%5 offen, älteste %6 seit %7 s)")
                        .arg(who, q.value(1).toString().trimmed(), q.value(0).toString(),
                            wrote ? QStringLiteral("hat geschrieben: hält vermutlich die Sperre, ") : QString(),
                            QStringLiteral("%1 Transaktion(en)").arg(q.value(8).toString()), q.value(5).toString(),
                            q.value(6).toString());
        }
        parts << (open.isEmpty() ? QStringLiteral("keine offene Transaktion einer anderen Verbindung")
                                 : QStringLiteral("Verbindungen mit offenen Transaktionen: ")
                                       + open.join(QStringLiteral("; ")));
    }
    return parts.join(QStringLiteral("; "));
}

void TGlobalLock::NameConnection(TDataModule_Hosp_Arvelo &dm, const QString &program, bool guard)
{
    dm.SelectValue(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', ?, ?) FROM RDB$DATABASE"),
        { guard ? QStringLiteral("QUORPBX_GUARD") : QStringLiteral("QUORPBX_PROGRAM"), program.left(255) });
}
