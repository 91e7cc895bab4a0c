#include "UReKuOut.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UPrinterDevice.h"
#include "UPrompter.h"

#include <QDateTime>
#include <QDir>

namespace {
TCustomIniStore *g_settings = nullptr;
TOutputDeviceFactory g_outputFactory;
TPreviewHandler g_previewHandler;
QString g_lastPdfFallback;

QString fallbackPdfPath()
{
    const QString dir = ProgramDir() + (TempSubdir.isEmpty() ? QStringLiteral("Temp/") : TempSubdir);
    QDir().mkpath(dir);
    return dir + QStringLiteral("QuorMed_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz")) + QStringLiteral(".pdf");
}
} // namespace

void SetPrintSettings(TCustomIniStore *settings)
{
    g_settings = settings;
}

TCustomIniStore *PrintSettings()
{
    return g_settings ? g_settings : MainSettings;
}

void SetOutputDeviceFactory(TOutputDeviceFactory factory)
{
    g_outputFactory = std::move(factory);
}

QString LastPdfFallbackPath()
{
    return g_lastPdfFallback;
}

namespace {
// The open job of the print batch.
struct TBatchJob
{
    int depth = 0;
    std::unique_ptr<TPrintDevice> device;
    int documents = 0;
    QString pdfFallback;
} g_batch;

// The output of PrintPages: the installed factory's device, the chosen queue, or a PDF file
// (pdfFallback receives its path) when the system has no printer.
std::unique_ptr<TPrintDevice> newOutputDevice(QString &pdfFallback)
{
    pdfFallback.clear();
    if (g_outputFactory)
        return g_outputFactory();
    const TCustomIniStore *settings = PrintSettings();
    const QString wanted = settings
        ? settings->ReadString(QStringLiteral("Printer"), QStringLiteral("PrinterName"), QString())
        : QString();
    const QString queue = ChoosePrinterName(wanted);
    if (queue.isEmpty()) {
        pdfFallback = fallbackPdfPath();
        return TQtPrintDevice::ForPdf(pdfFallback);
    }
    return TQtPrintDevice::ForPrinter(queue, settings);
}

void reportFailure(const TPrintDevice *device, int documents)
{
    const QString why = device ? device->ErrorText() : QString();
    QString text = QStringLiteral("Der Druck ist fehlgeschlagen.") + (why.isEmpty() ? QString() : QLatin1Char(' ') + why);
    if (documents > 1)
        text += QStringLiteral("\nDer Druckauftrag enthielt %1 Dokumente; sie können aus dem Archiv erneut gedruckt werden.")
                    .arg(documents);
    Prompter().Message(text, TPrompter::Error);
    WriteLog(QStringLiteral("Druck fehlgeschlagen: ") + why);
}

void reportPdfFallback(const QString &path)
{
    Prompter().Message(
        QStringLiteral("Es ist kein Drucker eingerichtet. Der Ausdruck wurde als PDF-Datei gespeichert:\n")
            + QDir::toNativeSeparators(path),
        TPrompter::Information);
}

// Ends the batch's open job.
bool endBatchJob()
{
    if (!g_batch.device)
        return true;
    const std::unique_ptr<TPrintDevice> device = std::move(g_batch.device);
    const int documents = g_batch.documents;
    g_batch.documents = 0;
    if (!device->EndDocument()) {
        reportFailure(device.get(), documents);
        return false;
    }
    if (!g_batch.pdfFallback.isEmpty())
        reportPdfFallback(g_batch.pdfFallback);
    return true;
}

bool printInBatch(const QStringList &list, int firstSource, int laterSource, bool &emptyLine, int duplex)
{
    bool ok = false;
    if (g_batch.device && g_batch.device->ContinueDocument(firstSource, duplex)) {
        ok = ReplayPageLines(list, *g_batch.device, laterSource, &emptyLine);
    } else {
        // A failure of the job before was reported; this document goes to a new one.
        endBatchJob();
        g_batch.device = newOutputDevice(g_batch.pdfFallback);
        g_lastPdfFallback = g_batch.pdfFallback;
        ok = g_batch.device && g_batch.device->BeginDocument(firstSource, duplex)
            && ReplayPageLines(list, *g_batch.device, laterSource, &emptyLine);
    }
    ++g_batch.documents;
    if (!ok) {
        reportFailure(g_batch.device.get(), g_batch.documents);
        g_batch.device.reset();
        g_batch.documents = 0;
    }
    return ok;
}
} // namespace

TPrintBatch::TPrintBatch()
{
    ++g_batch.depth;
}

TPrintBatch::~TPrintBatch()
{
    if (--g_batch.depth == 0)
        endBatchJob();
}

bool TPrintBatch::Flush()
{
    return endBatchJob();
}

bool PrintPages(const QStringList &list, int firstSource, int laterSource, int &result, int duplex)
{
    result = 0;
    bool emptyLine = false;
    if (g_batch.depth > 0) {
        const bool ok = printInBatch(list, firstSource, laterSource, emptyLine, duplex);
        if (emptyLine)
            result = 1;
        return ok;
    }
    const std::unique_ptr<TPrintDevice> device = newOutputDevice(g_lastPdfFallback);
    const bool ok = device && ReplayPageCommands(list, *device, firstSource, laterSource, duplex, &emptyLine);
    if (emptyLine)
        result = 1;
    if (!ok) {
        reportFailure(device.get(), 1);
        return false;
    }
    if (!g_lastPdfFallback.isEmpty())
        reportPdfFallback(g_lastPdfFallback);
    return true;
}

bool PrintPagesToPdf(const QStringList &list, const QString &path, QString *error)
{
    const std::unique_ptr<TQtPrintDevice> device = TQtPrintDevice::ForPdf(path);
    if (ReplayPageCommands(list, *device, 0, 0, 0))
        return true;
    if (error)
        *error = device->ErrorText();
    return false;
}

QString InvoiceArchiveName(const QString &invoiceDate, const QString &invoiceNumber, const QString &formFileName)
{
    const QString stamp = invoiceDate.mid(6, 4) + invoiceDate.mid(3, 2) + invoiceDate.mid(0, 2);
    const bool itemised = formFileName.contains(QLatin1String("evn.form"), Qt::CaseInsensitive)
        || formFileName.contains(QLatin1String("evnPIN.form"), Qt::CaseInsensitive);
    return stamp + QLatin1Char('_') + invoiceNumber + (itemised ? QStringLiteral(".EVN") : QStringLiteral(".BRE"));
}

void SetPreviewHandler(TPreviewHandler handler)
{
    g_previewHandler = std::move(handler);
}

void ShowPreviewList(const QStringList &list, int &result)
{
    result = 0;
    if (g_previewHandler) {
        g_previewHandler(list, result);
        return;
    }
    Prompter().Message(QStringLiteral("Die Vorschau ist in diesem Programm nicht verfügbar."), TPrompter::Warning);
}
