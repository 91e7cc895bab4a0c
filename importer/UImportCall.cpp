#include "UImportCall.h"

#include "UStallGuard.h"

#include "UJournal.h"
#include "UTransportLog.h"

#include "UCfg.h"
#include "UGebuehr.h"
#include "UServiceSwitch.h"
#include "USqlBind.h"
#include "UTarife.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QSysInfo>
#include <QSqlError>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace {
const char kDirections[] = "OILM";

// The importer's own statements; the ledger's are those of TLedgerAccess. Within one
// transaction each is prepared once (TSqlStatement).
const QString kPersonSql
    = QStringLiteral("SELECT FIRST 1 PATID, TARIFIDX FROM PIN WHERE ENTLASSUNG IS NULL AND PIN = ?");
const QString kMultiPbxSql = QStringLiteral("SELECT FIRST 1 TARIFIDX FROM NST WHERE NST = ? AND MULTIPBX = ?");
// The unique key (NST, TARIFIDX) stops a second importer registering the same extension at
// the same moment: its insert fails, and the retry finds the row.
const QString kRegisterSql = QStringLiteral(
    "INSERT INTO NST (NST, TARIFIDX, ISPIN, ABTEILUNG, KOSTENSTELLE, MULTIPBX) "
    "SELECT CAST(? AS VARCHAR(64)), CAST(? AS INTEGER), 'F', '', '', CAST(? AS VARCHAR(16)) FROM RDB$DATABASE "
    "WHERE NOT EXISTS (SELECT 1 FROM NST WHERE NST = ? AND TARIFIDX = ?)");
const QString kPositionSql
    = QStringLiteral("UPDATE OR INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS, JOURNALFILE, CHANGED) "
                     "VALUES (?, ?, ?, CURRENT_TIMESTAMP) MATCHING (MODUL)");

QString callsSql(bool multiPbx)
{
    QString cols = QStringLiteral("TIMEANFANG, TIMEENDE, DAUER, PULSE, BUENDEL, VNST, ZIELNR, PIN, CALLDIRECTION, "
                                  "ZUSATZ1, ZUSATZ2, ZUSATZ3, ZUSATZ4, ZUSATZ5, ZUSATZ6, ZUSATZ7, ZUSATZ8, ZUSATZ9, "
                                  "BETRAG, EVENTID, PATID");
    if (multiPbx)
        cols += QStringLiteral(", TARIFIDX");
    cols += QStringLiteral(", TIMEKLINGEL, KLINGELDAUER");
    const QStringList marks(cols.count(QLatin1Char(',')) + 1, QStringLiteral("?"));
    return QStringLiteral("INSERT INTO CALLS (%1) VALUES (%2)").arg(cols, marks.join(QStringLiteral(", ")));
}

QString bytes(const QByteArray &b)
{
    return FromCp1252(b);
}

// A time text of a decoded record ("dd.mm.yyyy hh:nn:ss" as the decoder writes it) read without
// trying formats one by one. Its fields are what the TIMESTAMP column stores; kept as UTC, so
// that no time zone is looked up for them.
QDateTime CallTime(const QByteArray &t)
{
    if (t.size() == 19 && t[2] == '.' && t[5] == '.' && t[10] == ' ' && t[13] == ':' && t[16] == ':') {
        int n[6];
        static const int at[6] = { 0, 3, 6, 11, 14, 17 };
        static const int len[6] = { 2, 2, 4, 2, 2, 2 };
        bool digits = true;
        for (int i = 0; i < 6 && digits; ++i) {
            n[i] = 0;
            for (int k = 0; k < len[i]; ++k) {
                const char c = t[at[i] + k];
                digits = digits && c >= '0' && c <= '9';
                n[i] = n[i] * 10 + (c - '0');
            }
        }
        const QDate d(n[2], n[1], n[0]);
        const QTime tm(n[3], n[4], n[5]);
        if (digits && d.isValid() && tm.isValid())
            return QDateTime(d, tm, Qt::UTC);
    }
    return SqlDateTime(FromCp1252(t));
}

bool isControl(char c)
{
    return uchar(c) < 0x20 || uchar(c) == 0x7F;
}

// Why a decoded record cannot be a call, or the empty text. A line that only happens to match a direction
// reads as a start of 30.12.1899, an empty extension or control bytes in the fields the call is billed by; none
// of that is billed.
QString RecordFault(const TGebsatz &rec, bool startRead)
{
    if (!startRead)
        return QStringLiteral("Beginn nicht lesbar");
    if (rec[TGebsatz::VNST].isEmpty())
        return QStringLiteral("keine Nebenstelle");
    static const TGebsatz::Field texts[] = { TGebsatz::VNST, TGebsatz::ZIELNR, TGebsatz::PIN };
    static const char *const names[] = { "VNST", "ZIELNR", "PIN" };
    for (int i = 0; i < int(std::size(texts)); ++i)
        if (std::any_of(rec[texts[i]].cbegin(), rec[texts[i]].cend(), isControl))
            return QStringLiteral("Steuerzeichen im Feld %1").arg(QLatin1String(names[i]));
    return QString();
}

