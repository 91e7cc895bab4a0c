#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TDataModule_Hosp_Arvelo;

struct TTariffName
{
    int idx;
    QString name;
};

// Items of the tariff lists of the administration window: the tariff number, " - " and the
// name, all blank-padded to one width (at least 65 characters, wider when a name needs it,
// never cut), sorted as text. Users of such a list take the number as the text before the
// first blank.
QStringList TariffListItems(const QList<TTariffName> &tariffs);

// The items of the tariffs in table TARIF that the comma-framed rights permit (TariffRights);
// no permitted tariff gives no item. With emptyFirst an empty item comes first. A failed
// read gives what TariffListItems makes of nothing (and is reported as an unhandled error);
// ok then turns false and error gives the database's reason.
QStringList LoadTariffList(
    TDataModule_Hosp_Arvelo &dm, const QString &rights, bool emptyFirst, bool *ok = nullptr, QString *error = nullptr);

// The tariff number of an item ("3 - Patient ..." -> 3); -1 for the empty item.
int TariffItemNumber(const QString &item);
