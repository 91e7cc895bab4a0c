#pragma once

#include "WaitFor.h"

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <csignal>

// Another program beside the one tested: isql-fb on database (embedded, with the caller's
// Firebird root and lock folder), which has run sql in a transaction it keeps open, so that
// what it wrote stays locked until it ends. False, with what isql said in *said, when it did
// not get there within ms.
inline bool StartIsqlHolder(
    QProcess &holder, const QString &database, const QByteArray &sql, QByteArray *said, int ms = 20000)
{
    holder.setProcessChannelMode(QProcess::MergedChannels);
    holder.start(QStringLiteral("isql-fb"),
        { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), database });
    if (!holder.waitForStarted())
        return false;
    holder.write("SET TRANSACTION WAIT;\n" + sql + "\nSELECT 'bereit' FROM RDB$DATABASE;\n");
    return WaitFor(
        [&] {
            *said += holder.readAll();
            return said->contains("\nbereit");
        },
        ms);
}

// Ends a holder, also a stopped one (SIGSTOP); what it held in its transaction is rolled back.
// False when it did not end within ms.
inline bool EndIsqlHolder(QProcess &holder, int ms = 10000)
{
    SignalProcess(holder, SIGCONT);
    holder.kill();
    return WaitForEnd(holder, ms);
}