// Control bytes in the fields a call only carries (the trunk, the extra fields: a TAB between
// two values, NUL padding) become blanks; the trunk is trimmed of blanks again.
void BlankControls(TGebsatz &rec)
{
    auto blank = [](QByteArray &f) {
        // Looked for first, so that a field without any is not detached.
        if (std::none_of(f.cbegin(), f.cend(), isControl))
            return false;
        std::replace_if(f.begin(), f.end(), isControl, ' ');
        return true;
    };
    if (blank(rec[TGebsatz::BUENDEL]))
        rec[TGebsatz::BUENDEL] = rec[TGebsatz::BUENDEL].trimmed();
    for (int i = 0; i < 9; ++i)
        blank(rec[TGebsatz::Zusatz(i)]);
}
} // namespace

void TRepeatedLog::Write(const QString &key, const QString &error, const QStringList &lines)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (key == m_key && now - m_at < IntervalMs && now >= m_at) {
        ++m_repeats;
        m_lastError = error;
        return;
    }
    if (key == m_key && m_repeats > 0)
        WriteLog(NowText()
            + QStringLiteral(" (derselbe Fehler seit der letzten Meldung %1-mal, zuletzt: %2)").arg(m_repeats).arg(m_lastError));
    for (const QString &line : lines)
        WriteLog(line);
    m_key = key;
    m_at = now;
    m_repeats = 0;
}

bool IsTransientDbError(const QString &error)
{
    // Firebird's texts for waits and conflicts with other writers, a wait cut short, a lost
    // or shut down connection and a database that cannot write for now.
    static const char *const marks[] = { "deadlock", "update conflicts", "lock conflict", "lock time-out", "concurrent",
        "cancelled", "connection", "shutdown", "shut down", "I/O error", "read-only", "No space", "network",
        "Datenbankverbindung", "Datenbankfehler" };
    for (const char *mark : marks)
        if (error.contains(QLatin1String(mark), Qt::CaseInsensitive))
            return true;
    return false;
}

struct TCallImporter::Work
{
    TCallValues v;
    bool priceIt = false;
    double start = 0;
    int dauer = 0;
    int pulse = 0;
    int klingeldauer = 0;
    QString vnst, ziel;
    QString pin; // as it is looked up and stored
    QString vnstWhole; // the extension as received, when it was wider than its columns
    QStringList notes; // lines for the error file once the call is stored
    qint64 arrivedMs = 0; // when the record arrived (UTC ms); 0: now
    bool locked = false;
    bool booked = false;
    bool phoneAllowed = true;
};

TCallImporter::TCallImporter(
    TDataModule_Hosp_Arvelo &dm, const TCallImportSetup &setup, const TLockTiming &timing, TLockWaiter *waiter)
    : m_dm(dm)
    , m_setup(setup)
    , m_decoder(*setup.settings, setup.layouts)
    , m_lock(dm, timing, waiter)
    , m_ledger(dm)
    , m_person(dm, kPersonSql)
    , m_multiPbx(dm, kMultiPbxSql)
    , m_register(dm, kRegisterSql)
    , m_call(dm, callsSql(setup.multiPbxOn))
    , m_position(dm, kPositionSql)
    , m_watchdog(std::make_unique<TDbWatchdog>(dm))
{
    nameConnection();
}

void TCallImporter::nameConnection()
{
    if (m_dm.IsConnected())
        TGlobalLock::NameConnection(m_dm,
            QStringLiteral("quorPBXImp Modul %1, Prozess %2 auf %3")
                .arg(m_setup.moduleNumber)
                .arg(QCoreApplication::applicationPid())
                .arg(QSysInfo::machineHostName()));
}

void TCallImporter::lockWait(bool waiting)
{
    if (!waiting) {
        if (m_lockReported != 0)
            WriteLog(NowText() + QStringLiteral(" Sperre KBEVENT wieder erhalten"));
        m_lockWaitSince = m_lockReported = 0;
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_lockWaitSince == 0)
        m_lockWaitSince = now;
    if (now - m_lockWaitSince < LockReportMs || (m_lockReported != 0 && now - m_lockReported < LockReportRepeatMs))
        return;
    m_lockReported = now;
    const QString line = NowText()
        + QStringLiteral(" Sperre KBEVENT seit %1 s nicht erhalten, Buchungen warten; ").arg((now - m_lockWaitSince) / 1000)
        + m_lock.HolderReport(QString::fromLatin1(LedgerLockName));
    WriteLog(line);
    log(line);
}

bool TCallImporter::ReleaseLeftLock()
{
    if (m_lockLeft && m_lock.UnlockGlobal(QString::fromLatin1(LedgerLockName)))
        m_lockLeft = false;
    return !m_lockLeft;
}

TCallImporter::~TCallImporter() = default;

