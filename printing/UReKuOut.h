#pragma once

#include "UPrintDevice.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TCustomIniStore;

// Page output: a finished page command list (see UReKuFR.h) to paper, to a PDF file, to the
// page archive and to the preview.

// The settings the output reads ([Printer] PrinterName and PaperSource<n>): MainSettings
// unless one is set here (tests, tools). nullptr brings back MainSettings.
void SetPrintSettings(TCustomIniStore *settings);
TCustomIniStore *PrintSettings();

// The queue printed on: [Printer] PrinterName of the print settings when the system has it,
// else the system's default queue, else any; empty when the system has no printer.
QString PrintQueue();

// Where PrintPages draws: by default the queue of [Printer] PrinterName (or the system's
// default queue), or a PDF file when the system has no printer at all. Tests install a
// device of their own; the factory is called once per PrintPages.
using TOutputDeviceFactory = std::function<std::unique_ptr<TPrintDevice>()>;
void SetOutputDeviceFactory(TOutputDeviceFactory factory);

// Replays the list on the printer: page 1 from firstSource, later pages from laterSource,
// duplex mode as Windows numbers it (0 driver's choice, 1 simplex, 2 long edge, 3 short
// edge). result becomes 1 when the list holds an empty line (it is skipped), else 0.
// Without any printer the pages go to a PDF file in the program's temporary folder and the
// user is told where. A failure is reported to the user; false then. Inside a print batch
// the document may join the open job (see TPrintBatch).
bool PrintPages(const QStringList &list, int firstSource, int laterSource, int &result, int duplex);
// A print batch: while one is open, PrintPages keeps its output job open and adds each
// document to it where that changes nothing on paper (TPrintDevice::ContinueDocument); the
// job ends with the batch or at Flush(). One job instead of one per document saves the
// job's set-up and the fonts embedded in every job. Batches nest; the outermost one ends the
// job. A failed job is reported once, naming how many documents it held.
class TPrintBatch
{
public:
    TPrintBatch();
    ~TPrintBatch();
    TPrintBatch(const TPrintBatch &) = delete;
    TPrintBatch &operator=(const TPrintBatch &) = delete;
    // Ends the open job now (the batch stays open for the next documents). False when it or
    // any job of the batch before it failed; the user was told.
    bool Flush();
};

// Within a print batch, a measuring device kept until the batch ends (made by make when
// first asked for); nullptr outside a batch.
TPrintDevice *PrintBatchMeasuringDevice(const std::function<std::unique_ptr<TPrintDevice>()> &make);

// Replays the list into a PDF file (A4, no margins). error receives the reason on failure.
bool PrintPagesToPdf(const QStringList &list, const QString &path, QString *error = nullptr);
// Path of the PDF file of the last PrintPages that found no printer (empty otherwise).
QString LastPdfFallbackPath();
// Where output goes when the system has no printer: a new PDF file in the program's temporary
// folder, open for writing (path: its name, even when it could not be made), and what the user
// is told about it.
std::unique_ptr<QFile> NewPdfFallbackFile(QString &path);
QString PdfFallbackText(const QString &path);

// Archive file name of a document: "yyyymmdd_<number>" from the invoice date
// ("dd.mm.yyyy") and number, with ".EVN" when the layout's name contains "evn.form" or
// "evnPIN.form" (any case), else ".BRE". The folder rule is the foundation's
// (InvoiceArchivePath).
QString InvoiceArchiveName(const QString &invoiceDate, const QString &invoiceNumber, const QString &formFileName);

// The preview (a modal window of the gui library, which installs itself with
// InstallPreviewHandler() of UReKuPre.h). Without one, ShowPreviewList tells the user that no
// preview is available.
// The handler's result: 0, or PreviewEndsRun when the user wants no further previews of the
// run that showed this one.
constexpr int PreviewEndsRun = 2;
using TPreviewHandler = std::function<void(const QStringList &list, int &result)>;
void SetPreviewHandler(TPreviewHandler handler);
void ShowPreviewList(const QStringList &list, int &result);
