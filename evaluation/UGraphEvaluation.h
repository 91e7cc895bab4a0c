#pragma once

#include "UCallEvaluation.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The eleven periods of the graphical evaluation, in the order of the period combo.
enum class TGraphPeriod {
    Heute,
    Gestern,
    DieseWoche,
    DieserMonat,
    DiesesQuartal,
    DiesesJahr,
    LetzteWoche,
    LetzterMonat,
    LetztesQuartal,
    LetztesJahr,
    Komplett,
};
inline constexpr int GraphPeriodCount = 11;
// The combo entries, untranslated ("Heute" .. "Komplett").
QStringList GraphPeriodNames();

// The measures of the tree, in node order.
enum class TGraphMeasure { Calls, Minutes, Charges };
QStringList GraphMeasureNames(); // "Gespräche", "Minuten", "Gebühren"
QString GraphMeasureTitle(TGraphMeasure m); // left axis title

enum class TGraphUnit { Hour, Day, Month };
QString GraphUnitTitle(TGraphUnit u); // bottom axis title: "Stunden", "Tag", "Monat"

// The calls a period covers; to is invalid for the open end of "Komplett".
struct TGraphRange
{
    QDateTime from, to;
    TGraphUnit unit = TGraphUnit::Hour;
};
// Weeks start on Monday.
TGraphRange GraphRange(TGraphPeriod p, const QDateTime &now);

// The measure of one group of calls: the fields that do not belong to the unit are 0.
struct TGraphRow
{
    int year = 0, month = 0, day = 0, hour = 0;
    double value = 0;
};

// The grouped statement on vcalls: columns year, month[, day[, hour]] and the measure (minutes
// still as seconds: GraphRowsFromValues divides).
TSqlText GraphStatement(TGraphMeasure m, const TGraphRange &r);

// One bar: "8." for an hour, "5.2" for a day (day.month), "3.2024" for a month (month.year).
struct TGraphBar
{
    QString label;
    double value = 0;
};
// The bars of a period: one per bucket, in order, each row placed on the bucket of its own
// date (rows outside the buckets are dropped). "Komplett" runs from the first to the last
// month that has a row, however many months that is; without rows it has no bucket.
QList<TGraphBar> GraphBars(TGraphPeriod p, const QDateTime &now, const QList<TGraphRow> &rows);

class TDataModule_Hosp_Arvelo;
// Runs GraphStatement on its own query; minutes come back as seconds / 60. False (rows
// untouched) with the error text when the statement fails.
bool LoadGraphRows(TDataModule_Hosp_Arvelo &dm, TGraphMeasure m, const TGraphRange &r, QList<TGraphRow> &rows,
    QString *error = nullptr);
