#include "MyIniFil.h"

#include "UCfg.h"

#include "UFileSave.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qsizetype kMaxValue = 65526; // the profile functions' 65,527-byte buffer less its terminator

// Name of a section line "[name]", or a null text for any other line.
QString sectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return QString();
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    const QString name = close < 0 ? t.mid(1) : t.mid(1, close - 1);
    return name.trimmed().isNull() ? QStringLiteral("") : name.trimmed();
}

bool isSection(const QString &line)
{
    return line.trimmed().startsWith(QLatin1Char('['));
}

// Key of a "key=value" line, or a null text when the line has no "=".
QString keyOf(const QString &line)
{
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0 || isSection(line))
        return QString();
    const QString k = line.left(eq).trimmed();
    return k.isNull() ? QStringLiteral("") : k;
}

QString valueOf(const QString &line)
{
    QString v = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v.left(kMaxValue);
}

// Names compare as the file holds them: trimmed, in any case.
bool same(const QString &a, const QString &b)
{
    return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

// [begin, end) line range of the body of each section named so, in file order.
struct Range
{
    qsizetype header, begin, end;
};
QList<Range> sectionsNamed(const QStringList &lines, const QString &section)
{
    QList<Range> out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isSection(lines.at(i)) || !same(sectionName(lines.at(i)), section))
            continue;
        qsizetype j = i + 1;
        while (j < lines.size() && !isSection(lines.at(j)))
            ++j;
        out.append({ i, i + 1, j });
    }
    return out;
}

bool hasLineBreak(const QString &s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

QString fold(const QString &name)
{
    return name.trimmed().toCaseFolded();
}

const QByteArray Utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
int g_lockWaitMs = 30000;

// The lines of a file split into its sections, with the lookups a change needs, so that a save
// of many keys costs one pass over the file and not one per key.
class Doc
{
public:
    explicit Doc(const QStringList &lines)
    {
        for (const QString &line : lines) {
            if (isSection(line))
                m_secs.append({ fold(sectionName(line)), { line }, {}, false });
            else if (m_secs.isEmpty())
                m_preamble.append(line);
            else
                m_secs.last().lines.append(line);
        }
        reindex();
    }

    QStringList Lines() const
    {
        QStringList out = m_preamble;
        for (const Sec &s : m_secs)
            out += s.lines;
        return out;
    }

    // The value of the key in the first section of the name, as the readers find it.
    QString Value(const QString &section, const QString &key, bool *found)
    {
        *found = false;
        Sec *s = firstNamed(fold(section));
        if (!s)
            return QString();
        const auto k = keys(*s).constFind(fold(key));
        if (k == keys(*s).cend())
            return QString();
        *found = true;
        return valueOf(s->lines.at(*k));
    }

    // In the first section of the name: the key's first line gets the value, keeping the key's
    // spelling; a new key goes after the last line that is not blank, a new section to the end.
    void Write(const QString &section, const QString &key, const QString &value)
    {
        const QString fs = fold(section);
        Sec *s = firstNamed(fs);
        if (!s) {
            m_secs.append({ fs, { QLatin1Char('[') + section + QLatin1Char(']'), key + QLatin1Char('=') + value }, {}, false });
            m_first.insert(fs, m_secs.size() - 1);
            return;
        }
        const QString fk = fold(key);
        auto &index = keys(*s);
        if (const auto k = index.constFind(fk); k != index.cend()) {
            s->lines[*k] = keyOf(s->lines.at(*k)) + QLatin1Char('=') + value;
            return;
        }
        qsizetype last = s->lines.size() - 1;
        while (last > 0 && s->lines.at(last).trimmed().isEmpty())
            --last;
        // Only blank lines follow, so no indexed line moves.
        s->lines.insert(last + 1, key + QLatin1Char('=') + value);
        index.insert(fk, last + 1);
    }

    // Every line of the key in every section of the name.
    bool Delete(const QString &section, const QString &key)
    {
        const QString fs = fold(section), fk = fold(key);
        bool changed = false;
        for (Sec &s : m_secs) {
            if (s.folded != fs)
                continue;
            for (qsizetype i = s.lines.size() - 1; i >= 1; --i) {
                const QString k = keyOf(s.lines.at(i));
                if (!k.isNull() && fold(k) == fk) {
                    s.lines.removeAt(i);
                    s.indexed = false;
                    changed = true;
                }
            }
        }
        return changed;
    }

    // Every section of the name.
    bool Erase(const QString &section)
    {
        const QString fs = fold(section);
        const qsizetype removed = m_secs.removeIf([&](const Sec &s) { return s.folded == fs; });
        if (removed > 0)
            reindex();
        return removed > 0;
    }

private:
    struct Sec
    {
        QString folded;
        QStringList lines; // the section line, then the body
        QHash<QString, qsizetype> keys; // folded key -> its first line
        bool indexed;
    };

    void reindex()
    {
        m_first.clear();
        for (qsizetype i = 0; i < m_secs.size(); ++i)
            if (!m_first.contains(m_secs.at(i).folded))
                m_first.insert(m_secs.at(i).folded, i);
    }
    Sec *firstNamed(const QString &folded)
    {
        const auto it = m_first.constFind(folded);
        return it == m_first.cend() ? nullptr : &m_secs[*it];
    }
    QHash<QString, qsizetype> &keys(Sec &s)
    {
        if (!s.indexed) {
            s.keys.clear();
            for (qsizetype i = 1; i < s.lines.size(); ++i) {
                const QString k = keyOf(s.lines.at(i));
                if (!k.isNull())
                    if (const QString fk = fold(k); !s.keys.contains(fk))
                        s.keys.insert(fk, i);
            }
            s.indexed = true;
        }
        return s.keys;
    }

    QStringList m_preamble;
    QList<Sec> m_secs;
    QHash<QString, qsizetype> m_first;
};

// An exclusive lock for one read-modify-write of a settings file: on the file itself, or on its
// folder while the file does not exist. A save replaces the file by a new one, so a lock won on a
// file that is no longer the one under the name is given up and taken anew.
class SaveLock
{
public:
    SaveLock() = default;
    SaveLock(const SaveLock &) = delete;
    SaveLock &operator=(const SaveLock &) = delete;
    ~SaveLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }

    bool Acquire(const QString &path, QString *why)
    {
        const QByteArray file = QFile::encodeName(path);
        const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
        const QDeadlineTimer deadline(g_lockWaitMs);
        for (;;) {
            bool onFolder = false;
            int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                onFolder = true;
                fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                if (fd < 0 && errno == ENOENT)
                    return true; // no folder: the save fails by itself, nothing to guard
            }
            if (fd < 0)
                return fail(why, QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2").arg(path, cause(errno)));
            int waited = 0;
            while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                if (errno != EWOULDBLOCK && errno != EINTR) {
                    const int e = errno;
                    ::close(fd);
                    return fail(why, QStringLiteral("Die Datei \"%1\" kann nicht gesperrt werden: %2").arg(path, cause(e)));
                }
                if (deadline.hasExpired()) {
                    ::close(fd);
                    return fail(why, QStringLiteral("Die Datei \"%1\" wird von einem anderen Programm geschrieben.").arg(path));
                }
                // Short waits first: another program's save takes a few milliseconds.
                QThread::usleep(waited < 20 ? 200 : 2000);
                ++waited;
            }
            struct stat held, now;
            const bool found = ::stat(file.constData(), &now) == 0;
            if (::fstat(fd, &held) == 0
                && (onFolder ? !found : found && now.st_ino == held.st_ino && now.st_dev == held.st_dev)) {
                m_fd = fd;
                return true;
            }
            ::close(fd);
        }
    }

