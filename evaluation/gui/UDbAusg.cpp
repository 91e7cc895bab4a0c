/*
 * Shows the result of a statistics run in a read-only grid whose model fetches rows from a cursor
 * as the grid scrolls, and offers actions on that result: export to a chosen text or CSV file, a
 * text hand-over to the editor, a CSV and workbook hand-over to the spreadsheet, grid printing and
 * a chart. Each action opens a cursor of its own on the run, so the grid's fetch position stays
 * put. Long readings hide the grid behind a row counter that keeps the window repainting. Two
 * function-local statics can redirect behaviour when set beforehand: a dialog runner in place of
 * exec, and a PDF file in place of the print dialog.
 */
#include "UDbAusg.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDesktopOpener.h"
#include "UEvalClock.h"
#include "UFbStatement.h"
#include "UPrompter.h"
#include "USafePath.h"
#include "UShowStatChart.h"
#include "UStatGridPrint.h"
#include "UStatResultModel.h"
#include "UStatRun.h"
#include "UStatXlsx.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Empty by default; once set, RunStatisticsDialog calls it instead of the dialog's own exec.
TStatDialogRunner &DialogRunner()
{
    static TStatDialogRunner runner;
    return runner;
}

// When not empty, BitBtn_PrintClick writes a PDF to this path and shows no print dialog.
QString &PrintFile()
{
    static QString file;
    return file;
}

// "<n> von <total>" in the progress label while the window goes on painting, at most every
// interval milliseconds.
class TShownCount
{
public:
    // The timer starts here, so the first label update comes only after one full interval has
    // passed.
    TShownCount(QLabel *label, int total, int interval)
        : m_label(label)
        , m_total(total)
        , m_interval(interval)
    {
        m_since.start();
    }
    bool Due() const { return m_since.elapsed() >= m_interval; }
    // Calls arriving before the interval is up do nothing. A negative total means the row count is
    // still unknown (recordCount gives -1), so only the row number shows; with total 500 and rows
    // 120 the label reads "120 von 500". processEvents lets the window repaint and take input in
    // the middle of the caller's loop.
    void operator()(int rows)
    {
        if (!Due())
            return;
        m_since.restart();
        m_label->setText(m_total >= 0 ? QStringLiteral("%1 von %2").arg(rows).arg(m_total) : QString::number(rows));
        QCoreApplication::processEvents();
    }

private:
    QLabel *m_label;
    int m_total;
    int m_interval;
    QElapsedTimer m_since;
};

// The save dialog's kinds in Qt's filter form: 1 all files, 2 text, 3 CSV, 4 CSV for Excel.
const char SaveFilter[] = "Alle Dateien (*.*);;ACSII (*.txt);;CSV Standard (*.csv);;CSV for Excel (*.csv)";
} // namespace

// Returns the runner's result when a runner is set, else the result of the modal exec.
int RunStatisticsDialog(QDialog &dialog)
{
    if (DialogRunner())
        return DialogRunner()(dialog);
    return dialog.exec();
}

void SetStatisticsDialogRunner(TStatDialogRunner runner)
{
    DialogRunner() = std::move(runner);
}

// Setting an empty name brings back the print dialog.
void TFDbAusg::SetPrintFile(const QString &pdfFile)
{
    PrintFile() = pdfFile;
}

