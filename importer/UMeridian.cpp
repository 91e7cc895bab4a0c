/*
 * Keeps trunk entries in order of arrival and pairs decoded Meridian records against them in
 * PairRecord. PIN records add an entry without a number, start records add their number and PIN,
 * and the other kinds read the trunk's first entry to fill PIN and ZIELNR. m_pinCount counts
 * entries that carry a PIN, so that lookups are skipped while it is zero; every removal goes
 * through RemoveAt to keep it right. Stale entries go before a call takes anything, and AddAt
 * drops the oldest entry once MaxEntries is reached.
 */
#include "UMeridian.h"

#include "UCfg.h"

#include <QDateTime>

TMeridian::TMeridian(TClock clock)
    : m_clock(std::move(clock))
{
    // An empty clock falls back to UTC milliseconds of the wall clock, so m_clock() can always be
    // called.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
}

void TMeridian::RemoveAt(qsizetype i)
{
    // Only entries with a PIN were counted when added; the check on the count keeps it from going
    // below zero.
    if (!m_entries[i].Pin.isEmpty() && m_pinCount > 0)
        --m_pinCount;
    m_entries.removeAt(i);
}

void TMeridian::Drop(qsizetype i, const QString &why)
{
    // e refers into m_entries, so the log line is built before RemoveAt removes it.
    const Entry &e = m_entries[i];
    // The PIN itself stays out of the log.
    ImportLog(QStringLiteral("Meridian: Eintrag für Bündel \"%1\"%2 verworfen: %3")
                  .arg(FromCp1252(e.Trunk), e.Pin.isEmpty() ? QString() : QStringLiteral(" mit PIN"), why));
    RemoveAt(i);
}

void TMeridian::DropStale(QByteArrayView trunk, qint64 callStart)
{
    // Walks backwards so that removing entry i does not shift the entries still to be visited.
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        const Entry &e = m_entries[i];
        // Example: an entry added at 1000000 ms and a call starting at 1700000 ms gives 700000 ms,
        // above the default 600000, so the entry is dropped with "wartete 700 s".
        const qint64 waited = callStart - e.Added;
        if (e.Trunk == trunk && waited > MaxWaitMs)
            Drop(i, QStringLiteral("wartete %1 s vor Beginn des nächsten Gesprächs").arg(waited / 1000));
    }
}

const TMeridian::Entry *TMeridian::FirstOf(QByteArrayView trunk) const
{
    for (const Entry &e : m_entries) {
        if (e.Trunk == trunk)
            return &e;
    }
    return nullptr;
}

const TMeridian::Entry *TMeridian::FirstWaitingPinOf(QByteArrayView trunk) const
{
    for (const Entry &e : m_entries) {
        if (e.Trunk == trunk && e.Number.isEmpty())
            return &e;
    }
    return nullptr;
}

void TMeridian::AddAt(QByteArrayView trunk, QByteArrayView number, QByteArrayView pin, qint64 at)
{
    // The oldest entry goes first; the isEmpty check stops Drop(0) on an empty list when
    // MaxEntries is zero or negative.
    if (m_entries.size() >= MaxEntries && !m_entries.isEmpty())
        Drop(0, QStringLiteral("zu viele offene Einträge"));
    m_entries.append(Entry { trunk.toByteArray(), number.toByteArray(), pin.toByteArray(), at });
    if (!pin.isEmpty())
        ++m_pinCount;
}

void TMeridian::Add(QByteArrayView trunk, QByteArrayView number, QByteArrayView pin)
{
    AddAt(trunk, number, pin, m_clock());
}

void TMeridian::AddPin(QByteArrayView trunk, QByteArrayView pin)
{
    Add(trunk, {}, pin);
}

QByteArray TMeridian::PinOfTrunk(QByteArrayView trunk)
{
    const Entry *e = FirstOf(trunk);
    return e ? e->Pin : QByteArray();
}

QByteArray TMeridian::NumberOfTrunk(QByteArrayView trunk)
{
    const Entry *e = FirstOf(trunk);
    return e ? e->Number : QByteArray();
}

