#pragma once

#include "UDB_Arvelo.h"
#include "UDbWatchdog.h"
#include "UDecode.h"
#include "UGlobalLock.h"
#include "UImportEngine.h"
#include "ULedger.h"
#include "UMeridian.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

class TActivator;
class TDataModule_Hosp_Arvelo;
class TGebSatzDefault;
class TSetGS;
class TTarife;

// Whether a database error passes by itself (a conflict or wait with another writer, a lost
// connection, a database that cannot write for now), so that the record is tried again
// rather than given up.
bool IsTransientDbError(const QString &error);

// Lines of a failure to the daily log: a failure of the same statement that comes again and
// again (every try while a disk is full) is written once per IntervalMs, preceded by how often
// it came meanwhile and its last error.
class TRepeatedLog
{
public:
    int IntervalMs = 60000;
    void Write(const QString &key, const QString &error, const QStringList &lines);

private:
    QString m_key;
    QString m_lastError;
    qint64 m_at = 0;
    int m_repeats = 0;
};

// Everything one import needs, loaded once when the interface is opened.
struct TCallImportSetup
{
    TGebSatzDefault *settings = nullptr;
    std::array<const TSetGS *, 4> layouts {}; // direction d at index d - 1
    TTarife *tariffs = nullptr;
    int moduleNumber = 0;
    bool multiPbxOn = false;
    bool nstToIp = true;
};

// What one record became, for tests and the debug lines.
struct TCallValues
{
    int direction = 0;
    QString patid = QStringLiteral("-1");
    QString tariff = QStringLiteral("-1");
    QString eventId = QStringLiteral("0");
    int charge = 0;
    bool importIt = true;
    bool notAssigned = false;
    QString multiPbxValue;
    bool registered = false;
    TGebsatz rec;
};

// Imports one framed record line: direction, decoding, Meridian pairing, MultiPBX tariff,
// pricing, the person by PIN, booking under the ledger lock, registration of new
// extensions, the itemised-list mask and the CALLS row.
//
// Unlike a statement-by-statement import, everything a call writes (ledger row, BUCHUNGEN,
// NST, CALLS and the journal position of the record in IMPORTSTATE) commits in one
// transaction, so a call is either stored with its charge and its position or not at all.
// The ledger lock KBEVENT is a committed row of its own, taken before that transaction when
// the record may be booked (it has a PIN and its direction is priced) and released in it, so
// that a booked call costs two commits. A failure that may pass (database away, lock busy, statement refused)
// leaves everything undone and answers Retry; the journal keeps the record.
class TCallImporter : public TRecordImporter
{
public:
    // waiter: how the ledger lock waits between its attempts (nullptr: TLockWaiter's own).
    TCallImporter(TDataModule_Hosp_Arvelo &dm, const TCallImportSetup &setup, const TLockTiming &timing = {},
        TLockWaiter *waiter = nullptr);
    ~TCallImporter() override;

    // Imports one line; seq is its journal position (0: none is stored, for direct calls);
    // arrivedMs when it arrived (UTC ms; 0: now), from which the pairing of split records
    // measures its waits.
    TImportResult ImportCallRecord(const QByteArray &line, qint64 seq = 0, qint64 arrivedMs = 0);

    TImportResult ImportRecord(const QByteArray &line, qint64 seq, qint64 arrivedMs) override
    {
        return ImportCallRecord(line, seq, arrivedMs);
    }
    // Records waiting together (a file, a burst after an outage, the journal at start) in one
    // transaction: the lock taken once, the position stored once, for at most BatchMs.
    int ImportBatch(const QList<TJournalEntry> &entries, QList<TImportResult> *results) override;
    bool StorePosition(qint64 seq, QString *error) override;
    // Tests the connection; when it is gone, makes it anew at most every ReconnectMs.
    bool EnsureConnected() override;

    // The journal position stored for the module; 0 when none. False when it cannot be read.
    bool StoredPosition(qint64 *seq, QString *error = nullptr);
    // The same with the identity of the journal the position belongs to (empty when none)
    // and the file it was last seen in.
    bool StoredState(qint64 *seq, QByteArray *journalId, QString *journalFile, QString *error = nullptr);
    // Makes the journal of that identity the module's, starting from position seq.
    bool StoreJournal(const QByteArray &journalId, qint64 seq, QString *error = nullptr);

