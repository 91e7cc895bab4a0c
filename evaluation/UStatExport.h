#pragma once

#include <QList>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <functional>

class QIODevice;
class QSqlQuery;
class TFbCursor;

// Rows of a statistics result, read once from the first to the last.
class TStatResultSource
{
public:
    virtual ~TStatResultSource() = default;
    virtual QStringList FieldNames() const = 0;
    // The columns with their names and value types (a scaled exact numeric carries its scale
    // as precision); by default the names alone.
    virtual QSqlRecord Record() const;
    virtual bool Next() = 0;
    // Value of column col of the current row; a null QVariant stands for NULL.
    virtual QVariant Value(int col) const = 0;
    // Why Next() ended before the last row; empty when the rows simply ran out.
    virtual QString Error() const { return QString(); }
};

// The cursor of a statistics run (opened, before its first row).
class TCursorResultSource : public TStatResultSource
{
public:
    explicit TCursorResultSource(TFbCursor &cursor);
    QStringList FieldNames() const override;
    QSqlRecord Record() const override;
    bool Next() override;
    QVariant Value(int col) const override;
    QString Error() const override;

private:
    TFbCursor &m_cursor;
};

// A query that was just executed (before its first row).
class TQueryResultSource : public TStatResultSource
{
public:
    explicit TQueryResultSource(QSqlQuery &q);
    QStringList FieldNames() const override;
    bool Next() override;
    QVariant Value(int col) const override;

private:
    QSqlQuery &m_q;
};

// The kinds of the save dialog's filter: 1 all files, 2 text, 3 CSV, 4 CSV for Excel.
enum class TExportKind { AllFiles = 1, Text = 2, Csv = 3, ExcelCsv = 4 };

// ";" for the CSV kinds, TAB for the others.
QChar ExportSeparator(TExportKind kind);
// The extension a name without one receives: "", ".TXT", ".CSV".
QString ExportExtension(TExportKind kind);

// Called after every 100th row with the count written so far.
using TExportProgress = std::function<void(int rows)>;

// The rows of a text file that hold characters the file's code page (cp1252) has not: they are
// written with "?" in their place. Rows count from 1, the first after the header line.
class TCp1252Losses
{
public:
    void Add(int row);
    int Count() const { return m_count; }
    // The first rows, for naming them to the user.
    QList<int> FirstRows() const { return m_first; }
    // "2 Zeilen enthalten Zeichen, ... Zeile 3, 17"; empty when nothing was lost.
    QString Message(const QString &fileName) const;

private:
    int m_count = 0;
    QList<int> m_first;
};

// A value as the exports write it (before quoting): German numbers and dates, exact numerics
// digit for digit ("12345678901234,5678").
QString ExportValueText(const QVariant &v);

// text as cp1252 appended to out; false when a character had to become "?".
bool AppendCp1252(QByteArray &out, const QString &text);

// Writes the result as a text file (cp1252, CR LF): the field names, then one line a row.
// Texts and dates lose their apostrophes, their "," become blanks, and they are enclosed
// in apostrophes (in double quotes for CSV for Excel, which also drops CR); NULL is null.
// Any field that still holds the separator, the quote or a line break is quoted with the
// quote doubled inside, so no column or row shifts. False with the write error.
// A fetch error of the source fails the export too. losses (optional) names the rows written
// with "?" for characters outside cp1252. excelQuoting: quote as for CSV for Excel whatever the
// kind (the text view after a spreadsheet hand-over keeps its TAB but takes those quotes). With
// those quotes a text that a spreadsheet would run as a formula (beginning with "=", "+", "-",
// "@", TAB or CR) is written as a formula that shows the text, ="=1+1"; numbers stay as they are.
bool ExportToTextFile(TStatResultSource &src, QIODevice &out, TExportKind kind, const TExportProgress &progress = {},
    QString *error = nullptr, TCp1252Losses *losses = nullptr, bool excelQuoting = false);

// The CSV the spreadsheet hand-over writes beside the workbook: ";"-separated, texts in
// double quotes, a text that begins with "0" as ="0815", an empty text as "", a text that a
// spreadsheet would run as a formula as ="=1+1" (as for CSV for Excel).
bool ExportExcelCsv(TStatResultSource &src, QIODevice &out, const TExportProgress &progress = {},
    QString *error = nullptr, TCp1252Losses *losses = nullptr);