// Only the grid is built here; the model is attached on the first show, when the run's cursor can
// be read.
TFDbAusg::TFDbAusg(TStatisticsRun &run, QWidget *parent)
    : QDialog(parent)
    , m_run(run)
{
    setObjectName(QStringLiteral("FDbAusg"));
    setWindowTitle(EvalTr(QStringLiteral("Anzeige Testergebnis:")));
    resize(798, 568);

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("DBG"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // This row height is also the row height used for printing.
    m_grid->verticalHeader()->setDefaultSectionSize(m_grid->fontMetrics().height() + 4);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    auto button = [this](const char *name, const char *caption, const char *hint) {
        auto *b = new QPushButton(EvalTr(QString::fromUtf8(caption)), this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(EvalTr(QString::fromUtf8(hint)));
        b->setAutoDefault(false);
        return b;
    };
    m_ok = button("BOK", "&Beenden", "Ergebnisauswertung Beenden");
    m_export = button("BExport", "E&xport", "Daten abspeichern");
    m_notepad
        = button("BitBtn_Notepad", "&Notpad", "Aufruf von notepad.exe und Darstellung des Ergebnisses (Tab-getrennt)");
    // The other buttons have autoDefault off, so Enter triggers the text hand-over.
    m_notepad->setDefault(true);
    m_excel = button("BitBtnExcel", "&Excel", "An Excel übergeben");
    m_print = button("BitBtn_Print", "Drucken", "Ergebnis wird ausgedruckt. ");
    m_chart = button("Button_GraphischeAnzeige", "Anzeigen", "Textausdruck ");
    m_chartKind = new QComboBox(this);
    m_chartKind->setObjectName(QStringLiteral("ComboBox_ChartAnzeige"));
    for (const char *kind : { "Linien", "Balken", "Horizontale Balken", "Flächen", "Punkte", "Kuchen", "Feste Linien" })
        m_chartKind->addItem(EvalTr(QString::fromUtf8(kind)));
    // Index 1 is "Balken"; the chart receives index + 1, so bar charts are kind 2.
    m_chartKind->setCurrentIndex(1);

    m_progress = new QGroupBox(EvalTr(QStringLiteral("Bearbeitete Zeilen")), this);
    m_progress->setObjectName(QStringLiteral("GNum"));
    m_progress->setToolTip(EvalTr(QStringLiteral("Bearbeitete Datensätze")));
    m_progressText = new QLabel(m_progress);
    m_progressText->setObjectName(QStringLiteral("LNum"));
    auto *pl = new QHBoxLayout(m_progress);
    pl->addWidget(m_progressText);
    m_progress->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_ok);
    buttons->addWidget(m_export);
    buttons->addWidget(m_notepad);
    buttons->addWidget(m_excel);
    buttons->addWidget(m_print);
    buttons->addStretch();
    buttons->addWidget(m_chartKind);
    buttons->addWidget(m_chart);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    // Grid and progress box share the stretch; only one of them is visible at any time.
    layout->addWidget(m_progress, 1);
    layout->addLayout(buttons);

    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_export, &QPushButton::clicked, this, [this] { BExportClick(); });
    connect(m_notepad, &QPushButton::clicked, this, &TFDbAusg::BitBtn_NotepadClick);
    connect(m_excel, &QPushButton::clicked, this, &TFDbAusg::btnExcelClick);
    connect(m_print, &QPushButton::clicked, this, &TFDbAusg::BitBtn_PrintClick);
    connect(m_chart, &QPushButton::clicked, this, &TFDbAusg::Button_GraphischeAnzeigeClick);
}

TFDbAusg::~TFDbAusg() = default;

void TFDbAusg::SetChartVisible(bool visible)
{
    m_chart->setVisible(visible);
    m_chartKind->setVisible(visible);
}

void TFDbAusg::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_shown keeps a second show from resetting the title and the notepad flag again.
    if (!m_shown)
        FormShow();
}

void TFDbAusg::FormShow()
{
    m_shown = true;
    setWindowTitle(EvalTr(QStringLiteral("Anzeige: ")) + ScriptName);
    m_notepadFlag = false;
    // The model is made only once and only on an open run; it reads through m_rows, the cursor
    // source kept for the dialog's lifetime.
    if (!m_model && m_run.IsOpen()) {
        m_rows = std::make_unique<TCursorResultSource>(m_run.Cursor());
        m_model = new TStatResultModel(*m_rows, this);
        // A statement that fails while its rows are read (a procedure refused by the read-only
        // run, a lost connection) says so instead of showing fewer rows.
        connect(m_model, &TStatResultModel::FetchFailed, this,
            [](const QString &error) { Prompter().Message(QStringLiteral("Fehler: ") + error, TPrompter::Error); });
        m_grid->setModel(m_model);
        // The first screen of rows, whatever the size of the result; more as the grid scrolls.
        if (m_model->canFetchMore(QModelIndex()))
            m_model->fetchMore(QModelIndex());
    }
}

