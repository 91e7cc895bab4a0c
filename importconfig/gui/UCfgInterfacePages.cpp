// The four interfaces of the page "Grundeinstellungen" (serial port with the modem and its dial-up
// test, ASCII import files, LAN): their controls, rules and their share of the base settings.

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

// Builds the three interface groups into rows 2, 3 and 4 of the page grid, each across both
// columns; RadioGroup_GrundSchnittstelleClick decides which one shows. The modem group is a child
// of the serial group, so it can only be seen while the serial group is. Signals are connected at
// the end, after every control they touch exists.
void TForm_quorPBXAdmin::buildInterfaceGroups(QWidget *page, QGridLayout *grid)
{
    // Serial port, with the modem choice inside.
    GroupBox_Seriell = named(new QGroupBox(QStringLiteral("COM-Port"), page), QStringLiteral("GroupBox_Seriell"));
    auto *sg = new QGridLayout(GroupBox_Seriell);
    sg->addWidget(label(QStringLiteral("Port"), QStringLiteral("Label_GebComport"), GroupBox_Seriell), 0, 0);
    ComboBox_GebComport = named(new QComboBox(GroupBox_Seriell), QStringLiteral("ComboBox_GebComport"));
    // Ports are gathered by their system location and sorted before ComPortNames turns them into
    // the items, so the order does not depend on the order the system reports them in.
    QStringList machinePorts;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        machinePorts << info.systemLocation();
    machinePorts.sort();
    ComboBox_GebComport->addItems(ComPortNames(machinePorts));
    sg->addWidget(ComboBox_GebComport, 0, 1);
    sg->addWidget(label(QStringLiteral("Baud"), QStringLiteral("Label_GebBaud"), GroupBox_Seriell), 1, 0);
    ComboBox_GebBaud = named(new QComboBox(GroupBox_Seriell), QStringLiteral("ComboBox_GebBaud"));
    // Only the first nine baud values are offered. The saved baud is the index into this list,
    // which is why setInterfaceView checks it against the item count.
    ComboBox_GebBaud->addItems(ComCfgValues(ckBaud).mid(0, 9));
    sg->addWidget(ComboBox_GebBaud, 1, 1);
    RadioGroup_GebParity = new TRadioGroup(QStringLiteral("RadioGroup_GebParity"), QStringLiteral("Parität"),
        { QStringLiteral("n - none"), QStringLiteral("e - even"), QStringLiteral("o - odd"), QStringLiteral("m - mark"),
            QStringLiteral("s - space") },
        GroupBox_Seriell);
    RadioGroup_GebData = new TRadioGroup(QStringLiteral("RadioGroup_GebData"), QStringLiteral("Datenbits"),
        { QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8") }, GroupBox_Seriell);
    RadioGroup_GebStop = new TRadioGroup(QStringLiteral("RadioGroup_GebStop"), QStringLiteral("Stopbits"),
        { QStringLiteral("1"), QStringLiteral("1,5"), QStringLiteral("2") }, GroupBox_Seriell);
    sg->addWidget(RadioGroup_GebParity, 2, 0);
    sg->addWidget(RadioGroup_GebData, 2, 1);
    sg->addWidget(RadioGroup_GebStop, 2, 2);
    auto *flags = new QHBoxLayout;
    CheckBox_GebXon = check(QStringLiteral("XOn/XOff"), QStringLiteral("CheckBox_GebXon"), GroupBox_Seriell);
    CheckBox_GebOdsr = check(QStringLiteral("ODSR"), QStringLiteral("CheckBox_GebOdsr"), GroupBox_Seriell);
    CheckBox_GebIdsr = check(QStringLiteral("IDSR"), QStringLiteral("CheckBox_GebIdsr"), GroupBox_Seriell);
    CheckBox_GebRts = check(QStringLiteral("RTS"), QStringLiteral("CheckBox_GebRts"), GroupBox_Seriell);
    CheckBox_GebCts = check(QStringLiteral("CTS"), QStringLiteral("CheckBox_GebCts"), GroupBox_Seriell);
    CheckBox_GebDtr = check(QStringLiteral("DTR"), QStringLiteral("CheckBox_GebDtr"), GroupBox_Seriell);
    // The flags stand in one row in this order. interfaceView maps them to ComCfg by control, not
    // by position, and the CTS box goes to ckOcts.
    for (QCheckBox *c :
        { CheckBox_GebXon, CheckBox_GebOdsr, CheckBox_GebIdsr, CheckBox_GebRts, CheckBox_GebCts, CheckBox_GebDtr })
        flags->addWidget(c);
    sg->addLayout(flags, 3, 0, 1, 3);
    // This switch shows or hides the ACK interval through CheckBox_gebACKClick; the modem
    // interface hides and clears it.
    CheckBox_gebACK = check(QStringLiteral("ACK nach ETX"), QStringLiteral("CheckBox_gebACK"), GroupBox_Seriell);
    sg->addWidget(CheckBox_gebACK, 4, 0);
    LabeledEdit_ACKtimer = new TLabeledEdit(
        QStringLiteral("LabeledEdit_ACKtimer"), QStringLiteral("ACK Wiederholung ( in min )"), GroupBox_Seriell);
    sg->addWidget(LabeledEdit_ACKtimer->Box(), 4, 1);
    LabeledEdit_ModemCallTimer = new TLabeledEdit(
        QStringLiteral("LabeledEdit_ModemCallTimer"), QStringLiteral("Anrufintervall in Minuten"), GroupBox_Seriell);
    sg->addWidget(LabeledEdit_ModemCallTimer->Box(), 4, 2);

    GroupBox_Modem
        = named(new QGroupBox(QStringLiteral("Modemauswahl"), GroupBox_Seriell), QStringLiteral("GroupBox_Modem"));
    auto *mg = new QGridLayout(GroupBox_Modem);
    ListBox_DFUE = named(new QListWidget(GroupBox_Modem), QStringLiteral("ListBox_DFUE"));
    mg->addWidget(ListBox_DFUE, 0, 0, 3, 1);
    GroupBox_ModemZugang = named(
        new QGroupBox(QStringLiteral("Verbindungs Zugang"), GroupBox_Modem), QStringLiteral("GroupBox_ModemZugang"));
    auto *zg = new QGridLayout(GroupBox_ModemZugang);
    zg->addWidget(
        label(QStringLiteral("Logon Name"), QStringLiteral("Label_ModemLogonName"), GroupBox_ModemZugang), 0, 0);
    Edit_ModemLogonName = edit(QStringLiteral("Edit_ModemLogonName"), GroupBox_ModemZugang);
    // Logon name and password are read-only; ListBox_DFUEClick fills them from the chosen dial-up
    // entry.
    Edit_ModemLogonName->setReadOnly(true);
    zg->addWidget(Edit_ModemLogonName, 0, 1);
    zg->addWidget(label(QStringLiteral("Passwort"), QStringLiteral("Label_ModemPasswort"), GroupBox_ModemZugang), 1, 0);
    Edit_ModemPasswort = edit(QStringLiteral("Edit_ModemPasswort"), GroupBox_ModemZugang);
    Edit_ModemPasswort->setReadOnly(true);
    zg->addWidget(Edit_ModemPasswort, 1, 1);
    mg->addWidget(GroupBox_ModemZugang, 0, 1, 1, 2);
    Button_Connect = button(QStringLiteral("Connect"), QStringLiteral("Button_Connect"), GroupBox_Modem);
    Button_Disconnect = button(QStringLiteral("Disconnect"), QStringLiteral("Button_Disconnect"), GroupBox_Modem);
    mg->addWidget(Button_Connect, 1, 1);
    mg->addWidget(Button_Disconnect, 1, 2);
    sg->addWidget(GroupBox_Modem, 5, 0, 1, 3);
    grid->addWidget(GroupBox_Seriell, 2, 0, 1, 2);

    // Import files.
    GroupBox_ASCII = named(new QGroupBox(QStringLiteral("ASCII Textdatei"), page), QStringLiteral("GroupBox_ASCII"));
    auto *ag = new QGridLayout(GroupBox_ASCII);
    LabeledEdit_AsciiImportDir = new TLabeledEdit(
        QStringLiteral("LabeledEdit_AsciiImportDir"), QStringLiteral("Import Verzeichnis"), GroupBox_ASCII);
    ag->addWidget(LabeledEdit_AsciiImportDir->Box(), 0, 0, 1, 2);
    DriveComboBox_ASCIIDrive = named(new QComboBox(GroupBox_ASCII), QStringLiteral("DriveComboBox_ASCIIDrive"));
    // Only valid, ready volumes are listed, each root once, sorted by path. "/" is added when
    // absent, so showAsciiFolder can match any absolute path to a root.
    QStringList roots;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady() && !roots.contains(s.rootPath()))
            roots << s.rootPath();
    roots.sort();
    if (!roots.contains(QStringLiteral("/")))
        roots.prepend(QStringLiteral("/"));
    DriveComboBox_ASCIIDrive->addItems(roots);
    ag->addWidget(DriveComboBox_ASCIIDrive, 1, 0);
    DirectoryListBox_ASCIIFile = named(new QListWidget(GroupBox_ASCII), QStringLiteral("DirectoryListBox_ASCIIFile"));
    ag->addWidget(DirectoryListBox_ASCIIFile, 2, 0, 3, 1);
    LabeledEdit_Ascii_Dateimaske = new TLabeledEdit(
        QStringLiteral("LabeledEdit_Ascii_Dateimaske"), QStringLiteral("Dateimaske"), GroupBox_ASCII);
    ag->addWidget(LabeledEdit_Ascii_Dateimaske->Box(), 1, 1);
    CheckBox_ASCII_KillSatz1 = check(QStringLiteral("Ersten Eintrag in Datei überspringen?"),
        QStringLiteral("CheckBox_ASCII_KillSatz1"), GroupBox_ASCII);
    ag->addWidget(CheckBox_ASCII_KillSatz1, 2, 1);
    LabeledEdit_ASCIITimerTime = new TLabeledEdit(QStringLiteral("LabeledEdit_ASCIITimerTime"),
        QStringLiteral("Intervall des Dateiimport (Sekunden)"), GroupBox_ASCII);
    // Up to eight characters, digits only; the validator's pattern also accepts the empty text.
    LabeledEdit_ASCIITimerTime->setMaxLength(8);
    LabeledEdit_ASCIITimerTime->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), LabeledEdit_ASCIITimerTime));
    ag->addWidget(LabeledEdit_ASCIITimerTime->Box(), 3, 1);
    grid->addWidget(GroupBox_ASCII, 3, 0, 1, 2);

    // TCP.
    GroupBox_LAN = named(new QGroupBox(QStringLiteral("LAN"), page), QStringLiteral("GroupBox_LAN"));
    auto *lg = new QGridLayout(GroupBox_LAN);
    lg->addWidget(label(QStringLiteral("TK Anlage"), QStringLiteral("Label_TKAnlage"), GroupBox_LAN), 0, 0);
    ComboBox_TKAnlage = named(new QComboBox(GroupBox_LAN), QStringLiteral("ComboBox_TKAnlage"));
    // ComboBox_TKAnlageChange and the saved LANTyp depend on this order: index 0 is the first
    // entry and index 1 is HiPath 4000.
    ComboBox_TKAnlage->addItems({ QStringLiteral("Matra / EADS / AASTRA"), QStringLiteral("HiPath 4000") });
    lg->addWidget(ComboBox_TKAnlage, 0, 1);
    LabeledEdit_LANIP = new TLabeledEdit(QStringLiteral("LabeledEdit_LANIP"), QStringLiteral("Host"), GroupBox_LAN);
    LabeledEdit_LANPort
        = new TLabeledEdit(QStringLiteral("LabeledEdit_LANPort"), QStringLiteral("Port für Gebühren"), GroupBox_LAN);
    LabeledEdit_LANZugang
        = new TLabeledEdit(QStringLiteral("LabeledEdit_LANZugang"), QStringLiteral("Zugang"), GroupBox_LAN);
    LabeledEdit_LANPasswort
        = new TLabeledEdit(QStringLiteral("LabeledEdit_LANPasswort"), QStringLiteral("Passwort"), GroupBox_LAN);
    lg->addWidget(LabeledEdit_LANIP->Box(), 1, 0);
    lg->addWidget(LabeledEdit_LANPort->Box(), 1, 1);
    lg->addWidget(LabeledEdit_LANZugang->Box(), 2, 0);
    lg->addWidget(LabeledEdit_LANPasswort->Box(), 2, 1);
    grid->addWidget(GroupBox_LAN, 4, 0, 1, 2);

    connect(CheckBox_gebACK, &QCheckBox::toggled, this, [this] { CheckBox_gebACKClick(); });
    connect(ComboBox_TKAnlage, &QComboBox::currentIndexChanged, this, [this] { ComboBox_TKAnlageChange(); });
    connect(ListBox_DFUE, &QListWidget::itemClicked, this, [this] { ListBox_DFUEClick(); });
    connect(Button_Connect, &QPushButton::clicked, this, [this] { Button_ConnectClick(); });
    connect(Button_Disconnect, &QPushButton::clicked, this, [this] { Button_DisconnectClick(); });
    // activated fires only on a user choice. The list is refilled at the chosen root, and because
    // fillAsciiFolders selects its "." row, the import directory becomes that root.
    connect(DriveComboBox_ASCIIDrive, &QComboBox::activated, this, [this] {
        fillAsciiFolders(DriveComboBox_ASCIIDrive->currentText());
        DirectoryListBox_ASCIIFileChange();
    });
    connect(
        DirectoryListBox_ASCIIFile, &QListWidget::itemClicked, this, [this] { DirectoryListBox_ASCIIFileChange(); });
    // A double-click enters the folder stored in the item's UserRole and sets the import directory
    // to it; a single click only copies that path into the edit.
    connect(DirectoryListBox_ASCIIFile, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        fillAsciiFolders(item->data(Qt::UserRole).toString());
        DirectoryListBox_ASCIIFileChange();
    });
}

