#pragma once

// Call pricing on the tariff model. The three pricing operations are members of the model
// (TTarife::CalcCharge, TTarife::TariffOfExtension, TTarif::CalcCharge, declared in UTarife.h)
// and are defined in UCharge.cpp, so that only the importer carries them.

#include "UTarife.h"

#include <QStringView>

#include <cstdint>

// The first zone, in key order, whose non-empty prefix begins the dialled number (not the
// longest prefix); nullptr when none does.
const TSonderGasse *FindZone(const TTarif &tariff, QStringView dialled);

// Charge in whole cents of a call priced by one zone: every interval beginning before the end
// costs the price of its band, by the weekday and time of day of its own beginning; the sum is
// rounded once, a half to the even cent. 0 when the call cannot be priced.
int32_t CalcZoneCharge(const TSonderGasse &zone, int seconds, double start);

// A date-time value (days since 30.12.1899, fraction = time of day) in whole seconds since then;
// false when it is not a usable date.
bool DateTimeToSeconds(double dateTime, int64_t *seconds);