// Gives -1 until the model has fetched every row, because before that rowCount is only the part
// fetched so far.
int TFDbAusg::recordCount() const
{
    return m_model && m_model->AtEnd() ? m_model->rowCount() : -1;
}

// Opens a fresh cursor on the run; on failure the user sees the error and the caller gets false.
bool TFDbAusg::openCursor(TFbCursor &cursor)
{
    QString error;
    if (m_run.OpenCursor(cursor, &error))
        return true;
    Prompter().Message(QStringLiteral("Fehler: ") + error, TPrompter::Error);
    return false;
}

QString TFDbAusg::tempFile(const QString &name) const
{
    // The hand-over files hold the result: the folder is the user's, or in a group's site folder
    // the group's (a failure shows when the file is written).
    const QString dir = ProgramDir() + TempSubdir;
    MakePrivateFolder(dir);
    return dir + name;
}

// Every error reaches the user exactly once and carries the prefix "Fehler: " once: a cursor error
// gets the prefix added unless it already has it, and file errors are built with it.
template <typename Writer> bool TFDbAusg::writeFile(const QString &fileName, Writer write)
{
    TFbCursor cursor;
    QString error;
    bool done = m_run.OpenCursor(cursor, &error);
    if (done) {
        // Written under a new name and renamed into place: the result is the user's alone, and a
        // link that another user put at the name (the hand-over files have fixed names) is
        // refused, never written through.
        TFreshFile fresh;
        QString why;
        if (!fresh.Open(fileName, TFileShare::Private, &why)) {
            error = QStringLiteral("Fehler: ") + why;
            done = false;
        } else {
            QFile &file = fresh.File();
            // The grid is swapped for the counter during the write and restored whether or not the
            // write succeeded.
            m_grid->hide();
            m_progress->show();
            const int total = recordCount();
            TCursorResultSource src(cursor);
            // The count goes up every 100 rows; the window repaints it a few times a second, so
            // the painting does not cost more than the writing.
            TShownCount progress(m_progressText, total, 100);
            m_progressText->clear();
            // Repaints the swap before the first row is read, so the empty counter shows at once.
            QCoreApplication::processEvents();
            done = write(src, file, progress, &error);
            // Commit is reached only when the writer succeeded; a failed write is never renamed
            // into place.
            if (done && !fresh.Commit(&why)) {
                error = QStringLiteral("Fehler: ") + why;
                done = false;
            }
            m_progress->hide();
            m_grid->show();
        }
    } else if (!error.startsWith(QLatin1String("Fehler: "))) {
        error = QStringLiteral("Fehler: ") + error;
    }
    if (!done)
        Prompter().Message(error, TPrompter::Error);
    return done;
}

bool TFDbAusg::ExportToTextFile(const QString &fileName, TExportKind kind)
{
    // After a spreadsheet hand-over the filter stands on "CSV for Excel", and its quoting holds
    // for the text view too.
    const bool excelQuoting = m_filterIndex == int(TExportKind::ExcelCsv);
    // Collects what the writer reports losing; the warning comes only after a successful write
    // with a count above zero.
    TCp1252Losses losses;
    const bool written
        = writeFile(fileName, [&](TStatResultSource &src, QIODevice &out, const TExportProgress &p, QString *e) {
              return ::ExportToTextFile(src, out, kind, p, e, &losses, excelQuoting);
          });
    if (written && losses.Count() > 0)
        Prompter().Message(losses.Message(QFileInfo(fileName).fileName()), TPrompter::Warning);
    return written;
}

