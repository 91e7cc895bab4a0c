/*
 * Reads and writes an import module's settings, the base settings of TGebSatzDefault and the four
 * direction layouts of TSetGS, through one TCustomIniStore: either the settings table, where every
 * section name carries the module number, or a .cfg file. SectionReader and SectionWriter bind a
 * store to one section, and within one save every writer shares a single ok flag, so one failed
 * write turns every later write into a no-op and the save returns false. Layout sections are named
 * from DirectionNumber and Module, which SaveImportModule and LoadImportModule set before each
 * layout is touched. SaveImportModuleToDatabase runs a whole module's save in one transaction;
 * SaveInOneTransaction and its retrying variant reuse a transaction the caller already holds on
 * the connection.
 */
#include "UGebuehr.h"
#include "MyDBIniFil.h"

#include "MyIniFil.h"
#include "UCfg.h"
#include "UComCfg.h"
#include "UIniStore.h"
#include "USqlBind.h"

#include <QRandomGenerator>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

// Every TGebSatzDefault::Load overwrites both from the module-less section, so the module loaded
// last decides them for the whole process.
bool MultiPbxOn = false;
bool NstToIp = false;

namespace {

// Section of the process-wide keys; in a .cfg file it is the same section as the module's own
// "Default", since SectionName then adds nothing.
const QString GlobalSection = QStringLiteral("Default");

// Field n (0-based) of a text split by sep; empty beyond the last field.
QString Field(const QString &text, QChar sep, int n)
{
    const QStringList parts = text.split(sep);
    return n < parts.size() ? parts.at(n) : QString();
}

// Trims first and falls back to def for empty or non-numeric text: " 12 " gives 12, while "" or
// "x" gives def.
int ToIntOr(const QString &text, int def)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : def;
}

QString Num(int v)
{
    return QString::number(v);
}

