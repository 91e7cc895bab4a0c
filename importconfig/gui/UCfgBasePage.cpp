// The page "Grundeinstellungen": module choice, interface choice, configuration files, the
// program switches and MultiPBX operation, with their rules and their share of the base settings.

#include "UquorPBXadmin.h"

#include "UCfg.h"
#include "UCfgControls.h"
#include "UCfgFiles.h"
#include "UCfgWidgets.h"
#include "UDialup.h"
#include "UIniStore.h"
#include "UMemIniStore.h"
#include "UModemRAS.h"
#include "UPrompter.h"
#include "USampleRecord.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSerialPortInfo>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace CfgControls;

// Builds the page on one grid inside the scrolled content widget. Row 0 holds the module choice
// across both columns, row 1 the interface choice and the configuration-file group, rows 2 to 4
// the interface groups, row 5 the switches and the MultiPBX group, and row 6 takes spare height.
// Signals are connected only after every control exists, because the handlers reach into the
// interface groups.
QWidget *TForm_quorPBXAdmin::buildBasePage()
{
    auto *page = named(new QWidget, QStringLiteral("TabSheet_Grundeinstellung"));
    // scrolledContent gives the page its own layout, so the grid goes on the returned content
    // widget, not on the page itself.
    auto *grid = new QGridLayout(scrolledContent(page));

    auto *modRow = new QHBoxLayout;
    modRow->addWidget(label(QStringLiteral("quorPBX Modul:"), QStringLiteral("Label_Modulnummer"), page));
    ComboBox_Modulnummer = named(new QComboBox(page), QStringLiteral("ComboBox_Modulnummer"));
    // A module above those listed is typed in; what is typed is never added to the list.
    ComboBox_Modulnummer->setEditable(true);
    ComboBox_Modulnummer->setInsertPolicy(QComboBox::NoInsert);
    modRow->addWidget(ComboBox_Modulnummer);
    modRow->addStretch(1);
    grid->addLayout(modRow, 0, 0, 1, 2);

    RadioGroup_GrundSchnittstelle = new TRadioGroup(QStringLiteral("RadioGroup_GrundSchnittstelle"),
        QStringLiteral("Schnittstelle für Verbindungsdatensätze"),
        { QStringLiteral("Serielle Schnittstelle"), QStringLiteral("ASCII Textdatei"), QStringLiteral("Modem"),
            QStringLiteral("LAN") },
        page);
    grid->addWidget(RadioGroup_GrundSchnittstelle, 1, 0);

    // Fills rows 2, 3 and 4 of this grid with the serial, ASCII and LAN groups, each across both
    // columns; it must run before the connections below.
    buildInterfaceGroups(page, grid);

    // Configuration files.
    GroupBox_GrundKonfigLoadSave = named(
        new QGroupBox(QStringLiteral("Konfigurationsdatei"), page), QStringLiteral("GroupBox_GrundKonfigLoadSave"));
    auto *fg = new QGridLayout(GroupBox_GrundKonfigLoadSave);
    LabeledEdit_GrundKonfigPath = new TLabeledEdit(QStringLiteral("LabeledEdit_GrundKonfigPath"),
        QStringLiteral("Konfigurationspfad"), GroupBox_GrundKonfigLoadSave);
    fg->addWidget(LabeledEdit_GrundKonfigPath->Box(), 0, 0, 1, 3);
    Button_ConfigSearch
        = button(QStringLiteral("..."), QStringLiteral("Button_ConfigSearch"), GroupBox_GrundKonfigLoadSave);
    fg->addWidget(Button_ConfigSearch, 0, 3);
    Button_Load = button(QStringLiteral("Laden"), QStringLiteral("Button_Load"), GroupBox_GrundKonfigLoadSave);
    Button_Save = button(QStringLiteral("Speichern"), QStringLiteral("Button_Save"), GroupBox_GrundKonfigLoadSave);
    Button_Save1
        = button(QStringLiteral("Speichern unter..."), QStringLiteral("Button_Save1"), GroupBox_GrundKonfigLoadSave);
    fg->addWidget(Button_Load, 1, 0);
    fg->addWidget(Button_Save, 1, 1);
    fg->addWidget(Button_Save1, 1, 2);
    grid->addWidget(GroupBox_GrundKonfigLoadSave, 1, 1);

    auto *checks = new QVBoxLayout;
    CheckBox_Debug = check(QStringLiteral("Debugmodus"), QStringLiteral("CheckBox_Debug"), page);
    CheckBox_Meridian
        = check(QStringLiteral("Meridian (geteilte Datensätze)"), QStringLiteral("CheckBox_Meridian"), page);
    CheckBox_NstAuto
        = check(QStringLiteral("Nebenstelle automatisch einrichten"), QStringLiteral("CheckBox_NstAuto"), page);
    checks->addWidget(CheckBox_Debug);
    checks->addWidget(CheckBox_Meridian);
    checks->addWidget(CheckBox_NstAuto);
    grid->addLayout(checks, 5, 0);

    GroupBox_MultiPBX = named(new QGroupBox(QStringLiteral("MultiPBX"), page), QStringLiteral("GroupBox_MultiPBX"));
    auto *pg = new QVBoxLayout(GroupBox_MultiPBX);
    CheckBox_MultiPBX
        = check(QStringLiteral("MultiPBX - Betrieb"), QStringLiteral("CheckBox_MultiPBX"), GroupBox_MultiPBX);
    RadioGroup_MultiPBXSort
        = new TRadioGroup(QStringLiteral("RadioGroup_MultiPBXSort"), QStringLiteral("Importierung nach"),
            { QStringLiteral("Importer ID"), QStringLiteral("Tarifmerkmal") }, GroupBox_MultiPBX);
    pg->addWidget(CheckBox_MultiPBX);
    pg->addWidget(RadioGroup_MultiPBXSort);
    grid->addWidget(GroupBox_MultiPBX, 5, 1);
    // Row 6 is empty and stretches, so when the window is taller than needed the extra height
    // collects under the switches instead of spreading the rows apart.
    grid->setRowStretch(6, 1);

    // activated fires only when a module is picked from the list, editingFinished when one is
    // typed into the editable field; each path leads to its own handler.
    connect(ComboBox_Modulnummer, &QComboBox::activated, this, [this](int i) { ComboBox_ModulnummerChange(i); });
    connect(
        ComboBox_Modulnummer->lineEdit(), &QLineEdit::editingFinished, this, [this] { ComboBox_ModulnummerEdited(); });
    connect(
        RadioGroup_GrundSchnittstelle, &TRadioGroup::Changed, this, [this] { RadioGroup_GrundSchnittstelleClick(); });
    connect(CheckBox_MultiPBX, &QCheckBox::toggled, this, [this] { CheckBox_MultiPBXClick(); });
    connect(RadioGroup_MultiPBXSort, &TRadioGroup::Changed, this, [this] { RadioGroup_MultiPBXSortClick(); });
    connect(Button_Load, &QPushButton::clicked, this, [this] { Button_LoadClick(); });
    connect(Button_Save, &QPushButton::clicked, this, [this] { Button_SaveClick(); });
    connect(Button_Save1, &QPushButton::clicked, this, [this] { Button_Save1Click(); });
    connect(Button_ConfigSearch, &QPushButton::clicked, this, [this] { Button_ConfigSearchClick(); });
    return page;
}

