/*
 * Exercises the form designer TDesigner and, through PrintFixture, the print engine that reads the
 * same form files. Most tests build a designer on the fixed screen kScreen. Those that hit-test or
 * measure swap in a RecordingPrintDevice, so that text boxes get predictable pixel widths.
 * ScriptedPrompter instances collect the messages and questions the code would show and answer
 * them as scripted, so tests compare texts instead of showing dialogs. File tests save into
 * temporary folders and compare with a golden file found through QUORPBX_SOURCE_DIR, or they write
 * damaged or foreign files and check what both readers report.
 */
#include "LargeLayout.h"
#include "MyIniFil.h"
#include "PrintFixture.h"
#include "RecordingPrintDevice.h"
#include "ScriptedPrompter.h"
#include "UCfg.h"
#include "UDesigner.h"
#include "UReKuFR.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace FormFile;

namespace {
// 1280 px on 320 mm: 4 pixels per millimetre at 100 %.
const TScreenMetrics kScreen { 1280, 1024, 320, 256, 96 };

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened yields an empty array rather than failing the test.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString dataFile(const QString &name)
{
    // If the variable is unset, the path starts at /tests.
    return qEnvironmentVariable("QUORPBX_SOURCE_DIR") + "/tests/data/printing/" + name;
}

// The new-layout defaults of the tool window.
void defaults(TDesigner &d)
{
    // Positions and distances here are in tenths of a millimetre, the unit ToViewX converts in
    // scale.
    d.Page1Top = 970;
    d.Page1Bottom = 450;
    d.PageTop = 700;
    d.PageBottom = 450;
    d.LineDistance = 40;
    d.ParagraphDistance = 60;
    d.SetLayoutFlags({ 1, 1, 0, 0, 0 });
    // Font indices used throughout follow this order: 0 Arial;8;, 1 Arial;8;B, 2 Arial;8;U, 3
    // Arial;10;, 4 Arial;14;.
    for (const char *f : { "Arial;8;", "Arial;8;B", "Arial;8;U", "Arial;10;", "Arial;14;" })
        d.AddFont(QString::fromLatin1(f));
}

// A designer whose texts measure as the recording device does: every character as wide in
// pixels as the font's point size.
std::unique_ptr<TDesigner> measured(int zoom = 100)
{
    auto d = std::make_unique<TDesigner>(kScreen);
    d->SetZoom(zoom);
    d->SetMeasuringDevice(std::make_unique<RecordingPrintDevice>());
    return d;
}

// A layout with an element of every kind, fonts, flags, draw slots and a table.
void designedLayout(TDesigner &d, const QString &folder)
{
    // defaults runs first, then its flags are overridden, so the layout carries the flags 1, 0, 0,
    // 1, 1.
    defaults(d);
    d.SetLayoutFlags({ 1, 0, 0, 1, 1 });
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    // AddGraphic needs the logo on disk. SetDrawFile below accepts line1.bmp and line3.bmp
    // although neither file is written.
    QVERIFY(logo.save(folder + "/logo.png"));
    const QString rechnung = d.AddTextField("Rechnung", 1200, 300, FirstPage, AlignLeft);
    // Font 4 is Arial;14;. The Seite field below takes font 1, Arial;8;B, which the recording
    // device measures at 8 px per character.
    d.UpdateTextField(rechnung, "Rechnung", FirstPage, AlignLeft, 4, 0);
    const QString seite = d.AddTextField("Seite @AktPage", 2000, 2900, AllPages, AlignRight);
    d.UpdateTextField(seite, "Seite @AktPage", AllPages, AlignRight, 1, 0);
    const QString spaced = d.AddTextField("Nr.", 1050, 400, FirstPage, AlignCenter);
    // Letter spacing 20 on a text field. The AB block below gets the same spacing, and after a
    // reload it becomes one field per character.
    d.UpdateTextField(spaced, "Nr.", FirstPage, AlignCenter, 0, 20);
    d.AddTextBlock({ "Klinik am See", "Seestraße 1" }, 150, 150, FirstPage, AlignLeft);
    const QString sp = d.AddTextBlock({ "AB" }, 150, 600, AllButFirst, AlignLeft);
    d.UpdateTextBlock(sp, { "AB" }, AllButFirst, AlignLeft, 2, 20);
    QVERIFY(!d.AddGraphic(folder + "/logo.png", 1700, 100, 0, FirstPage).isEmpty());
    // The third and fourth arguments are the address font and the location font, as the fonts test
    // reads them back: here Arial;10; and Arial;8;B.
    QCOMPARE(d.AddAddressBlock(200, 450, 3, 1), QString("Anschrift"));
    QVERIFY(d.SetDrawFile(1, folder + "/line1.bmp"));
    d.SetDrawPosition(1, 350);
    QVERIFY(d.SetDrawFile(3, folder + "/line3.bmp"));
    // Column 1 wraps at 200, below its width of 250. ZSNoRab 2 and ZSRab 1 stay within the column
    // count of 2, which tableColumns shows is the highest value accepted.
    d.SetColumnCount(2);
    d.SetColumnType(0, 0);
    d.SetColumnWidth(0, 300);
    d.SetColumnAlignment(0, AlignLeft);
    d.SetColumnHeader1(0, "Datum");
    d.SetColumnHeaderFont(0, 1);
    d.SetColumnGroupFont(0, 1);
    d.SetColumnType(1, 3);
    d.SetColumnWidth(1, 250);
    d.SetColumnAlignment(1, AlignRight);
    d.SetColumnHeader1(1, "Betrag");
    d.SetColumnHeader2(1, "€");
    d.SetColumnHeaderFont(1, 1);
    d.SetColumnWrapWidth(1, 200);
    d.SetZSNoRab(2);
    d.SetZSRab(1);
}
} // namespace

