#include "UCfg.h"

#include "UFileSave.h"
#include "USafePath.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

QString InvoiceSubdir = QStringLiteral("Rechnung/");

// ---------------------------------------------------------------------------------------
// cp1252

namespace {
// Unicode of the bytes 0x80..0x9F; the rest of cp1252 equals Latin-1.
const char16_t kCp1252High[32] = {
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x0160,
    0x2039,
    0x0152,
    0x008D,
    0x017D,
    0x008F,
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x0161,
    0x203A,
    0x0153,
    0x009D,
    0x017E,
    0x0178,
};

char encodeCp1252(char16_t u)
{
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return char(u);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == u)
            return char(0x80 + i);
    return '?';
}
} // namespace

QByteArray ToCp1252(const QString &text)
{
    // Written in place: settings files of many keys are encoded whole at every save.
    QByteArray out(text.size(), Qt::Uninitialized);
    char *d = out.data();
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            d[n++] = '?'; // one character outside the BMP, one replacement
            ++i;
            continue;
        }
        d[n++] = encodeCp1252(c.unicode());
    }
    out.truncate(n);
    return out;
}

QString FromCp1252(const QByteArray &bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *d = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        d[i] = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252High[b - 0x80]) : QChar(b);
    }
    return out;
}

namespace {
const QByteArray Utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
} // namespace

QString FromCp1252OrMarkedUtf8(const QByteArray &bytes)
{
    if (bytes.startsWith(Utf8Mark))
        return QString::fromUtf8(bytes.constData() + Utf8Mark.size(), bytes.size() - Utf8Mark.size());
    return FromCp1252(bytes);
}

QStringList SplitTextLines(const QString &text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

bool LoadStringsFromFile(const QString &path, QStringList &list)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    list = SplitTextLines(FromCp1252(f.readAll()));
    return true;
}

bool SaveStringsToFile(const QString &path, const QStringList &list, QString *reason)
{
    QByteArray bytes;
    for (const QString &line : list)
        bytes += ToCp1252(line) + "\r\n";
    return SaveBytesToFile(path, bytes, reason);
}

// ---------------------------------------------------------------------------------------
// Program folder and command line

QString ProgramDir()
{
    QString dir = qEnvironmentVariable("QUORPBX_HOME");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

bool GetParamValue(
    const QStringList &args, const QString &name, QString *value, const QString &switchChars, bool ignoreCase)
{
    const Qt::CaseSensitivity cs = ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if (a.isEmpty() || !switchChars.contains(a.at(0)))
            continue;
        if (a.mid(1, name.size()).compare(name, cs) != 0)
            continue;
        if (value)
            *value = a.mid(1 + name.size() + 1);
        return true;
    }
    if (value)
        value->clear();
    return false;
}

namespace {
// Arguments whose value HideParamValue blanked, by their index in argv, as they were given.
QHash<int, QString> g_hiddenArguments;
} // namespace

bool GetParamValue(const QString &name, QString *value, const QString &switchChars, bool ignoreCase)
{
    QStringList args = QCoreApplication::arguments();
    for (auto it = g_hiddenArguments.cbegin(); it != g_hiddenArguments.cend(); ++it)
        if (it.key() < args.size())
            args[it.key()] = it.value();
    return GetParamValue(args, name, value, switchChars, ignoreCase);
}

