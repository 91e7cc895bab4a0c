#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TDataModule_Hosp_Arvelo;

// The maintenance tools of the administration: deleting calls, exporting a table to a
// TableExportFile (or SqlInsertExport) and importing a TableExportFile back. No widgets:
// the page asks its questions through the callbacks and shows the messages returned.

// One value in the TableExportFile form ("null", quoted text with «n» markers, dates in
// the given formats, numbers with a decimal point). sqlForm writes the SqlInsertExport form
// of texts (quotes doubled, nothing else escaped). Formats use the system's letters
// ("dd.mm.yyyy", "hh:nn:ss").
QString ExportValueText(const QVariant &value, bool sqlForm, const QString &dateFormat, const QString &timeFormat);
// The TableExportFile markers of a text, and back.
QString EncodeExportText(const QString &text);
QString DecodeExportText(const QString &text);
// A data line split into values: quoted values decoded (isText), "null" as a null QString.
struct TImportValue
{
    QString text;
    bool isNull = false;
    bool isText = false;
};
QList<TImportValue> SplitImportLine(const QString &line);

// Whether the export's column list and condition may run on table: the columns are "*" or
// names of the table's columns; the condition holds only the table's columns, literals,
// numbers, operators and harmless keywords and functions. False with a message naming what
// was refused.
bool CheckExportSelect(
    const QString &fields, const QStringList &condition, const QStringList &tableColumns, QString *message);

struct TTransferResult
{
    bool ok = false;
    qint64 rows = 0; // rows written (export) or inserted (import)
    qint64 total = 0; // lines read after the header (import)
    QString message; // shown to the user; empty when nothing is to be shown
};

class TTableTransfer
{
public:
    explicit TTableTransfer(TDataModule_Hosp_Arvelo &dm);

    // Called every hundred rows with the count so far (button caption, event processing).
    std::function<void(qint64)> Progress;
    // Yes/No questions (overwrite, empty the table first); unset answers yes.
    std::function<bool(const QString &)> Confirm;

    // The user tables, ordered by name (no views, no system tables).
    QStringList UserTables() const;
    // Tables offered for import: the user tables without IMPORTSTATE.
    QStringList ImportTables() const;
    QStringList TableColumns(const QString &table) const;

    TTransferResult Export(const QString &table, const QString &fileName, const QString &fields,
        const QStringList &condition, bool asSql, const QString &dateFormat, const QString &timeFormat);
    TTransferResult Import(const QString &table, const QString &fileName, bool deleteFirst);

private:
    TDataModule_Hosp_Arvelo &m_dm;
};

// The warning shown before calls are deleted.
QString DeleteCallsWarning(bool all, const QString &fromText, const QString &toText);
// Deletes all calls or those whose TIMEANFANG lies in [from, to]; on success the daily log
// gets the statement with the two texts written into it. rows gets the count deleted.
bool DeleteCalls(TDataModule_Hosp_Arvelo &dm, bool all, const QDateTime &from, const QDateTime &to,
    const QString &fromText, const QString &toText, int *rows = nullptr);

// The period offered for deleting calls: the whole previous month of today.
void PreviousMonth(const QDate &today, QDate *first, QDate *last);
