#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a program to its end and gives what it printed on both channels; exitCode: its exit code,
// -1 when it crashed or had not ended after two minutes (a bound for a fault only, so that a busy
// machine does not count as one).
inline QString RunProgram(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ended = p.waitForFinished(120000);
    if (!ended) {
        p.kill();
        p.waitForFinished();
    }
    if (exitCode)
        *exitCode = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}
