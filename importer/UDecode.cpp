/*
 * Decodes one line of a call export into a TGebsatz record of text fields: start, end and ringing
 * times, durations, numbers, trunk, units, PIN and nine extra fields. TCallDecoder is built once
 * from the settings and turns each TSetGS into a TDecodeLayout with its date masks already built,
 * plus one direction rule per direction. FindDirection picks direction 1 to 4 from the line, and
 * Decode runs ParseRecord with that direction's layout. TLineFields cuts a line either at a
 * separator or by 1-based position and length, and TDateMask reads the fields of a date-time by
 * the letters of a mask. Date-times are day counts since 30.12.1899 and are written back as
 * dd.mm.yyyy hh:nn:ss. The log sink and the set of bad direction entries already reported are
 * globals guarded by one mutex.
 */
#include "UDecode.h"

#include "UCfg.h"

#include <QMutex>
#include <QSet>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// ---- small text helpers on views (no allocation) ----

QByteArrayView TrimView(QByteArrayView v, char c)
{
    // Strips c from the end first and then from the front; a view made only of c comes back empty.
    qsizetype b = 0, e = v.size();
    while (e > b && v[e - 1] == c)
        --e;
    while (b < e && v[b] == c)
        ++b;
    return v.sliced(b, e - b);
}

void SetText(QByteArray &dst, QByteArrayView src)
{
    // resize keeps the buffer of a cleared record, so this allocates only when the text outgrows it.
    const char *own = dst.constData();
    // The test also takes a view that starts exactly at the end of dst's text, which is still
    // inside dst's buffer.
    if (!src.isEmpty() && src.data() >= own && src.data() <= own + dst.size()) {
        // A part of the text itself: move it down before resize writes the terminator into it.
        std::memmove(dst.data(), src.data(), size_t(src.size()));
        dst.resize(src.size());
        return;
    }
    // Resizing before the copy is correct only because a src inside dst was handled above;
    // otherwise resize could move or overwrite the bytes src points at.
    dst.resize(src.size());
    if (!src.isEmpty())
        std::memcpy(dst.data(), src.data(), size_t(src.size()));
}

// Removes n bytes from the front and keeps the text at the start of its buffer, so the buffer's whole capacity
// stays usable for the next record.
void DropFront(QByteArray &s, qsizetype n)
{
    // n must not exceed s.size(), because sliced has no bounds check.
    SetText(s, QByteArrayView(s).sliced(n));
}

void SetInt(QByteArray &dst, qint64 v)
{
    // 24 bytes hold the longest value, -9223372036854775808, which is 20 characters.
    char buf[24];
    char *p = buf + sizeof buf;
    const bool neg = v < 0;
    // The negation is done in unsigned arithmetic, so the minimum qint64 converts without
    // overflow.
    quint64 u = neg ? quint64(0) - quint64(v) : quint64(v);
    // Digits are written backwards from the end of buf, so 0 gives "0" and -42 gives "-42".
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (neg)
        *--p = '-';
    SetText(dst, QByteArrayView(p, buf + sizeof buf - p));
}

// Proleptic Gregorian day count relative to 30.12.1899 (the date-time epoch).
qint64 DaysFromCivil(qint64 y, unsigned m, unsigned d)
{
    // Counting years from March puts the leap day at the end of the year. An era is 400 years of
    // 146097 days, and 719468 moves the count to 01.01.1970. Traced: 30.12.1899 gives era 4, yoe
    // 299, doy 304, doe 109511, so 584388 + 109511 - 719468 + 25569 = 0.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468 + 25569; // 25569: 01.01.1970 counted from 30.12.1899
}

void CivilFromDays(qint64 days, qint64 *y, unsigned *m, unsigned *d)
{
    // This inverts DaysFromCivil using the same March-based eras, so day 0 comes back as 1899, 12,
    // 30.
    qint64 z = days - 25569 + 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = qint64(yoe) + era * 400 + (*m <= 2);
}

