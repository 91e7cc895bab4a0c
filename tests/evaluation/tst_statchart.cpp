// Charts of statistics results: the series each mix of column kinds gives, the option text, and
// the chart window drawing them offscreen.

#include "EvalSite.h"
#include "UAnzeigeGrafik.h"
#include "UChartAxes.h"
#include "UShowStatChart.h"
#include "UStatExport.h"
#include "UStatRun.h"
#include "UqmChart.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QAreaSeries>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QDateTimeAxis>
#include <QElapsedTimer>
#include <QLabel>
#include <QLegendMarker>
#include <QPieSeries>
#include <QPushButton>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QValueAxis>
#include <QXYSeries>

#include <algorithm>
#include <cmath>

// Needed so QTest can keep these types in data columns and fetch them with QFETCH.
Q_DECLARE_METATYPE(TChartColumnKind)
Q_DECLARE_METATYPE(TChartOptions)

namespace {

// "N" number, "D" date-time, "T" other (text, money) per column.
QList<TChartColumnKind> Kinds(const QString &letters)
{
    // Any letter other than 'N' or 'D' gives Other. For example, "TNN" gives Other, Number,
    // Number.
    QList<TChartColumnKind> k;
    for (QChar c : letters)
        k.append(c == u'N'  ? TChartColumnKind::Number
                : c == u'D' ? TChartColumnKind::DateTime
                            : TChartColumnKind::Other);
    return k;
}

// One letter per column, "A", "B", …, so Describe titles the series of columns 1 and 2 "B" and
// "C".
QStringList Names(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names.append(QString(QChar(u'A' + i)));
    return names;
}

QString Num(double v)
{
    // Twelve significant digits print 45356.25 exactly and 5000000000 without an exponent, because
    // its ten digits fit.
    return QString::number(v, 'g', 12);
}

// Series 1.. as "title +|- [dX] [dY] x/y x/y ...", + for active.
QStringList Describe(const TChartBuild &b)
{
    QStringList out;
    for (int i = 1; i < b.series.size(); ++i) {
        const TChartSeries &s = b.series[i];
        QString t = s.title + (s.active ? QStringLiteral(" +") : QStringLiteral(" -"));
        if (s.dateX)
            t += QStringLiteral(" dX");
        if (s.dateY)
            t += QStringLiteral(" dY");
        for (const QPointF &p : s.points)
            t += QLatin1Char(' ') + Num(p.x()) + QLatin1Char('/') + Num(p.y());
        out.append(t);
    }
    return out;
}

QList<QVariantList> Rows(const QVariantList &rows)
{
    QList<QVariantList> r;
    for (const QVariant &v : rows)
        r.append(v.toList());
    return r;
}

// A result read once, as a query gives it.
class ListSource : public TStatResultSource
{
public:
    ListSource(QStringList names, QList<QVariantList> rows)
        : m_names(std::move(names))
        , m_rows(std::move(rows))
    {
    }
    QStringList FieldNames() const override { return m_names; }
    bool Next() override { return ++m_at < m_rows.size(); }
    QVariant Value(int col) const override { return m_rows.at(m_at).value(col); }

private:
    QStringList m_names;
    QList<QVariantList> m_rows;
    int m_at = -1;
};

// A default QVariant, standing for an SQL NULL in the rows below.
const QVariant Null;

} // namespace

class TestStatChart : public QObject
{
    Q_OBJECT
private slots:
    void seriesOfEachColumnMix_data();
    void seriesOfEachColumnMix();
    void columnKindOfTheDriversFields_data();
    void columnKindOfTheDriversFields();
    void columnKindsOfARealResult();
    void optionText_data();
    void optionText();
    void windowDrawsEachKind_data();
    void windowDrawsEachKind();
    void windowSaysWhenTheChartIsIncomplete();
    void dateColumnsGetDateAxes();
    void eachShowingReplacesTheSeries();
    void entryShowsTheWindowModally();
    void wholeNumberTicks_data();
    void wholeNumberTicks();
    void countAxesTickOnWholeNumbers_data();
    void countAxesTickOnWholeNumbers();
    void dateTicksFallOnDays();
    void areasLetEarlierSeriesShowThrough();
    void manyBarsShowWholeLabels();
    void barsNeverShowANeighboursValue_data();
    void barsNeverShowANeighboursValue();
    void reduceLinePoints_data();
    void reduceLinePoints();
    void reduceScatterAndBars();
    void largeResultDrawsWhatShows_data();
    void largeResultDrawsWhatShows();
};

