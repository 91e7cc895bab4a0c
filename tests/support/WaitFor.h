#pragma once

#include <QElapsedTimer>
#include <QTest>

#include <functional>

// Lets events run until done() holds, asking every stepMs; false when ms passed first.
inline bool WaitFor(const std::function<bool()> &done, int ms, int stepMs = 20)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QTest::qWait(stepMs);
    }
    return true;
}

#include <QProcess>

// True once the process has ended, within ms. QProcess::waitForFinished alone answers false for a
// process that ended while an earlier wait let events run, which reads as a time-out.
inline bool WaitForEnd(QProcess &p, int ms)
{
    return p.state() == QProcess::NotRunning || p.waitForFinished(ms) || p.state() == QProcess::NotRunning;
}

#include <signal.h>

// Sends sig to the process; false when it has no id (never started, or already ended), where
// kill() would signal the test's own process group instead.
inline bool SignalProcess(const QProcess &p, int sig)
{
    const qint64 pid = p.processId();
    return pid > 0 && ::kill(pid_t(pid), sig) == 0;
}
