// quorpbx-benchsite DB [--persons N] [--calls M] [--days D] [--extensions E] [--seed S]
//                      [/N=user /P=password]
//
// Builds a site of realistic volume for benchmarks: four tariffs with special zones, E
// extensions, N persons with PINs (about a third discharged) and their ledgers, and M calls
// spread over the last D days (ending yesterday) with direction, duration, units, trunk and
// dialled number. Calls are priced and booked as the importer books them: a priced call of a
// current person raises TELE and TELESUM of the person's newest ledger row (a kind-5 row opens
// the period of a person without one), gets that row's EVENTID and one BUCHUNGEN row; every
// other call keeps EVENTID 0. So each ledger row's TELE is the sum of BETRAG of the calls
// that name it, and BUCHUNGEN holds one row per booked call.
//
// DB is a file path (embedded) or host:/path or host/port:/path (server). It is created from
// the schema when it does not exist; an existing database must not hold persons or calls yet.
// The account: /N=user and /P=password, else ISC_USER/ISC_PASSWORD, else SYSDBA/masterkey.
// Defaults: 2000 persons, 100000 calls, 90 days, 500 extensions, seed 1. The same options
// and the same day give the same site. Prints one line with the counts and the seconds taken.

#include "MyDBIniFil.h"
#include "ToolAccount.h"
#include "UCreateDb.h"
#include "UFirebirdEnv.h"
#include "USqlBind.h"
#include "UTarife.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <ibase.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The defaults here apply only until ParseOptions overwrites them. The account always comes from
// TakeAccount, and the counts come from the -- options.
struct Options
{
    QString database;
    QString user = QStringLiteral("SYSDBA");
    QString password = QStringLiteral("masterkey");
    int persons = 2000;
    int calls = 100000;
    int days = 90;
    int extensions = 500;
    quint64 seed = 1;
};

// Seconds per day. Every day value below is a multiple of it, counted from BaseDate.
constexpr qint64 Day = 86400;
// These indexes are switched inactive for the whole fill and switched active again afterwards,
// including after a failed fill.
const char *const CallIndexes[]
    = { "IX_CALLS_TIMEANFANG", "IX_CALLS_VNST", "IX_CALLS_PATID", "IX_CALLS_EVENTID", "IX_CALLS_REACH" };
// Date-times are seconds since 30.12.1899 00:00 local (the importer's day numbers times 86400).
const QDate BaseDate(1899, 12, 30);

// Example: 31.12.1899 is one day after BaseDate, so it gives 1 × 86400 = 86400.
qint64 dayStart(const QDate &d)
{
    return BaseDate.daysTo(d) * Day;
}

// The seconds split into whole days and the rest of the day. For example, 90000 gives d = 1 and a
// rest of 3600, so 31.12.1899 01:00:00.
QDateTime toDateTime(qint64 s)
{
    // UTC merely keeps the wall time as written: the driver stores date and time of day only.
    const qint64 d = s / Day;
    return QDateTime(BaseDate.addDays(d), QTime::fromMSecsSinceStartOfDay(int((s - d * Day) * 1000)), Qt::UTC);
}

// Integer division drops the time of day, so any second of a day gives that day's date.
QDate toDate(qint64 s)
{
    return BaseDate.addDays(s / Day);
}

// Each Tariff becomes the settings section Tarif<slot>, with a Name key and its keys written as
// given, plus one TARIF row with IDX = slot.
struct Tariff
{
    int slot;
    const char *name;
    QList<QPair<const char *, const char *>> keys;
};

// Slot 0 prices the staff extensions, 1 to 3 are the persons' tariffs.
const QList<Tariff> &SiteTariffs()
{
    // The keys and values are written as text without checks. Their meaning lies with TTarife,
    // which reads them back in Build for the pricing.
    static const QList<Tariff> t = {
        { 0, "Standard", { { "Einheit", "12" }, { "Switchable", "0" }, { "IsEVN", "1" }, { "MaskEVN", "0" } } },
        { 1, "Patient",
            { { "Einheit", "10" }, { "Switchable", "1" }, { "GuthabenPuffer", "500" }, { "GuthabenSchwellwert", "300" },
                { "Pfand", "1000" }, { "PinLen", "6" }, { "GrundGeb", "150" }, { "IsEVN", "1" }, { "MaskEVN", "3" },
                { "Sonder1", "0800;60;00000000;00:00;0" }, { "Sonder2", "0900;60;00000000;00:00;99" },
                { "Sonder3", "00;60;00000000;00:00;39;08:00;59;20:00;39" },
                { "Sonder4", "015;60;00000220;00:00;9;08:00;19;18:00;12;07:00;9" },
                { "Sonder5", "016;60;00000220;00:00;9;08:00;19;18:00;12" },
                { "Sonder6", "017;60;00000220;00:00;9;08:00;19;18:00;12" } } },
        { 2, "Privatpatient",
            { { "Einheit", "8" }, { "Switchable", "0" }, { "PinLen", "6" }, { "IsEVN", "1" }, { "MaskEVN", "0" },
                { "Sonder1", "0800;60;00000000;00:00;0" }, { "Sonder2", "00;30;00000000;00:00;19,5;08:00;29,5" },
                { "Sonder3", "01;60;00000000;00:00;7,5;08:00;14;18:00;9" } } },
        { 3, "Personal",
            { { "Einheit", "12" }, { "Switchable", "0" }, { "PinLen", "-6" }, { "IsEVN", "0" },
                { "Sonder1", "0800;60;00000000;00:00;0" } } },
    };
    return t;
}

// A generated person. All times are seconds since BaseDate, and the day values are day starts.
struct Person
{
    int patid;
    int tariff;
    int extension; // index
    qint64 admitted; // seconds (the admission row's time; the admission day is its date)
    qint64 discharged; // 0: current
    // makePersons clamps both values to the calls' days, so a stay that ended before the first day
    // of calls gives first > last and the person makes no calls.
    qint64 firstCallDay, lastCallDay; // day starts; first > last: no calls
    qint64 payment; // 0: none
    int paymentCents;
    // Without an opening row, the person's first booked call opens the ledger with a kind-5 row.
    bool openingRow; // admitted with a technical row (else the first booking opens a kind-5 row)
    // A PIN runs from 100000 to 999999: six digits and the terminator, which fits the twelve
    // bytes.
    char pin[12];
};

