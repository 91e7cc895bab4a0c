#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class TRecordJournal;
struct TJournalEntry;

// What became of one record line.
enum class TImportOutcome {
    Stored, // the call and the journal position committed together
    Skipped, // deliberately not stored (unrecognised, Meridian A/C); position committed
    Rejected, // cannot be stored however often it is tried; position committed
    Retry, // nothing committed: the database is away, the lock is taken, a statement failed
};

struct TImportResult
{
    TImportOutcome outcome = TImportOutcome::Retry;
    QString reason; // for Skipped, Rejected and Retry
    bool lockBusy = false; // Retry because the ledger lock could not be taken
    // Retry for a cause that passes by itself (a lock held by another program, a conflict,
    // a bounded wait that ran out, a database that cannot write for now): tried again for as
    // long as it lasts, never given up.
    bool transient = false;
};

// The database side of importing one journal record; the call importer implements it.
class TRecordImporter
{
public:
    virtual ~TRecordImporter() = default;
    // Imports the line and commits the journal position seq with it; arrivedMs: when the
    // record arrived (UTC ms, 0: unknown).
    virtual TImportResult ImportRecord(const QByteArray &line, qint64 seq, qint64 arrivedMs) = 0;
    // Commits only the journal position (a record that is given up).
    virtual bool StorePosition(qint64 seq, QString *error) = 0;
    // Whether the database answers; reconnects when it does not.
    virtual bool EnsureConnected() = 0;
    // Imports records waiting together in one transaction, from the first on, with the journal
    // position of the last one taken: as many as fit the importer's time for a batch. Returns
    // how many were committed, with a result for each (Stored, Skipped or Rejected); 0 when
    // none was committed (nothing then is), and the records are to be imported one by one.
    virtual int ImportBatch(const QList<TJournalEntry> &entries, QList<TImportResult> *results)
    {
        Q_UNUSED(entries);
        Q_UNUSED(results);
        return 0;
    }
};

// Drains the journal in order through the importer. A record leaves the journal only when
// its import committed; a failure leaves it pending for the next drain. A record that fails
// again and again while the database answers is given up with a line in the error file,
// unless the cause is transient: then it waits as long as the cause lasts.
class TImportEngine
{
public:
    TImportEngine(TRecordJournal &journal, TRecordImporter &importer);

    // Imports pending records until none is left or one must wait. Returns the number of
    // records that left the journal. Never runs inside itself (nested event processing).
    int Drain();

    bool IsBusy() const { return m_busy; }
    // True after a drain that stopped on a record that must be tried again.
    bool IsWaiting() const { return m_waiting; }
    // Why the last drain stopped on a record (empty when it did not).
    QString WaitReason() const { return m_waiting ? m_lastReason : QString(); }

    // Tries that a failing record gets while the database answers (transient causes aside).
    void SetMaxAttempts(int n) { m_maxAttempts = n; }
    // Records offered to one batch (ImportBatch) when several are waiting; 1 (the default):
    // one by one, each with its own progress call.
    void SetBatchSize(int n) { m_batchSize = qMax(1, n); }

    // Asked before each record: true ends the drain there (the program is closing).
    std::function<bool()> shouldStop;

    std::function<void(qint64 seq, const QByteArray &line, const QString &reason)> onRejected;
    std::function<void(qint64 seq, const QByteArray &line, const QString &reason)> onSkipped;
    std::function<void(const QString &text)> onLog;
    // Called before each record, or each batch with the count of its first record (the window
    // shows "Lade Datensätze - Datensatz:" + count).
    std::function<void(int count)> onProgress;

private:
    // One batch from the head of the journal; the number of records that left it.
    int drainBatch(int done);

    TRecordJournal &m_journal;
    TRecordImporter &m_importer;
    bool m_busy = false;
    bool m_waiting = false;
    int m_maxAttempts = 3;
    int m_batchSize = 1;
    qint64 m_singleUntil = 0; // a batch up to this record failed: its records go one by one
    qint64 m_failingSeq = 0;
    int m_failures = 0;
    QString m_lastWait; // the reason last logged for a wait, so that a long wait logs once
    QString m_lastReason;
};