TImportResult TCallImporter::decode(const QByteArray &line, Work &w)
{
    const TGebSatzDefault &s = *m_setup.settings;
    TCallValues &v = w.v;

    // 1, 2: direction and decoding (an unrecognised record is decoded by the layout of direction 1)
    int d = m_decoder.FindDirection(line);
    const QDate today = Today.isValid() ? Today : QDate::currentDate();
    ClearGebsatz(v.rec);
    unsigned faults = 0;
    const bool startRead = m_decoder.Decode(d, line, v.rec, today, &faults);
    BlankControls(v.rec);
    if (d < 1 || d > 4)
        d = 0;
    v.direction = d;
    v.rec[TGebsatz::CALLDIRECTION] = QByteArray(1, d ? kDirections[d - 1] : 'X');
    w.priceIt = d > 0 && s.Dir[d].DirVerPreise;

    // A record that would be stored must hold a call; a Meridian PIN record only leaves its PIN.
    const bool pinRecord = s.isMeridian && (line.front() == 'A' || line.front() == 'C');
    if (!pinRecord && (d != 0 || s.ReadAll)) {
        const QString fault = RecordFault(v.rec, startRead);
        if (!fault.isEmpty())
            return { TImportOutcome::Rejected, fault };
    }

    // 3: Meridian pairing, from the record's arrival (unknown: now, on the pairing table's clock)
    if (s.isMeridian)
        v.importIt
            = m_meridian.PairRecord(line, m_decoder.Layout(d ? d : 1), m_decoder.Separated, m_decoder.Separator, v.rec,
                w.arrivedMs > 0 ? w.arrivedMs : -1);

    w.vnst = bytes(v.rec[TGebsatz::VNST]);
    if (w.vnst.size() > DbWidth::Extension) {
        // Cut once here, so that pricing, registration and the call agree on the extension.
        w.vnstWhole = w.vnst;
        w.vnst.truncate(DbWidth::Extension);
    }
    // An extension NST knows only by its first characters is that row's: its tariff, its department and
    // cost centre, and its calls under its number.
    const QString known = m_setup.tariffs->KnownExtension(w.vnst);
    if (known.size() != w.vnst.size()) {
        w.vnst = known;
        v.rec[TGebsatz::VNST] = ToCp1252(known);
    }
    w.ziel = bytes(v.rec[TGebsatz::ZIELNR]);

    // The start and the counts the charge is computed from
    if (!GebTextToDateTime(v.rec[TGebsatz::TIMEANFANG], &w.start))
        return { TImportOutcome::Rejected,
            QStringLiteral("Beginn nicht lesbar: ") + bytes(v.rec[TGebsatz::TIMEANFANG]) };
    ParseRecordInt(v.rec[TGebsatz::DAUER], &w.dauer);
    ParseRecordInt(v.rec[TGebsatz::PULSE], &w.pulse);
    if (w.pulse < 0) {
        // Units are never negative; taken as counted, so that the call and its booking carry one charge.
        w.pulse = w.pulse == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -w.pulse;
        v.rec[TGebsatz::PULSE] = QByteArray::number(w.pulse);
        w.notes << QStringLiteral("Negative Taktzahl als %1 Takte gewertet: %2").arg(w.pulse).arg(bytes(line));
    }
    ParseRecordInt(v.rec[TGebsatz::KLINGELDAUER], &w.klingeldauer);
    // A duration or units the record garbled are billed as 0; the error file says which call that was.
    if (faults & DecodeFaultDauer)
        w.notes << QStringLiteral("Keine Zahl im Feld DAUER, als 0 gewertet: %1").arg(bytes(line));
    if (faults & DecodeFaultPulse)
        w.notes << QStringLiteral("Keine Zahl im Feld PULSE, als 0 gewertet: %1").arg(bytes(line));
    if (faults & DecodeFaultEnde)
        w.notes << QStringLiteral("Ende nicht lesbar, DAUER nicht verlässlich: %1").arg(bytes(line));
    // 6
    if (!s.ReadAll && d == 0)
        v.importIt = false;
    return { TImportOutcome::Stored, QString() };
}

TImportResult TCallImporter::price(const QByteArray &line, Work &w)
{
    const TGebSatzDefault &s = *m_setup.settings;
    TCallValues &v = w.v;

    // 4: the tariff of a MultiPBX call
    if (m_setup.multiPbxOn) {
        if (!m_setup.nstToIp) {
            v.tariff = QStringLiteral("-1");
            const TLineFields fields(line, m_decoder.Separated, m_decoder.Separator);
            bool found = false;
            for (int row = 1; row <= TGebSatzDefault::MultiPBXRows && !found; ++row) {
                const QStringList entries = s.MultiPBX[row].MPBXZeichen.split(QLatin1Char(';'));
                for (const QString &entry : entries) {
                    const int comma = entry.indexOf(QLatin1Char(','));
                    const int pos = StrToIntDef(comma < 0 ? entry : entry.left(comma), -1);
                    const QByteArray mark = ToCp1252(comma < 0 ? QString() : entry.mid(comma + 1));
                    QByteArrayView candidate
                        = m_decoder.Separated ? fields.Part(pos) : fields.Field(TPosLen { pos, int(mark.size()) });
                    candidate = candidate.first(qMin(candidate.size(), mark.size()));
                    if (!candidate.isEmpty() && candidate == QByteArrayView(mark)) {
                        v.tariff = QString::number(s.MultiPBX[row].MPBXTarif);
                        found = true;
                        break;
                    }
                }
            }
            v.multiPbxValue = v.tariff;
        } else {
            v.multiPbxValue = QString::number(m_setup.moduleNumber);
            QString error;
            if (!m_multiPbx.Exec({ w.vnst, v.multiPbxValue }, &error))
                return { TImportOutcome::Retry, QStringLiteral("MultiPBX-Tarif nicht lesbar: ") + error };
            const QVariant t = m_multiPbx.First();
            v.tariff = QString::number(t.isNull() ? -1 : StrToIntDef(SqlValueText(t), -1));
        }
    }

    // 5: the charge by the exchange's or the extension's tariff
    if (w.priceIt) {
        int t = -1;
        if (m_setup.multiPbxOn)
            t = v.tariff != QLatin1String("-1") ? StrToIntDef(v.tariff, -1) : (s.isNstAuto ? 1 : 0);
        v.charge = m_setup.tariffs->CalcCharge(w.vnst, w.ziel, t, w.pulse, w.dauer, w.start);
    }
    return { TImportOutcome::Stored, QString() };
}