    // Books a charge to the person's ledger on its own (lock, one transaction, unlock, then
    // the credit notice). The EVENTID booked to, or 0 when nothing was booked.
    int BookCallCharge(int patid, const TBookAmounts &amounts, QString *error = nullptr);

    // The values of the last import (tests, debug display).
    const TCallValues &Last() const { return m_last; }

    int ReconnectMs = 5000;
    // How long the statements of one call may wait in the database (a row another program
    // holds, a database that cannot write); then they are cancelled and the record waits for
    // the next try. 0: no bound.
    int WaitBoundMs = 0;
    // How long a database call may take before it counts as hanging (UStallGuard).
    int stallBoundMs() const { return WaitBoundMs > 0 ? WaitBoundMs + 2000 : 120000; }
    // How long one batch takes in records before it commits (ms); the ledger lock is held for
    // about as long.
    int BatchMs = 25;
    // Releases a ledger lock whose release failed (the database went away meanwhile).
    bool ReleaseLeftLock();
    // How long a booking waits for the ledger lock before the daily log names the lock and who
    // may hold it (again every LockReportRepeatMs while the wait lasts).
    int LockReportMs = 60000;
    int LockReportRepeatMs = 10 * 60 * 1000;
    // The journal file named with the stored position (for the operator's eye only).
    QString JournalFile;
    // The day that decides the automatic year of dates; invalid: today.
    QDate Today;

    // After the connection was made anew (the program checks what depends on it).
    std::function<void()> onReconnected;
    // Lines for the window's log (AddLogLine); debug lines only while Debug is on.
    std::function<void(const QString &)> onLog;
    // Translation of the window's texts.
    std::function<QString(const QString &)> translate;
    // Hand-over of service commands; nullptr: nothing is sent.
    TActivator *activator = nullptr;

    TMeridian &Meridian() { return m_meridian; }

private:
    struct Work;
    // Direction, fields, pairing: no statement.
    TImportResult decode(const QByteArray &line, Work &w);
    // The exchange's tariff and the charge; in the call's transaction when it is to be stored.
    TImportResult price(const QByteArray &line, Work &w);
    TImportResult storeCall(qint64 seq, const QByteArray &line, Work &w);
    // Cuts a PIN too long for any person; true when the record may be booked (needs the lock).
    bool prepareStore(Work &w);
    // Everything one call writes in the open transaction but its position.
    bool writeCall(Work &w, QString *error);
    // What follows the commit of a call: its notes, a reloaded extension map, the credit notice.
    void afterCommit(const Work &w, bool reloadMap = true);
    bool bookInTransaction(int patid, int tariff, const TBookAmounts &amounts, int *eventId, QString *error);
    // A booking did (or did not) get the ledger lock: a long wait is told in the daily log.
    void lockWait(bool waiting);
    void nameConnection();
    bool insertCall(Work &w, QString *error);
    bool storePositionInTransaction(qint64 seq, QString *error);
    void debugLines(const QByteArray &line, const Work &w);
    QString tr(const QString &text) const { return translate ? translate(text) : text; }
    void log(const QString &text) const
    {
        if (onLog)
            onLog(text);
    }

    TDataModule_Hosp_Arvelo &m_dm;
    TCallImportSetup m_setup;
    TCallDecoder m_decoder;
    TMeridian m_meridian;
    TGlobalLock m_lock;
    TLedgerAccess m_ledger;
    TSqlStatement m_person, m_multiPbx, m_register, m_call, m_position;
    TCallValues m_last;
    qint64 m_lastReconnect = 0;
    std::unique_ptr<TDbWatchdog> m_watchdog;
    bool m_lockLeft = false;
    qint64 m_uncertainSeq = 0; // a record whose commit failed: it may be stored already
    TRepeatedLog m_callFailures;
    qint64 m_lockWaitSince = 0; // steady ms of the first failed try of the current wait; 0: none
    qint64 m_lockReported = 0;
};
