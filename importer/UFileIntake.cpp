#include "UFileIntake.h"

#include "UCfg.h"
#include "UJournal.h"
#include "USafePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

QList<QByteArray> SplitFileLines(const QByteArray &bytes)
{
    QList<QByteArray> lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        lines.append(bytes.mid(start, i - start));
        ++i;
        if (c == '\r' && i < bytes.size() && bytes.at(i) == '\n')
            ++i;
        start = i;
    }
    if (start < bytes.size())
        lines.append(bytes.mid(start));
    return lines;
}

QString QuoteRecord(const QByteArray &line, int maxBytes)
{
    if (line.size() <= maxBytes)
        return FromCp1252(line);
    return FromCp1252(line.left(maxBytes)) + QStringLiteral("... (%1 Bytes)").arg(line.size());
}

TFileIntake::TFileIntake(TRecordJournal &journal, const Settings &settings)
    : m_journal(journal)
    , m_settings(settings)
{
}

QString TFileIntake::ClaimDir() const
{
    return QDir(m_settings.dir).filePath(QStringLiteral(".quorpbx-claimed-%1").arg(m_settings.moduleNumber));
}

QStringList TFileIntake::MatchingFiles() const
{
    QDir dir(m_settings.dir);
    // Import masks are Windows wildcards: "*.*" matches names without a dot too. An empty mask
    // names no file: the folder may hold files that are not call data, and they would be deleted.
    QString mask = m_settings.mask.trimmed();
    if (mask.isEmpty())
        return {};
    if (mask == QLatin1String("*.*"))
        mask = QStringLiteral("*");
    // Pipes, devices, sockets and dangling links are listed too, so that the scan names them.
    const QFileInfoList infos
        = dir.entryInfoList({ mask }, QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    QStringList names;
    for (const QFileInfo &fi : infos)
        names.append(fi.fileName());
    return names;
}

namespace {
// Whether a process other than this one has the file open, by the open files each process
// shows; a process of another user does not show them, so then it may be (Foreign).
TFileIntake::TUse openedByAnother(dev_t dev, ino_t ino)
{
    bool unseen = false;
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        if (pid.isEmpty() || !pid.at(0).isDigit() || pid == self)
            continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(pid);
        DIR *d = ::opendir(QFile::encodeName(fdDir).constData());
        if (!d) {
            if (errno == EACCES || errno == EPERM)
                unseen = true;
            continue; // ended meanwhile
        }
        bool found = false;
        while (const dirent *e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            struct stat st
            {
            };
            const QByteArray link = QFile::encodeName(fdDir) + '/' + e->d_name;
            if (::stat(link.constData(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
                found = true;
                break;
            }
        }
        ::closedir(d);
        if (found)
            return TFileIntake::TUse::InUse;
    }
    return unseen ? TFileIntake::TUse::Foreign : TFileIntake::TUse::Free;
}
} // namespace

TFileIntake::TUse TFileIntake::FileUse(const QString &path)
{
    // A lease is broken by anyone opening the file while it is held, which sends SIGIO; ours
    // lasts a moment, and SIGIO would otherwise end the program.
    static const bool sigioIgnored = [] {
        struct sigaction cur
        {
        };
        if (::sigaction(SIGIO, nullptr, &cur) == 0 && cur.sa_handler == SIG_DFL)
            ::signal(SIGIO, SIG_IGN);
        return true;
    }();
    Q_UNUSED(sigioIgnored);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return TUse::Unknown;
    TUse use = TUse::Unknown;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        use = TUse::Free;
    } else if (errno == EAGAIN || errno == EBUSY) {
        use = TUse::InUse;
    } else if (errno == EACCES || errno == EPERM) {
        // Only a file's owner gets a lease: look for a writer among the processes instead.
        struct stat st
        {
        };
        if (::fstat(fd, &st) == 0)
            use = openedByAnother(st.st_dev, st.st_ino);
    }
    ::close(fd);
    return use;
}

namespace {
// Whether the file is empty or its last byte ends a line.
bool endsWithLineEnd(const QString &path)
{
    QFile f;
    if (!OpenRegularFile(f, path))
        return false;
    if (f.size() == 0)
        return true;
    char c = 0;
    return f.seek(f.size() - 1) && f.getChar(&c) && (c == '\n' || c == '\r');
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}
} // namespace

bool TFileIntake::settled(const QString &path) const
{
    if (m_settings.settleMs <= 0)
        return true;
    return QFileInfo(path).lastModified().toUTC().msecsTo(QDateTime::currentDateTimeUtc()) >= m_settings.settleMs;
}

void TFileIntake::leave(const QString &path, const QString &why, bool report)
{
    m_left.append(QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), why));
    if (report)
        reportOnce(QStringLiteral("%1 %2").arg(path, why));
}

