/*
 * Checks and stores the person dialog's data in table PIN, then switches the person's telephone,
 * TV and internet services. Save runs the checks that need no lock (busy flag, modified flag,
 * mandatory fields, reserved PIN, column widths, dates, connection) and hands over to SaveNew when
 * the dialog has no PATID, else to SaveExisting. Both write inside one transaction, under the
 * global lock PINVERGABE (SaveExisting only when it issues a PIN or moves the extension), and
 * commit and release the two together. Only after that do they report a replaced PIN, switch the
 * freed extension and switch services. SaveExisting writes only the columns the dialog changed,
 * each guarded by the value read at load, and asks Confirm when another workstation changed the
 * same field.
 */
#include "UPersonSave.h"

#include "UAdminTariffList.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"
#include "UIniStore.h"
#include "ULedger.h"
#include "UMulLang.h"
#include "UPersonPin.h"
#include "UPersonSearch.h"
#include "USafePath.h"
#include "UServiceSwitch.h"
#include "UTarife.h"

#include <QFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <unistd.h>

#include <vector>

namespace {

// Status index 0 to 4 maps to these letters in this order; StatusLetter and StatusIndex both use
// it, so reordering changes what is stored.
const char kStatusLetters[] = "FEAGV";

QString Flag(bool on)
{
    // Flags are stored as "T" or "F"; ReadPerson and the update guards read anything other than
    // "T" as false.
    return on ? QStringLiteral("T") : QStringLiteral("F");
}

// A date field as a bound value: an empty field is a typed NULL.
QVariant DateValue(const QString &text)
{
    // Text that parses to no date would also give an invalid QDate, but Save refuses such fields
    // through InvalidDate before any value is bound.
    return text.isEmpty() ? QVariant(QDate()) : QVariant(ParseGermanDate(text));
}

// The first date field that holds text but no valid date; empty when all are fine.
QString InvalidDate(const TPersonData &d)
{
    // The fields are checked in this order, and the typed text itself is returned so the log can
    // quote it.
    for (const QString *t : { &d.aufnahme, &d.entlassung, &d.gebtag })
        if (!t->isEmpty() && !ParseGermanDate(*t).isValid())
            return *t;
    return QString();
}

// The four *ACTIVE columns and GGPAY start as 'F'. The 17 placeholders are bound in SaveNew in
// this order, and RETURNING PATID yields the new key, which SaveNew reads with First().
const QString kInsertSql = QStringLiteral(
    "INSERT INTO PIN (PIN, AUFNAHME, ENTLASSUNG, GEBTAG, STATUS, NAME, VORNAME, ORT, STRASSE, STATION, ZIMMER, "
    "TARIFIDX, ISSTOPAUTODEL, ISTELE, ISTV, ISINET, ISTVACTIVE, ISTELEACTIVE, ISINETACTIVE, GGPAY, HATANMELD) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 'F', 'F', 'F', 'F', ?) RETURNING PATID");

// A ledger row with every sum at zero; only PATID and TARIFIDX are bound.
const QString kLedgerSql = QStringLiteral(
    "INSERT INTO KASSENBUCH (PFANDALT, GUTHABENALT, PFANDESUM, PFANDASUM, ZAHLESUM, ZAHLASUM, GGEBSUM, TELESUM, "
    "CAFESUM, TVSUM, INETSUM, PFANDE, PFANDA, ZAHLE, ZAHLA, GGEB, TELE, CAFE, TV, INET, KONTOIDX, PATID, "
    "MITARBEITER, TARIFIDX) VALUES (0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, ?, 'Admin', ?)");

const QString kInternetSql = QStringLiteral("INSERT INTO INTERNET (PATID, KENNUNG, PASSWORT) VALUES (?, ?, ?)");

// The text fields of the person dialog with their label captions and the width of their
// column in PIN.
struct TPersonField
{
    const char *control;
    const char *caption; // UTF-8
    // Counted in code points, because Save compares it with the length of toUcs4().
    int width;
};
constexpr int NameWidth = 100; // NAME, VORNAME, ORT, STRASSE
// Both the length check in Save and PersonFieldMaxLength read this table. Dates, tariff and room
// are not listed, so they get no length check here and a maximum length of 0.
const TPersonField kTextFields[] = { { "Edit_PatPIN", "PIN", DbWidth::Pin }, { "Edit_Name", "Name", NameWidth },
    { "Edit_Vorname", "Vorname", NameWidth }, { "Edit_Ort", "Ort", NameWidth }, { "Edit_Strasse", "Straße", NameWidth },
    { "Edit_Station", "Nebenstelle", DbWidth::Extension } };

const TPersonField *FindTextField(const QString &control)
{
    for (const TPersonField &f : kTextFields)
        if (control == QLatin1String(f.control))
            return &f;
    return nullptr;
}

// A column of PIN as the save of an existing person writes it: the value now and as read,
// and the condition (one "?") under which the stored value equals a value of that form.
struct TPinUpdateColumn
{
    QString column;
    QVariant value;
    QVariant atLoad;
    QString guard; // empty: written without a condition
    QString caption; // the dialog's label, for the question
    // True when the dialog value differs from the one read, and always when no load state is
    // known.
    bool changed;
};

// Builds one entry per PIN column the dialog owns, in a fixed order. Without s.atLoad, every
// column counts as changed and the old values are defaults. Each guard is written so that a stored
// value matches the form the dialog read it in: text through COALESCE, dates with IS NOT DISTINCT
// FROM, and flags folded to 'T' or 'F'.
std::vector<TPinUpdateColumn> PinUpdateColumns(const TPersonData &d, const TPersonDialogState &s, int tariff)
{
    const bool known = s.atLoad.has_value();
    const TPersonData old = known ? *s.atLoad : TPersonData();
    std::vector<TPinUpdateColumn> cols;
    // The text guard treats NULL as empty: a stored NULL NAME read as "" still matches, because
    // COALESCE yields '' = ''.
    const auto text = [&](const char *column, const QString &now, const QString &then, const QString &caption) {
        const QString c = QLatin1String(column);
        cols.push_back({ c, now, then, QStringLiteral("COALESCE(") + c + QStringLiteral(", '') = ?"), caption,
            !known || now != then });
    };
    const auto date = [&](const char *column, const QString &now, const QString &then, const QString &caption) {
        const QString c = QLatin1String(column);
        // IS NOT DISTINCT FROM lets a typed NULL from an empty field match a stored NULL date,
        // which a plain "=" would not.
        cols.push_back({ c, DateValue(now), DateValue(then), c + QStringLiteral(" IS NOT DISTINCT FROM ?"), caption,
            !known || now != then });
    };
    const auto flag = [&](const char *column, bool now, bool then) {
        const QString c = QLatin1String(column);
        // The flag guard folds NULL and any letter other than 'T' into 'F', matching how
        // ReadPerson read the flag.
        cols.push_back({ c, Flag(now), Flag(then),
            QStringLiteral("(CASE WHEN ") + c + QStringLiteral(" = 'T' THEN 'T' ELSE 'F' END) = ?"), c,
            !known || now != then });
    };
    text("PIN", d.pin, old.pin, QStringLiteral("PIN"));
    date("AUFNAHME", d.aufnahme, old.aufnahme, QStringLiteral("Anmeldung"));
    date("ENTLASSUNG", d.entlassung, old.entlassung, QStringLiteral("Abmeldung"));
    date("GEBTAG", d.gebtag, old.gebtag, QStringLiteral("Geburtstag"));
    flag("ISSTOPAUTODEL", d.stopAutoDel, old.stopAutoDel);
    text("NAME", d.name, old.name, QStringLiteral("Name"));
    text("VORNAME", d.vorname, old.vorname, QStringLiteral("Vorname"));
    text("ORT", d.ort, old.ort, QStringLiteral("Ort"));
    text("STRASSE", d.strasse, old.strasse, QStringLiteral("Straße"));
    text("STATION", d.station, old.station, QStringLiteral("Nebenstelle"));
    text("ZIMMER", d.zimmer, old.zimmer, QStringLiteral("ZIMMER"));
    // The tariff at load is the item text read as a number, or 0 when it is none; the guard uses
    // COALESCE(TARIFIDX, 0), so a stored NULL matches 0.
    const int oldTariff = StrToIntDef(old.tariffItem.trimmed(), 0);
    cols.push_back({ QStringLiteral("TARIFIDX"), tariff, oldTariff, QStringLiteral("COALESCE(TARIFIDX, 0) = ?"),
        QStringLiteral("Tarif"), !known || tariff != oldTariff });
    flag("ISTELE", d.isTele, old.isTele);
    flag("ISTV", d.isTv, old.isTv);
    flag("ISINET", d.isInet, old.isInet);
    // The dialog never changes the status (it has no control).
    if (d.statusIndex != s.statusAtLoad)
        cols.push_back({ QStringLiteral("STATUS"), StatusLetter(d.statusIndex), QVariant(), QString(),
            QStringLiteral("STATUS"), true });
    return cols;
}

// Makes sure the audit log exists readable by its owner (and a site's group) only: its lines
// name PINs.
void PrepareAuditFile(const QString &path)
{
    // Made with its mode (its owner's, in a group's site folder the group's as well), a wider
    // one cut back, and never through a link another user put at its name.
    const int fd = OpenForAppend(path, TFileShare::GroupWrite);
    // The descriptor is needed only to create the file or cut its mode back. On failure nothing is
    // closed, and Audit still calls WriteLogFile.
    if (fd >= 0)
        ::close(fd);
}

} // namespace