void HideParamValue(int argc, char **argv, const QString &name, const QString &switchChars)
{
    for (int i = 1; i < argc; ++i) {
        char *arg = argv[i];
        const QString text = QString::fromLocal8Bit(arg);
        if (text.isEmpty() || !switchChars.contains(text.at(0))
            || text.mid(1, name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // The switch character, the name and the separator stay; the bytes of the value go.
        const size_t keep = size_t(QStringView(text).left(1 + name.size() + 1).toLocal8Bit().size());
        const size_t length = std::strlen(arg);
        if (length <= keep)
            continue;
        if (!g_hiddenArguments.contains(i))
            g_hiddenArguments.insert(i, text);
        std::memset(arg + keep, 0, length - keep);
    }
}

// ---------------------------------------------------------------------------------------
// Logs

namespace {
struct LogBuffers
{
    QByteArray daily;
    QByteArray fail;
    qsizetype limit = 4 * 1024 * 1024;

    // Text that never found its file is not lost when the program ends.
    ~LogBuffers()
    {
        if (!daily.isEmpty() || !fail.isEmpty())
            FlushFailLog();
    }
};
LogBuffers g_log;

// Keeps the newest text: drops whole lines from the front and says so in a marker line.
void appendCapped(QByteArray &buf, const QByteArray &bytes)
{
    buf += bytes;
    if (buf.size() <= g_log.limit)
        return;
    const QByteArray marker
        = ToCp1252(NowText() + QStringLiteral(" *** Log-Puffer voll, ältere Zeilen verworfen ***\r\n"));
    qsizetype cut = buf.size() - g_log.limit + marker.size();
    const qsizetype nl = buf.indexOf('\n', cut > 0 ? cut - 1 : 0);
    cut = nl < 0 ? buf.size() : nl + 1;
    buf = marker + buf.mid(cut);
    if (buf.size() > g_log.limit) // one line longer than the whole bound: keep its end
        buf = marker + buf.right(qMax<qsizetype>(0, g_log.limit - marker.size()));
}

// A log file that is refused (a link, not a plain file) says so once per run on stderr; its
// text waits in memory as for a file that does not open.
void warnRefusedLog(const QString &path, const QString &why)
{
    // Never freed: the buffers are flushed once more while the program's statics go.
    static auto *warned = new QSet<QString>;
    const QString key = QFileInfo(path).absoluteFilePath();
    if (warned->contains(key))
        return;
    warned->insert(key);
    qWarning("%s", qUtf8Printable(why));
}

// Appends bytes whole to the file at path, opened for appending (created when missing), or not at
// all. Several programs append to one log: the write happens under an exclusive lock on the file,
// so that a write the disk could take only in part is cut back to where it began instead of
// leaving half a line for the next one to be glued to. opened tells a file that did not open
// from a write that failed.
bool appendWhole(const QString &path, const QByteArray &bytes, bool *opened)
{
    // Every program of a site appends to the logs, so in a group's site folder they are the
    // group's; a link that another user put at a log's name is not written through.
    QString why;
    const int fd = OpenForAppend(path, TFileShare::GroupWrite, &why);
    *opened = fd >= 0;
    if (fd < 0) {
        if (errno == ELOOP || errno == EINVAL)
            warnRefusedLog(path, why);
        return false;
    }
    const bool locked = ::flock(fd, LOCK_EX) == 0;
    const off_t start = ::lseek(fd, 0, SEEK_END);
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= n;
    }
    if (!ok && locked && start >= 0)
        (void)::ftruncate(fd, start);
    ok = ::close(fd) == 0 && ok;
    return ok;
}
} // namespace

QString NowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString DailyLogFile()
{
    return QStringLiteral("Log/quorPBX%1.log").arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

QByteArray PendingDailyLog()
{
    return g_log.daily;
}

QByteArray PendingFailLog()
{
    return g_log.fail;
}

void DiscardLogBuffers()
{
    g_log.daily.clear();
    g_log.fail.clear();
}

void SetLogBufferLimit(qsizetype bytes)
{
    g_log.limit = qMax<qsizetype>(256, bytes);
}

void AppendDailyLog(const QByteArray &bytes)
{
    appendCapped(g_log.daily, bytes);
    bool opened = false;
    const QString file = DailyLogFile();
    if (appendWhole(file, g_log.daily, &opened)) {
        g_log.daily.clear();
        return;
    }
    // A file that did not open keeps the text waiting; a failed write inside "Log/" goes to the
    // working directory, and when that fails too it waits all the same, whole.
    if (opened && appendWhole(QFileInfo(file).fileName(), g_log.daily, &opened))
        g_log.daily.clear();
}

void WriteLogLineFromThread(const QString &path, const QString &text)
{
    const QByteArray bytes = ToCp1252(NowText() + QLatin1Char(' ') + text) + "\r\n";
    // As every log of the site: never through a link, the user's or the group's whatever the umask.
    const int fd = MakePrivateFolder(QFileInfo(path).path()) ? OpenForAppend(path, TFileShare::GroupWrite) : -1;
    if (fd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(fd, bytes.constData(), size_t(bytes.size()));
        ::fsync(fd);
        ::close(fd);
    }
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, text.toLocal8Bit().constData());
}

void WriteLog(const QString &text)
{
    AppendDailyLog(ToCp1252(text) + "\r\n");
}

void FlushFailLog()
{
    // Both buffers or neither: what the file could not take keeps waiting.
    bool opened = false;
    if (!appendWhole(QStringLiteral("./faillog.log"), g_log.daily + g_log.fail, &opened))
        return;
    g_log.daily.clear();
    g_log.fail.clear();
}

namespace {
void bufferFailed(const QString &path, const QByteArray &bytes)
{
    appendCapped(g_log.fail, "[" + ToCp1252(NowText()) + "] <File: " + ToCp1252(path) + "> " + bytes);
}
} // namespace

bool AppendToFile(const QString &path, const QByteArray &bytes)
{
    if (!g_log.fail.isEmpty())
        FlushFailLog();
    bool opened = false;
    if (appendWhole(path, bytes, &opened))
        return true;
    if (!opened)
        bufferFailed(path, bytes);
    return !opened;
}

void WriteLogFile(const QString &name, const QString &text)
{
    const QByteArray bytes = ToCp1252(text) + "\r\n";
    // A failed write inside "Log/" goes to the working directory; when that fails as well, the
    // text waits for "faillog.log" rather than being lost.
    if (!AppendToFile(QStringLiteral("Log/") + name, bytes) && !AppendToFile(name, bytes))
        bufferFailed(name, bytes);
}

// ---------------------------------------------------------------------------------------
// Text and number helpers

QString GetToken(const QString &text, int n, const QString &sep)
{
    if (n < 0)
        return QString();
    if (sep.isEmpty())
        return n == 0 ? text : QString();
    qsizetype start = 0;
    for (int field = 0;; ++field) {
        const qsizetype p = text.indexOf(sep, start);
        if (field == n)
            return p < 0 ? text.mid(start) : text.mid(start, p - start);
        if (p < 0)
            return QString();
        start = p + sep.size();
    }
}

QString ReplaceAll(const QString &text, const QString &search, const QString &replacement)
{
    if (search.isEmpty())
        return text;
    QString s = text;
    return s.replace(search, replacement);
}

QString ReplaceMulti(const QString &text, const QStringList &searches, const QStringList &replacements)
{
    QString s = text;
    for (qsizetype i = 0; i < searches.size(); ++i) {
        const QString &search = searches.at(i);
        if (search.isEmpty())
            continue;
        const QString repl = i < replacements.size() ? replacements.at(i) : QString();
        if (repl.contains(search)) {
            s.replace(search, repl);
            continue;
        }
        // A replacement may form a new occurrence with its neighbours, hence the rescan; the
        // bound stops rules that would rewrite forever.
        for (int guard = 0; guard < 1000000; ++guard) {
            const qsizetype p = s.indexOf(search);
            if (p < 0)
                break;
            s.replace(p, search.size(), repl);
        }
    }
    return s;
}

QString TrimCharLeft(const QString &text, QChar c)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == c)
        ++i;
    return text.mid(i);
}

