#pragma once

#include <QWidget>

class QGroupBox;
class QListWidget;
class QPushButton;

// The layout designer's launcher "Weitere Formularoptionen -> Formular Editor": the layouts
// named for a tariff (its "Formulare" text, relative to the program folder), opened in the
// designer one at a time, or a new layout. Made once per "..." and then only shown again;
// "Schließen" forgets it.
class TForm_Formularoptionen : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_Formularoptionen(const QString &formulare, QWidget *parent = nullptr);
    ~TForm_Formularoptionen() override;

    void ListBox_verfFormulareClick();
    void Button_FormularbearbeitenClick();
    void Button_NeuesFormularClick();
    void Button_CloseFormDetailsClick();

private:
    // The one-instance message when a designer is open; true when one may be opened.
    bool designerClosed();

    QGroupBox *GroupBox_verfFormulare;
    QListWidget *ListBox_verfFormulare;
    QPushButton *Button_Formularbearbeiten;
    QPushButton *Button_NeuesFormular;
    QPushButton *Button_CloseFormDetails;
};

extern TForm_Formularoptionen *Form_Formularoptionen;

// The tariffs page's "...": shows the launcher, made with that layout list when there is none.
void ShowFormularoptionen(const QString &formulare);
