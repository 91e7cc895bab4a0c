#pragma once

#include "UFormFile.h"
#include "UPrintDevice.h"

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <stdexcept>

class QPainter;

// The layout designer's document: the elements placed on an A4 sheet, the fonts, the page
// setup and flags, and their scale on the screen. Lengths and positions are tenths of a
// millimetre from the sheet's top left corner; a font index counts from 0 in the font list,
// -1 meaning none. Alignment flags are FormFile::AlignFlag, page codes FormFile::PageCode.
// The elements draw through TPainterPrintDevice, the print engine's renderer, so the view
// shows the texts as they print.

// What the view needs of the screen: HORZRES, VERTRES, HORZSIZE, VERTSIZE and LOGPIXELSY.
struct TScreenMetrics
{
    int WidthPx = 1280, HeightPx = 1024;
    int WidthMm = 320, HeightMm = 256;
    double PixelsPerInchY = 96;
};

// A text's size on the view as last measured, and what it was measured with. Measuring a long
// text takes long, and the view asks for the boxes of all texts at every move of the mouse.
struct TTextMeasure
{
    quint64 Stamp = 0; // the document's measuring stamp; 0: not measured
    const void *Data = nullptr; // the text (or list of lines) measured, and its length
    qsizetype Length = -1;
    int Font = 0, Spacing = 0;
    QSize Size;
};

struct TTextField
{
    QString Name;
    int X = 0, Y = 0; // the anchor: left end, centre or right end by alignment; top of the text
    bool Selected = false;
    int Font = 0;
    int PageCode = FormFile::FirstPage;
    int Alignment = FormFile::AlignLeft;
    int LetterSpacing = 0; // 0: none
    QString Text;
    TTextMeasure Measured;
};

struct TTextBlock
{
    QString Name;
    int X = 0, Y = 0; // top left of the first line
    bool Selected = false;
    int Font = 0;
    int PageCode = FormFile::FirstPage;
    int Alignment = FormFile::AlignLeft; // kept and copied; lines are drawn and written left-aligned
    int LetterSpacing = 0;
    QStringList Lines;
    TTextMeasure Measured; // the widest line; the height follows from the line distance
};

struct TGraphicField
{
    QString Name;
    int X = 0, Y = 0;
    int Width = 0; // the height follows from the bitmap's aspect ratio
    bool Selected = false;
    int PageCode = FormFile::FirstPage;
    QString File; // full path
    QImage Bitmap;
};

struct TAnschriftBlock
{
    QString Name = QStringLiteral("Anschrift");
    int X = 0, Y = 0;
    bool Selected = false;
    int AddressFont = 0;
    int LocationFont = 0;
    static const QStringList &Lines();
};

struct TDrawSlotField
{
    QString File, Name;
    int Position = 0;
    bool Selected = false;
};

struct TTableColumn
{
    QString Header1, Header2;
    int Type = 0, Width = 0, WrapWidth = 0;
    int Alignment = 0;
    int HeaderFont = 0, GroupFont = 0, ContentFont = 0;
    bool operator==(const TTableColumn &) const = default;
};

struct TTableField
{
    QString Name = QStringLiteral("Tabelle");
    int ZSRab = 0, ZSNoRab = 0;
    QList<TTableColumn> Columns;
    void SetColumnCount(int n) { Columns.resize(qMax(0, n)); }
};

// Raised by BinToInt and BinToHex ("Überlauf", "Keine Zahl").
class EDesignerConvertError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class TDesigner
{
public:
    static constexpr int MaxTextLength = 255;
    static QString CutText(const QString &text) { return text.left(MaxTextLength); }

    explicit TDesigner(const TScreenMetrics &screen = TScreenMetrics());
    ~TDesigner();
    TDesigner(const TDesigner &) = delete;
    TDesigner &operator=(const TDesigner &) = delete;

    void Clear();

    // A text the layout file can carry: a ";" would split its value on reading.
    static bool CarriesText(const QString &text) { return !text.contains(QLatin1Char(';')); }
    static bool CarriesLines(const QStringList &lines);
    // The first line (from 1) that holds a ";", 0 when none does.
    static int SeparatorLine(const QStringList &lines);
    // Why a graphic whose file name holds a ";" is refused.
    static QString GraphicNameMessage(const QString &file);
    // The texts (fields, block lines, headers, fonts, file names) with characters the file's
    // code page cannot hold: "<element>: "Ł", "≥"" each. Saving names them and asks first.
    QStringList UnsavableTexts() const;

