#include "UPrinterDevice.h"

#include "UIniStore.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>

#include <malloc.h>

namespace {
// Qt's CUPS print engine takes job options as name/value pairs under this property.
const auto CupsOptionsProperty = QPrintEngine::PrintEnginePropertyKey(0xfe00);
} // namespace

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

TQtPrintDevice::~TQtPrintDevice()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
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
        // Qt names the sides of every job itself; without a duplex mode of ours that is the queue's own.
        if (m_duplex < 1 || m_duplex > 3)
            m_printer->setDuplex(QPrinterInfo::printerInfo(m_printer->printerName()).defaultDuplexMode());
        m_printer->printEngine()->setProperty(CupsOptionsProperty, m_jobOptions);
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
