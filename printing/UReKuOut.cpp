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

bool PrintPages(const QStringList &list, int firstSource, int laterSource, int &result, int duplex)
{
    result = 0;
    g_lastPdfFallback.clear();
    std::unique_ptr<TPrintDevice> device;
    if (g_outputFactory) {
        device = g_outputFactory();
    } else {
        const TCustomIniStore *settings = PrintSettings();
        const QString wanted = settings
            ? settings->ReadString(QStringLiteral("Printer"), QStringLiteral("PrinterName"), QString())
            : QString();
        const QString queue = ChoosePrinterName(wanted);
        if (queue.isEmpty()) {
            g_lastPdfFallback = fallbackPdfPath();
            device = TQtPrintDevice::ForPdf(g_lastPdfFallback);
        } else {
            device = TQtPrintDevice::ForPrinter(queue, settings);
        }
    }
    bool emptyLine = false;
    const bool ok = device && ReplayPageCommands(list, *device, firstSource, laterSource, duplex, &emptyLine);
    if (emptyLine)
        result = 1;
    if (!ok) {
        const QString why = device ? device->ErrorText() : QString();
        Prompter().Message(
            QStringLiteral("Der Druck ist fehlgeschlagen.") + (why.isEmpty() ? QString() : QLatin1Char(' ') + why),
            TPrompter::Error);
        WriteLog(QStringLiteral("Druck fehlgeschlagen: ") + why);
        return false;
    }
    if (!g_lastPdfFallback.isEmpty())
        Prompter().Message(
            QStringLiteral("Es ist kein Drucker eingerichtet. Der Ausdruck wurde als PDF-Datei gespeichert:\n")
                + QDir::toNativeSeparators(g_lastPdfFallback),
            TPrompter::Information);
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
