#include "MemIniStore.h"
#include "RecordingPrintDevice.h"
#include "ScriptedPrompter.h"
#include "SharedSiteFolder.h"
#include "UCfg.h"
#include "UPrinterDevice.h"
#include "UReKuOut.h"

#include <QRegularExpression>
#include <QtTest>

namespace {
struct Word
{
    QString text;
    double xMm, yMm;
    int page;
};

// Every word of a PDF with the top left corner of its box in millimetres (pdftotext -bbox).
QList<Word> pdfWords(const QString &pdf)
{
    QProcess p;
    p.start("pdftotext", { "-bbox", pdf, "-" });
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QList<Word> words;
    int page = 0;
    static const QRegularExpression re(R"re(<page |<word xMin="(-?[\d.]+)" yMin="(-?[\d.]+)"[^>]*>([^<]*)</word>)re");
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(0).startsWith("<page")) {
            ++page;
            continue;
        }
        words.append(
            { m.captured(3), m.captured(1).toDouble() * 25.4 / 72, m.captured(2).toDouble() * 25.4 / 72, page });
    }
    return words;
}

int pdfPages(const QString &pdf)
{
    QProcess p;
    p.start("pdfinfo", { pdf });
    p.waitForFinished(30000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

const QStringList ThreePages { "B", "F DejaVu Sans;12;", "T Rechnung;200;300", "T Hauptstr. 1; Hinterhaus;200;400",
    "F DejaVu Sans;10;B", "T 12,34;1500;2500", "N", "F DejaVu Sans;10;", "T Seite2;1000;150", "N", "F DejaVu Sans;10;I",
    "T Ende;0;0", "E" };
} // namespace

class TestPageOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // No scheduler answers here, so this process sees no printer at all.
        qputenv("CUPS_SERVER", "localhost:1");
        QVERIFY(m_home.isValid());
        qputenv("QUORPBX_HOME", m_home.path().toUtf8());
    }

    // Lines of a command list: a "T" line's x and y are its last two fields, so a ";" in the
    // text stays; an "F" size that is not a number is marked.
    void parseCommand_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::newRow("text") << "T Rechnung;200;300" << int(TPageCommand::TextLine) << "Rechnung" << 200 << 300;
        QTest::newRow("semicolon kept") << "T Hauptstr. 1; Hinterhaus;-20;340" << int(TPageCommand::TextLine)
                                        << "Hauptstr. 1; Hinterhaus" << -20 << 340;
        QTest::newRow("empty text") << "T ;0;150" << int(TPageCommand::TextLine) << "" << 0 << 150;
        QTest::newRow("font") << "F Arial;8;BU" << int(TPageCommand::FontLine) << "Arial;8;BU" << 0 << 0;
        QTest::newRow("font size not a number") << "F Arial;x;B" << int(TPageCommand::FontLine) << "" << 0 << 0;
        QTest::newRow("empty") << "" << int(TPageCommand::EmptyLine) << "" << 0 << 0;
        QTest::newRow("new page") << "N" << int(TPageCommand::NewPageLine) << "" << 0 << 0;
    }
    void parseCommand()
    {
        QFETCH(QString, line);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(int, x);
        QFETCH(int, y);
        const TPageCommand c = ParsePageCommand(line);
        QCOMPARE(int(c.Command), kind);
        if (kind == TPageCommand::TextLine) {
            QCOMPARE(c.Text, text);
            QCOMPARE(c.X, x);
            QCOMPARE(c.Y, y);
            QCOMPARE(TextCommand(c.Text, c.X, c.Y), line);
        }
        if (kind == TPageCommand::FontLine) {
            QCOMPARE(c.FontSizeValid, !text.isEmpty());
            if (c.FontSizeValid)
                QCOMPARE(c.FontSpec.Text(), text);
        }
    }

    // 1/10 mm to pixels: nearest integer (halves to even), then divided by 10 toward zero.
    void unitConversion_data()
    {
        QTest::addColumn<double>("pxPerMm");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("pixel");
        QTest::newRow("2.5 x 1 = 2.5 -> 2 -> 0") << 2.5 << 1 << 0;
        QTest::newRow("2.5 x 5 = 12.5 -> 12 -> 1") << 2.5 << 5 << 1;
        QTest::newRow("2.5 x 7 = 17.5 -> 18 -> 1") << 2.5 << 7 << 1;
        QTest::newRow("2.5 x -5 -> -12 -> -1") << 2.5 << -5 << -1;
        QTest::newRow("600 dpi") << 4800.0 / 203 << 1000 << 2364;
        QTest::newRow("1200 dpi A4 width") << 9921.0 / 210 << 2100 << 9921;
    }
    void unitConversion()
    {
        QFETCH(double, pxPerMm);
        QFETCH(int, value);
        QFETCH(int, pixel);
        TDeviceMetrics m { pxPerMm, pxPerMm, 297, 600 };
        QCOMPARE(m.ToPixelX(value), pixel);
        QCOMPARE(m.ToPixelY(value), pixel);
    }

    // The replay reaches the device page by page: first-page source, later-page source on
    // every "N", duplex with the document; an empty line is skipped and reported.
    void replayToDevice()
    {
        QStringList list = ThreePages;
        list.insert(3, QString());
        SetOutputDeviceFactory([&] { return std::make_unique<RecordingPrintDevice>(); });
        int result = -1;
        QVERIFY(PrintPages(list, 1, 2, result, 2));
        QCOMPARE(result, 1);
        SetOutputDeviceFactory({});

        RecordingPrintDevice rec({ 4800.0 / 203, 4800.0 / 203, 290, 600 });
        bool empty = false;
        QVERIFY(ReplayPageCommands(list, rec, 1, 2, 2, &empty));
        QVERIFY(empty);
        QCOMPARE(rec.pageSources(), QList<int>({ 1, 2, 2 }));
        QCOMPARE(rec.events().first().duplex, 2);
        QCOMPARE(rec.texts(),
            QStringList({ "1:472,709:Rechnung", "1:472,945:Hauptstr. 1; Hinterhaus", "1:3546,5911:12,34",
                "2:2364,354:Seite2", "3:0,0:Ende" }));
        // A size that is not a number keeps the size and styles before it.
        RecordingPrintDevice fonts;
        ReplayPageCommands({ "F Arial;9;B", "F Courier;x;", "T a;0;0" }, fonts, 0, 0, 0);
        QCOMPARE(fonts.events().at(2).text, QStringLiteral("Courier;9;B"));
    }

    // In a print batch the documents join one job where the device allows it (drawn in a
    // thread of its own); a device that does not gets a job per document. The job ends with
    // the batch; a failed end is reported once, naming how many documents the job held.
    void batchJoinsDocuments_data()
    {
        QTest::addColumn<bool>("continues");
        QTest::addColumn<bool>("failEnd");
        QTest::addColumn<int>("jobs");
        QTest::newRow("one job") << true << false << 1;
        QTest::newRow("job per document") << false << false << 3;
        QTest::newRow("failed end") << true << true << 1;
    }
    void batchJoinsDocuments()
    {
        QFETCH(bool, continues);
        QFETCH(bool, failEnd);
        QFETCH(int, jobs);
        ScriptedPrompter prompter;
        RecordingPrintDevice out;
        out.setContinues(continues);
        out.setFailEnd(failEnd);
        int made = 0;
        SetOutputDeviceFactory([&] {
            ++made;
            return std::make_unique<ForwardingPrintDevice>(&out);
        });
        {
            TPrintBatch batch;
            int result = 0;
            for (int i = 0; i < 3; ++i)
                QVERIFY(PrintPages(ThreePages, 4, 5, result, 1));
        }
        SetOutputDeviceFactory({});
        QCOMPARE(made, jobs);
        int begins = 0, ends = 0;
        for (const auto &e : out.events()) {
            begins += e.kind == RecordingPrintDevice::Event::Begin ? 1 : 0;
            ends += e.kind == RecordingPrintDevice::Event::End ? 1 : 0;
        }
        QCOMPARE(begins, jobs);
        QCOMPARE(ends, jobs);
        // Each document's first page from its first-page source, the others from the later one.
        QCOMPARE(out.pageSources(), QList<int>({ 4, 5, 5, 4, 5, 5, 4, 5, 5 }));
        QCOMPARE(out.texts().count("4:200,300:Rechnung"), continues ? 1 : 0);
        if (failEnd) {
            QCOMPARE(prompter.shown().size(), 1);
            QVERIFY(prompter.shown().at(0).text.startsWith("Der Druck ist fehlgeschlagen."));
            QVERIFY2(prompter.shown().at(0).text.contains("3 Dokumente"), qPrintable(prompter.shown().at(0).text));
        } else {
            QCOMPARE(prompter.texts(), QStringList());
        }
    }

    // Without a printer a batch writes one PDF file (a new one when the duplex mode changes)
    // and tells the user once per file.
    void batchWithoutPrinterWritesOnePdf()
    {
        ScriptedPrompter prompter;
        int result = 0;
        QStringList pdfs;
        {
            TPrintBatch batch;
            QVERIFY(PrintPages(ThreePages, 0, 0, result, 1));
            QVERIFY(PrintPages(ThreePages, 0, 0, result, 1));
            pdfs << LastPdfFallbackPath();
            QVERIFY(PrintPages(ThreePages, 0, 0, result, 2));
            pdfs << LastPdfFallbackPath();
            QVERIFY(pdfs.at(0) != pdfs.at(1));
            QCOMPARE(prompter.shown().size(), 1);
        }
        QCOMPARE(prompter.shown().size(), 2);
        QVERIFY(prompter.shown().at(0).text.contains(pdfs.at(0)));
        QCOMPARE(pdfPages(pdfs.at(0)), 6);
        QCOMPARE(pdfPages(pdfs.at(1)), 3);
        // The second document starts on page 4 where the first started on page 1.
        const QList<Word> words = pdfWords(pdfs.at(0));
        QList<Word> rechnung;
        for (const Word &w : words)
            if (w.text == "Rechnung")
                rechnung << w;
        QCOMPARE(rechnung.size(), 2);
        QCOMPARE(rechnung.at(1).page, 4);
        QCOMPARE(rechnung.at(1).xMm, rechnung.at(0).xMm);
        QCOMPARE(rechnung.at(1).yMm, rechnung.at(0).yMm);
    }

    // A failing output is reported to the user, not only logged.
    void failedPrintIsReported()
    {
        ScriptedPrompter prompter;
        SetOutputDeviceFactory([] {
            auto d = std::make_unique<RecordingPrintDevice>();
            d->setFailBegin(true);
            return std::unique_ptr<TPrintDevice>(std::move(d));
        });
        int result = 0;
        QVERIFY(!PrintPages(ThreePages, 0, 0, result, 0));
        SetOutputDeviceFactory({});
        QCOMPARE(prompter.shown().size(), 1);
        QCOMPARE(prompter.shown().at(0).icon, TPrompter::Error);
    }

    // Replayed to PDF, every word lies where the list says (within half a millimetre), on
    // its page; a reprint from the archive gives the same words.
    void pdfWordsWhereTheListSays()
    {
        const QString pdf = m_home.filePath("list.pdf");
        QString error;
        QVERIFY2(PrintPagesToPdf(ThreePages, pdf, &error), qPrintable(error));
        QCOMPARE(pdfPages(pdf), 3);
        const QList<Word> words = pdfWords(pdf);
        struct Expect
        {
            QString text;
            double x, y;
            int page;
        };
        const QList<Expect> expected { { "Rechnung", 20, 30, 1 }, { "Hauptstr.", 20, 40, 1 }, { "12,34", 150, 250, 1 },
            { "Seite2", 100, 15, 2 }, { "Ende", 0, 0, 3 } };
        for (const Expect &e : expected) {
            auto it = std::find_if(words.begin(), words.end(), [&](const Word &w) { return w.text == e.text; });
            QVERIFY2(it != words.end(), qPrintable(e.text));
            QCOMPARE(it->page, e.page);
            QVERIFY2(qAbs(it->xMm - e.x) <= 0.5, qPrintable(QStringLiteral("%1 x %2").arg(e.text).arg(it->xMm)));
            QVERIFY2(qAbs(it->yMm - e.y) <= 0.5, qPrintable(QStringLiteral("%1 y %2").arg(e.text).arg(it->yMm)));
        }

        const QString name = "20240131_0000000123.BRE";
        QVERIFY(SaveInvoiceArchive(name, ThreePages));
        QStringList back;
        QVERIFY(LoadInvoiceArchive(name, back));
        QCOMPARE(back, ThreePages);
        const QString reprint = m_home.filePath("reprint.pdf");
        QVERIFY(PrintPagesToPdf(back, reprint));
        const QList<Word> again = pdfWords(reprint);
        QCOMPARE(again.size(), words.size());
        for (int i = 0; i < words.size(); ++i) {
            QCOMPARE(again.at(i).text, words.at(i).text);
            QCOMPARE(again.at(i).xMm, words.at(i).xMm);
            QCOMPARE(again.at(i).yMm, words.at(i).yMm);
        }
    }

    // Without any printer the pages go to a PDF file and the user is told where.
    void noPrinterPrintsToPdf()
    {
        ScriptedPrompter prompter;
        int result = 0;
        QVERIFY(PrintPages(ThreePages, 1, 2, result, 1));
        const QString pdf = LastPdfFallbackPath();
        QVERIFY(pdf.startsWith(m_home.path() + "/Temp/"));
        QCOMPARE(pdfPages(pdf), 3);
        QCOMPARE(prompter.shown().size(), 1);
        QVERIFY(prompter.shown().at(0).text.contains(pdf));
    }

    // A PDF made for want of a printer holds names, addresses and calls: whatever the umask,
    // its folder is the user's (the group's in the group's site folder) and the file the
    // user's alone.
    void noPrinterPdfIsPrivateWhateverTheUmask_data()
    {
        QTest::addColumn<bool>("groupFolder");
        QTest::newRow("own site folder") << false;
        QTest::newRow("group site folder 2770") << true;
    }
    void noPrinterPdfIsPrivateWhateverTheUmask()
    {
        QFETCH(bool, groupFolder);
        if (groupFolder && !SharedSite::IsRoot())
            QSKIP("needs root to give the site folder a group");
        QTemporaryDir home;
        QVERIFY(!groupFolder || SharedSite::MakeGroupFolder(home.path()));
        qputenv("QUORPBX_HOME", home.path().toUtf8());
        ScriptedPrompter prompter;
        int result = 0;
        bool printed = false;
        {
            SharedSite::UmaskScope umask(0);
            printed = PrintPages(ThreePages, 1, 2, result, 1);
        }
        qputenv("QUORPBX_HOME", m_home.path().toUtf8());
        QVERIFY(printed);
        const QString pdf = LastPdfFallbackPath();
        QVERIFY2(pdf.startsWith(home.path() + "/Temp/"), qPrintable(pdf));
        QCOMPARE(pdfPages(pdf), 3);
        QCOMPARE(SharedSite::ModeOf(home.filePath("Temp")), groupFolder ? 02770u : 0700u);
        QCOMPARE(SharedSite::ModeOf(pdf), 0600u);
    }

    // Paper sources map per site to a queue option; duplex becomes "sides".
    void cupsJobOptions_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("duplex");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("driver's choice") << 0 << 0 << QStringList();
        QTest::newRow("bare value is InputSlot")
            << 1 << 1 << QStringList { "InputSlot", "Tray1", "sides", "one-sided" };
        QTest::newRow("named option") << 2 << 2
                                      << QStringList { "media-source", "tray-2", "sides", "two-sided-long-edge" };
        QTest::newRow("source without entry") << 3 << 3 << QStringList { "sides", "two-sided-short-edge" };
    }
    void cupsJobOptions()
    {
        QFETCH(int, source);
        QFETCH(int, duplex);
        QFETCH(QStringList, options);
        MemIniStore settings;
        settings.WriteString("Printer", "PaperSource1", "Tray1");
        settings.WriteString("Printer", "PaperSource2", "media-source = tray-2");
        QCOMPARE(CupsJobOptions(source, duplex, PaperSourceSettings(&settings)), options);
    }

    void splitPages()
    {
        QCOMPARE(SplitPages({}), QList<QStringList>({ {} }));
        QCOMPARE(SplitPages({ "B", "F a;1;", "T x;1;2", "E" }), QList<QStringList>({ { "F a;1;", "T x;1;2" } }));
        QCOMPARE(SplitPages(ThreePages).size(), 3);
        QCOMPARE(SplitPages(ThreePages).at(2), QStringList({ "F DejaVu Sans;10;I", "T Ende;0;0" }));
    }

private:
    QTemporaryDir m_home;
};

QTEST_MAIN(TestPageOutput)
#include "tst_pageoutput.moc"
