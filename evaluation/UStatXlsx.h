#pragma once

#include "UStatExport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// A text as a sheet's cell holds it: characters XML cannot carry (NUL, other control characters,
// U+FFFE, U+FFFF, half a surrogate pair) as _xHHHH_, and the underscore of a text that reads
// like such an escape as _x005F_, so that every reader gets the text back as it was.
QString XlsxCellText(const QString &text);

// A workbook with the one sheet "Statistik": the field names, then a row per record; texts as
// strings (so "0815" keeps its zero), numbers as numbers, dates and timestamps as dates, NULL
// as an empty cell; numbers of more than 15 significant digits and dates before 1900, which a
// sheet cannot hold as such, as their text ("12345678901234,5678", "01.01.0001"), column widths from the content. Rows are streamed to disk by a thread of the
// writer's own as they are added. What a sheet cannot hold is counted, not dropped silently: rows beyond the sheet's
// last row, and texts longer than a cell holds (cut to the cell's size).
class TStatXlsxWriter
{
public:
    // The most a sheet holds: rows including the header line, characters in one cell.
    static constexpr int MaxRows = 1048576;
    static constexpr int MaxCellText = 32767;

    // maxRows: the rows the sheet holds, header line included.
    explicit TStatXlsxWriter(int maxRows = MaxRows);
    ~TStatXlsxWriter();
    TStatXlsxWriter(const TStatXlsxWriter &) = delete;
    TStatXlsxWriter &operator=(const TStatXlsxWriter &) = delete;

    // False with "Fehler: " + the reason.
    bool Open(const QString &fileName, const QStringList &names, QString *error = nullptr);
    // The next record, value by column.
    void AddRow(const std::function<QVariant(int col)> &valueAt);
    bool Close(QString *error = nullptr);

    // Records that had no row left on the sheet.
    qint64 RowsLeftOut() const { return m_leftOut; }
    qint64 RowsAdded() const { return m_added; }
    // After Close(): cells whose text was cut, and the first of them as "row/column name" (row 1 = first record).
    int CutCells() const { return m_cut; }
    QStringList FirstCutCells() const { return m_firstCut; }
    // For the user, after Close(): what the workbook lacks; empty when it holds everything.
    QString Shortfall() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    int m_maxRows;
    qint64 m_added = 0;
    qint64 m_leftOut = 0;
    int m_cut = 0;
    QStringList m_firstCut;
};

// Rows read once for two writers: each row a reader of the tee takes (the CSV beside the
// workbook) also goes to the workbook. The row's values are taken once and kept for both.
class TStatXlsxTee : public TStatResultSource
{
public:
    TStatXlsxTee(TStatResultSource &src, TStatXlsxWriter &book);
    QStringList FieldNames() const override { return m_src.FieldNames(); }
    QSqlRecord Record() const override { return m_src.Record(); }
    bool Next() override;
    QVariant Value(int col) const override { return m_row.value(col); }
    QString Error() const override { return m_src.Error(); }

private:
    TStatResultSource &m_src;
    TStatXlsxWriter &m_book;
    int m_columns;
    QVariantList m_row;
};

// The whole source through a TStatXlsxWriter. shortfall (optional) receives its Shortfall().
bool ExportXlsx(
    TStatResultSource &src, const QString &fileName, QString *error = nullptr, QString *shortfall = nullptr);
