#pragma once

#include "UJournal.h"
#include "URecordSink.h"

#include <functional>

// The transports' sink on the importer's journal: a record counts as received once its batch
// is synced to disk.
class TJournalSink : public TRecordSink
{
public:
    explicit TJournalSink(TRecordJournal &journal)
        : m_journal(journal)
    {
    }
    bool AppendRecord(const QByteArray &record) override { return AppendRecords({ record }) == 1; }
    // One synced batch for a burst: all kept, or none. A record the journal cannot take would
    // be offered again for ever: it is reported and counts as received.
    int AppendRecords(const QList<QByteArray> &records) override
    {
        QList<QByteArray> fit;
        fit.reserve(records.size());
        for (const QByteArray &r : records) {
            if (r.size() > TRecordJournal::MaxRecordBytes) {
                if (onTooLong)
                    onTooLong(r);
            } else {
                fit.append(r);
            }
        }
        return fit.isEmpty() || m_journal.Append(fit) ? int(records.size()) : 0;
    }

    std::function<void(const QByteArray &record)> onTooLong;

private:
    TRecordJournal &m_journal;
};
