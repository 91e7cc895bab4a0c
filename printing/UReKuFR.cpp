/*
 * Builds a document from a stream of print records and records it as a page command list. A begin
 * record resets the shared document state, picks a measuring surface, reads the layout and fills
 * the macro values. Group header, item and sum rows then draw their cells column by column,
 * breaking pages before the layout's bottom would be passed; every font change and text is drawn
 * on the measuring surface and appended as an "F" or "T" line. The end record draws the last
 * page's constants and hands the list to archiving and printing and, when asked, to the preview.
 * Records arriving with no open document are ignored.
 */
#include "UReKuFR.h"

#include "MyIniFil.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UIniStore.h"
#include "UPrinterDevice.h"
#include "UPrompter.h"
#include "UReKuOut.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <limits>

using namespace FormFile;

// Index i names the macro whose value sits in slot i of the document's macro array; the Macro enum
// and MacroText depend on this order.
const std::array<QString, 44> PrintMacros = {
    QStringLiteral("@AktPage"),
    QStringLiteral("@NextPage"),
    QStringLiteral("@NumPages"),
    QStringLiteral("@RechDat"),
    QStringLiteral("@RechNr"),
    QStringLiteral("@BuchKto"),
    QStringLiteral("@FirstDay"),
    QStringLiteral("@LastDay"),
    QStringLiteral("@Kopie"),
    QStringLiteral("@NST"),
    QStringLiteral("@OwnName1"),
    QStringLiteral("@KundeOrt"),
    QStringLiteral("@MWST"),
    QStringLiteral("@Brutto"),
    QStringLiteral("@Netto"),
    QStringLiteral("@Kundennr"),
    QStringLiteral("@PIN"),
    QStringLiteral("@KundeName"),
    QStringLiteral("@KundeVorname"),
    QStringLiteral("@Currency1"),
    QStringLiteral("@UeberGeb"),
    QStringLiteral("@UeberPfand"),
    QStringLiteral("@EinzahlGeld"),
    QStringLiteral("@AuszahlGeld"),
    QStringLiteral("@GGTel"),
    QStringLiteral("@KundeStrasse"),
    QStringLiteral("@StandName1"),
    QStringLiteral("@StandName2"),
    QStringLiteral("@StandPLZ"),
    QStringLiteral("@StandOrt"),
    QStringLiteral("@StandStr"),
    QStringLiteral("@CallGeb"),
    QStringLiteral("@SKDate"),
    QStringLiteral("@ZFDate"),
    QStringLiteral("@SKreditExt"),
    QStringLiteral("@EinzahlPfand"),
    QStringLiteral("@AuszahlPfand"),
    QStringLiteral("@BestandGeb"),
    QStringLiteral("@BestandPfand"),
    QStringLiteral("@UeberSum"),
    QStringLiteral("@ZahlungAll"),
    QStringLiteral("@SumTV"),
    QStringLiteral("@INetKennung"),
    QStringLiteral("@INetPW"),
};

QString FormFileName;
bool DoPrint = false;
bool DoPreview = false;
// The lines of the document under way, cleared at each begin and after each end.
QStringList PageCommandList;

