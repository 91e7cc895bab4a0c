#pragma once

#include "UqmChart.h"

class QWidget;
class TStatResultSource;

// "Anzeigen" of the statistics result window: the chart window of the result, shown modally.
// scriptName is the chart's title, chartKind the kind box's item index + 1; the first column
// gives the x values, every further column one series.
void ShowStatisticsChart(const QString &scriptName, int chartKind, const QStringList &columnNames,
    const QList<TChartColumnKind> &kinds, const QList<QVariantList> &rows, QWidget *parent);
// The same from a result read once from its current position (kinds e.g. from
// ChartColumnKinds(source.Record())); progress as for BuildChartSeries.
void ShowStatisticsChart(const QString &scriptName, int chartKind, const QList<TChartColumnKind> &kinds,
    TStatResultSource &src, QWidget *parent, const std::function<void(int rows)> &progress = {});
