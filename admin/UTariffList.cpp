/*
 * Builds the tariff list items of the administration window from table TARIF. ReadTariffRows turns
 * the rights text into a parameterised IN list and selects the matching rows, TariffListItems
 * pads, cuts and sorts them, ReadTariffListItems chains the two, and TariffNumberOfItem reads the
 * number back out of an item.
 */
#include "UTariffList.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"

#include <QSqlQuery>

#include <algorithm>

QStringList TariffListItems(const QList<TTariffRow> &rows, int nameWidth)
{
    QStringList items;
    for (const TTariffRow &r : rows) {
        const QString number = QString::number(r.first);
        // With nameWidth 60, "3 - " plus 61 name characters and "12 - " plus 60 both give items of
        // 65 characters.
        const int width = number.size() == 1 ? nameWidth + 1 : nameWidth;
        items << number + QStringLiteral(" - ") + r.second.left(width).leftJustified(width, QLatin1Char(' '));
    }
    // Sorted as text, so "10 - …" comes before "2 - …".
    std::sort(items.begin(), items.end());
    return items;
}

bool ReadTariffRows(TDataModule_Hosp_Arvelo &dm, const QString &rights, QList<TTariffRow> &rows)
{
    rows.clear();
    QStringList marks;
    SqlParams params;
    // Only parts that parse as integers become placeholders. With none, no query runs, and the
    // empty row list counts as success.
    for (const QString &s : rights.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const std::optional<int> t = ParseInt(s)) {
            marks << QStringLiteral("?");
            params << *t;
        }
    }
    if (marks.isEmpty())
        return true;
    QSqlQuery q;
    if (!dm.Prepare(q,
            QStringLiteral("SELECT IDX, BEZEICHNUNG FROM TARIF WHERE IDX IN (") + marks.join(QLatin1Char(','))
                + QLatin1Char(')'))
        || !ExecPrepared(q, params))
        return false;
    while (q.next())
        rows.append({ q.value(0).toInt(), q.value(1).toString() });
    return true;
}

QStringList ReadTariffListItems(TDataModule_Hosp_Arvelo &dm, const QString &rights, int nameWidth, bool *ok)
{
    QList<TTariffRow> rows;
    const bool read = ReadTariffRows(dm, rights, rows);
    if (ok)
        *ok = read;
    return TariffListItems(rows, nameWidth);
}

QString TariffNumberOfItem(const QString &item)
{
    return item.trimmed().section(QLatin1Char(' '), 0, 0);
}
