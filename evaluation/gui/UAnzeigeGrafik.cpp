/*
 * Draws a TChartBuild with Qt Charts and hosts it in the result window. TqmChart adds series and
 * axes for the chosen kind to a QChart it is handed and records each one in m_series or m_axes.
 * Clear removes and deletes exactly those, so the chart must outlive the builder.
 * TForm_AnzeigeGrafisch owns the chart view and takes kind, title and data first. Each time it is
 * shown it replaces its TqmChart and redraws from the stored build, then shows the build's problem
 * and the builder's note under the chart. ShowStatisticsChart builds the series and runs this
 * window.
 */
#include "UAnzeigeGrafik.h"

#include "UChartAxes.h"
#include "UDateTime.h"
#include "UDbAusg.h"
#include "UShowStatChart.h"

#include <QActionGroup>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMenu>
#include <QPieSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// A stored colour value is 0x00BBGGRR.
QColor ColorOf(quint32 v)
{
    // The low byte is red and the third byte blue, so 0x0000FF gives pure red and 0xFF0000 pure
    // blue.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The date axis counts milliseconds of the local time line.
qreal DateAxisValue(double days)
{
    // QDateTimeAxis places points by milliseconds since the epoch, so date values are converted
    // this way before they enter a series.
    return qreal(TDateTime(days).ToQDateTime().toMSecsSinceEpoch());
}

bool HasTimeOfDay(const QList<double> &days)
{
    // One day number with a time part is enough to switch the axis format to include hours and
    // minutes.
    return std::any_of(days.begin(), days.end(), [](double d) { return TDateTime(d).SecondsOfDay() != 0; });
}

// A range around the values that never collapses to a point.
std::pair<qreal, qreal> Span(const QList<qreal> &values, bool fromZero)
{
    // No values give 0 to 1. Equal values get 5 % of their magnitude on each side, so {5, 5} gives
    // 4.75 to 5.25, or 1 on each side when they are 0. With fromZero the range always includes 0,
    // so {3, 8} gives 0 to 8.
    if (values.isEmpty())
        return { 0, 1 };
    auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    qreal min = *lo;
    qreal max = *hi;
    if (fromZero) {
        min = std::min<qreal>(min, 0);
        max = std::max<qreal>(max, 0);
    }
    if (min == max) {
        const qreal pad = min == 0 ? 1 : std::abs(min) * 0.05;
        return { min - pad, max + pad };
    }
    return { min, max };
}

QAbstractAxis *DateAxis(const QList<double> &days)
{
    // The axis comes back without a parent; the caller adds it to the chart and records it in
    // m_axes.
    auto *axis = new QDateTimeAxis;
    axis->setFormat(HasTimeOfDay(days) ? QStringLiteral("dd.MM.yyyy HH:mm") : QStringLiteral("dd.MM.yyyy"));
    const auto [lo, hi] = std::minmax_element(days.begin(), days.end());
    // A single point in time gets a day on either side.
    const double pad = *lo == *hi ? 1.0 : 0.0;
    // From midnight to midnight, so that every tick falls on the start of a day.
    const TAxisTicks ticks = DayTicks(*lo - pad, *hi + pad);
    axis->setRange(TDateTime(ticks.min).ToQDateTime(), TDateTime(ticks.max).ToQDateTime());
    axis->setTickCount(ticks.count);
    return axis;
}

QAbstractAxis *ValueAxis(const QList<qreal> &values, bool fromZero)
{
    auto *axis = new QValueAxis;
    const auto [min, max] = Span(values, fromZero);
    // Whole-number values take their range and ticks from the tick helper, not from setRange
    // below.
    if (!values.isEmpty() && AllWholeNumbers(values)) {
        // Counts: whole-number ticks, also after zooming.
        SetWholeNumberTicks(axis, WholeNumberTicks(min, max));
        return axis;
    }
    axis->setRange(min, max);
    return axis;
}

// Category labels must differ, or the axis drops the repeated ones and the rest move up;
// invisible marks keep equal labels apart.
QStringList UniqueLabels(QStringList labels)
{
    // Each repeat gets one more zero-width space than the copy before it, so three "A" become "A",
    // "A" with one mark and "A" with two.
    QSet<QString> seen;
    for (QString &label : labels) {
        while (seen.contains(label))
            label += QChar(0x200B);
        seen.insert(label);
    }
    return labels;
}

QStringList UniqueLabels(const QList<QPointF> &points, bool dateX)
{
    QStringList labels;
    // One label per point in point order, as date or number text, so the slice at index i takes
    // labels[i].
    for (const QPointF &p : points)
        labels.append(ChartValueText(p.x(), dateX));
    return UniqueLabels(labels);
}

QList<const TChartSeries *> ActiveSeries(const TChartBuild &build)
{
    // The pointers point into build.series and stay valid only as long as that build does.
    QList<const TChartSeries *> active;
    for (const TChartSeries &s : build.series)
        if (s.active)
            active.append(&s);
    return active;
}

} // namespace

