#pragma once

#include "USqlBind.h"

#include <QAbstractListModel>
#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class TDataModule_Hosp_Arvelo;

// A statement with its bound values.
struct TSqlText
{
    QString sql;
    SqlParams params;
};

// "Auswertung nach": the item index of the radio group.
enum class TEvalBy { Extension = 0, Person = 1 };

// What the list of the call evaluation page shows.
struct TCallListOptions
{
    TEvalBy by = TEvalBy::Extension;
    QString tariffRights = QStringLiteral("-1"); // TariffRights of the user: "1,3", "-1" for none
    QString tariff; // the tariff combo's text; its first word is the number; empty: every tariff
    QString filter1; // department (by extension) or name (by person); empty: any
    QString filter2; // cost centre (by extension) or first name (by person); empty: any
    QDateTime from, to; // the period
    int pinPause = 7; // days a discharged person stays listed ([Admin] PINPause)
    bool nstStattPin = false; // a person's calls are those on the person's extension
    bool onlyWithCalls = false; // "nur mit Gesprächen"
};

// Whole numbers of a TariffRights text; "-1" and anything else give no number.
QList<int> TariffNumbers(const QString &rights);
// Combo entry of a tariff: the number, " - " and the name, blank-filled to 65 characters.
QString TariffComboText(int idx, const QString &name);

// The list statement: column 0 the key that the calls name (NST, or PATID / STATION of the
// person), then the entry's fields one by one, a null field as empty text (five by extension,
// four by person); the list shows them joined by "/". With
// onlyWithCalls ("nur mit Gesprächen") only entries with a call of a duration or pulses that
// starts within the period.
TSqlText CallListStatement(const TCallListOptions &o);
// Distinct values for the two filter combos (departments and cost centres, or names and first
// names of the persons not discharged for longer than pinPause days before today).
TSqlText FilterValuesStatement(TEvalBy by, int column, int pinPause, const QDate &today);
// The tariffs of the user ("IDX, BEZEICHNUNG").
TSqlText TariffListStatement(const QString &tariffRights);

// The previous calendar month of today: its first day 00:00:00 and last day 23:59:59.
struct TPeriod
{
    QDateTime from, to;
};
TPeriod PreviousMonth(const QDate &today);
// "dd.mm.yyyy hh:nn:ss".
QString PeriodText(const QDate &date, const QTime &time);
// The period text as a moment; a text that is not a date and time is now.
QDateTime PeriodValue(const QString &text, const QDateTime &now);

// The order of the evaluations' lists (German collation, case ignored; digits by character):
// the entries of the call evaluation and the groups of the statistics scripts.
const QCollator &ListCollator();

// The entries of the call evaluation list, kept sorted by text (German order for names;
// extension 100 comes before extension 20). Each entry keeps its fields apart from the text it
// shows, and the invoice runs take the fields: a "/" typed into a name or department is part
// of that field, not a separator.
class TCallListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The texts shown and, for each, its fields.
    void SetEntries(QStringList entries, QList<QStringList> fields);
    const QStringList &Entries() const { return m_entries; }
    QStringList Fields(int row) const;

    enum TRebuild { Rebuilt, ListFailed, SearchFailed };
    // Runs the list statement and takes the rows. A failed statement leaves the entries as they
    // were; with onlyWithCalls it gives SearchFailed, so that the caller switches the option off
    // and rebuilds.
    TRebuild Rebuild(TDataModule_Hosp_Arvelo &dm, const TCallListOptions &o, QString *error = nullptr);

private:
    QStringList m_entries;
    QList<QStringList> m_fields;
};
