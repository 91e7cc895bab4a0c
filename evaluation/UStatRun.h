#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

class TFbCursor;
class TFbTransaction;

// A statistics statement run read-only: it must prepare as a query that delivers rows (a
// SELECT, or WITH .. SELECT) and may not move a generator; it runs inside a read-only snapshot
// transaction that is always rolled back. So a script can neither change data (the engine
// refuses writes, also those of a procedure in an autonomous transaction) nor hold row locks
// while its window is open, and every cursor of the run sees the same rows.
class TStatisticsRun
{
public:
    explicit TStatisticsRun(const QSqlDatabase &db);
    ~TStatisticsRun();
    TStatisticsRun(const TStatisticsRun &) = delete;
    TStatisticsRun &operator=(const TStatisticsRun &) = delete;

    // The settings table INICONFIG holds the user records (section User of hospital.ini: names,
    // password hashes and rights), which only a holder of the right KU may read. Without it a
    // statement that names the table, or a view, procedure, function or computed column that
    // reads it, is refused: an arbitrary statement reaches the rows in too many ways for them to
    // be left out as the table export does.
    bool UserRecordsAllowed = false;

    // Prepares and opens the statement (lines joined by line ends). False with
    // "Fehler: " + the real error text.
    bool Open(const QStringList &lines, QString *error = nullptr);
    bool IsOpen() const { return m_open; }
    QString Statement() const { return m_sql; }

    // The open result (forward-only), fetched row by row.
    TFbCursor &Cursor() { return *m_cursor; }
    // A second cursor on the same statement, in the same transaction, from the first row
    // (exports and prints read the whole result without disturbing the grid).
    bool OpenCursor(TFbCursor &cursor, QString *error = nullptr) const;

    void Close();

    // Whether the statement's text starts (after blanks and comments) with SELECT or WITH.
    static bool StartsAsSelect(const QString &sql);
    // Whether the statement moves a generator: NEXT VALUE FOR, or GEN_ID with a step that is
    // not the number 0. Generators keep their value whatever the transaction does.
    static bool ChangesGenerator(const QString &sql);

private:
    // The name under which the statement reaches the settings table; empty when it does not.
    QString settingsTableAccess(QString *error);

    QSqlDatabase m_db;
    std::unique_ptr<TFbTransaction> m_transaction;
    std::unique_ptr<TFbCursor> m_cursor;
    QString m_sql;
    bool m_open = false;
};
