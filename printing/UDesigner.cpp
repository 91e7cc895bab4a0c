#include "UDesigner.h"

#include "MyIniFil.h"
#include "UCfg.h"
#include "UPrompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>
#include <tuple>

using namespace FormFile;

namespace {
QString cut(const QString &s)
{
    return s.left(TDesigner::MaxTextLength);
}

// Numbers as the print engine reads them, hexadecimal "$1F" included, so that both sides of a
// layout see the same lengths.
std::optional<int> toInt(const QString &s)
{
    return ParseLayoutInt(s.trimmed());
}

// A column or text whose flags are all unset (a hand-edited file) is written left-aligned.
QChar alignChar(int flags)
{
    const QString l = AlignmentLetter(flags);
    return l.isEmpty() ? QLatin1Char('L') : l.front();
}

QString field(const QString &value, int n)
{
    // Fields from 1, as the file's value forms count them.
    const QStringList parts = value.split(QLatin1Char(';'));
    return n >= 1 && n <= parts.size() ? parts.at(n - 1) : QString();
}
} // namespace

const QStringList &TAnschriftBlock::Lines()
{
    static const QStringList lines { QStringLiteral("<Anrede>"), QStringLiteral("<Vorname> <Name>"),
        QStringLiteral("<Name2>"), QStringLiteral("<Straße> <Hausnummer> <Postfach>"), QStringLiteral("<>"),
        QStringLiteral("<Postleitzahl> <Ort>") };
    return lines;
}

TDesigner::TDesigner(const TScreenMetrics &screen)
    : m_screen(screen)
{
    m_bitmap = QImage(qMax(1, screen.WidthPx), qMax(1, screen.HeightPx), QImage::Format_RGB32);
    m_bitmap.fill(Qt::white);
    for (int i = 0; i < DrawSlotCount; ++i)
        m_draw[i].Name = QStringLiteral("DrawIndex%1").arg(i + 1);
    SetZoom(70);
}

TDesigner::~TDesigner()
{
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
    for (TDrawSlotField &d : m_draw) {
        d.File.clear();
        d.Name.clear();
        d.Selected = false;
    }
    m_table = TTableField();
    m_fonts.clear();
    ++m_measureStamp;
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
    for (int i = 0; i < lines.size(); ++i)
        if (!CarriesText(lines.at(i)))
            return i + 1;
    return 0;
}

namespace {
// The characters of text that cp1252 lacks, each once, quoted: "Ł", "ź".
QString lostCharacters(const QString &text)
{
    QStringList lost;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair of surrogates is one character.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.mid(i, n);
        i += n - 1;
        if (FromCp1252(ToCp1252(c)) != c) {
            const QString quoted = QLatin1Char('"') + c + QLatin1Char('"');
            if (!lost.contains(quoted))
                lost << quoted;
        }
    }
    return lost.join(QStringLiteral(", "));
}
} // namespace

QStringList TDesigner::UnsavableTexts() const
{
    QStringList found;
    auto check = [&found](const QString &what, const QString &text) {
        const QString lost = lostCharacters(text);
        if (!lost.isEmpty())
            found << what + QStringLiteral(": ") + lost;
    };
    for (const TTextField *t : m_textFields)
        check(t->Name, t->Text);
    for (const TTextBlock *b : m_textBlocks)
        for (int i = 0; i < b->Lines.size(); ++i)
            check(QStringLiteral("%1, Zeile %2").arg(b->Name).arg(i + 1), b->Lines.at(i));
    for (int i = 0; i < m_table.Columns.size(); ++i) {
        check(QStringLiteral("Tabelle, Spalte %1, Kopfzeile 1").arg(i + 1), m_table.Columns.at(i).Header1);
        check(QStringLiteral("Tabelle, Spalte %1, Kopfzeile 2").arg(i + 1), m_table.Columns.at(i).Header2);
    }
    for (int i = 0; i < m_fonts.size(); ++i)
        check(QStringLiteral("Schriftart %1").arg(i + 1), m_fonts.at(i));
    for (const TGraphicField *g : m_graphics)
        check(g->Name + QStringLiteral(" (Dateiname)"), QFileInfo(g->File).fileName());
    for (const TDrawSlotField &d : m_draw)
        if (!d.File.isEmpty())
            check(d.Name + QStringLiteral(" (Dateiname)"), QFileInfo(d.File).fileName());
    return found;
}