void TFileIntake::reportOnce(const QString &line)
{
    if (m_reported.contains(line))
        return;
    m_reported.insert(line);
    if (onError)
        onError(line);
}

namespace {
struct TFileLine
{
    QByteArray record; // empty: not a record (an empty line, a header, an over-long line)
    qint64 end = 0; // after its line end
};

// The complete lines of bytes read from offset on (the file's bytes from there).
QList<TFileLine> completeLines(const QByteArray &bytes, qint64 offset, bool killFirst)
{
    QList<TFileLine> out;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < bytes.size()) {
        const char c = bytes.at(i);
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        TFileLine line;
        const qsizetype len = i - start;
        if (!(offset + start == 0 && killFirst) && len > 0 && len <= TRecordJournal::MaxRecordBytes)
            line.record = bytes.mid(start, len);
        ++i;
        if (c == '\r' && i < bytes.size() && bytes.at(i) == '\n')
            ++i;
        line.end = offset + i;
        out.append(line);
        start = i;
    }
    return out;
}

// The checksum of the file's first bytes; false when they cannot all be read.
bool prefixCrc(const QString &path, qint64 length, quint32 *crc)
{
    QFile f;
    if (!OpenRegularFile(f, path))
        return false;
    quint32 c = 0;
    qint64 left = length;
    while (left > 0) {
        const QByteArray chunk = f.read(qMin<qint64>(left, 1 << 20));
        if (chunk.isEmpty())
            return false;
        c = TRecordJournal::Crc32(chunk.constData(), chunk.size(), c);
        left -= chunk.size();
    }
    *crc = c;
    return true;
}

qint64 changeTimeNs(const QString &path, qint64 *size)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    *size = st.st_size;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec + qint64(st.st_ctim.tv_nsec % 1000);
}
} // namespace

QString TFileIntake::AsideDir() const
{
    return QDir(m_settings.dir).filePath(QStringLiteral(".quorpbx-aside-%1").arg(m_settings.moduleNumber));
}

bool TFileIntake::rested(const QString &path, int ms) const
{
    return ms <= 0 || QFileInfo(path).lastModified().toUTC().msecsTo(QDateTime::currentDateTimeUtc()) >= ms;
}

// A claim that cannot be taken without doubling or losing records unseen is moved out of the
// way and named; it is neither read again nor deleted.
bool TFileIntake::setAside(const QString &claimedPath, const QString &why)
{
    const QString dir = AsideDir();
    // Not into a link or a folder of another user: the claim would end up where they say.
    const QString dirWhy = MakeOwnFolder(dir);
    const QString target = QDir(dir).filePath(QFileInfo(claimedPath).fileName());
    const bool moved = dirWhy.isEmpty()
        && ::rename(QFile::encodeName(claimedPath).constData(), QFile::encodeName(target).constData()) == 0;
    const QString notMoved = dirWhy.isEmpty() ? systemError(errno) : QStringLiteral("Ordner %1 %2").arg(dir, dirWhy);
    leave(moved ? target : claimedPath,
        QStringLiteral("beiseitegelegt, nicht importiert: %1%2")
            .arg(why, moved ? QString() : QStringLiteral(" (nicht verschiebbar: %1)").arg(notMoved)),
        true);
    return false;
}

bool TFileIntake::append(const QString &claimedPath, const QList<QByteArray> &records, const QByteArray &source)
{
    QString why;
    if (m_journal.Append(records, source, &why))
        return true;
    // A full disk: what is imported already leaves the journal first, then the batch is tried again.
    QString compactWhy;
    if (m_journal.CompactKeepingSources(0, &compactWhy) && m_journal.Append(records, source, &why))
        return true;
    leave(claimedPath, QStringLiteral("nicht ins Journal geschrieben: %1").arg(why), true);
    return false; // the claim stays and is taken at the next scan
}

