#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TCustomIniStore;
class TDataModule_Hosp_Arvelo;
struct TSGasse;

// One named tariff slot as the tariffs page reads it (its defaults differ from those of the
// tariff model TTarif; each reader keeps its own).
struct TTarifA
{
    int idx = 0;
    QString Name;
    int PinLen = -1;
    int Einheit = 1200;
    int GrundGeb = 0;
    int TVGG = 0;
    int INetGG = 0;
    int Switchable = 0;
    QString Formulare;
    int GuthabenPuffer = 0;
    int GuthabenSchwellwert = 0;
    int Pfand = 0;
    int IsEVN = 0;
    int MaskEVN = 0;
    int PfandEdit = 0;
    int Kartentarif = 0;
    int keepcard = 1;
    int PhoneFree = 0;
    int AutoBill = 0;
    int VirtNST = 0;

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

    enum SaveResult { Saved, BadNumber, NoRight, Failed };

    TTarifAdmin(TCustomIniStore &store, TDataModule_Hosp_Arvelo &dm);

    // Reads the named slots and rebuilds the TARIF rows of slots 1 and above in one
    // transaction (slot 0's row is never touched). False when the mirror could not be written.
    bool Reload();
    const QList<TTarifA> &Records() const { return m_records; }
    const TTarifA *Find(int idx) const;
    // The records whose right T<n> the rights text holds, in slot order.
    QList<TTarifA> Permitted(const QString &rights) const;

    // Writes the shown keys of one tariff and its zones (keys Sonder1..n; the section's
    // further Sonder keys are removed), in one transaction. Keys the page does not show keep
    // their stored values; a slot that lacks one gets "0" (keepcard "1" is not assumed). The
    // number must be 0 to 31 and the rights must hold T<n>.
    SaveResult Save(const TTarifShown &shown, const QList<TSGasse> &zones, const QString &rights);
    // Erases the section of the tariff (its zones go with it), when the rights hold T<n>.
    SaveResult Delete(int idx, const QString &rights);

    // The items of a tariff choice ("3 - name" padded to one width), sorted as text, for the
    // tariffs in the rights and in table TARIF.
    static QStringList TariffChoiceItems(TDataModule_Hosp_Arvelo &dm, const QString &rights);

private:
    TTarifA read(int idx) const;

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
