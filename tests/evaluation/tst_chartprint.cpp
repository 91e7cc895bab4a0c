// "Drucken" of the graphical evaluation and the call traffic analyzer on a system without any
// printer: the chart goes to a PDF file and the user is told where.
#include "ScriptedPrompter.h"
#include "UGraphEvaluationPage.h"
#include "UTrafficAnalyzerPage.h"

#include <QDir>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// No scheduler to ask, so no printer, before Qt looks for one.
static const bool noPrinter = [] {
    // Runs during static initialisation, before QTEST_MAIN builds the application, so CUPS clients
    // are pointed at a scheduler socket that does not exist and Qt's print support finds no
    // printer.
    qputenv("CUPS_SERVER", "/nonexistent/quorpbx-no-cups.sock");
    return true;
}();

class TestChartPrint : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // The PDF must land below this temporary home; the check on the reported path relies on it.
    void initTestCase() { qputenv("QUORPBX_HOME", m_home.path().toUtf8()); }
    void cleanupTestCase() { qunsetenv("QUORPBX_HOME"); }

    void pdfWithoutPrinter_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("graphical evaluation") << "Button_GraphPrint";
        QTest::newRow("traffic analyzer") << "Button_CTAPrint";
    }
    void pdfWithoutPrinter()
    {
        QFETCH(QString, button);
        std::unique_ptr<QWidget> page;
        if (button == QLatin1String("Button_GraphPrint"))
            page = std::make_unique<TGraphEvaluationPage>();
        else
            page = std::make_unique<TTrafficAnalyzerPage>();
        page->resize(800, 600);
        page->show();
        // Waits until the page is on screen so the chart exists before its print button is
        // clicked.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        auto *print = page->findChild<QPushButton *>(button);
        QVERIFY(print);
        // Created before the click so it catches the one message that the missing printer should
        // raise.
        ScriptedPrompter prompter;
        print->click();
        QCOMPARE(prompter.texts().size(), 1);
        const QString text = prompter.texts().first();
        QVERIFY2(text.contains("Es ist kein Drucker eingerichtet"), qPrintable(text));
        // The path is everything after the first line of the message, e.g.
        // "...eingerichtet...\nC:\Temp\a.pdf" gives "C:/Temp/a.pdf", comparable with the home
        // path.
        const QString pdf = QDir::fromNativeSeparators(text.section('\n', 1).trimmed());
        QVERIFY2(pdf.startsWith(m_home.path()) && QFileInfo(pdf).size() > 0, qPrintable(pdf));
        QProcess info;
        info.start("pdfinfo", { pdf });
        QVERIFY(info.waitForFinished(10000));
        const QString out = QString::fromLocal8Bit(info.readAllStandardOutput());
        // The \b rejects counts such as 10 or 12: the chart must fill exactly one page.
        QVERIFY2(QRegularExpression(R"(Pages:\s+1\b)").match(out).hasMatch(), qPrintable(out));
        QFile::remove(pdf);
    }
};

QTEST_MAIN(TestChartPrint)
#include "tst_chartprint.moc"
