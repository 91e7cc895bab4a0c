// The invoice run per person over a month (default 2,000 persons and 300,000 calls in 31 days,
// built by quorpbx-benchsite next to this program) with itemised lists on the demo layouts,
// printed, against reading the month's calls once with one SELECT. Run in turns in one process:
// - the run printed to PDF files (the engine's output on a machine without a printer);
// - the same run printed to a device that records nothing (engine, database and archive only);
// - the bare SELECT of the same calls;
// - the invoice run per extension (every extension of the site) to the device that records nothing;
// - both runs with their commands going nowhere (what the run itself costs: database and commands).
// bench_invoicerun [persons] [calls] [rounds]

#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "ScriptedPrompter.h"
#include "UCallEvaluation.h"
#include "UDB_Arvelo.h"
#include "UDateTime.h"
#include "UFirebirdEnv.h"
#include "UInvoiceRun.h"
#include "UPrinterDevice.h"
#include "UReKuFR.h"
#include "UReKuOut.h"
#include "UTarife.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Draws nothing: what the run costs without rendering pages.
class NullDevice : public TPrintDevice
{
public:
    TDeviceMetrics Metrics() const override { return { 10.0, 10.0, 297, 254.0 }; }
    void SetFont(const FormFile::TFontrec &font) override { m_size = font.Size; }
    int TextWidth(const QString &text) override { return int(text.size()) * m_size; }
    void DrawText(int, int, const QString &) override { }

private:
    int m_size = 10;
};

