#pragma once

#include "USonderZone.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <cstdint>

class TCustomIniStore;

// The values of the keys Sonder1, Sonder2, ... of a section up to the first empty one, as the
// tariff model reads its zones; from the settings table in one select.
QStringList ReadZoneValues(const TCustomIniStore &store, const QString &section);

// One tariff slot, read from the settings section "Tarif<n>". A slot without a Name is not in
// use and keeps every other field at its zero value.
class TTarif
{
public:
    TTarif() = default;
    // Reads section "Tarif" + slot. Unreadable zone fields and an unreadable Einheit are logged.
    TTarif(const TCustomIniStore &store, int slot);
    // Every key of section "Tarif" + slot as a named slot reads it, also when the slot has no
    // Name: what the slot would price by once named. Logs nothing.
    static TTarif ReadKeys(const TCustomIniStore &store, int slot);

    bool InUse() const { return !Name.isEmpty(); }

    // Charge of a call in whole cents: by the first zone whose prefix begins the dialled number,
    // else units x Einheit. start is a date-time (days since 30.12.1899). Never fails: 0 instead.
    // Defined with the importer (importer/UCharge.cpp), the only program that prices calls.
    int32_t CalcCharge(QStringView dialled, int seconds, int units, double start) const;

    QString Name;
    int Einheit = 0; // cents per charge unit
    bool Switchable = false;
    bool PhoneFree = false;
    bool AutoBill = false;
    int GuthabenPuffer = 0;
    int Pfand = 0;
    QList<TSonderGasse> Zonen; // in key order Sonder1, Sonder2, ...; bands sorted by start
    int PinLen = 0;
    int GrundGeb = 0;
    int GuthabenSchwellwert = 0;
    int TVGG = 0;
    int INetGG = 0;
    bool IsEVN = false;
    int MaskEVN = 0;
    int PfandEdit = 0;
    QString Formulare; // ";"-separated: registration form, itemised call list
    int Kartentarif = 0;
    bool keepcard = false;

private:
    void readKeys(const TCustomIniStore &store, const QString &section, bool log);
};

// The table of all 32 tariff slots and the map from extension to tariff.
class TTarife
{
public:
    static constexpr int SlotCount = 32;

    // Reads the sections Tarif0..Tarif31; without a store every slot is not in use.
    explicit TTarife(const TCustomIniStore *store = nullptr);

    // The slot n; an empty slot for n outside 0..31.
    const TTarif &Slot(int n) const;
    // Reads the 32 slots anew (after a save of the tariffs page); the extension map stays.
    void ReloadSlots(const TCustomIniStore *store);

    // Extension map: lines "extension=tariff,department,cost centre", in the order given.
    void SetNstMap(const QStringList &lines);
    void AddNstLine(const QString &line);
    void AddNst(const QString &extension, int tariff, const QString &department, const QString &costCentre);
    const QStringList &NstMap() const { return m_nstMap; }
    // The value of the first line whose name equals the extension case-insensitively; a null
    // QString when there is none.
    QString NstValue(const QString &extension) const;
    // The extension as the map knows it: the whole number when it has a line, else, for a number longer than
    // NstShortLength, its first NstShortLength characters when those have one (rows of installations that
    // registered extensions cut to that length), else the number as given.
    static constexpr int NstShortLength = 8;
    QString KnownExtension(const QString &extension) const;

    bool IsPhoneFree(int slot) const;
    bool IsCardTariff(int slot) const;
    int GetPinLength(int slot) const; // -1: no usable slot
    QString GetFormFile(int slot, int n) const; // n 0 registration form, 1 itemised list
    int GetEVNMask(int slot) const; // -1: no itemised call list
    bool IsSwitchable(int slot) const;
    int GetCreditBuffer(int slot) const;

    // Pricing, defined with the importer (importer/UCharge.cpp).
    // tariff -1: the tariff of the extension. Never fails: 0 instead.
    int32_t CalcCharge(
        const QString &extension, QStringView dialled, int tariff, int units, int seconds, double start) const;
    // The extension's tariff when that slot is in use, else 0.
    int TariffOfExtension(const QString &extension) const;

private:
    // The tariff field of the extension's map line: 0 when absent or not a number.
    int mapTariff(const QString &extension) const;
    void indexLine(const QString &line);

    std::array<TTarif, SlotCount> m_slots;
    QStringList m_nstMap;
    QHash<QString, int> m_nstTariff; // case-folded extension -> tariff field of its first line
};
