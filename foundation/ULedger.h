#pragma once

#include <QString>

class TDataModule_Hosp_Arvelo;
class TTarife;

// The 16 values (cents) of a person's account row of KASSENBUCH, in this order.
struct AccountValues
{
    int guthabenAlt = 0; // GUTHABENALT
    int pfandAlt = 0; // PFANDALT
    int zahleSum = 0; // ZAHLESUM
    int zahlaSum = 0; // ZAHLASUM
    int ggebSum = 0; // GGEBSUM
    int teleSum = 0; // TELESUM
    int pfandeSum = 0; // PFANDESUM
    int pfandaSum = 0; // PFANDASUM
    int calcPfand = 0; // CALCPFAND
    int calcGuthaben = 0; // CALCGUTHABEN
    int cafe = 0; // CAFE
    int tv = 0; // TV
    int inet = 0; // INET
    int cafeSum = 0; // CAFESUM
    int tvSum = 0; // TVSUM
    int inetSum = 0; // INETSUM

    static constexpr int Count = 16;
    static const char *const Columns[Count];
    int &operator[](int i);
    int operator[](int i) const { return const_cast<AccountValues &>(*this)[i]; }
    bool operator==(const AccountValues &) const = default;
};

// Amounts (cents) that one booking adds to an account row.
struct TBookAmounts
{
    int ggeb = 0; // base fee
    int cafe = 0;
    int tv = 0;
    int inet = 0;
    int tele = 0; // telephone
};

// Reads and changes of persons and the ledger shared by the importer and the person dialog.
// Statements are prepared per call: inside the caller's transaction they then take part in
// it, and selects never read an old snapshot. Reads never fail loudly: they fall back to
// zeros, -1 or "allowed" as described at each operation.
class TLedgerAccess
{
public:
    explicit TLedgerAccess(TDataModule_Hosp_Arvelo &dm);

    // The person's account row: the newest row of an open period (rechnungsnr NULL) below the
    // cash-box kinds (KONTOIDX < 1000). All zeros when there is none; a failed read also gives
    // zeros and writes "message:statement" to the daily log.
    AccountValues GetLastBookValues(int person);
    // The person's tariff from PIN; -1 when there is no row, no value, or the read fails.
    int PersonTariff(int person);
    // Unswitchable tariffs may always telephone; switchable ones while credit buffer plus
    // CALCGUTHABEN is above 0.
    bool PhoneAllowed(int person, const TTarife &tariffs);
    // The same for a caller that has read the person's tariff already (one read less).
    bool PhoneAllowed(int person, int tariff, const TTarife &tariffs);
    // Replaces the extension map of tariffs by the rows of NST ("nst=tarifidx,abteilung,
    // kostenstelle"; a row with a NULL column gives an empty line). When the read fails the
    // map is kept as it was and the result is false.
    bool LoadNstMap(TTarife &tariffs);

    // Ledger changes, to be run while the lock KBEVENT is held.
    // The newest row of the person of any kind and period; 0 when none, -1 when the read failed.
    // error, when given, receives the database's reason of a failure (callers retry a
    // conflict with another writer, but not a refused value).
    int NewestEventId(int person, QString *error = nullptr);
    // A period-opening row (kind 5, every amount 0); its EVENTID, or 0 when the insert failed.
    int InsertOpeningRow(int person, int tariff, const QString &employee, QString *error = nullptr);
    // Raises the row's amounts and running sums inside the statement (TELE = TELE + ?), so that
    // two writers that overlap lose no amount. False when the statement failed or found no row.
    bool RaiseAccountRow(int eventId, const TBookAmounts &amounts, QString *error = nullptr);
    // One row of the journal BUCHUNGEN for the booking.
    bool InsertBookingJournal(int person, const TBookAmounts &amounts, QString *error = nullptr);

private:
    TDataModule_Hosp_Arvelo &m_dm;
};