double Seconds(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    NameProcessTimeZone(); // as Admin_Arvelo does
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);
    const int persons = argc > 1 ? QByteArray(argv[1]).toInt() : 2000;
    const int calls = argc > 2 ? QByteArray(argv[2]).toInt() : 300000;
    const int rounds = argc > 3 ? QByteArray(argv[3]).toInt() : 2;

    FreshDatabase fdb;
    if (!fdb.isValid()) {
        std::fprintf(stderr, "no database: %s\n", qPrintable(fdb.error()));
        return 1;
    }
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quorpbx-benchsite"),
            { fdb.path(), QStringLiteral("--persons"), QString::number(persons), QStringLiteral("--calls"),
                QString::number(calls), QStringLiteral("--days"), QStringLiteral("31") });
        p.waitForFinished(-1);
        std::printf("site: %s\n", p.readAll().trimmed().constData());
        if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            return 1;
    }
    TDataModule_Hosp_Arvelo dm;
    if (!fdb.connect(dm)) {
        std::fprintf(stderr, "no connection\n");
        return 1;
    }
    // The program folder with the demo layouts; the archive of the printed invoices lands there.
    QTemporaryDir home;
    for (const char *name : { "RechnungT1.form", "RechnungR1.form", "evn.form", "evnPIN.form" })
        QFile::copy(QStringLiteral(QUORPBX_DEMO_LAYOUTS "/") + QLatin1String(name), home.filePath(QLatin1String(name)));
    qputenv("QUORPBX_HOME", home.path().toUtf8());
    TMyDBIniFile settings(dm.Database(), QStringLiteral("hospital.ini"));
    TTarife tariffs(&settings);
    SetPrintSettings(&settings);
    ScriptedPrompter prompter;

    // The site's calls end yesterday and begin 30 days before.
    const QDate last = QDate::currentDate().addDays(-1);
    const QDateTime from(last.addDays(-30), QTime(0, 0)), to(last, QTime(23, 59, 59));
    TInvoiceRunOptions o;
    o.mode = TInvoiceRunOptions::PerPerson;
    o.fromText = PeriodText(from.date(), from.time());
    o.toText = PeriodText(to.date(), to.time());
    o.evn = true;
    o.evnExtra = true;
    o.vatText = QStringLiteral("19");
    o.firstNumberText = QStringLiteral("0000000001");
    {
        QSqlQuery q(dm.Database());
        q.exec(QStringLiteral("SELECT NAME, VORNAME, TARIFIDX, PATID FROM PIN ORDER BY NAME, VORNAME"));
        while (q.next())
            o.entries << QStringList { q.value(0).toString().trimmed(), q.value(1).toString().trimmed(),
                QString::number(q.value(2).toInt()), QString::number(q.value(3).toInt()) };
    }
    // The extensions as the call evaluation page lists them.
    TInvoiceRunOptions byExtension = o;
    byExtension.mode = TInvoiceRunOptions::PerExtension;
    byExtension.entries.clear();
    {
        QSqlQuery q(dm.Database());
        q.exec(QStringLiteral("SELECT NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN FROM NST ORDER BY NST"));
        while (q.next())
            byExtension.entries << QStringList { q.value(0).toString().trimmed(), QString::number(q.value(1).toInt()),
                q.value(2).toString().trimmed(), q.value(3).toString().trimmed(), q.value(4).toString().trimmed() };
    }
    const QString bare = QStringLiteral("SELECT PATID, TIMEANFANG, ZIELNR, DAUER, PULSE, BETRAG FROM CALLS "
                                        "WHERE TIMEANFANG >= ? AND TIMEANFANG <= ?");
    int listed = 0;
    auto readOnce = [&] {
        QSqlQuery q(dm.Database());
        q.setForwardOnly(true);
        q.prepare(bare);
        q.addBindValue(from);
        q.addBindValue(to);
        q.exec();
        listed = 0;
        while (q.next()) {
            for (int c = 0; c < 6; ++c)
                q.value(c);
            ++listed;
        }
    };
    readOnce(); // warm the cache

    QTemporaryDir pdfs;
    int documents = 0; // print jobs
    auto archived = [&] {
        int n = 0;
        QDirIterator it(home.filePath(QStringLiteral("Rechnung")), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++n;
        }
        return n;
    };
    auto reset = [&] {
        dm.ExecSQL(QStringLiteral("DELETE FROM RECHNUNG"));
        QDir(home.filePath(QStringLiteral("Rechnung"))).removeRecursively();
        documents = 0;
    };
    TInvoiceRunResult result;
    auto runTo = [&](bool pdf, const TInvoiceRunOptions &options) {
        SetMeasuringDeviceFactory([pdf]() -> std::unique_ptr<TPrintDevice> {
            if (pdf)
                return TQtPrintDevice::ForPdf(QString());
            return std::make_unique<NullDevice>();
        });
        SetOutputDeviceFactory([&, pdf]() -> std::unique_ptr<TPrintDevice> {
            ++documents;
            if (pdf)
                return TQtPrintDevice::ForPdf(pdfs.filePath(QStringLiteral("doc%1.pdf").arg(documents % 8)));
            return std::make_unique<NullDevice>();
        });
        DoPrint = true;
        DoPreview = false;
        TInvoiceRun run(dm, settings, tariffs);
        result = run.Run(options);
    };

    int commands = 0;
    auto commandsOnly = [&](const TInvoiceRunOptions &options) {
        // A preview looks the next number up for every invoice: in an empty table.
        reset();
        DoPrint = false;
        DoPreview = true;
        commands = 0;
        TInvoiceRun run(dm, settings, tariffs);
        run.SetSink([&](const tPrintRec &) { ++commands; });
        result = run.Run(options);
    };

    double base = 1e9, toPdf = 1e9, toNothing = 1e9, extensions = 1e9, personsOwn = 1e9, extensionsOwn = 1e9;
    for (int r = 0; r < rounds; ++r) {
        base = std::min(base, Seconds(readOnce));
        reset();
        toPdf = std::min(toPdf, Seconds([&] { runTo(true, o); }));
        if (!result.ok) {
            std::fprintf(stderr, "run stopped: %s\n", qPrintable(result.message));
            return 1;
        }
        const int pdfDocuments = archived();
        const int pdfJobs = documents;
        reset();
        toNothing = std::min(toNothing, Seconds([&] { runTo(false, o); }));
        std::printf("round %d: %d invoices, %d documents printed in %d jobs\n", r + 1, int(result.numbers.size()),
            pdfDocuments, pdfJobs);
        reset();
        extensions = std::min(extensions, Seconds([&] { runTo(false, byExtension); }));
        if (!result.ok) {
            std::fprintf(stderr, "run per extension stopped: %s\n", qPrintable(result.message));
            return 1;
        }
        std::printf(
            "round %d: %d invoices per extension, %d print jobs\n", r + 1, int(result.numbers.size()), documents);
        personsOwn = std::min(personsOwn, Seconds([&] { commandsOnly(o); }));
        const int personCommands = commands;
        extensionsOwn = std::min(extensionsOwn, Seconds([&] { commandsOnly(byExtension); }));
        std::printf("round %d: commands per person %d, per extension %d\n", r + 1, personCommands, commands);
    }
    std::printf("calls read once: %d in %.2f s\n", listed, base);
    std::printf("invoice run per person, printed to PDF: %.2f s, ratio %.1f\n", toPdf, toPdf / base);
    std::printf("invoice run per person, pages not rendered: %.2f s, ratio %.1f\n", toNothing, toNothing / base);
    std::printf("invoice run per extension, pages not rendered: %.2f s, ratio %.1f\n", extensions, extensions / base);
    std::printf("invoice run per person, commands only: %.2f s, ratio %.1f\n", personsOwn, personsOwn / base);
    std::printf("invoice run per extension, commands only: %.2f s, ratio %.1f\n", extensionsOwn, extensionsOwn / base);
    if (!prompter.texts().isEmpty())
        std::printf("messages: %s\n", qPrintable(prompter.texts().join(QStringLiteral(" | "))));
    SetMeasuringDeviceFactory({});
    SetOutputDeviceFactory({});
    SetPrintSettings(nullptr);
    // The engine ends while its lock folder, beside the database in the temporary folder, is there.
    dm.CloseDatabase();
    ShutdownFirebirdClient();
    return 0;
}