private:
    static QString cause(int error) { return QString::fromLocal8Bit(std::strerror(error)); }
    static bool fail(QString *why, const QString &text)
    {
        *why = text;
        return false;
    }
    int m_fd = -1;
};
} // namespace

struct TMyIniFile::Batch
{
    Doc doc;
    bool changed = false;
};

TMyIniFile::TMyIniFile(const QString &fileName)
    : m_fileName(QDir::current().absoluteFilePath(fileName))
{
    m_fileName = QDir::cleanPath(m_fileName);
}

TMyIniFile::~TMyIniFile() = default;

void TMyIniFile::SetLockWaitMs(int ms)
{
    g_lockWaitMs = ms;
}

bool TFileStamp::Of(const QString &path, TFileStamp &s)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    s = { qint64(st.st_ino), qint64(st.st_size), qint64(st.st_mtim.tv_sec), qint64(st.st_mtim.tv_nsec) };
    return true;
}

bool TMyIniFile::load(QStringList &lines) const
{
    if (m_batch) {
        lines = m_batch->doc.Lines();
        return true;
    }
    Stamp before;
    if (!stamp(before)) {
        m_cacheValid = false;
        m_index.reset();
        lines.clear();
        m_utf8 = false;
        return !QFileInfo::exists(m_fileName);
    }
    if (m_cacheValid && before == m_cacheStamp) {
        lines = m_cache;
        return true;
    }
    m_index.reset();
    QFile f(m_fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // cp1252 as our files are written; a file an editor saved as UTF-8 with a byte-order mark is
    // read as UTF-8, so that its first line stays a section line, and written back so.
    const QByteArray bytes = f.readAll();
    m_utf8 = bytes.startsWith(Utf8Mark);
    lines = SplitTextLines(FromCp1252OrMarkedUtf8(bytes));
    Stamp after;
    // Only a file that did not change while it was read may serve later reads.
    m_cacheValid = stamp(after) && after == before;
    m_cache = lines;
    m_cacheStamp = after;
    return true;
}

bool TMyIniFile::save(const QStringList &lines)
{
    m_cacheValid = false;
    m_lastError.clear();
    QByteArray bytes;
    if (m_utf8)
        bytes = Utf8Mark;
    // One text, encoded at once: a file of many keys is written at every save.
    if (!lines.isEmpty()) {
        const QString text = lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
        bytes += m_utf8 ? text.toUtf8() : ToCp1252(text);
    }
    if (!SaveBytesToFile(m_fileName, bytes, &m_lastError))
        return false;
    // The next read reads the file: once it is renamed into place another program may replace
    // it at once, so a stamp taken now could be of that program's file.
    m_index.reset();
    return true;
}

bool TMyIniFile::SaveAll(const std::function<bool()> &writes)
{
    if (m_batch)
        return writes();
    m_lastError.clear();
    SaveLock lock;
    if (!lock.Acquire(m_fileName, &m_lastError))
        return false;
    // Read under the lock: what another program saved before it is kept.
    QStringList lines;
    if (!load(lines)) {
        m_lastError = QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(m_fileName);
        return false;
    }
    m_batch = std::make_unique<Batch>(Batch { Doc(lines) });
    struct Done
    {
        std::unique_ptr<Batch> &batch;
        ~Done() { batch.reset(); }
    } done { m_batch };
    if (!writes())
        return false;
    if (!m_batch->changed)
        return true;
    const QStringList out = m_batch->doc.Lines();
    m_batch.reset();
    return save(out);
}

const TMyIniFile::Index &TMyIniFile::index(const QStringList &lines) const
{
    if (m_index)
        return *m_index;
    // One pass over the file: only the first section of a name counts, and in it the first
    // line of a key, as a scan from the top would find them.
    auto idx = std::make_shared<Index>();
    QHash<QString, QString> *current = nullptr;
    for (const QString &line : lines) {
        if (isSection(line)) {
            const QString name = sectionName(line).toCaseFolded();
            current = idx->contains(name) ? nullptr : &(*idx)[name];
            continue;
        }
        if (!current)
            continue;
        const QString k = keyOf(line);
        if (!k.isNull())
            if (const QString folded = k.toCaseFolded(); !current->contains(folded))
                current->insert(folded, valueOf(line));
    }
    m_index = idx;
    return *m_index;
}

QString TMyIniFile::ReadString(const QString &section, const QString &key, const QString &def) const
{
    if (m_batch) {
        bool found = false;
        const QString v = m_batch->doc.Value(section, key, &found);
        return found ? v : def;
    }
    QStringList lines;
    if (!load(lines))
        return def;
    const Index &idx = index(lines);
    const auto sec = idx.constFind(section.trimmed().toCaseFolded());
    if (sec == idx.cend())
        return def;
    const auto value = sec->constFind(key.trimmed().toCaseFolded());
    return value == sec->cend() ? def : *value;
}

bool TMyIniFile::WriteString(const QString &section, const QString &key, const QString &value)
{
    // A line break or bracket would let a value or name write lines of its own.
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) || section.contains(QLatin1Char(']'))
        || key.contains(QLatin1Char('=')) || key.trimmed().startsWith(QLatin1Char('[')))
        return false;
    return SaveAll([&] {
        m_batch->doc.Write(section, key, value);
        m_batch->changed = true;
        return true;
    });
}

