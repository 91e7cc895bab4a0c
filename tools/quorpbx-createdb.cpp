// quorpbx-createdb DATABASE: creates a new quorPBX database from the schema.
// DATABASE is a file path (embedded) or host:/path (Firebird server; ISC_USER and
// ISC_PASSWORD give the account, default SYSDBA/masterkey).
#include "UCreateDb.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: quorpbx-createdb DATABASE\n";
        return 2;
    }
    const QString user = qEnvironmentVariableIsEmpty("ISC_USER") ? QStringLiteral("SYSDBA") : qEnvironmentVariable("ISC_USER");
    const QString pass = qEnvironmentVariableIsEmpty("ISC_PASSWORD") ? QStringLiteral("masterkey") : qEnvironmentVariable("ISC_PASSWORD");
    QString why;
    if (!CreateDatabaseFile(args.at(1), &why, user, pass)) {
        err << "quorpbx-createdb: " << why << "\n";
        return 1;
    }
    QTextStream(stdout) << "created " << args.at(1) << "\n";
    return 0;
}
