#pragma once

#include "USqlBind.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>

class QSqlDatabase;

// Statements and transactions through the Firebird client on the attachment of a Qt
// connection. Qt's driver ties a prepared query to one transaction, so a statement run in
// many short transactions is prepared again in each; a TFbStatement is prepared once and runs
// in any number of TFbTransactions on the same attachment. Values are bound by the rules of
// SqlParams (USqlBind.h); rows come back as the driver would hand them out.

// A transaction begun through the client. Read committed by default: a booking reads the
// ledger as the last commit left it, not as it stood when the transaction began. It waits for
// rows another transaction holds, as the driver's transactions do. Rolled back when destroyed
// while active, and when the connection is closed or made anew.
class TFbTransaction
{
public:
    // ReadOnlySnapshot: a snapshot that can change nothing (the engine refuses every write,
    // also in autonomous transactions of procedures, and every row lock).
    enum class TIsolation { ReadCommitted, Snapshot, ReadOnlySnapshot };

    TFbTransaction() = default;
    ~TFbTransaction();
    TFbTransaction(const TFbTransaction &) = delete;
    TFbTransaction &operator=(const TFbTransaction &) = delete;

    // Begins on the attachment of db (which must be open); false with the client's text.
    // lockTimeoutSeconds > 0: a row or object another transaction holds is waited for that long
    // at most, then the statement fails ("lock time-out on wait transaction").
    bool Begin(const QSqlDatabase &db, QString *error = nullptr, TIsolation isolation = TIsolation::ReadCommitted,
        int lockTimeoutSeconds = 0);
    // False with the client's text; the transaction is rolled back then and inactive either way.
    bool Commit(QString *error = nullptr);
    void Rollback();
    bool IsActive() const { return m_tr != 0; }

    // The client's handles (isc_db_handle, isc_tr_handle).
    unsigned int Attachment() const { return m_db; }
    unsigned int *Handle() { return &m_tr; }

private:
    unsigned int m_db = 0;
    unsigned int m_tr = 0;
};

// One statement prepared once on an attachment. Exec binds the values, runs the statement in
// the given transaction and buffers the rows it delivers (a SELECT's rows, the row of a
// RETURNING clause). It is prepared at its first Exec, and anew when the transaction belongs
// to another attachment (the connection was made anew). Every statement is dropped before its
// connection closes (FbDropAttachment), so none outlives the attachment it was prepared on.
class TFbStatement
{
public:
    explicit TFbStatement(const QString &sql);
    ~TFbStatement();
    TFbStatement(const TFbStatement &) = delete;
    TFbStatement &operator=(const TFbStatement &) = delete;

    // A statement given fewer or more values than it has parameters is refused unrun.
    bool Exec(TFbTransaction &tx, const SqlParams &params = {}, QString *error = nullptr);

    QString Sql() const;
    bool IsPrepared() const;
    int RowCount() const;
    // Column col of row row; an invalid QVariant when there is no such row.
    QVariant Value(int row, int col) const;
    QVariant First(int col = 0) const { return Value(0, col); }
    const QList<QVariantList> &Rows() const;
    // Rows inserted, updated or deleted by the last Exec.
    int RowsAffected() const;

    // Frees the prepared statement; the next Exec prepares anew.
    void Drop();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// An exact numeric (NUMERIC, DECIMAL) as stored: the scaled integer and its number of decimal
// places, so that it can be shown and handed on digit for digit (a double holds 15 to 17 digits
// and not every decimal fraction). A QVariant holding one converts to double (the nearest).
struct TFbDecimal
{
    qint64 Units = 0; // the value times 10^Places
    int Places = 0;

    // Every place written, with point as the decimal mark: "-12345678901234.5678", "0.000012".
    QString Text(QChar point = QLatin1Char('.')) const;
    // The double nearest to the value.
    double ToDouble() const;
    // Digits from the first non-zero one to the last non-zero one (0 has none).
    int SignificantDigits() const;

    friend bool operator==(const TFbDecimal &, const TFbDecimal &) = default;
};
Q_DECLARE_METATYPE(TFbDecimal)

// A result read row by row as it is fetched (a SELECT of any size). Prepare prepares the statement
// in the transaction, StatementType tells what it is, Execute opens the cursor; Next fetches one
// row at a time and Value decodes a column of that row. Text BLOBs come back as text (UTF-8),
// other BLOBs as bytes; CHAR values lose the blanks that pad them to their width; timestamps
// keep their stored date and time fields as they are (a QDateTime without a time zone's rules);
// exact numerics come back as a TFbDecimal.
class TFbCursor
{
public:
    TFbCursor();
    ~TFbCursor();
    TFbCursor(const TFbCursor &) = delete;
    TFbCursor &operator=(const TFbCursor &) = delete;

    // The transaction must stay active while the cursor is used.
    bool Prepare(TFbTransaction &tx, const QString &sql, QString *error = nullptr);
    // isc_info_sql_stmt_* of the prepared statement (1 select, 12 select for update).
    int StatementType() const;
    bool Execute(QString *error = nullptr);
    bool IsOpen() const;

    int ColumnCount() const;
    QString ColumnName(int col) const;
    // The type a value of the column has (QString, int, qlonglong, double, QDate, TFbDecimal ...);
    // scale below 0 for an exact decimal (NUMERIC, DECIMAL), which comes back as a TFbDecimal.
    QMetaType ColumnType(int col) const;
    int ColumnScale(int col) const;

    // The next row; false at the end or on an error (then Error() says why).
    bool Next();
    QString Error() const;
    // Column col of the current row (a null QVariant of the column's type for NULL).
    QVariant Value(int col) const;

    void Close();

    struct Impl;

private:
    std::unique_ptr<Impl> d;
};

// The client's attachment of an open Qt connection (isc_db_handle); 0 when there is none.
unsigned int FbAttachment(const QSqlDatabase &db);

// Cancels the call under way on the attachment (from another thread): a wait the engine can end
// fails as with a lock time-out. Nothing for attachment 0.
void FbCancelOperation(unsigned int attachment);

// Drops every statement prepared on the connection's attachment and rolls back every
// transaction begun on it; called before the connection is closed or made anew.
void FbDropAttachment(const QSqlDatabase &db);
