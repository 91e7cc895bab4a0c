#include "UTarifAdmin.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UIniStore.h"
#include "UMandant.h"
#include "USGasse.h"
#include "USonderZone.h"
#include "USqlBind.h"
#include "UTarife.h"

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
    const TTarif t = TTarif::ReadKeys(m_store, idx);
    TTarifA r;
    r.idx = idx;
    r.Name = t.Name;
    r.PinLen = t.PinLen;
    r.Einheit = t.Einheit;
    r.GrundGeb = t.GrundGeb;
    r.TVGG = t.TVGG;
    r.INetGG = t.INetGG;
    r.Switchable = t.Switchable ? 1 : 0;
    r.Formulare = t.Formulare;
    r.GuthabenPuffer = t.GuthabenPuffer;
    r.GuthabenSchwellwert = t.GuthabenSchwellwert;
    r.Pfand = t.Pfand;
    r.IsEVN = t.IsEVN ? 1 : 0;
    r.MaskEVN = t.MaskEVN;
    r.PfandEdit = t.PfandEdit;
    r.Kartentarif = t.Kartentarif;
    r.PhoneFree = t.PhoneFree ? 1 : 0;
    r.keepcard = t.keepcard ? 1 : 0;
    r.AutoBill = t.AutoBill ? 1 : 0;
    r.VirtNST = m_store.ReadString(section(idx), QStringLiteral("VirtNST"), QString()) == QLatin1String("1") ? 1 : 0;
    return r;
}