bool TDesigner::CarriesLines(const QStringList &lines)
{
    for (const QString &l : lines)
        if (!CarriesText(l))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Elements

TTextField *TDesigner::textField(const QString &name) const
{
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
    if (!CarriesText(text))
        return QString();
    auto *t = new TTextField;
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
    const QString name = QStringLiteral("Grafik_%1").arg(m_graphicCounter++);
    QImage image;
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
    return width != 0 || m_ppmmX <= 0 ? width : int(RoundHalfEven(bitmap.width() / m_ppmmX)) * 10;
}

QImage TDesigner::TransparentBitmap(const QImage &image)
{
    if (image.isNull())
        return image;
    // As a transparent bitmap is shown: the colour of the bottom left pixel lets the page
    // through wherever it occurs.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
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
    if (!file.isEmpty() && file != g->File && !CarriesText(QFileInfo(file).fileName()))
        Prompter().Message(GraphicNameMessage(file), TPrompter::Error);
    else if (!file.isEmpty() && file != g->File && image.load(file)) {
        g->File = file;
        g->Bitmap = TransparentBitmap(image);
    }
    g->Width = graphicWidth(width, g->Bitmap);
    g->PageCode = pageCode;
    return true;
}

void TDesigner::SetPosition(const QString &name, int x, int y)
{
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
    return n >= 1 && n <= DrawSlotCount ? m_draw[n - 1].File : QString();
}

bool TDesigner::SetDrawFile(int n, const QString &file)
{
    if (n < 1 || n > DrawSlotCount || !CarriesText(QFileInfo(file).fileName()))
        return false;
    m_draw[n - 1].File = cut(file);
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
    for (quint8 f : m_flags)
        bits = (bits << 1) | (f ? 1 : 0);
    return bits;
}

// ---------------------------------------------------------------------------------------
// Table

TTableColumn *TDesigner::column(int i)
{
    return i >= 0 && i < m_table.Columns.size() ? &m_table.Columns[i] : nullptr;
}

const TTableColumn *TDesigner::column(int i) const
{
    return i >= 0 && i < m_table.Columns.size() ? &m_table.Columns[i] : nullptr;
}

void TDesigner::SetColumnCount(int n)
{
    if (n >= 0)
        m_table.SetColumnCount(n);
}

bool TDesigner::ColumnsHoldSettings(int from) const
{
    for (qsizetype i = qMax(0, from); i < m_table.Columns.size(); ++i)
        if (!(m_table.Columns.at(i) == TTableColumn()))
            return true;
    return false;
}

void TDesigner::SetZSRab(int v)
{
    if (v >= 0 && v <= GetColumnCount())
        m_table.ZSRab = v;
}

void TDesigner::SetZSNoRab(int v)
{
    if (v >= 0 && v <= GetColumnCount())
        m_table.ZSNoRab = v;
}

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
    c->Header1 = cut(text);
    return true;
}

bool TDesigner::SetColumnHeader2(int i, const QString &text)
{
    TTableColumn *c = column(i);
    if (!c || !CarriesText(text))
        return false;
    c->Header2 = cut(text);
    return true;
}

QStringList TDesigner::GetColumnHeaders(int i) const
{
    const TTableColumn *c = column(i);
    return c ? QStringList { c->Header1, c->Header2 } : QStringList { QString(), QString() };
}

// ---------------------------------------------------------------------------------------
// Fonts

void TDesigner::AddFont(const QString &text)
{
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
    const int index = int(m_fonts.indexOf(text));
    if (index < 0)
        return true;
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
        name = AddGraphic(
            m_clipGraphic.File, m_clipGraphic.X, m_clipGraphic.Y, m_clipGraphic.Width, m_clipGraphic.PageCode);
        if (TGraphicField *g = graphic(name))
            g->Bitmap = m_clipGraphic.Bitmap;
        break;
    default:
        break;
    }
    return name;
}

// ---------------------------------------------------------------------------------------
// Scale

void TDesigner::SetZoom(int percent)
{
    m_zoom = percent / 100.0;
    UpdateScale(m_screen);
}