    // Elements. Adds and updates refuse texts the file cannot carry (empty name, false).
    QString AddTextField(const QString &text, int x, int y, int pageCode, int alignment);
    QString AddTextBlock(const QStringList &lines, int x, int y, int pageCode, int alignment);
    QString AddGraphic(const QString &file, int x, int y, int width, int pageCode);
    QString AddAddressBlock(int x, int y, int addressFont, int locationFont);
    bool UpdateTextField(const QString &name, const QString &text, int pageCode, int alignment, int font, int spacing);
    bool UpdateTextBlock(
        const QString &name, const QStringList &lines, int pageCode, int alignment, int font, int spacing);
    // A width of 0 becomes the bitmap's own width at the view's scale, in AddGraphic and here.
    bool UpdateGraphic(const QString &name, const QString &file, int width, int pageCode);
    // The bitmap marked transparent: its bottom left pixel's colour shows the page through.
    static QImage TransparentBitmap(const QImage &image);
    void SetPosition(const QString &name, int x, int y);
    bool DeleteElement(const QString &name);
    void Select(const QString &name, bool exclusive);
    void ClearSelection();
    QStringList SelectedElements() const;

    // Queries.
    void ListElements(QStringList &list) const;
    bool ElementExists(const QString &name) const;
    bool GetPosition(const QString &name, int &x, int &y) const;
    QString GetTextFieldText(const QString &name) const;
    void GetTextBlockLines(const QString &name, QStringList &list) const;
    int GetFont(const QString &name) const;
    int GetPageCode(const QString &name) const;
    int GetLetterSpacing(const QString &name) const;
    int GetAlignment(const QString &name) const;
    int GetGraphicWidth(const QString &name) const;
    int GetAddressFont() const;
    int GetLocationFont() const;
    void SetAddressFont(int font);
    void SetLocationFont(int font);
    bool HasAddressBlock() const { return m_address != nullptr; }
    // A text field, text block or graphic of that name, or the address block by its own name.
    bool IsElement(const QString &name) const;
    // Draw slots n = 1 .. 10.
    QString GetDrawFile(int n) const;
    bool SetDrawFile(int n, const QString &file);
    int GetDrawPosition(int n) const;
    void SetDrawPosition(int n, int position);
    QString GetDrawName(int n) const;
    // Seitenübertrag, Artikelgruppen-Überschriften, Standort auf neuer Seite,
    // Standortunterteilung, Kundenanschrift: each 0 or 1.
    void SetLayoutFlags(const std::array<quint8, 5> &flags) { m_flags = flags; }
    std::array<quint8, 5> GetLayoutFlags() const { return m_flags; }
    // The flags as BillType bits.
    int FlagBits() const;

    // Table, column i from 0.
    void SetColumnCount(int n);
    // Whether a column from index `from` on holds anything but the values of a new column, so
    // that cutting the table to `from` columns would lose it.
    bool ColumnsHoldSettings(int from) const;
    int GetColumnCount() const { return int(m_table.Columns.size()); }
    void SetZSRab(int v);
    void SetZSNoRab(int v);
    int GetZSRab() const { return m_table.ZSRab; }
    int GetZSNoRab() const { return m_table.ZSNoRab; }
    void SetColumnType(int i, int v);
    int GetColumnType(int i) const;
    void SetColumnWidth(int i, int v);
    int GetColumnWidth(int i) const;
    void SetColumnAlignment(int i, int flags);
    int GetColumnAlignment(int i) const;
    bool SetColumnHeader1(int i, const QString &text);
    bool SetColumnHeader2(int i, const QString &text);
    QStringList GetColumnHeaders(int i) const;
    void SetColumnHeaderFont(int i, int v);
    int GetColumnHeaderFont(int i) const;
    void SetColumnGroupFont(int i, int v);
    int GetColumnGroupFont(int i) const;
    void SetColumnContentFont(int i, int v);
    int GetColumnContentFont(int i) const;
    void SetColumnWrapWidth(int i, int v);
    int GetColumnWrapWidth(int i) const;

    // Fonts: texts "name;size;styles".
    void GetFonts(QStringList &list) const { list = m_fonts; }
    void AddFont(const QString &text);
    bool FontUnused(int index) const;
    // Removes an unused font; every element and column that uses a later font keeps it.
    bool RemoveFont(const QString &text);

    // Clipboard.
    bool CopyElement(const QString &name);
    QString PasteElement();

    // Page setup and spacing.
    int Page1Top = 0, Page1Bottom = 0, PageTop = 0, PageBottom = 0;
    int LineDistance = 40, ParagraphDistance = 60;
    int GridSize = 20;
    bool GridShown = false;
    int CurrentPage = 1, LastPage = 1;
    int ScrollX = 0, ScrollY = 0;

    // View scale.
    void SetZoom(int percent);
    void UpdateScale(const TScreenMetrics &screen);
    double Zoom() const { return m_zoom; }
    double PpmmX() const { return m_ppmmX; }
    double PpmmY() const { return m_ppmmY; }
    const TScreenMetrics &Screen() const { return m_screen; }
    QSize ViewSize() const { return { m_viewW, m_viewH }; }
    int ToViewX(int v) const;
    int ToViewY(int v) const;
    int LengthX(int l) const;
    int LengthY(int l) const;
    // The device metrics the renderer draws the view with.
    TDeviceMetrics ViewMetrics() const;

