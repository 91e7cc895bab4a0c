#pragma once

// The database account of the site tools: the switches /N=user and /P=password (as the
// programs take them), else ISC_USER and ISC_PASSWORD, else SYSDBA/masterkey, the account an
// embedded database accepts whatever its password. TakeAccount removes the switches from args.

#include <QString>
#include <QStringList>

struct TToolAccount
{
    QString user;
    QString password;
};

inline TToolAccount TakeAccount(QStringList &args)
{
    TToolAccount a { qEnvironmentVariable("ISC_USER"), qEnvironmentVariable("ISC_PASSWORD") };
    for (int i = args.size() - 1; i >= 1; --i) {
        const QString &s = args.at(i);
        if (s.startsWith(QLatin1String("/N="), Qt::CaseInsensitive))
            a.user = s.mid(3);
        else if (s.startsWith(QLatin1String("/P="), Qt::CaseInsensitive))
            a.password = s.mid(3);
        else
            continue;
        args.removeAt(i);
    }
    if (a.user.isEmpty())
        a.user = QStringLiteral("SYSDBA");
    if (a.password.isEmpty())
        a.password = QStringLiteral("masterkey");
    return a;
}
