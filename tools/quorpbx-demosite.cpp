// Fills a new demo database: tariffs, the user "admin" of the administration program, the import
// settings of module 1 (file import from <import folder>), extensions, two patients (PIN 4711 and
// 4722), a sample call file and a file of last month's calls, the invoicing settings, two statistics
// scripts, and the four layouts of the invoice runs with the German translation table "quorPBX.lng"
// in <program folder> (the folder the administration program runs with as QUORPBX_HOME; files
// already there are kept).
// quorpbx-demosite <database> <import folder> [<program folder>]
// quorpbx-demosite --layouts <program folder>      quorpbx-demosite --report <database>
// The account: /N=user and /P=password, else ISC_USER and ISC_PASSWORD, else SYSDBA/masterkey.

#include "DemoLayout.h"
#include "MyDBIniFil.h"
#include "ToolAccount.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "UGebuehr.h"
#include "UMandant.h"

#include <QCoreApplication>
#include <QDate>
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

// The layouts of the invoice runs, written in the layout file format and built into the tool, the
// translation table, whose header fills the language choices of the user and general pages, and
// the designer's list of the macros these layouts use.
bool writeLayouts(const QString &folder)
{
    QDir().mkpath(folder);
    bool ok = true;
    for (const char *name :
        { "RechnungT1.form", "RechnungR1.form", "evn.form", "evnPIN.form", "quorPBX.lng", "makros.txt" }) {
        const QString target = QDir(folder).filePath(QLatin1String(name));
        if (QFile::exists(target))
            continue;
        if (!QFile::copy(QStringLiteral(":/demo/") + QLatin1String(name), target)) {
            std::fprintf(stderr, "layout %s not written\n", qPrintable(target));
            ok = false;
            continue;
        }
        QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
    }
    return ok;
}

// Calls of the previous calendar month in the import layout: extensions 201 and 202 without
// PIN, patient 4722's calls with the PIN on 203, and a few incoming calls. The same day always
// gives the same file.
QByteArray lastMonthsCalls(const QDate &today)
{
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    const int days = first.daysInMonth();
    const char *numbers[] = { "0301234567", "040987654", "08912345", "0221556677", "01715551234", "069424242",
        "0049301112233", "0800123456" };
    QByteArray out;
    int record = 0; // the note field numbers the records, so that each is told apart
    quint32 r = 20240501;
    auto next = [&r](int n) {
        r = r * 1103515245u + 12345u;
        return int((r >> 16) % quint32(n));
    };
    for (int day = 0; day < days; ++day) {
        const QDate d = first.addDays(day);
        const int calls = 1 + next(3);
        for (int c = 0; c < calls; ++c) {
            const int kind = next(6);
            const char *ext = kind <= 1 ? "201" : kind == 2 ? "202" : kind <= 4 ? "203" : "202";
            const char *pin = kind == 3 || kind == 4 ? "4722" : "";
            const bool incoming = kind == 5;
            const int seconds = 20 + next(900);
            const int units = incoming ? 0 : 1 + seconds / 60;
            out += QStringLiteral("%1;%2;%3:%4:%5;%6;%7;%8;%9;07;%10;Monat%11\r\n")
                       .arg(incoming ? QStringLiteral("I") : QStringLiteral("O"),
                           d.toString(QStringLiteral("dd.MM.yyyy")))
                       .arg(8 + next(12), 2, 10, QLatin1Char('0'))
                       .arg(next(60), 2, 10, QLatin1Char('0'))
                       .arg(next(60), 2, 10, QLatin1Char('0'))
                       .arg(seconds)
                       .arg(QLatin1String(ext), QLatin1String(numbers[next(8)]))
                       .arg(units)
                       .arg(QLatin1String(pin))
                       .arg(++record)
                       .toLatin1();
        }
    }
    return out;
}

void writeDefault(TMyDBIniFile &store, const QString &section, const QString &key, const QString &value)
{
    if (store.ReadString(section, key, QString()).isEmpty())
        store.WriteString(section, key, value);
}

