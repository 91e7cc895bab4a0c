#include "UPersonSearch.h"

#include "UAdminTariffList.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

namespace {

// The columns of PIN as the schema creates them; used when the system tables cannot be read.
const char *const kSchemaPinColumns[] = { "PATID", "PIN", "AUFNAHME", "ENTLASSUNG", "GEBTAG", "STATUS", "NAME",
    "VORNAME", "ORT", "STRASSE", "STATION", "ZIMMER", "TARIFIDX", "ISSTOPAUTODEL", "ISTELE", "ISTV", "ISINET",
    "ISTELEACTIVE", "ISTVACTIVE", "ISINETACTIVE", "GGPAY", "ISANMELD", "HATANMELD" };

class TConditions
{
public:
    void add(const QString &condition, const SqlParams &values = {})
    {
        m_parts << condition;
        m_params << values;
        if (condition.startsWith(QLatin1String("NAME STARTING WITH")))
            m_namePrefix = true;
    }
    QStringList m_parts;
    SqlParams m_params;
    bool m_exactDate = false; // a column equals a date: a handful of rows
    bool m_namePrefix = false; // NAME begins with a text
};

// A configured column, upper-cased, when it is a plain identifier and a column of PIN.
QString CheckedColumn(const QString &column, const QSet<QString> &pinColumns)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    const QString c = column.trimmed().toUpper();
    if (!ident.match(c).hasMatch() || !pinColumns.contains(c))
        return QString();
    return c;
}

// A date condition: only a complete date (10 characters) adds one; an impossible date
// matches no person.
void AddDate(TConditions &where, const QString &column, const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() != 10)
        return;
    const QDate d = ParseGermanDate(t);
    if (!d.isValid()) {
        where.add(QStringLiteral("1 = 0"));
        return;
    }
    where.add(column + QStringLiteral(" = ?"), { d });
    where.m_exactDate = true;
}

// Search field 1 or 2: configured date column, configured column, or the default column.
void AddTextField(TConditions &where, const QString &text, const TSearchField &f, const QString &defaultColumn,
    const QSet<QString> &pinColumns)
{
    if (text.isEmpty())
        return;
    if (f.configured) {
        const QString column = CheckedColumn(f.column, pinColumns);
        if (column.isEmpty())
            return;
        if (f.isDate)
            AddDate(where, column, text);
        else
            where.add(column + QStringLiteral(" STARTING WITH ?"), { text });
        return;
    }
    where.add(defaultColumn + QStringLiteral(" STARTING WITH ?"), { text });
}

} // namespace

QStringList PersonSearchColumns(bool showPin)
{
    QStringList c { QStringLiteral("NAME"), QStringLiteral("VORNAME") };
    if (showPin)
        c << QStringLiteral("PIN");
    c << QStringLiteral("AUFNAHME") << QStringLiteral("ENTLASSUNG") << QStringLiteral("GEBTAG")
      << QStringLiteral("PATID");
    return c;
}

QDate ParseGermanDate(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d\\d\\d\\d$"));
    if (!form.match(text).hasMatch())
        return QDate();
    return QDate(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.mid(0, 2).toInt());
}

TPersonSearch BuildPersonSearch(const TPersonSearchInput &in, const QSet<QString> &pinColumns)
{
    TPersonSearch out;
    const std::optional<int> pause = ParseInt(in.pinPause);
    if (!in.showAll && !pause)
        return out;

    // "Begins with" is STARTING WITH: the typed text is matched literally ("%" and "_" are
    // no wildcards) and the index of the column serves the prefix.
    TConditions where;
    AddTextField(where, in.name, in.fields[0], QStringLiteral("NAME"), pinColumns);
    AddTextField(where, in.vorname, in.fields[1], QStringLiteral("VORNAME"), pinColumns);

    if (!in.tariffFilter.trimmed().isEmpty())
        where.add(QStringLiteral("TARIFIDX = ?"), { TariffItemNumber(in.tariffFilter.trimmed()) });

    if (!in.gebDatum.isEmpty()) {
        const TSearchField &f = in.fields[2];
        if (!f.configured) {
            AddDate(where, QStringLiteral("GEBTAG"), in.gebDatum);
        } else if (const QString column = CheckedColumn(f.column, pinColumns); !column.isEmpty()) {
            if (f.isDate)
                AddDate(where, column, in.gebDatum);
            else
                where.add(column + QStringLiteral(" STARTING WITH ?"), { in.gebDatum });
        }
    }

    // The user's tariffs, each bound; no valid number matches no row.
    QStringList marks;
    SqlParams tariffs;
    for (const QString &s : in.tariffRights.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (const std::optional<int> t = ParseInt(s)) {
            marks << QStringLiteral("?");
            tariffs << *t;
        }
    }
    if (marks.isEmpty())
        where.add(QStringLiteral("1 = 0"));
    else
        where.add(QStringLiteral("TARIFIDX IN (") + marks.join(QLatin1Char(',')) + QLatin1Char(')'), tariffs);

    if (!in.showAll)
        where.add(
            QStringLiteral("(ENTLASSUNG IS NULL OR ENTLASSUNG >= CURRENT_TIMESTAMP - CAST(? AS INTEGER))"), { *pause });

    // An empty prefix still excludes persons without a PIN; said as IS NOT NULL so that the
    // optimizer does not walk the whole PIN index for it.
    if (in.pin.isEmpty())
        where.add(QStringLiteral("PIN IS NOT NULL"));
    else
        where.add(QStringLiteral("PIN STARTING WITH ?"), { in.pin });

    out.headers = QStringList { QStringLiteral("name"), QStringLiteral("vorname") };
    if (in.showPinColumn)
        out.headers << QStringLiteral("pin");
    out.headers << QStringLiteral("Anmeldung") << QStringLiteral("Abmeldung") << QStringLiteral("gebtag")
                << QStringLiteral("PATID");
    out.sql = QStringLiteral("SELECT ") + PersonSearchColumns(in.showPinColumn).join(QStringLiteral(", "))
        + QStringLiteral(" FROM PIN WHERE ")
        + where.m_parts.join(QStringLiteral(" AND "))
        // An exact date finds a handful of rows, which are sorted faster than the name index is
        // walked for them; any other search is walked along the name index, which gives the
        // first screen without sorting the whole result. The expressions keep the order of
        // the columns but take the index out of the choice.
        + (where.m_exactDate && !where.m_namePrefix ? QStringLiteral(" ORDER BY NAME || '', VORNAME || ''")
                                                    : QStringLiteral(" ORDER BY 1, 2"));
    out.params = where.m_params;
    out.ok = true;
    return out;
}

QSet<QString> ReadPinColumns(TDataModule_Hosp_Arvelo &dm)
{
    QSet<QString> out;
    for (const TPinColumn &c : PinColumns(dm.Database()))
        out.insert(c.name.trimmed().toUpper());
    if (out.isEmpty())
        for (const char *c : kSchemaPinColumns)
            out.insert(QString::fromLatin1(c));
    return out;
}
