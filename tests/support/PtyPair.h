#pragma once

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>

// Two connected pseudo terminals made by socat: the importer's end and the exchange's end,
// as links in the given folder.
class PtyPair
{
public:
    explicit PtyPair(const QString &dir)
        : importer(dir + "/imp")
        , exchange(dir + "/exch")
    {
    }
    ~PtyPair()
    {
        if (m_socat.state() != QProcess::NotRunning) {
            m_socat.kill();
            m_socat.waitForFinished(2000);
        }
    }
    bool Start()
    {
        m_socat.start("socat", { "pty,raw,echo=0,link=" + importer, "pty,raw,echo=0,link=" + exchange });
        if (!m_socat.waitForStarted(3000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 5000) {
            if (QFile::exists(importer) && QFile::exists(exchange))
                return true;
            QTest::qWait(20);
        }
        return false;
    }
    QString importer;
    QString exchange;

private:
    QProcess m_socat;
};
