/*
 * Turns a statistics result into chart series and thins out what a chart draws. Result columns are
 * sorted by their SQL type into numbers, date-times and others. TChartWorkGrid turns every cell
 * into an optional double by its column's kind. FillChart pairs column 0 as x with each later
 * column as y, and stops at the first cell without a number. The BuildChartSeries overloads feed
 * the grid from row lists or from an open TStatResultSource, and the Reduce functions cut a series
 * down to what a line, point, bar or pie chart can show.
 */
#include "UqmChart.h"

#include "UCfg.h"
#include "UDateTime.h"
#include "USqlBind.h"
#include "UStatExport.h"

#include <QSqlField>
#include <QSqlRecord>

#include <QSet>

#include <algorithm>
#include <cmath>

// Values 1 to 7 map one to one onto the enumerators, so 5 gives Point, while 0, 8 or a negative
// value gives Bar.
TChartKind ChartKindOf(int kind)
{
    return kind >= 1 && kind <= 7 ? TChartKind(kind) : TChartKind::Bar;
}

TChartColumnKind ChartColumnKindOf(const QSqlField &field)
{
    // Every integer width and float count as numbers, and a date, time or timestamp as DateTime.
    // Everything else, such as strings, booleans and blobs, counts as Other.
    switch (field.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
        return TChartColumnKind::Number;
    case QMetaType::Double:
        return field.precision() > 0 ? TChartColumnKind::Other : TChartColumnKind::Number;
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
        return TChartColumnKind::DateTime;
    default:
        return TChartColumnKind::Other;
    }
}

QList<TChartColumnKind> ChartColumnKinds(const QSqlRecord &record)
{
    QList<TChartColumnKind> kinds;
    for (int i = 0; i < record.count(); ++i)
        kinds.append(ChartColumnKindOf(record.field(i)));
    return kinds;
}

// ---------------------------------------------------------------------------------------

void ApplyChartOptions(const QString &text, TChartOptions &o)
{
    // Fields are read by position. A missing or unparsable field falls back to 1, or to silver for
    // the colour fields 7, 8 and 10, and that fallback passes the same range check as a parsed
    // value. An empty text therefore sets every flag to true, legendPosition, titleAlignment and
    // depth3D to 1, and all colours to silver.
    constexpr quint32 silver = 12632256;
    auto field = [&](int i) {
        const std::optional<int> v = ParseInt(GetToken(text, i, QStringLiteral(",")));
        return v ? *v : (i == 7 || i == 8 || i == 10 ? int(silver) : 1);
    };
    // Only 0 and 1 are accepted, so a 2 leaves the target as it was.
    auto flag = [&](int i, bool &target) {
        const int v = field(i);
        if (v == 0 || v == 1)
            target = v == 1;
    };
    // Accepts 0 to last inclusive, so with last 3 a legend position of 4 is ignored.
    auto range = [&](int i, int last, int &target) {
        const int v = field(i);
        if (v >= 0 && v <= last)
            target = v;
    };
    // Only values that fit in 24 bits are taken, so a negative value keeps the previous colour.
    auto colour = [&](int i, quint32 &target) {
        const int v = field(i);
        if (v >= 0 && v <= 0xFFFFFF)
            target = quint32(v);
    };
    flag(0, o.view3D);
    range(1, 3, o.legendPosition);
    flag(2, o.titleVisible);
    flag(3, o.zoom);
    flag(4, o.axesVisible);
    // Field 5 sets two properties at once: the legend frame as a bool and the legend shadow as the
    // same 0 or 1.
    const int frame = field(5);
    if (frame == 0 || frame == 1) {
        o.legendFrame = frame == 1;
        o.legendShadow = frame;
    }
    flag(6, o.titleFrame);
    colour(7, o.legendColor);
    colour(8, o.titleColor);
    range(9, 2, o.titleAlignment);
    colour(10, o.chartColor);
    const int depth = field(11);
    if (depth >= 0 && depth <= 1000)
        o.depth3D = depth;
    flag(12, o.legendVisible);
}

// ---------------------------------------------------------------------------------------

