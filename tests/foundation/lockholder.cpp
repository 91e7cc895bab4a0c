// Holds a global lock from another process for the lock tests:
//   quorpbx-lockholder <database file> <lock name> <hold ms>
// prints "locked" once the lock row is committed, holds it, then deletes it and exits.
#include "UFirebirdEnv.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    SelectFirebirdRuntime();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"));
    db.setDatabaseName(args.at(1));
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(QStringLiteral("masterkey"));
    if (!db.open())
        return 3;
    {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES (?)"));
        q.addBindValue(args.at(2));
        if (!q.exec()) {
            std::puts("failed");
            return 1;
        }
    }
    std::puts("locked");
    std::fflush(stdout);
    QThread::msleep(args.at(3).toULong());
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM GLOBALLOCKS WHERE NAME = ?"));
    q.addBindValue(args.at(2));
    return q.exec() ? 0 : 4;
}
