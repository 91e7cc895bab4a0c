/*
 * Builds one module's settings and one record layout in code and lists, as "section|key|value"
 * strings, the rows a save is expected to store for them, so a test can compare stored rows one by
 * one in write order. FixedModeRows belongs with FixedModeSettings saved as module 2, and
 * SampleLayoutRows belongs with SampleLayout under a section the caller names. The functions share
 * no state, and each call returns a new value.
 */
#pragma once

#include "UGebuehr.h"

#include <QStringList>

// Shared settings fixtures of the import settings tests: one fully filled module in fixed
// mode, its stored rows, and a layout with every value form.

inline TGebSatzDefault FixedModeSettings()
{
    TGebSatzDefault s;
    // Fields not set below keep what Clear gives them; FixedModeRows expects, among others,
    // Trennung, SatzLength and Debug as 0.
    s.Clear();
    // The braces fill start, use flag, string, pricing flag and combined string, in that order,
    // which are stored as DirStart1, DirUse1, DirString1, DirVerPreise1 and DirStringAll1; Dir[4]
    // stays unused and shows only as DirUse4|0.
    s.Dir[1] = { 5, true, QStringLiteral("1"), true, QStringLiteral("5,1;7,9") };
    s.Dir[3] = { 12, true, QStringLiteral("I"), false, QStringLiteral("12,I") };
    s.Dir[2].DirStart = 99; // disabled directions are not written
    s.Prefix = QStringLiteral("\x02"); // raw STX: written as its name with a ";" added
    s.GebSLen = 80;
    s.SatzPrefix = true;
    // Interface 0 is the serial port: the rows carry COMName and COMCfg in section Seriell2 and no
    // folder.
    s.Schnittstelle = 0;
    s.COMName = QStringLiteral("COM2");
    s.COMCfg = QStringLiteral("baud=9600 parity=N data=8 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off");
    s.FileDir = QStringLiteral("not written for the serial port");
    s.ACKSend = true;
    s.ACKSendTimer = QStringLiteral("5");
    s.isNstAuto = true;
    s.ReadAll = true;
    // The braces hold tariff, then characters, but the rows write MPBXZeichen before MPBXTarif;
    // FixedModeRows lists rows 1 to 7, so it matches only while MultiPBXRows is 7.
    for (int r = 1; r <= TGebSatzDefault::MultiPBXRows; ++r)
        s.MultiPBX[r] = { r == 1 ? 3 : -1, r == 1 ? QStringLiteral("1,A;2,B") : QStringLiteral("-1,") };
    return s;
}

// What FixedModeSettings saves as module 2 with MultiPBX rows on, in write order.
inline QStringList FixedModeRows()
{
    // The MultiPBX and NSTToIP switches go to section Default without a module number, the port to
    // Seriell2 and the rows to MultiPBX2; all else is in Default2.
    return {
        "Default2|DirUse1|1",
        "Default2|DirStart1|5",
        "Default2|DirStringAll1|5,1;7,9",
        "Default2|DirString1|1",
        "Default2|DirVerPreise1|1",
        "Default2|DirUse2|0",
        "Default2|DirUse3|1",
        "Default2|DirStart3|12",
        "Default2|DirStringAll3|12,I",
        "Default2|DirString3|I",
        "Default2|DirVerPreise3|0",
        "Default2|DirUse4|0",
        "Default2|Trennung|0",
        "Default2|Prefix|<STX>;",
        "Default2|GebSLen|80",
        "Default2|SatzPrefix|1",
        "Default2|SatzLength|0",
        "Default2|Schnittstelle|0",
        "Seriell2|COMName|COM2",
        "Seriell2|COMCfg|baud=9600 parity=N data=8 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off",
        "Default2|ACKSend|1",
        "Default2|ACKSendTimer|5",
        "Default2|Debug|0",
        "Default2|isMeridian|0",
        "Default2|isNstAuto|1",
        "Default2|ReadAll|1",
        "Default|MultiPBX|1",
        "Default|NSTToIP|0",
        "MultiPBX2|MPBXZeichen1|1,A;2,B",
        "MultiPBX2|MPBXTarif1|3",
        "MultiPBX2|MPBXZeichen2|-1,",
        "MultiPBX2|MPBXTarif2|-1",
        "MultiPBX2|MPBXZeichen3|-1,",
        "MultiPBX2|MPBXTarif3|-1",
        "MultiPBX2|MPBXZeichen4|-1,",
        "MultiPBX2|MPBXTarif4|-1",
        "MultiPBX2|MPBXZeichen5|-1,",
        "MultiPBX2|MPBXTarif5|-1",
        "MultiPBX2|MPBXZeichen6|-1,",
        "MultiPBX2|MPBXTarif6|-1",
        "MultiPBX2|MPBXZeichen7|-1,",
        "MultiPBX2|MPBXTarif7|-1",
    };
}