class TestDesigner : public QObject
{
    Q_OBJECT

private slots:
    // Names are never reused until the document is cleared; only one address block.
    void names()
    {
        TDesigner d(kScreen);
        // Name counters per kind only grow, so after Textfeld_1 is deleted the next field is
        // Textfeld_3. Text blocks keep their own count, starting at 0.
        d.AddTextField("a", 0, 0, 1, 1);
        d.AddTextField("b", 0, 0, 1, 1);
        d.AddTextField("c", 0, 0, 1, 1);
        QVERIFY(d.DeleteElement("Textfeld_1"));
        QCOMPARE(d.AddTextField("d", 0, 0, 1, 1), QString("Textfeld_3"));
        QCOMPARE(d.AddTextBlock({ "x" }, 0, 0, 1, 1), QString("Textblock_0"));
        QVERIFY(!d.ElementExists("Anschrift"));
        QCOMPARE(d.AddAddressBlock(10, 20, 0, 0), QString("Anschrift"));
        // A second address block is refused with an empty name, and the first one keeps its
        // position 10, 20.
        QCOMPARE(d.AddAddressBlock(30, 40, 1, 1), QString());
        int x = 0, y = 0;
        QVERIFY(d.GetPosition("Anschrift", x, y));
        QCOMPARE(QPoint(x, y), QPoint(10, 20));
        QStringList all;
        d.ListElements(all);
        // The table and the draw field follow the user's elements in the list, and neither can be
        // deleted.
        QCOMPARE(all,
            QStringList(
                { "Textfeld_0", "Textfeld_2", "Textfeld_3", "Textblock_0", "Anschrift", "DrawFeld", "Tabelle" }));
        QVERIFY(!d.DeleteElement("Tabelle"));
        QVERIFY(!d.DeleteElement("DrawFeld"));

        ScriptedPrompter prompter;
        QCOMPARE(d.AddGraphic("/nonexistent/x.bmp", 0, 0, 0, 1), QString());
        // A missing graphic returns an empty name and reports its path in one message.
        QCOMPARE(prompter.texts(), QStringList { "Grafikdatei wurde nicht gefunden [/nonexistent/x.bmp]" });

        // Clear resets the name counters, the page distances, the font list and the address block.
        d.Clear();
        QCOMPARE(d.AddTextField("e", 0, 0, 1, 1), QString("Textfeld_0"));
        QCOMPARE(d.LineDistance, 0);
        QStringList fonts;
        d.GetFonts(fonts);
        QVERIFY(fonts.isEmpty());
        QVERIFY(!d.HasAddressBlock());
    }

    // A ";" would split the value in the file: texts, headers and file names holding one are refused.
    void refusesFieldSeparator()
    {
        TDesigner d(kScreen);
        QCOMPARE(d.AddTextField("a;b", 0, 0, 1, 1), QString());
        QCOMPARE(d.AddTextBlock({ "ok", "a;b" }, 0, 0, 1, 1), QString());
        const QString t = d.AddTextField("ok", 0, 0, 1, 1);
        // A refused update leaves the old text in place.
        QVERIFY(!d.UpdateTextField(t, "x;y", 1, 1, 0, 0));
        QCOMPARE(d.GetTextFieldText(t), QString("ok"));
        d.SetColumnCount(1);
        QVERIFY(!d.SetColumnHeader1(0, "Betrag;EUR"));
        // A header longer than 255 characters is cut to 255 rather than refused.
        QVERIFY(d.SetColumnHeader2(0, QString(300, 'x')));
        QCOMPARE(d.GetColumnHeaders(0).at(1).size(), 255);
        // A refused draw file leaves slot 2 empty.
        QVERIFY(!d.SetDrawFile(2, "/tmp/a;b.bmp"));
        QCOMPARE(d.GetDrawFile(2), QString());
    }

    // Fonts: no duplicates, in-use fonts stay, and removing one keeps every user on its font.
    void fonts()
    {
        TDesigner d(kScreen);
        defaults(d);
        // Font matching ignores case, so ARIAL;8;b is taken as the existing Arial;8;B and the list
        // stays at five.
        d.AddFont("ARIAL;8;b");
        QStringList fonts;
        d.GetFonts(fonts);
        QCOMPARE(fonts.size(), 5);
        // Address font 4 is Arial;14;, and location font 2 is Arial;8;U.
        d.AddAddressBlock(0, 0, 4, 2);
        QVERIFY(!d.FontUnused(2));
        // A font in use is refused, even when its only user is the address block's location font.
        QVERIFY(!d.RemoveFont("Arial;8;U")); // the location font only
        const QString t = d.AddTextField("x", 0, 0, 1, 1);
        d.UpdateTextField(t, "x", 1, 1, 3, 0);
        d.SetColumnCount(1);
        d.SetColumnContentFont(0, 4);
        d.SetColumnHeaderFont(0, 0);
        // Arial;8;B is index 1, so removing it shifts the later fonts down. The getters below show
        // each user still on the same font name. Header font 0 lies before the removed entry and
        // keeps its index.
        QVERIFY(d.RemoveFont("Arial;8;B"));
        // Removing a font that is not listed counts as success.
        QVERIFY(d.RemoveFont("Times;12;")); // not in the list
        d.GetFonts(fonts);
        QCOMPARE(fonts, QStringList({ "Arial;8;", "Arial;8;U", "Arial;10;", "Arial;14;" }));
        QCOMPARE(fonts.at(d.GetFont(t)), QString("Arial;10;"));
        QCOMPARE(fonts.at(d.GetAddressFont()), QString("Arial;14;"));
        QCOMPARE(fonts.at(d.GetLocationFont()), QString("Arial;8;U"));
        QCOMPARE(fonts.at(d.GetColumnContentFont(0)), QString("Arial;14;"));
        QCOMPARE(d.GetColumnHeaderFont(0), 0);
    }

