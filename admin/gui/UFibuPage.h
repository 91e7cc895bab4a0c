#pragma once

#include "UAdminPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
struct TFibuSettings;

// Program-wide switches set by the reload of the page "Rechnung" (the person dialog and the
// person search read them). StationToNst is the configuration's own global.
struct TAdminSwitches
{
    bool LogFile = false; // audit lines of the person dialog
    bool GuthabenAnzeige = false;
    bool NoAutoPfandInsertCard = false;
};
extern TAdminSwitches AdminSwitches;

// "Rechnung" (TabSheet_Fibu): the invoicing and administration options of the sections Fibu,
// Admin and Admin<InstanceId>. The invoice runs read "MWST (in %)" (Edit_EinstFibuMWST),
// "Erste Rechnungsnummer" (Edit_EinstFibuFirstRechNr) and CheckBox_PBX_NSTstattPIN from the
// controls as they stand. The language choice ComboBox_EinstAdminLanguage lies on the page
// "Allgemeines" of the same window and is filled and written here; saving another language
// than the one in use switches the program to it and translates the window at once.
class TFibuPage : public TAdminPage
{
    Q_OBJECT
public:
    explicit TFibuPage(QWidget *parent = nullptr);

    void StartUp() override; // the reload
    void PageShown() override; // the reload

    // The workstation number (InstanceId unless set).
    void SetInstanceId(const QString &id) { m_instanceId = id; }

    void Button_EinstFibuReloadClick();
    void Button_EinstFibuSaveClick();
    void Button_LoadRechFormPINClick();
    void Button_LoadRechFormNSTClick();

private:
    QLineEdit *edit(const char *name) const;
    QCheckBox *box(const char *name) const;
    QComboBox *languageCombo() const;
    void pickLayout(QLineEdit *field);

    QString instanceId() const;

    QString m_instanceId; // null: InstanceId
    QString m_storedLanguage;
    QString m_keptCardReader; // a stored reader whose plug-in is not in the program folder
    QComboBox *m_cardReader = nullptr;
};