TChartWorkGrid::TChartWorkGrid(const QStringList &titles, const QList<TChartColumnKind> &kinds)
    : m_titles(titles)
    , m_kinds(kinds)
{
    // A column without a title gets an empty one, so Titles().value(i) exists for every column.
    // Surplus titles are kept, but ColumnCount counts only the kinds.
    while (m_titles.size() < m_kinds.size())
        m_titles.append(QString());
}

void TChartWorkGrid::AddRow(const QVariantList &values)
{
    AddRowFrom([&](int c) { return values.value(c); });
}

namespace {

std::optional<double> Finite(double v)
{
    // Infinity and NaN count as no number, so a cell holding one ends the chart build.
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// A date-like value becomes a day number with its fraction. An invalid date or time, or a text
// that TDateTime::FromText rejects, gives no value.
std::optional<double> DayNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        if (!v.toDateTime().isValid())
            return std::nullopt;
        return TDateTime::FromQDateTime(v.toDateTime()).Value();
    case QMetaType::QDate:
        if (!v.toDate().isValid())
            return std::nullopt;
        return TDateTime::FromDate(v.toDate()).Value();
    case QMetaType::QTime:
        // A time of day alone is that time on day 0.
        if (!v.toTime().isValid())
            return std::nullopt;
        return TDateTime::FromDateTime(QDate(1899, 12, 30), v.toTime()).Value();
    case QMetaType::QString: {
        bool ok = false;
        const TDateTime t = TDateTime::FromText(v.toString(), &ok);
        return ok ? std::optional<double>(t.Value()) : std::nullopt;
    }
    default: {
        bool ok = false;
        // Any other type goes through QVariant's conversion to double, so an integer in a date
        // column is taken as a day number.
        const double d = v.toDouble(&ok);
        return ok ? Finite(d) : std::nullopt;
    }
    }
}

std::optional<double> NumberOf(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QString) {
        // Texts in a number column come in the system's form ("12,5").
        bool ok = false;
        // Texts are trimmed and passed through CommaToPoint before the parse.
        const double d = CommaToPoint(v.toString().trimmed()).toDouble(&ok);
        return ok ? Finite(d) : std::nullopt;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? Finite(d) : std::nullopt;
}

} // namespace

std::optional<double> TChartWorkGrid::CellValue(int col, const QVariant &v) const
{
    switch (m_kinds.at(col)) {
    case TChartColumnKind::Number:
        // NULL in a number or date column plots as 0 and does not end the build.
        return v.isNull() ? 0.0 : NumberOf(v);
    case TChartColumnKind::DateTime:
        return v.isNull() ? 0.0 : DayNumber(v);
    case TChartColumnKind::Other:
        break;
    }
    // Column 0 spreads texts along x by their row.
    return col == 0 ? double(m_rows) : 0.0;
}

// ---------------------------------------------------------------------------------------

TChartBuild FillChart(const TChartWorkGrid &grid, TChartKind kind)
{
    // Series 0 only carries the x column's title, because the loop from 1 never marks it active.
    TChartBuild b;
    b.kind = kind;
    ApplyChartOptions(FixedChartOptionText, b.options);
    const int count = grid.ColumnCount();
    b.series.resize(count);
    for (int i = 0; i < count; ++i)
        b.series[i].title = grid.Titles().value(i);
    for (int i = 1; i < count; ++i) {
        TChartSeries &s = b.series[i];
        // Series 1 takes its date axes from the x column; the others only their y values.
        if (i == 1) {
            s.dateX = grid.IsDateColumn(0);
            // A date y axis for series 1 needs a date x column as well. The later series take
            // dateY from their own column alone.
            s.dateY = s.dateX && grid.IsDateColumn(1);
        } else {
            s.dateX = b.series[1].dateX;
            s.dateY = grid.IsDateColumn(i);
        }
        QList<QPointF> points;
        points.reserve(grid.RowCount());
        for (int row = 0; row < grid.RowCount(); ++row) {
            const std::optional<double> x = grid.Cell(0, row);
            const std::optional<double> y = grid.Cell(i, row);
            // The failing series keeps the points read before the bad row but stays inactive, and
            // the return leaves all later series without points. The message names column 0 when x
            // failed, else the series' own column, and it counts rows from 1.
            if (!x || !y) {
                s.points = std::move(points);
                b.complete = false;
                b.problem = QStringLiteral("Das Diagramm ist unvollständig: in Zeile %1 ist der Wert der Spalte \"%2\" "
                                           "keine Zahl.")
                                .arg(row + 1)
                                .arg(grid.Titles().value(x ? i : 0));
                return b;
            }
            points.append(QPointF(*x, *y));
        }
        s.points = std::move(points);
        // An empty result gives no points to show.
        s.active = grid.RowCount() > 0;
    }
    return b;
}

