// Fills a new demo database: tariffs, the user "admin" of the administration program, the import
// settings of module 1 (file import from <import folder>), a patient with PIN 4711 and a sample call file.
// quorpbx-demosite <database> <import folder>      quorpbx-demosite --report <database>
// The account: /N=user and /P=password, else ISC_USER and ISC_PASSWORD, else SYSDBA/masterkey.

#include "DemoLayout.h"
#include "MyDBIniFil.h"
#include "ToolAccount.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "UGebuehr.h"
#include "UMandant.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include <cstdio>

namespace {

int report(TDataModule_Hosp_Arvelo &dm)
{
    QSqlQuery q(dm.Database());
    q.exec(QStringLiteral(
        "SELECT C.TIMEANFANG, C.VNST, C.ZIELNR, C.BETRAG, C.PATID, C.EVENTID FROM CALLS C ORDER BY C.CALLID"));
    std::printf("%-20s %-6s %-14s %8s %6s %8s\n", "Beginn", "NST", "Ziel", "Betrag", "PATID", "EVENTID");
    while (q.next())
        std::printf("%-20s %-6s %-14s %8s %6s %8s\n",
            qPrintable(q.value(0).toDateTime().toString("dd.MM.yyyy hh:mm:ss")), qPrintable(q.value(1).toString()),
            qPrintable(q.value(2).toString()), qPrintable(q.value(3).toString()), qPrintable(q.value(4).toString()),
            qPrintable(q.value(5).toString()));
    q.exec(QStringLiteral("SELECT P.NAME, K.TELESUM FROM PIN P JOIN KASSENBUCH K ON K.PATID = P.PATID"));
    while (q.next())
        std::printf(
            "Kassenbuch %s: Telefon %s Cent\n", qPrintable(q.value(0).toString()), qPrintable(q.value(1).toString()));
    return 0;
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const TToolAccount account = TakeAccount(args);
    if (args.size() < 3) {
        std::fprintf(stderr,
            "usage: quorpbx-demosite <database> <import folder> | --report <database>  [/N=user /P=password]\n");
        return 2;
    }
    SelectFirebirdRuntime();
    TDataModule_Hosp_Arvelo dm;
    const bool reporting = args.at(1) == QLatin1String("--report");
    QString why;
    if (!dm.ConnectTo({ reporting ? args.at(2) : args.at(1), account.user, account.password }, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    if (reporting)
        return report(dm);

    const QString importDir = QDir(args.at(2)).absolutePath();
    QDir().mkpath(importDir);
    TMyDBIniFile store(dm.Database(), QStringLiteral("hospital.ini"));
    store.WriteString(QStringLiteral("Tarif0"), QStringLiteral("Name"), QStringLiteral("Standard"));
    store.WriteString(QStringLiteral("Tarif0"), QStringLiteral("Einheit"), QStringLiteral("10"));
    store.WriteString(QStringLiteral("Tarif1"), QStringLiteral("Name"), QStringLiteral("Patient"));
    store.WriteString(QStringLiteral("Tarif1"), QStringLiteral("Einheit"), QStringLiteral("12"));
    store.WriteString(QStringLiteral("Tarif1"), QStringLiteral("Switchable"), QStringLiteral("0"));
    store.WriteString(QStringLiteral("Tarif1"), QStringLiteral("IsEVN"), QStringLiteral("1"));
    store.WriteString(QStringLiteral("Tarif1"), QStringLiteral("MaskEVN"), QStringLiteral("3"));

    // The administration program's demo user with every right; its first password is in the README.
    if (store.ReadString(QStringLiteral("User"), QStringLiteral("admin"), QString()).isEmpty())
        store.WriteString(QStringLiteral("User"), QStringLiteral("admin"),
            ProtectPassword(QStringLiteral("quorpbx")) + QStringLiteral(";KT,KU,KN,KX,SE,PF,WS,;DEU"));

    TGebSatzDefault s;
    s.Trennung = true;
    s.Trenner = QStringLiteral(";");
    const char *marks[] = { "", "1,O", "1,I", "1,L", "1,M" };
    for (int d = 1; d <= 4; ++d)
        s.Dir[d] = { -1, true, QString(), d == 1, QString::fromLatin1(marks[d]) };
    s.Schnittstelle = 1;
    s.FileDir = importDir;
    s.FileMask = QStringLiteral("*.txt");
    s.TimerTime = 5;
    s.isNstAuto = true;
    for (int r = 1; r <= TGebSatzDefault::MultiPBXRows; ++r)
        s.MultiPBX[r] = { -1, QStringLiteral("-1,") };
    std::array<TSetGS, 4> l { DemoSeparatedLayout(1), DemoSeparatedLayout(2), DemoSeparatedLayout(3),
        DemoSeparatedLayout(4) };
    if (!SaveImportModule(store, TGebStore::Database, QStringLiteral("1"), s, { &l[0], &l[1], &l[2], &l[3] },
            { true, true, true, true })) {
        std::fprintf(stderr, "settings not saved\n");
        return 1;
    }

    QSqlQuery q(dm.Database());
    q.exec(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PIN = '4711'"));
    if (q.next() && q.value(0).toInt() == 0) {
        q.exec(QStringLiteral("INSERT INTO PIN (PIN, NAME, VORNAME, STATUS, TARIFIDX, AUFNAHME) "
                              "VALUES ('4711', 'Muster', 'Erika', 'F', 1, CURRENT_DATE) RETURNING PATID"));
        const int patid = q.next() ? q.value(0).toInt() : -1;
        q.finish();
        QSqlQuery k(dm.Database());
        k.prepare(QStringLiteral(
            "INSERT INTO KASSENBUCH (PATID, KONTOIDX, MITARBEITER, TARIFIDX) VALUES (?, 6, 'Admin', 1)"));
        k.addBindValue(patid);
        k.exec();
    }
    QFile f(QDir(importDir).filePath(QStringLiteral("sample.txt")));
    if (f.open(QIODevice::WriteOnly)) {
        f.write("O;05.03.2024;17:45:10;125;201;0301234567;7;07;4711;Patientin\r\n"
                "O;05.03.2024;18:02:00;60;202;04711;3;07;;Flur\r\n"
                "I;05.03.2024;18:10:00;30;201;4712;0;07;;Anruf\r\n");
        f.close();
    }
    std::printf("demo settings for module 1, patient PIN 4711, sample file %s\n", qPrintable(f.fileName()));
    return 0;
}