// Person: the holder's PIN, booked to the holder. Unknown: a made-up PIN. Discharged: the PIN of a
// person already discharged; the call names the person, but nothing is booked.
enum class PinKind : quint8 { None, Person, Unknown, Discharged };

// A generated call. start is in seconds since BaseDate, and dauer is the duration in seconds (0
// when unanswered).
struct Call
{
    qint64 start;
    int dauer;
    int units;
    int extension;
    int person; // index into persons, -1: none
    // Set only by priceAndBook: the charge for outgoing calls, 0 for the others.
    int charge;
    // Index into m_rows. It is set only when a person's call has a charge above 0.
    int row; // ledger row index, -1: not booked
    // The PATID of the person who made the call. It is set for every PinKind::Person call, even
    // one priced at 0, and stays -1 for all other calls.
    int patid;
    char direction;
    PinKind pinKind;
    // The dialled number, held as a NUL-terminated string. The longest shape makeCalls builds has
    // 13 digits.
    char ziel[20];
};

// One KASSENBUCH row. The kind is written as KONTOIDX: 1 for a payment, 6 for an admission's
// opening row, and 5 for a period that a booked call opens.
struct LedgerRow
{
    int patid;
    int tariff;
    int kind;
    qint64 time;
    int zahle;
    int tele = 0; // raised by the calls booked onto the row
    // The sum of TELE and of ZAHLE over the person's earlier rows. TELESUM = carriedTele + tele,
    // and ZAHLESUM works the same way.
    int carriedTele = 0; // TELESUM the row began with
    int carriedZahle = 0;
    int eventId = 0;
};

// All randomness comes from one seeded 64-bit Mersenne Twister. The site therefore depends on the
// seed and on the exact order of the draws, so an extra or reordered draw changes everything
// generated after it.
class Rng
{
public:
    explicit Rng(quint64 seed)
        : m_gen(seed)
    {
    }
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_gen); } // inclusive
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(m_gen) < p; }
    double exponential(double mean) { return std::exponential_distribution<double>(1.0 / mean)(m_gen); }
    // Writes n digits plus a terminator, so out needs n + 1 bytes.
    void digits(char *out, int n)
    {
        for (int i = 0; i < n; ++i)
            out[i] = char('0' + range(0, 9));
        out[n] = 0;
    }
    // A second of the day, most calls by day and in the evening.
    int timeOfDay()
    {
        // Relative weights of the 24 hours. Hours 10, 11, 15 and 16 weigh 10 and hour 3 weighs
        // 0.3, so those busy hours get about 33 times as many calls as hour 3.
        static const double weights[24]
            = { 1, 0.5, 0.3, 0.3, 0.3, 0.5, 2, 4, 7, 9, 10, 10, 8, 8, 9, 10, 10, 9, 9, 8, 7, 5, 3, 2 };
        // The distribution is static but draws from the generator it is given, so every draw still
        // comes from m_gen. Example: hour 9 gives a second from 32400 to 35999.
        static std::discrete_distribution<int> hours(std::begin(weights), std::end(weights));
        return hours(m_gen) * 3600 + range(0, 3599);
    }

private:
    std::mt19937_64 m_gen;
};

// Build sets the calls' days and writes the settings, then makePersons, makeCalls and priceAndBook
// fill the vectors in memory, and writeRows inserts them. Each step reads what the step before it
// left.
class SiteBuilder
{
public:
    SiteBuilder(const Options &o, QSqlDatabase db)
        : m_o(o)
        , m_db(db)
        , m_rng(o.seed)
    {
    }

    bool Build(QString *error);
    QString Summary() const
    {
        return QStringLiteral("%1 persons, %2 extensions, %3 calls (%4 booked), %5 ledger rows")
            .arg(m_persons.size())
            .arg(m_o.extensions)
            .arg(m_calls.size())
            .arg(m_booked)
            .arg(m_rows.size());
    }

private:
    // Always returns false, so a caller can return its result straight away.
    bool fail(QString *error, const QString &what, const QSqlQuery &q)
    {
        if (error)
            *error = what + QStringLiteral(": ") + SqlErrorText(q);
        return false;
    }
    bool writeSettings(QString *error);
    void makePersons();
    void makeCalls();
    void priceAndBook(const TTarife &tariffs);
    bool writeRows(QString *error);
    // Index 0 is "200" and index 499 is "699".
    QString extension(int i) const { return QString::number(200 + i); }
    // Rooms hold the persons' phones; every fifth extension is a staff phone of tariff 0.
    bool isRoom(int i) const { return i % 5 != 4 || m_o.extensions < 2; }
    int extensionTariff(int i) const { return isRoom(i) ? 1 : 0; }

    Options m_o;
    QSqlDatabase m_db;
    Rng m_rng;
    // The first day of calls and today's start. The calls fall on m_o.days days, the last of them
    // yesterday.
    qint64 m_first = 0, m_end = 0; // the calls' days: [m_first, m_end)
    std::vector<Person> m_persons;
    std::vector<Call> m_calls;
    std::vector<LedgerRow> m_rows;
    // Points to the tariffs that live in Build, and only while Build runs.
    const TTarife *m_tariffs = nullptr;
    // The number of calls that got a ledger row, which equals the number of BUCHUNGEN rows
    // written.
    int m_booked = 0;
};

