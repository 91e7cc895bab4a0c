#pragma once

#include "UStatExport.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableView;
class TCursorResultSource;
class TStatisticsRun;
class TFbCursor;
class TStatResultModel;

// Shows a modal window of the statistics (result window, script editor). Tests replace it to
// work the window while it is "shown" and to give its result.
using TStatDialogRunner = std::function<int(QDialog &)>;
int RunStatisticsDialog(QDialog &dialog);
// An empty runner brings back QDialog::exec.
void SetStatisticsDialogRunner(TStatDialogRunner runner);

// The result window of a statistics script: the rows of the open result in a read-only grid
// that fetches as it scrolls, the exports, the text-viewer and spreadsheet hand-overs, the
// framed table print and the chart button.
class TFDbAusg : public QDialog
{
    Q_OBJECT
public:
    // run: the open result; it stays open while the window lives.
    explicit TFDbAusg(TStatisticsRun &run, QWidget *parent = nullptr);
    ~TFDbAusg() override;

    QStringList HeaderLines; // expanded Kopffeld lines
    QString ScriptName;

    // The chart kind box and the chart button (the script's "3D").
    void SetChartVisible(bool visible);
    // Caption, the grid on the result and its first rows, the record count as far as known.
    void FormShow();

    // "E&xport": save dialog (or the text-viewer file), then the file. True when written.
    bool BExportClick();
    // "&Notpad": the result tab-separated in "stats.~txt", handed to the text viewer.
    void BitBtn_NotepadClick();
    // "&Excel": "~excel.csv" and the workbook "~excel.xlsx", the workbook handed to the
    // spreadsheet program.
    void btnExcelClick();
    // "Drucken": the framed table on the chosen printer (or the PDF file a test set).
    void BitBtn_PrintClick();
    // "Anzeigen": the chart window.
    void Button_GraphischeAnzeigeClick();

    // Writes the whole result from its first row; errors are shown.
    bool ExportToTextFile(const QString &fileName, TExportKind kind);

    TStatResultModel *Model() const { return m_model; }
    QTableView *Grid() const { return m_grid; }
    // The save dialog's filter choice (1 .. 4), kept for the next export of this window.
    int FilterIndex() const { return m_filterIndex; }

    // Prints to this PDF file instead of a printer (no printer dialog); empty: the printer.
    static void SetPrintFile(const QString &pdfFile);

protected:
    void showEvent(QShowEvent *event) override;

private:
    template <typename Writer> bool writeFile(const QString &fileName, Writer write);
    // A cursor of its own on the result; a failure is shown to the user.
    bool openCursor(TFbCursor &cursor);
    QString tempFile(const QString &name) const;
    int recordCount() const;

    TStatisticsRun &m_run;
    std::unique_ptr<TCursorResultSource> m_rows; // the grid's rows
    TStatResultModel *m_model = nullptr;
    QTableView *m_grid;
    QPushButton *m_ok, *m_export, *m_notepad, *m_excel, *m_print, *m_chart;
    QComboBox *m_chartKind;
    QGroupBox *m_progress;
    QLabel *m_progressText;
    bool m_notepadFlag = false;
    bool m_shown = false;
    int m_filterIndex = 1;
};