TqmChart::TqmChart(int kind)
    : m_kind(ChartKindOf(kind))
{
}

TqmChart::~TqmChart()
{
    // Takes this builder's series and axes off the chart it last drew on.
    Clear();
}

void TqmChart::Clear()
{
    // A builder that has never shown anything has no chart and nothing to remove.
    if (!m_chart)
        return;
    for (QAbstractSeries *s : std::as_const(m_series)) {
        // addSeries and addAxis give the chart ownership. Removing each item first hands it back,
        // so the delete leaves the chart without a dangling pointer.
        m_chart->removeSeries(s);
        delete s;
    }
    for (QAbstractAxis *a : std::as_const(m_axes)) {
        m_chart->removeAxis(a);
        delete a;
    }
    m_series.clear();
    m_axes.clear();
}

void TqmChart::Show(const TChartBuild &build, const QString &title, QChart *chart, QChartView *view)
{
    // This builder's earlier series go first, so a second Show on the same builder does not stack
    // charts.
    Clear();
    m_note.clear();
    m_chart = chart;
    m_title = title;
    // The options are applied before any series or axis of this build exists.
    ApplyOptions(build.options, chart, view);
    switch (m_kind) {
    case TChartKind::Bar:
    case TChartKind::HorizBar:
        ShowBars(build);
        break;
    case TChartKind::Pie:
        ShowPies(build);
        break;
    default:
        ShowXY(build);
        break;
    }
    // The axes just added did not exist when ApplyOptions looped over the chart's axes, so their
    // visibility is set here.
    for (QAbstractAxis *a : std::as_const(m_axes))
        a->setVisible(build.options.axesVisible);
}

void TqmChart::ApplyOptions(const TChartOptions &o, QChart *chart, QChartView *view)
{
    static const Qt::Alignment places[] = { Qt::AlignRight, Qt::AlignLeft, Qt::AlignTop, Qt::AlignBottom };
    QLegend *legend = chart->legend();
    // Position 0 to 3 picks right, left, top or bottom, and the clamp keeps any other value inside
    // the array.
    legend->setAlignment(places[std::clamp(o.legendPosition, 0, 3)]);
    legend->setVisible(o.legendVisible);
    legend->setBackgroundVisible(o.legendFrame);
    legend->setBorderColor(Qt::black);
    legend->setColor(ColorOf(o.legendColor));
    // A hidden title is an empty title text, while m_title keeps the real one.
    chart->setTitle(o.titleVisible ? m_title : QString());
    chart->setBackgroundBrush(ColorOf(o.chartColor));
    // The back wall is white without fill: the plot area shows the chart's colour.
    chart->setPlotAreaBackgroundVisible(false);
    if (view)
        view->setRubberBand(o.zoom ? QChartView::RectangleRubberBand : QChartView::NoRubberBand);
    for (QAbstractAxis *a : chart->axes())
        a->setVisible(o.axesVisible);
}

