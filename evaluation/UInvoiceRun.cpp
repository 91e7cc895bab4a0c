#include "UInvoiceRun.h"

#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"
#include "UIniStore.h"
#include "UMulLang.h"
#include "UReKuOut.h"
#include "USqlBind.h"
#include "UTarife.h"

#include <QFileInfo>

const char InvoiceNumberLockName[] = "RECHNUNGSNR";

namespace {

const QString kDirection = QStringLiteral(" AND (CALLDIRECTION = 'O' OR CALLDIRECTION = '' OR CALLDIRECTION IS NULL)");
const QString kNoPin = QStringLiteral(" AND (PIN IS NULL OR PIN = '')");

QString dateText(const QDateTime &t)
{
    return t.date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString money(int cents)
{
    return CentsToStr(QString::number(cents));
}

int tariffOf(const QString &text)
{
    return ParseInt(text).value_or(0);
}

} // namespace

// One invoice as the runs assemble it before it is produced.
struct TInvoiceRun::TInvoice
{
    struct TGroup
    {
        QString header;
        QString where; // condition on CALLS after "WHERE", without the direction
        SqlParams params;
        int mask = 0;
    };
    std::array<QString, 32> texts; // begin command
    std::array<QString, 32> evnTexts; // begin command of the itemised list on a page of its own
    QString layout, evnLayout;
    bool evn = false;
    QString nst;
    int tariff = 0;
    int patid = -1;
    int total = 0;
    QList<TGroup> groups;
};

TInvoiceRun::TInvoiceRun(TDataModule_Hosp_Arvelo &dm, const TCustomIniStore &settings, const TTarife &tariffs)
    : m_dm(dm)
    , m_settings(settings)
    , m_tariffs(tariffs)
    , m_sink([](const tPrintRec &rec) {
        int result = 0;
        ProcessPrintRec(rec, result);
    })
{
}

QString TInvoiceRun::tr(const QString &text) const
{
    if (m_tr)
        return m_tr(text);
    return LanguageTable ? LanguageTable->Translate(text, CurrentLanguage) : text;
}

void TInvoiceRun::send(const tPrintRec &rec)
{
    m_sink(rec);
}

QDateTime TInvoiceRun::PeriodTime(const QString &text)
{
    const QDateTime t = QDateTime::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return t.isValid() ? t : QDateTime::currentDateTime();
}

double TInvoiceRun::MonthFraction(const QDateTime &from, const QDateTime &to)
{
    const qint64 n = qAbs(from.secsTo(to.addDays(1))) / 86400;
    if (n <= 0)
        return 1;
    if (from.date().year() != to.date().year())
        return 1;
    if (from.date().month() != to.date().month())
        return to.date().month() - from.date().month();
    const int d = from.date().daysInMonth();
    return n == d ? 1.0 : double(n) / d;
}

int TInvoiceRun::NetOf(int total, int ratePercent)
{
    // total * 100 / (100 + rate) in whole numbers, so that a half is seen exactly.
    const qint64 num = qint64(total) * 100;
    const qint64 den = 100 + ratePercent;
    if (den <= 0)
        return total;
    qint64 q = num / den;
    qint64 r = num % den;
    if (r < 0) {
        --q;
        r += den;
    }
    if (2 * r > den || (2 * r == den && (q % 2 != 0)))
        ++q;
    return int(q);
}

QString TInvoiceRun::MaskNumber(const QString &number, int mask)
{
    if (mask <= 0)
        return number;
    const int n = qMin(int(number.size()), mask);
    return number.left(number.size() - n) + QString(qMin(n, 20), QLatin1Char('*'));
}

int TInvoiceRun::sumValue(const QString &sql, const QList<QVariant> &params)
{
    return ParseInt(m_dm.VirtCallStoredProc(sql, params)).value_or(0);
}

int TInvoiceRun::baseFee(int tariff) const
{
    return ParseInt(m_settings.ReadString(QStringLiteral("Tarif%1").arg(tariff), QStringLiteral("GrundGeb"), QString()))
        .value_or(0);
}

QString TInvoiceRun::nextNumber(const QString &first)
{
    // The greatest number by value: leading zeros do not count and a longer number is the
    // greater, so "1000" follows "999" even though it sorts before it as text.
    const QString top = m_dm.VirtCallStoredProc(QStringLiteral(
        "SELECT FIRST 1 RECHNR FROM RECHNUNG WHERE RECHNR SIMILAR TO '[0-9]+' "
        "ORDER BY CHAR_LENGTH(TRIM(LEADING '0' FROM RECHNR)) DESC, TRIM(LEADING '0' FROM RECHNR) DESC, "
        "CHAR_LENGTH(RECHNR) DESC"));
    return top.isEmpty() ? first : IncDigitString(top);
}

bool TInvoiceRun::readPerson(const QString &entry, TPerson &p)
{
    p.name = GetToken(entry, 0, QStringLiteral("/"));
    p.firstName = GetToken(entry, 1, QStringLiteral("/"));
    p.tariff = tariffOf(GetToken(entry, 2, QStringLiteral("/")));
    p.number = GetToken(entry, 3, QStringLiteral("/"));
    QSqlQuery &q = m_dm.Query_PIN();
    if (m_dm.OpenQuerySQL(q, { QStringLiteral("SELECT ORT, STRASSE, STATION FROM PIN WHERE PATID = ?") },
            { ParseInt(p.number).value_or(-1) })
        && q.next()) {
        p.town = q.value(0).toString().trimmed();
        p.street = q.value(1).toString().trimmed();
        p.station = q.value(2).toString().trimmed();
    }
    q.finish();
    return true;
}

void TInvoiceRun::listCalls(const QString &where, const QList<QVariant> &params, int mask, int &listTotal)
{
    const QString head = QStringLiteral("SELECT TIMEANFANG, ZIELNR, DAUER, PULSE, BETRAG FROM CALLS WHERE ");
    const QString order = QStringLiteral(" ORDER BY TIMEANFANG");
    QSqlQuery &q = m_dm.Query_Calls();
    if (!m_dm.OpenQuerySQL(q, { head + where + kDirection + order }, params)
        && !m_dm.OpenQuerySQL(q, { head + where + order }, params))
        return;
    m_rec.Command = tPrintRec::ItemRow;
    while (q.next()) {
        const QDateTime start = q.value(0).toDateTime();
        const int seconds = q.value(2).toInt();
        const int amount = q.value(4).toInt();
        m_rec.Texts[0] = dateText(start);
        m_rec.Texts[1].clear();
        m_rec.Texts[2] = start.time().toString(QStringLiteral("HH:mm"));
        m_rec.Texts[3] = MaskNumber(q.value(1).toString(), mask);
        m_rec.Texts[4] = QTime(0, 0).addSecs(seconds % 86400).toString(QStringLiteral("HH:mm:ss"));
        m_rec.Texts[5] = QString::number(q.value(3).toInt());
        m_rec.Texts[6] = money(amount);
        m_rec.Texts[7].clear();
        m_rec.Texts[8].clear();
        m_rec.Texts[9] = m_rec.Texts[6];
        send(m_rec);
        listTotal += amount;
    }
    q.finish();
}

TInvoiceRunResult TInvoiceRun::Run(const TInvoiceRunOptions &o)
{
    TInvoiceRunResult res;
    if (o.entries.isEmpty())
        return res;
    const std::optional<int> rate = ParseInt(o.vatText);
    if (!rate || *rate < 0) {
        res.ok = false;
        res.message = QStringLiteral("Der Mehrwertsteuersatz \"%1\" ist keine ganze Zahl. Es wurde keine Rechnung erstellt.")
                          .arg(o.vatText);
        return res;
    }
    m_from = PeriodTime(o.fromText);
    m_to = PeriodTime(o.toText);
    switch (o.mode) {
    case TInvoiceRunOptions::PerExtension:
        runExtensions(o, false, res);
        break;
    case TInvoiceRunOptions::ExtensionsCombined:
        runExtensions(o, true, res);
        break;
    case TInvoiceRunOptions::PerPerson:
        runPersons(o, false, res);
        break;
    case TInvoiceRunOptions::PersonsCombined:
        runPersons(o, true, res);
        break;
    }
    return res;
}

bool TInvoiceRun::runExtensions(const TInvoiceRunOptions &o, bool combined, TInvoiceRunResult &res)
{
    const QString layout = m_settings.ReadString(
        QStringLiteral("Fibu"), QStringLiteral("NSTRechnungsFormular"), QStringLiteral("RechnungT1.form"));
    const QString sumSql = QStringLiteral("SELECT SUM(BETRAG) FROM CALLS WHERE VNST = ? "
                                          "AND (DAUER > 0 OR PULSE > 0) AND TIMEANFANG >= ? AND TIMEANFANG <= ?");
    auto field = [](const QString &e, int n) { return GetToken(e, n, QStringLiteral("/")); };
    auto pinRule = [&](const QString &e) { return field(e, 4).trimmed() == QLatin1String("T") ? QString() : kNoPin; };

    QList<QStringList> invoices;
    if (combined)
        invoices << o.entries;
    else
        for (const QString &e : o.entries)
            invoices << QStringList { e };

    for (const QStringList &entries : invoices) {
        const QString first = entries.first();
        const QString last = entries.last();
        TInvoice inv;
        inv.layout = layout;
        inv.evnLayout = QStringLiteral("evn.form");
        const int evnTariff = tariffOf(field(first, 1));
        inv.evn = o.evn && m_tariffs.GetEVNMask(evnTariff) >= 0;
        int charges = 0;
        for (const QString &e : entries)
            charges += sumValue(sumSql + pinRule(first), { field(e, 0), m_from, m_to });
        inv.tariff = tariffOf(field(last, 1));
        inv.nst = field(last, 0);
        const int fee = int(baseFee(inv.tariff) * MonthFraction(m_from, m_to));
        inv.total = charges + fee;
        auto &t = inv.texts;
        t[5] = combined ? QStringLiteral("NST ") + inv.nst : inv.nst;
        t[7] = combined ? QString() : field(last, 3);
        t[11] = QStringLiteral("NST ") + inv.nst;
        t[12] = t[11];
        t[13] = field(last, 2);
        t[20] = money(fee);
        t[22] = money(charges);
        for (const QString &e : entries) {
            TInvoice::TGroup g;
            g.header = tr(QStringLiteral("Einzelgesprächsnachweis für Nebenstelle")) + QStringLiteral(" %1 ").arg(field(e, 0))
                + tr(QStringLiteral("vom @FirstDay bis @LastDay"));
            g.where = QStringLiteral("VNST = ?") + pinRule(e)
                + (combined ? QStringLiteral(" AND (DAUER > 0 OR PULSE > 0)")
                            : QStringLiteral(" AND (DAUER > 0 OR PULSE > 0 OR BETRAG > 0)"))
                + QStringLiteral(" AND TIMEANFANG >= ? AND TIMEANFANG <= ?");
            g.params = { field(e, 0), m_from, m_to };
            g.mask = m_tariffs.GetEVNMask(combined ? tariffOf(field(e, 1)) : evnTariff);
            inv.groups << g;
        }
        inv.evnTexts = t;
        if (combined) {
            inv.evnTexts[7] = QStringLiteral(" ");
            inv.evnTexts[14] = field(last, 3);
        } else {
            inv.evnTexts[5] = QStringLiteral("NST ") + inv.nst;
        }
        inv.evnTexts[20].clear();
        inv.evnTexts[21] = QStringLiteral(" ");
        if (!produce(o, inv, res))
            return false;
    }
    return true;
}

bool TInvoiceRun::runPersons(const TInvoiceRunOptions &o, bool combined, TInvoiceRunResult &res)
{
    const QString layout = m_settings.ReadString(
        QStringLiteral("Fibu"), QStringLiteral("PINRechnungsFormular"), QStringLiteral("RechnungR1.form"));
    const QString period = QStringLiteral(" AND TIMEANFANG >= ? AND TIMEANFANG <= ?");
    QList<TPerson> persons;
    for (const QString &e : o.entries) {
        TPerson p;
        readPerson(e, p);
        persons << p;
    }
    if (combined) {
        for (const TPerson &p : persons)
            if (p.station.isEmpty()) {
                res.ok = false;
                res.message = QStringLiteral("Zusammenfassen nicht möglich, wegen fehlender Nebenstellenzuordnung!");
                return false;
            }
        const TPerson &first = persons.first();
        const TPerson &last = persons.last();
        TInvoice inv;
        inv.layout = layout;
        inv.evnLayout = QStringLiteral("evnPIN.form");
        inv.evn = o.evn && m_tariffs.GetEVNMask(first.tariff) >= 0;
        int charges = 0;
        for (const TPerson &p : persons)
            charges += sumValue(QStringLiteral("SELECT SUM(BETRAG) FROM CALLS WHERE VNST = ? AND BETRAG <> 0") + period,
                { p.station, m_from, m_to });
        inv.tariff = first.tariff;
        inv.nst = last.station;
        inv.patid = ParseInt(first.number).value_or(-1);
        const int fee = int(baseFee(first.tariff) * MonthFraction(m_from, m_to));
        inv.total = charges + fee;
        auto &t = inv.texts;
        t[5] = QStringLiteral("NST ") + last.station;
        t[7] = first.town;
        t[11] = first.number;
        t[13] = first.name;
        t[14] = first.firstName;
        t[20] = money(fee);
        t[21] = first.street;
        t[22] = money(charges);
        for (const TPerson &p : persons) {
            TInvoice::TGroup g;
            g.header = tr(QStringLiteral("Einzelgesprächsnachweis für Nebenstelle")) + QStringLiteral(" %1 ").arg(p.station)
                + tr(QStringLiteral("vom @FirstDay bis @LastDay"));
            g.where = QStringLiteral("VNST = ? AND (DAUER > 0 OR PULSE > 0)") + period;
            g.params = { p.station, m_from, m_to };
            g.mask = m_tariffs.GetEVNMask(first.tariff);
            inv.groups << g;
        }
        inv.evnTexts = t;
        inv.evnTexts[20].clear();
        return produce(o, inv, res);
    }

    const bool ownPinLayout = QFileInfo::exists(ProgramDir() + QStringLiteral("evnPIN.form"));
    for (const TPerson &p : persons) {
        TInvoice inv;
        inv.layout = layout;
        inv.evnLayout = ownPinLayout ? QStringLiteral("evnPIN.form") : QStringLiteral("evn.form");
        inv.evn = o.evn && m_tariffs.GetEVNMask(p.tariff) >= 0;
        const QString who = o.extensionInsteadOfPin ? QStringLiteral("VNST = ?") : QStringLiteral("PATID = ?");
        const QVariant key = o.extensionInsteadOfPin ? QVariant(p.station) : QVariant(ParseInt(p.number).value_or(-1));
        const int charges = sumValue(
            QStringLiteral("SELECT SUM(BETRAG) FROM CALLS WHERE ") + who + QStringLiteral(" AND (DAUER > 0 OR PULSE > 0)") + period,
            { key, m_from, m_to });
        inv.tariff = p.tariff;
        inv.patid = ParseInt(p.number).value_or(-1);
        const int fee = int(baseFee(p.tariff) * MonthFraction(m_from, m_to));
        inv.total = charges + fee;
        auto &t = inv.texts;
        t[5] = p.name;
        t[7] = p.town;
        t[11] = p.number;
        t[13] = p.name;
        t[14] = p.firstName;
        t[20] = money(fee);
        t[21] = p.street;
        t[22] = money(charges);
        TInvoice::TGroup g;
        g.header = tr(QStringLiteral("Einzelgesprächsnachweis für ")) + QStringLiteral(" %1, %2 ").arg(p.name, p.firstName)
            + tr(QStringLiteral(" vom @FirstDay bis @LastDay"));
        g.where = who + QStringLiteral(" AND (DAUER > 0 OR PULSE > 0)") + period;
        g.params = { key, m_from, m_to };
        g.mask = m_tariffs.GetEVNMask(p.tariff);
        inv.groups << g;
        inv.evnTexts = t;
        inv.evnTexts[5] = QStringLiteral("NST ");
        inv.evnTexts[11] = QStringLiteral("NST ");
        inv.evnTexts[12] = QStringLiteral("NST ");
        inv.evnTexts[7] = QStringLiteral(" ");
        inv.evnTexts[20].clear();
        inv.evnTexts[21] = QStringLiteral(" ");
        if (!produce(o, inv, res))
            return false;
    }
    return true;
}

bool TInvoiceRun::produce(const TInvoiceRunOptions &o, TInvoice &inv, TInvoiceRunResult &res)
{
    const QDateTime now = o.runTime.isValid() ? o.runTime : QDateTime::currentDateTime();
    const bool printing = DoPrint;
    TGlobalLock lock(m_dm);
    if (printing && !lock.LockGlobal(QString::fromLatin1(InvoiceNumberLockName))) {
        res.ok = false;
        res.message = QStringLiteral("Die Rechnungsnummer ist gesperrt. Bitte später erneut versuchen.");
        return false;
    }
    auto stop = [&](const QString &message) {
        if (printing)
            lock.UnlockGlobal(QString::fromLatin1(InvoiceNumberLockName));
        res.ok = false;
        res.message = message;
        return false;
    };
    const QString number = nextNumber(o.firstNumberText);
    const int net = NetOf(inv.total, ParseInt(o.vatText).value_or(19));
    const QString total = money(inv.total);

    auto &t = inv.texts;
    t[0] = dateText(now);
    t[1] = number;
    t[2] = dateText(m_from);
    t[3] = dateText(m_to);
    t[6] = m_settings.ReadString(QStringLiteral("Fibu"), QStringLiteral("Rechnungssteller"), QString());
    t[8] = money(inv.total - net);
    t[9] = total;
    t[10] = money(net);
    t[15] = m_settings.ReadString(QStringLiteral("Fibu"), QStringLiteral("Waehrung"), QStringLiteral("???"));
    t[27] = total;
    t[28] = inv.total > 0 ? QStringLiteral("-") + total : total;
    for (int i : { 0, 1, 2, 3, 6, 8, 9, 10, 15, 27, 28 })
        inv.evnTexts[i] = t[i];

    auto begin = [&](const QString &layout, const std::array<QString, 32> &texts) {
        FormFileName = ProgramDir() + layout;
        m_rec = tPrintRec();
        m_rec.Command = tPrintRec::BeginDocument;
        m_rec.Texts = texts;
        m_rec.Values[4] = 1;
        send(m_rec);
    };
    auto end = [&] {
        tPrintRec e;
        e.Command = tPrintRec::EndDocument;
        send(e);
    };
    // Stores the invoice's row once its archive file is there, so that no number is recorded
    // for an invoice that was not produced.
    // A file that was there before is not this invoice's: the engine keeps it and refuses.
    const QString archive = InvoiceArchivePath(InvoiceArchiveName(t[0], number, ProgramDir() + inv.layout));
    const bool archivedBefore = QFileInfo::exists(archive);
    bool recorded = !printing;
    auto record = [&]() -> bool {
        if (recorded)
            return true;
        if (archivedBefore || !QFileInfo::exists(archive))
            return stop(QStringLiteral("Die Rechnung %1 wurde nicht archiviert und daher nicht gespeichert.").arg(number));
        // The row and the release of the number lock go in one commit: a commit less per
        // invoice, and the next number is free exactly when this one is stored.
        QString error;
        TSqlTransaction tx(m_dm.Database());
        if (!tx.IsActive()
            || !m_dm.ExecSQL(QStringLiteral("INSERT INTO RECHNUNG (RECHDATUM, TIMEANFANG, TIMEENDE, RECHNR, NST, EVN, "
                                            "BRUTTO, NETTO, TARIF, PATID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                { now, m_from, m_to, number, inv.nst, inv.evn ? QStringLiteral("T") : QStringLiteral("F"), inv.total, net,
                    inv.tariff, inv.patid },
                &error)
            || !lock.CommitAndUnlock(tx, QString::fromLatin1(InvoiceNumberLockName), &error)) {
            if (error.isEmpty())
                error = tx.ErrorText();
            tx.Rollback();
            return stop(QStringLiteral("Die Rechnung %1 konnte nicht gespeichert werden:\n%2").arg(number, error));
        }
        recorded = true;
        return true;
    };

    begin(inv.layout, t);
    if (inv.evn) {
        if (o.evnExtra) {
            end();
            if (!record())
                return false;
            begin(inv.evnLayout, inv.evnTexts);
        }
        int listTotal = 0;
        for (const TInvoice::TGroup &g : inv.groups) {
            m_rec.Command = tPrintRec::GroupHeader;
            m_rec.Texts[0] = g.header;
            for (int i = 1; i <= 8; ++i)
                m_rec.Texts[i].clear();
            m_rec.Values[0] = 4;
            m_rec.Values[1] = 0;
            send(m_rec);
            listCalls(g.where, g.params, g.mask, listTotal);
        }
        m_rec.Command = tPrintRec::SumRow;
        for (int i = 0; i < 30; ++i)
            m_rec.Texts[i].clear();
        m_rec.Values[0] = 0;
        m_rec.Values[1] = 0;
        send(m_rec);
        m_rec.Texts[0] = tr(QStringLiteral("Gesamtbetrag"));
        m_rec.Texts[6] = money(listTotal);
        m_rec.Texts[9] = m_rec.Texts[6];
        send(m_rec);
    }
    end();
    if (!record())
        return false;
    res.numbers << number;
    return true;
}
