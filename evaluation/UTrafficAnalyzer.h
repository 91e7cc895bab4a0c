#pragma once

#include "UCallEvaluation.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TDataModule_Hosp_Arvelo;

inline constexpr int SecondsPerDay = 86400;

// How many calls ran at the same time, second by second of the day, over a range of days:
// the maximum seen at each second and the sum over the days. A call occupies the seconds from
// its start to its end on each day it touches (an end before the start: the start's second
// only); the count per day comes from a difference array, so a call costs O(1) per day it
// touches, and each day O(86,400) once.
class TOccupancyCounter
{
public:
    // Days from .. to; to before from gives no day.
    TOccupancyCounter(const QDate &from, const QDate &to);

    int Days() const { return m_days; }
    QDate From() const { return m_from; }
    // Start and end as wall-clock milliseconds after from 00:00:00; a missing end is the start.
    void AddCallMs(qint64 startMs, std::optional<qint64> endMs);
    void AddCall(const QDateTime &start, const QDateTime &end);
    qint64 MsAfterFrom(const QDateTime &dt) const;

    struct TResult
    {
        int days = 0;
        std::vector<int> maximum; // 86,400 entries
        std::vector<double> sum;
        std::vector<double> average; // sum / days
    };
    TResult Result() const;

private:
    void Occupy(int day, int first, int n);

    QDate m_from;
    int m_days = 0;
    // Per day the difference-array events: position * 2 + 1 for a start, position * 2 for an end.
    std::vector<std::vector<uint32_t>> m_events;
};

// The filters of the analyzer; a ticked filter with an empty field does not restrict.
struct TTrafficFilter
{
    bool bundlesOn = false;
    QString bundles; // comma-separated trunk ids, compared exactly
    bool extensionsOn = false;
    QString extensions; // comma-separated extension prefixes
    bool numbersOn = false;
    QString numbers; // comma-separated prefixes of dialled numbers
    bool out = true, in = false, local = false, other = false, rest = false;
    bool withRinging = false; // [Admin] CTAMitKlingelzeit = "1": occupancy from the ringing start
};

// The comma-separated values up to the first empty one.
QStringList CommaValues(const QString &text);
// How far a call reaches from its start (TIMEANFANG) in milliseconds, to its end or its ringing
// start after it, or back to its ringing start: the expression of the calls index
// IX_CALLS_REACH, so that its MAX is read from the index.
QString CallReachSql();
// The furthest a plausible call reaches from its start (a day): how far the search for the calls
// of a period looks back before it. Calls that reach further are found by their reach.
inline constexpr qint64 PlausibleCallReachMs = qint64(SecondsPerDay) * 1000;
// The statement of the calls that touch the days from .. to: columns start and end as
// milliseconds after from 00:00:00 (wall clock). With reachMs (MAX of CallReachSql()) the
// start's index bounds the search to the days widened by it, at most by PlausibleCallReachMs;
// the calls that reach further are read by the index of their reach.
TSqlText TrafficStatement(
    const TTrafficFilter &f, const QDate &from, const QDate &to, std::optional<qint64> reachMs = std::nullopt);

// Reads the calls on a query of its own and counts them. progress(day, callsRead) is called
// every 25 calls. False with the error text when the statement fails.
bool RunTrafficAnalysis(TDataModule_Hosp_Arvelo &dm, const TTrafficFilter &f, TOccupancyCounter &counter,
    const std::function<void(const QDate &, int)> &progress = {}, QString *error = nullptr);
