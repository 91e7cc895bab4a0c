#pragma once

#include <QStringList>
#include <QVariant>

#include <functional>

class QIODevice;
class QSqlQuery;

// Rows of a statistics result, read once from the first to the last.
class TStatResultSource
{
public:
    virtual ~TStatResultSource() = default;
    virtual QStringList FieldNames() const = 0;
    virtual bool Next() = 0;
    // Value of column col of the current row; a null QVariant stands for NULL.
    virtual QVariant Value(int col) const = 0;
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

// Writes the result as a text file (cp1252, CR LF): the field names, then one line a row.
// Texts and dates lose their apostrophes, their "," become blanks, and they are enclosed
// in apostrophes (in double quotes for CSV for Excel, which also drops CR); NULL is null.
// Any field that still holds the separator, the quote or a line break is quoted with the
// quote doubled inside, so no column or row shifts. False with the write error.
bool ExportToTextFile(TStatResultSource &src, QIODevice &out, TExportKind kind, const TExportProgress &progress = {},
    QString *error = nullptr);

// The CSV the spreadsheet hand-over writes beside the workbook: ";"-separated, texts in
// double quotes, a text that begins with "0" as ="0815", an empty text as "".
bool ExportExcelCsv(
    TStatResultSource &src, QIODevice &out, const TExportProgress &progress = {}, QString *error = nullptr);
