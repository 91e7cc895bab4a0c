/*
 * Carries import settings between their stored structures (the record layout TSetGS, the base
 * settings TGebSatzDefault, the MultiPBX rows of a store) and the view structures a form shows as
 * texts, check boxes and choice indexes. Each Show function fills a view and its Read counterpart
 * writes it back, parsing "position,length" texts with defaults for anything that is not a number.
 * Layout fields are reached through the member-pointer tables kDates and kPlain, so both
 * directions walk them in one order. Tariff slots map to choice entries through TTariffChoices,
 * and a slot without an entry is kept as text in Kept so a round trip does not lose it.
 */
#include "UCfgFormModel.h"

#include "UGebuehr.h"
#include "UIniStore.h"

// Same order as kDates below; index i names the field that kDates[i] reaches.
const char *const LayoutDateNames[TLayoutView::DateFields]
    = { "StartDatum", "StartZeit", "EndeDatum", "EndeZeit", "Dauer", "KlingelDatum", "KlingelZeit", "KlingelDauer" };
const char *const LayoutPlainNames[TLayoutView::PlainFields] = { "ASub", "BSub", "Takte", "Buendel" };

namespace {
// Ties a date or time field's position to its format text, so ShowLayout and ReadLayout treat all
// eight alike.
struct DateRef
{
    TPosLen TSetGS::*pair;
    QString TSetGS::*form;
};
const DateRef kDates[TLayoutView::DateFields] = {
    { &TSetGS::StartDatum, &TSetGS::StartDatumForm },
    { &TSetGS::StartZeit, &TSetGS::StartZeitForm },
    { &TSetGS::EndeDatum, &TSetGS::EndeDatumForm },
    { &TSetGS::EndeZeit, &TSetGS::EndeZeitForm },
    { &TSetGS::Dauer, &TSetGS::DauerForm },
    { &TSetGS::KlingelDatum, &TSetGS::KlingelDatumForm },
    { &TSetGS::KlingelZeit, &TSetGS::KlingelZeitForm },
    { &TSetGS::KlingelDauer, &TSetGS::KlingelDauerForm },
};
TPosLen TSetGS::*const kPlain[TLayoutView::PlainFields]
    = { &TSetGS::ASub, &TSetGS::BSub, &TSetGS::Takte, &TSetGS::Buendel };

// field("12,5", 1) is "5"; a missing part gives the empty text.
QString field(const QString &text, int n, QChar sep = QLatin1Char(','))
{
    const QStringList parts = text.split(sep);
    return n >= 0 && n < parts.size() ? parts.at(n) : QString();
}

// Blanks around the number are ignored; empty or non-numeric text gives def.
int number(const QString &text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : def;
}

QString pairText(const TPosLen &p)
{
    return QString::number(p.Pos) + QLatin1Char(',') + QString::number(p.Len);
}

// A choice given a number above its last item takes the last item; below 0 none.
int clampChoice(int value, int items)
{
    if (value < 0)
        return -1;
    return qMin(value, items - 1);
}

// Separated records show only the position, fixed ones "position,length"; an unchecked field shows
// blank texts.
void showField(const TPosLen &p, const QString &form, bool separated, bool checked, TFieldView &v)
{
    v.Checked = checked;
    v.Pos = checked ? (separated ? QString::number(p.Pos) : pairText(p)) : QString();
    v.Form = checked ? form : QString();
}

// "12,5" gives position 12 and length 5, "12" gives 12 and 0, an empty text -1 and 0. In the
// format each apostrophe becomes a colon, so "hh'mm" is stored as "hh:mm". Unchecked gives -1, 0
// and an empty format.
void readField(const TFieldView &v, bool checked, TPosLen &p, QString *form)
{
    if (checked) {
        p.Pos = number(field(v.Pos, 0), -1);
        p.Len = number(field(v.Pos, 1), 0);
        if (form)
            *form = QString(v.Form).replace(QLatin1Char('\''), QLatin1Char(':'));
    } else {
        p.Pos = -1;
        p.Len = 0;
        if (form)
            *form = QString();
    }
}
} // namespace