TChartBuild BuildChartSeries(
    const QStringList &columnNames, const QList<TChartColumnKind> &kinds, const QList<QVariantList> &rows, int kind)
{
    TChartWorkGrid grid(columnNames, kinds);
    // Every row is converted before FillChart runs, so a bad cell late in the result is found only
    // after all rows are read.
    for (const QVariantList &r : rows)
        grid.AddRow(r);
    return FillChart(grid, ChartKindOf(kind));
}

TChartBuild BuildChartSeries(const QList<TChartColumnKind> &kinds, TStatResultSource &src, int kind,
    const std::function<void(int rows)> &progress)
{
    TChartWorkGrid grid(src.FieldNames(), kinds);
    while (src.Next()) {
        grid.AddRowFrom([&](int c) { return src.Value(c); });
        // The check runs after each row, so progress sees 1000, 2000 and so on, and a result of
        // 999 rows never calls it.
        if (progress && grid.RowCount() % 1000 == 0)
            progress(grid.RowCount());
    }
    TChartBuild build = FillChart(grid, ChartKindOf(kind));
    // A result that failed while it was read shows the rows before the failure, and says so.
    if (!src.Error().isEmpty()) {
        const QString failed = QStringLiteral("Das Diagramm ist unvollständig: Zeile %1 des Ergebnisses konnte nicht "
                                              "gelesen werden (Fehler: %2). Es zeigt nur die Zeilen davor.")
                                   .arg(grid.RowCount() + 1)
                                   .arg(src.Error());
        // When FillChart already found a bad cell, both problems are kept, the read failure first.
        build.problem = build.complete ? failed : failed + QLatin1Char('\n') + build.problem;
        build.complete = false;
    }
    return build;
}

QList<QPointF> ReduceLinePoints(const QList<QPointF> &points, int limit)
{
    const qsizetype n = points.size();
    // A limit below 4 is raised to 4 so that at least one bucket exists.
    limit = std::max(limit, 4);
    if (n <= limit)
        return points;
    // Up to four points a bucket.
    const qsizetype buckets = limit / 4;
    QList<QPointF> out;
    out.reserve(buckets * 4);
    for (qsizetype b = 0; b < buckets; ++b) {
        // Integer division spreads the points evenly: 10,000 points at limit 2,000 give 500
        // buckets of 20. Since n exceeds 4 per bucket, no bucket is empty.
        const qsizetype from = b * n / buckets;
        const qsizetype to = (b + 1) * n / buckets;
        qsizetype lo = from, hi = from;
        // lo and hi start at the bucket's first point and move only on a strictly smaller or
        // larger y, so a tie keeps the earliest index.
        for (qsizetype i = from; i < to; ++i) {
            if (points[i].y() < points[lo].y())
                lo = i;
            if (points[i].y() > points[hi].y())
                hi = i;
        }
        // The four indexes never decrease, so comparing each with its predecessor drops every
        // duplicate. A bucket whose extremes are its first and last point adds only two points.
        qsizetype keep[] = { from, std::min(lo, hi), std::max(lo, hi), to - 1 };
        for (int k = 0; k < 4; ++k)
            if (k == 0 || keep[k] != keep[k - 1])
                out.append(points[keep[k]]);
    }
    return out;
}

