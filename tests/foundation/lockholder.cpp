// Holds a global lock from another process for the lock tests:
//   quorpbx-lockholder <database file> <lock name> <hold ms>
// takes the lock as the programs do, prints "locked" once its row is committed, holds it,
// then releases it and exits. Run it with another TZ to hold a lock from another time zone.
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    TDataModule_Hosp_Arvelo dm(QStringLiteral("holder"));
    if (!dm.ConnectTo({ args.at(1), QStringLiteral("SYSDBA"), QStringLiteral("masterkey") }))
        return 3;
    TGlobalLock lock(dm, TLockTiming { 1, 0, 1, 3600000 });
    if (!lock.LockGlobal(args.at(2))) {
        std::puts("failed");
        return 1;
    }
    std::puts("locked");
    std::fflush(stdout);
    QThread::msleep(args.at(3).toULong());
    return lock.UnlockGlobal(args.at(2)) ? 0 : 4;
}