void ShowLayout(const TSetGS &l, TLayoutView &v)
{
    const bool sep = l.Separated;
    for (int i = 0; i < TLayoutView::DateFields; ++i) {
        const TPosLen &p = l.*(kDates[i].pair);
        // Only the start date counts as present by its position in fixed mode.
        const bool checked = sep || i == 0 ? p.Pos >= 0 : p.Len > 0;
        showField(p, l.*(kDates[i].form), sep, checked, v.Dates[i]);
    }
    for (int i = 0; i < TLayoutView::PlainFields; ++i) {
        const TPosLen &p = l.*(kPlain[i]);
        // Plain fields have no check box: an absent one shows as an empty text.
        if (sep)
            v.Plain[i] = p.Pos >= 0 ? QString::number(p.Pos) : QString();
        else
            v.Plain[i] = p.Len >= 1 ? pairText(p) : QString();
    }
    // Zusatz counts its extra fields from 1, the view from 0.
    for (int k = 1; k <= TLayoutView::ExtraFields; ++k) {
        const TPosLen &p = *l.Zusatz(k);
        showField(p, QString(), sep, sep ? p.Pos >= 0 : p.Len > 0, v.Extra[k - 1]);
    }
    v.JahrAuto = l.JahrAuto;
    v.DelZeroDir = clampChoice(l.DelZeroDir, 4);
    v.AddZeroAmt = l.AddZeroAmt;
    v.AmtAnlStr = l.AmtAnlStr;
    v.PINDaten = l.PINDaten;
    v.PINPosition = clampChoice(l.PINPosition, 2);
    // With PIN position 0 the box shows the PIN code text, otherwise the numeric PIN position.
    v.PINPos = v.PINPosition == 0 ? l.PINCode : QString::number(l.PIN.Pos);
    v.PINLen = QString::number(l.PIN.Len);
}

void ReadLayout(const TLayoutView &v, TSetGS &l)
{
    for (int i = 0; i < TLayoutView::DateFields; ++i)
        readField(v.Dates[i], v.Dates[i].Checked, l.*(kDates[i].pair), &(l.*(kDates[i].form)));
    for (int i = 0; i < TLayoutView::PlainFields; ++i) {
        TFieldView f;
        f.Pos = v.Plain[i];
        // Plain fields are always read as checked, so an empty text gives position -1 and length
        // 0, the same as an absent field.
        readField(f, true, l.*(kPlain[i]), nullptr);
    }
    for (int k = 1; k <= TLayoutView::ExtraFields; ++k)
        readField(v.Extra[k - 1], v.Extra[k - 1].Checked, *l.Zusatz(k), nullptr);
    l.JahrAuto = v.JahrAuto;
    l.PINDaten = v.PINDaten;
    l.AddZeroAmt = v.AddZeroAmt;
    l.PINPosition = v.PINPosition;
    // The PIN text is stored twice: as a number in PIN.Pos (-1 when it is not one) and verbatim as
    // PINCode, whatever PINPosition says.
    l.PIN.Pos = number(v.PINPos, -1);
    l.PINCode = v.PINPos;
    l.PIN.Len = number(v.PINLen, 0);
    l.DelZeroDir = v.DelZeroDir;
    l.AmtAnlStr = v.AmtAnlStr;
}

TTariffChoices::TTariffChoices(const TCustomIniStore &settings)
{
    // Slots 0 to 31 are read; a slot with an empty name gets no entry.
    for (int n = 0; n <= 31; ++n) {
        const QString name = settings.ReadString(QStringLiteral("Tarif%1").arg(n), QStringLiteral("Name"), QString());
        if (!name.isEmpty())
            Add(n, name);
    }
}

void TTariffChoices::Add(int slot, const QString &name)
{
    m_slots << slot;
    m_names << name;
}

QStringList TTariffChoices::Names() const
{
    // Entry 0 is the blank choice, so entry n stands for m_slots[n - 1].
    return QStringList { QString() } + m_names;
}

int TTariffChoices::SlotOfEntry(int entry) const
{
    return entry >= 1 && entry <= m_slots.size() ? m_slots.at(entry - 1) : -1;
}

// With slots {0, 3}: slot 3 is entry 2, slot -1 the blank entry 0, and slot 5 has no entry and
// gives -1.
int TTariffChoices::EntryOfSlot(int slot) const
{
    if (slot == -1)
        return 0;
    const int i = int(m_slots.indexOf(slot));
    return i < 0 ? -1 : i + 1;
}

// COM1 to COM20 come first, then the machine's own ports not already listed; empty names are
// skipped.
QStringList ComPortNames(const QStringList &machinePorts)
{
    QStringList l;
    for (int i = 1; i <= 20; ++i)
        l << QStringLiteral("COM%1").arg(i);
    for (const QString &port : machinePorts)
        if (!port.isEmpty() && !l.contains(port))
            l << port;
    return l;
}

int FindDialEntry(const QStringList &entries, const QString &name)
{
    // With duplicates the last case-insensitive match wins.
    int found = -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries.at(i).compare(name, Qt::CaseInsensitive) == 0)
            found = i;
    return found;
}