inline TSetGS SampleLayout()
{
    TSetGS g;
    // Each pair is position, length; a date or time with no position is written as ";0", with its
    // flag 0 and no position.
    g.StartDatum = { 1, 8 };
    g.StartZeit = { 10, 5 };
    g.EndeDatum = { -1, 0 };
    g.EndeZeit = { 3, 0 }; // no length: absent in fixed mode, present in separator mode
    g.Dauer = { 20, 8 };
    g.KlingelDatum = { -1, 0 };
    g.KlingelZeit = { -1, 0 };
    g.KlingelDauer = { 30, 4 };
    g.ASub = { 40, 4 };
    g.BSub = { 45, 20 };
    // Fields without a flag part keep -1 as written text: "-1,0" in fixed mode, "-1" in separator
    // mode.
    g.Takte = { -1, 0 };
    g.Buendel = { 70, 2 };
    g.JahrAuto = true;
    g.PINDaten = true;
    g.PINPosition = 1;
    g.PIN = { 66, 4 };
    g.Zusatz1 = { 80, 3 };
    // Extra fields 2 to 9 are reached through the pointer accessor; each one is written as
    // "GebZusatzN|;0".
    for (int n = 2; n <= 9; ++n)
        *g.Zusatz(n) = { -1, 0 };
    g.StartDatumForm = QStringLiteral("dd.mm.yy");
    g.EndeDatumForm = QStringLiteral("dd.mm.yyyy");
    g.KlingelDatumForm = QStringLiteral("yymmdd");
    g.StartZeitForm = QStringLiteral("hh:nn");
    g.EndeZeitForm = QStringLiteral("hh:nn:ss");
    g.KlingelZeitForm = QStringLiteral("hhnn");
    g.DauerForm = QStringLiteral("hh:nn:ss");
    g.KlingelDauerForm = QStringLiteral("ss");
    g.DelZeroDir = 3;
    g.AmtAnlStr = QStringLiteral("0;00");
    g.AddZeroAmt = true;
    return g;
}

// The layout rows of SampleLayout in section Gebuehr<sec>, in write order.
inline QStringList SampleLayoutRows(const QString &sec, bool separated)
{
    // In separator mode the ",length" part is dropped, so {1, 8} is written as "1;1" instead of
    // "1,8;1".
    const auto opt = [&](const char *fixed, const char *sep) { return QString::fromLatin1(separated ? sep : fixed); };
    QStringList values = {
        "GebStartDatumPos|" + opt("1,8;1", "1;1"),
        "GebStartZeitPos|" + opt("10,5;1", "10;1"),
        "GebEndeDatumPos|;0",
        "GebEndeZeitPos|" + opt(";0", "3;1"),
        "GebDauerPos|" + opt("20,8;1", "20;1"),
        "GebKlingelDatumPos|;0",
        "GebKlingelZeitPos|;0",
        "GebKlingelDauerPos|" + opt("30,4;1", "30;1"),
        "GebASubPos|" + opt("40,4", "40"),
        "GebBSubPos|" + opt("45,20", "45"),
        "GebTaktePos|" + opt("-1,0", "-1"),
        "GebBuendelPos|" + opt("70,2", "70"),
        "GebJahrAuto|1",
        "PINDaten|1",
        "PINPosition|1",
        "GebPIN|" + opt("66,4", "66"),
        "GebZusatz1|" + opt("80,3;1", "80;1"),
    };
    for (int n = 2; n <= 9; ++n)
        values << QStringLiteral("GebZusatz%1|;0").arg(n);
    values << "GebStartDatumForm|dd.mm.yy"
           << "GebEndeDatumForm|dd.mm.yyyy"
           << "GebKlingelDatumForm|yymmdd"
           << "GebStartZeitForm|hh:nn"
           << "GebEndeZeitForm|hh:nn:ss"
           << "GebKlingelZeitForm|hhnn"
           << "GebDauerForm|hh:nn:ss"
           << "GebKlingelDauerForm|ss"
           << "DelZeroDir|3"
           << "AmtAnlStr|0;00"
           << "AddZeroAmt|1";
    // Each row gets the section in front, e.g. sec "Gebuehr11" turns "PINPosition|1" into
    // "Gebuehr11|PINPosition|1".
    for (QString &v : values)
        v.prepend(sec + QLatin1Char('|'));
    return values;
}