bool IsLeap(qint64 y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(qint64 y, int m)
{
    static const int dim[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    // m must be 1..12, because dim is indexed without a check.
    return m == 2 && IsLeap(y) ? 29 : dim[m - 1];
}

bool ValidDate(qint64 y, int m, int d)
{
    // Years are limited to 1..9999, the same span that DateTimeToSeconds and DateTimeToGebText
    // accept.
    return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m);
}

// Whole seconds of a duration in days, halves to even; negative gives 0.
qint64 DurationSeconds(double days)
{
    // nearbyint uses the current rounding mode (to nearest, ties to even by default), so 2.5 s
    // becomes 2. A NaN also fails the test below and gives 0.
    const double s = std::nearbyint(days * SecondsPerDay);
    if (!(s > 0))
        return 0;
    // Longer durations are capped at the 32-bit maximum so that the text stays within a qint32.
    if (s > double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint64(s);
}

// Builds a + " " + b trimmed of blanks in buf and returns the view on it.
QByteArrayView JoinTrimmed(QByteArrayView a, QByteArrayView b, QVarLengthArray<char, 128> &buf)
{
    // The returned view points into buf, so it is valid only until buf is resized again or
    // destroyed. An empty a gives " b", which the trim reduces to "b".
    buf.resize(a.size() + 1 + b.size());
    if (!a.isEmpty())
        std::memcpy(buf.data(), a.data(), size_t(a.size()));
    buf[a.size()] = ' ';
    if (!b.isEmpty())
        std::memcpy(buf.data() + a.size() + 1, b.data(), size_t(b.size()));
    return TrimView(QByteArrayView(buf.data(), buf.size()), ' ');
}

QByteArray JoinMasks(QByteArrayView a, QByteArrayView b)
{
    QVarLengthArray<char, 128> buf;
    // The view is copied out here because buf is local.
    return JoinTrimmed(a, b, buf).toByteArray();
}

// Guards g_logSink and g_loggedBadEntries.
QMutex g_logMutex;
TImportLogSink g_logSink;
QSet<QByteArray> g_loggedBadEntries;

void LogBadEntryOnce(int direction, QByteArrayView entry)
{
    // The key contains the direction, so the same entry text under two directions is reported once
    // for each.
    QByteArray key = QByteArray::number(direction) + ';' + entry.toByteArray();
    {
        QMutexLocker lock(&g_logMutex);
        if (g_loggedBadEntries.contains(key))
            return;
        g_loggedBadEntries.insert(key);
    }
    // The message is logged after the lock is released, because ImportLog takes the same mutex,
    // which is not recursive.
    ImportLog(QStringLiteral("Richtungserkennung %1: Eintrag \"%2\" hat keine gültige Position und wird nie erkannt")
                  .arg(direction)
                  .arg(FromCp1252(entry.toByteArray())));
}

} // namespace

// ---- record and log ----

void ClearGebsatz(TGebsatz &rec)
{
    // Every field is emptied except two. Spare10 holds "0" and Spare23 keeps its value. resize(0)
    // keeps each buffer's capacity for the next record.
    for (int i = 0; i < TGebsatz::FieldCount; ++i) {
        if (i == TGebsatz::Spare10)
            SetText(rec.F[i], "0");
        else if (i != TGebsatz::Spare23 && !rec.F[i].isEmpty())
            rec.F[i].resize(0);
    }
}

void SetImportLogSink(TImportLogSink sink)
{
    QMutexLocker lock(&g_logMutex);
    g_logSink = std::move(sink);
}

void ImportLog(const QString &text)
{
    // The sink is copied under the lock and called outside it, so a sink that logs or sets a new
    // sink does not block on the mutex.
    TImportLogSink sink;
    {
        QMutexLocker lock(&g_logMutex);
        sink = g_logSink;
    }
    if (sink)
        sink(text);
    else
        WriteLog(NowText() + QLatin1Char(' ') + text);
}

// ---- numbers, dates and times ----

bool ParseRecordInt(QByteArrayView t, qint32 *value)
{
    // Accepts blanks, one optional sign and then only digits, with blanks allowed at the end. "-
    // 5", "+", "" and "1 2" all fail, and on failure *value is not touched.
    qsizetype i = 0;
    while (i < t.size() && t[i] == ' ')
        ++i;
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        neg = t[i] == '-';
        ++i;
    }
    qsizetype end = t.size();
    while (end > i && t[end - 1] == ' ')
        --end;
    if (i >= end)
        return false;
    qint64 v = 0;
    for (; i < end; ++i) {
        const char c = t[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // The bound is max + 1 so that "-2147483648" can pass, while "2147483648" is still
        // rejected below.
        if (v > qint64(std::numeric_limits<qint32>::max()) + 1)
            return false;
    }
    if (neg)
        v = -v;
    if (v > std::numeric_limits<qint32>::max() || v < std::numeric_limits<qint32>::min())
        return false;
    *value = qint32(v);
    return true;
}

static qint32 IntOr0(QByteArrayView t)
{
    qint32 v = 0;
    return ParseRecordInt(t, &v) ? v : 0;
}

TDateMask::TDateMask(QByteArrayView mask)
{
    static const char letters[LetterCount] = { 'y', 'm', 'd', 'h', 'n', 's', 'x' };
    // Each letter gets the position of its first occurrence and its total count. A field is then
    // taken as count characters from that position, so each letter must appear in one contiguous
    // run. For "dd.mm.yyyy hh:nn:ss", y starts at 6 with a count of 4.
    m_start.fill(-1);
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const char c = mask[i];
        if (c != 's')
            m_secondsOnly = false;
        for (int l = 0; l < LetterCount; ++l) {
            if (c == letters[l]) {
                if (m_start[l] < 0)
                    m_start[l] = qint32(i);
                ++m_count[l];
            }
        }
    }
}

