#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <memory>

class TFbTransaction;

// Positional parameter values of one statement ("?" placeholders, in order).
// - A QString is always sent as text: a null QString becomes '' (QIBASE would send NULL).
// - A NULL is sent only for an invalid QVariant (SqlNull()) or an invalid QDateTime/QDate.
// - Timestamps must be QDateTime (or QDate): text bound to a TIMESTAMP column is stored as
//   17.11.1858 without any error. SqlDateTime() turns the German text form into a QDateTime.
using SqlParams = QList<QVariant>;

inline QVariant SqlNull()
{
    return QVariant();
}

// The value as it is handed to the driver (see the rules above).
QVariant SqlBindValue(const QVariant &value);

// Binds every value of params to q (positional, after prepare).
void BindAll(QSqlQuery &q, const SqlParams &params);

// Binds params and executes an already prepared query; false with the driver's text.
// QIBASE ties a query to the transaction that was current when it was prepared: a query
// prepared outside a TSqlTransaction must not be used inside one and vice versa, and one
// prepared inside is dead after the commit. A select (and an INSERT .. RETURNING) outside a
// scope commits only when its query is destroyed or prepared anew. TSqlStatement
// (UDB_Arvelo.h) handles all of this; use these two for one-off queries.
// A statement given fewer or more values than it has placeholders is refused unrun.
bool ExecPrepared(QSqlQuery &q, const SqlParams &params, QString *error = nullptr);

// Number of "?" placeholders of a statement, not counting those inside quotes or comments.
int SqlPlaceholderCount(const QString &sql);

// Prepares sql on db as a forward-only query; false with the driver's text.
bool PrepareQuery(QSqlQuery &q, const QString &sql, QString *error = nullptr);

// German text of a value read from the database, never ISO: timestamps
// "dd.mm.yyyy hh:nn:ss", dates "dd.mm.yyyy", times "hh:nn:ss", reals with a decimal comma,
// NULL as the empty text.
QString SqlValueText(const QVariant &value);

// "dd.mm.yyyy hh:nn:ss", "dd.mm.yyyy hh:nn" or "dd.mm.yyyy" -> QDateTime (invalid when the
// text is none of these).
QDateTime SqlDateTime(const QString &germanText);

// The error text of a query: the driver's message, or the database's when empty.
QString SqlErrorText(const QSqlQuery &q);

// Makes a group of statements atomic. Begins a transaction on the connection when created;
// Commit() ends it, and a scope left without a successful Commit() rolls back. Statements
// outside any scope commit one by one. Scopes do not nest on one connection.
//
// ReadCommitted begins the transaction through the Firebird client (TFbTransaction) with read
// committed isolation: TSqlStatement and the data module's ExecSQL and SelectValue then run in
// it with statements prepared once per connection, not once per transaction. Other statements
// (a QSqlQuery of one's own) do not take part in such a transaction.
class TSqlTransaction
{
public:
    enum class TKind { Driver, ReadCommitted };

    // The client transaction open on the connection, or nullptr.
    static TFbTransaction *ClientTransactionOn(const QString &connectionName);

    // Changes whenever a scope begins or ends on the connection; statements prepared under
    // another value must be prepared anew.
    static int Epoch(const QString &connectionName);
    static bool IsOpenOn(const QString &connectionName);

public:
    explicit TSqlTransaction(const QSqlDatabase &db, TKind kind = TKind::Driver);
    ~TSqlTransaction();
    TSqlTransaction(const TSqlTransaction &) = delete;
    TSqlTransaction &operator=(const TSqlTransaction &) = delete;

    // True while the transaction is open (began and not yet committed or rolled back).
    bool IsActive() const { return m_active; }
    // Why the transaction could not begin or commit.
    QString ErrorText() const { return m_error; }

    bool Commit(QString *error = nullptr);
    void Rollback();

private:
    QSqlDatabase m_db;
    std::unique_ptr<TFbTransaction> m_client;
    bool m_active = false;
    QString m_error;
};
