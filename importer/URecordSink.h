#pragma once

#include <QByteArray>
#include <QList>

// Where the transports hand each framed record. The importer's journal implements it; a record
// counts as received (and is acknowledged to the exchange) only after AppendRecord returned true.
class TRecordSink
{
public:
    virtual ~TRecordSink() = default;
    // True once the record is durably kept; false leaves it with the transport, which offers it
    // again later and withholds the exchange's ACK meanwhile.
    virtual bool AppendRecord(const QByteArray &record) = 0;
    // Several records at once (a burst), in order; returns how many of the first were kept.
    virtual int AppendRecords(const QList<QByteArray> &records)
    {
        int n = 0;
        while (n < records.size() && AppendRecord(records.at(n)))
            ++n;
        return n;
    }
};