void TestStatChart::seriesOfEachColumnMix_data()
{
    QTest::addColumn<QString>("kinds");
    QTest::addColumn<QVariantList>("rows");
    QTest::addColumn<int>("seriesCount");
    QTest::addColumn<QStringList>("series");
    QTest::addColumn<bool>("complete");

    const QVariantList r12 { QVariantList { 1, 10 }, QVariantList { 2, 20 } };
    QTest::newRow("numbers: x from column 0, y from column 1")
        << "NN" << r12 << 2 << QStringList { "B + 1/10 2/20" } << true;
    QTest::newRow("large integers and floats are numbers")
        << "NN" << QVariantList { QVariantList { qlonglong(5000000000), 2.5 } } << 2
        << QStringList { "B + 5000000000/2.5" } << true;
    // The expected 12.5 shows that the text "12,5" is read with a comma as the decimal sign.
    QTest::newRow("numbers as text in the system's form")
        << "NN" << QVariantList { QVariantList { "3", "12,5" } } << 2 << QStringList { "B + 3/12.5" } << true;
    // Names in column 0 spread along x by their row number.
    QTest::newRow("text x plots against the row numbers")
        << "TN" << QVariantList { QVariantList { "Mo", 5 }, QVariantList { "Di", 7 }, QVariantList { Null, 9 } } << 2
        << QStringList { "B + 0/5 1/7 2/9" } << true;
    QTest::newRow("text in a later column plots as 0")
        << "NNT" << QVariantList { QVariantList { 1, 5, "x" }, QVariantList { 2, 6, "y" } } << 3
        << QStringList { "B + 1/5 2/6", "C + 1/0 2/0" } << true;
    // Exact decimals (money) come as Other: only integer and float columns count as numbers.
    QTest::newRow("a money column plots as 0")
        << "NT" << QVariantList { QVariantList { 1, 12.5 } } << 2 << QStringList { "B + 1/0" } << true;
    // Every cell plots as 0, and column C's date kind alone sets its dY flag.
    QTest::newRow("NULL plots as 0") << "NND" << QVariantList { QVariantList { Null, Null, Null } } << 3
                                     << QStringList { "B + 0/0", "C + dY 0/0" } << true;
    // 05.03.2024 is day 45356 since 30.12.1899.
    QTest::newRow("date x gives series 1 a date x axis")
        << "DN" << QVariantList { QVariantList { QDate(2024, 3, 5), 3 } } << 2 << QStringList { "B + dX 45356/3" }
        << true;
    // 06:00 is a quarter day, so the timestamp gives 45356.25 and the next day 45357.
    QTest::newRow("date x and date y: both dates for series 1")
        << "DD" << QVariantList { QVariantList { QDateTime(QDate(2024, 3, 5), QTime(6, 0)), QDate(2024, 3, 6) } } << 2
        << QStringList { "B + dX dY 45356.25/45357" } << true;
    // Series 1 takes a date y only together with a date x; the later series by their own column.
    QTest::newRow("date y without date x in series 1")
        << "NDD" << QVariantList { QVariantList { 1, QDate(2024, 3, 5), QTime(12, 0) } } << 3
        << QStringList { "B + 1/45356", "C + dY 1/0.5" } << true;
    // Only series 0 exists, so Describe returns nothing.
    QTest::newRow("one column: one inactive series, no data")
        << "N" << QVariantList { QVariantList { 1 }, QVariantList { 2 } } << 1 << QStringList {} << true;
    // Series B exists but stays inactive and empty.
    QTest::newRow("empty result: no active series") << "NN" << QVariantList {} << 2 << QStringList { "B -" } << true;
    // The build stops at the cell: series before it are whole and active, its own stays
    // inactive with the points so far, later ones stay empty.
    QTest::newRow("a value that is no number ends the build")
        << "NNN" << QVariantList { QVariantList { 1, 2, 3 }, QVariantList { 2, 4, "abc" } } << 3
        << QStringList { "B + 1/2 2/4", "C - 1/3" } << false;
    // The infinite x in row 2 stops series B after its first point, so C is never filled.
    QTest::newRow("an x that is no number stops series 1")
        << "NNN" << QVariantList { QVariantList { 1, 2, 3 }, QVariantList { qInf(), 4, 5 } } << 3
        << QStringList { "B - 1/2", "C -" } << false;
}

void TestStatChart::seriesOfEachColumnMix()
{
    QFETCH(QString, kinds);
    QFETCH(QVariantList, rows);
    QFETCH(int, seriesCount);
    QFETCH(QStringList, series);
    QFETCH(bool, complete);

    // The last argument is the chart kind, as the window tests pass it.
    const TChartBuild b = BuildChartSeries(Names(kinds.size()), Kinds(kinds), Rows(rows), 1);
    QCOMPARE(b.series.size(), seriesCount);
    QVERIFY(!b.series[0].active);
    QCOMPARE(Describe(b), series);
    QCOMPARE(b.complete, complete);
    // The problem text is empty exactly when the build completed.
    QCOMPARE(b.problem.isEmpty(), complete);

    // A result read once from a query gives the same series.
    ListSource src(Names(kinds.size()), Rows(rows));
    // The overload that reads from a source must give the same series as the one given the rows.
    QCOMPARE(Describe(BuildChartSeries(Kinds(kinds), src, 1)), series);
}

