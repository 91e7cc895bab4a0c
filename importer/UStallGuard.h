#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A database call of the importer's main thread that does not come back (on the embedded
// set-up, another program stopped while it held a lock the call waits for; the cancel of the
// bounded wait does not reach it there): a thread of its own notices it, writes what waits
// and which programs have the database open (stopped ones first) to the daily log, and ends the
// program when it is asked to stop, or when a run with --once waited its time. Nothing of the
// call under way is committed then, and its records stay in the journal.
class TStallGuard
{
public:
    static TStallGuard &Instance();
    ~TStallGuard();

    // The database (a local file: its holders are named by the processes that have it open),
    // and for a run with --once how long a call may hang before the run ends (0: never).
    void Setup(const QString &databaseFile, int onceEndMs);

    // The main thread begins a database call that should be over after boundMs; what: what it
    // waits for, as the log names it ("Sperre KBEVENT", "Verbindung zur Datenbank").
    void Enter(const QString &what, int boundMs);
    void Leave();
    // A wait that is not the database's (a message box) between Enter and Leave: not counted.
    void Suspend();
    void Resume();

    // Processes other than this one that have the file open: "Prozess <pid> (<name>, angehalten)",
    // stopped ones first. Empty where it cannot be seen.
    static QString Holders(const QString &file);

private:
    TStallGuard() = default;
    void run();
    void writeLine(const QString &text);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
    bool m_quit = false;
    int m_depth = 0;
    int m_suspended = 0;
    QStringList m_what; // innermost last
    qint64 m_since = 0;
    qint64 m_deadline = 0;
    qint64 m_reported = 0;
    QString m_file;
    int m_onceEndMs = 0;
};

// Enter and Leave for one scope.
class TStallScope
{
public:
    TStallScope(const QString &what, int boundMs) { TStallGuard::Instance().Enter(what, boundMs); }
    ~TStallScope() { TStallGuard::Instance().Leave(); }
    TStallScope(const TStallScope &) = delete;
    TStallScope &operator=(const TStallScope &) = delete;
};
