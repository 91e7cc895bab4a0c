#pragma once

#include "UAdminPage.h"

class QCheckBox;
class QListWidget;
class QPushButton;

// "Erstellte Rechnungen": the folders and files of the invoice archive, and the stored pages
// shown or printed again as first laid out (no layout file, no invoice number, no archiving).
// Users who may not see the call evaluation (rights NK or NG) see nothing here.
class TPage_Rechnungsauswertung : public TAdminPage
{
    Q_OBJECT
public:
    explicit TPage_Rechnungsauswertung(QWidget *parent = nullptr);

    // The dispatcher's preparation: list the folders, then the files of the chosen one.
    void PageShown() override;

    void ListInvoiceFolders();
    void ListBox_RechDirsClick();
    void Button_RechVorschauClick();
    void Button_RechDruckClick();
    // Shows (preview) or prints the chosen file; false when nothing was chosen or it is gone.
    bool ReprintStoredInvoice(bool preview);

    QListWidget *ListBox_RechDirs;
    QListWidget *ListBox_RechFiles;
    QCheckBox *CheckBox_RechRechnung;
    QCheckBox *CheckBox_RechEVN;
    QPushButton *Button_RechVorschau;
    QPushButton *Button_RechDruck;

private:
    bool allowed() const;
    bool m_refilling = false;
};
