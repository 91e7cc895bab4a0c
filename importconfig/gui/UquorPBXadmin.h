#pragma once

#include "UCfgFormModel.h"
#include "UGebuehr.h"
#include "USampleRecord.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTimer;
class TClickWatcher;
class TCustomIniStore;
class TDialupProvider;
class TLabeledEdit;
class TModemRAS;
class TRadioGroup;

// What the configurator window works on, handed in by the program (or a test).
struct TConfiguratorServices
{
    TCustomIniStore *Settings = nullptr; // the settings table "hospital.ini"
    // A .cfg file as an INI store; written through at once.
    std::function<std::unique_ptr<TCustomIniStore>(const QString &file)> OpenCfgFile;
    // Runs a module save in one transaction of the settings table, committing only when it
    // returned true, and again while it meets another program's save
    // (SaveInOneTransactionRetrying); why gets the reason of a save that still failed. Without
    // it each write stands alone.
    std::function<bool(const std::function<bool()> &save, QString *why)> InOneTransaction;
    // Whether the settings table's connection still answers (why: the database's message when
    // not); a load is taken only when it does. Without it every load counts as answered.
    std::function<bool(QString *why)> DatabaseAnswers;
    // Tests the connection and makes it anew when it fails; true when it works (afterwards).
    std::function<bool()> Reconnect;
    std::function<QString(const QString &)> Translate; // into the current language
    std::unique_ptr<TDialupProvider> Dialup; // none when null
    int ModuleCount = 10; // N: modules 1..N
    QString UserName;
    QString ProgramDir; // with a trailing "/"
};

// The main window of quorPBXAdmin: one import module's settings at a time.
class TForm_quorPBXAdmin : public QWidget
{
    Q_OBJECT
public:
    explicit TForm_quorPBXAdmin(TConfiguratorServices services, QWidget *parent = nullptr);
    ~TForm_quorPBXAdmin() override;

    // The start-up after the log-in: last change, tariff choices, dial-up list, module
    // choice and the module's settings. moduleParam is the text of /I=.
    void Start(const QString &moduleParam);

    QString ModuleNumber() const { return m_moduleNumber; }
    TGebSatzDefault &BaseSettings() { return m_base; }
    TSetGS &Layout(int direction) { return m_layouts[direction - 1]; }
    TModemRAS *ModemRAS() const { return m_ras; }
    qint64 ConnectionHandle() const { return m_connection; }

    // Module from and to the settings table; each reports whether it was read or stored. A load
    // the database does not answer says so and leaves the window as it was.
    bool LoadModuleConfig(const QString &module);
    bool SaveModuleConfig(const QString &module);
    void LoadConfigFile(const QString &file);
    bool SaveConfigFile(const QString &file);

    void ShowLayoutOf(TSetGS &layout);
    void ReadLayoutInto(TSetGS &layout);
    void ShowBaseSettingsOf();
    void ReadBaseSettingsInto();

    // True when the window holds values that differ from the module last loaded from or
    // saved to the settings table.
    bool HasUnsavedChanges() const;
    // Asks whether unsaved changes go to the settings table before the window closes; false
    // keeps the window open (Cancel, or a save that failed).
    bool FormCloseQuery();
    // True while the database is away and the window tries to reconnect once a second.
    bool DatabaseLost() const;