QString TrimCharRight(const QString &text, QChar c)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1) == c)
        --n;
    return text.left(n);
}

QString TrimChar(const QString &text, QChar c)
{
    return TrimCharLeft(TrimCharRight(text, c), c);
}

QString PadLeft(const QString &text, QChar c, int length)
{
    return text.size() >= length ? text : QString(length - text.size(), c) + text;
}

QString PadRight(const QString &text, QChar c, int length)
{
    return text.size() >= length ? text : text + QString(length - text.size(), c);
}

QString CentsToStr(const QString &cents)
{
    QString s = cents;
    if (s.startsWith(QLatin1Char('-')) && s.size() < 4)
        s = QLatin1Char('-') + PadLeft(s.mid(1), QLatin1Char('0'), 3);
    s = PadLeft(s, QLatin1Char('0'), 3);
    s.insert(s.size() - 2, QLatin1Char(','));
    return s;
}

QString IncDigitString(const QString &digits)
{
    QString s = digits;
    qsizetype i = s.size() - 1;
    for (; i >= 0; --i) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('9')) {
            s[i] = QLatin1Char('0');
            continue;
        }
        if (c >= QLatin1Char('0') && c < QLatin1Char('9')) {
            s[i] = QChar(c.unicode() + 1);
            return s;
        }
        break;
    }
    // The carry stops at the first character that is no digit: a prefix such as "RE-" or a
    // year "2026-" stays, and the running number grows by a digit instead.
    return s.insert(i + 1, QLatin1Char('1'));
}

