#include "UReKuOut.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UPrinterDevice.h"
#include "UPrompter.h"
#include "USafePath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {
TCustomIniStore *g_settings = nullptr;
TOutputDeviceFactory g_outputFactory;
TPreviewHandler g_previewHandler;
QString g_lastPdfFallback;

} // namespace

std::unique_ptr<QFile> NewPdfFallbackFile(QString &path)
{
    // Invoices hold names, addresses and calls: the folder is the user's (the group's in its
    // site folder) and the file the user's alone, made new under a name of its own, so that
    // neither a link another user put there nor the umask decides where and for whom it is.
    const QString dir = ProgramDir() + (TempSubdir.isEmpty() ? QStringLiteral("Temp/") : TempSubdir);
    auto file = std::make_unique<QFile>();
    path.clear();
    QString why;
    if (!MakePrivateFolder(dir, &why)) {
        WriteLog(why);
        return file;
    }
    const QString stem = dir + QStringLiteral("QuorMed_")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmsszzz"));
    // Two jobs within one millisecond (a print batch) get files of their own.
    path = stem + QStringLiteral(".pdf");
    int fd = -1;
    for (int n = 2; n < 1000; ++n) {
        fd = CreateNewFile(path, TFileShare::Private, &why);
        if (fd >= 0 || errno != EEXIST)
            break;
        path = stem + QStringLiteral("_%1.pdf").arg(n);
    }
    if (fd < 0)
        WriteLog(why);
    else if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        ::close(fd);
    return file;
}

void SetPrintSettings(TCustomIniStore *settings)
{
    g_settings = settings;
}

TCustomIniStore *PrintSettings()
{
    return g_settings ? g_settings : MainSettings;
}

QString PrintQueue()
{
    const TCustomIniStore *settings = PrintSettings();
    return ChoosePrinterName(settings
            ? settings->ReadString(QStringLiteral("Printer"), QStringLiteral("PrinterName"), QString())
            : QString());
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
// The output of PrintPages: the installed factory's device, the chosen queue, or a PDF file
// (pdfFallback receives its path) when the system has no printer.
std::unique_ptr<TPrintDevice> newOutputDevice(QString &pdfFallback)
{
    pdfFallback.clear();
    if (g_outputFactory)
        return g_outputFactory();
    const QString queue = PrintQueue();
    if (queue.isEmpty()) {
        return TQtPrintDevice::ForPdf(NewPdfFallbackFile(pdfFallback));
    }
    return TQtPrintDevice::ForPrinter(queue, PrintSettings());
}

// A message for the user and the log line that goes with it (empty: none).
struct TOutputMessage
{
    QString text;
    TPrompter::Icon icon = TPrompter::Error;
    QString log;
};

TOutputMessage failureMessage(const TPrintDevice *device, int documents)
{
    const QString why = device ? device->ErrorText() : QString();
    QString text
        = QStringLiteral("Der Druck ist fehlgeschlagen.") + (why.isEmpty() ? QString() : QLatin1Char(' ') + why);
    // Whatever is printed was archived first (the engine's documents, reprints from the archive).
    text += documents > 1
        ? QStringLiteral("\nDer Druckauftrag enthielt %1 Dokumente; sie können aus dem Archiv erneut gedruckt werden.")
              .arg(documents)
        : QStringLiteral("\nDie Seiten können aus dem Archiv erneut gedruckt werden.");
    return { text, TPrompter::Error, QStringLiteral("Druck fehlgeschlagen: ") + why };
}

TOutputMessage pdfFallbackMessage(const QString &path)
{
    return { PdfFallbackText(path), TPrompter::Information, QString() };
}

void show(const TOutputMessage &m)
{
    if (!m.log.isEmpty())
        WriteLog(m.log);
    Prompter().Message(m.text, m.icon);
}
} // namespace

QString PdfFallbackText(const QString &path)
{
    return QStringLiteral("Es ist kein Drucker eingerichtet. Der Ausdruck wurde als PDF-Datei gespeichert:\n")
        + QDir::toNativeSeparators(path);
}

namespace {

// One document for the batch's job.
struct TBatchTask
{
    bool endJob = false; // only end the open job
    std::unique_ptr<TPrintDevice> newJob; // the document begins a job on this device
    QString pdfFallback; // the PDF file newJob writes when the system has no printer
    QStringList list;
    int firstSource = 0, laterSource = 0, duplex = 0;
};

// Draws the documents of a print batch, in order, in a thread of its own while the program
// lays out the next ones (Qt draws text on printers and PDF files in any thread). Devices are
// made and settings read in the program's thread; the drawing thread only draws and collects
// what the user is to be told.
class TBatchPrinter
{
public:
    TBatchPrinter()
        : m_thread([this] { run(); })
    {
    }
    ~TBatchPrinter()
    {
        EndJob();
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    void Add(TBatchTask task)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // A bounded queue: the documents waiting to be drawn do not pile up in memory.
        m_changed.wait(lock, [this] { return m_queue.size() < 64; });
        m_queue.push_back(std::move(task));
        lock.unlock();
        m_changed.notify_all();
    }

