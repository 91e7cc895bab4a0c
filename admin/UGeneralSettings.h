#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The general settings of the administration program without their widgets.

// The person dialog's fields that may be mandatory, in the order PINPflicht lists them.
const QStringList &MandatoryFieldNames(); // Edit_DatAuf .. Edit_Zimmer
// PINPflicht for the checked fields (a flag per name above): joined by ";", no ";" at the end.
QString BuildPinPflicht(const QList<bool> &checked);
// Whether PINPflicht names the field (as a substring, as the person dialog tests it).
bool PinPflichtHas(const QString &pinPflicht, const QString &fieldName);

// One configurable search field of "&Verwaltung": SEARCH1 .. SEARCH3 of [Admin].
struct TSearchField
{
    bool configured = false;
    QString column;
    QString caption;
    bool isDate = false;

    static TSearchField Parse(const QString &value);
    QString Text() const; // "1;NAME;Name;0"
};

// A column of table PIN, from the database's metadata (the table itself is not opened).
struct TPinColumn
{
    enum Kind { Text, Date, Time, DateTime, Other };
    QString name;
    Kind kind = Other;

    bool IsSearchable() const { return kind != Other; }
    bool IsDate() const { return kind == Date || kind == Time || kind == DateTime; }
};

// The columns of PIN in table order; error is set (and the list empty) when the metadata
// could not be read.
QList<TPinColumn> PinColumns(const QSqlDatabase &db, QString *error = nullptr);
QStringList SearchableColumnNames(const QList<TPinColumn> &columns);
// True when there is a column of exactly this name (case-sensitive) of a date or time kind.
bool IsPinDateField(const QList<TPinColumn> &columns, const QString &name);
