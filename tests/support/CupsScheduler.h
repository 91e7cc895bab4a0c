#pragma once

#include "RunProgram.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#include <unistd.h>

// The CUPS scheduler and the cups-pdf queues of the printing tests.

inline bool CupsSchedulerRunning()
{
    return RunProgram("lpstat", { "-r" }).contains("scheduler is running");
}

// The running scheduler, or the system one started when the test runs as root.
enum class TCupsStart { Running, NotRoot, Failed };
inline TCupsStart EnsureCupsScheduler()
{
    if (CupsSchedulerRunning())
        return TCupsStart::Running;
    if (geteuid() != 0)
        return TCupsStart::NotRoot;
    RunProgram("/usr/sbin/cupsd", {});
    QDeadlineTimer t(15000);
    while (!CupsSchedulerRunning() && !t.hasExpired())
        QTest::qWait(200);
    return CupsSchedulerRunning() ? TCupsStart::Running : TCupsStart::Failed;
}

// A cups-pdf queue of the test's own ("<prefix>_<pid>") with the driver given, on the running
// scheduler or on the system one started when the test runs as root; removed again with the
// object. Skip() says why a test cannot have one here, Error() why adding it failed.
class TCupsPdfQueue
{
public:
    explicit TCupsPdfQueue(
        const QString &prefix, const QString &driver = QStringLiteral("drv:///sample.drv/laserjet.ppd"))
    {
        if (QStandardPaths::findExecutable("cupsd", { "/usr/sbin", "/sbin" }).isEmpty()
            || QStandardPaths::findExecutable("lpadmin", { "/usr/sbin", "/usr/bin" }).isEmpty()) {
            m_skip = QStringLiteral("CUPS is not installed");
            return;
        }
        switch (EnsureCupsScheduler()) {
        case TCupsStart::NotRoot:
            m_skip = QStringLiteral("no CUPS scheduler runs and only root may start the system one");
            return;
        case TCupsStart::Failed:
            m_error = QStringLiteral("cupsd did not start");
            return;
        case TCupsStart::Running:
            break;
        }
        const QString name = QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid());
        int code = 0;
        const QString out = RunProgram("lpadmin", { "-p", name, "-v", "cups-pdf:/", "-E", "-m", driver }, &code);
        if (code == 0)
            m_name = name;
        else
            m_error = out;
    }
    ~TCupsPdfQueue()
    {
        if (!m_name.isEmpty())
            RunProgram("lpadmin", { "-x", m_name });
    }
    TCupsPdfQueue(const TCupsPdfQueue &) = delete;
    TCupsPdfQueue &operator=(const TCupsPdfQueue &) = delete;

    // The queue's name; empty when there is none.
    const QString &Name() const { return m_name; }
    const QString &Skip() const { return m_skip; }
    const QString &Error() const { return m_error; }

private:
    QString m_name, m_skip, m_error;
};

// The numbers of the queue's jobs, oldest first, once at least atLeast are listed and none
// waits any more; what is listed when ms have passed. lpstat lists "queue-12 root 1024 ...".
inline QStringList CupsJobsDone(const QString &queue, int atLeast, int ms)
{
    QStringList ids;
    QDeadlineTimer t(ms);
    while (!t.hasExpired()) {
        ids.clear();
        auto it = QRegularExpression(QRegularExpression::escape(queue) + R"(-(\d+)\s)")
                      .globalMatch(RunProgram("lpstat", { "-W", "all", "-o", queue }));
        while (it.hasNext())
            ids << it.next().captured(1);
        if (ids.size() >= atLeast && !RunProgram("lpstat", { "-o", queue }).contains(queue))
            break;
        QTest::qWait(250);
    }
    std::sort(ids.begin(), ids.end(), [](const QString &a, const QString &b) { return a.toInt() < b.toInt(); });
    return ids;
}

// The PDF file cups-pdf wrote for job id (its number is in the name) since the time given;
// empty when none arrived within ms.
inline QString CupsPdfOutput(const QString &id, const QDateTime &since, int ms)
{
    QDeadlineTimer wait(ms);
    for (;;) {
        for (const QString &root : { QDir::homePath() + "/PDF", QStringLiteral("/var/spool/cups-pdf") }) {
            QDirIterator it(root, { "*.pdf" }, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = it.next();
                if (f.contains("job_" + id + ".") && it.fileInfo().lastModified() >= since)
                    return f;
            }
        }
        if (wait.hasExpired())
            return QString();
        QTest::qWait(200);
    }
}
