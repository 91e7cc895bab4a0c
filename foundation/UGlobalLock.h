#pragma once

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

class TDataModule_Hosp_Arvelo;
class TSqlTransaction;

// The lock name that guards every change of ledger rows.
extern const char LedgerLockName[]; // "KBEVENT"

// LOCKTIME holds one clock for every program: embedded, the engine's (each program's own, the
// machine's) in UTC, so that the age of a lock is the same whatever a program's time zone; on a
// server, the server's, whatever a workstation's clock says. LockClockSql() is that clock as an
// expression of one "?" parameter, which takes LockClockParam(db) of the connection: the caller's
// UTC time when embedded, NULL on a server. LockClockParam() is the embedded form.
QString LockClockSql();
QString LockClockParam();
QVariant LockClockParam(const QSqlDatabase &db);

// How long LockGlobal tries: rounds of attempts with a wait after each failed one; at the
// end of a round a lock older than staleMs is removed as abandoned (and, after the last
// round, the lock tried once more). The defaults give up after about 133 s; tests shorten them.
struct TLockTiming
{
    int attempts = 17;
    int waitMs = 300;
    int rounds = 26;
    int staleMs = 60000;
};

// The wait between two attempts. The default is WaitMs: the program keeps painting and
// handling posted events, but its timers and input wait until the wait is over, so the
// caller's timers cannot re-enter it mid-wait.
class TLockWaiter
{
public:
    virtual ~TLockWaiter() = default;
    virtual void Wait(int ms);
};

// The named lock across programs and machines: a lock is held exactly while its row of
// GlobalLocks exists; its LOCKTIME is LockClockSql() at the insert. Call it outside any
// transaction: every lock statement commits on its own.
class TGlobalLock
{
public:
    explicit TGlobalLock(TDataModule_Hosp_Arvelo &dm, const TLockTiming &timing = {}, TLockWaiter *waiter = nullptr);

    // Waits until the lock is taken; false (and one daily-log line) when it was not taken in
    // the time allowed. The lock row is committed on its own.
    bool LockGlobal(const QString &name);
    // The same for a caller that must tell a failing database from a busy lock (the importer
    // hands such a record back at once instead of waiting two minutes for a lost connection):
    // an insert refused for any other reason than the row of a holder ends the wait at once,
    // false with dbFailed set (no log line).
    bool LockGlobal(const QString &name, bool *dbFailed);
    // Releases a lock this object took. Only its own row is deleted (by name and locktime), so
    // a lock another program took over as stale stays. True when the delete ran.
    bool UnlockGlobal(const QString &name);
    // Commits the caller's transaction (begun after the lock was taken) with the release of
    // the lock in it: the lock ends exactly when the changes it guarded become visible, and
    // costs no commit of its own. False when the release or the commit failed; the lock is
    // then still held, and the caller rolls back and calls UnlockGlobal.
    bool CommitAndUnlock(TSqlTransaction &tx, const QString &name, QString *error = nullptr);

    // Takes the lock inside the caller's client transaction (TSqlTransaction::TKind::ReadCommitted):
    // the row is inserted there and released by CommitAndUnlock, so that the lock costs no
    // commit of its own and a crash leaves no row behind. Other programs still find the lock
    // busy (the unique key waits for the transaction and then finds the row gone). Waits as
    // LockGlobal does; once: a single attempt. After a rollback of tx, Forget the lock.
    // While it waits, each attempt that finds the lock held ends tx and begins it anew (so that a
    // program waiting for tx is let through) and the wait between attempts is random: take the
    // lock before anything else in tx, which such a wait undoes.
    bool LockInTransaction(TSqlTransaction &tx, const QString &name, bool *dbFailed, bool once = false);
    // The transaction that held the lock was rolled back: its row is gone with it.
    void Forget(const QString &name) { m_held.remove(name); }

    const TLockTiming &Timing() const { return m_timing; }

    // Who may hold the lock, for the operator: the committed row with its age, and the open
    // transactions of other connections, oldest first (a holder that took the lock in its
    // transaction and stopped shows there), each with what the database knows of its program.
    QString HolderReport(const QString &name);
    // Names this connection's program in the database, for the HolderReport of others. A
    // connection marked as a guard (it holds a transaction open for its whole run) is left out
    // of the reports.
    static void NameConnection(TDataModule_Hosp_Arvelo &dm, const QString &program, bool guard = false);

private:
    enum class TTry { Taken, Held, Failed };
    bool waitForLock(const QString &name, bool *dbFailed, bool inTransaction);
    bool freeTheWay();
    TTry TryInsert(const QString &name);
    // Removes the row of a holder older than staleMs; true when one was removed. Inside the
    // caller's transaction it commits on its own, so that a rollback of the caller does not
    // bring the abandoned row back.
    bool RemoveStale(const QString &name);
    void released(const QString &name, int rows);

    TDataModule_Hosp_Arvelo &m_dm;
    TLockTiming m_timing;
    TLockWaiter m_defaultWaiter;
    TLockWaiter *m_waiter;
    QHash<QString, QDateTime> m_held;
};
