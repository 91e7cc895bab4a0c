#pragma once

#include <QList>

#include <QString>
#include <QStringList>
#include <functional>

class TCustomIniStore;
class TDataModule_Hosp_Arvelo;
struct TSGasse;

// One named tariff slot as the tariffs page shows it: the values the tariff model TTarif reads
// (its defaults, its trimming, 0 for what does not convert), so that the page shows what the
// importer prices by. Flags are 0 or 1.
struct TTarifA
{
    int idx = 0;
    QString Name;
    int PinLen = 0;
    int Einheit = 0;
    int GrundGeb = 0;
    int TVGG = 0;
    int INetGG = 0;
    int Switchable = 1;
    QString Formulare;
    int GuthabenPuffer = 0;
    int GuthabenSchwellwert = 0;
    int Pfand = 0;
    int IsEVN = 1;
    int MaskEVN = 0;
    int PfandEdit = 0;
    int Kartentarif = 0;
    int keepcard = 1;
    int PhoneFree = 0;
    int AutoBill = 0;
    int VirtNST = 0; // not read by the model: 1 exactly when stored as "1"

    // The list line: " 3 - Name" for slots 0 to 9, "12 - Name" above.
    QString ListLine() const;
};

// What the tariffs page shows of a tariff and writes back on a save.
struct TTarifShown
{
    int idx = 0;
    QString Name;
    int PinLen = 0;
    int Einheit = 0;
    int GrundGeb = 0;
    int TVGG = 0;
    int INetGG = 0;
    QString Formulare;
    int IsEVN = 0;
    int MaskEVN = 0;
    int VirtNST = 0;
};

// The 32 tariff slots of the settings for the tariffs page, and the mirror of their names in
// table TARIF.
class TTarifAdmin
{
public:
    static constexpr int SlotCount = 32;
    // The name field's length; a longer stored name shown cut is not a change.
    static constexpr int NameLength = 60;

    enum SaveResult { Saved, BadNumber, NoRight, Failed, Refused };

    TTarifAdmin(TCustomIniStore &store, TDataModule_Hosp_Arvelo &dm);

    // Reads the named slots and rebuilds their TARIF rows in one transaction (rows of slots no
    // longer named go, except row 0). False when the mirror could not be written.
    bool Reload();
    const QList<TTarifA> &Records() const { return m_records; }
    const TTarifA *Find(int idx) const;
    // The records whose right T<n> the rights text holds, in slot order.
    QList<TTarifA> Permitted(const QString &rights) const;

    // Writes one tariff and its zones in one transaction, so that the tariff model reads the
    // shown values: a shown key is written only when the value the model reads from the slot
    // differs from the shown one, and a zone only when the model reads it otherwise (further
    // Sonder keys of the section are removed). So a save without a change writes nothing, and
    // keys the page does not show keep their stored values; a slot not in use gets them as "0"
    // where the section lacks them. The number must be 0 to 31 and the rights must hold T<n>.
    //
    // With atLoad, the values the page showed of the same tariff: only the keys the page
    // changed against them are written (the zones are left to the zone editor), so that what
    // another workstation stored since stays; when another workstation changed a key this
    // page changed too, Confirm is asked first (without it, or on No: Refused).
    SaveResult Save(const TTarifShown &shown, const QList<TSGasse> &zones, const QString &rights,
        const TTarifShown *atLoad = nullptr);
    // Asks whether a save may overwrite another workstation's change; true: overwrite.
    std::function<bool(const QString &)> Confirm;
    // What the page shows of a record.
    static TTarifShown Shown(const TTarifA &record);
    // Erases the section of the tariff (its zones go with it), when the rights hold T<n>.
    SaveResult Delete(int idx, const QString &rights);

private:
    TTarifA read(int idx) const;
    SaveResult saveWhole(const TTarifShown &shown, const QList<TSGasse> &zones);

    TCustomIniStore &m_store;
    TDataModule_Hosp_Arvelo &m_dm;
    QList<TTarifA> m_records;
};

// The digit filter of the number fields, without the widget: looks at the character left of
// the caret; a digit gives true, anything else is removed (text and caret changed) and gives
// false. An empty text or a caret at the start gives false and changes nothing.
bool AcceptDigitOnly(QString &text, int &caret);
// "Tarifnummer": the digit filter, and a number of 32 or more loses its last typed digit.
void FilterTariffNumber(QString &text, int &caret);
