/*
 * Builds the shared pieces of the call import tests. Layout and BaseSettings give module 1 a
 * separated record format with one direction mark per direction, and Tariffs writes six tariff
 * sections into an ini store. ImportSite hands these to SaveImportModule. Record writes a line in
 * the format that BaseSettings and Layout read, with ';' as separator. AddPerson and Value then
 * set up and read back the database rows the tests check.
 */
#pragma once

// A small import site for the call import tests: separator records, a few tariffs, a fresh
// database with persons. Record: direction;date;time;seconds;extension;dialled;pulses;trunk;PIN

#include "../../tools/DemoLayout.h"
#include "FreshDatabase.h"
#include "MemIniStore.h"
#include "UGebuehr.h"
#include "UTarife.h"

#include <QByteArray>
#include <QSqlQuery>
#include <QVariant>

#include <array>

namespace ImportFixtures {

// Starts from the demo separated layout of the direction and makes it module 1 and separated;
// TimeMode is derived from the fields the layout holds, so it is recomputed last, after every
// field change.
inline TSetGS Layout(int direction)
{
    TSetGS gs = DemoSeparatedLayout(direction);
    gs.Module = QStringLiteral("1");
    gs.Separated = true;
    gs.TimeMode = gs.CalcTimeMode();
    return gs;
}

inline void BaseSettings(TGebSatzDefault &s)
{
    // Resets every field to its default first, so an object that is passed in again keeps nothing
    // from an earlier use.
    s = TGebSatzDefault();
    s.Trennung = true;
    s.Trenner = QStringLiteral(";");
    // Index 0 only pads the array, so marks[d] lines up with the 1-based directions; each mark is
    // position,text, so direction 1 matches an O in the first column, 2 an I, 3 an L and 4 an M.
    const char *marks[] = {"", "1,O", "1,I", "1,L", "1,M"};
    for (int d = 1; d <= 4; ++d) {
        s.Dir[d].DirUse = true;
        s.Dir[d].DirStringAll = QString::fromLatin1(marks[d]);
        // Only direction 1 gets DirVerPreise; the other three are left without it.
        s.Dir[d].DirVerPreise = d == 1;
    }
    s.ReadAll = false;
    s.Schnittstelle = 1;
    s.TimerTime = 1;
    // Rows run from 1 to MultiPBXRows inclusive, each set to -1 and the text -1.
    for (int r = 1; r <= TGebSatzDefault::MultiPBXRows; ++r)
        s.MultiPBX[r] = {-1, QStringLiteral("-1,")};
}

// Tarif0 10 ct per unit, Tarif1 12 ct with itemised lists masked by 3, Tarif2 free zone 0800,
// Tarif3 20 ct, Tarif4 15 ct masked by 9, Tarif5 switchable with a credit buffer of 500.
inline void Tariffs(TCustomIniStore &st)
{
    // Writes the four keys every tariff section gets, with Switchable and IsEVN off; the calls
    // after each t() overwrite single keys of the tariffs that differ, so an override has to
    // follow its t() call.
    auto t = [&](int n, const char *name, int einheit) {
        const QString sec = QStringLiteral("Tarif%1").arg(n);
        st.WriteString(sec, QStringLiteral("Name"), QString::fromLatin1(name));
        st.WriteString(sec, QStringLiteral("Einheit"), QString::number(einheit));
        st.WriteString(sec, QStringLiteral("Switchable"), QStringLiteral("0"));
        st.WriteString(sec, QStringLiteral("IsEVN"), QStringLiteral("0"));
    };
    t(0, "Standard", 10);
    t(1, "Patient", 12);
    st.WriteString(QStringLiteral("Tarif1"), QStringLiteral("IsEVN"), QStringLiteral("1"));
    st.WriteString(QStringLiteral("Tarif1"), QStringLiteral("MaskEVN"), QStringLiteral("3"));
    t(2, "Frei", 12);
    // Tariff 2's only zone takes numbers beginning with 0800, in 60-second intervals, with one
    // band from 00:00:00 priced at 0.
    st.WriteString(QStringLiteral("Tarif2"), QStringLiteral("Sonder1"), QStringLiteral("0800;60;00000000;00:00:00;0"));
    t(3, "Haus B", 20);
    t(4, "Geheim", 15);
    st.WriteString(QStringLiteral("Tarif4"), QStringLiteral("IsEVN"), QStringLiteral("1"));
    st.WriteString(QStringLiteral("Tarif4"), QStringLiteral("MaskEVN"), QStringLiteral("9"));
    t(5, "Guthaben", 12);
    st.WriteString(QStringLiteral("Tarif5"), QStringLiteral("Switchable"), QStringLiteral("1"));
    st.WriteString(QStringLiteral("Tarif5"), QStringLiteral("GuthabenPuffer"), QStringLiteral("500"));
}

inline QByteArray Record(const QByteArray &dir, const QByteArray &ext, const QByteArray &dialled, int pulses,
                         const QByteArray &pin = QByteArray(), const QByteArray &trunk = "07",
                         const QByteArray &extra = QByteArray())
{
    // Date, time and the duration of 125 seconds are fixed; extra follows a last separator, so
    // every record has ten parts even when pin and extra are empty, e.g. Record("O", "201",
    // "04711", 3) gives O;05.03.2024;17:45:10;125;201;04711;3;07;;
    return dir + ";05.03.2024;17:45:10;125;" + ext + ";" + dialled + ";" + QByteArray::number(pulses) + ";" + trunk
           + ";" + pin + ";" + extra;
}

// Inserts a current person (discharged when asked) and gives its PATID.
inline int AddPerson(const QSqlDatabase &db, const QString &pin, int tariff, bool discharged = false,
                     bool ledgerRow = true)
{
    // RETURNING makes the insert yield the new PATID as a result row, which next() moves onto; a
    // failed insert or a missing row makes the function return -1.
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO PIN (PIN, NAME, TARIFIDX, ENTLASSUNG, AUFNAHME) VALUES (?, 'Test', ?, ?, "
                             "CURRENT_DATE) RETURNING PATID"));
    q.addBindValue(pin);
    q.addBindValue(tariff);
    // A typed null date leaves ENTLASSUNG empty for a current person, while a discharged one gets
    // a fixed past date.
    q.addBindValue(discharged ? QVariant(QDate(2024, 1, 1)) : QVariant(QMetaType(QMetaType::QDate)));
    if (!q.exec() || !q.next())
        return -1;
    const int patid = q.value(0).toInt();
    // Releases the result of the insert before the ledger insert runs on the same connection.
    q.finish();
    if (ledgerRow) {
        QSqlQuery k(db);
        k.prepare(QStringLiteral("INSERT INTO KASSENBUCH (PATID, KONTOIDX, MITARBEITER, TARIFIDX) VALUES (?, 6, 'Admin', ?)"));
        k.addBindValue(patid);
        k.addBindValue(tariff);
        // The result of the ledger insert is not checked; the PATID is returned either way.
        k.exec();
    }
    return patid;
}

// Gives the first column of the first row, or an invalid QVariant when the statement fails or
// yields no row, which toInt() turns into 0.
inline QVariant Value(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &p : params)
        q.addBindValue(p);
    if (!q.exec() || !q.next())
        return QVariant();
    return q.value(0);
}

} // namespace ImportFixtures
