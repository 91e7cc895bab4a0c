#include "MyIniFil.h"

#include "UCfg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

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
} // namespace

TMyIniFile::TMyIniFile(const QString &fileName)
    : m_fileName(QDir::current().absoluteFilePath(fileName))
{
    m_fileName = QDir::cleanPath(m_fileName);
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
    Stamp before;
    if (!stamp(before)) {
        m_cacheValid = false;
        m_index.reset();
        lines.clear();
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
    // read as UTF-8, so that its first line stays a section line.
    lines = SplitTextLines(FromCp1252OrMarkedUtf8(f.readAll()));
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
    if (!SaveStringsToFile(m_fileName, lines, &m_lastError))
        return false;
    m_cacheValid = stamp(m_cacheStamp);
    m_index.reset();
    // The text as the file gives it back: a character cp1252 lacks is stored as "?".
    m_cache.clear();
    m_cache.reserve(lines.size());
    for (const QString &line : lines)
        m_cache.append(FromCp1252(ToCp1252(line)));
    return true;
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
    QStringList lines;
    if (!load(lines))
        return false;
    const QString newLine = key + QLatin1Char('=') + value;
    const QList<Range> secs = sectionsNamed(lines, section);
    if (secs.isEmpty()) {
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(newLine);
        return save(lines);
    }
    const Range &r = secs.first();
    qsizetype lastFilled = r.header;
    for (qsizetype i = r.begin; i < r.end; ++i) {
        const QString k = keyOf(lines.at(i));
        if (!k.isNull() && same(k, key)) {
            // The key keeps the spelling it has in the file.
            lines[i] = k + QLatin1Char('=') + value;
            return save(lines);
        }
        if (!lines.at(i).trimmed().isEmpty())
            lastFilled = i;
    }
    lines.insert(lastFilled + 1, newLine);
    return save(lines);
}

bool TMyIniFile::DeleteKey(const QString &section, const QString &key)
{
    QStringList lines;
    if (!load(lines))
        return false;
    const QList<Range> secs = sectionsNamed(lines, section);
    bool changed = false;
    // Back to front, so that the ranges stay valid while lines go.
    for (auto r = secs.crbegin(); r != secs.crend(); ++r)
        for (qsizetype i = r->end - 1; i >= r->begin; --i) {
            const QString k = keyOf(lines.at(i));
            if (!k.isNull() && same(k, key)) {
                lines.removeAt(i);
                changed = true;
            }
        }
    return changed ? save(lines) : true;
}

bool TMyIniFile::EraseSection(const QString &section)
{
    QStringList lines;
    if (!load(lines))
        return false;
    const QList<Range> secs = sectionsNamed(lines, section);
    if (secs.isEmpty())
        return true;
    for (auto r = secs.crbegin(); r != secs.crend(); ++r)
        lines.remove(r->header, r->end - r->header);
    return save(lines);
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