std::optional<double> TDateMask::Parse(QByteArrayView text, bool autoYear, QDate today, bool *complete) const
{
    // A letter missing from the mask, or starting past the end of text, gives an empty field. A
    // field that runs past the end of text is cut short.
    auto field = [&](int l) -> QByteArrayView {
        if (m_count[l] == 0 || m_start[l] >= text.size())
            return {};
        return text.sliced(m_start[l], std::min<qsizetype>(m_count[l], text.size() - m_start[l]));
    };
    if (complete) {
        *complete = true;
        qint32 unused = 0;
        // Only the letters y to s are checked here; a missing or unreadable AM/PM field never
        // makes the result incomplete.
        for (int l = LY; l <= LS; ++l)
            if (m_count[l] > 0 && !ParseRecordInt(field(l), &unused))
                *complete = false;
    }
    qint64 year = IntOr0(field(LY));
    int month = IntOr0(field(LM));
    int day = IntOr0(field(LD));
    int hour = IntOr0(field(LH));
    const int minute = IntOr0(field(LN));
    const int second = IntOr0(field(LS));
    // Two-digit years only where the mask has a year at all: a mask without one gives the time alone.
    if (m_count[LY] > 0 && year < 100)
        year += year >= 70 ? 1900 : 2000;
    const QByteArrayView x = field(LX);
    if (x.size() == 2) {
        // Clearing bit 0x20 makes "pm" and "PM" the same. 3 PM becomes 15 and 12 AM becomes 0.
        const char a = char(x[0] & ~0x20), b = char(x[1] & ~0x20);
        if (a == 'P' && b == 'M' && hour < 12)
            hour += 12;
        else if (a == 'A' && b == 'M' && hour == 12)
            hour = 0;
    }
    // A day and month later than today are taken as last year: on 10.03.2024, "15.06" becomes
    // 2023. A day that does not exist in the current year, such as 29.02 in a non-leap year, makes
    // the result empty.
    if (autoYear && month > 0) {
        if (!today.isValid())
            today = QDate::currentDate();
        const int ty = today.year();
        if (month > 12 || day < 1 || day > DaysInMonth(ty, month))
            return std::nullopt;
        const bool later = month > today.month() || (month == today.month() && day > today.day());
        year = later ? ty - 1 : ty;
    }
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        return std::nullopt;
    if (complete && (m_count[LY] > 0 || m_count[LM] > 0 || m_count[LD] > 0)) {
        // Only the letters the mask has are judged: without a year any leap day may be meant.
        const qint64 y = m_count[LY] > 0 || autoYear ? year : 2000;
        if (!ValidDate(y, m_count[LM] > 0 ? month : 1, m_count[LD] > 0 ? day : 1))
            *complete = false;
    }
    const double time = (hour * 3600 + minute * 60 + second) / SecondsPerDay;
    // If there is no valid date, for example when the mask has only a time, the result is just the
    // fraction of a day.
    if (!ValidDate(year, month, day))
        return time;
    const double date = double(DaysFromCivil(year, unsigned(month), unsigned(day)));
    // Before the epoch, the time of day is subtracted, so 31.12.1899 at 06:00 (day -1) becomes
    // -1.25. DateTimeToGebText reads this back the same way.
    return date < 0 ? date - time : date + time;
}

std::optional<double> ParseMaskedDateTime(QByteArrayView mask, QByteArrayView text, bool autoYear, QDate today)
{
    // The mask is rebuilt on every call. TCallDecoder keeps its masks prepared instead.
    return TDateMask(mask).Parse(text, autoYear, today);
}

std::optional<double> ParseMaskedDateTime(QByteArrayView mask, QByteArrayView text, bool autoYear)
{
    return TDateMask(mask).Parse(text, autoYear, QDate());
}

void DateTimeToGebText(double value, QByteArray &out)
{
    // Rounded to the millisecond like the system's date-time values, then cut to the second; a negative value
    // keeps its time of day as a positive fraction.
    constexpr qint64 msPerDay = 86400000;
    // Values outside this range are written as day 0, which is 30.12.1899 00:00:00.
    constexpr double limit = 2958466.0 * msPerDay; // beyond 31.12.9999
    double msd = value * double(msPerDay);
    if (!(msd > -limit && msd < limit))
        msd = 0;
    const qint64 ms = qint64(msd + (msd < 0 ? -0.5 : 0.5)); // whole milliseconds; the second is cut anyway
    // Both steps truncate toward zero, so -1.25 gives day -1 and time 21600000 ms, which is 06:00.
    // The value 1.5 gives "31.12.1899 12:00:00".
    const qint64 dayPart = ms / msPerDay;
    const qint64 timeMs = (ms < 0 ? -ms : ms) % msPerDay;
    qint64 y;
    unsigned m, d;
    CivilFromDays(dayPart, &y, &m, &d);
    const qint64 secs = timeMs / 1000;
    const int hh = int(secs / 3600), nn = int(secs / 60 % 60), ss = int(secs % 60);
    // Negative years are written as year 0.
    if (y < 0)
        y = 0;
    // The text has 19 characters, or 20 when the year needs five digits.
    out.resize(y > 9999 ? 20 : 19);
    char *p = out.data();
    auto two = [&](int v) {
        *p++ = char('0' + v / 10);
        *p++ = char('0' + v % 10);
    };
    two(int(d));
    *p++ = '.';
    two(int(m));
    *p++ = '.';
    if (y > 9999)
        *p++ = char('0' + y / 10000 % 10);
    two(int(y / 100 % 100));
    two(int(y % 100));
    *p++ = ' ';
    two(hh);
    *p++ = ':';
    two(nn);
    *p++ = ':';
    two(ss);
}