    // Copy records the element, so it pastes after the original is gone.
    void copyPaste()
    {
        QTemporaryDir dir;
        TDesigner d(kScreen);
        // With nothing copied, paste returns an empty name.
        QCOMPARE(d.PasteElement(), QString());
        const QString t = d.AddTextField("Rechnung", 120, 340, AllPages, AlignRight);
        d.UpdateTextField(t, "Rechnung", AllPages, AlignRight, 2, 15);
        QVERIFY(d.CopyElement(t));
        // Paste works from the copied record, so the deleted original is not needed. The new field
        // is Textfeld_1 because the counter never goes back.
        QVERIFY(d.DeleteElement(t));
        const QString p = d.PasteElement();
        QCOMPARE(p, QString("Textfeld_1"));
        QCOMPARE(d.GetTextFieldText(p), QString("Rechnung"));
        int x = 0, y = 0;
        d.GetPosition(p, x, y);
        QCOMPARE(QPoint(x, y), QPoint(120, 340));
        QCOMPARE(d.GetFont(p), 2);
        QCOMPARE(d.GetLetterSpacing(p), 15);
        QCOMPARE(d.GetAlignment(p), int(AlignRight));
        QCOMPARE(d.GetPageCode(p), int(AllPages));
        // Pasting leaves nothing selected.
        QVERIFY(d.SelectedElements().isEmpty());

        QImage img(10, 10, QImage::Format_RGB32);
        img.fill(Qt::red);
        img.save(dir.filePath("g.png"));
        const QString g = d.AddGraphic(dir.filePath("g.png"), 5, 6, 300, EvenPages);
        QVERIFY(d.CopyElement(g));
        // A copied graphic holds its file name, so the paste reloads the file and fails once it is
        // gone.
        QFile::remove(dir.filePath("g.png"));
        ScriptedPrompter prompter;
        QCOMPARE(d.PasteElement(), QString()); // the bitmap file is gone: the add fails
        // Copying Anschrift fails here, and this designer has no address block.
        QVERIFY(!d.CopyElement("Anschrift"));
    }

    void tableColumns()
    {
        TDesigner d(kScreen);
        QCOMPARE(d.GetColumnCount(), 0);
        d.SetColumnCount(3);
        d.SetColumnWidth(2, 250);
        d.SetColumnHeader1(2, "Betrag");
        d.SetZSRab(3);
        // With three columns, ZSRab accepts 3 and ignores 4. SetZSNoRab ignores -1 and keeps 0,
        // though a loaded file may hold -1, as readsWhatOthersWrite shows.
        d.SetZSRab(4); // above the column count
        d.SetZSNoRab(-1);
        QCOMPARE(d.GetZSRab(), 3);
        QCOMPARE(d.GetZSNoRab(), 0);
        // A negative column count is ignored.
        d.SetColumnCount(-1);
        QCOMPARE(d.GetColumnCount(), 3);
        d.SetColumnCount(2);
        // Shrinking to 2 and growing back to 3 gives a fresh column 2, with width 0 and empty
        // headers instead of the earlier 250 and Betrag.
        d.SetColumnCount(3);
        QCOMPARE(d.GetColumnWidth(2), 0);
        QCOMPARE(d.GetColumnHeaders(2), QStringList({ "", "" }));
        // Out-of-range getters return fallback values: width -1 and alignment 1.
        QCOMPARE(d.GetColumnWidth(7), -1);
        QCOMPARE(d.GetColumnAlignment(-1), 1);
    }

    // View scale: 4 px/mm at 100 %, scroll in tenths of a millimetre, zoom there and back.
    void scale()
    {
        TDesigner d(kScreen);
        d.SetZoom(100);
        QCOMPARE(d.PpmmX(), 4.0);
        // 250 tenths are 25 mm, and at 4 px/mm that is 100 px. ScrollX 100 tenths shifts the view
        // by 40 px, which leaves 60.
        QCOMPARE(d.ToViewX(250), 100);
        d.ScrollX = 100;
        QCOMPARE(d.ToViewX(250), 60);
        d.SetZoom(70);
        const double x70 = d.PpmmX(), y70 = d.PpmmY();
        // At 70 %, 1280 x 0.7 = 896 and 1024 x 0.7 = 716.8, which rounds to 717.
        QCOMPARE(d.ViewSize(), QSize(896, 717));
        // Zooming to 100 and back to 70 must give exactly the same scale, with no drift from
        // repeated conversion.
        d.SetZoom(100);
        d.SetZoom(70);
        QCOMPARE(d.PpmmX(), x70);
        QCOMPARE(d.PpmmY(), y70);
        // 2560 px on 320 mm is 8 px/mm at 100 %, so at the 70 % still set it is 5.6.
        d.UpdateScale({ 2560, 2048, 320, 256, 192 });
        QCOMPARE(d.PpmmX(), 5.6);
    }