namespace {

// Slots of PrintMacros that this code fills or reads by name; each value must match the name's
// position in that list.
enum Macro {
    mAktPage = 0,
    mNextPage = 1,
    mRechDat = 3,
    mRechNr = 4,
    mKundeOrt = 11,
    mKundeName = 17,
    mKundeVorname = 18,
    mKundeStrasse = 25,
    mSKDate = 32,
    mZFDate = 33,
};

// Which text of the begin command fills each macro; -1: always empty or set otherwise.
constexpr std::array<int, 44> MacroText = { -1, -1, -1, 0, 1, -1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,
    17, 18, 19, 20, 21, -1, -1, -1, -1, -1, 22, -1, -1, -1, 23, 24, 25, 26, 27, 28, 29, 30, 31 };

using Texts = std::array<QString, 32>;

// One document's state, shared by all record handlers through g_doc.
struct Document
{
    bool open = false;
    std::array<QString, 44> macros;
    // Vertical position of the next row, in tenths of a millimetre.
    int y = 0;
    TEngineLayout layout;
    // Running sums of the two amount columns for the carry-over row, kept at whole cents.
    double subtotal1 = 0, subtotal2 = 0;
    int firstSource = 0, laterSource = 0, duplex = 0;
    // -1 means no font chosen on this page, so the next selectFont emits an "F" line even for the
    // same number.
    int currentFont = -1;
    bool headerDrawn = false;
    TPrintDevice *device = nullptr; // the measuring surface
    std::unique_ptr<TPrintDevice> ownDevice; // the document's own surface, if it has one
    // Taken once per document from the device; every pixel conversion uses it.
    TDeviceMetrics metrics;
};

Document g_doc;
TMeasuringDeviceFactory g_measuringFactory;
bool g_previewEndsRun = false;

std::unique_ptr<TPrintDevice> defaultMeasuringDevice()
{
    const QString queue = PrintQueue();
    // Without any printer the pages go to a PDF file, so they are measured there.
    if (queue.isEmpty())
        return TQtPrintDevice::ForPdf(QString());
    return TQtPrintDevice::ForPrinter(queue, PrintSettings());
}

// A run prints thousands of documents on the same few layouts: each layout file is read once
// and its reading reused while the file's stamp is unchanged (the designer replaces the file
// when it saves).
TEngineLayout layoutOf(const QString &path)
{
    struct Entry
    {
        TFileStamp stamp;
        TEngineLayout layout;
    };
    static QHash<QString, Entry> cache;
    TFileStamp before, after;
    // A file whose stamp cannot be read is read every time and never cached.
    if (!TFileStamp::Of(path, before))
        return ReadEngineLayoutFile(path);
    const auto it = cache.constFind(path);
    if (it != cache.cend() && it->stamp == before)
        return it->layout;
    TEngineLayout layout = ReadEngineLayoutFile(path);
    // Only a reading of a file that stood still may serve later documents.
    if (TFileStamp::Of(path, after) && after == before) {
        // At 16 paths the whole cache is dropped instead of evicting one entry.
        if (cache.size() >= 16)
            cache.clear();
        cache.insert(path, { after, layout });
    }
    return layout;
}

// The measuring surface of the next document. Setting up the chosen printer takes the
// printing system milliseconds, so within a print batch the printer's surface is kept from
// document to document; outside one every document sets it up anew.
TPrintDevice *measuringDevice(std::unique_ptr<TPrintDevice> &own)
{
    // The previous document's own surface is released before a new one is chosen.
    own.reset();
    // A factory set through SetMeasuringDeviceFactory takes precedence over the batch's kept
    // surface and the default.
    if (g_measuringFactory) {
        own = g_measuringFactory();
        return own.get();
    }
    // A surface kept by the batch is not owned here, so own stays empty.
    if (TPrintDevice *kept = PrintBatchMeasuringDevice(defaultMeasuringDevice))
        return kept;
    own = defaultMeasuringDevice();
    return own.get();
}

int nearest(double v)
{
    const std::optional<int> r = TryRoundToInt(v);
    // A value that does not fit an int ends the record with a conversion error instead of
    // wrapping.
    if (!r)
        throw EPrintConversionError("Zahl außerhalb des Wertebereichs");
    return *r;
}

int paperValue(double v)
{
    const int n = nearest(v);
    // Paper sources and duplex mode must lie within 0..65535.
    if (n < 0 || n > 65535)
        throw EPrintConversionError(
            QStringLiteral("Papierschacht oder Duplex %1 außerhalb von 0 bis 65535").arg(n).toStdString());
    return n;
}

// Amounts come with a decimal comma whatever the machine's locale; a text that is not an
// amount counts as 0 rather than ending the run.
double amountOf(const QString &text)
{
    const QString t = text.trimmed();
    // A point makes the text invalid, so "1.234,56" gives 0; only the comma is a decimal sign:
    // "12,50" gives 12.5.
    if (t.isEmpty() || t.contains(QLatin1Char('.')))
        return 0;
    QString c = t;
    c.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(c, &ok);
    return ok && std::isfinite(v) ? v : 0;
}

QString moneyText(double v)
{
    // Written with a comma so amountOf reads it back.
    return QString::number(v, 'f', MoneyDecimals).replace(QLatin1Char('.'), QLatin1Char(','));
}

double toCents(double v)
{
    // Rounded with halves to even; the result stays in cents.
    return double(RoundHalfEven(v * CentsPerUnit));
}

QDate invoiceDate(const QString &t0)
{
    bool okD = false, okM = false, okY = false;
    // The date is read from fixed positions, day 0-1, month 3-4, year 6-9; the characters between
    // are not checked, and any unparsed part or impossible date ends the document.
    const int d = t0.mid(0, 2).toInt(&okD);
    const int m = t0.mid(3, 2).toInt(&okM);
    const int y = t0.mid(6, 4).toInt(&okY);
    const QDate date(y, m, d);
    if (!okD || !okM || !okY || !date.isValid())
        throw EPrintConversionError(QStringLiteral("\"%1\" ist kein gültiges Datum").arg(t0).toStdString());
    return date;
}

int layoutNumber(const QString &text, const char *what)
{
    const std::optional<int> v = ParseLayoutInt(text);
    if (!v)
        throw EPrintConversionError(QStringLiteral("\"%1\" ist kein gültiger Wert für [Anschrift] %2")
                                        .arg(text, QLatin1String(what))
                                        .toStdString());
    return *v;
}

void append(const QString &line)
{
    PageCommandList.append(line);
}

void selectFont(int n)
{
    // The font already in force needs no device call and no "F" line.
    if (n == g_doc.currentFont)
        return;
    g_doc.currentFont = n;
    const QList<TFontrec> &fonts = g_doc.layout.Fonts;
    // A font number outside the layout's list draws in a plain 10-point font.
    const TFontrec font = n >= 0 && n < fonts.size() ? fonts.at(n) : TFontrec();
    // The device must hold the font before any TextWidth, since alignment measures in it.
    g_doc.device->SetFont(font);
    append(FontCommand(font));
}

void emitText(int px, int py, const QString &text)
{
    g_doc.device->DrawText(px, py, text);
    // Recorded back in tenths of a millimetre so replay maps it to another device's pixels: at
    // 23.622 px/mm, 295 px is recorded as 125.
    append(TextCommand(text, g_doc.metrics.FromPixelX(px), g_doc.metrics.FromPixelY(py)));
}

QString expand(const QString &text)
{
    // Texts without '@' skip the 44 searches.
    return text.contains(QLatin1Char('@')) ? ExpandPrintMacros(text, g_doc.macros) : text;
}

int bottomLimit()
{
    // Page 1 is recognised by its page number text being exactly "1".
    const int bottom
        = g_doc.macros[mAktPage] == QLatin1String("1") ? g_doc.layout.Page1Bottom : g_doc.layout.PageBottom;
    // In tenths of a millimetre: a 287 mm printable height and a bottom margin of 150 give 2720.
    return 10 * g_doc.metrics.VertSizeMm - bottom;
}

void drawConstants(int page, int last)
{
    for (const TKonstante &k : std::as_const(g_doc.layout.Constants)) {
        // Constants with no text or a page code not matching this page are skipped; the font is
        // selected before measuring.
        if (k.Text.isEmpty() || !PageCodeMatches(k.PageCode, page, last))
            continue;
        selectFont(k.Font);
        const QString s = expand(k.Text);
        int x = g_doc.metrics.ToPixelX(k.X);
        // 'C' centres the text on X, 'R' ends it at X; any other alignment starts it at X.
        if (k.Alignment == QLatin1Char('C'))
            x -= g_doc.device->TextWidth(s) / 2;
        else if (k.Alignment == QLatin1Char('R'))
            x -= g_doc.device->TextWidth(s);
        emitText(x, g_doc.metrics.ToPixelY(k.Y), s);
    }
}

int currentPage()
{
    // A page text that is not a number gives 0.
    return g_doc.macros[mAktPage].toInt();
}

// A text in a column: left edge, right end at the right edge, or its middle at the middle.
void drawCell(int left, const TSpalte &col, const QString &text, int font)
{
    selectFont(font);
    const QString s = expand(text);
    const TDeviceMetrics &m = g_doc.metrics;
    int x = m.ToPixelX(left);
    // 'R' ends the text at the column's right edge; 'C' centres it on the column middle, whose
    // half width is truncated to whole tenths.
    if (col.Alignment == QLatin1Char('R'))
        x = m.ToPixelX(left + col.Width) - g_doc.device->TextWidth(s);
    else if (col.Alignment == QLatin1Char('C'))
        x = m.ToPixelX(left + col.Width / 2) - g_doc.device->TextWidth(s) / 2;
    emitText(x, m.ToPixelY(g_doc.y), s);
}

enum class RowFont { Group, Content };

void drawRow(const Texts &texts, RowFont rowFont, int size = 32)
{
    // Columns lie side by side from 0, each starting where the previous one ended.
    int left = 0;
    for (const TSpalte &col : std::as_const(g_doc.layout.Columns)) {
        const int idx = col.TextIndex;
        // A column naming no text of the row shows nothing.
        if (idx >= 0 && idx < size && !texts[idx].isEmpty())
            drawCell(left, col, texts[idx], rowFont == RowFont::Group ? col.GroupFont : col.ContentFont);
        left += col.Width;
    }
}

void drawTableHeader()
{
    const TEngineLayout &l = g_doc.layout;
    // Both header lines start from this y; g_doc.y is set before each drawCell because drawCell
    // reads it.
    const int y = g_doc.y;
    int left = 0;
    for (const TSpalte &col : l.Columns) {
        if (!col.Header1.isEmpty()) {
            g_doc.y = y;
            drawCell(left, col, col.Header1, col.HeaderFont);
        }
        if (!col.Header2.isEmpty()) {
            g_doc.y = y + l.LineDistance;
            drawCell(left, col, col.Header2, col.HeaderFont);
        }
        left += col.Width;
    }
    g_doc.headerDrawn = true;
    // The rows start one line and one paragraph below the first header line.
    g_doc.y = y + l.LineDistance + l.ParagraphDistance;

    // The carry-over row appears only when both running sums are non-zero in whole cents.
    if (l.Has(Seitenuebertrag) && toCents(g_doc.subtotal1) != 0 && toCents(g_doc.subtotal2) != 0) {
        Texts row;
        row[0] = QStringLiteral("Übertrag");
        // Only indexes below 30 are used here, and drawRow is told only 30 texts exist.
        if (l.ZSNoRab >= 0 && l.ZSNoRab < 30)
            row[l.ZSNoRab] = moneyText(g_doc.subtotal1);
        if (l.ZSRab >= 0 && l.ZSRab < 30)
            row[l.ZSRab] = moneyText(g_doc.subtotal2);
        drawRow(row, RowFont::Group, 30);
        g_doc.y += l.ParagraphDistance;
    }
}

void pageBreak()
{
    // The ending page's constants are drawn before the page macros advance, so they still see its
    // number; the last page passed is one no page number reaches.
    drawConstants(currentPage(), std::numeric_limits<int>::max());
    g_doc.macros[mAktPage] = IncDigitString(g_doc.macros[mAktPage]);
    g_doc.macros[mNextPage] = IncDigitString(g_doc.macros[mNextPage]);
    g_doc.y = g_doc.layout.PageTop;
    g_doc.headerDrawn = false;
    append(QStringLiteral("N"));
    // Forgetting the font makes the first text of the new page emit an "F" line again, so each
    // page of the list sets its own font.
    g_doc.currentFont = -1;
    g_doc.device->NewPage(g_doc.laterSource);
}

void ensureHeader()
{
    if (!g_doc.headerDrawn)
        drawTableHeader();
}

void drawAddressBlock()
{
    const TEngineLayout &l = g_doc.layout;
    // All three values must be whole numbers, or the document is refused naming the [Anschrift]
    // key.
    const int x = layoutNumber(l.AddressX, "XPos");
    const int y = layoutNumber(l.AddressY, "YPos");
    const int font = layoutNumber(l.AddressFont, "Font");
    selectFont(font);
    const QString &first = g_doc.macros[mKundeVorname];
    const QString &name = g_doc.macros[mKundeName];
    const TDeviceMetrics &m = g_doc.metrics;
    const int px = m.ToPixelX(x);
    // The first name leads when present; street one line below, town two lines below that, leaving
    // a blank line.
    emitText(px, m.ToPixelY(y), first.isEmpty() ? name : first + QLatin1Char(' ') + name);
    emitText(px, m.ToPixelY(y + l.LineDistance), g_doc.macros[mKundeStrasse]);
    emitText(px, m.ToPixelY(y + 3 * l.LineDistance), g_doc.macros[mKundeOrt]);
}

void beginDocument(const tPrintRec &rec)
{
    // State is reset before anything can throw, so a failed begin leaves no open document and
    // later records are ignored.
    g_doc.device = nullptr;
    g_doc.ownDevice.reset();
    g_doc.open = false;
    g_doc.subtotal1 = g_doc.subtotal2 = 0;
    // Values 2 to 4 carry the first page's paper source, the later pages' source and the duplex
    // mode.
    g_doc.firstSource = paperValue(rec.Values[2]);
    g_doc.laterSource = paperValue(rec.Values[3]);
    g_doc.duplex = paperValue(rec.Values[4]);
    PageCommandList.clear();
    g_doc.macros.fill(QString());

    // Without its layout a document would come out on the defaults, a bare list: refused,
    // whoever sends it, before anything is drawn.
    if (!QFileInfo(FormFileName).isFile())
        throw EPrintLayoutError(QStringLiteral("Die Formulardatei \"%1\" fehlt; das Dokument wurde nicht erstellt.")
                                    .arg(QDir::toNativeSeparators(FormFileName))
                                    .toStdString());
    g_doc.device = measuringDevice(g_doc.ownDevice);
    g_doc.metrics = g_doc.device->Metrics();
    g_doc.layout = layoutOf(FormFileName);
    if (!g_doc.layout.Error.isEmpty())
        throw EPrintLayoutError(g_doc.layout.Error.toStdString());

    append(QStringLiteral("B"));
    // The first page starts at its own top margin; pageBreak uses PageTop.
    g_doc.y = g_doc.layout.Page1Top;
    g_doc.currentFont = -1;
    g_doc.headerDrawn = false;

    // Slots mapped to -1 stay empty unless set below.
    for (int i = 0; i < 44; ++i)
        if (MacroText[i] >= 0)
            g_doc.macros[i] = rec.Texts[MacroText[i]];
    g_doc.macros[mAktPage] = QStringLiteral("1");
    g_doc.macros[mNextPage] = QStringLiteral("2");
    const QDate date = invoiceDate(rec.Texts[0]);
    const QString fmt = QStringLiteral("dd.MM.yyyy");
    // Both dates count whole days from the document date in Texts[0].
    g_doc.macros[mSKDate] = date.addDays(nearest(rec.Values[0])).toString(fmt);
    g_doc.macros[mZFDate] = date.addDays(nearest(rec.Values[1])).toString(fmt);

    if (g_doc.layout.Has(Kundenanschrift))
        drawAddressBlock();
    // Only now do later records draw.
    g_doc.open = true;
}

// texts is a copy, so the swap below leaves the caller's record untouched.
void groupHeader(Texts texts, const double *values)
{
    const TEngineLayout &l = g_doc.layout;
    if (!l.Has(ArtikelgruppenUeberschriften))
        return;
    ensureHeader();
    const int n = nearest(values[0]);
    // values[0] paragraph distances must fit below y; otherwise the group starts a new page under
    // a fresh table header.
    if (n > 0 && g_doc.y + n * l.ParagraphDistance > bottomLimit()) {
        pageBreak();
        drawTableHeader();
    }
    // With the step after drawing, y advances by one paragraph distance, the extra space going
    // above the group row.
    g_doc.y += l.ParagraphDistance - l.LineDistance;
    if (l.HeadRow >= 0 && l.HeadRow < 32)
        std::swap(texts[0], texts[l.HeadRow]);
    // A non-zero values[1] draws the group row in the columns' content fonts.
    drawRow(texts, nearest(values[1]) != 0 ? RowFont::Content : RowFont::Group);
    g_doc.y += l.LineDistance;
}

void itemRow(const Texts &texts)
{
    const TEngineLayout &l = g_doc.layout;
    ensureHeader();
    // Each item reserves four paragraph distances: y 2500, distance 60 and limit 2720 give 2740,
    // so the page breaks.
    if (g_doc.y + 4 * l.ParagraphDistance > bottomLimit()) {
        pageBreak();
        drawTableHeader();
    }
    if (l.Has(Seitenuebertrag)) {
        // Both terms are rounded to cents before adding, so the sums stay at whole cents over
        // thousands of rows.
        auto add = [&](double subtotal, int index) {
            const double amount = index >= 0 && index < 32 ? amountOf(texts[index]) : 0;
            return toCents(subtotal) / CentsPerUnit + toCents(amount) / CentsPerUnit;
        };
        // Summed before drawing, so a carry-over row on the next page includes this row.
        g_doc.subtotal1 = add(g_doc.subtotal1, l.ZSNoRab);
        g_doc.subtotal2 = add(g_doc.subtotal2, l.ZSRab);
    }
    drawRow(texts, RowFont::Content);
    g_doc.y += l.LineDistance;
}

void sumRow(Texts texts, const double *values)
{
    const TEngineLayout &l = g_doc.layout;
    // values[0] equal to 1 marks a sum row drawn only in layouts with Standortunterteilung.
    if (nearest(values[0]) == 1 && !l.Has(Standortunterteilung))
        return;
    ensureHeader();
    const int n = nearest(values[1]);
    // After this break no table header is drawn here; headerDrawn is false, so the next group
    // header or item row draws it.
    if (n > 0 && g_doc.y + n * l.LineDistance > bottomLimit())
        pageBreak();
    if (l.SumRow >= 0 && l.SumRow < 32)
        std::swap(texts[0], texts[l.SumRow]);
    drawRow(texts, RowFont::Group);
    g_doc.y += l.ParagraphDistance;
}

void endDocument(int &result)
{
    const int page = currentPage();
    // The same page as current and last, so constants meant for the last page appear here.
    drawConstants(page, page);
    append(QStringLiteral("E"));
    g_doc.device = nullptr;
    g_doc.ownDevice.reset();
    g_doc.open = false;

    // A copy, because the global list is cleared below.
    const QStringList list = PageCommandList;
    if (DoPrint) {
        const QString name = InvoiceArchiveName(g_doc.macros[mRechDat], g_doc.macros[mRechNr], FormFileName);
        QString error;
        // The archive comes first: a document that could not be kept is not printed either.
        if (!SaveInvoiceArchive(name, list, &error)) {
            WriteLog(QStringLiteral("Archivierung fehlgeschlagen: ") + error);
            Prompter().Message(error + QStringLiteral("\nDas Dokument wurde nicht gedruckt."), TPrompter::Error);
        } else {
            int emptyLine = 0;
            // result is set only when the archive succeeded and PrintPages ran.
            PrintPages(list, g_doc.firstSource, g_doc.laterSource, emptyLine, g_doc.duplex);
            result = emptyLine;
        }
    }
    // Reset for each document, so an earlier preview's answer does not end this run.
    g_previewEndsRun = false;
    if (DoPreview) {
        int previewResult = 0;
        ShowPreviewList(list, previewResult);
        g_previewEndsRun = previewResult == PreviewEndsRun;
    }
    PageCommandList.clear();
    g_doc.layout = TEngineLayout();
    g_doc.layout.Columns.clear();
    g_doc.layout.Fonts.clear();
}

} // namespace

