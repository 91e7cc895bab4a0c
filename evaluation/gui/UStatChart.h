#pragma once

#include <QString>

class QWidget;
class TStatisticsRun;

// The chart window of a statistics result: kind is the chart kind of the result window's
// choice (1 "Linien" .. 7 "Feste Linien"), title the script name; the rows are read from run
// (a cursor of its own from the first row). Shown modally over parent.
void ShowStatisticsChart(TStatisticsRun &run, int kind, const QString &title, QWidget *parent);
