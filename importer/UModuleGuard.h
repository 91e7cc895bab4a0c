#pragma once

#include "UDB_Arvelo.h"

#include <QString>

// One importer per module of a database, wherever and on whichever workstation it starts:
// the guard is a row of GLOBALLOCKS ("quorPBXImp Modul <n>") inserted in a transaction that
// stays open on a connection of its own for as long as the importer runs. Nobody else sees
// the row, but a second insert of its name is refused at once; when the importer ends, or
// its process dies, the transaction is rolled back and the row was never there.
class TModuleGuard
{
public:
    explicit TModuleGuard(int module);
    ~TModuleGuard();
    TModuleGuard(const TModuleGuard &) = delete;
    TModuleGuard &operator=(const TModuleGuard &) = delete;

    enum class TResult { Taken, Held, Failed };
    // Connects with the values and takes the guard; why says what failed.
    TResult Take(const TConnectionValues &values, QString *why = nullptr);
    // Whether the guard's connection still holds it (false after the database went away).
    bool IsHeld();
    void Release();

    QString Name() const { return m_name; }

private:
    TDataModule_Hosp_Arvelo m_dm;
    QString m_name;
    unsigned int m_transaction = 0; // isc_tr_handle
};
