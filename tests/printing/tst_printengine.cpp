#include "PrintFixture.h"
#include "ScriptedPrompter.h"
#include "UCfg.h"

#include <QRegularExpression>
#include <QtTest>

// The print engine laid out on the recording device: 10 pixels per mm (so pixels and layout
// units coincide), 297 mm high (bottom limit 2970 - bottom margin), each character as wide as
// its font's point size.
class TestPrintEngine : public QObject
{
    Q_OBJECT

private slots:
    void init() { qputenv("QUORPBX_HOME", m_home.path().toUtf8()); }
    void cleanup() { qunsetenv("QUORPBX_HOME"); }

    // Header, one item and one sum row, exactly as recorded: fonts only when they change,
    // columns aligned left, centred and right.
    void workedExampleList()
    {
        PrintFixture f;
        f.basicLayout();
        f.begin();
        f.send(PrintFixture::row(tPrintRec::ItemRow, { "31.01.", "0301234", "1,20" }));
        f.send(PrintFixture::row(tPrintRec::SumRow, { "Summe", "", "1,20" }));
        const QStringList expected { "B", "F Arial;8;B", "T Datum;0;500", "T Ziel;684;500", "T Nummer;676;540",
            "T Betrag;1252;500", "T EUR;1276;540", "F Arial;8;", "T 31.01.;0;590", "T 0301234;672;590",
            "T 1,20;1268;590", "F Arial;8;B", "T Summe;0;630", "T 1,20;1268;630", "E" };
        QCOMPARE(f.end(), expected);
    }

    // The keep-together test of an item row (y + 4 paragraphs against the bottom limit):
    // equal stays on the page, one unit more breaks it.
    void pageBreakAtLimit_data()
    {
        QTest::addColumn<int>("bottom");
        QTest::addColumn<int>("rowsOnPage1");
        // Row 10 sits at y 990: 990 + 200 = 1190 = 2970 - 1780, exactly the limit.
        QTest::newRow("equal stays") << 1780 << 11;
        QTest::newRow("one more breaks") << 1781 << 10;
    }
    void pageBreakAtLimit()
    {
        QFETCH(int, bottom);
        QFETCH(int, rowsOnPage1);
        PrintFixture f;
        f.basicLayout();
        f.set("PageSetup", "Page1Bottom", QString::number(bottom));
        f.begin();
        for (int i = 0; i < 15; ++i)
            f.send(PrintFixture::row(tPrintRec::ItemRow, { QString::number(i), "", "" }));
        f.end();
        QCOMPARE(f.pageCount(), 2);
        const QStringList p1 = f.textsOfPage(1);
        QCOMPARE(p1.size(), 5 + rowsOnPage1); // five header texts, then the rows
        QCOMPARE(p1.last(), QStringLiteral("%1;0;%2").arg(rowsOnPage1 - 1).arg(590 + 40 * (rowsOnPage1 - 1)));
        // Page 2 starts with the header at PageTop, after a fresh "F" line.
        const int n = int(f.document.indexOf("N"));
        QCOMPARE(f.document.at(n + 1), QStringLiteral("F Arial;8;B"));
        QCOMPARE(f.textsOfPage(2).first(), QStringLiteral("Datum;0;200"));
        QCOMPARE(f.textsOfPage(2).at(5), QStringLiteral("%1;0;290").arg(rowsOnPage1));
    }