void TestStatChart::columnKindOfTheDriversFields_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("precision");
    QTest::addColumn<TChartColumnKind>("kind");
    QTest::newRow("SMALLINT/INTEGER") << int(QMetaType::Int) << 0 << TChartColumnKind::Number;
    QTest::newRow("BIGINT") << int(QMetaType::LongLong) << 0 << TChartColumnKind::Number;
    QTest::newRow("DOUBLE PRECISION") << int(QMetaType::Double) << 0 << TChartColumnKind::Number;
    // The driver hands NUMERIC(15,2) over as a double with precision 2.
    QTest::newRow("NUMERIC with scale (money)") << int(QMetaType::Double) << 2 << TChartColumnKind::Other;
    QTest::newRow("DATE") << int(QMetaType::QDate) << 0 << TChartColumnKind::DateTime;
    QTest::newRow("TIME") << int(QMetaType::QTime) << 0 << TChartColumnKind::DateTime;
    QTest::newRow("TIMESTAMP") << int(QMetaType::QDateTime) << 0 << TChartColumnKind::DateTime;
    QTest::newRow("VARCHAR") << int(QMetaType::QString) << 0 << TChartColumnKind::Other;
    QTest::newRow("BOOLEAN") << int(QMetaType::Bool) << 0 << TChartColumnKind::Other;
    QTest::newRow("BLOB") << int(QMetaType::QByteArray) << 0 << TChartColumnKind::Other;
}

void TestStatChart::columnKindOfTheDriversFields()
{
    QFETCH(int, type);
    QFETCH(int, precision);
    QFETCH(TChartColumnKind, kind);
    // The field carries only a type and a precision, which is all ChartColumnKindOf is given here.
    QSqlField f(QStringLiteral("F"), QMetaType(type));
    f.setPrecision(precision);
    QCOMPARE(ChartColumnKindOf(f), kind);
}

// The columns of a statistics run: a scaled NUMERIC is money, DOUBLE PRECISION and integers numbers.
void TestStatChart::columnKindsOfARealResult()
{
    FreshDatabase fdb;
    QVERIFY(fdb.isValid());
    {
        QSqlDatabase db = fdb.open(QStringLiteral("statchart"));
        TStatisticsRun run(db);
        QString error;
        // RDB$DATABASE has one row. SUM(0) / 100.00 comes out as a scaled NUMERIC, which is why
        // its expected kind is Other like the money cast.
        QVERIFY2(run.Open({ QStringLiteral("SELECT CAST('x' AS VARCHAR(5)), CAST(1 AS SMALLINT), COUNT(*), "
                                           "CAST(1.5 AS DOUBLE PRECISION), CAST(12.5 AS NUMERIC(15,2)), SUM(0) / "
                                           "100.00, CURRENT_DATE, CURRENT_TIMESTAMP FROM RDB$DATABASE") },
                     &error),
            qPrintable(error));
        using K = TChartColumnKind;
        QCOMPARE(ChartColumnKinds(TCursorResultSource(run.Cursor()).Record()),
            (QList<K> { K::Other, K::Number, K::Number, K::Number, K::Other, K::Other, K::DateTime, K::DateTime }));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("statchart"));
}

void TestStatChart::optionText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<TChartOptions>("expected");

    // The options the fixed text sets. Every field named here differs from or repeats a default of
    // TChartOptions.
    TChartOptions fixed;
    fixed.view3D = true;
    fixed.legendPosition = 0;
    fixed.titleVisible = false;
    fixed.zoom = true;
    fixed.axesVisible = true;
    fixed.legendFrame = true;
    fixed.legendShadow = 1;
    fixed.titleFrame = true;
    fixed.legendColor = fixed.titleColor = fixed.chartColor = 0xC0C0C0;
    fixed.titleAlignment = 0;
    fixed.depth3D = 1;
    fixed.legendVisible = true;
    QTest::newRow("the fixed text of every chart") << FixedChartOptionText << fixed;

    // Out of range leaves the property; a field that is no integer (or missing) counts as 1,
    // a colour as silver.
    TChartOptions odd;
    odd.legendPosition = 1;
    odd.titleVisible = true;
    odd.legendFrame = true;
    odd.legendShadow = 1;
    odd.titleFrame = true;
    odd.titleColor = 0x0000FF;
    odd.titleAlignment = 1;
    odd.chartColor = 0xC0C0C0;
    odd.depth3D = 1;
    QTest::newRow("out of range, no integer, missing") << "7,x,2,,1,1,1,-5,255,9" << odd;
}

void TestStatChart::optionText()
{
    QFETCH(QString, text);
    QFETCH(TChartOptions, expected);
    TChartOptions o;
    ApplyChartOptions(text, o);
    // QVERIFY is used with ==, so a failure reports only the expression, not the two option sets.
    QVERIFY(o == expected);
}

// ---------------------------------------------------------------------------------------

namespace {

// Traffic per ward: a text x and two number series, each above the other somewhere (so a
// later area cannot cover an earlier one).
const QStringList WardNames { "Station", "Gespräche", "Minuten" };
QList<QVariantList> WardRows()
{
    return { { "A1", 12, 30 }, { "B2", 50, 45 }, { "C3", 7, 18 }, { "D4", 40, 25 } };
}

// Counts pixels within 11 of c on each channel, so antialiased edges near the colour still count.
int PixelsNear(const QImage &img, const QColor &c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            if (std::abs(p.red() - c.red()) < 12 && std::abs(p.green() - c.green()) < 12
                && std::abs(p.blue() - c.blue()) < 12)
                ++n;
        }
    return n;
}

