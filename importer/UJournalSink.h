#pragma once

#include "UJournal.h"
#include "URecordSink.h"

// The transports' sink on the importer's journal: a record counts as received once its batch
// is synced to disk.
class TJournalSink : public TRecordSink
{
public:
    explicit TJournalSink(TRecordJournal &journal)
        : m_journal(journal)
    {
    }
    bool AppendRecord(const QByteArray &record) override { return m_journal.AppendRecord(record); }

private:
    TRecordJournal &m_journal;
};