void TqmChart::ShowXY(const TChartBuild &build)
{
    const QList<const TChartSeries *> active = ActiveSeries(build);
    if (active.isEmpty())
        return;
    // All series share one x axis, so the x type comes from the first active series; FillChart
    // gives every series the same dateX.
    const bool dateX = active.first()->dateX;
    QList<double> xs, dateYs;
    QList<qreal> ys;
    for (const TChartSeries *s : active)
        for (const QPointF &p : s->points) {
            xs.append(p.x());
            (s->dateY ? dateYs : ys).append(p.y());
        }
    QAbstractAxis *axisX = dateX ? DateAxis(xs) : ValueAxis(QList<qreal>(xs.begin(), xs.end()), false);
    m_chart->addAxis(axisX, Qt::AlignBottom);
    m_axes.append(axisX);
    QAbstractAxis *axisY = nullptr;
    QAbstractAxis *axisDateY = nullptr;
    // A value y axis exists when any series has plain y values, or when none has date y values, so
    // the left side always has an axis and a date y axis then moves to the right.
    if (!ys.isEmpty() || dateYs.isEmpty()) {
        // Areas are filled down to 0, so their value axis includes 0.
        axisY = ValueAxis(ys, m_kind == TChartKind::Area);
        m_chart->addAxis(axisY, Qt::AlignLeft);
        m_axes.append(axisY);
    }
    if (!dateYs.isEmpty()) {
        axisDateY = DateAxis(dateYs);
        m_chart->addAxis(axisDateY, axisY ? Qt::AlignRight : Qt::AlignLeft);
        m_axes.append(axisDateY);
    }
    for (const TChartSeries *s : active) {
        // Only the points that show: a large result would otherwise take long to draw.
        const QList<QPointF> shownPoints
            = m_kind == TChartKind::Point ? ReduceScatterPoints(s->points) : ReduceLinePoints(s->points);
        QList<QPointF> points;
        points.reserve(shownPoints.size());
        for (const QPointF &p : shownPoints)
            points.append(QPointF(s->dateX ? DateAxisValue(p.x()) : p.x(), s->dateY ? DateAxisValue(p.y()) : p.y()));
        QXYSeries *line;
        QAbstractSeries *shown;
        if (m_kind == TChartKind::Point) {
            auto *scatter = new QScatterSeries;
            scatter->setMarkerSize(8);
            line = scatter;
            shown = scatter;
        } else if (m_kind == TChartKind::Area) {
            line = new QLineSeries;
            // The line series is the area's upper bound and is never added to the chart itself.
            auto *area = new QAreaSeries(static_cast<QLineSeries *>(line));
            shown = area;
        } else {
            line = new QLineSeries;
            shown = line;
        }
        line->replace(points);
        shown->setName(s->title);
        m_chart->addSeries(shown);
        if (m_kind == TChartKind::Area) {
            // Areas are see-through with a solid edge: a later area never hides an earlier one.
            auto *area = static_cast<QAreaSeries *>(shown);
            // The colour is read after addSeries, when the chart has already given the series its
            // colour.
            QColor fill = area->color();
            area->setBorderColor(fill);
            // An alpha of 110 out of 255 leaves the fill less than half opaque, while the border
            // keeps the full colour.
            fill.setAlpha(110);
            area->setColor(fill);
        }
        if (m_kind == TChartKind::FastLine) {
            // A fast line is drawn thin, in the colour the chart gave it.
            QPen pen = line->pen();
            pen.setWidth(1);
            line->setPen(pen);
        }
        // With the line parented to the area, deleting the area in Clear deletes the line too,
        // since only the area is in m_series.
        if (shown != line)
            line->setParent(shown);
        shown->attachAxis(axisX);
        // A date y series uses the date axis and any other the value axis. Each of them exists
        // whenever a series needs it.
        shown->attachAxis(s->dateY ? axisDateY : axisY);
        m_series.append(shown);
    }
}

void TqmChart::ShowBars(const TChartBuild &build)
{
    const QList<const TChartSeries *> active = ActiveSeries(build);
    if (active.isEmpty())
        return;
    const bool horizontal = m_kind == TChartKind::HorizBar;
    // One bar series holds a bar set per active series, so their bars stand side by side in each
    // category.
    QAbstractBarSeries *bars = horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                                          : static_cast<QAbstractBarSeries *>(new QBarSeries);
    QList<QList<qreal>> heights;
    for (const TChartSeries *s : active) {
        QList<qreal> v;
        v.reserve(s->points.size());
        for (const QPointF &p : s->points)
            v.append(p.y());
        heights.append(v);
    }
    // Bars of a large result in buckets of neighbours, each bucket's bar its tallest, labelled
    // with the range of categories it stands for.
    QList<int> first, last;
    // All sets share the bucket bounds, and first and last then give each category label its
    // range.
    heights = ReduceBars(heights, &first, ChartPointLimit / 2, &last);
    QList<qreal> all;
    for (int k = 0; k < active.size(); ++k) {
        auto *set = new QBarSet(active[k]->title);
        set->append(heights[k]);
        // Every kept height of every set goes into all, so the value axis spans all bars as well
        // as 0.
        all += heights[k];
        bars->append(set);
    }
    bars->setName(active.first()->title);
    m_chart->addSeries(bars);
    QList<double> xs;
    // The category labels come from the first active series' x values, and the indexes in first
    // and last point into that list.
    xs.reserve(active.first()->points.size());
    for (const QPointF &p : active.first()->points)
        xs.append(p.x());
    QStringList labels;
    int widest = 1;
    for (int b = 0; b < first.size(); ++b) {
        labels.append(BarLabel(xs, first[b], last[b], active.first()->dateX));
        // widest is the size of the largest bucket. A value of 1 means nothing was reduced, and
        // then no note is written.
        widest = std::max(widest, last[b] - first[b] + 1);
    }
    if (widest > 1)
        m_note = QStringLiteral("%1 Kategorien: jeder Balken steht für bis zu %2 benachbarte (ihr Bereich steht "
                                "darunter) und zeigt deren Wert mit dem größten Betrag.")
                     .arg(xs.size())
                     .arg(widest);
    auto *categories = new QBarCategoryAxis;
    // Equal bucket labels, such as two identical dates, would merge on the axis, so they are made
    // unique first.
    categories->append(UniqueLabels(labels));
    // Many categories stand upright beside each other instead of being cut short.
    if (!horizontal)
        SetCategoryLabelsUpright(categories, categories->count());
    // Bars grow from 0, so the value range always contains it.
    QAbstractAxis *values = ValueAxis(all, true);
    // A horizontal chart swaps the axes: categories on the left, values at the bottom.
    m_chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    m_chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    m_axes << categories << values;
    bars->attachAxis(categories);
    bars->attachAxis(values);
    m_series.append(bars);
}

