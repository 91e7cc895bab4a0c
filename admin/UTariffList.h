#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class TDataModule_Hosp_Arvelo;

// Tariff lists of the administration window: items "n - name", one length for all.
using TTariffRow = QPair<int, QString>; // TARIF.IDX, TARIF.BEZEICHNUNG

// The items of a tariff list: number, " - " and the name blank-padded (or cut) so that every
// item has one length: numbers of one digit get nameWidth + 1 characters of name, others
// nameWidth. Sorted as text. nameWidth is 60 for the search filter and the extensions page,
// 30 for the person dialog.
QStringList TariffListItems(const QList<TTariffRow> &rows, int nameWidth);
// The rows of TARIF whose IDX is one of rights (TariffRights form); none for "-1".
// False when the select failed.
bool ReadTariffRows(TDataModule_Hosp_Arvelo &dm, const QString &rights, QList<TTariffRow> &rows);
// ReadTariffRows and TariffListItems in one.
QStringList ReadTariffListItems(TDataModule_Hosp_Arvelo &dm, const QString &rights, int nameWidth, bool *ok = nullptr);
// The tariff number of an item: the text before the first blank after trimming; empty for none.
QString TariffNumberOfItem(const QString &item);
