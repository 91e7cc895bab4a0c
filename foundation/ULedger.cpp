#include "ULedger.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UTarife.h"

#include <QSqlError>
#include <QStringList>

const char *const AccountValues::Columns[AccountValues::Count] = {
    "GUTHABENALT", "PFANDALT", "ZAHLESUM", "ZAHLASUM", "GGEBSUM", "TELESUM", "PFANDESUM", "PFANDASUM",
    "CALCPFAND", "CALCGUTHABEN", "CAFE", "TV", "INET", "CAFESUM", "TVSUM", "INETSUM"};

int &AccountValues::operator[](int i)
{
    int *const fields[Count] = {&guthabenAlt, &pfandAlt, &zahleSum, &zahlaSum, &ggebSum, &teleSum,
                                &pfandeSum, &pfandaSum, &calcPfand, &calcGuthaben, &cafe, &tv,
                                &inet, &cafeSum, &tvSum, &inetSum};
    return *fields[qBound(0, i, Count - 1)];
}

namespace {
QString LastBookSql()
{
    QStringList cols;
    for (const char *c : AccountValues::Columns)
        cols.append(QLatin1String(c));
    return QStringLiteral("SELECT %1 FROM KASSENBUCH WHERE EVENTID = (SELECT MAX(EVENTID) FROM KASSENBUCH "
                          "WHERE PATID = ? AND RECHNUNGSNR IS NULL AND KONTOIDX < 1000)")
        .arg(cols.join(QStringLiteral(", ")));
}

const QString RaiseSql = QStringLiteral(
    "UPDATE KASSENBUCH SET TELE = COALESCE(TELE, 0) + ?, TELESUM = COALESCE(TELESUM, 0) + ?, "
    "GGEB = COALESCE(GGEB, 0) + ?, GGEBSUM = COALESCE(GGEBSUM, 0) + ?, CAFE = COALESCE(CAFE, 0) + ?, "
    "CAFESUM = COALESCE(CAFESUM, 0) + ?, TV = COALESCE(TV, 0) + ?, TVSUM = COALESCE(TVSUM, 0) + ?, "
    "INET = COALESCE(INET, 0) + ?, INETSUM = COALESCE(INETSUM, 0) + ? WHERE EVENTID = ?");

const QString NstMapSql = QStringLiteral("select nst||'='||tarifidx||','||abteilung||','||kostenstelle from nst");
} // namespace

TLedgerAccess::TLedgerAccess(TDataModule_Hosp_Arvelo &dm) : m_dm(dm)
{
}

bool TLedgerAccess::Prepared()
{
    if (m_generation == m_dm.ConnectionGeneration() && m_lastBook.isValid())
        return true;
    const bool ok =
        m_dm.Prepare(m_lastBook, LastBookSql())
        && m_dm.Prepare(m_tariff, QStringLiteral("SELECT TARIFIDX FROM PIN WHERE PATID = ?"))
        && m_dm.Prepare(m_newest, QStringLiteral("SELECT MAX(EVENTID) FROM KASSENBUCH WHERE PATID = ?"))
        && m_dm.Prepare(m_opening,
                        QStringLiteral("INSERT INTO KASSENBUCH (PATID, KONTOIDX, MITARBEITER, TARIFIDX, PFANDALT, "
                                       "GUTHABENALT, PFANDESUM, PFANDASUM, ZAHLESUM, ZAHLASUM, GGEBSUM, TELESUM, "
                                       "CAFESUM, TVSUM, INETSUM, PFANDE, PFANDA, ZAHLE, ZAHLA, GGEB, TELE, CAFE, TV, "
                                       "INET) VALUES (?, 5, ?, ?, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "
                                       "0, 0, 0) RETURNING EVENTID"))
        && m_dm.Prepare(m_raise, RaiseSql)
        && m_dm.Prepare(m_journal, QStringLiteral("INSERT INTO BUCHUNGEN (PATID, GGEB, TELE, TV, INET, CAFE, PFANDE, "
                                                  "PFANDA, ZAHLE, ZAHLA) VALUES (?, ?, ?, ?, ?, ?, 0, 0, 0, 0)"));
    if (!ok) {
        m_lastBook = QSqlQuery();
        return false;
    }
    m_generation = m_dm.ConnectionGeneration();
    return true;
}

AccountValues TLedgerAccess::GetLastBookValues(int person)
{
    AccountValues v;
    QString error;
    if (!Prepared()) {
        error = QStringLiteral("Anweisung nicht vorbereitet");
    } else if (ExecPrepared(m_lastBook, {person}, &error)) {
        if (m_lastBook.next()) {
            for (int i = 0; i < AccountValues::Count; ++i) {
                bool ok = false;
                const int n = m_lastBook.value(i).toInt(&ok);
                v[i] = ok ? n : 0;
            }
        } else if (m_lastBook.lastError().isValid()) {
            error = SqlErrorText(m_lastBook);
        }
        m_lastBook.finish();
    }
    if (!error.isEmpty()) {
        WriteLog(error + QLatin1Char(':') + LastBookSql());
        return AccountValues();
    }
    return v;
}

int TLedgerAccess::PersonTariff(int person)
{
    if (!Prepared() || !ExecPrepared(m_tariff, {person}))
        return -1;
    int tariff = -1;
    if (m_tariff.next()) {
        bool ok = false;
        const int n = m_tariff.value(0).toInt(&ok);
        if (ok && !m_tariff.value(0).isNull())
            tariff = n;
    }
    m_tariff.finish();
    return tariff;
}

bool TLedgerAccess::PhoneAllowed(int person, const TTarife &tariffs)
{
    const int tariff = PersonTariff(person);
    if (!tariffs.IsSwitchable(tariff))
        return true;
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

int TLedgerAccess::NewestEventId(int person)
{
    if (!Prepared() || !ExecPrepared(m_newest, {person}))
        return -1;
    int id = 0;
    if (m_newest.next())
        id = m_newest.value(0).toInt();
    else if (m_newest.lastError().isValid())
        id = -1;
    m_newest.finish();
    return id;
}

int TLedgerAccess::InsertOpeningRow(int person, int tariff, const QString &employee)
{
    if (!Prepared() || !ExecPrepared(m_opening, {person, employee, tariff}))
        return 0;
    const int id = m_opening.next() ? m_opening.value(0).toInt() : 0;
    m_opening.finish();
    return id;
}

bool TLedgerAccess::RaiseAccountRow(int eventId, const TBookAmounts &a)
{
    if (!Prepared()
        || !ExecPrepared(m_raise, {a.tele, a.tele, a.ggeb, a.ggeb, a.cafe, a.cafe, a.tv, a.tv, a.inet, a.inet, eventId}))
        return false;
    return m_raise.numRowsAffected() == 1;
}

bool TLedgerAccess::InsertBookingJournal(int person, const TBookAmounts &a)
{
    return Prepared() && ExecPrepared(m_journal, {person, a.ggeb, a.tele, a.tv, a.inet, a.cafe});
}