    // The handlers of the window, callable from tests.
    void ComboBox_ModulnummerChange(int index);
    // A typed module number, confirmed with Enter or by leaving the field.
    void ComboBox_ModulnummerEdited();
    void Button_GrundKonfigDBLoadClick();
    void Button_GrundKonfigDBSaveClick();
    void Button_LoadClick();
    void Button_ConfigSearchClick();
    void Button_SaveClick();
    void Button_Save1Click();
    void RadioGroup_GrundSchnittstelleClick();
    void RadioGroup_GebAufbauClick();
    void CheckBox_PINAnlassungClick();
    void RadioGroup_PINPositionClick();
    void RadioGroup_GebAmtRichtungClick();
    void CheckBox_gebACKClick();
    void CheckBox_MultiPBXClick();
    void RadioGroup_MultiPBXSortClick();
    void ComboBox_TKAnlageChange();
    void PageControl_quorPBXChange();
    void DirectoryListBox_ASCIIFileChange();
    void ComboBox_GebDataDirectionChange(int index);
    void ListBox_DFUEClick();
    void Button_ConnectClick();
    void Button_DisconnectClick();
    // The sample-record checker.
    void DatensatzAnzeige(QLineEdit *positionEdit);
    void Edit_GebVerbOutClick(QLineEdit *markEdit);
    void LabeledEdit_DatensatzMouseUp();
    void Edit_GebSLenDblClick();
    void Edit_GebTrennerDblClick();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString tr_(const QString &text) const;
    // Loads module when it is another than the one shown; the choice then shows the module loaded.
    void switchModule(const QString &module);
    void showModuleChoice();
    // The module as the controls show it, in one comparable text (nothing is written anywhere).
    QString shownSettingsText() const;
    QString cfgDir() const;
    QString cfgFilter() const;
    // The window is built and its values moved page by page: each page's controls, rules and
    // share of the base settings live in a file of their own (UCfgBasePage, UCfgInterfacePages,
    // UCfgRecordPages); this file holds the start-up, the modules and the files.
    void build();
    QWidget *buildBasePage();
    void buildInterfaceGroups(QWidget *page, QGridLayout *grid);
    QWidget *buildDataPage();
    QWidget *buildLayoutPage();
    QWidget *buildPinPage();
    QWidget *buildMultiPbxPage();

    TBaseView baseView() const;
    void setBaseView(const TBaseView &v);
    // The shares of the base settings: the interfaces, the record structure and direction marks,
    // the program switches.
    void interfaceView(TBaseView &v) const;
    void setInterfaceView(const TBaseView &v);
    void recordView(TBaseView &v) const;
    void setRecordView(const TBaseView &v);
    void generalView(TBaseView &v) const;
    void setGeneralView(const TBaseView &v);
    TLayoutView layoutView() const;
    void setLayoutView(const TLayoutView &v);
    void rowsView(TMultiPbxRowView (&rows)[MultiPbxRowCount]) const;
    void setRowsView(const TMultiPbxRowView (&rows)[MultiPbxRowCount]);
    void fillAsciiFolders(const QString &dir);
    void showAsciiFolder(const QString &configured);
    void applySelection(const TSampleSelection &s);
    TSampleRecordChecker checker() const;
    bool readAll(bool *separated); // the window's values into the model before a save
    // The window's values as the lines of a .cfg file; false (with a message) when they cannot be
    // saved or the file cannot hold one of them.
    bool configFileLines(QStringList *lines);
    bool writeConfigFile(const QString &file, const QStringList &lines);
    QString lastSaveText() const;
    // After a load or save failed: reconnect now, else once a second until it works.
    void databaseLost();
    // Before a load or save: a reconnection still pending is tried once more first.
    void reconnectIfLost();
    // Base settings and layouts (the model, filled by readAll, or a copy of it) and the MultiPBX
    // rows into a store; false at the first failed write.
    bool writeModule(TCustomIniStore &store, TGebStore kind, const QString &module, TGebSatzDefault &base,
        TSetGS (&layouts)[4], const TMultiPbxRowView (&rows)[MultiPbxRowCount]) const;

    TConfiguratorServices m_svc;
    TGebSatzDefault m_base;
    TSetGS m_layouts[4];
    TTariffChoices m_tariffs;
    QString m_moduleNumber = QStringLiteral("1");
    int m_shownDirection = 0;
    qint64 m_connection = 0;
    QString m_asciiDir;
    QString m_keptTariff[MultiPbxRowCount]; // per MultiPBX row: a stored tariff no entry shows
    QString m_storedSettings; // shownSettingsText() after the last load or save of the module
    TModemRAS *m_ras = nullptr;
    TClickWatcher *m_clicks = nullptr;
    QTimer *m_reconnectTimer = nullptr;

