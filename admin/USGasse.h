#pragma once

#include <QList>

#include <QString>
#include <QStringList>
#include <functional>

class TCustomIniStore;
class TDataModule_Hosp_Arvelo;

// One special zone of the tariff shown, as the zone editor holds it: stored under the key
// Sonder<Nr + 1> as "Gasse;Takt;Gueltig;time;price;time;price...".
struct TSGasse
{
    QString Gasse;
    int Nr = 0;
    int Takt = 0;
    QString Gueltig; // one character per day: Monday .. Sunday, holiday
    QStringList Zeiten; // "hh:nn:ss"
    QStringList Preise; // cents per interval, decimal comma
};

// The stored value of a zone; its time rows end at the first row without a time, as the
// tariff model reads them.
QString SGasseValue(const TSGasse &zone);
// Why the tariff model would not price a zone value as written (a field it would replace by a
// fallback, a prefix that cannot be one, a day naming a time row the zone lacks); empty when
// there is nothing. The texts name the field and its value.
QString SpecialZoneProblem(const QString &value);
// A stored value as the editor loads it (interval not a number: 0; row 0 always exists).
TSGasse ParseSGasse(const QString &value, int nr);

// One row of the editor's time grid: time cell and price cell as they stand.
struct TZoneTimeRow
{
    QString Zeit;
    QString Preis;
};

// What the editor shows of one zone when "Speichern" is pressed.
struct TZoneEdit
{
    QString Nr; // "laufende Nummer"
    QString Gasse;
    QString Takt;
    QStringList Gueltig; // the 8 validity cells
    QList<TZoneTimeRow> Zeiten;
};

// The special zones of one tariff section (the editor of the tariffs page without widgets).
class TSpecialZones
{
public:
    // Findings of CheckTimes.
    enum TimeCheck { TimesValid = 0, BadHours = 1, BadMinutes = 2, BadSeconds = 3 };

    // The messages of a zone save that ends early (the page translates the first and the
    // time messages; the prefix and interval messages are shown as they stand).
    struct SaveOutcome
    {
        bool Saved = false;
        int Position = -1; // the zone to show afterwards
        bool MissingTakt = false; // "Im Feld ... fehlt der Wert!" for "Taktung in Sekunden"
        QStringList Messages;
    };

    struct ImportOutcome
    {
        int Imported = 0; // the zones stored
        QStringList BadLines; // "Zeile 3: reason"
    };

    TSpecialZones(TCustomIniStore &store, TDataModule_Hosp_Arvelo &dm);

    QList<TSGasse> Zones;

    static QString Section(int tariff) { return QStringLiteral("Tarif") + QString::number(tariff); }

    // Also remembers the zones as read: the writers below store only what the editor changed
    // against them (zones added, changed, deleted), so that a zone another workstation
    // stored since stays. A zone of a prefix that this editor changed and another
    // workstation changed too is overwritten only when Confirm says so (else Refused).
    void Load(const QString &section);
    // Keys Sonder1..n; keys above n are left as they are.
    bool Save(const QString &section);
    // Stores the zones held as changes against those loaded, merged with the zones stored
    // now, sorted by prefix and contiguous, in one transaction.
    bool Store(const QString &section);
    std::function<bool(const QString &)> Confirm;
    bool Refused = false; // the last store was not confirmed
    // Keys Sonder1..n for the current n.
    bool DeleteKeys(const QString &section);

    // Exchange sort by prefix, byte by byte, until a pass swaps nothing.
    void Sort();
    // Sorts the time rows by time, each price with its time; a day digit keeps naming the row
    // it named before.
    static void SortTimes(TSGasse &zone);
    // Checks and rewrites the time rows (untouched rows emptied, times as hh:nn:ss, row numbers
    // are the caller's); the kind of the last invalid part found.
    static TimeCheck CheckTimes(QList<TZoneTimeRow> &rows);
    static QString TimeCheckMessage(TimeCheck check);

    // "Speichern" of the zone editor on section; currentPos is the zone list's current line.
    SaveOutcome SaveZone(const QString &section, TZoneEdit edit, int currentPos);
    // Deletes the zones at the given positions, then stores the rest sorted and contiguous.
    bool DeleteZones(const QString &section, QList<int> positions);
    // Sort, store, load.
    bool SortAndStore(const QString &section);

    // The lines of the special-zone file for the zones held, under the tariff number.
    QStringList ExportLines(int tariff) const;
    // Adds the zones of a special-zone file to the tariffs they name, in one transaction:
    // a value already stored in that tariff (letter case aside, or read by the tariff model as
    // the same zone) is skipped; a line with a bad tariff number, a zone the editor would
    // refuse (SpecialZoneProblem), a value too long for the settings table, a tariff outside
    // the rights, or a write that fails is reported and not counted.
    ImportOutcome Import(const QStringList &lines, const QString &rights);
    // Runs before each line of an import (the page lets its window repaint there).
    std::function<void()> BetweenLines;

private:
    QStringList storedValues(const QString &section) const;

    QStringList m_loaded;
    QString m_loadedSection;
    TCustomIniStore &m_store;
    TDataModule_Hosp_Arvelo &m_dm;
};