QByteArray DateTimeToGebText(double value)
{
    QByteArray out;
    DateTimeToGebText(value, out);
    return out;
}

bool GebTextToDateTime(QByteArrayView t, double *value)
{
    // Only the exact form dd.mm.yyyy hh:nn:ss is accepted; any other text leaves *value unchanged.
    if (t.size() != 19 || t[2] != '.' || t[5] != '.' || t[10] != ' ' || t[13] != ':' || t[16] != ':')
        return false;
    int n[6];
    static const int at[6] = { 0, 3, 6, 11, 14, 17 };
    static const int len[6] = { 2, 2, 4, 2, 2, 2 };
    for (int i = 0; i < 6; ++i) {
        int v = 0;
        for (int k = 0; k < len[i]; ++k) {
            const char c = t[at[i] + k];
            if (c < '0' || c > '9')
                return false;
            v = v * 10 + (c - '0');
        }
        n[i] = v;
    }
    // Hours, minutes and seconds cannot be negative here because only digits pass, so only their
    // upper bounds are checked.
    if (!ValidDate(n[2], n[1], n[0]) || n[3] > 23 || n[4] > 59 || n[5] > 59)
        return false;
    const double date = double(DaysFromCivil(n[2], unsigned(n[1]), unsigned(n[0])));
    const double time = (n[3] * 3600 + n[4] * 60 + n[5]) / SecondsPerDay;
    *value = date < 0 ? date - time : date + time;
    return true;
}

// ---- field access ----

TLineFields::TLineFields(QByteArrayView line, bool separated, QByteArrayView separator)
    : m_line(line)
    , m_separated(separated)
{
    // Fixed-width lines keep no bounds; Field cuts them by position and length.
    if (!separated)
        return;
    const qsizetype n = line.size();
    const qsizetype sl = separator.size();
    qsizetype start = 0;
    // With an empty separator the whole line is one part.
    if (sl == 0) {
        m_bounds.append(0);
        m_bounds.append(n);
        return;
    }
    if (sl == 1) {
        const char c = separator[0];
        const char *base = line.data();
        // m_bounds holds a start and an end for each part. A separator at the end gives a last
        // empty part: "a;b;" gives "a", "b" and "". An empty line gives one empty part.
        while (true) {
            const void *hit = n > start ? std::memchr(base + start, c, size_t(n - start)) : nullptr;
            const qsizetype end = hit ? static_cast<const char *>(hit) - base : n;
            m_bounds.append(start);
            m_bounds.append(end);
            if (!hit)
                break;
            start = end + 1;
        }
        return;
    }
    while (true) {
        const qsizetype hit = line.indexOf(separator, start);
        const qsizetype end = hit < 0 ? n : hit;
        m_bounds.append(start);
        m_bounds.append(end);
        if (hit < 0)
            break;
        // Skipping the whole separator means overlapping matches are not counted twice.
        start = end + sl;
    }
}

QByteArrayView TLineFields::Part(qint32 n) const
{
    // Parts are numbered from 1; a number outside the range gives an empty view.
    if (n < 1 || qsizetype(n) * 2 > m_bounds.size())
        return {};
    const qsizetype b = m_bounds[2 * (n - 1)], e = m_bounds[2 * (n - 1) + 1];
    return m_line.sliced(b, e - b);
}

QByteArrayView TLineFields::Field(TPosLen p) const
{
    // In separated mode, Len is ignored and Pos is the number of the part.
    if (m_separated)
        return Part(p.Pos);
    if (p.Len <= 0)
        return {};
    // A position below 1 is read as 1, and the slice is cut at the end of the line.
    const qsizetype start = p.Pos < 1 ? 0 : qsizetype(p.Pos) - 1;
    if (start >= m_line.size())
        return {};
    return m_line.sliced(start, std::min<qsizetype>(p.Len, m_line.size() - start));
}

// ---- direction recognition ----