void TMeridian::RemoveTrunk(QByteArrayView trunk)
{
    for (qsizetype i = m_entries.size() - 1; i >= 0; --i) {
        if (m_entries[i].Trunk == trunk)
            RemoveAt(i);
    }
}

namespace {
QByteArrayView TrimX(QByteArrayView v, char c)
{
    while (!v.isEmpty() && v.front() == c)
        v = v.sliced(1);
    while (!v.isEmpty() && v.back() == c)
        v.chop(1);
    return v;
}
} // namespace

bool TMeridian::PairRecord(QByteArrayView line, const TDecodeLayout &layout, bool separated, QByteArrayView separator,
    TGebsatz &rec, qint64 arrivedMs)
{
    const qint64 arrived = arrivedMs >= 0 ? arrivedMs : m_clock();
    QByteArray &ziel = rec[TGebsatz::ZIELNR];
    QByteArray &pin = rec[TGebsatz::PIN];
    // Every record, even one with an empty line, loses leading and trailing X from ZIELNR; the
    // field is only rewritten when something was cut.
    const QByteArrayView trimmed = TrimX(ziel, 'X');
    if (trimmed.size() != ziel.size())
        ziel = trimmed.toByteArray();
    if (line.isEmpty())
        return true;
    const QByteArray trunk = rec[TGebsatz::BUENDEL];
    const char kind = line.front();
    if (kind == 'N' || kind == 'E' || kind == 'S') {
        // The call began its duration before its record arrived; what waited on the trunk longer than
        // MaxWaitMs before that moment was left by a call that never came.
        qint32 seconds = 0;
        ParseRecordInt(rec[TGebsatz::DAUER], &seconds);
        // Example: a record arriving at 1000000 ms with DAUER 120 began at 880000 ms, so the
        // trunk's entries added before 280000 ms are dropped; a negative duration counts as 0.
        DropStale(trunk, arrived - qint64(qMax(seconds, 0)) * 1000);
    }
    // A PIN found on the trunk replaces the record's own; finding none leaves the record's own PIN alone.
    auto takePin = [&] {
        QByteArray found = PinOfTrunk(trunk);
        if (!found.isEmpty())
            pin = found;
        return !found.isEmpty();
    };
    // A call that begins ("S") or comes complete ("N") takes only a PIN that waits for its call, never the PIN
    // of an earlier call on the trunk.
    auto takeWaitingPin = [&] {
        const Entry *e = FirstWaitingPinOf(trunk);
        if (e && !e->Pin.isEmpty()) {
            pin = e->Pin;
            return true;
        }
        return false;
    };
    switch (kind) {
    case 'A':
    // The PIN text has its blanks trimmed and is stored with its arrival time; an empty text still
    // adds an entry but does not raise m_pinCount. The caller is told not to store the record.
    case 'C': {
        const TLineFields fields(line, separated, separator);
        QByteArrayView p = fields.Field(layout.Dauer);
        while (!p.isEmpty() && p.front() == ' ')
            p = p.sliced(1);
        while (!p.isEmpty() && p.back() == ' ')
            p.chop(1);
        AddAt(trunk, {}, p, arrived);
        return false;
    }
    // The call ends: ZIELNR is set to the first entry's number, or empty when the trunk has none,
    // and all of the trunk's entries go.
    case 'E':
        if (m_pinCount > 0)
            takePin();
        ziel = NumberOfTrunk(trunk);
        RemoveTrunk(trunk);
        break;
    // The trunk's entries are cleared only when a waiting PIN was taken; ZIELNR stays as decoded.
    case 'N':
        if (m_pinCount > 0 && takeWaitingPin())
            RemoveTrunk(trunk);
        break;
    // Its own number and its PIN (taken or its own) are appended afterwards, so that the trunk's
    // later records find them first.
    case 'S':
        if (m_pinCount > 0 && takeWaitingPin())
            RemoveTrunk(trunk);
        AddAt(trunk, ziel, pin, arrived);
        break;
    // Like E, but the entries stay for the trunk's later records.
    case 'X':
        if (m_pinCount > 0)
            takePin();
        ziel = NumberOfTrunk(trunk);
        break;
    default:
        break;
    }
    return true;
}
