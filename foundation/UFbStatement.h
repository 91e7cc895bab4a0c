#pragma once

#include "USqlBind.h"

#include <QList>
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
    enum class TIsolation { ReadCommitted, Snapshot };

    TFbTransaction() = default;
    ~TFbTransaction();
    TFbTransaction(const TFbTransaction &) = delete;
    TFbTransaction &operator=(const TFbTransaction &) = delete;

    // Begins on the attachment of db (which must be open); false with the client's text.
    bool Begin(const QSqlDatabase &db, QString *error = nullptr, TIsolation isolation = TIsolation::ReadCommitted);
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

// The client's attachment of an open Qt connection (isc_db_handle); 0 when there is none.
unsigned int FbAttachment(const QSqlDatabase &db);

// Drops every statement prepared on the connection's attachment and rolls back every
// transaction begun on it; called before the connection is closed or made anew.
void FbDropAttachment(const QSqlDatabase &db);
