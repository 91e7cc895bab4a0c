#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TMulLang;
class TUserLogin;

// The log-in dialog "Anmeldung" of both window programs. Created with the last log-in name
// and an empty password; the name is kept as the last log-in name when the dialog goes.
class TForm_Mandant : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_Mandant(QWidget *parent = nullptr);
    ~TForm_Mandant() override;

    QString Name() const;
    QString Password() const;

    QLabel *Image1;
    QLabel *Label_Name;
    QLineEdit *Edit_Name;
    QLabel *Label_Passwort;
    QLineEdit *Edit_Passwort;
    QPushButton *Button_OK;
    QPushButton *Button_Cancel;

protected:
    void showEvent(QShowEvent *event) override;
    // F1 released on the dialog or one of its controls (which would take the key themselves):
    // the help topic of that control, 1 for the dialog and its fields, 4 for the logo.
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Message boxes of the log-in, replaceable in tests.
class TLoginPrompter
{
public:
    virtual ~TLoginPrompter() = default;
    virtual void ShowError(QWidget *parent, const QString &text);
};

// The log-in loop of both window programs: shows TForm_Mandant (translated into
// CurrentLanguage) until name and password match, then sets UserName, UserRights and
// CurrentLanguage and returns true. Cancel returns false: the program ends. Wrong or empty
// input shows "Name oder Paßwort falsch." (translated) and the dialog again.
bool RunLogin(TUserLogin &login, const TMulLang *table, TLoginPrompter *prompter = nullptr, QWidget *parent = nullptr);

// Keeps tool tips on screen for HintHidePauseMs; pass it to LoadConfig in the window programs.
void InstallHintTime();
