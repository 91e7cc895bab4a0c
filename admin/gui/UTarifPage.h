#pragma once

#include "UAdminPage.h"
#include "UTarifAdmin.h"

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
class TSpecialZones;
class TTarifAdmin;

// Opens the layout designer launcher for the layouts of the tariff shown (its "Formulare"
// text): the launcher window (ShowFormularoptionen) unless a test replaces it. Unset, the
// "..." button does nothing.
extern std::function<void(const QString &formulare)> OpenFormularEditor;

// The note after a tariff was saved: who must start again to see the change. Two texts, each
// translated on its own: the importer's restart, then the other workstations'.
extern const char *const RestartAfterTariffChange;
extern const char *const RestartWorkstationsAfterTariffChange;

// "Tarife" (TabSheet_EinstTarif): the tariff slots the user may handle, and the special
// zones ("Sondergassen") of the tariff shown, with the export and import of the zone file.
class TTarifPage : public TAdminPage
{
    Q_OBJECT
public:
    explicit TTarifPage(QWidget *parent = nullptr);
    ~TTarifPage() override;

    void StartUp() override; // ReloadTariffs
    void PageShown() override; // the first tariff shown
    void RightsChanged() override; // ReloadTariffs: the list follows the own tariff rights

    // The slot whose zones the editor holds; -1 when none is shown.
    int ShownTariff() const { return m_shown; }

    void ReloadTariffs();
    void ListBox_EinstTarifClick();
    void Button_EinstTarifSaveClick();
    void Button_EinstTarifDelClick();
    bool ConfirmIrreversibleDelete();
    void ShowMissingValue(const QString &label);

    // Zone editor.
    void ListBox_EinstTarifSNummerClick();
    void Button_EinstTarifSGSaveClick();
    void Button_EinstTarifSGDeleteClick();
    void Button_SGSortierenClick();
    void ExportSpecialZones();
    void ImportSpecialZones();
    void ClearSpecialZoneEditor();
    void FillSpecialZoneNumbers(int n);
    int CheckSpecialZoneTimes();

signals:
    // The "..." button beside "Formulare" was pressed.
    void FormularEditorRequested(const QString &formulare);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QGridLayout *buildTariffControls();
    QGroupBox *buildZoneControls();
    void clearTariffFields();
    // The program's tariff model (Tariffs) reads the slots anew.
    void applyToTariffModel();
    void fillZoneList(int select);
    QString zoneSection() const;
    void validityDoubleClicked(int row, int column);

    std::unique_ptr<TTarifAdmin> m_admin;
    std::unique_ptr<TSpecialZones> m_zones;
    int m_shown = -1;
    // The tariff shown as it was read: a save writes only what the page changed against it.
    std::optional<TTarifShown> m_atLoad;

    QListWidget *m_list = nullptr;
    QPushButton *m_del = nullptr, *m_save = nullptr, *m_formularEditor = nullptr;
    QLineEdit *m_nr = nullptr, *m_name = nullptr, *m_einheit = nullptr, *m_pinLen = nullptr, *m_maskEVN = nullptr,
              *m_formulare = nullptr, *m_grundGeb = nullptr, *m_tvgg = nullptr, *m_inetgg = nullptr;
    QCheckBox *m_evn = nullptr, *m_virtNst = nullptr;

    QListWidget *m_zoneList = nullptr;
    QComboBox *m_zoneNr = nullptr;
    QLineEdit *m_sgNr = nullptr, *m_sgGasse = nullptr, *m_sgTakt = nullptr;
    QTableWidget *m_gueltig = nullptr, *m_zeiten = nullptr;
};
