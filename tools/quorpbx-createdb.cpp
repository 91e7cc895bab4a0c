// quorpbx-createdb DATABASE [/N=user /P=password]: creates a new quorPBX database from the
// schema. DATABASE is a file path (embedded) or host:/path or host/port:/path (Firebird server).
// The account: the switches, else ISC_USER and ISC_PASSWORD, else SYSDBA/masterkey.
#include "ToolAccount.h"
#include "UCreateDb.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    const TToolAccount account = TakeAccount(args);
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: quorpbx-createdb DATABASE [/N=user /P=password]\n";
        return 2;
    }
    QString why;
    if (!CreateDatabaseFile(args.at(1), &why, account.user, account.password)) {
        err << "quorpbx-createdb: " << why << "\n";
        return 1;
    }
    QTextStream(stdout) << "created " << args.at(1) << "\n";
    return 0;
}
