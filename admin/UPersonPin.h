#pragma once

#include <QString>

#include <functional>

class TDataModule_Hosp_Arvelo;

// The PIN rule of a tariff (TTarife::GetPinLength): below 0 a PIN typed by hand of exactly
// |rule| characters, 0 no PIN, above 0 a generated PIN of rule digits.
inline bool IsManualPinRule(int rule)
{
    return rule < 0;
}
inline bool IsGeneratedPinRule(int rule)
{
    return rule > 0;
}

// "0" and "1" are the fixed PINs of the cash-box person and the handover person of cash
// bookings: no patient is given them, whether typed by hand or generated.
inline bool IsReservedPin(const QString &pin)
{
    return pin == QLatin1String("0") || pin == QLatin1String("1");
}

// New unique PINs. Candidates come from the operating system's cryptographic source; a
// candidate is free when no stored PIN begins with it (discharged persons count too). The
// search is bounded by tries and time, so that a full number range or a database that does
// not answer ends in a refusal instead of a hanging window.
class TPinGenerator
{
public:
    explicit TPinGenerator(TDataModule_Hosp_Arvelo &dm, int maxTries = 500, int maxMs = 3000);

    // Runs between two tries (the dialog processes its pending window messages there).
    std::function<void()> BetweenTries;

    // A free PIN of n digits; empty when none was found within the bounds (or n < 1).
    QString Generate(int n);
    // One candidate of n digits, uniform over 0 .. 10^n - 2 ("9" x n is never drawn), padded
    // with "0" on the left.
    static QString DrawCandidate(int n);
    // No stored PIN begins with the candidate; a failing count reads as not free.
    bool IsFree(const QString &candidate);

private:
    TDataModule_Hosp_Arvelo &m_dm;
    int m_maxTries;
    int m_maxMs;
};