TDirectionRule MakeDirectionRule(bool use, QByteArrayView all, int direction)
{
    TDirectionRule rule;
    rule.Use = use;
    qsizetype start = 0;
    // Entries have the form "pos,text[,...]" and are separated by ';'. Anything after a second
    // comma is ignored. "5,K;12,G" gives (5,"K") and (12,"G").
    while (start <= all.size()) {
        qsizetype semi = all.indexOf(';', start);
        if (semi < 0)
            semi = all.size();
        const QByteArrayView entry = all.sliced(start, semi - start);
        // The first empty entry ends the list, so a trailing ';' or ";;" drops everything after
        // it.
        if (entry.isEmpty())
            break;
        TDirectionEntry e;
        e.Source = entry.toByteArray();
        const qsizetype c1 = entry.indexOf(',');
        const QByteArrayView pos = c1 < 0 ? entry : entry.first(c1);
        if (c1 >= 0) {
            const QByteArrayView rest = entry.sliced(c1 + 1);
            const qsizetype c2 = rest.indexOf(',');
            e.Text = (c2 < 0 ? rest : rest.first(c2)).toByteArray();
        }
        e.Valid = ParseRecordInt(pos, &e.Pos);
        // An entry with an unreadable position is still kept, with Valid false, so FindDirection
        // skips it.
        if (!e.Valid)
            LogBadEntryOnce(direction, entry);
        rule.Entries.append(std::move(e));
        start = semi + 1;
    }
    return rule;
}

int FindDirection(const std::array<TDirectionRule, 4> &rules, bool separated, QByteArrayView separator,
    QByteArrayView line, const TDirectionEntry **matched)
{
    const TLineFields fields(line, separated, separator);
    // Directions are tried in order 1 to 4, and entries in their order within each; the first
    // match wins. *matched points into rules and must not outlive it.
    for (int d = 0; d < 4; ++d) {
        if (!rules[d].Use)
            continue;
        for (const TDirectionEntry &e : rules[d].Entries) {
            if (!e.Valid)
                continue;
            QByteArrayView candidate;
            if (separated) {
                // The part, with quotes stripped, must begin with the text; a shorter part fails
                // because its shortened view cannot equal the text. An entry with empty text
                // matches any line.
                const QByteArrayView part = TrimView(fields.Part(e.Pos), '\'');
                candidate = part.first(std::min(part.size(), e.Text.size()));
            } else {
                candidate = fields.Field(TPosLen { e.Pos, qint32(e.Text.size()) });
            }
            if (candidate == QByteArrayView(e.Text)) {
                if (matched)
                    *matched = &e;
                return d + 1;
            }
        }
    }
    return -1;
}

// ---- record parsing ----

namespace {

void StripTrunkCode(QByteArray &s, const TDecodeLayout &L)
{
    // Only the first code in list order that matches is removed. With AddZeroAmt, the code is
    // replaced by a single '0', so the code "00" turns "0049" into "049".
    for (const QByteArray &code : L.AmtAnl) {
        if (s.startsWith(code)) {
            if (L.AddZeroAmt) {
                DropFront(s, code.size() - 1);
                s[0] = '0';
            } else {
                DropFront(s, code.size());
            }
            return;
        }
    }
}

// Whether the layout places the field in the line at all (an absent field is legitimately empty).
bool FieldPlaced(const TLineFields &f, TPosLen p)
{
    // A separated layout places a field by part number (from 1); a fixed layout places it by a
    // positive length.
    return f.Separated() ? p.Pos >= 1 : p.Len > 0;
}

// bad, when given, is set when the field is placed but holds no duration.
double ReadDuration(
    const TLineFields &f, TPosLen p, const TDateMask &mask, bool autoYear, QDate today, bool *bad = nullptr)
{
    const QByteArrayView text = f.Field(p);
    // A mask made only of 's' reads a whole number of seconds, which is converted to a fraction of
    // a day.
    if (mask.SecondsOnly()) {
        qint32 v = 0;
        const bool ok = ParseRecordInt(text, &v);
        if (bad)
            *bad = !ok && FieldPlaced(f, p);
        return ok ? v / SecondsPerDay : 0.0;
    }
    bool complete = false;
    const std::optional<double> v = mask.Parse(text, autoYear, today, &complete);
    if (bad)
        *bad = !(v && complete) && FieldPlaced(f, p);
    return v.value_or(0.0);
}

} // namespace

