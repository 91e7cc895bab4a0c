// quorpbx-test-personwriter /D=<database> /N=<user> /P=<password> COUNT
// Writes persons while importers book: admits COUNT persons (the PIN row and the technical
// ledger row of an admission, one transaction each, PINs 9000000 + n) and renames every
// current person after each admission. Exit code 0 only when every write succeeded.
#include "UDB_Arvelo.h"
#include "USqlBind.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        err << "usage: quorpbx-test-personwriter /D=database /N=user /P=password COUNT\n";
        return 2;
    }
    const int count = args.last().toInt();
    TDataModule_Hosp_Arvelo dm;
    dm.ConnectDatabase();
    if (!dm.IsConnected()) {
        err << "not connected\n";
        return 3;
    }
    int failures = 0;
    for (int i = 0; i < count; ++i) {
        TSqlTransaction tx(dm.Database());
        QSqlQuery q(dm.Database());
        QString why;
        bool ok = PrepareQuery(q,
                      QStringLiteral("INSERT INTO PIN (PIN, NAME, VORNAME, STATUS, TARIFIDX, AUFNAHME) "
                                     "VALUES (?, 'Neu', ?, 'F', 1, CURRENT_DATE) RETURNING PATID"),
                      &why)
            && ExecPrepared(q, { QString::number(9000000 + i), QString::number(i) }, &why) && q.next();
        const int patid = ok ? q.value(0).toInt() : -1;
        q.finish();
        ok = ok
            && PrepareQuery(q,
                QStringLiteral("INSERT INTO KASSENBUCH (PATID, KONTOIDX, MITARBEITER, TARIFIDX) VALUES (?, 6, "
                               "'Admin', 1)"),
                &why)
            && ExecPrepared(q, { patid }, &why);
        ok = ok && PrepareQuery(q, QStringLiteral("UPDATE PIN SET ORT = ? WHERE ENTLASSUNG IS NULL"), &why)
            && ExecPrepared(q, { QStringLiteral("Ort %1").arg(i) }, &why);
        q.finish();
        if (!ok || !tx.Commit(&why)) {
            err << "person " << i << ": " << why << "\n";
            ++failures;
        }
    }
    dm.CloseDatabase();
    return failures == 0 ? 0 : 1;
}
