#include "UCharge.h"

#include <cmath>
#include <limits>

namespace {
constexpr int64_t SecondsPerDay = 86400;
// Pricing works in millionths of a cent, so that a sum of decimal prices is exact and its one
// rounding sees a true half.
constexpr int64_t MicroPerCent = 1000000;
constexpr double MaxPrice = 1e12; // cents per interval; beyond it the price is a fault
constexpr int UnreadableTakt = 60;

int64_t floorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Monday 1 .. Sunday 7; day 0 (30.12.1899) was a Saturday.
int isoWeekday(int64_t day)
{
    int64_t r = (day + 5) % 7;
    if (r < 0)
        r += 7;
    return int(r) + 1;
}

// Nearest whole cent, a half to the even cent; false outside the 32-bit range.
bool roundMicroToCents(int64_t micro, int32_t *cents)
{
    int64_t q = floorDiv(micro, MicroPerCent);
    const int64_t r = micro - q * MicroPerCent;
    if (r > MicroPerCent / 2 || (r == MicroPerCent / 2 && (q & 1)))
        ++q;
    if (q < std::numeric_limits<int32_t>::min() || q > std::numeric_limits<int32_t>::max())
        return false;
    *cents = int32_t(q);
    return true;
}
} // namespace

bool DateTimeToSeconds(double dateTime, int64_t *seconds)
{
    // Beyond the year 9999 (or before year 1) a date-time is a decoding fault, not a call.
    if (!std::isfinite(dateTime) || dateTime < -693594.0 || dateTime > 2958466.0)
        return false;
    *seconds = std::llround(dateTime * double(SecondsPerDay));
    return true;
}

const TSonderGasse *FindZone(const TTarif &tariff, QStringView dialled)
{
    for (const TSonderGasse &zone : tariff.Zonen)
        if (!zone.Gasse.isEmpty() && dialled.startsWith(zone.Gasse))
            return &zone;
    return nullptr;
}

int32_t CalcZoneCharge(const TSonderGasse &zone, int seconds, double start)
{
    int64_t t = 0;
    if (!DateTimeToSeconds(start, &t))
        return 0;
    const int64_t end = t + seconds;
    // The loader never leaves an interval below 1 s; a zone built elsewhere is priced alike.
    const int64_t takt = zone.Takt >= 1 ? zone.Takt : UnreadableTakt;
    const qsizetype bandCount = zone.Bands.size();
    int64_t sum = 0;

    // Rather than stepping interval by interval, take at once all intervals that begin while the
    // band stays the same: the band can change only at a band start or at midnight.
    while (t < end) {
        const int64_t day = floorDiv(t, SecondsPerDay);
        const int64_t dayStart = day * SecondsPerDay;
        const int tod = int(t - dayStart);
        const int digit = zone.DayDigit(isoWeekday(day));

        int64_t bandEnd = dayStart + SecondsPerDay;
        double price = 0; // a band the zone does not have adds nothing
        if (digit > 0) {
            if (digit <= bandCount)
                price = zone.Bands.at(digit - 1).Preis;
        } else if (bandCount > 0) {
            // A time equal to a band's start still belongs to the band before it.
            qsizetype b = 0;
            while (b + 1 < bandCount && tod > zone.Bands.at(b + 1).StartSec)
                ++b;
            price = zone.Bands.at(b).Preis;
            if (b + 1 < bandCount)
                bandEnd = dayStart + zone.Bands.at(b + 1).StartSec + 1;
        }

        const int64_t limit = qMin(bandEnd, end);
        const int64_t count = (limit - t + takt - 1) / takt;
        if (!(std::fabs(price) <= MaxPrice))
            return 0;
        const int64_t micro = std::llround(price * double(MicroPerCent));
        int64_t part = 0;
        if (__builtin_mul_overflow(count, micro, &part) || __builtin_add_overflow(sum, part, &sum))
            return 0;
        t += count * takt;
    }

    int32_t cents = 0;
    return roundMicroToCents(sum, &cents) ? cents : 0;
}

int32_t TTarif::CalcCharge(QStringView dialled, int seconds, int units, double start) const
{
    if (const TSonderGasse *zone = FindZone(*this, dialled))
        return CalcZoneCharge(*zone, seconds, start);
    const int64_t charge = int64_t(units) * Einheit;
    if (charge < std::numeric_limits<int32_t>::min() || charge > std::numeric_limits<int32_t>::max())
        return 0;
    return int32_t(charge);
}

int TTarife::TariffOfExtension(const QString &extension) const
{
    const int n = mapTariff(extension);
    return Slot(n).InUse() ? n : 0;
}

int32_t TTarife::CalcCharge(
    const QString &extension, QStringView dialled, int tariff, int units, int seconds, double start) const
{
    const int n = tariff == -1 ? mapTariff(extension) : tariff;
    if (n < 0 || n >= SlotCount)
        return 0;
    const TTarif &slot = Slot(n).InUse() ? Slot(n) : Slot(0);
    if (!slot.InUse())
        return 0;
    return slot.CalcCharge(dialled, seconds, units, start);
}
