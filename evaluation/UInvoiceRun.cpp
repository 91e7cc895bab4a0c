#include "UInvoiceRun.h"

#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UGlobalLock.h"
#include "UIniStore.h"
#include "UMulLang.h"
#include "UPrompter.h"
#include "UReKuOut.h"
#include "USafePath.h"
#include "USqlBind.h"
#include "UTarife.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

const char InvoiceNumberLockName[] = "RECHNUNGSNR";

namespace {

const QString kNoPin = QStringLiteral(" AND (PIN IS NULL OR PIN = '')");
const QString kTalked = QStringLiteral(" AND (DAUER > 0 OR PULSE > 0)");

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

// Keys per "IN (..)" statement: well below the server's limit of list members.
constexpr int kKeysPerStatement = 250;

QString placeholders(int n)
{
    QString s;
    s.reserve(2 * n);
    for (int i = 0; i < n; ++i)
        s += i ? QStringLiteral(",?") : QStringLiteral("?");
    return s;
}

const QString kInsertInvoice
    = QStringLiteral("INSERT INTO RECHNUNG (RECHDATUM, TIMEANFANG, TIMEENDE, RECHNR, NST, EVN, "
                     "BRUTTO, NETTO, TARIF, PATID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");

// The greatest invoice number: of two numbers the one with more characters once leading
// zeros are dropped, then the greater text, so that "1000" follows "999" and "RE-0010" follows
// "RE-0009"; numbers with a prefix count like any other.
const QString kGreatestNumber = QStringLiteral(
    "SELECT FIRST 1 RECHNR FROM RECHNUNG WHERE RECHNR IS NOT NULL AND TRIM(RECHNR) <> '' "
    "ORDER BY CHAR_LENGTH(TRIM(LEADING '0' FROM RECHNR)) DESC, TRIM(LEADING '0' FROM RECHNR) DESC, "
    "CHAR_LENGTH(RECHNR) DESC");

} // namespace

