/*
 * Builds the SQL text and bound values for the call evaluation page (its list, its two filter
 * combos and its tariff combo), reads and writes its period fields, and keeps the list model.
 * CallListStatement and TariffListStatement restrict rows to the user's tariffs through TariffIn,
 * which takes the numbers from TariffNumbers. Rebuild runs the list statement through the data
 * module and collects each row's fields and their "/"-joined text. It hands both to SetEntries,
 * which sorts them together by ListCollator and resets the model, so that Fields(row) always
 * belongs to the row shown.
 */
#include "UCallEvaluation.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UErrorHandlers.h"

#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <numeric>

QList<int> TariffNumbers(const QString &rights)
{
    QList<int> list;
    // ParseInt decides which parts count; negatives are dropped as well, so "1, 3" gives 1 and 3,
    // while "-1" gives nothing.
    for (const QString &part : rights.split(QLatin1Char(','))) {
        const std::optional<int> n = ParseInt(part.trimmed());
        if (n && *n >= 0)
            list.append(*n);
    }
    return list;
}

QString TariffComboText(int idx, const QString &name)
{
    // The number leads because CallListStatement reads the tariff back from the combo's text
    // through TariffOfComboText; 7 and "Bench" give "7 - Bench" followed by blanks.
    const QString head = QString::number(idx) + QStringLiteral(" - ");
    return PadRight(head + name, QLatin1Char(' '), 65);
}