void TDesigner::UpdateScale(const TScreenMetrics &screen)
{
    m_screen = screen;
    m_viewW = int(RoundHalfEven(screen.WidthPx * m_zoom));
    m_viewH = int(RoundHalfEven(screen.HeightPx * m_zoom));
    m_ppmmX = screen.WidthMm > 0 ? double(m_viewW) / screen.WidthMm : 0;
    m_ppmmY = screen.HeightMm > 0 ? double(m_viewH) / screen.HeightMm : 0;
    ++m_measureStamp;
    // A measuring device made for the old scale would measure at the old zoom.
    if (m_measure && dynamic_cast<TPainterPrintDevice *>(m_measure.get()))
        m_measure.reset();
}

int TDesigner::ToViewX(int v) const
{
    return int(RoundHalfEven((v - ScrollX) * m_ppmmX) / 10);
}

int TDesigner::ToViewY(int v) const
{
    return int(RoundHalfEven((v - ScrollY) * m_ppmmY) / 10);
}

int TDesigner::LengthX(int l) const
{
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
    case EndOfInvoice:
    case FormFile::LastPage:
        return p == l;
    case AllButLast:
        return p != l;
    case AllButFirst:
        return p != 1;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------------------
// Measuring

void TDesigner::correctFont(int &index) const
{
    if (index == -1 || (!m_fonts.isEmpty() && index > m_fonts.size() - 1))
        index = 0;
}

FormFile::TFontrec TDesigner::fontRec(int index) const
{
    // A size that is not a number draws 10 pixels high, whatever the zoom.
    TFontrec f = ParseFontText(index >= 0 && index < m_fonts.size() ? m_fonts.at(index) : QString(), 0);
    if (f.Size == 0 && m_screen.PixelsPerInchY > 0 && m_zoom > 0)
        f.Size = qMax(1, int(std::lround(10 * 72.0 / m_screen.PixelsPerInchY / m_zoom)));
    return f;
}

void TDesigner::selectFont(TPrintDevice &dev, int &index)
{
    correctFont(index);
    if (index >= 0)
        dev.SetFont(fontRec(index));
}

int TDesigner::textHeight(int index) const
{
    return QFontMetrics(TPainterPrintDevice::MakeFont(fontRec(qMax(0, index)), ViewMetrics(), m_zoom)).height();
}

int TDesigner::spacedWidth(TPrintDevice &dev, const QString &text, int spacing)
{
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
    if (!m_measure)
        m_measure = std::make_unique<TPainterPrintDevice>(nullptr, ViewMetrics(), m_zoom);
    return *m_measure;
}

bool TDesigner::measureValid(const TTextMeasure &m, const void *data, qsizetype length, int font, int spacing) const
{
    return m.Stamp == m_measureStamp && m.Data == data && m.Length == length && m.Font == font && m.Spacing == spacing;
}

QRect TDesigner::textFieldRect(TPrintDevice &dev, TTextField &t)
{
    correctFont(t.Font);
    TTextMeasure &m = t.Measured;
    if (!measureValid(m, t.Text.constData(), t.Text.size(), t.Font, t.LetterSpacing)) {
        selectFont(dev, t.Font);
        m = { m_measureStamp, t.Text.constData(), t.Text.size(), t.Font, t.LetterSpacing,
            QSize(spacedWidth(dev, t.Text, t.LetterSpacing), textHeight(t.Font)) };
    }
    return QRect(ToViewX(t.X), ToViewY(t.Y), m.Size.width(), m.Size.height());
}

QRect TDesigner::textFieldBox(TPrintDevice &dev, TTextField &t)
{
    QRect r = textFieldRect(dev, t);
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
    return QRect(ToViewX(b.X), ToViewY(b.Y), m.Size.width(), int(b.Lines.size()) * LengthY(LineDistance));
}

QRect TDesigner::graphicRect(const TGraphicField &g) const
{
    const int w = LengthX(g.Width);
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
    return QRect(0, 0, 0, 0);
}

QRect TDesigner::PaintRect(const QString &name)
{
    const QRect r = GetElementRect(name);
    if (r.isNull())
        return QRect();
    // Frames are drawn one pixel outside the box (the address block's hatched box 6 below);
    // letters may reach a little over their advance.
    return m_address && m_address->Name == name ? r.adjusted(-4, -4, 6, 10) : r.adjusted(-4, -4, 5, 5);
}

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
    for (TTextField *t : m_textFields)
        if (OnPage(t->PageCode) && PointInRect(point, textFieldBox(dev, *t)))
            return t->Name;
    for (TTextBlock *b : m_textBlocks)
        if (OnPage(b->PageCode) && PointInRect(point, textBlockRect(dev, *b)))
            return b->Name;
    for (TGraphicField *g : m_graphics)
        if (OnPage(g->PageCode) && PointInRect(point, graphicRect(*g)))
            return g->Name;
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
    const QRegion all(m_bitmap.rect());
    const QRegion region = area ? *area & all : all;
    for (const QRect &r : region) {
        {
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
    if (t.LetterSpacing > 0 && t.Alignment == AlignRight) {
        const int pitch = int(RoundHalfEven(t.LetterSpacing * m_ppmmX));
        for (int k = 0; k < t.Text.size(); ++k) {
            const QString c(t.Text.at(t.Text.size() - 1 - k));
            dev.DrawText(ax - (k * pitch) / 10 - dev.TextWidth(c), y, c);
        }
    } else if (t.LetterSpacing > 0 && t.Alignment == AlignCenter) {
        const int pitch = int(RoundHalfEven(t.LetterSpacing * m_ppmmX));
        int x = left;
        for (const QChar c : t.Text) {
            dev.DrawText(x, y, QString(c));
            x += pitch / 10;
        }
    } else {
        drawSpaced(dev, left, y, t.Text, t.LetterSpacing);
    }
    if (t.Selected && !m_framesOver) {
        p.setPen(Qt::red);
        p.drawRect(frameOf(QRect(left, y, w, r.height()), true));
        p.setPen(Qt::black);
    }
}

QRect TDesigner::frameOf(const QRect &box, bool textField)
{
    return textField ? box : box.adjusted(-1, -1, 1, 1);
}

QRect TDesigner::addressBox(const QRect &r) const
{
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
        if (i == 0 && m_flags[3])
            dev.DrawText(
                ToViewX(0), ToViewY(top - LineDistance), QStringLiteral("<Standortunterteilung (Standortname)>"));
        auto place = [&](const QString &text, int y) {
            const int left = ToViewX(x), width = LengthX(c.Width), tw = dev.TextWidth(text);
            int px = left + width - tw;
            if (c.WrapWidth > 0 || c.Alignment == AlignLeft)
                px = left;
            else if (c.Alignment == AlignCenter)
                px = left + (width - tw) / 2;
            dev.DrawText(px, ToViewY(y), text);
        };
        place(c.Header1, top);
        if (top + LineDistance > end) {
            const int y = ToViewY(top + LineDistance);
            p.drawLine(0, y, 25, y);
            dev.DrawText(30, y, QStringLiteral("Unerwartetes Seitenende, Tabelle wurde abgeschnitten"));
        } else {
            place(c.Header2, top + LineDistance);
        }
        x += c.Width;
    }
    if (!m_table.Columns.isEmpty()) {
        p.setPen(QPen(Qt::black, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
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
    TPainterPrintDevice dev(&p, ViewMetrics(), m_zoom);
    TPrintDevice &measure = measuringDevice();
    // Only what reaches the drawn part is drawn: the boxes come from the measuring cache, and
    // laying out a long text that shows nowhere is the slow part of drawing.
    const QRect shown = area ? (QRegion(m_bitmap.rect()) & *area).boundingRect() : m_bitmap.rect();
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
        const QRect r = graphicRect(*g);
        p.drawImage(r, g->Bitmap);
        if (g->Selected && !m_framesOver) {
            p.setPen(Qt::red);
            p.drawRect(frameOf(r, false));
            p.setPen(Qt::black);
        }
    }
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
    drawTable(dev, p);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(QPoint(ToViewX(0), ToViewY(0)), QPoint(ToViewX(SheetWidth), ToViewY(SheetHeight))));
}

void TDesigner::Paint(QPainter &target)
{
    DrawElements();
    target.drawImage(QPoint(0, 0), m_bitmap);
}

// ---------------------------------------------------------------------------------------
// The layout file

int TDesigner::BinToInt(const QString &bits)
{
    if (bits.size() > 4)
        throw EDesignerConvertError("Überlauf");
    if (bits.isEmpty())
        throw EDesignerConvertError("Keine Zahl");
    int v = 0;
    for (const QChar c : bits) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            throw EDesignerConvertError("Keine Zahl");
        v = v * 2 + (c == QLatin1Char('1') ? 1 : 0);
    }
    return v;
}

QString TDesigner::BinToHex(const QString &bits)
{
    QString hex;
    for (qsizetype end = bits.size(); end > 0; end -= 4) {
        const qsizetype begin = qMax<qsizetype>(0, end - 4);
        hex.prepend(QString::number(BinToInt(bits.mid(begin, end - begin)), 16).toUpper());
    }
    if (hex.isEmpty())
        throw EDesignerConvertError("Keine Zahl");
    return hex;
}

int TDesigner::SaveToFile(const QString &fileName)
{
    // The whole file is built in memory and handed to the save helper, which replaces the old
    // layout only when the new one is completely on disk.
    const QFileInfo target(fileName);
    if (!CarriesText(target.fileName())) {
        Prompter().Message(QStringLiteral("Das Formular konnte nicht gespeichert werden:\r\n%1\r\n\r\nDer Dateiname "
                                          "enthält ein \";\". In der Formularliste eines Tarifs trennt \";\" die "
                                          "Formulare, dort ließe sich dieses Formular nicht angeben. Bitte wählen Sie "
                                          "einen Namen ohne \";\".")
                               .arg(fileName),
            TPrompter::Error);
        return 1;
    }
    // What the file cannot hold is named before anything is written: saved, it would come back
    // (and print) as "?".
    if (const QStringList lost = UnsavableTexts(); !lost.isEmpty()) {
        const QString text
            = QStringLiteral("Diese Texte enthalten Zeichen, die die Formulardatei (Zeichensatz Windows-1252) nicht "
                             "aufnehmen kann; dort stünde \"?\" an ihrer Stelle:\r\n- ")
            + lost.mid(0, 20).join(QStringLiteral("\r\n- "))
            + (lost.size() > 20 ? QStringLiteral("\r\n- ... (%1 weitere)").arg(lost.size() - 20) : QString())
            + QStringLiteral("\r\n\r\nTrotzdem speichern?");
        if (Prompter().Question(text, TPrompter::YesNo, TPrompter::Warning) != TPrompter::AnswerYes)
            return 1;
    }
    bool ok = true;
    QString lineBreak;
    int errors = 0;
    QStringList lines;
    QString lastSection;
    {
        auto w = [&](const QString &section, const QString &key, const QString &value) {
            // A line break would let a value write lines of its own.
            if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n'))) {
                ok = false;
                lineBreak = QStringLiteral("Der Wert %1 im Abschnitt [%2] enthält einen Zeilenumbruch, der in der "
                                           "Datei eigene Zeilen bilden würde.")
                                .arg(key, section);
            }
            if (section != lastSection) {
                lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
                lastSection = section;
            }
            lines.append(key + QLatin1Char('=') + value);
        };
        auto n = [](int v) { return QString::number(v); };
        w(SecPageSetup, KeyPage1Top, n(Page1Top));
        w(SecPageSetup, KeyPage1Bottom, n(Page1Bottom));
        w(SecPageSetup, KeyPageTop, n(PageTop));
        w(SecPageSetup, KeyPageBottom, n(PageBottom));
        w(SecPageSetup, KeyLineDistance, n(LineDistance));
        w(SecPageSetup, KeyParagraphDistance, n(ParagraphDistance));
        QString bits;
        for (quint8 f : m_flags)
            bits += f == 0 ? QLatin1Char('0') : f == 1 ? QLatin1Char('1') : QLatin1Char('x');
        QString billType;
        try {
            billType = QStringLiteral("$") + BinToHex(bits).rightJustified(2, QLatin1Char('0'));
        } catch (const EDesignerConvertError &) {
            billType = QStringLiteral("$00");
            errors = 1;
        }
        w(SecPageSetup, KeyBillType, billType);
        w(SecFonts, KeyMaxFontIdx, n(int(m_fonts.size())));
        for (int i = 0; i < m_fonts.size(); ++i)
            w(SecFonts, KeyFont + n(i + 1), m_fonts.at(i));
        if (m_address) {
            w(SecAnschrift, KeyFont, n(m_address->AddressFont + 1));
            w(SecAnschrift, KeyXPos, n(m_address->X));
            w(SecAnschrift, KeyYPos, n(m_address->Y));
            w(SecAnschrift, KeyStandortFont, n(m_address->LocationFont + 1));
        }
        w(SecGrafiken, KeyMaxIndex, n(int(m_graphics.size())));
        for (int i = 0; i < m_graphics.size(); ++i) {
            const TGraphicField *g = m_graphics.at(i);
            w(SecGrafiken, KeyGraphic + n(i + 1),
                FormFile::TGrafik { QFileInfo(g->File).fileName(), g->X, g->Y, g->Width, g->PageCode }.Text());
        }
        for (int i = 0; i < DrawSlotCount; ++i)
            if (!m_draw[i].File.isEmpty())
                w(SecDraw, KeyDrawIndex + n(i + 1),
                    FormFile::TDrawSlot { QFileInfo(m_draw[i].File).fileName(), m_draw[i].Position }.Text());

        QList<FormFile::TKonstante> constants;
        for (const TTextField *t : std::as_const(m_textFields))
            constants.append(
                { t->Text, t->X, t->Y, alignChar(t->Alignment), t->PageCode, t->Font + 1, t->LetterSpacing });
        for (const TTextBlock *b : std::as_const(m_textBlocks)) {
            // Lines are placed on the screen's pixel grid and written back in whole millimetres.
            const int lineStep = LengthY(LineDistance);
            const int pitch = int(RoundHalfEven(b->LetterSpacing * m_ppmmX));
            int yPx = int(RoundHalfEven(b->Y * m_ppmmY) / 10);
            const int xPx = int(RoundHalfEven(b->X * m_ppmmX) / 10);
            auto back = [](int px, double ppmm) { return ppmm > 0 ? int(RoundHalfEven(px / ppmm)) * 10 : 0; };
            for (const QString &line : b->Lines) {
                if (b->LetterSpacing > 0) {
                    for (int k = 0; k < line.size(); ++k)
                        constants.append({ QString(line.at(k)), back(xPx + (k * pitch) / 10, m_ppmmX),
                            back(yPx, m_ppmmY), QLatin1Char('L'), b->PageCode, b->Font + 1, b->LetterSpacing });
                } else {
                    constants.append({ line, back(xPx, m_ppmmX), back(yPx, m_ppmmY), QLatin1Char('L'), b->PageCode,
                        b->Font + 1, 0 });
                }
                yPx += lineStep;
            }
        }
        w(SecKonstanten, KeyMaxIndex, n(int(constants.size())));
        for (int i = 0; i < constants.size(); ++i)
            w(SecKonstanten, KeyConstant + n(i + 1), constants.at(i).ToText());

        w(SecListen, KeySpaltenzahl, n(int(m_table.Columns.size()) - 1));
        w(SecListen, KeyZSNoRab, n(m_table.ZSNoRab));
        w(SecListen, KeyZSRab, n(m_table.ZSRab));
        for (int i = 0; i < m_table.Columns.size(); ++i) {
            const TTableColumn &c = m_table.Columns.at(i);
            w(SecListen, KeyColumn + n(i),
                FormFile::TSpalte { c.Type, c.Width, alignChar(c.Alignment), c.Header1, c.Header2, c.HeaderFont + 1,
                    c.GroupFont + 1, c.ContentFont + 1, c.WrapWidth }
                    .Text());
        }
    }
    QString reason = lineBreak;
    if (ok && !SaveStringsToFile(target.absoluteFilePath(), lines, &reason))
        ok = false;
    if (!ok) {
        QString text = QStringLiteral("Das Formular konnte nicht gespeichert werden:\r\n%1").arg(fileName);
        if (!reason.isEmpty())
            text += QStringLiteral("\r\n\r\n") + reason;
        Prompter().Message(text, TPrompter::Error);
        return errors + 1;
    }
    return errors;
}

