#pragma once

#include "UFormFile.h"

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QPointF>
#include <QString>
#include <QStringList>

class QPainter;
class QPaintDevice;

// What the print engine and the page output need of a drawing surface, in device pixels.
struct TDeviceMetrics
{
    double PixelsPerMmX = 0; // HORZRES / HORZSIZE
    double PixelsPerMmY = 0; // VERTRES / VERTSIZE
    int VertSizeMm = 0; // printable height in whole millimetres (VERTSIZE)
    double FontDpi = 0; // dots per inch that point sizes are scaled with

    // A layout value (1/10 mm) as a device pixel: nearest integer, then divided by 10
    // dropping the remainder (toward zero).
    int ToPixelX(int tenthMm) const;
    int ToPixelY(int tenthMm) const;
    // A drawn pixel back as 1/10 mm, to the nearest integer.
    int FromPixelX(int px) const;
    int FromPixelY(int px) const;
    // Character height of a font in pixels for point size, fraction dropped.
    int FontPixelSize(int points, double zoom = 1.0) const;
};

// Nearest integer with halves to the even neighbour, the rounding used throughout printing.
long long RoundHalfEven(double value);

// A drawing surface: a printer, a PDF file, the preview's page image, or a recording for
// tests. Positions are device pixels from the top left corner of the printable area; a text
// is placed by the top left corner of its cell.
class TPrintDevice
{
public:
    virtual ~TPrintDevice() = default;

    virtual TDeviceMetrics Metrics() const = 0;
    virtual void SetFont(const FormFile::TFontrec &font) = 0;
    // Width of the text in the current font, in pixels.
    virtual int TextWidth(const QString &text) = 0;
    virtual void DrawText(int x, int y, const QString &text) = 0;

    // Output devices: a document starts on page 1 with the first page's paper source (Windows
    // source numbers, 0 = the driver's choice) and duplex mode (0 driver's choice, 1 simplex,
    // 2 long edge, 3 short edge); every later page names its own source. False: the output
    // failed, ErrorText() says why. A measuring surface needs none of these.
    virtual bool BeginDocument(int /*paperSource*/, int /*duplex*/) { return true; }
    virtual bool NewPage(int /*paperSource*/) { return true; }
    virtual bool EndDocument() { return true; }
    virtual QString ErrorText() const { return QString(); }
    // Whether the next document of a print batch in this duplex mode may join the open job,
    // which changes nothing on paper (see TQtPrintDevice); asked once, when the job begins.
    // A device that cannot tell says no: every document gets a job of its own.
    virtual bool JoinsDocuments(int /*duplex*/) const { return false; }
    // The next document joins the open job: it begins on a new page from paperSource, as a
    // document of its own begins (no font in force).
    virtual bool ContinueDocument(int paperSource) { return NewPage(paperSource); }
};

// The one renderer: draws on any QPainter at the given metrics. The printer, the PDF writer,
// the preview and the layout designer all draw their texts through it.
class TPainterPrintDevice : public TPrintDevice
{
public:
    // zoom scales the font height only (the preview passes metrics already scaled);
    // offset shifts every text (the preview's pan), in pixels.
    TPainterPrintDevice(QPainter *painter, const TDeviceMetrics &metrics, double zoom = 1.0, QPointF offset = {});
    ~TPainterPrintDevice() override { FlushText(); }

    TDeviceMetrics Metrics() const override { return m_metrics; }
    void SetFont(const FormFile::TFontrec &font) override;
    int TextWidth(const QString &text) override;
    void DrawText(int x, int y, const QString &text) override;

    void SetPainter(QPainter *painter);
    QPainter *Painter() const { return m_painter; }
    // Collecting: texts of one font are gathered and drawn together at the next font, at
    // FlushText() or at SetPainter (one text item for the printer or PDF file instead of one
    // per text). Drawn at once otherwise, for surfaces that draw on top of the texts.
    void SetCollecting(bool collecting);
    void FlushText();

    // The Qt font of a layout font at these metrics.
    static QFont MakeFont(const FormFile::TFontrec &font, const TDeviceMetrics &metrics, double zoom = 1.0);
    // Metrics of a paint device: HORZRES / HORZSIZE etc. as the device reports them.
    static TDeviceMetrics MetricsOf(const QPaintDevice &device);

private:
    struct Glyph
    {
        quint32 index = 0;
        qreal advance = 0;
    };
    // The glyphs of text in the current font, placed one after the other; false when the font
    // lacks a character (Qt's text layout then finds another font for it).
    // Placed glyphs are appended to m_indexes and m_positions, starting at origin.
    bool layoutGlyphs(const QString &text, const QPointF *origin, qreal &width);

    QPainter *m_painter;
    TDeviceMetrics m_metrics;
    double m_zoom;
    QPointF m_offset;
    QFont m_font;
    int m_ascent = 0;
    bool m_fontSet = false;
    // Our texts are single characters of the font placed by their advances (no shaping,
    // no kerning, as the layouts were measured): glyphs looked up once per font.
    QRawFont m_raw;
    QHash<char16_t, Glyph> *m_glyphs = nullptr;
    QHash<QString, QHash<char16_t, Glyph>> m_glyphCache;
    // The run being drawn (the texts collected so far), kept to spare allocations per text.
    QList<quint32> m_indexes;
    QList<QPointF> m_positions;
    QGlyphRun m_run;
    bool m_collecting = false;
};

// One line of a page command list, split. A "T" line's x and y are its last two fields, so
// a text holding ";" (a street, a name) is kept whole.
struct TPageCommand
{
    enum Kind { EmptyLine, BeginLine, FontLine, TextLine, NewPageLine, EndLine, OtherLine };
    Kind Command = OtherLine;
    FormFile::TFontrec FontSpec; // "F"
    bool FontSizeValid = false; // "F" with a size that is not a number keeps size and styles
    QString Text; // "T"
    int X = 0, Y = 0; // "T", 1/10 mm
};
TPageCommand ParsePageCommand(const QString &line);
// The "T" line of a text at x, y (1/10 mm) and the "F" line of a font.
QString TextCommand(const QString &text, int x, int y);
QString FontCommand(const FormFile::TFontrec &font);

// Replays a command list on a device: fonts, texts at their pixel positions, a new page with
// laterSource at every "N". Returns false when the device failed; emptyLine tells whether
// an empty line was met (it is skipped).
bool ReplayPageCommands(const QStringList &list, TPrintDevice &device, int firstSource, int laterSource, int duplex,
    bool *emptyLine = nullptr);
// The lines of a list on a device whose document has begun (the part of ReplayPageCommands
// between BeginDocument and EndDocument).
bool ReplayPageLines(const QStringList &list, TPrintDevice &device, int laterSource, bool *emptyLine = nullptr);
// Draws the "F" and "T" lines of one page (as split by SplitPages) on a device.
void DrawPageLines(const QStringList &pageLines, TPrintDevice &device);
// The list split into pages, each holding its "F" and "T" lines; "B" and "E" are dropped and
// every "N" starts the next page. An empty list is one empty page.
QList<QStringList> SplitPages(const QStringList &list);
