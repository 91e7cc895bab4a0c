/*
 * Reads the 32 tariff slots from a settings store and keeps the map from extension to tariff. Each
 * TTarif reads its "Tarif<n>" section through readKeys, which takes the plain keys with readInt
 * and readFlag and the zone keys Sonder1, Sonder2, ... through ReadZoneValues. zoneValues gets the
 * zone keys in one select when the store is the settings table, and key by key otherwise. TTarife
 * holds the slots in an array and the map twice: as raw lines and as a case-folded index that
 * indexLine fills whenever a line is appended. Tariff lookups go through the index, while NstValue
 * scans the lines.
 */
#include "UTarife.h"

#include "MyDBIniFil.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UIniStore.h"

#include <QHash>

namespace {
// Integer keys that do not convert give 0 for their own field; ok tells whether it converted.
int readInt(
    const TCustomIniStore &store, const QString &section, const QString &key, const char *def, bool *ok = nullptr)
{
    bool conv = false;
    // The def text is the default handed to ReadString, so a missing key converts like a stored
    // one; " 12 " trims to 12, while "12a" or an empty value fails.
    const int v = store.ReadString(section, key, QLatin1String(def)).trimmed().toInt(&conv);
    if (ok)
        *ok = conv;
    // A failed conversion always gives 0, whatever toInt returned.
    return conv ? v : 0;
}

bool readFlag(const TCustomIniStore &store, const QString &section, const QString &key, const char *def)
{
    // Only the exact text "1" is true: "true", " 1" or "2" read as false.
    return store.ReadString(section, key, QLatin1String(def)) == QLatin1String("1");
}

// The form under which extensions are compared, so that "A12" and "a12" are one extension.
QString caseKey(const QString &extension)
{
    // Extensions are nearly always digits: skip folding (and its copy) when nothing has a case.
    for (QChar c : extension)
        if (c.toCaseFolded() != c)
            return extension.toCaseFolded();
    // An extension with no character that folds differently is its own folded form, so it is
    // returned as it is.
    return extension;
}

// The values of the keys Sonder<k> of a section by k. The settings table gives them in one
// select (a tariff may hold thousands of zones, and a read per key would cost a round trip
// each); other stores are read key by key up to the first empty value.
QHash<int, QString> zoneValues(const TCustomIniStore &store, const QString &sec)
{
    QHash<int, QString> values;
    // Only the settings table store takes the single select; any other store, or a failed query,
    // falls through to the loop below.
    if (const auto *db = dynamic_cast<const TMyDBIniFile *>(&store)) {
        // Names compare as the store compares them: a to z folded, trailing blanks ignored.
        const auto folded = [](const QString &expr, int width) {
            return QStringLiteral("UPPER(CAST(%1 AS VARCHAR(%2) CHARACTER SET NONE))").arg(expr).arg(4 * width);
        };
        // SUBSTRING from 7 takes what follows the six letters of "Sonder", at most 10 characters,
        // which matches CHAR_LENGTH <= 16. ASCII_CHAR(1) joins suffix and value so that each row
        // comes back as one string.
        const QString sql = QStringLiteral("SELECT CAST(SUBSTRING(AKEY FROM 7 FOR 10) AS VARCHAR(10)) || "
                                           "ASCII_CHAR(1) || AVALUE FROM INICONFIG WHERE ")
            + folded(QStringLiteral("AFILENAME"), DbWidth::IniFile) + QStringLiteral(" = ")
            + folded(QStringLiteral("CAST(? AS VARCHAR(%1))").arg(DbWidth::IniFile), DbWidth::IniFile)
            + QStringLiteral(" AND ") + folded(QStringLiteral("ATOPIC"), DbWidth::IniSection) + QStringLiteral(" = ")
            + folded(QStringLiteral("CAST(? AS VARCHAR(%1))").arg(DbWidth::IniSection), DbWidth::IniSection)
            + QStringLiteral(" AND UPPER(AKEY) STARTING WITH 'SONDER' AND CHAR_LENGTH(AKEY) <= 16 "
                             "AND AVALUE IS NOT NULL");
        QStringList rows;
        // The parameters bind in order: the store's file name, then the section.
        if (db->QueryToStrings(rows, sql, { db->FileName(), sec })) {
            for (const QString &row : std::as_const(rows)) {
                // The select puts the separator into every row, so cut is found; a value that
                // itself holds the separator keeps it, since only the first one splits.
                const qsizetype cut = row.indexOf(QChar(1));
                QString suffix = row.left(cut);
                // Trailing blanks go before parsing, so "12  " reads as 12 and still passes the
                // spelling check below.
                while (suffix.endsWith(u' '))
                    suffix.chop(1);
                bool ok = false;
                const int k = suffix.toInt(&ok);
                // Only the spelling ReadString would find: "Sonder1", not "Sonder01".
                if (ok && k > 0 && QString::number(k) == suffix)
                    values.insert(k, row.mid(cut + 1));
            }
            // A successful select returns even with no rows; the key-by-key read then does not
            // run.
            return values;
        }
    }
    // Reads until the first empty value: with Sonder1 and Sonder2 set and Sonder3 missing, two
    // values are read.
    for (int k = 1;; ++k) {
        const QString value = store.ReadString(sec, QStringLiteral("Sonder") + QString::number(k), QString());
        if (value.isEmpty())
            break;
        values.insert(k, value);
    }
    return values;
}

} // namespace

