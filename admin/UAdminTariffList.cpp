/*
 * Builds the tariff choice lists of the administration window. LoadTariffList reads the tariffs
 * the rights permit from TARIF and hands them to TariffListItems, which formats, pads and sorts
 * them. TariffItemNumber reads the number back from a chosen item.
 */
#include "UAdminTariffList.h"

#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UErrorHandlers.h"
#include "UMandant.h"

#include <algorithm>

namespace {
// The width the lists always had: a one-digit number with a name of 61 characters.
constexpr int MinItemWidth = 65;
} // namespace

QStringList TariffListItems(const QList<TTariffName> &tariffs)
{
    QStringList items;
    // The width is that of the longest item, but never below MinItemWidth; e.g. "12 - " and a
    // 70-character name give 75, and every item is padded to 75.
    int width = MinItemWidth;
    for (const TTariffName &t : tariffs) {
        items << QString::number(t.idx) + QStringLiteral(" - ") + t.name;
        width = std::max(width, int(items.last().size()));
    }
    for (QString &item : items)
        item = PadRight(item, QLatin1Char(' '), width);
    // Sorting is textual and happens after padding, so "10 - ..." comes before "2 - ...".
    std::sort(items.begin(), items.end());
    return items;
}

QStringList LoadTariffList(
    TDataModule_Hosp_Arvelo &dm, const QString &rights, bool emptyFirst, bool *ok, QString *error)
{
    if (ok)
        *ok = true;
    QList<TTariffName> tariffs;
    const QString permitted = TariffRights(rights);
    // For "-1" from TariffRights no query runs and the list stays empty.
    if (permitted != QLatin1String("-1")) {
        SqlParams params;
        QStringList marks;
        // One placeholder and one bound integer per comma-separated number, so the IN list has
        // exactly as many entries as the rights text.
        for (const QString &n : permitted.split(QLatin1Char(','))) {
            params << n.toInt();
            marks << QStringLiteral("?");
        }
        TSqlStatement st(dm,
            QStringLiteral("SELECT IDX, BEZEICHNUNG FROM TARIF WHERE IDX IN (%1)").arg(marks.join(QLatin1Char(','))));
        QString why;
        if (st.Exec(params, &why)) {
            for (int r = 0; r < st.RowCount(); ++r)
                tariffs.append({ st.Value(r, 0).toInt(), st.Value(r, 1).toString() });
        } else {
            if (ok)
                *ok = false;
            if (error)
                *error = why;
            ReportUnhandledError(why);
        }
    }
    QStringList items = TariffListItems(tariffs);
    if (emptyFirst)
        items.prepend(QString());
    return items;
}

int TariffItemNumber(const QString &item)
{
    bool ok = false;
    // The number is the text before the first blank; the empty item, or one without a leading
    // number, gives -1.
    const int n = item.section(QLatin1Char(' '), 0, 0).toInt(&ok);
    return ok ? n : -1;
}