    // The measuring surface for texts (the renderer without a painter unless a test sets one).
    void SetMeasuringDevice(std::unique_ptr<TPrintDevice> device);

    bool OnPage(int pageCode) const;
    QString HitTest(const QPoint &point);
    QRect GetElementRect(const QString &name, bool raw = false);
    // The pixels of the view an element's drawing may touch, its selection frame included.
    QRect PaintRect(const QString &name);
    static bool PointInRect(const QPoint &p, const QRect &r);

    // Painting: ClearCanvas then DrawElements into the screen-sized bitmap; Paint copies it.
    void ClearCanvas();
    void DrawElements();
    // ClearCanvas and DrawElements for a part of the view only: what a click or a move changed.
    // The part comes out as a full drawing would draw it.
    void RedrawArea(const QRegion &area);
    void Paint(QPainter &target);
    // The view draws the selection frames over the bitmap (DrawSelection) instead of into it,
    // so that a click that only selects draws no element again.
    void SetFramesOverBitmap(bool over) { m_framesOver = over; }
    void DrawSelection(QPainter &p);
    const QImage &Bitmap() const { return m_bitmap; }

    // The layout file.
    int SaveToFile(const QString &fileName);
    int LoadFromFile(const QString &fileName);
    // The last LoadFromFile stopped before the end (no fonts, or a layout refused as damaged):
    // the document holds only part of the file, or nothing of it, and must not be saved over it.
    bool LoadStopped() const { return m_loadStopped; }
    static QString BinToHex(const QString &bits);
    static int BinToInt(const QString &bits);

    const QList<TTextField *> &TextFields() const { return m_textFields; }
    const QList<TTextBlock *> &TextBlocks() const { return m_textBlocks; }
    const QList<TGraphicField *> &Graphics() const { return m_graphics; }

private:
    TTextField *textField(const QString &name) const;
    TTextBlock *textBlock(const QString &name) const;
    TGraphicField *graphic(const QString &name) const;
    // A setting that text fields and text blocks both carry, of the element of that name; def
    // when it is neither.
    int textSetting(const QString &name, int TTextField::*field, int TTextBlock::*block, int def) const;
    TTableColumn *column(int i);
    const TTableColumn *column(int i) const;
    void correctFont(int &index) const;
    FormFile::TFontrec fontRec(int index) const;
    void selectFont(TPrintDevice &dev, int &index);
    int textHeight(int index) const;
    int spacedWidth(TPrintDevice &dev, const QString &text, int spacing);
    TPrintDevice &measuringDevice();
    bool measureValid(const TTextMeasure &m, const void *data, qsizetype length, int font, int spacing) const;
    QRect textFieldRect(TPrintDevice &dev, TTextField &t);
    // The field's box with its alignment applied: where it is drawn.
    QRect textFieldBox(TPrintDevice &dev, TTextField &t);
    QRect textBlockRect(TPrintDevice &dev, TTextBlock &b);
    QRect graphicRect(const TGraphicField &g) const;
    int graphicWidth(int width, const QImage &bitmap) const;
    QRect addressRect(TPrintDevice &dev);
    void clearArea(const QRegion *area);
    void drawElements(const QRegion *area);
    void drawTextField(TPrintDevice &dev, QPainter &p, TTextField &t);
    void drawTextBlock(TPrintDevice &dev, QPainter &p, TTextBlock &b);
    void drawTable(TPrintDevice &dev, QPainter &p);
    void drawSpaced(TPrintDevice &dev, int x, int y, const QString &text, int spacing);
    // The red frame of a selected element around its box.
    static QRect frameOf(const QRect &box, bool textField);
    QRect addressBox(const QRect &r) const;

    TScreenMetrics m_screen;
    double m_zoom = 0.7;
    int m_viewW = 0, m_viewH = 0;
    double m_ppmmX = 0, m_ppmmY = 0;
    QImage m_bitmap;
    std::unique_ptr<TPrintDevice> m_measure;
    // Raised whenever what texts measure may have changed (scale, fonts, device).
    quint64 m_measureStamp = 1;
    bool m_framesOver = false;

    std::unique_ptr<TAnschriftBlock> m_address;
    std::array<TDrawSlotField, FormFile::DrawSlotCount> m_draw;
    TTableField m_table;
    QList<TTextField *> m_textFields;
    QList<TTextBlock *> m_textBlocks;
    QList<TGraphicField *> m_graphics;
    int m_textFieldCounter = 0, m_textBlockCounter = 0, m_graphicCounter = 0;
    std::array<quint8, 5> m_flags {};
    QStringList m_fonts;
    bool m_loadStopped = false;

    int m_clipKind = 0; // 0 none, 1 text field, 2 text block, 3 graphic
    TTextField m_clipText;
    TTextBlock m_clipBlock;
    TGraphicField m_clipGraphic;
};
