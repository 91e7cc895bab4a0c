#pragma once

#include "UCfg.h"

#include <QString>

#include <functional>
#include <optional>

class TActivator;
class TCustomIniStore;
class TDataModule_Hosp_Arvelo;
class TGlobalLock;
class TTarife;

// Status letters of a person by index: -1 "?" (none of the five), 0 "F" Frei, 1 "E" Entlassen,
// 2 "A" Abgemeldet, 3 "G" Gesperrt, 4 "V" Vorbereitet.
QString StatusLetter(int index);
int StatusIndex(const QString &letter);

// The typing aid of the person dialog's date fields: one step on the text and caret after a
// change. Unlike the search fields' aid, a character that is no digit is removed at once, and
// so is an eleventh character.
DateEditStep PersonDateEditStep(const QString &text, int caret, int currentYear);

// The values of the person dialog, by its controls, and those it carries without a control.
struct TPersonData
{
    QString pin; // Edit_PatPIN
    QString aufnahme; // Edit_DatAuf, "dd.mm.yyyy" or empty
    QString entlassung; // Edit_DatEnt
    QString name; // Edit_Name
    QString vorname; // Edit_Vorname
    QString ort; // Edit_Ort
    QString strasse; // Edit_Strasse
    QString gebtag; // Edit_Geburtstag
    QString station; // Edit_Station
    QString tariffItem; // the selected item of ComboBox_Tarif; empty for no selection
    QString zimmer; // carried
    int statusIndex = 3;
    bool isTele = true;
    bool isTv = true;
    bool isInet = true;
    bool stopAutoDel = false;

    // The text of the dialog control of that name; none for a name that is no control.
    std::optional<QString> ControlText(const QString &control) const;
    // The tariff number of the selection; -1 for none.
    int Tariff() const;
};

// The dialog's state that the save reads and changes.
struct TPersonDialogState
{
    QString patId; // empty for a new person
    QString pinAtLoad;
    int pinRule = 0;
    int statusAtLoad = 3;
    QString stationAtLoad;
    // The stored person as the dialog read it (tariffItem holds the tariff number). A save of
    // an existing person writes only the columns whose values differ from it, and asks before
    // it overwrites a column that another workstation changed since. Without it every column
    // is written.
    std::optional<TPersonData> atLoad;
    bool modified = false;
    bool saveFailed = false;
    bool auditEnabled = false;
};

// Every control named by the ";"-separated list (up to its first empty entry) has text;
// a name that is no control counts as empty. An empty list is always fulfilled.
bool MandatoryFieldsFilled(const QString &mandatory, const TPersonData &d);

// The most characters the column behind a text field of the person dialog holds (by the
// control's name); 0 for a name that is no such field.
int PersonFieldMaxLength(const QString &control);

// Reads the person's row into d. Each column on its own: NULL or unreadable gives the empty
// text; dates "dd.mm.yyyy"; flags are on exactly when the column reads "T". tariffNumber is
// TARIFIDX trimmed ("0" when unreadable), statusIndex -1 when unreadable. False when the row
// could not be read: error then holds the database's reason, or stays empty when there is no
// such row.
bool ReadPerson(
    TDataModule_Hosp_Arvelo &dm, const QString &patId, TPersonData &d, QString *tariffNumber, QString *error = nullptr);

// The save of the person dialog, without the dialog: validation, the row of PIN, for a new
// person its opening ledger row and internet access row, the service switching and the audit
// lines in "Log/Admin.log". Messages for the user go to Message (translated).
class TPersonSaver
{
public:
    TPersonSaver(TDataModule_Hosp_Arvelo &dm, const TTarife &tariffs, const TCustomIniStore *settings,
        TActivator *activator = nullptr);

    // The lock name that makes the issue of a PIN and the admission of a person one at a time
    // across workstations.
    static const char PinLockName[];
    static const char AuditLogName[]; // "Admin.log"

    std::function<void(const QString &)> Message;
    // Asks whether the save may overwrite what another workstation stored since the person was
    // read; true: overwrite. Without it such a save is refused.
    std::function<bool(const QString &)> Confirm;
    // Runs between two tries of the PIN generator.
    std::function<void()> BetweenTries;

    // Settings taken from the program-wide configuration unless a caller sets them.
    QString MandatoryFields; // MandatoryPersonFields
    bool StationToNst = false; // the extension field is the person's extension
    int TelephoneSystems = 1;
    // The user sees PINs (right KX): a PIN shown and replaced at the save is then named.
    bool PinVisible = true;

    // The save (Button_SaveClick). Changes d (trimmed PIN, reset extension, a PIN generated
    // anew) and s (saveFailed, modified, and patId and pinAtLoad of a new person). A call
    // while a save runs is refused and changes nothing.
    void Save(TPersonData &d, TPersonDialogState &s);
    bool Busy() const { return m_busy; }

    // Appends an audit line: marker 1 always, the others only with the audit switch.
    void Audit(int marker, const QString &text, const QString &patId, bool auditEnabled);

private:
    void SaveExisting(TPersonData &d, TPersonDialogState &s, int tariff);
    void SaveNew(TPersonData &d, TPersonDialogState &s, int tariff);
    bool InsertInternetRow(int patid, QString *error);
    // The message of a save that found the database unreachable.
    void SayUnreachable(bool existing, const TPersonData &d);
    void SayPinReplaced(const QString &shown, const QString &stored);
    // Takes the lock of PIN issue and admission; on failure says why (the database away ends
    // the wait at once).
    bool TakePinLock(TGlobalLock &lock, bool existing, const TPersonData &d);
    // Extension mode: whether another current person holds d.station; when so, says so, puts
    // the extension back and marks the save failed.
    bool StationTaken(TPersonData &d, TPersonDialogState &s);
    // The person left its extension: its telephone there is switched off.
    void StationFreed(const TPersonDialogState &s);
    void SwitchServices(const TPersonData &d, const TPersonDialogState &s, int tariff, bool newPerson);
    // Whether table TARIF marks the tariff as a PIN tariff (ISCARD "F").
    bool IsPinTariffRow(int tariff);
    QString Tr(const QString &text) const;
    void Say(const QString &text);
    int PinPause() const;

    TDataModule_Hosp_Arvelo &m_dm;
    const TTarife &m_tariffs;
    const TCustomIniStore *m_settings;
    TActivator *m_activator;
    bool m_busy = false;
};