// Shows the group for the chosen interface. Serial and modem share GroupBox_Seriell and differ in
// its title, the ACK switch, the call interval and the modem group nested inside it. ASCII and LAN
// hide GroupBox_Seriell and with it everything nested in it, so those cases leave its children as
// they are.
void TForm_quorPBXAdmin::RadioGroup_GrundSchnittstelleClick()
{
    switch (RadioGroup_GrundSchnittstelle->ItemIndex()) {
    case InterfaceSerial:
        GroupBox_Seriell->setVisible(true);
        GroupBox_Seriell->setTitle(tr_(QStringLiteral("COM-Port")));
        GroupBox_ASCII->setVisible(false);
        GroupBox_LAN->setVisible(false);
        CheckBox_gebACK->setVisible(true);
        LabeledEdit_ModemCallTimer->SetShown(false);
        GroupBox_Modem->setVisible(false);
        break;
    case InterfaceAscii:
        GroupBox_Seriell->setVisible(false);
        GroupBox_ASCII->setVisible(true);
        GroupBox_LAN->setVisible(false);
        break;
    case InterfaceModem:
        GroupBox_Seriell->setVisible(true);
        GroupBox_Seriell->setTitle(tr_(QStringLiteral("Modem")));
        GroupBox_ASCII->setVisible(false);
        GroupBox_LAN->setVisible(false);
        CheckBox_gebACK->setVisible(false);
        // The modem interface clears the ACK switch as well as hiding it, so switching to modem
        // also turns ACK sending off in what interfaceView reads.
        CheckBox_gebACK->setChecked(false);
        LabeledEdit_ModemCallTimer->SetShown(true);
        GroupBox_Modem->setVisible(true);
        break;
    case InterfaceLan:
        GroupBox_Seriell->setVisible(false);
        GroupBox_ASCII->setVisible(false);
        GroupBox_LAN->setVisible(true);
        break;
    // An index outside the four, such as -1 for no choice, leaves every group as it was.
    default:
        break;
    }
    // Both handlers run after every case, including the default, so the ACK interval follows its
    // switch again after the modem case changed it.
    CheckBox_gebACKClick();
    RadioGroup_GebAufbauClick();
}

