// Reading and writing the layout document's file (.form).

#include "UDesigner.h"

#include "MyIniFil.h"
#include "UCfg.h"
#include "UPrompter.h"

#include <QFileInfo>

#include <tuple>

using namespace FormFile;

namespace {
// Numbers as the print engine reads them, hexadecimal "$1F" included, so that both sides of a
// layout see the same lengths.
std::optional<int> toInt(const QString &s)
{
    // Blanks around a value, as a hand-edited file may have them, are trimmed before parsing, so "
    // 12 " reads as 12. An empty optional means the text is not a number the engine accepts.
    return ParseLayoutInt(s.trimmed());
}

// A column or text whose flags are all unset (a hand-edited file) is written left-aligned.
QChar alignChar(int flags)
{
    const QString l = AlignmentLetter(flags);
    // Only the first letter of the alignment text is kept, since the file holds a single character
    // per alignment.
    return l.isEmpty() ? QLatin1Char('L') : l.front();
}

QString field(const QString &value, int n)
{
    // Fields from 1, as the file's value forms count them.
    const QStringList parts = value.split(QLatin1Char(';'));
    // Example: field("a;b;c", 2) gives "b". Any n of 0 or below, or past the last field (4 here),
    // gives an empty string, so a short value reads its missing trailing fields as empty.
    return n >= 1 && n <= parts.size() ? parts.at(n - 1) : QString();
}

// The characters of text that cp1252 lacks, each once, quoted: "Ł", "ź".
QString lostCharacters(const QString &text)
{
    // Lost characters are kept in the order they first occur. The contains check keeps each one to
    // a single entry, however often it appears.
    QStringList lost;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A pair of surrogates is one character.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        // A high surrogate at the very end of the text has no partner and is taken as a character
        // of its own.
        const QString c = text.mid(i, n);
        i += n - 1;
        // A character counts as lost when a round trip through cp1252 does not give it back
        // unchanged. That is exactly the case where the saved file would hold something else in
        // its place.
        if (FromCp1252(ToCp1252(c)) != c) {
            const QString quoted = QLatin1Char('"') + c + QLatin1Char('"');
            if (!lost.contains(quoted))
                lost << quoted;
        }
    }
    // Returns an empty string when every character fits, and callers treat empty as "nothing
    // lost".
    return lost.join(QStringLiteral(", "));
}
} // namespace

// Each returned entry names one element text or line that cp1252 cannot hold, followed by its
// quoted lost characters. An empty list means the layout can be written without loss. Block lines,
// table columns and fonts are numbered from 1 in the labels.
QStringList TDesigner::UnsavableTexts() const
{
    QStringList found;
    auto check = [&found](const QString &what, const QString &text) {
        const QString lost = lostCharacters(text);
        if (!lost.isEmpty())
            found << what + QStringLiteral(": ") + lost;
    };
    // These are the same texts that SaveToFile writes: text fields, block lines, both column
    // headers and the font texts.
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
    // Only the bare file name is checked, because the save writes the name without its folder.
    // Draw slots without a file are skipped because the save skips them too.
    for (const TGraphicField *g : m_graphics)
        check(g->Name + QStringLiteral(" (Dateiname)"), QFileInfo(g->File).fileName());
    for (const TDrawSlotField &d : m_draw)
        if (!d.File.isEmpty())
            check(d.Name + QStringLiteral(" (Dateiname)"), QFileInfo(d.File).fileName());
    return found;
}

// ---------------------------------------------------------------------------------------
// The layout file

int TDesigner::BinToInt(const QString &bits)
{
    // One call converts at most one hexadecimal digit, which is why more than 4 bits throws an
    // overflow error. An empty string also throws.
    if (bits.size() > 4)
        throw EDesignerConvertError("Überlauf");
    if (bits.isEmpty())
        throw EDesignerConvertError("Keine Zahl");
    // The bits are read from the most significant end. Example: "101" gives ((0·2+1)·2+0)·2+1 = 5.
    int v = 0;
    for (const QChar c : bits) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            throw EDesignerConvertError("Keine Zahl");
        // Any character other than '0' or '1' has already thrown by this point, including the 'x'
        // the save writes for an unknown flag.
        v = v * 2 + (c == QLatin1Char('1') ? 1 : 0);
    }
    return v;
}

