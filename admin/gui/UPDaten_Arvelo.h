#pragma once

#include "UPersonSave.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TActivator;

// The person dialog: admission of a new person or editing of a stored one. The save itself
// is TPersonSaver; the dialog holds the controls, the PIN rule and what counts as a change.
class TForm_DatenArvelo : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_DatenArvelo(QWidget *parent = nullptr);

    // Set by the opener before LoadPerson.
    bool ShowPin = false; // the user holds KX
    bool AuditEnabled = false; // settings [Fibu] LogFile = "1"
    // Tests give their own activator; null for the system's.
    TActivator *Activator = nullptr;

    // Fills the dialog for the person, or for a new person when patId is empty. False when
    // the person or the tariff list could not be read (LoadError() says why; empty when the
    // person no longer exists): the dialog must then not be shown.
    bool LoadPerson(const QString &patId);
    QString LoadError() const { return m_loadError; }
    void ApplyTariffPinRule();
    // A new unique PIN of n digits; empty (and a message) when none could be found.
    QString GenerateUniquePin(int n);
    bool MandatoryFieldsFilled() const;

    // The state the save works on; PatId is empty for a new person.
    const TPersonDialogState &State() const { return m_state; }
    QString PatId() const { return m_state.patId; }
    bool Modified() const { return m_state.modified; }
    bool SaveFailed() const { return m_state.saveFailed; }
    int PinRule() const { return m_state.pinRule; }
    // The values without a control (status, room, services, exemption) and the controls'.
    TPersonData Values() const;
    void SetCarried(const TPersonData &d);

public slots:
    void Button_SaveClick();
    void Button_OKClick();

protected:
    void showEvent(QShowEvent *event) override;
    // F1: the help topic of the focused field.
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    void DatumEditChange(QLineEdit *edit);
    void Edit_Change(bool fromTariffList);
    void FillTariffList();
    void FormShow();
    void ShowValues(const TPersonData &d);
    QString Tr(const QString &text) const;

    TPersonDialogState m_state;
    TPersonData m_carried;
    bool m_loading = false;
    bool m_saving = false;
    bool m_tariffListFailed = false;
    QString m_loadError;

    QLabel *Label_PatPIN, *Label_DatAuf, *Label_DatEnt, *Label_Name, *Label_Vorname, *Label_Ort, *Label_Strasse,
        *Label_Geburtstag, *Label_Station, *Label_Tarif;
    QLineEdit *Edit_PatPIN, *Edit_DatAuf, *Edit_DatEnt, *Edit_Name, *Edit_Vorname, *Edit_Ort, *Edit_Strasse,
        *Edit_Geburtstag, *Edit_Station;
    QComboBox *ComboBox_Tarif;
    QPushButton *Button_OK, *Button_Save, *Button_Cancel;
};
