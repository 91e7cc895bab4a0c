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
    // Milliseconds of a clock that never goes back; tests set their own.
    using TClock = std::function<qint64()>;

    explicit TMeridian(TClock clock = {});

    // A PIN that waits longer than this for its call belongs to no call any more: it is dropped (with a log
    // line) so that it is never charged to an unrelated later call on the trunk.
    qint64 PinMaxAgeMs = 10 * 60 * 1000;
    // An entry that carries a dialled number stands for a call in progress and waits for its end record, which
    // comes only when the call is over; it is dropped after this time.
    qint64 CallMaxAgeMs = 4 * 60 * 60 * 1000;

    // Appends trunk;number;PIN. Entries keep their order of arrival.
    void Add(QByteArrayView trunk, QByteArrayView number, QByteArrayView pin);
    // A new PIN on a trunk replaces whatever the trunk held before: the earlier call on the trunk is over.
    void AddPin(QByteArrayView trunk, QByteArrayView pin);
    // PIN and number of the trunk's first entry; empty when it has none.
    QByteArray PinOfTrunk(QByteArrayView trunk);
    QByteArray NumberOfTrunk(QByteArrayView trunk);
    void RemoveTrunk(QByteArrayView trunk);

    int PinCount() const { return m_pinCount; }
    int Count() const { return int(m_entries.size()); }

    // Pairs one decoded record by the first character of its line and may set its PIN and ZIELNR. Returns
    // false for a PIN record, which is not stored. The PIN of a PIN record is the text at the layout's Dauer
    // position.
    bool PairRecord(
        QByteArrayView line, const TDecodeLayout &layout, bool separated, QByteArrayView separator, TGebsatz &rec);

private:
    struct Entry
    {
        QByteArray Trunk, Number, Pin;
        qint64 Added = 0;
    };
    void DropStale();
    const Entry *FirstOf(QByteArrayView trunk) const;
    // The trunk's first entry left by a PIN record (no number), nullptr when none.
    const Entry *FirstWaitingPinOf(QByteArrayView trunk) const;
    void RemoveAt(qsizetype i);

    QList<Entry> m_entries;
    int m_pinCount = 0;
    TClock m_clock;
};
