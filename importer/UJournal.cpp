#include "UJournal.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <array>
#include <fcntl.h>
#include <unistd.h>

namespace {
const QByteArray kHeader = QByteArrayLiteral("quorPBX journal 1\n");
constexpr char kRecord = 'R';
constexpr char kCommit = 'C';
constexpr char kBase = 'B';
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

bool syncFile(QFile &f)
{
    return f.flush() && ::fdatasync(f.handle()) == 0;
}

void syncDir(const QString &path)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}
} // namespace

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
    m_lock.reset();
}

bool TRecordJournal::createNew(qint64 baseSeq, QString *error)
{
    QSaveFile out(m_path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, out.errorString());
    out.write(kHeader);
    out.write(entry(kBase, baseSeq, QByteArray()));
    if (!out.commit())
        return fail(error, out.errorString());
    syncDir(m_path);
    return true;
}

bool TRecordJournal::Open(qint64 importedSeq, QString *error)
{
    m_pending.clear();
    m_sources.clear();
    m_lastSeq = 0;
    if (m_file.isOpen())
        m_file.close();
    QDir().mkpath(QFileInfo(m_path).absolutePath());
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
    if (!QFileInfo::exists(m_path) && !createNew(importedSeq, error))
        return false;
    if (!m_file.open(QIODevice::ReadWrite))
        return fail(error, QStringLiteral("%1: %2").arg(m_path, m_file.errorString()));
    const QByteArray all = m_file.readAll();
    if (!all.startsWith(kHeader)) {
        m_file.close();
        return fail(error, QStringLiteral("%1 is not a record journal").arg(m_path));
    }

    qsizetype pos = kHeader.size();
    qsizetype committedEnd = pos;
    QList<TJournalEntry> batch;
    qint64 lastSeq = 0;
    qint64 committedSeq = 0;
    while (pos + kEntryOverhead <= all.size()) {
        const char *p = all.constData() + pos;
        const char type = p[0];
        const qint64 seq = static_cast<qint64>(getUInt(p + 1, 8));
        const quint32 len = static_cast<quint32>(getUInt(p + 9, 4));
        if (len > kMaxPayload || pos + kEntryOverhead + static_cast<qsizetype>(len) > all.size())
            break;
        const quint32 crc = static_cast<quint32>(getUInt(p + kEntryHead + len, 4));
        if (crc != crc32(p, kEntryHead + len))
            break;
        const QByteArray payload(p + kEntryHead, len);
        pos += kEntryOverhead + len;
        if (type == kRecord) {
            batch.append({seq, payload});
            lastSeq = seq;
        } else if (type == kCommit) {
            for (const TJournalEntry &e : std::as_const(batch))
                if (e.seq > importedSeq)
                    m_pending.append(e);
            batch.clear();
            if (!payload.isEmpty())
                m_sources.append(payload);
            committedEnd = pos;
            committedSeq = lastSeq;
        } else if (type == kBase) {
            lastSeq = committedSeq = seq;
            committedEnd = pos;
        } else {
            break;
        }
    }
    m_lastSeq = qMax(committedSeq, importedSeq);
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
    m_file.seek(start);
    if (m_file.write(bytes) != bytes.size() || !syncFile(m_file)) {
        const QString why = m_file.errorString();
        m_file.resize(start); // leave no half batch behind for the next append
        m_file.seek(start);
        return fail(error, QStringLiteral("%1: %2").arg(m_path, why));
    }
    return true;
}

bool TRecordJournal::Append(const QList<QByteArray> &records, const QByteArray &source, QString *error)
{
    if (!m_file.isOpen())
        return fail(error, QStringLiteral("%1 is not open").arg(m_path));
    if (records.isEmpty() && source.isEmpty())
        return true;
    QByteArray bytes;
    QList<TJournalEntry> added;
    qint64 seq = m_lastSeq;
    for (const QByteArray &r : records) {
        ++seq;
        bytes += entry(kRecord, seq, r);
        added.append({seq, r});
    }
    bytes += entry(kCommit, seq, source);
    if (!writeAll(bytes, error))
        return false;
    m_lastSeq = seq;
    m_pending += added;
    if (!source.isEmpty())
        m_sources.append(source);
    return true;
}

void TRecordJournal::MarkImported(qint64 seq)
{
    while (!m_pending.isEmpty() && m_pending.first().seq <= seq)
        m_pending.removeFirst();
}

bool TRecordJournal::Compact(qint64 minBytes, QString *error)
{
    if (!m_file.isOpen() || !m_pending.isEmpty() || m_file.size() < minBytes)
        return true;
    m_file.close();
    if (!createNew(m_lastSeq, error))
        return false;
    m_sources.clear();
    if (!m_file.open(QIODevice::ReadWrite))
        return fail(error, m_file.errorString());
    m_file.seek(m_file.size());
    return true;
}
