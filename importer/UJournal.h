#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

// The importer's durable record journal. Every record the importer takes in is appended
// here and synced to disk before the transport may acknowledge it or an import file may be
// deleted; records leave the journal once their import has committed in the database,
// which stores the sequence number of the last imported record with the call.
//
// On disk: a header, then entries. A base entry carries the sequence the journal starts
// from and the journal's identity; a record entry carries its sequence number; a batch of
// records ends with a commit entry (optionally naming the source, e.g. a claimed import
// file). Only committed batches count: a torn tail after a crash (a batch whose bytes end
// before its commit entry is whole) is cut off at open. A whole entry with a bad checksum is
// damage, wherever it lies: it is set aside with its bytes and reported, and the intact
// entries around it still count; a damaged commit entry still commits its batch. A record
// entry carries the time its record arrived.
struct TJournalEntry
{
    qint64 seq = 0;
    QByteArray record;
    qint64 arrivedMs = 0; // UTC milliseconds since 1970 when the record was taken in; 0: unknown
};

// How far a source (a claimed import file) was taken in: the byte offset after its last line
// taken, the checksum of the file's bytes before that offset (so that a file rewritten below it
// is noticed), and the generation, counted up each time the file was found rewritten.
struct TSourceState
{
    qint64 offset = -1; // -1: never named; the largest qint64: taken whole
    quint32 crc = 0;
    bool hasCrc = false; // journals of old name the offset alone
    int generation = 0;
    bool recordsKnown = true; // the records of every batch of the source are counted in SourceRecords
};

// A batch whose commit entry was damaged: its records count, but the source it named (and so
// how far its import file was taken) is unknown until a claimed file's lines show it.
struct TOrphanBatch
{
    qint64 seq = 0; // the last record's sequence number
    QList<QByteArray> records;
    bool complete = true; // false: records of the batch were damaged too
};

class TRecordJournal
{
public:
    // The longest record the journal takes; longer lines are refused by the intakes (a
    // call record is a few hundred bytes).
    static constexpr qsizetype MaxRecordBytes = 64 * 1024;

    explicit TRecordJournal(const QString &path);
    ~TRecordJournal();
    TRecordJournal(const TRecordJournal &) = delete;
    TRecordJournal &operator=(const TRecordJournal &) = delete;

    // Opens (or creates, with the identity newId or a new one) the journal, cuts a torn
    // tail and keeps in memory every committed record after importedSeq, the sequence
    // number the database holds as imported. Only one process may have a journal open: a
    // second importer of the same module is refused. A journal whose head or base entry is
    // damaged takes newId as its identity when its file name carries it.
    bool Open(qint64 importedSeq, QString *error = nullptr, const QByteArray &newId = QByteArray());
    bool IsOpen() const { return m_file.isOpen(); }
    // Closes the file and lets another process open the journal.
    void Close();
    QString Path() const { return m_path; }
    // The identity written when the journal was created (empty for a journal of old).
    QByteArray Id() const { return m_id; }
    // What the last Open found damaged and set aside (one text each, for the error log).
    QStringList Damage() const { return m_damage; }
    // How many records the damage of the last Open took (their sequence numbers are missing).
    qint64 LostRecords() const { return m_lost; }

    // Appends the records as one batch and syncs it to disk. False: nothing was added (also
    // for a record longer than MaxRecordBytes); error then says why, with the system's reason.
    // arrivedMs: when the records arrived (0: now).
    bool Append(const QList<QByteArray> &records, const QByteArray &source = QByteArray(), QString *error = nullptr,
        qint64 arrivedMs = 0);
    bool AppendRecord(const QByteArray &record, QString *error = nullptr) { return Append({ record }, {}, error); }

    // Whether a committed batch named this source (a claimed import file already taken in).
    bool HasSource(const QByteArray &source) const { return m_sources.contains(source); }
    // How far the file of that name was taken in by batches named SourceName(name, offset):
    // the byte offset after the last line taken, -1 when no batch named it, and the largest
    // qint64 when a batch named it whole (plain name).
    qint64 SourceTaken(const QByteArray &name) const;
    TSourceState SourceState(const QByteArray &name) const { return m_taken.value(name); }
    static QByteArray SourceName(const QByteArray &name, qint64 offset);
    // A source with the checksum of the file's bytes before offset and its generation.
    static QByteArray SourceName(const QByteArray &name, qint64 offset, quint32 crc, int generation);
    // The same for a batch without records, naming records taken into the journal before (an
    // orphan batch's) as the source's.
    static QByteArray SourceName(
        const QByteArray &name, qint64 offset, quint32 crc, int generation, const QList<QByteArray> &taken);
    // The records batches of that source took, counted by RecordKey.
    QHash<quint64, int> SourceRecords(const QByteArray &name) const { return m_sourceRecords.value(name); }
    static quint64 RecordKey(const QByteArray &record);
    static quint32 Crc32(const char *data, qsizetype len, quint32 crc = 0);

    // Batches whose commit entry the last Open found damaged, oldest first.
    const QList<TOrphanBatch> &Orphans() const { return m_orphans; }
    // Forgets an orphan batch for good (its file was found, or no claimed file is left).
    bool DropOrphan(qint64 seq, QString *error = nullptr);

    // Records not yet imported, oldest first.
    const QList<TJournalEntry> &Pending() const { return m_pending; }
    bool HasPending() const { return !m_pending.isEmpty(); }
    // Drops pending records up to seq (their import has committed).
    void MarkImported(qint64 seq);
    qint64 LastSeq() const { return m_lastSeq; }

    // Rewrites the journal empty (keeping the sequence) once nothing is pending and the file
    // has grown beyond minBytes. The names of sources are forgotten, so compact only when no
    // claimed import file is left over.
    // Crash-safe: a new file replaces the old one by rename. False (a full disk): the old
    // journal stays as it was and takes the next records.
    bool Compact(qint64 minBytes = 1 << 20, QString *error = nullptr);
    // Rewrites the journal without the records already imported, keeping the pending ones and
    // how far each source was taken: for claimed files still waiting, and for a full disk.
    bool CompactKeepingSources(qint64 minBytes = 0, QString *error = nullptr);
    // Writes how far the sources of an older journal were taken (with the records their batches
    // took, and its batches whose source is still to be found) into this one, as when its pending
    // records move here: its claimed files then go on where they were, nothing twice.
    bool TakeSourcesOf(const TRecordJournal &older, QString *error = nullptr);

private:
    bool writeAll(const QByteArray &bytes, QString *error);
    bool createNew(qint64 baseSeq, QString *error);
    bool replaceWith(const QByteArray &bytes, QString *error);
    QByteArray image(bool withSources) const;
    QByteArray sourceEntries(qint64 seq) const;
    void addSource(const QByteArray &payload, const QList<QByteArray> &records);
    void setAside(const QByteArray &all, qsizetype from, qsizetype to, qint64 afterSeq, qint64 lostFrom, qint64 lostTo);

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QFile m_file;
    QByteArray m_id;
    QList<TJournalEntry> m_pending;
    QSet<QByteArray> m_sources;
    QHash<QByteArray, TSourceState> m_taken;
    QHash<QByteArray, QHash<quint64, int>> m_sourceRecords;
    QList<TOrphanBatch> m_orphans;
    QStringList m_damage;
    qint64 m_lost = 0;
    qint64 m_lastSeq = 0;
};