bool ParseRecord(const TDecodeLayout &L, bool separated, QByteArrayView separator, QByteArrayView line, TGebsatz &rec,
    QDate today, unsigned *faults)
{
    // Fault bits are cleared before anything else, so they describe only this line.
    if (faults)
        *faults = 0;
    // Today's date is fixed once, so every field of the record is dated against the same day.
    if (L.JahrAuto && !today.isValid())
        today = QDate::currentDate();
    ClearGebsatz(rec);
    const TLineFields f(line, separated, separator);
    QVarLengthArray<char, 128> buf;
    // A date and a time field read by their mask (0 for none); whole: whether they gave a complete time.
    auto joined = [&](TPosLen date, TPosLen time, const TDateMask &mask, bool *whole = nullptr) {
        bool complete = false;
        const std::optional<double> v
            = mask.Parse(JoinTrimmed(f.Field(date), f.Field(time), buf), L.JahrAuto, today, &complete);
        if (whole)
            *whole = v.has_value() && complete;
        return v.value_or(0.0);
    };

    double start = 0, end = 0, duration = 0;
    // The start, or with TimeMode 3 the end it is computed from, tells whether the record holds a call at all.
    bool startRead = false;
    // TimeMode 1 takes the duration as end minus start, 2 takes the end as start plus duration,
    // and 3 takes the start as end minus duration. Any other mode reads all three fields as they
    // are.
    if (L.TimeMode != 3)
        start = joined(L.StartDatum, L.StartZeit, L.StartMask, &startRead);
    if (L.TimeMode == 3) {
        end = joined(L.EndeDatum, L.EndeZeit, L.EndeMask, &startRead);
    } else if (L.TimeMode == 1) {
        // The duration is the end's distance from the start: an end that is no complete time gives a
        // duration that is none (0 when it falls before the start), which the import names.
        bool endRead = false;
        end = joined(L.EndeDatum, L.EndeZeit, L.EndeMask, &endRead);
        if (!endRead && faults)
            *faults |= DecodeFaultEnde;
    } else if (L.TimeMode != 2) {
        end = joined(L.EndeDatum, L.EndeZeit, L.EndeMask);
    }
    if (L.TimeMode != 1) {
        bool bad = false;
        duration = ReadDuration(f, L.Dauer, L.DauerMask, L.JahrAuto, today, &bad);
        if (bad && faults)
            *faults |= DecodeFaultDauer;
    }
    switch (L.TimeMode) {
    case 1:
        duration = end - start;
        break;
    case 2:
        end = start + duration;
        break;
    case 3:
        start = end - duration;
        break;
    default:
        break;
    }

    double ringStart, ringDuration;
    // A position of -1 means the layout has no ringing field.
    const bool ringDate = L.KlingelDatum.Pos != -1, ringDur = L.KlingelDauer.Pos != -1;
    if (ringDate && ringDur) {
        ringStart = joined(L.KlingelDatum, L.KlingelZeit, L.KlingelMask);
        ringDuration = ReadDuration(f, L.KlingelDauer, L.KlingelDauerMask, L.JahrAuto, today);
    } else if (ringDur) {
        ringDuration = ReadDuration(f, L.KlingelDauer, L.KlingelDauerMask, L.JahrAuto, today);
        ringStart = start - ringDuration;
    } else if (ringDate) {
        // An unreadable ringing start is the start itself, so it rings for no time rather than since 1899.
        ringStart = joined(L.KlingelDatum, L.KlingelZeit, L.KlingelMask);
        // A date-time of exactly 0 is the value of an empty or unreadable field.
        if (ringStart == 0)
            ringStart = start;
        ringDuration = start - ringStart;
    } else {
        ringStart = start;
        ringDuration = 0;
    }
    // This also covers the cases where only a ringing duration is given and the start itself could
    // not be read.
    if (ringStart == 0)
        ringStart = start;

    DateTimeToGebText(start, rec[TGebsatz::TIMEANFANG]);
    DateTimeToGebText(end, rec[TGebsatz::TIMEENDE]);
    DateTimeToGebText(ringStart, rec[TGebsatz::TIMEKLINGEL]);
    SetInt(rec[TGebsatz::DAUER], DurationSeconds(duration));
    SetInt(rec[TGebsatz::KLINGELDAUER], DurationSeconds(ringDuration));

    QByteArray &vnst = rec[TGebsatz::VNST];
    QByteArray &ziel = rec[TGebsatz::ZIELNR];
    if (!separated) {
        SetText(vnst, TrimView(f.Field(L.ASub), ' '));
        SetText(ziel, TrimView(f.Field(L.BSub), ' '));
        SetText(rec[TGebsatz::BUENDEL], TrimView(f.Field(L.Buendel), ' '));
    } else {
        // Separated fields are read only when a part is configured, and their quotes are stripped.
        // A destination number also loses dots at both ends.
        if (L.ASub.Pos >= 0)
            SetText(vnst, TrimView(TrimView(f.Field(L.ASub), ' '), '\''));
        if (L.BSub.Pos >= 0)
            SetText(ziel, TrimView(TrimView(TrimView(f.Field(L.BSub), ' '), '\''), '.'));
        if (L.Buendel.Pos >= 0)
            SetText(rec[TGebsatz::BUENDEL], TrimView(f.Field(L.Buendel), ' '));
    }

    // DelZeroDir 1 strips the trunk code from the destination, 2 from the own extension, and 3
    // from both.
    if (L.DelZeroDir == 2 || L.DelZeroDir == 3)
        StripTrunkCode(vnst, L);
    if (L.DelZeroDir == 1 || L.DelZeroDir == 3)
        StripTrunkCode(ziel, L);

    QByteArrayView pulse;
    if (separated) {
        if (L.Takte.Pos >= 0)
            pulse = TrimView(f.Field(L.Takte), ' ');
    } else {
        pulse = TrimView(f.Field(L.Takte), ' ');
        // Leading zeros and blanks are dropped, but at least one character is kept, and the text
        // is cut at its first blank. "  007 x" becomes "7" and "000" becomes "0".
        while (pulse.size() > 1 && (pulse[0] == '0' || pulse[0] == ' '))
            pulse = pulse.sliced(1);
        const qsizetype blank = pulse.indexOf(' ');
        if (blank >= 0)
            pulse = pulse.first(blank);
    }
    // No units at all (an empty field) are none counted; units that are there but no number are a fault.
    qint32 units = 0;
    // If the text is not a number, the record still gets 0 units.
    if (!ParseRecordInt(pulse, &units) && !pulse.isEmpty() && faults)
        *faults |= DecodeFaultPulse;
    SetInt(rec[TGebsatz::PULSE], units);

    if (L.PINDaten) {
        QByteArray &pin = rec[TGebsatz::PIN];
        // With position 0, the PIN follows PINCode at the start of the destination number. It
        // takes PIN.Len characters, limited to what is there, and the code and PIN are both
        // removed from the number.
        if (L.PINPosition == 0) {
            if (ziel.startsWith(L.PINCode)) {
                const qsizetype n = std::min<qsizetype>(std::max(L.PIN.Len, 0), ziel.size() - L.PINCode.size());
                SetText(pin, QByteArrayView(ziel).sliced(L.PINCode.size(), n));
                DropFront(ziel, L.PINCode.size() + n);
            }
        } else if (L.PINPosition == 1) {
            SetText(pin, f.Field(L.PIN));
        }
        // The PIN field is rewritten only if trimming blanks and dots changed it.
        const QByteArrayView trimmed = TrimView(TrimView(pin, ' '), '.');
        if (trimmed.size() != pin.size())
            SetText(pin, trimmed);
    }

    // In fixed lines, only the leading digits of the destination survive, after blanks and leading
    // dots: " ..0301x " becomes "0301".
    if (!separated && !ziel.isEmpty()) {
        QByteArrayView z = TrimView(ziel, ' ');
        while (!z.isEmpty() && z[0] == '.')
            z = z.sliced(1);
        qsizetype digits = 0;
        while (digits < z.size() && z[digits] >= '0' && z[digits] <= '9')
            ++digits;
        SetText(ziel, z.first(digits));
    }

    for (int i = 0; i < 9; ++i) {
        const TPosLen p = L.Zusatz[i];
        if (p.Pos < 0)
            continue;
        // The nine extra fields are skipped when their position is negative, in both modes.
        // Separated values lose their surrounding quotes.
        SetText(rec[TGebsatz::Zusatz(i)], separated ? TrimView(f.Field(p), '\'') : f.Field(p));
    }
    // The result tells whether the line holds a call; fault bits only report fields that could not
    // be read.
    return startRead;
}