namespace {

// "IN (?, ?)" over the user's tariffs; no tariff matches nothing.
QString TariffIn(const QString &column, const QString &rights, SqlParams &params)
{
    const QList<int> numbers = TariffNumbers(rights);
    // An empty IN list is not valid SQL. -1 keeps the clause well-formed, and since TariffNumbers
    // drops negatives, -1 is never one of the user's numbers.
    if (numbers.isEmpty())
        return column + QStringLiteral(" IN (-1)");
    QStringList marks;
    // Marks and params grow in the same order, which is how positional binding pairs them: "1,3"
    // gives "IN (?, ?)" with 1 and 3 bound.
    for (int n : numbers) {
        marks << QStringLiteral("?");
        params << n;
    }
    return column + QStringLiteral(" IN (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

TSqlText CallListStatement(const TCallListOptions &o)
{
    TSqlText t;
    // Every condition appends its params as it is added, and the conditions are joined in that
    // order, so each "?" meets its value by position. The user's tariffs bind first and the period
    // last.
    QStringList where;
    const bool byPerson = o.by == TEvalBy::Person;
    if (!byPerson) {
        // NST is left uncoalesced in column 0 as the key; the five coalesced columns after it are
        // the fields that Rebuild reads.
        t.sql
            = QStringLiteral("SELECT NST, COALESCE(NST, ''), COALESCE(CAST(TARIFIDX AS VARCHAR(11)), ''), "
                             "COALESCE(ABTEILUNG, ''), COALESCE(KOSTENSTELLE, ''), COALESCE(TRIM(ISPIN), '') FROM NST");
    } else {
        // The key is STATION with nstStattPin and PATID as text otherwise; four fields follow.
        t.sql = QStringLiteral("SELECT ")
            + (o.nstStattPin ? QStringLiteral("STATION") : QStringLiteral("CAST(PATID AS VARCHAR(11))"))
            + QStringLiteral(
                ", COALESCE(NAME, ''), COALESCE(VORNAME, ''), COALESCE(CAST(TARIFIDX AS VARCHAR(11)), ''), "
                "CAST(PATID AS VARCHAR(11)) FROM PIN");
    }
    where << TariffIn(QStringLiteral("TARIFIDX"), o.tariffRights, t.params);
    // A combo text with no readable number adds no tariff condition, so every tariff of the user
    // is listed.
    if (const std::optional<int> tariff = TariffOfComboText(o.tariff)) {
        where << QStringLiteral("TARIFIDX = ?");
        t.params << *tariff;
    }
    const QString c1 = byPerson ? QStringLiteral("NAME") : QStringLiteral("ABTEILUNG");
    const QString c2 = byPerson ? QStringLiteral("VORNAME") : QStringLiteral("KOSTENSTELLE");
    if (!o.filter1.isEmpty()) {
        where << c1 + QStringLiteral(" = ?");
        t.params << o.filter1;
    }
    if (!o.filter2.isEmpty()) {
        where << c2 + QStringLiteral(" = ?");
        t.params << o.filter2;
    }
    if (byPerson) {
        where << QStringLiteral("(ENTLASSUNG IS NULL OR ENTLASSUNG >= ?)");
        // A person discharged more than pinPause days before the period's start drops out. With
        // the period starting on the 15th and a pinPause of 7, the 8th is bound: a discharge on
        // the 8th stays listed, one on the 7th does not.
        t.params << o.from.date().addDays(-o.pinPause);
    }
    if (o.onlyWithCalls) {
        // One probe of the calls' (key, start) index per entry, stopping at its first call: far
        // cheaper than reading every call of the period to collect the keys.
        const QString key = !byPerson ? QStringLiteral("NST.NST")
            : o.nstStattPin           ? QStringLiteral("PIN.STATION")
                                      : QStringLiteral("PIN.PATID");
        // Calls are matched on PATID only for a person without nstStattPin; otherwise the calling
        // extension VNST is compared with NST or with the person's STATION.
        const QString callKey = byPerson && !o.nstStattPin ? QStringLiteral("C.PATID") : QStringLiteral("C.VNST");
        where << QStringLiteral("EXISTS (SELECT 1 FROM CALLS C WHERE %1 = %2 AND C.TIMEANFANG BETWEEN ? AND ? "
                                "AND (C.DAUER > 0 OR C.PULSE > 0))")
                     .arg(callKey, key);
        t.params << o.from << o.to;
    }
    // The clause is never bare, because TariffIn always adds a condition.
    t.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    return t;
}

TSqlText FilterValuesStatement(TEvalBy by, int column, int pinPause, const QDate &today)
{
    TSqlText t;
    if (by == TEvalBy::Extension) {
        const QString c = column == 0 ? QStringLiteral("ABTEILUNG") : QStringLiteral("KOSTENSTELLE");
        // Both %1 take the same column; any column other than 0 selects KOSTENSTELLE. No value is
        // bound by extension.
        t.sql = QStringLiteral("SELECT DISTINCT %1 FROM NST WHERE %1 <> '' ORDER BY 1").arg(c);
    } else {
        const QString c = column == 0 ? QStringLiteral("NAME") : QStringLiteral("VORNAME");
        t.sql = QStringLiteral("SELECT DISTINCT %1 FROM PIN WHERE %1 <> '' AND (ENTLASSUNG IS NULL OR ENTLASSUNG >= ?) "
                               "ORDER BY 1")
                    .arg(c);
        // The same discharge rule as the list, but counted back from today rather than from the
        // period's start.
        t.params << today.addDays(-pinPause);
    }
    return t;
}

TSqlText TariffListStatement(const QString &tariffRights)
{
    TSqlText t;
    t.sql = QStringLiteral("SELECT IDX, BEZEICHNUNG FROM TARIF WHERE ")
        + TariffIn(QStringLiteral("IDX"), tariffRights, t.params);
    return t;
}

TPeriod PreviousMonth(const QDate &today)
{
    // Stepping back from the 1st avoids the clamping of addMonths. Any day in March gives 1
    // February, and the last day is 1 February plus 28 - 1 days in a non-leap year.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    const QDate last = first.addDays(first.daysInMonth() - 1);
    return { QDateTime(first, QTime(0, 0, 0)), QDateTime(last, QTime(23, 59, 59)) };
}

QString PeriodText(const QDate &date, const QTime &time)
{
    return date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
}

QDateTime PeriodValue(const QString &text, const QDateTime &now)
{
    // The format matches PeriodText's output; empty or differently shaped text gives an invalid
    // value, and now is used instead.
    const QDateTime dt = QDateTime::fromString(text.trimmed(), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return dt.isValid() ? dt : now;
}

int TCallListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant TCallListModel::data(const QModelIndex &index, int role) const
{
    // Rows past the end and every role other than display give an empty value.
    if (!index.isValid() || index.row() >= m_entries.size() || role != Qt::DisplayRole)
        return QVariant();
    return m_entries.at(index.row());
}

QStringList TCallListModel::Fields(int row) const
{
    return row >= 0 && row < m_fields.size() ? m_fields.at(row) : QStringList();
}

void TCallListModel::SetEntries(QStringList entries, QList<QStringList> fields)
{
    // An index permutation is sorted instead of the entries, so each field list follows its text.
    // stable_sort keeps query order for texts the collator calls equal, such as "Meier" and
    // "meier".
    QList<qsizetype> order(entries.size());
    std::iota(order.begin(), order.end(), 0);
    const QCollator &collator = ListCollator();
    std::stable_sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return collator.compare(entries.at(a), entries.at(b)) < 0; });
    QStringList sortedEntries;
    QList<QStringList> sortedFields;
    sortedEntries.reserve(order.size());
    sortedFields.reserve(order.size());
    for (qsizetype i : std::as_const(order)) {
        sortedEntries << entries.at(i);
        // value() gives an empty list for an entry without fields, so both lists end the same
        // length.
        sortedFields << fields.value(i);
    }
    // The reset brackets the swap, so that views drop their rows before both lists change.
    beginResetModel();
    m_entries = std::move(sortedEntries);
    m_fields = std::move(sortedFields);
    endResetModel();
}

const QCollator &ListCollator()
{
    // Names as a German reader sorts them: "meier" beside "Meier", "Özdemir" among the O;
    // digits by character, so that extension 100 still comes before extension 20.
    static const QCollator collator = [] {
        QCollator c { QLocale(QLocale::German, QLocale::Germany) };
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

TCallListModel::TRebuild TCallListModel::Rebuild(TDataModule_Hosp_Arvelo &dm, const TCallListOptions &o, QString *error)
{
    const TSqlText s = CallListStatement(o);
    if (o.by == TEvalBy::Person)
        WriteLog(s.sql);
    QSqlQuery q(dm.Database());
    // A failure returns before SetEntries, so the shown entries stay as they were.
    if (!dm.OpenQuerySQL(q, { s.sql }, s.params, error)) {
        // A failure with the EXISTS search is taken as the search's own, and DatabaseLost is left
        // alone; only a plain list failure sets it.
        if (o.onlyWithCalls)
            return SearchFailed; // the caller lists again without the search
        DatabaseLost = true;
        return ListFailed;
    }
    QStringList entries;
    QList<QStringList> fields;
    // These are the field counts that CallListStatement selects after the key; value(1 + i) skips
    // column 0.
    const int fieldCount = o.by == TEvalBy::Person ? 4 : 5;
    while (q.next()) {
        const QString key = q.value(0).toString();
        // A null key reads as empty text; such rows are left out only when onlyWithCalls is set.
        if (o.onlyWithCalls && key.isEmpty())
            continue;
        QStringList f;
        for (int i = 0; i < fieldCount; ++i)
            f << q.value(1 + i).toString();
        entries.append(f.join(QLatin1Char('/')));
        fields.append(f);
    }
    // A fetch error ends next() early, so the rows collected so far may be partial; they are
    // discarded and the model is kept as it was.
    if (q.lastError().isValid()) {
        // The module reports failures to open a query; one that fails while it delivers rows
        // is reported here.
        ReportUnhandledError(SqlErrorText(q));
        if (error)
            *error = SqlErrorText(q);
        return o.onlyWithCalls ? SearchFailed : ListFailed;
    }
    SetEntries(std::move(entries), std::move(fields));
    return Rebuilt;
}