// One typing step in a "dd.mm.yyyy" field, run with the text and the caret after a keystroke. It
// removes a wrong character left of the caret, adds the dot after two digits, or, after "dd.mm",
// appends the current year and selects it so it can be typed over. A caret at 0, right after a dot
// (3 or 6) or beyond the text leaves everything unchanged.
DateEditStep PersonDateEditStep(const QString &text, int caret, int currentYear)
{
    DateEditStep r;
    r.text = text;
    r.caret = caret;
    const int n = int(text.size());
    if (n == 0 || caret <= 0 || caret == 3 || caret == 6 || caret > n)
        return r;
    const auto removeLeft = [&] {
        r.changed = true;
        r.text.remove(caret - 1, 1);
        r.caret = caret - 1;
    };
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    // Any non-digit just typed is removed: "1a" with the caret at 2 becomes "1" with the caret at
    // 1.
    if (!digit(text.at(caret - 1))) {
        removeLeft();
    } else if (n == 2) {
        // Two digits get their dot: "12" becomes "12." with the caret at 3.
        if (digit(text.at(0)) && digit(text.at(1))) {
            r.changed = true;
            r.text += QLatin1Char('.');
            r.caret = 3;
        } else {
            removeLeft();
        }
    } else if (n == 5) {
        const bool shape = digit(text.at(0)) && digit(text.at(1)) && text.at(2) == QLatin1Char('.') && digit(text.at(3))
            && digit(text.at(4));
        const int day = text.left(2).toInt();
        const int month = text.mid(3, 2).toInt();
        // Day and month are range-checked only, without the month's length, so "31.02" passes
        // here. "31.13" fails and loses its last character, becoming "31.1".
        if (shape && day >= 1 && day <= 31 && month >= 1 && month <= 12) {
            r.changed = true;
            r.text += QLatin1Char('.') + QString::number(currentYear).rightJustified(4, QLatin1Char('0'));
            r.caret = 6;
            // The year is selected from position 6 over its four digits, so the next digits typed
            // replace it.
            r.selStart = 6;
            r.selLength = 4;
        } else {
            removeLeft();
        }
    } else if ((n == 1 || n == 4 || (n >= 7 && n <= 10)) && !digit(text.at(n - 1))) {
        removeLeft();
    } else if (n == 11) {
        removeLeft();
    }
    return r;
}

QString StatusLetter(int index)
{
    // Any index outside 0 to 4 gives "?".
    return index >= 0 && index < 5 ? QString(QLatin1Char(kStatusLetters[index])) : QStringLiteral("?");
}