QStringList ReadZoneValues(const TCustomIniStore &store, const QString &section)
{
    // The select may leave gaps, for example keys 1, 2 and 4.
    const QHash<int, QString> byKey = zoneValues(store, section);
    QStringList values;
    // Stops at the first missing or empty k, so with keys 1, 2 and 4 only the first two are
    // returned, as the key-by-key read would give.
    for (int k = 1;; ++k) {
        const QString v = byKey.value(k);
        if (v.isEmpty())
            break;
        values.append(v);
    }
    return values;
}

namespace {
const TTarif &emptySlot()
{
    // One default slot shared by every out-of-range Slot call; being static, the reference stays
    // valid for the whole program.
    static const TTarif empty;
    return empty;
}
} // namespace

TTarif::TTarif(const TCustomIniStore &store, int slot)
{
    const QString sec = QStringLiteral("Tarif") + QString::number(slot);
    Name = store.ReadString(sec, QStringLiteral("Name"), QString());
    // A slot without a Name reads no other key, so all its fields keep their defaults and zero
    // zones.
    if (!Name.isEmpty())
        readKeys(store, sec, true);
}

TTarif TTarif::ReadKeys(const TCustomIniStore &store, int slot)
{
    TTarif t;
    const QString sec = QStringLiteral("Tarif") + QString::number(slot);
    t.Name = store.ReadString(sec, QStringLiteral("Name"), QString());
    // Reads the keys whatever Name holds, and with logging off.
    t.readKeys(store, sec, false);
    return t;
}

void TTarif::readKeys(const TCustomIniStore &store, const QString &sec, bool log)
{
    bool einheitOk = false;
    // The "0" default makes a missing key convert; einheitOk is false only for stored text that
    // does not convert, and that raw text is logged.
    Einheit = readInt(store, sec, QStringLiteral("Einheit"), "0", &einheitOk);
    if (!einheitOk && log)
        WriteLog(NowText()
            + QStringLiteral(" %1: Einheit \"%2\" unlesbar, 0 verwendet")
                  .arg(sec, store.ReadString(sec, QStringLiteral("Einheit"), QString())));
    // Switchable, IsEVN and keepcard default to "1", so a named section without these keys reads
    // them as true; the other flags default to false.
    Switchable = readFlag(store, sec, QStringLiteral("Switchable"), "1");
    PhoneFree = readFlag(store, sec, QStringLiteral("PhoneFree"), "0");
    AutoBill = readFlag(store, sec, QStringLiteral("AutoBill"), "0");
    GuthabenPuffer = readInt(store, sec, QStringLiteral("GuthabenPuffer"), "0");
    GuthabenSchwellwert = readInt(store, sec, QStringLiteral("GuthabenSchwellwert"), "0");
    Pfand = readInt(store, sec, QStringLiteral("Pfand"), "0");
    PinLen = readInt(store, sec, QStringLiteral("PinLen"), "0");
    GrundGeb = readInt(store, sec, QStringLiteral("GrundGeb"), "0");
    TVGG = readInt(store, sec, QStringLiteral("TVGG"), "0");
    INetGG = readInt(store, sec, QStringLiteral("INetGG"), "0");
    IsEVN = readFlag(store, sec, QStringLiteral("IsEVN"), "1");
    MaskEVN = readInt(store, sec, QStringLiteral("MaskEVN"), "0");
    PfandEdit = readInt(store, sec, QStringLiteral("PfandEdit"), "0");
    Kartentarif = readInt(store, sec, QStringLiteral("Kartentarif"), "0");
    keepcard = readFlag(store, sec, QStringLiteral("keepcard"), "1");
    Formulare = store.ReadString(sec, QStringLiteral("Formulare"), QString());

    // Zones are appended in key order.
    const QStringList stored = ReadZoneValues(store, sec);
    for (int k = 1; k <= stored.size(); ++k) {
        const QString key = QStringLiteral("Sonder") + QString::number(k);
        const QString &value = stored.at(k - 1);
        TSonderGasse zone;
        QStringList problems;
        // A zone that fails to parse is still appended, so Zonen[k-1] stays the zone of Sonder<k>;
        // its problems are logged only when log is set.
        if (!ParseSpecialZoneValue(value, zone, &problems) && log)
            WriteLog(NowText()
                + QStringLiteral(" %1 %2 \"%3\": %4").arg(sec, key, value, problems.join(QStringLiteral("; "))));
        SortZoneBands(zone.Bands);
        Zonen.append(zone);
    }
}

