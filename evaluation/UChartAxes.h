#pragma once

// Ticks of a chart axis: from min to max in count - 1 equal steps.
struct TAxisTicks
{
    double min = 0;
    double max = 1;
    double step = 1;
    int count = 2;
};

// An axis of counts (calls, minutes, cents): it covers lo..hi and every tick is a whole
// number, steps of 1, 2 or 5 times a power of ten, at most maxSteps of them.
TAxisTicks WholeNumberTicks(double lo, double hi, int maxSteps = 10);

// A date axis over day numbers (days since 30.12.1899 with the time as fraction): it runs
// from midnight to midnight and every tick falls on the start of a day, at most maxSteps of them.
TAxisTicks DayTicks(double loDays, double hiDays, int maxSteps = 10);

// True when every value is a whole number (an axis of counts).
template <typename List> bool AllWholeNumbers(const List &values)
{
    for (double v : values)
        if (v != static_cast<double>(static_cast<long long>(v)))
            return false;
    return true;
}

// Category labels turn upright once there are more of them than fit side by side.
inline constexpr int UprightLabelsFrom = 13;
