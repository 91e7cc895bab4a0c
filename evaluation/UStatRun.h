#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <memory>

class TSqlTransaction;

// A statistics statement run read-only: it must prepare as a query that delivers rows
// (a SELECT, or WITH .. SELECT), and it runs inside a transaction that is always rolled
// back, so a script can neither change data nor keep locks after its window closed.
class TStatisticsRun
{
public:
    explicit TStatisticsRun(const QSqlDatabase &db);
    ~TStatisticsRun();
    TStatisticsRun(const TStatisticsRun &) = delete;
    TStatisticsRun &operator=(const TStatisticsRun &) = delete;

    // Prepares and opens the statement (lines joined by line ends). False with
    // "Fehler: " + the real error text.
    bool Open(const QStringList &lines, QString *error = nullptr);
    bool IsOpen() const { return m_open; }
    QString Statement() const { return m_sql; }

    // The open result (forward-only).
    QSqlQuery &Query() { return m_query; }
    // A second cursor on the same statement, in the same transaction, from the first row
    // (exports and prints read the whole result without disturbing the grid).
    bool OpenCursor(QSqlQuery &q, QString *error = nullptr) const;

    void Close();

    // Whether the statement's text starts (after blanks and comments) with SELECT or WITH.
    static bool StartsAsSelect(const QString &sql);

private:
    QSqlDatabase m_db;
    std::unique_ptr<TSqlTransaction> m_transaction;
    QSqlQuery m_query;
    QString m_sql;
    bool m_open = false;
};
