#pragma once

#include "RunProgram.h"

#include <QStringList>

// Takes a database file away as an administrator does with "gfix -shut full -force 0" (every
// attachment is cut at once and no new one is let in) and brings it back online. The Firebird
// root of the test process is inherited, so gfix reaches the same embedded file and locks.
// False when gfix failed; output gets what it printed.
inline bool ShutDownDatabase(const QString &path, QString *output = nullptr)
{
    int rc = -1;
    const QString out = RunProgram(QStringLiteral("gfix"),
        { QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-shut"), QStringLiteral("full"),
            QStringLiteral("-force"), QStringLiteral("0"), path },
        &rc);
    if (output)
        *output = out;
    return rc == 0;
}

inline bool BringDatabaseOnline(const QString &path, QString *output = nullptr)
{
    int rc = -1;
    const QString out = RunProgram(QStringLiteral("gfix"),
        { QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-online"), QStringLiteral("normal"),
            path },
        &rc);
    if (output)
        *output = out;
    return rc == 0;
}
