#pragma once

#include "UIniStore.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The settings store on table INICONFIG: rows of logical file name (stored upper-cased),
// section, key and value. Sections and keys match case-insensitively through the database's
// UPPER on both sides, so umlauts match in any case too; a unique index allows one row per key.
//
// Reads never fail: no row, a NULL value or any error give the default. Writes report whether
// they took effect; a failed statement goes to "Log/aSQLError.Err". Nothing is cached: every
// read is one round trip, so a value written by another program is seen at the next read.
//
// Each write outside a caller's transaction, and each SaveAll, runs in a transaction of its own
// that is run again when another program's write of the same keys came in between ("update
// conflicts with concurrent update", a deadlock, or a key inserted since the transaction
// began): both writers' saves land, the later one's values last. A row another program holds
// in its open transaction is waited for QUORPBX_SETTINGS_WAIT_MS (10 s) at most, and a stop
// signal (SIGTERM, SIGINT) ends the wait; the write then fails, naming what holds the row. When
// the holder is a stopped program (the engine then cannot end the wait), the program ends after
// that time instead, naming it, with nothing of the save written.
class TMyDBIniFile : public TCustomIniStore
{
public:
    // db: the connection to use (looked up by its name at every statement, so the store keeps
    // working after the connection was made anew). fileName: "hospital.ini", "statist.ini".
    TMyDBIniFile(const QSqlDatabase &db, const QString &fileName);
    ~TMyDBIniFile() override;

    QString FileName() const { return m_fileName; }

    QString ReadString(const QString &section, const QString &key, const QString &def) const override;
    bool WriteString(const QString &section, const QString &key, const QString &value) override;
    bool DeleteKey(const QString &section, const QString &key) override;
    // One prepared update, insert and delete serve all keys (see TCustomIniStore).
    bool WriteStrings(const QString &section, const IniValues &values) override;
    bool DeleteKeys(const QString &section, const QStringList &keys) override;
    bool EraseSection(const QString &section) override;
    bool SaveAll(const std::function<bool()> &writes) override;
    void ReadSections(QStringList &list) const override;
    void ReadSection(const QString &section, QStringList &list) const override;

    // Column 0 of every row of a select with the given values; the list is replaced only once
    // the select ran. False on an error.
    bool QueryToStrings(QStringList &list, const QString &sql, const QList<QVariant> &params) const;
    // The database's message for the last write that failed (kept until the next failure).
    QString LastError() const { return m_lastError; }

protected:
    // Runs between a write's update that found no row and its insert. Does nothing; tests use
    // it to let a second writer insert the same key at exactly that moment.
    virtual void BeforeInsert(const QString &section, const QString &key) { }

private:
    bool writeOne(const QString &section, const QString &key, const QString &value);
    bool writeMany(const QString &section, const IniValues &values);
    bool deleteMany(const QString &section, const QStringList &keys);
    bool exec(const QString &sql, const QList<QVariant> &params, int *rowsAffected, QString *error) const;
    void logFailure(const QString &sql, const QString &error) const;

    QString m_connectionName;
    QString m_fileName;
    mutable QString m_lastError;
};

// Runs save in one transaction on db and commits it. When a write of the settings store inside
// it met a concurrent write of another program (see TMyDBIniFile), the transaction is rolled
// back and save runs again after a short random wait, up to 20 times, within
// QUORPBX_SETTINGS_WAIT_MS and until a stop signal came; giving up is logged to
// "Log/aSQLError.Err" with the programs that have the database open. Inside a TSqlTransaction
// the caller opened, save just runs in it: a conflict then fails it for the caller. save must
// write only to the database, since it may run more than once.
bool SaveSettingsInOneTransaction(const QSqlDatabase &db, const std::function<bool()> &save);

// True when a database message says a write met another connection's write at the same time
// (an update conflict, a deadlock, a lock conflict), so that running it again may succeed.
bool IsConcurrentWriteConflict(const QString &error);

// A text as the settings store compares its file, section and key names: letters a to z in
// upper case (umlauts stay as they are) and trailing blanks dropped, as the database compares
// texts without them.
QString SettingsNameFolded(const QString &text);
