/*
 * Keeps the special zones of a section, each stored as one ";"-separated value under keys Sonder1,
 * Sonder2 and so on, and edits, stores, exports and imports them. Load parses the stored values
 * into Zones and keeps the raw values as a base. SaveZone, DeleteZones and SortAndStore change
 * Zones, sort them by Gasse and call Store. Store merges the change with the base and with the
 * values stored now, inside a database transaction, and asks through Confirm before it overwrites
 * another workstation's change. Those three then reload, so Zones and each zone's Nr follow the
 * stored order. Import checks "tariff;value" lines, skips zones already stored and writes all new
 * keys in one transaction.
 */
#include "USGasse.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UIniStore.h"
#include "UMandant.h"
#include "USonderZone.h"
#include "USqlBind.h"
#include "UTarife.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {
const QString Semi = QStringLiteral(";");

// Keys are numbered from 1: callers pass position + 1, so position 0 is stored under "Sonder1".
QString key(int k)
{
    return QStringLiteral("Sonder") + QString::number(k);
}

// The time cell of a row nobody typed into: the edit mask's blanks and separators only.
bool untouched(const QString &time)
{
    // An empty text has no character to reject and so also counts as untouched.
    for (QChar c : time)
        if (c != u' ' && c != u':' && c != u'_')
            return false;
    return true;
}

// A whole number of digits only; -1 otherwise.
int timePart(const QString &text)
{
    // Only digits are accepted, so "-3" or "1a" give -1, while an absent part ("8" has no minutes)
    // gives 0. More than four digits give 9999 without calling toInt, which keeps the value
    // outside every range check.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return -1;
    return t.size() > 4 ? 9999 : t.toInt();
}

void commitOrLog(TSqlTransaction &tx, bool *ok)
{
    QString why;
    // Only an active transaction is committed. A failed commit is written to aSQLError.Err and
    // clears *ok; an inactive transaction leaves *ok as it was.
    if (tx.IsActive() && !tx.Commit(&why)) {
        WriteLogFile(QStringLiteral("aSQLError.Err"), QStringLiteral("COMMIT\r\rFehler!: ") + why);
        *ok = false;
    }
}
} // namespace

QString SGasseValue(const TSGasse &zone)
{
    // The value is Gasse;Takt;Gueltig followed by time;price pairs up to the first empty time, and
    // a missing price gives an empty field. Gasse "01", Takt 10, Gueltig "11111111", Zeiten
    // ["08:00:00", ""] and Preise ["1"] give "01;10;11111111;08:00:00;1".
    QString s = zone.Gasse + Semi + QString::number(zone.Takt) + Semi + zone.Gueltig;
    for (qsizetype i = 0; i < zone.Zeiten.size() && !zone.Zeiten.at(i).isEmpty(); ++i)
        s += Semi + zone.Zeiten.at(i) + Semi + zone.Preise.value(i);
    return s;
}