TTarife::TTarife(const TCustomIniStore *store)
{
    ReloadSlots(store);
}

void TTarife::ReloadSlots(const TCustomIniStore *store)
{
    // A null store resets every slot to the empty default; m_nstMap and m_nstTariff are left
    // untouched.
    for (int n = 0; n < SlotCount; ++n)
        m_slots[n] = store ? TTarif(*store, n) : TTarif();
}

const TTarif &TTarife::Slot(int n) const
{
    return n >= 0 && n < SlotCount ? m_slots[n] : emptySlot();
}

void TTarife::SetNstMap(const QStringList &lines)
{
    // Both are cleared before the lines are added again, so the index matches the new lines.
    m_nstMap.clear();
    m_nstTariff.clear();
    for (const QString &line : lines)
        AddNstLine(line);
}

void TTarife::AddNstLine(const QString &line)
{
    m_nstMap.append(line);
    indexLine(line);
}

void TTarife::AddNst(const QString &extension, int tariff, const QString &department, const QString &costCentre)
{
    // AddNst("123", 5, "A", "7") appends the line "123=5,A,7".
    AddNstLine(extension + u'=' + QString::number(tariff) + u',' + department + u',' + costCentre);
}

void TTarife::indexLine(const QString &line)
{
    const qsizetype eq = line.indexOf(u'=');
    // A line without '=' stays in m_nstMap but gets no index entry.
    if (eq < 0)
        return;
    const QString key = caseKey(line.left(eq));
    if (m_nstTariff.contains(key))
        return; // the first line of an extension wins
    bool ok = false;
    // The tariff is the text between '=' and the first comma, trimmed: "123= 5 ,A,7" gives 5,
    // while "123=x,A" stores 0 and still claims the extension.
    const int tariff = QStringView(line).mid(eq + 1).split(u',').first().trimmed().toInt(&ok);
    m_nstTariff.insert(key, ok ? tariff : 0);
}

QString TTarife::NstValue(const QString &extension) const
{
    const QString key = caseKey(extension);
    // Scans the raw lines in order rather than the index; for "123=5,A,7" it returns "5,A,7".
    for (const QString &line : m_nstMap) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && caseKey(line.left(eq)) == key)
            return line.mid(eq + 1);
    }
    return QString();
}

QString TTarife::KnownExtension(const QString &extension) const
{
    // With NstShortLength 8, "1234567890" with no line but with a line for "12345678" gives
    // "12345678"; numbers of 8 or fewer characters come back as given.
    if (extension.size() <= NstShortLength || m_nstTariff.contains(caseKey(extension)))
        return extension;
    const QString shortened = extension.left(NstShortLength);
    return m_nstTariff.contains(caseKey(shortened)) ? shortened : extension;
}

int TTarife::mapTariff(const QString &extension) const
{
    // An extension without a line gives 0.
    return m_nstTariff.value(caseKey(extension), 0);
}

bool TTarife::IsPhoneFree(int slot) const
{
    const TTarif &t = Slot(slot);
    // A slot that is not in use is never phone-free, whatever its fields hold.
    return t.InUse() && t.PhoneFree;
}

bool TTarife::IsCardTariff(int slot) const
{
    const TTarif &t = Slot(slot);
    return t.InUse() && t.Kartentarif == 1;
}

int TTarife::GetPinLength(int slot) const
{
    const TTarif &t = Slot(slot);
    // An unused or out-of-range slot gives -1, which sets it apart from a named slot with PinLen
    // 0.
    return t.InUse() ? t.PinLen : -1;
}

QString TTarife::GetFormFile(int slot, int n) const
{
    const TTarif &t = Slot(slot);
    if (!t.InUse() || n < 0)
        return QString();
    // With Formulare "a;b", n = 1 gives "b" and n = 2 an empty string; an empty Formulare splits
    // into one empty field.
    const QStringList fields = t.Formulare.split(u';');
    return n < fields.size() ? fields.at(n) : QString();
}

int TTarife::GetEVNMask(int slot) const
{
    const TTarif &t = Slot(slot);
    // Gives -1 also for a slot in use whose IsEVN is false, whatever MaskEVN holds.
    return t.InUse() && t.IsEVN ? t.MaskEVN : -1;
}

bool TTarife::IsSwitchable(int slot) const
{
    // There is no InUse check here; an unused slot reads no keys, so it gives false.
    return Slot(slot).Switchable;
}

int TTarife::GetCreditBuffer(int slot) const
{
    // An unused slot keeps its default of 0.
    return Slot(slot).GuthabenPuffer;
}