// Keeps the switch in MultiPbxOn, which the sort handler reads to decide whether the MultiPBX tab
// may show. The tab is looked up by object name on each call.
void TForm_quorPBXAdmin::CheckBox_MultiPBXClick()
{
    MultiPbxOn = CheckBox_MultiPBX->isChecked();
    RadioGroup_MultiPBXSort->setVisible(MultiPbxOn);
    const int page = PageControl_GebGebPINAmt->indexOf(
        PageControl_GebGebPINAmt->findChild<QWidget *>(QStringLiteral("TabSheet_GebMultiPBX")));
    // Turning MultiPBX off hides only the tab; NstToIp keeps its value, so turning it on again
    // restores the earlier sort.
    if (!MultiPbxOn) {
        PageControl_GebGebPINAmt->setTabVisible(page, false);
        return;
    }
    // Restores the sort from NstToIp: true selects Importer ID at index 0 and false selects
    // Tarifmerkmal at index 1. It then applies the sort by calling the sort handler directly.
    const bool nstToIp = NstToIp;
    RadioGroup_MultiPBXSort->SetItemIndex(nstToIp ? 0 : 1);
    RadioGroup_MultiPBXSortClick();
}

// Index 0 (Importer ID) hides the MultiPBX tab and sets NstToIp. Index 1 (Tarifmerkmal) clears it
// and shows the tab only while MultiPbxOn is set, together with all MultiPbxRowCount rows of
// labels, position edits and combo boxes. Any other index changes nothing.
void TForm_quorPBXAdmin::RadioGroup_MultiPBXSortClick()
{
    const int page = PageControl_GebGebPINAmt->indexOf(
        PageControl_GebGebPINAmt->findChild<QWidget *>(QStringLiteral("TabSheet_GebMultiPBX")));
    switch (RadioGroup_MultiPBXSort->ItemIndex()) {
    case 0:
        PageControl_GebGebPINAmt->setTabVisible(page, false);
        NstToIp = true;
        break;
    case 1:
        PageControl_GebGebPINAmt->setTabVisible(page, MultiPbxOn);
        NstToIp = false;
        for (int k = 0; k < MultiPbxRowCount; ++k) {
            Label_MPBXRow[k]->setVisible(true);
            Edit_MPBXPosition[k]->setVisible(true);
            ComboBox_MPBX[k]->setVisible(true);
        }
        break;
    default:
        break;
    }
}

// Copies the four switches of this page into the base view; the interface settings are read
// separately by interfaceView.
void TForm_quorPBXAdmin::generalView(TBaseView &v) const
{
    v.Debug = CheckBox_Debug->isChecked();
    v.Meridian = CheckBox_Meridian->isChecked();
    v.NstAuto = CheckBox_NstAuto->isChecked();
    v.MultiPbx = CheckBox_MultiPBX->isChecked();
}

// Writes the switches back. A change of CheckBox_MultiPBX emits toggled, so CheckBox_MultiPBXClick
// updates MultiPbxOn and the tab; an unchanged state leaves them as they were.
void TForm_quorPBXAdmin::setGeneralView(const TBaseView &v)
{
    CheckBox_Debug->setChecked(v.Debug);
    CheckBox_Meridian->setChecked(v.Meridian);
    CheckBox_NstAuto->setChecked(v.NstAuto);
    CheckBox_MultiPBX->setChecked(v.MultiPbx);
}