// Two statistics a site runs (group, rights "1", which the demo user holds): the calls and charges
// of each extension in a period typed in (last month by default), and the admissions of each
// station. A script already there is kept as the site changed it.
void writeStatisticsScripts(TDataModule_Hosp_Arvelo &dm)
{
    TMyDBIniFile scripts(dm.Database(), QStringLiteral("statist.ini"));
    struct Script
    {
        const char *name, *group, *longText;
        QStringList inputs, sql, headers;
    };
    const QList<Script> all {
        { "Gespräche und Gebühren je Nebenstelle", "Telefon",
            "Anzahl, Dauer und Gebühren der Gespräche jeder Nebenstelle im gewählten Zeitraum",
            { QStringLiteral("DateTimePicker_Script1;Label_script1;Von;@PreMonthA@"),
                QStringLiteral("DateTimePicker_Script2;Label_script2;Bis;@PreMonthE@") },
            { QStringLiteral("SELECT C.VNST AS NEBENSTELLE, COUNT(*) AS GESPRAECHE,"),
                QStringLiteral("  SUM(C.DAUER) / 60 AS MINUTEN, SUM(C.BETRAG) / 100.00 AS GEBUEHREN"),
                QStringLiteral("FROM CALLS C"),
                QStringLiteral("WHERE C.TIMEANFANG >= CAST('@Edit_Script1@' AS DATE)"),
                QStringLiteral("  AND C.TIMEANFANG < DATEADD(1 DAY TO CAST('@Edit_Script2@' AS DATE))"),
                QStringLiteral("GROUP BY C.VNST"), QStringLiteral("ORDER BY C.VNST") },
            { QStringLiteral("Gespräche und Gebühren je Nebenstelle"),
                QStringLiteral("vom @Edit_Script1@ bis @Edit_Script2@"), QStringLiteral("Stand @aktDate@ @aktTime@") } },
        { "Aufnahmen je Station", "Patienten", "Aufnahmen jeder Station im gewählten Zeitraum und wer noch da ist",
            { QStringLiteral("DateTimePicker_Script1;Label_script1;Aufnahme von;@PreMonthA@"),
                QStringLiteral("DateTimePicker_Script2;Label_script2;bis;@Today@") },
            { QStringLiteral("SELECT COALESCE(P.STATION, '(ohne)') AS STATION, COUNT(*) AS AUFNAHMEN,"),
                QStringLiteral("  SUM(IIF(P.ENTLASSUNG IS NULL, 1, 0)) AS NOCH_DA"), QStringLiteral("FROM PIN P"),
                QStringLiteral("WHERE P.AUFNAHME BETWEEN CAST('@Edit_Script1@' AS DATE) AND CAST('@Edit_Script2@' AS "
                               "DATE)"),
                QStringLiteral("GROUP BY 1"), QStringLiteral("ORDER BY 1") },
            { QStringLiteral("Aufnahmen je Station vom @Edit_Script1@ bis @Edit_Script2@"),
                QStringLiteral("Stand @aktDate@") } },
    };
    for (const Script &s : all) {
        const QString name = QString::fromUtf8(s.name);
        if (!scripts.ReadString(name, QStringLiteral("SQL1"), QString()).isEmpty())
            continue;
        scripts.WriteString(name, QStringLiteral("Group"), QString::fromUtf8(s.group));
        scripts.WriteString(name, QStringLiteral("Long"), QString::fromUtf8(s.longText));
        scripts.WriteString(name, QStringLiteral("Rights"), QStringLiteral("1"));
        for (int i = 0; i < s.inputs.size(); ++i)
            scripts.WriteString(name, QStringLiteral("Input%1").arg(i + 1), s.inputs.at(i));
        scripts.WriteString(name, QStringLiteral("3D"), QStringLiteral("1"));
        scripts.WriteString(name, QStringLiteral("PrintHeader"), QStringLiteral("1"));
        for (int i = 0; i < s.sql.size(); ++i)
            scripts.WriteString(name, QStringLiteral("SQL%1").arg(i + 1), s.sql.at(i));
        for (int i = 0; i < s.headers.size(); ++i)
            scripts.WriteString(name, QStringLiteral("Kopffeld%1").arg(i + 1), s.headers.at(i));
    }
}