// Returns an empty text for an acceptable value, else the first problem found, in German. The
// checks run in this order: field count, Gasse, Takt, time rows, fields after the rows, and last
// the mask, whose digits depend on the row count.
QString SpecialZoneProblem(const QString &value)
{
    const QStringList f = value.split(u';');
    if (f.size() < 3)
        return QStringLiteral("weniger als drei Felder");
    const QString &gasse = f.at(0);
    if (gasse.isEmpty())
        return QStringLiteral("keine Gasse");
    for (QChar c : gasse)
        if (c.isSpace() || !c.isPrint())
            return QStringLiteral("Gasse \"%1\" enthält Leer- oder Steuerzeichen").arg(gasse);
    const std::optional<int> takt = ParseInt(f.at(1).trimmed());
    if (!takt || *takt < 1)
        return QStringLiteral("Taktung kleiner als 1");
    // Time rows as the model reads them: pairs while the time field is not empty.
    qsizetype i = 3;
    int rows = 0;
    // Field 3 holds the first time. i steps over each time and its price, and rows counts the
    // pairs for the mask check below.
    for (; i < f.size() && !f.at(i).isEmpty(); i += 2, ++rows) {
        if (ParseZoneTime(f.at(i)) < 0)
            return QStringLiteral("Zeit \"%1\" ist keine Uhrzeit").arg(f.at(i));
        // A last time that has no price field is checked as an empty price.
        const QString price = i + 1 < f.size() ? f.at(i + 1) : QString();
        bool ok = false;
        ParseZonePrice(price, &ok);
        if (!ok)
            return QStringLiteral("Preis \"%1\" ist keine Zahl").arg(price);
    }
    // i now stands on the first empty time, and every field after it must be empty too, so
    // "A;1;0;;;08:00:00;1" is refused.
    for (; i < f.size(); ++i)
        if (!f.at(i).isEmpty())
            return QStringLiteral("Feld \"%1\" nach einer leeren Zeit").arg(f.at(i));
    const QString &mask = f.at(2);
    if (mask.size() > 9)
        return QStringLiteral("Gültigkeit \"%1\" länger als 8 Tage").arg(mask);
    // Each digit names a row: 0 names none and d names row d. With two rows "12000000" passes and
    // "13000000" is refused.
    for (QChar c : mask) {
        if (c < u'0' || c > u'9')
            return QStringLiteral("Gültigkeit \"%1\" enthält andere Zeichen als Ziffern").arg(mask);
        if (c.unicode() - u'0' > rows)
            return QStringLiteral("Gültigkeit \"%1\" nennt die Zeile %2, die Sondergasse hat %3")
                .arg(mask)
                .arg(c.unicode() - u'0')
                .arg(rows);
    }
    return QString();
}

TSGasse ParseSGasse(const QString &value, int nr)
{
    // The value is read without checks: a Takt that is no number becomes 0, and at least one time
    // and price pair is appended, both empty when the value has no times.
    TSGasse z;
    z.Gasse = GetToken(value, 0, Semi);
    z.Nr = nr;
    z.Takt = StrToIntDef(GetToken(value, 1, Semi).trimmed(), 0);
    z.Gueltig = GetToken(value, 2, Semi);
    // Pair j is appended, then the loop stops when the time of pair j+1 is empty, so
    // "01;5;11000000;08:00:00;1;12:00:00;2" yields two pairs. SGasseValue drops an empty pair
    // again, so "A;1;0" reads back as "A;1;0".
    for (int j = 0;; ++j) {
        z.Zeiten.append(GetToken(value, 3 + 2 * j, Semi));
        z.Preise.append(GetToken(value, 4 + 2 * j, Semi));
        if (GetToken(value, 5 + 2 * j, Semi).isEmpty())
            break;
    }
    return z;
}

// Holds references to the store and the data module, which must outlive this object.
TSpecialZones::TSpecialZones(TCustomIniStore &store, TDataModule_Hosp_Arvelo &dm)
    : m_store(store)
    , m_dm(dm)
{
}

QStringList TSpecialZones::storedValues(const QString &section) const
{
    // Store and DeleteKeys call this again to compare against what is stored at that moment, not
    // only what was loaded.
    return ReadZoneValues(m_store, section);
}

void TSpecialZones::Load(const QString &section)
{
    Zones.clear();
    // m_loaded and m_loadedSection are the base that Store compares against. The Nr of each zone
    // is its position in the stored list.
    m_loaded = storedValues(section);
    m_loadedSection = section;
    for (int k = 0; k < m_loaded.size(); ++k)
        Zones.append(ParseSGasse(m_loaded.at(k), k));
}