QString Flag(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// Import folders are written with "\" on the exchange side's machines and "/" here; both
// are read as the separator and "/" is kept.
QString NormalisedDir(QString dir)
{
    // Example: "C:\imp" becomes "C:/imp/"; an empty folder stays empty rather than becoming "/".
    dir.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// Reads of one section with the value rules of the import settings.
struct SectionReader
{
    const TCustomIniStore &store;
    QString section;

    QString Str(const QString &key, const QString &def = QString()) const
    {
        return store.ReadString(section, key, def);
    }
    // Only the exact text "1" is true; a missing key reads as empty and so as false.
    bool Flag(const QString &key) const { return Str(key) == QLatin1String("1"); }
    int Int(const QString &key, int def) const { return ToIntOr(Str(key), def); }
};

// Writes of one section; after the first failed write nothing more is written, so that the
// caller's transaction can roll back the whole save.
struct SectionWriter
{
    TCustomIniStore &store;
    bool &ok;
    QString section;

    void Str(const QString &key, const QString &value)
    {
        // ok is the flag shared by every writer of one save, so a failure in one section also
        // stops the writes of all later sections.
        if (ok)
            ok = store.WriteString(section, key, value);
    }
};

TPosLen ReadPair(const QString &value)
{
    // "5,3" gives {5,3}; a value without a comma, as separator mode writes it, gives {pos,0}; a
    // missing or non-numeric position gives -1, the absent marker, so an empty value reads as
    // {-1,0}.
    return { ToIntOr(Field(value, QLatin1Char(','), 0), -1), ToIntOr(Field(value, QLatin1Char(','), 1), 0) };
}

// An optional field is present only when its ";"-flag is "1", whatever stands before it.
TPosLen ReadOptional(const QString &value)
{
    // Example: "5,3;1" gives {5,3}, while "5,3;0" and ";0" both give {-1,0}.
    if (Field(value, QLatin1Char(';'), 1) != QLatin1String("1"))
        return { -1, 0 };
    return ReadPair(Field(value, QLatin1Char(';'), 0));
}

QString WriteOptional(const TPosLen &p, bool separated)
{
    // Separator mode stores only the field number, so a non-negative Pos alone marks presence:
    // {4,0} gives "4;1".
    if (separated)
        return p.Pos >= 0 ? Num(p.Pos) + QLatin1String(";1") : QStringLiteral(";0");
    // Fixed mode needs a length: {10,0} is written as absent ";0" even though its position is set,
    // and {10,5} gives "10,5;1".
    return p.Len > 0 ? Num(p.Pos) + QLatin1Char(',') + Num(p.Len) + QLatin1String(";1") : QStringLiteral(";0");
}

QString WritePair(const TPosLen &p, bool separated)
{
    // Separator mode drops Len, so reading the value back gives Len 0.
    return separated ? Num(p.Pos) : Num(p.Pos) + QLatin1Char(',') + Num(p.Len);
}

} // namespace

void TGebSatzDefault::Clear()
{
    for (TGebDir &d : Dir)
        d = TGebDir { -1, false, QString(), false, QString() };
    for (TMultiPBXRow &r : MultiPBX)
        r = TMultiPBXRow { 0, QString() };
    PrefixLen = -1;
    PrefixCount = 0;
    GebSLen = 0;
    Schnittstelle = 0;
    SchnittstelleUnreadable.clear();
    // TimerTime and ReadAll get 300 and true here, not the member initialisers' 0 and false; Load
    // also uses 300 when TimerTime is missing.
    TimerTime = 300;
    ReadAll = true;
    Trennung = SatzPrefix = SatzLength = KillFirst = ACKSend = Debug = isMeridian = isNstAuto = false;
    Prefix.clear();
    Trenner.clear();
    COMName.clear();
    COMCfg.clear();
    FileMask.clear();
    FileDir.clear();
}

QString TGebSatzDefault::ControlNameToChar(const QString &text)
{
    return ::ControlNameToChar(text);
}

QString TGebSatzDefault::SectionName(const QString &base, TGebStore kind, const QString &module)
{
    // Example: base "Default" with module "3" gives "Default3" in the settings table and "Default"
    // in a .cfg file.
    return kind == TGebStore::Database ? base + module : base;
}

void TGebSatzDefault::Load(const TCustomIniStore &store, TGebStore kind, const QString &module)
{
    const SectionReader def { store, SectionName(QStringLiteral("Default"), kind, module) };
    // For a direction whose DirUse is not "1" only DirUse is read, so its other Dir fields keep
    // whatever they held before.
    for (int d = 1; d <= DirCount; ++d) {
        TGebDir &dir = Dir[d];
        dir.DirUse = def.Flag(QStringLiteral("DirUse") + Num(d));
        if (dir.DirUse) {
            dir.DirStart = def.Int(QStringLiteral("DirStart") + Num(d), -1);
            dir.DirStringAll = def.Str(QStringLiteral("DirStringAll") + Num(d));
            dir.DirString = def.Str(QStringLiteral("DirString") + Num(d));
            dir.DirVerPreise = def.Flag(QStringLiteral("DirVerPreise") + Num(d));
        }
    }

    Trennung = def.Flag(QStringLiteral("Trennung"));
    // In separator mode only Trenner is read, so Prefix, GebSLen, SatzPrefix, SatzLength and the
    // derived prefix counts keep their earlier values; in fixed mode Trenner does.
    if (Trennung) {
        Trenner = def.Str(QStringLiteral("Trenner"));
    } else {
        Prefix = def.Str(QStringLiteral("Prefix"));
        GebSLen = def.Int(QStringLiteral("GebSLen"), 0);
        SatzPrefix = def.Flag(QStringLiteral("SatzPrefix"));
        SatzLength = def.Flag(QStringLiteral("SatzLength"));
        // The framer takes every prefix to be as long as the first one.
        PrefixLen = ControlNameToChar(Field(Prefix, QLatin1Char(';'), 0)).size();
        PrefixCount = 0;
        // Counts leading non-empty ";"-fields: "<STX>;AB;" has fields "<STX>", "AB" and "" and
        // gives 2; counting stops at the first empty field.
        while (!Field(Prefix, QLatin1Char(';'), PrefixCount).isEmpty())
            ++PrefixCount;
        // An empty Prefix counts as one prefix of length 0.
        if (PrefixCount == 0)
            PrefixCount = 1;
    }

    // An unreadable interface number is read as the serial port with that section's values,
    // never as "keep what the object held", which would carry another module's interface over.
    const QString iface = def.Str(QStringLiteral("Schnittstelle"));
    // Empty means serial; non-numeric text becomes -1 so that it takes the unreadable branch
    // below: "x" and "7" both end as Schnittstelle 0 with SchnittstelleUnreadable holding the
    // text.
    Schnittstelle = iface.isEmpty() ? 0 : ToIntOr(iface, -1);
    SchnittstelleUnreadable.clear();
    if (Schnittstelle < 0 || Schnittstelle > 3) {
        SchnittstelleUnreadable = iface;
        Schnittstelle = 0;
    }
    // The modem (2) reads the serial section as well as its own; sections of the interfaces not
    // chosen are not read, so their fields keep earlier values.
    if (Schnittstelle == 0 || Schnittstelle == 2) {
        const SectionReader s { store, SectionName(QStringLiteral("Seriell"), kind, module) };
        COMName = s.Str(QStringLiteral("COMName"));
        COMCfg = s.Str(QStringLiteral("COMCfg"));
    }
    if (Schnittstelle == 1) {
        const SectionReader s { store, SectionName(QStringLiteral("ASCII"), kind, module) };
        FileMask = s.Str(QStringLiteral("FileMask"));
        FileDir = NormalisedDir(s.Str(QStringLiteral("FileDir")));
        KillFirst = s.Flag(QStringLiteral("KillFirst"));
        TimerTime = s.Int(QStringLiteral("TimerTime"), 300);
    }
    if (Schnittstelle == 2) {
        const SectionReader s { store, SectionName(QStringLiteral("Modem"), kind, module) };
        ModemCallTimer = s.Str(QStringLiteral("ModemCallTimer"));
        ModemDFUE = s.Str(QStringLiteral("ModemDFUE"));
    }
    if (Schnittstelle == 3) {
        const SectionReader s { store, SectionName(QStringLiteral("LAN"), kind, module) };
        LANTyp = s.Int(QStringLiteral("LANTyp"), 0);
        LANPort = s.Int(QStringLiteral("LANPort"), 0);
        LANIP = s.Str(QStringLiteral("LANIP"), kind == TGebStore::CfgFile ? QStringLiteral("127.0.0.1") : QString());
        LANZugang = s.Str(QStringLiteral("LANZugang"));
        LANPasswort = s.Str(QStringLiteral("LANPasswort"));
    }

    ACKSend = def.Flag(QStringLiteral("ACKSend"));
    ACKSendTimer = def.Str(QStringLiteral("ACKSendTimer"));
    Debug = def.Flag(QStringLiteral("Debug"));
    isMeridian = def.Flag(QStringLiteral("isMeridian"));
    isNstAuto = def.Flag(QStringLiteral("isNstAuto"));
    ReadAll = def.Flag(QStringLiteral("ReadAll"));

    const SectionReader global { store, GlobalSection };
    MultiPbxOn = global.Flag(QStringLiteral("MultiPBX"));
    // A missing NSTToIP reads as true, while a missing MultiPBX reads as false.
    NstToIp = global.Str(QStringLiteral("NSTToIP"), QStringLiteral("1")) == QLatin1String("1");

    // Rows are read only in this combination, otherwise MultiPBX keeps what it held; Save skips
    // the rows under the same condition.
    if (MultiPbxOn && !NstToIp) {
        const SectionReader s { store, SectionName(QStringLiteral("MultiPBX"), kind, module) };
        for (int r = 1; r <= MultiPBXRows; ++r) {
            MultiPBX[r].MPBXZeichen = s.Str(QStringLiteral("MPBXZeichen") + Num(r), QStringLiteral("-1,"));
            MultiPBX[r].MPBXTarif = s.Int(QStringLiteral("MPBXTarif") + Num(r), -1);
        }
    }
}

void TGebSatzDefault::LoadFromFile(const QString &fileName)
{
    const TMyIniFile file(fileName);
    Load(file, TGebStore::CfgFile);
}

bool TGebSatzDefault::SaveToFile(const QString &fileName)
{
    TMyIniFile file(fileName);
    return file.SaveAll([&] { return Save(file, TGebStore::CfgFile); });
}

bool TGebSatzDefault::Save(TCustomIniStore &store, TGebStore kind, const QString &module)
{
    bool ok = true;
    SectionWriter def { store, ok, SectionName(QStringLiteral("Default"), kind, module) };
    for (int d = 1; d <= DirCount; ++d) {
        const TGebDir &dir = Dir[d];
        def.Str(QStringLiteral("DirUse") + Num(d), Flag(dir.DirUse));
        // As in Load, a direction not in use stores only DirUse; its other keys are neither
        // written nor removed here.
        if (dir.DirUse) {
            def.Str(QStringLiteral("DirStart") + Num(d), Num(dir.DirStart));
            def.Str(QStringLiteral("DirStringAll") + Num(d), dir.DirStringAll);
            def.Str(QStringLiteral("DirString") + Num(d), dir.DirString);
            def.Str(QStringLiteral("DirVerPreise") + Num(d), Flag(dir.DirVerPreise));
        }
    }

    def.Str(QStringLiteral("Trennung"), Flag(Trennung));
    if (Trennung) {
        def.Str(QStringLiteral("Trenner"), Trenner);
    } else {
        // Changes the object itself: "AB" becomes "AB;" and an empty Prefix becomes ";", so the
        // stored text always ends with a separator.
        if (!Prefix.endsWith(QLatin1Char(';')))
            Prefix += QLatin1Char(';');
        def.Str(QStringLiteral("Prefix"), CharsToControlNames(Prefix));
        def.Str(QStringLiteral("GebSLen"), Num(GebSLen));
        def.Str(QStringLiteral("SatzPrefix"), Flag(SatzPrefix));
        def.Str(QStringLiteral("SatzLength"), Flag(SatzLength));
    }

    // Written as held; an unreadable text seen on loading is not written back, since Load already
    // replaced it with 0.
    def.Str(QStringLiteral("Schnittstelle"), Num(Schnittstelle));
    if (Schnittstelle == 0 || Schnittstelle == 2) {
        SectionWriter s { store, ok, SectionName(QStringLiteral("Seriell"), kind, module) };
        s.Str(QStringLiteral("COMName"), COMName);
        s.Str(QStringLiteral("COMCfg"), COMCfg);
    }
    if (Schnittstelle == 1) {
        SectionWriter s { store, ok, SectionName(QStringLiteral("ASCII"), kind, module) };
        // Normalises the member too, so after saving FileDir has the same form as after loading: "
        // C:\imp " becomes "C:/imp/".
        FileDir = NormalisedDir(FileDir.trimmed());
        s.Str(QStringLiteral("FileMask"), FileMask);
        s.Str(QStringLiteral("FileDir"), FileDir);
        s.Str(QStringLiteral("KillFirst"), Flag(KillFirst));
        s.Str(QStringLiteral("TimerTime"), Num(TimerTime));
    }
    if (Schnittstelle == 2) {
        SectionWriter s { store, ok, SectionName(QStringLiteral("Modem"), kind, module) };
        s.Str(QStringLiteral("ModemCallTimer"), ModemCallTimer);
        s.Str(QStringLiteral("ModemDFUE"), ModemDFUE);
    }
    if (Schnittstelle == 3) {
        SectionWriter s { store, ok, SectionName(QStringLiteral("LAN"), kind, module) };
        s.Str(QStringLiteral("LANTyp"), Num(LANTyp));
        s.Str(QStringLiteral("LANPort"), Num(LANPort));
        s.Str(QStringLiteral("LANIP"), LANIP);
        s.Str(QStringLiteral("LANZugang"), LANZugang);
        s.Str(QStringLiteral("LANPasswort"), LANPasswort);
    }

    def.Str(QStringLiteral("ACKSend"), Flag(ACKSend));
    def.Str(QStringLiteral("ACKSendTimer"), ACKSendTimer);
    def.Str(QStringLiteral("Debug"), Flag(Debug));
    def.Str(QStringLiteral("isMeridian"), Flag(isMeridian));
    def.Str(QStringLiteral("isNstAuto"), Flag(isNstAuto));
    def.Str(QStringLiteral("ReadAll"), Flag(ReadAll));

    // Shared by all modules: saving one module sets them for every other one too.
    SectionWriter global { store, ok, GlobalSection };
    global.Str(QStringLiteral("MultiPBX"), Flag(MultiPbxOn));
    global.Str(QStringLiteral("NSTToIP"), Flag(NstToIp));

    if (MultiPbxOn && !NstToIp) {
        SectionWriter s { store, ok, SectionName(QStringLiteral("MultiPBX"), kind, module) };
        for (int r = 1; r <= MultiPBXRows; ++r) {
            s.Str(QStringLiteral("MPBXZeichen") + Num(r), MultiPBX[r].MPBXZeichen);
            s.Str(QStringLiteral("MPBXTarif") + Num(r), Num(MultiPBX[r].MPBXTarif));
        }
    }
    // False when any write failed; every write after that one was skipped.
    return ok;
}

TPosLen *TSetGS::Zusatz(int n)
{
    // Forwards to the const overload so that the number-to-member switch exists once; n outside
    // 1..9 gives nullptr here too.
    return const_cast<TPosLen *>(static_cast<const TSetGS *>(this)->Zusatz(n));
}

const TPosLen *TSetGS::Zusatz(int n) const
{
    switch (n) {
    case 1:
        return &Zusatz1;
    case 2:
        return &Zusatz2;
    case 3:
        return &Zusatz3;
    case 4:
        return &Zusatz4;
    case 5:
        return &Zusatz5;
    case 6:
        return &Zusatz6;
    case 7:
        return &Zusatz7;
    case 8:
        return &Zusatz8;
    case 9:
        return &Zusatz9;
    default:
        return nullptr;
    }
}

int TSetGS::CalcTimeMode() const
{
    // Checked in this order, so the first absent field decides: with Dauer absent the result is 1
    // even when a date is also absent, and only with all three present is it 0.
    if (Dauer.Pos == -1)
        return 1;
    if (EndeDatum.Pos == -1)
        return 2;
    if (StartDatum.Pos == -1)
        return 3;
    return 0;
}

QString TSetGS::SectionName(TGebStore kind) const
{
    // Example: direction 2 of module "5" gives "Gebuehr25" in the settings table and "Gebuehr2" in
    // a .cfg file; DirectionNumber and Module must be set first.
    return TGebSatzDefault::SectionName(QStringLiteral("Gebuehr") + Num(DirectionNumber), kind, Module);
}

namespace {

// The optional fields in the order they are stored.
struct OptionalKey
{
    const char *key;
    TPosLen TSetGS::*field;
};
// Time fields carry the ";"-presence flag and go through ReadOptional and WriteOptional.
const OptionalKey TimeFields[] = {
    { "GebStartDatumPos", &TSetGS::StartDatum },
    { "GebStartZeitPos", &TSetGS::StartZeit },
    { "GebEndeDatumPos", &TSetGS::EndeDatum },
    { "GebEndeZeitPos", &TSetGS::EndeZeit },
    { "GebDauerPos", &TSetGS::Dauer },
    { "GebKlingelDatumPos", &TSetGS::KlingelDatum },
    { "GebKlingelZeitPos", &TSetGS::KlingelZeit },
    { "GebKlingelDauerPos", &TSetGS::KlingelDauer },
};
// These fields have no presence flag; a missing key reads as {-1,0}.
const OptionalKey PairFields[] = {
    { "GebASubPos", &TSetGS::ASub },
    { "GebBSubPos", &TSetGS::BSub },
    { "GebTaktePos", &TSetGS::Takte },
    { "GebBuendelPos", &TSetGS::Buendel },
};
struct MaskKey
{
    const char *key;
    QString TSetGS::*field;
};
const MaskKey MaskFields[] = {
    { "GebStartDatumForm", &TSetGS::StartDatumForm },
    { "GebEndeDatumForm", &TSetGS::EndeDatumForm },
    { "GebKlingelDatumForm", &TSetGS::KlingelDatumForm },
    { "GebStartZeitForm", &TSetGS::StartZeitForm },
    { "GebEndeZeitForm", &TSetGS::EndeZeitForm },
    { "GebKlingelZeitForm", &TSetGS::KlingelZeitForm },
    { "GebDauerForm", &TSetGS::DauerForm },
    { "GebKlingelDauerForm", &TSetGS::KlingelDauerForm },
};

} // namespace

void TSetGS::Load(const TCustomIniStore &store, TGebStore kind)
{
    const SectionReader s { store, SectionName(kind) };
    // Each entry's member pointer picks the field, so one table drives both Load and Save in the
    // same key order.
    for (const OptionalKey &k : TimeFields)
        this->*k.field = ReadOptional(s.Str(QLatin1String(k.key)));
    for (const OptionalKey &k : PairFields)
        this->*k.field = ReadPair(s.Str(QLatin1String(k.key)));
    // Only the first ";"-field counts, so "1;..." is true and a missing key is false.
    JahrAuto = Field(s.Str(QStringLiteral("GebJahrAuto")), QLatin1Char(';'), 0) == QLatin1String("1");
    PINDaten = Field(s.Str(QStringLiteral("PINDaten")), QLatin1Char(';'), 0) == QLatin1String("1");
    PINPosition = s.Int(QStringLiteral("PINPosition"), 1);
    const QString pin = s.Str(QStringLiteral("GebPIN"));
    // Without PIN data PINPosition is forced to 1 and PIN marked absent; PINCode keeps its earlier
    // value.
    if (!PINDaten) {
        PINPosition = 1;
        PIN = { -1, 0 };
    } else if (PINPosition == 0) {
        PINCode = Field(pin, QLatin1Char(','), 0);
        PIN.Len = ToIntOr(Field(pin, QLatin1Char(','), 1), 0);
    } else {
        PIN = ReadPair(pin);
    }
    for (int n = 1; n <= 9; ++n)
        *Zusatz(n) = ReadOptional(s.Str(QStringLiteral("GebZusatz") + Num(n)));
    for (const MaskKey &k : MaskFields)
        this->*k.field = s.Str(QLatin1String(k.key));
    DelZeroDir = s.Int(QStringLiteral("DelZeroDir"), 0);
    AmtAnlStr = s.Str(QStringLiteral("AmtAnlStr"));
    AddZeroAmt = s.Flag(QStringLiteral("AddZeroAmt"));
    // Computed last, after the time fields it depends on have been read.
    TimeMode = CalcTimeMode();
}

void TSetGS::LoadFromFile(const QString &fileName)
{
    const TMyIniFile file(fileName);
    Load(file, TGebStore::CfgFile);
}

bool TSetGS::SaveToFile(const QString &fileName, bool disabled)
{
    TMyIniFile file(fileName);
    return file.SaveAll([&] { return Save(file, TGebStore::CfgFile, disabled); });
}

bool TSetGS::Save(TCustomIniStore &store, TGebStore kind, bool disabled)
{
    // Erasing first drops keys of an earlier layout; a disabled direction is left with no section
    // at all, and a failed erase ends the save.
    bool ok = store.EraseSection(SectionName(kind));
    if (disabled || !ok)
        return ok;
    SectionWriter s { store, ok, SectionName(kind) };
    for (const OptionalKey &k : TimeFields)
        s.Str(QLatin1String(k.key), WriteOptional(this->*k.field, Separated));
    for (const OptionalKey &k : PairFields)
        s.Str(QLatin1String(k.key), WritePair(this->*k.field, Separated));
    s.Str(QStringLiteral("GebJahrAuto"), Flag(JahrAuto));
    s.Str(QStringLiteral("PINDaten"), Flag(PINDaten));
    s.Str(QStringLiteral("PINPosition"), Num(PINPosition));
    QString pin;
    if (PINDaten)
        pin = PINPosition == 0 ? PINCode + QLatin1Char(',') + Num(PIN.Len) : WritePair(PIN, Separated);
    s.Str(QStringLiteral("GebPIN"), pin);
    for (int n = 1; n <= 9; ++n)
        s.Str(QStringLiteral("GebZusatz") + Num(n), WriteOptional(*Zusatz(n), Separated));
    for (const MaskKey &k : MaskFields)
        s.Str(QLatin1String(k.key), this->*k.field);
    s.Str(QStringLiteral("DelZeroDir"), Num(DelZeroDir));
    s.Str(QStringLiteral("AmtAnlStr"), AmtAnlStr);
    s.Str(QStringLiteral("AddZeroAmt"), Flag(AddZeroAmt));
    return ok;
}

bool SaveImportModule(TCustomIniStore &store, TGebStore kind, const QString &module, TGebSatzDefault &settings,
    const std::array<TSetGS *, 4> &layouts, const std::array<bool, 4> &enabled)
{
    // The base settings go first; any failure returns at once and leaves the rest unwritten.
    if (!settings.Save(store, kind, module))
        return false;
    for (int i = 0; i < 4; ++i) {
        // Every pointer is dereferenced, so all four layouts must be given.
        TSetGS &gs = *layouts[i];
        gs.DirectionNumber = i + 1;
        gs.Module = module;
        // The layouts are saved in the value form of the base settings, whatever Separated they
        // held before.
        gs.Separated = settings.Trennung;
        if (!gs.Save(store, kind, !enabled[i]))
            return false;
    }
    return true;
}

void LoadImportModule(const TCustomIniStore &store, TGebStore kind, const QString &module, TGebSatzDefault &settings,
    const std::array<TSetGS *, 4> &layouts)
{
    // Base settings first, then each layout once it has the direction and module its section name
    // needs; Separated is not set on loading.
    settings.Load(store, kind, module);
    for (int i = 0; i < 4; ++i) {
        TSetGS &gs = *layouts[i];
        gs.DirectionNumber = i + 1;
        gs.Module = module;
        gs.Load(store, kind);
    }
}

bool SaveInOneTransaction(const QSqlDatabase &db, const std::function<bool()> &save)
{
    // Inside a transaction the caller holds on this connection no new one is begun, and the caller
    // decides about commit or rollback.
    if (TSqlTransaction::IsOpenOn(db.connectionName()))
        return save();
    TSqlTransaction tr(db);
    // A transaction that cannot begin fails the save before save runs.
    if (!tr.IsActive())
        return false;
    if (!save())
        return false; // the scope rolls back
    return tr.Commit();
}

bool IsConcurrentChange(const QString &message)
{
    // The duplicate-value text covers a key another connection inserted meanwhile; the match
    // ignores case.
    return IsConcurrentWriteConflict(message)
        || message.contains(QLatin1String("attempt to store duplicate value"), Qt::CaseInsensitive);
}

bool SaveInOneTransactionRetrying(const QSqlDatabase &db, const std::function<bool()> &save,
    const std::function<QString()> &lastWriteError, QString *why, int attempts)
{
    // Inside an outer transaction save runs once, without retries, and *why is left untouched.
    if (TSqlTransaction::IsOpenOn(db.connectionName()))
        return save();
    QString reason;
    // Zero or negative attempts still make one attempt.
    for (int attempt = 1; attempt <= qMax(1, attempts); ++attempt) {
        {
            TSqlTransaction tr(db);
            if (!tr.IsActive()) {
                reason = tr.ErrorText();
            } else if (!save()) {
                // Without lastWriteError the reason stays empty.
                reason = lastWriteError ? lastWriteError() : QString();
            } else if (tr.Commit(&reason)) {
                return true;
            }
        } // a transaction not committed is rolled back here, before the next attempt begins
        // Only a failure IsConcurrentChange accepts is tried again; any other reason ends the loop
        // at once. Since bounded(n) gives 0..n-1, attempt 1 then waits 10 to 19 ms and attempt 3
        // waits 30 to 59 ms.
        if (!IsConcurrentChange(reason))
            break;
        // The other saver finishes meanwhile; a wait that grows and differs between programs
        // keeps two savers from meeting again at the same moment.
        WaitMs(10 * attempt + QRandomGenerator::global()->bounded(10 * attempt));
    }
    if (why)
        *why = reason.trimmed();
    return false;
}

bool SaveImportModuleToDatabase(const QSqlDatabase &db, TCustomIniStore &settingsTable, const QString &module,
    TGebSatzDefault &settings, const std::array<TSetGS *, 4> &layouts, const std::array<bool, 4> &enabled,
    const std::function<bool()> &extra)
{
    return SaveInOneTransaction(db, [&] {
        // extra runs only after the module saved, and its failure rolls back the module's writes
        // as well, since both share the transaction.
        return SaveImportModule(settingsTable, TGebStore::Database, module, settings, layouts, enabled)
            && (!extra || extra());
    });
}
