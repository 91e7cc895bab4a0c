/*
 * Checks the FormFile layout format from both sides. A layout written key by key through
 * TMyIniFile must match a golden file byte for byte. The engine's reader must turn that file, a
 * missing file and a file of non-numbers into the expected TEngineLayout. The small text
 * conversions are tested on their own: BillType's '$'-hexadecimal form, the page codes with their
 * captions and the pages they select, alignment letters and the ';'-separated record texts. Golden
 * data comes from the source tree named by QUORPBX_SOURCE_DIR, and the tests run without a GUI.
 */
#include "MyIniFil.h"
#include "UFormFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace FormFile;

namespace {
// Builds the path under the source tree; with QUORPBX_SOURCE_DIR unset, the path starts at /tests.
QString dataFile(const QString &name)
{
    return qEnvironmentVariable("QUORPBX_SOURCE_DIR") + "/tests/data/printing/" + name;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable file gives an empty array, so a missing golden file shows up as a size
    // mismatch rather than as an error of its own.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestFormFile : public QObject
{
    Q_OBJECT

private slots:
    // A layout written key by key with the value forms gives the golden file byte for byte.
    void writesGoldenFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("written.form");
        TMyIniFile ini(path);
        // QVERIFY inside the lambda returns only from the lambda: a failed write marks the test
        // failed, but the remaining writes still run.
        auto w = [&](const QString &s, const QString &k, const QString &v) { QVERIFY(ini.WriteString(s, k, v)); };
        w(SecPageSetup, KeyPage1Top, "800");
        w(SecPageSetup, KeyPage1Bottom, "250");
        w(SecPageSetup, KeyPageTop, "300");
        w(SecPageSetup, KeyPageBottom, "200");
        w(SecPageSetup, KeyLineDistance, "42");
        w(SecPageSetup, KeyParagraphDistance, "60");
        // Written as "$11": two upper-case hexadecimal digits after '$' (see billType).
        w(SecPageSetup, KeyBillType, BillTypeText(Kundenanschrift | Seitenuebertrag));
        w(SecFonts, KeyMaxFontIdx, "2");
        // Fonts are written from index 1. The engine reads a Font0 as well and fills it with a
        // default when it is absent.
        w(SecFonts, KeyFont + "1", TFontrec { "Arial", 8 }.Text());
        w(SecFonts, KeyFont + "2", TFontrec { "Arial", 12, true, true }.Text());
        w(SecAnschrift, KeyFont, "2");
        w(SecAnschrift, KeyXPos, "200");
        w(SecAnschrift, KeyYPos, "450");
        w(SecAnschrift, KeyStandortFont, "1");
        w(SecGrafiken, KeyMaxIndex, "1");
        w(SecGrafiken, KeyGraphic + "1", TGrafik { "logo.bmp", 100, 80, 0, FirstPage }.Text());
        w(SecDraw, KeyDrawIndex + "1", TDrawSlot { "line1.bmp", 350 }.Text());
        // Slot 2 is skipped, so the golden file has a gap between draw slots.
        w(SecDraw, KeyDrawIndex + "3", TDrawSlot { "line3.bmp", 0 }.Text());
        w(SecKonstanten, KeyMaxIndex, "2");
        w(SecKonstanten, KeyConstant + "1", TKonstante { "Rechnung", 1200, 300, 'L', FirstPage, 2 }.ToText());
        w(SecKonstanten, KeyConstant + "2", TKonstante { "Seite @AktPage", 2000, 2900, 'R', AllPages, 1, 20 }.ToText());
        // Spaltenzahl 1 with columns 0 and 1 written: the engine reads both, two columns (see
        // engineReadsFile).
        w(SecListen, KeySpaltenzahl, "1");
        w(SecListen, KeyZSNoRab, "2");
        w(SecListen, KeyZSRab, "-1");
        w(SecListen, KeyColumn + "0", TSpalte { 0, 300, 'L', "Datum", "", 2, 2, 1 }.Text());
        w(SecListen, KeyColumn + "1", TSpalte { 3, 250, 'R', "Betrag", "€", 2, 2, 1, 200 }.Text());
        const QByteArray golden = readAll(dataFile("written.form"));
        const QByteArray written = readAll(path);
        // Comparing sizes first gives a plain length mismatch before the byte-wise comparison.
        QCOMPARE(written.size(), golden.size());
        QCOMPARE(written, golden);
    }

    // The engine's view of the golden file: hexadecimal BillType, K0 and Font0 read too,
    // designer-only fields ignored.
    void engineReadsFile()
    {
        const TEngineLayout l = ReadEngineLayoutFile(dataFile("written.form"));
        QCOMPARE(l.Page1Top, 800);
        QCOMPARE(l.Page1Bottom, 250);
        QCOMPARE(l.PageTop, 300);
        QCOMPARE(l.PageBottom, 200);
        QCOMPARE(l.LineDistance, 42);
        QCOMPARE(l.ParagraphDistance, 60);
        // "$11" read as hexadecimal gives 0x11 = 17, the two flags written.
        QCOMPARE(l.BillType, 0x11);
        QVERIFY(l.Has(Kundenanschrift) && l.Has(Seitenuebertrag) && !l.Has(ArtikelgruppenUeberschriften));
        QCOMPARE(l.ZSNoRab, 2);
        QCOMPARE(l.ZSRab, -1);
        // Neither key was written, so both come out 0.
        QCOMPARE(l.HeadRow, 0);
        QCOMPARE(l.SumRow, 0);
        QCOMPARE(l.Columns.size(), 2);
        QCOMPARE(l.Columns.at(1), (TSpalte { 3, 250, 'R', "Betrag", "€", 2, 2, 1, 200 }));
        // K0 was never written but is read anyway, so there are three constants and the first has
        // empty text.
        QCOMPARE(l.Constants.size(), 3);
        QVERIFY(l.Constants.at(0).Text.isEmpty());
        QCOMPARE(l.Constants.at(2), (TKonstante { "Seite @AktPage", 2000, 2900, 'R', AllPages, 1, 20 }));
        QCOMPARE(l.Fonts.size(), 3);
        QCOMPARE(l.Fonts.at(0), (TFontrec { "", 10 })); // Font0 missing: no name, size 10
        QCOMPARE(l.Fonts.at(2), (TFontrec { "Arial", 12, true, true }));
        // The address position stays the text it was written as.
        QCOMPARE(l.AddressX, QStringLiteral("200"));
    }

    // A missing file reads as the engine's defaults.
    void engineDefaults()
    {
        const TEngineLayout l = ReadEngineLayoutFile("/nonexistent/none.form");
        QCOMPARE(l.Page1Top, 100);
        QCOMPARE(l.Page1Bottom, 100);
        QCOMPARE(l.LineDistance, 40);
        QCOMPARE(l.ParagraphDistance, 40);
        QCOMPARE(l.BillType, 0);
        QCOMPARE(l.ZSRab, 1);
        QCOMPARE(l.ZSNoRab, 2);
        // Even without a file the lists are not empty: one default column, one constant and three
        // fonts.
        QCOMPARE(l.Columns, QList<TSpalte>({ TSpalte {} }));
        QCOMPARE(l.Columns.at(0).Alignment, QChar(' '));
        QCOMPARE(l.Constants.size(), 1);
        QCOMPARE(l.Fonts, QList<TFontrec>(3, TFontrec { "", 10 }));
        QCOMPARE(l.AddressX, QStringLiteral("0"));
    }

    // Values that are not numbers take the error value, each field on its own.
    void engineErrorValues()
    {
        QTemporaryDir dir;
        TMyIniFile ini(dir.filePath("bad.form"));
        // Section and key in lower case are still found: "viel" turns Page1Top into the error
        // value 0, not the default 100.
        ini.WriteString("pagesetup", "page1top", "viel");
        ini.WriteString("PageSetup", "Billtype", "$1x");
        ini.WriteString("Listen", "Spalte0", "zwei;300;;Kopf;;x;1;y");
        ini.WriteString("Fonts", "Font1", "Arial;groß;U");
        const TEngineLayout l = ReadEngineLayout(ini);
        QCOMPARE(l.Page1Top, 0);
        QCOMPARE(l.BillType, 0);
        // Each field fails on its own: "zwei", "x" and "y" become 0, the empty alignment becomes '
        // ', and 300, "Kopf" and 1 are kept.
        QCOMPARE(l.Columns.at(0), (TSpalte { 0, 300, ' ', "Kopf", "", 0, 1, 0 }));
        // "groß" is no size, so 10 is taken, while the style "U" still sets its flag.
        QCOMPARE(l.Fonts.at(1), (TFontrec { "Arial", 10, false, false, true }));
    }

    void billType_data()
    {
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("text");
        QTest::newRow("address and carry-over") << (Kundenanschrift | Seitenuebertrag) << "$11";
        QTest::newRow("all five") << 0x1F << "$1F";
        QTest::newRow("none") << 0 << "$00";
        QTest::newRow("group headers") << int(ArtikelgruppenUeberschriften) << "$08";
    }
    void billType()
    {
        QFETCH(int, flags);
        QFETCH(QString, text);
        QCOMPARE(BillTypeText(flags), text);
        QCOMPARE(BillTypeFlags(text), std::optional<int>(flags));
        // ParseLayoutInt accepts the '$' form, so the engine gets the same number the designer
        // wrote.
        QCOMPARE(ParseLayoutInt(text), std::optional<int>(flags)); // the engine reads it as a number
    }

    // The designer's reading of BillType: digits beyond the lowest five bits and unknown
    // characters do not count; no digit at all is an error.
    void billTypeReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("flags"); // -1: error
        // "$FF" is 255; masked to the lowest five bits it is 0x1F. "$20" has only bit 5 set, so it
        // gives 0.
        QTest::newRow("high bits dropped") << "$FF" << 0x1F;
        QTest::newRow("only bit 5") << "$20" << 0;
        QTest::newRow("unknown character") << "$1G" << 1;
        QTest::newRow("lower case is no digit") << "$1f" << 1;
        QTest::newRow("empty") << "$" << -1;
        QTest::newRow("nothing") << "" << -1;
    }
    void billTypeReading()
    {
        QFETCH(QString, text);
        QFETCH(int, flags);
        const std::optional<int> got = BillTypeFlags(text);
        // value_or(-1) maps the empty result to the error marker of the flags column.
        QCOMPARE(got.value_or(-1), flags);
    }

