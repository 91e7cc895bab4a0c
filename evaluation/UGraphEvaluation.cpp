/*
 * Turns a chosen period into a time range and a bucket unit, builds a grouped statement over
 * VCALLS for that range, loads its rows and spreads them into labelled bars. GraphRange, DaysOf
 * and GraphBars all work from the same "now", so the buckets GraphBars lays out match the range
 * the statement read. The unit fixes both the grouping columns of GraphStatement and the column
 * positions LoadGraphRows reads. GraphBars takes the unit from GraphRange rather than from the
 * rows, so callers must pass it the same period and "now" they loaded with.
 */
#include "UGraphEvaluation.h"

#include "UDB_Arvelo.h"
#include "UErrorHandlers.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

QStringList GraphPeriodNames()
{
    return { QStringLiteral("Heute"), QStringLiteral("Gestern"), QStringLiteral("Diese Woche"),
        QStringLiteral("Dieser Monat"), QStringLiteral("Dieses Quartal"), QStringLiteral("Dieses Jahr"),
        QStringLiteral("Letzte Woche"), QStringLiteral("Letzter Monat"), QStringLiteral("Letztes Quartal"),
        QStringLiteral("Letztes Jahr"), QStringLiteral("Komplett") };
}

QStringList GraphMeasureNames()
{
    return { QStringLiteral("Gespräche"), QStringLiteral("Minuten"), QStringLiteral("Gebühren") };
}

QString GraphMeasureTitle(TGraphMeasure m)
{
    switch (m) {
    case TGraphMeasure::Calls:
        return QStringLiteral("Gespräche");
    case TGraphMeasure::Minutes:
        return QStringLiteral("Minuten");
    case TGraphMeasure::Charges:
        return QStringLiteral("Gebühren (Cent)");
    }
    return QString();
}

QString GraphUnitTitle(TGraphUnit u)
{
    switch (u) {
    case TGraphUnit::Hour:
        return QStringLiteral("Stunden");
    case TGraphUnit::Day:
        return QStringLiteral("Tag");
    case TGraphUnit::Month:
        return QStringLiteral("Monat");
    }
    return QString();
}

namespace {

const QTime DayStart(0, 0, 0);
const QTime DayEnd(23, 59, 59);

// Steps back to Monday: Monday (1) stays put, Wednesday (3) goes back 2 days, Sunday (7) goes back
// 6.
QDate WeekStart(const QDate &d)
{
    return d.addDays(1 - d.dayOfWeek()); // dayOfWeek: Monday 1 .. Sunday 7
}

QDate QuarterStart(const QDate &d)
{
    // Month 5 gives (4 / 3) * 3 + 1 = 4, so April 1; months 1..3 give January 1.
    return QDate(d.year(), (d.month() - 1) / 3 * 3 + 1, 1);
}

QDateTime At(const QDate &d, const QTime &t)
{
    return QDateTime(d, t);
}

// The calendar days of a bucket list of day buckets.
struct TDays
{
    QDate first, last;
};

// The first and last day of the day buckets. This quarter ends at today, so it has no empty future
// bars, while this week and this month run to their last day. Periods without day buckets fall to
// today alone.
TDays DaysOf(TGraphPeriod p, const QDate &today)
{
    switch (p) {
    case TGraphPeriod::DieseWoche:
        return { WeekStart(today), WeekStart(today).addDays(6) };
    case TGraphPeriod::DieserMonat: {
        const QDate first(today.year(), today.month(), 1);
        return { first, first.addDays(first.daysInMonth() - 1) };
    }
    case TGraphPeriod::DiesesQuartal:
        return { QuarterStart(today), today };
    case TGraphPeriod::LetzteWoche:
        return { WeekStart(today).addDays(-7), WeekStart(today).addDays(-1) };
    case TGraphPeriod::LetzterMonat: {
        // Going back from the 1st avoids addMonths clamping: March 31 becomes March 1, then
        // February 1.
        const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
        return { first, first.addDays(first.daysInMonth() - 1) };
    }
    case TGraphPeriod::LetztesQuartal: {
        const QDate first = QuarterStart(today).addMonths(-3);
        return { first, QuarterStart(today).addDays(-1) };
    }
    default:
        return { today, today };
    }
}

// Consecutive months give consecutive keys across year ends, so a plain loop can step through
// them: 2024-03 gives 2024 * 12 + 2 = 24290, and 24290 % 12 + 1 = 3, 24290 / 12 = 2024 reverse it.
qint64 MonthKey(int year, int month)
{
    return qint64(year) * 12 + (month - 1);
}

} // namespace

