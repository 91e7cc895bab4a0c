#include "UPrinterDevice.h"

#include "UIniStore.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <utility>

#include <cups/cups.h>
#include <malloc.h>

QHash<int, QString> PaperSourceSettings(const TCustomIniStore *settings)
{
    static const QString prefix = QStringLiteral("PaperSource");
    QHash<int, QString> sources;
    if (!settings)
        return sources;
    QStringList keys;
    settings->ReadSection(QStringLiteral("Printer"), keys);
    for (const QString &key : std::as_const(keys)) {
        bool ok = false;
        const int n = key.startsWith(prefix, Qt::CaseInsensitive) ? key.mid(prefix.size()).toInt(&ok) : 0;
        if (ok && n != 0)
            sources.insert(n, settings->ReadString(QStringLiteral("Printer"), key, QString()));
    }
    return sources;
}

QStringList CupsJobOptions(int paperSource, int duplex, const QHash<int, QString> &sources)
{
    QStringList o;
    const QString v = paperSource != 0 ? sources.value(paperSource).trimmed() : QString();
    if (!v.isEmpty()) {
        const qsizetype eq = v.indexOf(QLatin1Char('='));
        if (eq > 0)
            o << v.left(eq).trimmed() << v.mid(eq + 1).trimmed();
        else
            o << QStringLiteral("InputSlot") << v;
    }
    switch (duplex) {
    case 1:
        o << QStringLiteral("sides") << QStringLiteral("one-sided");
        break;
    case 2:
        o << QStringLiteral("sides") << QStringLiteral("two-sided-long-edge");
        break;
    case 3:
        o << QStringLiteral("sides") << QStringLiteral("two-sided-short-edge");
        break;
    default:
        break;
    }
    return o;
}

QString ChoosePrinterName(const QString &wanted)
{
    const QStringList names = QPrinterInfo::availablePrinterNames();
    if (!wanted.isEmpty() && names.contains(wanted))
        return wanted;
    const QString def = QPrinterInfo::defaultPrinterName();
    if (!def.isEmpty() && names.contains(def))
        return def;
    return names.isEmpty() ? QString() : names.first();
}

std::unique_ptr<TQtPrintDevice> TQtPrintDevice::ForPrinter(const QString &printerName, const TCustomIniStore *settings)
{
    std::unique_ptr<TQtPrintDevice> d(new TQtPrintDevice);
    d->m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    d->m_printer->setPrinterName(printerName);
    d->m_printer->setFullPage(false);
    d->m_device = d->m_printer.get();
    // The paper sources are read now: a print batch draws its pages in a thread of its own,
    // and the settings may live in the database.
    d->m_sources = PaperSourceSettings(settings);
    return d;
}

std::unique_ptr<TQtPrintDevice> TQtPrintDevice::ForPdf(const QString &path)
{
    std::unique_ptr<TQtPrintDevice> d(new TQtPrintDevice);
    d->m_pdf = std::make_unique<QPdfWriter>(path);
    d->m_pdf->setResolution(1200);
    d->m_pdf->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    d->m_device = d->m_pdf.get();
    return d;
}

std::unique_ptr<TQtPrintDevice> TQtPrintDevice::ForPdf(std::unique_ptr<QFile> file)
{
    std::unique_ptr<TQtPrintDevice> d(new TQtPrintDevice);
    d->m_pdfFile = std::move(file);
    d->m_pdf = std::make_unique<QPdfWriter>(d->m_pdfFile.get());
    d->m_pdf->setResolution(1200);
    d->m_pdf->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
    d->m_device = d->m_pdf.get();
    return d;
}

TQtPrintDevice::~TQtPrintDevice()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    if (!m_spoolFile.isEmpty())
        QFile::remove(m_spoolFile);
}

TDeviceMetrics TQtPrintDevice::Metrics() const
{
    return TPainterPrintDevice::MetricsOf(*m_device);
}

void TQtPrintDevice::SetFont(const FormFile::TFontrec &font)
{
    if (!m_renderer)
        m_renderer = std::make_unique<TPainterPrintDevice>(nullptr, Metrics());
    m_renderer->SetFont(font);
}

int TQtPrintDevice::TextWidth(const QString &text)
{
    return m_renderer ? m_renderer->TextWidth(text) : 0;
}

void TQtPrintDevice::DrawText(int x, int y, const QString &text)
{
    if (m_renderer)
        m_renderer->DrawText(x, y, text);
}

namespace {
// The PDF engine builds every page in a buffer that grows and is freed again. Behind a long
// command list the freed buffer sits at the top of the heap, and the C library would hand it
// back to the system after every page only to fault it in again for the next; keeping some
// free memory at the top halves the time of a long document.
void keepHeapTop()
{
    static const bool done = [] {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
        mallopt(M_TOP_PAD, 64 * 1024 * 1024);
        return true;
    }();
    Q_UNUSED(done);
}
} // namespace