    // Ends the open job once every document added is drawn; shows what the user is to be
    // told. False when a job failed.
    bool EndJob()
    {
        TBatchTask end;
        end.endJob = true;
        Add(std::move(end));
        QList<TOutputMessage> messages;
        bool failed = false;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_queue.empty() && !m_busy; });
            messages.swap(m_messages);
            failed = m_failedJobs > 0;
            m_failedJobs = 0;
        }
        for (const TOutputMessage &m : std::as_const(messages))
            show(m);
        return !failed;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            TBatchTask task = std::move(m_queue.front());
            m_queue.pop_front();
            m_busy = true;
            lock.unlock();
            m_changed.notify_all();
            process(task);
            lock.lock();
            m_busy = false;
            m_changed.notify_all();
        }
    }

    void report(const TOutputMessage &m, bool failure)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_messages << m;
        m_failedJobs += failure ? 1 : 0;
    }

    void endJob()
    {
        if (!m_device)
            return;
        if (m_failed || !m_device->EndDocument())
            report(failureMessage(m_device.get(), m_documents), true);
        else if (!m_pdfFallback.isEmpty())
            report(pdfFallbackMessage(m_pdfFallback), false);
        m_device.reset();
        m_documents = 0;
        m_failed = false;
    }

    void process(TBatchTask &task)
    {
        if (task.endJob || task.newJob)
            endJob();
        if (task.endJob)
            return;
        if (task.newJob) {
            m_device = std::move(task.newJob);
            m_pdfFallback = task.pdfFallback;
            m_failed = !m_device->BeginDocument(task.firstSource, task.duplex);
        } else if (!m_failed) {
            m_failed = !m_device->ContinueDocument(task.firstSource);
        }
        ++m_documents;
        // After a failure the job's remaining documents are only counted for the message.
        if (!m_failed)
            m_failed = !ReplayPageLines(task.list, *m_device, task.laterSource);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TBatchTask> m_queue;
    bool m_busy = false, m_stop = false;
    QList<TOutputMessage> m_messages;
    int m_failedJobs = 0;
    // The drawing thread's job.
    std::unique_ptr<TPrintDevice> m_device;
    QString m_pdfFallback;
    int m_documents = 0;
    bool m_failed = false;
    // Last: starts once everything above is there.
    std::thread m_thread;
};

// The print batch as the program's thread sees it.
struct TBatchState
{
    int depth = 0;
    std::unique_ptr<TPrintDevice> measuring;
    std::unique_ptr<TBatchPrinter> printer;
    bool jobOpen = false;
    int jobDuplex = 0;
    bool jobJoins = false;
    bool failed = false; // a job failed since the batch began or was last flushed
} g_batch;

bool endBatchJob()
{
    if (!g_batch.printer || !g_batch.jobOpen)
        return true;
    g_batch.jobOpen = false;
    if (g_batch.printer->EndJob())
        return true;
    g_batch.failed = true;
    return false;
}

void printInBatch(const QStringList &list, int firstSource, int laterSource, int duplex)
{
    if (!g_batch.printer)
        g_batch.printer = std::make_unique<TBatchPrinter>();
    TBatchTask task;
    task.list = list;
    task.firstSource = firstSource;
    task.laterSource = laterSource;
    task.duplex = duplex;
    if (!g_batch.jobOpen || !g_batch.jobJoins || duplex != g_batch.jobDuplex) {
        // The job before ends first and tells the user what became of it.
        endBatchJob();
        task.newJob = newOutputDevice(task.pdfFallback);
        g_lastPdfFallback = task.pdfFallback;
        if (!task.newJob) {
            show(failureMessage(nullptr, 1));
            g_batch.failed = true;
            return;
        }
        g_batch.jobOpen = true;
        g_batch.jobDuplex = duplex;
        g_batch.jobJoins = task.newJob->JoinsDocuments(duplex);
    }
    g_batch.printer->Add(std::move(task));
}
} // namespace

TPrintBatch::TPrintBatch()
{
    ++g_batch.depth;
}

TPrintDevice *PrintBatchMeasuringDevice(const std::function<std::unique_ptr<TPrintDevice>()> &make)
{
    if (g_batch.depth == 0)
        return nullptr;
    if (!g_batch.measuring)
        g_batch.measuring = make();
    return g_batch.measuring.get();
}

TPrintBatch::~TPrintBatch()
{
    if (--g_batch.depth == 0) {
        endBatchJob();
        g_batch.printer.reset();
        g_batch.measuring.reset();
        g_batch.failed = false;
    }
}

bool TPrintBatch::Flush()
{
    endBatchJob();
    const bool ok = !g_batch.failed;
    g_batch.failed = false;
    return ok;
}

bool PrintPages(const QStringList &list, int firstSource, int laterSource, int &result, int duplex)
{
    result = 0;
    if (g_batch.depth > 0) {
        // Drawn while the next document is laid out; a failure is reported when the job ends.
        if (list.contains(QString()))
            result = 1;
        printInBatch(list, firstSource, laterSource, duplex);
        return true;
    }
    bool emptyLine = false;
    const std::unique_ptr<TPrintDevice> device = newOutputDevice(g_lastPdfFallback);
    const bool ok = device && ReplayPageCommands(list, *device, firstSource, laterSource, duplex, &emptyLine);
    if (emptyLine)
        result = 1;
    if (!ok) {
        show(failureMessage(device.get(), 1));
        return false;
    }
    if (!g_lastPdfFallback.isEmpty())
        show(pdfFallbackMessage(g_lastPdfFallback));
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
