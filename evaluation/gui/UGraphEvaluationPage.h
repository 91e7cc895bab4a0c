#pragma once

#include "UAdminPage.h"
#include "UGraphEvaluation.h"

class QBarSeries;
class QBarCategoryAxis;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;
class QValueAxis;

// "Grafische Auswertungen": calls, minutes or charges of one of eleven periods as a bar chart,
// one bar per hour, day or month.
class TGraphEvaluationPage : public TAdminPage
{
    Q_OBJECT
public:
    explicit TGraphEvaluationPage(QWidget *parent = nullptr);

    void StartUp() override; // the period entries
    // Selects "Heute" when no period is chosen, builds the measure tree, hides the chart.
    void PageShown() override;

    void BuildGraphTree();
    // The tree's or the period combo's click: a measure fills the chart, the root hides it.
    void SelectGraphMeasure();
    void FillGraphSeries(TGraphMeasure m, TGraphPeriod p);

    QChart *Chart() const { return m_chart; }
    QChartView *ChartView() const { return m_view; }
    QBarSeries *Series() const { return m_series; }

private:
    bool m_changedByPress = false;
    QTreeWidget *m_tree;
    QComboBox *m_period;
    QChartView *m_view;
    QChart *m_chart;
    QBarSeries *m_series;
    QBarCategoryAxis *m_axisX;
    QValueAxis *m_axisY;
    QLabel *m_noValues;
    QPushButton *m_printButton;
};
