#include "CupsScheduler.h"
#include "MemIniStore.h"
#include "RunProgram.h"
#include "ScriptedPrompter.h"
#include "UPrinterDevice.h"
#include "UReKuOut.h"

#include <QDateTime>
#include <QDir>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QtTest>

// Printing on a real CUPS scheduler: a cups-pdf queue with a driver that offers paper trays
// and duplex. The test uses the running scheduler, or starts one when it runs as root.
namespace {

int pdfPages(const QString &pdf)
{
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(RunProgram("pdfinfo", { pdf }));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

class TestCupsPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_cups = std::make_unique<TCupsPdfQueue>(QStringLiteral("quortest"));
        if (!m_cups->Skip().isEmpty())
            QSKIP(qPrintable(m_cups->Skip()));
        QVERIFY2(m_cups->Error().isEmpty(), qPrintable(m_cups->Error()));
        m_queue = m_cups->Name();
        // cups-pdf names its files after the job's title; the job number in the name keeps
        // the two jobs of a document apart.
        RunProgram("lpadmin", { "-p", m_queue, "-o", "Label-default=2" });
        QVERIFY(RunProgram("lpoptions", { "-p", m_queue, "-l" }).contains("InputSlot"));
    }
    void cleanupTestCase()
    {
        m_cups.reset();
        SetPrintSettings(nullptr);
    }

    // The printer list is the list of CUPS queues.
    void queueIsListed()
    {
        QVERIFY(QPrinterInfo::availablePrinterNames().contains(m_queue));
        QCOMPARE(ChoosePrinterName(m_queue), m_queue);
    }

    // Three pages with page 1 from tray 1 and the rest from tray 2, long-edge duplex: two
    // jobs of one and two pages whose options the scheduler recorded, each arriving as a PDF.
    void sourcesAndDuplexPerJob()
    {
        MemIniStore settings;
        settings.WriteString("Printer", "PrinterName", m_queue);
        settings.WriteString("Printer", "PaperSource1", "Tray1");
        settings.WriteString("Printer", "PaperSource2", "InputSlot=Tray2");
        SetPrintSettings(&settings);
        ScriptedPrompter prompter;
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

        const QStringList list { "B", "F DejaVu Sans;12;", "T Seite eins;200;300", "N", "F DejaVu Sans;12;",
            "T Seite zwei;200;300", "N", "F DejaVu Sans;12;", "T Seite drei;200;300", "E" };
        int result = -1;
        QVERIFY(PrintPages(list, 1, 2, result, 2));
        QCOMPARE(result, 0);
        QCOMPARE(prompter.shown().size(), 0);

        // The two jobs, oldest first, once they left the queue.
        const QStringList ids = CupsJobsDone(m_queue, 2, 30000);
        QCOMPARE(ids.size(), 2);

        const QStringList trays { "Tray1", "Tray2" };
        QList<int> pages;
        for (int i = 0; i < 2; ++i) {
            const QString attrs
                = RunProgram("ipptool", { "-tv", "ipp://localhost/jobs/" + ids.at(i), "get-job-attributes.test" });
            QVERIFY2(attrs.contains("InputSlot (nameWithoutLanguage) = " + trays.at(i))
                    || attrs.contains("InputSlot (keyword) = " + trays.at(i)),
                qPrintable(attrs));
            QVERIFY2(attrs.contains("sides (keyword) = two-sided-long-edge"), qPrintable(attrs));
            QVERIFY2(attrs.contains("job-state (enum) = completed"), qPrintable(attrs));
            const auto m = QRegularExpression(R"(job-impressions-completed \(integer\) = (\d+))").match(attrs);
            pages << (m.hasMatch() ? m.captured(1).toInt() : -1);
        }
        QCOMPARE(pages, QList<int>({ 1, 2 }));

        // cups-pdf writes each job into the user's PDF folder, the job number in the name. (The
        // tray driver turns the job into printer language first, so its PDF shows one page.)
        for (const QString &id : ids) {
            const QString found = CupsPdfOutput(id, started, 10000);
            QVERIFY2(!found.isEmpty(), qPrintable("no PDF of job " + id));
            QVERIFY(pdfPages(found) >= 1);
            QFile::remove(found);
        }
    }

    // A job carries exactly one "sides", the one asked for: duplex 1 one-sided, 2 long edge,
    // 3 short edge.
    void oneSidesValuePerJob_data()
    {
        QTest::addColumn<int>("duplex");
        QTest::addColumn<QString>("sides");
        QTest::newRow("simplex") << 1 << "one-sided";
        QTest::newRow("long edge") << 2 << "two-sided-long-edge";
        QTest::newRow("short edge") << 3 << "two-sided-short-edge";
    }
    void oneSidesValuePerJob()
    {
        QFETCH(int, duplex);
        QFETCH(QString, sides);
        MemIniStore settings;
        settings.WriteString("Printer", "PrinterName", m_queue);
        SetPrintSettings(&settings);
        ScriptedPrompter prompter;
        const QStringList before = CupsJobsDone(m_queue, 0, 5000);
        int result = -1;
        QVERIFY(PrintPages({ "B", "F DejaVu Sans;12;", "T Seite;200;300", "E" }, 0, 0, result, duplex));
        QStringList ids = CupsJobsDone(m_queue, int(before.size()) + 1, 30000);
        for (const QString &id : before)
            ids.removeOne(id);
        QCOMPARE(ids.size(), 1);
        const QString attrs
            = RunProgram("ipptool", { "-tv", "ipp://localhost/jobs/" + ids.first(), "get-job-attributes.test" });
        QStringList values;
        auto it = QRegularExpression(R"(\bsides \(([^)]*)\) = (\S+))").globalMatch(attrs);
        while (it.hasNext())
            values << it.next().captured(2);
        QCOMPARE(values, QStringList({ sides }));
        const QString pdf = CupsPdfOutput(ids.first(), QDateTime::currentDateTime().addSecs(-60), 10000);
        if (!pdf.isEmpty())
            QFile::remove(pdf);
    }

    // A queue that does not accept jobs: the print fails, the user is told that the pages can
    // be printed again from the archive, and a batch (as an invoice run prints) reports it.
    void rejectingQueueFails()
    {
        MemIniStore settings;
        settings.WriteString("Printer", "PrinterName", m_queue);
        SetPrintSettings(&settings);
        ScriptedPrompter prompter;
        int code = 0;
        RunProgram("cupsreject", { m_queue }, &code);
        QCOMPARE(code, 0);
        const QStringList list { "B", "F DejaVu Sans;12;", "T Rechnung;200;300", "E" };
        int result = -1;
        const bool single = PrintPages(list, 0, 0, result, 1);
        bool batchOk = true;
        {
            TPrintBatch batch;
            PrintPages(list, 0, 0, result, 1);
            PrintPages(list, 0, 0, result, 1);
            batchOk = batch.Flush();
        }
        RunProgram("cupsaccept", { m_queue });
        QVERIFY(!single);
        QVERIFY(!batchOk);
        const QStringList shown = prompter.texts();
        QCOMPARE(shown.size(), 2);
        for (const QString &text : shown) {
            QVERIFY2(text.contains("Der Druck ist fehlgeschlagen.") && text.contains(m_queue)
                    && text.contains("aus dem Archiv erneut gedruckt werden"),
                qPrintable(text));
        }
        QVERIFY(shown.last().contains("2 Dokumente"));
    }

private:
    std::unique_ptr<TCupsPdfQueue> m_cups;
    QString m_queue;
};

QTEST_MAIN(TestCupsPrint)
#include "tst_cupsprint.moc"