    void pageCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("onPages"); // of a 4-page document, then at a break of page 2
        QTest::newRow("1") << 1 << "1. Seite"
                           << "1000";
        QTest::newRow("2") << 2 << "gerade Seiten"
                           << "0101";
        QTest::newRow("3") << 3 << "ungerade Seiten"
                           << "1010";
        QTest::newRow("4") << 4 << "alle Seiten"
                           << "1111";
        QTest::newRow("5") << 5 << "ans Ende der Rechnung"
                           << "0001";
        QTest::newRow("6") << 6 << "alle, ausser letzter Seite"
                           << "1110";
        QTest::newRow("7") << 7 << "letzte Seite"
                           << "0001";
        QTest::newRow("8") << 8 << "alle, ausser erster Seite"
                           << "0111";
        QTest::newRow("outside") << 9 << ""
                                 << "0000";
    }
    void pageCodes()
    {
        QFETCH(int, code);
        QFETCH(QString, caption);
        QFETCH(QString, onPages);
        QCOMPARE(PageCodeCaption(code), caption);
        QString got;
        // Character p of the string is '1' when the code selects page p of a 4-page document. For
        // example, code 2 gives "0101", pages 2 and 4. Code 9 lies outside 1 to 8, so it selects
        // no page and has an empty caption.
        for (int p = 1; p <= 4; ++p)
            got += PageCodeMatches(code, p, 4) ? '1' : '0';
        QCOMPARE(got, onPages);
    }

    // Texts are written as they are; a ";" cuts them on reading.
    void semicolonCutsText()
    {
        const QString v = TKonstante { "Müller; Jürgen", 10, 20, 'C', 4, 1 }.ToText();
        QCOMPARE(v, QStringLiteral("Müller; Jürgen;10;20;C;4;1"));
        // Parse splits at every ';', so the text ends at "Müller" and the fields after it shift by
        // one: X takes " Jürgen", which is not a number, so 0.
        const TKonstante k = TKonstante::Parse(v);
        QCOMPARE(k.Text, QStringLiteral("Müller"));
        QCOMPARE(k.X, 0);
    }

    void alignment()
    {
        // When several flags are set, one letter wins: centre over right, left over right. No flag
        // gives an empty string, and an unknown letter gives no flags.
        QCOMPARE(AlignmentLetter(AlignCenter | AlignRight), QStringLiteral("C"));
        QCOMPARE(AlignmentLetter(AlignLeft | AlignRight), QStringLiteral("L"));
        QCOMPARE(AlignmentLetter(0), QString());
        QCOMPARE(AlignmentFlags("R"), int(AlignRight));
        QCOMPARE(AlignmentFlags("X"), 0);
    }
};

QTEST_GUILESS_MAIN(TestFormFile)
#include "tst_formfile.moc"
