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