TImportResult TCallImporter::ImportCallRecord(const QByteArray &line, qint64 seq, qint64 arrivedMs)
{
    if (line.isEmpty())
        return { TImportOutcome::Skipped, QStringLiteral("leere Zeile") };
    if (!m_dm.IsConnected() && !EnsureConnected())
        return { TImportOutcome::Retry, QStringLiteral("keine Datenbankverbindung") };
    // The last try of this record failed in its commit, which may have been carried out all the
    // same (the connection broke as it ended): the stored position tells, and a stored call
    // is not stored twice.
    // A batch's commit covers every record up to its last one.
    if (seq > 0 && m_uncertainSeq > 0 && seq <= m_uncertainSeq) {
        qint64 stored = 0;
        QString why;
        if (!StoredPosition(&stored, &why)) {
            TImportResult r { TImportOutcome::Retry, QStringLiteral("Importstand nicht lesbar: ") + why };
            r.transient = true;
            return r;
        }
        if (stored < seq || seq == m_uncertainSeq)
            m_uncertainSeq = 0;
        if (stored >= seq)
            return { TImportOutcome::Stored, QString() };
    }
    // Pairing changes the Meridian table; a record that is tried again must find it as before.
    const bool meridian = m_setup.settings->isMeridian;
    TMeridian meridianBefore;
    if (meridian)
        meridianBefore = m_meridian;
    Work w;
    w.arrivedMs = arrivedMs;
    TImportResult r = decode(line, w);
    if (r.outcome == TImportOutcome::Stored) {
        if (!w.v.importIt) {
            // Still the position moves on, so that the record is not seen again after a restart.
            QString why;
            r = price(line, w); // the charge the debug lines show
            if (r.outcome != TImportOutcome::Retry) {
                if (seq > 0 && !StorePosition(seq, &why))
                    r = { TImportOutcome::Retry, why };
                else
                    r = { TImportOutcome::Skipped,
                        w.v.direction == 0 ? QStringLiteral("Satzart nicht erkannt")
                                           : QStringLiteral("Meridian-PIN-Satz") };
            }
        } else {
            r = storeCall(seq, line, w);
        }
    } else if (r.outcome == TImportOutcome::Rejected && seq > 0) {
        // Given up for good: the position moves past it, so that a restart does not log it again.
        QString why;
        if (!StorePosition(seq, &why))
            r = { TImportOutcome::Retry, why };
    }
    if (r.outcome == TImportOutcome::Retry && !r.lockBusy)
        r.transient = IsTransientDbError(r.reason);
    if (meridian && r.outcome == TImportOutcome::Retry)
        m_meridian = meridianBefore;
    m_last = w.v;
    // The record's lines once, when it is done: a record that waits shows them when it is stored.
    if (m_setup.settings->Debug && (r.outcome == TImportOutcome::Stored || r.outcome == TImportOutcome::Skipped))
        debugLines(line, w);
    return r;
}

bool TCallImporter::prepareStore(Work &w)
{
    TCallValues &v = w.v;
    QString pin = bytes(v.rec[TGebsatz::PIN]);
    if (pin.size() > DbWidth::Pin) {
        // No person holds a PIN this long; looked up it would make the database refuse the call.
        w.notes << QStringLiteral("Feld gekürzt: PIN \"%1\", Call nicht zugeordnet").arg(pin);
        pin.truncate(DbWidth::Pin);
        v.rec[TGebsatz::PIN] = ToCp1252(pin);
        v.notAssigned = true;
    }
    w.pin = pin;
    // Only a priced record with a PIN can be booked.
    return !pin.isEmpty() && !v.notAssigned && w.priceIt;
}

