#pragma once

#include "UAdminPage.h"
#include "UGeneralSettings.h"

#include <QList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

// "Allgemeines": mandatory person fields, the three search fields of "&Verwaltung", the
// default language and the printer for prints ([Admin] and [Printer] of "hospital.ini").
// The person search reads the search-field controls of this page by their names.
class TPage_Allgemeines : public TAdminPage
{
    Q_OBJECT
public:
    explicit TPage_Allgemeines(QWidget *parent = nullptr);

    // Fills the printer list, then loads the page.
    void StartUp() override;
    // TabSheet_AllgemeinesShow.
    void PageShown() override;

    void Button_ReloadSonstigesClick();
    void Button_SaveSonstigesClick();
    void CheckBox_EinstSearchClick(int row); // row 0..2
    void ComboBox_EinstSearchChange(int row);

    QGroupBox *GroupBox_EinstAdminPflicht;
    QList<QCheckBox *> MandatoryBoxes; // CheckBox_PPDatAuf .. CheckBox_PPZimmer, in PINPflicht order
    QGroupBox *GroupBox_EinstSuchFelder;
    QList<QCheckBox *> SearchBoxes; // CheckBox_EinstSearch1..3
    QList<QComboBox *> SearchColumns; // ComboBox_EinstSearch1..3
    QList<QLineEdit *> SearchCaptions; // Edit_EinstSearch1..3
    QList<QCheckBox *> SearchIsDate; // CheckBox_EinstisDatum1..3
    QComboBox *ComboBox_EinstAdminLanguage;
    QComboBox *ComboBox_DefaultPrinter;
    QPushButton *Button_SaveSonstiges;
    QPushButton *Button_ReloadSonstiges;

private:
    void loadMandatoryBoxes();
    void fillLanguages();
    bool loadColumns();
    // Runs the person search of "&Verwaltung" as typing in its search field does.
    void runPersonSearch(const QString &searchEdit);

    QList<TPinColumn> m_columns;
};
