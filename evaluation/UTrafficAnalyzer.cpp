#include "UTrafficAnalyzer.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UErrorHandlers.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace {
constexpr qint64 MsPerDay = qint64(SecondsPerDay) * 1000;

qint64 FloorDiv(qint64 a, qint64 b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
} // namespace

TOccupancyCounter::TOccupancyCounter(const QDate &from, const QDate &to)
    : m_from(from)
    , m_days(std::max<qint64>(0, from.daysTo(to) + 1))
    , m_events(m_days)
{
}

qint64 TOccupancyCounter::MsAfterFrom(const QDateTime &dt) const
{
    return m_from.daysTo(dt.date()) * MsPerDay + dt.time().msecsSinceStartOfDay();
}

void TOccupancyCounter::AddCall(const QDateTime &start, const QDateTime &end)
{
    if (!start.isValid())
        return;
    AddCallMs(MsAfterFrom(start), end.isValid() ? std::optional<qint64>(MsAfterFrom(end)) : std::nullopt);
}

void TOccupancyCounter::AddCallMs(qint64 startMs, std::optional<qint64> endMs)
{
    const qint64 end = std::max(startMs, endMs.value_or(startMs));
    const qint64 firstDay = std::max<qint64>(0, FloorDiv(startMs, MsPerDay));
    const qint64 lastDay = std::min<qint64>(m_days - 1, FloorDiv(end, MsPerDay));
    for (qint64 d = firstDay; d <= lastDay; ++d) {
        const qint64 dayStart = d * MsPerDay;
        const qint64 dayEnd = dayStart + MsPerDay - 1000; // 23:59:59
        const qint64 s = std::max(startMs, dayStart);
        const qint64 e = std::min(end, dayEnd);
        const qint64 n = std::llrint(double(e - s) / 1000.0); // halves to even
        if (n >= 0)
            Occupy(int(d), int((s - dayStart) / 1000), int(std::min<qint64>(n, SecondsPerDay - 1)));
    }
}

void TOccupancyCounter::Occupy(int day, int first, int n)
{
    std::vector<uint32_t> &ev = m_events[size_t(day)];
    const int last = first + n; // inclusive; past midnight it wraps to the day's start
    ev.push_back(uint32_t(first) * 2 + 1);
    if (last < SecondsPerDay) {
        ev.push_back(uint32_t(last + 1) * 2);
    } else {
        ev.push_back(uint32_t(SecondsPerDay) * 2);
        ev.push_back(1);
        ev.push_back(uint32_t(last - SecondsPerDay + 1) * 2);
    }
}

TOccupancyCounter::TResult TOccupancyCounter::Result() const
{
    TResult r;
    r.days = m_days;
    r.maximum.assign(SecondsPerDay, 0);
    r.sum.assign(SecondsPerDay, 0.0);
    r.average.assign(SecondsPerDay, 0.0);
    std::vector<int> diff(SecondsPerDay + 1);
    std::vector<qint64> sums(SecondsPerDay, 0);
    for (const std::vector<uint32_t> &ev : m_events) {
        if (ev.empty())
            continue;
        std::fill(diff.begin(), diff.end(), 0);
        for (uint32_t e : ev)
            diff[e >> 1] += (e & 1) ? 1 : -1;
        int counter = 0;
        for (int t = 0; t < SecondsPerDay; ++t) {
            counter += diff[size_t(t)];
            sums[size_t(t)] += counter;
            r.maximum[size_t(t)] = std::max(r.maximum[size_t(t)], counter);
        }
    }
    for (int t = 0; t < SecondsPerDay; ++t) {
        r.sum[size_t(t)] = double(sums[size_t(t)]);
        if (m_days > 0)
            r.average[size_t(t)] = r.sum[size_t(t)] / m_days;
    }
    return r;
}

QStringList CommaValues(const QString &text)
{
    QStringList values;
    for (const QString &v : text.split(QLatin1Char(','))) {
        if (v.isEmpty())
            break;
        values << v;
    }
    return values;
}

QString CallReachSql()
{
    return QStringLiteral(
        "MAXVALUE(DATEDIFF(MILLISECOND, TIMEANFANG, MAXVALUE(COALESCE(TIMEENDE, TIMEANFANG), "
        "COALESCE(TIMEKLINGEL, TIMEANFANG))), DATEDIFF(MILLISECOND, COALESCE(TIMEKLINGEL, TIMEANFANG), TIMEANFANG))");
}

