/*
 * Wraps the SQL on the ledger KASSENBUCH, the persons' PIN, the extensions' NST and the journal
 * BUCHUNGEN behind TLedgerAccess. Each call prepares its statement through the data module, so it
 * joins whatever transaction the caller has open. Reads turn failures into zeros, -1 or "allowed"
 * instead of errors. The writes (opening row, raising a row, journal row) expect the ledger lock
 * to be held. AccountValues maps its 16 fields to column names by index, so one loop reads a whole
 * account row.
 */
#include "ULedger.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UTarife.h"

#include <QSqlError>
#include <QStringList>

// The order must match the field order in operator[]: column i lands in field i, and LastBookSql
// selects in this order.
const char *const AccountValues::Columns[AccountValues::Count]
    = { "GUTHABENALT", "PFANDALT", "ZAHLESUM", "ZAHLASUM", "GGEBSUM", "TELESUM", "PFANDESUM", "PFANDASUM", "CALCPFAND",
          "CALCGUTHABEN", "CAFE", "TV", "INET", "CAFESUM", "TVSUM", "INETSUM" };

int &AccountValues::operator[](int i)
{
    int *const fields[Count] = { &guthabenAlt, &pfandAlt, &zahleSum, &zahlaSum, &ggebSum, &teleSum, &pfandeSum,
        &pfandaSum, &calcPfand, &calcGuthaben, &cafe, &tv, &inet, &cafeSum, &tvSum, &inetSum };
    // An index out of range is clamped: -1 gives guthabenAlt and 99 gives inetSum, never a read
    // outside the array.
    return *fields[qBound(0, i, Count - 1)];
}

namespace {
QString LastBookSql()
{
    QStringList cols;
    for (const char *c : AccountValues::Columns)
        cols.append(QLatin1String(c));
    // The inner select finds the person's highest EVENTID among open-period rows below kind 1000.
    // The outer select reads the 16 columns of that one row; no such row gives no result.
    return QStringLiteral("SELECT %1 FROM KASSENBUCH WHERE EVENTID = (SELECT MAX(EVENTID) FROM KASSENBUCH "
                          "WHERE PATID = ? AND RECHNUNGSNR IS NULL AND KONTOIDX < 1000)")
        .arg(cols.join(QStringLiteral(", ")));
}

// Each amount is added twice, to the booking column and to its running sum. RaiseAccountRow
// therefore passes each amount twice in this order. COALESCE raises a NULL column as if it were 0.
const QString RaiseSql
    = QStringLiteral("UPDATE KASSENBUCH SET TELE = COALESCE(TELE, 0) + ?, TELESUM = COALESCE(TELESUM, 0) + ?, "
                     "GGEB = COALESCE(GGEB, 0) + ?, GGEBSUM = COALESCE(GGEBSUM, 0) + ?, CAFE = COALESCE(CAFE, 0) + ?, "
                     "CAFESUM = COALESCE(CAFESUM, 0) + ?, TV = COALESCE(TV, 0) + ?, TVSUM = COALESCE(TVSUM, 0) + ?, "
                     "INET = COALESCE(INET, 0) + ?, INETSUM = COALESCE(INETSUM, 0) + ? WHERE EVENTID = ?");

// Kind 5 with every amount and sum 0; only person, employee and tariff are parameters.
const QString OpeningSql = QStringLiteral(
    "INSERT INTO KASSENBUCH (PATID, KONTOIDX, MITARBEITER, TARIFIDX, PFANDALT, GUTHABENALT, PFANDESUM, PFANDASUM, "
    "ZAHLESUM, ZAHLASUM, GGEBSUM, TELESUM, CAFESUM, TVSUM, INETSUM, PFANDE, PFANDA, ZAHLE, ZAHLA, GGEB, TELE, CAFE, "
    "TV, INET) VALUES (?, 5, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)");

// COALESCE: an extension without department or cost centre (the table import, older databases, direct SQL)
// is priced and masked by its tariff like any other, as the extensions page shows it.
const QString NstMapSql
    = QStringLiteral("SELECT NST || '=' || CAST(TARIFIDX AS VARCHAR(11)) || ',' || COALESCE(ABTEILUNG, '') || ',' "
                     "|| COALESCE(KOSTENSTELLE, '') FROM NST WHERE NST IS NOT NULL AND TARIFIDX IS NOT NULL");
} // namespace

TLedgerAccess::TLedgerAccess(TDataModule_Hosp_Arvelo &dm)
    : m_dm(dm)
{
}

