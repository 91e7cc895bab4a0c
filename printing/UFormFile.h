#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class TCustomIniStore;

// The layout file (.form): an INI file that the layout designer writes and the print engine
// reads when a document begins. Every length and position is a whole number in tenths of a
// millimetre on an A4 sheet (2100 x 2970) from its top left corner. Values are split into
// fields at ";" with GetToken; texts are stored as they are, so a ";" inside a text cuts it.
// Both readers go through TMyIniFile: names match without regard to case and a missing key
// gives the reader's default.
namespace FormFile {

// Section and key names as the files spell them.
inline const QString SecPageSetup = QStringLiteral("PageSetup");
inline const QString SecFonts = QStringLiteral("Fonts");
inline const QString SecAnschrift = QStringLiteral("Anschrift");
inline const QString SecGrafiken = QStringLiteral("Grafiken");
inline const QString SecDraw = QStringLiteral("Draw");
inline const QString SecKonstanten = QStringLiteral("Konstanten");
inline const QString SecListen = QStringLiteral("Listen");

inline const QString KeyPage1Top = QStringLiteral("Page1Top");
inline const QString KeyPage1Bottom = QStringLiteral("Page1Bottom");
inline const QString KeyPageTop = QStringLiteral("PageTop");
inline const QString KeyPageBottom = QStringLiteral("PageBottom");
inline const QString KeyLineDistance = QStringLiteral("LineDistance");
inline const QString KeyParagraphDistance = QStringLiteral("ParagraphDistance");
// The designer writes "BillType", the engine asks for "Billtype": one key, since names match
// without regard to case.
inline const QString KeyBillType = QStringLiteral("BillType");
inline const QString KeyMaxFontIdx = QStringLiteral("MaxFontIdx");
inline const QString KeyFont = QStringLiteral("Font"); // "Font" + n in [Fonts]; the address font in [Anschrift]
inline const QString KeyXPos = QStringLiteral("XPos");
inline const QString KeyYPos = QStringLiteral("YPos");
inline const QString KeyStandortFont = QStringLiteral("StandortFont");
inline const QString KeyMaxIndex = QStringLiteral("MaxIndex"); // [Grafiken] and [Konstanten]
inline const QString KeyGraphic = QStringLiteral("G"); // "G" + n
inline const QString KeyDrawIndex = QStringLiteral("Index"); // "Index" + n, n = 1 .. 10
inline const QString KeyConstant = QStringLiteral("K"); // "K" + n
inline const QString KeySpaltenzahl = QStringLiteral("Spaltenzahl");
inline const QString KeyZSNoRab = QStringLiteral("ZSNoRab");
inline const QString KeyZSRab = QStringLiteral("ZSRab");
inline const QString KeyHeadRow = QStringLiteral("HeadRow");
inline const QString KeySumRow = QStringLiteral("SumRow");
inline const QString KeyColumn = QStringLiteral("Spalte"); // "Spalte" + n, n from 0

inline constexpr int DrawSlotCount = 10;
// Highest count a layout may give for its constants, graphics, columns and fonts. Both readers
// refuse a layout beyond it: such a count only comes from a damaged file, and reading it would
// take minutes or all memory.
inline constexpr int MaxCount = 10000;
// The message that refuses a layout: it names the file, the section and key, and the value.
QString DamagedCountMessage(const QString &file, const QString &section, const QString &key, const QString &value);
inline constexpr int SheetWidth = 2100;
inline constexpr int SheetHeight = 2970;

// Defaults of the designer's reader (TDesigner.LoadFromFile) for a missing key.
namespace DesignerDefault {
inline const QString PageValue = QStringLiteral("0"); // the six [PageSetup] numbers
inline const QString BillType = QStringLiteral("$00");
inline const QString MaxFontIdx = QStringLiteral("0");
inline const QString Font = QStringLiteral("Arial;8;;");
inline const QString AnschriftFont = QStringLiteral("0");
inline const QString AnschriftPos = QStringLiteral("-1"); // XPos and YPos
inline const QString StandortFont = QStringLiteral("0");
inline const QString MaxIndex = QStringLiteral("0"); // [Grafiken] and [Konstanten]
inline const QString Spaltenzahl = QStringLiteral("0");
inline const QString ZSRab = QStringLiteral("-1"); // ZSNoRab too
inline const QString Column = QStringLiteral("0");
} // namespace DesignerDefault

// Defaults of the print engine for a missing key; a value that is not a number reads as 0
// (the size of a font: 10).
namespace EngineDefault {
inline const QString Page1Top = QStringLiteral("100");
inline const QString Page1Bottom = QStringLiteral("100");
inline const QString PageTop = QStringLiteral("100");
inline const QString PageBottom = QStringLiteral("100");
inline const QString LineDistance = QStringLiteral("40");
inline const QString ParagraphDistance = QStringLiteral("40");
inline const QString BillType = QStringLiteral("0");
inline const QString MaxIndex = QStringLiteral("0");
inline const QString Spaltenzahl = QStringLiteral("0");
inline const QString ZSRab = QStringLiteral("1");
inline const QString ZSNoRab = QStringLiteral("2");
inline const QString HeadRow = QStringLiteral("0");
inline const QString SumRow = QStringLiteral("0");
inline const QString MaxFontIdx = QStringLiteral("2");
inline const QString AnschriftPos = QStringLiteral("0");
inline constexpr int FontSizeError = 10;
} // namespace EngineDefault

// The five layout flags (the lowest bits of BillType).
enum LayoutFlag {
    Kundenanschrift = 1,
    Standortunterteilung = 2,
    StandortAufNeuerSeite = 4,
    ArtikelgruppenUeberschriften = 8,
    Seitenuebertrag = 16,
};
inline constexpr int LayoutFlagMask = 0x1F;
// Designer caption of one flag ("Kundenanschrift", ...); empty for anything else.
QString LayoutFlagCaption(int flag);
// "$" and two upper-case hexadecimal digits: 0x11 -> "$11", 0x1F -> "$1F".
QString BillTypeText(int flags);
// The designer's reading: the first character is dropped, every further "0".."9"/"A".."F"
// stands for four bits, any other character for none; the lowest five bits are the flags.
// Empty when no bit results (the designer counts that as an error).
std::optional<int> BillTypeFlags(const QString &text);

// Page codes: on which pages of a printed document an element is placed.
enum PageCode {
    FirstPage = 1,
    EvenPages = 2,
    OddPages = 3,
    AllPages = 4,
    EndOfInvoice = 5,
    AllButLast = 6,
    LastPage = 7,
    AllButFirst = 8,
};
// Designer caption of a code ("1. Seite", ...); empty outside 1 .. 8.
QString PageCodeCaption(int code);
// The print engine's rule: does an element with this code go on page p of a document whose
// last page is last? At a page break last is the largest integer, so 5 and 7 never match.
bool PageCodeMatches(int code, int page, int last);

// Alignment: letters "L", "C", "R" on file; flags 1, 2, 4 in the designer.
enum AlignFlag { AlignLeft = 1, AlignCenter = 2, AlignRight = 4 };
// The first flag set in the order 1, 2, 4 gives the letter; none set: the empty text.
QString AlignmentLetter(int flags);
// "L" 1, "C" 2, "R" 4; any other text 0.
int AlignmentFlags(const QString &letter);

// A font: name, size in points and four styles. Font text "Arial;8;B": name; size; style letters.
struct TFontrec
{
    QString Name;
    int Size = 10;
    bool Bold = false, Italic = false, Underline = false, StrikeOut = false;