    // Controls (objectName = member name without the prefix m_).
    QLabel *Label_LastChange;
    QPushButton *Button_GrundKonfigDBLoad, *Button_GrundKonfigDBSave;
    QTabWidget *PageControl_quorPBX;
    QWidget *TabSheet_Grundeinstellung, *TabSheet_GebData;
    QComboBox *ComboBox_Modulnummer;
    TRadioGroup *RadioGroup_GrundSchnittstelle;
    QGroupBox *GroupBox_Seriell, *GroupBox_Modem, *GroupBox_ASCII, *GroupBox_LAN, *GroupBox_GrundKonfigLoadSave,
        *GroupBox_MultiPBX, *GroupBox_ModemZugang;
    QComboBox *ComboBox_GebComport, *ComboBox_GebBaud;
    TRadioGroup *RadioGroup_GebParity, *RadioGroup_GebData, *RadioGroup_GebStop;
    QCheckBox *CheckBox_GebXon, *CheckBox_GebOdsr, *CheckBox_GebIdsr, *CheckBox_GebRts, *CheckBox_GebCts,
        *CheckBox_GebDtr, *CheckBox_gebACK;
    TLabeledEdit *LabeledEdit_ACKtimer, *LabeledEdit_ModemCallTimer;
    QListWidget *ListBox_DFUE;
    QLineEdit *Edit_ModemLogonName, *Edit_ModemPasswort;
    QPushButton *Button_Connect, *Button_Disconnect;
    TLabeledEdit *LabeledEdit_AsciiImportDir, *LabeledEdit_Ascii_Dateimaske, *LabeledEdit_ASCIITimerTime;
    QComboBox *DriveComboBox_ASCIIDrive;
    QListWidget *DirectoryListBox_ASCIIFile;
    QCheckBox *CheckBox_ASCII_KillSatz1;
    QComboBox *ComboBox_TKAnlage;
    TLabeledEdit *LabeledEdit_LANIP, *LabeledEdit_LANPort, *LabeledEdit_LANZugang, *LabeledEdit_LANPasswort;
    TLabeledEdit *LabeledEdit_GrundKonfigPath;
    QPushButton *Button_Load, *Button_Save, *Button_ConfigSearch, *Button_Save1;
    QCheckBox *CheckBox_Debug, *CheckBox_Meridian, *CheckBox_NstAuto, *CheckBox_MultiPBX;
    TRadioGroup *RadioGroup_MultiPBXSort;

    TRadioGroup *RadioGroup_GebAufbau;
    QLabel *Label_GebTrenner, *Label_GebSLen, *Label_GebPrefix;
    QLineEdit *Edit_GebTrenner, *Edit_GebSLen, *Edit_GebPrefix;
    QCheckBox *CheckBox_GebSatzPrefix, *CheckBox_GebSatzLength;
    QCheckBox *CheckBox_GebVerb[4], *CheckBox_GebVerbPreis[4];
    QLineEdit *Edit_GebVerb[4];
    QCheckBox *CheckBox_GebVerbZugeordnetEinlesen;
    QComboBox *ComboBox_GebDataDirection;
    QTabWidget *PageControl_GebGebPINAmt;
    QLabel *Label_GebPosition, *Label_GebZusatzPosition;
    QCheckBox *CheckBox_Date[TLayoutView::DateFields];
    QLineEdit *Edit_DatePos[TLayoutView::DateFields], *Edit_DateForm[TLayoutView::DateFields];
    QLineEdit *Edit_Plain[TLayoutView::PlainFields];
    QCheckBox *CheckBox_Zusatz[TLayoutView::ExtraFields];
    QLineEdit *Edit_Zusatz[TLayoutView::ExtraFields];
    QCheckBox *CheckBox_GebJahrAuto, *CheckBox_PINAnlassung, *CheckBox_GebAmtAddNull;
    TRadioGroup *RadioGroup_PINPosition, *RadioGroup_GebAmtRichtung;
    QLabel *Label_GebPIN, *Label_GebPINPosition, *Label_GebPINLaenge;
    QLineEdit *Edit_GebPINPosition, *Edit_GebPINLaenge;
    TLabeledEdit *LabeledEdit_GebAmtAnl;
    QLineEdit *Edit_MPBXPosition[MultiPbxRowCount];
    QComboBox *ComboBox_MPBX[MultiPbxRowCount];
    QLabel *Label_MPBXRow[MultiPbxRowCount];
    TLabeledEdit *LabeledEdit_Datensatz;
    QLabel *Label_DatensatzAnzeige;
};