bool TMyIniFile::DeleteKey(const QString &section, const QString &key)
{
    return SaveAll([&] {
        if (m_batch->doc.Delete(section, key))
            m_batch->changed = true;
        return true;
    });
}

bool TMyIniFile::EraseSection(const QString &section)
{
    return SaveAll([&] {
        if (m_batch->doc.Erase(section))
            m_batch->changed = true;
        return true;
    });
}

void TMyIniFile::ReadSections(QStringList &list) const
{
    QStringList lines;
    if (!load(lines))
        return;
    QStringList out;
    for (const QString &line : std::as_const(lines)) {
        if (!isSection(line))
            continue;
        const QString name = sectionName(line);
        if (!out.contains(name, Qt::CaseInsensitive))
            out.append(name);
    }
    list = out;
}

void TMyIniFile::ReadSection(const QString &section, QStringList &list) const
{
    QStringList lines;
    if (!load(lines))
        return;
    QStringList out;
    const QList<Range> secs = sectionsNamed(lines, section);
    if (!secs.isEmpty())
        for (qsizetype i = secs.first().begin; i < secs.first().end; ++i) {
            const QString k = keyOf(lines.at(i));
            if (!k.isNull() && !out.contains(k, Qt::CaseInsensitive))
                out.append(k);
        }
    list = out;
}