// The colours the shown series are drawn in.
QList<QColor> SeriesColors(TqmChart *builder)
{
    QList<QColor> colors;
    for (QAbstractSeries *s : builder->Series()) {
        if (auto *xy = qobject_cast<QXYSeries *>(s))
            colors.append(xy->color());
        else if (auto *area = qobject_cast<QAreaSeries *>(s))
            colors.append(area->color());
        else if (auto *bars = qobject_cast<QAbstractBarSeries *>(s))
            for (QBarSet *set : bars->barSets())
                colors.append(set->color());
        else if (auto *pie = qobject_cast<QPieSeries *>(s))
            colors.append(pie->slices().constFirst()->brush().color());
    }
    return colors;
}

QStringList LegendNames(QChart *chart)
{
    QStringList names;
    for (QLegendMarker *m : chart->legend()->markers())
        names.append(m->label());
    return names;
}

// Returns a null image when the window is never exposed, and callers check for that. processEvents
// lets the chart finish its layout before the grab.
QImage Shown(TForm_AnzeigeGrafisch &w)
{
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return {};
    QCoreApplication::processEvents();
    return w.ChartView()->grab().toImage();
}

} // namespace

void TestStatChart::windowDrawsEachKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("legend");
    const QStringList series { "Gespräche", "Minuten" };
    QTest::newRow("Linien") << 1 << series;
    QTest::newRow("Balken") << 2 << series;
    QTest::newRow("Horizontale Balken") << 3 << series;
    QTest::newRow("Flächen") << 4 << series;
    QTest::newRow("Punkte") << 5 << series;
    // A pie's legend names its slices by their x values: the row numbers of the text column.
    QTest::newRow("Kuchen") << 6 << QStringList { "0", "1", "2", "3", "0", "1", "2", "3" };
    QTest::newRow("Feste Linien") << 7 << series;
}

void TestStatChart::windowDrawsEachKind()
{
    QFETCH(int, kind);
    QFETCH(QStringList, legend);
    TForm_AnzeigeGrafisch w;
    w.SetKind(kind);
    w.SetTitle(QStringLiteral("Gespräche je Station"));
    // The kind is set before the data, and BuildChartSeries gets the same kind.
    w.SetData(BuildChartSeries(WardNames, Kinds("TNN"), WardRows(), kind));
    const QImage img = Shown(w);
    QVERIFY(!img.isNull());

    QCOMPARE(w.windowTitle(), QStringLiteral("Grafische Anzeige des Ergebnisses"));
    QCOMPARE(LegendNames(w.Chart()), legend);
    QCOMPARE(w.Chart()->legend()->alignment(), Qt::AlignRight);
    // The option text hides the title and allows zooming.
    QVERIFY(w.Chart()->title().isEmpty());
    QCOMPARE(w.ChartView()->rubberBand(), QChartView::RectangleRubberBand);
    QVERIFY(w.findChild<QLabel *>(QStringLiteral("Label_ChartProblem"))->isHidden());

    // Both series are drawn: their colours cover part of the plot area (not only the legend).
    const QList<QColor> colors = SeriesColors(w.Builder());
    QCOMPARE(colors.size(), 2);
    // The plot area goes from chart to scene to view coordinates, then is clipped to the grabbed
    // image.
    const QRect plot = w.ChartView()
                           ->mapFromScene(w.Chart()->mapToScene(w.Chart()->plotArea()))
                           .boundingRect()
                           .intersected(img.rect());
    for (const QColor &c : colors)
        QVERIFY2(PixelsNear(img.copy(plot), c) > 20, qPrintable(c.name()));

    if (kind == 1) {
        // The line passes through its points where the chart puts them.
        QAbstractSeries *minutes = w.Builder()->Series().at(1);
        // (1, 45) is row B2 of the Minuten series. ViewPoint maps it to the view pixel where the
        // line must pass.
        const QPoint at = ViewPoint(w.ChartView(), QPointF(1, 45), minutes);
        QCOMPARE(img.pixelColor(at), colors.at(1));
    }
}

void TestStatChart::windowSaysWhenTheChartIsIncomplete()
{
    QList<QVariantList> rows = WardRows();
    // Row index 2 is the third row (C3), and column 2 is "Minuten", hence the message's "Zeile 3"
    // and "\"Minuten\"".
    rows[2][2] = QStringLiteral("viel");
    TForm_AnzeigeGrafisch w;
    w.SetKind(1);
    w.SetData(BuildChartSeries(WardNames, Kinds("TNN"), rows, 1));
    QVERIFY(!Shown(w).isNull());
    auto *problem = w.findChild<QLabel *>(QStringLiteral("Label_ChartProblem"));
    QVERIFY(!problem->isHidden());
    QVERIFY2(problem->text().contains(QStringLiteral("unvollständig")), qPrintable(problem->text()));
    QVERIFY(problem->text().contains(QStringLiteral("Zeile 3")));
    QVERIFY(problem->text().contains(QStringLiteral("\"Minuten\"")));
    // The series built so far is shown, the broken one is not.
    QCOMPARE(LegendNames(w.Chart()), QStringList { "Gespräche" });
}

