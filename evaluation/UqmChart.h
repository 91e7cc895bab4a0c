#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class QSqlField;
class QSqlRecord;
class TStatResultSource;

// How a result column enters a statistics chart.
enum class TChartColumnKind {
    Number, // integer and floating-point columns: their value, NULL 0
    DateTime, // date, time and timestamp columns: the day number with its fraction, NULL 0
    Other, // texts, exact decimals (money), booleans, blobs: the row number in column 0, else 0
};

// The series classes of the result window's kind box ("Linien" .. "Feste Linien"): item index + 1.
enum class TChartKind { Line = 1, Bar, HorizBar, Area, Point, Pie, FastLine };

// A kind outside 1..7 takes "Balken", the box's preset.
TChartKind ChartKindOf(int kind);

// Integer and floating-point columns are numbers; a scaled exact numeric (NUMERIC/DECIMAL, which
// the driver hands over as a double with a precision) is a money value and counts as Other.
TChartColumnKind ChartColumnKindOf(const QSqlField &field);
QList<TChartColumnKind> ChartColumnKinds(const QSqlRecord &record);

// The properties the 13 fields of a chart option text set. Colours are stored colour values
// (0x00BBGGRR).
struct TChartOptions
{
    bool view3D = false;
    int legendPosition = 0; // 0 right, 1 left, 2 top, 3 bottom
    bool titleVisible = true;
    bool zoom = true;
    bool axesVisible = true;
    bool legendFrame = false;
    int legendShadow = 0;
    bool titleFrame = false;
    quint32 legendColor = 0xFFFFFF;
    quint32 titleColor = 0xFFFFFF;
    int titleAlignment = 1; // 0 left, 1 centred, 2 right
    quint32 chartColor = 0xFFFFFF;
    int depth3D = 15; // percent
    bool legendVisible = true;

    friend bool operator==(const TChartOptions &, const TChartOptions &) = default;
};

// The option text every statistics chart is built with: 3D, legend right with frame, title
// hidden, zoom, axes, silver colours, title left, depth 1 %, legend shown.
inline const QString FixedChartOptionText = QStringLiteral("1,0,0,1,1,1,1,12632256,12632256,0,12632256,1,1");

// Sets the properties of fields 0 to 12 in order. A value outside the listed ones leaves its
// property unchanged; a field that is no integer counts as 1, a colour field as silver.
void ApplyChartOptions(const QString &text, TChartOptions &options);

// One series per result column: x from column 0, y from the series' own column.
struct TChartSeries
{
    QString title;
    QList<QPointF> points;
    bool dateX = false; // x values are day numbers
    bool dateY = false; // y values are day numbers
    bool active = false;
};

struct TChartBuild
{
    TChartKind kind = TChartKind::Bar;
    TChartOptions options;
    // As many as the result has columns; series 0 stands for the x column and stays inactive.
    QList<TChartSeries> series;
    // False when a cell did not give a number: the series before it are complete and active,
    // the one it belongs to stays inactive, the later ones empty.
    bool complete = true;
    QString problem; // for the user, in German, when not complete
};

// The work grid: one column per result column, one row per record, each cell a number (or
// none, when the value cannot be read as one).
class TChartWorkGrid
{
public:
    TChartWorkGrid(const QStringList &titles, const QList<TChartColumnKind> &kinds);

    // Adds the next record (values in column order; a null QVariant is NULL).
    void AddRow(const QVariantList &values);
    template <typename ValueAt> void AddRowFrom(ValueAt valueAt)
    {
        for (int c = 0; c < m_kinds.size(); ++c)
            m_cells.append(CellValue(c, valueAt(c)));
        ++m_rows;
    }

    int ColumnCount() const { return int(m_kinds.size()); }
    int RowCount() const { return m_rows; }
    std::optional<double> Cell(int col, int row) const { return m_cells.at(qsizetype(row) * m_kinds.size() + col); }
    const QStringList &Titles() const { return m_titles; }
    bool IsDateColumn(int col) const { return m_kinds.value(col) == TChartColumnKind::DateTime; }

private:
    std::optional<double> CellValue(int col, const QVariant &v) const;

    QStringList m_titles;
    QList<TChartColumnKind> m_kinds;
    QList<std::optional<double>> m_cells; // row by row
    int m_rows = 0;
};

// Builds the series of a kind from the work grid with the fixed option text. Never throws: a
// cell without a number ends the build where it stands (see TChartBuild::complete).
TChartBuild FillChart(const TChartWorkGrid &grid, TChartKind kind);

// The series of a statistics result given as rows (column names and kinds in column order).
TChartBuild BuildChartSeries(
    const QStringList &columnNames, const QList<TChartColumnKind> &kinds, const QList<QVariantList> &rows, int kind);
// The same, reading the rest of an open result once (without keeping its values). progress, when
// given, is called every 1000 rows with the count read so far (the caller keeps its window alive).
// A read that fails leaves the build incomplete, its problem naming the row and the error.
TChartBuild BuildChartSeries(const QList<TChartColumnKind> &kinds, TStatResultSource &src, int kind,
    const std::function<void(int rows)> &progress = {});

// A chart shows at most this many points, bars or slices of a series: more fall onto the same
// pixels and only cost time and memory when drawn.
constexpr int ChartPointLimit = 2000;

// The points a line, area or fast-line series draws: consecutive points are taken in buckets,
// and each bucket keeps its first and last point and those with the least and the greatest y,
// in their order, so the drawn line keeps every peak and dip.
QList<QPointF> ReduceLinePoints(const QList<QPointF> &points, int limit = ChartPointLimit);
// The points a point series draws: one point per cell of a grid of cells x cells/2 over the
// points' range (a point hidden under another's marker is dropped), in their order.
QList<QPointF> ReduceScatterPoints(const QList<QPointF> &points, int cells = 200);
// The bars of several value lists of the same length, taken in buckets of consecutive indexes
// (the same buckets for every list): each bucket's bar is its value farthest from 0. first
// receives the index each bucket starts at, last (when given) the index it ends at.
QList<QList<qreal>> ReduceBars(
    const QList<QList<qreal>> &values, QList<int> *first, int limit = ChartPointLimit / 2, QList<int> *last = nullptr);
// The label of a bar that stands for the categories of xs from first to last: the category's
// own label, or "<first> – <last>" for a bucket of several, so that the bar never shows a
// neighbour's value under a single category's name.
QString BarLabel(const QList<double> &xs, int first, int last, bool isDate);
// The slices a pie draws: all of them up to limit; beyond that the limit - 1 largest (by their
// size, |y|), largest first, while rest receives the sum of the sizes of the others and
// restCount how many they are (0 when none were left out).
QList<QPointF> ReducePieSlices(
    const QList<QPointF> &points, qreal *rest, qsizetype *restCount, int limit = ChartPointLimit / 20);

// An x or y value as a chart labels it: a day number as "dd.mm.yyyy" (with the time when it
// has one), any other number in the system's number form ("12,5").
QString ChartValueText(double value, bool isDate);