// Reads every interface control into the base view. ComCfg starts from ComCfgDefaults, and only
// the entries shown on this page are replaced, so any other entry keeps its default; check boxes
// store 1 or 0.
void TForm_quorPBXAdmin::interfaceView(TBaseView &v) const
{
    v.Schnittstelle = RadioGroup_GrundSchnittstelle->ItemIndex();
    // The whole port list is saved along with the index, so setInterfaceView can add back entries
    // beyond those present when it runs.
    v.ComPorts.clear();
    for (int i = 0; i < ComboBox_GebComport->count(); ++i)
        v.ComPorts << ComboBox_GebComport->itemText(i);
    v.ComPort = ComboBox_GebComport->currentIndex();
    v.ComCfg = ComCfgDefaults();
    v.ComCfg[ckBaud] = ComboBox_GebBaud->currentIndex();
    v.ComCfg[ckParity] = RadioGroup_GebParity->ItemIndex();
    v.ComCfg[ckData] = RadioGroup_GebData->ItemIndex();
    v.ComCfg[ckStop] = RadioGroup_GebStop->ItemIndex();
    v.ComCfg[ckXon] = CheckBox_GebXon->isChecked();
    v.ComCfg[ckOdsr] = CheckBox_GebOdsr->isChecked();
    v.ComCfg[ckOcts] = CheckBox_GebCts->isChecked();
    v.ComCfg[ckDtr] = CheckBox_GebDtr->isChecked();
    v.ComCfg[ckRts] = CheckBox_GebRts->isChecked();
    v.ComCfg[ckIdsr] = CheckBox_GebIdsr->isChecked();
    v.AckSend = CheckBox_gebACK->isChecked();
    v.AckTimer = LabeledEdit_ACKtimer->text();
    v.ModemCallTimer = LabeledEdit_ModemCallTimer->text();
    // Without a dial-up provider the entry list is empty.
    v.DialEntries = m_ras ? m_ras->EntryNames() : QStringList();
    // The value is -1 unless the current row is also selected, so a current row whose selection
    // was cleared counts as no entry.
    v.DialEntry
        = ListBox_DFUE->currentItem() && ListBox_DFUE->currentItem()->isSelected() ? ListBox_DFUE->currentRow() : -1;
    v.FileDir = LabeledEdit_AsciiImportDir->text();
    v.FileMask = LabeledEdit_Ascii_Dateimaske->text();
    v.KillFirst = CheckBox_ASCII_KillSatz1->isChecked();
    v.TimerTime = LabeledEdit_ASCIITimerTime->text();
    v.LANTyp = ComboBox_TKAnlage->currentIndex();
    v.LANIP = LabeledEdit_LANIP->text();
    v.LANPort = LabeledEdit_LANPort->text();
    v.LANZugang = LabeledEdit_LANZugang->text();
    v.LANPasswort = LabeledEdit_LANPasswort->text();
}