void TestStatChart::dateColumnsGetDateAxes()
{
    // The third column is a date column, so series C gets its own date axis beside the number axis
    // of series B.
    const QList<QVariantList> rows { { QDate(2024, 3, 4), 3, QDate(2024, 3, 1) },
        { QDate(2024, 3, 5), 5, QDate(2024, 3, 2) } };
    TForm_AnzeigeGrafisch w;
    w.SetKind(1);
    w.SetData(BuildChartSeries({ "Tag", "Gespräche", "Erster" }, Kinds("DND"), rows, 1));
    QVERIFY(!Shown(w).isNull());
    auto *x = qobject_cast<QDateTimeAxis *>(w.Chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(x);
    QCOMPARE(x->min().date(), QDate(2024, 3, 4));
    QCOMPARE(x->max().date(), QDate(2024, 3, 5));
    // Numbers on a value axis, the date series on a date axis of its own.
    const QList<QAbstractAxis *> y = w.Chart()->axes(Qt::Vertical);
    QCOMPARE(y.size(), 2);
    auto *dates = qobject_cast<QDateTimeAxis *>(y.at(1));
    QVERIFY(dates);
    QCOMPARE(dates->min().date(), QDate(2024, 3, 1));

    // A bar chart names its categories by date.
    TForm_AnzeigeGrafisch bars;
    bars.SetKind(2);
    bars.SetData(BuildChartSeries({ "Tag", "Gespräche" }, Kinds("DN"), rows, 2));
    QVERIFY(!Shown(bars).isNull());
    auto *cat = qobject_cast<QBarCategoryAxis *>(bars.Chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(cat);
    // Bar categories are dates written as dd.MM.yyyy.
    QCOMPARE(cat->categories(), (QStringList { "04.03.2024", "05.03.2024" }));
}

void TestStatChart::eachShowingReplacesTheSeries()
{
    TForm_AnzeigeGrafisch w;
    w.SetKind(1);
    w.SetData(BuildChartSeries(WardNames, Kinds("TNN"), WardRows(), 1));
    QVERIFY(!Shown(w).isNull());
    QCOMPARE(w.Chart()->series().size(), 2);
    w.hide();
    // Only the kind changes: showing again rebuilds the chart from the data already set.
    w.SetKind(2);
    QVERIFY(!Shown(w).isNull());
    // One bar series holding both columns; the lines of the first showing are gone.
    QCOMPARE(w.Chart()->series().size(), 1);
    // One category axis and one value axis remain; the axes of the line chart are gone.
    QCOMPARE(w.Chart()->axes().size(), 2);
    QCOMPARE(w.Builder()->Kind(), TChartKind::Bar);
}

void TestStatChart::entryShowsTheWindowModally()
{
    QStringList seen;
    // Fires once the modal loop of ShowStatisticsChart is running. It reads the legend of the
    // active modal window, then clicks Button_End to close it so the call returns.
    QTimer::singleShot(0, [&] {
        auto *w = qobject_cast<TForm_AnzeigeGrafisch *>(QApplication::activeModalWidget());
        if (!w)
            return;
        seen = LegendNames(w->Chart());
        w->findChild<QPushButton *>(QStringLiteral("Button_End"))->click();
    });
    ListSource src(WardNames, WardRows());
    // Kind 3, horizontal bars, still names both number columns in its legend.
    ShowStatisticsChart(QStringLiteral("Stationen"), 3, Kinds("TNN"), src, nullptr);
    QCOMPARE(seen, (QStringList { "Gespräche", "Minuten" }));
}

void TestStatChart::reduceLinePoints_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("peakAt");
    // The test treats any count up to ChartPointLimit as returned unchanged.
    QTest::newRow("fewer than the limit stay as they are") << 1500 << 700;
    QTest::newRow("a peak in the middle") << 200000 << 123457;
    QTest::newRow("a peak at the last point") << 50001 << 50000;
    QTest::newRow("a peak at the first point") << 9999 << 0;
}

// A long line is drawn from at most the limit of points, keeping its ends, its peak and its dip.
void TestStatChart::reduceLinePoints()
{
    QFETCH(int, count);
    QFETCH(int, peakAt);
    QList<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.append(QPointF(i, i == peakAt ? 1e6 : (i == count / 3 ? -1e6 : std::sin(i / 50.0))));
    const QList<QPointF> shown = ReduceLinePoints(points);
    if (count <= ChartPointLimit) {
        QCOMPARE(shown, points);
        return;
    }
    QVERIFY(shown.size() <= ChartPointLimit);
    QCOMPARE(shown.first(), points.first());
    QCOMPARE(shown.last(), points.last());
    QVERIFY(shown.contains(points.at(peakAt)));
    QVERIFY(shown.contains(points.at(count / 3)));
    QVERIFY(
        std::is_sorted(shown.begin(), shown.end(), [](const QPointF &a, const QPointF &b) { return a.x() < b.x(); }));
}

void TestStatChart::reduceScatterAndBars()
{
    // Points on top of each other are drawn once; a lone point far off stays.
    QList<QPointF> points;
    for (int i = 0; i < 100000; ++i)
        points.append(QPointF(i % 100, (i / 100) % 10));
    points.append(QPointF(5000, 77));
    const QList<QPointF> dots = ReduceScatterPoints(points);
    // 200 × 100 is the scatter limit that largeResultDrawsWhatShows also allows. Fewer than 1000
    // means neighbouring places are merged too, not only exact duplicates.
    QVERIFY(dots.size() <= 200 * 100);
    QVERIFY(dots.size() < 1000);
    QVERIFY(dots.contains(QPointF(5000, 77)));
    QVERIFY(dots.contains(QPointF(0, 9)));

    // Bars in buckets of neighbours, the same buckets for every column, each bar its tallest value.
    QList<qreal> a, b;
    for (int i = 0; i < 5000; ++i) {
        a.append(1);
        b.append(i == 4321 ? -50 : 2);
    }
    a[10] = 30;
    QList<int> first;
    // 5000 values in 100 buckets of 50, so bucket 1 starts at index 50. Index 4321 falls in bucket
    // 4321 / 50 = 86, where −50 wins over 2: the value kept is the one furthest from zero.
    const QList<QList<qreal>> bars = ReduceBars({ a, b }, &first, 100);
    QCOMPARE(first.size(), 100);
    QCOMPARE(bars.at(0).size(), 100);
    QCOMPARE(bars.at(1).size(), 100);
    QCOMPARE(first.at(1), 50);
    QCOMPARE(bars.at(0).at(0), 30.0);
    QCOMPARE(bars.at(1).at(4321 / 50), -50.0);
    QCOMPARE(bars.at(1).at(0), 2.0);
    first.clear();
    // Fewer values than buckets keeps one bar per value, each bucket starting at its own index.
    QCOMPARE(ReduceBars({ { 1, 2, 3 } }, &first, 100), (QList<QList<qreal>> { { 1, 2, 3 } }));
    QCOMPARE(first, (QList<int> { 0, 1, 2 }));
}

void TestStatChart::largeResultDrawsWhatShows_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Linien") << 1;
    QTest::newRow("Balken") << 2;
    QTest::newRow("Punkte") << 5;
    QTest::newRow("Kuchen") << 6;
}