// One invoice as the runs assemble it before it is produced.
struct TInvoiceRun::TInvoice
{
    struct TGroup
    {
        QString header;
        int mask = 0;
        const QList<TCallRow> *calls = nullptr; // the listed calls, read ahead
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

TInvoiceRun::~TInvoiceRun() = default;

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

TMonthShare TInvoiceRun::MonthShare(const QDateTime &from, const QDateTime &to)
{
    // Whole days of |to + 1 day - from| on the calendar and the clock on the wall, not in
    // elapsed seconds: October with its 25-hour day has 31 days, not 32.
    const qint64 secs = (from.date().daysTo(to.date()) + 1) * 86400 + from.time().secsTo(to.time());
    const qint64 n = qAbs(secs) / 86400;
    if (n <= 0)
        return {};
    if (from.date().year() != to.date().year())
        return {};
    if (from.date().month() != to.date().month())
        return { to.date().month() - from.date().month(), 1 };
    const int d = from.date().daysInMonth();
    return n == d ? TMonthShare() : TMonthShare { n, d };
}

bool TInvoiceRun::WithinStay(QDateTime &from, QDateTime &to, const QDate &admitted, const QDate &discharged)
{
    // (A period given backwards never gets here: the run refuses it.)
    if (admitted.isValid() && from < QDateTime(admitted, QTime(0, 0)))
        from = QDateTime(admitted, QTime(0, 0));
    if (discharged.isValid() && to > QDateTime(discharged, QTime(23, 59, 59)))
        to = QDateTime(discharged, QTime(23, 59, 59));
    return from <= to;
}

int TInvoiceRun::feeFor(int tariff, const QDate &admitted, const QDate &discharged)
{
    QDateTime from = m_from, to = m_to;
    if (!WithinStay(from, to, admitted, discharged))
        return 0;
    return MonthShare(from, to).Of(baseFee(tariff));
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

int TInvoiceRun::baseFee(int tariff)
{
    const auto it = m_fees.constFind(tariff);
    if (it != m_fees.cend())
        return *it;
    const int fee
        = ParseInt(m_settings.ReadString(QStringLiteral("Tarif%1").arg(tariff), QStringLiteral("GrundGeb"), QString()))
              .value_or(0);
    m_fees.insert(tariff, fee);
    return fee;
}

void TInvoiceRun::readPersons(const QList<QStringList> &entries, QList<TPerson> &persons)
{
    QList<QVariant> ids;
    for (const QStringList &entry : entries) {
        TPerson p;
        p.name = entry.value(0);
        p.firstName = entry.value(1);
        p.tariff = tariffOf(entry.value(2));
        p.number = entry.value(3);
        persons << p;
        ids << ParseInt(p.number).value_or(-1);
    }
    struct TAddress
    {
        QString town, street, station;
        QDate admitted, discharged;
    };
    QHash<int, TAddress> found;
    QSqlQuery &q = m_dm.Query_PIN();
    for (qsizetype at = 0; at < ids.size(); at += kKeysPerStatement) {
        const QList<QVariant> part = ids.mid(at, kKeysPerStatement);
        if (!m_dm.OpenQuerySQL(q,
                { QStringLiteral(
                    "SELECT PATID, ORT, STRASSE, STATION, AUFNAHME, ENTLASSUNG FROM PIN WHERE PATID IN (%1)")
                        .arg(placeholders(int(part.size()))) },
                part))
            continue;
        while (q.next())
            found.insert(q.value(0).toInt(),
                { q.value(1).toString().trimmed(), q.value(2).toString().trimmed(), q.value(3).toString().trimmed(),
                    q.value(4).toDate(), q.value(5).toDate() });
    }
    q.finish();
    for (qsizetype i = 0; i < persons.size(); ++i) {
        const auto it = found.constFind(ids[i].toInt());
        if (it == found.cend())
            continue;
        persons[i].town = it->town;
        persons[i].street = it->street;
        persons[i].station = it->station;
        persons[i].admitted = it->admitted;
        persons[i].discharged = it->discharged;
    }
}

void TInvoiceRun::sendCall(const TCallRow &call, int mask, int &listTotal)
{
    m_rec.Command = tPrintRec::ItemRow;
    m_rec.Texts[0] = dateText(call.start);
    m_rec.Texts[1].clear();
    m_rec.Texts[2] = call.start.time().toString(QStringLiteral("HH:mm"));
    m_rec.Texts[3] = MaskNumber(call.number, mask);
    m_rec.Texts[4] = QTime(0, 0).addSecs(call.seconds % 86400).toString(QStringLiteral("HH:mm:ss"));
    m_rec.Texts[5] = QString::number(call.pulses);
    m_rec.Texts[6] = money(call.amount);
    m_rec.Texts[7].clear();
    m_rec.Texts[8].clear();
    m_rec.Texts[9] = m_rec.Texts[6];
    send(m_rec);
    listTotal += call.amount;
}

TInvoiceRunResult TInvoiceRun::Run(const TInvoiceRunOptions &o)
{
    TInvoiceRunResult res;
    if (o.entries.isEmpty())
        return res;
    const std::optional<int> rate = ParseInt(o.vatText);
    if (!rate || *rate < 0) {
        res.ok = false;
        res.message
            = QStringLiteral("Der Mehrwertsteuersatz \"%1\" ist keine ganze Zahl. Es wurde keine Rechnung erstellt.")
                  .arg(o.vatText);
        return res;
    }
    m_from = PeriodTime(o.fromText);
    m_to = PeriodTime(o.toText);
    // A period given backwards would bill a whole month's fee for no time at all.
    if (m_to < m_from) {
        res.ok = false;
        res.message = QStringLiteral("Das Ende des Zeitraums (%1) liegt vor seinem Anfang (%2). "
                                     "Es wurde keine Rechnung erstellt.")
                          .arg(m_to.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                              m_from.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")));
        return res;
    }
    m_fees.clear();
    m_issuer = m_settings.ReadString(QStringLiteral("Fibu"), QStringLiteral("Rechnungssteller"), QString());
    m_currency = m_settings.ReadString(QStringLiteral("Fibu"), QStringLiteral("Waehrung"), QStringLiteral("???"));
    m_layoutsFound.clear();
    m_current.reset();
    m_lastStored.clear();
    m_archived.clear();
    if (DoPrint)
        m_printBatch.emplace();
    try {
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
    } catch (const std::exception &e) {
        // A layout the engine cannot use (or any other error inside a document) stops the run
        // here; the invoice it was on keeps its row only when its archive file was written.
        settleCurrent(res);
        res.ok = false;
        res.message = QStringLiteral("Der Rechnungslauf wurde beim Formular \"%1\" abgebrochen:\n%2")
                          .arg(QDir::toNativeSeparators(FormFileName), QString::fromStdString(e.what()));
        WriteLog(res.message);
    }
    m_current.reset();
    if (m_printBatch) {
        // The print system told the user what failed; the invoices stay in the archive.
        res.printed = m_printBatch->Flush();
        res.ok = res.ok && res.printed;
        m_printBatch.reset();
    }
    return res;
}

// The calls of one person or extension after another, by statements prepared once: the sum
// of their charges, or the calls themselves in order of start with the outgoing ones listed.
class TInvoiceRun::TKeyCalls
{
public:
    // Which of the calls read count in the charges, and which of the outgoing ones are listed:
    // all, or only those with a duration or pulses (not those with an amount only).
    enum TCalls { AllCalls, TalkedOnly };

    TKeyCalls(const QSqlDatabase &db, const QString &keyColumn, const QString &condition, const QDateTime &from,
        const QDateTime &to, TCalls charged = AllCalls, TCalls listed = AllCalls)
        : m_calls(db)
        , m_sum(db)
        , m_from(from)
        , m_to(to)
        , m_charged(charged)
        , m_listed(listed)
    {
        const QString where = QStringLiteral(" FROM CALLS WHERE %1 = ?%2 AND TIMEANFANG >= ? AND TIMEANFANG <= ?")
                                  .arg(keyColumn, condition);
        // Ordered by the whole index key, so that the index gives the order.
        const QString order = QStringLiteral(" ORDER BY %1, TIMEANFANG").arg(keyColumn);
        const QString columns = QStringLiteral("SELECT TIMEANFANG, ZIELNR, DAUER, PULSE, BETRAG");
        // A calls table without the direction lists every call.
        m_withDirection = PrepareQuery(m_calls, columns + QStringLiteral(", CALLDIRECTION") + where + order);
        m_callsReady = m_withDirection || PrepareQuery(m_calls, columns + where + order, &m_callsError);
        m_sumReady = PrepareQuery(m_sum,
            QStringLiteral("SELECT SUM(BETRAG)") + where + (charged == TalkedOnly ? kTalked : QString()), &m_sumError);
    }

    // The charges of key's calls and, with list, the calls. False with the reason in error.
    // A valid from .. to narrows the run's period for this key (a stay within it); from after
    // to reads nothing.
    bool Read(const QVariant &key, int &charges, QList<TCallRow> *list, QString *error,
        const QDateTime &from = QDateTime(), const QDateTime &to = QDateTime())
    {
        charges = 0;
        if (!(list ? m_callsReady : m_sumReady)) {
            *error = list ? m_callsError : m_sumError;
            return false;
        }
        QSqlQuery &q = list ? m_calls : m_sum;
        if (!ExecPrepared(
                q, { key, from.isValid() ? from : m_from, to.isValid() ? to : m_to }, error))
            return false;
        while (q.next()) {
            if (!list) {
                charges = q.value(0).toInt();
                break;
            }
            const int amount = q.value(4).toInt();
            const bool talked = q.value(2).toInt() > 0 || q.value(3).toInt() > 0;
            if (talked || m_charged == AllCalls)
                charges += amount;
            if (!talked && m_listed == TalkedOnly)
                continue;
            // Outgoing: "O", empty or not known.
            if (m_withDirection) {
                const QString direction = q.value(5).toString().trimmed();
                if (!direction.isEmpty() && direction != QLatin1String("O"))
                    continue;
            }
            list->append(
                { q.value(0).toDateTime(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt(), amount });
        }
        if (q.lastError().isValid()) {
            *error = SqlErrorText(q);
            q.finish();
            return false;
        }
        q.finish();
        return true;
    }

private:
    QSqlQuery m_calls, m_sum;
    bool m_withDirection = false, m_callsReady = false, m_sumReady = false;
    QString m_callsError, m_sumError;
    QDateTime m_from, m_to;
    TCalls m_charged, m_listed;
};

// The calls of many keys read ahead, in order, on a connection of its own in a thread of its
// own while the run lays out and prints the invoices before. At most kAhead keys wait to be
// taken. Where the connection cannot be opened the run reads on its own connection.
class TInvoiceRun::TCallsAhead
{
public:
    struct TRequest
    {
        QVariant key;
        bool list = false;
        QDateTime from, to; // invalid: the run's period
    };
    struct TResult
    {
        bool ok = true;
        int charges = 0;
        QList<TCallRow> calls;
        QString error;
    };

    TCallsAhead(const QSqlDatabase &db, const QString &keyColumn, const QString &condition, const QDateTime &from,
        const QDateTime &to, QList<TRequest> requests, TKeyCalls::TCalls charged = TKeyCalls::AllCalls,
        TKeyCalls::TCalls listed = TKeyCalls::AllCalls)
        : m_db(db)
        , m_keyColumn(keyColumn)
        , m_condition(condition)
        , m_from(from)
        , m_to(to)
        , m_charged(charged)
        , m_listed(listed)
        , m_requests(std::move(requests))
        , m_thread([this] { run(); })
    {
    }
    ~TCallsAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The result of the next request.
    TResult Next()
    {
        TResult r;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_ready.empty() || m_unavailable; });
            if (!m_ready.empty()) {
                r = std::move(m_ready.front());
                m_ready.pop_front();
                ++m_taken;
                lock.unlock();
                m_changed.notify_all();
                return r;
            }
        }
        // Read here what the thread could not.
        if (!m_local)
            m_local = std::make_unique<TKeyCalls>(m_db, m_keyColumn, m_condition, m_from, m_to, m_charged, m_listed);
        const TRequest &q = m_requests.at(m_taken++);
        r.ok = m_local->Read(q.key, r.charges, q.list ? &r.calls : nullptr, &r.error, q.from, q.to);
        return r;
    }

private:
    static constexpr size_t kAhead = 64;

    void run()
    {
        const QString name = QStringLiteral("quorpbx-calls-ahead-%1").arg(quintptr(this));
        {
            QSqlDatabase db = QSqlDatabase::cloneDatabase(m_db.connectionName(), name);
            if (db.open()) {
                TKeyCalls reader(db, m_keyColumn, m_condition, m_from, m_to, m_charged, m_listed);
                for (const TRequest &q : std::as_const(m_requests)) {
                    TResult r;
                    r.ok = reader.Read(q.key, r.charges, q.list ? &r.calls : nullptr, &r.error, q.from, q.to);
                    std::unique_lock<std::mutex> lock(m_mutex);
                    m_changed.wait(lock, [this] { return m_stop || m_ready.size() < kAhead; });
                    if (m_stop)
                        break;
                    m_ready.push_back(std::move(r));
                    lock.unlock();
                    m_changed.notify_all();
                }
            } else {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_unavailable = true;
            }
        }
        QSqlDatabase::removeDatabase(name);
        m_changed.notify_all();
    }

    QSqlDatabase m_db;
    QString m_keyColumn, m_condition;
    QDateTime m_from, m_to;
    TKeyCalls::TCalls m_charged, m_listed;
    QList<TRequest> m_requests;
    std::unique_ptr<TKeyCalls> m_local;
    qsizetype m_taken = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<TResult> m_ready;
    bool m_stop = false, m_unavailable = false;
    // Last: starts once everything above is there.
    std::thread m_thread;
};

bool TInvoiceRun::runExtensions(const TInvoiceRunOptions &o, bool combined, TInvoiceRunResult &res)
{
    const QString layout = m_settings.ReadString(
        QStringLiteral("Fibu"), QStringLiteral("NSTRechnungsFormular"), QStringLiteral("RechnungT1.form"));
    auto field = [](const QStringList &e, int n) { return e.value(n); };
    // An entry's PIN rule: 0 all calls, 1 only those without a PIN (PIN flag not "T").
    auto pinRule = [&](const QStringList &e) { return field(e, 4).trimmed() == QLatin1String("T") ? 0 : 1; };

    QList<QList<QStringList>> invoices;
    if (combined)
        invoices << o.entries;
    else
        for (const QStringList &e : o.entries)
            invoices << QList<QStringList> { e };
    auto evnOf = [&](const QList<QStringList> &entries) {
        return o.evn && m_tariffs.GetEVNMask(tariffOf(field(entries.first(), 1))) >= 0;
    };
    // Combined, the charges of every entry are under the first entry's PIN rule and its list
    // under its own; an entry is read once, or where the two rules differ and it has a list,
    // twice. The reads of each rule are in the order the invoices take them.
    std::array<QList<TCallsAhead::TRequest>, 2> requests;
    for (const QList<QStringList> &entries : std::as_const(invoices)) {
        const bool evn = evnOf(entries);
        for (const QStringList &e : entries) {
            const int chargeRule = pinRule(entries.first());
            const bool together = chargeRule == pinRule(e);
            requests[chargeRule].append({ field(e, 0), evn && together });
            if (evn && !together)
                requests[pinRule(e)].append({ field(e, 0), true });
        }
    }
    // Per PIN rule the calls read ahead on a connection of their own, one read per entry giving
    // its charges and its list: per extension the list also has the calls with an amount only,
    // which are not charged.
    std::array<std::unique_ptr<TCallsAhead>, 2> readers;
    for (int rule : { 0, 1 })
        if (!requests[rule].isEmpty())
            readers[rule] = std::make_unique<TCallsAhead>(m_dm.Database(), QStringLiteral("VNST"),
                (rule ? kNoPin : QString())
                    + (combined ? kTalked : QStringLiteral(" AND (DAUER > 0 OR PULSE > 0 OR BETRAG > 0)")),
                m_from, m_to, requests[rule], combined ? TKeyCalls::AllCalls : TKeyCalls::TalkedOnly);

    for (const QList<QStringList> &entries : invoices) {
        const QStringList first = entries.first();
        const QStringList last = entries.last();
        TInvoice inv;
        inv.layout = layout;
        inv.evnLayout = QStringLiteral("evn.form");
        const int evnTariff = tariffOf(field(first, 1));
        inv.evn = evnOf(entries);
        int charges = 0;
        std::vector<QList<TCallRow>> lists(entries.size());
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QStringList &e = entries.at(i);
            const int chargeRule = pinRule(first);
            const bool together = chargeRule == pinRule(e);
            TCallsAhead::TResult read = readers[chargeRule]->Next();
            if (read.ok && inv.evn && !together) {
                const int charged = read.charges;
                read = readers[pinRule(e)]->Next();
                read.charges = charged;
            }
            if (!read.ok) {
                res.ok = false;
                res.message = QStringLiteral("Die Gespräche der Nebenstelle %1 konnten nicht gelesen werden:\n%2")
                                  .arg(field(e, 0), read.error);
                return false;
            }
            charges += read.charges;
            lists[i] = std::move(read.calls);
        }
        inv.tariff = tariffOf(field(last, 1));
        inv.nst = field(last, 0);
        const int fee = feeFor(inv.tariff);
        inv.total = charges + fee;
        auto &t = inv.texts;
        t[5] = combined ? QStringLiteral("NST ") + inv.nst : inv.nst;
        t[7] = combined ? QString() : field(last, 3);
        t[11] = QStringLiteral("NST ") + inv.nst;
        t[12] = t[11];
        t[13] = field(last, 2);
        t[20] = money(fee);
        t[22] = money(charges);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const QStringList &e = entries.at(i);
            TInvoice::TGroup g;
            g.header = tr(QStringLiteral("Einzelgesprächsnachweis für Nebenstelle"))
                + QStringLiteral(" %1 ").arg(field(e, 0)) + tr(QStringLiteral("vom @FirstDay bis @LastDay"));
            g.calls = &lists[i];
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
    QList<TPerson> persons;
    readPersons(o.entries, persons);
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
        // Charged are the calls on the persons' extensions with an amount, listed those with a
        // duration or pulses: one read of both per person.
        TKeyCalls reader(m_dm.Database(), QStringLiteral("VNST"),
            QStringLiteral(" AND (BETRAG <> 0 OR DAUER > 0 OR PULSE > 0)"), m_from, m_to, TKeyCalls::AllCalls,
            TKeyCalls::TalkedOnly);
        int charges = 0;
        std::vector<QList<TCallRow>> lists(persons.size());
        // Two persons on one extension (a double room, a readmission with a second row) share
        // its calls: each extension is billed and listed once, with its first person.
        QSet<QString> stationsRead;
        std::vector<bool> listed(persons.size(), false);
        for (qsizetype i = 0; i < persons.size(); ++i) {
            const TPerson &p = persons.at(i);
            if (stationsRead.contains(p.station))
                continue;
            stationsRead.insert(p.station);
            listed[size_t(i)] = true;
            int stationCharges = 0;
            QString error;
            if (!reader.Read(p.station, stationCharges, inv.evn ? &lists[i] : nullptr, &error)) {
                res.ok = false;
                res.message = QStringLiteral("Die Gespräche der Nebenstelle %1 konnten nicht gelesen werden:\n%2")
                                  .arg(p.station, error);
                return false;
            }
            charges += stationCharges;
        }
        inv.tariff = first.tariff;
        inv.nst = last.station;
        inv.patid = ParseInt(first.number).value_or(-1);
        // One fee for the time any of the persons stayed.
        QDate admitted = first.admitted, discharged = first.discharged;
        for (const TPerson &p : std::as_const(persons)) {
            admitted = admitted.isValid() && p.admitted.isValid() ? qMin(admitted, p.admitted) : QDate();
            discharged = discharged.isValid() && p.discharged.isValid() ? qMax(discharged, p.discharged) : QDate();
        }
        const int fee = feeFor(first.tariff, admitted, discharged);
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
        for (qsizetype i = 0; i < persons.size(); ++i) {
            const TPerson &p = persons.at(i);
            if (!listed[size_t(i)])
                continue;
            TInvoice::TGroup g;
            g.header = tr(QStringLiteral("Einzelgesprächsnachweis für Nebenstelle"))
                + QStringLiteral(" %1 ").arg(p.station) + tr(QStringLiteral("vom @FirstDay bis @LastDay"));
            g.calls = &lists[i];
            g.mask = m_tariffs.GetEVNMask(first.tariff);
            inv.groups << g;
        }
        inv.evnTexts = t;
        inv.evnTexts[20].clear();
        return produce(o, inv, res);
    }