int StatusIndex(const QString &letter)
{
    const QString t = letter.trimmed();
    // The text is trimmed and must be a single letter, so " G " gives 3. Longer text, empty text
    // or an unknown letter gives -1.
    return t.size() == 1 ? int(QLatin1String(kStatusLetters).indexOf(t[0])) : -1;
}

// Maps a dialog control's name to its field. Unknown controls give nullopt, which
// MandatoryFieldsFilled counts as not filled.
std::optional<QString> TPersonData::ControlText(const QString &control) const
{
    const std::pair<const char *, const QString *> fields[]
        = { { "Edit_PatPIN", &pin }, { "Edit_DatAuf", &aufnahme }, { "Edit_DatEnt", &entlassung },
              { "Edit_Name", &name }, { "Edit_Vorname", &vorname }, { "Edit_Ort", &ort }, { "Edit_Strasse", &strasse },
              { "Edit_Geburtstag", &gebtag }, { "Edit_Station", &station }, { "ComboBox_Tarif", &tariffItem } };
    for (const auto &[name, value] : fields)
        if (control == QLatin1String(name))
            return *value;
    return std::nullopt;
}

int PersonFieldMaxLength(const QString &control)
{
    const TPersonField *f = FindTextField(control);
    // A control not in kTextFields gives 0.
    return f ? f->width : 0;
}

int TPersonData::Tariff() const
{
    return TariffItemNumber(tariffItem.trimmed());
}

bool MandatoryFieldsFilled(const QString &mandatory, const TPersonData &d)
{
    // The list is split at ";" and the scan stops at the first empty entry: "Edit_Name;;Edit_Ort"
    // checks only Edit_Name, and an empty list passes.
    for (const QString &entry : mandatory.split(QLatin1Char(';'))) {
        if (entry.isEmpty())
            break;
        const std::optional<QString> text = d.ControlText(entry);
        if (!text || text->isEmpty())
            return false;
    }
    return true;
}

// d is reset first, so on failure it holds defaults with statusIndex -1, and tariffNumber holds
// "0". A patId that is no number becomes -1 and finds no row. On success the error text is
// emptied.
bool ReadPerson(
    TDataModule_Hosp_Arvelo &dm, const QString &patId, TPersonData &d, QString *tariffNumber, QString *error)
{
    d = TPersonData();
    // The three service flags are set false explicitly before any value is read.
    d.isTele = d.isTv = d.isInet = false;
    QSqlQuery q;
    QString why;
    const bool ran = dm.Prepare(q,
                         QStringLiteral("SELECT PIN, AUFNAHME, ENTLASSUNG, GEBTAG, NAME, VORNAME, ORT, STRASSE, "
                                        "STATION, ZIMMER, TARIFIDX, STATUS, ISSTOPAUTODEL, ISTELE, ISTV, ISINET "
                                        "FROM PIN WHERE PATID = ?"),
                         &why)
        && ExecPrepared(q, { StrToIntDef(patId, -1) }, &why);
    const bool found = ran && q.next();
    // next() failing without an error means no row, so the error text stays empty; only a real
    // query error is reported.
    if (ran && !found && q.lastError().isValid())
        why = SqlErrorText(q);
    if (error)
        *error = found ? QString() : why;
    if (!found) {
        d.statusIndex = -1;
        if (tariffNumber)
            *tariffNumber = QStringLiteral("0");
        return false;
    }
    auto text = [&](int c) { return SqlValueText(q.value(c)); };
    // Only "T" after trimming is true; NULL or any other letter reads as false.
    auto flag = [&](int c) { return text(c).trimmed() == QLatin1String("T"); };
    d.pin = text(0);
    d.aufnahme = text(1);
    d.entlassung = text(2);
    d.gebtag = text(3);
    d.name = text(4);
    d.vorname = text(5);
    d.ort = text(6);
    d.strasse = text(7);
    d.station = text(8);
    d.zimmer = text(9);
    if (tariffNumber) {
        *tariffNumber = text(10).trimmed();
        // A NULL or blank TARIFIDX is reported as "0".
        if (tariffNumber->isEmpty())
            *tariffNumber = QStringLiteral("0");
    }
    d.statusIndex = StatusIndex(text(11));
    d.stopAutoDel = flag(12);
    d.isTele = flag(13);
    d.isTv = flag(14);
    d.isInet = flag(15);
    // Finishing releases the select's result once all values are copied out.
    q.finish();
    return true;
}

// ---------------------------------------------------------------------------------------

const char TPersonSaver::PinLockName[] = "PINVERGABE";
const char TPersonSaver::AuditLogName[] = "Admin.log";

// MandatoryFields, StationToNst and TelephoneSystems start from the global settings; the caller
// may change them before calling Save.
TPersonSaver::TPersonSaver(
    TDataModule_Hosp_Arvelo &dm, const TTarife &tariffs, const TCustomIniStore *settings, TActivator *activator)
    : MandatoryFields(MandatoryPersonFields)
    , StationToNst(::StationToNst)
    , TelephoneSystems(TelephoneSystemCount)
    , m_dm(dm)
    , m_tariffs(tariffs)
    , m_settings(settings)
    , m_activator(activator)
{
}

