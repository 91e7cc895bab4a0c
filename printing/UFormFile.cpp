/*
 * Converts layout-file values between their semicolon-separated text and typed records, and
 * between flag or code numbers and the texts the designer shows. The free helpers fieldInt,
 * fieldChar and charText read and write single fields, and each record's Parse and Text use them
 * so that a parsed value written back gives the same fields. ReadEngineLayout pulls the engine's
 * view from any TCustomIniStore: it reads the three counts first, then the page numbers, then the
 * indexed entries. When a count is too large it reads the keyless NoFile store instead, so the
 * caller gets defaults plus an error message.
 */
#include "UFormFile.h"

#include "MyIniFil.h"
#include "UCfg.h"

#include <limits>

namespace FormFile {

namespace {
const QString Sep = QStringLiteral(";");

// Field n as a number; a missing or non-numeric field gives error. For example, field 1 of "3;abc"
// gives 0.
int fieldInt(const QString &value, int n, int error = 0)
{
    return ParseLayoutInt(GetToken(value, n, Sep)).value_or(error);
}

// First character of field n, so "Left" gives 'L'. An empty field gives a blank, which charText
// turns back into an empty field.
QChar fieldChar(const QString &value, int n)
{
    const QString f = GetToken(value, n, Sep);
    return f.isEmpty() ? QLatin1Char(' ') : f.at(0);
}

// A store without keys: the values of a missing layout file.
class NoFile : public TCustomIniStore
{
public:
    // Every read returns the caller's default, so a layout read from this store is made entirely
    // of defaults. Every write reports failure.
    QString ReadString(const QString &, const QString &, const QString &def) const override { return def; }
    bool WriteString(const QString &, const QString &, const QString &) override { return false; }
    bool DeleteKey(const QString &, const QString &) override { return false; }
    bool EraseSection(const QString &) override { return false; }
    void ReadSections(QStringList &) const override { }
    void ReadSection(const QString &, QStringList &) const override { }
};

QString charText(QChar c)
{
    // Writes a blank as an empty field so that fieldChar reads it back as a blank again.
    return c == QLatin1Char(' ') ? QString() : QString(c);
}
} // namespace

QString LayoutFlagCaption(int flag)
{
    switch (flag) {
    case Kundenanschrift:
        return QStringLiteral("Kundenanschrift");
    case Standortunterteilung:
        return QStringLiteral("Standortunterteilung");
    case StandortAufNeuerSeite:
        return QStringLiteral("Standort auf neuer Seite (keine Vorschau)");
    case ArtikelgruppenUeberschriften:
        return QStringLiteral("Artikelgruppen-Überschriften (keine Vorschau)");
    case Seitenuebertrag:
        return QStringLiteral("Seiten-Übertrag aufführen (keine Vorschau)");
    }
    return QString();
}

QString BillTypeText(int flags)
{
    // Masks to the five flags before formatting and pads to two digits. For example, 0x35 becomes
    // 0x15, giving "$15", and 3 gives "$03".
    return QLatin1Char('$') + QString::number(flags & LayoutFlagMask, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

std::optional<int> BillTypeFlags(const QString &text)
{
    int bits = 0;
    bool any = false;
    // Starts at index 1, so the first character is skipped whatever it is. Lower-case letters
    // count as no digit.
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        int v = -1;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            v = c.unicode() - '0';
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F'))
            v = c.unicode() - 'A' + 10;
        if (v < 0)
            continue;
        // Only the lowest five bits count, so older digits may be shifted out.
        bits = ((bits << 4) | v) & 0xFF;
        any = true;
    }
    // "$" alone or "$xyz" yields no digit and so no value.
    if (!any)
        return std::nullopt;
    return bits & LayoutFlagMask;
}

QString PageCodeCaption(int code)
{
    switch (code) {
    case FirstPage:
        return QStringLiteral("1. Seite");
    case EvenPages:
        return QStringLiteral("gerade Seiten");
    case OddPages:
        return QStringLiteral("ungerade Seiten");
    case AllPages:
        return QStringLiteral("alle Seiten");
    case EndOfInvoice:
        return QStringLiteral("ans Ende der Rechnung");
    case AllButLast:
        return QStringLiteral("alle, ausser letzter Seite");
    case LastPage:
        return QStringLiteral("letzte Seite");
    case AllButFirst:
        return QStringLiteral("alle, ausser erster Seite");
    }
    return QString();
}

bool PageCodeMatches(int code, int page, int last)
{
    // An unknown code matches no page.
    switch (code) {
    case FirstPage:
        return page == 1;
    case EvenPages:
        return page % 2 == 0;
    case OddPages:
        return page % 2 != 0;
    case AllPages:
        return true;
    // EndOfInvoice and LastPage share one rule here; only their captions differ.
    case EndOfInvoice:
    case LastPage:
        return page == last;
    case AllButLast:
        return page < last;
    case AllButFirst:
        return page != 1;
    }
    return false;
}

QString AlignmentLetter(int flags)
{
    // When several bits are set, the first in this order wins, so 3 gives "L".
    if (flags & AlignLeft)
        return QStringLiteral("L");
    if (flags & AlignCenter)
        return QStringLiteral("C");
    if (flags & AlignRight)
        return QStringLiteral("R");
    return QString();
}

int AlignmentFlags(const QString &letter)
{
    if (letter == QLatin1String("L"))
        return AlignLeft;
    if (letter == QLatin1String("C"))
        return AlignCenter;
    if (letter == QLatin1String("R"))
        return AlignRight;
    return 0;
}

QString TFontrec::Styles() const
{
    QString s;
    if (Bold)
        s += QLatin1Char('B');
    if (Italic)
        s += QLatin1Char('I');
    if (Underline)
        s += QLatin1Char('U');
    if (StrikeOut)
        s += QLatin1Char('S');
    return s;
}

QString TFontrec::Text() const
{
    // Unset styles leave a trailing separator, as in "Arial;8;". ParseFontText reads that back as
    // no style.
    return Name + Sep + QString::number(Size) + Sep + Styles();
}

TFontrec ParseFontText(const QString &text, int sizeError)
{
    TFontrec f;
    f.Name = GetToken(text, 0, Sep);
    f.Size = ParseLayoutInt(GetToken(text, 1, Sep)).value_or(sizeError);
    const QString styles = GetToken(text, 2, Sep);
    // contains is case-sensitive here, so "b" sets no style.
    f.Bold = styles.contains(QLatin1Char('B'));
    f.Italic = styles.contains(QLatin1Char('I'));
    f.Underline = styles.contains(QLatin1Char('U'));
    f.StrikeOut = styles.contains(QLatin1Char('S'));
    return f;
}

std::optional<int> ParseLayoutInt(const QString &text)
{
    // Leading blanks, the sign and the prefix are stripped only to detect a hexadecimal value.
    QString t = text;
    while (t.startsWith(QLatin1Char(' ')))
        t.remove(0, 1);
    bool negative = false;
    QString digits = t;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits.at(0) == QLatin1Char('-');
        digits.remove(0, 1);
    }
    int base = 10;
    if (digits.startsWith(QLatin1Char('$'))) {
        base = 16;
        digits.remove(0, 1);
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        digits.remove(0, 2);
    }
    // Decimal text goes to ParseInt untouched, original blanks and sign included.
    if (base == 10)
        return ParseInt(text);
    if (digits.isEmpty())
        return std::nullopt;
    bool ok = false;
    const qint64 v = digits.toLongLong(&ok, 16);
    // Hexadecimal values are 32-bit patterns, as the system's integer reader takes them.
    if (!ok || v > 0xFFFFFFFFLL)
        return std::nullopt;
    const int i = int(quint32(v));
    // The sign applies after the conversion, so "-$10" gives -16.
    return negative ? -i : i;
}

int ReadLayoutInt(const TCustomIniStore &ini, const QString &section, const QString &key, const QString &def, int error)
{
    // The default text goes through the same parser. A missing key with def "100" gives 100, and a
    // present but non-numeric value gives error.
    return ParseLayoutInt(ini.ReadString(section, key, def)).value_or(error);
}

TSpalte TSpalte::Parse(const QString &value)
{
    // Missing trailing fields give 0 or a blank, so an empty value yields an all-default column.
    TSpalte c;
    c.TextIndex = fieldInt(value, 0);
    c.Width = fieldInt(value, 1);
    c.Alignment = fieldChar(value, 2);
    c.Header1 = GetToken(value, 3, Sep);
    c.Header2 = GetToken(value, 4, Sep);
    c.HeaderFont = fieldInt(value, 5);
    c.GroupFont = fieldInt(value, 6);
    c.ContentFont = fieldInt(value, 7);
    c.WrapWidth = fieldInt(value, 8);
    return c;
}

QString TSpalte::Text() const
{
    QStringList f { QString::number(TextIndex), QString::number(Width), charText(Alignment), Header1, Header2,
        QString::number(HeaderFont), QString::number(GroupFont), QString::number(ContentFont) };
    // WrapWidth is left out when 0, so a column written without it reads back equal.
    if (WrapWidth > 0)
        f << QString::number(WrapWidth);
    return f.join(Sep);
}

TKonstante TKonstante::Parse(const QString &value)
{
    TKonstante k;
    k.Text = GetToken(value, 0, Sep);
    k.X = fieldInt(value, 1);
    k.Y = fieldInt(value, 2);
    k.Alignment = fieldChar(value, 3);
    k.PageCode = fieldInt(value, 4);
    k.Font = fieldInt(value, 5);
    k.LetterSpacing = fieldInt(value, 6);
    return k;
}

QString TKonstante::ToText() const
{
    QStringList f { Text, QString::number(X), QString::number(Y), charText(Alignment), QString::number(PageCode),
        QString::number(Font) };
    // LetterSpacing is omitted when 0, mirroring TSpalte::Text.
    if (LetterSpacing > 0)
        f << QString::number(LetterSpacing);
    return f.join(Sep);
}

TGrafik TGrafik::Parse(const QString &value)
{
    TGrafik g;
    g.File = GetToken(value, 0, Sep);
    g.X = fieldInt(value, 1);
    g.Y = fieldInt(value, 2);
    g.Width = fieldInt(value, 3);
    g.PageCode = fieldInt(value, 4);
    return g;
}

QString TGrafik::Text() const
{
    // All five fields are always written, even when they are zero.
    return QStringList { File, QString::number(X), QString::number(Y), QString::number(Width),
        QString::number(PageCode) }
        .join(Sep);
}

TDrawSlot TDrawSlot::Parse(const QString &value)
{
    return { GetToken(value, 0, Sep), fieldInt(value, 1) };
}

QString TDrawSlot::Text() const
{
    // Position 0 is omitted. Parse reads a lone file back with position 0.
    return Position != 0 ? File + Sep + QString::number(Position) : File;
}

QString DamagedCountMessage(const QString &file, const QString &section, const QString &key, const QString &value)
{
    // The four texts fill %1 to %4 in one pass, then MaxCount fills %5.
    return QStringLiteral("Das Formular \"%1\" ist beschädigt: [%2] %3=%4 liegt über der Höchstzahl %5.")
        .arg(file, section, key, value)
        .arg(MaxCount);
}

TEngineLayout ReadEngineLayout(const TCustomIniStore &ini, const QString &fileName)
{
    TEngineLayout l;
    auto num = [&](const QString &section, const QString &key, const QString &def) {
        // A value that is not a number reads as 0, not as the default, so "abc" for Page1Top gives
        // 0.
        return ReadLayoutInt(ini, section, key, def, 0);
    };
    // A count only a damaged file holds refuses the layout before anything is read.
    auto count = [&](const QString &section, const QString &key, const QString &def) {
        const int n = num(section, key, def);
        // Only the first count beyond MaxCount names itself in Error.
        if (n > MaxCount && l.Error.isEmpty())
            l.Error = DamagedCountMessage(fileName, section, key, ini.ReadString(section, key, def));
        return n;
    };
    const int maxConstant = count(SecKonstanten, KeyMaxIndex, EngineDefault::MaxIndex);
    const int lastColumn = count(SecListen, KeySpaltenzahl, EngineDefault::Spaltenzahl);
    const int lastFont = count(SecFonts, KeyMaxFontIdx, EngineDefault::MaxFontIdx);
    if (!l.Error.isEmpty()) {
        // The engine defaults for the three counts (0, 0 and 2) stay within MaxCount, so this
        // nested read never sets Error and ends after one level.
        TEngineLayout defaults = ReadEngineLayout(NoFile());
        defaults.Error = l.Error;
        return defaults;
    }
    l.Page1Top = num(SecPageSetup, KeyPage1Top, EngineDefault::Page1Top);
    l.Page1Bottom = num(SecPageSetup, KeyPage1Bottom, EngineDefault::Page1Bottom);
    l.PageTop = num(SecPageSetup, KeyPageTop, EngineDefault::PageTop);
    l.PageBottom = num(SecPageSetup, KeyPageBottom, EngineDefault::PageBottom);
    l.LineDistance = num(SecPageSetup, KeyLineDistance, EngineDefault::LineDistance);
    l.ParagraphDistance = num(SecPageSetup, KeyParagraphDistance, EngineDefault::ParagraphDistance);
    l.BillType = num(SecPageSetup, KeyBillType, EngineDefault::BillType);
    l.ZSRab = num(SecListen, KeyZSRab, EngineDefault::ZSRab);
    l.ZSNoRab = num(SecListen, KeyZSNoRab, EngineDefault::ZSNoRab);
    l.HeadRow = num(SecListen, KeyHeadRow, EngineDefault::HeadRow);
    l.SumRow = num(SecListen, KeySumRow, EngineDefault::SumRow);

    // The bound is inclusive: a count of 2 reads Spalte0 to Spalte2, three columns, and a negative
    // count reads none. A missing key gives an all-default column.
    for (int n = 0; n <= lastColumn; ++n)
        l.Columns << TSpalte::Parse(ini.ReadString(SecListen, KeyColumn + QString::number(n), QString()));
    for (int n = 0; n <= maxConstant; ++n)
        l.Constants << TKonstante::Parse(ini.ReadString(SecKonstanten, KeyConstant + QString::number(n), QString()));
    for (int n = 0; n <= lastFont; ++n)
        l.Fonts << ParseFontText(ini.ReadString(SecFonts, KeyFont + QString::number(n), QString()));
    l.AddressFont = ini.ReadString(SecAnschrift, KeyFont, QString());
    l.AddressX = ini.ReadString(SecAnschrift, KeyXPos, EngineDefault::AnschriftPos);
    l.AddressY = ini.ReadString(SecAnschrift, KeyYPos, EngineDefault::AnschriftPos);
    return l;
}

TEngineLayout ReadEngineLayoutFile(const QString &path)
{
    const TMyIniFile ini(path);
    // Error names the file by the name the store reports.
    return ReadEngineLayout(ini, ini.FileName());
}

} // namespace FormFile
