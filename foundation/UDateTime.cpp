/*
 * Converts between the stored day value and Qt dates and times through a straight-line millisecond
 * count. Ordinal turns the stored value into milliseconds since the epoch, and fromOrdinal turns
 * them back. The constructors, accessors and arithmetic pass through these two, and Days and Time
 * split the count by floor division.
 */
#include "UDateTime.h"

#include <QRegularExpression>

#include <cmath>
#include <ctime>

namespace {
constexpr qint64 kMsPerDay = 86400000;
const QDate kEpoch(1899, 12, 30);

// Straight-line milliseconds -> stored value.
double fromOrdinal(qint64 ms)
{
    qint64 days = ms / kMsPerDay;
    qint64 rest = ms % kMsPerDay;
    // Floor division: -64800000 ms first gives 0 days and a rest of -64800000, which becomes -1
    // day and 21600000 ms; the fraction 0.25 is then subtracted, giving the stored -1.25.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    const double frac = double(rest) / double(kMsPerDay);
    return days >= 0 ? double(days) + frac : double(days) - frac;
}
} // namespace

qint64 TDateTime::Ordinal() const
{
    const double whole = std::trunc(m_value);
    // The fraction's absolute value is the time of day on both sides of the epoch, so -1.25 gives
    // -86400000 + 21600000 = -64800000 ms.
    qint64 msOfDay = std::llround(std::fabs(m_value - whole) * double(kMsPerDay));
    if (m_value < 0 && msOfDay >= kMsPerDay)
        msOfDay = kMsPerDay - 1; // a rounding step may not jump a day forward
    return qint64(whole) * kMsPerDay + msOfDay;
}

TDateTime TDateTime::FromDate(const QDate &date)
{
    return TDateTime(double(kEpoch.daysTo(date)));
}

TDateTime TDateTime::FromDateTime(const QDate &date, const QTime &time)
{
    // An invalid time counts as midnight, so a date with a null QTime gives its whole day number.
    const qint64 ms = kEpoch.daysTo(date) * kMsPerDay + (time.isValid() ? time.msecsSinceStartOfDay() : 0);
    return TDateTime(fromOrdinal(ms));
}

TDateTime TDateTime::FromQDateTime(const QDateTime &dt)
{
    return FromDateTime(dt.date(), dt.time());
}

TDateTime TDateTime::Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

TDateTime TDateTime::FromText(const QString &text, bool *ok)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    QDate d;
    QTime t(0, 0);
    if (m.hasMatch()) {
        d = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        // Without a time part the last captured index stays at 3 and t keeps midnight; a missing
        // seconds group captures empty text, which toInt turns into 0.
        if (m.lastCapturedIndex() >= 5)
            t = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    }
    const bool good = d.isValid() && t.isValid();
    if (ok)
        *ok = good;
    return good ? FromDateTime(d, t) : TDateTime();
}

int TDateTime::Days() const
{
    qint64 ms = Ordinal();
    qint64 days = ms / kMsPerDay;
    // Rounds toward minus infinity, so -64800000 ms lies on day -1, not day 0.
    if (ms % kMsPerDay < 0)
        --days;
    return int(days);
}

int TDateTime::SecondsOfDay() const
{
    return Time().msecsSinceStartOfDay() / 1000;
}

QDate TDateTime::Date() const
{
    return kEpoch.addDays(Days());
}

QTime TDateTime::Time() const
{
    // The remainder after Days always lies in 0..86399999, a valid millisecond of the day.
    const qint64 ms = Ordinal() - qint64(Days()) * kMsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(ms));
}

QDateTime TDateTime::ToQDateTime() const
{
    return QDateTime(Date(), Time());
}

QString TDateTime::ToText() const
{
    return ToQDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

QString TDateTime::DateText() const
{
    return Date().toString(QStringLiteral("dd.MM.yyyy"));
}

TDateTime TDateTime::AddSeconds(qint64 seconds) const
{
    return TDateTime(fromOrdinal(Ordinal() + seconds * 1000));
}

qint64 TDateTime::SecondsTo(const TDateTime &other) const
{
    const qint64 ms = other.Ordinal() - Ordinal();
    // Rounds half away from zero: 1500 ms gives 2 and -1500 gives -2.
    return ms >= 0 ? (ms + 500) / 1000 : -((-ms + 500) / 1000);
}

void NameProcessTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}
