#pragma once

#include <QString>

#include <array>
#include <functional>

class QSqlDatabase;
class TCustomIniStore;

// Where a module's import settings are kept. The settings table carries the module number
// in every section name; a .cfg file holds one module without it. Apart from that, the only
// difference is the reader's default of LANIP.
enum class TGebStore { Database, CfgFile };

// Recognition of one call direction (index 1..4 of TGebSatzDefault::Dir).
struct TGebDir
{
    int DirStart = 0; // -1 none; the importer overwrites it while recognising
    bool DirUse = false;
    QString DirString;
    bool DirVerPreise = false;
    QString DirStringAll; // "pos,text" entries joined by ";"
};

// One MultiPBX row (index 1..7 of TGebSatzDefault::MultiPBX).
struct TMultiPBXRow
{
    int MPBXTarif = 0; // tariff slot, -1 none
    QString MPBXZeichen; // "pos,text" entries joined by ";"
};

// Where one field lies in a record. Fixed mode: 1-based character position and length;
// separator mode: 1-based field number (Len unused). Pos -1 with Len 0: the field is absent.
struct TPosLen
{
    int Pos = 0;
    int Len = 0;
};

// Process-wide: shared by all import modules (section "Default" without module number).
extern bool MultiPbxOn; // key MultiPBX
extern bool NstToIp; // key NSTToIP

// The base settings of one import module.
class TGebSatzDefault
{
public:
    // Index = call direction 1..4; element 0 is unused.
    TGebDir Dir[5];
    int GebSLen = 0;
    int PrefixLen = 0; // derived on loading
    int PrefixCount = 0; // derived on loading
    QString Prefix; // ";"-separated, control characters as names
    bool SatzPrefix = false;
    bool SatzLength = false;
    QString FileMask;
    QString FileDir; // ends with "/" after loading or saving when not empty
    bool KillFirst = false;
    int TimerTime = 0;
    // Index = row 1..7; element 0 is unused.
    TMultiPBXRow MultiPBX[8];
    bool Trennung = false;
    QString Trenner;
    bool ReadAll = false;
    int Schnittstelle = 0; // 0 serial, 1 import files, 2 modem, 3 LAN
    // The stored text when it names no interface (Schnittstelle is then 0); empty when it does.
    QString SchnittstelleUnreadable;
    QString COMName;
    QString COMCfg; // ComCfgString
    bool ACKSend = false;
    QString ACKSendTimer;
    QString ModemCallTimer;
    QString ModemDFUE;
    QString LANIP;
    QString LANZugang;
    QString LANPasswort;
    int LANTyp = 0;
    int LANPort = 0;
    bool Debug = false;
    bool isMeridian = false;
    bool isNstAuto = false;

    static constexpr int DirCount = 4;
    static constexpr int MultiPBXRows = 7;

    void Clear();

    // The character of a bracketed control name ("<STX>"), or the text unchanged.
    static QString ControlNameToChar(const QString &text);

    // One reader and one writer for both stores. The module number is ignored for a .cfg file.
    void Load(const TCustomIniStore &store, TGebStore kind, const QString &module = QString());
    // False when a write failed; the caller's transaction then rolls back.
    bool Save(TCustomIniStore &store, TGebStore kind, const QString &module = QString());

    void LoadFromDatabase(const TCustomIniStore &settings, const QString &module)
    {
        Load(settings, TGebStore::Database, module);
    }
    bool SaveToDatabase(TCustomIniStore &settings, const QString &module)
    {
        return Save(settings, TGebStore::Database, module);
    }
    // A .cfg file (cp1252, CR LF); created on the first write.
    void LoadFromFile(const QString &fileName);
    bool SaveToFile(const QString &fileName);

    // Section names of the module's settings: "Default" + m and so on, or "Default" in a .cfg file.
    static QString SectionName(const QString &base, TGebStore kind, const QString &module);
};

