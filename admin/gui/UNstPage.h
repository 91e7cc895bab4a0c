#pragma once

#include "UAdminPage.h"
#include "UNstAdmin.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Nebenstellen" (TabSheet_EinstNst): the rows of table NST with tariff, department, cost
// centre and PIN flag; single extensions and ranges are saved, selected rows deleted.
class TNstPage : public TAdminPage
{
    Q_OBJECT
public:
    explicit TNstPage(QWidget *parent = nullptr);

    void StartUp() override;
    void PageShown() override;
    void RightsChanged() override; // the tariff choice follows the own tariff rights

    // Refills the list and the tariff choice, selects the first line and shows it.
    void Refill();
    void ListBox_EinstNstClick();
    void Button_EinstNstDelClick();
    void Button_EinstSaveClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Enter saves from every control of the page, as from a dialog's default button.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // Says that the importer must be restarted to price by the changed extensions.
    void tellRestart();
    void refreshList();

    QListWidget *m_list;
    QLineEdit *m_nummer;
    QComboBox *m_tarif;
    QLineEdit *m_abteilung;
    QLineEdit *m_kostenstelle;
    QCheckBox *m_pin;
    // The row shown as it was read: a save of that extension writes only what the page
    // changed against it.
    std::optional<TNstRow> m_shownRow;
    QPushButton *m_del;
    QPushButton *m_save;
};
