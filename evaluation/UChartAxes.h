#pragma once

#include <QString>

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

// Puts a value axis (QValueAxis) on the ticks t with whole-number labels; they stay whole
// numbers after zooming.
template <typename ValueAxis> void SetWholeNumberTicks(ValueAxis *axis, const TAxisTicks &t)
{
    axis->setRange(t.min, t.max);
    axis->setTickType(ValueAxis::TicksDynamic);
    axis->setTickAnchor(t.min);
    axis->setTickInterval(t.step);
    axis->setLabelFormat(QStringLiteral("%d"));
}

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

// Sets category labels of a bar axis (QBarCategoryAxis) for count categories side by side:
// upright from UprightLabelsFrom on, and then whole, as an upright label takes the height it
// needs instead of being cut to the width of its bar.
template <typename CategoryAxis> void SetCategoryLabelsUpright(CategoryAxis *axis, qsizetype count)
{
    const bool upright = count >= UprightLabelsFrom;
    axis->setLabelsAngle(upright ? -90 : 0);
    axis->setTruncateLabels(!upright);
}
