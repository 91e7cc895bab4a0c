#include "UTarifAdmin.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UIniStore.h"
#include "UMandant.h"
#include "USGasse.h"
#include "USqlBind.h"

#include <QSet>

#include <algorithm>

namespace {
QString section(int idx)
{
    return QStringLiteral("Tarif") + QString::number(idx);
}

bool permitted(const QString &rights, int idx)
{
    return HasRight(rights, QStringLiteral("T") + QString::number(idx));
}

// The keys a save writes only when the section lacks them, with the value they then get.
const QList<QPair<QString, QString>> UnshownKeys = {
    { QStringLiteral("Switchable"), QStringLiteral("0") },
    { QStringLiteral("GuthabenPuffer"), QStringLiteral("0") },
    { QStringLiteral("GuthabenSchwellwert"), QStringLiteral("0") },
    { QStringLiteral("Pfand"), QStringLiteral("0") },
    { QStringLiteral("Pfandedit"), QStringLiteral("0") },
    { QStringLiteral("Kartentarif"), QStringLiteral("0") },
    { QStringLiteral("PhoneFree"), QStringLiteral("0") },
    { QStringLiteral("keepcard"), QStringLiteral("0") },
    { QStringLiteral("AutoBill"), QStringLiteral("0") },
};
} // namespace

QString TTarifA::ListLine() const
{
    return (idx >= 0 && idx <= 9 ? QStringLiteral(" ") : QString()) + QString::number(idx) + QStringLiteral(" - ")
        + Name;
}

TTarifAdmin::TTarifAdmin(TCustomIniStore &store, TDataModule_Hosp_Arvelo &dm)
    : m_store(store)
    , m_dm(dm)
{
}

TTarifA TTarifAdmin::read(int idx) const
{
    const QString s = section(idx);
    // Absent: the default; present but not a whole number: the fallback.
    auto num = [&](const char *key, const char *def, int fallback) {
        return StrToIntDef(m_store.ReadString(s, QLatin1String(key), QLatin1String(def)), fallback);
    };
    TTarifA r;
    r.idx = idx;
    r.Name = m_store.ReadString(s, QStringLiteral("Name"), QString());
    r.PinLen = num("PinLen", "-1", -1);
    r.Einheit = num("Einheit", "1200", 1200);
    r.GrundGeb = num("GrundGeb", "0", 0);
    r.TVGG = num("TVGG", "0", 0);
    r.INetGG = num("INetGG", "0", 0);
    r.Switchable = num("Switchable", "0", 0);
    r.Formulare = m_store.ReadString(s, QStringLiteral("Formulare"), QString());
    r.GuthabenPuffer = num("GuthabenPuffer", "0", 0);
    r.GuthabenSchwellwert = num("GuthabenSchwellwert", "0", r.GuthabenPuffer);
    r.Pfand = num("Pfand", "0", 0);
    r.IsEVN = num("IsEVN", "0", 0);
    r.MaskEVN = num("MaskEVN", "0", 0);
    r.PfandEdit = num("PfandEdit", "0", 0);
    r.Kartentarif = num("Kartentarif", "0", 0);
    r.PhoneFree = num("PhoneFree", "0", 0);
    r.keepcard = num("keepcard", "1", 1);
    r.AutoBill = num("AutoBill", "0", 0);
    r.VirtNST = num("VirtNST", "0", 0);
    return r;
}

bool TTarifAdmin::Reload()
{
    m_records.clear();
    for (int n = 0; n < SlotCount; ++n)
        if (!m_store.ReadString(section(n), QStringLiteral("Name"), QString()).isEmpty())
            m_records.append(read(n));

    // The mirror is rebuilt as a whole: a reader never sees it half empty.
    TSqlTransaction tx(m_dm.Database());
    bool ok = m_dm.RunSQL(QStringLiteral("DELETE FROM TARIF WHERE IDX >= 1"));
    TSqlStatement ins(m_dm, QStringLiteral("INSERT INTO TARIF (IDX, BEZEICHNUNG, ISCARD) VALUES (?, ?, ?)"));
    for (const TTarifA &r : std::as_const(m_records)) {
        if (r.idx < 1)
            continue;
        QString why;
        if (!ins.Exec(
                { r.idx, r.Name.left(60), r.Kartentarif == 1 ? QStringLiteral("T") : QStringLiteral("F") }, &why)) {
            WriteLogFile(QStringLiteral("aSQLError.Err"), ins.Sql() + QStringLiteral("\r\rFehler!: ") + why);
            ok = false;
        }
    }
    QString why;
    if (tx.IsActive() && !tx.Commit(&why)) {
        WriteLogFile(QStringLiteral("aSQLError.Err"), QStringLiteral("COMMIT\r\rFehler!: ") + why);
        return false;
    }
    return ok;
}

