/*
 * Turns SIGTERM and SIGINT into a stop request that the program can poll or be called back on. The
 * handler only stores the signal number in g_signal and writes one byte to a non-blocking pipe.
 * Once a QCoreApplication exists, a QSocketNotifier on the pipe drains it in the event loop and
 * calls onStop with the last signal read. TStopDuringCall covers stretches without a running event
 * loop: its thread checks every 100 ms, puts back replaced handlers, and once a stop request has
 * lasted graceMs it logs a note and ends the process with _exit.
 */
#include "UStopSignals.h"

#include "UCfg.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = { -1, -1 };
std::atomic<int> g_signal { 0 };
std::function<void(int)> g_onStop;
QSocketNotifier *g_notifier = nullptr;

constexpr int kSignals[] = { SIGTERM, SIGINT };

void onSignal(int sig)
{
    // write may change errno, and the interrupted code may be about to read it.
    const int saved = errno;
    g_signal.store(sig);
    const char c = char(sig);
    // A failed write, as on a full pipe, loses nothing that StopRequested needs, since g_signal is
    // already set.
    [[maybe_unused]] const auto n = ::write(g_pipe[1], &c, 1);
    errno = saved;
}

void setHandlers()
{
    struct sigaction sa
    {
    };
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Interrupted system calls restart instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

void readPipe()
{
    char buf[16];
    int sig = 0;
    for (;;) {
        // The pipe is drained until the non-blocking read finds it empty, so several signals lead
        // to one callback with the last of them.
        const auto n = ::read(g_pipe[0], buf, sizeof buf);
        if (n <= 0)
            break;
        sig = static_cast<unsigned char>(buf[n - 1]);
    }
    if (sig && g_onStop)
        g_onStop(sig);
}
} // namespace

void InstallStopSignals(std::function<void(int)> onStop)
{
    g_onStop = std::move(onStop);
    // The pipe is made once. If it cannot be made, no handler is installed, though onStop is
    // already stored.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    // Before the application exists only the handlers go in; a signal then waits in the pipe
    // (and StopRequested tells of it) until a later call, with the application, adds the notifier.
    if (!g_notifier && QCoreApplication::instance()) {
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] { readPipe(); });
    }
    setHandlers();
}

bool StopSignalsInstalled()
{
    if (g_pipe[0] < 0)
        return false;
    for (int sig : kSignals) {
        struct sigaction cur
        {
        };
        if (::sigaction(sig, nullptr, &cur) != 0 || cur.sa_handler != onSignal)
            return false;
    }
    return true;
}

void ReinstallStopSignals()
{
    if (g_pipe[0] >= 0 && !StopSignalsInstalled())
        setHandlers();
}

bool StopRequested()
{
    return g_signal.load() != 0;
}

int StopSignal()
{
    return g_signal.load();
}

struct TStopDuringCall::TState
{
    std::function<QString()> note;
    int exitCode = 1;
    int graceMs = 2000;
    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    std::thread thread;

    void run()
    {
        using namespace std::chrono;
        std::unique_lock lock(mutex);
        steady_clock::time_point stopSeen {};
        // The predicate is true only after the destructor sets quit, so only that ends the loop.
        while (!wake.wait_for(lock, milliseconds(100), [this] { return quit; })) {
            ReinstallStopSignals();
            if (!StopRequested())
                continue;
            const auto now = steady_clock::now();
            // g_signal is never reset, so the grace period counts from the first check that saw
            // the request.
            if (stopSeen == steady_clock::time_point {})
                stopSeen = now;
            if (now - stopSeen < milliseconds(graceMs))
                continue;
            WriteLogLineFromThread(DailyLogFile(), note()); // and to stderr
            ::_exit(exitCode);
        }
    }
};

TStopDuringCall::TStopDuringCall(std::function<QString()> note, int exitCode, int graceMs)
    : m_state(std::make_unique<TState>())
{
    m_state->note = std::move(note);
    m_state->exitCode = exitCode;
    m_state->graceMs = graceMs;
    // The thread keeps a raw pointer to the state; the destructor joins it before the unique_ptr
    // frees the state.
    m_state->thread = std::thread([s = m_state.get()] { s->run(); });
}

TStopDuringCall::~TStopDuringCall()
{
    {
        std::lock_guard lock(m_state->mutex);
        // Setting quit under the mutex keeps the waiting thread from missing the wake-up.
        m_state->quit = true;
    }
    m_state->wake.notify_all();
    m_state->thread.join();
}