// Writes the base view back into the controls. Ports are appended only by position: with two ports
// already in the combo box and four saved, saved entries 2 and 3 are added, without comparing
// names. A baud index at or beyond the nine items, for example 9, clears the choice, and each flag
// is checked only for the value 1.
void TForm_quorPBXAdmin::setInterfaceView(const TBaseView &v)
{
    RadioGroup_GrundSchnittstelle->SetItemIndex(v.Schnittstelle);
    for (int i = ComboBox_GebComport->count(); i < v.ComPorts.size(); ++i)
        ComboBox_GebComport->addItem(v.ComPorts.at(i));
    ComboBox_GebComport->setCurrentIndex(v.ComPort);
    ComboBox_GebBaud->setCurrentIndex(v.ComCfg[ckBaud] < ComboBox_GebBaud->count() ? v.ComCfg[ckBaud] : -1);
    RadioGroup_GebParity->SetItemIndex(v.ComCfg[ckParity]);
    RadioGroup_GebData->SetItemIndex(v.ComCfg[ckData]);
    RadioGroup_GebStop->SetItemIndex(v.ComCfg[ckStop]);
    CheckBox_GebXon->setChecked(v.ComCfg[ckXon] == 1);
    CheckBox_GebOdsr->setChecked(v.ComCfg[ckOdsr] == 1);
    CheckBox_GebCts->setChecked(v.ComCfg[ckOcts] == 1);
    CheckBox_GebDtr->setChecked(v.ComCfg[ckDtr] == 1);
    CheckBox_GebRts->setChecked(v.ComCfg[ckRts] == 1);
    CheckBox_GebIdsr->setChecked(v.ComCfg[ckIdsr] == 1);
    LabeledEdit_ACKtimer->setText(v.AckTimer);
    LabeledEdit_ModemCallTimer->setText(v.ModemCallTimer);
    // A dial entry outside the list clears the current row instead of keeping an old one.
    if (v.DialEntry >= 0 && v.DialEntry < ListBox_DFUE->count())
        ListBox_DFUE->setCurrentRow(v.DialEntry);
    else
        ListBox_DFUE->setCurrentRow(-1);
    LabeledEdit_AsciiImportDir->setText(v.FileDir);
    // The folder list follows the configured directory but does not rewrite the edit, because only
    // clicks and double-clicks on the list copy a path into it.
    showAsciiFolder(v.FileDir);
    LabeledEdit_Ascii_Dateimaske->setText(v.FileMask);
    CheckBox_ASCII_KillSatz1->setChecked(v.KillFirst);
    LabeledEdit_ASCIITimerTime->setText(v.TimerTime);
    ComboBox_TKAnlage->setCurrentIndex(v.LANTyp);
    LabeledEdit_LANIP->setText(v.LANIP);
    LabeledEdit_LANPort->setText(v.LANPort);
    LabeledEdit_LANZugang->setText(v.LANZugang);
    LabeledEdit_LANPasswort->setText(v.LANPasswort);
    // Setting the ACK switch emits toggled when the state changes, so the ACK interval is shown or
    // hidden to match.
    CheckBox_gebACK->setChecked(v.AckSend);
}