bool TFileIntake::settleOrphans(const QString &claimedPath, const QByteArray &name, TSourceState *state)
{
    for (;;) {
        const qint64 offset = qMax<qint64>(0, state->offset);
        QFile f;
        if (!OpenRegularFile(f, claimedPath) || !f.seek(offset))
            return true; // the read below names it
        const QList<TFileLine> lines = completeLines(f.readAll(), offset, m_settings.killFirst);
        bool moved = false;
        for (const TOrphanBatch &o : m_journal.Orphans()) {
            // The orphan's records are the next record lines of the file: its batch took them.
            qsizetype k = 0;
            qint64 end = offset;
            for (const TFileLine &l : lines) {
                if (k == o.records.size())
                    break;
                if (l.record.isEmpty())
                    continue;
                if (l.record != o.records.at(k))
                    break;
                ++k;
                end = l.end;
            }
            if (k == 0 || k < o.records.size())
                continue;
            if (!o.complete)
                return setAside(claimedPath,
                    QStringLiteral("ein beschädigter Journaleintrag verbirgt, bis wohin die Datei übernommen "
                                   "wurde (nach Byte %1)")
                        .arg(offset));
            quint32 crc = 0;
            if (!prefixCrc(claimedPath, end, &crc))
                return true;
            // The batch's records are the file's: a later rewrite of the file does not take them again.
            const QByteArray source = TRecordJournal::SourceName(name, end, crc, state->generation, o.records);
            if (!append(claimedPath, {}, source) || !m_journal.DropOrphan(o.seq))
                return false;
            if (onError)
                onError(QStringLiteral("%1: Übernahmestand aus beschädigtem Journaleintrag wiederhergestellt "
                                       "(bis Byte %2, %3 Datensätze schon übernommen)")
                            .arg(claimedPath)
                            .arg(end)
                            .arg(o.records.size()));
            *state = m_journal.SourceState(name);
            moved = true;
            break;
        }
        if (!moved)
            return true;
    }
}

