#pragma once

#include <QString>
#include <QStringList>

class TCustomIniStore;

// The invoicing and administration options of the sections Fibu, Admin and Admin<InstanceId>
// (the settings page "Rechnung"), as the page shows them. Flags are true exactly when the
// stored value is "1" and are written as "1" or "0".
struct TFibuSettings
{
    // Fibu
    QString Waehrung;
    QString BelegFormDetail, BelegFormSumme; // Kassenbuchbelegform "detail;sum"
    QString KUeArchivDaysView;
    QString KBStandGebuehren, KBStandPfand; // KBStand "fees;deposit"
    bool PrintUnbar = false;
    bool NegPay = false;
    bool LogFile = false;
    QString MWSTSatz = QStringLiteral("16");
    QString FirstRechnungsNr = QStringLiteral("0000000001");
    QString PINRechnungsFormular = QStringLiteral("RechnungR1.form");
    QString NSTRechnungsFormular = QStringLiteral("RechnungR1.form");
    bool GGFrei = false, GGEntlassen = false, GGAbgemeldet = false, GGGesperrt = false;
    // Admin<InstanceId>
    QString CardReader = QStringLiteral("---keiner---");
    // Admin
    bool Debug = false;
    bool isMaximized = true;
    bool MayClose = false;
    bool StationToNst = false;
    bool GuthabenAnzeige = false;
    bool NoAutoPfandInsertCard = false;
    bool PINAnzeige = false;
    bool NoHandChangeFirst = false;
    bool AbmeldungBeiKartenziehen = false;
    bool DruckZahlungsBeleg = false;
    bool DruckZahlungsBelegDoppelt = false;
    bool DruckQuittungDoppelt = false;
    bool PBXNebenstelle = false;
    QString DelPINs = QStringLiteral("0");
    QString DelCalls = QStringLiteral("0");
    QString PINPause = QStringLiteral("7");
    QString Language = QStringLiteral("DEU");

    // Reads every key (absent keys give the values above).
    void Load(const TCustomIniStore &store, const QString &instanceId);
    // Writes every key in the page's order.
    bool Save(TCustomIniStore &store, const QString &instanceId) const;

    // GGGruppe: the statuses that pay the daily base fee, '"F","G"' for Frei and Gesperrt.
    QString GGGruppe() const;
    void SetGGGruppe(const QString &value);
};

// "Software/quorSoft/quorMed" of the user's settings, value "Standarddrucker quorMed": the
// position of the default printer in the printer choice. 0 when missing or unreadable.
int ReadDefaultPrinterPosition();
void WriteDefaultPrinterPosition(int position);
