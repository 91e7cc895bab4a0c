/*
 * Watches the main thread's database calls from a thread of its own, started by the first Enter.
 * Enter and Leave nest: only the outermost Enter sets the start time and deadline, and each level
 * pushes its label. Suspend and Resume pause the count. The thread wakes at least every 100 ms.
 * Past the deadline it logs, at most once a minute, what waits and who holds the database file. It
 * ends the process when a stop is requested or the --once limit is reached. All shared state is
 * guarded by m_mutex, which is released while the holders are looked up and lines are written.
 */
#include "UStallGuard.h"

#include "UCfg.h"
#include "UDbHolders.h"
#include "UStopSignals.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

// A function-local static gives one guard per process, built on first use; its destructor stops
// and joins the thread at program exit.
TStallGuard &TStallGuard::Instance()
{
    static TStallGuard guard;
    return guard;
}

TStallGuard::~TStallGuard()
{
    // A thread exists only after some Enter. m_quit is set under the lock so that run() sees it as
    // soon as the notify wakes it.
    if (m_thread.joinable()) {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
}

void TStallGuard::Setup(const QString &databaseFile, int onceEndMs)
{
    std::lock_guard lock(m_mutex);
    m_file = databaseFile;
    m_onceEndMs = onceEndMs;
}

void TStallGuard::Enter(const QString &what, int boundMs)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the outermost call starts the clock, so nested calls keep the outer deadline. A
        // bound under one second is raised to it: boundMs 200 gives a deadline of m_since + 1000.
        if (m_depth++ == 0) {
            m_what.clear();
            m_since = nowMs();
            m_deadline = m_since + qMax(1000, boundMs);
            m_reported = 0;
        }
        m_what.append(what);
        // Started lazily and inside the lock, so two calls cannot both start it.
        if (!m_thread.joinable())
            m_thread = std::thread([this] { run(); });
    }
    m_wake.notify_all();
}

void TStallGuard::Leave()
{
    std::lock_guard lock(m_mutex);
    // A Leave without a matching Enter is ignored, so the depth never goes below zero.
    if (m_depth > 0) {
        --m_depth;
        if (!m_what.isEmpty())
            m_what.removeLast();
    }
}

void TStallGuard::Suspend()
{
    std::lock_guard lock(m_mutex);
    ++m_suspended;
}

void TStallGuard::Resume()
{
    std::lock_guard lock(m_mutex);
    // Only the last Resume restarts the clock. The time spent suspended is not counted: the same
    // bound runs again from now. For example, a deadline 5000 ms after m_since gives a fresh 5000
    // ms from the Resume, and the logged wait then counts from there too.
    if (m_suspended > 0 && --m_suspended == 0 && m_depth > 0) {
        const qint64 bound = m_deadline - m_since;
        m_since = nowMs();
        m_deadline = m_since + bound;
    }
}

QString TStallGuard::Holders(const QString &file)
{
    return DatabaseFileHolders(file);
}

void TStallGuard::writeLine(const QString &text)
{
    // Not through the program's log helpers: they belong to the main thread, which hangs.
    WriteLogLineFromThread(DailyLogFile(), text);
}

void TStallGuard::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_quit) {
        // The state is checked again after every wake, so spurious wake-ups and timeouts are
        // handled alike.
        m_wake.wait_for(lock, std::chrono::milliseconds(100));
        if (m_quit || m_depth == 0 || m_suspended > 0)
            continue;
        const qint64 now = nowMs();
        if (now < m_deadline)
            continue;
        const QString what = m_what.isEmpty() ? QStringLiteral("Datenbank") : m_what.last();
        const qint64 waited = (now - m_since) / 1000;
        const bool stop = StopRequested();
        const bool onceOver = m_onceEndMs > 0 && now - m_since >= m_onceEndMs;
        // The first report comes when the deadline passes, later ones no more than every 60 s.
        const bool report = m_reported == 0 || now - m_reported >= 60000;
        if (report)
            m_reported = now;
        // The file name is copied under the lock. The lock is then released, so that looking up
        // the holders can take its time while Leave on the main thread does not block.
        const QString file = m_file;
        lock.unlock();
        const QString holders = Holders(file);
        const QString who = holders.isEmpty() ? QString() : QStringLiteral("; Datenbank offen in: ") + holders;
        if (report)
            writeLine(QStringLiteral("%1 seit %2 s nicht erhalten, die Datenbank antwortet nicht%3")
                          .arg(what)
                          .arg(waited)
                          .arg(who));
        // _exit ends the process at once without running destructors or exit handlers, none of
        // which could finish while the main thread hangs.
        if (stop || onceOver) {
            // The call under way commits nothing now; the records stay in the journal.
            writeLine(QStringLiteral("Importer beendet, während er auf die Datenbank wartet (%1); nicht importierte "
                                     "Datensätze bleiben im Journal")
                          .arg(what));
            ::_exit(2);
        }
        // Taken again before the loop condition reads m_quit.
        lock.lock();
    }
}