    // With Seitenübertrag every later page starts with the header and then "Übertrag" and the
    // running subtotals of the pages before; with one subtotal at zero no such row is drawn.
    void carryOverRow_data()
    {
        QTest::addColumn<QString>("discounted");
        QTest::addColumn<bool>("expectRow");
        QTest::newRow("both subtotals") << "0,50" << true;
        QTest::newRow("one subtotal zero") << "0,00" << false;
    }
    void carryOverRow()
    {
        QFETCH(QString, discounted);
        QFETCH(bool, expectRow);
        // Amounts are read with a decimal comma whatever the machine's locale.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        PrintFixture f;
        f.basicLayout(FormFile::Seitenuebertrag);
        f.set("Listen", "Spaltenzahl", "3");
        f.set("Listen", "Spalte3", "3;300;R;Rabatt;;2;2;1");
        f.set("PageSetup", "Page1Bottom", "2140"); // limit 830: rows at 590 and 630 fit, 670 breaks
        f.begin();
        f.send(PrintFixture::row(tPrintRec::ItemRow, { "a", "", "1,50", discounted }));
        f.send(PrintFixture::row(tPrintRec::ItemRow, { "b", "", "2,25", discounted }));
        // Not an amount: counts as 0 instead of ending the run.
        f.send(PrintFixture::row(tPrintRec::ItemRow, { "c", "", "zwölf", discounted }));
        f.end();
        QLocale::setDefault(QLocale::c());
        QCOMPARE(f.pageCount(), 2);
        const QStringList p2 = f.textsOfPage(2);
        if (expectRow) {
            QCOMPARE(p2.mid(6, 3),
                QStringList({ "Übertrag;0;290", "3,75;1268;290", "1,00;1568;290" })); // R-aligned at 1300, 1600
            QCOMPARE(p2.at(9), QStringLiteral("c;0;340"));
        } else {
            QCOMPARE(p2.at(6), QStringLiteral("c;0;290"));
        }
    }