TFileIntake::TTake TFileIntake::takeClaimed(const QString &claimedPath, int *lines)
{
    const QByteArray name = QFileInfo(claimedPath).fileName().toUtf8();
    TSourceState state = m_journal.SourceState(name);
    if (state.offset != std::numeric_limits<qint64>::max()) {
        if (!m_journal.Orphans().isEmpty() && !settleOrphans(claimedPath, name, &state))
            return TTake::Failed;
        qint64 offset = qMax<qint64>(0, state.offset);
        quint32 crc = state.crc;
        int generation = state.generation;
        // Records already taken from this file, when a writer rewrote it below the offset taken.
        QHash<quint64, int> known;
        qint64 skipUntil = -1; // the records before this offset were maybe taken: not again
        {
            qint64 size = 0;
            const qint64 changed = changeTimeNs(claimedPath, &size);
            const TChecked seen = m_checked.value(claimedPath);
            // A file kept for a writer that cannot be seen is read again only once it changed.
            const QString keptName = QFileInfo(claimedPath).absoluteFilePath();
            if (m_kept.contains(keptName) && seen.mtimeNs == changed && seen.size == size && seen.offset == offset)
                return TTake::Kept;
            m_kept.remove(keptName);
            bool rewritten = size < offset;
            if (!rewritten && offset > 0 && (seen.mtimeNs != changed || seen.size != size || seen.offset != offset)) {
                quint32 now = 0;
                if (!prefixCrc(claimedPath, offset, &now)) {
                    rewritten = true;
                } else if (!state.hasCrc) {
                    crc = now; // a batch of old named the offset alone: from now on the bytes count too
                } else {
                    rewritten = now != crc;
                }
            }
            if (rewritten) {
                // The writer truncated or overwrote what was taken: the file is read again from
                // its start, and only lines not taken before become records.
                if (state.recordsKnown) {
                    known = m_journal.SourceRecords(name);
                } else {
                    skipUntil = size;
                }
                if (onError)
                    onError(QStringLiteral("%1: Datei wurde unterhalb des übernommenen Stands (Byte %2) verändert "
                                           "(jetzt %3 Bytes); %4")
                                .arg(claimedPath)
                                .arg(offset)
                                .arg(size)
                                .arg(skipUntil < 0 ? QStringLiteral("neue Zeilen werden übernommen")
                                                   : QStringLiteral("ihre Datensätze bis Byte %1 werden nicht "
                                                                    "übernommen (schon übernommene sind nicht "
                                                                    "mehr bekannt)")
                                                         .arg(skipUntil)));
                offset = 0;
                crc = 0;
                ++generation;
            }
            m_checked.remove(claimedPath);
        }
        for (int round = 0;; ++round) {
            // A writer that keeps the file open (across the rename too): its complete lines are
            // taken now, its unfinished last line later. A last line without its line end is
            // whole only once nobody writes the file and it has rested: a collector that writes
            // in pieces and closes between them has not finished it before. A writer of another
            // user is not seen: its file must rest much longer.
            const TUse use = FileUse(claimedPath);
            const bool whole = use == TUse::Foreign ? rested(claimedPath, m_settings.foreignRestMs)
                                                    : use != TUse::InUse && settled(claimedPath);
            QFile f;
            QString why;
            if (!OpenRegularFile(f, claimedPath, &why) || !f.seek(offset)) {
                leave(claimedPath,
                    QStringLiteral("kann nicht gelesen werden: %1").arg(why.isEmpty() ? f.errorString() : why), true);
                return TTake::Failed;
            }
            QList<QByteArray> records;
            QByteArray cur;
            qint64 curLen = 0;
            qint64 pos = offset;
            qint64 taken = offset; // after the last line end
            quint32 crcRun = crc; // of the bytes before pos
            quint32 crcTaken = crc; // of the bytes before taken
            bool afterCr = false;
            bool failed = false;
            auto flush = [&]() {
                if (records.isEmpty() && taken == offset)
                    return true;
                if (!append(claimedPath, records, TRecordJournal::SourceName(name, taken, crcTaken, generation)))
                    return false;
                if (lines)
                    *lines += records.size();
                records.clear();
                offset = taken;
                crc = crcTaken;
                return true;
            };
            auto endLine = [&](qint64 lineStart) {
                if (lineStart == 0 && m_settings.killFirst) {
                } else if (curLen > TRecordJournal::MaxRecordBytes) {
                    if (onError)
                        onError(QStringLiteral("%1: Zeile zu lang (%2 Bytes), nicht importiert: %3")
                                    .arg(claimedPath)
                                    .arg(curLen)
                                    .arg(QuoteRecord(cur)));
                } else if (curLen > 0) { // an empty line imports nothing
                    auto k = known.find(TRecordJournal::RecordKey(cur));
                    if (lineStart < skipUntil) {
                    } else if (k != known.end() && *k > 0) {
                        --*k; // this line was taken before the file was rewritten
                    } else {
                        records.append(cur);
                    }
                }
                cur.clear();
                curLen = 0;
            };
            qint64 lineStart = offset;
            QByteArray chunk;
            while (!failed && !(chunk = f.read(256 * 1024)).isEmpty()) {
                qsizetype crcFrom = 0;
                for (qsizetype i = 0; i < chunk.size(); ++i) {
                    const char c = chunk.at(i);
                    ++pos;
                    if (afterCr) {
                        afterCr = false;
                        if (c == '\n') {
                            crcRun = TRecordJournal::Crc32(chunk.constData() + crcFrom, i + 1 - crcFrom, crcRun);
                            crcFrom = i + 1;
                            crcTaken = crcRun;
                            taken = lineStart = pos;
                            continue;
                        }
                    }
                    if (c == '\r' || c == '\n') {
                        endLine(lineStart);
                        afterCr = c == '\r';
                        crcRun = TRecordJournal::Crc32(chunk.constData() + crcFrom, i + 1 - crcFrom, crcRun);
                        crcFrom = i + 1;
                        crcTaken = crcRun;
                        taken = lineStart = pos;
                        continue;
                    }
                    // An over-long line keeps only what its log line quotes.
                    if (++curLen <= TRecordJournal::MaxRecordBytes)
                        cur.append(c);
                }
                crcRun = TRecordJournal::Crc32(chunk.constData() + crcFrom, chunk.size() - crcFrom, crcRun);
                if (records.size() >= 1000 && !flush())
                    failed = true;
            }
            if (failed)
                return TTake::Failed;
            if (curLen > 0 && whole) {
                endLine(lineStart);
                taken = pos;
                crcTaken = crcRun;
            }
            if (!flush())
                return TTake::Failed;
            f.close();
            qint64 size = 0;
            const qint64 changed = changeTimeNs(claimedPath, &size);
            if (size > pos && round < 100)
                continue; // it grew while it was read: take the rest
            // Read up to here: the next scan checks the bytes before the offset only when the
            // file changed since.
            m_checked.insert(claimedPath, { changed, size, offset });
            if (offset < size) {
                if (use != TUse::InUse && use != TUse::Foreign)
                    m_settling = true;
                leave(claimedPath,
                    use == TUse::InUse ? QStringLiteral("wird noch geschrieben")
                                       : QStringLiteral("letzte Zeile noch ohne Zeilenende"),
                    false);
                return TTake::Later;
            }
            const TUse after = FileUse(claimedPath);
            if (after == TUse::InUse) {
                leave(claimedPath, QStringLiteral("wird noch geschrieben"), false);
                return TTake::Later;
            }
            if (after == TUse::Foreign && !rested(claimedPath, m_settings.foreignRestMs)) {
                leave(claimedPath,
                    QStringLiteral("gehört einem anderen Benutzer; letzte Zeile erst nach %1 s Ruhe vollständig")
                        .arg(m_settings.foreignRestMs / 1000),
                    false);
                return TTake::Later;
            }
            if (after == TUse::Foreign) {
                // Its writer cannot be seen, however long the file rested: deleted, the file would
                // take what a collector that keeps it open writes next. It stays, and what is
                // added is taken at every scan.
                m_kept.insert(QFileInfo(claimedPath).absoluteFilePath());
                reportOnce(QStringLiteral("%1 gehört einem anderen Benutzer, dessen Programme nicht einzusehen "
                                          "sind: übernommen, bleibt aber liegen; was hinzukommt, wird übernommen. "
                                          "Entfernen, wenn sein Sammler sie nicht mehr schreibt.")
                               .arg(claimedPath));
                return TTake::Kept;
            }
            break;
        }
    }
    if (onLog)
        onLog(QStringLiteral("loesche File ..."));
    m_checked.remove(claimedPath);
    if (!QFile::remove(claimedPath)) {
        leave(claimedPath, QStringLiteral("kann nicht gelöscht werden"), true);
        return TTake::Failed;
    }
    return TTake::Done;
}