QString TPersonSaver::Tr(const QString &text) const
{
    // Without a LanguageTable the German text is returned untranslated.
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

void TPersonSaver::Say(const QString &text)
{
    if (Message)
        Message(text);
}

int TPersonSaver::PinPause() const
{
    const QString v = m_settings
        ? m_settings->ReadString(QStringLiteral("Admin"), QStringLiteral("PINPause"), QStringLiteral("7"))
        : QStringLiteral("7");
    // The setting Admin/PINPause defaults to 7 when there are no settings, when it is absent, and
    // when it is not a number. SaveNew subtracts it from CURRENT_TIMESTAMP in its PIN check.
    return StrToIntDef(v, 7);
}

void TPersonSaver::Audit(int marker, const QString &text, const QString &patId, bool auditEnabled)
{
    // Marker 1 (a freed extension) is written even when auditing is off; every other marker only
    // when it is on. Empty text is never written.
    if (text.isEmpty() || (marker != 1 && !auditEnabled))
        return;
    PrepareAuditFile(QStringLiteral("Log/") + QLatin1String(AuditLogName));
    WriteLogFile(QLatin1String(AuditLogName),
        NowText() + QStringLiteral(" (") + QString::number(marker) + QStringLiteral(") ") + text + QStringLiteral(" ; ")
            + patId);
}

void TPersonSaver::Save(TPersonData &d, TPersonDialogState &s)
{
    // A second Save while one runs returns at once, for example one started from window messages
    // processed in BetweenTries or under Confirm. The scope guard clears the flag on every return
    // path.
    if (m_busy)
        return;
    m_busy = true;
    const auto done = qScopeGuard([this] { m_busy = false; });

    // Reset on every run, so a failure from an earlier run does not stick; it stays false when
    // nothing was modified.
    s.saveFailed = false;
    if (!s.modified)
        return;
    if (!MandatoryFieldsFilled(MandatoryFields, d)) {
        Say(Tr(QStringLiteral("Nicht alle Pflichtfelder (")) + MandatoryFields
            + Tr(QStringLiteral(") wurden gefüllt. Bitte überprüfen Sie Ihre Eingaben.")));
        s.saveFailed = true;
        return;
    }
    d.pin = TrimChar(d.pin, QLatin1Char(' '));
    // Only a manual PIN that differs from the one loaded is refused as reserved, so a person
    // already stored with "0" or "1" can still be saved.
    if (IsManualPinRule(s.pinRule) && d.pin != s.pinAtLoad && IsReservedPin(d.pin)) {
        Say(Tr(QStringLiteral(
            "Die PIN existiert noch unabgerechnet im System oder darf zur Zeit nicht vergeben werden!")));
        s.saveFailed = true;
        return;
    }

    // A value longer than its column would fail the whole statement without saying which.
    for (const TPersonField &f : kTextFields) {
        // Counted in code points, so a character outside the basic plane counts once although it
        // takes two QChars. Fields are checked in the order of kTextFields, and the first one too
        // long is the one reported.
        if (d.ControlText(QLatin1String(f.control)).value_or(QString()).toUcs4().size() > f.width) {
            Say(Tr(QStringLiteral("Das Feld \"%1\" darf höchstens %2 Zeichen enthalten."))
                    .arg(Tr(QString::fromUtf8(f.caption)))
                    .arg(f.width));
            s.saveFailed = true;
            return;
        }
    }

    // A date that is no date is refused before anything is written.
    const QString badDate = InvalidDate(d);
    if (!badDate.isEmpty()) {
        // Whether the person exists is decided by a non-empty PATID, as in the dispatch below.
        const bool existing = !s.patId.isEmpty();
        WriteLog(NowText() + QLatin1Char(' ')
            + Tr(existing ? QStringLiteral("Patient/Mitarbeiter konnte nicht geändert werden:")
                          : QStringLiteral("Patient/Mitarbeiter konnte nicht erstellt werden:"))
            + QStringLiteral(" ungültiges Datum \"") + badDate + QLatin1Char('"'));
        Say(Tr(QStringLiteral("Datensatz fuer PIN")) + QLatin1Char(' ') + d.pin + QLatin1Char(' ')
            + Tr(existing ? QStringLiteral("konnte nicht geändert werden!")
                          : QStringLiteral("konnte nicht erstellt werden!")));
        s.saveFailed = true;
        return;
    }

    // Lost connections are made anew here as the search does, so that what was typed in can
    // be saved once the database is back; while it is away the save ends at once.
    if (!m_dm.CheckConnection(true)) {
        SayUnreachable(!s.patId.isEmpty(), d);
        s.saveFailed = true;
        return;
    }

    // The tariff is read once from the combo item text and passed to both paths.
    const int tariff = d.Tariff();
    if (!s.patId.isEmpty())
        SaveExisting(d, s, tariff);
    else
        SaveNew(d, s, tariff);
}

void TPersonSaver::SayUnreachable(bool existing, const TPersonData &d)
{
    // The database name goes into both the log line and the message, so the user sees which
    // database is missing.
    const QString file = m_dm.Database().databaseName();
    WriteLog(NowText() + QLatin1Char(' ')
        + Tr(existing ? QStringLiteral("Patient/Mitarbeiter konnte nicht geändert werden:")
                      : QStringLiteral("Patient/Mitarbeiter konnte nicht erstellt werden:"))
        + QStringLiteral(" Datenbank \"") + file + QStringLiteral("\" nicht erreichbar"));
    Say(Tr(QStringLiteral("Datensatz fuer PIN")) + QLatin1Char(' ') + d.pin + QLatin1Char(' ')
        + Tr(existing ? QStringLiteral("konnte nicht geändert werden!")
                      : QStringLiteral("konnte nicht erstellt werden!"))
        + QStringLiteral("\r\n\r\n")
        + Tr(QStringLiteral("Die Datenbank \"%1\" ist nicht erreichbar. Ihre Eingaben bleiben erhalten; bitte "
                            "speichern Sie erneut, sobald sie wieder erreichbar ist."))
              .arg(file));
}

void TPersonSaver::SayPinReplaced(const QString &shown, const QString &stored)
{
    // The person must be handed the PIN stored, not the one the dialog showed.
    if (shown.isEmpty() || shown == stored || !PinVisible)
        return;
    Say(Tr(QStringLiteral("Die angezeigte PIN %1 wurde inzwischen an einem anderen Arbeitsplatz vergeben.")).arg(shown)
        + QStringLiteral("\r\n\r\n") + Tr(QStringLiteral("Gespeichert wurde die PIN %1.")).arg(stored));
}

bool TPersonSaver::TakePinLock(TGlobalLock &lock, bool existing, const TPersonData &d)
{
    bool dbFailed = false;
    // dbFailed tells a database failure, reported as unreachable, apart from a lock that simply
    // was not obtained, which is logged and reported as a failed save.
    if (lock.LockGlobal(QLatin1String(PinLockName), &dbFailed))
        return true;
    if (dbFailed) {
        SayUnreachable(existing, d);
    } else {
        WriteLog(
            NowText() + QStringLiteral(" Sperre ") + QLatin1String(PinLockName) + QStringLiteral(" nicht erhalten"));
        Say(Tr(QStringLiteral("Datensatz fuer PIN")) + QLatin1Char(' ') + d.pin + QLatin1Char(' ')
            + Tr(existing ? QStringLiteral("konnte nicht geändert werden!")
                          : QStringLiteral("konnte nicht erstellt werden!")));
    }
    return false;
}

bool TPersonSaver::StationTaken(TPersonData &d, TPersonDialogState &s)
{
    // Rows with status F, G or V count as occupying the extension.
    const TSqlLookup inUse = m_dm.SelectValue(
        QStringLiteral("SELECT COUNT(*) FROM PIN WHERE STATION = ? AND STATUS IN ('F', 'G', 'V')"), { d.station });
    // A count that cannot be read is taken as in use: two persons on one extension would
    // be billed each other's calls.
    if (inUse.ok && inUse.value.toLongLong() == 0)
        return false;
    Say(QStringLiteral("Nebenstelle ") + d.station + QStringLiteral(" ist bereits vergeben!")
        + QStringLiteral("\r\n\r\n") + QStringLiteral("Bitte wählen sie eine andere Nebenstelle!"));
    // d.station goes back to the value at load. SaveExisting then writes the other changes, while
    // SaveNew stops.
    d.station = s.stationAtLoad;
    s.saveFailed = true;
    return true;
}

void TPersonSaver::StationFreed(const TPersonDialogState &s)
{
    TServiceSwitch sw(m_dm, TelephoneSystems, m_activator);
    QString commands;
    // The person's PIN phone is switched with every flag false, and the commands produced are
    // audited under marker 1, which Audit writes even with auditing off.
    sw.SwitchPinPhone(TSwitchFlags { false, false, false, false }, commands, s.patId);
    Audit(1, commands, s.patId, s.auditEnabled);
}

bool TPersonSaver::InsertInternetRow(int patid, QString *error)
{
    // Names are drawn until one is free; the unique key of KENNUNG has the last word.
    for (int i = 0; i < 20; ++i) {
        const QString kennung = RandomCode(8);
        const TSqlLookup taken
            = m_dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM INTERNET WHERE KENNUNG = ?"), { kennung });
        // A failing count ends at once with its error; no further names are tried.
        if (!taken.ok) {
            if (error)
                *error = taken.error;
            return false;
        }
        if (taken.value.toLongLong() != 0)
            continue;
        // A failing insert, such as a name taken between the count and the insert, is not retried:
        // it is logged and reported as false.
        if (m_dm.ExecSQL(kInternetSql, { patid, kennung, RandomCode(10) }, error))
            return true;
        // The values are not logged: the row holds a password.
        WriteLogFile(QStringLiteral("aSQLError.Err"),
            kInternetSql + QStringLiteral("\r\rFehler!: ") + (error ? *error : QString()));
        return false;
    }
    if (error)
        *error = QStringLiteral("no free access name");
    return false;
}

void TPersonSaver::SaveExisting(TPersonData &d, TPersonDialogState &s, int tariff)
{
    // A PATID that is no number becomes -1; the update then hits no row, and rows != 1 ends in
    // failure.
    const int patid = StrToIntDef(s.patId, -1);
    const auto failUpdate = [&](const QString &sql) {
        WriteLog(NowText() + QLatin1Char(' ') + Tr(QStringLiteral("Patient/Mitarbeiter konnte nicht geändert werden:"))
            + QLatin1Char(' ') + sql);
        Say(Tr(QStringLiteral("Datensatz fuer PIN")) + QLatin1Char(' ') + d.pin + QLatin1Char(' ')
            + Tr(QStringLiteral("konnte nicht geändert werden!")));
        s.saveFailed = true;
    };

    // A PIN issued now (a generated rule, the stored PIN empty) is checked again under the
    // lock, so that two workstations cannot issue one PIN twice.
    const bool issuesPin = IsGeneratedPinRule(s.pinRule) && (d.pin.isEmpty() || d.pin != s.pinAtLoad);
    // In extension mode the check that the extension is free and the move to it are one step
    // under the same lock, so that two workstations cannot put two persons on one extension.
    const bool movesStation = StationToNst && d.station != s.stationAtLoad;
    // Only then is the global lock taken; every other edit of an existing person runs without it.
    const bool locks = issuesPin || movesStation;
    // The fields another workstation changed since the dialog read them, of those this dialog
    // changed too (empty when none, or when that cannot be told).
    const auto changedElsewhere
        = [&](const QStringList &guards, const SqlParams &guardParams, const QStringList &captions) {
              QStringList fields;
              for (const QString &g : guards)
                  fields << QStringLiteral("CASE WHEN ") + g + QStringLiteral(" THEN 0 ELSE 1 END");
              QStringList changed;
              TSqlStatement check(m_dm,
                  QStringLiteral("SELECT ") + fields.join(QStringLiteral(", "))
                      + QStringLiteral(" FROM PIN WHERE PATID = ?"));
              // The empty check comes first, so the statement "SELECT  FROM" built from no fields
              // is never executed.
              if (!fields.isEmpty() && check.Exec(SqlParams(guardParams) << patid) && check.RowCount() == 1)
                  for (qsizetype i = 0; i < captions.size(); ++i)
                      if (check.Value(0, int(i)).toInt() != 0)
                          changed << Tr(captions.at(i));
              return changed;
          };
    const auto ask = [&](const QStringList &changed) {
        const QString question
            = Tr(QStringLiteral("Diese Person wurde inzwischen an einem anderen Arbeitsplatz geändert:"))
            + QLatin1Char(' ') + changed.join(QStringLiteral(", ")) + QStringLiteral("\r\n\r\n")
            + Tr(QStringLiteral("Sollen Ihre Eingaben diese Änderungen überschreiben?"));
        // Without Confirm the answer counts as No, and the save is refused.
        return Confirm && Confirm(question);
    };
    const auto guardsOf = [&](QStringList &guards, SqlParams &guardParams, QStringList &captions) {
        for (const TPinUpdateColumn &c : PinUpdateColumns(d, s, tariff)) {
            if (!c.changed || c.guard.isEmpty() || !s.atLoad)
                continue;
            // Each guard appears twice, bound first with the value read and then with the new one:
            // a NAME read as "A" and changed to "B" passes while the stored NAME is either.
            guards << QLatin1Char('(') + c.guard + QStringLiteral(" OR ") + c.guard + QLatin1Char(')');
            guardParams << c.atLoad << c.value;
            captions << c.caption;
        }
    };
    // The question is asked before the lock is taken: a question left open must not hold up
    // every admission on the other workstations.
    QStringList confirmed;
    // Runs only when the lock will be taken and the load state is known. The fields answered with
    // Yes stay in confirmed, so the guarded update below does not ask about them again.
    if (locks && s.atLoad) {
        QStringList guards, captions;
        SqlParams guardParams;
        guardsOf(guards, guardParams, captions);
        confirmed = changedElsewhere(guards, guardParams, captions);
        if (!confirmed.isEmpty() && !ask(confirmed)) {
            s.saveFailed = true;
            return;
        }
    }
    TGlobalLock lock(m_dm);
    if (locks && !TakePinLock(lock, true, d)) {
        s.saveFailed = true;
        return;
    }
    // The update and the access row are stored together or not at all.
    TSqlTransaction tx(m_dm.Database());
    bool committed = false;
    // On any early return, the transaction is rolled back and, when it was taken, the lock is
    // released. After the commit nothing is left to do, because CommitAndUnlock has released it.
    const auto release = qScopeGuard([&] {
        if (committed)
            return;
        tx.Rollback();
        if (locks)
            lock.UnlockGlobal(QLatin1String(PinLockName));
    });
    if (!tx.IsActive()) {
        failUpdate(QStringLiteral("UPDATE PIN"));
        return;
    }
    // A taken extension is put back and the other changes are still stored.
    const bool stationMoved = movesStation && !StationTaken(d, s);
    QString shownPin; // a PIN shown that another workstation took meanwhile
    if (issuesPin) {
        TPinGenerator gen(m_dm);
        gen.BetweenTries = BetweenTries;
        // A shown PIN that is no longer free, or no PIN at all, is replaced by a fresh one of
        // pinRule digits; shownPin remembers the shown one for the message after the commit.
        if (d.pin.isEmpty() || !gen.IsFree(d.pin)) {
            shownPin = d.pin;
            d.pin = gen.Generate(s.pinRule);
            if (d.pin.isEmpty()) {
                Say(Tr(QStringLiteral("Es konnte keine freie PIN gefunden werden!")));
                s.saveFailed = true;
                return;
            }
        }
    }

    // Only what this dialog changed is written; the other columns keep what is stored, also
    // what another workstation stored after the dialog read the person. A changed column is
    // written only while it still holds the value read (or already the new one).
    QStringList sets;
    QStringList guards;
    QStringList captions;
    SqlParams setParams;
    SqlParams guardParams;
    // The columns are rebuilt from the final data, because the PIN may be new and the extension
    // may have been put back since guardsOf ran.
    for (const TPinUpdateColumn &c : PinUpdateColumns(d, s, tariff)) {
        if (!c.changed)
            continue;
        sets << c.column + QStringLiteral(" = ?");
        setParams << c.value;
        // Columns without a guard (STATUS), and every column when no load state is known, are
        // written without a condition.
        if (c.guard.isEmpty() || !s.atLoad)
            continue;
        guards << QLatin1Char('(') + c.guard + QStringLiteral(" OR ") + c.guard + QLatin1Char(')');
        guardParams << c.atLoad << c.value;
        captions << c.caption;
    }
    QString sql;
    QString why;
    int rows = 0;
    // With nothing changed, the count only confirms that the person still exists; a result of 1
    // lets the services be switched below.
    if (sets.isEmpty()) {
        sql = QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PATID = ?");
        const TSqlLookup found = m_dm.SelectValue(sql, { patid });
        rows = found.ok ? found.value.toInt() : 0;
    } else {
        sql = QStringLiteral("UPDATE PIN SET ") + sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE PATID = ?");
        // Parameter order: the set values, then PATID, then the guard values in guard order.
        const QString guarded
            = guards.isEmpty() ? sql : sql + QStringLiteral(" AND ") + guards.join(QStringLiteral(" AND "));
        if (!m_dm.ExecSQL(guarded, SqlParams(setParams) << patid << guardParams, &why, &rows)) {
            failUpdate(sql);
            return;
        }
        // No row updated with guards present means either the person is gone or a guarded field
        // was changed elsewhere.
        if (rows == 0 && !guards.isEmpty()) {
            // Gone, or changed elsewhere in a field that this dialog changed too.
            const QStringList changed = changedElsewhere(guards, guardParams, captions);
            // The update is repeated without asking only when every field changed elsewhere was
            // already confirmed before the lock.
            bool overwrite = !changed.isEmpty();
            for (const QString &f : changed)
                overwrite = overwrite && confirmed.contains(f);
            if (!changed.isEmpty() && !overwrite && !ask(changed)) {
                s.saveFailed = true;
                return;
            }
            // The repeat drops the guards, so the dialog's values overwrite. When the list is
            // empty (the row is gone or the check failed), nothing is repeated, rows stays 0, and
            // the save fails below.
            if (!changed.isEmpty() && !m_dm.ExecSQL(sql, SqlParams(setParams) << patid, &why, &rows)) {
                failUpdate(sql);
                return;
            }
        }
    }
    // Exactly one row must match; 0 means the person is gone and more than one is refused as well.
    if (rows != 1) {
        failUpdate(sql);
        return;
    }

    // The services follow the row as it is now stored, with what others changed in it.
    TPersonData stored;
    QString storedTariff;
    // The row is read again inside the transaction, so the services below see what is actually
    // stored.
    if (!ReadPerson(m_dm, s.patId, stored, &storedTariff)) {
        failUpdate(sql);
        return;
    }
    // Status index 1 gets no access row. The row is added only when none exists, and a failure
    // here does not stop the save.
    if (stored.isInet && stored.statusIndex != 1) {
        const TSqlLookup has
            = m_dm.SelectValue(QStringLiteral("SELECT COUNT(KENNUNG) FROM INTERNET WHERE PATID = ?"), { patid });
        if (has.ok && has.value.toLongLong() == 0)
            InsertInternetRow(patid, nullptr);
    }
    // When the lock was taken, it is released together with the commit; otherwise only the
    // transaction is committed.
    if (locks ? !lock.CommitAndUnlock(tx, QLatin1String(PinLockName), &why) : !tx.Commit(&why)) {
        failUpdate(sql);
        return;
    }
    committed = true;
    SayPinReplaced(shownPin, d.pin);
    if (stationMoved)
        StationFreed(s);

    // The services follow the stored row and its stored tariff, not the dialog's values; a tariff
    // that is no number gives -1.
    SwitchServices(stored, s, StrToIntDef(storedTariff, -1), false);
    // The modified flag is cleared only after every step has succeeded, so a failure leaves the
    // entries to be saved again.
    s.modified = false;
}

void TPersonSaver::SaveNew(TPersonData &d, TPersonDialogState &s, int tariff)
{
    // A manual rule of -k demands exactly k characters: with rule -6, "12345" is refused.
    if (IsManualPinRule(s.pinRule) && d.pin.size() != -s.pinRule) {
        Say(Tr(QStringLiteral("Die PIN hat nicht die erforderliche Länge von")) + QLatin1Char(' ')
            + QString::number(-s.pinRule) + QLatin1Char(' ') + Tr(QStringLiteral("Zeichen.")));
        s.saveFailed = true;
    }
    if (s.saveFailed)
        return;
    // With rule 0 no PIN is stored; an empty string is bound.
    if (s.pinRule == 0)
        d.pin.clear();

    const auto failInsert = [&](const QString &sql) {
        WriteLog(NowText() + QLatin1Char(' ') + Tr(QStringLiteral("Patient/Mitarbeiter konnte nicht erstellt werden:"))
            + QLatin1Char(' ') + sql);
        Say(Tr(QStringLiteral("Datensatz fuer PIN")) + QLatin1Char(' ') + d.pin + QLatin1Char(' ')
            + Tr(QStringLiteral("konnte nicht erstellt werden!")));
        s.saveFailed = true;
    };

    // Admissions are one at a time across workstations: the PIN and duplicate checks and the
    // insert then see every admission made before.
    TGlobalLock lock(m_dm);
    // Unlike an edit, every admission takes the lock.
    if (!TakePinLock(lock, false, d)) {
        s.saveFailed = true;
        return;
    }
    TSqlTransaction tx(m_dm.Database());
    bool committed = false;
    const auto release = qScopeGuard([&] {
        if (!committed) {
            tx.Rollback();
            lock.UnlockGlobal(QLatin1String(PinLockName));
        }
    });
    if (!tx.IsActive()) {
        failInsert(kInsertSql);
        return;
    }

    // A taken extension ends the admission here; the scope guard rolls back and releases the lock.
    if (StationToNst && d.station != s.stationAtLoad && StationTaken(d, s))
        return;

    if (IsManualPinRule(s.pinRule)) {
        const TSqlLookup held
            = m_dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PIN = ? AND (ENTLASSUNG IS NULL OR "
                                              "ENTLASSUNG >= CURRENT_TIMESTAMP - CAST(? AS INTEGER))"),
                { d.pin, PinPause() });
        // A manual PIN is refused while a row holds it with no ENTLASSUNG, or with one no more
        // than PinPause() back. A failing count is also taken as held.
        if (!held.ok || held.value.toLongLong() != 0) {
            Say(Tr(QStringLiteral(
                "Die PIN existiert noch unabgerechnet im System oder darf zur Zeit nicht vergeben werden!")));
            s.saveFailed = true;
            return;
        }
    }

    // The same person still current blocks the admission only while that person holds a PIN:
    // persons without one (tariffs without PIN) may be admitted again.
    {
        // An empty or unparsable birthday is matched against a NULL GEBTAG.
        const QDate birthday = ParseGermanDate(d.gebtag);
        const QString sql = QStringLiteral("SELECT MAX(PIN) FROM PIN WHERE ENTLASSUNG IS NULL AND NAME = ? "
                                           "AND VORNAME = ? AND ")
            + (birthday.isValid() ? QStringLiteral("GEBTAG = ?") : QStringLiteral("GEBTAG IS NULL"));
        SqlParams p { d.name, d.vorname };
        if (birthday.isValid())
            p << birthday;
        const TSqlLookup held = m_dm.SelectValue(sql, p);
        if (!held.ok) {
            failInsert(kInsertSql);
            return;
        }
        // MAX(PIN) is NULL or empty when the matching rows hold no PIN, so only a current row of
        // the same person that carries a PIN blocks the admission.
        if (!held.text().trimmed().isEmpty()) {
            Say(Tr(QStringLiteral("Dieser Patient existiert noch unabgerechnet im System. PIN:")) + QLatin1Char(' ')
                + held.text().trimmed());
            s.saveFailed = true;
            return;
        }
    }

    QString shownPin; // a PIN shown that another workstation took meanwhile
    if (IsGeneratedPinRule(s.pinRule)) {
        TPinGenerator gen(m_dm);
        gen.BetweenTries = BetweenTries;
        if (d.pin.isEmpty() || !gen.IsFree(d.pin)) {
            shownPin = d.pin;
            d.pin = gen.Generate(s.pinRule);
            if (d.pin.isEmpty()) {
                Say(Tr(QStringLiteral("Es konnte keine freie PIN gefunden werden!")));
                s.saveFailed = true;
                return;
            }
        }
    }

    // For a card tariff HATANMELD is stored as 'F', and the services are not switched after the
    // insert.
    const bool card = m_tariffs.IsCardTariff(tariff);
    TSqlStatement insert(m_dm, kInsertSql);
    if (!insert.Exec({ d.pin, DateValue(d.aufnahme), DateValue(d.entlassung), DateValue(d.gebtag),
            StatusLetter(d.statusIndex), d.name, d.vorname, d.ort, d.strasse, d.station, d.zimmer, tariff,
            Flag(d.stopAutoDel), Flag(d.isTele), Flag(d.isTv), Flag(d.isInet), Flag(!card) })
        || insert.RowCount() != 1 || insert.First().isNull()) {
        failInsert(kInsertSql);
        return;
    }
    const int patid = insert.First().toInt();

    QString why;
    // A failing ledger insert is logged with its SQL to aSQLError.Err and rolls back the whole
    // admission, person row included.
    if (!m_dm.ExecSQL(kLedgerSql, { patid, tariff }, &why)) {
        WriteLogFile(QStringLiteral("aSQLError.Err"), kLedgerSql + QStringLiteral("\r\rFehler!: ") + why);
        failInsert(kLedgerSql);
        return;
    }
    // The access row is made only for a person with internet; its failure also rolls back the
    // admission.
    if (d.isInet && !InsertInternetRow(patid, &why)) {
        failInsert(kInternetSql);
        return;
    }
    if (!lock.CommitAndUnlock(tx, QLatin1String(PinLockName), &why)) {
        failInsert(kInsertSql);
        return;
    }
    committed = true;

    // The PATID is set only after the commit, so a later Save of the same dialog goes to
    // SaveExisting.
    s.patId = QString::number(patid);
    SayPinReplaced(shownPin, d.pin);
    // StationFreed reads s.patId, so it must run after the new PATID has been stored there.
    if (StationToNst && d.station != s.stationAtLoad)
        StationFreed(s);
    if (!card)
        SwitchServices(d, s, tariff, true);
    s.modified = false;
    // The stored PIN becomes the load value, so the next save compares its PIN with this one.
    s.pinAtLoad = d.pin;
}