    void pageRule_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("shownOnPages"); // of 1 .. 4, the last page being 4
        QTest::newRow("first") << 1 << "1";
        QTest::newRow("even") << 2 << "24";
        QTest::newRow("odd") << 3 << "13";
        QTest::newRow("all") << 4 << "1234";
        QTest::newRow("end") << 5 << "4";
        QTest::newRow("not last") << 6 << "123";
        QTest::newRow("last") << 7 << "4";
        QTest::newRow("not first") << 8 << "234";
        QTest::newRow("none") << 0 << "";
        QTest::newRow("unknown") << 9 << "";
    }
    void pageRule()
    {
        QFETCH(int, code);
        QFETCH(QString, shownOnPages);
        auto d = measured();
        // At 4 px/mm, 500 tenths is 200 px, so the point 201, 201 lies inside XX on every page
        // where the code shows it.
        const QString t = d->AddTextField("XX", 500, 500, code, AlignLeft);
        // The font is added after the field, and the field's font index 0 then measures with it.
        d->AddFont("Arial;10;");
        // With LastPage at 4, codes 5 and 7 both show only on page 4 and code 6 shows on pages 1
        // to 3. Codes 0 and 9 never show.
        d->LastPage = 4;
        QString shown;
        for (int p = 1; p <= 4; ++p) {
            d->CurrentPage = p;
            if (d->HitTest({ 201, 201 }) == t)
                shown += QString::number(p);
        }
        QCOMPARE(shown, shownOnPages);
    }

    // Hit-test order and boxes: first added wins, text over graphic, right alignment, address flag.
    void hitTest()
    {
        QTemporaryDir dir;
        QImage img(20, 10, QImage::Format_RGB32);
        img.fill(Qt::green);
        img.save(dir.filePath("g.png"));
        auto d = measured();
        d->AddFont("Arial;10;"); // 10 px per character with the recording device
        const QString a = d->AddTextField("AAAA", 500, 500, AllPages, AlignLeft); // x 200 .. 240
        const QString b = d->AddTextField("BBBB", 550, 500, AllPages, AlignLeft); // x 220 .. 260
        const QString g = d->AddGraphic(dir.filePath("g.png"), 500, 500, 200, AllPages); // 80 x 40 px
        const QString r = d->AddTextField("RRRR", 1500, 1000, AllPages, AlignRight); // x 560 .. 600
        const QString c = d->AddTextField("CCCC", 1500, 1500, AllPages, AlignCenter); // x 580 .. 620
        // 80 x 40 comes from the width of 200 tenths at 4 px/mm, with the height following the
        // bitmap's 2:1 aspect.
        QCOMPARE(d->GetElementRect(g), QRect(200, 200, 80, 40));
        // At x 230, a, b and the graphic all overlap, and a, added first, wins.
        QCOMPARE(d->HitTest({ 230, 201 }), a);
        QCOMPARE(d->HitTest({ 250, 201 }), b);
        QCOMPARE(d->HitTest({ 270, 201 }), g);
        QCOMPARE(d->HitTest({ 270, 240 }), g);
        // y 240 lies one row below the rect's last row, 239, yet still hits g. y 242 does not.
        QCOMPARE(d->HitTest({ 270, 242 }), QString());
        // r is right-aligned at 1500 tenths, which is 600 px, so its box runs from 560 to 600 and
        // x 605 misses it.
        QCOMPARE(d->HitTest({ 565, 401 }), r);
        QCOMPARE(d->HitTest({ 605, 401 }), QString());
        // c is centred on 600 px and spans 580 to 620.
        QCOMPARE(d->HitTest({ 582, 601 }), c);
        QCOMPARE(d->HitTest({ 618, 601 }), c);
        // With true as the second argument, the rect's left edge is the anchor, 600, rather than
        // the drawn left edge, 560.
        QCOMPARE(d->GetElementRect(r, true).left(), 600);
        QCOMPARE(d->GetElementRect(r).left(), 560);
        // A draw slot without a file has an empty rect.
        QCOMPARE(d->GetElementRect("DrawIndex1"), QRect(0, 0, 0, 0));

        d->AddAddressBlock(1000, 2000, 0, 0);
        const QPoint inAddress(d->ToViewX(1000) + 2, d->ToViewY(2000) + 2);
        // The address block is not hit until the fifth layout flag is set, and even then not on
        // page 2.
        QCOMPARE(d->HitTest(inAddress), QString());
        d->SetLayoutFlags({ 0, 0, 0, 0, 1 });
        QCOMPARE(d->HitTest(inAddress), QString("Anschrift"));
        d->CurrentPage = 2;
        QCOMPARE(d->HitTest(inAddress), QString());
    }

    // A font index past the list draws in the first font and keeps 0; a size that is not a
    // number draws 10 pixels high; the canvas paints through the renderer without failing.
    void fontCorrectionAndPaint()
    {
        TDesigner d(kScreen);
        d.AddFont("Arial;x;");
        const QString t = d.AddTextField("Hallo", 100, 100, 1, 1);
        // Font index 7 is past the one-entry list, and GetFont reads back 0.
        d.UpdateTextField(t, "Hallo", 1, 1, 7, 0);
        const QRect r = d.GetElementRect(t);
        QCOMPARE(d.GetFont(t), 0);
        // Allows 3 px either way around 12 to absorb font metrics.
        QVERIFY(qAbs(r.height() - 12) <= 3); // a 10-pixel font's line
        d.GridShown = true;
        // The grid checks read the designer's own Bitmap. The text check reads view, the image
        // Paint drew into.
        d.ClearCanvas();
        QImage view(d.Screen().WidthPx, d.Screen().HeightPx, QImage::Format_RGB32);
        QPainter p(&view);
        d.Paint(p);
        p.end();
        QCOMPARE(QColor(d.Bitmap().pixel(20, 20)), QColor(Qt::black)); // a grid point
        QCOMPARE(QColor(d.Bitmap().pixel(21, 20)), QColor(Qt::white));
        bool inked = false;
        // Passes as soon as any pixel inside the text's rect is not white.
        for (int x = r.left(); x < r.left() + r.width() && !inked; ++x)
            for (int y = r.top(); y < r.top() + r.height() && !inked; ++y)
                inked = QColor(view.pixel(x, y)) != QColor(Qt::white);
        QVERIFY(inked);
    }

    void binToHex_data()
    {
        QTest::addColumn<QString>("bits");
        QTest::addColumn<QString>("hex"); // empty: the error text
        QTest::addColumn<QString>("error");
        QTest::newRow("11") << "10001"
                            << "11"
                            << "";
        QTest::newRow("1F") << "11111"
                            << "1F"
                            << "";
        QTest::newRow("0") << "00000"
                           << "00"
                           << "";
        QTest::newRow("not binary") << "10201"
                                    << ""
                                    << "Keine Zahl";
        QTest::newRow("empty") << ""
                               << ""
                               << "Keine Zahl";
    }
    void binToHex()
    {
        QFETCH(QString, bits);
        QFETCH(QString, hex);
        QFETCH(QString, error);
        try {
            // rightJustified pads the result to two hex digits, so 00000 compares as 00 whatever
            // length is returned.
            QCOMPARE(TDesigner::BinToHex(bits).rightJustified(2, '0'), hex);
            QVERIFY(error.isEmpty());
        } catch (const EDesignerConvertError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), error);
        }
        // This runs on every row: BinToInt throws for 10000 whatever the row's data.
        QVERIFY_THROWS_EXCEPTION(EDesignerConvertError, TDesigner::BinToInt("10000"));
    }

    // A designed layout is written byte for byte as the golden file, and reads back to the same file.
    void roundTrip()
    {
        QTemporaryDir dir;
        TDesigner d(kScreen);
        designedLayout(d, dir.path());
        const QString path = dir.filePath("designed.form");
        QCOMPARE(d.SaveToFile(path), 0);
        const QByteArray golden = readAll(dataFile("designed.form"));
        QCOMPARE(readAll(path), golden);
        // No *.tmp file may be left in the folder after the save.
        QCOMPARE(QDir(dir.path()).entryList({ "*.tmp" }, QDir::Files), QStringList());

        TDesigner e(kScreen);
        // Cleared before loading, so the designer holds only what the file holds.
        e.Clear();
        ScriptedPrompter prompter;
        QCOMPARE(e.LoadFromFile(path), 0);
        QVERIFY(prompter.texts().isEmpty());
        QCOMPARE(e.TextFields().size(), 3 + 2 + 2); // block lines and spaced characters become fields
        QVERIFY(e.TextBlocks().isEmpty());
        QCOMPARE(e.GetLayoutFlags(), (std::array<quint8, 5> { 1, 0, 0, 1, 1 }));
        QCOMPARE(e.GetDrawFile(1), dir.filePath("line1.bmp"));
        QCOMPARE(e.GetDrawName(3), QString("DrawIndex3"));
        QCOMPARE(e.GetColumnWrapWidth(1), 200);
        QCOMPARE(e.GetLetterSpacing("Textfeld_2"), 20);
        const QString again = dir.filePath("again.form");
        // Saving the reloaded layout must reproduce the golden bytes, so save, load and save again
        // is stable.
        QCOMPARE(e.SaveToFile(again), 0);
        QCOMPARE(readAll(again), golden);
    }

    // A save that cannot complete says so and leaves the old file as it was.
    void failedSaveKeepsOldFile()
    {
        QTemporaryDir dir;
        TDesigner d(kScreen);
        defaults(d);
        ScriptedPrompter prompter;
        // Saving into a folder that does not exist returns a positive code and shows one message.
        QVERIFY(d.SaveToFile(dir.filePath("missing/x.form")) > 0);
        QCOMPARE(prompter.texts().size(), 1);
        QVERIFY(prompter.texts().at(0).startsWith("Das Formular konnte nicht gespeichert werden"));
        const QString semi = dir.filePath("a;b.form");
        QFile f(semi);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        // A ";" in the file name is refused: the existing content stays and no temporary file
        // remains.
        QVERIFY(d.SaveToFile(semi) > 0);
        QCOMPARE(readAll(semi), QByteArray("old"));
        QCOMPARE(QDir(dir.path()).entryList({ "*.tmp" }, QDir::Files), QStringList());
    }

    // The print engine places the designer's texts where the designer put them.
    void enginePrintsDesign()
    {
        PrintFixture f;
        TDesigner d(kScreen);
        designedLayout(d, f.dir());
        // begin and end run the engine on the saved file with the fixture's default BeginDocument
        // record.
        QCOMPARE(d.SaveToFile(f.formFile()), 0);
        f.begin();
        f.end();
        const QStringList texts = f.textsOfPage(1);
        QVERIFY2(texts.contains("Rechnung;1200;300"), qPrintable(texts.join('|')));
        QVERIFY(texts.contains("Klinik am See;150;150"));
        QVERIFY(texts.contains("Seestraße 1;150;190"));
        // Right-aligned: ends at 2000 (every character 8 px wide in the 8-point font).
        QVERIFY(texts.contains(QStringLiteral("Seite 1;%1;2900").arg(2000 - 7 * 8)));
        // AB carries the page code AllButFirst.
        QVERIFY(!texts.join('|').contains("AB")); // the spaced block is not on page 1
    }

    // A count only a damaged file holds is refused at once by both readers, with a message that
    // names the file and the key; the designer then holds nothing of the file.
    void refusesDamagedCounts_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("engineReads"); // the engine reads no graphics
        // clang-format off
        QTest::newRow("constants of a 200-byte file") << "Konstanten" << "MaxIndex" << "99999999" << true;
        QTest::newRow("five million constants") << "Konstanten" << "MaxIndex" << "5000000" << true;
        QTest::newRow("columns needing gigabytes") << "Listen" << "Spaltenzahl" << "100000000" << true;
        QTest::newRow("column count that overflows") << "Listen" << "Spaltenzahl" << "2147483647" << true;
        QTest::newRow("hexadecimal column count") << "Listen" << "Spaltenzahl" << "$7FFFFFFF" << true;
        QTest::newRow("fonts") << "Fonts" << "MaxFontIdx" << "100000000" << true;
        QTest::newRow("graphics") << "Grafiken" << "MaxIndex" << "99999999" << false;
        // clang-format on
    }
    void refusesDamagedCounts()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, engineReads);
        PrintFixture f;
        f.basicLayout();
        // A valid layout with one constant, K1, is written first, and the damaged key then
        // overwrites one count.
        f.set("Konstanten", "MaxIndex", "1");
        f.set("Konstanten", "K1", "Rechnung;100;100;L;1;1");
        f.set(section, key, value);
        // The message must quote the key in the form [section] key=value, for example "[Listen]
        // Spaltenzahl=100000000".
        const QString where = QStringLiteral("[%1] %2=%3").arg(section, key, value);

        TDesigner d(kScreen);
        d.Clear();
        ScriptedPrompter prompter;
        QElapsedTimer clock;
        clock.start();
        // Within one second, the load must return a positive code and stop. It must also show
        // exactly one message and leave no fields or columns.
        QVERIFY(d.LoadFromFile(f.formFile()) > 0);
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(d.LoadStopped());
        QCOMPARE(prompter.texts().size(), 1);
        QVERIFY2(prompter.texts().at(0).contains(f.formFile()) && prompter.texts().at(0).contains(where),
            qPrintable(prompter.texts().at(0)));
        QVERIFY(d.TextFields().isEmpty());
        QCOMPARE(d.GetColumnCount(), 0);

        // The engine reads no graphics, so the graphics row ends here.
        if (!engineReads)
            return;
        clock.restart();
        try {
            // begin sends the BeginDocument record, and the engine must throw EPrintLayoutError
            // from it instead of printing.
            f.begin();
            QFAIL("the engine printed a damaged layout");
        } catch (const EPrintLayoutError &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(f.formFile()) && message.contains(where), qPrintable(message));
        }
        QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    }

    // A layout of 1 MB, as many texts as a layout may hold, is read by both sides in linear time
    // (a scan of the whole file per key would take seconds).
    void readsLargeLayoutQuickly()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("big.form");
        // LargeLayoutLines builds the file, which must exceed 1 MB.
        QVERIFY(SaveStringsToFile(path, LargeLayoutLines()));
        QVERIFY(QFileInfo(path).size() > 1000 * 1000);

        QElapsedTimer clock;
        clock.start();
        TDesigner d(kScreen);
        d.Clear();
        ScriptedPrompter prompter;
        QCOMPARE(d.LoadFromFile(path), 0);
        const qint64 designer = clock.restart();
        // The designer's load and the engine's reader are timed separately.
        const TEngineLayout l = ReadEngineLayoutFile(path);
        const qint64 engine = clock.elapsed();
        QCOMPARE(d.TextFields().size(), 10000);
        QCOMPARE(l.Constants.size(), 10001);
        // The last constant's X is 100 + 10000 % 1800 = 100 + 1000 = 1100.
        QCOMPARE(l.Constants.last().X, 100 + 10000 % 1800);
        // bench_layoutread measures it against the plain reading; the bound leaves room for a busy machine.
        QVERIFY2(
            designer < 2000 && engine < 2000, qPrintable(QStringLiteral("%1 ms, %2 ms").arg(designer).arg(engine)));
    }

    // Files as others leave them: saved as UTF-8 with a byte-order mark, lengths in hexadecimal,
    // no subtotal column (-1), which a round trip keeps.
    void readsWhatOthersWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("edited.form");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // The file starts with a BOM, uses CRLF line ends and $-prefixed hexadecimal: $FA is 250,
        // $64 is 100 and $12C is 300. Spaltenzahl 0 still yields column 0, and both ZS keys are
        // -1.
        out.write("\xEF\xBB\xBF[PageSetup]\r\nPage1Top=$FA\r\nLineDistance=40\r\n[Fonts]\r\nMaxFontIdx=1\r\n"
                  "Font1=Arial;8;\r\n[Konstanten]\r\nMaxIndex=1\r\nK1=Gebühr;$64;200;L;1;1\r\n[Listen]\r\n"
                  "Spaltenzahl=0\r\nZSNoRab=-1\r\nZSRab=-1\r\nSpalte0=0;$12C;L;Datum;;1;1;1\r\n");
        out.close();

        TDesigner d(kScreen);
        d.Clear();
        ScriptedPrompter prompter;
        QCOMPARE(d.LoadFromFile(path), 0);
        QCOMPARE(d.Page1Top, 250);
        QCOMPARE(d.GetTextFieldText("Textfeld_0"), QStringLiteral("Gebühr"));
        int x = 0, y = 0;
        QVERIFY(d.GetPosition("Textfeld_0", x, y));
        QCOMPARE(x, 100);
        QCOMPARE(d.GetColumnWidth(0), 300);
        // The engine's reader must agree on the hexadecimal values.
        const TEngineLayout engine = ReadEngineLayoutFile(path);
        QCOMPARE(engine.Page1Top, 250);
        QCOMPARE(engine.Columns.value(0).Width, 300);

        // Saved back, numbers are written in decimal and both -1 values are kept.
        QCOMPARE(d.SaveToFile(path), 0);
        const TMyIniFile saved(path);
        QCOMPARE(saved.ReadString("Listen", "ZSRab", ""), QStringLiteral("-1"));
        QCOMPARE(saved.ReadString("Listen", "ZSNoRab", ""), QStringLiteral("-1"));
        QCOMPARE(saved.ReadString("PageSetup", "Page1Top", ""), QStringLiteral("250"));
    }

    // "Übernehmen" on a graphic sets width and page code without a new image; width 0 takes
    // the bitmap's own width; the bitmap is marked transparent.
    void graphicUpdate()
    {
        QTemporaryDir dir;
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::white);
        logo.setPixel(5, 5, qRgb(0, 0, 255));
        QVERIFY(logo.save(dir.filePath("logo.png")));
        TDesigner d(kScreen);
        const QString name = d.AddGraphic(dir.filePath("logo.png"), 100, 100, 200, FirstPage);
        QVERIFY(!name.isEmpty());
        const QImage &held = d.Graphics().first()->Bitmap;
        // Pixel 0, 19 is white and so fully transparent, while the blue pixel keeps its colour.
        QCOMPARE(qAlpha(held.pixel(0, 19)), 0); // the white ground lets the page through
        QCOMPARE(held.pixel(5, 5), qRgb(0, 0, 255));

        // An empty file name keeps the current bitmap and changes only width and page code.
        QVERIFY(d.UpdateGraphic(name, QString(), 500, LastPage));
        QCOMPARE(d.GetGraphicWidth(name), 500);
        QCOMPARE(d.GetPageCode(name), int(LastPage));
        QVERIFY(d.UpdateGraphic(name, QString(), 0, FirstPage));
        // With width 0 at 4 px/mm, the 40 px bitmap is 10 mm, which gives 100 tenths after
        // rounding half to even.
        QCOMPARE(d.GetGraphicWidth(name), int(RoundHalfEven(40 / d.PpmmX())) * 10);
        QVERIFY(d.GetGraphicWidth(name) > 0);
    }

    // A ";" in a file name: the graphic and the layout are refused with the reason, and the
    // old file stays.
    void semicolonInFileNames()
    {
        QTemporaryDir dir;
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::white);
        QVERIFY(logo.save(dir.filePath("logo;2.png"), "PNG"));
        QVERIFY(logo.save(dir.filePath("logo.png"), "PNG"));
        ScriptedPrompter prompter;
        TDesigner d(kScreen);
        defaults(d);
        // The file exists, but its name holds a ";", so the add is refused.
        QCOMPARE(d.AddGraphic(dir.filePath("logo;2.png"), 100, 100, 0, FirstPage), QString());
        const QString g = d.AddGraphic(dir.filePath("logo.png"), 100, 100, 0, FirstPage);
        // UpdateGraphic returns true here, yet the graphic keeps logo.png as its file.
        QVERIFY(d.UpdateGraphic(g, dir.filePath("logo;2.png"), 0, FirstPage));
        QCOMPARE(d.Graphics().first()->File, dir.filePath("logo.png"));
        const QString form = dir.filePath("Rechnung;neu.form");
        QFile f(form);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("alt");
        f.close();
        QVERIFY(d.SaveToFile(form) > 0);
        QCOMPARE(readAll(form), QByteArray("alt"));
        const QStringList texts = prompter.texts();
        // Three messages come from the add, the update and the save. Each names the ";" and none
        // says a file was not found.
        QCOMPARE(texts.size(), 3);
        for (const QString &t : texts) {
            QVERIFY2(t.contains("enthält ein \";\""), qPrintable(t));
            QVERIFY2(!t.contains("nicht gefunden"), qPrintable(t));
        }
        QVERIFY(texts.at(0).contains("logo;2.png"));
        QVERIFY(texts.at(2).contains("Rechnung;neu.form"));
    }

    // Characters the file's code page lacks are named before saving; "No" writes nothing, "Yes"
    // writes them as the file can ("?"), and a layout within the code page asks nothing.
    void namesWhatCannotBeSaved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("x.form");
        ScriptedPrompter prompter;
        TDesigner d(kScreen);
        defaults(d);
        // This text holds Ł, ź, ≥ and ✓, which the file's code page lacks. The second field has
        // none, the block's second line has an emoji, and the header has Σ.
        const QString t = d.AddTextField("Łódź – Straße ≥ 5 € ✓", 100, 100, FirstPage, AlignLeft);
        d.AddTextField("Grüße – 5 € « » ", 100, 200, FirstPage, AlignLeft);
        d.AddTextBlock({ "gut", "Emoji \U0001F600" }, 100, 300, FirstPage, AlignLeft);
        d.SetColumnCount(1);
        QVERIFY(d.SetColumnHeader1(0, "Σumme"));

        prompter.answer(TPrompter::AnswerNo);
        // Answering No gives a positive result and no file, after one question box that lists each
        // element's characters.
        QVERIFY(d.SaveToFile(path) > 0);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(prompter.shown().size(), 1);
        QCOMPARE(prompter.shown().at(0).kind, ScriptedPrompter::QuestionBox);
        const QString q = prompter.texts().at(0);
        QVERIFY2(q.contains(t + ": \"Ł\", \"ź\", \"≥\", \"✓\"\r\n"), qPrintable(q));
        QVERIFY2(q.contains("Textblock_0, Zeile 2: \"\U0001F600\""), qPrintable(q));
        QVERIFY2(q.contains("Tabelle, Spalte 1, Kopfzeile 1: \"Σ\""), qPrintable(q));
        QVERIFY2(!q.contains("Textfeld_1"), qPrintable(q));

        prompter.clear();
        prompter.answer(TPrompter::AnswerYes);
        QCOMPARE(d.SaveToFile(path), 0);
        TMyIniFile ini(path);
        // K1 holds the first field, and each character the question named became "?".
        QCOMPARE(GetToken(ini.ReadString("Konstanten", "K1", ""), 0, ";"), QString("?ód? – Straße ? 5 € ?"));

        // Within the code page: no question.
        TDesigner clean(kScreen);
        defaults(clean);
        clean.AddTextField("Grüße – 5 € « » ", 100, 200, FirstPage, AlignLeft);
        prompter.clear();
        QCOMPARE(clean.SaveToFile(path), 0);
        QVERIFY(prompter.texts().isEmpty());
    }

    void loadMessages_data()
    {
        QTest::addColumn<QStringList>("lines"); // "section|key|value"
        QTest::addColumn<QString>("message"); // start of the one message shown; empty: none
        QTest::addColumn<int>("textFields");
        QTest::addColumn<int>("errors");
        const QStringList fonts { "Fonts|MaxFontIdx|2", "Fonts|Font1|Arial;8;", "Fonts|Font2|Arial;10;" };
        QTest::newRow("no fonts")
            << QStringList { "Konstanten|MaxIndex|1", "Konstanten|K1|a;1;2;L;1;1" }
            << "Es wurden keine Schriftarten geladen! Der Vorgang kann nicht abgeschlossen werden." << 0 << 1;
        // K2's font field is 5, above MaxFontIdx 2, and the message names K2.
        QTest::newRow("font reference")
            << fonts
                + QStringList { "Konstanten|MaxIndex|3", "Konstanten|K1|a;1;2;L;1;0", "Konstanten|K2|b;1;2;L;1;5",
                      "Konstanten|K3|c;x;2;Q;1;1" }
            << "Beim Laden des Formulares sind Fehler aufgetreten.\r\n\r\nUngültige FontID bei Konstante \"K2\"\r\n\r\n"
            << 1 << 5; // K3's x, and the absent table's one column read from "0"
        // The count is 3, for Spalte1 to Spalte3. Spalte5, after the gap at Spalte4, is not among
        // them.
        QTest::newRow("extra columns")
            << fonts
                + QStringList { "Listen|Spaltenzahl|0", "Listen|Spalte0|0;100;L;A;;1;1;1", "Listen|Spalte1|1",
                      "Listen|Spalte2|2", "Listen|Spalte3|3", "Listen|Spalte5|5" }
            << "Es wurden 3 Spalte(n) mehr als die maximal zu lesende Spaltenanzahl gefunden, die nicht mit eingelesen "
               "wurden"
            << 0 << 0;
        QTest::newRow("column font") << fonts
                + QStringList { "Listen|Spaltenzahl|0", "Listen|Spalte0|0;100;L;A;;9;x;1" }
                                     << "Beim Laden des Formulares sind Fehler aufgetreten.\r\n\r\nUngültige FontID "
                                        "bei Tabellenspalte \"0\"\r\n\r\n"
                                     << 0 << 1;
        // A graphic file that is not there gives four errors and one message naming it.
        QTest::newRow("missing graphic") << fonts
                + QStringList { "Grafiken|MaxIndex|1", "Grafiken|G1|nowhere.png;1;2;0;1" }
                                         << "Die folgende Grafikdatei konnte nicht geladen werden \"" << 0 << 4;
        // Unreadable numbers count as errors but show no message.
        QTest::newRow("bad numbers") << fonts
                + QStringList { "PageSetup|Page1Top|abc", "PageSetup|BillType|$", "Anschrift|XPos|x" }
                                     << "" << 0 << 7;
    }
    void loadMessages()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, message);
        QFETCH(int, textFields);
        QFETCH(int, errors);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.form");
        TMyIniFile ini(path);
        // Each "section|key|value" entry becomes one key of the file.
        for (const QString &l : lines) {
            const QStringList p = l.split('|');
            QVERIFY(ini.WriteString(p.at(0), p.at(1), p.at(2)));
        }
        TDesigner d(kScreen);
        d.Clear();
        ScriptedPrompter prompter;
        // LoadFromFile returns the number of errors, which is 0 for a clean file.
        QCOMPARE(d.LoadFromFile(path), errors);
        if (message.isEmpty()) {
            QCOMPARE(prompter.texts(), QStringList());
        } else {
            QCOMPARE(prompter.texts().size(), 1);
            QVERIFY2(prompter.texts().at(0).startsWith(message), qPrintable(prompter.texts().at(0)));
        }
        QCOMPARE(d.TextFields().size(), textFields);
        // No row creates an address block, not even bad numbers with an Anschrift key.
        QVERIFY(!d.HasAddressBlock());
    }
};

QTEST_MAIN(TestDesigner)
#include "tst_designer.moc"
