#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// One time band of a special zone: from its start time of day on, every charge interval
// costs Preis cents.
struct TZoneBand
{
    int StartSec = 0; // seconds since midnight, 0..86399
    double Preis = 0; // cents per charge interval, fractions allowed

    double Start() const { return StartSec / 86400.0; } // fraction of a day

    friend bool operator==(const TZoneBand &, const TZoneBand &) = default;
};

// One special number zone of a tariff: dialled numbers beginning with Gasse are priced per
// charge interval of Takt seconds, by weekday and time band.
struct TSonderGasse
{
    QString Gasse;
    int Takt = 60;
    // One character per day type, Monday first through Sunday, then holidays. "0" picks the band
    // by time of day; a digit d > 0 picks band d (1-based) for the whole day.
    QString Maske;
    QList<TZoneBand> Bands; // sorted by start time once loaded

    // The mask digit of an ISO weekday (Monday 1 .. Sunday 7); 0 for a non-digit or a short mask.
    int DayDigit(int isoDay) const
    {
        if (isoDay < 1 || isoDay > Maske.size())
            return 0;
        const char16_t c = Maske.at(isoDay - 1).unicode();
        return c >= u'0' && c <= u'9' ? c - u'0' : 0;
    }

    friend bool operator==(const TSonderGasse &, const TSonderGasse &) = default;
};

// The text form of a zone, as stored under the keys Sonder<k> and in the special-zone file:
// "prefix;interval;mask;time;price;time;price...". Times are read with ":" and prices with a
// decimal comma or point, whatever the machine's locale; the written forms are "hh:nn:ss" and a
// decimal comma.

// Reads a zone value into zone (bands in the order written, not yet sorted). Every field that
// cannot be read gets its fallback (interval 60, also for an interval below 1 s; time 00:00;
// price 0) and is described in problems. Returns true when no field needed a fallback.
bool ParseSpecialZoneValue(QStringView value, TSonderGasse &zone, QStringList *problems = nullptr);
QString FormatSpecialZoneValue(const TSonderGasse &zone);
// Whether the tariff model reads the two values as the same zone (prefix, interval, mask and
// bands sorted by start time). An empty value, which ends a tariff's zones, equals only an
// empty value.
bool SameSpecialZone(QStringView a, QStringView b);

// Pads a mask with "0" or cuts it to 8 characters; a mask of exactly 9 characters stays as written.
QString NormalizeDayMask(const QString &mask);

// "hh:nn" or "hh:nn:ss" (one or two digits each) -> seconds since midnight; -1 when unreadable.
int ParseZoneTime(QStringView text);
QString FormatZoneTime(int secondsOfDay); // "hh:nn:ss"

// A decimal number with "," or "." -> cents; ok false (and 0) when unreadable.
double ParseZonePrice(QStringView text, bool *ok = nullptr);
QString FormatZonePrice(double cents); // shortest exact form with a decimal comma: "9", "0,4"

// Exchange sort of the bands by start time. Kept as this exact exchange sort because, for bands
// with equal start times, the resulting order decides which band a mask digit picks.
void SortZoneBands(QList<TZoneBand> &bands);
