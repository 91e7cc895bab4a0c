#pragma once

// Pairing of split Meridian records: a PIN record ("A"/"C") leaves the caller's PIN on a trunk, a start record
// ("S") leaves the dialled number, and later records of the same trunk ("N", "E", "X") take them over. The
// trunk is the decoded BUENDEL. One table lives for the importer's run and is never saved.

#include "UDecode.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <functional>

class TMeridian
{
public:
    // Milliseconds of the clock the records' arrival is measured on (UTC ms since 1970 unless a
    // test sets its own).
    using TClock = std::function<qint64()>;

    explicit TMeridian(TClock clock = {});

    // An entry that waited longer than this before a call on its trunk began belongs to no call any more: the
    // call's record drops it (with a log line) instead of taking it, so that a PIN whose call never came is not
    // charged to an unrelated later call. The call's start is the arrival of its record minus its duration, and
    // an entry waits from the arrival of its record, so neither a long call, an exchange clock that differs from
    // ours nor the time a record waited to be stored (a database outage) matters.
    qint64 MaxWaitMs = 10 * 60 * 1000;
    // More entries than this (trunks whose records never come) make the oldest one go.
    int MaxEntries = 10000;

    // Appends trunk;number;PIN. Entries keep their order of arrival.
    void Add(QByteArrayView trunk, QByteArrayView number, QByteArrayView pin);
    // Appends an entry without a number: a PIN waiting for its call. Earlier entries of the trunk stay and are
    // taken first.
    void AddPin(QByteArrayView trunk, QByteArrayView pin);
    // PIN and number of the trunk's first entry; empty when it has none.
    QByteArray PinOfTrunk(QByteArrayView trunk);
    QByteArray NumberOfTrunk(QByteArrayView trunk);
    void RemoveTrunk(QByteArrayView trunk);

    int PinCount() const { return m_pinCount; }
    int Count() const { return int(m_entries.size()); }

    // Pairs one decoded record by the first character of its line and may set its PIN and ZIELNR. Returns
    // false for a PIN record, which is not stored. The PIN of a PIN record is the text at the layout's Dauer
    // position. arrivedMs: when the record arrived, on this table's clock (-1: now).
    bool PairRecord(QByteArrayView line, const TDecodeLayout &layout, bool separated, QByteArrayView separator,
        TGebsatz &rec, qint64 arrivedMs = -1);

private:
    struct Entry
    {
        QByteArray Trunk, Number, Pin;
        qint64 Added = 0;
    };
    // Drops the trunk's entries that waited more than MaxWaitMs before a call that began at callStart.
    void DropStale(QByteArrayView trunk, qint64 callStart);
    void Drop(qsizetype i, const QString &why);
    const Entry *FirstOf(QByteArrayView trunk) const;
    // The trunk's first entry left by a PIN record (no number), nullptr when none.
    const Entry *FirstWaitingPinOf(QByteArrayView trunk) const;
    void RemoveAt(qsizetype i);
    void AddAt(QByteArrayView trunk, QByteArrayView number, QByteArrayView pin, qint64 at);

    QList<Entry> m_entries;
    int m_pinCount = 0;
    TClock m_clock;
};
