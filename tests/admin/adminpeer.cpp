// quorpbx-test-adminpeer /D=<database> /N=<user> /P=<password> COMMAND ...
// Another workstation of the administration program, a process of its own: it reads what its
// page would show, changes one thing and saves as that page does.
//
//   TARIFF <n> <Name|Einheit|GrundGeb> <value>   the tariffs page changes one field of tariff n
//   ZONE <n> <zone value>                        the zone editor of tariff n adds a zone
//   USER <name> <code|Tarife|Statistiken|Passwort> <value>  the user editor (a code: 1 on, 0 off)
//   NST <extension> <Tarif|Abteilung|Kostenstelle|PIN> <value>  the extensions page
//   PERSON <patid> <control> <value> [STATIONTONST]  the person dialog (extension mode on request)
//   ADMIT <pin>                                  admits a person under that PIN
// Exit code 0 when the save succeeded, 1 when it failed or was refused (stderr says why).
#include "MyDBIniFil.h"
#include "UDB_Arvelo.h"
#include "UNstAdmin.h"
#include "UPersonSave.h"
#include "USGasse.h"
#include "UTarifAdmin.h"
#include "UTarife.h"
#include "UUserEditor.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

QTextStream &err()
{
    // One stream for the whole process, so every message from the command functions lands in the
    // same buffer; main flushes it once before closing the database.
    static QTextStream s(stderr);
    return s;
}

// Built once at start-up: the loop appends "T<i>," for i = 0..31 after a leading comma, giving
// ",T0,T1,...,T31,". Tariff hands this list to Save in place of a narrower one.
const QString AllTariffs = [] {
    QString r = QStringLiteral(",");
    for (int i = 0; i < 32; ++i)
        r += QStringLiteral("T%1,").arg(i);
    return r;
}();

// Exit code 0 only when Save reports Saved; 1 when the tariff is missing or the save ends any
// other way.
int Tariff(TDataModule_Hosp_Arvelo &dm, TMyDBIniFile &settings, int idx, const QString &field, const QString &value)
{
    TTarifAdmin admin(settings, dm);
    admin.Reload();
    const TTarifA *r = admin.Find(idx);
    if (!r) {
        err() << "no tariff " << idx << "\n";
        return 1;
    }
    // Save receives both the edited values and the values as they were read (atLoad). An unknown
    // field name leaves t equal to atLoad and still saves it. Non-numeric text for Einheit or
    // GrundGeb becomes 0 through toInt.
    const TTarifShown atLoad = TTarifAdmin::Shown(*r);
    TTarifShown t = atLoad;
    if (field == QLatin1String("Name"))
        t.Name = value;
    else if (field == QLatin1String("Einheit"))
        t.Einheit = value.toInt();
    else if (field == QLatin1String("GrundGeb"))
        t.GrundGeb = value.toInt();
    // The tariff's zones are read from their own section and passed with the save, as the page
    // holds them while the tariff is edited.
    TSpecialZones zones(settings, dm);
    zones.Load(TSpecialZones::Section(idx));
    return admin.Save(t, zones.Zones, AllTariffs, &atLoad) == TTarifAdmin::Saved ? 0 : 1;
}

int Zone(TDataModule_Hosp_Arvelo &dm, TMyDBIniFile &settings, int idx, const QString &value)
{
    TSpecialZones zones(settings, dm);
    const QString section = TSpecialZones::Section(idx);
    zones.Load(section);
    // The new zone is parsed with the current zone count as its index; for example, with three
    // zones loaded it gets index 3. SortAndStore then reorders the list before writing it.
    zones.Zones.append(ParseSGasse(value, int(zones.Zones.size())));
    return zones.SortAndStore(section) ? 0 : 1;
}

int User(TDataModule_Hosp_Arvelo &dm, TMyDBIniFile &settings, const QString &name, const QString &field,
    const QString &value)
{
    // A user without a record gives an empty string, which ShowUserRecord turns into the view the
    // editor would show for it.
    const QString stored = settings.ReadString(QStringLiteral("User"), name, QString());
    const TUserEditorView v = ShowUserRecord(stored);
    TUserEdit edit;
    edit.name = name;
    edit.codes = v.codes;
    edit.tariffs = v.tariffs;
    edit.statistics = v.statistics;
    edit.language = v.language;
    // The stored text is passed on unchanged as the value the editor showed at load.
    edit.shownValue = stored;
    if (field == QLatin1String("Tarife"))
        edit.tariffs = value;
    else if (field == QLatin1String("Statistiken"))
        edit.statistics = value;
    else if (field == QLatin1String("Passwort"))
        edit.typedPassword = value;
    else
        edit.codes[field] = value == QLatin1String("1");
    const QSqlDatabase db = dm.Database();
    return SaveUserRecord(settings, &db, edit) == TUserSaveResult::Saved ? 0 : 1;
}

