#pragma once

#include "URecordSink.h"

#include <QByteArrayList>

// Keeps every record handed to it; can be told to refuse, as a journal that cannot write would.
class RecordingSink : public TRecordSink
{
public:
    bool AppendRecord(const QByteArray &record) override
    {
        if (refuse) {
            ++refused;
            return false;
        }
        records.append(record);
        return true;
    }

    QByteArrayList records;
    bool refuse = false;
    int refused = 0;
};