void ShowBaseSettings(const TGebSatzDefault &s, const TTariffChoices &tariffs, TBaseView &v)
{
    // The shown choice is clamped, but the sections below test the stored value itself.
    v.Schnittstelle = clampChoice(s.Schnittstelle, 4);
    if (s.Schnittstelle == InterfaceSerial || s.Schnittstelle == InterfaceModem) {
        // An empty port name selects no port: every name would begin with it.
        v.ComPort = -1;
        if (!s.COMName.isEmpty()) {
            // An exact name wins; otherwise the first port beginning with the stored name, so a
            // stored "COM" selects "COM1".
            v.ComPort = int(v.ComPorts.indexOf(s.COMName));
            for (int i = 0; i < v.ComPorts.size() && v.ComPort < 0; ++i)
                if (v.ComPorts.at(i).startsWith(s.COMName))
                    v.ComPort = i;
            // A port this machine does not offer now (an adapter not plugged in) stays the module's port.
            if (v.ComPort < 0) {
                v.ComPorts << s.COMName;
                v.ComPort = int(v.ComPorts.size()) - 1;
            }
        }
        v.ComCfg = ParseComCfg(s.COMCfg);
    }
    if (s.Schnittstelle == InterfaceAscii) {
        v.FileDir = s.FileDir;
        v.FileMask = s.FileMask;
        v.KillFirst = s.KillFirst;
        v.TimerTime = QString::number(s.TimerTime);
    }
    if (s.Schnittstelle == InterfaceModem) {
        v.ModemCallTimer = s.ModemCallTimer;
        v.DialEntry = FindDialEntry(v.DialEntries, s.ModemDFUE);
    }
    if (s.Schnittstelle == InterfaceLan) {
        // Types other than 0 and 1 show no choice.
        v.LANTyp = s.LANTyp == 0 || s.LANTyp == 1 ? s.LANTyp : -1;
        v.LANIP = s.LANIP;
        v.LANPort = QString::number(s.LANPort);
        v.LANZugang = s.LANZugang;
        v.LANPasswort = s.LANPasswort;
    }
    v.Trenner = s.Trenner;
    v.GebSLen = QString::number(s.GebSLen);
    v.Prefix = s.Prefix;
    v.SatzPrefix = s.SatzPrefix;
    v.SatzLength = s.SatzLength;
    // Direction d + 1 of the settings is view row d; the price option is shown only for a used
    // direction, otherwise the view keeps what it held.
    for (int d = 0; d < 4; ++d) {
        const TGebDir &dir = s.Dir[d + 1];
        v.DirUse[d] = dir.DirUse;
        v.DirMark[d].clear();
        if (dir.DirUse) {
            v.DirMark[d] = dir.DirStringAll;
            v.DirVerPreise[d] = dir.DirVerPreise;
        }
    }
    v.Trennung = s.Trennung;
    // The modem interface always shows ACK sending off.
    v.AckSend = s.Schnittstelle == InterfaceModem ? false : s.ACKSend;
    v.AckTimer = s.ACKSendTimer;
    v.Debug = s.Debug;
    v.Meridian = s.isMeridian;
    v.NstAuto = s.isNstAuto;
    v.ReadAll = s.ReadAll;
    v.MultiPbx = MultiPbxOn;
    if (MultiPbxOn) {
        for (int k = 0; k < MultiPbxRowCount; ++k) {
            v.Rows[k].Zeichen = s.MultiPBX[k + 1].MPBXZeichen;
            v.Rows[k].Entry = tariffs.EntryOfSlot(s.MultiPBX[k + 1].MPBXTarif);
            // A row whose slot has no entry, slot 7 without a name for example, gets Entry -1 and
            // Kept "7"; slot -1 is the blank entry and keeps nothing.
            v.Rows[k].Kept = v.Rows[k].Entry < 0 ? QString::number(s.MultiPBX[k + 1].MPBXTarif) : QString();
        }
    }
}

