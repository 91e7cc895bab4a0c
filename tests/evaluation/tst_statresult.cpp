// The statistics result window on a real database: the grid fetching as it scrolls, the
// exports through the save dialog, the text-viewer and spreadsheet hand-overs through the
// desktop opener, and the framed table print read back from its PDF.

#include "RecordingOpener.h"
#include "ScriptedPrompter.h"
#include "SharedSiteFolder.h"
#include "StatSite.h"
#include "UAnzeigeGrafik.h"
#include "UDbAusg.h"
#include "UStatResultModel.h"
#include "UStatRun.h"

#include <QAbstractSeries>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTableView>

class TestStatResult : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void gridFetchesAsItScrolls();
    void gridShowsTextBlobsAndChars();
    void gridSaysWhenReadingFails();
    void exportThroughTheDialog_data();
    void exportThroughTheDialog();
    void existingFileAsksFirst();
    void textViewerHandOver();
    void exportNamesRowsWithLostCharacters();
    void textViewerAfterSpreadsheetQuotesAsForIt();
    void spreadsheetSaysWhatDidNotFit();
    void spreadsheetHandOver();
    void handOversRefuseLinks_data();
    void handOversRefuseLinks();
    void handOverModes_data();
    void handOverModes();
    void printMakesFramedPages();
    void printWithoutRows();
    void chartButtonShowsTheChart();
    void failedReadIsNamed_data();
    void failedReadIsNamed();

private:
    static QByteArray read(const QString &file);
    static QString pdfText(const QString &pdf, int page = 0);

    StatSite *m_site = nullptr;
};

namespace {
// A statistics run and whether it opened, made before the window that shows it.
struct OpenedRun
{
    TStatisticsRun run;
    bool opened;
    OpenedRun(const QSqlDatabase &db, const QStringList &sql)
        : run(db)
        , opened(run.Open(sql))
    {
    }
};

// The result window of a run of sql, shown once the run opened; opened tells whether it did.
struct ShownResult : OpenedRun, TFDbAusg
{
    ShownResult(const QSqlDatabase &db, const QStringList &sql)
        : OpenedRun(db, sql)
        , TFDbAusg(run)
    {
        if (opened)
            FormShow();
    }
};

// Hands the site folder and its "Temp/" to the site's group for one test, and takes them back.
struct GroupSite
{
    QString home, temp;
    GroupSite(const QString &home, const QString &temp)
        : home(home)
        , temp(temp)
    {
    }
    bool Make() const
    {
        return QDir().mkpath(temp) && SharedSite::MakeGroupFolder(home) && SharedSite::MakeGroupFolder(temp);
    }
    ~GroupSite()
    {
        for (const QString &dir : { home, temp }) {
            (void)::chown(QFile::encodeName(dir).constData(), uid_t(-1), 0);
            (void)::chmod(QFile::encodeName(dir).constData(), dir == home ? 0700 : 0755);
        }
    }
};
} // namespace

void TestStatResult::initTestCase()
{
    m_site = new StatSite;
    QVERIFY(m_site->ok);
    m_site->fill(1000);
}

void TestStatResult::cleanupTestCase()
{
    TFDbAusg::SetPrintFile(QString());
    delete m_site;
}

