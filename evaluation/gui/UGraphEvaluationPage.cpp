/*
 * Shows one measure over one period as a bar chart. A tree lists the measures under a root and a
 * combo box lists the periods; choosing either calls SelectGraphMeasure, which casts the current
 * tree child's index and the combo index to the measure and period enums for FillGraphSeries. So
 * the tree order and the combo order must match those enums. FillGraphSeries loads the rows from
 * the data module, then either replaces the bars and labels or swaps the chart for the "no values"
 * label when nothing came back.
 */
#include "UGraphEvaluationPage.h"

#include "UChartAxes.h"
#include "UChartPrint.h"
#include "UDB_Arvelo.h"
#include "UEvalClock.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <QValueAxis>
#include <utility>

TGraphEvaluationPage::TGraphEvaluationPage(QWidget *parent)
    : TAdminPage(parent)
{
    setObjectName(QStringLiteral("GraphEvaluationPage"));
    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    top->addLayout(left);
    m_tree = new QTreeWidget;
    m_tree->setObjectName(QStringLiteral("TreeView_AuswGraphik"));
    m_tree->setHeaderHidden(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    left->addWidget(m_tree, 1);
    auto *periodLabel = new QLabel(QStringLiteral("Zeitraum:"));
    periodLabel->setObjectName(QStringLiteral("Label_AuswGrafZeitraum"));
    left->addWidget(periodLabel);
    m_period = new QComboBox;
    m_period->setObjectName(QStringLiteral("ComboBox_AuswGrafZeitraum"));
    left->addWidget(m_period);
    m_printButton = new QPushButton(QStringLiteral("Drucken"));
    m_printButton->setObjectName(QStringLiteral("Button_GraphPrint"));
    left->addWidget(m_printButton);

    auto *right = new QVBoxLayout;
    top->addLayout(right, 1);
    m_chart = new QChart;
    m_chart->setObjectName(QStringLiteral("Chart_Graph"));
    m_chart->legend()->hide();
    m_series = new QBarSeries;
    m_series->setObjectName(QStringLiteral("Series1"));
    m_chart->addSeries(m_series);
    m_axisX = new QBarCategoryAxis;
    m_axisY = new QValueAxis;
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    m_series->attachAxis(m_axisX);
    m_series->attachAxis(m_axisY);
    m_view = new QChartView(m_chart);
    m_view->setObjectName(QStringLiteral("ChartView_Graph"));
    m_view->setRubberBand(QChartView::RectangleRubberBand);
    right->addWidget(m_view, 1);
    m_noValues = new QLabel(QStringLiteral("Keine Werte für diesen Zeitraum vorhanden!"));
    m_noValues->setObjectName(QStringLiteral("Panel_StatistKeineWerte"));
    m_noValues->setAlignment(Qt::AlignCenter);
    m_noValues->hide();
    right->addWidget(m_noValues);

    // Zooming never shows negative counts.
    connect(m_axisY, &QValueAxis::rangeChanged, this, [this](qreal min, qreal max) {
        // Setting the clamped range raises rangeChanged once more, now with no negative bound, so
        // the handler stops there; a zoom to -3..12 becomes 0..12.
        if (min < 0 || max < 0)
            m_axisY->setRange(std::max<qreal>(min, 0), std::max<qreal>(max, 0));
    });
    // A click that makes an item current has filled the chart already; a click on the current
    // item fills it again.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this] {
        // Qt sends currentItemChanged on the mouse press and itemClicked on the release. A button
        // still down here means the coming itemClicked belongs to the same click and must not load
        // the data twice; a change made with the keys leaves the flag false.
        m_changedByPress = QApplication::mouseButtons() != Qt::NoButton;
        SelectGraphMeasure();
    });
    connect(m_tree, &QTreeWidget::itemClicked, this, [this] {
        // std::exchange reads and resets the flag in one step, so only the click right after a
        // press-made change is skipped; a click on the item that is already current finds the flag
        // false and refills the chart.
        if (!std::exchange(m_changedByPress, false))
            SelectGraphMeasure();
    });
    connect(m_period, &QComboBox::activated, this, [this] { SelectGraphMeasure(); });
    connect(m_printButton, &QPushButton::clicked, this, [this] { PrintChart(m_chart); });
}