bool TSpecialZones::Store(const QString &section)
{
    // Refused is reset first, so it describes only this call.
    Refused = false;
    // The base counts only for the section that was loaded; storing into another section treats
    // every own value as added.
    const QStringList base = section == m_loadedSection ? m_loaded : QStringList();
    QStringList mine;
    for (const TSGasse &z : std::as_const(Zones))
        mine.append(SGasseValue(z));
    // What this editor changed against the zones it loaded, as values taken away and added.
    QStringList removed = base, added;
    // removeOne takes one equal copy per value, so duplicates count: base [A;1;0, A;1;0] with mine
    // [A;1;0] leaves one A;1;0 as removed.
    for (const QString &v : std::as_const(mine)) {
        if (!removed.removeOne(v))
            added.append(v);
    }
    // When nothing changed and the store already holds exactly these values in this order, nothing
    // is written.
    if (removed.isEmpty() && added.isEmpty() && mine == storedValues(section))
        return true;
    // The prefix is the Gasse field. Conflicts are judged per Gasse, so edits of different Gassen
    // on two workstations do not conflict.
    const auto prefix = [](const QString &v) { return GetToken(v, 0, Semi); };
    QSet<QString> touched;
    for (const QString &v : std::as_const(removed) + added)
        touched.insert(prefix(v));

    bool asked = false;
    // Up to three tries. The round that asks the user ends with continue and uses up one try. A
    // failed write or commit starts again with a new transaction and newly read values.
    for (int attempt = 0; attempt < 3; ++attempt) {
        TSqlTransaction tx(m_dm.Database());
        const QStringList current = storedValues(section);
        // Zones of a prefix this editor changed that another workstation changed since.
        QStringList elsewhere;
        for (const QString &v : current)
            if (touched.contains(prefix(v)) && !base.contains(v) && !mine.contains(v) && !elsewhere.contains(prefix(v)))
                elsewhere.append(prefix(v));
        if (!elsewhere.isEmpty() && !asked) {
            tx.Rollback();
            const QString question
                = QStringLiteral("Diese Sondergassen wurden inzwischen an einem anderen Arbeitsplatz geändert:")
                + QLatin1Char(' ') + elsewhere.join(QStringLiteral(", ")) + QStringLiteral("\r\n\r\n")
                + QStringLiteral("Sollen Ihre Eingaben diese Änderungen überschreiben?");
            // Without Confirm the conflict counts as refused. Refused lets the caller tell this
            // false result apart from a failed store.
            if (!Confirm || !Confirm(question)) {
                Refused = true;
                return false;
            }
            asked = true;
            continue;
        }
        // The own change is applied to the values stored now. With base [A;1;0, B;1;0], mine
        // [A;2;0, B;1;0] and current [A;1;0, B;1;0, C;1;0], the result is [B;1;0, C;1;0] plus
        // A;2;0, sorted to [A;2;0, B;1;0, C;1;0]. The C added elsewhere is kept.
        QStringList result = current;
        for (const QString &v : std::as_const(removed))
            result.removeOne(v);
        // Once the user agreed, values of touched Gassen that are not this editor's are dropped,
        // which overwrites the other workstation's version.
        if (asked)
            result.removeIf([&](const QString &v) { return touched.contains(prefix(v)) && !mine.contains(v); });
        result += added;
        // stable_sort keeps the relative order of values that share a Gasse.
        std::stable_sort(result.begin(), result.end(), [&](const QString &a, const QString &b) {
            return QString::compare(prefix(a), prefix(b), Qt::CaseSensitive) < 0;
        });
        IniValues values;
        // Only keys whose value differs from the one now stored at that position are written; in
        // the example above only Sonder1 changes.
        for (int i = 0; i < result.size(); ++i)
            if (i >= current.size() || current.at(i) != result.at(i))
                values.append({ key(i + 1), result.at(i) });
        QStringList extra;
        // Keys beyond the new count are deleted, so no stale zone stays after the last one.
        for (int k = int(result.size()) + 1; k <= current.size(); ++k)
            extra.append(key(k));
        bool ok = m_store.WriteStrings(section, values);
        ok = ok && m_store.DeleteKeys(section, extra);
        // A failed write or delete is not committed, and the loop tries again.
        if (!ok)
            continue;
        commitOrLog(tx, &ok);
        if (ok)
            return true;
    }
    return false;
}