bool TTarifAdmin::Reload()
{
    m_records.clear();
    for (int n = 0; n < SlotCount; ++n)
        if (!m_store.ReadString(section(n), QStringLiteral("Name"), QString()).isEmpty())
            m_records.append(read(n));

    // The mirror is rebuilt as a whole: a reader never sees it half empty. Row 0 is written
    // like the others when slot 0 is named; an unnamed slot 0 leaves a row 0 that an
    // installation set up itself.
    TSqlTransaction tx(m_dm.Database());
    bool ok = m_dm.RunSQL(QStringLiteral("DELETE FROM TARIF WHERE IDX >= 1"));
    TSqlStatement ins(
        m_dm, QStringLiteral("UPDATE OR INSERT INTO TARIF (IDX, BEZEICHNUNG, ISCARD) VALUES (?, ?, ?) MATCHING (IDX)"));
    for (const TTarifA &r : std::as_const(m_records)) {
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

namespace {
// The keys of the page as texts of the values the model reads, with the page's captions.
struct TShownKey
{
    const char *key;
    const char *caption;
    QString value;
};

QList<TShownKey> ShownKeys(const TTarifShown &t)
{
    return { { "Name", "Tarifname", t.Name }, { "PinLen", "Pin-Länge", QString::number(t.PinLen) },
        { "Einheit", "Preis/Einheit", QString::number(t.Einheit) },
        { "GrundGeb", "Grundgebühr", QString::number(t.GrundGeb) },
        { "TVGG", "Grundgebühr TV", QString::number(t.TVGG) },
        { "INetGG", "Grundgebühr Internet", QString::number(t.INetGG) }, { "Formulare", "Formulare", t.Formulare },
        { "IsEVN", "EVN", t.IsEVN == 1 ? QStringLiteral("1") : QStringLiteral("0") },
        { "MaskEVN", "Anzahl EVN Maskierung", QString::number(t.MaskEVN) },
        { "VirtNST", "Virtuelle Nst. anzeigen", t.VirtNST == 1 ? QStringLiteral("1") : QStringLiteral("0") } };
}
} // namespace

TTarifShown TTarifAdmin::Shown(const TTarifA &r)
{
    TTarifShown t;
    t.idx = r.idx;
    t.Name = r.Name;
    t.PinLen = r.PinLen;
    t.Einheit = r.Einheit;
    t.GrundGeb = r.GrundGeb;
    t.TVGG = r.TVGG;
    t.INetGG = r.INetGG;
    t.Formulare = r.Formulare;
    t.IsEVN = r.IsEVN;
    t.MaskEVN = r.MaskEVN;
    t.VirtNST = r.VirtNST;
    return t;
}

TTarifAdmin::SaveResult TTarifAdmin::Save(
    const TTarifShown &t, const QList<TSGasse> &zones, const QString &rights, const TTarifShown *atLoad)
{
    if (t.idx < 0 || t.idx >= SlotCount)
        return BadNumber;
    if (!permitted(rights, t.idx))
        return NoRight;
    if (!atLoad || atLoad->idx != t.idx || !TTarif::ReadKeys(m_store, t.idx).InUse())
        return saveWhole(t, zones);

    // The tariff shown, saved under its own number: only the keys this page changed are
    // written, so that what another workstation stored since stays; the zones are the zone
    // editor's, which stores them itself.
    TTarifShown load = *atLoad;
    if (load.Name.size() > NameLength && t.Name == load.Name.left(NameLength))
        load.Name = t.Name; // shown cut by the field: no change
    const QList<TShownKey> mine = ShownKeys(t);
    const QList<TShownKey> then = ShownKeys(load);
    const QString s = section(t.idx);
    bool asked = false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        TSqlTransaction tx(m_dm.Database());
        const TTarifA nowRecord = read(t.idx);
        TTarifShown nowShown = Shown(nowRecord);
        if (nowShown.Name.size() > NameLength && load.Name == nowShown.Name.left(NameLength))
            nowShown.Name = load.Name;
        const QList<TShownKey> now = ShownKeys(nowShown);
        IniValues values;
        QStringList changedElsewhere;
        for (qsizetype i = 0; i < mine.size(); ++i) {
            if (mine.at(i).value == then.at(i).value)
                continue;
            values.append({ QLatin1String(mine.at(i).key), mine.at(i).value });
            if (now.at(i).value != then.at(i).value && now.at(i).value != mine.at(i).value)
                changedElsewhere.append(QString::fromUtf8(mine.at(i).caption));
        }
        if (values.isEmpty())
            return Saved;
        if (!changedElsewhere.isEmpty() && !asked) {
            const QString question
                = QStringLiteral("Dieser Tarif wurde inzwischen an einem anderen Arbeitsplatz geändert:")
                + QLatin1Char(' ') + changedElsewhere.join(QStringLiteral(", ")) + QStringLiteral("\r\n\r\n")
                + QStringLiteral("Sollen Ihre Eingaben diese Änderungen überschreiben?");
            tx.Rollback();
            if (!Confirm || !Confirm(question))
                return Refused;
            asked = true;
            continue; // read again after the question: it may have taken a while
        }
        QString why;
        if (m_store.WriteStrings(s, values) && (!tx.IsActive() || tx.Commit(&why)))
            return Saved;
        if (!why.isEmpty())
            WriteLogFile(QStringLiteral("aSQLError.Err"), QStringLiteral("COMMIT\r\rFehler!: ") + why);
    }
    return Failed;
}

TTarifAdmin::SaveResult TTarifAdmin::saveWhole(const TTarifShown &t, const QList<TSGasse> &zones)
{
    const QString s = section(t.idx);
    TSqlTransaction tx(m_dm.Database());
    // What the model reads from the slot now: a shown value equal to it is no change. A slot
    // not in use gets every shown key, so that a new tariff's section says what it holds.
    const TTarif now = TTarif::ReadKeys(m_store, t.idx);
    const bool fresh = !now.InUse();
    IniValues values;
    auto text = [&](const QString &key, const QString &shown, const QString &read) {
        if (fresh || shown != read)
            values.append({ key, shown });
    };
    auto number = [&](const QString &key, int shown, int read) {
        if (fresh || shown != read)
            values.append({ key, QString::number(shown) });
    };
    auto flag = [&](const QString &key, int shown, bool read) {
        if (fresh || (shown == 1) != read)
            values.append({ key, shown == 1 ? QStringLiteral("1") : QStringLiteral("0") });
    };
    if (!(now.Name.size() > NameLength && t.Name == now.Name.left(NameLength)))
        text(QStringLiteral("Name"), t.Name, now.Name);
    number(QStringLiteral("PinLen"), t.PinLen, now.PinLen);
    number(QStringLiteral("Einheit"), t.Einheit, now.Einheit);
    number(QStringLiteral("GrundGeb"), t.GrundGeb, now.GrundGeb);
    number(QStringLiteral("TVGG"), t.TVGG, now.TVGG);
    number(QStringLiteral("INetGG"), t.INetGG, now.INetGG);
    text(QStringLiteral("Formulare"), t.Formulare, now.Formulare);
    flag(QStringLiteral("IsEVN"), t.IsEVN, now.IsEVN);
    number(QStringLiteral("MaskEVN"), t.MaskEVN, now.MaskEVN);
    flag(QStringLiteral("VirtNST"), t.VirtNST,
        m_store.ReadString(s, QStringLiteral("VirtNST"), QString()) == QLatin1String("1"));

    QStringList present;
    m_store.ReadSection(s, present);
    // A new tariff states the keys the page does not show as "0": left absent, the model would
    // read Switchable as "1" and bar every patient of the tariff who has no credit. Keys the
    // section already holds (a slot named again, or set up by hand) keep their values.
    if (fresh) {
        for (const char *key : { "Switchable", "GuthabenPuffer", "GuthabenSchwellwert", "Pfand", "Pfandedit",
                 "Kartentarif", "PhoneFree", "keepcard", "AutoBill" }) {
            const QString k = QLatin1String(key);
            if (!present.contains(k, Qt::CaseInsensitive))
                values.append({ k, QStringLiteral("0") });
        }
    }

    // Zones the model reads as stored stay as stored; Sonder keys beyond the zones written go,
    // so that copied zones replace all of the target's.
    for (int i = 0; i < zones.size(); ++i) {
        const QString key = QStringLiteral("Sonder") + QString::number(i + 1);
        const QString value = SGasseValue(zones.at(i));
        if (!SameSpecialZone(value, m_store.ReadString(s, key, QString())))
            values.append({ key, value });
    }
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