int TFileIntake::Scan()
{
    int lines = 0;
    m_left.clear();
    m_settling = false;
    m_kept.removeIf([](const QString &path) { return !QFileInfo::exists(path); });
    const QString claimDir = ClaimDir();

    // Claims a crash left behind come first: they are older than anything in the folder.
    QDir cd(claimDir);
    struct stat cst
    {
    };
    const bool claimDirThere
        = ::lstat(QFile::encodeName(claimDir).constData(), &cst) == 0 && (S_ISDIR(cst.st_mode) || S_ISLNK(cst.st_mode));
    // A link or a folder of another user in the claim folder's place is not looked into: its
    // files are not this importer's claims.
    if (const QString why = claimDirThere ? MakeOwnFolder(claimDir) : QString(); !why.isEmpty()) {
        leave(claimDir, QStringLiteral("Ordner wird nicht benutzt: %1").arg(why), true);
    } else if (claimDirThere) {
        const QFileInfoList left = cd.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &fi : left) {
            if (shouldStop && shouldStop())
                return lines;
            struct stat st
            {
            };
            if (::lstat(QFile::encodeName(fi.absoluteFilePath()).constData(), &st) != 0)
                continue;
            if (const QString notPlain = NotPlainFileReason(st.st_mode); !notPlain.isEmpty()) {
                leave(fi.absoluteFilePath(), QStringLiteral("nicht übernommen: %1").arg(notPlain), true);
                continue;
            }
            takeClaimed(fi.absoluteFilePath(), &lines);
        }
    }
    // Batches of a damaged commit entry that no claim left over shows were of files gone
    // already, or of no file at all.
    while (!m_journal.Orphans().isEmpty()) {
        if (shouldStop && shouldStop())
            return lines;
        if (!m_journal.DropOrphan(m_journal.Orphans().first().seq))
            break;
    }

    const QStringList names = MatchingFiles();
    const QDir importDir(m_settings.dir);
    bool announced = false;
    for (const QString &name : names) {
        if (shouldStop && shouldStop())
            break;
        const QString path = importDir.filePath(name);
        // Only a plain file with this one name is call data: a link or a second name could lead
        // to a file that only this user may read, and its lines would go to the logs.
        struct stat before
        {
        };
        if (::lstat(QFile::encodeName(path).constData(), &before) != 0)
            continue; // gone meanwhile
        if (const QString why = NotPlainFileReason(before.st_mode); !why.isEmpty()) {
            leave(path, QStringLiteral("nicht übernommen: %1").arg(why), true);
            continue;
        }
        if (before.st_nlink > 1) {
            leave(path, QStringLiteral("nicht übernommen: die Datei hat %1 Namen (harte Links)").arg(before.st_nlink),
                true);
            continue;
        }
        const TUse use = FileUse(path);
        if ((use == TUse::Unknown || use == TUse::Foreign) && !settled(path)) {
            m_settling = true;
            leave(path, QStringLiteral("wird noch geschrieben"), false);
            continue; // the next scan takes it
        }
        // A file still written to, or left alone only a moment ago, is claimed only between two
        // lines: a writer that keeps it open goes on writing into the claimed file, whose
        // complete lines are taken at once; one that reopens it by name for its next piece
        // would otherwise start a new file with the rest of a line.
        if ((use == TUse::InUse || !settled(path)) && !endsWithLineEnd(path)) {
            if (use != TUse::InUse)
                m_settling = true;
            leave(path,
                use == TUse::InUse ? QStringLiteral("wird noch von einem anderen Programm geschrieben")
                                   : QStringLiteral("letzte Zeile noch ohne Zeilenende"),
                false);
            continue;
        }
        if (!announced) {
            if (onLog)
                onLog(QStringLiteral("lese File ein..."));
            announced = true;
        }
        if (const QString why = MakeOwnFolder(claimDir); !why.isEmpty()) {
            // Every file is named with the folder and the reason; none is taken until it can be.
            leave(path, QStringLiteral("nicht übernommen: Ordner %1 kann nicht benutzt werden (%2)").arg(claimDir, why),
                true);
            continue;
        }
        // A unique claim name, so that a later file of the same name is never mistaken for it.
        const QString claimed = cd.filePath(
            QStringLiteral("%1.%2").arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")), name));
        if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(claimed).constData()) != 0) {
            const int err = errno;
            if (err == ENOENT && !QFileInfo::exists(path))
                continue; // another importer took it, or it vanished
            leave(path,
                QStringLiteral("nicht übernommen: kann nicht nach %1 verschoben werden (%2)")
                    .arg(claimDir, systemError(err)),
                true);
            continue;
        }
        struct stat after
        {
        };
        if (::lstat(QFile::encodeName(claimed).constData(), &after) == 0
            && (after.st_dev != before.st_dev || after.st_ino != before.st_ino || after.st_nlink > 1)) {
            // Something else was put in the file's place between the look and the claim: it goes
            // back where it was, unread.
            const bool back = ::renameat2(AT_FDCWD, QFile::encodeName(claimed).constData(), AT_FDCWD,
                                  QFile::encodeName(path).constData(), RENAME_NOREPLACE)
                == 0;
            const QString what = NotPlainFileReason(after.st_mode);
            leave(back ? path : claimed,
                QStringLiteral("nicht übernommen: während der Übernahme ausgetauscht%1")
                    .arg(what.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(what)),
                true);
            continue;
        }
        takeClaimed(claimed, &lines);
    }
    return lines;
}
