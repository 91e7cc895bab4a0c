#include "UImportEngine.h"

#include "UJournal.h"

TImportEngine::TImportEngine(TRecordJournal &journal, TRecordImporter &importer)
    : m_journal(journal)
    , m_importer(importer)
{
}

int TImportEngine::Drain()
{
    if (m_busy)
        return 0;
    m_busy = true;
    m_waiting = false;
    int done = 0;
    while (m_journal.HasPending()) {
        if (shouldStop && shouldStop())
            break;
        const TJournalEntry e = m_journal.Pending().first();
        if (m_batchSize > 1 && m_journal.Pending().size() > 1 && e.seq > m_singleUntil) {
            const int n = drainBatch(done);
            if (n > 0) {
                done += n;
                continue;
            }
            // The batch was rolled back whole: its records are tried one by one, so that one
            // that fails holds back none of the others and none is stored twice.
            m_singleUntil = m_journal.Pending().at(qMin(m_batchSize, int(m_journal.Pending().size())) - 1).seq;
        }
        if (onProgress)
            onProgress(done + 1);
        const TImportResult r = m_importer.ImportRecord(e.record, e.seq, e.arrivedMs);
        m_lastReason = r.reason;
        if (r.outcome == TImportOutcome::Retry) {
            const bool alive = m_importer.EnsureConnected();
            if (!alive || r.lockBusy || r.transient) {
                m_waiting = true;
                // A wait that lasts is logged when it begins, not at every try.
                if (onLog && !r.reason.isEmpty() && r.reason != m_lastWait)
                    onLog(r.reason);
                m_lastWait = r.reason;
                break;
            }
            if (e.seq != m_failingSeq) {
                m_failingSeq = e.seq;
                m_failures = 0;
            }
            if (++m_failures < m_maxAttempts) {
                m_waiting = true;
                if (onLog && !r.reason.isEmpty())
                    onLog(r.reason);
                break;
            }
            // The database answers and refuses this record every time: give it up, with a trace.
            QString why;
            if (!m_importer.StorePosition(e.seq, &why)) {
                m_waiting = true;
                if (onLog)
                    onLog(why);
                break;
            }
            if (onRejected)
                onRejected(e.seq, e.record, r.reason);
        } else if (r.outcome == TImportOutcome::Rejected) {
            if (onRejected)
                onRejected(e.seq, e.record, r.reason);
        } else if (r.outcome == TImportOutcome::Skipped) {
            if (onSkipped)
                onSkipped(e.seq, e.record, r.reason);
        }
        m_failures = 0;
        m_failingSeq = 0;
        m_lastWait.clear();
        m_journal.MarkImported(e.seq);
        ++done;
    }
    m_busy = false;
    return done;
}

int TImportEngine::drainBatch(int done)
{
    const QList<TJournalEntry> entries = m_journal.Pending().mid(0, m_batchSize);
    if (onProgress)
        onProgress(done + 1);
    QList<TImportResult> results;
    const int taken = m_importer.ImportBatch(entries, &results);
    const int n = qMin(taken, int(qMin(entries.size(), results.size())));
    if (n <= 0)
        return 0;
    for (int i = 0; i < n; ++i) {
        const TJournalEntry &e = entries.at(i);
        const TImportResult &r = results.at(i);
        if (r.outcome == TImportOutcome::Rejected && onRejected)
            onRejected(e.seq, e.record, r.reason);
        else if (r.outcome == TImportOutcome::Skipped && onSkipped)
            onSkipped(e.seq, e.record, r.reason);
    }
    m_failures = 0;
    m_failingSeq = 0;
    m_lastWait.clear();
    // Only now, with the batch committed, do its records leave the journal.
    m_journal.MarkImported(entries.at(n - 1).seq);
    return n;
}
