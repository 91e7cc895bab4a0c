// An itemised call list of 2,000 pages to PDF through the print engine (commands, layout,
// command list, replay), against drawing the same words straight onto a QPdfWriter. Both run
// in this process, taking turns; peak memory is measured in a child process per side.
//   bench_print [rounds]            time ratio
//   bench_print --memory engine|direct   one run, prints its peak resident size

#include "MyIniFil.h"
#include "UCfg.h"
#include "UPrinterDevice.h"
#include "UReKuFR.h"
#include "UReKuOut.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {
int Pages = 2000; // BENCH_PRINT_PAGES changes it, to see whether memory grows with the pages

struct Text
{
    int font, x, y; // font index, pixels
    QString text;
};

QString g_dir;
QElapsedTimer g_phase;
double g_layoutMs = 0, g_replayMs = 0; // the engine's two steps, summed over the timed runs

void writeLayout(const QString &path)
{
    TMyIniFile ini(path);
    const QList<QPair<QString, QString>> page { { "Page1Top", "500" }, { "Page1Bottom", "150" }, { "PageTop", "250" },
        { "PageBottom", "150" }, { "LineDistance", "40" }, { "ParagraphDistance", "45" }, { "BillType", "$10" } };
    for (const auto &kv : page)
        ini.WriteString("PageSetup", kv.first, kv.second);
    ini.WriteString("Fonts", "MaxFontIdx", "2");
    ini.WriteString("Fonts", "Font0", "DejaVu Sans;10;B");
    ini.WriteString("Fonts", "Font1", "DejaVu Sans;8;");
    ini.WriteString("Fonts", "Font2", "DejaVu Sans;8;B");
    ini.WriteString("Konstanten", "MaxIndex", "2");
    ini.WriteString("Konstanten", "K1", "Einzelverbindungsnachweis @RechNr;200;200;L;4;0");
    ini.WriteString("Konstanten", "K2", "Seite @AktPage;1900;2850;R;4;1");
    ini.WriteString("Listen", "Spaltenzahl", "4");
    ini.WriteString("Listen", "ZSNoRab", "4");
    ini.WriteString("Listen", "ZSRab", "5");
    ini.WriteString("Listen", "Spalte0", "0;250;L;Datum;;2;2;1");
    ini.WriteString("Listen", "Spalte1", "1;200;L;Zeit;;2;2;1");
    ini.WriteString("Listen", "Spalte2", "2;500;L;Ziel;Nummer;2;2;1");
    ini.WriteString("Listen", "Spalte3", "3;300;R;Dauer;;2;2;1");
    ini.WriteString("Listen", "Spalte4", "4;300;R;Betrag;EUR;2;2;1");
}

// The engine: commands to a command list, the list replayed into a PDF file.
int runEngine(const QString &pdf, QStringList *keep = nullptr)
{
    g_phase.start();
    FormFileName = g_dir + "/evn.form";
    DoPrint = false;
    DoPreview = true;
    QStringList document;
    SetPreviewHandler([&](const QStringList &list, int &) { document = list; });
    SetMeasuringDeviceFactory([] { return TQtPrintDevice::ForPdf(QString()); });
    tPrintRec r;
    r.Command = tPrintRec::BeginDocument;
    r.Texts[0] = "31.01.2024";
    r.Texts[1] = "0000004711";
    int result = 0;
    ProcessPrintRec(r, result);
    r = tPrintRec();
    r.Command = tPrintRec::ItemRow;
    // About 59 rows a page: 2870 - 150 below, 45 x 4 kept together, 40 a row.
    // Rows until the last page is reached; the page number is the engine's own macro.
    for (int i = 0; MacroValues()[0].toInt() < Pages; ++i) {
        r.Texts[0] = QStringLiteral("%1.01.2024").arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        r.Texts[1] = QStringLiteral("%1:%2").arg(i % 24, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        r.Texts[2] = QStringLiteral("0301 %1").arg(100000 + i * 7 % 900000);
        r.Texts[3] = QStringLiteral("00:%1").arg(i % 60, 2, 10, QLatin1Char('0'));
        r.Texts[4] = QStringLiteral("0,%1").arg(i % 90 + 10);
        r.Texts[5] = QStringLiteral("0,05");
        ProcessPrintRec(r, result);
    }
    r = tPrintRec();
    r.Command = tPrintRec::EndDocument;
    ProcessPrintRec(r, result);
    SetPreviewHandler({});
    g_layoutMs += g_phase.nsecsElapsed() / 1e6;
    g_phase.start();
    PrintPagesToPdf(document, pdf);
    g_replayMs += g_phase.nsecsElapsed() / 1e6;
    if (keep)
        *keep = document;
    return int(document.count("N")) + 1;
}

// The same words, pre-positioned, drawn straight onto a QPdfWriter.
void runDirect(const QList<QList<Text>> &pages, const QList<FormFile::TFontrec> &fonts, const QString &pdf)
{
    QPdfWriter w(pdf);
    w.setResolution(1200);
    w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    const TDeviceMetrics m = TPainterPrintDevice::MetricsOf(w);
    QList<QFont> qfonts;
    for (const auto &f : fonts)
        qfonts << TPainterPrintDevice::MakeFont(f, m);
    QPainter p(&w);
    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            w.newPage();
        int current = -1;
        for (const Text &t : pages.at(i)) {
            if (t.font != current) {
                p.setFont(qfonts.at(t.font));
                current = t.font;
            }
            p.drawText(QPointF(t.x, t.y + p.fontMetrics().ascent()), t.text);
        }
    }
}