AccountValues TLedgerAccess::GetLastBookValues(int person)
{
    AccountValues v;
    QString error;
    QSqlQuery q;
    if (m_dm.Prepare(q, LastBookSql(), &error) && ExecPrepared(q, { person }, &error)) {
        if (q.next()) {
            for (int i = 0; i < AccountValues::Count; ++i) {
                bool ok = false;
                const int n = q.value(i).toInt(&ok);
                // A NULL or non-numeric column counts as 0.
                v[i] = ok ? n : 0;
            }
        } else if (q.lastError().isValid()) {
            error = SqlErrorText(q);
        }
    } else if (error.isEmpty()) {
        // Prepare or execution failed without a reason: a generic text still leads to the log
        // line.
        error = QStringLiteral("Fehler");
    }
    if (!error.isEmpty()) {
        WriteLog(error + QLatin1Char(':') + LastBookSql());
        // Any error gives all zeros, never partly read values.
        return AccountValues();
    }
    return v;
}

int TLedgerAccess::PersonTariff(int person)
{
    const TSqlLookup r = m_dm.SelectValue(QStringLiteral("SELECT TARIFIDX FROM PIN WHERE PATID = ?"), { person });
    bool ok = false;
    const int tariff = r.value.toInt(&ok);
    // -1 for a failed read, a NULL or missing value, or a value that is not a whole number.
    return r.ok && !r.isNull() && ok ? tariff : -1;
}

bool TLedgerAccess::PhoneAllowed(int person, const TTarife &tariffs)
{
    return PhoneAllowed(person, PersonTariff(person), tariffs);
}

bool TLedgerAccess::PhoneAllowed(int person, int tariff, const TTarife &tariffs)
{
    if (!tariffs.IsSwitchable(tariff))
        return true;
    // The sum is taken in 64 bits so it cannot overflow. Example: buffer 500 and CALCGUTHABEN -500
    // give 0, not allowed; -499 gives 1, allowed.
    return qint64(tariffs.GetCreditBuffer(tariff)) + GetLastBookValues(person).calcGuthaben > 0;
}

bool TLedgerAccess::LoadNstMap(TTarife &tariffs)
{
    QStringList lines;
    if (!m_dm.QueryToStrings(lines, NstMapSql))
        return false; // a failed read must not leave every extension without its tariff
    tariffs.SetNstMap(lines);
    return true;
}

int TLedgerAccess::NewestEventId(int person, QString *error)
{
    const TSqlLookup r
        = m_dm.SelectValue(QStringLiteral("SELECT MAX(EVENTID) FROM KASSENBUCH WHERE PATID = ?"), { person });
    if (!r.ok) {
        if (error)
            *error = r.error;
        return -1;
    }
    // MAX over no rows is NULL: the person has no rows yet, so 0.
    return r.isNull() ? 0 : r.value.toInt();
}

int TLedgerAccess::InsertOpeningRow(int person, int tariff, const QString &employee, QString *error)
{
    if (!m_dm.ExecSQL(OpeningSql, { person, employee, tariff }, error))
        return 0;
    // The new EVENTID is read back as the person's newest row. That holds only while no other
    // writer adds a row for the person, hence the ledger lock. qMax turns a failed read (-1) into
    // 0, the failure value.
    return qMax(0, NewestEventId(person, error));
}

bool TLedgerAccess::RaiseAccountRow(int eventId, const TBookAmounts &a, QString *error)
{
    int rows = 0;
    if (!m_dm.ExecSQL(RaiseSql, { a.tele, a.tele, a.ggeb, a.ggeb, a.cafe, a.cafe, a.tv, a.tv, a.inet, a.inet, eventId },
            error, &rows))
        return false;
    // The statement ran but changed no row (no such EVENTID): failure with its own message.
    if (rows != 1 && error)
        *error = QStringLiteral("KASSENBUCH %1 nicht gefunden").arg(eventId);
    return rows == 1;
}

bool TLedgerAccess::InsertBookingJournal(int person, const TBookAmounts &a, QString *error)
{
    // Journal rows carry only the booking amounts; the deposit and payment columns are 0.
    return m_dm.ExecSQL(QStringLiteral("INSERT INTO BUCHUNGEN (PATID, GGEB, TELE, TV, INET, CAFE, PFANDE, PFANDA, "
                                       "ZAHLE, ZAHLA) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, 0)"),
        { person, a.ggeb, a.tele, a.tv, a.inet, a.cafe }, error);
}