// ---- prepared layouts and the decoder ----

void TDecodeLayout::SetMasks(QByteArrayView startDatumForm, QByteArrayView startZeitForm, QByteArrayView endeDatumForm,
    QByteArrayView endeZeitForm, QByteArrayView klingelDatumForm, QByteArrayView klingelZeitForm,
    QByteArrayView dauerForm, QByteArrayView klingelDauerForm)
{
    // Each date form and its time form are joined with a blank and trimmed, exactly as JoinTrimmed
    // joins the field texts, so mask positions line up with the text.
    StartMask = TDateMask(JoinMasks(startDatumForm, startZeitForm));
    EndeMask = TDateMask(JoinMasks(endeDatumForm, endeZeitForm));
    KlingelMask = TDateMask(JoinMasks(klingelDatumForm, klingelZeitForm));
    DauerMask = TDateMask(dauerForm);
    KlingelDauerMask = TDateMask(klingelDauerForm);
}

void TDecodeLayout::SetAmtAnlStr(QByteArrayView s)
{
    AmtAnl.clear();
    qsizetype start = 0;
    // Codes are separated by ';'. The first empty code ends the list, so no code in the list is
    // ever empty.
    while (start <= s.size()) {
        qsizetype semi = s.indexOf(';', start);
        if (semi < 0)
            semi = s.size();
        if (semi == start)
            break;
        AmtAnl.append(s.sliced(start, semi - start).toByteArray());
        start = semi + 1;
    }
}

