#include "UGlobalLock.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

const char LedgerLockName[] = "KBEVENT";

void TLockWaiter::Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    const auto flags = QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers;
    while (t.elapsed() <= ms) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(flags);
        const qint64 left = ms - t.elapsed();
        if (left >= 0)
            QThread::msleep(static_cast<unsigned long>(qBound(qint64(1), left + 1, qint64(10))));
    }
}

TGlobalLock::TGlobalLock(TDataModule_Hosp_Arvelo &dm, const TLockTiming &timing, TLockWaiter *waiter)
    : m_dm(dm), m_timing(timing), m_waiter(waiter ? waiter : &m_defaultWaiter)
{
}

bool TGlobalLock::Prepared()
{
    if (m_generation == m_dm.ConnectionGeneration() && m_insert.isValid())
        return true;
    // A new connection: the statements of the old one are dead.
    m_held.clear();
    if (!m_dm.Prepare(m_insert, QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES (?) RETURNING LOCKTIME"))
        || !m_dm.Prepare(m_removeStale, QStringLiteral("DELETE FROM GLOBALLOCKS WHERE NAME = ? "
                                                       "AND DATEDIFF(MILLISECOND, LOCKTIME, CURRENT_TIMESTAMP) > ?"))
        || !m_dm.Prepare(m_delete, QStringLiteral("DELETE FROM GLOBALLOCKS WHERE NAME = ? AND LOCKTIME = ?"))) {
        m_insert = QSqlQuery();
        return false;
    }
    m_generation = m_dm.ConnectionGeneration();
    return true;
}

bool TGlobalLock::TryInsert(const QString &name)
{
    if (!Prepared())
        return false;
    const bool ok = ExecPrepared(m_insert, {name}) && m_insert.next();
    const QDateTime locktime = ok ? m_insert.value(0).toDateTime() : QDateTime();
    m_insert.finish();
    if (!ok || !locktime.isValid())
        return false;
    m_held.insert(name, locktime);
    return true;
}

void TGlobalLock::RemoveStale(const QString &name)
{
    if (Prepared())
        ExecPrepared(m_removeStale, {name, m_timing.staleMs});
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
    if (!Prepared() || !m_held.contains(name))
        return false;
    const QDateTime locktime = m_held.value(name);
    if (!ExecPrepared(m_delete, {name, locktime}))
        return false;
    m_held.remove(name);
    if (m_delete.numRowsAffected() == 0)
        WriteLog(NowText() + QStringLiteral(" Sperre war bereits als verwaist entfernt. Name: ") + name);
    return true;
}