TSqlText TrafficStatement(const TTrafficFilter &f, const QDate &from, const QDate &to, std::optional<qint64> reachMs)
{
    const QString start
        = f.withRinging ? QStringLiteral("COALESCE(TIMEKLINGEL, TIMEANFANG)") : QStringLiteral("TIMEANFANG");
    // The reference instant is our own date, written as a literal.
    const QString ref
        = QStringLiteral("TIMESTAMP '") + from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00'");
    const QDateTime first(from, QTime(0, 0)), last(to, QTime(23, 59, 59));
    const QString columns
        = QStringLiteral("SELECT DATEDIFF(MILLISECOND FROM %1 TO %2), DATEDIFF(MILLISECOND FROM %1 TO TIMEENDE) "
                         "FROM CALLS WHERE ")
              .arg(ref, start);

    // The exact condition and the filters, the same for every part of the statement.
    QString condition = QStringLiteral("%1 <= ? AND (%1 >= ? OR TIMEENDE >= ?)").arg(start);
    // A call that starts after the last day occupies nothing, whatever its end says.
    SqlParams conditionParams { last, first, first };
    auto anyOf = [&](const QStringList &values, const QString &form) {
        QStringList parts;
        for (const QString &v : values) {
            parts << form;
            conditionParams << v;
        }
        condition += QStringLiteral(" AND (") + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    };
    if (f.bundlesOn && !CommaValues(f.bundles).isEmpty())
        anyOf(CommaValues(f.bundles), QStringLiteral("BUENDEL = ?"));
    if (f.extensionsOn && !CommaValues(f.extensions).isEmpty())
        anyOf(CommaValues(f.extensions), QStringLiteral("VNST STARTING WITH ?"));
    if (f.numbersOn && !CommaValues(f.numbers).isEmpty())
        anyOf(CommaValues(f.numbers), QStringLiteral("ZIELNR STARTING WITH ?"));
    QStringList dirs;
    if (f.out)
        dirs << QStringLiteral("O");
    if (f.in)
        dirs << QStringLiteral("I");
    if (f.local)
        dirs << QStringLiteral("L");
    if (f.other)
        dirs << QStringLiteral("M");
    if (f.rest)
        dirs << QStringLiteral("X");
    if (dirs.isEmpty())
        condition += QStringLiteral(" AND CALLDIRECTION IS NULL");
    else
        anyOf(dirs, QStringLiteral("CALLDIRECTION = ?"));

    TSqlText t;
    t.sql = columns;
    if (!reachMs) {
        t.sql += condition;
        t.params = conditionParams;
        return t;
    }
    // No call reaches further from its start than reach: the calls that touch the days start
    // within them widened by reach, one range of the start's index however long the history
    // before them is. A call that reaches further than any plausible call (a ringing start
    // garbled to years before its start) must not widen that range for all: the few calls
    // beyond the plausible reach are read apart, by the index of the reach.
    const bool beyond = *reachMs > PlausibleCallReachMs;
    const qint64 widen = std::clamp<qint64>(*reachMs, 0, PlausibleCallReachMs) + 1000;
    QString range;
    SqlParams rangeParams;
    if (f.withRinging) {
        range = QStringLiteral("TIMEANFANG BETWEEN ? AND ?");
        rangeParams << first.addMSecs(-widen) << last.addMSecs(widen);
        t.sql += QStringLiteral("(") + range + QStringLiteral(" OR TIMEANFANG IS NULL) AND ");
    } else {
        range = QStringLiteral("TIMEANFANG >= ?");
        rangeParams << first.addMSecs(-widen);
        t.sql += range + QStringLiteral(" AND ");
    }
    t.sql += condition;
    t.params << rangeParams << conditionParams;
    if (beyond) {
        // The calls outside the range (a call without a start reaches nowhere) that reach
        // further than the plausible reach; the plan keeps the engine from reading the start's
        // index back to the first call for the condition's "start <= last day".
        t.sql += QStringLiteral(" UNION ALL ") + columns + CallReachSql() + QStringLiteral(" > ? AND NOT (") + range
            + QStringLiteral(") AND ") + condition + QStringLiteral(" PLAN (CALLS INDEX (IX_CALLS_REACH))");
        t.params << PlausibleCallReachMs << rangeParams << conditionParams;
    }
    return t;
}

bool RunTrafficAnalysis(TDataModule_Hosp_Arvelo &dm, const TTrafficFilter &f, TOccupancyCounter &counter,
    const std::function<void(const QDate &, int)> &progress, QString *error)
{
    if (counter.Days() <= 0)
        return true;
    // How far any call reaches from its start (a descending index on that answers at once);
    // without an answer the statement goes without the bound.
    std::optional<qint64> reach;
    const TSqlLookup r = dm.SelectValue(QStringLiteral("SELECT MAX(%1) FROM CALLS").arg(CallReachSql()));
    if (r.ok)
        reach = r.isNull() ? 0 : qint64(std::ceil(r.value.toDouble()));
    const TSqlText s = TrafficStatement(f, counter.From(), counter.From().addDays(counter.Days() - 1), reach);
    QSqlQuery q(dm.Database());
    if (!dm.OpenQuerySQL(q, { s.sql }, s.params, error))
        return false;
    int read = 0;
    while (q.next()) {
        const QVariant start = q.value(0), end = q.value(1);
        if (!start.isNull()) {
            const qint64 startMs = start.toLongLong();
            counter.AddCallMs(startMs, end.isNull() ? std::nullopt : std::optional<qint64>(end.toLongLong()));
        }
        if (++read % 25 == 0 && progress)
            progress(counter.From().addDays(FloorDiv(start.toLongLong(), MsPerDay)), read);
    }
    if (q.lastError().isValid()) {
        // The module reports failures to open a query; one that fails while it delivers rows
        // is reported here.
        ReportUnhandledError(SqlErrorText(q));
        if (error)
            *error = SqlErrorText(q);
        return false;
    }
    return true;
}
