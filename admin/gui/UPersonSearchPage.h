#pragma once

#include "UAdminPage.h"
#include "UPersonSearch.h"

#include <QSet>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TActivator;
class TPersonListModel;

// The page "&Verwaltung": the person search with its list, and the openers of the person
// dialog (edit the selected person, admit a new one).
class TPersonSearchPage : public TAdminPage
{
    Q_OBJECT
public:
    explicit TPersonSearchPage(QWidget *parent = nullptr);

    void StartUp() override;
    void PageShown() override;
    void Reconnected() override;
    // The tariff choice follows the own tariff rights, and the search runs again.
    void RightsChanged() override;
    // Fills the tariff choice with the tariffs of the rights, an empty item first and chosen.
    void LoadTariffChoice();
    // The tariffs were saved or deleted: the choice shows their names anew, back on the empty
    // item, and the search runs again.
    void TariffsChanged();

    TPersonListModel *Model() const { return m_model; }
    // Tests give the dialogs their own activator; null for the system's.
    TActivator *Activator = nullptr;

public slots:
    // Rebuilds and runs the search.
    void Edit_SearchNameChange();
    void Button_DatenClick();
    void Button_NeuClick();
    void Button_DelPinClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Search field n (0..2) as the page "Allgemeines" configures it: from its controls when
    // they exist in this window, else from the settings.
    TSearchField FieldConfig(int n) const;
    bool PinOverview() const;
    void ConnectSettingsControls();
    void DBGridKeyPress(QKeyEvent *event);
    void ClearSearchFields();
    void CurrentRowChanged();
    void AfterDialog(bool focusFirst);
    // Tells the user that the database does not answer: once until a search succeeds again,
    // unless asked again (the user's own click).
    void DatabaseAway(const QString &why, bool again = false);
    QString Tr(const QString &text) const;

    TPersonListModel *m_model;
    QSet<QString> m_pinColumns;
    bool m_inSearch = false;
    bool m_awayShown = false;

    QPushButton *Button_Daten, *Button_Neu, *Button_DelPin;
    QLabel *Label_SearchName, *Label_SearchVorname, *Label_SearchGebDatum, *Label_SearchTarif, *Label_SearchPIN,
        *Label_Grid;
    QLineEdit *Edit_SearchName, *Edit_SearchVorname, *Edit_SearchGebDatum, *Edit_SearchPIN, *DBEdit1;
    QComboBox *ComboBox_SearchTarif;
    QTableView *DBGrid;
    QCheckBox *CheckBox_ShowAll;
    QWidget *DBNavigator;
};
