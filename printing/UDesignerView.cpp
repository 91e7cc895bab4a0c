// The canvas model of the layout document: scale, measuring (with the cache of text sizes),
// hit-testing and drawing into the off-screen bitmap.

#include "UDesigner.h"

#include "UCfg.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

using namespace FormFile;

// ---------------------------------------------------------------------------------------
// Scale

void TDesigner::SetZoom(int percent)
{
    // Example: 150 gives a zoom of 1.5. The scale is recomputed from the screen metrics already
    // stored.
    m_zoom = percent / 100.0;
    UpdateScale(m_screen);
}

// The view size is the screen size times the zoom. Pixels per millimetre come from that size.
// Example: 1000 px over 300 mm at zoom 1.5 gives 1500 px and 5.0 px/mm.
void TDesigner::UpdateScale(const TScreenMetrics &screen)
{
    m_screen = screen;
    m_viewW = int(RoundHalfEven(screen.WidthPx * m_zoom));
    m_viewH = int(RoundHalfEven(screen.HeightPx * m_zoom));
    // A zero or negative millimetre size gives a scale of 0, so every length maps to 0 pixels
    // instead of dividing by zero.
    m_ppmmX = screen.WidthMm > 0 ? double(m_viewW) / screen.WidthMm : 0;
    m_ppmmY = screen.HeightMm > 0 ? double(m_viewH) / screen.HeightMm : 0;
    // Every cached text size becomes stale, because it was measured at the old scale.
    ++m_measureStamp;
    // A measuring device made for the old scale would measure at the old zoom.
    if (m_measure && dynamic_cast<TPainterPrintDevice *>(m_measure.get()))
        m_measure.reset();
}

int TDesigner::ToViewX(int v) const
{
    // Layout values are in tenths of a millimetre, with scroll in the same units. Example: v =
    // 100, scroll 0 and 5 px/mm give 500/10 = 50 px.
    return int(RoundHalfEven((v - ScrollX) * m_ppmmX) / 10);
}

int TDesigner::ToViewY(int v) const
{
    return int(RoundHalfEven((v - ScrollY) * m_ppmmY) / 10);
}

int TDesigner::LengthX(int l) const
{
    // Unlike ToViewX, there is no scroll offset here, so the result is a length rather than a
    // position.
    return int(RoundHalfEven(l * m_ppmmX) / 10);
}

int TDesigner::LengthY(int l) const
{
    return int(RoundHalfEven(l * m_ppmmY) / 10);
}

TDeviceMetrics TDesigner::ViewMetrics() const
{
    return { m_ppmmX, m_ppmmY, m_screen.HeightMm, m_screen.PixelsPerInchY };
}

void TDesigner::SetMeasuringDevice(std::unique_ptr<TPrintDevice> device)
{
    m_measure = std::move(device);
    ++m_measureStamp;
}