bool SiteBuilder::writeSettings(QString *error)
{
    TMyDBIniFile store(m_db, QStringLiteral("hospital.ini"));
    // The settings are written through the store, outside the transaction below.
    for (const Tariff &t : SiteTariffs()) {
        const QString sec = QStringLiteral("Tarif%1").arg(t.slot);
        bool ok = store.WriteString(sec, QStringLiteral("Name"), QString::fromUtf8(t.name));
        for (const auto &kv : t.keys)
            ok = ok && store.WriteString(sec, QString::fromLatin1(kv.first), QString::fromLatin1(kv.second));
        if (!ok) {
            if (error)
                *error = QStringLiteral("settings of %1 not written").arg(sec);
            return false;
        }
    }
    // TARIF and all NST rows go in one transaction, so a failure leaves none of them committed.
    TSqlTransaction tx(m_db);
    QSqlQuery q(m_db);
    if (!q.prepare(QStringLiteral("INSERT INTO TARIF (IDX, BEZEICHNUNG, ISCARD) VALUES (?, ?, 'F')")))
        return fail(error, QStringLiteral("TARIF"), q);
    for (const Tariff &t : SiteTariffs()) {
        q.bindValue(0, t.slot);
        q.bindValue(1, QString::fromUtf8(t.name));
        if (!q.exec())
            return fail(error, QStringLiteral("TARIF"), q);
    }
    if (!q.prepare(QStringLiteral("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN, MULTIPBX) "
                                  "VALUES (?, ?, ?, ?, ?, '')")))
        return fail(error, QStringLiteral("NST"), q);
    for (int i = 0; i < m_o.extensions; ++i) {
        // 40 extensions make a ward. For example, i = 85 is ward 3, department "Station 3" and
        // cost centre KST4103, while staff extensions all get KST9000.
        const int ward = i / 40 + 1;
        q.bindValue(0, extension(i));
        q.bindValue(1, extensionTariff(i));
        q.bindValue(2, isRoom(i) ? QStringLiteral("Station %1").arg(ward) : QStringLiteral("Verwaltung"));
        q.bindValue(3, QStringLiteral("KST%1").arg(isRoom(i) ? 4100 + ward : 9000));
        // Room extensions take a PIN (ISPIN 'T') and staff extensions do not.
        q.bindValue(4, QString::fromLatin1(isRoom(i) ? "T" : "F"));
        if (!q.exec())
            return fail(error, QStringLiteral("NST"), q);
    }
    QString why;
    if (!tx.Commit(&why)) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

// m_first and m_end must already be set by Build, because every date here is placed relative to
// them.
void SiteBuilder::makePersons()
{
    m_persons.resize(m_o.persons);
    std::vector<int> rooms;
    for (int i = 0; i < m_o.extensions; ++i)
        if (isRoom(i))
            rooms.push_back(i);
    // Unique six-digit PINs: a random odd step through 100000..999999 visits each number once.
    const int pinSpace = 900000;
    int pinAt = m_rng.range(0, pinSpace - 1);
    const int pinStep = 7919 * 2 + 1; // coprime with 900000 (= 2^5 3^2 5^5)
    for (int i = 0; i < m_o.persons; ++i) {
        Person &p = m_persons[i];
        p.patid = i + 1;
        const int r = m_rng.range(0, 99);
        // r from 0 to 69 gives tariff 1 (70%), 70 to 89 gives tariff 2 (20%), and 90 to 99 gives
        // tariff 3 (10%).
        p.tariff = r < 70 ? 1 : r < 90 ? 2 : 3;
        // Tariff-3 persons may use any extension. The others get a room, unless no room exists.
        p.extension = p.tariff == 3 || rooms.empty() ? m_rng.range(0, m_o.extensions - 1)
                                                     : rooms[m_rng.range(0, int(rooms.size()) - 1)];
        // Stays of 2 to 30 days, beginning up to 30 days before the first day of calls.
        const qint64 admitDay = m_first + qint64(m_rng.range(-30, m_o.days - 1)) * Day;
        // Tariff 3 stays days + 60 days. Even the earliest admission, m_first − 30 days, then ends
        // at m_end + 30 days, so tariff-3 persons are never discharged.
        const int length = p.tariff == 3 ? m_o.days + 60 : m_rng.range(2, 30);
        // The admission time falls between 07:00 and 11:00 of the admission day.
        p.admitted = admitDay + 7 * 3600 + m_rng.range(0, 4 * 3600);
        const qint64 dischargeDay = admitDay + length * Day;
        // A discharge on or after today counts as current, which is stored as 0.
        p.discharged = dischargeDay < m_end ? dischargeDay : 0;
        // Calls on the days after admission up to the day before discharge.
        p.firstCallDay = qMax(admitDay + Day, m_first);
        // Example with days = 90: admitted 10 days before m_first, with a 5-day stay. Discharge is
        // then m_first − 5 days, so lastCallDay = m_first − 6 days, which lies before firstCallDay
        // = m_first, and the person makes no calls.
        p.lastCallDay = qMin(p.discharged ? dischargeDay - Day : m_end - Day, m_end - Day);
        // 95% of persons get an opening row.
        p.openingRow = m_rng.range(0, 99) >= 5;
        p.payment = 0;
        p.paymentCents = 0;
        // Only tariff-1 persons with an opening row pay: 1000 to 10000 in steps of 1000, at noon
        // of a day of the stay. That day may lie after today, and such payments are still booked
        // at the end of priceAndBook.
        if (p.tariff == 1 && p.openingRow) {
            p.payment = admitDay + qint64(m_rng.range(0, length - 1)) * Day + 12 * 3600;
            p.paymentCents = m_rng.range(1, 10) * 1000;
        }
        std::snprintf(p.pin, sizeof p.pin, "%d", 100000 + pinAt);
        pinAt = int((qint64(pinAt) + pinStep) % pinSpace);
    }
}

void SiteBuilder::makeCalls()
{
    // Only persons with at least one call day can make PIN calls.
    std::vector<int> callers;
    for (int i = 0; i < int(m_persons.size()); ++i)
        if (m_persons[i].firstCallDay <= m_persons[i].lastCallDay)
            callers.push_back(i);
    // discharged and m_end are both day starts, so discharged ≤ m_end − 2 days. The day after the
    // discharge is then at most yesterday, which keeps these calls within the calls' days.
    std::vector<int> gone;
    for (int i = 0; i < int(m_persons.size()); ++i)
        if (m_persons[i].discharged && m_persons[i].discharged < m_end - Day)
            gone.push_back(i);

    m_calls.resize(m_o.calls);
    for (Call &c : m_calls) {
        c = Call();
        c.person = -1;
        c.row = -1;
        c.patid = -1;
        // kind 0 to 449: a person's call (45%). 450 to 459: an unknown PIN. 460 to 464: a
        // discharged person's PIN. Everything else: no PIN. When no person can call, kinds below
        // 450 fall through to the unknown PIN as well.
        const int kind = m_rng.range(0, 999);
        if (kind < 450 && !callers.empty()) {
            // A person's outgoing call with the PIN, on a day of the stay, mostly from the own room.
            const Person &p = m_persons[callers[m_rng.range(0, int(callers.size()) - 1)]];
            // The number of days between first and last call day. range is inclusive, so the last
            // call day can be drawn too.
            const int days = int((p.lastCallDay - p.firstCallDay) / Day);
            c.start = p.firstCallDay + qint64(m_rng.range(0, days)) * Day + m_rng.timeOfDay();
            c.extension = m_rng.chance(0.9) ? p.extension : m_rng.range(0, m_o.extensions - 1);
            // The index is taken from the reference's position in m_persons.
            c.person = int(&p - m_persons.data());
            c.pinKind = PinKind::Person;
            c.direction = 'O';
        } else {
            c.start = m_first + qint64(m_rng.range(0, m_o.days - 1)) * Day + m_rng.timeOfDay();
            c.extension = m_rng.range(0, m_o.extensions - 1);
            c.pinKind = PinKind::None;
            // Outgoing below 700, incoming up to 929, internal from 930 on. Every PIN call
            // therefore lies below 700 and is outgoing.
            c.direction = kind < 700 ? 'O' : kind < 930 ? 'I' : 'L';
            if (kind < 460) {
                c.pinKind = PinKind::Unknown; // a PIN nobody holds: stored unassigned
            } else if (kind < 465 && !gone.empty()) {
                // The PIN of a person after the discharge: unassigned as well.
                const Person &p = m_persons[gone[m_rng.range(0, int(gone.size()) - 1)]];
                c.person = int(&p - m_persons.data());
                c.pinKind = PinKind::Discharged;
                // The start is replaced, so the call always falls on the day after the discharge.
                c.start = p.discharged + Day + m_rng.timeOfDay();
            }
        }
        const bool answered = m_rng.chance(c.direction == 'L' ? 0.9 : 0.8);
        // Answered calls last at least 1 second and at most 7200, with a mean of about 60 seconds
        // for internal calls and about 170 for the others.
        c.dauer = answered ? qMin(7200, 1 + int(m_rng.exponential(c.direction == 'L' ? 60 : 170))) : 0;
        if (c.direction == 'O') {
            const int r = m_rng.range(0, 99);
            char *z = c.ziel;
            // The number shapes by r: 35% "030" plus 7 or 8 digits, 28% "015" to "017" plus 8, 20%
            // "02" to "09" plus 8, 5% "0800" plus 7, 2% "0900" plus 6, and 10% "00" plus 11
            // digits.
            if (r < 35) {
                std::memcpy(z, "030", 3);
                m_rng.digits(z + 3, 7 + m_rng.range(0, 1));
            } else if (r < 63) {
                z[0] = '0';
                z[1] = '1';
                z[2] = char('5' + m_rng.range(0, 2));
                m_rng.digits(z + 3, 8);
            } else if (r < 83) {
                z[0] = '0';
                z[1] = char('2' + m_rng.range(0, 7));
                m_rng.digits(z + 2, 8);
            } else if (r < 88) {
                std::memcpy(z, "0800", 4);
                m_rng.digits(z + 4, 7);
            } else if (r < 90) {
                std::memcpy(z, "0900", 4);
                m_rng.digits(z + 4, 6);
            } else {
                std::memcpy(z, "00", 2);
                z[2] = char('1' + m_rng.range(0, 8));
                m_rng.digits(z + 3, 10);
            }
            // One unit per started 90 seconds: 1 to 90 seconds give 1 unit, and 91 seconds give 2.
            // Only outgoing calls carry units.
            c.units = c.dauer ? (c.dauer + 89) / 90 : 0;
        } else if (c.direction == 'I') {
            c.ziel[0] = '0';
            m_rng.digits(c.ziel + 1, 9 + m_rng.range(0, 1));
        } else {
            // An internal call dials another extension number from the site's range.
            std::snprintf(c.ziel, sizeof c.ziel, "%d", 200 + m_rng.range(0, m_o.extensions - 1));
        }
    }
    // priceAndBook walks the calls by time. The stable sort keeps calls with the same start in the
    // order they were made, so the same seed gives the same order.
    std::stable_sort(m_calls.begin(), m_calls.end(), [](const Call &a, const Call &b) { return a.start < b.start; });
}

// Walks the calls in time order, as an importer would meet them. Before each call it applies the
// admissions and payments due by the call's end, then prices the call and books it onto the
// person's newest ledger row, and finally numbers all rows by time.
void SiteBuilder::priceAndBook(const TTarife &tariffs)
{
    // The ledger rows that exist before any call: admissions and payments.
    std::vector<int> current(m_persons.size(), -1); // newest row of each person so far
    struct Event
    {
        qint64 time;
        int person;
        bool payment;
    };
    std::vector<Event> events;
    for (int i = 0; i < int(m_persons.size()); ++i) {
        const Person &p = m_persons[i];
        if (p.openingRow)
            events.push_back({ p.admitted, i, false });
        if (p.payment)
            events.push_back({ p.payment, i, true });
    }
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) { return a.time < b.time; });

    // Each new row carries the person's running sums. For example, after rows with tele 120 and
    // then 80, a third row starts with carriedTele = 200.
    auto addRow = [&](int person, int kind, qint64 time, int zahle) {
        const Person &p = m_persons[person];
        LedgerRow row { p.patid, p.tariff, kind, time, zahle };
        if (current[person] >= 0) {
            const LedgerRow &prev = m_rows[current[person]];
            row.carriedTele = prev.carriedTele + prev.tele;
            row.carriedZahle = prev.carriedZahle + prev.zahle;
        }
        m_rows.push_back(row);
        current[person] = int(m_rows.size()) - 1;
    };

    size_t next = 0;
    for (Call &c : m_calls) {
        // The record reaches the importer when the call ended.
        const qint64 imported = c.start + c.dauer;
        // The <= applies a payment or admission with the same second before the call, so the call
        // is booked onto that new row.
        for (; next < events.size() && events[next].time <= imported; ++next)
            addRow(events[next].person, events[next].payment ? 1 : 6, events[next].time,
                events[next].payment ? m_persons[events[next].person].paymentCents : 0);
        const QString vnst = extension(c.extension);
        const QString ziel = QString::fromLatin1(c.ziel);
        const double start = double(c.start) / double(Day);
        const bool priced = c.direction == 'O';
        // Every outgoing call is first priced with tariff -1. This is the charge that calls
        // without a person keep.
        c.charge = priced ? tariffs.CalcCharge(vnst, ziel, -1, c.units, c.dauer, start) : 0;
        if (c.pinKind != PinKind::Person) {
            // A discharged-PIN call keeps its person index only so that writeRows can write the
            // PIN; its patid stays -1 and it gets no row.
            c.person = c.pinKind == PinKind::Discharged ? c.person : -1;
            continue;
        }
        const Person &p = m_persons[c.person];
        c.patid = p.patid;
        // A person's call is priced again with the person's own tariff, which replaces the first
        // charge.
        c.charge = tariffs.CalcCharge(vnst, ziel, p.tariff, c.units, c.dauer, start);
        // A call priced at 0 is not booked: row stays -1 and EVENTID 0, though patid is set.
        if (c.charge == 0)
            continue;
        // A person without an opening row gets a kind-5 row at the import time of the first call
        // to book.
        if (current[c.person] < 0)
            addRow(c.person, 5, imported, 0);
        c.row = current[c.person];
        m_rows[c.row].tele += c.charge;
        ++m_booked;
    }
    // Payments and admissions after the last call's end are applied here, so each of them still
    // gets its row.
    for (; next < events.size(); ++next)
        addRow(events[next].person, events[next].payment ? 1 : 6, events[next].time,
            events[next].payment ? m_persons[events[next].person].paymentCents : 0);

    // Keys in the order the rows were written, as the generator would have given them.
    std::vector<int> order(m_rows.size());
    for (int i = 0; i < int(order.size()); ++i)
        order[i] = i;
    // EVENTIDs follow the rows' times starting at 1. The stable sort keeps rows with equal times
    // in the order they were added.
    std::stable_sort(order.begin(), order.end(), [this](int a, int b) { return m_rows[a].time < m_rows[b].time; });
    for (int i = 0; i < int(order.size()); ++i)
        m_rows[order[i]].eventId = i + 1;
}

