// Holds a global lock from another process for the lock tests:
//   quorpbx-lockholder <database> <lock name> <hold ms>
// takes the lock as the programs do, prints "locked" once its row is committed, holds it,
// then releases it and exits. Run it with another TZ to hold a lock from another time zone.
//   quorpbx-lockholder <database> --book <turns> <go file>
// waits for the go file, then books as the importers do: each turn a read-committed transaction
// takes KBEVENT in it, reads the ledger row 1 and writes it back one higher, and commits with the
// release. Exit code 0 when every turn was booked.
// The account is SYSDBA/masterkey unless ISC_USER and ISC_PASSWORD name another.
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"
#include "USqlBind.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {
int book(TDataModule_Hosp_Arvelo &dm, int turns, const QString &go)
{
    for (int i = 0; i < 3000 && !QFile::exists(go); ++i)
        QThread::msleep(5);
    const QString lockName = QString::fromLatin1(LedgerLockName);
    TGlobalLock lock(dm);
    for (int turn = 0; turn < turns; ++turn) {
        TSqlTransaction tx(dm.Database(), TSqlTransaction::TKind::ReadCommitted);
        bool dbFailed = false;
        if (!tx.IsActive() || !lock.LockInTransaction(tx, lockName, &dbFailed)) {
            std::printf("turn %d: lock not taken%s\n", turn, dbFailed ? " (database error)" : "");
            return 1;
        }
        const TSqlLookup row = dm.SelectValue(QStringLiteral("SELECT TELESUM FROM KASSENBUCH WHERE EVENTID = 1"));
        QString error;
        if (!row.ok || !row.found
            || !dm.ExecSQL(QStringLiteral("UPDATE KASSENBUCH SET TELESUM = ? WHERE EVENTID = 1"),
                { row.value.toInt() + 1 }, &error)
            || !lock.CommitAndUnlock(tx, lockName, &error)) {
            std::printf("turn %d: %s\n", turn, qPrintable(error));
            return 1;
        }
    }
    std::puts("booked");
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && !(args.size() == 5 && args.at(2) == QLatin1String("--book")))
        return 2;
    TDataModule_Hosp_Arvelo dm(QStringLiteral("holder"));
    if (!dm.ConnectTo({ args.at(1), qEnvironmentVariable("ISC_USER", QStringLiteral("SYSDBA")),
            qEnvironmentVariable("ISC_PASSWORD", QStringLiteral("masterkey")) }))
        return 3;
    if (args.size() == 5)
        return book(dm, args.at(3).toInt(), args.at(4));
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
