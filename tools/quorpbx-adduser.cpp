// Gives a new site its first user of the window programs, with every right the user editor
// grants and every tariff: quorpbx-adduser /D=<database> [/N=<user> /P=<password>] <name>
// (the account also from ISC_USER and ISC_PASSWORD, as the programs take it).
// The user's password is read from the first line of standard input, so that it appears in
// no process list and no shell history; it is kept as typed, blanks included. An existing user
// is left alone.

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "UMandant.h"
#include "UTarife.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {
// The tariff rights of all slots, as the user editor writes them: "T0,T1,...,T31,". Without
// them the user would see no person, extension or tariff.
QString everyTariff()
{
    QString rights;
    for (int n = 0; n < TTarife::SlotCount; ++n)
        rights += QStringLiteral("T%1,").arg(n);
    return rights;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    HideParamValue(argc, argv, QStringLiteral("P")); // it waits for its input in the process list
    QString name;
    for (const QString &arg : app.arguments().mid(1)) {
        if (!arg.startsWith(QLatin1Char('/')) && !arg.startsWith(QLatin1Char('-')))
            name = arg;
    }
    if (name.isEmpty() || name.contains(QLatin1Char(';'))) {
        std::fprintf(stderr, "usage: quorpbx-adduser /D=<database> [/N=<user> /P=<password>] <name> < password\n");
        return 2;
    }
    std::string line;
    std::getline(std::cin, line);
    // Only the line end goes: blanks are part of the password, as the log-in dialog takes them.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const QString password = QString::fromLocal8Bit(line.c_str());
    if (password.isEmpty()) {
        std::fprintf(stderr, "no password on standard input\n");
        return 2;
    }
    SelectFirebirdRuntime();
    int rc = 0;
    {
        TDataModule_Hosp_Arvelo dm;
        QString why;
        if (!dm.ConnectTo(TDataModule_Hosp_Arvelo::ReadConnectionValues(), &why)) {
            std::fprintf(stderr, "%s\n", qPrintable(why));
            return 1;
        }
        TMyDBIniFile store(dm.Database(), QStringLiteral("hospital.ini"));
        if (!store.ReadString(QStringLiteral("User"), name, QString()).isEmpty()) {
            std::fprintf(stderr, "user %s exists already\n", qPrintable(name));
            rc = 1;
        } else if (!store.WriteString(QStringLiteral("User"), name,
                       ProtectPassword(password) + QStringLiteral(";KT,KU,KN,KX,SE,PF,WS,") + everyTariff()
                           + QStringLiteral(";DEU"))) {
            std::fprintf(stderr, "user not saved\n");
            rc = 1;
        } else {
            std::printf("user %s with all rights\n", qPrintable(name));
        }
    }
    ShutdownFirebirdClient();
    return rc;
}