// Inserts rows through EXECUTE BLOCK statements of many rows each: a whole batch then takes
// one trip through the client library instead of one per row. Commits every CommitRows rows,
// since the fill is one job and a commit is a disk sync.
class BlockInserter
{
public:
    // A column with a type takes one parameter per row. A column without a type writes its literal
    // SQL text into every INSERT.
    struct Column
    {
        const char *name;
        const char *type; // the parameter's type, or nullptr for a literal
        const char *literal = nullptr;
    };
    static constexpr int RowsPerBlock = 32;
    // With 32 rows per block, a commit falls after exactly 3125 full blocks.
    static constexpr int CommitRows = 100000;

    BlockInserter(QSqlDatabase db, const char *table, QList<Column> columns)
        : m_db(db)
        , m_table(QLatin1String(table))
        , m_columns(std::move(columns))
        , m_query(db)
    {
    }
    // Finishes the statement even when Finish was never reached. Rows not yet committed are left
    // to the connection's transaction.
    ~BlockInserter() { m_query.finish(); }

    // row holds one value per typed column, in column order. A block runs once 32 rows are
    // collected, and Finish runs the final part block and commits.
    bool Add(const QVariantList &row, QString *error)
    {
        m_values += row;
        if (++m_rows == RowsPerBlock)
            return flush(error);
        return true;
    }
    bool Finish(QString *error) { return flush(error) && commit(error); }

private:
    // Example for 2 rows, a column A INTEGER and a column B with literal 0: "EXECUTE BLOCK (P0_0
    // INTEGER = ?, P1_0 INTEGER = ?) AS BEGIN INSERT INTO T (A, B) VALUES (:P0_0, 0); INSERT INTO
    // T (A, B) VALUES (:P1_0, 0); END".
    QString blockSql(int rows) const
    {
        QStringList params, inserts, names, values;
        for (const Column &c : m_columns)
            names << QLatin1String(c.name);
        for (int r = 0; r < rows; ++r) {
            values.clear();
            int k = 0;
            for (const Column &c : m_columns) {
                if (!c.type) {
                    values << QLatin1String(c.literal);
                    continue;
                }
                // k counts only typed columns, so parameter names and ? positions follow m_values:
                // row by row, then column by column.
                const QString p = QStringLiteral("P%1_%2").arg(r).arg(k++);
                params << QStringLiteral("%1 %2 = ?").arg(p, QLatin1String(c.type));
                values << QLatin1Char(':') + p;
            }
            inserts << QStringLiteral("INSERT INTO %1 (%2) VALUES (%3);")
                           .arg(m_table, names.join(QStringLiteral(", ")), values.join(QStringLiteral(", ")));
        }
        return QStringLiteral("EXECUTE BLOCK (%1) AS BEGIN %2 END")
            .arg(params.join(QStringLiteral(", ")), inserts.join(QLatin1Char(' ')));
    }
    bool failed(QString *error)
    {
        if (error)
            *error = m_table + QStringLiteral(": ") + SqlErrorText(m_query);
        return false;
    }
    bool flush(QString *error)
    {
        // Lets Finish call flush without a partial block pending.
        if (m_rows == 0)
            return true;
        if (!m_inTransaction) {
            if (!m_db.transaction()) {
                if (error)
                    *error = m_table + QStringLiteral(": ") + m_db.lastError().text();
                return false;
            }
            m_inTransaction = true;
            m_prepared = 0;
        }
        // A statement belongs to the transaction it was prepared in.
        if (m_prepared != m_rows) {
            if (!m_query.prepare(blockSql(m_rows)))
                return failed(error);
            m_prepared = m_rows;
        }
        for (int i = 0; i < m_values.size(); ++i)
            m_query.bindValue(i, m_values.at(i));
        if (!m_query.exec())
            return failed(error);
        m_values.clear();
        m_sinceCommit += m_rows;
        m_rows = 0;
        // The commit happens only once CommitRows rows have gone since the last one. Otherwise the
        // transaction stays open for the next block.
        return m_sinceCommit < CommitRows || commit(error);
    }
    bool commit(QString *error)
    {
        if (!m_inTransaction)
            return true;
        // The old statement is finished and replaced before the commit, so no statement of the
        // ended transaction is used again.
        m_query.finish();
        m_query = QSqlQuery(m_db);
        m_inTransaction = false;
        m_sinceCommit = 0;
        if (!m_db.commit()) {
            if (error)
                *error = m_table + QStringLiteral(": ") + m_db.lastError().text();
            return false;
        }
        return true;
    }