TImportResult TCallImporter::storeCall(qint64 seq, const QByteArray &line, Work &w)
{
    const TStallScope stall(QStringLiteral("Antwort der Datenbank beim Speichern"), stallBoundMs());
    const QString lockName = QString::fromLatin1(LedgerLockName);
    const bool needsLock = prepareStore(w);
    // A lock row that could not be released would keep every booking waiting.
    if (needsLock && !ReleaseLeftLock()) {
        TImportResult left { TImportOutcome::Retry, QStringLiteral("Sperre KBEVENT: Datenbankfehler") };
        left.transient = true;
        return left;
    }
    // Read committed: the person, the credit and the ledger are read as the last commit left
    // them, once the lock is held.
    TSqlTransaction tx(m_dm.Database(), TSqlTransaction::TKind::ReadCommitted);
    if (!tx.IsActive())
        return { TImportOutcome::Retry, QStringLiteral("Transaktion: ") + tx.ErrorText() };
    if (needsLock) {
        bool dbError = false;
        bool taken = false;
        {
            // A holder that stopped inside its transaction would hold the insert for ever.
            const TDbWaitBound lockBound(WaitBoundMs > 0 ? m_watchdog.get() : nullptr, WaitBoundMs);
            const TStallScope stall(QStringLiteral("Sperre KBEVENT"), stallBoundMs());
            taken = m_lock.LockInTransaction(tx, lockName, &dbError);
        }
        if (!taken) {
            tx.Rollback();
            m_lock.Forget(lockName);
            lockWait(true);
            TImportResult busy { TImportOutcome::Retry,
                dbError ? QStringLiteral("Sperre KBEVENT: Datenbankfehler")
                        : QStringLiteral("Sperre KBEVENT nicht erhalten") };
            busy.lockBusy = !dbError;
            return busy;
        }
        w.locked = true;
        lockWait(false);
    }
    // From here no statement waits in the database for longer than the bound.
    const TDbWaitBound bound(WaitBoundMs > 0 ? m_watchdog.get() : nullptr, WaitBoundMs);
    const QStringList mapBefore = m_setup.tariffs->NstMap();
    auto fail = [&](const QString &why) -> TImportResult {
        tx.Rollback();
        if (w.locked)
            m_lock.Forget(lockName);
        if (w.v.registered)
            m_setup.tariffs->SetNstMap(mapBefore); // the registration went with the rollback
        return { TImportOutcome::Retry, why };
    };
    // The exchange's tariff is read in the call's own transaction, as the call will be stored.
    TImportResult priced = price(line, w);
    if (priced.outcome == TImportOutcome::Retry)
        return fail(priced.reason);
    QString error;
    if (!writeCall(w, &error))
        return fail(error);
    if (seq > 0 && !storePositionInTransaction(seq, &error))
        return fail(QStringLiteral("IMPORTSTATE: ") + error);
    const bool committed = w.locked ? m_lock.CommitAndUnlock(tx, lockName, &error) : tx.Commit(&error);
    if (!committed) {
        m_uncertainSeq = seq;
        return fail(QStringLiteral("Commit: ") + error);
    }
    afterCommit(w);
    return { TImportOutcome::Stored, QString() };
}

bool TCallImporter::writeCall(Work &w, QString *error)
{
    TCallValues &v = w.v;
    const TGebSatzDefault &s = *m_setup.settings;
    TTarife &tariffs = *m_setup.tariffs;
    auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString why;

    // The person among the current holders of the PIN
    int personTariff = -1;
    if (!w.pin.isEmpty() && !v.notAssigned) {
        if (!m_person.Exec({ w.pin }, &why))
            return failed(QStringLiteral("Person nicht lesbar: ") + why);
        if (m_person.RowCount() > 0) {
            v.patid = QString::number(m_person.First(0).toInt());
            const QVariant t = m_person.First(1);
            personTariff = t.isNull() ? -1 : StrToIntDef(SqlValueText(t), -1);
            v.tariff = QString::number(personTariff);
        } else {
            v.patid = QStringLiteral("-1");
            v.tariff = QStringLiteral("-1");
            v.notAssigned = true;
        }
    }

    // Price by the person's tariff and book
    const int patid = v.patid.toInt();
    if (patid != -1) {
        if (w.priceIt) {
            v.charge = tariffs.CalcCharge(w.vnst, w.ziel, StrToIntDef(v.tariff, -1), w.pulse, w.dauer, w.start);
        } else {
            v.charge = 0;
        }
        if (v.charge != 0 && w.locked) {
            // Whether the person may telephone, as it stands before the booking.
            w.phoneAllowed = m_ledger.PhoneAllowed(patid, personTariff, tariffs);
            int eventId = 0;
            TBookAmounts amounts;
            amounts.tele = std::abs(v.charge);
            v.charge = amounts.tele; // the call shows what its person was charged
            if (!bookInTransaction(patid, personTariff, amounts, &eventId, &why))
                return failed(QStringLiteral("Buchung nicht möglich: ") + why);
            v.eventId = QString::number(eventId);
            w.booked = true;
        }
    }

    // Registration of an extension not yet known
    if (patid == -1) {
        QString regTariff;
        if (v.tariff == QLatin1String("-1")) {
            v.tariff = QString::number(tariffs.TariffOfExtension(w.vnst));
            regTariff = v.tariff;
        } else if (m_setup.multiPbxOn) {
            regTariff = QString::number(tariffs.TariffOfExtension(w.vnst));
            if (regTariff != v.tariff)
                regTariff = QStringLiteral("0");
        }
        if (regTariff == QLatin1String("0") && s.isNstAuto) {
            // The extension is registered whole: NST holds every digit the exchange sends.
            if (v.tariff == QLatin1String("0"))
                v.tariff = QStringLiteral("1");
            const int t = StrToIntDef(v.tariff, 1);
            const QVariant multi = m_setup.multiPbxOn ? QVariant(v.multiPbxValue) : SqlNull();
            if (!m_register.Exec({ w.vnst, t, multi, w.vnst, t }, &why)) {
                log(NowText() + QStringLiteral(" Nebenstelle ") + w.vnst + QStringLiteral(" nicht angelegt: ") + why);
                return failed(QStringLiteral("Nebenstelle nicht angelegt: ") + why);
            }
            v.registered = m_register.RowsAffected() > 0;
            // Known at once to the records after it in the same transaction (a batch); a rollback
            // takes it back out of the map.
            if (v.registered)
                tariffs.AddNst(w.vnst, t, QString(), QString());
        }
    }

    // The itemised-list mask
    int k = tariffs.GetEVNMask(StrToIntDef(v.tariff, -1));
    if (k < 0)
        k = 0;
    if (k > w.ziel.size())
        k = int(w.ziel.size());
    if (k > 0) {
        w.ziel = w.ziel.left(w.ziel.size() - k) + QString(k, QLatin1Char('*'));
        v.rec[TGebsatz::ZIELNR] = ToCp1252(w.ziel);
    }

    // The call
    if (!insertCall(w, &why)) {
        // A failure that repeats with every try (a full disk) is said once a minute, with a count.
        m_callFailures.Write(m_call.Sql(), why,
            { NowText() + QStringLiteral(" SQL-Anweisung: ") + m_call.Sql(), NowText() + QStringLiteral(" Fehler: ") + why });
        if (s.Debug)
            log(why);
        return failed(QStringLiteral("CALLS: ") + why);
    }
    return true;
}

