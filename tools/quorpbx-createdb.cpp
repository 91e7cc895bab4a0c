// quorpbx-createdb DATABASE [/N=user /P=password]: creates a new quorPBX database from the
// schema. DATABASE is a file path (embedded) or host:/path or host/port:/path (Firebird server).
// quorpbx-createdb --upgrade DATABASE [/N=user /P=password]: brings a database made by an
// earlier build up to this schema, in one transaction, and lists what it changed; what it had to
// leave goes to stderr and ends it with exit code 3.
// The account: the switches, else ISC_USER and ISC_PASSWORD, else SYSDBA/masterkey.
#include "ToolAccount.h"
#include "UCreateDb.h"
#include "UFirebirdEnv.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTextStream>

namespace {
int upgrade(const QString &database, const TToolAccount &account)
{
    QTextStream err(stderr);
    QTextStream out(stdout);
    QString why;
    if (!SelectFirebirdRuntime(&why) || !SelectFirebirdLockFolder(database, &why)) {
        err << "quorpbx-createdb: " << why << "\n";
        return 1;
    }
    int rc = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("upgrade"));
        db.setDatabaseName(database);
        db.setUserName(account.user);
        db.setPassword(account.password);
        QStringList changes, left;
        const bool opened = db.open();
        ShareFirebirdLockFiles(); // the engine run as root gave them to "firebird"
        if (!opened) {
            err << "quorpbx-createdb: " << database << ": " << db.lastError().text() << "\n";
            rc = 1;
        } else if (!UpgradeDatabase(db, &changes, &left, &why)) {
            err << "quorpbx-createdb: " << database << ": " << why << "\n";
            rc = 1;
        } else {
            if (changes.isEmpty() && left.isEmpty())
                out << database << ": schon auf dem aktuellen Stand\n";
            for (const QString &c : std::as_const(changes))
                out << database << ": " << c << "\n";
            out.flush();
            for (const QString &l : std::as_const(left))
                err << "quorpbx-createdb: " << database << ": nicht geändert: " << l << "\n";
            if (!left.isEmpty())
                rc = 3;
        }
        db.close();
        ShareFirebirdLockFiles();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("upgrade"));
    return rc;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = app.arguments();
    const TToolAccount account = TakeAccount(args);
    const bool upgrading = args.size() == 3 && args.at(1) == QLatin1String("--upgrade");
    if (upgrading)
        args.removeAt(1);
    if (args.size() != 2 || args.at(1).startsWith(QLatin1Char('-'))) {
        err << "usage: quorpbx-createdb [--upgrade] DATABASE [/N=user /P=password]\n";
        return 2;
    }
    if (upgrading)
        return upgrade(args.at(1), account);
    QString why;
    if (!CreateDatabaseFile(args.at(1), &why, account.user, account.password)) {
        err << "quorpbx-createdb: " << why << "\n";
        return 1;
    }
    QTextStream(stdout) << "created " << args.at(1) << "\n";
    return 0;
}
