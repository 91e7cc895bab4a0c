#pragma once

// Timing of a subject against its baseline in one process, taking turns, so that other work
// on a shared machine disturbs both alike.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

// The middle one of a set of timings.
template <typename List> double MedianOf(List v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds f takes.
inline double Milliseconds(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

inline double Seconds(const std::function<void()> &f)
{
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e9;
}

struct Pair
{
    double subject = 1e9, baseline = 1e9;
};

// Subject and baseline in turns; the fastest of each (the least disturbed by other work).
inline Pair Turns(int rounds, const std::function<void()> &subject, const std::function<void()> &baseline)
{
    Pair p;
    for (int r = 0; r < rounds; ++r) {
        p.baseline = std::min(p.baseline, Seconds(baseline));
        p.subject = std::min(p.subject, Seconds(subject));
    }
    return p;
}

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

// Reads the rows of an open query as a program that shows them would, every value of every
// row (at most maxRows when it is not negative); the number of rows read.
inline qint64 DrainRows(QSqlQuery &q, qint64 maxRows = -1)
{
    const int columns = q.record().count();
    qint64 n = 0;
    while ((maxRows < 0 || n < maxRows) && q.next()) {
        for (int c = 0; c < columns; ++c)
            q.value(c);
        ++n;
    }
    return n;
}

// Runs the site builder quorpbx-benchsite lying beside the benchmark with these arguments;
// false when it is missing or fails. output: what it printed.
inline bool RunSiteBuilder(const QStringList &args, QString *output)
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/quorpbx-benchsite");
    if (!QFileInfo::exists(tool))
        return false;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    p.waitForFinished(-1);
    *output = QString::fromLocal8Bit(p.readAll()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

#include <QFile>

// A figure of /proc/self/status in kB (VmRSS:, VmHWM:); -1 when it cannot be read.
inline qint64 StatusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Resets the high-water mark VmHWM to the present resident size (Linux 4.0 and later).
inline void ResetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}