void TCallImporter::afterCommit(const Work &w, bool reloadMap)
{
    // The error file tells of a cut field once, when the call is stored.
    for (const QString &note : w.notes)
        WriteLogFile(DatedLogName(QStringLiteral("Import_Error_")), NowText() + QLatin1Char(' ') + note);
    if (w.v.registered && reloadMap)
        m_ledger.LoadNstMap(*m_setup.tariffs);
    if (w.booked && activator)
        activator->SendActivator(TServiceSwitch::CreditNoticeCommand(w.v.patid, w.phoneAllowed), QString());
}

bool TCallImporter::bookInTransaction(int patid, int tariff, const TBookAmounts &a, int *eventId, QString *error)
{
    auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QString why;
    int id = m_ledger.NewestEventId(patid, &why);
    if (id < 0)
        return failed(QStringLiteral("KASSENBUCH nicht lesbar: ") + why);
    // No row at all: the period opens with a row of kind 5 carrying the person's tariff.
    if (id == 0 && (id = m_ledger.InsertOpeningRow(patid, tariff, QString(), &why)) == 0)
        return failed(QStringLiteral("kein Kassenbuchsatz: ") + why);
    if (!m_ledger.RaiseAccountRow(id, a, &why))
        return failed(QStringLiteral("KASSENBUCH nicht geändert: ") + why);
    if (!m_ledger.InsertBookingJournal(patid, a, &why))
        return failed(QStringLiteral("BUCHUNGEN nicht geschrieben: ") + why);
    *eventId = id;
    return true;
}

bool TCallImporter::insertCall(Work &w, QString *error)
{
    const TCallValues &v = w.v;
    const TGebsatz &r = v.rec;
    // A field longer than its column would make the database refuse the whole call; the call
    // is billed with the field cut, and the cut is written to the error file with the field.
    QStringList cut;
    auto fit = [&cut](const QString &text, int width, const char *column) {
        if (text.size() <= width)
            return text;
        cut << QStringLiteral("%1 \"%2\"").arg(QLatin1String(column), text);
        return text.left(width);
    };
    if (!w.vnstWhole.isEmpty())
        cut << QStringLiteral("VNST \"%1\"").arg(w.vnstWhole);
    SqlParams p;
    p.reserve(24);
    p << CallTime(r[TGebsatz::TIMEANFANG]) << CallTime(r[TGebsatz::TIMEENDE]) << w.dauer << w.pulse
      << fit(bytes(r[TGebsatz::BUENDEL]), DbWidth::CallField, "BUENDEL") << w.vnst
      << fit(w.ziel, DbWidth::CallField, "ZIELNR") << fit(bytes(r[TGebsatz::PIN]), DbWidth::CallField, "PIN")
      << bytes(r[TGebsatz::CALLDIRECTION]);
    static const char *const zusatz[9]
        = { "ZUSATZ1", "ZUSATZ2", "ZUSATZ3", "ZUSATZ4", "ZUSATZ5", "ZUSATZ6", "ZUSATZ7", "ZUSATZ8", "ZUSATZ9" };
    for (int i = 0; i < 9; ++i)
        p << fit(bytes(r[TGebsatz::Zusatz(i)]), DbWidth::CallField, zusatz[i]);
    p << v.charge << StrToIntDef(v.eventId, 0) << StrToIntDef(v.patid, -1);
    if (m_setup.multiPbxOn)
        p << StrToIntDef(v.tariff, -1);
    p << CallTime(r[TGebsatz::TIMEKLINGEL]) << w.klingeldauer;
    if (!m_call.Exec(p, error))
        return false;
    if (!cut.isEmpty())
        w.notes.prepend(QStringLiteral("Feld gekürzt: ") + cut.join(QStringLiteral(", ")));
    return true;
}

bool TCallImporter::storePositionInTransaction(qint64 seq, QString *error)
{
    return m_position.Exec({ m_setup.moduleNumber, seq, JournalFile }, error);
}