    QSqlDatabase m_db;
    QString m_table;
    QList<Column> m_columns;
    QSqlQuery m_query;
    QVariantList m_values;
    int m_rows = 0;
    int m_prepared = 0;
    int m_sinceCommit = 0;
    bool m_inTransaction = false;
};

// Writes PIN, KASSENBUCH, BUCHUNGEN and then CALLS. Each inserter lives in its own block, so its
// transaction is committed and its statement finished before the next table starts.
bool SiteBuilder::writeRows(QString *error)
{
    static const char *const surnames[]
        = { "Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker", "Schulz", "Hoffmann",
              "Schäfer", "Koch", "Bauer", "Richter", "Klein", "Wolf", "Schröder", "Neumann", "Schwarz", "Zimmermann" };
    static const char *const firstNames[]
        = { "Anna", "Bernd", "Claudia", "Dieter", "Emma", "Frank", "Gisela", "Hans", "Ingrid", "Jürgen", "Karin",
              "Lukas", "Monika", "Norbert", "Olga", "Peter", "Renate", "Stefan", "Ursula", "Werner" };
    static const char *const towns[] = { "Berlin", "Potsdam", "Köln", "Bonn", "Mainz" };
    const QString t = QStringLiteral("T"), f = QStringLiteral("F");
    {
        BlockInserter pins(m_db, "PIN",
            { { "PATID", "INTEGER" }, { "PIN", "VARCHAR(12)" }, { "AUFNAHME", "DATE" }, { "ENTLASSUNG", "DATE" },
                { "GEBTAG", "DATE" }, { "STATUS", "CHAR(1)" }, { "NAME", "VARCHAR(40)" }, { "VORNAME", "VARCHAR(40)" },
                { "ORT", "VARCHAR(40)" }, { "STRASSE", "VARCHAR(40)" }, { "STATION", "VARCHAR(12)" },
                { "ZIMMER", "VARCHAR(12)" }, { "TARIFIDX", "INTEGER" }, { "ISTV", "CHAR(1)" },
                { "ISTELEACTIVE", "CHAR(1)" }, { "ISTVACTIVE", "CHAR(1)" }, { "ISSTOPAUTODEL", nullptr, "'F'" },
                { "ISTELE", nullptr, "'T'" }, { "ISINET", nullptr, "'F'" }, { "ISINETACTIVE", nullptr, "'F'" },
                { "GGPAY", nullptr, "'F'" }, { "ISANMELD", nullptr, "'F'" }, { "HATANMELD", nullptr, "'F'" } });
        for (const Person &p : m_persons) {
            const int n = p.patid;
            // All values follow from patid. For n = 45: born 18.10.1975, name "Meyer2", first name
            // "Gisela", town "Berlin". A current person gets a NULL ENTLASSUNG typed as a date,
            // and ZIMMER is extension index / 2 + 1.
            const QVariantList row { p.patid, QString::fromLatin1(p.pin), toDate(p.admitted),
                p.discharged ? QVariant(toDate(p.discharged)) : QVariant(QMetaType(QMetaType::QDate)),
                QDate(1930 + n % 70, 1 + n % 12, 1 + n % 28), p.discharged ? QStringLiteral("E") : f,
                QString::fromUtf8(surnames[n % 20]) + QString::number(n / 20),
                QString::fromUtf8(firstNames[(n / 7) % 20]), QString::fromUtf8(towns[n % 5]),
                QStringLiteral("Hauptstraße %1").arg(n % 200 + 1), extension(p.extension),
                QString::number(p.extension / 2 + 1), p.tariff, p.tariff == 3 ? f : t, p.discharged ? f : t,
                p.discharged || p.tariff == 3 ? f : t };
            if (!pins.Add(row, error))
                return false;
        }
        if (!pins.Finish(error))
            return false;
    }
    {
        BlockInserter ledger(m_db, "KASSENBUCH",
            { { "EVENTID", "INTEGER" }, { "DATUM", "TIMESTAMP" }, { "PATID", "INTEGER" }, { "TARIFIDX", "INTEGER" },
                { "KONTOIDX", "INTEGER" }, { "MITARBEITER", "VARCHAR(20)" }, { "ZAHLESUM", "INTEGER" },
                { "TELESUM", "INTEGER" }, { "ZAHLE", "INTEGER" }, { "TELE", "INTEGER" }, { "PFANDALT", nullptr, "0" },
                { "GUTHABENALT", nullptr, "0" }, { "PFANDESUM", nullptr, "0" }, { "PFANDASUM", nullptr, "0" },
                { "ZAHLASUM", nullptr, "0" }, { "GGEBSUM", nullptr, "0" }, { "CAFESUM", nullptr, "0" },
                { "TVSUM", nullptr, "0" }, { "INETSUM", nullptr, "0" }, { "PFANDE", nullptr, "0" },
                { "PFANDA", nullptr, "0" }, { "ZAHLA", nullptr, "0" }, { "GGEB", nullptr, "0" },
                { "CAFE", nullptr, "0" }, { "TV", nullptr, "0" }, { "INET", nullptr, "0" } });
        for (const LedgerRow &r : m_rows) {
            // The importer opens a period with an empty employee; admission and cash desk write theirs.
            const QVariantList row { r.eventId, toDateTime(r.time), r.patid, r.tariff, r.kind,
                r.kind == 5 ? QString::fromLatin1("") : QStringLiteral("Admin"), r.carriedZahle + r.zahle,
                r.carriedTele + r.tele, r.zahle, r.tele };
            if (!ledger.Add(row, error))
                return false;
        }
        if (!ledger.Finish(error))
            return false;
    }
    {
        BlockInserter journal(m_db, "BUCHUNGEN",
            { { "PATID", "INTEGER" }, { "TELE", "INTEGER" }, { "GGEB", nullptr, "0" }, { "TV", nullptr, "0" },
                { "INET", nullptr, "0" }, { "CAFE", nullptr, "0" }, { "PFANDE", nullptr, "0" },
                { "PFANDA", nullptr, "0" }, { "ZAHLE", nullptr, "0" }, { "ZAHLA", nullptr, "0" } });
        // One journal row per booked call, holding the call's charge.
        for (const Call &c : m_calls)
            if (c.row >= 0 && !journal.Add({ c.patid, c.charge }, error))
                return false;
        if (!journal.Finish(error))
            return false;
    }

    BlockInserter calls(m_db, "CALLS",
        { { "CALLID", "INTEGER" }, { "TIMEANFANG", "TIMESTAMP" }, { "TIMEENDE", "TIMESTAMP" }, { "DAUER", "INTEGER" },
            { "PULSE", "INTEGER" }, { "BUENDEL", "VARCHAR(4)" }, { "VNST", "VARCHAR(12)" }, { "ZIELNR", "VARCHAR(24)" },
            { "PIN", "VARCHAR(12)" }, { "CALLDIRECTION", "CHAR(1)" }, { "ZUSATZ1", "VARCHAR(12)" },
            { "BETRAG", "INTEGER" }, { "EVENTID", "INTEGER" }, { "PATID", "INTEGER" }, { "ZUSATZ2", nullptr, "''" },
            { "ZUSATZ3", nullptr, "''" }, { "ZUSATZ4", nullptr, "''" }, { "ZUSATZ5", nullptr, "''" },
            { "ZUSATZ6", nullptr, "''" }, { "ZUSATZ7", nullptr, "''" }, { "ZUSATZ8", nullptr, "''" },
            { "ZUSATZ9", nullptr, "''" }, { "TIMEKLINGEL", nullptr, "NULL" }, { "KLINGELDAUER", nullptr, "0" } });
    static const char *const notes[] = { "", "Patient", "Station", "Pforte", "Verwaltung" };
    const QString trunks[] = { QStringLiteral("07"), QStringLiteral("08"), QStringLiteral("09") };
    const QString directions[] = { QStringLiteral("O"), QStringLiteral("I"), QStringLiteral("L") };
    QString noteTexts[5];
    for (int i = 0; i < 5; ++i)
        noteTexts[i] = QString::fromUtf8(notes[i]);
    // Each extension's string and the display mask of its tariff are worked out once, so the loop
    // over calls does not redo them.
    std::vector<QString> extensions(m_o.extensions);
    std::vector<int> masks(m_o.extensions);
    for (int i = 0; i < m_o.extensions; ++i) {
        extensions[i] = extension(i);
        masks[i] = m_tariffs->GetEVNMask(m_tariffs->TariffOfExtension(extensions[i]));
    }
    const QString empty = QString::fromLatin1("");
    int callId = 0;
    for (const Call &c : m_calls) {
        ++callId;
        QString ziel = QString::fromLatin1(c.ziel);
        // The itemised-list mask of the tariff the call was stored under.
        const int mask = qMin(int(ziel.size()),
            qMax(0, c.patid != -1 ? m_tariffs->GetEVNMask(m_persons[c.person].tariff) : masks[c.extension]));
        if (mask > 0)
            ziel = ziel.left(ziel.size() - mask) + QString(mask, QLatin1Char('*'));
        QString pin = empty;
        if (c.pinKind == PinKind::Person || c.pinKind == PinKind::Discharged)
            pin = QString::fromLatin1(m_persons[c.person].pin);
        else if (c.pinKind == PinKind::Unknown)
            pin = QStringLiteral("99") + QString::number(callId % 100000).rightJustified(5, QLatin1Char('0'));
        const QVariantList row { callId, toDateTime(c.start), toDateTime(c.start + c.dauer), c.dauer, c.units,
            trunks[callId % 3], extensions[c.extension], ziel, pin,
            directions[c.direction == 'O' ? 0
                    : c.direction == 'I'  ? 1
                                          : 2],
            noteTexts[callId % 5], c.charge, c.row >= 0 ? m_rows[c.row].eventId : 0, c.patid };
        if (!calls.Add(row, error))
            return false;
    }
    return calls.Finish(error);
}

} // namespace

