/*
 * Builds the TSetGS that maps the demo's semicolon-separated records. Each used field gets its
 * place in the record order listed below, with length 0. The end, ring and extra fields 2 to 9 are
 * marked absent with {-1, 0}. The date and time formats are fixed, and the caller supplies the
 * direction number.
 */
#pragma once

// The record layout of the demo site's import files, also the import tests' layout:
// direction;date;time;seconds;extension;dialled;units;trunk;PIN;note

#include "UGebuehr.h"

inline TSetGS DemoSeparatedLayout(int direction)
{
    TSetGS gs;
    const TPosLen absent { -1, 0 };
    for (TPosLen *p : { &gs.EndeDatum, &gs.EndeZeit, &gs.KlingelDatum, &gs.KlingelZeit, &gs.KlingelDauer })
        *p = absent;
    for (int i = 2; i <= 9; ++i)
        *gs.Zusatz(i) = absent;
    gs.StartDatum = { 2, 0 };
    gs.StartZeit = { 3, 0 };
    gs.Dauer = { 4, 0 };
    gs.ASub = { 5, 0 };
    gs.BSub = { 6, 0 };
    gs.Takte = { 7, 0 };
    gs.Buendel = { 8, 0 };
    gs.PIN = { 9, 0 };
    gs.Zusatz1 = { 10, 0 };
    gs.PINDaten = true;
    gs.PINPosition = 1;
    gs.StartDatumForm = QStringLiteral("dd.mm.yyyy");
    gs.StartZeitForm = QStringLiteral("hh:nn:ss");
    gs.DirectionNumber = direction;
    return gs;
}