void TForm_quorPBXAdmin::showAsciiFolder(const QString &configured)
{
    // The list opens at the import folder (or the nearest folder above it that exists), so
    // that a click into it chooses from where the import already looks, never from the root.
    QString dir = configured.isEmpty() ? m_svc.ProgramDir : configured;
    // An empty configuration falls back to the program directory, and an empty program directory
    // falls back to the working directory.
    if (dir.isEmpty())
        dir = QDir::currentPath();
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    // Example: for /data/cdr/in where only /data/cdr exists, the loop stops at /data/cdr. It also
    // stops at the root, whether or not the root exists.
    while (!QFileInfo(dir).isDir() && !QDir(dir).isRoot())
        dir = QFileInfo(dir).absolutePath();
    fillAsciiFolders(dir);
    // The drive is the longest root that equals the folder or prefixes it up to a slash. With
    // roots / and /mnt/usb, the folder /mnt/usb/cdr picks /mnt/usb, while /mnt/usbx picks /. No
    // match leaves index -1, so no drive is shown.
    int drive = -1;
    for (int i = 0; i < DriveComboBox_ASCIIDrive->count(); ++i) {
        const QString root = DriveComboBox_ASCIIDrive->itemText(i);
        const bool holds
            = dir == root || dir.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        if (holds && (drive < 0 || root.size() > DriveComboBox_ASCIIDrive->itemText(drive).size()))
            drive = i;
    }
    DriveComboBox_ASCIIDrive->setCurrentIndex(drive);
}

