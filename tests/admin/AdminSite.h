#pragma once

// A fresh database with the program-wide globals the administration pages and the person
// dialog reach: database module, settings, tariffs and the user's rights.
//
// Tariffs: 1 "Patient" generated PIN of 4 digits, 2 "Manuell" PIN typed by hand of 4
// characters, 3 "Ohne" no PIN, 4 "Karte" a card tariff without PIN, 12 "Station" generated
// PIN of 5 digits.

#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "RunProgram.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "UTarife.h"

#include <QCoreApplication>
#include <QDate>
#include <QVariant>

#include <memory>

class AdminSite
{
public:
    FreshDatabase fdb;
    TDataModule_Hosp_Arvelo dm { QStringLiteral("adminsite") };
    std::unique_ptr<TMyDBIniFile> settings;
    std::unique_ptr<TTarife> tariffs;
    QString error; // why the site could not be made

    AdminSite()
    {
        if (!fdb.isValid() || !fdb.connect(dm, &error))
            return;
        settings = std::make_unique<TMyDBIniFile>(dm.Database(), QStringLiteral("hospital.ini"));
        tariff(1, "Patient", 4);
        tariff(2, "Manuell", -4);
        tariff(3, "Ohne", 0);
        tariff(4, "Karte", 0, true);
        tariff(12, "Station", 5);
        tariffs = std::make_unique<TTarife>(settings.get());
        DataModule_Hosp_Arvelo = &dm;
        MainSettings = settings.get();
        Tariffs = tariffs.get();
        UserRights = QStringLiteral(",KX,T1,T2,T3,T4,T12,");
        MandatoryPersonFields.clear();
        StationToNst = false;
        TelephoneSystemCount = 1;
        LanguageTable = nullptr;
        CurrentLanguage = QStringLiteral("DEU");
    }
    ~AdminSite()
    {
        DataModule_Hosp_Arvelo = nullptr;
        MainSettings = nullptr;
        Tariffs = nullptr;
    }
    bool ok() const { return fdb.isValid() && dm.IsConnected(); }
    QString why() const { return fdb.isValid() ? error : fdb.error(); }

    void tariff(int n, const char *name, int pinLen, bool card = false)
    {
        const QString sec = QStringLiteral("Tarif%1").arg(n);
        settings->WriteString(sec, QStringLiteral("Name"), QString::fromLatin1(name));
        settings->WriteString(sec, QStringLiteral("PinLen"), QString::number(pinLen));
        settings->WriteString(sec, QStringLiteral("Switchable"), QStringLiteral("0"));
        if (card)
            settings->WriteString(sec, QStringLiteral("Kartentarif"), QStringLiteral("1"));
        dm.ExecSQL(QStringLiteral("INSERT INTO TARIF (IDX, BEZEICHNUNG, ISCARD) VALUES (?, ?, ?)"),
            { n, QString::fromLatin1(name), card ? QStringLiteral("T") : QStringLiteral("F") });
    }
    void reloadTariffs()
    {
        tariffs = std::make_unique<TTarife>(settings.get());
        Tariffs = tariffs.get();
    }

    // A person; discharged days ago (-1: current). Returns PATID.
    int person(const QString &name, const QString &vorname, const QString &pin, int tariff, int dischargedDaysAgo = -1,
        const QDate &birthday = QDate(), const QString &status = QStringLiteral("F"),
        const QString &station = QString())
    {
        TSqlStatement st(dm,
            QStringLiteral("INSERT INTO PIN (NAME, VORNAME, PIN, TARIFIDX, ENTLASSUNG, GEBTAG, STATUS, "
                           "STATION, AUFNAHME) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING PATID"));
        const QVariant entl
            = dischargedDaysAgo < 0 ? QVariant(QDate()) : QVariant(QDate::currentDate().addDays(-dischargedDaysAgo));
        st.Exec({ name, vorname, pin.isNull() ? SqlNull() : QVariant(pin), tariff, entl, QVariant(birthday), status,
            station.isNull() ? SqlNull() : QVariant(station), QDate::currentDate().addDays(-30) });
        return st.First().toInt();
    }

    // Another workstation, a process of its own on the same database (quorpbx-test-personwriter:
    // "EDIT" PATID control value, or "DELETE" PATID). Its exit code; what it printed in output.
    int otherWorkstation(const QStringList &args, QString *output = nullptr)
    {
        const TConnectionValues v = fdb.values();
        int rc = -1;
        const QString out
            = RunProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/quorpbx-test-personwriter"),
                QStringList {
                    QStringLiteral("/D=") + v.file, QStringLiteral("/N=") + v.user, QStringLiteral("/P=") + v.password }
                    + args,
                &rc);
        if (output)
            *output = out;
        return rc;
    }

    QVariant value(const QString &sql, const SqlParams &params = {}) { return dm.SelectValue(sql, params).value; }
    QString text(const QString &sql, const SqlParams &params = {})
    {
        return dm.SelectValue(sql, params).text().trimmed();
    }
};