int TDesigner::LoadFromFile(const QString &fileName)
{
    m_loadStopped = false;
    if (!QFileInfo::exists(fileName))
        return 0;
    TMyIniFile ini(fileName);
    // A count only a damaged file holds refuses the layout before anything is read.
    for (const auto &[section, key, def] : { std::tuple { SecFonts, KeyMaxFontIdx, DesignerDefault::MaxFontIdx },
             { SecGrafiken, KeyMaxIndex, DesignerDefault::MaxIndex },
             { SecKonstanten, KeyMaxIndex, DesignerDefault::MaxIndex },
             { SecListen, KeySpaltenzahl, DesignerDefault::Spaltenzahl } }) {
        const QString value = ini.ReadString(section, key, def);
        if (toInt(value).value_or(0) > MaxCount) {
            Prompter().Message(DamagedCountMessage(ini.FileName(), section, key, value), TPrompter::Error);
            m_loadStopped = true;
            return 1;
        }
    }
    const QString folder = QFileInfo(fileName).absolutePath() + QLatin1Char('/');
    int errors = 0;
    QString collected;
    const QString crlf = QStringLiteral("\r\n");
    auto readInt = [&](const QString &section, const QString &key, const QString &def, int fallback) {
        const std::optional<int> v = toInt(ini.ReadString(section, key, def));
        if (!v)
            ++errors;
        return v.value_or(fallback);
    };

    Page1Top = readInt(SecPageSetup, KeyPage1Top, DesignerDefault::PageValue, 0);
    Page1Bottom = readInt(SecPageSetup, KeyPage1Bottom, DesignerDefault::PageValue, 0);
    PageTop = readInt(SecPageSetup, KeyPageTop, DesignerDefault::PageValue, 0);
    PageBottom = readInt(SecPageSetup, KeyPageBottom, DesignerDefault::PageValue, 0);
    LineDistance = readInt(SecPageSetup, KeyLineDistance, DesignerDefault::PageValue, 0);
    ParagraphDistance = readInt(SecPageSetup, KeyParagraphDistance, DesignerDefault::PageValue, 0);
    const std::optional<int> bits = BillTypeFlags(ini.ReadString(SecPageSetup, KeyBillType, DesignerDefault::BillType));
    if (!bits)
        ++errors;
    const int b = bits.value_or(0);
    m_flags = { quint8((b >> 4) & 1), quint8((b >> 3) & 1), quint8((b >> 2) & 1), quint8((b >> 1) & 1), quint8(b & 1) };

    const int fontCount = readInt(SecFonts, KeyMaxFontIdx, DesignerDefault::MaxFontIdx, 0);
    if (fontCount > 0) {
        m_fonts.clear();
        for (int i = 1; i <= fontCount; ++i)
            m_fonts.append(ini.ReadString(SecFonts, KeyFont + QString::number(i), DesignerDefault::Font));
    }
    if (m_fonts.isEmpty()) {
        Prompter().Message(
            QStringLiteral("Es wurden keine Schriftarten geladen! Der Vorgang kann nicht abgeschlossen werden."),
            TPrompter::Error);
        m_loadStopped = true;
        return errors + 1;
    }
    ++m_measureStamp;
    const int lastFont = int(m_fonts.size()) - 1;

    {
        const auto font = toInt(ini.ReadString(SecAnschrift, KeyFont, DesignerDefault::AnschriftFont));
        const auto location = toInt(ini.ReadString(SecAnschrift, KeyStandortFont, DesignerDefault::StandortFont));
        const auto x = toInt(ini.ReadString(SecAnschrift, KeyXPos, DesignerDefault::AnschriftPos));
        const auto y = toInt(ini.ReadString(SecAnschrift, KeyYPos, DesignerDefault::AnschriftPos));
        if (!font || !location || !x || !y)
            ++errors;
        else if (*x != -1 && *y != -1 && *font - 1 >= 0 && *location - 1 >= 0)
            AddAddressBlock(*x, *y, *font - 1, *location - 1);
    }

    if (const auto count = toInt(ini.ReadString(SecGrafiken, KeyMaxIndex, DesignerDefault::MaxIndex)); !count) {
        ++errors;
    } else {
        for (int i = 1; i <= *count; ++i) {
            const QString value = ini.ReadString(SecGrafiken, KeyGraphic + QString::number(i), QString());
            if (value.isEmpty())
                continue;
            auto num = [&](int f) {
                const auto v = toInt(field(value, f));
                if (!v)
                    ++errors;
                return v.value_or(0);
            };
            const int x = num(2), y = num(3), width = num(4), code = num(5);
            if (code > 255) {
                ++errors;
                break;
            }
            const QString file = folder + field(value, 1);
            if (QFileInfo::exists(file))
                AddGraphic(file, x, y, width, code);
            else
                Prompter().Message(
                    QStringLiteral("Die folgende Grafikdatei konnte nicht geladen werden \"%1)").arg(file),
                    TPrompter::Warning);
        }
    }

    for (int i = 1; i <= DrawSlotCount; ++i) {
        const QString value = ini.ReadString(SecDraw, KeyDrawIndex + QString::number(i), QString());
        if (value.isEmpty())
            continue;
        TDrawSlotField &d = m_draw[i - 1];
        d.File = cut(folder + field(value, 1));
        d.Position = toInt(field(value, 2)).value_or(0);
        d.Name = QStringLiteral("DrawIndex%1").arg(i);
    }

    if (const auto count = toInt(ini.ReadString(SecKonstanten, KeyMaxIndex, DesignerDefault::MaxIndex)); !count) {
        ++errors;
    } else {
        for (int i = 1; i <= *count; ++i) {
            const QString value = ini.ReadString(SecKonstanten, KeyConstant + QString::number(i), QString());
            if (value.isEmpty())
                continue;
            auto num = [&](int f) {
                const auto v = toInt(field(value, f));
                if (!v)
                    ++errors;
                return v.value_or(0);
            };
            const int x = num(2), y = num(3), code = num(5);
            const auto fontRef = toInt(field(value, 6));
            if (!fontRef) {
                ++errors;
                continue;
            }
            int font = *fontRef - 1;
            if (font > lastFont) {
                collected += QStringLiteral("Ungültige FontID bei Konstante \"K%1\"").arg(i) + crlf;
                font = 0;
            }
            const int spacing = toInt(field(value, 7)).value_or(0);
            if (code > 255) {
                ++errors;
                break;
            }
            if (font < 0)
                continue;
            const int align = AlignmentFlags(field(value, 4));
            if (align == 0)
                continue;
            // The field just added is the last one: no search by name, which would make reading
            // a layout of many texts quadratic.
            if (!AddTextField(field(value, 1), x, y, code, align).isEmpty()) {
                m_textFields.last()->Font = font;
                m_textFields.last()->LetterSpacing = spacing;
            }
        }
    }

    if (const auto count = toInt(ini.ReadString(SecListen, KeySpaltenzahl, DesignerDefault::Spaltenzahl)); !count) {
        ++errors;
    } else {
        const int noRab = readInt(SecListen, KeyZSNoRab, DesignerDefault::ZSRab, -1);
        const int rab = readInt(SecListen, KeyZSRab, DesignerDefault::ZSRab, -1);
        m_table.SetColumnCount(*count + 1);
        // -1 (no subtotal column) is kept: written back as 0 it would make the carry-over row
        // print column 0's subtotal over "Übertrag".
        m_table.ZSNoRab = qMax(-1, noRab);
        m_table.ZSRab = qMax(-1, rab);
        for (int i = 0; i < m_table.Columns.size(); ++i) {
            TTableColumn &c = m_table.Columns[i];
            const QString value = ini.ReadString(SecListen, KeyColumn + QString::number(i), DesignerDefault::Column);
            auto num = [&](int f, int fallback) {
                const auto v = toInt(field(value, f));
                if (!v)
                    ++errors;
                return v.value_or(fallback);
            };
            c.Type = num(1, 0);
            c.Width = num(2, 0);
            if (const int a = AlignmentFlags(field(value, 3)))
                c.Alignment = a;
            c.Header1 = cut(field(value, 4));
            c.Header2 = cut(field(value, 5));
            for (auto [f, target] : { std::pair { 6, &c.HeaderFont }, { 7, &c.GroupFont }, { 8, &c.ContentFont } }) {
                int font = num(f, 0) - 1;
                if (font > lastFont) {
                    collected += QStringLiteral("Ungültige FontID bei Tabellenspalte \"%1\"").arg(i) + crlf;
                    font = 0;
                }
                *target = font;
            }
            c.WrapWidth = toInt(field(value, 9)).value_or(0);
        }
        int extra = 0;
        while (!ini.ReadString(SecListen, KeyColumn + QString::number(*count + 1 + extra), QString()).isEmpty())
            ++extra;
        if (extra > 0)
            Prompter().Message(QStringLiteral("Es wurden %1 Spalte(n) mehr als die maximal zu lesende Spaltenanzahl "
                                              "gefunden, die nicht mit eingelesen wurden")
                                   .arg(extra),
                TPrompter::Warning);
    }

    if (!collected.isEmpty())
        Prompter().Message(
            QStringLiteral("Beim Laden des Formulares sind Fehler aufgetreten.") + crlf + crlf + collected + crlf,
            TPrompter::Warning);
    return errors;
}