void TPersonSaver::SwitchServices(const TPersonData &d, const TPersonDialogState &s, int tariff, bool newPerson)
{
    const int patid = StrToIntDef(s.patId, -1);
    // The extension and TV address are looked up through IDTONST by PATID; empty text counts as
    // none below.
    const QString extension
        = m_dm.VirtCallStoredProc(QStringLiteral("SELECT FIRST 1 NST FROM IDTONST WHERE PATID = ?"), { patid });
    const QString tvAddress = m_dm.VirtCallStoredProc(
        QStringLiteral("SELECT FIRST 1 T.TVAD FROM NSTTOTVAD T JOIN IDTONST I ON I.NST = T.NST WHERE I.PATID = ?"),
        { patid });
    TServiceSwitch sw(m_dm, TelephoneSystems, m_activator);
    const int status = d.statusIndex;
    // Deleting the access rows is not checked for failure.
    const auto dropInternet = [&] { m_dm.ExecSQL(QStringLiteral("DELETE FROM INTERNET WHERE PATID = ?"), { patid }); };
    // The three switches are audited under consecutive markers: a new person with status 0 writes
    // 8, 9 and 10, an existing one 2, 3 and 4.
    const auto pinServices = [&](bool allowed, int firstMarker) {
        QString text;
        sw.SwitchPinPhone(TSwitchFlags { allowed, d.isTele, false, false }, text, s.patId);
        Audit(firstMarker, text, s.patId, s.auditEnabled);
        sw.SwitchTV(TSwitchFlags { allowed, d.isTv, false, false }, text, extension, tvAddress, s.patId);
        Audit(firstMarker + 1, text, s.patId, s.auditEnabled);
        sw.SwitchInternet(TSwitchFlags { allowed, d.isInet, false, false }, text, s.patId);
        Audit(firstMarker + 2, text, s.patId, s.auditEnabled);
    };

    // A new person's services follow the tariff settings (the caller asks them); an existing
    // person's follow table TARIF.
    if (newPerson || IsPinTariffRow(tariff)) {
        // Status index 0 allows the phone as far as the ledger permits; indexes 1 to 4 switch
        // every service off, and index 1 also deletes the access rows. Any other status switches
        // nothing.
        if (status == 0) {
            TLedgerAccess ledger(m_dm);
            pinServices(ledger.PhoneAllowed(patid, m_tariffs), newPerson ? 8 : 2);
        } else if (status >= 1 && status <= 4) {
            pinServices(false, newPerson ? 11 : 5);
            if (status == 1)
                dropInternet();
        }
        return;
    }
    // For a card tariff only status indexes 1 to 4 are handled. The switches run only when an
    // extension or TV address exists, while index 1 deletes the access rows in either case.
    if (status < 1 || status > 4)
        return;
    if (!extension.isEmpty() || !tvAddress.isEmpty()) {
        QString text;
        sw.SwitchCardPhone(
            TSwitchFlags { false, false, false, m_tariffs.IsPhoneFree(tariff) }, text, extension, s.patId);
        Audit(14, text, s.patId, s.auditEnabled);
        sw.SwitchTV(TSwitchFlags { false, d.isTv, false, false }, text, extension, tvAddress, s.patId);
        Audit(15, text, s.patId, s.auditEnabled);
        sw.SwitchInternet(TSwitchFlags { false, d.isInet, false, false }, text, s.patId);
        Audit(16, text, s.patId, s.auditEnabled);
    }
    if (status == 1)
        dropInternet();
}

bool TPersonSaver::IsPinTariffRow(int tariff)
{
    // A failing lookup, or no row for the tariff, counts as not a PIN tariff.
    const TSqlLookup iscard = m_dm.SelectValue(QStringLiteral("SELECT ISCARD FROM TARIF WHERE IDX = ?"), { tariff });
    return iscard.ok && iscard.text().trimmed() == QLatin1String("F");
}
