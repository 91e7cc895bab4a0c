#include "UGlobalLock.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"


const char LedgerLockName[] = "KBEVENT";

void TLockWaiter::Wait(int ms)
{
    WaitMs(ms);
}

TGlobalLock::TGlobalLock(TDataModule_Hosp_Arvelo &dm, const TLockTiming &timing, TLockWaiter *waiter)
    : m_dm(dm), m_timing(timing), m_waiter(waiter ? waiter : &m_defaultWaiter)
{
}

namespace {
// Each statement is prepared at its call. The driver runs a prepared statement in the
// transaction that was open when it was prepared, reading that transaction's snapshot, so a
// statement kept for later calls would not see lock rows committed in between.
const QString InsertSql = QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES (?)");
const QString ReadTimeSql = QStringLiteral("SELECT LOCKTIME FROM GLOBALLOCKS WHERE NAME = ?");
const QString RemoveStaleSql =
    QStringLiteral("DELETE FROM GLOBALLOCKS WHERE NAME = ? AND DATEDIFF(MILLISECOND, LOCKTIME, CURRENT_TIMESTAMP) > ?");
const QString DeleteOwnSql = QStringLiteral("DELETE FROM GLOBALLOCKS WHERE NAME = ? AND LOCKTIME = ?");
} // namespace

bool TGlobalLock::TryInsert(const QString &name)
{
    if (!m_dm.ExecSQL(InsertSql, {name}))
        return false;
    // The unlock deletes by name and the time the database gave the row.
    const TSqlLookup t = m_dm.SelectValue(ReadTimeSql, {name});
    const QDateTime locktime = t.value.toDateTime();
    if (!t.ok || !locktime.isValid())
        return false;
    m_held.insert(name, locktime);
    return true;
}

void TGlobalLock::RemoveStale(const QString &name)
{
    m_dm.ExecSQL(RemoveStaleSql, {name, m_timing.staleMs});
}

bool TGlobalLock::LockGlobal(const QString &name)
{
    for (int round = 0; round < m_timing.rounds; ++round) {
        for (int attempt = 0; attempt < m_timing.attempts; ++attempt) {
            if (TryInsert(name))
                return true;
            m_waiter->Wait(m_timing.waitMs);
        }
        RemoveStale(name);
    }
    WriteLog(NowText() + QStringLiteral(" Selbstreparatur nicht erfolgreich. Name: ") + name);
    return false;
}

bool TGlobalLock::UnlockGlobal(const QString &name)
{
    if (!m_held.contains(name))
        return false;
    int rows = 0;
    if (!m_dm.ExecSQL(DeleteOwnSql, {name, m_held.value(name)}, nullptr, &rows))
        return false;
    m_held.remove(name);
    if (rows == 0)
        WriteLog(NowText() + QStringLiteral(" Sperre war bereits als verwaist entfernt. Name: ") + name);
    return true;
}