int Nst(TDataModule_Hosp_Arvelo &dm, const QString &extension, const QString &field, const QString &value)
{
    TNstAdmin admin(dm);
    TNstRow shown;
    // Stops at the first line whose extension matches and whose row Row can read. When nothing
    // matches, shown.Nst stays empty and the check below rejects the extension.
    for (const QString &line : admin.Lines())
        if (TNstAdmin::LineExtension(line) == extension && admin.Row(line, &shown))
            break;
    if (shown.Nst.isEmpty()) {
        err() << "no extension " << extension << "\n";
        return 1;
    }
    TNstRow edited = shown;
    if (field == QLatin1String("Tarif"))
        edited.TarifIdx = value.toInt();
    else if (field == QLatin1String("Abteilung"))
        edited.Abteilung = value;
    else if (field == QLatin1String("Kostenstelle"))
        edited.Kostenstelle = value;
    else if (field == QLatin1String("PIN"))
        edited.IsPin = value == QLatin1String("1");
    // SaveShown gets the row as read and the edited row, as the page passes them.
    return admin.SaveShown(shown, edited) == TNstAdmin::ShownSaved ? 0 : 1;
}

int Person(TDataModule_Hosp_Arvelo &dm, TMyDBIniFile &settings, const QString &patId, const QString &control,
    const QString &value, bool stationToNst)
{
    TTarife tariffs(&settings);
    TPersonData d;
    QString tariff;
    QString why;
    if (!ReadPerson(dm, patId, d, &tariff, &why)) {
        err() << "cannot read person " << patId << ": " << why << "\n";
        return 1;
    }
    TPersonDialogState s;
    s.patId = patId;
    s.pinAtLoad = d.pin;
    // The PIN length rule comes from the person's tariff; a tariff text that is not a number gives
    // 0 through toInt.
    s.pinRule = tariffs.GetPinLength(tariff.toInt());
    s.statusAtLoad = d.statusIndex;
    s.stationAtLoad = d.station;
    // Set before atLoad is copied, so the state at load already carries the tariff item.
    d.tariffItem = tariff;
    s.atLoad = d;
    // Only the three controls listed here can be edited; any other name ends with exit code 2.
    QString *field = control == QLatin1String("Edit_Name") ? &d.name
        : control == QLatin1String("Edit_Ort")             ? &d.ort
        : control == QLatin1String("Edit_Station")         ? &d.station
                                                           : nullptr;
    if (!field) {
        err() << "no such field " << control << "\n";
        return 2;
    }
    *field = value;
    s.modified = true;
    TPersonSaver saver(dm, tariffs, &settings);
    saver.StationToNst = stationToNst;
    QStringList messages;
    // Messages the saver would show are collected instead and joined with "|" on stderr when the
    // save fails.
    saver.Message = [&](const QString &t) { messages << t; };
    saver.Save(d, s);
    if (s.saveFailed) {
        err() << "save failed: " << messages.join(QLatin1Char('|')) << "\n";
        return 1;
    }
    return 0;
}

int Admit(TDataModule_Hosp_Arvelo &dm, const QString &pin)
{
    QString why;
    // Inserts a minimal person under the given PIN with a fixed name, status and tariff and
    // today's date. A failing statement returns 1 with the database's reason on stderr.
    if (!dm.ExecSQL(QStringLiteral("INSERT INTO PIN (PIN, NAME, VORNAME, STATUS, TARIFIDX, AUFNAHME) VALUES (?, "
                                   "'Nebenan', 'Peer', 'F', 1, CURRENT_DATE)"),
            { pin }, &why)) {
        err() << why << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Positions 1 to 3 hold the /D, /N and /P switches and position 4 the command, so at least six
    // arguments are needed for one command argument. Missing later arguments read as empty strings
    // through value().
    if (args.size() < 6) {
        err() << "usage: quorpbx-test-adminpeer /D=database /N=user /P=password COMMAND ...\n";
        return 2;
    }
    TDataModule_Hosp_Arvelo dm(QStringLiteral("adminpeer"));
    dm.ConnectDatabase();
    if (!dm.IsConnected()) {
        err() << "not connected: " << dm.ConnectError() << "\n";
        return 3;
    }
    TMyDBIniFile settings(dm.Database(), QStringLiteral("hospital.ini"));
    // The switches are not parsed here; only the positions after them are read.
    const QString command = args.at(4);
    const QString a = args.value(5), b = args.value(6), c = args.value(7);
    // Stays 2 when the command matches none of the names below.
    int rc = 2;
    if (command == QLatin1String("TARIFF"))
        rc = Tariff(dm, settings, a.toInt(), b, c);
    else if (command == QLatin1String("ZONE"))
        rc = Zone(dm, settings, a.toInt(), b);
    else if (command == QLatin1String("USER"))
        rc = User(dm, settings, a, b, c);
    else if (command == QLatin1String("NST"))
        rc = Nst(dm, a, b, c);
    else if (command == QLatin1String("PERSON"))
        rc = Person(dm, settings, a, b, c, args.value(8) == QLatin1String("STATIONTONST"));
    else if (command == QLatin1String("ADMIT"))
        rc = Admit(dm, a);
    err().flush();
    dm.CloseDatabase();
    return rc;
}
