// The demo site as a new user gets it: quorpbx-demosite fills a fresh database and writes the
// four invoice layouts, the importer bills the calls, and an invoice run of last month works at
// once, to the recording device and to a PDF file whose words are read back.

#include "CupsScheduler.h"
#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "RecordingPrintDevice.h"
#include "RunProgram.h"
#include "ScriptedPrompter.h"
#include "UCallEvaluation.h"
#include "UCfg.h"
#include "UDesigner.h"
#include "UInvoiceRun.h"
#include "UMulLang.h"
#include "UPrinterDevice.h"
#include "UReKuFR.h"
#include "UReKuOut.h"
#include "UFbStatement.h"
#include "UStatRun.h"
#include "UStatScript.h"
#include "UTarife.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QStringList Layouts { "RechnungT1.form", "RechnungR1.form", "evn.form", "evnPIN.form" };

QString bin(const QString &program)
{
    return qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath()) + '/' + program;
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text of pages first to last (0: to the end).
QString pdfText(const QString &pdf, int first = 1, int last = 0)
{
    QStringList args { "-layout", "-f", QString::number(first) };
    if (last > 0)
        args << "-l" << QString::number(last);
    return RunProgram("pdftotext", args << pdf << "-");
}

} // namespace

class TestDemoSite : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    QTemporaryDir m_site;
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("demosite") };
    std::unique_ptr<TMyDBIniFile> m_settings;
    std::unique_ptr<TTarife> m_tariffs;

    QString site(const QString &name) const { return m_site.filePath(name); }
    QStringList rows(const QString &select)
    {
        QStringList l;
        m_dm.QueryToStrings(l, select);
        return l;
    }
    TInvoiceRunOptions lastMonth(TInvoiceRunOptions::Mode mode, const QStringList &entries)
    {
        const TPeriod month = PreviousMonth(QDate::currentDate());
        TInvoiceRunOptions o;
        o.mode = mode;
        for (const QString &e : entries)
            o.entries << e.split('/');
        o.fromText = PeriodText(month.from.date(), month.from.time());
        o.toText = PeriodText(month.to.date(), month.to.time());
        o.evn = true;
        o.evnExtra = true;
        o.vatText = m_settings->ReadString("Fibu", "MWSTSatz", "");
        o.firstNumberText = m_settings->ReadString("Fibu", "FirstRechnungsNr", "");
        return o;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QDir(m_site.path()).mkpath("Log");
        QProcess fill;
        fill.setProcessChannelMode(QProcess::ForwardedChannels);
        fill.start(bin("quorpbx-demosite"), { m_fdb.path(), site("import"), m_site.path() });
        QVERIFY(fill.waitForFinished(60000));
        QCOMPARE(fill.exitCode(), 0);

        QProcess imp;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUORPBX_START_WAIT_MS", "0");
        env.insert("QUORPBX_NO_DIALOGS", "1");
        env.insert("QUORPBX_FILE_SETTLE_MS", "0");
        env.insert("XDG_DATA_HOME", site("data"));
        imp.setProcessEnvironment(env);
        imp.setWorkingDirectory(m_site.path());
        imp.setProcessChannelMode(QProcess::ForwardedChannels);
        imp.start(bin("quorPBXImp"), { "/I=1", "/D=" + m_fdb.path(), "/N=SYSDBA", "/P=masterkey", "--once" });
        QVERIFY(imp.waitForFinished(120000));
        QCOMPARE(imp.exitCode(), 0);

        QVERIFY(m_fdb.connect(m_dm));
        m_settings = std::make_unique<TMyDBIniFile>(m_dm.Database(), QStringLiteral("hospital.ini"));
        m_tariffs = std::make_unique<TTarife>(m_settings.get());
        qputenv("QUORPBX_HOME", m_site.path().toUtf8());
        SetPrintSettings(m_settings.get());
        SetMeasuringDeviceFactory([] { return std::make_unique<RecordingPrintDevice>(); });
        SetPreviewHandler([](const QStringList &, int &) {});
        DoPrint = true;
        DoPreview = false;
    }
    void cleanupTestCase()
    {
        SetMeasuringDeviceFactory({});
        SetOutputDeviceFactory({});
        SetPreviewHandler({});
        SetPrintSettings(nullptr);
        qunsetenv("QUORPBX_HOME");
    }
    void init()
    {
        QVERIFY(m_dm.ExecSQL("DELETE FROM RECHNUNG"));
        QDir(site("Rechnung")).removeRecursively();
    }

    // A new patient of the demo tariff can be given a PIN as its patients have one.
    void patientsFollowTheirTariffsPinRule()
    {
        QStringList rows;
        QVERIFY(m_dm.QueryToStrings(rows, "SELECT TARIFIDX || '|' || PIN FROM PIN"));
        QVERIFY(!rows.isEmpty());
        for (const QString &r : std::as_const(rows)) {
            const int rule = m_tariffs->GetPinLength(r.section('|', 0, 0).toInt());
            QVERIFY2(rule > 0 && r.section('|', 1).trimmed().size() == rule, qPrintable(r));
        }
    }

    // The layouts as stored in the sources; the designer reads each without a message and
    // writes it back byte for byte, and the engine sees the table of the itemised list.
    void layoutsLoadWithoutMessages_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &n : Layouts)
            QTest::newRow(qPrintable(n)) << n;
    }
    void layoutsLoadWithoutMessages()
    {
        QFETCH(QString, name);
        const QByteArray stored = fileBytes(qEnvironmentVariable("QUORPBX_SOURCE_DIR") + "/tools/demo/" + name);
        QVERIFY(!stored.isEmpty());
        QCOMPARE(fileBytes(site(name)), stored);
        ScriptedPrompter prompter;
        TDesigner designer;
        QCOMPARE(designer.LoadFromFile(site(name)), 0);
        QCOMPARE(prompter.texts(), QStringList());
        QTemporaryDir out;
        QCOMPARE(designer.SaveToFile(out.filePath(name)), 0);
        QCOMPARE(fileBytes(out.filePath(name)), stored);
        const FormFile::TEngineLayout l = FormFile::ReadEngineLayoutFile(site(name));
        QCOMPARE(l.Columns.size(), 7);
        QCOMPARE(l.Columns.at(3).TextIndex, 3); // the dialled number
        QVERIFY(l.Has(FormFile::ArtikelgruppenUeberschriften)); // group headers are printed
    }

    // The designer's path of the demo: each tariff names layouts that are on the site, the macro
    // list holds every macro those layouts use (a name, a blank, a description), and the main
    // window may be closed.
    void designerPathOfTheDemo()
    {
        QStringList named;
        for (int slot : { 0, 1 })
            for (int n : { 0, 1 }) {
                const QString file = m_tariffs->GetFormFile(slot, n);
                QVERIFY2(!file.isEmpty() && QFile::exists(site(file)), qPrintable(QString("%1/%2").arg(slot).arg(n)));
                named << file;
            }
        named.sort();
        QStringList all = Layouts;
        all.sort();
        QCOMPARE(named, all);

        QStringList macroLines;
        QVERIFY(LoadStringsFromFile(site("makros.txt"), macroLines));
        QStringList listed;
        for (const QString &line : std::as_const(macroLines)) {
            QVERIFY2(line.indexOf(' ') > 1 && !line.section(' ', 1).trimmed().isEmpty(), qPrintable(line));
            listed << line.section(' ', 0, 0);
        }
        const QRegularExpression macro("@[A-Za-z0-9]+");
        for (const QString &name : Layouts) {
            QStringList lines;
            QVERIFY(LoadStringsFromFile(site(name), lines));
            for (const QString &line : std::as_const(lines))
                for (const auto &m : macro.globalMatch(line))
                    QVERIFY2(listed.contains(m.captured()), qPrintable(name + ": " + m.captured()));
        }
        QCOMPARE(m_settings->ReadString("Admin", "MayClose", "0"), QString("1"));
    }

    // The site's translation table offers German to the language choices and leaves texts as written.
    void germanTranslationTable()
    {
        const QByteArray stored = fileBytes(qEnvironmentVariable("QUORPBX_SOURCE_DIR") + "/tools/demo/quorPBX.lng");
        QVERIFY(stored.startsWith("DEU\r\n"));
        QCOMPARE(fileBytes(site("quorPBX.lng")), stored);
        const TMulLang table(site("quorPBX.lng"));
        QCOMPARE(table.GetLanguages(), QStringLiteral("DEU"));
        QCOMPARE(table.Translate(QStringLiteral("&Gesprächsauswertungen"), QStringLiteral("DEU")),
            QStringLiteral("Gesprächsauswertungen"));
    }

    // A new user finds two statistics on the page and runs them with their defaults at once:
    // calls and charges per extension of last month, admissions per station.
    void statisticsScriptsRun()
    {
        TMyDBIniFile scripts(m_dm.Database(), QStringLiteral("statist.ini"));
        const QString admin = m_settings->ReadString("User", "admin", "");
        const QString rights = "," + admin.section(';', 1, 1) + ",";
        QStringList listed;
        for (const TStatisticsGroup &g : BuildStatisticsTree(scripts, rights, "Unbekannt"))
            listed << g.Scripts;
        QCOMPARE(listed.size(), 2);
        QMap<QString, QStringList> results;
        for (const QString &name : listed) {
            const TStatisticsScript s = ReadStatisticsScript(scripts, name, "Unbekannt");
            QStringList inputs;
            for (const QString &input : s.Input)
                inputs << ExpandScriptDateMacros(input.section(';', 3, 3), QDate::currentDate());
            QString sql, error;
            QVERIFY2(ExpandScriptPlaceholders(s.Sql.join('\n'), inputs, TPlaceholderMode::Sql, &sql, &error),
                qPrintable(error));
            TStatisticsRun run(m_dm.Database());
            QVERIFY2(run.Open(sql.split('\n'), &error), qPrintable(name + ": " + error));
            TFbCursor &c = run.Cursor();
            while (c.Next()) {
                QStringList row;
                for (int col = 0; col < c.ColumnCount(); ++col) {
                    const QVariant v = c.Value(col);
                    row << (v.metaType() == QMetaType::fromType<TFbDecimal>() ? v.value<TFbDecimal>().Text()
                                                                               : v.toString());
                }
                results[name] << row.join('|');
            }
            QVERIFY2(c.Error().isEmpty(), qPrintable(c.Error()));
            QVERIFY(s.Chart);
        }
        const QStringList perExtension = results.value(QStringLiteral("Gespräche und Gebühren je Nebenstelle"));
        QCOMPARE(perExtension.size(), 3);
        for (const QString &row : perExtension) {
            const QStringList f = row.split('|');
            QVERIFY2(f.at(1).toInt() > 0, qPrintable(row));
            if (f.at(0) != "202") // its calls are partly incoming, the others' all charged
                QVERIFY2(f.at(3).toDouble() > 0, qPrintable(row));
        }
        QCOMPARE(perExtension.at(0).section('|', 0, 0), QStringLiteral("201"));
        QCOMPARE(results.value(QStringLiteral("Aufnahmen je Station")), (QStringList { "201|1|1", "203|1|1" }));
    }

    // Last month's calls are there; an invoice by extension and one by person run at once,
    // each with its itemised list, and the printed pages name the invoice and masked numbers.
    void invoicesOfLastMonth()
    {
        const TPeriod month = PreviousMonth(QDate::currentDate());
        QStringList n = rows("SELECT COUNT(*) FROM CALLS WHERE VNST = '203' AND PATID > 0 AND TIMEANFANG >= '"
            + month.from.toString("yyyy-MM-dd") + "'");
        QVERIFY2(n.value(0).toInt() > 5, qPrintable(n.join(',')));
        const QStringList patid = rows("SELECT PATID FROM PIN WHERE PIN = '4722'");
        QCOMPARE(patid.size(), 1);

        RecordingPrintDevice out;
        SetOutputDeviceFactory([&] { return std::make_unique<ForwardingPrintDevice>(&out); });
        ScriptedPrompter prompter;
        TInvoiceRun run(m_dm, *m_settings, *m_tariffs);
        TInvoiceRunResult r = run.Run(lastMonth(TInvoiceRunOptions::PerExtension, { "201/1/Station 2A/KST 2100/T" }));
        QVERIFY2(r.ok, qPrintable(r.message));
        r = run.Run(lastMonth(TInvoiceRunOptions::PerPerson, { "Beispiel/Max/1/" + patid.first() }));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.numbers, QStringList({ "0000000002" }));
        QCOMPARE(prompter.texts(), QStringList());

        QStringList texts;
        for (const auto &e : out.events())
            texts << e.text;
        QVERIFY(texts.contains("0000000001"));
        QVERIFY(texts.contains("Max Beispiel")); // the address block and the list's heading
        QVERIFY(texts.contains("Bahnhofweg 7"));
        int masked = 0;
        for (const QString &t : texts)
            masked += t.endsWith("***") ? 1 : 0;
        QVERIFY(masked > 5);
        QCOMPARE(rows("SELECT RECHNR || '/' || NST || '/' || EVN FROM RECHNUNG ORDER BY RECHNR"),
            QStringList({ "0000000001/201/T", "0000000002//T" }));
        QCOMPARE(QDir(site("Rechnung")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    // Printed to PDF (as on a machine without a printer): the invoice and its itemised list go
    // out in one job, the invoice naming its number, the list the masked numbers.
    void printedToPdf()
    {
        QTemporaryDir pdfs;
        QStringList files;
        SetOutputDeviceFactory([&] {
            files << pdfs.filePath(QStringLiteral("job%1.pdf").arg(files.size() + 1));
            return std::unique_ptr<TPrintDevice>(TQtPrintDevice::ForPdf(files.last()));
        });
        ScriptedPrompter prompter;
        TInvoiceRun run(m_dm, *m_settings, *m_tariffs);
        const TInvoiceRunResult r
            = run.Run(lastMonth(TInvoiceRunOptions::PerExtension, { "203/1/Station 3B/KST 3100/T" }));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(prompter.texts(), QStringList());
        QCOMPARE(files.size(), 1);
        const QString invoice = pdfText(files.at(0), 1, 1);
        QVERIFY2(invoice.contains("0000000001"), qPrintable(invoice));
        QVERIFY(invoice.contains("Station 3B"));
        const QString list = pdfText(files.at(0), 2);
        QVERIFY2(list.contains(QRegularExpression(R"(\d{3,}\*\*\*)")), qPrintable(list));
        QVERIFY(list.contains("Einzelgesprächsnachweis"));
        QVERIFY(list.contains("Gesamtbetrag"));
    }

    // The same run on a cups-pdf queue: both documents arrive in one PDF file of the scheduler.
    void printedOnCupsPdfQueue()
    {
        if (QStandardPaths::findExecutable("lpadmin", { "/usr/sbin", "/usr/bin" }).isEmpty()
            || !QFileInfo::exists("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"))
            QSKIP("CUPS with cups-pdf is not installed");
        const TCupsPdfQueue cups(QStringLiteral("quordemo"), QStringLiteral("lsb/usr/cups-pdf/CUPS-PDF_opt.ppd"));
        if (!cups.Skip().isEmpty())
            QSKIP(qPrintable(cups.Skip()));
        QVERIFY2(cups.Error().isEmpty(), qPrintable(cups.Error()));
        const QString &queue = cups.Name();
        RunProgram("lpadmin", { "-p", queue, "-o", "Label-default=2" });
        m_settings->WriteString("Printer", "PrinterName", queue);
        // Measured and printed on the queue itself, as in the program.
        SetOutputDeviceFactory({});
        SetMeasuringDeviceFactory({});
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

        ScriptedPrompter prompter;
        TInvoiceRun invoices(m_dm, *m_settings, *m_tariffs);
        const TInvoiceRunResult r
            = invoices.Run(lastMonth(TInvoiceRunOptions::PerExtension, { "202/1/Station 2A Flur/KST 2100/F" }));
        m_settings->WriteString("Printer", "PrinterName", "");
        SetMeasuringDeviceFactory([] { return std::make_unique<RecordingPrintDevice>(); });
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(prompter.texts(), QStringList());

        // The invoice and its itemised list went out as one job; cups-pdf names its file with the
        // job number.
        const QStringList ids = CupsJobsDone(queue, 1, 60000);
        QCOMPARE(ids.size(), 1);
        QStringList texts;
        for (const QString &id : ids) {
            const QString found = CupsPdfOutput(id, started, 15000);
            QVERIFY2(!found.isEmpty(), qPrintable("no PDF of job " + id));
            QVERIFY(RunProgram("pdfinfo", { found }).contains(QRegularExpression(R"(Pages:\s+([2-9]|\d\d))")));
            texts << pdfText(found, 1, 1) << pdfText(found, 2);
            QFile::remove(found);
        }
        // cups-pdf re-distils the job into fonts whose characters read back as private symbols,
        // the same symbol for the same character within a file: the invoice number shows as nine
        // equal symbols and a tenth, each listed number ends in three equal symbols (the stars).
        QVERIFY2(texts.at(0).contains(QRegularExpression(R"((\S)\1{8}(?!\1)\S)")), qPrintable(texts.at(0)));
        QVERIFY2(texts.at(1).count(QRegularExpression(R"((\S)\1\1(\s|$))")) >= 3, qPrintable(texts.at(1)));
    }
};

QTEST_MAIN(TestDemoSite)
#include "tst_demosite.moc"