bool TSpecialZones::Save(const QString &section)
{
    // Writes every zone to Sonder1..n as it stands. There is no merge as in Store, no transaction,
    // and keys beyond n are not deleted.
    IniValues values;
    for (int i = 0; i < Zones.size(); ++i)
        values.append({ key(i + 1), SGasseValue(Zones.at(i)) });
    return m_store.WriteStrings(section, values);
}

bool TSpecialZones::DeleteKeys(const QString &section)
{
    // Every zone stored now, also those another workstation added since the load.
    QStringList keys;
    const qsizetype n = qMax(Zones.size(), storedValues(section).size());
    for (int k = 1; k <= n; ++k)
        keys.append(key(k));
    return m_store.DeleteKeys(section, keys);
}

void TSpecialZones::Sort()
{
    // Byte order of the UTF-16 code units is the order of the digits and letters of a prefix.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (qsizetype i = 0; i + 1 < Zones.size(); ++i) {
            // Only a strictly greater neighbour is swapped, so zones with the same Gasse keep
            // their order.
            if (QString::compare(Zones.at(i).Gasse, Zones.at(i + 1).Gasse, Qt::CaseSensitive) > 0) {
                Zones.swapItemsAt(i, i + 1);
                swapped = true;
            }
        }
    }
}

void TSpecialZones::SortTimes(TSGasse &zone)
{
    // order[p]: the row (0-based, before sorting) that ends at position p.
    QList<int> order;
    for (int i = 0; i < zone.Zeiten.size(); ++i)
        order.append(i);
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (qsizetype i = 0; i + 1 < zone.Zeiten.size(); ++i) {
            // Times compare as text, which orders the "hh:mm:ss" form that CheckTimes produces. A
            // price moves with its time only when the price exists.
            if (zone.Zeiten.at(i) > zone.Zeiten.at(i + 1)) {
                zone.Zeiten.swapItemsAt(i, i + 1);
                if (i + 1 < zone.Preise.size())
                    zone.Preise.swapItemsAt(i, i + 1);
                order.swapItemsAt(i, i + 1);
                swapped = true;
            }
        }
    }
    // A day digit d names row d: it follows its row to the row's new place.
    for (QChar &c : zone.Gueltig) {
        const int d = c.unicode() - u'0';
        // With times ["12:00:00", "08:00:00"] order becomes [1, 0], so mask "12000000" becomes
        // "21000000". Zeros and digits beyond the row count stay as they are.
        if (d >= 1 && d <= 9 && d <= order.size())
            c = QChar(char16_t(u'0' + order.indexOf(d - 1) + 1));
    }
}