bool TQtPrintDevice::startJob(int paperSource)
{
    keepHeapTop();
    if (m_printer) {
        m_printer->setDocName(m_docName);
        m_jobOptions = CupsJobOptions(paperSource, m_duplex, m_sources);
        // Qt's engine writes the job's pages into a file of ours, which we hand to the
        // scheduler ourselves (endJob): Qt would add a "sides" of its own before ours and not
        // tell whether the queue took the job.
        QTemporaryFile spool(QDir::tempPath() + QStringLiteral("/quorpbx-job-XXXXXX.prn"));
        spool.setAutoRemove(false);
        if (!spool.open()) {
            m_error = QStringLiteral("Der Druckauftrag konnte nicht angelegt werden: ") + spool.errorString();
            return false;
        }
        m_spoolFile = spool.fileName();
        spool.close();
        m_printer->setOutputFileName(m_spoolFile);
    } else {
        m_pdf->setTitle(m_docName);
        m_pdf->setCreator(QStringLiteral("quorPBX"));
    }
    if (!m_painter)
        m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_device)) {
        m_error = m_printer
            ? QStringLiteral("Der Drucker \"%1\" konnte nicht gestartet werden.").arg(m_printer->printerName())
            : QStringLiteral("Die PDF-Datei konnte nicht geschrieben werden.");
        return false;
    }
    ++m_jobs;
    // The font in force carries over into the next job.
    if (m_renderer)
        m_renderer->SetPainter(m_painter.get());
    else
        m_renderer = std::make_unique<TPainterPrintDevice>(m_painter.get(), Metrics());
    // Texts of one font go to the job together.
    m_renderer->SetCollecting(true);
    return true;
}

bool TQtPrintDevice::endJob()
{
    if (m_renderer)
        m_renderer->FlushText();
    if (m_painter && m_painter->isActive() && !m_painter->end()) {
        m_error = QStringLiteral("Der Druckauftrag konnte nicht abgeschlossen werden.");
        if (!m_spoolFile.isEmpty())
            QFile::remove(std::exchange(m_spoolFile, QString()));
        return false;
    }
    return m_spoolFile.isEmpty() || submitJob();
}

bool TQtPrintDevice::submitJob()
{
    const QString file = std::exchange(m_spoolFile, QString());
    // Exactly the options of the job: its paper, and source and sides as asked for.
    QList<QByteArray> texts { QByteArrayLiteral("media"), m_printer->pageLayout().pageSize().key().toUtf8() };
    for (const QString &t : std::as_const(m_jobOptions))
        texts << t.toUtf8();
    cups_option_t *options = nullptr;
    int count = 0;
    for (qsizetype i = 0; i + 1 < texts.size(); i += 2)
        count = cupsAddOption(texts.at(i).constData(), texts.at(i + 1).constData(), count, &options);
    // A queue is named without its instance ("queue/instance").
    const QByteArray queue = m_printer->printerName().section(QLatin1Char('/'), 0, 0).toUtf8();
    const int job = cupsPrintFile(
        queue.constData(), QFile::encodeName(file).constData(), m_docName.toUtf8().constData(), count, options);
    cupsFreeOptions(count, options);
    QFile::remove(file);
    if (job <= 0) {
        m_error = QStringLiteral("Die Warteschlange \"%1\" hat den Druckauftrag nicht angenommen: %2")
                      .arg(QString::fromUtf8(queue), QString::fromUtf8(cupsLastErrorString()));
        return false;
    }
    return true;
}

bool TQtPrintDevice::BeginDocument(int paperSource, int duplex)
{
    m_duplex = duplex;
    m_error.clear();
    return startJob(paperSource);
}

bool TQtPrintDevice::NewPage(int paperSource)
{
    if (!m_painter || !m_painter->isActive())
        return false;
    if (m_renderer)
        m_renderer->FlushText();
    if (m_printer && CupsJobOptions(paperSource, m_duplex, m_sources) != m_jobOptions) {
        // Another paper source: the next pages are a job of their own.
        if (!endJob())
            return false;
        return startJob(paperSource);
    }
    if (!m_device->newPage()) {
        m_error = QStringLiteral("Eine neue Seite konnte nicht begonnen werden.");
        return false;
    }
    return true;
}

bool TQtPrintDevice::ContinueDocument(int paperSource)
{
    if (!NewPage(paperSource))
        return false;
    // The document starts as one in a job of its own: no font of ours in force.
    m_painter->setFont(QFont());
    m_renderer = std::make_unique<TPainterPrintDevice>(m_painter.get(), Metrics());
    m_renderer->SetCollecting(true);
    return true;
}

bool TQtPrintDevice::EndDocument()
{
    const bool ok = endJob();
    m_renderer.reset();
    return ok;
}
