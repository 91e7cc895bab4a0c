#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

// A point in time as the programs and the database exchange it: days since 30.12.1899
// 00:00, the fraction being the time of day. Before the epoch the whole part counts days
// back and the fraction still runs forward from midnight (-1.25 is 29.12.1899 06:00).
// Conversions round to the millisecond; the values are wall-clock (local) time.
class TDateTime
{
public:
    TDateTime() = default;
    explicit TDateTime(double days)
        : m_value(days)
    {
    }

    static TDateTime FromDate(const QDate &date);
    static TDateTime FromDateTime(const QDate &date, const QTime &time);
    static TDateTime FromQDateTime(const QDateTime &dt);
    static TDateTime Now();
    // "dd.mm.yyyy" or "dd.mm.yyyy hh:nn[:ss]"; an invalid text gives 0 and sets *ok false.
    static TDateTime FromText(const QString &text, bool *ok = nullptr);

    double Value() const { return m_value; }
    QDate Date() const;
    QTime Time() const;
    QDateTime ToQDateTime() const; // local time
    // "dd.mm.yyyy hh:nn:ss" and "dd.mm.yyyy".
    QString ToText() const;
    QString DateText() const;

    // Whole days of the date (the integer part) and seconds of the day.
    int Days() const;
    int SecondsOfDay() const;
    TDateTime AddSeconds(qint64 seconds) const;
    TDateTime AddDays(int days) const { return FromDateTime(Date().addDays(days), Time()); }
    // Whole seconds from this to other, rounded to the nearest second.
    qint64 SecondsTo(const TDateTime &other) const;

    friend bool operator==(const TDateTime &a, const TDateTime &b) { return a.m_value == b.m_value; }
    friend bool operator!=(const TDateTime &a, const TDateTime &b) { return a.m_value != b.m_value; }
    friend bool operator<(const TDateTime &a, const TDateTime &b) { return a.Ordinal() < b.Ordinal(); }
    friend bool operator<=(const TDateTime &a, const TDateTime &b) { return a.Ordinal() <= b.Ordinal(); }
    friend bool operator>(const TDateTime &a, const TDateTime &b) { return a.Ordinal() > b.Ordinal(); }
    friend bool operator>=(const TDateTime &a, const TDateTime &b) { return a.Ordinal() >= b.Ordinal(); }

private:
    // Milliseconds since the epoch on a straight line (the stored form is not monotonic
    // before the epoch).
    qint64 Ordinal() const;
    double m_value = 0.0;
};

// While TZ is unset the C library reads "/etc/localtime" anew at each local-time conversion
// (many per imported call). Naming that file in TZ keeps the same zone and reads it once;
// a TZ the user set is left alone. Call at the start of main, before any thread starts.
void NameProcessTimeZone();