void TqmChart::ShowPies(const TChartBuild &build)
{
    const QList<const TChartSeries *> active = ActiveSeries(build);
    // Pies add no axes, and an empty active list adds nothing at all.
    const int n = int(active.size());
    for (int k = 0; k < n; ++k) {
        const TChartSeries *s = active[k];
        auto *pie = new QPieSeries;
        pie->setName(s->title);
        // The largest slices of a large result, the rest as one.
        qreal rest = 0;
        qsizetype restCount = 0;
        const QList<QPointF> points = ReducePieSlices(s->points, &rest, &restCount);
        const QStringList labels = UniqueLabels(points, s->dateX);
        QList<QPieSlice *> slices;
        for (int i = 0; i < points.size(); ++i)
            slices.append(new QPieSlice(labels[i], std::abs(points[i].y())));
        if (restCount > 0)
            slices.append(new QPieSlice(QStringLiteral("übrige %1").arg(restCount), rest));
        pie->append(slices);
        // Several pies stand side by side.
        pie->setHorizontalPosition((k + 0.5) / n);
        // The size shrinks with the count so the pies do not overlap: 0.7 for one pie, 0.45 each
        // for two, 0.3 each for three.
        pie->setPieSize(std::min(0.7, 0.9 / n));
        m_chart->addSeries(pie);
        m_series.append(pie);
    }
}

// ---------------------------------------------------------------------------------------

TForm_AnzeigeGrafisch::TForm_AnzeigeGrafisch(QWidget *parent)
    : QDialog(parent)
{
    // Only the layout is built here. The chart stays empty until the window is shown and FormShow
    // draws the stored build.
    setObjectName(QStringLiteral("Form_AnzeigeGrafisch"));
    setWindowTitle(QStringLiteral("Grafische Anzeige des Ergebnisses"));
    resize(798, 568);
    auto *layout = new QVBoxLayout(this);
    m_chart = new QChart;
    m_chart->setObjectName(QStringLiteral("Chart_Anzeige"));
    // The chart is handed to the view, which shows it and takes ownership.
    m_view = new QChartView(m_chart);
    m_view->setObjectName(QStringLiteral("ChartView_Anzeige"));
    m_view->setRenderHint(QPainter::Antialiasing, false);
    layout->addWidget(m_view, 1);
    m_problem = new QLabel;
    m_problem->setObjectName(QStringLiteral("Label_ChartProblem"));
    // The problem label is red and hidden and appears only for an incomplete build. The note label
    // below it stays hidden until a bar chart writes a note.
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    m_problem->setWordWrap(true);
    m_problem->hide();
    layout->addWidget(m_problem);
    m_note = new QLabel;
    m_note->setObjectName(QStringLiteral("Label_ChartNote"));
    m_note->setWordWrap(true);
    m_note->hide();
    layout->addWidget(m_note);
    auto *panel = new QHBoxLayout;
    panel->addStretch(1);
    m_end = new QPushButton(QStringLiteral("Beenden"));
    m_end->setObjectName(QStringLiteral("Button_End"));
    panel->addWidget(m_end);
    layout->addLayout(panel);
    // Beenden closes the window by accepting it.
    connect(m_end, &QPushButton::clicked, this, &QDialog::accept);
    BuildPopupMenu();
}

TForm_AnzeigeGrafisch::~TForm_AnzeigeGrafisch()
{
    // The builder's series leave the chart before the chart goes.
    m_builder.reset();
}

