/*
 * Converts between layout units (tenths of a millimetre) and device pixels, and draws page texts
 * through a QPainter. TPainterPrintDevice turns a layout font into a QFont and a QRawFont, looks
 * each character's glyph up once per font, and appends placed glyphs to a run that FlushText draws
 * in one call. Texts the raw font cannot place go through QPainter::drawText instead. The page
 * command functions parse and build "B", "E", "N", "F" and "T" lines and replay them on any
 * TPrintDevice, carrying one font state across the lines of a call.
 */
#include "UPrintDevice.h"

#include "UCfg.h"

#include <QFontMetrics>
#include <QGlyphRun>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

using FormFile::TFontrec;

// Example: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2; the result follows the floating-point rounding
// mode in force, by default to nearest.
long long RoundHalfEven(double value)
{
    // nearbyint rounds in the default mode, to nearest with ties to even.
    return std::llround(std::nearbyint(value));
}

int TDeviceMetrics::ToPixelX(int tenthMm) const
{
    // The product is rounded first and only the division by 10 truncates: 125 tenths at 23.622
    // px/mm give 2952.75, rounded 2953, then 295 pixels.
    return int(RoundHalfEven(tenthMm * PixelsPerMmX) / 10);
}

int TDeviceMetrics::ToPixelY(int tenthMm) const
{
    return int(RoundHalfEven(tenthMm * PixelsPerMmY) / 10);
}

int TDeviceMetrics::FromPixelX(int px) const
{
    // Inverse of ToPixelX with rounding to nearest: 295 px at 23.622 px/mm give 124.88, so 125
    // tenths again. Metrics without a pixel ratio give 0 instead of dividing by zero.
    return PixelsPerMmX > 0 ? int(RoundHalfEven(10.0 * px / PixelsPerMmX)) : 0;
}

int TDeviceMetrics::FromPixelY(int px) const
{
    return PixelsPerMmY > 0 ? int(RoundHalfEven(10.0 * px / PixelsPerMmY)) : 0;
}

int TDeviceMetrics::FontPixelSize(int points, double zoom) const
{
    // Truncates toward zero: 10 points at 600 dpi and zoom 1 give 83.33, so 83 pixels; MakeFont
    // raises a result of 0 to 1.
    return int(points * FontDpi / 72.0 * zoom);
}

// ---------------------------------------------------------------------------------------

TPainterPrintDevice::TPainterPrintDevice(QPainter *painter, const TDeviceMetrics &metrics, double zoom, QPointF offset)
    : m_painter(painter)
    , m_metrics(metrics)
    , m_zoom(zoom)
    , m_offset(offset)
{
}

void TPainterPrintDevice::SetPainter(QPainter *painter)
{
    // Glyphs collected so far are drawn on the old painter before the switch; the new painter gets
    // the font only if SetFont has run before.
    FlushText();
    m_painter = painter;
    if (m_painter && m_fontSet)
        m_painter->setFont(m_font);
}

