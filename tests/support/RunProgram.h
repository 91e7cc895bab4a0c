#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a program to its end (at most 30 s) and gives what it printed on both channels;
// exitCode: its exit code, -1 when it crashed.
inline QString RunProgram(const QString &program, const QStringList &args, int *exitCode = nullptr)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll());
}
