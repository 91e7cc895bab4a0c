#pragma once

#include "UAdminPage.h"
#include "UTrafficAnalyzer.h"

class QAreaSeries;
class QCategoryAxis;
class QChart;
class QChartView;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QValueAxis;

// "Call Traffic Analyzer": how many calls ran at once at each second of the day, over a range
// of days: the maximum and the average as two area series of 86,400 points.
class TTrafficAnalyzerPage : public TAdminPage
{
    Q_OBJECT
public:
    explicit TTrafficAnalyzerPage(QWidget *parent = nullptr);

    // The previous month as period, empty series, the three filters empty and off.
    void StartUp() override;

    // "Auslastung". The window stays responsive meanwhile; the disabled button keeps a second
    // analysis from starting.
    void Analyse();
    bool IsRunning() const { return m_running; }
    // Least time between two turns of the event loop while an analysis reads (50 ms).
    void SetEventInterval(int ms) { m_eventInterval = ms; }

    QChart *Chart() const { return m_chart; }
    QChartView *ChartView() const { return m_view; }
    QAreaSeries *MaximumSeries() const { return m_maxArea; }
    QAreaSeries *AverageSeries() const { return m_avgArea; }
    // The last analysis (empty before the first).
    const TOccupancyCounter::TResult &LastResult() const { return m_result; }

private:
    TTrafficFilter filter() const;
    void clearSeries();

    bool m_running = false;
    int m_eventInterval = 50;
    TOccupancyCounter::TResult m_result;

    QDateEdit *m_von, *m_bis;
    QCheckBox *m_bSub, *m_aSub, *m_bndl;
    QLineEdit *m_bSubEdit, *m_aSubEdit, *m_bndlEdit;
    QCheckBox *m_out, *m_in, *m_local, *m_other, *m_rest;
    QCheckBox *m_showMax, *m_showAvg;
    QPushButton *m_run, *m_printButton;
    QLabel *m_stats;
    QChartView *m_view;
    QChart *m_chart;
    QLineSeries *m_maxLine, *m_avgLine;
    QAreaSeries *m_maxArea, *m_avgArea;
    QCategoryAxis *m_axisX;
    QValueAxis *m_axisY;
};
