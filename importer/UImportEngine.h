#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class TRecordJournal;

// What became of one record line.
enum class TImportOutcome {
    Stored,   // the call and the journal position committed together
    Skipped,  // deliberately not stored (unrecognised, Meridian A/C); position committed
    Rejected, // cannot be stored however often it is tried; position committed
    Retry,    // nothing committed: the database is away, the lock is taken, a statement failed
};

struct TImportResult
{
    TImportOutcome outcome = TImportOutcome::Retry;
    QString reason;        // for Skipped, Rejected and Retry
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
    // Imports the line and commits the journal position seq with it.
    virtual TImportResult ImportRecord(const QByteArray &line, qint64 seq) = 0;
    // Commits only the journal position (a record that is given up).
    virtual bool StorePosition(qint64 seq, QString *error) = 0;
    // Whether the database answers; reconnects when it does not.
    virtual bool EnsureConnected() = 0;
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

    // Tries that a failing record gets while the database answers (transient causes aside).
    void SetMaxAttempts(int n) { m_maxAttempts = n; }

    // Asked before each record: true ends the drain there (the program is closing).
    std::function<bool()> shouldStop;

    std::function<void(qint64 seq, const QByteArray &line, const QString &reason)> onRejected;
    std::function<void(qint64 seq, const QByteArray &line, const QString &reason)> onSkipped;
    std::function<void(const QString &text)> onLog;
    // Called before each record (the window shows "Lade Datensätze - Datensatz:" + count).
    std::function<void(int count)> onProgress;

private:
    TRecordJournal &m_journal;
    TRecordImporter &m_importer;
    bool m_busy = false;
    bool m_waiting = false;
    int m_maxAttempts = 3;
    qint64 m_failingSeq = 0;
    int m_failures = 0;
    QString m_lastWait; // the reason last logged for a wait, so that a long wait logs once
};