// The record layout of one call direction.
class TSetGS
{
public:
    TPosLen StartDatum, StartZeit, EndeDatum, EndeZeit, KlingelDatum, KlingelZeit, Dauer, KlingelDauer;
    TPosLen ASub; // extension
    TPosLen BSub; // dialled number
    TPosLen Takte; // charge units
    TPosLen Buendel; // trunk group
    TPosLen PIN;
    TPosLen Zusatz1, Zusatz2, Zusatz3, Zusatz4, Zusatz5, Zusatz6, Zusatz7, Zusatz8, Zusatz9;
    int DirectionNumber = 0; // 1..4, set by the owner
    QString StartDatumForm, EndeDatumForm, KlingelDatumForm, StartZeitForm, EndeZeitForm, KlingelZeitForm, DauerForm,
        KlingelDauerForm;
    QString Module; // set by the owner
    bool Separated = false; // value form on saving; the owner copies Trennung into it
    bool PINDaten = false;
    bool JahrAuto = false;
    int PINPosition = 0; // 0: PIN follows PINCode in the dialled number; 1: own position
    QString PINCode;
    int DelZeroDir = 0; // trunk code removal: 0 none, 1 dialled number, 2 extension, 3 both
    QString AmtAnlStr;
    bool AddZeroAmt = false;
    int TimeMode = 0; // derived on loading, see CalcTimeMode

    // Zusatz1..Zusatz9 by number; nullptr outside 1..9.
    TPosLen *Zusatz(int n);
    const TPosLen *Zusatz(int n) const;

    // 1: duration from start and end; 2: end from start and duration; 3: start from end and
    // duration; 0: nothing is computed.
    int CalcTimeMode() const;

    QString SectionName(TGebStore kind) const;

    void Load(const TCustomIniStore &store, TGebStore kind);
    // Erases the direction's section, then writes the layout unless disabled.
    bool Save(TCustomIniStore &store, TGebStore kind, bool disabled);

    void LoadFromDatabase(const TCustomIniStore &settings) { Load(settings, TGebStore::Database); }
    bool SaveToDatabase(TCustomIniStore &settings, bool disabled)
    {
        return Save(settings, TGebStore::Database, disabled);
    }
    void LoadFromFile(const QString &fileName);
    bool SaveToFile(const QString &fileName, bool disabled);
};

// A whole module: the base settings and the four direction layouts (direction = index + 1).
// The layouts get their direction, module number and value form from here. Saving stops at
// the first failed write and says so; run it inside one transaction of the store so that an
// importer starting meanwhile reads either the old or the new settings.
bool SaveImportModule(TCustomIniStore &store, TGebStore kind, const QString &module, TGebSatzDefault &settings,
    const std::array<TSetGS *, 4> &layouts, const std::array<bool, 4> &enabled);
void LoadImportModule(const TCustomIniStore &store, TGebStore kind, const QString &module, TGebSatzDefault &settings,
    const std::array<TSetGS *, 4> &layouts);

// Runs save inside one transaction on db and commits only when it returned true, so that an
// importer starting meanwhile reads either the old or the new settings. Inside a transaction
// the caller already holds, save just runs and the caller commits.
bool SaveInOneTransaction(const QSqlDatabase &db, const std::function<bool()> &save);

// SaveInOneTransaction, begun again from the start while an attempt fails on a change another
// connection made at the same time (an update conflict, a deadlock, the same key inserted
// meanwhile), up to attempts times with a short wait in between. lastWriteError gives the
// store's message when save returned false. False when the save still failed; *why then holds
// the reason of the last attempt.
bool SaveInOneTransactionRetrying(const QSqlDatabase &db, const std::function<bool()> &save,
    const std::function<QString()> &lastWriteError, QString *why, int attempts = 25);
// True when a database message says the work met another connection's change and may succeed
// when it is run again.
bool IsConcurrentChange(const QString &message);

// SaveImportModule on the settings table (the store on db) in one transaction; extra, when
// given, runs in the same transaction after it (the configurator's MultiPBX rows, LastSave).
bool SaveImportModuleToDatabase(const QSqlDatabase &db, TCustomIniStore &settingsTable, const QString &module,
    TGebSatzDefault &settings, const std::array<TSetGS *, 4> &layouts, const std::array<bool, 4> &enabled,
    const std::function<bool()> &extra = {});