    // "B", "I", "U", "S" of the styles that are set, in this order.
    QString Styles() const;
    // "name;size;styles".
    QString Text() const;
    bool operator==(const TFontrec &) const = default;
};
// Reads a font text; a size that is not a number gives sizeError. Styles are tested for
// presence anywhere in the third field.
TFontrec ParseFontText(const QString &text, int sizeError = EngineDefault::FontSizeError);

// The integer of a layout value as the engine reads it: optional blanks and sign, decimal
// digits, or "$" (or "0x") and hexadecimal digits; empty when it is not a number.
std::optional<int> ParseLayoutInt(const QString &text);
// Reads key from the store: the default text when missing, error when not a number.
int ReadLayoutInt(
    const TCustomIniStore &ini, const QString &section, const QString &key, const QString &def, int error);

// One table column ("Spalte" + n): type;width;alignment;header 1;header 2;header font;group font;
// content font[;wrap width].
struct TSpalte
{
    int TextIndex = 0; // which of the command's texts fills the column
    int Width = 0;
    QChar Alignment = QLatin1Char(' '); // "L", "C" or "R"; blank when missing
    QString Header1, Header2;
    int HeaderFont = 0, GroupFont = 0, ContentFont = 0;
    int WrapWidth = 0; // designer only; written when above 0

    // Numbers that are not numbers read as 0, each on its own.
    static TSpalte Parse(const QString &value);
    QString Text() const;
    bool operator==(const TSpalte &) const = default;
};

// One positioned text ("K" + n): text;x;y;alignment;page code;font[;letter spacing].
// For "C" x is the centre of the text, for "R" its right end.
struct TKonstante
{
    QString Text;
    int X = 0, Y = 0;
    QChar Alignment = QLatin1Char(' ');
    int PageCode = 0;
    int Font = 0;
    int LetterSpacing = 0; // designer only; written when above 0

    static TKonstante Parse(const QString &value);
    QString ToText() const;
    bool operator==(const TKonstante &) const = default;
};

// One graphic ("G" + n): file (no folder; it lies beside the .form);x;y;width (0: own);page code.
struct TGrafik
{
    QString File;
    int X = 0, Y = 0, Width = 0, PageCode = 0;

    static TGrafik Parse(const QString &value);
    QString Text() const;
    bool operator==(const TGrafik &) const = default;
};

// One draw slot ("Index" + n): file[;position], the position written only when not 0.
struct TDrawSlot
{
    QString File;
    int Position = 0;

    static TDrawSlot Parse(const QString &value);
    QString Text() const;
    bool operator==(const TDrawSlot &) const = default;
};

// What the print engine takes from a layout (its defaults and error values).
struct TEngineLayout
{
    int Page1Top = 100, Page1Bottom = 100, PageTop = 100, PageBottom = 100;
    int LineDistance = 40, ParagraphDistance = 40;
    int BillType = 0;
    int ZSRab = 1, ZSNoRab = 2, HeadRow = 0, SumRow = 0;
    QList<TSpalte> Columns; // 0 .. Spaltenzahl
    QList<TKonstante> Constants; // K0 .. MaxIndex
    QList<TFontrec> Fonts; // Font0 .. MaxFontIdx
    // [Anschrift] as raw texts: the engine converts them only when the address block is drawn.
    QString AddressFont, AddressX, AddressY;
    // Set when the layout was refused (a count beyond MaxCount): the message names the file and
    // the key; the values are then the defaults of a missing file.
    QString Error;

    bool Has(LayoutFlag flag) const { return (BillType & flag) != 0; }
};
// Reads the engine's view of a layout; a missing file reads as all defaults (one column,
// no constant with a text, fonts 0 to 2 with empty names and size 10). fileName only names
// the file in Error.
TEngineLayout ReadEngineLayout(const TCustomIniStore &ini, const QString &fileName = QString());
TEngineLayout ReadEngineLayoutFile(const QString &path);

} // namespace FormFile