// A result of many rows goes on the chart as the pixels can show it, quickly.
void TestStatChart::largeResultDrawsWhatShows()
{
    QFETCH(int, kind);
    QList<QVariantList> rows;
    // y stays within 0..96 except at row 20000, whose 5000 must survive the reduction.
    for (int i = 0; i < 30000; ++i)
        rows.append({ i, i == 20000 ? 5000 : i % 97 });
    TForm_AnzeigeGrafisch w;
    w.SetKind(kind);
    w.SetData(BuildChartSeries({ "Nr", "Anzahl" }, Kinds("NN"), rows, kind));
    QElapsedTimer t;
    t.start();
    QVERIFY(!Shown(w).isNull());
    QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
    QAbstractSeries *series = w.Builder()->Series().value(0);
    QVERIFY(series);
    qreal highest = 0;
    int drawn = 0;
    if (auto *xy = qobject_cast<QXYSeries *>(series)) {
        drawn = int(xy->count());
        for (const QPointF &p : xy->points())
            highest = std::max(highest, p.y());
    } else if (auto *bars = qobject_cast<QAbstractBarSeries *>(series)) {
        drawn = int(bars->barSets().first()->count());
        for (int i = 0; i < drawn; ++i)
            highest = std::max(highest, bars->barSets().first()->at(i));
    } else if (auto *pie = qobject_cast<QPieSeries *>(series)) {
        drawn = int(pie->count());
        for (QPieSlice *slice : pie->slices())
            highest = std::max(highest, slice->value());
        // The slices left out are summed up in one.
        QVERIFY(pie->slices().last()->label().startsWith(QStringLiteral("übrige")));
    }
    // Scatter may keep up to 200 × 100 points, the other kinds up to ChartPointLimit. Either way
    // fewer than the 30000 rows.
    QVERIFY2(drawn > 0 && drawn <= (kind == 5 ? 200 * 100 : ChartPointLimit), qPrintable(QString::number(drawn)));
    QVERIFY(drawn < rows.size());
    // The pie's summed "übrige" slice may exceed 5000; every other kind must show exactly the
    // spike.
    QCOMPARE(highest, qreal(kind == 6 ? std::max<qreal>(5000, highest) : 5000));
}

void TestStatChart::wholeNumberTicks_data()
{
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    // For example, 0..12345 gets steps of 2000 up to 14000, which is 8 ticks. −13..4 gets steps of
    // 2 from −14, which is 10 ticks.
    QTest::newRow("a few calls: steps of one") << 0.0 << 3.15 << 0.0 << 4.0 << 1.0;
    QTest::newRow("one call") << 0.0 << 1.0 << 0.0 << 1.0 << 1.0;
    // Nothing to count still gives an axis of one step.
    QTest::newRow("no calls") << 0.0 << 0.0 << 0.0 << 1.0 << 1.0;
    QTest::newRow("minutes under one") << 0.0 << 0.4 << 0.0 << 1.0 << 1.0;
    QTest::newRow("charges in cents") << 0.0 << 12345.0 << 0.0 << 14000.0 << 2000.0;
    QTest::newRow("not from zero") << 7.0 << 50.0 << 5.0 << 50.0 << 5.0;
    QTest::newRow("negative") << -13.0 << 4.0 << -14.0 << 4.0 << 2.0;
    QTest::newRow("bounds swapped") << 3.0 << 0.0 << 0.0 << 3.0 << 1.0;
}