QFont TPainterPrintDevice::MakeFont(const TFontrec &font, const TDeviceMetrics &metrics, double zoom)
{
    QFont f(font.Name);
    f.setPixelSize(qMax(1, metrics.FontPixelSize(font.Size, zoom)));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    f.setUnderline(font.Underline);
    f.setStrikeOut(font.StrikeOut);
    // Positions are whole device pixels, as the layout was measured; no hinting shifts.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

TDeviceMetrics TPainterPrintDevice::MetricsOf(const QPaintDevice &device)
{
    TDeviceMetrics m;
    // A device reporting 0 mm in a direction leaves that ratio at 0, so conversions on that axis
    // yield 0.
    if (device.widthMM() > 0)
        m.PixelsPerMmX = double(device.width()) / device.widthMM();
    if (device.heightMM() > 0)
        m.PixelsPerMmY = double(device.height()) / device.heightMM();
    m.VertSizeMm = device.heightMM();
    m.FontDpi = device.logicalDpiY();
    return m;
}

void TPainterPrintDevice::SetCollecting(bool collecting)
{
    FlushText();
    m_collecting = collecting;
}

void TPainterPrintDevice::FlushText()
{
    if (m_indexes.isEmpty())
        return;
    // Without an active painter the pending glyphs are dropped, not kept for a later painter.
    if (!m_painter || !m_painter->isActive()) {
        m_indexes.resize(0);
        m_positions.resize(0);
        return;
    }
    // Positions already hold absolute device coordinates, so the run is drawn at the origin.
    m_run.setRawData(m_indexes.constData(), m_positions.constData(), int(m_indexes.size()));
    m_painter->drawGlyphRun(QPointF(), m_run);
    m_indexes.resize(0);
    m_positions.resize(0);
}

void TPainterPrintDevice::SetFont(const TFontrec &font)
{
    // One run carries one raw font, so glyphs gathered in the old font are drawn before it
    // changes.
    FlushText();
    m_font = MakeFont(font, m_metrics, m_zoom);
    m_fontSet = true;
    if (m_painter) {
        m_painter->setFont(m_font);
        m_ascent = m_painter->fontMetrics().ascent();
    } else {
        m_ascent = QFontMetrics(m_font).ascent();
    }
    m_raw = QRawFont::fromFont(m_font);
    // Glyph tables are cached per QFont key, so returning to an earlier font reuses its lookups.
    // An invalid raw font leaves m_glyphs null, and every text then goes through Qt's own layout.
    m_glyphs = m_raw.isValid() ? &m_glyphCache[m_font.key()] : nullptr;
    m_run = QGlyphRun();
    m_run.setRawFont(m_raw);
    m_run.setUnderline(m_font.underline());
    m_run.setStrikeOut(m_font.strikeOut());
}

bool TPainterPrintDevice::layoutGlyphs(const QString &text, const QPointF *origin, qreal &width)
{
    width = 0;
    if (!m_glyphs)
        return false;
    // Remembered so a text that fails halfway can be taken out of the run again.
    const qsizetype before = m_indexes.size();
    for (const QChar c : text) {
        auto it = m_glyphs->constFind(c.unicode());
        if (it == m_glyphs->cend()) {
            // A surrogate half cannot be looked up alone, so a text holding characters outside the
            // basic plane falls back to Qt's layout.
            if (c.isSurrogate())
                return false;
            Glyph g;
            int n = 1;
            QPointF advance;
            // Glyph index 0 is the font's missing glyph; it, a failed lookup or a failed advance
            // removes this text's glyphs and reports false.
            if (!m_raw.glyphIndexesForChars(&c, 1, &g.index, &n) || n != 1 || g.index == 0
                || !m_raw.advancesForGlyphIndexes(&g.index, &advance, 1, QRawFont::UseDesignMetrics)) {
                m_indexes.resize(before);
                m_positions.resize(before);
                return false;
            }
            g.advance = advance.x();
            it = m_glyphs->insert(c.unicode(), g);
        }
        if (origin) {
            m_indexes.append(it->index);
            // Each glyph sits at the origin plus the advances before it: "AB" with advances 50 and
            // 48 at (100, 200) puts A at x 100, B at 150, width 98.
            m_positions.append(QPointF(origin->x() + width, origin->y()));
        }
        width += it->advance;
    }
    return true;
}

int TPainterPrintDevice::TextWidth(const QString &text)
{
    qreal width = 0;
    // The rounded sum of design advances matches what DrawText places; only texts the font cannot
    // cover are measured by Qt.
    if (layoutGlyphs(text, nullptr, width))
        return qRound(width);
    if (m_painter)
        return m_painter->fontMetrics().horizontalAdvance(text);
    return QFontMetrics(m_font).horizontalAdvance(text);
}

void TPainterPrintDevice::DrawText(int x, int y, const QString &text)
{
    if (!m_painter || text.isEmpty())
        return;
    // QPainter places text by its baseline; the layout places it by the top of the cell.
    const QPointF at(x + m_offset.x(), y + m_ascent + m_offset.y());
    // Lines under or through a run would join its texts: such texts are drawn one by one.
    const bool collect = m_collecting && !m_font.underline() && !m_font.strikeOut();
    // Drawing earlier collected texts first keeps the drawing order equal to the command order.
    if (!collect)
        FlushText();
    qreal width = 0;
    if (!layoutGlyphs(text, &at, width)) {
        // The failed layout has already removed its own glyphs, so only earlier texts are drawn
        // before this one.
        FlushText();
        m_painter->drawText(at, text);
        return;
    }
    if (!collect)
        FlushText();
}

// ---------------------------------------------------------------------------------------

TPageCommand ParsePageCommand(const QString &line)
{
    TPageCommand c;
    if (line.isEmpty()) {
        c.Command = TPageCommand::EmptyLine;
        return c;
    }
    // Only the first character decides the kind: any line beginning with "B" is a begin line,
    // whatever follows.
    switch (line.at(0).unicode()) {
    case 'B':
        c.Command = TPageCommand::BeginLine;
        break;
    case 'E':
        c.Command = TPageCommand::EndLine;
        break;
    case 'N':
        c.Command = TPageCommand::NewPageLine;
        break;
    case 'F': {
        c.Command = TPageCommand::FontLine;
        // Skips the command letter and the character after it, keeping at most 255 characters of
        // font text.
        const QString spec = line.mid(2, 255);
        const QString sep = QStringLiteral(";");
        c.FontSpec = FormFile::ParseFontText(spec, 0);
        c.FontSizeValid = ParseInt(GetToken(spec, 1, sep)).has_value();
        break;
    }
    case 'T': {
        c.Command = TPageCommand::TextLine;
        const QString rest = line.mid(2);
        const qsizetype ySep = rest.lastIndexOf(QLatin1Char(';'));
        // x and y are the last two ';' fields: "T Main St; 5;120;340" gives text "Main St; 5", X
        // 120, Y 340.
        const qsizetype xSep = ySep > 0 ? rest.lastIndexOf(QLatin1Char(';'), ySep - 1) : -1;
        if (xSep < 0) {
            // Not a complete "T" line: the text alone, at 0, 0.
            c.Text = ySep < 0 ? rest : rest.left(ySep);
            break;
        }
        c.Text = rest.left(xSep);
        // A coordinate that is not an integer becomes 0 instead of dropping the text.
        c.X = ParseInt(rest.mid(xSep + 1, ySep - xSep - 1)).value_or(0);
        c.Y = ParseInt(rest.mid(ySep + 1)).value_or(0);
        break;
    }
    default:
        c.Command = TPageCommand::OtherLine;
    }
    return c;
}

QString TextCommand(const QString &text, int x, int y)
{
    return QStringLiteral("T ") + text + QLatin1Char(';') + QString::number(x) + QLatin1Char(';') + QString::number(y);
}

QString FontCommand(const TFontrec &font)
{
    return QStringLiteral("F ") + font.Text();
}

namespace {
// Applies one "F" or "T" line; the font state carries the last valid size and styles.
void applyLine(const TPageCommand &c, TPrintDevice &device, const TDeviceMetrics &m, TFontrec &current)
{
    if (c.Command == TPageCommand::FontLine) {
        // The name is always taken; size and styles only when the size is a number, otherwise the
        // previous ones stay.
        current.Name = c.FontSpec.Name;
        if (c.FontSizeValid)
            current = c.FontSpec;
        device.SetFont(current);
    } else if (c.Command == TPageCommand::TextLine) {
        device.DrawText(m.ToPixelX(c.X), m.ToPixelY(c.Y), c.Text);
    }
}
} // namespace

bool ReplayPageCommands(
    const QStringList &list, TPrintDevice &device, int firstSource, int laterSource, int duplex, bool *emptyLine)
{
    if (emptyLine)
        *emptyLine = false;
    // A failed begin returns before any line; a failure inside the lines returns without calling
    // EndDocument.
    if (!device.BeginDocument(firstSource, duplex))
        return false;
    if (!ReplayPageLines(list, device, laterSource, emptyLine))
        return false;
    return device.EndDocument();
}

bool ReplayPageLines(const QStringList &list, TPrintDevice &device, int laterSource, bool *emptyLine)
{
    if (emptyLine)
        *emptyLine = false;
    // The metrics of a device do not change within a document.
    const TDeviceMetrics m = device.Metrics();
    TFontrec current;
    for (const QString &line : list) {
        const TPageCommand c = ParsePageCommand(line);
        switch (c.Command) {
        case TPageCommand::EmptyLine:
            if (emptyLine)
                *emptyLine = true;
            break;
        case TPageCommand::NewPageLine:
            // Each "N" asks for laterSource; the first page's source went to BeginDocument.
            if (!device.NewPage(laterSource))
                return false;
            break;
        case TPageCommand::FontLine:
        case TPageCommand::TextLine:
            applyLine(c, device, m, current);
            break;
        default:
            break;
        }
    }
    return true;
}

void DrawPageLines(const QStringList &pageLines, TPrintDevice &device)
{
    const TDeviceMetrics m = device.Metrics();
    TFontrec current;
    // "N" lines are ignored by applyLine, so one call draws all its lines on the current page.
    for (const QString &line : pageLines)
        applyLine(ParsePageCommand(line), device, m, current);
}

QList<QStringList> SplitPages(const QStringList &list)
{
    QList<QStringList> pages(1);
    for (const QString &line : list) {
        // Example: "B", "F x", "T a;1;2", "N", "T b;3;4", "E" gives pages {"F x", "T a;1;2"} and
        // {"T b;3;4"}.
        if (line.startsWith(QLatin1Char('N')))
            pages.append(QStringList());
        else if (line.startsWith(QLatin1Char('F')) || line.startsWith(QLatin1Char('T')))
            pages.last().append(line);
    }
    return pages;
}