QByteArray TestStatResult::read(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

QString TestStatResult::pdfText(const QString &pdf, int page)
{
    QStringList args;
    if (page > 0)
        args << "-f" << QString::number(page) << "-l" << QString::number(page);
    args << pdf << "-";
    QProcess p;
    p.start("pdftotext", args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return QStringLiteral("(pdftotext failed)");
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestStatResult::gridFetchesAsItScrolls()
{
    TStatisticsRun run(m_site->dm.Database());
    QVERIFY(run.Open({ "select id, name, d from statx order by id" }));
    TFDbAusg w(run);
    w.ScriptName = "Alle";
    w.resize(798, 568);
    w.show();
    TStatResultModel *m = w.Model();
    QVERIFY(m);
    QCOMPARE(w.windowTitle(), QStringLiteral("Anzeige: Alle"));
    QCOMPARE(m->rowCount(), 256);
    QVERIFY(!m->AtEnd());
    QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    QCOMPARE(m->data(m->index(0, 1)).toString(), QStringLiteral("0815"));
    QCOMPARE(m->data(m->index(0, 2)).toString(), QStringLiteral("02.01.2026"));
    QCOMPARE(m->data(m->index(0, 0), Qt::TextAlignmentRole).toInt() & Qt::AlignRight, int(Qt::AlignRight));
    // Scrolling to the end of the fetched rows fetches the next ones.
    w.Grid()->scrollToBottom();
    QCoreApplication::processEvents();
    QTRY_VERIFY(m->rowCount() > 256);
    while (m->canFetchMore({}))
        m->fetchMore({});
    QCOMPARE(m->rowCount(), 1000);
    QCOMPARE(m->data(m->index(999, 0)).toString(), QStringLiteral("1000"));
    QVERIFY(m->AtEnd());
}

void TestStatResult::gridShowsTextBlobsAndChars()
{
    ShownResult w(m_site->dm.Database(),
        { "select cast('Süd' || id as blob sub_type text) as memo, "
          "iif(id = 1, 'Ja', 'Nein') as yn, cast(name as char(6)) as c from statx where id <= 2 order by id" });
    QVERIFY(w.opened);
    TStatResultModel *m = w.Model();
    QCOMPARE(m->data(m->index(0, 0)).toString(), QStringLiteral("Süd1"));
    QCOMPARE(m->data(m->index(0, 1)).toString(), QStringLiteral("Ja"));
    QCOMPARE(m->data(m->index(1, 1)).toString(), QStringLiteral("Nein"));
    QCOMPARE(m->data(m->index(1, 2)).toString(), QStringLiteral("N2"));
}

// A procedure that writes in a transaction of its own is refused by the read-only run: the
// window says so, and the row is not there.
void TestStatResult::gridSaysWhenReadingFails()
{
    QVERIFY(m_site->exec("CREATE PROCEDURE P_STATAUTO RETURNS (N INTEGER) AS BEGIN "
                         "IN AUTONOMOUS TRANSACTION DO INSERT INTO STATX (ID, NAME) VALUES (-7, 'auto'); "
                         "N = 1; SUSPEND; END"));
    const int before = m_site->count();
    {
        TStatisticsRun run(m_site->dm.Database());
        QVERIFY(run.Open({ "select n from p_statauto" }));
        TFDbAusg w(run);
        ScriptedPrompter prompter;
        w.FormShow();
        QCOMPARE(w.Model()->rowCount(), 0);
        QCOMPARE(prompter.texts().size(), 1);
        QVERIFY2(prompter.texts().first().startsWith("Fehler: ")
                && prompter.texts().first().contains("read-only", Qt::CaseInsensitive),
            qPrintable(prompter.texts().first()));
    }
    m_site->exec("DROP PROCEDURE P_STATAUTO");
    QCOMPARE(m_site->count(), before);
}

void TestStatResult::exportThroughTheDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("filter");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray tabbed = "ID\tNAME\tD\r\n1\t'0815'\t'02.01.2026'\r\n2\t'N2'\t'02.01.2026'\r\n";
    QTest::newRow("all files, no extension") << "out1" << 1 << "out1" << tabbed;
    QTest::newRow("text") << "out2" << 2 << "out2.TXT" << tabbed;
    QTest::newRow("CSV Standard") << "out3" << 3 << "out3.CSV"
                                  << QByteArray("ID;NAME;D\r\n1;'0815';'02.01.2026'\r\n2;'N2';'02.01.2026'\r\n");
    // A typed extension stays; the kind is still the chosen filter's.
    QTest::newRow("CSV for Excel typed .txt")
        << "out4.txt" << 4 << "out4.txt"
        << QByteArray("ID;NAME;D\r\n1;\"0815\";\"02.01.2026\"\r\n2;\"N2\";\"02.01.2026\"\r\n");
}

void TestStatResult::exportThroughTheDialog()
{
    QFETCH(QString, typed);
    QFETCH(int, filter);
    QFETCH(QString, written);
    QFETCH(QByteArray, bytes);
    ShownResult w(m_site->dm.Database(), { "select id, name, d from statx where id <= 2 order by id" });
    QVERIFY(w.opened);
    ScriptedPrompter prompter;
    const QString dir = m_site->home.filePath("Export");
    QVERIFY(QDir().mkpath(dir));
    prompter.answerFile(dir + "/" + typed, filter);
    QVERIFY(w.BExportClick());
    QCOMPARE(prompter.shown().size(), 1);
    QCOMPARE(prompter.shown().first().dir, m_site->home.path() + "/Temp/");
    QCOMPARE(read(dir + "/" + written), bytes);
    QCOMPARE(w.FilterIndex(), filter);
}

void TestStatResult::existingFileAsksFirst()
{
    ShownResult w(m_site->dm.Database(), { "select id from statx where id = 1" });
    QVERIFY(w.opened);
    const QString file = m_site->home.filePath("vorhanden.csv");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("alt");
    f.close();
    ScriptedPrompter prompter;
    prompter.answerFile(file, 3).answer(TPrompter::AnswerNo);
    QVERIFY(!w.BExportClick());
    QCOMPARE(prompter.texts().last(), QStringLiteral("File %1 vorhanden, überschreiben?").arg(file));
    QCOMPARE(read(file), QByteArray("alt"));
    prompter.answerFile(file, 3).answer(TPrompter::AnswerYes);
    QVERIFY(w.BExportClick());
    QCOMPARE(read(file), QByteArray("ID\r\n1\r\n"));
    // A cancelled dialog writes nothing.
    prompter.clear();
    QVERIFY(!w.BExportClick());
}

void TestStatResult::textViewerHandOver()
{
    ShownResult w(m_site->dm.Database(), { "select id, name from statx where id in (1, 2) order by id" });
    QVERIFY(w.opened);
    const QString file = m_site->tempFile("stats.~txt");
    QDir().mkpath(QFileInfo(file).path());
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("vorher");
    old.close();
    ScriptedPrompter prompter;
    RecordingOpener opener;
    w.findChild<QPushButton *>("BitBtn_Notepad")->click();
    QCOMPARE(prompter.texts(), QStringList()); // its own file is replaced without asking
    QCOMPARE(opener.opened, QList<QUrl> { QUrl::fromLocalFile(file) });
    QCOMPARE(read(file), QByteArray("ID\tNAME\r\n1\t'0815'\r\n2\t'N2'\r\n"));
}

// Letters outside cp1252 become "?" in the file; the user is told which rows hold them.
void TestStatResult::exportNamesRowsWithLostCharacters()
{
    ShownResult w(m_site->dm.Database(),
        { "select id, iif(id in (2, 4), 'Łukasiewicz', name) as name from statx where id <= 5 order by id" });
    QVERIFY(w.opened);
    ScriptedPrompter prompter;
    const QString file = m_site->home.filePath("verlust.csv");
    prompter.answerFile(file, 3);
    QVERIFY(w.BExportClick());
    QVERIFY(read(file).contains("'?ukasiewicz'"));
    QCOMPARE(prompter.shown().size(), 2); // the save dialog, then the message
    const QString message = prompter.shown().last().text;
    QVERIFY2(message.contains("2 Zeilen") && message.contains("Zeilen 2, 4"), qPrintable(message));
}

// After the spreadsheet hand-over the text view keeps its TAB but quotes in double quotes.
void TestStatResult::textViewerAfterSpreadsheetQuotesAsForIt()
{
    ShownResult w(m_site->dm.Database(), { "select id, name from statx where id in (1, 2) order by id" });
    QVERIFY(w.opened);
    ScriptedPrompter prompter;
    RecordingOpener opener;
    w.findChild<QPushButton *>("BitBtnExcel")->click();
    w.findChild<QPushButton *>("BitBtn_Notepad")->click();
    QCOMPARE(prompter.texts(), QStringList());
    QCOMPARE(read(m_site->tempFile("stats.~txt")), QByteArray("ID\tNAME\r\n1\t\"0815\"\r\n2\t\"N2\"\r\n"));
}

// A text longer than a cell holds is cut in the workbook, and the user is told where.
void TestStatResult::spreadsheetSaysWhatDidNotFit()
{
    ShownResult w(m_site->dm.Database(),
        { "select id, lpad(cast('' as blob sub_type text), iif(id = 2, 80000, 3), 'x') as note "
          "from statx where id <= 3 order by id" });
    QVERIFY(w.opened);
    ScriptedPrompter prompter;
    RecordingOpener opener;
    w.btnExcelClick();
    QCOMPARE(opener.opened.size(), 1);
    QCOMPARE(prompter.texts().size(), 1);
    QVERIFY2(prompter.texts().first().contains("gekürzt") && prompter.texts().first().contains("2/NOTE"),
        qPrintable(prompter.texts().first()));
}

void TestStatResult::spreadsheetHandOver()
{
    ShownResult w(m_site->dm.Database(), { "select id, name, d from statx where id in (1, 2) order by id" });
    QVERIFY(w.opened);
    ScriptedPrompter prompter;
    RecordingOpener opener;
    w.findChild<QPushButton *>("BitBtnExcel")->click();
    QCOMPARE(prompter.texts(), QStringList());
    const QString book = m_site->tempFile("~excel.xlsx");
    QCOMPARE(opener.opened, QList<QUrl> { QUrl::fromLocalFile(book) });
    QVERIFY(read(book).startsWith("PK"));
    QCOMPARE(read(m_site->tempFile("~excel.csv")),
        QByteArray("ID;NAME;D\r\n1;=\"0815\";\"02.01.2026\"\r\n2;\"N2\";\"02.01.2026\"\r\n"));
    QCOMPARE(w.FilterIndex(), 4);
    // No spreadsheet program: said so.
    opener.fail = true;
    w.btnExcelClick();
    QCOMPARE(prompter.texts().size(), 1);
    QVERIFY(prompter.texts().first().startsWith(" Das Programm kann Excel nicht starten! \r\n"));
}

// Another member of the site's group puts a link at a hand-over file's fixed name, or at the
// name the user types in the save dialog, aimed at a file of the user: that file keeps its
// content and mode, nothing is handed over, and the user is told why.
void TestStatResult::handOversRefuseLinks_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("button");
    QTest::newRow("Notepad") << "stats.~txt"
                             << "BitBtn_Notepad";
    QTest::newRow("Excel CSV") << "~excel.csv"
                               << "BitBtnExcel";
    QTest::newRow("Excel workbook") << "~excel.xlsx"
                                    << "BitBtnExcel";
    QTest::newRow("save dialog") << "auswertung.csv"
                                 << "BExport";
}

void TestStatResult::handOversRefuseLinks()
{
    using namespace SharedSite;
    if (!IsRoot())
        QSKIP("needs root to act as a second user");
    QFETCH(QString, file);
    QFETCH(QString, button);
    const QString link = m_site->tempFile(file);
    GroupSite site(m_site->home.path(), QFileInfo(link).path());
    QVERIFY(site.Make());
    VictimFile victim;
    QVERIFY(PlantLink(victim.path(), link));
    struct Unlink
    {
        QString link;
        ~Unlink() { QFile::remove(link); }
    } unlink { link };
    ShownResult w(m_site->dm.Database(), { "select id, name from statx where id in (1, 2) order by id" });
    QVERIFY(w.opened);
    ScriptedPrompter prompter;
    RecordingOpener opener;
    prompter.answerFile(link, 3).answer(TPrompter::AnswerYes); // the dialog's name, then "überschreiben?"
    w.findChild<QPushButton *>(button)->click();
    QVERIFY(victim.Unchanged());
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(opener.opened.isEmpty());
    QVERIFY(!prompter.texts().isEmpty());
    QVERIFY2(
        prompter.texts().last().contains(QStringLiteral("symbolischer Verweis")), qPrintable(prompter.texts().last()));
    QVERIFY(QFile::remove(link));
}

// Whatever the umask, the hand-over files are the user's alone, in a folder of the user's own,
// or in a group's site folder in the group's.
void TestStatResult::handOverModes_data()
{
    QTest::addColumn<bool>("group");
    QTest::newRow("own folder") << false;
    QTest::newRow("group folder") << true;
}

void TestStatResult::handOverModes()
{
    using namespace SharedSite;
    QFETCH(bool, group);
    if (group && !IsRoot())
        QSKIP("needs root to hand the folder to a group");
    const QString temp = QFileInfo(m_site->tempFile("x")).path();
    QVERIFY(QDir(temp).removeRecursively());
    GroupSite site(m_site->home.path(), temp);
    if (group)
        QVERIFY(MakeGroupFolder(m_site->home.path()));
    ShownResult w(m_site->dm.Database(), { "select id, name from statx where id in (1, 2) order by id" });
    QVERIFY(w.opened);
    ScriptedPrompter prompter;
    RecordingOpener opener;
    {
        UmaskScope mask(0);
        w.findChild<QPushButton *>("BitBtn_Notepad")->click();
        w.findChild<QPushButton *>("BitBtnExcel")->click();
    }
    QCOMPARE(prompter.texts(), QStringList());
    QCOMPARE(opener.opened.size(), 2);
    QCOMPARE(ModeOf(temp), group ? 02770u : 0700u);
    if (group)
        QCOMPARE(GroupOf(temp), Group);
    for (const char *file : { "stats.~txt", "~excel.csv", "~excel.xlsx" })
        QCOMPARE(ModeOf(m_site->tempFile(file)), 0600u);
}

void TestStatResult::printMakesFramedPages()
{
    m_site->store->WriteString("Druckliste", "PrintHeader", "1");
    TStatisticsRun run(m_site->dm.Database());
    QVERIFY(run.Open({ "select id, name, d from statx where id <= 150 order by id" }));
    TFDbAusg w(run);
    w.ScriptName = "Druckliste";
    w.HeaderLines = QStringList { "Kopfzeile Eins", "Stand 15.01.2024" };
    w.FormShow();
    const QString pdf = m_site->home.filePath("grid.pdf");
    TFDbAusg::SetPrintFile(pdf);
    ScriptedPrompter prompter;
    w.findChild<QPushButton *>("BitBtn_Print")->click();
    QCOMPARE(prompter.texts(), QStringList());
    const QString first = pdfText(pdf, 1);
    QVERIFY2(first.contains("Druckliste"), qPrintable(first));
    QVERIFY2(first.contains("Kopfzeile Eins"), qPrintable(first));
    QVERIFY2(first.contains("Stand 15.01.2024"), qPrintable(first));
    QVERIFY2(first.contains("Seite 1"), qPrintable(first));
    QVERIFY(first.contains("NAME"));
    QVERIFY(first.contains("0815"));
    QVERIFY(first.contains("quorPBX"));
    // Further pages repeat the script name and the titles, but not the header lines.
    const QString second = pdfText(pdf, 2);
    QVERIFY2(second.contains("Seite 2"), qPrintable(second));
    QVERIFY(second.contains("Druckliste"));
    QVERIFY(second.contains("NAME"));
    QVERIFY(!second.contains("Kopfzeile Eins"));
    const QString all = pdfText(pdf);
    QVERIFY(all.contains("N150"));

    // Without PrintHeader the header lines stay off the paper.
    m_site->store->WriteString("Druckliste", "PrintHeader", "0");
    QFile::remove(pdf);
    w.BitBtn_PrintClick();
    QVERIFY(!pdfText(pdf, 1).contains("Kopfzeile Eins"));
    QVERIFY(pdfText(pdf, 1).contains("Seite 1"));
}

void TestStatResult::printWithoutRows()
{
    ShownResult w(m_site->dm.Database(), { "select id from statx where id < 0" });
    QVERIFY(w.opened);
    const QString pdf = m_site->home.filePath("leer.pdf");
    TFDbAusg::SetPrintFile(pdf);
    ScriptedPrompter prompter;
    w.BitBtn_PrintClick();
    QCOMPARE(prompter.texts(), QStringList { "Keine Ergebnis Daten vorhanden" });
}

void TestStatResult::chartButtonShowsTheChart()
{
    TStatisticsRun run(m_site->dm.Database());
    QVERIFY(run.Open({ "select name, id, amount from statx where id <= 5 order by id" }));
    TFDbAusg w(run);
    w.ScriptName = "Diagramm";
    w.SetChartVisible(false);
    QVERIFY(w.findChild<QPushButton *>("Button_GraphischeAnzeige")->isHidden());
    QVERIFY(w.findChild<QComboBox *>("ComboBox_ChartAnzeige")->isHidden());
    w.SetChartVisible(true);
    auto *kind = w.findChild<QComboBox *>("ComboBox_ChartAnzeige");
    QCOMPARE(kind->currentText(), QStringLiteral("Balken"));
    kind->setCurrentIndex(0); // "Linien"
    w.FormShow();
    QString title;
    int chartKind = -1;
    int series = -1;
    SetStatisticsDialogRunner([&](QDialog &d) {
        d.show();
        QCoreApplication::processEvents();
        if (auto *chart = qobject_cast<TForm_AnzeigeGrafisch *>(&d)) {
            title = chart->Title();
            if (chart->Builder()) {
                chartKind = int(chart->Builder()->Kind());
                series = int(chart->Builder()->Series().size());
            }
        }
        d.close();
        return int(QDialog::Rejected);
    });
    w.findChild<QPushButton *>("Button_GraphischeAnzeige")->click();
    SetStatisticsDialogRunner({});
    QCOMPARE(title, QStringLiteral("Diagramm"));
    QCOMPARE(chartKind, 1);
    QVERIFY(series > 0);
    // The grid still shows its rows from the first.
    QCOMPARE(w.Model()->data(w.Model()->index(0, 0)).toString(), QStringLiteral("0815"));
}

void TestStatResult::failedReadIsNamed_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("failingRow");
    QTest::addColumn<bool>("print"); // "Drucken", else "Anzeigen"
    // Natural order: the rows as they were stored, 1 to 1000; the division fails at the row named.
    const QString atRow1000 = "select id, 1000 / (1000 - id) as q from statx";
    const QString atRow1 = "select id, 1000 / (id - 1) as q from statx";
    QTest::newRow("chart, row 1000") << atRow1000 << 1000 << false;
    QTest::newRow("chart, first row") << atRow1 << 1 << false;
    QTest::newRow("print, row 1000") << atRow1000 << 1000 << true;
    QTest::newRow("print, first row") << atRow1 << 1 << true;
}

