/*
 * Provides a test fixture for statistics tests. The constructor points `QUORPBX_HOME` at a
 * temporary directory, connects the member module, installs it as the global
 * `DataModule_Hosp_Arvelo`, creates a `TMyDBIniFile` on "statist.ini" as `StatisticsSettings`,
 * sets `UserRights`, and creates table STATX. The destructor undoes these steps. Tests then fill
 * STATX, write scripts into the store and read files from its Temp folder.
 */
#pragma once

// A statistics site for the page and result-window tests: a fresh database as the program's
// database module, "statist.ini" on it, a table of rows, the program folder in a temporary
// folder, and a user with the given rights.

#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "UStatScript.h"

#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class StatSite
{
public:
    StatSite()
    {
        qputenv("QUORPBX_HOME", home.path().toUtf8());
        TempSubdir = QStringLiteral("Temp/");
        // `ok` accumulates across steps; STATX is created only when the connection succeeded.
        ok = fdb.isValid() && fdb.connect(dm);
        DataModule_Hosp_Arvelo = &dm;
        // The site owns `store`; the destructor clears the global pointer before deleting it.
        store = new TMyDBIniFile(dm.Database(), QStringLiteral("statist.ini"));
        StatisticsSettings = store;
        UserRights = QStringLiteral(",S1,SE,");
        ok = ok && exec("CREATE TABLE STATX (ID INTEGER, NAME VARCHAR(40), AMOUNT NUMERIC(9,2), D DATE)");
    }
    ~StatSite()
    {
        StatisticsSettings = nullptr;
        delete store;
        DataModule_Hosp_Arvelo = nullptr;
        UserRights.clear();
        qunsetenv("QUORPBX_HOME");
    }

    bool exec(const QString &sql)
    {
        QString error;
        const bool done = dm.ExecSQL(sql, {}, &error);
        if (!done)
            qWarning("%s: %s", qPrintable(sql), qPrintable(error));
        return done;
    }
    // Rows 1 .. n: name "N<i>" (row 1 "0815"), amount i + 0.5, date 2.1.2026.
    void fill(int n)
    {
        // Clears first so exactly `n` rows exist. Example: `n = 3` gives (1, '0815', 1.5), (2,
        // 'N2', 2.5), (3, 'N3', 3.5); `n <= 0` leaves the table empty.
        exec("DELETE FROM STATX");
        exec(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= %1) DO BEGIN "
                            "INSERT INTO STATX VALUES (:i, IIF(:i = 1, '0815', 'N' || :i), :i + 0.5, "
                            "DATE '2026-01-02'); i = i + 1; END END")
                 .arg(n));
    }
    int count()
    {
        QSqlQuery q(dm.Database());
        // Returns -1 when the query fails.
        return q.exec("SELECT COUNT(*) FROM STATX") && q.next() ? q.value(0).toInt() : -1;
    }
    void clearScripts()
    {
        QStringList sections;
        // Erases every section of the store, not only the ones written by `script`.
        store->ReadSections(sections);
        for (const QString &s : sections)
            store->EraseSection(s);
    }
    void script(const QString &name, const QString &group, const QString &rights, const QStringList &sql,
        const QStringList &inputs = {}, const QStringList &headers = {}, bool chart = false, bool printHeader = false)
    {
        TStatisticsScript s;
        s.Name = name;
        s.Group = group;
        s.Rights = rights;
        // The long text is derived from the name, e.g. "Umsatz" becomes "Umsatz lang".
        s.Long = name + QStringLiteral(" lang");
        // At most the first five inputs are copied; any further inputs are ignored.
        for (int i = 0; i < inputs.size() && i < 5; ++i)
            s.Input[i] = inputs.at(i);
        s.Sql = sql;
        s.Headers = headers;
        s.Chart = chart;
        s.PrintHeader = printHeader;
        WriteStatisticsScript(*store, s);
    }
    // The path lies under `home` in "Temp/", the same folder set as `TempSubdir` in the
    // constructor.
    QString tempFile(const QString &name) const { return home.filePath(QStringLiteral("Temp/") + name); }

    QTemporaryDir home;
    FreshDatabase fdb;
    TDataModule_Hosp_Arvelo dm;
    TMyDBIniFile *store = nullptr;
    bool ok = false;
};