void ReadBaseSettings(TBaseView &v, const TTariffChoices &tariffs, TGebSatzDefault &s)
{
    s.Schnittstelle = v.Schnittstelle;
    for (int d = 0; d < 4; ++d) {
        TGebDir &dir = s.Dir[d + 1];
        // Every direction is cleared first and refilled only when used: the mark "5,ABC" gives
        // start 5 and text "ABC".
        dir.DirStart = -1;
        dir.DirString.clear();
        dir.DirStringAll.clear();
        dir.DirUse = v.DirUse[d];
        dir.DirVerPreise = v.DirVerPreise[d];
        if (dir.DirUse) {
            dir.DirStart = number(field(v.DirMark[d], 0), -1);
            dir.DirString = field(v.DirMark[d], 1);
            dir.DirStringAll = v.DirMark[d];
        }
    }
    s.Prefix = CharsToControlNames(v.Prefix);
    s.SatzPrefix = v.SatzPrefix;
    s.SatzLength = v.SatzLength;
    s.GebSLen = number(v.GebSLen, 0);
    s.Trennung = v.Trennung;
    s.Trenner = v.Trenner;
    s.Debug = v.Debug;
    s.isMeridian = v.Meridian;
    s.isNstAuto = v.NstAuto;
    s.ReadAll = v.ReadAll;
    s.ACKSend = v.AckSend;
    s.ACKSendTimer = v.AckTimer;
    if (v.Schnittstelle == InterfaceSerial || v.Schnittstelle == InterfaceModem) {
        s.COMName = v.ComPort >= 0 && v.ComPort < v.ComPorts.size() ? v.ComPorts.at(v.ComPort) : QString();
        TComCfg cfg = v.ComCfg;
        // The ACK item is always cleared before the configuration text is built; the stored text
        // is passed along with the edited values.
        cfg[ckAck] = 0;
        s.COMCfg = BuildComCfg(cfg, s.COMCfg);
    }
    if (v.Schnittstelle == InterfaceAscii) {
        s.FileDir = v.FileDir;
        s.FileMask = v.FileMask;
        s.KillFirst = v.KillFirst;
        // The importer's timer takes milliseconds in 32 bits.
        s.TimerTime = qBound(1, number(v.TimerTime, 60), MaxTimerTimeSeconds);
        v.TimerTime = QString::number(s.TimerTime);
    }
    if (v.Schnittstelle == InterfaceModem) {
        s.ModemCallTimer = v.ModemCallTimer;
        // An entry out of range keeps the stored dial entry.
        if (v.DialEntry >= 0 && v.DialEntry < v.DialEntries.size())
            s.ModemDFUE = v.DialEntries.at(v.DialEntry);
    }
    if (v.Schnittstelle == InterfaceLan) {
        s.LANTyp = v.LANTyp;
        s.LANIP = v.LANIP;
        s.LANPort = number(v.LANPort, 0);
        s.LANZugang = v.LANZugang;
        s.LANPasswort = v.LANPasswort;
    }
    // Rows are written back only with MultiPBX on and NstToIp off.
    if (MultiPbxOn && !NstToIp) {
        for (int k = 0; k < MultiPbxRowCount; ++k) {
            s.MultiPBX[k + 1].MPBXZeichen = v.Rows[k].Zeichen;
            s.MultiPBX[k + 1].MPBXTarif = tariffs.SlotOfEntry(v.Rows[k].Entry);
            // An empty choice with kept text gives back the original slot; kept text that is not a
            // number gives -1.
            if (v.Rows[k].Entry < 0 && !v.Rows[k].Kept.isEmpty())
                s.MultiPBX[k + 1].MPBXTarif = number(v.Rows[k].Kept, -1);
        }
    }
}

QString CheckBaseSettings(const TGebSatzDefault &s)
{
    // Only the LAN port is checked; the empty text means the settings are accepted.
    if (s.Schnittstelle == InterfaceLan && (s.LANPort < 1 || s.LANPort > 65535))
        return QStringLiteral("Der Port für Gebühren muss zwischen 1 und 65535 liegen.");
    return QString();
}

void ReadMultiPbxRows(const TCustomIniStore &store, const QString &section, const TTariffChoices &tariffs,
    TMultiPbxRowView (&rows)[MultiPbxRowCount])
{
    if (!MultiPbxOn)
        return;
    for (int k = 0; k < MultiPbxRowCount; ++k) {
        rows[k].Zeichen = store.ReadString(section, QStringLiteral("MPBXZeichen%1").arg(k + 1), QString());
        bool ok = false;
        const QString stored = store.ReadString(section, QStringLiteral("MPBXTarif%1").arg(k + 1), QString());
        const int slot = stored.trimmed().toInt(&ok);
        // Stored text that is not a number, or a slot without an entry, gives Entry -1, and Kept
        // holds the text exactly as stored.
        rows[k].Entry = ok ? tariffs.EntryOfSlot(slot) : -1;
        rows[k].Kept = rows[k].Entry < 0 ? stored : QString();
    }
}

bool WriteMultiPbxRows(TCustomIniStore &store, const QString &section, const TTariffChoices &tariffs,
    const TMultiPbxRowView (&rows)[MultiPbxRowCount])
{
    if (!MultiPbxOn)
        return true;
    bool ok = true;
    for (int k = 0; k < MultiPbxRowCount; ++k) {
        // The write comes before "&& ok", so every key is still written after an earlier failure,
        // and the result is false if any write failed.
        ok = store.WriteString(section, QStringLiteral("MPBXZeichen%1").arg(k + 1), rows[k].Zeichen) && ok;
        // Kept text is written back as it was; otherwise the entry's slot, with entry 0 written as
        // "-1".
        const QString tariff = rows[k].Entry < 0 && !rows[k].Kept.isEmpty()
            ? rows[k].Kept
            : QString::number(tariffs.SlotOfEntry(rows[k].Entry));
        ok = store.WriteString(section, QStringLiteral("MPBXTarif%1").arg(k + 1), tariff) && ok;
    }
    return ok;
}