bool exec(QSqlQuery &q, const QString &sql, const QVariantList &params = {})
{
    q.prepare(sql);
    for (const QVariant &v : params)
        q.addBindValue(v);
    return q.exec();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    const TToolAccount account = TakeAccount(args);
    if (args.size() < 3) {
        std::fprintf(stderr,
            "usage: quorpbx-demosite <database> <import folder> [<program folder>] | --layouts <program folder> "
            "| --report <database>  [/N=user /P=password]\n");
        return 2;
    }
    if (args.at(1) == QLatin1String("--layouts"))
        return writeLayouts(args.at(2)) ? 0 : 1;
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
    store.WriteString(QStringLiteral("Tarif1"), QStringLiteral("GrundGeb"), QStringLiteral("300"));
    // The PIN rule the patients below follow: generated PINs of 4 digits.
    store.WriteString(QStringLiteral("Tarif1"), QStringLiteral("PinLen"), QStringLiteral("4"));
    store.WriteString(QStringLiteral("Tarif0"), QStringLiteral("IsEVN"), QStringLiteral("1"));
    store.WriteString(QStringLiteral("Tarif0"), QStringLiteral("MaskEVN"), QStringLiteral("3"));
    // The layouts each tariff names (registration form or invoice; itemised list), which the
    // tariffs page's "..." opens in the layout designer.
    writeDefault(
        store, QStringLiteral("Tarif0"), QStringLiteral("Formulare"), QStringLiteral("RechnungT1.form;evn.form"));
    writeDefault(
        store, QStringLiteral("Tarif1"), QStringLiteral("Formulare"), QStringLiteral("RechnungR1.form;evnPIN.form"));
    // A new user can close the main window of the demo.
    writeDefault(store, QStringLiteral("Admin"), QStringLiteral("MayClose"), QStringLiteral("1"));
    // The invoicing settings the invoice runs read.
    writeDefault(
        store, QStringLiteral("Fibu"), QStringLiteral("NSTRechnungsFormular"), QStringLiteral("RechnungT1.form"));
    writeDefault(
        store, QStringLiteral("Fibu"), QStringLiteral("PINRechnungsFormular"), QStringLiteral("RechnungR1.form"));
    writeDefault(store, QStringLiteral("Fibu"), QStringLiteral("Rechnungssteller"),
        QStringLiteral("Klinikum Musterstadt, Patiententelefon"));
    writeDefault(store, QStringLiteral("Fibu"), QStringLiteral("Waehrung"), QStringLiteral("EUR"));
    writeDefault(store, QStringLiteral("Fibu"), QStringLiteral("MWSTSatz"), QStringLiteral("19"));
    writeDefault(store, QStringLiteral("Fibu"), QStringLiteral("FirstRechnungsNr"), QStringLiteral("0000000001"));

    // The administration program's demo user with every right; its first password is in the README.
    if (store.ReadString(QStringLiteral("User"), QStringLiteral("admin"), QString()).isEmpty())
        store.WriteString(QStringLiteral("User"), QStringLiteral("admin"),
            ProtectPassword(QStringLiteral("quorpbx")) + QStringLiteral(";KT,KU,KN,KX,SE,PF,WS,T0,T1,S1,;DEU"));
    writeStatisticsScripts(dm);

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
    // The tariff names the evaluation's filter lists, and the extensions with their departments.
    for (const auto &[idx, name] : { std::pair { 0, "Standard" }, std::pair { 1, "Patient" } })
        exec(q, QStringLiteral("UPDATE OR INSERT INTO TARIF (IDX, BEZEICHNUNG) VALUES (?, ?) MATCHING (IDX)"),
            { idx, QString::fromLatin1(name) });
    struct Ext
    {
        const char *nst, *department, *costCentre, *isPin;
    };
    for (const Ext &e : { Ext { "201", "Station 2A", "KST 2100", "T" },
             Ext { "202", "Station 2A Flur", "KST 2100", "F" }, Ext { "203", "Station 3B", "KST 3100", "T" } }) {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM NST WHERE NST = ?"));
        q.addBindValue(QString::fromLatin1(e.nst));
        if (q.exec() && q.next() && q.value(0).toInt() == 0)
            exec(q,
                QStringLiteral(
                    "INSERT INTO NST (NST, TARIFIDX, ISPIN, ABTEILUNG, KOSTENSTELLE) VALUES (?, 1, ?, ?, ?)"),
                { QString::fromLatin1(e.nst), QString::fromLatin1(e.isPin), QString::fromLatin1(e.department),
                    QString::fromLatin1(e.costCentre) });
    }
    struct Patient
    {
        const char *pin, *name, *firstName, *station, *street, *town;
    };
    for (const Patient &p : { Patient { "4711", "Muster", "Erika", "201", "Hauptstraße 1", "12345 Musterstadt" },
             Patient { "4722", "Beispiel", "Max", "203", "Bahnhofweg 7", "12347 Musterdorf" } }) {
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PIN = ?"));
        q.addBindValue(QString::fromLatin1(p.pin));
        if (!q.exec() || !q.next() || q.value(0).toInt() != 0)
            continue;
        exec(q,
            QStringLiteral("INSERT INTO PIN (PIN, NAME, VORNAME, STATUS, TARIFIDX, AUFNAHME, STATION, STRASSE, ORT) "
                           "VALUES (?, ?, ?, 'F', 1, CURRENT_DATE, ?, ?, ?) RETURNING PATID"),
            { QString::fromLatin1(p.pin), QString::fromUtf8(p.name), QString::fromUtf8(p.firstName),
                QString::fromLatin1(p.station), QString::fromUtf8(p.street), QString::fromUtf8(p.town) });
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
    const QDate today = QDate::currentDate();
    QFile month(QDir(importDir).filePath(
        QStringLiteral("monat_%1.txt").arg(today.addMonths(-1).toString(QStringLiteral("yyyyMM")))));
    if (!month.exists() && month.open(QIODevice::WriteOnly)) {
        month.write(lastMonthsCalls(today));
        month.close();
    }
    const bool layouts = args.size() < 4 || writeLayouts(args.at(3));
    std::printf("demo settings for module 1, patients PIN 4711 and 4722, call files %s and %s\n",
        qPrintable(f.fileName()), qPrintable(month.fileName()));
    return layouts ? 0 : 1;
}
