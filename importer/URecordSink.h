#pragma once

#include <QByteArray>

// Where the transports hand each framed record. The importer's journal implements it; a record
// counts as received (and is acknowledged to the exchange) only after AppendRecord returned true.
class TRecordSink
{
public:
    virtual ~TRecordSink() = default;
    // True once the record is durably kept; false leaves it with the transport, which offers it
    // again later and withholds the exchange's ACK meanwhile.
    virtual bool AppendRecord(const QByteArray &record) = 0;
};