QString ExpandPrintMacros(const QString &text, const std::array<QString, 44> &values)
{
    QString s = text;
    for (int i = 0; i < 44; ++i) {
        const QString &name = PrintMacros[i];
        const QString &value = values[i];
        qsizetype pos = 0;
        while ((pos = s.indexOf(name, pos)) >= 0) {
            s.replace(pos, name.size(), value);
            // Continuing after the inserted value keeps a value containing the name from being
            // expanded again; it is still searched for later names.
            pos += value.size();
        }
    }
    return s;
}

const std::array<QString, 44> &MacroValues()
{
    return g_doc.macros;
}

bool PreviewEndedRun()
{
    return g_previewEndsRun;
}

void SetMeasuringDeviceFactory(TMeasuringDeviceFactory factory)
{
    g_measuringFactory = std::move(factory);
}

void ProcessPrintRec(const tPrintRec &command, int &result)
{
    result = 0;
    const tPrintRec rec = command;
    // A begin is handled even while a document is open; the open one's list is discarded by the
    // reset.
    if (rec.Command == tPrintRec::BeginDocument) {
        beginDocument(rec);
        return;
    }
    // Commands outside a document have nothing to draw on.
    if (!g_doc.open)
        return;
    switch (rec.Command) {
    case tPrintRec::GroupHeader:
        groupHeader(rec.Texts, rec.Values.data());
        break;
    case tPrintRec::ItemRow:
        itemRow(rec.Texts);
        break;
    case tPrintRec::SumRow:
        sumRow(rec.Texts, rec.Values.data());
        break;
    case tPrintRec::EndDocument:
        endDocument(result);
        break;
    default:
        break;
    }
}