// Groups of four bits are cut from the right, so a short group, if any, is the leftmost one.
// Example: "10110" gives "0110" → 6, then "1" → 1, so the result is "16".
QString TDesigner::BinToHex(const QString &bits)
{
    QString hex;
    // end steps down by 4 each pass. begin is clamped at 0 so the last group may hold fewer than 4
    // bits.
    for (qsizetype end = bits.size(); end > 0; end -= 4) {
        const qsizetype begin = qMax<qsizetype>(0, end - 4);
        hex.prepend(QString::number(BinToInt(bits.mid(begin, end - begin)), 16).toUpper());
    }
    // Only reachable with empty input, where the loop never runs.
    if (hex.isEmpty())
        throw EDesignerConvertError("Keine Zahl");
    return hex;
}

// Returns 0 on success. It returns 1 when the name is refused or the user declines to save over
// lost characters. After a failed write it returns errors + 1. errors is 1 only when the bill-type
// flags could not be encoded, and then "$00" is written.
int TDesigner::SaveToFile(const QString &fileName)
{
    // The whole file is built in memory and handed to the save helper, which replaces the old
    // layout only when the new one is completely on disk.
    const QFileInfo target(fileName);
    // Only the file-name part is checked, not the folder. A refused name stops the save before any
    // line is built or written.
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
        // At most 20 lost-text entries are listed. Example: 25 entries show 20 lines plus "... (5
        // weitere)".
        const QString text
            = QStringLiteral("Diese Texte enthalten Zeichen, die die Formulardatei (Zeichensatz Windows-1252) nicht "
                             "aufnehmen kann; dort stünde \"?\" an ihrer Stelle:\r\n- ")
            + lost.mid(0, 20).join(QStringLiteral("\r\n- "))
            + (lost.size() > 20 ? QStringLiteral("\r\n- ... (%1 weitere)").arg(lost.size() - 20) : QString())
            + QStringLiteral("\r\n\r\nTrotzdem speichern?");
        // Any answer other than Yes returns 1 with nothing written.
        if (Prompter().Question(text, TPrompter::YesNo, TPrompter::Warning) != TPrompter::AnswerYes)
            return 1;
    }
    bool ok = true;
    QString lineBreak;
    int errors = 0;
    QStringList lines;
    QString lastSection;
    {
        // w starts a "[section]" header only when the section differs from the previous call. The
        // calls below must therefore stay grouped by section, or the file would repeat a section
        // header. A value containing a line break is still appended, but ok becomes false, so the
        // file is not saved. When several values contain line breaks, only the message for the
        // last one is kept.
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
        // A flag of 0 or 1 becomes its bit. Any other value becomes 'x', which makes BinToHex
        // throw.
        for (quint8 f : m_flags)
            bits += f == 0 ? QLatin1Char('0') : f == 1 ? QLatin1Char('1') : QLatin1Char('x');
        QString billType;
        try {
            // The flags are read as one binary number, with the first flag as the highest bit.
            // Example: {1,0,1,1,0} → "10110" → "16" → "$16", and {0,0,1,0,1} → "5" → "$05". Empty
            // flags also throw and fall back to "$00".
            billType = QStringLiteral("$") + BinToHex(bits).rightJustified(2, QLatin1Char('0'));
        } catch (const EDesignerConvertError &) {
            billType = QStringLiteral("$00");
            errors = 1;
        }
        w(SecPageSetup, KeyBillType, billType);
        // Fonts are keyed from 1 upward, and the count written is the number of keys. LoadFromFile
        // reads exactly that many.
        w(SecFonts, KeyMaxFontIdx, n(int(m_fonts.size())));
        for (int i = 0; i < m_fonts.size(); ++i)
            w(SecFonts, KeyFont + n(i + 1), m_fonts.at(i));
        if (m_address) {
            // Font indices are 0-based in memory but 1-based in the file. LoadFromFile subtracts
            // the 1 again.
            w(SecAnschrift, KeyFont, n(m_address->AddressFont + 1));
            w(SecAnschrift, KeyXPos, n(m_address->X));
            w(SecAnschrift, KeyYPos, n(m_address->Y));
            w(SecAnschrift, KeyStandortFont, n(m_address->LocationFont + 1));
        }
        w(SecGrafiken, KeyMaxIndex, n(int(m_graphics.size())));
        for (int i = 0; i < m_graphics.size(); ++i) {
            const TGraphicField *g = m_graphics.at(i);
            // Only the file name is written. LoadFromFile looks for it in the layout's own folder,
            // so a graphic elsewhere is not found after reload.
            w(SecGrafiken, KeyGraphic + n(i + 1),
                FormFile::TGrafik { QFileInfo(g->File).fileName(), g->X, g->Y, g->Width, g->PageCode }.Text());
        }
        // Slot keys are the slot number plus 1. Empty slots leave gaps, which the load tolerates
        // because it tries every slot number.
        for (int i = 0; i < DrawSlotCount; ++i)
            if (!m_draw[i].File.isEmpty())
                w(SecDraw, KeyDrawIndex + n(i + 1),
                    FormFile::TDrawSlot { QFileInfo(m_draw[i].File).fileName(), m_draw[i].Position }.Text());

        // Text fields and text blocks are both written as constants. Blocks therefore come back
        // from LoadFromFile as separate text fields: one per line, or one per character when
        // letter spacing is set.
        QList<FormFile::TKonstante> constants;
        for (const TTextField *t : std::as_const(m_textFields))
            constants.append(
                { t->Text, t->X, t->Y, alignChar(t->Alignment), t->PageCode, t->Font + 1, t->LetterSpacing });
        for (const TTextBlock *b : std::as_const(m_textBlocks)) {
            // Lines are placed on the screen's pixel grid and written back in whole millimetres.
            const int lineStep = LengthY(LineDistance);
            // pitch is in tenths of a pixel, and character k sits (k·pitch)/10 pixels to the
            // right. This is the same arithmetic drawSpaced uses, so the saved positions match
            // what the canvas showed.
            const int pitch = int(RoundHalfEven(b->LetterSpacing * m_ppmmX));
            // Converts the block's origin from tenths of a millimetre to view pixels, the same way
            // LengthY and LengthX do.
            int yPx = int(RoundHalfEven(b->Y * m_ppmmY) / 10);
            const int xPx = int(RoundHalfEven(b->X * m_ppmmX) / 10);
            // back turns a pixel position into tenths of a millimetre rounded to a whole
            // millimetre. Example: 41 px at 4 px/mm is 10.25 mm → 10 → 100. A zero scale gives 0.
            auto back = [](int px, double ppmm) { return ppmm > 0 ? int(RoundHalfEven(px / ppmm)) * 10 : 0; };
            for (const QString &line : b->Lines) {
                // With spacing, each character becomes its own left-aligned constant that keeps
                // the spacing value. Without spacing, the whole line is one constant with spacing
                // 0.
                if (b->LetterSpacing > 0) {
                    for (int k = 0; k < line.size(); ++k)
                        constants.append({ QString(line.at(k)), back(xPx + (k * pitch) / 10, m_ppmmX),
                            back(yPx, m_ppmmY), QLatin1Char('L'), b->PageCode, b->Font + 1, b->LetterSpacing });
                } else {
                    constants.append({ line, back(xPx, m_ppmmX), back(yPx, m_ppmmY), QLatin1Char('L'), b->PageCode,
                        b->Font + 1, 0 });
                }
                // Lines follow each other at LineDistance converted to view pixels, which is the
                // spacing drawTextBlock draws them with.
                yPx += lineStep;
            }
        }
        // The count is written before the entries, and entries are keyed from 1.
        w(SecKonstanten, KeyMaxIndex, n(int(constants.size())));
        for (int i = 0; i < constants.size(); ++i)
            w(SecKonstanten, KeyConstant + n(i + 1), constants.at(i).ToText());

        // The number written is one less than the number of columns, and LoadFromFile adds the 1
        // back. An empty table writes -1.
        w(SecListen, KeySpaltenzahl, n(int(m_table.Columns.size()) - 1));
        w(SecListen, KeyZSNoRab, n(m_table.ZSNoRab));
        w(SecListen, KeyZSRab, n(m_table.ZSRab));
        for (int i = 0; i < m_table.Columns.size(); ++i) {
            const TTableColumn &c = m_table.Columns.at(i);
            // Column keys start at 0, unlike the keys of fonts, graphics and constants.
            w(SecListen, KeyColumn + n(i),
                FormFile::TSpalte { c.Type, c.Width, alignChar(c.Alignment), c.Header1, c.Header2, c.HeaderFont + 1,
                    c.GroupFont + 1, c.ContentFont + 1, c.WrapWidth }
                    .Text());
        }
    }
    // When a value held a line break, the helper is never called. The line-break message is then
    // the reason shown to the user.
    QString reason = lineBreak;
    if (ok && !SaveStringsToFile(target.absoluteFilePath(), lines, &reason))
        ok = false;
    if (!ok) {
        QString text = QStringLiteral("Das Formular konnte nicht gespeichert werden:\r\n%1").arg(fileName);
        if (!reason.isEmpty())
            text += QStringLiteral("\r\n\r\n") + reason;
        Prompter().Message(text, TPrompter::Error);
        // A failed save always returns at least 1, plus 1 more if the bill type had also fallen
        // back to "$00".
        return errors + 1;
    }
    return errors;
}

