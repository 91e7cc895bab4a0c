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
// ("dd.mm.yyyy", "hh:nn:ss"); a format CheckTransferFormats refuses writes the default.
QString ExportValueText(const QVariant &value, bool sqlForm, const QString &dateFormat, const QString &timeFormat);

// Whether dates and times written in these formats read back as the same values: day, month,
// four-digit year, hours, minutes and seconds each once (milliseconds "zzz" may follow), no
// names of days or months, nothing that breaks a line of the file ("," "'" line breaks) and
// no field of one or two digits directly before another. False with the message shown.
bool CheckTransferFormats(const QString &dateFormat, const QString &timeFormat, QString *message);

// The TableExportFile markers of a text, and back.
QString EncodeExportText(const QString &text);
QString DecodeExportText(const QString &text);
// A data line split into values: quoted values decoded (isText), "null" as a null QString.
// A value with a quote that does not enclose it (a line cut inside a text) is broken.
struct TImportValue
{
    QString text;
    bool isNull = false;
    bool isText = false;
    bool broken = false;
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
    qint64 inexact = 0; // rows written, but not exactly as the table holds them (export)
    qint64 failed = 0; // lines that could not be inserted (import)
    qint64 userRecordsLeftOut = 0; // user records not imported for want of the right KU
    QString message; // shown to the user; empty when nothing is to be shown
    // Whether the message is a plain success (information) rather than a warning.
    bool Clean() const { return ok && inexact == 0 && failed == 0 && userRecordsLeftOut == 0; }
};

class TTableTransfer
{
public:
    explicit TTableTransfer(TDataModule_Hosp_Arvelo &dm);

    // Called every hundred rows with the count so far (button caption, event processing).
    std::function<void(qint64)> Progress;
    // Yes/No questions (overwrite, empty the table first); unset answers yes.
    std::function<bool(const QString &)> Confirm;
    // The user records of the settings table (section User of hospital.ini: names, password
    // hashes and rights) go out and come in only for a user who holds the right KU; without it
    // they are left out of exports, kept by "empty the table first" and skipped on import.
    bool UserRecordsAllowed = false;
    // An import without emptying the table first commits every this many added rows, so that
    // the server's undo log stays small; one that empties the table runs in one transaction.
    qint64 SliceRows = 10000;

    // The user tables, ordered by name (no views, no system tables).
    QStringList UserTables() const;
    // Tables offered for import: the user tables without IMPORTSTATE.
    QStringList ImportTables() const;
    QStringList TableColumns(const QString &table) const;
    // The columns the database computes (COMPUTED BY): never written by an import.
    QStringList ComputedColumns(const QString &table) const;

    // "*" in fields exports the stored columns, not the computed ones.
    TTransferResult Export(const QString &table, const QString &fileName, const QString &fields,
        const QStringList &condition, bool asSql, const QString &dateFormat, const QString &timeFormat);
    // Date and time values are read with the formats given, those the file was written in.
    // Header and insert are checked before anything is deleted; the delete runs in the
    // import's transaction, and when a line cannot be inserted or none is added the table is
    // left as it was.
    TTransferResult Import(const QString &table, const QString &fileName, bool deleteFirst,
        const QString &dateFormat = QStringLiteral("dd.mm.yyyy"),
        const QString &timeFormat = QStringLiteral("hh:nn:ss"));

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