std::optional<int> TryRoundToInt(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    double r = std::floor(value);
    const double diff = value - r;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0))
        r += 1.0;
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(r);
}

int RoundToInt(double value)
{
    const std::optional<int> r = TryRoundToInt(value);
    if (!r)
        throw std::range_error("RoundToInt: value outside the 32-bit range");
    return *r;
}

std::optional<int> ParseInt(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    bool neg = false;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        neg = text.at(i) == QLatin1Char('-');
        ++i;
    }
    if (i == n)
        return std::nullopt;
    qint64 v = 0;
    for (; i < n; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        v = v * 10 + (c.unicode() - '0');
        if (v > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (neg)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

int StrToIntDef(const QString &text, int def)
{
    return ParseInt(text).value_or(def);
}

bool IsInteger(const QString &text)
{
    return ParseInt(text).has_value();
}

QString ModuleNumberOf(const QString &switchText, QString *error)
{
    const std::optional<int> n = ParseInt(switchText.trimmed());
    if (n && *n >= 1 && *n <= MaxModuleNumber)
        return QString::number(*n);
    if (error)
        *error = switchText.trimmed().isEmpty()
            ? QStringLiteral("Keine gültige Importernummer angegeben (/I=<Nummer>).")
            : QStringLiteral(
                "Keine gültige Importernummer angegeben (/I=<Nummer>): \"%1\" ist keine Zahl von 1 bis %2.")
                  .arg(switchText, QString::number(MaxModuleNumber));
    return QString();
}

QString CommaToPoint(const QString &text)
{
    QString s = text;
    const qsizetype p = s.indexOf(QLatin1Char(','));
    if (p >= 0)
        s[p] = QLatin1Char('.');
    return s;
}

QString DeleteCharAt(const QString &text, int position)
{
    if (position < 1 || position > text.size())
        return text;
    QString s = text;
    return s.remove(position - 1, 1);
}

QString RandomCode(int n)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString out;
    out.reserve(qMax(0, n));
    QRandomGenerator *rng = QRandomGenerator::system();
    while (out.size() < n) {
        // 248 = 4 * 62: rejecting the rest keeps every character equally likely.
        const quint32 b = rng->generate() & 0xFF;
        if (b < 248)
            out += QLatin1Char(kChars[b % 62]);
    }
    return out;
}

QString FileVersionText(const QString &file)
{
    const QFileInfo fi(file);
    if (!fi.exists())
        return QStringLiteral("-1");
    if (QCoreApplication::instance()
        && fi.canonicalFilePath() == QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()) {
        QStringList parts = QCoreApplication::applicationVersion().split(QLatin1Char('.'), Qt::SkipEmptyParts);
        if (parts.isEmpty())
            return QString();
        while (parts.size() < 4)
            parts.append(QStringLiteral("0"));
        return parts.mid(0, 4).join(QLatin1Char('.'));
    }
    return QString();
}

void WaitMs(int ms)
{
    QDeadlineTimer deadline(qMax(0, ms) + 1); // "more than ms"
    const bool canProcess
        = QCoreApplication::instance() && QAbstractEventDispatcher::instance(QThread::currentThread());
    const QEventLoop::ProcessEventsFlags flags
        = QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers;
    while (!deadline.hasExpired()) {
        if (canProcess)
            QCoreApplication::processEvents(flags);
        QThread::msleep(quint32(qMin<qint64>(2, qMax<qint64>(1, deadline.remainingTime()))));
    }
}

// ---------------------------------------------------------------------------------------
// Date edit

namespace {
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
} // namespace

DateEditStep FormatDateEditText(const QString &text, int caret, int currentYear)
{
    DateEditStep r;
    r.text = text;
    r.caret = caret;
    const int len = int(text.size());
    if (len == 0 || caret == 0 || caret == 3 || caret == 6 || caret < 0 || caret > len || !isDigit(text.at(caret - 1)))
        return r;
    auto removeLeft = [&] {
        r.changed = true;
        r.text.remove(caret - 1, 1);
        r.caret = caret - 1;
    };
    if (len == 2) {
        if (isDigit(text.at(0)) && isDigit(text.at(1))) {
            r.changed = true;
            r.text += QLatin1Char('.');
            r.caret = int(r.text.size());
        } else {
            removeLeft();
        }
    } else if (len == 5) {
        const bool shape = isDigit(text.at(0)) && isDigit(text.at(1)) && text.at(2) == QLatin1Char('.')
            && isDigit(text.at(3)) && isDigit(text.at(4));
        const int day = text.left(2).toInt();
        const int month = text.mid(3, 2).toInt();
        if (shape && day >= 1 && day <= 31 && month >= 1 && month <= 12) {
            r.changed = true;
            r.text += QLatin1Char('.') + QString::number(currentYear);
            r.caret = 6;
            r.selStart = 6;
            r.selLength = 4;
        } else {
            removeLeft();
        }
    } else if ((len == 1 || len == 4 || (len >= 7 && len <= 10)) && !isDigit(text.at(len - 1))) {
        removeLeft();
    }
    return r;
}

// ---------------------------------------------------------------------------------------
// Invoice archive

QString InvoiceArchiveFolder(const QString &name)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    const qsizetype us = name.indexOf(QLatin1Char('_'));
    if (us < 0 || dot < 0 || us > dot)
        return QStringLiteral("./");
    QString folder = name.mid(us + 1, dot - us - 1);
    folder.chop(3);
    if (folder.isEmpty())
        return QStringLiteral("./");
    // The folder comes from a file name; nothing but letters and digits may leave the archive.
    for (const QChar c : folder)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return QStringLiteral("./");
    return folder + QLatin1Char('/');
}