const TTarifA *TTarifAdmin::Find(int idx) const
{
    for (const TTarifA &r : m_records)
        if (r.idx == idx)
            return &r;
    return nullptr;
}

QList<TTarifA> TTarifAdmin::Permitted(const QString &rights) const
{
    QList<TTarifA> l;
    for (const TTarifA &r : m_records)
        if (permitted(rights, r.idx))
            l.append(r);
    return l;
}

TTarifAdmin::SaveResult TTarifAdmin::Save(const TTarifShown &t, const QList<TSGasse> &zones, const QString &rights)
{
    if (t.idx < 0 || t.idx >= SlotCount)
        return BadNumber;
    if (!permitted(rights, t.idx))
        return NoRight;
    const QString s = section(t.idx);
    IniValues values = {
        { QStringLiteral("Name"), t.Name },
        { QStringLiteral("PinLen"), QString::number(t.PinLen) },
        { QStringLiteral("Einheit"), QString::number(t.Einheit) },
        { QStringLiteral("GrundGeb"), QString::number(t.GrundGeb) },
        { QStringLiteral("TVGG"), QString::number(t.TVGG) },
        { QStringLiteral("INetGG"), QString::number(t.INetGG) },
        { QStringLiteral("Formulare"), t.Formulare },
        { QStringLiteral("IsEVN"), QString::number(t.IsEVN) },
        { QStringLiteral("MaskEVN"), QString::number(t.MaskEVN) },
        { QStringLiteral("VirtNST"), QString::number(t.VirtNST) },
    };
    // The section's keys, read once: unshown keys it lacks get their value, and Sonder keys
    // beyond the zones written go, so that copied zones replace all of the target's.
    TSqlTransaction tx(m_dm.Database());
    QStringList present;
    m_store.ReadSection(s, present);
    QSet<QString> keys;
    for (const QString &k : std::as_const(present))
        keys.insert(k.toUpper());
    for (const auto &kv : UnshownKeys)
        if (!keys.contains(kv.first.toUpper()))
            values.append(kv);
    for (int i = 0; i < zones.size(); ++i)
        values.append({ QStringLiteral("Sonder") + QString::number(i + 1), SGasseValue(zones.at(i)) });
    QStringList extra;
    for (const QString &k : std::as_const(present)) {
        const QString upper = k.toUpper();
        if (upper.startsWith(QLatin1String("SONDER")) && StrToIntDef(upper.mid(6), 0) > zones.size())
            extra.append(k);
    }

    bool ok = m_store.WriteStrings(s, values);
    ok = m_store.DeleteKeys(s, extra) && ok;
    if (!ok)
        return Failed;
    QString why;
    if (tx.IsActive() && !tx.Commit(&why)) {
        WriteLogFile(QStringLiteral("aSQLError.Err"), QStringLiteral("COMMIT\r\rFehler!: ") + why);
        return Failed;
    }
    return Saved;
}

TTarifAdmin::SaveResult TTarifAdmin::Delete(int idx, const QString &rights)
{
    if (idx < 0 || idx >= SlotCount)
        return BadNumber;
    if (!permitted(rights, idx))
        return NoRight;
    return m_store.EraseSection(section(idx)) ? Saved : Failed;
}

QStringList TTarifAdmin::TariffChoiceItems(TDataModule_Hosp_Arvelo &dm, const QString &rights)
{
    QSet<int> allowed;
    for (const QString &n : TariffRights(rights).split(QLatin1Char(',')))
        if (const std::optional<int> v = ParseInt(n))
            allowed.insert(*v);
    QStringList items;
    QSqlQuery q;
    if (!dm.Prepare(q, QStringLiteral("SELECT IDX, BEZEICHNUNG FROM TARIF ORDER BY IDX")) || !ExecPrepared(q, {}))
        return items;
    while (q.next()) {
        const int idx = q.value(0).toInt();
        if (!allowed.contains(idx))
            continue;
        // Number, " - ", name padded so that every item has one width.
        const QString number = QString::number(idx);
        items.append(number + QStringLiteral(" - ") + q.value(1).toString().leftJustified(62 - int(number.size())));
    }
    std::sort(items.begin(), items.end());
    return items;
}

bool AcceptDigitOnly(QString &text, int &caret)
{
    if (text.isEmpty() || caret <= 0 || caret > text.size())
        return false;
    const QChar c = text.at(caret - 1);
    if (c >= u'0' && c <= u'9')
        return true;
    text.remove(caret - 1, 1);
    --caret;
    return false;
}

void FilterTariffNumber(QString &text, int &caret)
{
    if (AcceptDigitOnly(text, caret) && StrToIntDef(text, 0) >= TTarifAdmin::SlotCount) {
        text.remove(caret - 1, 1);
        --caret;
    }
}
