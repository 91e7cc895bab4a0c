#pragma once

#include "UAdminPage.h"

#include <QDate>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimeEdit;

// "Wartung": deleting calls of a period, exporting a table to a file and importing it back
// (the work is done by TTableTransfer and DeleteCalls).
class TPage_Wartung : public TAdminPage
{
    Q_OBJECT
public:
    explicit TPage_Wartung(QWidget *parent = nullptr);

    // The table list and the export fields' defaults.
    void StartUp() override;
    // The previous month as period, the date and time formats.
    void PageShown() override;

    void Button_EinstWartDelCallsClick();
    void CheckBox_EinstWartDelAllClick();
    void DateTimePicker_EinstWartDateFromChange();
    void DateTimePicker_EinstWartDateToChange();
    void Button_KonfOpenDialogClick();
    void Button_KonfImpExpExportClick();
    void Button_KonfImpExpImportClick();

    // The day the defaults count from; tests set it.
    QDate Today;

    QDateEdit *DateTimePicker_EinstWartDateFrom;
    QTimeEdit *DateTimePicker_EinstWartTimeFrom;
    QDateEdit *DateTimePicker_EinstWartDateTo;
    QTimeEdit *DateTimePicker_EinstWartTimeTo;
    QLineEdit *Edit_EinstWartVon; // hidden: the period's start as text
    QLineEdit *Edit_EinstWartBis; // hidden: the period's end as text
    QCheckBox *CheckBox_EinstWartDelAll;
    QPushButton *Button_EinstWartDelCalls;

    QComboBox *ComboBox_KonfImpExpTable;
    QLineEdit *Edit_KonfImpExpFilename;
    QPushButton *Button_KonfOpenDialog;
    QLineEdit *Edit_KonfImpExpFelder;
    QPlainTextEdit *Memo_KonfImpExpSelect;
    QLineEdit *Edit_KonfImpExpDatumFormat;
    QLineEdit *Edit_KonfImpExpZeitFormat;
    QCheckBox *CheckBox_KonfImpExpAsSQL;
    QCheckBox *CheckBox_KonfImpExpDelFirst;
    QPushButton *Button_KonfImpExpExport;
    QPushButton *Button_KonfImpExpImport;
};