// Lists one folder: "." for the folder itself, ".." for its parent unless it is the root, then its
// subfolders by name. Each item keeps its full path in UserRole, and m_asciiDir holds the listed
// folder for DirectoryListBox_ASCIIFileChange when no row is current.
void TForm_quorPBXAdmin::fillAsciiFolders(const QString &dir)
{
    m_asciiDir = QDir(dir).absolutePath();
    DirectoryListBox_ASCIIFile->clear();
    QDir d(m_asciiDir);
    auto add = [this](const QString &text, const QString &path) {
        auto *item = new QListWidgetItem(text, DirectoryListBox_ASCIIFile);
        item->setData(Qt::UserRole, path);
    };
    add(QStringLiteral("."), m_asciiDir);
    if (!d.isRoot())
        add(QStringLiteral(".."), QFileInfo(m_asciiDir).absolutePath());
    for (const QString &sub : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        add(sub, d.filePath(sub));
    // Row 0, the "." entry, becomes current, so a later change handler copies the listed folder
    // itself.
    DirectoryListBox_ASCIIFile->setCurrentRow(0);
}

void TForm_quorPBXAdmin::CheckBox_gebACKClick()
{
    LabeledEdit_ACKtimer->SetShown(CheckBox_gebACK->isChecked());
}

// Index 0 relabels the three edits and hides access and password; index 1 gives them the TSAP
// labels and shows all three. Both record the choice in m_base.LANTyp at once; any other index,
// such as -1, changes nothing.
void TForm_quorPBXAdmin::ComboBox_TKAnlageChange()
{
    switch (ComboBox_TKAnlage->currentIndex()) {
    case 0:
        LabeledEdit_LANIP->EditLabel()->setText(QStringLiteral("Host"));
        LabeledEdit_LANZugang->EditLabel()->setText(QStringLiteral("Zugang"));
        LabeledEdit_LANPasswort->EditLabel()->setText(QStringLiteral("Passwort"));
        LabeledEdit_LANZugang->SetShown(false);
        LabeledEdit_LANPasswort->SetShown(false);
        m_base.LANTyp = 0;
        break;
    case 1:
        LabeledEdit_LANIP->EditLabel()->setText(QStringLiteral("IP-Adresse der Gebühren"));
        LabeledEdit_LANZugang->EditLabel()->setText(QStringLiteral("Src. TSAP"));
        LabeledEdit_LANPasswort->EditLabel()->setText(QStringLiteral("Dest. TSAP"));
        LabeledEdit_LANIP->SetShown(true);
        LabeledEdit_LANZugang->SetShown(true);
        LabeledEdit_LANPasswort->SetShown(true);
        m_base.LANTyp = 1;
        break;
    default:
        break;
    }
}

// Copies the current entry's full path into the import directory edit, or the listed folder when
// no row is current.
void TForm_quorPBXAdmin::DirectoryListBox_ASCIIFileChange()
{
    QListWidgetItem *item = DirectoryListBox_ASCIIFile->currentItem();
    LabeledEdit_AsciiImportDir->setText(item ? item->data(Qt::UserRole).toString() : m_asciiDir);
}

// Nothing happens without a provider or when SelectEntry returns a negative result. When
// DialParams fails, the logon edits keep their earlier text, but the entry is still stored in
// m_base.ModemDFUE for Button_ConnectClick.
void TForm_quorPBXAdmin::ListBox_DFUEClick()
{
    if (!m_ras || m_ras->SelectEntry(ListBox_DFUE) < 0)
        return;
    const QString entry = m_ras->CurrentEntry();
    QString user;
    bool hasPassword = false;
    if (m_ras->Provider().DialParams(entry, &user, &hasPassword)) {
        Edit_ModemLogonName->setText(user);
        // The stored password is never shown, not even its length.
        Edit_ModemPasswort->setText(hasPassword ? QStringLiteral("********") : QString());
    }
    m_base.ModemDFUE = entry;
}

// Dials only when there is a provider, a non-empty list, a current row that is also selected and a
// stored entry name. The name dialled is the one stored by the last list click, not one read from
// the row.
void TForm_quorPBXAdmin::Button_ConnectClick()
{
    if (!m_ras || ListBox_DFUE->count() == 0 || !ListBox_DFUE->currentItem()
        || !ListBox_DFUE->currentItem()->isSelected() || m_base.ModemDFUE.isEmpty())
        return;
    const TDialResult r = m_ras->DialEntry(m_base.ModemDFUE);
    if (r.Ok) {
        // The handle is kept for Button_DisconnectClick; a failure reports the code and reason
        // returned by DialEntry.
        m_connection = r.Handle;
        Prompter().Message(QStringLiteral("Verbunded: ") + m_base.ModemDFUE);
    } else {
        Prompter().Message(tr_(QStringLiteral("Verbindung fehlgeschlagen")) + QStringLiteral(": ")
                + QString::number(r.Code) + QStringLiteral(" - ") + r.Reason,
            TPrompter::Error);
    }
}

// Hangs up the handle from the last successful connect; with no provider or no handle it does
// nothing.
void TForm_quorPBXAdmin::Button_DisconnectClick()
{
    if (m_ras && m_connection)
        m_ras->HangUpConnection(m_connection);
}