void TGraphEvaluationPage::StartUp()
{
    m_period->clear();
    // The combo's indexes are later cast to TGraphPeriod, so the names go in GraphPeriodNames
    // order and nothing else may be inserted.
    for (const QString &name : GraphPeriodNames())
        m_period->addItem(EvalTr(name));
}

void TGraphEvaluationPage::PageShown()
{
    // A period chosen on an earlier visit is kept; only an unset combo falls back to the first
    // entry.
    if (m_period->currentIndex() < 0 && m_period->count() > 0)
        m_period->setCurrentIndex(0);
    BuildGraphTree();
    m_view->hide();
}

void TGraphEvaluationPage::BuildGraphTree()
{
    // Signals stay blocked so that clearing the tree and making the root current does not run
    // SelectGraphMeasure; afterwards the earlier blocking state is restored rather than simply
    // switched off.
    const bool old = m_tree->blockSignals(true);
    m_tree->clear();
    auto *root = new QTreeWidgetItem(m_tree, { EvalTr(QStringLiteral("Auswertung über Zeitraum")) });
    for (const QString &name : GraphMeasureNames())
        new QTreeWidgetItem(root, { EvalTr(name) });
    root->setExpanded(true);
    m_tree->setCurrentItem(root);
    m_tree->blockSignals(old);
}

void TGraphEvaluationPage::SelectGraphMeasure()
{
    QTreeWidgetItem *item = m_tree->currentItem();
    if (!item || !item->parent()) {
        m_view->hide();
        m_noValues->hide();
        return;
    }
    const int measure = item->parent()->indexOfChild(item);
    const int period = m_period->currentIndex();
    if (period < 0 || period >= GraphPeriodCount)
        return;
    m_view->show();
    m_noValues->hide();
    FillGraphSeries(TGraphMeasure(measure), TGraphPeriod(period));
}

void TGraphEvaluationPage::FillGraphSeries(TGraphMeasure m, TGraphPeriod p)
{
    if (!DataModule_Hosp_Arvelo)
        return;
    // The wait cursor covers only the database read and is restored before the early return on
    // failure.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QDateTime now = EvaluationNow();
    const TGraphRange range = GraphRange(p, now);
    QList<TGraphRow> rows;
    QString error;
    const bool ok = LoadGraphRows(*DataModule_Hosp_Arvelo, m, range, rows, &error);
    QApplication::restoreOverrideCursor();
    if (!ok) {
        return; // the chart keeps what it had; the error went to the program's handler
    }
    m_axisY->setTitleText(EvalTr(GraphMeasureTitle(m)));
    m_axisX->setTitleText(EvalTr(GraphUnitTitle(range.unit)));
    // Series and categories are cleared together, so the number of bars and labels stays equal.
    m_series->clear();
    m_axisX->clear();
    if (rows.isEmpty()) {
        m_view->hide();
        m_noValues->show();
        return;
    }
    const QList<TGraphBar> bars = GraphBars(p, now, rows);
    QStringList labels;
    QList<qreal> values;
    // top starts at 0, so negative values never lower it, and the y range passed on is 0 to
    // top*1.05, e.g. 0..42 for a tallest bar of 40.
    qreal top = 0;
    for (const TGraphBar &b : bars) {
        labels << b.label;
        values << b.value;
        top = std::max<qreal>(top, b.value);
    }
    // A single red set holds every value; with the legend hidden, its empty name is never shown.
    auto *set = new QBarSet(QString());
    set->setColor(Qt::red);
    set->setBorderColor(Qt::red);
    set->append(values);
    m_axisX->append(labels);
    // Many bars ("Komplett", the hours of a day) get upright labels instead of cut ones.
    SetCategoryLabelsUpright(m_axisX, labels.size());
    m_series->append(set);
    // Counts, minutes and cents on whole-number ticks.
    SetWholeNumberTicks(m_axisY, WholeNumberTicks(0, top * 1.05));
}