// Returns the number of values that could not be read. A missing file returns 0 and changes
// nothing. m_loadStopped is set only when a damaged count or the lack of fonts refuses the layout.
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
        // A count that is not a number is read as 0 here and passes this check. The later reads of
        // the same key count it as an error.
        const QString value = ini.ReadString(section, key, def);
        if (toInt(value).value_or(0) > MaxCount) {
            Prompter().Message(DamagedCountMessage(ini.FileName(), section, key, value), TPrompter::Error);
            m_loadStopped = true;
            return 1;
        }
    }
    // Graphic and draw file names are stored without a folder and are resolved against the
    // layout's own folder.
    const QString folder = QFileInfo(fileName).absolutePath() + QLatin1Char('/');
    int errors = 0;
    QString collected;
    const QString crlf = QStringLiteral("\r\n");
    // An unreadable value adds one error and yields fallback, so loading continues with a usable
    // number.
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
    // This is the reverse of the bill-type encoding in SaveToFile, with the highest of the five
    // bits going into m_flags[0]. Example: 0x16 = 10110 gives {1,0,1,1,0}.
    m_flags = { quint8((b >> 4) & 1), quint8((b >> 3) & 1), quint8((b >> 2) & 1), quint8((b >> 1) & 1), quint8(b & 1) };

    const int fontCount = readInt(SecFonts, KeyMaxFontIdx, DesignerDefault::MaxFontIdx, 0);
    // A count of 0 or below keeps the fonts already in memory. Only if none exist is the load
    // refused.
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
    // The font list may have changed, so every cached text size is marked stale.
    ++m_measureStamp;
    // This is the highest valid 0-based font index, used below to catch font references past the
    // end of the list.
    const int lastFont = int(m_fonts.size()) - 1;

    {
        const auto font = toInt(ini.ReadString(SecAnschrift, KeyFont, DesignerDefault::AnschriftFont));
        const auto location = toInt(ini.ReadString(SecAnschrift, KeyStandortFont, DesignerDefault::StandortFont));
        const auto x = toInt(ini.ReadString(SecAnschrift, KeyXPos, DesignerDefault::AnschriftPos));
        const auto y = toInt(ini.ReadString(SecAnschrift, KeyYPos, DesignerDefault::AnschriftPos));
        // Any unreadable address value counts as one error and adds no block. A position of -1 or
        // a font reference below 1 adds no block and counts no error.
        if (!font || !location || !x || !y)
            ++errors;
        else if (*x != -1 && *y != -1 && *font - 1 >= 0 && *location - 1 >= 0)
            AddAddressBlock(*x, *y, *font - 1, *location - 1);
    }

    // An unreadable graphics count adds one error and skips all graphics.
    if (const auto count = toInt(ini.ReadString(SecGrafiken, KeyMaxIndex, DesignerDefault::MaxIndex)); !count) {
        ++errors;
    } else {
        for (int i = 1; i <= *count; ++i) {
            const QString value = ini.ReadString(SecGrafiken, KeyGraphic + QString::number(i), QString());
            // Empty or missing entries are skipped, so numbering gaps in the file are harmless.
            if (value.isEmpty())
                continue;
            auto num = [&](int f) {
                const auto v = toInt(field(value, f));
                if (!v)
                    ++errors;
                return v.value_or(0);
            };
            const int x = num(2), y = num(3), width = num(4), code = num(5);
            // A page code above 255 counts one error and stops reading the remaining graphics.
            if (code > 255) {
                ++errors;
                break;
            }
            // Field 1 holds the file name, and fields 2 to 5 hold x, y, width and page code.
            const QString file = folder + field(value, 1);
            // A missing image file gives a warning but does not count as an error.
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
        d.File = CutText(folder + field(value, 1));
        // An unreadable position becomes 0 without counting an error.
        d.Position = toInt(field(value, 2)).value_or(0);
        // The name follows the slot number, so slot 3 is always "DrawIndex3".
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
            // Field 4 holds the alignment letter, 6 the 1-based font and 7 the letter spacing.
            const int x = num(2), y = num(3), code = num(5);
            const auto fontRef = toInt(field(value, 6));
            // Without a readable font reference, the constant is dropped and counts one error.
            if (!fontRef) {
                ++errors;
                continue;
            }
            int font = *fontRef - 1;
            // A font past the end of the list is reported in the closing warning and replaced by
            // font 0.
            if (font > lastFont) {
                collected += QStringLiteral("Ungültige FontID bei Konstante \"K%1\"").arg(i) + crlf;
                font = 0;
            }
            const int spacing = toInt(field(value, 7)).value_or(0);
            // A page code above 255 counts one error and stops reading all later constants. A font
            // message collected for this constant still appears.
            if (code > 255) {
                ++errors;
                break;
            }
            // A font reference of 0 or below gives a negative index, and that constant is dropped
            // without any message.
            if (font < 0)
                continue;
            // An alignment letter that AlignmentFlags does not recognise yields 0, and the
            // constant is dropped without any message.
            const int align = AlignmentFlags(field(value, 4));
            if (align == 0)
                continue;
            // The field just added is the last one: no search by name, which would make reading
            // a layout of many texts quadratic.
            if (!AddTextField(field(value, 1), x, y, code, align).isEmpty()) {
                // A non-empty result is taken to mean the field was added. Only then are font and
                // spacing set on the last field in the list.
                m_textFields.last()->Font = font;
                m_textFields.last()->LetterSpacing = spacing;
            }
        }
    }

    if (const auto count = toInt(ini.ReadString(SecListen, KeySpaltenzahl, DesignerDefault::Spaltenzahl)); !count) {
        ++errors;
    } else {
        // A missing key falls back to the ZSRab default. An unreadable one counts an error and
        // becomes -1.
        const int noRab = readInt(SecListen, KeyZSNoRab, DesignerDefault::ZSRab, -1);
        const int rab = readInt(SecListen, KeyZSRab, DesignerDefault::ZSRab, -1);
        // The file stores one less than the number of columns, so count 3 gives 4 columns, keyed 0
        // to 3.
        m_table.SetColumnCount(*count + 1);
        // -1 (no subtotal column) is kept: written back as 0 it would make the carry-over row
        // print column 0's subtotal over "Übertrag".
        m_table.ZSNoRab = qMax(-1, noRab);
        m_table.ZSRab = qMax(-1, rab);
        for (int i = 0; i < m_table.Columns.size(); ++i) {
            TTableColumn &c = m_table.Columns[i];
            // A missing column key reads DesignerDefault::Column, so the column still gets values.
            const QString value = ini.ReadString(SecListen, KeyColumn + QString::number(i), DesignerDefault::Column);
            auto num = [&](int f, int fallback) {
                const auto v = toInt(field(value, f));
                if (!v)
                    ++errors;
                return v.value_or(fallback);
            };
            c.Type = num(1, 0);
            c.Width = num(2, 0);
            // An unrecognised alignment keeps the column's current alignment instead of setting 0.
            if (const int a = AlignmentFlags(field(value, 3)))
                c.Alignment = a;
            c.Header1 = CutText(field(value, 4));
            c.Header2 = CutText(field(value, 5));
            for (auto [f, target] : { std::pair { 6, &c.HeaderFont }, { 7, &c.GroupFont }, { 8, &c.ContentFont } }) {
                // A font of 0 or a missing one becomes -1, which correctFont later draws as font
                // 0. A font past the list end is reported and set to 0.
                int font = num(f, 0) - 1;
                if (font > lastFont) {
                    collected += QStringLiteral("Ungültige FontID bei Tabellenspalte \"%1\"").arg(i) + crlf;
                    font = 0;
                }
                *target = font;
            }
            // An unreadable wrap width becomes 0 without counting an error.
            c.WrapWidth = toInt(field(value, 9)).value_or(0);
        }
        int extra = 0;
        // Keys past the expected last column are counted until the first one that is missing, so a
        // gap ends the count.
        while (!ini.ReadString(SecListen, KeyColumn + QString::number(*count + 1 + extra), QString()).isEmpty())
            ++extra;
        if (extra > 0)
            Prompter().Message(QStringLiteral("Es wurden %1 Spalte(n) mehr als die maximal zu lesende Spaltenanzahl "
                                              "gefunden, die nicht mit eingelesen wurden")
                                   .arg(extra),
                TPrompter::Warning);
    }

    // All font-reference messages are shown together in one warning at the end of the load.
    if (!collected.isEmpty())
        Prompter().Message(
            QStringLiteral("Beim Laden des Formulares sind Fehler aufgetreten.") + crlf + crlf + collected + crlf,
            TPrompter::Warning);
    return errors;
}
