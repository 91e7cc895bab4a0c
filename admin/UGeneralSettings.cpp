/*
 * Holds the widget-free logic of the general settings: building and testing PINPflicht, the list
 * of mandatory person fields, encoding a search field as four ';'-separated parts, and classifying
 * the columns of table PIN from database metadata so the page can offer searchable columns and
 * tell which are dates.
 */
#include "UGeneralSettings.h"

#include "UCfg.h"

#include <QSqlField>
#include <QSqlRecord>

const QStringList &MandatoryFieldNames()
{
    static const QStringList names { QStringLiteral("Edit_DatAuf"), QStringLiteral("Edit_Name"),
        QStringLiteral("Edit_Vorname"), QStringLiteral("Edit_Ort"), QStringLiteral("Edit_Strasse"),
        QStringLiteral("Edit_Geburtstag"), QStringLiteral("Edit_Station"), QStringLiteral("Edit_Zimmer") };
    return names;
}

QString BuildPinPflicht(const QList<bool> &checked)
{
    QStringList on;
    // Flags pair with names by index and the loop stops at the shorter list; e.g. flags true,
    // false, true give "Edit_DatAuf;Edit_Vorname".
    for (int i = 0; i < MandatoryFieldNames().size() && i < checked.size(); ++i) {
        if (checked.at(i))
            on << MandatoryFieldNames().at(i);
    }
    return on.join(QLatin1Char(';'));
}

bool PinPflichtHas(const QString &pinPflicht, const QString &fieldName)
{
    return pinPflicht.contains(fieldName);
}

TSearchField TSearchField::Parse(const QString &value)
{
    const QString sep = QStringLiteral(";");
    TSearchField f;
    // Parts in order: configured flag, column, caption, date flag; a flag is true only for "1".
    // Text writes them back in the same order.
    f.configured = GetToken(value, 0, sep) == QLatin1String("1");
    f.column = GetToken(value, 1, sep);
    f.caption = GetToken(value, 2, sep);
    f.isDate = GetToken(value, 3, sep) == QLatin1String("1");
    return f;
}

QString TSearchField::Text() const
{
    const QString one = QStringLiteral("1");
    const QString zero = QStringLiteral("0");
    return (configured ? one : zero) + QLatin1Char(';') + column + QLatin1Char(';') + caption + QLatin1Char(';')
        + (isDate ? one : zero);
}

QList<TPinColumn> PinColumns(const QSqlDatabase &db, QString *error)
{
    QList<TPinColumn> columns;
    // A closed database and a table without readable columns both give an empty record and so the
    // error.
    const QSqlRecord rec = db.isOpen() ? db.record(QStringLiteral("PIN")) : QSqlRecord();
    if (rec.isEmpty()) {
        if (error)
            *error = QStringLiteral("Die Spalten der Tabelle PIN konnten nicht gelesen werden.");
        return columns;
    }
    for (int i = 0; i < rec.count(); ++i) {
        const QSqlField f = rec.field(i);
        TPinColumn c;
        c.name = f.name();
        // Only string, date, time and date-time columns become searchable; numeric and all other
        // types fall to Other.
        switch (f.metaType().id()) {
        case QMetaType::QString:
            c.kind = TPinColumn::Text;
            break;
        case QMetaType::QDate:
            c.kind = TPinColumn::Date;
            break;
        case QMetaType::QTime:
            c.kind = TPinColumn::Time;
            break;
        case QMetaType::QDateTime:
            c.kind = TPinColumn::DateTime;
            break;
        default:
            c.kind = TPinColumn::Other;
        }
        columns << c;
    }
    return columns;
}

QStringList SearchableColumnNames(const QList<TPinColumn> &columns)
{
    QStringList names;
    for (const TPinColumn &c : columns) {
        if (c.IsSearchable())
            names << c.name;
    }
    return names;
}

bool IsPinDateField(const QList<TPinColumn> &columns, const QString &name)
{
    // The first column with the name decides; an unknown name gives false.
    for (const TPinColumn &c : columns) {
        if (c.name == name)
            return c.IsDate();
    }
    return false;
}
