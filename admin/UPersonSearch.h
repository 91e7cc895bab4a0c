#pragma once

#include "UGeneralSettings.h"
#include "USqlBind.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <array>

class TDataModule_Hosp_Arvelo;

// Everything the person search depends on, as the page's controls and settings show it.
struct TPersonSearchInput
{
    QString name; // Edit_SearchName (field 1)
    QString vorname; // Edit_SearchVorname (field 2)
    QString gebDatum; // Edit_SearchGebDatum (field 3)
    QString pin; // Edit_SearchPIN
    QString tariffFilter; // text of ComboBox_SearchTarif
    std::array<TSearchField, 3> fields;
    QString tariffRights; // TariffRights(UserRights): whole numbers joined by ",", "-1" for none
    bool showAll = false; // CheckBox_ShowAll: discharged persons too
    QString pinPause = QStringLiteral("7"); // [Admin] PINPause, whole days
    bool showPinColumn = false; // the overview option and right KX
};

// The statement of the person list and its bound values.
struct TPersonSearch
{
    bool ok = false; // false: the search cannot run (PINPause is no number)
    QString sql;
    SqlParams params;
    QStringList headers; // untranslated header texts of the result columns
};

// The result columns in order; PIN only when it is shown.
QStringList PersonSearchColumns(bool showPin);

// Builds the person search. Only columns in pinColumns (upper case) are used for configured
// fields, so a column name from the settings never becomes part of the statement unchecked.
TPersonSearch BuildPersonSearch(const TPersonSearchInput &in, const QSet<QString> &pinColumns);

// The columns of table PIN (upper case) from the database's system tables; the built-in
// list of the schema when they cannot be read.
QSet<QString> ReadPinColumns(TDataModule_Hosp_Arvelo &dm);

// A strict "dd.mm.yyyy" date; an invalid QDate for anything else.
QDate ParseGermanDate(const QString &text);
