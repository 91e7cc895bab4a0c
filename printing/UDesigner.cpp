// The layout document: its elements, fonts, table and clipboard. The canvas model (scale,
// measuring, hit-testing, drawing) is in UDesignerView.cpp, reading and writing the layout
// file in UDesignerFile.cpp.

#include "UDesigner.h"

#include "UCfg.h"
#include "UPrompter.h"

#include <QFileInfo>

using namespace FormFile;

const QStringList &TAnschriftBlock::Lines()
{
    // The fixed placeholder lines of the address block, built once and shared.
    static const QStringList lines { QStringLiteral("<Anrede>"), QStringLiteral("<Vorname> <Name>"),
        QStringLiteral("<Name2>"), QStringLiteral("<Straße> <Hausnummer> <Postfach>"), QStringLiteral("<>"),
        QStringLiteral("<Postleitzahl> <Ort>") };
    return lines;
}

TDesigner::TDesigner(const TScreenMetrics &screen)
    : m_screen(screen)
{
    // At least 1×1 pixel, so zero screen metrics still give a valid image to draw on.
    m_bitmap = QImage(qMax(1, screen.WidthPx), qMax(1, screen.HeightPx), QImage::Format_RGB32);
    m_bitmap.fill(Qt::white);
    // Slots are named one-based: slot 0 becomes DrawIndex1.
    for (int i = 0; i < DrawSlotCount; ++i)
        m_draw[i].Name = QStringLiteral("DrawIndex%1").arg(i + 1);
    SetZoom(70);
}

TDesigner::~TDesigner()
{
    // The designer owns every element through raw pointers; the lists hold no other owner.
    qDeleteAll(m_textFields);
    qDeleteAll(m_textBlocks);
    qDeleteAll(m_graphics);
}

void TDesigner::Clear()
{
    qDeleteAll(m_textFields);
    qDeleteAll(m_textBlocks);
    qDeleteAll(m_graphics);
    m_textFields.clear();
    m_textBlocks.clear();
    m_graphics.clear();
    m_address.reset();
    // Unlike the constructor, Clear leaves the draw slots without names.
    for (TDrawSlotField &d : m_draw) {
        d.File.clear();
        d.Name.clear();
        d.Selected = false;
    }
    m_table = TTableField();
    m_fonts.clear();
    // Advancing the stamp makes every cached text measurement stale, since the font list is gone.
    ++m_measureStamp;
    // New elements are numbered from _0 again after a clear.
    m_textFieldCounter = m_textBlockCounter = m_graphicCounter = 0;
    Page1Top = Page1Bottom = PageTop = PageBottom = 0;
    LineDistance = ParagraphDistance = 0;
    m_flags = {};
}

QString TDesigner::GraphicNameMessage(const QString &file)
{
    return QStringLiteral("Die Grafik kann nicht eingefügt werden: ihr Dateiname enthält ein \";\", und die "
                          "Formulardatei trennt mit \";\" die Angaben einer Grafik (Name, Position, Breite). "
                          "Bitte benennen Sie die Datei ohne \";\" um.\r\n%1")
        .arg(file);
}

int TDesigner::SeparatorLine(const QStringList &lines)
{
    // Returns the one-based number of the first line that fails CarriesText, or 0 when all lines
    // pass.
    for (int i = 0; i < lines.size(); ++i)
        if (!CarriesText(lines.at(i)))
            return i + 1;
    return 0;
}

