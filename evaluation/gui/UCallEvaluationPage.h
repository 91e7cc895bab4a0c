#pragma once

#include "UAdminPage.h"
#include "UCallEvaluation.h"
#include "UInvoiceRun.h"

#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QTimeEdit;

// "Gesprächsauswertungen": the period, the filters and the list of extensions or persons whose
// selected entries the invoice runs ("Vorschau", "Druck") take. Each activation of the page
// prepares it anew (filters, previous month, list).
class TCallEvaluationPage : public TAdminPage
{
    Q_OBJECT
public:
    explicit TCallEvaluationPage(QWidget *parent = nullptr);

    void StartUp() override;
    void PageShown() override;

    // The preparation of every activation: untick "nur mit Gesprächen", show "Auswertung nach"
    // only with right KX, fill the filters, the previous month as period, rebuild the list.
    void PrepareEvaluation();
    // Rebuilds the list from the filters (nothing while the page fills its filters).
    void RebuildList();

    // What the invoice runs read.
    TEvalBy EvaluationBy() const;
    QStringList SelectedEntries() const; // in list order
    QList<QStringList> SelectedFields() const; // the fields of each, in list order
    QString PeriodFromText() const; // Edit_AuswVon
    QString PeriodToText() const; // Edit_AuswBis
    bool ItemisedList() const; // "Einzelnachweis"
    bool ItemisedListExtra() const; // "EVN auf Extraseite"
    bool Combine() const; // "Zusammenfassen"
    const TCallListModel &ListModel() const { return m_model; }
    // "Vorschau" and "Druck"; the invoice runs connect to their clicked signals.
    QPushButton *PreviewButton() const { return m_preview; }
    QPushButton *PrintButton() const { return m_print; }

    // Where "Nebenstelle statt PIN" comes from; by default the option of the settings page
    // "Rechnung" in the same window (CheckBox_PBX_NSTstattPIN), else the stored setting
    // [Admin] PBXNebenstelle.
    void SetNstStattPinSource(std::function<bool()> source) { m_nstStattPin = std::move(source); }

    // "Vorschau" and "Druck": the invoice run of the selection as preview or print. The run
    // is A or B by extension, C or D by person ("Zusammenfassen"); the VAT rate and the first
    // invoice number are the fields of the settings page "Rechnung" as they stand.
    void Button_AuswVorschauClick();
    void Button_AuswDruckClick();
    // What the next run would work on.
    TInvoiceRunOptions InvoiceRunOptions() const;

private:
    QList<int> selectedRows() const;
    void evaluationByChanged();
    void fillFilterCombos();
    void vonChanged();
    void bisChanged();
    void selectAllClicked(bool on);
    void itemisedClicked(bool on);
    TCallListOptions options() const;
    bool nstStattPin() const;
    int pinPause() const;
    void runInvoices();
    // A field of the settings page "Rechnung" in this window, else the stored value.
    QString fibuField(const char *control, const QString &key, const QString &def) const;

    TCallListModel m_model;
    bool m_filtering = true;
    std::function<bool()> m_nstStattPin;

    QDateEdit *m_datumVon, *m_datumBis;
    QTimeEdit *m_zeitVon, *m_zeitBis;
    QLineEdit *m_editVon, *m_editBis;
    QGroupBox *m_auswahl;
    QButtonGroup *m_auswahlButtons;
    QComboBox *m_tarif, *m_abteilung, *m_kostenst;
    QLabel *m_labelAbteilung, *m_labelKostenst, *m_labelList;
    QListView *m_list;
    QCheckBox *m_mitGebuehr, *m_selectAll, *m_evn, *m_evnExtra, *m_union;
    QPushButton *m_preview, *m_print;
};