bool TDesigner::OnPage(int code) const
{
    // CurrentPage and LastPage are the page the canvas is showing and the number of pages, as set
    // from outside.
    const int p = CurrentPage, l = LastPage;
    switch (code) {
    case FirstPage:
        return p == 1;
    case EvenPages:
        return p % 2 == 0;
    case OddPages:
        return p % 2 == 1;
    case AllPages:
        return true;
    // EndOfInvoice and LastPage both show on the last page only.
    case EndOfInvoice:
    case FormFile::LastPage:
        return p == l;
    case AllButLast:
        return p != l;
    case AllButFirst:
        return p != 1;
    // An element with an unknown page code is never drawn or hit.
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Measuring

void TDesigner::correctFont(int &index) const
{
    // -1 and indices past the list become font 0. When no fonts are loaded, the index is left
    // unchanged.
    if (index == -1 || (!m_fonts.isEmpty() && index > m_fonts.size() - 1))
        index = 0;
}

FormFile::TFontrec TDesigner::fontRec(int index) const
{
    // A size that is not a number draws 10 pixels high, whatever the zoom.
    TFontrec f = ParseFontText(index >= 0 && index < m_fonts.size() ? m_fonts.at(index) : QString(), 0);
    // Example: at 96 dpi and zoom 1, 10·72/96 = 7.5, which std::lround makes 8 pt. At zoom 2 it
    // gives 4 pt, which the zoomed font roughly doubles back.
    if (f.Size == 0 && m_screen.PixelsPerInchY > 0 && m_zoom > 0)
        f.Size = qMax(1, int(std::lround(10 * 72.0 / m_screen.PixelsPerInchY / m_zoom)));
    return f;
}

void TDesigner::selectFont(TPrintDevice &dev, int &index)
{
    correctFont(index);
    // Negative indices other than -1 survive correctFont and leave the device's current font
    // unchanged.
    if (index >= 0)
        dev.SetFont(fontRec(index));
}

int TDesigner::textHeight(int index) const
{
    // The height comes from the view font itself, not from dev. Negative indices measure with font
    // 0.
    return QFontMetrics(TPainterPrintDevice::MakeFont(fontRec(qMax(0, index)), ViewMetrics(), m_zoom)).height();
}

int TDesigner::spacedWidth(TPrintDevice &dev, const QString &text, int spacing)
{
    // With spacing, the width is the sum of each character's own width plus (n − 1)·pitch/10.
    // Example: three 7 px characters at spacing 20 and 4 px/mm give pitch 80, so 21 + 2·8 = 37.
    if (spacing <= 0)
        return dev.TextWidth(text);
    const int pitch = int(RoundHalfEven(spacing * m_ppmmX));
    int w = 0;
    for (const QChar c : text)
        w += dev.TextWidth(QString(c));
    return w + qMax(0, int(text.size()) - 1) * (pitch / 10);
}

TPrintDevice &TDesigner::measuringDevice()
{
    // The device is created on first use with the current metrics. UpdateScale drops it again when
    // the zoom changes.
    if (!m_measure)
        m_measure = std::make_unique<TPainterPrintDevice>(nullptr, ViewMetrics(), m_zoom);
    return *m_measure;
}

bool TDesigner::measureValid(const TTextMeasure &m, const void *data, qsizetype length, int font, int spacing) const
{
    // A cached size is reused only while the stamp, text buffer address, length, font and spacing
    // all match. Any difference makes the caller measure again.
    return m.Stamp == m_measureStamp && m.Data == data && m.Length == length && m.Font == font && m.Spacing == spacing;
}

QRect TDesigner::textFieldRect(TPrintDevice &dev, TTextField &t)
{
    correctFont(t.Font);
    TTextMeasure &m = t.Measured;
    // Measuring selects the font on the device, so this happens only when the cache is stale.
    if (!measureValid(m, t.Text.constData(), t.Text.size(), t.Font, t.LetterSpacing)) {
        selectFont(dev, t.Font);
        m = { m_measureStamp, t.Text.constData(), t.Text.size(), t.Font, t.LetterSpacing,
            QSize(spacedWidth(dev, t.Text, t.LetterSpacing), textHeight(t.Font)) };
    }
    // X and Y are the anchor point. Alignment is applied only by textFieldBox.
    return QRect(ToViewX(t.X), ToViewY(t.Y), m.Size.width(), m.Size.height());
}

QRect TDesigner::textFieldBox(TPrintDevice &dev, TTextField &t)
{
    QRect r = textFieldRect(dev, t);
    // For a centred field the box starts half its width left of X. For a right-aligned field it
    // ends at X.
    if (t.Alignment == AlignCenter)
        r.moveLeft(r.left() - r.width() / 2);
    else if (t.Alignment == AlignRight)
        r.moveLeft(r.left() - r.width());
    return r;
}

QRect TDesigner::textBlockRect(TPrintDevice &dev, TTextBlock &b)
{
    correctFont(b.Font);
    TTextMeasure &m = b.Measured;
    if (!measureValid(m, b.Lines.constData(), b.Lines.size(), b.Font, b.LetterSpacing)) {
        selectFont(dev, b.Font);
        int w = 0;
        for (const QString &l : std::as_const(b.Lines))
            w = qMax(w, spacedWidth(dev, l, b.LetterSpacing));
        m = { m_measureStamp, b.Lines.constData(), b.Lines.size(), b.Font, b.LetterSpacing, QSize(w, 0) };
    }
    // Only the width is cached. The height is lines × LineDistance in pixels, so a change of
    // LineDistance shows at once.
    return QRect(ToViewX(b.X), ToViewY(b.Y), m.Size.width(), int(b.Lines.size()) * LengthY(LineDistance));
}

QRect TDesigner::graphicRect(const TGraphicField &g) const
{
    const int w = LengthX(g.Width);
    // The height keeps the bitmap's aspect ratio. Example: a width of 200 px with an 800×400
    // bitmap gives 200/2 = 100 px. A null or zero-height bitmap gives height 0.
    const int h = g.Bitmap.isNull() || g.Bitmap.height() == 0
        ? 0
        : int(RoundHalfEven(w / (double(g.Bitmap.width()) / g.Bitmap.height())));
    return QRect(ToViewX(g.X), ToViewY(g.Y), w, h);
}

QRect TDesigner::addressRect(TPrintDevice &dev)
{
    selectFont(dev, m_address->AddressFont);
    int w = 0;
    for (const QString &l : TAnschriftBlock::Lines())
        w = qMax(w, dev.TextWidth(l));
    // The box is six line distances high and as wide as the widest sample line. It is measured on
    // every call, not cached.
    return QRect(ToViewX(m_address->X), ToViewY(m_address->Y), w, 6 * LengthY(LineDistance));
}

QRect TDesigner::GetElementRect(const QString &name, bool raw)
{
    TPrintDevice &dev = measuringDevice();
    if (TTextField *t = textField(name))
        return raw ? textFieldRect(dev, *t) : textFieldBox(dev, *t);
    if (TTextBlock *b = textBlock(name))
        return textBlockRect(dev, *b);
    if (TGraphicField *g = graphic(name))
        return graphicRect(*g);
    if (m_address && m_address->Name == name)
        return addressRect(dev);
    // Names are searched in this order: text fields, blocks, graphics, then the address. An
    // unknown name gives an empty rectangle.
    return QRect(0, 0, 0, 0);
}

QRect TDesigner::PaintRect(const QString &name)
{
    const QRect r = GetElementRect(name);
    // Both an unknown name and a zero-size element give an empty, null rectangle.
    if (r.isNull())
        return QRect();
    // Frames are drawn one pixel outside the box (the address block's hatched box 6 below);
    // letters may reach a little over their advance.
    return m_address && m_address->Name == name ? r.adjusted(-4, -4, 6, 10) : r.adjusted(-4, -4, 5, 5);
}

// Example: r = (10,10,5,5) contains x from 10 to 15 inclusive, one pixel further than
// QRect::contains, which stops at 14.
bool TDesigner::PointInRect(const QPoint &p, const QRect &r)
{
    // Edges included: right and bottom are left + width and top + height.
    return p.x() >= r.left() && p.x() <= r.left() + r.width() && p.y() >= r.top() && p.y() <= r.top() + r.height();
}

QString TDesigner::HitTest(const QPoint &point)
{
    // The boxes come from the measuring cache: a move over a layout of many long texts lays out
    // none of them again.
    TPrintDevice &dev = measuringDevice();
    // The first hit wins in this order: text fields, blocks, graphics, then the address. Within
    // each list, earlier elements win.
    for (TTextField *t : m_textFields)
        if (OnPage(t->PageCode) && PointInRect(point, textFieldBox(dev, *t)))
            return t->Name;
    for (TTextBlock *b : m_textBlocks)
        if (OnPage(b->PageCode) && PointInRect(point, textBlockRect(dev, *b)))
            return b->Name;
    for (TGraphicField *g : m_graphics)
        if (OnPage(g->PageCode) && PointInRect(point, graphicRect(*g)))
            return g->Name;
    // The address block can only be hit on page 1, and only while m_flags[4] is set, matching the
    // drawing.
    if (m_address && m_flags[4] && CurrentPage == 1 && PointInRect(point, addressRect(dev)))
        return m_address->Name;
    return QString();
}

// ---------------------------------------------------------------------------------------
// Painting

void TDesigner::ClearCanvas()
{
    clearArea(nullptr);
}

void TDesigner::clearArea(const QRegion *area)
{
    // A given area is clipped to the bitmap, so parts outside it are ignored. A null area clears
    // the whole bitmap.
    const QRegion all(m_bitmap.rect());
    const QRegion region = area ? *area & all : all;
    for (const QRect &r : region) {
        {
            // The painter is scoped so it is closed before setPixel writes to the same image.
            QPainter p(&m_bitmap);
            p.fillRect(r, Qt::white);
        }
        if (!GridShown || GridSize <= 0)
            continue;
        // The grid's points are the multiples of the grid size.
        const int i0 = (r.left() + GridSize - 1) / GridSize * GridSize;
        const int j0 = (r.top() + GridSize - 1) / GridSize * GridSize;
        for (int j = j0; j <= r.bottom(); j += GridSize)
            for (int i = i0; i <= r.right(); i += GridSize)
                m_bitmap.setPixel(i, j, qRgb(0, 0, 0));
    }
}

void TDesigner::RedrawArea(const QRegion &area)
{
    // Both clearing and drawing are limited to the given area.
    clearArea(&area);
    drawElements(&area);
}

void TDesigner::drawSpaced(TPrintDevice &dev, int x, int y, const QString &text, int spacing)
{
    if (spacing <= 0) {
        dev.DrawText(x, y, text);
        return;
    }
    const int pitch = int(RoundHalfEven(spacing * m_ppmmX));
    // Each character starts a fixed pitch after the previous one, whatever its own width.
    for (int k = 0; k < text.size(); ++k)
        dev.DrawText(x + (k * pitch) / 10, y, QString(text.at(k)));
}

void TDesigner::drawTextField(TPrintDevice &dev, QPainter &p, TTextField &t)
{
    const QRect r = textFieldRect(dev, t);
    selectFont(dev, t.Font);
    const int ax = r.left(), y = r.top(), w = r.width();
    int left = ax;
    if (t.Alignment == AlignCenter)
        left = ax - w / 2;
    else if (t.Alignment == AlignRight)
        left = ax - w;
    // Right-aligned spaced text is drawn from its last character backwards, so that character ends
    // exactly at the anchor.
    if (t.LetterSpacing > 0 && t.Alignment == AlignRight) {
        const int pitch = int(RoundHalfEven(t.LetterSpacing * m_ppmmX));
        for (int k = 0; k < t.Text.size(); ++k) {
            const QString c(t.Text.at(t.Text.size() - 1 - k));
            dev.DrawText(ax - (k * pitch) / 10 - dev.TextWidth(c), y, c);
        }
    } else if (t.LetterSpacing > 0 && t.Alignment == AlignCenter) {
        // Centred spaced text starts at the left edge worked out from the measured width, then
        // steps by the pitch.
        const int pitch = int(RoundHalfEven(t.LetterSpacing * m_ppmmX));
        int x = left;
        for (const QChar c : t.Text) {
            dev.DrawText(x, y, QString(c));
            x += pitch / 10;
        }
    } else {
        drawSpaced(dev, left, y, t.Text, t.LetterSpacing);
    }
    // While m_framesOver is set, frames are left to DrawSelection, which draws them on top.
    if (t.Selected && !m_framesOver) {
        p.setPen(Qt::red);
        p.drawRect(frameOf(QRect(left, y, w, r.height()), true));
        p.setPen(Qt::black);
    }
}

QRect TDesigner::frameOf(const QRect &box, bool textField)
{
    // Text-field frames are the box itself. Other frames grow by one pixel on every side.
    return textField ? box : box.adjusted(-1, -1, 1, 1);
}

QRect TDesigner::addressBox(const QRect &r) const
{
    // The box extends one pixel left and above, two to the right and six below. PaintRect's
    // address margins are wide enough to cover it.
    return QRect(QPoint(r.left() - 1, r.top() - 1), QPoint(r.right() + 2, r.bottom() + 6));
}

void TDesigner::DrawSelection(QPainter &p)
{
    TPrintDevice &dev = measuringDevice();
    p.save();
    p.setPen(Qt::red);
    p.setBrush(Qt::NoBrush);
    for (TTextField *t : m_textFields)
        if (t->Selected && OnPage(t->PageCode))
            p.drawRect(frameOf(textFieldBox(dev, *t), true));
    for (TTextBlock *b : m_textBlocks)
        if (b->Selected && OnPage(b->PageCode))
            p.drawRect(frameOf(textBlockRect(dev, *b), false));
    for (TGraphicField *g : m_graphics)
        if (g->Selected && OnPage(g->PageCode))
            p.drawRect(frameOf(graphicRect(*g), false));
    if (m_address && m_address->Selected && m_flags[4] && CurrentPage == 1)
        p.drawRect(addressBox(addressRect(dev)));
    p.restore();
}

void TDesigner::drawTextBlock(TPrintDevice &dev, QPainter &p, TTextBlock &b)
{
    const QRect r = textBlockRect(dev, b);
    selectFont(dev, b.Font);
    for (int i = 0; i < b.Lines.size(); ++i)
        drawSpaced(dev, r.left(), r.top() + i * LengthY(LineDistance), b.Lines.at(i), b.LetterSpacing);
    if (b.Selected && !m_framesOver) {
        p.setPen(Qt::red);
        p.drawRect(frameOf(r, false));
        p.setPen(Qt::black);
    }
}

void TDesigner::drawTable(TPrintDevice &dev, QPainter &p)
{
    // The first page uses the Page1 margins. The table ends at the sheet height minus the bottom
    // margin.
    const bool first = CurrentPage == 1;
    const int top = first ? Page1Top : PageTop;
    const int end = SheetHeight - (first ? Page1Bottom : PageBottom);
    int x = 0;
    for (int i = 0; i < m_table.Columns.size(); ++i) {
        TTableColumn &c = m_table.Columns[i];
        correctFont(c.HeaderFont);
        correctFont(c.GroupFont);
        correctFont(c.ContentFont);
        selectFont(dev, c.HeaderFont);
        // With m_flags[3] set, a placeholder for the location line is drawn one line above the
        // first column.
        if (i == 0 && m_flags[3])
            dev.DrawText(
                ToViewX(0), ToViewY(top - LineDistance), QStringLiteral("<Standortunterteilung (Standortname)>"));
        auto place = [&](const QString &text, int y) {
            const int left = ToViewX(x), width = LengthX(c.Width), tw = dev.TextWidth(text);
            // Text is right-aligned by default. A wrap width or left alignment puts it at the
            // column's left edge.
            int px = left + width - tw;
            if (c.WrapWidth > 0 || c.Alignment == AlignLeft)
                px = left;
            else if (c.Alignment == AlignCenter)
                px = left + (width - tw) / 2;
            dev.DrawText(px, ToViewY(y), text);
        };
        place(c.Header1, top);
        // The second header row is drawn only if it fits above the table's end. Otherwise a marker
        // line and a notice are drawn at fixed pixel positions.
        if (top + LineDistance > end) {
            const int y = ToViewY(top + LineDistance);
            p.drawLine(0, y, 25, y);
            dev.DrawText(30, y, QStringLiteral("Unerwartetes Seitenende, Tabelle wurde abgeschnitten"));
        } else {
            place(c.Header2, top + LineDistance);
        }
        // x adds up the column widths in layout units, so ToViewX(x) is the next column's left
        // edge.
        x += c.Width;
    }
    if (!m_table.Columns.isEmpty()) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        // The dashed frame spans all columns, from the table top to its end.
        p.drawRect(QRect(QPoint(ToViewX(0), ToViewY(top)), QPoint(ToViewX(x), ToViewY(end))));
        p.setPen(Qt::black);
    }
}

void TDesigner::DrawElements()
{
    drawElements(nullptr);
}

void TDesigner::drawElements(const QRegion *area)
{
    QPainter p(&m_bitmap);
    if (area)
        p.setClipRegion(*area);
    // dev draws through p. The separate measuring device only decides which elements reach the
    // drawn area.
    TPainterPrintDevice dev(&p, ViewMetrics(), m_zoom);
    TPrintDevice &measure = measuringDevice();
    // Only what reaches the drawn part is drawn: the boxes come from the measuring cache, and
    // laying out a long text that shows nowhere is the slow part of drawing.
    const QRect shown = area ? (QRegion(m_bitmap.rect()) & *area).boundingRect() : m_bitmap.rect();
    // Boxes get the same margins as PaintRect, so anything a frame or a letter overhang touches is
    // still drawn.
    auto reaches = [&](const QRect &box) {
        const QRect r = box.adjusted(-4, -4, 5, 5);
        return r.intersects(shown) && (!area || area->intersects(r));
    };
    p.setPen(Qt::black);
    for (TTextField *t : m_textFields)
        if (OnPage(t->PageCode) && reaches(textFieldBox(measure, *t)))
            drawTextField(dev, p, *t);
    for (TTextBlock *b : m_textBlocks)
        if (OnPage(b->PageCode) && reaches(textBlockRect(measure, *b)))
            drawTextBlock(dev, p, *b);
    for (TGraphicField *g : m_graphics) {
        if (!OnPage(g->PageCode) || !reaches(graphicRect(*g)))
            continue;
        // The address block, table and sheet outline below are not filtered by reaches. The
        // painter's clip region limits them.
        const QRect r = graphicRect(*g);
        p.drawImage(r, g->Bitmap);
        if (g->Selected && !m_framesOver) {
            p.setPen(Qt::red);
            p.drawRect(frameOf(r, false));
            p.setPen(Qt::black);
        }
    }
    // The address block is drawn over a hatched box, then filled with a white brush. It appears
    // only on page 1 with m_flags[4] set.
    if (m_address && m_flags[4] && CurrentPage == 1) {
        const QRect r = addressRect(dev);
        const QRect box = addressBox(r);
        p.setBrush(QBrush(Qt::black, Qt::BDiagPattern));
        p.drawRect(box);
        p.setBrush(Qt::white);
        for (int i = 0; i < 6; ++i)
            dev.DrawText(r.left(), r.top() + i * LengthY(LineDistance), TAnschriftBlock::Lines().at(i));
        if (m_address->Selected && !m_framesOver) {
            p.setPen(Qt::red);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            p.setPen(Qt::black);
        }
    }
    // The table and sheet frame are drawn last, over the elements.
    drawTable(dev, p);
    p.setBrush(Qt::NoBrush);
    // The sheet outline runs from the layout origin to SheetWidth × SheetHeight, shifted by the
    // scroll.
    p.drawRect(QRect(QPoint(ToViewX(0), ToViewY(0)), QPoint(ToViewX(SheetWidth), ToViewY(SheetHeight))));
}

void TDesigner::Paint(QPainter &target)
{
    // Elements are drawn onto the bitmap as it stands, without clearing it first. The bitmap is
    // then copied to the target at its origin.
    DrawElements();
    target.drawImage(QPoint(0, 0), m_bitmap);
}
