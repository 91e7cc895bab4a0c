/*
 * Maps the invoicing and administration options between TFibuSettings and an ini store, and keeps
 * the default printer position in the user's settings. Load and Save use the same sections and
 * keys: Fibu, Admin, and Admin followed by the instance id for the card reader. Two keys pack two
 * fields each joined by ';', and GGGruppe packs four flags into a quoted letter list, so GGGruppe
 * and SetGGGruppe must stay in step. Flags are written through flag and read by comparing with
 * "1".
 */
#include "UFibuSettings.h"

#include "UCfg.h"
#include "UIniStore.h"

#include <QSettings>

namespace {
const QString Fibu = QStringLiteral("Fibu");
const QString Admin = QStringLiteral("Admin");

QString flag(bool b)
{
    return b ? QStringLiteral("1") : QStringLiteral("0");
}
} // namespace

QString TFibuSettings::GGGruppe() const
{
    QStringList l;
    // Fixed order F, E, A, G; e.g. GGFrei and GGGesperrt on give "F","G" with the quotes, and no
    // flag on gives an empty string.
    const std::pair<bool, const char *> letters[]
        = { { GGFrei, "\"F\"" }, { GGEntlassen, "\"E\"" }, { GGAbgemeldet, "\"A\"" }, { GGGesperrt, "\"G\"" } };
    for (const auto &[on, text] : letters)
        if (on)
            l.append(QLatin1String(text));
    return l.join(u',');
}

void TFibuSettings::SetGGGruppe(const QString &value)
{
    // Each flag is a plain letter test, so the quotes and commas GGGruppe writes are ignored and
    // the order does not matter.
    GGFrei = value.contains(u'F');
    GGEntlassen = value.contains(u'E');
    GGAbgemeldet = value.contains(u'A');
    GGGesperrt = value.contains(u'G');
}

void TFibuSettings::Load(const TCustomIniStore &s, const QString &instanceId)
{
    auto text = [&](const QString &sec, const char *key, const QString &def) {
        return s.ReadString(sec, QLatin1String(key), def);
    };
    // Any stored value other than "1" reads as false; def applies only when the key is absent.
    auto on = [&](const QString &sec, const char *key, const char *def) {
        return s.ReadString(sec, QLatin1String(key), QLatin1String(def)) == QLatin1String("1");
    };
    Waehrung = text(Fibu, "Waehrung", QString());
    const QString beleg = text(Fibu, "Kassenbuchbelegform", QString());
    // The stored "detail;sum" is split at ';'; Save joins the two parts again the same way.
    BelegFormDetail = GetToken(beleg, 0, QStringLiteral(";"));
    BelegFormSumme = GetToken(beleg, 1, QStringLiteral(";"));
    KUeArchivDaysView = text(Fibu, "KUeArchivDaysView", QString());
    const QString kb = text(Fibu, "KBStand", QString());
    // Same packing as Kassenbuchbelegform: "fees;deposit".
    KBStandGebuehren = GetToken(kb, 0, QStringLiteral(";"));
    KBStandPfand = GetToken(kb, 1, QStringLiteral(";"));
    PrintUnbar = on(Fibu, "PrintUnbar", "0");
    NegPay = on(Fibu, "NegPay", "0");
    LogFile = on(Fibu, "LogFile", "0");
    MWSTSatz = text(Fibu, "MWSTSatz", QStringLiteral("16"));
    FirstRechnungsNr = text(Fibu, "FirstRechnungsNr", QStringLiteral("0000000001"));
    PINRechnungsFormular = text(Fibu, "PINRechnungsFormular", QStringLiteral("RechnungR1.form"));
    NSTRechnungsFormular = text(Fibu, "NSTRechnungsFormular", QStringLiteral("RechnungR1.form"));
    // Goes through SetGGGruppe, so an absent key clears all four GG flags.
    SetGGGruppe(text(Fibu, "GGGruppe", QString()));
    // Only the card reader is read per workstation; every other Admin key is shared by all
    // instances.
    CardReader = text(Admin + instanceId, "CardReader", QStringLiteral("---keiner---"));
    Debug = on(Admin, "Debug", "0");
    isMaximized = on(Admin, "isMaximized", "1");
    MayClose = on(Admin, "MayClose", "0");
    StationToNst = on(Admin, "StationToNst", "0");
    DelPINs = text(Admin, "DelPINs", QStringLiteral("0"));
    DelCalls = text(Admin, "DelCalls", QStringLiteral("0"));
    PINPause = text(Admin, "PINPause", QStringLiteral("7"));
    PINAnzeige = on(Admin, "PINAnzeige", "0");
    NoHandChangeFirst = on(Admin, "NoHandChangeFirst", "0");
    AbmeldungBeiKartenziehen = on(Admin, "AbmeldungBeiKartenziehen", "0");
    DruckZahlungsBeleg = on(Admin, "DruckZahlungsBeleg", "0");
    DruckZahlungsBelegDoppelt = on(Admin, "DruckZahlungsBelegDoppelt", "0");
    DruckQuittungDoppelt = on(Admin, "DruckQuittungDoppelt", "0");
    PBXNebenstelle = on(Admin, "PBXNebenstelle", "0");
    GuthabenAnzeige = on(Admin, "GuthabenAnzeige", "0");
    NoAutoPfandInsertCard = on(Admin, "NoAutoPfandInsertCard", "0");
    Language = text(Admin, "Language", QStringLiteral("DEU"));
}

