/*
 * Runs one worker thread, started by the first Arm, that sleeps on m_wake until the deadline and
 * then cancels the connection's running operation. Arm sets the handle and deadline under the
 * mutex, and Disarm clears m_armed and reads m_fired. The destructor sets m_quit and joins the
 * thread.
 */
#include "UDbWatchdog.h"

#include "UDB_Arvelo.h"
#include "UFbStatement.h"

TDbWatchdog::TDbWatchdog(const TDataModule_Hosp_Arvelo &dm)
    : m_dm(dm)
{
}

TDbWatchdog::~TDbWatchdog()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
}

void TDbWatchdog::Arm(int ms)
{
    if (ms <= 0 || !m_dm.IsConnected())
        return;
    const unsigned int handle = FbAttachment(m_dm.Database());
    // No handle: the work runs without a bound.
    if (!handle)
        return;
    // Cleared first so that a cancel of earlier work is not reported for this one.
    m_fired = false;
    {
        std::lock_guard lock(m_mutex);
        m_handle = handle;
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        m_armed = true;
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    m_wake.notify_all();
}

bool TDbWatchdog::Disarm()
{
    {
        std::lock_guard lock(m_mutex);
        m_armed = false;
    }
    m_wake.notify_all();
    return m_fired.exchange(false);
}

void TDbWatchdog::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        if (!m_armed) {
            m_wake.wait(lock);
            continue;
        }
        // A wake by Arm or Disarm ends the wait early and the loop reads m_armed and m_deadline
        // again; m_armed is rechecked after a timeout as well.
        if (m_wake.wait_until(lock, m_deadline) == std::cv_status::timeout && m_armed && !m_quit) {
            // Cancelled under the mutex, so that Disarm returns only after a cancel that
            // belongs to this piece of work.
            FbCancelOperation(m_handle);
            m_fired = true;
            m_armed = false;
        }
    }
}
