#include "UFileIntake.h"

#include "UCfg.h"
#include "UJournal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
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
    const QFileInfoList infos = dir.entryInfoList({mask}, QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
    QStringList names;
    for (const QFileInfo &fi : infos)
        names.append(fi.fileName());
    return names;
}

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
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return TUse::Unknown;
    TUse use = TUse::Unknown;
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        use = TUse::Free;
    } else if (errno == EAGAIN || errno == EBUSY) {
        use = TUse::InUse;
    }
    ::close(fd);
    return use;
}

namespace {
// Whether the file is empty or its last byte ends a line.
bool endsWithLineEnd(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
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

// Makes the claim folder in the import folder; why it cannot be had, or the empty text.
QString makeClaimDir(const QString &path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST)
        return systemError(errno);
    return QFileInfo(path).isDir() ? QString() : QStringLiteral("eine Datei dieses Namens ist im Weg");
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
    const QString line = QStringLiteral("%1 %2").arg(path, why);
    if (report && !m_reported.contains(line)) {
        m_reported.insert(line);
        if (onError)
            onError(line);
    }
}

TFileIntake::TTake TFileIntake::takeClaimed(const QString &claimedPath, int *lines)
{
    const QByteArray name = QFileInfo(claimedPath).fileName().toUtf8();
    qint64 offset = m_journal.SourceTaken(name);
    if (offset != std::numeric_limits<qint64>::max()) {
        offset = qMax<qint64>(0, offset);
        for (int round = 0;; ++round) {
            // A writer that keeps the file open (across the rename too): its complete lines are
            // taken now, its unfinished last line later. A last line without its line end is
            // whole only once nobody writes the file and it has rested: a collector that writes
            // in pieces and closes between them has not finished it before.
            const TUse use = FileUse(claimedPath);
            const bool whole = use != TUse::InUse && settled(claimedPath);
            QFile f(claimedPath);
            if (!f.open(QIODevice::ReadOnly) || !f.seek(offset)) {
                leave(claimedPath, QStringLiteral("kann nicht gelesen werden: %1").arg(f.errorString()), true);
                return TTake::Failed;
            }
            QList<QByteArray> records;
            QByteArray cur;
            qint64 curLen = 0;
            qint64 pos = offset;
            qint64 taken = offset; // after the last line end
            bool afterCr = false;
            bool failed = false;
            auto flush = [&]() {
                if (records.isEmpty() && taken == offset)
                    return true;
                QString why;
                if (!m_journal.Append(records, TRecordJournal::SourceName(name, taken), &why)) {
                    leave(claimedPath, QStringLiteral("nicht ins Journal geschrieben: %1").arg(why), true);
                    return false; // the claim stays and is taken at the next scan
                }
                if (lines)
                    *lines += records.size();
                records.clear();
                offset = taken;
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
                    records.append(cur);
                }
                cur.clear();
                curLen = 0;
            };
            qint64 lineStart = offset;
            QByteArray chunk;
            while (!failed && !(chunk = f.read(256 * 1024)).isEmpty()) {
                for (const char c : std::as_const(chunk)) {
                    ++pos;
                    if (afterCr) {
                        afterCr = false;
                        if (c == '\n') {
                            taken = lineStart = pos;
                            continue;
                        }
                    }
                    if (c == '\r' || c == '\n') {
                        endLine(lineStart);
                        afterCr = c == '\r';
                        taken = lineStart = pos;
                        continue;
                    }
                    // An over-long line keeps only what its log line quotes.
                    if (++curLen <= TRecordJournal::MaxRecordBytes)
                        cur.append(c);
                }
                if (records.size() >= 1000 && !flush())
                    failed = true;
            }
            if (failed)
                return TTake::Failed;
            if (curLen > 0 && whole) {
                endLine(lineStart);
                taken = pos;
            }
            if (!flush())
                return TTake::Failed;
            f.close();
            const qint64 size = QFileInfo(claimedPath).size();
            if (size > pos && round < 100)
                continue; // it grew while it was read: take the rest
            if (offset < size) {
                leave(claimedPath,
                    use == TUse::InUse ? QStringLiteral("wird noch geschrieben")
                                       : QStringLiteral("letzte Zeile noch ohne Zeilenende"),
                    false);
                return TTake::Later;
            }
            if (FileUse(claimedPath) == TUse::InUse) {
                leave(claimedPath, QStringLiteral("wird noch geschrieben"), false);
                return TTake::Later;
            }
            break;
        }
    }
    if (onLog)
        onLog(QStringLiteral("loesche File ..."));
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
    const QString claimDir = ClaimDir();

    // Claims a crash left behind come first: they are older than anything in the folder.
    QDir cd(claimDir);
    if (cd.exists()) {
        const QFileInfoList left = cd.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo &fi : left) {
            if (shouldStop && shouldStop())
                return lines;
            takeClaimed(fi.absoluteFilePath(), &lines);
        }
    }

    const QStringList names = MatchingFiles();
    const QDir importDir(m_settings.dir);
    bool announced = false;
    for (const QString &name : names) {
        if (shouldStop && shouldStop())
            break;
        const QString path = importDir.filePath(name);
        const TUse use = FileUse(path);
        if (use == TUse::Unknown && !settled(path)) {
            leave(path, QStringLiteral("wird noch geschrieben"), false);
            continue; // the next scan takes it
        }
        // A file still written to, or left alone only a moment ago, is claimed only between two
        // lines: a writer that keeps it open goes on writing into the claimed file, whose
        // complete lines are taken at once; one that reopens it by name for its next piece
        // would otherwise start a new file with the rest of a line.
        if ((use == TUse::InUse || !settled(path)) && !endsWithLineEnd(path)) {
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
        if (const QString why = makeClaimDir(claimDir); !why.isEmpty()) {
            // Every file is named with the folder and the reason; none is taken until it can be.
            leave(path, QStringLiteral("nicht übernommen: Ordner %1 kann nicht angelegt werden (%2)").arg(claimDir, why),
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
        takeClaimed(claimed, &lines);
    }
    return lines;
}