// Every tick of a count axis is a whole number, and the axis covers the values.
void TestStatChart::wholeNumberTicks()
{
    QFETCH(double, lo);
    QFETCH(double, hi);
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    const TAxisTicks t = WholeNumberTicks(lo, hi);
    QCOMPARE(t.min, min);
    QCOMPARE(t.max, max);
    QCOMPARE(t.step, step);
    // The ticks run from min to max in steps, so (14000 − 0) / 2000 + 1 = 8.
    QCOMPARE(t.count, int((max - min) / step) + 1);
    QVERIFY(t.count <= 11);
}

namespace {
// The values the axis puts its ticks (and labels) on.
QList<double> TickValues(const QValueAxis *a)
{
    QList<double> ticks;
    // Dynamic ticks start at the first multiple of the interval past the anchor that is not below
    // min. With anchor 0, interval 2 and min −13, that is ceil(−6.5) × 2 = −12. The 1e-9 lets max
    // itself count despite rounding in the sum.
    if (a->tickType() == QValueAxis::TicksDynamic) {
        const double first
            = a->tickAnchor() + std::ceil((a->min() - a->tickAnchor()) / a->tickInterval()) * a->tickInterval();
        for (double v = first; v <= a->max() + 1e-9; v += a->tickInterval())
            ticks << v;
    } else {
        // Fixed ticks split min..max evenly into tickCount − 1 steps.
        for (int k = 0; k < a->tickCount(); ++k)
            ticks << a->min() + k * (a->max() - a->min()) / (a->tickCount() - 1);
    }
    return ticks;
}
} // namespace

void TestStatChart::countAxesTickOnWholeNumbers_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Linien") << 1;
    QTest::newRow("Balken") << 2;
    QTest::newRow("Horizontale Balken") << 3;
    QTest::newRow("Flächen") << 4;
    QTest::newRow("Punkte") << 5;
}

// Calls and minutes are counts: the value axis labels whole numbers only, and its range holds every value.
void TestStatChart::countAxesTickOnWholeNumbers()
{
    QFETCH(int, kind);
    TForm_AnzeigeGrafisch w;
    w.SetKind(kind);
    w.SetData(BuildChartSeries(WardNames, Kinds("TNN"), WardRows(), kind));
    const QImage img = Shown(w);
    QVERIFY(!img.isNull());
    // The grabbed image is saved beside the test executable for inspection.
    img.save(QCoreApplication::applicationDirPath() + QStringLiteral("/statchart-counts-%1.png").arg(kind));
    QValueAxis *axis = nullptr;
    // The last matching axis wins. For kinds 4 and 5 it must also be the vertical one.
    for (QAbstractAxis *a : w.Chart()->axes())
        if (auto *v = qobject_cast<QValueAxis *>(a); v && (kind <= 3 || a->orientation() == Qt::Vertical))
            axis = v;
    QVERIFY(axis);
    const QList<double> ticks = TickValues(axis);
    QVERIFY(ticks.size() >= 2);
    for (double t : ticks)
        QVERIFY2(t == std::floor(t), qPrintable(QString::number(t)));
    // Lines and points need not start at zero. max ≥ 50 covers the largest value, B2's 50 calls.
    QVERIFY(axis->min() <= 0 || kind == 1 || kind == 5);
    QVERIFY(axis->max() >= 50);
}