const TDecodeLayout &TCallDecoder::Layout(int direction) const
{
    // A direction outside 1 to 4 falls back to the first layout.
    return Layouts[direction >= 1 && direction <= 4 ? direction - 1 : 0];
}

int TCallDecoder::FindDirection(QByteArrayView line, const TDirectionEntry **matched) const
{
    return ::FindDirection(Directions, Separated, Separator, line, matched);
}

bool TCallDecoder::Decode(int direction, QByteArrayView line, TGebsatz &rec, QDate today, unsigned *faults) const
{
    return ParseRecord(Layout(direction), Separated, Separator, line, rec, today, faults);
}

TDecodeLayout TDecodeLayout::FromSetGS(const TSetGS &gs)
{
    TDecodeLayout L;
    L.StartDatum = gs.StartDatum;
    L.StartZeit = gs.StartZeit;
    L.EndeDatum = gs.EndeDatum;
    L.EndeZeit = gs.EndeZeit;
    L.KlingelDatum = gs.KlingelDatum;
    L.KlingelZeit = gs.KlingelZeit;
    L.Dauer = gs.Dauer;
    L.KlingelDauer = gs.KlingelDauer;
    L.ASub = gs.ASub;
    L.BSub = gs.BSub;
    L.Takte = gs.Takte;
    L.Buendel = gs.Buendel;
    L.PIN = gs.PIN;
    for (int i = 0; i < 9; ++i)
        L.Zusatz[i] = *gs.Zusatz(i + 1);
    L.SetMasks(ToCp1252(gs.StartDatumForm), ToCp1252(gs.StartZeitForm), ToCp1252(gs.EndeDatumForm),
        ToCp1252(gs.EndeZeitForm), ToCp1252(gs.KlingelDatumForm), ToCp1252(gs.KlingelZeitForm), ToCp1252(gs.DauerForm),
        ToCp1252(gs.KlingelDauerForm));
    L.JahrAuto = gs.JahrAuto;
    L.PINDaten = gs.PINDaten;
    L.PINPosition = gs.PINPosition;
    L.PINCode = ToCp1252(gs.PINCode);
    L.DelZeroDir = gs.DelZeroDir;
    L.SetAmtAnlStr(ToCp1252(gs.AmtAnlStr));
    L.AddZeroAmt = gs.AddZeroAmt;
    L.TimeMode = gs.TimeMode;
    return L;
}

static std::array<TDirectionRule, 4> DirectionRules(const TGebSatzDefault &settings)
{
    std::array<TDirectionRule, 4> rules;
    // Direction settings are indexed 1 to 4, and the rules 0 to 3.
    for (int d = 1; d <= 4; ++d)
        rules[d - 1] = MakeDirectionRule(settings.Dir[d].DirUse, ToCp1252(settings.Dir[d].DirStringAll), d);
    return rules;
}

TCallDecoder::TCallDecoder(const TGebSatzDefault &settings, const std::array<const TSetGS *, 4> &layouts)
    : Separated(settings.Trennung)
    , Separator(ToCp1252(settings.Trenner))
    , Directions(DirectionRules(settings))
{
    for (int d = 0; d < 4; ++d) {
        // A null layout leaves the default-constructed layout for that direction.
        if (layouts[d])
            Layouts[d] = TDecodeLayout::FromSetGS(*layouts[d]);
    }
}

static int FindDirectionIn(TGebSatzDefault &settings, bool separated, QByteArrayView line)
{
    const TDirectionEntry *matched = nullptr;
    const std::array<TDirectionRule, 4> rules = DirectionRules(settings);
    const int d = FindDirection(rules, separated, ToCp1252(settings.Trenner), line, &matched);
    // The matched entry's position and text are written back into the found direction's settings.
    // This is safe because rules, which matched points into, is still alive here.
    if (d > 0) {
        settings.Dir[d].DirStart = matched->Pos;
        settings.Dir[d].DirString = FromCp1252(matched->Text);
    }
    return d;
}

int FindDirectionFixed(TGebSatzDefault &settings, QByteArrayView line)
{
    return FindDirectionIn(settings, false, line);
}

int FindDirectionSeparated(TGebSatzDefault &settings, QByteArrayView line)
{
    return FindDirectionIn(settings, true, line);
}

void ParseFixedRecord(const TSetGS &layout, QByteArrayView line, TGebsatz &rec, QDate today)
{
    // The layout is rebuilt on every call, and neither fault bits nor the result are passed on.
    ParseRecord(TDecodeLayout::FromSetGS(layout), false, {}, line, rec, today);
}

void ParseSeparatedRecord(
    const TSetGS &layout, QByteArrayView line, TGebsatz &rec, QByteArrayView separator, QDate today)
{
    ParseRecord(TDecodeLayout::FromSetGS(layout), true, separator, line, rec, today);
}