void TForm_AnzeigeGrafisch::BuildPopupMenu()
{
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu_Anzeige"));
    // Choosing an entry only moves its check mark ("2D" and "3D" exclude each other); the chart
    // keeps the options it was built with.
    auto group = [this](const QString &title, const QStringList &items, bool exclusive) {
        QMenu *sub = m_popup->addMenu(title);
        // Only an exclusive group gets a QActionGroup, parented to its submenu, and only there is
        // the first item checked at the start. The items of the other groups check and uncheck on
        // their own.
        auto *g = exclusive ? new QActionGroup(sub) : nullptr;
        for (const QString &item : items) {
            QAction *a = sub->addAction(item);
            a->setCheckable(true);
            if (g)
                g->addAction(a);
        }
        if (g)
            sub->actions().constFirst()->setChecked(true);
    };
    group(QStringLiteral("3D"), { QStringLiteral("2D"), QStringLiteral("3D") }, true);
    group(QStringLiteral("Legenden Position"),
        { QStringLiteral("Legende Rechts"), QStringLiteral("Legende Links"), QStringLiteral("Legende Oben"),
            QStringLiteral("Legende unten") },
        false);
    group(
        QStringLiteral("Überschrift"), { QStringLiteral("Überschrift aus"), QStringLiteral("Überschrift an") }, false);
    group(QStringLiteral("Zoom"), { QStringLiteral("Zoom aus"), QStringLiteral("Zoom an") }, false);
    group(QStringLiteral("Achsen "), { QStringLiteral("Achsen ausblenden"), QStringLiteral("Achsen anzeigen") }, false);
    group(QStringLiteral("Legendenrahmen"),
        { QStringLiteral("Legendenrahmen aus"), QStringLiteral("Legendenrahmen an") }, false);
    group(
        QStringLiteral("Titelrahmen"), { QStringLiteral("Titelrahmen aus"), QStringLiteral("Titelrahmen an") }, false);
    group(QStringLiteral("Titel Position"),
        { QStringLiteral("Titel links"), QStringLiteral("Titel zentriert"), QStringLiteral("Titel rechts") }, false);
    group(QStringLiteral("Legende Anzeige"),
        { QStringLiteral("Legende ausblenden"), QStringLiteral("Legende anzeigen") }, false);
    // These four entries go straight into the menu, not into a submenu, and cannot be checked.
    for (const char *entry :
        { "Graphstärke", "Legende Hintergrundfarbe", "Titel Hintergrundfarbe", "Diagramm Hintergrundfarbe" })
        m_popup->addAction(QString::fromUtf8(entry));
    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu opens at the clicked point, mapped from view to screen coordinates.
    connect(m_view, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &pos) { m_popup->popup(m_view->mapToGlobal(pos)); });
}

void TForm_AnzeigeGrafisch::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Every show, including a reshow of the same window, rebuilds the chart.
    FormShow();
}

void TForm_AnzeigeGrafisch::FormShow()
{
    // Centred on the desktop.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    // The old builder is destroyed first, which takes its series and axes off the chart before the
    // new one draws.
    m_builder.reset();
    m_builder = std::make_unique<TqmChart>(m_kind);
    // Draws with the kind, build and title set before the window was shown.
    m_builder->Show(m_build, m_title, m_chart, m_view);
    m_problem->setText(m_build.problem);
    // The problem text shows exactly when the build is incomplete, and the note only when the
    // builder wrote one.
    m_problem->setVisible(!m_build.complete);
    m_note->setText(m_builder->Note());
    m_note->setVisible(!m_builder->Note().isEmpty());
}

// ---------------------------------------------------------------------------------------

namespace {
void ShowChartWindow(const QString &scriptName, int chartKind, const TChartBuild &build, QWidget *parent)
{
    // The window lives on the stack for the whole of RunStatisticsDialog. Kind, title and data
    // must be set before it is shown, since showing draws them.
    TForm_AnzeigeGrafisch w(parent);
    w.SetKind(chartKind);
    w.SetTitle(scriptName);
    w.SetData(build);
    RunStatisticsDialog(w);
}
} // namespace

void ShowStatisticsChart(const QString &scriptName, int chartKind, const QStringList &columnNames,
    const QList<TChartColumnKind> &kinds, const QList<QVariantList> &rows, QWidget *parent)
{
    // The same chartKind chooses both the series build and the window's chart type.
    ShowChartWindow(scriptName, chartKind, BuildChartSeries(columnNames, kinds, rows, chartKind), parent);
}

void ShowStatisticsChart(const QString &scriptName, int chartKind, const QList<TChartColumnKind> &kinds,
    TStatResultSource &src, QWidget *parent, const std::function<void(int rows)> &progress)
{
    // The remaining rows of src are read before the window opens, and progress runs during that
    // read.
    ShowChartWindow(scriptName, chartKind, BuildChartSeries(kinds, src, chartKind, progress), parent);
}