QString InvoiceArchivePath(const QString &name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    return ProgramDir() + InvoiceSubdir + InvoiceArchiveFolder(name) + name;
}

QString InvoiceNumberFault(const QString &number)
{
    if (number.isEmpty())
        return QStringLiteral("Die Rechnungsnummer ist leer.");
    if (number.size() > 32)
        return QStringLiteral("Die Rechnungsnummer ist länger als 32 Zeichen.");
    // The number stands between "_" and ".BRE": the archive reads it up to the first "." and
    // lists its files by their first word, and no file name holds the others anywhere.
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|.");
    for (const QChar c : number) {
        if (c.isSpace() || c.unicode() < 0x20)
            return QStringLiteral("Die Rechnungsnummer enthält ein Leerzeichen oder Steuerzeichen; sie ist Teil des "
                                  "Dateinamens der archivierten Rechnung.");
        if (forbidden.contains(c))
            return QStringLiteral("Die Rechnungsnummer enthält das Zeichen \"%1\", das im Dateinamen der "
                                  "archivierten Rechnung nicht stehen kann.")
                .arg(c);
    }
    return QString();
}

namespace {
// A line of an archived document holding a line break (a town typed over two lines) is kept as
// one line: a backslash in front, then the line with each backslash doubled and the breaks as
// backslash-r and backslash-n. Every other line is written as it stands; no line of a document
// starts with a backslash, so archives written before read as they always did.
QString archiveLine(const QString &line)
{
    if (!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')) && !line.startsWith(QLatin1Char('\\')))
        return line;
    QString out = QStringLiteral("\\");
    out.reserve(line.size() + 8);
    for (const QChar c : line) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString lineOfArchive(const QString &stored)
{
    if (!stored.startsWith(QLatin1Char('\\')))
        return stored;
    QString line;
    line.reserve(stored.size());
    for (qsizetype i = 1; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        if (c != QLatin1Char('\\') || i + 1 >= stored.size()) {
            line += c;
            continue;
        }
        const QChar next = stored.at(++i);
        line += next == QLatin1Char('r') ? QChar(QLatin1Char('\r'))
            : next == QLatin1Char('n')   ? QChar(QLatin1Char('\n'))
                                         : next;
    }
    return line;
}
} // namespace

bool LoadInvoiceArchive(const QString &name, QStringList &list)
{
    const QString path = InvoiceArchivePath(name);
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        list.clear();
        return false;
    }
    list = SplitTextLines(FromCp1252OrMarkedUtf8(f.readAll()));
    for (QString &line : list)
        line = lineOfArchive(line);
    return true;
}

bool SaveInvoiceArchive(const QString &name, const QStringList &list, QString *error)
{
    auto fail = [&](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QString path = InvoiceArchivePath(name);
    if (path.isEmpty())
        return fail(QStringLiteral("Ungültiger Name der Archivdatei: \"%1\"").arg(name));
    const QString dir = QFileInfo(path).path();
    QString folderError;
    if (!MakePrivateFolder(dir, &folderError))
        return fail(QStringLiteral("Der Archivordner \"%1\" konnte nicht angelegt werden: %2").arg(dir, folderError));
    // An archived document is never replaced: a second document of the same name (or a link
    // put there) is a clash to report, and the first one stays as it was printed. Invoices hold
    // names, addresses and calls: the file is the writer's, in a group's site folder readable
    // by the group's other users, who reprint it.
    const mode_t mode = mode_t(FileModeIn(dir, TFileShare::GroupRead));
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        if (errno == EEXIST)
            return fail(
                QStringLiteral("Die Archivdatei \"%1\" existiert bereits und wurde nicht überschrieben.").arg(path));
        return fail(QStringLiteral("Die Archivdatei \"%1\" konnte nicht angelegt werden: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    (void)::fchmod(fd, mode);
    QFile f;
    f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
    // The system code page as before; a document with a letter it lacks ("Ł", "ř") is kept in
    // UTF-8 behind its mark instead, so that a reprint shows every name as it was printed.
    QStringList lines;
    lines.reserve(list.size());
    for (const QString &line : list)
        lines << archiveLine(line);
    const QString text = lines.join(QStringLiteral("\r\n")) + (lines.isEmpty() ? QString() : QStringLiteral("\r\n"));
    QByteArray bytes = ToCp1252(text);
    if (FromCp1252(bytes) != text)
        bytes = Utf8Mark + text.toUtf8();
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        const QString why = f.errorString();
        f.close();
        ::unlink(QFile::encodeName(path).constData());
        return fail(QStringLiteral("Die Archivdatei \"%1\" konnte nicht geschrieben werden: %2").arg(path, why));
    }
    f.close();
    return true;
}

std::optional<int> TariffOfComboText(const QString &text)
{
    const QString word = text.trimmed().section(QLatin1Char(' '), 0, 0);
    if (word.isEmpty())
        return std::nullopt;
    return ParseInt(word);
}
