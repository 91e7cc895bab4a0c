#include "UChartPrint.h"

#include "UPrompter.h"
#include "UReKuOut.h"

#include <QChart>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

namespace {
QString &PrintFile()
{
    static QString file;
    return file;
}
} // namespace

bool PrintChartOn(QChart *chart, QPagedPaintDevice &device)
{
    if (!chart || !chart->scene())
        return false;
    device.setPageOrientation(QPageLayout::Landscape);
    device.setPageMargins(QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter);
    QPainter p;
    if (!p.begin(&device))
        return false;
    const QRectF page(0, 0, device.width(), device.height()); // the area inside the margins
    // The chart's own layout decides fonts and margins in screen units, so lay it out at a
    // screen-like width with the page's proportions and let the painter scale it up.
    const QSizeF oldSize = chart->size();
    const qreal w = 1200;
    const qreal h = w * page.height() / page.width();
    chart->resize(w, h);
    if (chart->layout())
        chart->layout()->activate();
    p.setRenderHint(QPainter::Antialiasing);
    chart->scene()->render(&p, page, QRectF(chart->scenePos(), QSizeF(w, h)), Qt::KeepAspectRatio);
    chart->resize(oldSize);
    if (chart->layout())
        chart->layout()->activate();
    return p.end();
}

bool PrintChart(QChart *chart)
{
    auto toPdf = [&](QPdfWriter &pdf) {
        pdf.setResolution(300);
        return PrintChartOn(chart, pdf);
    };
    if (!PrintFile().isEmpty()) {
        QPdfWriter pdf(PrintFile());
        return toPdf(pdf);
    }
    const QString queue = PrintQueue();
    bool done = false;
    if (queue.isEmpty()) {
        // No printer on this system: the page goes to a PDF file, as invoices do.
        QString path;
        const std::unique_ptr<QFile> file = NewPdfFallbackFile(path);
        QPdfWriter pdf(file.get());
        done = file->isOpen() && toPdf(pdf);
        if (done) {
            Prompter().Message(PdfFallbackText(path), TPrompter::Information);
            return true;
        }
    } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setPrinterName(queue);
        done = PrintChartOn(chart, printer);
    }
    if (!done)
        Prompter().Message(QStringLiteral("Der Druck ist fehlgeschlagen."), TPrompter::Error);
    return done;
}

void SetChartPrintFile(const QString &pdfFile)
{
    PrintFile() = pdfFile;
}
