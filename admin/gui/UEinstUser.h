#pragma once

#include "UAdminPage.h"

#include <QMap>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;

// "Nutzer": shows, creates, changes and deletes the users of both window programs (section
// User of "hospital.ini"). The logic is in UUserEditor; this page holds the controls.
class TPage_EinstUser : public TAdminPage
{
    Q_OBJECT
public:
    explicit TPage_EinstUser(QWidget *parent = nullptr);

    // Fills the language choice.
    void StartUp() override;
    // Fills the user list and shows its first entry.
    void PageShown() override;

    void ListBox_EinstUserClick();
    void Button_EinstDelClick();
    void Button_EinstSavClick();

    QListWidget *ListBox_EinstUser;
    QPushButton *Button_EinstDel;
    QPushButton *Button_EinstSav;
    QLineEdit *Edit_EinstUserName;
    QLineEdit *Edit_EinstUserPasswort;
    QComboBox *ComboBox_EinstNutzerLanguage;
    QLineEdit *Edit_EinstUserTarife;
    QLineEdit *Edit_EinstUserStatistik;
    QMap<QString, QCheckBox *> CodeBoxes; // KT .. WS

signals:
    // The logged-in user's own rights were read again after a save.
    void OwnRightsChanged();
    // The settings pages should follow the new own rights at once.
    void DispatchRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillUserList();

    // The codes without a check box, as the record shown last had them.
    QMap<QString, bool> m_heldCodes;
    // The user shown and the record as it was read then: a save writes only what the page
    // changed against it.
    QString m_shownName;
    std::optional<QString> m_shownValue;
};