    // Constants by page code on a three-page and a one-page document; K0 is read too.
    void constantsByPageCode_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<QStringList>("perPage");
        QTest::newRow("three pages") << 3 << QStringList { "C1 C3 C4 C6 1/2", "C2 C4 C6 C8 2/3", "C3 C4 C5 C7 C8 3/4" };
        QTest::newRow("one page") << 1 << QStringList { "C1 C3 C4 C5 C7 1/2" };
    }
    void constantsByPageCode()
    {
        QFETCH(int, pages);
        QFETCH(QStringList, perPage);
        PrintFixture f;
        f.basicLayout();
        f.set("Konstanten", "MaxIndex", "9");
        for (int code = 1; code <= 8; ++code)
            f.set("Konstanten", "K" + QString::number(code),
                QStringLiteral("C%1;%2;100;L;%1;0").arg(code).arg(code * 100));
        f.set("Konstanten", "K9", "@AktPage/@NextPage;1000;100;L;4;0");
        f.set("Konstanten", "K0", ";1000;100;L;4;0"); // no text: never drawn
        f.set("PageSetup", "Page1Bottom", "2180");
        f.set("PageSetup", "PageBottom", "2180");
        f.begin();
        // Limit 790: one row fits on page 1 (y 590), eight on every later page (y 290 .. 570).
        const int rows = pages == 1 ? 1 : 1 + 8 * (pages - 2) + 1;
        for (int i = 0; i < rows; ++i)
            f.send(PrintFixture::row(tPrintRec::ItemRow, { "r", "", "" }));
        f.end();
        QCOMPARE(f.pageCount(), pages);
        for (int p = 1; p <= pages; ++p) {
            QStringList got;
            for (const QString &t : f.textsOfPage(p))
                if (t.endsWith(";100"))
                    got << GetToken(t, 0, ";");
            QCOMPARE(got.join(' '), perPage.at(p - 1));
        }
    }

    // Macro expansion: table order, values that hold their own name, values scanned for later
    // names, the always-empty macros, the payment dates, period dates in a cell.
    void macros()
    {
        PrintFixture f;
        f.basicLayout();
        f.set("Konstanten", "MaxIndex", "4");
        f.set("Konstanten", "K1", "@NST|@KundeName;0;100;L;4;0");
        f.set("Konstanten", "K2", "@NumPages@BuchKto@StandName1@StandOrt@SKreditExt;0;150;L;4;0");
        f.set("Konstanten", "K3", "@SKDate @ZFDate;0;200;L;4;0");
        f.set("Konstanten", "K4", "@RechNr;1000;250;R;4;0");
        tPrintRec b = PrintFixture::beginRec();
        b.Texts[5] = "x@KundeNamex";
        b.Texts[13] = "@KundeName!";
        b.Values[0] = 14;
        b.Values[1] = 29.5; // halves go to the even neighbour: 30
        f.begin(b);
        f.send(PrintFixture::row(tPrintRec::ItemRow, { "@FirstDay - @LastDay", "", "" }));
        f.end();
        const QStringList t = f.textsOfPage(1);
        QVERIFY(t.contains("x@KundeName!x|@KundeName!;0;100"));
        // An empty expansion still records its text line.
        QVERIFY(t.contains(";0;150"));
        QVERIFY(t.contains("14.02.2024 01.03.2024;0;200"));
        QVERIFY(t.contains("0000000123;900;250")); // 10 characters of 10 points end at x 1000
        QVERIFY(t.contains("01.01.2024 - 31.01.2024;0;590"));
    }

    // A layout changed between two documents is read anew, also when its size stays the same.
    void changedLayoutIsReadAgain()
    {
        PrintFixture f;
        f.basicLayout();
        f.set("Konstanten", "MaxIndex", "1");
        f.set("Konstanten", "K1", "Erste;0;100;L;4;0");
        f.begin();
        QVERIFY(f.end().contains("T Erste;0;100"));
        f.set("Konstanten", "K1", "Zweit;0;100;L;4;0");
        f.begin();
        QVERIFY(f.end().contains("T Zweit;0;100"));
        f.set("Konstanten", "K1", "Dritt;0;100;L;4;0");
        f.begin();
        QVERIFY(f.end().contains("T Dritt;0;100"));
    }

    // The customer address block: first name and name, street, town two lines lower.
    void addressBlock()
    {
        PrintFixture f;
        f.basicLayout(FormFile::Kundenanschrift);
        f.set("Anschrift", "Font", "1");
        f.set("Anschrift", "XPos", "200");
        f.set("Anschrift", "YPos", "$12C"); // 300
        f.begin();
        f.end();
        QCOMPARE(f.document.mid(0, 5),
            QStringList({ "B", "F Arial;8;", "T Jürgen Müller;200;300", "T Hauptstr. 1; Hinterhaus;200;340",
                "T 12345 Musterstadt;200;420" }));
    }

    // Group headers (flag 8) swap text 0 with HeadRow; sum rows with value 0 = 1 need flag 2.
    void groupAndSumRows()
    {
        PrintFixture f;
        f.basicLayout(FormFile::ArtikelgruppenUeberschriften);
        f.set("Listen", "HeadRow", "1");
        f.begin();
        f.send(PrintFixture::row(tPrintRec::GroupHeader, { "", "Ortsgespräche" }, 0, 0));
        f.send(PrintFixture::row(tPrintRec::SumRow, { "Standort", "", "9,99" }, 1, 0));
        f.send(PrintFixture::row(tPrintRec::SumRow, { "Summe", "", "9,99" }, 0, 0));
        f.end();
        const QStringList t = f.textsOfPage(1);
        // y 590 after the header, + 50 - 40 for the paragraph; both columns 0 and 1 show text 0/1 swapped.
        QVERIFY(t.contains("Ortsgespräche;0;600"));
        QVERIFY(!t.join('|').contains("Standort"));
        QVERIFY(t.contains("Summe;0;640"));
    }

    // Begin-command values that cannot be converted end command 0 with an error.
    void conversionErrors_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<double>("source");
        QTest::addColumn<QString>("xpos");
        QTest::newRow("date") << "2024-01-31" << 0.0 << "0";
        QTest::newRow("paper source") << "31.01.2024" << 70000.0 << "0";
        QTest::newRow("address position") << "31.01.2024" << 0.0 << "links";
    }
    void conversionErrors()
    {
        QFETCH(QString, date);
        QFETCH(double, source);
        QFETCH(QString, xpos);
        PrintFixture f;
        f.basicLayout(FormFile::Kundenanschrift);
        f.set("Anschrift", "Font", "1");
        f.set("Anschrift", "XPos", xpos);
        tPrintRec b = PrintFixture::beginRec();
        b.Texts[0] = date;
        b.Values[2] = source;
        FormFileName = f.formFile();
        int result = 0;
        QVERIFY_THROWS_EXCEPTION(EPrintConversionError, ProcessPrintRec(b, result));
        // Commands after a failed begin draw nothing.
        ProcessPrintRec(PrintFixture::row(tPrintRec::ItemRow, { "x" }), result);
        QVERIFY(PageCommandList.isEmpty() || PageCommandList == QStringList { "B" });
    }

    // Command 0 on a layout file that is not there refuses, naming the file; nothing is drawn
    // and nothing is archived.
    void missingLayoutRefused()
    {
        PrintFixture f;
        FormFileName = f.dir() + "/fehlt.form";
        DoPrint = true;
        DoPreview = false;
        int result = 0;
        try {
            ProcessPrintRec(PrintFixture::beginRec(), result);
            QFAIL("command 0 went on without its layout");
        } catch (const EPrintLayoutError &e) {
            QVERIFY2(QString::fromStdString(e.what()).contains(f.dir() + "/fehlt.form"), e.what());
        }
        tPrintRec end;
        end.Command = tPrintRec::EndDocument;
        ProcessPrintRec(end, result);
        QVERIFY(!QFileInfo::exists(m_home.path() + "/Rechnung/0000000/20240131_0000000123.BRE"));
        QVERIFY(PageCommandList.isEmpty());
    }

    // Printing archives the list first (".BRE", or ".EVN" for the itemised layouts), then
    // replays it with the first-page source, the later-page source and duplex.
    void printArchivesThenPrints()
    {
        ScriptedPrompter prompter;
        PrintFixture f;
        f.basicLayout();
        f.set("PageSetup", "Page1Bottom", "2180");
        f.set("PageSetup", "PageBottom", "2180");
        const QString form = f.dir() + "/EVNPIN.FORM";
        QVERIFY(QFile::copy(f.formFile(), form));
        RecordingPrintDevice out;
        int outputs = 0;
        SetOutputDeviceFactory([&] {
            ++outputs;
            return std::make_unique<ForwardingPrintDevice>(&out);
        });
        auto print = [&] {
            out.clear();
            DoPrint = true;
            DoPreview = true;
            tPrintRec b = PrintFixture::beginRec();
            b.Values[2] = 1;
            b.Values[3] = 2;
            b.Values[4] = 2;
            FormFileName = form;
            f.send(b);
            for (int i = 0; i < 10; ++i)
                f.send(PrintFixture::row(tPrintRec::ItemRow, { QString::number(i) }));
            f.end();
        };
        print();
        QCOMPARE(f.pageCount(), 3);
        QCOMPARE(outputs, 1);
        QCOMPARE(out.pageSources(), QList<int>({ 1, 2, 2 }));
        QCOMPARE(out.events().first().duplex, 2);
        // The printer gets the words the list holds.
        QCOMPARE(out.texts().size(), int(f.document.filter(QRegularExpression("^T ")).size()));
        QCOMPARE(prompter.shown().size(), 0);

        const QString archive = m_home.path() + "/Rechnung/0000000/20240131_0000000123.EVN";
        QFile file(archive);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), ToCp1252(f.document.join("\r\n") + "\r\n"));
        file.close();

        // The same invoice again: the archive is kept, the clash reported, nothing printed.
        const QByteArray before = [&] {
            QFile a(archive);
            a.open(QIODevice::ReadOnly);
            return a.readAll();
        }();
        print();
        QCOMPARE(outputs, 1);
        QCOMPARE(prompter.shown().size(), 1);
        QVERIFY(prompter.shown().at(0).text.contains("existiert bereits"));
        QCOMPARE(prompter.shown().at(0).icon, TPrompter::Error);
        QFile again(archive);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QCOMPARE(again.readAll(), before);
    }

    void archiveName_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("name");
        QTest::newRow("evnPIN in capitals") << "/p/EVNPIN.FORM"
                                            << "20240131_123.EVN";
        QTest::newRow("evn") << "/p/evn.form"
                             << "20240131_123.EVN";
        QTest::newRow("invoice layout") << "/p/RechnungT1.form"
                                        << "20240131_123.BRE";
    }
    void archiveName()
    {
        QFETCH(QString, form);
        QFETCH(QString, name);
        QCOMPARE(InvoiceArchiveName("31.01.2024", "123", form), name);
    }

private:
    QTemporaryDir m_home;
};

QTEST_GUILESS_MAIN(TestPrintEngine)
#include "tst_printengine.moc"
