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
        if (onProgress)
            onProgress(done + 1);
        const TImportResult r = m_importer.ImportRecord(e.record, e.seq);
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
