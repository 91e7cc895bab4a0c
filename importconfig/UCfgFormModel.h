#pragma once

#include "UComCfg.h"

#include <QList>
#include <QString>
#include <QStringList>

class TCustomIniStore;
class TGebSatzDefault;
class TSetGS;

// The configurator window's values, control by control, and the rules that move them to
// and from the import settings model. The window only copies these values into its
// controls and back, so every transfer rule is tested here without a window.

// One layout field with a check box: checked, position edit, format edit.
struct TFieldView
{
    bool Checked = false;
    QString Pos;
    QString Form;
};

struct TLayoutView
{
    enum { DateFields = 8, PlainFields = 4, ExtraFields = 9 };
    // StartDatum, StartZeit, EndeDatum, EndeZeit, Dauer, KlingelDatum, KlingelZeit, KlingelDauer.
    TFieldView Dates[DateFields];
    // ASub, BSub, Takte, Buendel: position edits only.
    QString Plain[PlainFields];
    // Zusatz1..Zusatz9, without a format.
    TFieldView Extra[ExtraFields];
    bool JahrAuto = false;
    bool PINDaten = false;
    int PINPosition = -1; // item of "PIN Position", -1 none
    QString PINPos;
    QString PINLen;
    int DelZeroDir = -1; // item of "Entfernung von Amtsanlassungen"
    QString AmtAnlStr;
    bool AddZeroAmt = false;
};

// Field names in the order of TLayoutView::Dates and ::Plain, as used in the control names
// ("CheckBox_Geb" + name, "Edit_Geb" + name + "Pos", "Edit_Geb" + name + "Form").
extern const char *const LayoutDateNames[TLayoutView::DateFields];
extern const char *const LayoutPlainNames[TLayoutView::PlainFields];

void ShowLayout(const TSetGS &layout, TLayoutView &view);
void ReadLayout(const TLayoutView &view, TSetGS &layout);

struct TMultiPbxRowView
{
    QString Zeichen;
    int Entry = -1; // position in the row's tariff choice, -1 none
    // The stored tariff value when no entry shows it (a slot without a name, a value that is no
    // slot): written back unchanged while no entry is chosen, so that an unchanged save keeps
    // the tariff the importer uses.
    QString Kept;
};

// The tariff choices of the MultiPBX rows: entry 0 is the empty entry, then the named
// tariffs 0..31 ascending (every slot the importer prices by). The rows store the slot number
// of the chosen tariff, so that a gap between named tariffs does not shift the importer onto
// another tariff.
class TTariffChoices
{
public:
    TTariffChoices() = default;
    // Reads [Tarif<n>] Name for n = 0..31.
    explicit TTariffChoices(const TCustomIniStore &settings);
    void Add(int slot, const QString &name);

    QStringList Names() const; // with the empty entry first
    int SlotOfEntry(int entry) const; // -1 for the empty entry and for none
    int EntryOfSlot(int slot) const; // 0 for -1, -1 when the slot is not offered
    int Count() const { return int(m_slots.size()) + 1; }

private:
    QList<int> m_slots;
    QStringList m_names;
};

constexpr int MultiPbxRowCount = 7;

// "COM1" to "COM20", then the machine's serial ports (device paths such as "/dev/ttyUSB0") that are
// not among them.
QStringList ComPortNames(const QStringList &machinePorts = {});

struct TBaseView
{
    int Schnittstelle = -1;
    QStringList ComPorts = ComPortNames(); // the port choice as shown
    int ComPort = -1; // index in ComPorts
    TComCfg ComCfg = ComCfgDefaults();
    bool AckSend = false;
    QString AckTimer;
    QString ModemCallTimer;
    QStringList DialEntries; // the dial-up list as shown
    int DialEntry = -1;
    QString FileDir, FileMask;
    bool KillFirst = false;
    QString TimerTime;
    int LANTyp = -1;
    QString LANIP, LANPort, LANZugang, LANPasswort;
    QString Trenner, GebSLen, Prefix;
    bool SatzPrefix = false, SatzLength = false;
    // Index = direction - 1.
    bool DirUse[4] = {};
    QString DirMark[4];
    bool DirVerPreise[4] = {};
    bool ReadAll = false;
    bool Trennung = false;
    bool Debug = false, Meridian = false, NstAuto = false;
    bool MultiPbx = false;
    TMultiPbxRowView Rows[MultiPbxRowCount];
};

// Index of the dial-up entry named like name apart from letter case (the last such), or -1.
int FindDialEntry(const QStringList &entries, const QString &name);

constexpr int InterfaceSerial = 0, InterfaceAscii = 1, InterfaceModem = 2, InterfaceLan = 3;

// The longest import interval the importer's timer holds (milliseconds in 32 bits).
constexpr int MaxTimerTimeSeconds = 2147483;

// Changes only the parts of view that the settings show: the controls of other interfaces
// keep what they hold, and so does the "Verpreisen" box of an unused direction.
void ShowBaseSettings(const TGebSatzDefault &settings, const TTariffChoices &tariffs, TBaseView &view);
// Fills the settings from the view; normalises the interval edit of the view to the value
// taken. Fields of interfaces other than the chosen one keep their values.
void ReadBaseSettings(TBaseView &view, const TTariffChoices &tariffs, TGebSatzDefault &settings);

// Why the base settings cannot be saved as they are; empty when they can.
QString CheckBaseSettings(const TGebSatzDefault &settings);

// The MultiPBX rows straight between the window and a store: section "MultiPBX" + m of the
// settings table, or "MultiPBX" of a .cfg file. Only while MultiPBX operation is on.
void ReadMultiPbxRows(const TCustomIniStore &store, const QString &section, const TTariffChoices &tariffs,
    TMultiPbxRowView (&rows)[MultiPbxRowCount]);
bool WriteMultiPbxRows(TCustomIniStore &store, const QString &section, const TTariffChoices &tariffs,
    const TMultiPbxRowView (&rows)[MultiPbxRowCount]);