QList<QPointF> ReduceScatterPoints(const QList<QPointF> &points, int cells)
{
    // The default of 200 cells gives 200 columns by 100 rows, and up to 20,000 points are returned
    // unchanged.
    const int cols = std::max(cells, 2), rows = cols / 2;
    if (points.size() <= qsizetype(cols) * rows)
        return points;
    qreal minX = points.first().x(), maxX = minX, minY = points.first().y(), maxY = minY;
    for (const QPointF &p : points) {
        minX = std::min(minX, p.x());
        maxX = std::max(maxX, p.x());
        minY = std::min(minY, p.y());
        maxY = std::max(maxY, p.y());
    }
    auto cell = [](qreal v, qreal lo, qreal hi, int count) {
        // Maps v linearly onto 0..count-1 and clamps the maximum into the last cell. A flat range
        // puts every value into cell 0.
        return hi > lo ? std::min(count - 1, int((v - lo) / (hi - lo) * count)) : 0;
    };
    QSet<qint64> taken;
    QList<QPointF> out;
    for (const QPointF &p : points) {
        // The key is row-major: with 200 columns, row 3 and column 7 give 607.
        const qint64 key = qint64(cell(p.y(), minY, maxY, rows)) * cols + cell(p.x(), minX, maxX, cols);
        // The first point in input order claims a cell, and later points landing there are
        // dropped.
        if (!taken.contains(key)) {
            taken.insert(key);
            out.append(p);
        }
    }
    return out;
}

QList<QList<qreal>> ReduceBars(const QList<QList<qreal>> &values, QList<int> *first, int limit, QList<int> *last)
{
    // The bucket length comes from the first list, and value() reads 0 past the end of a shorter
    // list.
    const qsizetype n = values.isEmpty() ? 0 : values.first().size();
    limit = std::max(limit, 1);
    first->clear();
    if (last)
        last->clear();
    // Without reduction every index is its own bucket, and the input comes back as it is.
    if (n <= limit) {
        for (qsizetype i = 0; i < n; ++i) {
            first->append(int(i));
            if (last)
                last->append(int(i));
        }
        return values;
    }
    QList<QList<qreal>> out(values.size());
    for (qsizetype b = 0; b < limit; ++b) {
        // There are exactly limit buckets: 5,000 bars at a limit of 1,000 give buckets of 5, and
        // bucket 2 covers indexes 10 to 14.
        const qsizetype from = b * n / limit;
        const qsizetype to = (b + 1) * n / limit;
        first->append(int(from));
        if (last)
            last->append(int(to - 1));
        for (qsizetype s = 0; s < values.size(); ++s) {
            qreal v = values[s].value(from);
            // Only a strictly larger magnitude replaces v, so of -7 and a later 7 the -7 is kept.
            for (qsizetype i = from + 1; i < to; ++i)
                if (std::abs(values[s].value(i)) > std::abs(v))
                    v = values[s].value(i);
            out[s].append(v);
        }
    }
    return out;
}

QList<QPointF> ReducePieSlices(const QList<QPointF> &points, qreal *rest, qsizetype *restCount, int limit)
{
    *rest = 0;
    *restCount = 0;
    // At least one slot is kept. With limit 1 no slice remains and everything goes into rest.
    const qsizetype maxSlices = std::max(limit, 1);
    if (points.size() <= maxSlices)
        return points;
    QList<QPointF> out = points;
    // The stable sort keeps equal sizes in input order, so the same input always keeps the same
    // slices.
    std::stable_sort(
        out.begin(), out.end(), [](const QPointF &a, const QPointF &b) { return std::abs(a.y()) > std::abs(b.y()); });
    // One slot is held back for the rest: 150 slices at limit 100 keep the 99 largest, and the
    // other 51 add up into rest, with restCount 51.
    for (qsizetype i = maxSlices - 1; i < out.size(); ++i)
        *rest += std::abs(out[i].y());
    *restCount = out.size() - (maxSlices - 1);
    out.resize(maxSlices - 1);
    return out;
}

QString BarLabel(const QList<double> &xs, int first, int last, bool isDate)
{
    const QString from = ChartValueText(xs.value(first), isDate);
    // A bucket of one category, or last not after first, shows only the first label. An index past
    // xs reads x as 0.
    if (last <= first)
        return from;
    return from + QStringLiteral(" – ") + ChartValueText(xs.value(last), isDate);
}

QString ChartValueText(double value, bool isDate)
{
    if (isDate) {
        const TDateTime t(value);
        // A value at midnight shows only its date; any other shows the date with its time.
        return t.SecondsOfDay() == 0 ? t.DateText() : t.ToText();
    }
    return SqlValueText(QVariant(value));
}