bool TDesigner::CarriesLines(const QStringList &lines)
{
    // An empty list passes.
    for (const QString &l : lines)
        if (!CarriesText(l))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Elements

TTextField *TDesigner::textField(const QString &name) const
{
    // A linear search that returns the first element with that name.
    for (TTextField *t : m_textFields)
        if (t->Name == name)
            return t;
    return nullptr;
}

TTextBlock *TDesigner::textBlock(const QString &name) const
{
    for (TTextBlock *b : m_textBlocks)
        if (b->Name == name)
            return b;
    return nullptr;
}

TGraphicField *TDesigner::graphic(const QString &name) const
{
    for (TGraphicField *g : m_graphics)
        if (g->Name == name)
            return g;
    return nullptr;
}

QString TDesigner::AddTextField(const QString &text, int x, int y, int pageCode, int alignment)
{
    // A rejected text returns an empty name and leaves the counter untouched.
    if (!CarriesText(text))
        return QString();
    auto *t = new TTextField;
    // The counter only grows, so names are not reused after a delete: after Textfeld_0 and
    // Textfeld_1, deleting Textfeld_0, the next is Textfeld_2.
    t->Name = QStringLiteral("Textfeld_%1").arg(m_textFieldCounter++);
    t->Text = text;
    t->X = x;
    t->Y = y;
    t->PageCode = pageCode;
    t->Alignment = alignment;
    m_textFields.append(t);
    return t->Name;
}

QString TDesigner::AddTextBlock(const QStringList &lines, int x, int y, int pageCode, int alignment)
{
    if (!CarriesLines(lines))
        return QString();
    auto *b = new TTextBlock;
    b->Name = QStringLiteral("Textblock_%1").arg(m_textBlockCounter++);
    b->Lines = lines;
    b->X = x;
    b->Y = y;
    b->PageCode = pageCode;
    b->Alignment = alignment;
    m_textBlocks.append(b);
    return b->Name;
}

QString TDesigner::AddGraphic(const QString &file, int x, int y, int width, int pageCode)
{
    // The name is reserved first; each failure below steps the counter back so no number is
    // skipped.
    const QString name = QStringLiteral("Grafik_%1").arg(m_graphicCounter++);
    QImage image;
    // Only the name part of the path is checked, not its folders.
    if (!CarriesText(QFileInfo(file).fileName())) {
        --m_graphicCounter;
        Prompter().Message(GraphicNameMessage(file), TPrompter::Error);
        return QString();
    }
    if (!image.load(file)) {
        --m_graphicCounter;
        Prompter().Message(QStringLiteral("Grafikdatei wurde nicht gefunden [%1]").arg(file), TPrompter::Error);
        return QString();
    }
    auto *g = new TGraphicField;
    g->Name = name;
    g->File = file;
    g->Bitmap = TransparentBitmap(image);
    g->X = x;
    g->Y = y;
    g->PageCode = pageCode;
    g->Width = graphicWidth(width, g->Bitmap);
    m_graphics.append(g);
    return name;
}

int TDesigner::graphicWidth(int width, const QImage &bitmap) const
{
    // A non-zero width is kept as given. A width of 0 is derived from the bitmap: pixels ÷ pixels
    // per mm, rounded half to even, × 10. For example, 236 px at 4.0 px/mm gives 59, hence 590.
    // Without a known pixel density, 0 stays 0.
    return width != 0 || m_ppmmX <= 0 ? width : int(RoundHalfEven(bitmap.width() / m_ppmmX)) * 10;
}

QImage TDesigner::TransparentBitmap(const QImage &image)
{
    if (image.isNull())
        return image;
    // As a transparent bitmap is shown: the colour of the bottom left pixel lets the page
    // through wherever it occurs.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    // Every pixel exactly matching the bottom-left colour becomes fully transparent, inside the
    // picture as well as at its edges.
    const QRgb key = out.pixel(0, out.height() - 1);
    for (int y = 0; y < out.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return out;
}

bool TDesigner::IsElement(const QString &name) const
{
    return textField(name) || textBlock(name) || graphic(name) || (m_address && m_address->Name == name);
}

QString TDesigner::AddAddressBlock(int x, int y, int addressFont, int locationFont)
{
    // Only one address block can exist; a second call returns an empty name and changes nothing.
    if (m_address)
        return QString();
    m_address = std::make_unique<TAnschriftBlock>();
    m_address->X = x;
    m_address->Y = y;
    m_address->AddressFont = addressFont;
    m_address->LocationFont = locationFont;
    return m_address->Name;
}

bool TDesigner::UpdateTextField(
    const QString &name, const QString &text, int pageCode, int alignment, int font, int spacing)
{
    TTextField *t = textField(name);
    if (!t || !CarriesText(text))
        return false;
    t->Text = text;
    t->PageCode = pageCode;
    t->Alignment = alignment;
    t->Font = font;
    t->LetterSpacing = spacing;
    // Clearing the stamp means the cached measurement no longer matches and the text is measured
    // again.
    t->Measured.Stamp = 0;
    return true;
}

bool TDesigner::UpdateTextBlock(
    const QString &name, const QStringList &lines, int pageCode, int alignment, int font, int spacing)
{
    TTextBlock *b = textBlock(name);
    if (!b || !CarriesLines(lines))
        return false;
    b->Lines = lines;
    b->PageCode = pageCode;
    b->Alignment = alignment;
    b->Font = font;
    b->LetterSpacing = spacing;
    b->Measured.Stamp = 0;
    return true;
}

bool TDesigner::UpdateGraphic(const QString &name, const QString &file, int width, int pageCode)
{
    TGraphicField *g = graphic(name);
    if (!g)
        return false;
    // A file that does not load (none chosen, for one) keeps the graphic's own bitmap; width and
    // page code are set all the same.
    QImage image;
    // There are three cases. A new file whose name fails the check is refused with a message. A
    // new file that loads replaces the bitmap. Anything else (empty, same file, load failure)
    // keeps the old bitmap.
    if (!file.isEmpty() && file != g->File && !CarriesText(QFileInfo(file).fileName()))
        Prompter().Message(GraphicNameMessage(file), TPrompter::Error);
    else if (!file.isEmpty() && file != g->File && image.load(file)) {
        g->File = file;
        g->Bitmap = TransparentBitmap(image);
    }
    // The width is recomputed against whichever bitmap is now in place, so a 0 width follows a new
    // picture.
    g->Width = graphicWidth(width, g->Bitmap);
    g->PageCode = pageCode;
    return true;
}

void TDesigner::SetPosition(const QString &name, int x, int y)
{
    // A name that matches no text field, text block or graphic moves the address block when there
    // is one.
    if (TTextField *t = textField(name)) {
        t->X = x;
        t->Y = y;
    } else if (TTextBlock *b = textBlock(name)) {
        b->X = x;
        b->Y = y;
    } else if (TGraphicField *g = graphic(name)) {
        g->X = x;
        g->Y = y;
    } else if (m_address) {
        m_address->X = x;
        m_address->Y = y;
    }
}

bool TDesigner::DeleteElement(const QString &name)
{
    // Each element is removed from its list before it is deleted, so no list keeps a dangling
    // pointer.
    if (TTextField *t = textField(name)) {
        m_textFields.removeOne(t);
        delete t;
        return true;
    }
    if (TTextBlock *b = textBlock(name)) {
        m_textBlocks.removeOne(b);
        delete b;
        return true;
    }
    if (TGraphicField *g = graphic(name)) {
        m_graphics.removeOne(g);
        delete g;
        return true;
    }
    if (m_address && m_address->Name == name) {
        m_address.reset();
        return true;
    }
    return false;
}

void TDesigner::Select(const QString &name, bool exclusive)
{
    // With exclusive set, an unknown name leaves nothing selected.
    if (exclusive)
        ClearSelection();
    if (TTextField *t = textField(name))
        t->Selected = true;
    else if (TTextBlock *b = textBlock(name))
        b->Selected = true;
    else if (TGraphicField *g = graphic(name))
        g->Selected = true;
    else if (m_address && m_address->Name == name)
        m_address->Selected = true;
}

void TDesigner::ClearSelection()
{
    for (TTextField *t : m_textFields)
        t->Selected = false;
    for (TTextBlock *b : m_textBlocks)
        b->Selected = false;
    for (TGraphicField *g : m_graphics)
        g->Selected = false;
    if (m_address)
        m_address->Selected = false;
}

QStringList TDesigner::SelectedElements() const
{
    QStringList l;
    // Names come grouped by kind (text fields, text blocks, graphics, then the address block), not
    // in selection order.
    for (TTextField *t : m_textFields)
        if (t->Selected)
            l << t->Name;
    for (TTextBlock *b : m_textBlocks)
        if (b->Selected)
            l << b->Name;
    for (TGraphicField *g : m_graphics)
        if (g->Selected)
            l << g->Name;
    if (m_address && m_address->Selected)
        l << m_address->Name;
    return l;
}

void TDesigner::ListElements(QStringList &list) const
{
    // Appends to the caller's list without clearing it, and always ends with "DrawFeld" and the
    // table's name.
    for (TTextField *t : m_textFields)
        list << t->Name;
    for (TTextBlock *b : m_textBlocks)
        list << b->Name;
    for (TGraphicField *g : m_graphics)
        list << g->Name;
    if (m_address)
        list << m_address->Name;
    list << QStringLiteral("DrawFeld") << m_table.Name;
}

bool TDesigner::ElementExists(const QString &name) const
{
    return textField(name) || textBlock(name) || graphic(name) || m_address;
}

bool TDesigner::GetPosition(const QString &name, int &x, int &y) const
{
    // Falls through to the address block in the same way as SetPosition. False only when no
    // element matches and there is no address block.
    if (TTextField *t = textField(name)) {
        x = t->X;
        y = t->Y;
    } else if (TTextBlock *b = textBlock(name)) {
        x = b->X;
        y = b->Y;
    } else if (TGraphicField *g = graphic(name)) {
        x = g->X;
        y = g->Y;
    } else if (m_address) {
        x = m_address->X;
        y = m_address->Y;
    } else {
        return false;
    }
    return true;
}

QString TDesigner::GetTextFieldText(const QString &name) const
{
    TTextField *t = textField(name);
    return t ? t->Text : QString();
}

void TDesigner::GetTextBlockLines(const QString &name, QStringList &list) const
{
    if (TTextBlock *b = textBlock(name))
        list = b->Lines;
}

int TDesigner::textSetting(const QString &name, int TTextField::*field, int TTextBlock::*block, int def) const
{
    // The member pointers pick the same setting from either element type; def is returned for
    // every other name, graphics included.
    if (TTextField *t = textField(name))
        return t->*field;
    if (TTextBlock *b = textBlock(name))
        return b->*block;
    return def;
}

int TDesigner::GetFont(const QString &name) const
{
    return textSetting(name, &TTextField::Font, &TTextBlock::Font, -1);
}

int TDesigner::GetPageCode(const QString &name) const
{
    // Graphics have a page code but no font, spacing or alignment, so they are checked first here
    // only.
    if (TGraphicField *g = graphic(name))
        return g->PageCode;
    return textSetting(name, &TTextField::PageCode, &TTextBlock::PageCode, 1);
}

int TDesigner::GetLetterSpacing(const QString &name) const
{
    return textSetting(name, &TTextField::LetterSpacing, &TTextBlock::LetterSpacing, 1);
}

int TDesigner::GetAlignment(const QString &name) const
{
    return textSetting(name, &TTextField::Alignment, &TTextBlock::Alignment, 1);
}

int TDesigner::GetGraphicWidth(const QString &name) const
{
    TGraphicField *g = graphic(name);
    return g ? g->Width : -1;
}

int TDesigner::GetAddressFont() const
{
    return m_address ? m_address->AddressFont : -1;
}

int TDesigner::GetLocationFont() const
{
    return m_address ? m_address->LocationFont : -1;
}

void TDesigner::SetAddressFont(int font)
{
    if (m_address)
        m_address->AddressFont = font;
}

void TDesigner::SetLocationFont(int font)
{
    if (m_address)
        m_address->LocationFont = font;
}

QString TDesigner::GetDrawFile(int n) const
{
    // Slot numbers are one-based; an out-of-range number gives an empty text.
    return n >= 1 && n <= DrawSlotCount ? m_draw[n - 1].File : QString();
}

bool TDesigner::SetDrawFile(int n, const QString &file)
{
    // Only the file's name part is checked; the stored path goes through CutText.
    if (n < 1 || n > DrawSlotCount || !CarriesText(QFileInfo(file).fileName()))
        return false;
    m_draw[n - 1].File = CutText(file);
    return true;
}

int TDesigner::GetDrawPosition(int n) const
{
    return n >= 1 && n <= DrawSlotCount ? m_draw[n - 1].Position : 0;
}

void TDesigner::SetDrawPosition(int n, int position)
{
    if (n >= 1 && n <= DrawSlotCount)
        m_draw[n - 1].Position = position;
}

QString TDesigner::GetDrawName(int n) const
{
    return n >= 1 && n <= DrawSlotCount ? m_draw[n - 1].Name : QString();
}

int TDesigner::FlagBits() const
{
    // Seitenübertrag is the most significant of the five.
    int bits = 0;
    // Flags are folded in order, the first becoming the highest bit: flags {1,0,0,1,1} give binary
    // 10011, that is 19.
    for (quint8 f : m_flags)
        bits = (bits << 1) | (f ? 1 : 0);
    return bits;
}

// ---------------------------------------------------------------------------------------
// Table

TTableColumn *TDesigner::column(int i)
{
    // Out-of-range indices give null, which every column accessor below treats as "no column".
    return i >= 0 && i < m_table.Columns.size() ? &m_table.Columns[i] : nullptr;
}

const TTableColumn *TDesigner::column(int i) const
{
    return i >= 0 && i < m_table.Columns.size() ? &m_table.Columns[i] : nullptr;
}

void TDesigner::SetColumnCount(int n)
{
    // A negative count is ignored.
    if (n >= 0)
        m_table.SetColumnCount(n);
}

bool TDesigner::ColumnsHoldSettings(int from) const
{
    // True when any column from `from` on differs from a default column; a negative `from` counts
    // from 0.
    for (qsizetype i = qMax(0, from); i < m_table.Columns.size(); ++i)
        if (!(m_table.Columns.at(i) == TTableColumn()))
            return true;
    return false;
}

void TDesigner::SetZSRab(int v)
{
    // The value may equal the column count, so it ranges over 0..n.
    if (v >= 0 && v <= GetColumnCount())
        m_table.ZSRab = v;
}

void TDesigner::SetZSNoRab(int v)
{
    if (v >= 0 && v <= GetColumnCount())
        m_table.ZSNoRab = v;
}

// Each use generates a setter and a getter. The setter ignores an invalid index; the getter
// returns `none` for it.
#define QUOR_COLUMN_INT(Set, Get, member, none)                                                                        \
    void TDesigner::Set(int i, int v)                                                                                  \
    {                                                                                                                  \
        if (TTableColumn *c = column(i))                                                                               \
            c->member = v;                                                                                             \
    }                                                                                                                  \
    int TDesigner::Get(int i) const                                                                                    \
    {                                                                                                                  \
        const TTableColumn *c = column(i);                                                                             \
        return c ? c->member : none;                                                                                   \
    }
QUOR_COLUMN_INT(SetColumnType, GetColumnType, Type, -1)
QUOR_COLUMN_INT(SetColumnWidth, GetColumnWidth, Width, -1)
QUOR_COLUMN_INT(SetColumnAlignment, GetColumnAlignment, Alignment, 1)
QUOR_COLUMN_INT(SetColumnHeaderFont, GetColumnHeaderFont, HeaderFont, -1)
QUOR_COLUMN_INT(SetColumnGroupFont, GetColumnGroupFont, GroupFont, -1)
QUOR_COLUMN_INT(SetColumnContentFont, GetColumnContentFont, ContentFont, -1)
QUOR_COLUMN_INT(SetColumnWrapWidth, GetColumnWrapWidth, WrapWidth, -1)
#undef QUOR_COLUMN_INT

bool TDesigner::SetColumnHeader1(int i, const QString &text)
{
    TTableColumn *c = column(i);
    if (!c || !CarriesText(text))
        return false;
    // Stored through CutText, so the kept header may differ from the text passed in.
    c->Header1 = CutText(text);
    return true;
}

bool TDesigner::SetColumnHeader2(int i, const QString &text)
{
    TTableColumn *c = column(i);
    if (!c || !CarriesText(text))
        return false;
    c->Header2 = CutText(text);
    return true;
}

QStringList TDesigner::GetColumnHeaders(int i) const
{
    const TTableColumn *c = column(i);
    // Always two entries, empty ones for an invalid column.
    return c ? QStringList { c->Header1, c->Header2 } : QStringList { QString(), QString() };
}

// ---------------------------------------------------------------------------------------
// Fonts

void TDesigner::AddFont(const QString &text)
{
    // Duplicates are found case-insensitively, so a font differing only in case is not added
    // again.
    for (const QString &f : std::as_const(m_fonts))
        if (f.compare(text, Qt::CaseInsensitive) == 0)
            return;
    m_fonts.append(text);
    ++m_measureStamp;
}

bool TDesigner::FontUnused(int index) const
{
    for (TTextField *t : m_textFields)
        if (t->Font == index)
            return false;
    for (TTextBlock *b : m_textBlocks)
        if (b->Font == index)
            return false;
    if (m_address && (m_address->AddressFont == index || m_address->LocationFont == index))
        return false;
    for (const TTableColumn &c : m_table.Columns)
        if (c.HeaderFont == index || c.GroupFont == index || c.ContentFont == index)
            return false;
    return true;
}

bool TDesigner::RemoveFont(const QString &text)
{
    // indexOf compares case-sensitively, unlike AddFont; a font not in the list counts as removed
    // and gives true.
    const int index = int(m_fonts.indexOf(text));
    if (index < 0)
        return true;
    // A font that is still used is refused, and nothing changes.
    if (!FontUnused(index))
        return false;
    m_fonts.removeAt(index);
    ++m_measureStamp;
    // Later fonts move one place down; their users move with them.
    auto shift = [index](int &f) {
        if (f > index)
            --f;
    };
    for (TTextField *t : m_textFields)
        shift(t->Font);
    for (TTextBlock *b : m_textBlocks)
        shift(b->Font);
    if (m_address) {
        shift(m_address->AddressFont);
        shift(m_address->LocationFont);
    }
    for (TTableColumn &c : m_table.Columns) {
        shift(c.HeaderFont);
        shift(c.GroupFont);
        shift(c.ContentFont);
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Clipboard

bool TDesigner::CopyElement(const QString &name)
{
    if (TTextField *t = textField(name)) {
        // The clipboard holds one element (1 text field, 2 text block, 3 graphic), and it can be
        // pasted any number of times. An address block cannot be copied.
        m_clipKind = 1;
        m_clipText = *t;
    } else if (TTextBlock *b = textBlock(name)) {
        m_clipKind = 2;
        m_clipBlock = *b;
    } else if (TGraphicField *g = graphic(name)) {
        m_clipKind = 3;
        m_clipGraphic = *g;
    } else {
        return false;
    }
    return true;
}

QString TDesigner::PasteElement()
{
    QString name;
    switch (m_clipKind) {
    case 1:
        // The copy lands at the same position under a new name. Font and spacing are set
        // afterwards because AddTextField does not take them, and the selection is not carried
        // over.
        name = AddTextField(m_clipText.Text, m_clipText.X, m_clipText.Y, m_clipText.PageCode, m_clipText.Alignment);
        if (TTextField *t = textField(name)) {
            t->Font = m_clipText.Font;
            t->LetterSpacing = m_clipText.LetterSpacing;
        }
        break;
    case 2:
        name = AddTextBlock(
            m_clipBlock.Lines, m_clipBlock.X, m_clipBlock.Y, m_clipBlock.PageCode, m_clipBlock.Alignment);
        if (TTextBlock *b = textBlock(name)) {
            b->Font = m_clipBlock.Font;
            b->LetterSpacing = m_clipBlock.LetterSpacing;
        }
        break;
    case 3:
        // AddGraphic loads the file again. If that fails nothing is pasted and its message is
        // shown; otherwise the copied bitmap replaces the reloaded one.
        name = AddGraphic(
            m_clipGraphic.File, m_clipGraphic.X, m_clipGraphic.Y, m_clipGraphic.Width, m_clipGraphic.PageCode);
        if (TGraphicField *g = graphic(name))
            g->Bitmap = m_clipGraphic.Bitmap;
        break;
    default:
        break;
    }
    // Empty when the clipboard is empty or the element could not be added.
    return name;
}