TSpecialZones::TimeCheck TSpecialZones::CheckTimes(QList<TZoneTimeRow> &rows)
{
    TimeCheck result = TimesValid;
    for (TZoneTimeRow &row : rows) {
        // A row nobody typed into becomes an empty row, which SaveZone then leaves out.
        if (untouched(row.Zeit)) {
            row = TZoneTimeRow();
            continue;
        }
        // A missing part reads as 0, so "8:5" becomes "08:05:00".
        const int h = timePart(GetToken(row.Zeit, 0, QStringLiteral(":")));
        const int n = timePart(GetToken(row.Zeit, 1, QStringLiteral(":")));
        const int s = timePart(GetToken(row.Zeit, 2, QStringLiteral(":")));
        // Each bad part overwrites result, so the last one found wins: seconds over minutes over
        // hours within a row, and a later row over an earlier one. A valid row never resets it.
        if (h < 0 || h > 23)
            result = BadHours;
        if (n < 0 || n > 59)
            result = BadMinutes;
        if (s < 0 || s > 59)
            result = BadSeconds;
        // The row is rewritten even when it is invalid; a negative part shows as "00".
        auto two
            = [](int v) { return v < 0 ? QStringLiteral("00") : QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        row.Zeit = two(h) + u':' + two(n) + u':' + two(s);
    }
    return result;
}

QString TSpecialZones::TimeCheckMessage(TimeCheck check)
{
    const QString head = QStringLiteral("Die Änderungen konnten nicht gespeichert werden, da eine Zeitangabe innerhalb "
                                        "der Sondergassen ein ungültiges Format besitzt. ");
    switch (check) {
    case BadHours:
        return head + QStringLiteral("[Stunden fehlerhaft]");
    case BadMinutes:
        return head + QStringLiteral("[Minuten fehlerhaft]");
    case BadSeconds:
        return head + QStringLiteral("[Sekunden fehlerhaft]");
    case TimesValid:
        break;
    }
    return QString();
}

TSpecialZones::SaveOutcome TSpecialZones::SaveZone(const QString &section, TZoneEdit edit, int currentPos)
{
    SaveOutcome out;
    // edit is a copy, so the normalized times exist only within this call.
    const TimeCheck check = CheckTimes(edit.Zeiten);
    if (check != TimesValid) {
        out.Messages.append(TimeCheckMessage(check));
        return out;
    }
    const std::optional<int> nr = ParseInt(edit.Nr);
    // The position to select afterwards: the typed Nr, or currentPos when Nr is empty or no
    // number.
    const int target = edit.Nr.trimmed().isEmpty() ? currentPos : nr.value_or(currentPos);
    // The zone is replaced only when the zone at currentPos still carries the typed Nr. In every
    // other case a new zone is added.
    const bool overwrite = !edit.Nr.trimmed().isEmpty() && currentPos >= 0 && currentPos < Zones.size() && nr
        && Zones.at(currentPos).Nr == *nr;

    if (edit.Gasse.isEmpty()) {
        out.Messages.append(QStringLiteral("Eine Gasse muß eingetragen werden!"));
        return out;
    }
    // A pasted ";" would split the stored value: "01;9" would be a zone 01 for every 01... call.
    if (edit.Gasse.contains(u';')) {
        out.Messages.append(
            QStringLiteral("Die Sondergasse wurde nicht gespeichert: Gasse \"%1\" enthält \";\".").arg(edit.Gasse));
        return out;
    }
    const std::optional<int> takt = ParseInt(edit.Takt);
    // A Takt that is no number sets MissingTakt. The message appears only when the replaced zone
    // had no Takt of at least 1, so for such a zone the caller decides how to react.
    if (!takt) {
        out.MissingTakt = true;
        const int previous = overwrite ? Zones.at(currentPos).Takt : 0;
        if (previous < 1)
            out.Messages.append(QStringLiteral("Takt darf nicht kleiner als 1 sein. Bitte ändern sie den Wert."));
        return out;
    }
    if (*takt < 1) {
        out.Messages.append(QStringLiteral("Takt darf nicht kleiner als 1 sein. Bitte ändern sie den Wert."));
        return out;
    }

    // A replaced zone keeps its Nr. Its times and prices are rebuilt from the edit alone.
    TSGasse zone = overwrite ? Zones.at(currentPos) : TSGasse();
    zone.Gasse = edit.Gasse;
    zone.Takt = *takt;
    zone.Zeiten.clear();
    zone.Preise.clear();
    for (const TZoneTimeRow &row : std::as_const(edit.Zeiten)) {
        // Empty times are left out, among them the rows that CheckTimes cleared.
        if (row.Zeit.isEmpty())
            continue;
        // The importer prices an unreadable or missing price as 0: refuse it here instead.
        bool ok = false;
        const double price = ParseZonePrice(row.Preis, &ok);
        if (!ok) {
            out.Messages.append(QStringLiteral("Der Preis \"%1\" ist keine Zahl.").arg(row.Preis));
            return out;
        }
        zone.Zeiten.append(row.Zeit);
        // The price is stored in the form FormatZonePrice writes, not as typed.
        zone.Preise.append(FormatZonePrice(price));
    }
    QString mask;
    // There are eight day cells, and an empty one counts as 0. A cell of more than one character
    // makes the mask longer than 8, which is refused below.
    for (int d = 0; d < 8; ++d) {
        const QString cell = edit.Gueltig.value(d);
        mask += cell.isEmpty() ? QStringLiteral("0") : cell;
    }
    zone.Gueltig = mask;
    // The assembled value runs through the same check that Import applies to each line.
    QString problem = SpecialZoneProblem(SGasseValue(zone));
    if (problem.isEmpty() && mask.size() != 8)
        problem = QStringLiteral("Gültigkeit \"%1\" hat nicht eine Ziffer je Tag").arg(mask);
    if (!problem.isEmpty()) {
        out.Messages.append(QStringLiteral("Die Sondergasse wurde nicht gespeichert: %1.").arg(problem));
        return out;
    }
    // SortTimes renumbers the mask digits along with the rows they name.
    SortTimes(zone);
    if (overwrite) {
        Zones[currentPos] = zone;
    } else {
        zone.Nr = int(Zones.size());
        Zones.append(zone);
    }
    Sort();

    // Load runs even when Store failed or was refused. Zones then shows what is stored, without
    // the edit, and every Nr is renumbered by position.
    const bool ok = Store(section);
    Load(section);
    out.Saved = ok;
    // Position is clamped to the last zone, and is -1 when no zone is stored.
    out.Position = qMin(target, int(Zones.size()) - 1);
    return out;
}

bool TSpecialZones::DeleteZones(const QString &section, QList<int> positions)
{
    // Sorted and without duplicates, the positions are removed from the back, so earlier ones keep
    // their index: [2, 0, 2] removes 2, then 0. Positions out of range are ignored.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (qsizetype i = positions.size() - 1; i >= 0; --i)
        if (positions.at(i) >= 0 && positions.at(i) < Zones.size())
            Zones.removeAt(positions.at(i));
    Sort();
    const bool ok = Store(section);
    Load(section);
    return ok;
}

bool TSpecialZones::SortAndStore(const QString &section)
{
    Sort();
    const bool ok = Store(section);
    Load(section);
    return ok;
}

QStringList TSpecialZones::ExportLines(int tariff) const
{
    QStringList lines;
    for (const TSGasse &z : Zones)
        lines.append(QString::number(tariff) + Semi + SGasseValue(z));
    return lines;
}

namespace {
// A key equal for two values exactly when the tariff model reads them as the same zone
// (SameSpecialZone), so that a file's lines are matched against the stored zones by one
// lookup instead of parsing every stored zone again for each line.
QString zoneIdentity(const QString &value)
{
    TSonderGasse z;
    ParseSpecialZoneValue(value, z);
    SortZoneBands(z.Bands);
    // QChar(1) separates the parts; SpecialZoneProblem refuses it inside a Gasse. The bands are
    // sorted first, so the order of the time rows does not change the key.
    QString id = z.Gasse + QChar(1) + QString::number(z.Takt) + QChar(1) + z.Maske;
    for (const TZoneBand &b : std::as_const(z.Bands))
        id += QChar(1) + QString::number(b.StartSec) + QChar(1) + QString::number(b.Preis, 'g', 17);
    return id;
}

// The zones of one tariff as the import knows them: those stored and those added.
struct TImportTarget
{
    // The next value added gets the key count + 1.
    int count = 0; // Sonder1..count hold values
    // Catches a value that differs from a stored one only in letter case.
    QSet<QString> folded; // values without regard to letter case
    QSet<QString> identities;
    IniValues added;
    QList<int> lines; // the lines of the values added
};
} // namespace

TSpecialZones::ImportOutcome TSpecialZones::Import(const QStringList &lines, const QString &rights)
{
    ImportOutcome out;
    QHash<int, TImportTarget> known;
    // One transaction spans the whole import, so the new zones are committed together or not at
    // all.
    TSqlTransaction tx(m_dm.Database());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (BetweenLines)
            BetweenLines();
        const QString &line = lines.at(i);
        // Blank lines are skipped without a message.
        if (line.trimmed().isEmpty())
            continue;
        const QString where = QStringLiteral("Zeile %1: ").arg(i + 1);
        // The tariff is the text before the first ";" and must lie from 0 to 31. "32;A;1;0", or a
        // line with no ";", is reported with its 1-based line number.
        const int semi = int(line.indexOf(u';'));
        const std::optional<int> tariff = semi < 0 ? std::nullopt : ParseInt(line.left(semi));
        if (!tariff || *tariff < 0 || *tariff > 31) {
            out.BadLines.append(where + QStringLiteral("keine Tarifnummer von 0 bis 31"));
            continue;
        }
        const QString value = line.mid(semi + 1);
        if (const QString problem = SpecialZoneProblem(value); !problem.isEmpty()) {
            out.BadLines.append(where + problem);
            continue;
        }
        // The length is checked after the content, so a value that is both too long and malformed
        // reports the content problem.
        if (value.size() > DbWidth::IniValue) {
            out.BadLines.append(where + QStringLiteral("länger als %1 Zeichen").arg(DbWidth::IniValue));
            continue;
        }
        if (!HasRight(rights, QStringLiteral("T") + QString::number(*tariff))) {
            out.BadLines.append(where + QStringLiteral("keine Berechtigung für Tarif %1").arg(*tariff));
            continue;
        }
        // A tariff's stored values are read once, on its first line.
        auto it = known.find(*tariff);
        if (it == known.end()) {
            TImportTarget t;
            const QStringList values = storedValues(Section(*tariff));
            t.count = int(values.size());
            for (const QString &v : values) {
                t.folded.insert(v.toCaseFolded());
                t.identities.insert(zoneIdentity(v));
            }
            it = known.insert(*tariff, t);
        }
        TImportTarget &t = it.value();
        const QString identity = zoneIdentity(value);
        // A zone already stored, or met earlier in the file, is skipped silently; it counts
        // neither as imported nor as bad.
        if (t.folded.contains(value.toCaseFolded()) || t.identities.contains(identity))
            continue;
        // The key follows the last one stored, so that the tariff model reads on without a gap.
        ++t.count;
        t.added.append({ key(t.count), value });
        t.lines.append(int(i));
        t.folded.insert(value.toCaseFolded());
        t.identities.insert(identity);
    }
    // The new keys of each tariff are written by statements prepared once, in parts, so that
    // the window keeps handling its events while thousands of zones are stored.
    constexpr int Part = 1000;
    QList<int> stored;
    bool ok = true;
    for (auto it = known.cbegin(); ok && it != known.cend(); ++it) {
        for (qsizetype from = 0; from < it->added.size(); from += Part) {
            if (!m_store.WriteStrings(Section(it.key()), it->added.mid(from, Part))) {
                ok = false;
                break;
            }
            if (BetweenLines)
                BetweenLines();
        }
        // A tariff's lines count as stored only when all of its parts were written.
        if (ok)
            stored += it->lines;
    }
    // A failed write skips the commit.
    if (ok)
        commitOrLog(tx, &ok);
    // On any failure every line that would have added a zone is reported, in file order, and
    // Imported is 0.
    if (!ok) {
        std::sort(stored.begin(), stored.end());
        QList<int> all;
        for (auto it = known.cbegin(); it != known.cend(); ++it)
            all += it->lines;
        std::sort(all.begin(), all.end());
        for (int i : std::as_const(all))
            out.BadLines.append(QStringLiteral("Zeile %1: nicht gespeichert").arg(i + 1));
        out.Imported = 0;
        return out;
    }
    // Imported counts the new zones, one per accepted line.
    out.Imported = int(stored.size());
    return out;
}