bool TFibuSettings::Save(TCustomIniStore &s, const QString &instanceId) const
{
    // Each write result is combined into ok with the write on the left, so a failed section does
    // not skip the later writes; the result is true only if all three writes succeed.
    bool ok = s.WriteStrings(Fibu,
        {
            { QStringLiteral("Waehrung"), Waehrung },
            { QStringLiteral("Kassenbuchbelegform"), BelegFormDetail + u';' + BelegFormSumme },
            { QStringLiteral("KUeArchivDaysView"), KUeArchivDaysView },
            { QStringLiteral("KBStand"), KBStandGebuehren + u';' + KBStandPfand },
            { QStringLiteral("PrintUnbar"), flag(PrintUnbar) },
            { QStringLiteral("NegPay"), flag(NegPay) },
            { QStringLiteral("LogFile"), flag(LogFile) },
            { QStringLiteral("MWSTSatz"), MWSTSatz },
            { QStringLiteral("FirstRechnungsNr"), FirstRechnungsNr },
            { QStringLiteral("PINRechnungsFormular"), PINRechnungsFormular },
            { QStringLiteral("NSTRechnungsFormular"), NSTRechnungsFormular },
            { QStringLiteral("GGGruppe"), GGGruppe() },
        });
    ok = s.WriteString(Admin + instanceId, QStringLiteral("CardReader"), CardReader) && ok;
    ok = s.WriteStrings(Admin,
             {
                 { QStringLiteral("Debug"), flag(Debug) },
                 { QStringLiteral("isMaximized"), flag(isMaximized) },
                 { QStringLiteral("MayClose"), flag(MayClose) },
                 { QStringLiteral("StationToNst"), flag(StationToNst) },
                 { QStringLiteral("GuthabenAnzeige"), flag(GuthabenAnzeige) },
                 { QStringLiteral("NoAutoPfandInsertCard"), flag(NoAutoPfandInsertCard) },
                 { QStringLiteral("PINAnzeige"), flag(PINAnzeige) },
                 { QStringLiteral("NoHandChangeFirst"), flag(NoHandChangeFirst) },
                 { QStringLiteral("AbmeldungBeiKartenziehen"), flag(AbmeldungBeiKartenziehen) },
                 { QStringLiteral("DruckZahlungsBeleg"), flag(DruckZahlungsBeleg) },
                 { QStringLiteral("DruckZahlungsBelegDoppelt"), flag(DruckZahlungsBelegDoppelt) },
                 { QStringLiteral("DruckQuittungDoppelt"), flag(DruckQuittungDoppelt) },
                 { QStringLiteral("PBXNebenstelle"), flag(PBXNebenstelle) },
                 { QStringLiteral("DelPINs"), DelPINs },
                 { QStringLiteral("DelCalls"), DelCalls },
                 { QStringLiteral("PINPause"), PINPause },
                 { QStringLiteral("Language"), Language },
             })
        && ok;
    return ok;
}

int ReadDefaultPrinterPosition()
{
    // Reading and writing use the same organization and application names, so both reach the same
    // user-scope store.
    QSettings s(QSettings::UserScope, QStringLiteral("quorSoft"), QStringLiteral("quorMed"));
    bool ok = false;
    const int v = s.value(QStringLiteral("Standarddrucker quorMed")).toInt(&ok);
    // A missing or non-numeric value gives 0.
    return ok ? v : 0;
}

void WriteDefaultPrinterPosition(int position)
{
    QSettings s(QSettings::UserScope, QStringLiteral("quorSoft"), QStringLiteral("quorMed"));
    s.setValue(QStringLiteral("Standarddrucker quorMed"), position);
}