// Returns false when the user cancels the file dialog or declines to overwrite. In the notepad
// path the name is fixed and the kind is plain text, with no dialog and no overwrite question.
bool TFDbAusg::BExportClick()
{
    QString fileName;
    TExportKind kind;
    if (m_notepadFlag) {
        fileName = tempFile(QStringLiteral("stats.~txt"));
        kind = TExportKind::Text;
    } else {
        int index = m_filterIndex;
        fileName = Prompter().SaveFileFiltered(EvalTr(QStringLiteral("Daten abspeichern")), ProgramDir() + TempSubdir,
            QString::fromUtf8(SaveFilter), &index);
        if (fileName.isEmpty())
            return false;
        // The dialog may report an index outside the list; clamping maps 0 to 1 (all files) and
        // anything above 4 to 4 (CSV for Excel).
        m_filterIndex = std::clamp(index, 1, 4);
        // The kind is the chosen filter's, also for a name typed with an extension of its own.
        kind = TExportKind(m_filterIndex);
        // A name without a suffix gets the kind's extension, so "report" with the CSV filter
        // becomes "report" plus ExportExtension(Csv); the overwrite check then tests that
        // completed name.
        if (QFileInfo(fileName).suffix().isEmpty())
            fileName += ExportExtension(kind);
        if (QFileInfo::exists(fileName)
            && Prompter().Question(QStringLiteral("File %1 vorhanden, überschreiben?").arg(fileName), TPrompter::YesNo,
                   TPrompter::Information)
                != TPrompter::AnswerYes)
            return false;
    }
    return ExportToTextFile(fileName, kind);
}

void TFDbAusg::BitBtn_NotepadClick()
{
    // The flag is on only during this call, so a later "Export" asks for a file again.
    m_notepadFlag = true;
    const bool written = BExportClick();
    m_notepadFlag = false;
    if (written && !DesktopOpener().Open(QUrl::fromLocalFile(tempFile(QStringLiteral("stats.~txt")))))
        Prompter().Message(EvalTr(QStringLiteral("Der Texteditor konnte nicht gestartet werden.")), TPrompter::Error);
}

void TFDbAusg::btnExcelClick()
{
    // A later text view of this window quotes texts as for the spreadsheet.
    m_filterIndex = int(TExportKind::ExcelCsv);
    const QString csv = tempFile(QStringLiteral("~excel.csv"));
    const QString book = tempFile(QStringLiteral("~excel.xlsx"));
    // The CSV beside the workbook and the workbook itself from one reading of the result.
    TStatXlsxWriter sheet;
    QString bookError;
    bool bookOpen = false;
    // The workbook is opened inside the writer because it needs the source's field names. If
    // opening it fails, the CSV is still written from the plain source; otherwise the tee passes
    // each row to the workbook while the CSV is written.
    if (!writeFile(csv, [&](TStatResultSource &src, QIODevice &out, const TExportProgress &p, QString *e) {
            bookOpen = sheet.Open(book, src.FieldNames(), &bookError);
            if (!bookOpen)
                return ExportExcelCsv(src, out, p, e);
            TStatXlsxTee tee(src, sheet);
            return ExportExcelCsv(tee, out, p, e);
        }))
        return;
    // bookError comes from Open or Close; either failure stops the hand-over even though the CSV
    // exists.
    if (!bookOpen || !sheet.Close(&bookError)) {
        Prompter().Message(bookError + EvalTr(QStringLiteral(" beim Starten von Excel")), TPrompter::Error);
        return;
    }
    // The workbook was written, but whatever it could not hold is reported as a warning.
    if (!sheet.Shortfall().isEmpty())
        Prompter().Message(sheet.Shortfall(), TPrompter::Warning);
    if (!DesktopOpener().Open(QUrl::fromLocalFile(book)))
        Prompter().Message(EvalTr(QStringLiteral(" Das Programm kann Excel nicht starten! ")) + QStringLiteral("\r\n")
                + EvalTr(QStringLiteral("Beenden sie alle anderen Excel-Instanzen,")) + QStringLiteral("\r\n")
                + EvalTr(QStringLiteral("Überprüfen sie, ob Excel installiert ist.")),
            TPrompter::Error);
}

