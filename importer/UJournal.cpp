#include "UJournal.h"

#include "UFileSave.h"
#include "USafePath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QUuid>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray kHeader = QByteArrayLiteral("quorPBX journal 1\n");
constexpr char kRecord = 'R'; // a record of old, without its arrival
constexpr char kRecordAt = 'T'; // arrival (8 bytes, UTC ms), then the record
constexpr char kCommit = 'C';
constexpr char kBase = 'B';
constexpr char kOrphan = 'U'; // the records of a batch whose commit entry was damaged
constexpr char kOrphanDropped = 'V'; // that batch's source is settled
constexpr quint32 kMaxPayload = 64u * 1024u * 1024u;
constexpr qsizetype kEntryHead = 13; // type, seq (8), length (4)
constexpr qsizetype kEntryOverhead = kEntryHead + 4; // and the crc

quint32 crc32(const char *data, qsizetype len, quint32 crc = 0)
{
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (qsizetype i = 0; i < len; ++i)
        crc = table[(crc ^ static_cast<quint8>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// Little-endian, as getUInt reads it.
void putUInt(QByteArray &out, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}
quint64 getUInt(const char *p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<quint8>(p[i]);
    return v;
}

// type, seq (8), length (4), payload, crc (4) over everything before it
QByteArray entry(char type, qint64 seq, const QByteArray &payload)
{
    QByteArray e;
    e.reserve(kEntryOverhead + payload.size());
    e.append(type);
    putUInt(e, static_cast<quint64>(seq), 8);
    putUInt(e, static_cast<quint64>(payload.size()), 4);
    e.append(payload);
    putUInt(e, crc32(e.constData(), e.size()), 4);
    return e;
}

// The journal holds call records before they are billed: only its owner may read or change
// it, whatever the umask was when it was made (a compaction keeps the mode).
void keepPrivate(QFile &f)
{
    struct stat st
    {
    };
    if (::fstat(f.handle(), &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        (void)::fchmod(f.handle(), st.st_mode & 0700);
}

bool syncFile(QFile &f)
{
    return f.flush() && ::fdatasync(f.handle()) == 0;
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// The length of the intact entry at pos, or -1. An entry of a record or commit must carry a
// sequence number near the one before it, which keeps the search after damage cheap.
qsizetype entryAt(const QByteArray &all, qsizetype pos, qint64 lastSeq, bool searching)
{
    if (pos < 0 || pos + kEntryOverhead > all.size())
        return -1;
    const char *p = all.constData() + pos;
    const char type = p[0];
    if (type != kRecord && type != kRecordAt && type != kCommit && type != kBase && type != kOrphan
        && type != kOrphanDropped)
        return -1;
    const quint32 len = static_cast<quint32>(getUInt(p + 9, 4));
    if (len > kMaxPayload || pos + kEntryOverhead + static_cast<qsizetype>(len) > all.size())
        return -1;
    if (searching && type != kBase && type != kOrphan && type != kOrphanDropped) {
        const qint64 seq = static_cast<qint64>(getUInt(p + 1, 8));
        if (seq < lastSeq || seq > lastSeq + (qint64(1) << 32))
            return -1;
    }
    if (type == kRecordAt && len < 8)
        return -1;
    const quint32 crc = static_cast<quint32>(getUInt(p + kEntryHead + len, 4));
    if (crc != crc32(p, kEntryHead + len))
        return -1;
    return kEntryOverhead + static_cast<qsizetype>(len);
}

// Whether the bytes from pos to the end are one whole entry that was damaged after it was
// written, rather than the beginning of one that a crash cut short: the file ends exactly
// where the entry does, by its length field or, with that field damaged, by its checksum.
bool wholeDamagedEntry(const QByteArray &all, qsizetype pos)
{
    const qsizetype tail = all.size() - pos;
    if (tail < kEntryOverhead)
        return false;
    const char *p = all.constData() + pos;
    const quint64 implied = quint64(tail - kEntryOverhead);
    if (getUInt(p + 9, 4) == implied)
        return true;
    QByteArray head(p, kEntryHead);
    for (int i = 0; i < 4; ++i)
        head[9 + i] = char((implied >> (8 * i)) & 0xFF);
    const quint32 crc = crc32(p + kEntryHead, qsizetype(implied), crc32(head.constData(), kEntryHead));
    return crc == static_cast<quint32>(getUInt(p + kEntryHead + implied, 4));
}

QByteArray recordEntry(qint64 seq, const QByteArray &record, qint64 arrivedMs)
{
    QByteArray payload;
    payload.reserve(8 + record.size());
    putUInt(payload, static_cast<quint64>(arrivedMs), 8);
    payload.append(record);
    return entry(kRecordAt, seq, payload);
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The records a source took, after the NUL that ends its name: key (8), count (4) each.
void putKeys(QByteArray &out, const QHash<quint64, int> &counts)
{
    out += '\0';
    for (auto c = counts.cbegin(); c != counts.cend(); ++c) {
        putUInt(out, c.key(), 8);
        putUInt(out, quint64(c.value()), 4);
    }
}

QByteArray orphanPayload(const TOrphanBatch &o)
{
    QByteArray out(1, o.complete ? '1' : '0');
    for (const QByteArray &r : o.records) {
        putUInt(out, quint64(r.size()), 4);
        out.append(r);
    }
    return out;
}

bool readOrphan(const char *p, qsizetype len, qint64 seq, TOrphanBatch *o)
{
    if (len < 1)
        return false;
    o->seq = seq;
    o->complete = p[0] == '1';
    o->records.clear();
    qsizetype i = 1;
    while (i < len) {
        if (i + 4 > len)
            return false;
        const qsizetype n = qsizetype(getUInt(p + i, 4));
        i += 4;
        if (n > len - i)
            return false;
        o->records.append(QByteArray(p + i, n));
        i += n;
    }
    return true;
}
} // namespace

quint32 TRecordJournal::Crc32(const char *data, qsizetype len, quint32 crc)
{
    return crc32(data, len, crc);
}

quint64 TRecordJournal::RecordKey(const QByteArray &record)
{
    return (quint64(crc32(record.constData(), record.size())) << 32)
           | crc32(record.constData(), record.size(), 0x5bd1e995u);
}

TRecordJournal::TRecordJournal(const QString &path)
    : m_path(path)
    , m_file(path)
{
}

TRecordJournal::~TRecordJournal() = default;

void TRecordJournal::Close()
{
    m_file.close();
    m_pending.clear();
    m_sources.clear();
    m_taken.clear();
    m_sourceRecords.clear();
    m_orphans.clear();
    m_lock.reset();
}

void TRecordJournal::addSource(const QByteArray &entryPayload, const QList<QByteArray> &records)
{
    // A rewrite of the journal writes after a NUL the records its batches took, by RecordKey
    // with their count (8 and 4 bytes each): a file rewritten later is told from its old lines
    // after a restart too.
    const qsizetype nul = entryPayload.indexOf('\0');
    const QByteArray payload = nul < 0 ? entryPayload : entryPayload.left(nul);
    m_sources.insert(payload);
    // "name@offset": the file was taken in up to offset; "name@offset.crc.generation" also
    // says what its bytes before offset were, with ".x" when a rewrite of the journal dropped
    // the records of its batches; a plain name: taken in whole.
    TSourceState st;
    QByteArray name = payload;
    const qsizetype at = payload.lastIndexOf('@');
    bool parsed = false;
    if (at > 0) {
        const QList<QByteArray> parts = payload.mid(at + 1).split('.');
        bool ok = false;
        st.offset = parts.first().toLongLong(&ok);
        parsed = ok && st.offset >= 0;
        if (parsed && parts.size() >= 3 && parts.size() <= 4) {
            bool okCrc = true, okGen = false;
            st.hasCrc = parts.at(1) != "-";
            st.crc = st.hasCrc ? parts.at(1).toUInt(&okCrc, 16) : 0;
            st.generation = parts.at(2).toInt(&okGen);
            st.recordsKnown = parts.size() == 3 || parts.at(3) != "x";
            parsed = okCrc && okGen && st.generation >= 0;
        } else if (parts.size() != 1) {
            parsed = false;
        }
        if (parsed)
            name = payload.left(at);
    }
    if (!parsed)
        st = TSourceState{ std::numeric_limits<qint64>::max(), 0, false, 0, true };
    if (nul >= 0 && parsed) {
        const qsizetype n = entryPayload.size() - nul - 1;
        if (n % 12 != 0) {
            st.recordsKnown = false;
        } else {
            QHash<quint64, int> &counts = m_sourceRecords[name];
            for (const char *p = entryPayload.constData() + nul + 1, *e = p + n; p < e; p += 12)
                counts[getUInt(p, 8)] += int(getUInt(p + 8, 4));
        }
    }
    auto cur = m_taken.find(name);
    if (cur == m_taken.end()) {
        m_taken.insert(name, st);
    } else if (st.generation > cur->generation || (st.generation == cur->generation && st.offset > cur->offset)) {
        const bool known = cur->recordsKnown;
        *cur = st;
        cur->recordsKnown = known;
    }
    if (!records.isEmpty()) {
        QHash<quint64, int> &counts = m_sourceRecords[name];
        for (const QByteArray &r : records)
            ++counts[RecordKey(r)];
    }
}

qint64 TRecordJournal::SourceTaken(const QByteArray &name) const
{
    return m_taken.value(name).offset;
}

QByteArray TRecordJournal::SourceName(const QByteArray &name, qint64 offset)
{
    return name + '@' + QByteArray::number(offset);
}

QByteArray TRecordJournal::SourceName(const QByteArray &name, qint64 offset, quint32 crc, int generation)
{
    return name + '@' + QByteArray::number(offset) + '.' + QByteArray::number(crc, 16) + '.'
           + QByteArray::number(generation);
}

QByteArray TRecordJournal::SourceName(
    const QByteArray &name, qint64 offset, quint32 crc, int generation, const QList<QByteArray> &taken)
{
    QHash<quint64, int> counts;
    for (const QByteArray &r : taken)
        ++counts[RecordKey(r)];
    QByteArray out = SourceName(name, offset, crc, generation);
    putKeys(out, counts);
    return out;
}

bool TRecordJournal::DropOrphan(qint64 seq, QString *error)
{
    if (!m_file.isOpen())
        return fail(error, QStringLiteral("%1 is not open").arg(m_path));
    if (!writeAll(entry(kOrphanDropped, seq, QByteArray()), error))
        return false;
    m_orphans.removeIf([seq](const TOrphanBatch &o) { return o.seq == seq; });
    return true;
}

void TRecordJournal::setAside(
    const QByteArray &all, qsizetype from, qsizetype to, qint64 afterSeq, qint64 lostFrom, qint64 lostTo)
{
    const qint64 lost = qMax<qint64>(0, lostTo - lostFrom + 1);
    m_lost += lost;
    const QString aside = QStringLiteral("%1.damaged-%2-%3")
                              .arg(m_path, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")))
                              .arg(from);
    QFile out(aside);
    QString where = aside;
    if (!out.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner)
        || out.write(all.constData() + from, to - from) != to - from || !syncFile(out))
        where = QStringLiteral("(nicht gesichert: %1)").arg(out.errorString());
    m_damage.append(QStringLiteral("Journal %1: beschädigter Eintrag nach Datensatz %2 (%3 Bytes ab Byte %4) "
                                   "beiseitegelegt in %5; %6")
                        .arg(m_path)
                        .arg(afterSeq)
                        .arg(to - from)
                        .arg(from)
                        .arg(where)
                        .arg(lost > 0 ? QStringLiteral("%1 Datensätze darin nicht importiert (Nr. %2 bis %3)")
                                            .arg(lost)
                                            .arg(lostFrom)
                                            .arg(lostTo)
                                      : QStringLiteral("kein Datensatz verloren")));
}

bool TRecordJournal::createNew(qint64 baseSeq, QString *error)
{
    return SaveBytesToFile(m_path, kHeader + entry(kBase, baseSeq, m_id), error);
}

bool TRecordJournal::Open(qint64 importedSeq, QString *error, const QByteArray &newId)
{
    m_pending.clear();
    m_sources.clear();
    m_taken.clear();
    m_sourceRecords.clear();
    m_orphans.clear();
    m_damage.clear();
    m_lost = 0;
    m_id.clear();
    m_lastSeq = 0;
    if (m_file.isOpen())
        m_file.close();
    // Journal folders are the importer's alone, also in a group's site folder; one that exists
    // is the site's choice and stays as it is.
    MakePrivateFolder(QFileInfo(m_path).absolutePath(), nullptr, TFolderShare::OwnerOnly);
    if (!m_lock) {
        // Two importers on one journal would number and import the same records twice.
        // A lock left by a process that died is taken over.
        auto lock = std::make_unique<QLockFile>(m_path + QStringLiteral(".lock"));
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            qint64 pid = 0;
            QString host, app;
            lock->getLockInfo(&pid, &host, &app);
            return fail(error, QStringLiteral("%1 wird schon von einem anderen Importer benutzt (Prozess %2)")
                                   .arg(m_path)
                                   .arg(pid));
        }
        m_lock = std::move(lock);
    }
    if (!QFileInfo::exists(m_path)) {
        m_id = newId.isEmpty() ? QUuid::createUuid().toByteArray(QUuid::WithoutBraces) : newId;
        if (!createNew(importedSeq, error))
            return false;
    }
    if (!m_file.open(QIODevice::ReadWrite))
        return fail(error, QStringLiteral("%1: %2").arg(m_path, m_file.errorString()));
    keepPrivate(m_file);
    const QByteArray all = m_file.readAll();
    bool damaged = false;
    if (!all.startsWith(kHeader)) {
        // A head with a damaged byte before intact entries is still this journal; anything
        // else is not one.
        if (all.size() < kHeader.size() || entryAt(all, kHeader.size(), 0, false) < 0) {
            m_file.close();
            return fail(error, QStringLiteral("%1 is not a record journal").arg(m_path));
        }
        m_damage.append(QStringLiteral("Journal %1: Kopf beschädigt, neu geschrieben").arg(m_path));
        damaged = true;
    }

    qsizetype pos = kHeader.size();
    qsizetype committedEnd = pos;
    QList<TJournalEntry> batch;
    qint64 lastSeq = 0;
    qint64 committedSeq = 0;
    bool baseRead = false;
    auto commit = [&](const QByteArray &source, qint64 seq) {
        QList<QByteArray> records;
        for (const TJournalEntry &e : std::as_const(batch)) {
            if (e.seq > importedSeq)
                m_pending.append(e);
            if (!source.isEmpty())
                records.append(e.record);
        }
        batch.clear();
        if (!source.isEmpty())
            addSource(source, records);
        lastSeq = qMax(lastSeq, seq);
        committedSeq = lastSeq;
    };
    // A batch whose commit entry is damaged still counts; the source it named is unknown.
    auto commitOrphan = [&](bool complete) {
        if (!batch.isEmpty()) {
            TOrphanBatch o;
            o.seq = batch.last().seq;
            o.complete = complete;
            for (const TJournalEntry &e : std::as_const(batch))
                o.records.append(e.record);
            m_orphans.append(o);
        }
        commit(QByteArray(), lastSeq);
    };
    while (pos < all.size()) {
        const qsizetype len = entryAt(all, pos, lastSeq, false);
        if (len < 0) {
            // A damaged entry: the intact entries after it still count, and the bytes up to
            // the next one are set aside. With none after it, this is either a batch a crash
            // cut short, or a whole last entry damaged afterwards: the commit of its batch.
            qsizetype next = pos + 1;
            while (next < all.size() && entryAt(all, next, lastSeq, true) < 0)
                ++next;
            if (next >= all.size()) {
                if (!wholeDamagedEntry(all, pos))
                    break;
                setAside(all, pos, all.size(), lastSeq, 0, -1);
                damaged = true;
                commitOrphan(true);
                committedEnd = pos = all.size();
                break;
            }
            // The records whose numbers are missing up to the next intact entry were in it.
            const char *n = all.constData() + next;
            const qint64 nextSeq = static_cast<qint64>(getUInt(n + 1, 8));
            const qint64 firstMissing = lastSeq + 1;
            qint64 lastMissing = lastSeq;
            if (!baseRead && lastSeq == 0)
                ; // the base entry itself: the numbers before the next entry are not known
            else if (n[0] == kRecord || n[0] == kRecordAt)
                lastMissing = nextSeq - 1;
            else if (n[0] == kCommit)
                lastMissing = nextSeq;
            // Records the database holds already were imported: their loss costs nothing.
            setAside(all, pos, next, lastSeq, qMax(firstMissing, importedSeq + 1), lastMissing);
            damaged = true;
            if (n[0] != kCommit && !batch.isEmpty()) {
                // Entries follow, so the records before the damage were written whole (a crash
                // only ever cuts the end): the damaged bytes held their commit, maybe with
                // records of the next batch. They count, whatever happens to the end.
                commitOrphan(lastMissing < firstMissing);
                committedEnd = next;
            }
            pos = next;
            continue;
        }
        const char *p = all.constData() + pos;
        const char type = p[0];
        const qint64 seq = static_cast<qint64>(getUInt(p + 1, 8));
        const char *payload = p + kEntryHead;
        const qsizetype payloadLen = len - kEntryOverhead;
        pos += len;
        if (type == kRecord) {
            batch.append({ seq, QByteArray(payload, payloadLen), 0 });
            lastSeq = seq;
        } else if (type == kRecordAt) {
            batch.append({ seq, QByteArray(payload + 8, payloadLen - 8), static_cast<qint64>(getUInt(payload, 8)) });
            lastSeq = seq;
        } else if (type == kCommit) {
            commit(QByteArray(payload, payloadLen), seq);
            committedEnd = pos;
        } else if (type == kOrphan || type == kOrphanDropped) {
            m_orphans.removeIf([seq](const TOrphanBatch &o) { return o.seq == seq; });
            TOrphanBatch o;
            if (type == kOrphan && readOrphan(payload, payloadLen, seq, &o))
                m_orphans.append(o);
            if (batch.isEmpty())
                committedEnd = pos;
        } else { // kBase
            lastSeq = committedSeq = seq;
            if (payloadLen > 0)
                m_id = QByteArray(payload, payloadLen);
            baseRead = true;
            committedEnd = pos;
        }
    }
    if (m_id.isEmpty() && !newId.isEmpty() && (!baseRead || damaged)
        && QFileInfo(m_path).fileName().contains(QString::fromLatin1(newId))) {
        // The base entry that named the journal is damaged: its file name and the database say who it is.
        m_id = newId;
        if (!baseRead)
            m_damage.append(QStringLiteral("Journal %1: Basiseintrag beschädigt; Kennung %2 aus dem Dateinamen "
                                           "übernommen")
                                .arg(m_path, QString::fromLatin1(newId)));
        damaged = true;
    }
    m_lastSeq = qMax(committedSeq, importedSeq);
    if (damaged) {
        // Written anew without the damaged bytes (and any torn end), so that they are
        // reported once.
        m_file.close();
        if (!replaceWith(image(true), error))
            return false;
        return true;
    }
    if (committedEnd != all.size()) {
        // A batch that was not committed (a crash while writing) never happened.
        if (!m_file.resize(committedEnd) || !syncFile(m_file)) {
            m_file.close();
            return fail(error, QStringLiteral("%1: cannot cut the torn end").arg(m_path));
        }
    }
    m_file.seek(m_file.size());
    return true;
}

bool TRecordJournal::writeAll(const QByteArray &bytes, QString *error)
{
    const qint64 start = m_file.size();
    // Written past QFile, so that a full disk is reported with the system's reason.
    const int fd = m_file.handle();
    qsizetype done = 0;
    int err = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), start + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = n < 0 ? errno : ENOSPC;
            break;
        }
        done += n;
    }
    if (err == 0 && ::fdatasync(fd) != 0)
        err = errno;
    if (err != 0) {
        // Leave no half batch behind for the next append.
        if (::ftruncate(fd, start) == 0)
            ::fdatasync(fd);
        return fail(error, QStringLiteral("%1: %2").arg(m_path, systemError(err)));
    }
    return true;
}

bool TRecordJournal::Append(const QList<QByteArray> &records, const QByteArray &source, QString *error, qint64 arrivedMs)
{
    if (!m_file.isOpen())
        return fail(error, QStringLiteral("%1 is not open").arg(m_path));
    if (records.isEmpty() && source.isEmpty())
        return true;
    for (const QByteArray &r : records)
        if (r.size() > MaxRecordBytes)
            return fail(error, QStringLiteral("Datensatz zu lang (%1 Bytes)").arg(r.size()));
    QByteArray bytes;
    QList<TJournalEntry> added;
    qint64 seq = m_lastSeq;
    if (arrivedMs <= 0)
        arrivedMs = QDateTime::currentMSecsSinceEpoch();
    for (const QByteArray &r : records) {
        ++seq;
        bytes += recordEntry(seq, r, arrivedMs);
        added.append({ seq, r, arrivedMs });
    }
    bytes += entry(kCommit, seq, source);
    if (!writeAll(bytes, error))
        return false;
    m_lastSeq = seq;
    m_pending += added;
    if (!source.isEmpty())
        addSource(source, records);
    return true;
}

void TRecordJournal::MarkImported(qint64 seq)
{
    while (!m_pending.isEmpty() && m_pending.first().seq <= seq)
        m_pending.removeFirst();
}

QByteArray TRecordJournal::image(bool withSources) const
{
    // The pending records as one batch, the sources as batches without records, and the
    // sequence reached.
    QByteArray out = kHeader;
    const qint64 base = m_pending.isEmpty() ? m_lastSeq : m_pending.first().seq - 1;
    out += entry(kBase, base, m_id);
    if (!m_pending.isEmpty()) {
        for (const TJournalEntry &e : m_pending)
            out += e.arrivedMs > 0 ? recordEntry(e.seq, e.record, e.arrivedMs) : entry(kRecord, e.seq, e.record);
        out += entry(kCommit, m_pending.last().seq, QByteArray());
    }
    if (withSources)
        out += sourceEntries(m_pending.isEmpty() ? base : m_pending.last().seq);
    if (m_pending.isEmpty() ? base != m_lastSeq : m_pending.last().seq != m_lastSeq)
        out += entry(kBase, m_lastSeq, m_id);
    return out;
}

QByteArray TRecordJournal::sourceEntries(qint64 seq) const
{
    // Each source as a batch without records, carrying how far it was taken and, by key, the
    // records its batches took; then the batches whose source is still to be found.
    QByteArray out;
    for (auto it = m_taken.cbegin(); it != m_taken.cend(); ++it) {
        const TSourceState &st = it.value();
        QByteArray source = it.key();
        if (st.offset != std::numeric_limits<qint64>::max()) {
            source += '@' + QByteArray::number(st.offset) + '.'
                + (st.hasCrc ? QByteArray::number(st.crc, 16) : QByteArray("-")) + '.'
                + QByteArray::number(st.generation);
            const QHash<quint64, int> counts = m_sourceRecords.value(it.key());
            if (st.recordsKnown && source.size() + 1 + 12 * counts.size() <= qsizetype(kMaxPayload))
                putKeys(source, counts);
            else
                source += ".x"; // the records of the source's batches stay behind
        }
        out += entry(kCommit, seq, source);
    }
    for (const TOrphanBatch &o : m_orphans)
        out += entry(kOrphan, o.seq, orphanPayload(o));
    return out;
}

bool TRecordJournal::TakeSourcesOf(const TRecordJournal &older, QString *error)
{
    if (!m_file.isOpen())
        return fail(error, QStringLiteral("%1 is not open").arg(m_path));
    const QByteArray bytes = older.sourceEntries(m_lastSeq);
    if (bytes.isEmpty())
        return true;
    if (!writeAll(bytes, error))
        return false;
    // Read back as Open reads them, so that memory and file say the same.
    for (qsizetype pos = 0; pos < bytes.size();) {
        const qsizetype len = entryAt(bytes, pos, m_lastSeq, false);
        const char *p = bytes.constData() + pos;
        const QByteArray payload(p + kEntryHead, len - kEntryOverhead);
        if (p[0] == kCommit) {
            addSource(payload, {});
        } else {
            TOrphanBatch o;
            if (readOrphan(payload.constData(), payload.size(), qint64(getUInt(p + 1, 8)), &o))
                m_orphans.append(o);
        }
        pos += len;
    }
    return true;
}

bool TRecordJournal::replaceWith(const QByteArray &bytes, QString *error)
{
    if (m_file.isOpen())
        m_file.close();
    // The new content is completely on disk before it replaces the old: a full disk keeps the
    // old journal as it was.
    if (!SaveBytesToFile(m_path, bytes, error))
        return false;
    if (!m_file.open(QIODevice::ReadWrite))
        return fail(error, m_file.errorString());
    m_file.seek(m_file.size());
    return true;
}

bool TRecordJournal::Compact(qint64 minBytes, QString *error)
{
    if (!m_file.isOpen() || !m_pending.isEmpty() || m_file.size() < minBytes)
        return true;
    m_sources.clear();
    m_taken.clear();
    m_sourceRecords.clear();
    m_orphans.clear();
    if (replaceWith(image(false), error))
        return true;
    // The old journal is whole: records go on being appended to it.
    if (m_file.open(QIODevice::ReadWrite))
        m_file.seek(m_file.size());
    return false;
}

bool TRecordJournal::CompactKeepingSources(qint64 minBytes, QString *error)
{
    if (!m_file.isOpen() || m_file.size() < minBytes)
        return true;
    const QByteArray bytes = image(true);
    if (bytes.size() >= m_file.size())
        return true;
    if (replaceWith(bytes, error))
        return true;
    if (m_file.open(QIODevice::ReadWrite))
        m_file.seek(m_file.size());
    return false;
}
