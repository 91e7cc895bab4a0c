#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TDataModule_Hosp_Arvelo;

// One row of table NST as the extensions page shows it.
struct TNstRow
{
    QString Nst;
    int TarifIdx = 0;
    QString Abteilung;
    QString Kostenstelle;
    bool IsPin = false;
};

// The number field of the extensions page: one number, or a range "100-110" (either order;
// fields after the second are ignored). The start text keeps the width typed, so the next
// numbers keep it too ("098-101": 098, 099, 100, 101).
struct TNstRange
{
    bool Valid = false; // false: empty, or a start or end that is not a whole number
    QString StartText;
    qint64 Count = 0;

    static TNstRange Parse(const QString &field);
};

// Table NST for the extensions page: the list lines, one row, saving numbers and ranges,
// deleting. Saving and deleting run in one transaction each; failed statements are logged
// to "Log/aSQLError.Err" and the others still run. Column MULTIPBX is never written.
class TNstAdmin
{
public:
    // Above this many numbers the page asks before it saves a range.
    static constexpr qint64 RangeAskLimit = 1000;
    // The columns ABTEILUNG and KOSTENSTELLE.
    static constexpr int TextLength = 100;

    explicit TNstAdmin(TDataModule_Hosp_Arvelo &dm);

    // "104 2/Station 3/K17/T" per row, sorted by that text.
    QStringList Lines() const;
    // The row of a list line (its extension and tariff); false when there is none.
    bool Row(const QString &line, TNstRow *row) const;
    // Extension and tariff of a list line.
    static QString LineExtension(const QString &line);
    static QString LineTariff(const QString &line);

    // Gives each number of the range the tariff, department and cost centre ("" for none) and
    // flag: an extension keeps one row, under the tariff given. Returns the numbers written.
    int Save(const TNstRange &range, int tarifIdx, const QString &abteilung, const QString &kostenstelle, bool isPin);
    // Saves the extension shown with the page's values: only the fields the page changed
    // against the row as it showed it (shown) are written, over what is stored now, so that
    // what another workstation stored since stays. When another workstation changed a field
    // this page changed too, Confirm is asked first (without it, or on No: refused).
    enum TShownSave { ShownSaved, ShownFailed, ShownRefused };
    TShownSave SaveShown(const TNstRow &shown, const TNstRow &edited);
    std::function<bool(const QString &)> Confirm;

    // Deletes the rows of the given list lines; the number deleted.
    int Delete(const QStringList &lines);

private:
    // Save without its transaction.
    int writeRange(
        const TNstRange &range, int tarifIdx, const QString &abteilung, const QString &kostenstelle, bool isPin);

    TDataModule_Hosp_Arvelo &m_dm;
};