// Current periods end at now; finished ones end at 23:59:59 of their last day, so a BETWEEN on the
// range takes that whole last day.
TGraphRange GraphRange(TGraphPeriod p, const QDateTime &now)
{
    const QDate today = now.date();
    switch (p) {
    case TGraphPeriod::Heute:
        return { At(today, DayStart), now, TGraphUnit::Hour };
    case TGraphPeriod::Gestern:
        return { At(today.addDays(-1), DayStart), At(today.addDays(-1), DayEnd), TGraphUnit::Hour };
    case TGraphPeriod::DieseWoche:
    case TGraphPeriod::DieserMonat:
    case TGraphPeriod::DiesesQuartal:
        return { At(DaysOf(p, today).first, DayStart), now, TGraphUnit::Day };
    case TGraphPeriod::LetzteWoche:
    case TGraphPeriod::LetzterMonat:
    case TGraphPeriod::LetztesQuartal: {
        const TDays d = DaysOf(p, today);
        return { At(d.first, DayStart), At(d.last, DayEnd), TGraphUnit::Day };
    }
    case TGraphPeriod::DiesesJahr:
        return { At(QDate(today.year(), 1, 1), DayStart), now, TGraphUnit::Month };
    case TGraphPeriod::LetztesJahr:
        return { At(QDate(today.year() - 1, 1, 1), DayStart), At(QDate(today.year() - 1, 12, 31), DayEnd),
            TGraphUnit::Month };
    case TGraphPeriod::Komplett:
        // An invalid end tells GraphStatement to leave the range open upwards.
        return { At(QDate(1970, 1, 1), DayStart), QDateTime(), TGraphUnit::Month };
    }
    return {};
}

TSqlText GraphStatement(TGraphMeasure m, const TGraphRange &r)
{
    // The same list is selected and grouped, so the measure sits in column 2 for months, 3 for
    // days and 4 for hours, which LoadGraphRows relies on.
    QString groups = QStringLiteral("AJAHR, AMONAT");
    if (r.unit != TGraphUnit::Month)
        groups += QStringLiteral(", ATAG");
    if (r.unit == TGraphUnit::Hour)
        groups += QStringLiteral(", ASTUNDE");
    QString value;
    switch (m) {
    case TGraphMeasure::Calls:
        value = QStringLiteral("COUNT(CALLID)");
        break;
    case TGraphMeasure::Minutes:
        value = QStringLiteral("SUM(DAUER)");
        break;
    case TGraphMeasure::Charges:
        value = QStringLiteral("SUM(BETRAG)");
        break;
    }
    TSqlText t;
    t.sql = QStringLiteral("SELECT ") + groups + QStringLiteral(", ") + value + QStringLiteral(" FROM VCALLS WHERE ");
    // The parameters are bound in the order of the placeholders: from, then to when there is one.
    if (r.to.isValid()) {
        t.sql += QStringLiteral("TIMEANFANG BETWEEN ? AND ?");
        t.params << r.from << r.to;
    } else {
        t.sql += QStringLiteral("TIMEANFANG >= ?");
        t.params << r.from;
    }
    t.sql += QStringLiteral(" GROUP BY ") + groups;
    return t;
}

