#pragma once

#include "UqmChart.h"

#include <QDialog>

#include <memory>

class QAbstractAxis;
class QAbstractSeries;
class QChart;
class QChartView;
class QLabel;
class QMenu;
class QPushButton;

// The chart builder: puts the series of a statistics result on a chart. It owns the series and
// axes it added; destroying it takes them off the chart again.
class TqmChart
{
public:
    explicit TqmChart(int kind);
    ~TqmChart();
    TqmChart(const TqmChart &) = delete;
    TqmChart &operator=(const TqmChart &) = delete;

    TChartKind Kind() const { return m_kind; }

    // Shows build (made for this builder's kind) on the chart with title as its title text;
    // the view takes the zoom option.
    void Show(const TChartBuild &build, const QString &title, QChart *chart, QChartView *view);
    // Applies the options that the chart component knows: legend place, frame and colour, title,
    // axes, chart colour, zoom (a chart without 3D ignores 3D and depth; the title has no frame).
    void ApplyOptions(const TChartOptions &o, QChart *chart, QChartView *view);

    // The shown series, one per active series of the build (a bar chart shows them as the sets
    // of one bar series).
    QList<QAbstractSeries *> Series() const { return m_series; }
    // What the user should know to read the chart (bars that stand for several categories);
    // empty when nothing.
    QString Note() const { return m_note; }

private:
    void Clear();
    void ShowXY(const TChartBuild &build);
    void ShowBars(const TChartBuild &build);
    void ShowPies(const TChartBuild &build);

    TChartKind m_kind;
    QChart *m_chart = nullptr;
    QList<QAbstractSeries *> m_series;
    QList<QAbstractAxis *> m_axes;
    QString m_title;
    QString m_note;
};

// "Grafische Anzeige des Ergebnisses": the chart of a statistics result.
class TForm_AnzeigeGrafisch : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_AnzeigeGrafisch(QWidget *parent = nullptr);
    ~TForm_AnzeigeGrafisch() override;

    // The kind box's item index + 1, set before showing.
    void SetKind(int kind) { m_kind = kind; }
    // The chart's title (the script name), shown when the options show a title.
    void SetTitle(const QString &title) { m_title = title; }
    // The result as built into series; each showing puts it on the chart with a new builder.
    void SetData(const TChartBuild &build) { m_build = build; }

    QChart *Chart() const { return m_chart; }
    QChartView *ChartView() const { return m_view; }
    TqmChart *Builder() const { return m_builder.get(); }
    QString Title() const { return m_title; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    void FormShow();
    void BuildPopupMenu();

    int m_kind = int(TChartKind::Bar);
    QString m_title;
    TChartBuild m_build;
    std::unique_ptr<TqmChart> m_builder;
    QChart *m_chart;
    QChartView *m_view;
    QLabel *m_problem;
    QLabel *m_note;
    QPushButton *m_end;
    QMenu *m_popup;
};
