#pragma once

#include "UPrintDevice.h"

#include <QHash>
#include <QStringList>

#include <memory>

class QFile;
class QPagedPaintDevice;
class QPrinter;
class QPdfWriter;
class QPainter;
class TCustomIniStore;

// The paper sources of the settings: [Printer] "PaperSource" + n, by n.
QHash<int, QString> PaperSourceSettings(const TCustomIniStore *settings);

// Job options of one CUPS job for a Windows paper source and duplex mode. Sources map per
// site through the paper source settings: "InputSlot=Tray2" names the option, a bare "Tray2"
// means InputSlot, "media-source=tray-2" suits IPP queues. Source 0 and sources without an
// entry leave the queue's default. Duplex: 1 one-sided, 2 two-sided-long-edge, 3
// two-sided-short-edge, anything else the queue's default. The result is name, value, name,
// value, ...
QStringList CupsJobOptions(int paperSource, int duplex, const QHash<int, QString> &sources);

// The printer of the settings' [Printer] PrinterName when the system has a queue of that
// name, else the system's default queue, else any queue; empty when there is none.
QString ChoosePrinterName(const QString &wanted);

// A printer queue or a PDF file as a print device. On a queue every page runs from the
// paper source of its own job: when a later page wants another source than the page before,
// the current job ends and a new one starts (CUPS takes sources per job, not per page). A job
// the scheduler does not take (a queue that rejects jobs, one that is gone) fails with the
// scheduler's reason.
class TQtPrintDevice : public TPrintDevice
{
public:
    static std::unique_ptr<TQtPrintDevice> ForPrinter(const QString &printerName, const TCustomIniStore *settings);
    // A4, no margins, 1200 dpi.
    static std::unique_ptr<TQtPrintDevice> ForPdf(const QString &path);
    // The same into a file already open for writing, kept by the device: nothing opens the
    // file again by its name, which someone may have pointed elsewhere in the meantime.
    static std::unique_ptr<TQtPrintDevice> ForPdf(std::unique_ptr<QFile> file);
    ~TQtPrintDevice() override;

    TDeviceMetrics Metrics() const override;
    void SetFont(const FormFile::TFontrec &font) override;
    int TextWidth(const QString &text) override;
    void DrawText(int x, int y, const QString &text) override;
    bool BeginDocument(int paperSource, int duplex) override;
    bool NewPage(int paperSource) override;
    bool EndDocument() override;
    QString ErrorText() const override { return m_error; }
    // Documents join the open job: always in a PDF file; on a queue only when printing
    // one-sided (two-sided, a document could begin on the back of the last one's sheet). A
    // first page that wants another paper source starts a job of its own (see NewPage).
    bool JoinsDocuments(int duplex) const override { return !m_printer || duplex == 1; }
    bool ContinueDocument(int paperSource) override;

    // Number of jobs sent to the queue so far (PDF: documents written).
    int JobCount() const { return m_jobs; }
    QString DocName() const { return m_docName; }
    void SetDocName(const QString &name) { m_docName = name; }

private:
    TQtPrintDevice() = default;
    bool startJob(int paperSource);
    bool endJob();
    // Hands the spooled job to the scheduler with its options; false when it is refused.
    bool submitJob();

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QFile> m_pdfFile; // outlives the writer that writes to it
    std::unique_ptr<QPdfWriter> m_pdf;
    QPagedPaintDevice *m_device = nullptr;
    std::unique_ptr<QPainter> m_painter;
    std::unique_ptr<TPainterPrintDevice> m_renderer;
    QHash<int, QString> m_sources; // [Printer] PaperSource<n> as the job began
    QStringList m_jobOptions;
    QString m_spoolFile; // the open job's pages, written by Qt's engine
    int m_duplex = 0;
    int m_jobs = 0;
    QString m_docName = QStringLiteral("QuorMed");
    QString m_error;
};