namespace {
// The tariffs built here exist only during this call. m_tariffs points to them and is cleared
// before the return.
bool SiteBuilder::Build(QString *error)
{
    const QDate today = QDate::currentDate();
    // Today is not among the calls' days: m_end is today's start, so the last day of calls is
    // yesterday.
    m_end = dayStart(today);
    m_first = m_end - qint64(m_o.days) * Day;
    if (!writeSettings(error))
        return false;
    // The tariffs as the importer loads them, with the extension map of the NST rows.
    TMyDBIniFile store(m_db, QStringLiteral("hospital.ini"));
    TTarife tariffs(&store);
    QStringList map;
    for (int i = 0; i < m_o.extensions; ++i)
        map << QStringLiteral("%1=%2,,").arg(extension(i)).arg(extensionTariff(i));
    tariffs.SetNstMap(map);
    m_tariffs = &tariffs;
    makePersons();
    makeCalls();
    priceAndBook(tariffs);
    // The call indexes are built once at the end, which is faster than keeping them up row by
    // row; they are switched on again also when the fill fails.
    QSqlQuery ddl(m_db);
    // A failure here returns before any row is written. Indexes already switched inactive stay so.
    for (const char *index : CallIndexes)
        if (!ddl.exec(QStringLiteral("ALTER INDEX %1 INACTIVE").arg(QLatin1String(index))))
            return fail(error, QStringLiteral("ALTER INDEX"), ddl);
    bool ok = writeRows(error);
    // Reactivation runs even when writeRows failed. Through && ok, only the first error is kept.
    for (const char *index : CallIndexes)
        if (!ddl.exec(QStringLiteral("ALTER INDEX %1 ACTIVE").arg(QLatin1String(index))) && ok)
            ok = fail(error, QStringLiteral("ALTER INDEX"), ddl);
    m_tariffs = nullptr;
    return ok;
}

// Forced writes make every page write a disk sync; the fill does without them and the site
// gets them back when it is done.
bool SetForcedWrites(const Options &o, bool on, QString *error)
{
    const QByteArray user = o.user.toUtf8(), password = o.password.toUtf8(), path = o.database.toUtf8();
    // The parameter block is a version byte, then each item as tag, one length byte and the bytes
    // themselves.
    std::vector<char> dpb { isc_dpb_version1, isc_dpb_user_name, char(user.size()) };
    dpb.insert(dpb.end(), user.begin(), user.end());
    dpb.push_back(isc_dpb_password);
    dpb.push_back(char(password.size()));
    dpb.insert(dpb.end(), password.begin(), password.end());
    // force_write with a one-byte value: 1 turns forced writes on, 0 turns them off.
    dpb.insert(dpb.end(), { isc_dpb_force_write, 1, char(on ? 1 : 0) });
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    if (isc_attach_database(status, 0, path.constData(), &handle, short(dpb.size()), dpb.data())) {
        char text[512];
        const ISC_STATUS *s = status;
        QString why;
        // fb_interpret moves s through the status vector and returns one message per call until no
        // message is left.
        while (fb_interpret(text, sizeof text, &s))
            why += QString::fromLocal8Bit(text) + QLatin1Char(' ');
        if (error)
            *error = why.trimmed();
        return false;
    }
    isc_detach_database(status, &handle);
    return true;
}

// args is a copy, so TakeAccount removes /N= and /P= only from it. Index 0, the program, is
// skipped. *error must be empty on entry, because the result is taken from whether it is still
// empty.
bool ParseOptions(QStringList args, Options *o, QString *error)
{
    const TToolAccount account = TakeAccount(args);
    o->user = account.user;
    o->password = account.password;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        // Any argument without "--" is the database. A second one is an error.
        if (!a.startsWith(QLatin1String("--"))) {
            if (!o->database.isEmpty()) {
                *error = QStringLiteral("more than one database given");
                return false;
            }
            o->database = a;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = a + QStringLiteral(" needs a value");
            return false;
        }
        const QString v = args.at(++i);
        bool ok = false;
        const qlonglong n = v.toLongLong(&ok);
        // target is null for any name other than the four counts, which includes --seed.
        int *target = a == QLatin1String("--persons") ? &o->persons
            : a == QLatin1String("--calls")           ? &o->calls
            : a == QLatin1String("--days")            ? &o->days
            : a == QLatin1String("--extensions")      ? &o->extensions
                                                      : nullptr;
        if (a == QLatin1String("--seed") && ok && n >= 0) {
            o->seed = quint64(n);
            continue;
        }
        if (!target) {
            *error = QStringLiteral("unknown option ") + a;
            return false;
        }
        // Counts must be whole numbers from 0 to 100000000.
        if (!ok || n < 0 || n > 100000000) {
            *error = QStringLiteral("%1: not a count: %2").arg(a, v);
            return false;
        }
        *target = int(n);
    }
    if (o->database.isEmpty())
        *error = QStringLiteral("no database given");
    else if (o->days < 1 || o->extensions < 1)
        *error = QStringLiteral("--days and --extensions must be at least 1");
    else if (o->persons > 900000)
        *error = QStringLiteral("at most 900000 persons");
    return error->isEmpty();
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options o;
    QString why;
    if (!ParseOptions(app.arguments(), &o, &why)) {
        std::fprintf(stderr,
            "quorpbx-benchsite: %s\nusage: quorpbx-benchsite DB [--persons N] [--calls M] [--days D] "
            "[--extensions E] [--seed S] [/N=user /P=password]\n",
            qPrintable(why));
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    if (!SelectFirebirdRuntime(&why) || !SelectFirebirdLockFolder(o.database, &why)) {
        std::fprintf(stderr, "quorpbx-benchsite: %s\n", qPrintable(why));
        return 1;
    }
    // A colon after position 1 marks a server. "C:/site.fdb" has its colon at 1 and counts as
    // local, while "host:/path" counts as a server.
    const bool remote = o.database.indexOf(QLatin1Char(':')) > 1;
    // A local file that does not exist yet is created from the schema before anything else opens
    // it.
    if (!remote && !QFileInfo::exists(o.database) && !CreateDatabaseFile(o.database, &why, o.user, o.password)) {
        std::fprintf(stderr, "quorpbx-benchsite: %s\n", qPrintable(why));
        return 1;
    }
    // Forced writes are switched off before the fill. On a server, an attach that fails is taken
    // to mean the database does not exist, so it is created and the attach is tried again.
    if (!SetForcedWrites(o, false, &why)) {
        // On a server the file cannot be looked for: a database that does not open is created.
        QString created;
        if (!remote || !CreateDatabaseFile(o.database, &created, o.user, o.password)
            || !SetForcedWrites(o, false, &created)) {
            // Shows the first error and, if creating was tried, that error after it.
            std::fprintf(stderr, "quorpbx-benchsite: %s%s\n", qPrintable(why),
                qPrintable(created.isEmpty() ? QString() : QStringLiteral("; ") + created));
            return 1;
        }
    }
    int status = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), QStringLiteral("benchsite"));
        db.setDatabaseName(o.database);
        db.setUserName(o.user);
        db.setPassword(o.password);
        if (!db.open()) {
            std::fprintf(stderr, "quorpbx-benchsite: %s\n", qPrintable(db.lastError().text()));
            status = 1;
        } else {
            QSqlQuery q(db);
            // A single count of persons plus calls. Any value other than 0, or a failed query,
            // refuses the fill.
            if (!q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM PIN) + (SELECT COUNT(*) FROM CALLS) "
                                       "FROM RDB$DATABASE"))
                || !q.next() || q.value(0).toLongLong() != 0) {
                std::fprintf(stderr, "quorpbx-benchsite: %s holds persons or calls already\n", qPrintable(o.database));
                status = 1;
            }
            q.finish();
            if (status == 0) {
                SiteBuilder site(o, db);
                if (site.Build(&why)) {
                    std::printf("%s: %s in %.1f s\n", qPrintable(o.database), qPrintable(site.Summary()),
                        timer.nsecsElapsed() / 1e9);
                } else {
                    std::fprintf(stderr, "quorpbx-benchsite: %s\n", qPrintable(why));
                    status = 1;
                }
            }
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("benchsite"));
    // Forced writes are switched back on even after a failed fill. A failure here is reported only
    // when nothing failed before.
    if (!SetForcedWrites(o, true, &why) && status == 0) {
        std::fprintf(stderr, "quorpbx-benchsite: forced writes not restored: %s\n", qPrintable(why));
        status = 1;
    }
    ShutdownFirebirdClient();
    return status;
}