// A date axis runs from midnight to midnight: its ticks fall on the days of the data.
void TestStatChart::dateTicksFallOnDays()
{
    // Rows out of order. The axis must still run from midnight on 4 March to midnight on 8 March,
    // because the last time, 7 March 06:30, rounds up.
    const QList<QVariantList> rows { { QDateTime(QDate(2024, 3, 4), QTime(12, 0)), 3 },
        { QDateTime(QDate(2024, 3, 7), QTime(6, 30)), 5 }, { QDateTime(QDate(2024, 3, 5), QTime(18, 0)), 4 } };
    TForm_AnzeigeGrafisch w;
    w.SetKind(1);
    w.SetData(BuildChartSeries({ "Zeit", "Gespräche" }, Kinds("DN"), rows, 1));
    QVERIFY(!Shown(w).isNull());
    auto *x = qobject_cast<QDateTimeAxis *>(w.Chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(x);
    QCOMPARE(x->min(), QDateTime(QDate(2024, 3, 4), QTime(0, 0)));
    QCOMPARE(x->max(), QDateTime(QDate(2024, 3, 8), QTime(0, 0)));
    const qint64 span = x->min().msecsTo(x->max());
    for (int k = 0; k < x->tickCount(); ++k) {
        const QDateTime tick = x->min().addMSecs(span * k / (x->tickCount() - 1));
        QCOMPARE(tick.time(), QTime(0, 0));
    }
    // Four days give five ticks, one on each midnight.
    QCOMPARE(x->tickCount(), 5);
}

// An area drawn later lets the ones before it show through where it covers them.
void TestStatChart::areasLetEarlierSeriesShowThrough()
{
    // Gespräche stays at 2 or 3 and Minuten at 20 or 30, so y = 1 lies under both areas and y = 15
    // only under Minuten.
    const QList<QVariantList> rows { { "A1", 2, 20 }, { "B2", 3, 30 }, { "C3", 2, 20 }, { "D4", 3, 30 } };
    TForm_AnzeigeGrafisch w;
    w.SetKind(4);
    w.SetData(BuildChartSeries(WardNames, Kinds("TNN"), rows, 4));
    const QImage img = Shown(w);
    QVERIFY(!img.isNull());
    img.save(QCoreApplication::applicationDirPath() + QStringLiteral("/statchart-areas.png"));
    QAbstractSeries *minutes = w.Builder()->Series().at(1);
    // Inside both areas and inside the later one only: the earlier one tints the first point.
    const QColor both = img.pixelColor(ViewPoint(w.ChartView(), QPointF(1.5, 1), minutes));
    const QColor laterOnly = img.pixelColor(ViewPoint(w.ChartView(), QPointF(1.5, 15), minutes));
    QVERIFY2(both != laterOnly, qPrintable(both.name() + QLatin1Char(' ') + laterOnly.name()));
}

// Bars of many wards side by side: the labels stand upright and each shows whole.
void TestStatChart::manyBarsShowWholeLabels()
{
    // Ward counts on both sides of UprightLabelsFrom, from which the labels turn to −90 degrees.
    for (const int wards : { 12, 13, 20, 40 }) {
        QList<QVariantList> rows;
        for (int i = 1; i <= wards; ++i)
            rows.append({ QStringLiteral("Station %1").arg(i), i });
        TForm_AnzeigeGrafisch w;
        w.resize(800, 600);
        w.SetKind(2);
        w.SetData(BuildChartSeries({ "Station", "Gespräche" }, Kinds("TN"), rows, 2));
        QVERIFY(!Shown(w).isNull());
        auto *x = qobject_cast<QBarCategoryAxis *>(w.Chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(x);
        QCOMPARE(x->count(), wards);
        QCOMPARE(x->labelsAngle(), wards >= UprightLabelsFrom ? -90 : 0);
        QVERIFY2(!x->labelsTruncated(), qPrintable(QString::number(wards)));
    }
}

void TestStatChart::barsNeverShowANeighboursValue_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("Balken") << 2;
    QTest::newRow("Horizontale Balken") << 3;
}

// 2,000 extensions on a bar chart: every bar is labelled with the extensions it stands for, its
// value is one of theirs (the largest), and every extension is under some label.
void TestStatChart::barsNeverShowANeighboursValue()
{
    QFETCH(int, kind);
    QMap<int, int> value;
    QList<QVariantList> rows;
    // A fixed seed gives the same pseudo-random fees 0..999 on every run.
    quint32 r = 7;
    for (int ext = 201; ext < 2201; ++ext) {
        r = r * 1103515245u + 12345u;
        value[ext] = int((r >> 16) % 1000);
        rows.append({ ext, value[ext] });
    }
    TForm_AnzeigeGrafisch w;
    w.resize(800, 600);
    w.SetKind(kind);
    w.SetData(BuildChartSeries({ "NST", "Gebuehr" }, Kinds("NN"), rows, kind));
    QVERIFY(!Shown(w).isNull());
    auto *bars = qobject_cast<QAbstractBarSeries *>(w.Builder()->Series().value(0));
    QVERIFY(bars);
    auto *axis = qobject_cast<QBarCategoryAxis *>(w.Chart()->axes(kind == 2 ? Qt::Horizontal : Qt::Vertical).value(0));
    QVERIFY(axis);
    const QStringList labels = axis->categories();
    QBarSet *set = bars->barSets().first();
    QCOMPARE(labels.size(), set->count());
    int next = 201;
    for (int i = 0; i < labels.size(); ++i) {
        // Zero-width spaces are removed before splitting. A label for a single extension has no
        // dash, so its first and last ends are the same.
        const QStringList ends = QString(labels.at(i)).remove(QChar(0x200B)).split(QStringLiteral(" – "));
        const int from = ends.first().toInt();
        const int to = ends.last().toInt();
        // Each label must start right after the previous one ends, so no extension is skipped or
        // shown twice.
        QCOMPARE(from, next);
        int largest = value[from];
        for (int ext = from; ext <= to; ++ext)
            largest = std::max(largest, value[ext]);
        QVERIFY2(set->at(i) == largest,
            qPrintable(QStringLiteral("bar %1 shows %2, its extensions' largest is %3")
                           .arg(labels.at(i))
                           .arg(set->at(i))
                           .arg(largest)));
        next = to + 1;
    }
    QCOMPARE(next, 2201);
    // The window says how to read the bars.
    auto *note = w.findChild<QLabel *>("Label_ChartNote");
    // The note names the 2000 extensions the bars stand for.
    QVERIFY(note && !note->isHidden() && note->text().contains("2000"));
}

QTEST_MAIN(TestStatChart)
#include "tst_statchart.moc"
