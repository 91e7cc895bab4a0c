#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class TDataModule_Hosp_Arvelo;

// Bounds how long database work may wait inside the engine: a lock held by another
// connection's open transaction, or a database that cannot write, would otherwise block the
// program's thread for as long as it lasts. When the work armed with Arm is still running
// after its time, the connection's running statement is cancelled from a thread of the
// watchdog; it then fails with Firebird's "operation was cancelled", which the caller treats
// as a wait to try again later.
class TDbWatchdog
{
public:
    explicit TDbWatchdog(const TDataModule_Hosp_Arvelo &dm);
    ~TDbWatchdog();
    TDbWatchdog(const TDbWatchdog &) = delete;
    TDbWatchdog &operator=(const TDbWatchdog &) = delete;

    // Starts the time of the work (ms <= 0: no bound).
    void Arm(int ms);
    // The work ended; true when it ran out of time (it was cancelled).
    bool Disarm();

private:
    void run();

    const TDataModule_Hosp_Arvelo &m_dm;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_armed = false;
    bool m_quit = false;
    std::chrono::steady_clock::time_point m_deadline;
    unsigned int m_handle = 0; // the connection's isc_db_handle, taken when armed
    std::atomic<bool> m_fired { false };
    std::thread m_thread;
};

// Arms a watchdog for the lifetime of the scope.
class TDbWaitBound
{
public:
    TDbWaitBound(TDbWatchdog *watchdog, int ms)
        : m_watchdog(watchdog)
    {
        if (m_watchdog)
            m_watchdog->Arm(ms);
    }
    ~TDbWaitBound()
    {
        if (m_watchdog)
            m_watchdog->Disarm();
    }
    TDbWaitBound(const TDbWaitBound &) = delete;
    TDbWaitBound &operator=(const TDbWaitBound &) = delete;

private:
    TDbWatchdog *m_watchdog;
};
