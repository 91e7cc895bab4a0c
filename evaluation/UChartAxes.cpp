/*
 * Computes the tick layouts for the evaluation charts. WholeNumberTicks widens a value range
 * outward to multiples of a 1-2-5 step that niceWholeStep picks. DayTicks widens a range to whole
 * days with a whole-day step. Both return the default ticks for a non-finite bound and swap
 * reversed bounds.
 */
#include "UChartAxes.h"

#include <algorithm>
#include <cmath>

namespace {
// The smallest step of 1, 2 or 5 times a power of ten (at least 1) that covers span in maxSteps steps.
double niceWholeStep(double span, int maxSteps)
{
    const double raw = span / std::max(1, maxSteps);
    double power = 1;
    // With a span of 37 and 10 steps, raw is 3.7, power stays 1, and 5 is the first factor to
    // reach it.
    while (power * 10 <= raw)
        power *= 10;
    for (double f : { 1.0, 2.0, 5.0, 10.0 })
        if (f * power >= raw)
            return std::max(1.0, f * power);
    return std::max(1.0, 10 * power);
}
} // namespace

TAxisTicks WholeNumberTicks(double lo, double hi, int maxSteps)
{
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return {};
    if (hi < lo)
        std::swap(lo, hi);
    double first = std::floor(lo);
    double last = std::ceil(hi);
    // Equal bounds, such as lo = hi = 5, are widened to one unit so that the step stays positive.
    if (last <= first)
        last = first + 1;
    const double step = niceWholeStep(last - first, maxSteps);
    // For lo 3.2 and hi 41.5: 3 to 42 gives a step of 5, so the axis runs from 0 to 45 with 10
    // ticks.
    first = std::floor(first / step) * step;
    last = std::ceil(last / step) * step;
    TAxisTicks t;
    t.min = first;
    t.max = last;
    t.step = step;
    t.count = int(std::lround((last - first) / step)) + 1;
    return t;
}

TAxisTicks DayTicks(double loDays, double hiDays, int maxSteps)
{
    if (!std::isfinite(loDays) || !std::isfinite(hiDays))
        return {};
    if (hiDays < loDays)
        std::swap(loDays, hiDays);
    const double first = std::floor(loDays);
    double last = std::ceil(hiDays);
    if (last <= first)
        last = first + 1;
    const double days = last - first;
    // For 2.5 to 40.2: 39 days, a step of 4, 10 steps, so the axis runs from 2 to 42 with 11
    // ticks.
    const double step = std::ceil(days / std::max(1, maxSteps));
    const double steps = std::ceil(days / step);
    TAxisTicks t;
    t.min = first;
    t.max = first + steps * step;
    t.step = step;
    t.count = int(steps) + 1;
    return t;
}
