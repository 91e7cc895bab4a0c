// quorpbx-test-personwriter /D=<database> /N=<user> /P=<password> COUNT
// Writes persons while importers book: admits COUNT persons (the PIN row and the technical
// ledger row of an admission, one transaction each, PINs 9000000 + n) and renames every
// current person after each admission. Exit code 0 only when every write succeeded.
//
// quorpbx-test-personwriter /D=... /N=... /P=... EDIT PATID CONTROL VALUE
// Another workstation: reads the person as the person dialog does, types VALUE into the field
// CONTROL (Edit_Name, Edit_Vorname, Edit_Ort, Edit_Strasse, Edit_Station) and saves.
//
// quorpbx-test-personwriter /D=... /N=... /P=... DELETE PATID
// Another workstation deletes the person (its PIN and ledger rows, as the debug deletion does).
#include "MyDBIniFil.h"
#include "UDB_Arvelo.h"
#include "UPersonSave.h"
#include "USqlBind.h"
#include "UTarife.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

int Edit(TDataModule_Hosp_Arvelo &dm, const QString &patId, const QString &control, const QString &value)
{
    QTextStream err(stderr);
    TMyDBIniFile settings(dm.Database(), QStringLiteral("hospital.ini"));
    TTarife tariffs(&settings);
    TPersonData d;
    QString tariff;
    QString why;
    if (!ReadPerson(dm, patId, d, &tariff, &why)) {
        err << "cannot read person " << patId << ": " << why << "\n";
        return 1;
    }
    TPersonDialogState s;
    s.patId = patId;
    s.pinAtLoad = d.pin;
    s.pinRule = tariffs.GetPinLength(tariff.toInt());
    s.statusAtLoad = d.statusIndex;
    s.stationAtLoad = d.station;
    d.tariffItem = tariff;
    s.atLoad = d;
    QString *field = control == QLatin1String("Edit_Name") ? &d.name
        : control == QLatin1String("Edit_Vorname")         ? &d.vorname
        : control == QLatin1String("Edit_Ort")             ? &d.ort
        : control == QLatin1String("Edit_Strasse")         ? &d.strasse
        : control == QLatin1String("Edit_Station")         ? &d.station
                                                           : nullptr;
    if (!field) {
        err << "no such field " << control << "\n";
        return 2;
    }
    *field = value;
    s.modified = true;
    TPersonSaver saver(dm, tariffs, &settings);
    QStringList messages;
    saver.Message = [&](const QString &t) { messages << t; };
    saver.Save(d, s);
    if (s.saveFailed) {
        err << "save failed: " << messages.join(QLatin1Char('|')) << "\n";
        return 1;
    }
    return 0;
}

int Delete(TDataModule_Hosp_Arvelo &dm, const QString &patId)
{
    const int id = patId.toInt();
    return dm.RunSQL(QStringLiteral("DELETE FROM PIN WHERE PATID = ?"), { id })
            && dm.RunSQL(QStringLiteral("DELETE FROM KASSENBUCH WHERE PATID = ?"), { id })
        ? 0
        : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        err << "usage: quorpbx-test-personwriter /D=database /N=user /P=password COUNT | EDIT PATID CONTROL VALUE | "
               "DELETE PATID\n";
        return 2;
    }
    TDataModule_Hosp_Arvelo dm;
    dm.ConnectDatabase();
    if (!dm.IsConnected()) {
        err << "not connected\n";
        return 3;
    }
    const QString mode = args.at(4);
    if (mode == QLatin1String("EDIT") && args.size() >= 8)
        return Edit(dm, args.at(5), args.at(6), args.at(7));
    if (mode == QLatin1String("DELETE") && args.size() >= 6)
        return Delete(dm, args.at(5));
    const int count = args.last().toInt();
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