    const bool ownPinLayout = QFileInfo::exists(ProgramDir() + QStringLiteral("evnPIN.form"));
    const QString keyColumn = o.extensionInsteadOfPin ? QStringLiteral("VNST") : QStringLiteral("PATID");
    auto keyOf = [&](const TPerson &p) {
        return o.extensionInsteadOfPin ? QVariant(p.station) : QVariant(ParseInt(p.number).value_or(-1));
    };
    // Two statements prepared once and run person by person; the (key, start) index walks
    // each person's calls of the period in order. A person with an itemised list needs one
    // read: the calls of the charges and, of those, the outgoing ones for the list.
    QList<TCallsAhead::TRequest> requests;
    for (const TPerson &p : std::as_const(persons)) {
        TCallsAhead::TRequest r { keyOf(p), o.evn && m_tariffs.GetEVNMask(p.tariff) >= 0, {}, {} };
        // An extension is shared by its occupants one after another: a person pays for its
        // calls only within the stay, as for the base fee.
        if (o.extensionInsteadOfPin) {
            r.from = m_from;
            r.to = m_to;
            if (!WithinStay(r.from, r.to, p.admitted, p.discharged))
                r.to = r.from.addSecs(-1);
        }
        requests.append(r);
    }
    TCallsAhead reader(
        m_dm.Database(), keyColumn, QStringLiteral(" AND (DAUER > 0 OR PULSE > 0)"), m_from, m_to, requests);
    for (qsizetype i = 0; i < persons.size(); ++i) {
        const TPerson &p = persons.at(i);
        TInvoice inv;
        inv.layout = layout;
        inv.evnLayout = ownPinLayout ? QStringLiteral("evnPIN.form") : QStringLiteral("evn.form");
        inv.evn = o.evn && m_tariffs.GetEVNMask(p.tariff) >= 0;
        const QVariant key = keyOf(p);
        const TCallsAhead::TResult read = reader.Next();
        if (!read.ok) {
            res.ok = false;
            res.message = QStringLiteral("Die Gespräche von %1, %2 konnten nicht gelesen werden:\n%3")
                              .arg(p.name, p.firstName, read.error);
            return false;
        }
        const int charges = read.charges;
        inv.tariff = p.tariff;
        inv.patid = ParseInt(p.number).value_or(-1);
        const int fee = feeFor(p.tariff, p.admitted, p.discharged);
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
        g.header = tr(QStringLiteral("Einzelgesprächsnachweis für "))
            + QStringLiteral(" %1, %2 ").arg(p.name, p.firstName) + tr(QStringLiteral(" vom @FirstDay bis @LastDay"));
        g.calls = &read.calls;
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
    auto stop = [&](const QString &message) {
        res.ok = false;
        res.message = message;
        return false;
    };
    // A missing layout would print a bare list under a number of its own: refused before a
    // number is taken.
    if (layoutMissing(inv.layout, res) || (inv.evn && o.evnExtra && layoutMissing(inv.evnLayout, res)))
        return false;
    const int net = NetOf(inv.total, ParseInt(o.vatText).value_or(19));
    const QString total = money(inv.total);
    // While printing the number is taken and the invoice's row stored before anything is
    // archived or printed: an invoice whose row could not be stored never leaves the program,
    // and a run killed at any moment leaves no archived invoice without its row.
    SqlParamsRow row { now, m_from, m_to, QString(), inv.nst, inv.evn ? QStringLiteral("T") : QStringLiteral("F"),
        inv.total, net, inv.tariff, inv.patid };
    QString number;
    if (!printing)
        number = nextNumber(o.firstNumberText);
    else if (!storeNumber(o, row, number, res))
        return false;

    auto &t = inv.texts;
    t[0] = dateText(now);
    t[1] = number;
    t[2] = dateText(m_from);
    t[3] = dateText(m_to);
    t[6] = m_issuer;
    t[8] = money(inv.total - net);
    t[9] = total;
    t[10] = money(net);
    t[15] = m_currency;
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
    // False when the user closed the preview asking for no further ones.
    auto end = [&] {
        tPrintRec e;
        e.Command = tPrintRec::EndDocument;
        send(e);
        return !(DoPreview && PreviewEndedRun());
    };
    auto previewsEnded = [&] {
        res.endedByUser = true;
        return false;
    };
    // The row stays once the invoice's archive file is there; an invoice the engine could not
    // archive (and so did not print) gives its row and its number back (settleCurrent).
    m_current.reset();
    if (printing) {
        TCurrent c;
        c.archive = InvoiceArchivePath(InvoiceArchiveName(t[0], number, ProgramDir() + inv.layout));
        c.number = number;
        m_current = std::move(c);
    }
    auto record = [&]() -> bool {
        if (!m_current || m_current->settled)
            return true;
        if (!settleCurrent(res))
            return stop(
                QStringLiteral("Die Rechnung %1 wurde nicht archiviert und daher nicht gespeichert.").arg(number));
        return true;
    };

    begin(inv.layout, t);
    if (inv.evn) {
        if (o.evnExtra) {
            const bool goOn = end();
            if (!record())
                return false;
            if (!goOn)
                return previewsEnded();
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
            if (g.calls)
                for (const TCallRow &call : *g.calls)
                    sendCall(call, g.mask, listTotal);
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
    const bool goOn = end();
    if (!record())
        return false;
    if (!printing)
        res.numbers << number;
    m_current.reset();
    return goOn || previewsEnded();
}

bool TInvoiceRun::settleCurrent(TInvoiceRunResult &res)
{
    if (!m_current || m_current->settled)
        return true;
    m_current->settled = true;
    if (QFileInfo(m_current->archive).isFile()) {
        res.numbers << m_current->number;
        return true;
    }
    // Nothing of this invoice was archived or printed: its number was never shown to anyone.
    QString error;
    if (!m_dm.ExecSQL(QStringLiteral("DELETE FROM RECHNUNG WHERE RECHNR = ?"), { m_current->number }, &error))
        WriteLog(QStringLiteral("Die Zeile der nicht archivierten Rechnung %1 konnte nicht gelöscht werden: %2")
                     .arg(m_current->number, error));
    return false;
}

bool TInvoiceRun::layoutMissing(const QString &layout, TInvoiceRunResult &res)
{
    if (m_layoutsFound.contains(layout))
        return false;
    const QString path = ProgramDir() + layout;
    if (QFileInfo(path).isFile()) {
        m_layoutsFound.insert(layout);
        return false;
    }
    res.ok = false;
    res.message = QStringLiteral("Die Formulardatei \"%1\" fehlt. Die Rechnungen wurden nicht erstellt.")
                      .arg(QDir::toNativeSeparators(path));
    return true;
}

bool TInvoiceRun::lookUpNumber(const TInvoiceRunOptions &o, QString &number, TInvoiceRunResult &res)
{
    const TSqlLookup top = m_dm.SelectValue(kGreatestNumber);
    if (!top.ok) {
        res.ok = false;
        res.message = QStringLiteral("Die letzte Rechnungsnummer konnte nicht gelesen werden:\n%1").arg(top.error);
        return false;
    }
    const QString greatest = top.isNull() ? QString() : top.value.toString().trimmed();
    number = greatest.isEmpty() ? o.firstNumberText : IncDigitString(greatest);
    return true;
}

QString TInvoiceRun::nextNumber(const QString &first)
{
    TInvoiceRunOptions o;
    o.firstNumberText = first;
    TInvoiceRunResult res;
    QString number;
    return lookUpNumber(o, number, res) ? number : first;
}

namespace {
// The number of an archive file name "yyyymmdd_<number>.BRE" (or a name set aside with a
// suffix behind it); empty for other names.
QString numberOfArchiveName(const QString &name)
{
    const qsizetype us = name.indexOf(QLatin1Char('_'));
    const qsizetype dot = name.indexOf(QLatin1Char('.'), us + 1);
    if (us < 0 || dot < 0)
        return QString();
    const QString kind = name.mid(dot + 1, 3).toUpper();
    if (kind != QLatin1String("BRE") && kind != QLatin1String("EVN"))
        return QString();
    return name.mid(us + 1, dot - us - 1);
}
} // namespace

QString InvoiceSetAsideDir()
{
    return ProgramDir() + QStringLiteral("RechnungVerwaist/");
}

const QSet<QString> &TInvoiceRun::archivedNumbers(const QString &folder)
{
    auto it = m_archived.find(folder);
    if (it == m_archived.end()) {
        QSet<QString> numbers;
        for (const QString &f : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            const QString n = numberOfArchiveName(f);
            if (!n.isEmpty())
                numbers.insert(n);
        }
        it = m_archived.insert(folder, numbers);
    }
    return *it;
}

bool TInvoiceRun::numberInArchive(const QString &number, QStringList &notes)
{
    // Files set aside before keep their numbers from being given out again.
    if (archivedNumbers(InvoiceSetAsideDir()).contains(number)) {
        notes << QStringLiteral("Die Nummer %1 gehört zu einer beiseitegelegten Archivdatei in \"%2\" und wird "
                                "nicht vergeben.")
                     .arg(number, QDir::toNativeSeparators(InvoiceSetAsideDir()));
        return true;
    }
    const QString probe = QStringLiteral("00000000_") + number + QStringLiteral(".BRE");
    const QString folder = QFileInfo(InvoiceArchivePath(probe)).path() + QLatin1Char('/');
    if (InvoiceArchivePath(probe).isEmpty() || !archivedNumbers(folder).contains(number))
        return false;
    // An archived document without its row: left by a run that was killed before it stored it.
    // Its number was printed once already; the file goes aside and the number to no one.
    // The files hold names, addresses and calls: the folder follows the archive's rule, and a
    // link another user put at its name is not followed.
    const bool asideReady = MakePrivateFolder(InvoiceSetAsideDir());
    const QDir dir(folder);
    for (const QString &f : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (numberOfArchiveName(f) != number)
            continue;
        QString target = InvoiceSetAsideDir() + f;
        for (int i = 1; QFileInfo::exists(target); ++i)
            target = InvoiceSetAsideDir() + f + QStringLiteral(".%1").arg(i);
        const bool moved = asideReady && QFile::rename(dir.filePath(f), target);
        notes << (moved ? QStringLiteral("Die Archivdatei \"%1\" gehört zu keiner gespeicherten Rechnung; sie wurde "
                                         "nach \"%2\" verschoben, und die Nummer %3 wird nicht vergeben.")
                              .arg(QDir::toNativeSeparators(dir.filePath(f)), QDir::toNativeSeparators(target), number)
                        : QStringLiteral("Die Archivdatei \"%1\" gehört zu keiner gespeicherten Rechnung und konnte "
                                         "nicht verschoben werden; die Nummer %2 wird nicht vergeben.")
                              .arg(QDir::toNativeSeparators(dir.filePath(f)), number));
    }
    m_archived[InvoiceSetAsideDir()].insert(number);
    return true;
}

bool TInvoiceRun::storeNumber(const TInvoiceRunOptions &o, SqlParamsRow &row, QString &number, TInvoiceRunResult &res)
{
    const QString name = QString::fromLatin1(InvoiceNumberLockName);
    auto fail = [&](const QString &why) {
        res.ok = false;
        res.message = why;
        return false;
    };
    // The lock lives in the transaction that stores the row: no other workstation sees it as
    // abandoned however long this one takes, and it ends with the commit or with the program.
    TSqlTransaction tx(m_dm.Database(), TSqlTransaction::TKind::ReadCommitted);
    if (!tx.IsActive())
        return fail(QStringLiteral("Die Rechnungsnummer konnte nicht vergeben werden:\n%1").arg(tx.ErrorText()));
    TGlobalLock lock(m_dm, m_lockTiming);
    bool dbFailed = false;
    if (!lock.LockInTransaction(tx, name, &dbFailed)) {
        tx.Rollback();
        lock.Forget(name);
        return fail(QStringLiteral("Die Rechnungsnummer ist gesperrt. Bitte später erneut versuchen."));
    }
    auto rollback = [&](const QString &why) {
        tx.Rollback();
        lock.Forget(name);
        return fail(why);
    };
    // Every number up to the run's last one is stored: when the next one is still free, no
    // other workstation numbered since, and it is the greatest plus one without a search.
    QString candidate;
    if (!m_lastStored.isEmpty()) {
        const TSqlLookup taken = m_dm.SelectValue(
            QStringLiteral("SELECT 1 FROM RECHNUNG WHERE RECHNR = ?"), { IncDigitString(m_lastStored) });
        if (taken.ok && !taken.found)
            candidate = IncDigitString(m_lastStored);
    }
    if (candidate.isEmpty() && !lookUpNumber(o, candidate, res))
        return rollback(res.message);
    // A number that cannot name the archive file would be taken back after every invoice.
    if (const QString fault = InvoiceNumberFault(candidate); !fault.isEmpty())
        return rollback(QStringLiteral("Die Rechnungsnummer \"%1\" kann nicht vergeben werden. %2 Bitte die erste "
                                       "Rechnungsnummer unter Einstellungen/Rechnung berichtigen.")
                            .arg(candidate, fault));
    QStringList notes;
    for (int guard = 0; numberInArchive(candidate, notes); ++guard) {
        if (guard >= 100000)
            return rollback(QStringLiteral("Keine freie Rechnungsnummer gefunden."));
        candidate = IncDigitString(candidate);
    }
    row[3] = candidate;
    QString error;
    if (!m_dm.ExecSQL(kInsertInvoice, row, &error) || !lock.CommitAndUnlock(tx, name, &error))
        return rollback(
            QStringLiteral("Die Rechnung %1 konnte nicht gespeichert werden und wurde weder archiviert noch gedruckt:\n%2")
                .arg(candidate, error));
    number = candidate;
    m_lastStored = candidate;
    if (!notes.isEmpty()) {
        const QString text = notes.join(QLatin1Char('\n'));
        WriteLog(text);
        Prompter().Message(text, TPrompter::Warning);
    }
    return true;
}