// A result that fails while it is read: the chart and the print say so, as the exports do,
// instead of showing or printing the rows before the failure as if they were all.
void TestStatResult::failedReadIsNamed()
{
    QFETCH(QString, sql);
    QFETCH(int, failingRow);
    QFETCH(bool, print);
    const QString row = QStringLiteral("Zeile %1").arg(failingRow);
    TStatisticsRun run(m_site->dm.Database());
    QVERIFY(run.Open({ sql }));
    TFDbAusg w(run);
    w.ScriptName = "Teilung";
    w.SetChartVisible(true);
    w.findChild<QComboBox *>("ComboBox_ChartAnzeige")->setCurrentIndex(0);
    ScriptedPrompter prompter;
    w.FormShow();
    if (!print) {
        QString problem;
        SetStatisticsDialogRunner([&](QDialog &d) {
            d.show();
            QCoreApplication::processEvents();
            if (auto *label = d.findChild<QLabel *>("Label_ChartProblem"); label && !label->isHidden())
                problem = label->text();
            d.close();
            return int(QDialog::Rejected);
        });
        w.findChild<QPushButton *>("Button_GraphischeAnzeige")->click();
        SetStatisticsDialogRunner({});
        QVERIFY2(problem.contains(row) && problem.contains("divide by zero"), qPrintable(problem));
        return;
    }
    const QString pdf = m_site->home.filePath("teilung.pdf");
    QFile::remove(pdf);
    TFDbAusg::SetPrintFile(pdf);
    const qsizetype before = prompter.texts().size();
    w.BitBtn_PrintClick();
    QCOMPARE(prompter.texts().size(), before + 1);
    const QString said = prompter.texts().last();
    QVERIFY2(said.startsWith("Fehler: ") && said.contains("divide by zero"), qPrintable(said));
    if (failingRow > 1) {
        QVERIFY2(said.contains(row), qPrintable(said));
        // The paper says it too, below the last row printed.
        const QString all = pdfText(pdf).simplified();
        QVERIFY2(all.contains("unvollständig"), qPrintable(all.right(400)));
        QVERIFY(all.contains("999"));
    } else {
        QVERIFY(!QFile::exists(pdf));
    }
}

QTEST_MAIN(TestStatResult)
#include "tst_statresult.moc"