// The engine's words as the direct drawing takes them.
void wordsOf(const QStringList &list, QList<QList<Text>> &pages, QList<FormFile::TFontrec> &fonts)
{
    QPdfWriter probe(QString {});
    probe.setResolution(1200);
    probe.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    const TDeviceMetrics m = TPainterPrintDevice::MetricsOf(probe);
    pages = { {} };
    int font = 0;
    for (const QString &l : list) {
        const TPageCommand c = ParsePageCommand(l);
        if (c.Command == TPageCommand::NewPageLine) {
            pages.append(QList<Text>());
        } else if (c.Command == TPageCommand::FontLine) {
            font = int(fonts.indexOf(c.FontSpec));
            if (font < 0) {
                fonts << c.FontSpec;
                font = int(fonts.size()) - 1;
            }
        } else if (c.Command == TPageCommand::TextLine) {
            pages.last().append({ font, m.ToPixelX(c.X), m.ToPixelY(c.Y), c.Text });
        }
    }
}

// Peak resident size of this process in KiB. (getrusage would report the parent's peak in
// a child started from it: Linux keeps it across exec.)
long peakKb()
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (qEnvironmentVariableIntValue("BENCH_PRINT_PAGES") > 0)
        Pages = qEnvironmentVariableIntValue("BENCH_PRINT_PAGES");
    QTemporaryDir dir;
    g_dir = dir.path();
    writeLayout(g_dir + "/evn.form");
    const QStringList args = app.arguments();

    if (args.size() >= 3 && args.at(1) == "--memory") {
        const long before = peakKb();
        QStringList list;
        if (args.at(2) == "engine") {
            runEngine(g_dir + "/e.pdf", &list);
            qint64 bytes = 0;
            // Each string's block (header, characters, terminator, allocator's word) and the list's array.
            for (const QString &l : std::as_const(list))
                bytes += ((24 + (l.capacity() + 1) * 2 + 15) / 16) * 16;
            bytes += list.capacity() * qsizetype(sizeof(QString));
            std::printf("%ld %ld %lld\n", before, peakKb(), bytes / 1024);
        } else {
            // The words come from a file so that no command list is ever held here.
            QList<QList<Text>> pages;
            QList<FormFile::TFontrec> fonts;
            QStringList l2;
            LoadStringsFromFile(args.at(3), l2);
            wordsOf(l2, pages, fonts);
            l2.clear();
            const long words = peakKb();
            runDirect(pages, fonts, g_dir + "/d.pdf");
            std::printf("%ld %ld %ld\n", before, peakKb(), words);
        }
        return 0;
    }

    const int rounds = args.size() > 1 ? args.at(1).toInt() : 3;
    QStringList list;
    const int pages = runEngine(g_dir + "/warm.pdf", &list);
    QList<QList<Text>> words;
    QList<FormFile::TFontrec> fonts;
    wordsOf(list, words, fonts);
    SaveStringsToFile(g_dir + "/list.txt", list);
    list.clear();
    runDirect(words, fonts, g_dir + "/warm2.pdf");

    double engineMs = 0, directMs = 0;
    g_layoutMs = g_replayMs = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        runEngine(g_dir + "/e.pdf");
        engineMs += t.nsecsElapsed() / 1e6;
        t.start();
        runDirect(words, fonts, g_dir + "/d.pdf");
        directMs += t.nsecsElapsed() / 1e6;
    }
    std::printf("pages %d, rounds %d\n", pages, rounds);
    std::printf("engine: %.0f ms per run, %.0f pages/s\n", engineMs / rounds, pages * rounds * 1000.0 / engineMs);
    std::printf(
        "direct QPdfWriter: %.0f ms per run, %.0f pages/s\n", directMs / rounds, pages * rounds * 1000.0 / directMs);
    std::printf("time ratio engine/direct: %.2f (layout %.0f ms, replay %.0f ms per run)\n", engineMs / directMs,
        g_layoutMs / rounds, g_replayMs / rounds);

    auto child = [&](const QStringList &a) {
        QProcess p;
        p.start(QCoreApplication::applicationFilePath(), a);
        p.waitForFinished(600000);
        return QString::fromLatin1(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    };
    const QStringList e = child({ "--memory", "engine" });
    const QStringList d = child({ "--memory", "direct", g_dir + "/list.txt" });
    if (e.size() == 3 && d.size() == 3) {
        std::printf("peak memory: engine %ld KiB (%ld KiB at start; its command list about %ld KiB)\n",
            e.at(1).toLong(), e.at(0).toLong(), e.at(2).toLong());
        std::printf("peak memory: direct %ld KiB (%ld KiB at start, %ld KiB once its words were read)\n",
            d.at(1).toLong(), d.at(0).toLong(), d.at(2).toLong());
        std::printf("peak memory ratio engine/direct: %.2f; engine above start less its list: %ld KiB, direct above "
                    "its words: %ld KiB\n",
            e.at(1).toDouble() / d.at(1).toDouble(), e.at(1).toLong() - e.at(0).toLong() - e.at(2).toLong(),
            d.at(1).toLong() - d.at(2).toLong());
    }
    return 0;
}