QList<TGraphBar> GraphBars(TGraphPeriod p, const QDateTime &now, const QList<TGraphRow> &rows)
{
    const QDate today = now.date();
    const TGraphUnit unit = GraphRange(p, now).unit;
    QList<TGraphBar> bars;
    // Bucket key of a row or bucket; each row lands on the bucket with its own key.
    QHash<qint64, int> index;
    // Each bucket key maps to the position of its bar, so a row finds its bar by key in one
    // lookup.
    auto add = [&](qint64 key, const QString &label) {
        index.insert(key, int(bars.size()));
        bars.append({ label, 0 });
    };
    auto dayKey = [](const QDate &d) { return d.toJulianDay(); };

    if (unit == TGraphUnit::Hour) {
        const QDate day = p == TGraphPeriod::Heute ? today : today.addDays(-1);
        for (int h = 0; h < 24; ++h)
            add(dayKey(day) * 24 + h, QString::number(h) + QLatin1Char('.'));
        for (const TGraphRow &r : rows) {
            const QDate d(r.year, r.month, r.day);
            // Rows whose date is invalid, or whose hour key matches no bucket (another day, or an
            // hour outside 0..23), are dropped.
            if (const auto it = index.constFind(dayKey(d) * 24 + r.hour); d.isValid() && it != index.cend())
                bars[*it].value += r.value;
        }
        return bars;
    }
    if (unit == TGraphUnit::Day) {
        const TDays days = DaysOf(p, today);
        for (QDate d = days.first; d <= days.last; d = d.addDays(1))
            add(dayKey(d), QStringLiteral("%1.%2").arg(d.day()).arg(d.month()));
        for (const TGraphRow &r : rows) {
            const QDate d(r.year, r.month, r.day);
            if (const auto it = index.constFind(dayKey(d)); d.isValid() && it != index.cend())
                bars[*it].value += r.value;
        }
        return bars;
    }
    // last < first marks "no bucket yet"; if no row has a valid month, the loop below adds nothing
    // and Komplett returns no bars.
    qint64 first = 0, last = -1;
    if (p == TGraphPeriod::Komplett) {
        for (const TGraphRow &r : rows) {
            // Month 0 would otherwise map to the previous year's December, since MonthKey(2024, 0)
            // equals the key of 2023-12.
            if (r.month < 1 || r.month > 12)
                continue;
            const qint64 k = MonthKey(r.year, r.month);
            if (last < first) {
                first = last = k;
            } else {
                first = std::min(first, k);
                last = std::max(last, k);
            }
        }
    } else {
        // The bars always cover January to December, so this year's future months appear with
        // value 0.
        const int year = p == TGraphPeriod::DiesesJahr ? today.year() : today.year() - 1;
        first = MonthKey(year, 1);
        last = MonthKey(year, 12);
    }
    for (qint64 k = first; k <= last; ++k)
        add(k, QStringLiteral("%1.%2").arg(k % 12 + 1).arg(k / 12));
    for (const TGraphRow &r : rows) {
        if (r.month < 1 || r.month > 12)
            continue;
        if (const auto it = index.constFind(MonthKey(r.year, r.month)); it != index.cend())
            bars[*it].value += r.value;
    }
    return bars;
}

// Rows are gathered in a local list and moved out only on success, so on any failure the caller's
// rows stay as they were.
bool LoadGraphRows(
    TDataModule_Hosp_Arvelo &dm, TGraphMeasure m, const TGraphRange &r, QList<TGraphRow> &rows, QString *error)
{
    const TSqlText s = GraphStatement(m, r);
    QSqlQuery q(dm.Database());
    if (!dm.OpenQuerySQL(q, { s.sql }, s.params, error))
        return false;
    // Must match the grouping columns GraphStatement put before the measure.
    const int valueCol = r.unit == TGraphUnit::Month ? 2 : r.unit == TGraphUnit::Day ? 3 : 4;
    QList<TGraphRow> read;
    while (q.next()) {
        TGraphRow row;
        row.year = q.value(0).toInt();
        row.month = q.value(1).toInt();
        if (r.unit != TGraphUnit::Month)
            row.day = q.value(2).toInt();
        if (r.unit == TGraphUnit::Hour)
            row.hour = q.value(3).toInt();
        row.value = q.value(valueCol).toDouble();
        if (m == TGraphMeasure::Minutes)
            row.value /= 60.0;
        read.append(row);
    }
    // Catches errors raised while stepping through the rows, after the query opened without one.
    if (q.lastError().isValid()) {
        // The module reports failures to open a query; one that fails while it delivers rows
        // is reported here.
        ReportUnhandledError(SqlErrorText(q));
        if (error)
            *error = SqlErrorText(q);
        return false;
    }
    rows = std::move(read);
    return true;
}