bool TCallImporter::StorePosition(qint64 seq, QString *error)
{
    if (!m_dm.IsConnected()) {
        if (error)
            *error = QStringLiteral("keine Datenbankverbindung");
        return false;
    }
    TSqlTransaction tx(m_dm.Database());
    if (!tx.IsActive()) {
        if (error)
            *error = tx.ErrorText();
        return false;
    }
    return storePositionInTransaction(seq, error) && tx.Commit(error);
}

bool TCallImporter::StoredPosition(qint64 *seq, QString *error)
{
    const TSqlLookup r = m_dm.SelectValue(
        QStringLiteral("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = ?"), { m_setup.moduleNumber });
    if (!r.ok) {
        if (error)
            *error = r.error;
        return false;
    }
    *seq = r.isNull() ? 0 : r.value.toLongLong();
    return true;
}

bool TCallImporter::StoredState(qint64 *seq, QByteArray *journalId, QString *journalFile, QString *error)
{
    QSqlQuery q(m_dm.Database());
    if (!PrepareQuery(
            q, QStringLiteral("SELECT JOURNALPOS, JOURNALID, JOURNALFILE FROM IMPORTSTATE WHERE MODUL = ?"), error)
        || !ExecPrepared(q, { m_setup.moduleNumber }, error))
        return false;
    *seq = 0;
    journalId->clear();
    journalFile->clear();
    if (q.next()) {
        *seq = q.value(0).isNull() ? 0 : q.value(0).toLongLong();
        *journalId = q.value(1).toString().trimmed().toLatin1();
        *journalFile = q.value(2).toString();
    } else if (q.lastError().isValid()) {
        if (error)
            *error = SqlErrorText(q);
        return false;
    }
    return true;
}

bool TCallImporter::StoreJournal(const QByteArray &journalId, qint64 seq, QString *error)
{
    TSqlTransaction tx(m_dm.Database());
    if (!tx.IsActive()) {
        if (error)
            *error = tx.ErrorText();
        return false;
    }
    return m_dm.ExecSQL(QStringLiteral("UPDATE OR INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS, JOURNALFILE, JOURNALID, "
                                       "CHANGED) VALUES (?, ?, ?, ?, CURRENT_TIMESTAMP) MATCHING (MODUL)"),
               { m_setup.moduleNumber, seq, JournalFile, QString::fromLatin1(journalId) }, error)
        && tx.Commit(error);
}

bool TCallImporter::EnsureConnected()
{
    const TStallScope stall(QStringLiteral("Verbindung zur Datenbank"), stallBoundMs() + 5000);
    if (m_dm.CheckConnection(false))
        return true;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_lastReconnect != 0 && now - m_lastReconnect < ReconnectMs)
        return false;
    m_lastReconnect = now;
    bool changed = false;
    const bool ok = m_dm.CheckConnection(true, &changed);
    log(NowText()
        + (ok ? QStringLiteral(" Datenbankverbindung wiederhergestellt")
              : QStringLiteral(" Datenbank nicht erreichbar, neuer Versuch folgt")));
    if (ok) {
        nameConnection();
        m_ledger.LoadNstMap(*m_setup.tariffs);
        if (onReconnected)
            onReconnected();
    }
    return ok;
}

int TCallImporter::BookCallCharge(int patid, const TBookAmounts &amounts, QString *error)
{
    const int tariff = m_ledger.PersonTariff(patid);
    const bool phone = m_ledger.PhoneAllowed(patid, tariff, *m_setup.tariffs);
    const QString lockName = QString::fromLatin1(LedgerLockName);
    int eventId = 0;
    if (m_lock.LockGlobal(lockName)) {
        TSqlTransaction tx(m_dm.Database());
        if (!tx.IsActive() || !bookInTransaction(patid, tariff, amounts, &eventId, error)
            || !m_lock.CommitAndUnlock(tx, lockName, error)) {
            eventId = 0;
            tx.Rollback();
            m_lock.UnlockGlobal(lockName);
        }
    } else if (error) {
        *error = QStringLiteral("Sperre KBEVENT nicht erhalten");
    }
    if (activator)
        activator->SendActivator(TServiceSwitch::CreditNoticeCommand(QString::number(patid), phone), QString());
    return eventId;
}