void TFDbAusg::BitBtn_PrintClick()
{
    // A closed run prints nothing and shows no message.
    if (!m_run.IsOpen())
        return;
    TStatGridLayout layout;
    layout.ScriptName = ScriptName;
    if (StatisticsSettings
        && StatisticsSettings->ReadString(ScriptName, QStringLiteral("PrintHeader"), QString()) == QLatin1String("1"))
        layout.HeaderLines = HeaderLines;
    const QSqlRecord record = m_model ? m_model->Record() : QSqlRecord();
    for (int c = 0; c < record.count(); ++c) {
        layout.Titles.append(record.fieldName(c));
        // A column the grid shows with zero width is printed 64 wide, so every result column gets
        // a place on the page.
        layout.ColumnWidths.append(m_grid->columnWidth(c) > 0 ? m_grid->columnWidth(c) : 64);
        layout.RightAligned.append(m_model && m_model->IsNumeric(c));
    }
    layout.RowHeight = m_grid->verticalHeader()->defaultSectionSize();
    // The title row is never lower than a data row.
    layout.TitleHeight = std::max(layout.RowHeight, m_grid->horizontalHeader()->sizeHint().height());
    layout.Font = m_grid->font();
    const QString version = FileVersionText(QCoreApplication::applicationFilePath());
    layout.Footer = version.isEmpty() ? QStringLiteral("quorPBX") : QStringLiteral("quorPBX ") + version;

    TFbCursor cursor;
    if (!openCursor(cursor))
        return;
    TCursorResultSource src(cursor);
    QString error;
    bool printed;
    // PDF output is A4 at 600 dpi with zero margins; the printer path returns silently when the
    // dialog is cancelled.
    if (!PrintFile().isEmpty()) {
        QPdfWriter pdf(PrintFile());
        pdf.setResolution(600);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        pdf.setTitle(QStringLiteral("DBGrid-Druck"));
        printed = PrintStatGridOn(pdf, layout, src, &error);
    } else {
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(QStringLiteral("DBGrid-Druck"));
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        printed = PrintStatGridOn(printer, layout, src, &error);
    }
    // Errors with the prefix "Fehler: " show as errors; any other text, presumably a notice from
    // the grid printer, shows as information.
    if (!printed)
        Prompter().Message(EvalTr(error),
            error.startsWith(QLatin1String("Fehler: ")) ? TPrompter::Error : TPrompter::Information);
}

void TFDbAusg::Button_GraphischeAnzeigeClick()
{
    // The chart reads the whole result on a cursor of its own; the grid keeps its position.
    TFbCursor cursor;
    if (!openCursor(cursor))
        return;
    TCursorResultSource src(cursor);
    // The window stays alive while a large result is read: it repaints and shows the count, and
    // its buttons wait until the chart is there.
    TShownCount count(m_progressText, recordCount(), 50);
    auto progress = [&](int rows) {
        if (!count.Due())
            return;
        if (m_progress->isHidden()) {
            m_grid->hide();
            m_progress->show();
            // The buttons are disabled while processEvents runs, so no second action can start on
            // a click that arrives during the reading.
            for (QPushButton *b : findChildren<QPushButton *>())
                b->setEnabled(false);
        }
        count(rows);
    };
    // The chart receives the combo index plus one and the column kinds taken from the cursor's
    // record.
    ShowStatisticsChart(ScriptName, m_chartKind->currentIndex() + 1, ChartColumnKinds(src.Record()), src, this,
        [&](int rows) { progress(rows); });
    // The grid and the buttons come back only if the counter was shown; a quick chart left them
    // untouched.
    if (!m_progress->isHidden()) {
        m_progress->hide();
        m_grid->show();
        for (QPushButton *b : findChildren<QPushButton *>())
            b->setEnabled(true);
    }
    // Repaints the grid after it was hidden or covered by the chart.
    m_grid->viewport()->update();
}