void TCallImporter::debugLines(const QByteArray &line, const Work &w)
{
    const TCallValues &v = w.v;
    const TGebsatz &r = v.rec;
    auto f = [&](TGebsatz::Field field) { return bytes(r[field]); };
    log(QStringLiteral("Call: \"") + bytes(line) + QStringLiteral("\" "));
    if (v.notAssigned)
        log(tr(QStringLiteral("Dieser Call konnte nicht ordentlich zugewiesen werden!")));
    log(QStringLiteral("TIMEANFANG= ") + f(TGebsatz::TIMEANFANG) + QStringLiteral(", TIMEENDE= ")
        + f(TGebsatz::TIMEENDE) + QStringLiteral(", DAUER= ") + f(TGebsatz::DAUER) + QStringLiteral(", PULSE= ")
        + f(TGebsatz::PULSE));
    log(QStringLiteral("VNST= ") + f(TGebsatz::VNST) + QStringLiteral(", ZIELNR= \"") + f(TGebsatz::ZIELNR)
        + QStringLiteral("\", PIN= ") + f(TGebsatz::PIN));
    log(QStringLiteral("BETRAG= ") + QString::number(v.charge) + QStringLiteral(",Tarif= ") + v.tariff
        + QStringLiteral("\", BUENDEL= ") + f(TGebsatz::BUENDEL));
    log(QStringLiteral("CALLDIRECTION= ") + f(TGebsatz::CALLDIRECTION));
    for (int g = 0; g < 3; ++g) {
        QString t;
        for (int i = 0; i < 3; ++i) {
            const int n = g * 3 + i;
            t += (i ? QStringLiteral(", ") : QString()) + QStringLiteral("ZUSATZ%1= ").arg(n + 1)
                + f(TGebsatz::Zusatz(n));
        }
        log(t);
    }
    log(QStringLiteral("EVENTID= ") + v.eventId + QStringLiteral(", PATID= ") + v.patid);
    log(QStringLiteral("KLINGELZEIT= ") + f(TGebsatz::TIMEKLINGEL) + QStringLiteral(", KLINGELDAUER= ")
        + f(TGebsatz::KLINGELDAUER));
    if (!v.importIt)
        log(QStringLiteral("Dieser Datensatz wurde nicht in die DB importiert!"));
}

int TCallImporter::ImportBatch(const QList<TJournalEntry> &entries, QList<TImportResult> *results)
{
    const TStallScope stall(QStringLiteral("Antwort der Datenbank beim Speichern"), stallBoundMs());
    results->clear();
    // A record whose commit may have been carried out, or a lock row left behind, is dealt with
    // one by one.
    if (entries.size() < 2 || m_uncertainSeq != 0 || m_lockLeft || !m_dm.IsConnected())
        return 0;
    const QString lockName = QString::fromLatin1(LedgerLockName);
    const bool meridian = m_setup.settings->isMeridian;
    TMeridian meridianBefore;
    if (meridian)
        meridianBefore = m_meridian;
    QElapsedTimer clock;
    clock.start();
    TSqlTransaction tx(m_dm.Database(), TSqlTransaction::TKind::ReadCommitted);
    if (!tx.IsActive())
        return 0;
    const TDbWaitBound bound(WaitBoundMs > 0 ? m_watchdog.get() : nullptr, WaitBoundMs);
    bool locked = false;
    QList<Work> works;
    QList<QByteArray> lines;
    const QStringList mapBefore = m_setup.tariffs->NstMap();
    bool registered = false;
    auto undo = [&]() {
        tx.Rollback();
        if (locked)
            m_lock.Forget(lockName);
        if (meridian)
            m_meridian = meridianBefore;
        if (registered)
            m_setup.tariffs->SetNstMap(mapBefore); // the map as the database has it again
        results->clear();
        return 0;
    };
    qint64 lastSeq = 0;
    for (const TJournalEntry &e : entries) {
        // Short batches: another workstation's booking waits for the lock at most this long.
        if (!works.isEmpty() && clock.elapsed() >= BatchMs)
            break;
        if (e.seq <= 0)
            return undo();
        Work w;
        w.arrivedMs = e.arrivedMs;
        TImportResult r = e.record.isEmpty() ? TImportResult { TImportOutcome::Skipped, QStringLiteral("leere Zeile") }
                                             : decode(e.record, w);
        if (r.outcome == TImportOutcome::Stored)
            r = price(e.record, w);
        if (r.outcome == TImportOutcome::Retry)
            return undo();
        if (r.outcome == TImportOutcome::Stored && !w.v.importIt) {
            r = { TImportOutcome::Skipped,
                w.v.direction == 0 ? QStringLiteral("Satzart nicht erkannt") : QStringLiteral("Meridian-PIN-Satz") };
        } else if (r.outcome == TImportOutcome::Stored) {
            const bool needsLock = prepareStore(w);
            if (needsLock && !locked) {
                bool dbError = false;
                // One attempt: with the lock busy the batch ends before this record, which then
                // waits for the lock on its own.
                const TStallScope stall(QStringLiteral("Sperre KBEVENT"), stallBoundMs());
                if (!m_lock.LockInTransaction(tx, lockName, &dbError, true)) {
                    if (works.isEmpty() || dbError || meridian)
                        return undo();
                    break;
                }
                locked = true;
            }
            w.locked = needsLock;
            QString error;
            const bool written = writeCall(w, &error);
            registered = registered || w.v.registered;
            if (!written)
                return undo();
        }
        results->append(r);
        works.append(w);
        lines.append(e.record);
        lastSeq = e.seq;
    }
    QString error;
    if (!storePositionInTransaction(lastSeq, &error))
        return undo();
    const bool committed = locked ? m_lock.CommitAndUnlock(tx, lockName, &error) : tx.Commit(&error);
    if (!committed) {
        m_uncertainSeq = lastSeq;
        return undo();
    }
    if (registered)
        m_ledger.LoadNstMap(*m_setup.tariffs);
    for (int i = 0; i < works.size(); ++i) {
        afterCommit(works.at(i), false);
        if (m_setup.settings->Debug && results->at(i).outcome != TImportOutcome::Rejected)
            debugLines(lines.at(i), works.at(i));
    }
    m_last = works.last().v;
    return int(results->size());
}
