#include "UquorPBXadmin.h"

#include "UCfg.h"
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

namespace {
const char *const kDirNames[4] = { "Out", "Inc", "Int", "Sonst" };
const char *const kDirCaptions[4] = { "Gehende", "Kommende", "Interne", "Sonstige" };
const char *const kDateCaptions[TLayoutView::DateFields]
    = { "Startdatum", "Startzeit", "Enddatum", "Endzeit", "Dauer", "Klingeldatum", "Klingelzeit", "Klingeldauer" };
const char *const kPlainCaptions[TLayoutView::PlainFields] = { "Nebenstelle", "Zielrufnummer", "Takte", "Bündel" };

template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

QLabel *label(const QString &text, const QString &name, QWidget *parent)
{
    return named(new QLabel(text, parent), name);
}

QCheckBox *check(const QString &text, const QString &name, QWidget *parent)
{
    return named(new QCheckBox(text, parent), name);
}

QLineEdit *edit(const QString &name, QWidget *parent)
{
    return named(new QLineEdit(parent), name);
}

QPushButton *button(const QString &text, const QString &name, QWidget *parent)
{
    return named(new QPushButton(text, parent), name);
}

void showWithLabel(QWidget *w, QLabel *l, bool shown)
{
    w->setVisible(shown);
    if (l)
        l->setVisible(shown);
}

// A page's contents scroll when the window is smaller than they need; the window still asks
// for the room they need.
class TPageScrollArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override
    {
        const QSize content = widget() ? widget()->sizeHint() : QSize();
        return content + QSize(2 * frameWidth() + verticalScrollBar()->sizeHint().width(), 2 * frameWidth());
    }
};

// The widget that holds the page's controls, inside a scroll area that fills the page.
QWidget *scrolledContent(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *area = new TPageScrollArea(page);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    auto *content = new QWidget;
    area->setWidget(content);
    outer->addWidget(area);
    return content;
}

// The values of a store in one text, whatever the order they were written in: equal texts
// hold equal values.
QString storedText(const TMemIniStore &store)
{
    QStringList lines;
    for (const TMemIniStore::Row &r : store.rows())
        lines << r.section.toLower() + QLatin1Char('\n') + r.key.toLower() + QLatin1Char('=') + r.value;
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}
} // namespace

TForm_quorPBXAdmin::TForm_quorPBXAdmin(TConfiguratorServices services, QWidget *parent)
    : QWidget(parent)
    , m_svc(std::move(services))
{
    setObjectName(QStringLiteral("Form_quorPBXAdmin"));
    setWindowTitle(QStringLiteral("quorPBX Administrierung für das Importmodul"));
    for (int d = 0; d < 4; ++d)
        m_layouts[d].DirectionNumber = d + 1;
    m_clicks = new TClickWatcher(this);
    build();
}

TForm_quorPBXAdmin::~TForm_quorPBXAdmin() = default;

QString TForm_quorPBXAdmin::tr_(const QString &text) const
{
    return m_svc.Translate ? m_svc.Translate(text) : text;
}

QString TForm_quorPBXAdmin::cfgDir() const
{
    return m_svc.ProgramDir + QStringLiteral("cfg");
}

QString TForm_quorPBXAdmin::cfgFilter() const
{
    return DialogFilter(tr_(QStringLiteral("Konfigurationen (*.cfg)|*.cfg|Alle Dateien (*.*)|*.*")));
}

// ---------------------------------------------------------------------------------------
// Building the window

void TForm_quorPBXAdmin::build()
{
    auto *top = new QVBoxLayout(this);
    Label_LastChange = label(QString(), QStringLiteral("Label_LastChange"), this);
    top->addWidget(Label_LastChange);
    PageControl_quorPBX = named(new QTabWidget(this), QStringLiteral("PageControl_quorPBX"));
    top->addWidget(PageControl_quorPBX, 1);
    TabSheet_Grundeinstellung = buildBasePage();
    TabSheet_GebData = buildDataPage();
    PageControl_quorPBX->addTab(TabSheet_Grundeinstellung, QStringLiteral("Grundeinstellungen"));
    PageControl_quorPBX->addTab(TabSheet_GebData, QStringLiteral("Verbindungsdaten"));
    auto *buttons = new QHBoxLayout;
    Button_GrundKonfigDBLoad
        = button(QStringLiteral("Konfiguration neu laden"), QStringLiteral("Button_GrundKonfigDBLoad"), this);
    Button_GrundKonfigDBLoad->setToolTip(QStringLiteral("Laden der Konfigurationsdaten aus der Datenbank, alle "
                                                        "ungesicherten Einstellungen werden wieder überschrieben"));
    Button_GrundKonfigDBSave
        = button(QStringLiteral("Konfiguration speichern"), QStringLiteral("Button_GrundKonfigDBSave"), this);
    Button_GrundKonfigDBSave->setToolTip(QStringLiteral("Speichern der Einstellungen in die Datenbank"));
    buttons->addWidget(Button_GrundKonfigDBLoad);
    buttons->addStretch(1);
    buttons->addWidget(Button_GrundKonfigDBSave);
    top->addLayout(buttons);

    connect(Button_GrundKonfigDBLoad, &QPushButton::clicked, this, [this] { Button_GrundKonfigDBLoadClick(); });
    connect(Button_GrundKonfigDBSave, &QPushButton::clicked, this, [this] { Button_GrundKonfigDBSaveClick(); });
    connect(PageControl_quorPBX, &QTabWidget::currentChanged, this, [this] { PageControl_quorPBXChange(); });
    connect(m_clicks, &TClickWatcher::DoubleClicked, this, [this](QWidget *w) {
        if (w == Edit_GebSLen)
            Edit_GebSLenDblClick();
        else if (w == Edit_GebTrenner)
            Edit_GebTrennerDblClick();
        else if (std::find(std::begin(Edit_GebVerb), std::end(Edit_GebVerb), w) != std::end(Edit_GebVerb))
            Edit_GebVerbOutClick(static_cast<QLineEdit *>(w));
        else
            DatensatzAnzeige(static_cast<QLineEdit *>(w));
    });
    connect(m_clicks, &TClickWatcher::MouseUp, this, [this] { LabeledEdit_DatensatzMouseUp(); });
}

QWidget *TForm_quorPBXAdmin::buildBasePage()
{
    auto *page = named(new QWidget, QStringLiteral("TabSheet_Grundeinstellung"));
    auto *grid = new QGridLayout(scrolledContent(page));

    auto *modRow = new QHBoxLayout;
    modRow->addWidget(label(QStringLiteral("quorPBX Modul:"), QStringLiteral("Label_Modulnummer"), page));
    ComboBox_Modulnummer = named(new QComboBox(page), QStringLiteral("ComboBox_Modulnummer"));
    modRow->addWidget(ComboBox_Modulnummer);
    modRow->addStretch(1);
    grid->addLayout(modRow, 0, 0, 1, 2);

    RadioGroup_GrundSchnittstelle = new TRadioGroup(QStringLiteral("RadioGroup_GrundSchnittstelle"),
        QStringLiteral("Schnittstelle für Verbindungsdatensätze"),
        { QStringLiteral("Serielle Schnittstelle"), QStringLiteral("ASCII Textdatei"), QStringLiteral("Modem"),
            QStringLiteral("LAN") },
        page);
    grid->addWidget(RadioGroup_GrundSchnittstelle, 1, 0);

    // Serial port, with the modem choice inside.
    GroupBox_Seriell = named(new QGroupBox(QStringLiteral("COM-Port"), page), QStringLiteral("GroupBox_Seriell"));
    auto *sg = new QGridLayout(GroupBox_Seriell);
    sg->addWidget(label(QStringLiteral("Port"), QStringLiteral("Label_GebComport"), GroupBox_Seriell), 0, 0);
    ComboBox_GebComport = named(new QComboBox(GroupBox_Seriell), QStringLiteral("ComboBox_GebComport"));
    QStringList machinePorts;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts())
        machinePorts << info.systemLocation();
    machinePorts.sort();
    ComboBox_GebComport->addItems(ComPortNames(machinePorts));
    sg->addWidget(ComboBox_GebComport, 0, 1);
    sg->addWidget(label(QStringLiteral("Baud"), QStringLiteral("Label_GebBaud"), GroupBox_Seriell), 1, 0);
    ComboBox_GebBaud = named(new QComboBox(GroupBox_Seriell), QStringLiteral("ComboBox_GebBaud"));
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
    for (QCheckBox *c :
        { CheckBox_GebXon, CheckBox_GebOdsr, CheckBox_GebIdsr, CheckBox_GebRts, CheckBox_GebCts, CheckBox_GebDtr })
        flags->addWidget(c);
    sg->addLayout(flags, 3, 0, 1, 3);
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
    grid->setRowStretch(6, 1);

    connect(ComboBox_Modulnummer, &QComboBox::activated, this, [this](int i) { ComboBox_ModulnummerChange(i); });
    connect(
        RadioGroup_GrundSchnittstelle, &TRadioGroup::Changed, this, [this] { RadioGroup_GrundSchnittstelleClick(); });
    connect(CheckBox_gebACK, &QCheckBox::toggled, this, [this] { CheckBox_gebACKClick(); });
    connect(CheckBox_MultiPBX, &QCheckBox::toggled, this, [this] { CheckBox_MultiPBXClick(); });
    connect(RadioGroup_MultiPBXSort, &TRadioGroup::Changed, this, [this] { RadioGroup_MultiPBXSortClick(); });
    connect(ComboBox_TKAnlage, &QComboBox::currentIndexChanged, this, [this] { ComboBox_TKAnlageChange(); });
    connect(Button_Load, &QPushButton::clicked, this, [this] { Button_LoadClick(); });
    connect(Button_Save, &QPushButton::clicked, this, [this] { Button_SaveClick(); });
    connect(Button_Save1, &QPushButton::clicked, this, [this] { Button_Save1Click(); });
    connect(Button_ConfigSearch, &QPushButton::clicked, this, [this] { Button_ConfigSearchClick(); });
    connect(ListBox_DFUE, &QListWidget::itemClicked, this, [this] { ListBox_DFUEClick(); });
    connect(Button_Connect, &QPushButton::clicked, this, [this] { Button_ConnectClick(); });
    connect(Button_Disconnect, &QPushButton::clicked, this, [this] { Button_DisconnectClick(); });
    connect(DriveComboBox_ASCIIDrive, &QComboBox::activated, this, [this] {
        fillAsciiFolders(DriveComboBox_ASCIIDrive->currentText());
        DirectoryListBox_ASCIIFileChange();
    });
    connect(
        DirectoryListBox_ASCIIFile, &QListWidget::itemClicked, this, [this] { DirectoryListBox_ASCIIFileChange(); });
    connect(DirectoryListBox_ASCIIFile, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        fillAsciiFolders(item->data(Qt::UserRole).toString());
        DirectoryListBox_ASCIIFileChange();
    });
    return page;
}

QWidget *TForm_quorPBXAdmin::buildDataPage()
{
    auto *page = named(new QWidget, QStringLiteral("TabSheet_GebData"));
    auto *v = new QVBoxLayout(scrolledContent(page));

    auto *rec = new QGridLayout;
    RadioGroup_GebAufbau = new TRadioGroup(QStringLiteral("RadioGroup_GebAufbau"), QStringLiteral("Datensatzaufbau"),
        { QStringLiteral("Feste Spaltenbreite"), QStringLiteral("Trennzeichen") }, page);
    rec->addWidget(RadioGroup_GebAufbau, 0, 0, 3, 1);
    Label_GebTrenner = label(QStringLiteral("Trennzeichen"), QStringLiteral("Label_GebTrenner"), page);
    Edit_GebTrenner = edit(QStringLiteral("Edit_GebTrenner"), page);
    Label_GebSLen = label(QStringLiteral("Satzlänge"), QStringLiteral("Label_GebSLen"), page);
    Edit_GebSLen = edit(QStringLiteral("Edit_GebSLen"), page);
    Label_GebPrefix = label(QStringLiteral("Präfix"), QStringLiteral("Label_GebPrefix"), page);
    Edit_GebPrefix = edit(QStringLiteral("Edit_GebPrefix"), page);
    Edit_GebPrefix->setToolTip(QStringLiteral(
        "Mehrere Präfixe mit Semikolon trennen, aber dann sind nur Präfixe mit gleichee Länge zugelassen!"));
    CheckBox_GebSatzPrefix
        = check(QStringLiteral("Satzlänge incl. Präfix"), QStringLiteral("CheckBox_GebSatzPrefix"), page);
    CheckBox_GebSatzLength
        = check(QStringLiteral("Kein eindeutiges Präfix"), QStringLiteral("CheckBox_GebSatzLength"), page);
    rec->addWidget(Label_GebTrenner, 0, 1);
    rec->addWidget(Edit_GebTrenner, 0, 2);
    rec->addWidget(Label_GebSLen, 1, 1);
    rec->addWidget(Edit_GebSLen, 1, 2);
    rec->addWidget(Label_GebPrefix, 2, 1);
    rec->addWidget(Edit_GebPrefix, 2, 2);
    rec->addWidget(CheckBox_GebSatzPrefix, 1, 3);
    rec->addWidget(CheckBox_GebSatzLength, 2, 3);

    auto *dirs = named(new QGroupBox(QStringLiteral("Verbindungsrichtung"), page), QStringLiteral("GroupBox_GebVerb"));
    auto *dg = new QGridLayout(dirs);
    dg->addWidget(label(QStringLiteral("Position, Zeichen"), QStringLiteral("Label_GebVerbPosition"), dirs), 0, 1);
    dg->addWidget(label(QStringLiteral("Verpreisen"), QStringLiteral("Label_GebVerbPreis"), dirs), 0, 2);
    for (int d = 0; d < 4; ++d) {
        const QString n = QString::fromLatin1(kDirNames[d]);
        CheckBox_GebVerb[d] = check(QString::fromUtf8(kDirCaptions[d]), QStringLiteral("CheckBox_GebVerb") + n, dirs);
        Edit_GebVerb[d] = edit(QStringLiteral("Edit_GebVerb") + n, dirs);
        CheckBox_GebVerbPreis[d]
            = check(QString(), QStringLiteral("CheckBox_GebVerb") + n + QStringLiteral("Preis"), dirs);
        dg->addWidget(CheckBox_GebVerb[d], d + 1, 0);
        dg->addWidget(Edit_GebVerb[d], d + 1, 1);
        dg->addWidget(CheckBox_GebVerbPreis[d], d + 1, 2);
        m_clicks->WatchDoubleClick(Edit_GebVerb[d]);
    }
    CheckBox_GebVerbZugeordnetEinlesen
        = check(QStringLiteral("alle Daten Einlesen"), QStringLiteral("CheckBox_GebVerbZugeordnetEinlesen"), dirs);
    dg->addWidget(CheckBox_GebVerbZugeordnetEinlesen, 5, 0, 1, 3);
    rec->addWidget(dirs, 0, 4, 4, 1);
    v->addLayout(rec);

    auto *layouts = named(new QGroupBox(QStringLiteral("Aufbau der Verbindungsdatensätze nach Richtungstyp"), page),
        QStringLiteral("GroupBox_GebRichtung"));
    auto *lv = new QVBoxLayout(layouts);
    ComboBox_GebDataDirection = named(new QComboBox(layouts), QStringLiteral("ComboBox_GebDataDirection"));
    ComboBox_GebDataDirection->addItems({ QStringLiteral("gehende"), QStringLiteral("kommende"),
        QStringLiteral("interne"), QStringLiteral("sonstige") });
    lv->addWidget(ComboBox_GebDataDirection);
    PageControl_GebGebPINAmt = named(new QTabWidget(layouts), QStringLiteral("PageControl_GebGebPINAmt"));
    PageControl_GebGebPINAmt->addTab(buildLayoutPage(), QStringLiteral("Aufbau Verbindungsdatensätze"));
    PageControl_GebGebPINAmt->addTab(buildPinPage(), QStringLiteral("PIN- und Amtsanlassung"));
    PageControl_GebGebPINAmt->addTab(buildMultiPbxPage(), QStringLiteral("MultiPBX"));
    lv->addWidget(PageControl_GebGebPINAmt);
    v->addWidget(layouts, 1);

    LabeledEdit_Datensatz
        = new TLabeledEdit(QStringLiteral("LabeledEdit_Datensatz"), QStringLiteral("Beispiel-Datensatz"), page);
    LabeledEdit_Datensatz->setToolTip(QStringLiteral("Hier zur Überprüfung einen verbindungsdatensatz einfügen"));
    v->addWidget(LabeledEdit_Datensatz->Box());
    Label_DatensatzAnzeige = label(QString(), QStringLiteral("Label_DatensatzAnzeige"), page);
    v->addWidget(Label_DatensatzAnzeige);

    m_clicks->WatchDoubleClick(Edit_GebSLen);
    m_clicks->WatchDoubleClick(Edit_GebTrenner);
    m_clicks->WatchMouseUp(LabeledEdit_Datensatz);

    connect(RadioGroup_GebAufbau, &TRadioGroup::Changed, this, [this] { RadioGroup_GebAufbauClick(); });
    connect(
        ComboBox_GebDataDirection, &QComboBox::activated, this, [this](int i) { ComboBox_GebDataDirectionChange(i); });
    return page;
}

QWidget *TForm_quorPBXAdmin::buildLayoutPage()
{
    auto *page = named(new QWidget, QStringLiteral("TabSheet_GebAufbau"));
    auto *g = new QGridLayout(page);
    Label_GebPosition = label(QStringLiteral("Position, Länge"), QStringLiteral("Label_GebPosition"), page);
    g->addWidget(Label_GebPosition, 0, 1);
    g->addWidget(label(QStringLiteral("Format"), QStringLiteral("Label_GebFormat"), page), 0, 2);
    int row = 1;
    for (int i = 0; i < TLayoutView::DateFields; ++i, ++row) {
        const QString n = QString::fromLatin1(LayoutDateNames[i]);
        CheckBox_Date[i] = check(QString::fromUtf8(kDateCaptions[i]), QStringLiteral("CheckBox_Geb") + n, page);
        Edit_DatePos[i] = edit(QStringLiteral("Edit_Geb") + n + QStringLiteral("Pos"), page);
        Edit_DateForm[i] = edit(QStringLiteral("Edit_Geb") + n + QStringLiteral("Form"), page);
        g->addWidget(CheckBox_Date[i], row, 0);
        g->addWidget(Edit_DatePos[i], row, 1);
        g->addWidget(Edit_DateForm[i], row, 2);
        m_clicks->WatchDoubleClick(Edit_DatePos[i]);
    }
    for (int i = 0; i < TLayoutView::PlainFields; ++i, ++row) {
        const QString n = QString::fromLatin1(LayoutPlainNames[i]);
        g->addWidget(label(QString::fromUtf8(kPlainCaptions[i]), QStringLiteral("Label_Geb") + n, page), row, 0);
        Edit_Plain[i] = edit(QStringLiteral("Edit_Geb") + n + QStringLiteral("Pos"), page);
        g->addWidget(Edit_Plain[i], row, 1);
        m_clicks->WatchDoubleClick(Edit_Plain[i]);
    }
    CheckBox_GebJahrAuto
        = check(QStringLiteral("Jahr im Datum automatisch ermitteln"), QStringLiteral("CheckBox_GebJahrAuto"), page);
    g->addWidget(CheckBox_GebJahrAuto, row, 0, 1, 3);
    g->setRowStretch(row + 1, 1);
    Label_GebZusatzPosition = label(QStringLiteral("Position, Länge"), QStringLiteral("Label_GebZusatzPosition"), page);
    g->addWidget(Label_GebZusatzPosition, 0, 4);
    for (int k = 0; k < TLayoutView::ExtraFields; ++k) {
        CheckBox_Zusatz[k]
            = check(QStringLiteral("Zusatz%1").arg(k + 1), QStringLiteral("CheckBox_Zusatz%1").arg(k + 1), page);
        Edit_Zusatz[k] = edit(QStringLiteral("Edit_Zusatz%1").arg(k + 1), page);
        g->addWidget(CheckBox_Zusatz[k], k + 1, 3);
        g->addWidget(Edit_Zusatz[k], k + 1, 4);
        m_clicks->WatchDoubleClick(Edit_Zusatz[k]);
    }
    return page;
}

QWidget *TForm_quorPBXAdmin::buildPinPage()
{
    auto *page = named(new QWidget, QStringLiteral("TabSheet_GebPINAmt"));
    auto *g = new QGridLayout(page);
    CheckBox_PINAnlassung
        = check(QStringLiteral("Datensätze enthalten PIN - Daten"), QStringLiteral("CheckBox_PINAnlassung"), page);
    g->addWidget(CheckBox_PINAnlassung, 0, 0, 1, 2);
    RadioGroup_PINPosition = new TRadioGroup(QStringLiteral("RadioGroup_PINPosition"), QStringLiteral("PIN Position"),
        { QStringLiteral("PIN in der Rufnummer"), QStringLiteral("PIN hat Extra Position") }, page);
    g->addWidget(RadioGroup_PINPosition, 1, 0, 3, 1);
    Label_GebPIN = label(QStringLiteral("PIN - Extra Position"), QStringLiteral("Label_GebPIN"), page);
    Label_GebPINPosition = label(QStringLiteral("Position"), QStringLiteral("Label_GebPINPosition"), page);
    Edit_GebPINPosition = edit(QStringLiteral("Edit_GebPINPosition"), page);
    Label_GebPINLaenge = label(QStringLiteral("PIN - Länge"), QStringLiteral("Label_GebPINLaenge"), page);
    Edit_GebPINLaenge = edit(QStringLiteral("Edit_GebPINLaenge"), page);
    g->addWidget(Label_GebPIN, 1, 1, 1, 2);
    g->addWidget(Label_GebPINPosition, 2, 1);
    g->addWidget(Edit_GebPINPosition, 2, 2);
    g->addWidget(Label_GebPINLaenge, 3, 1);
    g->addWidget(Edit_GebPINLaenge, 3, 2);
    RadioGroup_GebAmtRichtung
        = new TRadioGroup(QStringLiteral("RadioGroup_GebAmtRichtung"), QStringLiteral("Entfernung von Amtsanlassungen"),
            { QStringLiteral("keine"), QStringLiteral("von Zielrufnummer"), QStringLiteral("von Nebenstelle"),
                QStringLiteral("von Zielrufnummer und Nebenstelle") },
            page);
    g->addWidget(RadioGroup_GebAmtRichtung, 4, 0, 2, 1);
    LabeledEdit_GebAmtAnl = new TLabeledEdit(
        QStringLiteral("LabeledEdit_GebAmtAnl"), QStringLiteral("Amtsanlassungen, die gelöscht werden sollen"), page);
    LabeledEdit_GebAmtAnl->setMaxLength(2000);
    g->addWidget(LabeledEdit_GebAmtAnl->Box(), 4, 1, 1, 2);
    CheckBox_GebAmtAddNull = check(
        QStringLiteral("gelöschte Amtsanlassung mit '0' ersetzen"), QStringLiteral("CheckBox_GebAmtAddNull"), page);
    g->addWidget(CheckBox_GebAmtAddNull, 5, 1, 1, 2);
    g->setRowStretch(6, 1);

    connect(CheckBox_PINAnlassung, &QCheckBox::toggled, this, [this] { CheckBox_PINAnlassungClick(); });
    connect(RadioGroup_PINPosition, &TRadioGroup::Changed, this, [this] { RadioGroup_PINPositionClick(); });
    connect(RadioGroup_GebAmtRichtung, &TRadioGroup::Changed, this, [this] { RadioGroup_GebAmtRichtungClick(); });
    return page;
}

QWidget *TForm_quorPBXAdmin::buildMultiPbxPage()
{
    auto *page = named(new QWidget, QStringLiteral("TabSheet_GebMultiPBX"));
    auto *g = new QGridLayout(page);
    g->addWidget(label(QStringLiteral("Position, Zeichen"), QStringLiteral("Label_MPBXPosition"), page), 0, 1);
    g->addWidget(label(QStringLiteral("Tarif"), QStringLiteral("Label_MPBXTarif"), page), 0, 2);
    for (int k = 0; k < MultiPbxRowCount; ++k) {
        Label_MPBXRow[k] = label(QString::number(k + 1), QStringLiteral("Label_MPBX%1").arg(k + 1), page);
        Edit_MPBXPosition[k] = edit(QStringLiteral("Edit_MPBXPosition%1").arg(k + 1), page);
        ComboBox_MPBX[k] = named(new QComboBox(page), QStringLiteral("ComboBox_MPBX%1").arg(k + 1));
        g->addWidget(Label_MPBXRow[k], k + 1, 0);
        g->addWidget(Edit_MPBXPosition[k], k + 1, 1);
        g->addWidget(ComboBox_MPBX[k], k + 1, 2);
    }
    g->setRowStretch(MultiPbxRowCount + 1, 1);
    return page;
}

void TForm_quorPBXAdmin::showAsciiFolder(const QString &configured)
{
    // The list opens at the import folder (or the nearest folder above it that exists), so
    // that a click into it chooses from where the import already looks, never from the root.
    QString dir = configured.isEmpty() ? m_svc.ProgramDir : configured;
    if (dir.isEmpty())
        dir = QDir::currentPath();
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    while (!QFileInfo(dir).isDir() && !QDir(dir).isRoot())
        dir = QFileInfo(dir).absolutePath();
    fillAsciiFolders(dir);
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
    DirectoryListBox_ASCIIFile->setCurrentRow(0);
}

// ---------------------------------------------------------------------------------------
// Values between the controls and the transfer rules

TBaseView TForm_quorPBXAdmin::baseView() const
{
    TBaseView v;
    v.Schnittstelle = RadioGroup_GrundSchnittstelle->ItemIndex();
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
    v.DialEntries = m_ras ? m_ras->EntryNames() : QStringList();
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
    v.Trenner = Edit_GebTrenner->text();
    v.GebSLen = Edit_GebSLen->text();
    v.Prefix = Edit_GebPrefix->text();
    v.SatzPrefix = CheckBox_GebSatzPrefix->isChecked();
    v.SatzLength = CheckBox_GebSatzLength->isChecked();
    for (int d = 0; d < 4; ++d) {
        v.DirUse[d] = CheckBox_GebVerb[d]->isChecked();
        v.DirMark[d] = Edit_GebVerb[d]->text();
        v.DirVerPreise[d] = CheckBox_GebVerbPreis[d]->isChecked();
    }
    v.ReadAll = CheckBox_GebVerbZugeordnetEinlesen->isChecked();
    v.Trennung = RadioGroup_GebAufbau->ItemIndex() == 1;
    v.Debug = CheckBox_Debug->isChecked();
    v.Meridian = CheckBox_Meridian->isChecked();
    v.NstAuto = CheckBox_NstAuto->isChecked();
    v.MultiPbx = CheckBox_MultiPBX->isChecked();
    rowsView(v.Rows);
    return v;
}

void TForm_quorPBXAdmin::setBaseView(const TBaseView &v)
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
    if (v.DialEntry >= 0 && v.DialEntry < ListBox_DFUE->count())
        ListBox_DFUE->setCurrentRow(v.DialEntry);
    else
        ListBox_DFUE->setCurrentRow(-1);
    LabeledEdit_AsciiImportDir->setText(v.FileDir);
    showAsciiFolder(v.FileDir);
    LabeledEdit_Ascii_Dateimaske->setText(v.FileMask);
    CheckBox_ASCII_KillSatz1->setChecked(v.KillFirst);
    LabeledEdit_ASCIITimerTime->setText(v.TimerTime);
    ComboBox_TKAnlage->setCurrentIndex(v.LANTyp);
    LabeledEdit_LANIP->setText(v.LANIP);
    LabeledEdit_LANPort->setText(v.LANPort);
    LabeledEdit_LANZugang->setText(v.LANZugang);
    LabeledEdit_LANPasswort->setText(v.LANPasswort);
    Edit_GebTrenner->setText(v.Trenner);
    Edit_GebSLen->setText(v.GebSLen);
    Edit_GebPrefix->setText(v.Prefix);
    CheckBox_GebSatzPrefix->setChecked(v.SatzPrefix);
    CheckBox_GebSatzLength->setChecked(v.SatzLength);
    for (int d = 0; d < 4; ++d) {
        CheckBox_GebVerb[d]->setChecked(v.DirUse[d]);
        Edit_GebVerb[d]->setText(v.DirMark[d]);
        CheckBox_GebVerbPreis[d]->setChecked(v.DirVerPreise[d]);
    }
    CheckBox_GebVerbZugeordnetEinlesen->setChecked(v.ReadAll);
    RadioGroup_GebAufbau->SetItemIndex(v.Trennung ? 1 : 0);
    CheckBox_gebACK->setChecked(v.AckSend);
    CheckBox_Debug->setChecked(v.Debug);
    CheckBox_Meridian->setChecked(v.Meridian);
    CheckBox_NstAuto->setChecked(v.NstAuto);
    CheckBox_MultiPBX->setChecked(v.MultiPbx);
    setRowsView(v.Rows);
}

TLayoutView TForm_quorPBXAdmin::layoutView() const
{
    TLayoutView v;
    for (int i = 0; i < TLayoutView::DateFields; ++i)
        v.Dates[i] = { CheckBox_Date[i]->isChecked(), Edit_DatePos[i]->text(), Edit_DateForm[i]->text() };
    for (int i = 0; i < TLayoutView::PlainFields; ++i)
        v.Plain[i] = Edit_Plain[i]->text();
    for (int k = 0; k < TLayoutView::ExtraFields; ++k)
        v.Extra[k] = { CheckBox_Zusatz[k]->isChecked(), Edit_Zusatz[k]->text(), QString() };
    v.JahrAuto = CheckBox_GebJahrAuto->isChecked();
    v.PINDaten = CheckBox_PINAnlassung->isChecked();
    v.PINPosition = RadioGroup_PINPosition->ItemIndex();
    v.PINPos = Edit_GebPINPosition->text();
    v.PINLen = Edit_GebPINLaenge->text();
    v.DelZeroDir = RadioGroup_GebAmtRichtung->ItemIndex();
    v.AmtAnlStr = LabeledEdit_GebAmtAnl->text();
    v.AddZeroAmt = CheckBox_GebAmtAddNull->isChecked();
    return v;
}

void TForm_quorPBXAdmin::setLayoutView(const TLayoutView &v)
{
    for (int i = 0; i < TLayoutView::DateFields; ++i) {
        CheckBox_Date[i]->setChecked(v.Dates[i].Checked);
        Edit_DatePos[i]->setText(v.Dates[i].Pos);
        Edit_DateForm[i]->setText(v.Dates[i].Form);
    }
    for (int i = 0; i < TLayoutView::PlainFields; ++i)
        Edit_Plain[i]->setText(v.Plain[i]);
    for (int k = 0; k < TLayoutView::ExtraFields; ++k) {
        CheckBox_Zusatz[k]->setChecked(v.Extra[k].Checked);
        Edit_Zusatz[k]->setText(v.Extra[k].Pos);
    }
    CheckBox_GebJahrAuto->setChecked(v.JahrAuto);
    RadioGroup_GebAmtRichtung->SetItemIndex(v.DelZeroDir);
    CheckBox_GebAmtAddNull->setChecked(v.AddZeroAmt);
    LabeledEdit_GebAmtAnl->setText(v.AmtAnlStr);
    CheckBox_PINAnlassung->setChecked(v.PINDaten);
    RadioGroup_PINPosition->SetItemIndex(v.PINPosition);
    Edit_GebPINPosition->setText(v.PINPos);
    Edit_GebPINLaenge->setText(v.PINLen);
}

void TForm_quorPBXAdmin::rowsView(TMultiPbxRowView (&rows)[MultiPbxRowCount]) const
{
    for (int k = 0; k < MultiPbxRowCount; ++k) {
        rows[k].Zeichen = Edit_MPBXPosition[k]->text();
        rows[k].Entry = ComboBox_MPBX[k]->currentIndex();
        rows[k].Kept = m_keptTariff[k];
    }
}

void TForm_quorPBXAdmin::setRowsView(const TMultiPbxRowView (&rows)[MultiPbxRowCount])
{
    for (int k = 0; k < MultiPbxRowCount; ++k) {
        Edit_MPBXPosition[k]->setText(rows[k].Zeichen);
        ComboBox_MPBX[k]->setCurrentIndex(rows[k].Entry < ComboBox_MPBX[k]->count() ? rows[k].Entry : -1);
        // A stored tariff no entry shows stays the row's tariff until another entry is chosen.
        m_keptTariff[k] = ComboBox_MPBX[k]->currentIndex() < 0 ? rows[k].Kept : QString();
        ComboBox_MPBX[k]->setPlaceholderText(m_keptTariff[k].isEmpty()
                ? QString()
                : tr_(QStringLiteral("Tarif %1 (nicht in der Liste)")).arg(m_keptTariff[k]));
    }
}

void TForm_quorPBXAdmin::ShowLayoutOf(TSetGS &layout)
{
    TLayoutView v;
    ShowLayout(layout, v);
    setLayoutView(v);
    CheckBox_PINAnlassungClick();
    RadioGroup_GebAmtRichtungClick();
}

void TForm_quorPBXAdmin::ReadLayoutInto(TSetGS &layout)
{
    ReadLayout(layoutView(), layout);
}

void TForm_quorPBXAdmin::ShowBaseSettingsOf()
{
    TBaseView v = baseView();
    ShowBaseSettings(m_base, m_tariffs, v);
    setBaseView(v);
    if (m_base.Schnittstelle == InterfaceModem && v.DialEntry >= 0)
        ListBox_DFUEClick();
    if (m_base.Schnittstelle == InterfaceLan)
        ComboBox_TKAnlageChange();
    CheckBox_gebACKClick();
    CheckBox_MultiPBXClick();
}

void TForm_quorPBXAdmin::ReadBaseSettingsInto()
{
    TBaseView v = baseView();
    ReadBaseSettings(v, m_tariffs, m_base);
    if (v.Schnittstelle == InterfaceAscii)
        LabeledEdit_ASCIITimerTime->setText(v.TimerTime);
}

// ---------------------------------------------------------------------------------------
// Start-up, modules and files

void TForm_quorPBXAdmin::Start(const QString &moduleParam)
{
    if (m_svc.Settings)
        Label_LastChange->setText(
            m_svc.Settings->ReadString(QStringLiteral("UserChange"), QStringLiteral("LastSave"), QString()));

    m_tariffs = m_svc.Settings ? TTariffChoices(*m_svc.Settings) : TTariffChoices();
    for (int k = 0; k < MultiPbxRowCount; ++k) {
        ComboBox_MPBX[k]->clear();
        ComboBox_MPBX[k]->addItems(m_tariffs.Names());
        ComboBox_MPBX[k]->setCurrentIndex(0);
        Edit_MPBXPosition[k]->clear();
    }

    m_ras = new TModemRAS(std::move(m_svc.Dialup), this);
    if (m_ras->Available()) {
        m_ras->FillEntryList(ListBox_DFUE);
        if (ListBox_DFUE->count() > 0) {
            ListBox_DFUE->setCurrentRow(0);
            ListBox_DFUEClick();
        }
    }

    const int count = qMax(1, m_svc.ModuleCount);
    ComboBox_Modulnummer->clear();
    for (int m = 1; m <= count; ++m)
        ComboBox_Modulnummer->addItem(QString::number(m));
    // A module above N is loaded all the same (the choice then shows none); the program refuses a
    // switch that names no module before it gets here, so anything else falls back to module 1.
    m_moduleNumber = ModuleNumberOf(moduleParam);
    if (m_moduleNumber.isEmpty())
        m_moduleNumber = QStringLiteral("1");
    ComboBox_Modulnummer->setCurrentIndex(m_moduleNumber.toInt() <= count ? m_moduleNumber.toInt() - 1 : -1);
    LoadModuleConfig(m_moduleNumber);

    PageControl_quorPBX->setCurrentWidget(TabSheet_Grundeinstellung);
    RadioGroup_GrundSchnittstelleClick();
    m_storedSettings = shownSettingsText();
}

void TForm_quorPBXAdmin::ComboBox_ModulnummerChange(int index)
{
    const QString text = ComboBox_Modulnummer->itemText(index);
    bool ok = false;
    const int m = text.toInt(&ok);
    if (!ok || m < 1 || m > ComboBox_Modulnummer->count())
        return;
    // A module that cannot be read leaves the window, and the module it shows, as they were.
    if (!LoadModuleConfig(text)) {
        const int shown = m_moduleNumber.toInt();
        ComboBox_Modulnummer->setCurrentIndex(shown >= 1 && shown <= ComboBox_Modulnummer->count() ? shown - 1 : -1);
        return;
    }
    m_moduleNumber = text;
}

bool TForm_quorPBXAdmin::LoadModuleConfig(const QString &module)
{
    if (!m_svc.Settings)
        return false;
    reconnectIfLost();
    // The module is read into copies first: a read the database did not answer gives defaults, and
    // these must not replace what the window shows.
    const bool multiPbxBefore = MultiPbxOn, nstToIpBefore = NstToIp;
    TGebSatzDefault base = m_base;
    TSetGS layouts[4] = { m_layouts[0], m_layouts[1], m_layouts[2], m_layouts[3] };
    base.LoadFromDatabase(*m_svc.Settings, module);
    for (TSetGS &l : layouts) {
        l.Module = module;
        l.Separated = base.Trennung;
        l.LoadFromDatabase(*m_svc.Settings);
    }
    TMultiPbxRowView rows[MultiPbxRowCount];
    ReadMultiPbxRows(*m_svc.Settings, QStringLiteral("MultiPBX") + module, m_tariffs, rows);
    // The store's reads give the default on any error; the connection still answering afterwards
    // shows that none of them failed, since a connection the server cut stays cut.
    QString why;
    if (m_svc.DatabaseAnswers && !m_svc.DatabaseAnswers(&why)) {
        MultiPbxOn = multiPbxBefore;
        NstToIp = nstToIpBefore;
        Prompter().Message(tr_(QStringLiteral("Die Konfiguration konnte nicht aus der Datenbank geladen werden."))
                + QLatin1Char('\n') + why,
            TPrompter::Error);
        databaseLost();
        return false;
    }

    m_base = base;
    for (int d = 0; d < 4; ++d)
        m_layouts[d] = layouts[d];
    ShowBaseSettingsOf();
    RadioGroup_GebAufbauClick();
    if (MultiPbxOn)
        setRowsView(rows);
    ComboBox_GebDataDirection->setCurrentIndex(0);
    m_shownDirection = 0;
    ShowLayoutOf(m_layouts[0]);
    RadioGroup_MultiPBXSortClick();
    m_storedSettings = shownSettingsText();
    return true;
}

void TForm_quorPBXAdmin::databaseLost()
{
    // As the administration program does: try at once, then once a second until the database
    // answers again.
    if (!m_svc.Reconnect || m_svc.Reconnect())
        return;
    if (!m_reconnectTimer) {
        m_reconnectTimer = new QTimer(this);
        m_reconnectTimer->setInterval(1000);
        connect(m_reconnectTimer, &QTimer::timeout, this, [this] {
            if (m_svc.Reconnect())
                m_reconnectTimer->stop();
        });
    }
    m_reconnectTimer->start();
}

void TForm_quorPBXAdmin::reconnectIfLost()
{
    if (m_reconnectTimer && m_reconnectTimer->isActive() && m_svc.Reconnect())
        m_reconnectTimer->stop();
}

bool TForm_quorPBXAdmin::DatabaseLost() const
{
    return m_reconnectTimer && m_reconnectTimer->isActive();
}

bool TForm_quorPBXAdmin::readAll(bool *separated)
{
    *separated = RadioGroup_GebAufbau->ItemIndex() == 1;
    for (TSetGS &l : m_layouts)
        l.Separated = *separated;
    ReadLayoutInto(m_layouts[m_shownDirection]);
    ReadBaseSettingsInto();
    const QString problem = CheckBaseSettings(m_base);
    if (!problem.isEmpty()) {
        Prompter().Message(tr_(problem), TPrompter::Error);
        return false;
    }
    return true;
}

bool TForm_quorPBXAdmin::SaveModuleConfig(const QString &module)
{
    if (!m_svc.Settings)
        return false;
    for (TSetGS &l : m_layouts)
        l.Module = module;
    bool separated = false;
    if (!readAll(&separated))
        return false;
    TMultiPbxRowView rows[MultiPbxRowCount];
    rowsView(rows);

    // The importer must never start on half a module: everything goes in one transaction.
    const QString stamp = lastSaveText();
    const auto save = [&] {
        return writeModule(*m_svc.Settings, TGebStore::Database, module, m_base, m_layouts, rows)
            && m_svc.Settings->WriteString(QStringLiteral("UserChange"), QStringLiteral("LastSave"), stamp);
    };
    reconnectIfLost();
    QString why;
    if (!(m_svc.InOneTransaction ? m_svc.InOneTransaction(save, &why) : save())) {
        databaseLost();
        Prompter().Message(tr_(QStringLiteral("Die Konfiguration konnte nicht gespeichert werden."))
                + (why.isEmpty() ? QString() : QLatin1Char('\n') + why),
            TPrompter::Error);
        return false;
    }
    Label_LastChange->setText(stamp);
    m_storedSettings = shownSettingsText();
    return true;
}

QString TForm_quorPBXAdmin::shownSettingsText() const
{
    // Copies, so that comparing never changes the model the window works on.
    TGebSatzDefault base = m_base;
    TSetGS layouts[4] = { m_layouts[0], m_layouts[1], m_layouts[2], m_layouts[3] };
    const bool separated = RadioGroup_GebAufbau->ItemIndex() == 1;
    for (TSetGS &l : layouts)
        l.Separated = separated;
    if (m_shownDirection >= 0 && m_shownDirection < 4)
        ReadLayout(layoutView(), layouts[m_shownDirection]);
    TBaseView view = baseView();
    ReadBaseSettings(view, m_tariffs, base);
    TMultiPbxRowView rows[MultiPbxRowCount];
    rowsView(rows);
    TMemIniStore store;
    writeModule(store, TGebStore::Database, m_moduleNumber, base, layouts, rows);
    return storedText(store);
}

bool TForm_quorPBXAdmin::HasUnsavedChanges() const
{
    return m_svc.Settings && shownSettingsText() != m_storedSettings;
}

bool TForm_quorPBXAdmin::FormCloseQuery()
{
    if (!HasUnsavedChanges())
        return true;
    switch (
        Prompter().Question(tr_(QStringLiteral("Die Einstellungen wurden geändert und sind noch nicht gespeichert.\n"
                                               "Sollen sie für den Importer gespeichert werden?")),
            TPrompter::YesNoCancel)) {
    case TPrompter::AnswerYes:
        return SaveModuleConfig(m_moduleNumber);
    case TPrompter::AnswerNo:
        return true;
    default:
        return false;
    }
}

void TForm_quorPBXAdmin::closeEvent(QCloseEvent *event)
{
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

bool TForm_quorPBXAdmin::writeModule(TCustomIniStore &store, TGebStore kind, const QString &module,
    TGebSatzDefault &base, TSetGS (&layouts)[4], const TMultiPbxRowView (&rows)[MultiPbxRowCount]) const
{
    // An unchecked direction only has its section erased.
    std::array<bool, 4> enabled;
    for (int d = 0; d < 4; ++d)
        enabled[d] = CheckBox_GebVerb[d]->isChecked();
    return SaveImportModule(store, kind, module, base, { &layouts[0], &layouts[1], &layouts[2], &layouts[3] }, enabled)
        && WriteMultiPbxRows(
            store, TGebSatzDefault::SectionName(QStringLiteral("MultiPBX"), kind, module), m_tariffs, rows);
}

QString TForm_quorPBXAdmin::lastSaveText() const
{
    const QLocale loc = QLocale::system();
    // The long time form without the time zone, which the locale's long form would add.
    QString timeFormat = loc.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t')).replace(QStringLiteral("  "), QStringLiteral(" "));
    const QDateTime now = QDateTime::currentDateTime();
    return QStringLiteral("Letzte Änderung von ") + m_svc.UserName + QStringLiteral(" - ")
        + loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + loc.toString(now.time(), timeFormat.trimmed());
}

void TForm_quorPBXAdmin::Button_GrundKonfigDBLoadClick()
{
    if (!Prompter().Confirm(QStringLiteral("Alle geänderten Daten werden überschrieben!\n"
                                           "Wollen Sie die Konfiguration wirklich laden?")))
        return;
    if (LoadModuleConfig(m_moduleNumber))
        Label_LastChange->setText(
            m_svc.Settings->ReadString(QStringLiteral("UserChange"), QStringLiteral("LastSave"), QString()));
}

void TForm_quorPBXAdmin::Button_GrundKonfigDBSaveClick()
{
    if (!Prompter().Confirm(QStringLiteral("Soll die aktuelle Einstellung für den Importer übernommen werden?\n"
                                           "Hinweis: Zur Aktivierung der Änderungen muss das Import-Modul neu "
                                           "gestartet werden!")))
        return;
    SaveModuleConfig(m_moduleNumber);
}

void TForm_quorPBXAdmin::LoadConfigFile(const QString &file)
{
    if (!m_svc.OpenCfgFile)
        return;
    std::unique_ptr<TCustomIniStore> store = m_svc.OpenCfgFile(file);
    m_base.Clear();
    m_base.Load(*store, TGebStore::CfgFile);
    ShowBaseSettingsOf();
    RadioGroup_GebAufbauClick();
    for (TSetGS &l : m_layouts) {
        l.Separated = m_base.Trennung;
        l.Load(*store, TGebStore::CfgFile);
    }
    TMultiPbxRowView rows[MultiPbxRowCount];
    rowsView(rows);
    ReadMultiPbxRows(*store, QStringLiteral("MultiPBX"), m_tariffs, rows);
    setRowsView(rows);
    ComboBox_GebDataDirection->setCurrentIndex(0);
    m_shownDirection = 0;
    ShowLayoutOf(m_layouts[0]);
}

bool TForm_quorPBXAdmin::SaveConfigFile(const QString &file)
{
    QStringList lines;
    return configFileLines(&lines) && writeConfigFile(file, lines);
}

bool TForm_quorPBXAdmin::configFileLines(QStringList *lines)
{
    bool separated = false;
    if (!readAll(&separated))
        return false;
    TMultiPbxRowView rows[MultiPbxRowCount];
    rowsView(rows);
    // The whole file is made first, so that a value it cannot hold stops the save before any file
    // is touched, and the file is then replaced in one step.
    TMemIniStore store;
    writeModule(store, TGebStore::CfgFile, m_moduleNumber, m_base, m_layouts, rows);
    QString error;
    if (!CfgFileLines(store, lines, &error)) {
        Prompter().Message(tr_(error), TPrompter::Error);
        return false;
    }
    return true;
}

bool TForm_quorPBXAdmin::writeConfigFile(const QString &file, const QStringList &lines)
{
    QString reason;
    if (SaveStringsToFile(file, lines, &reason))
        return true;
    Prompter().Message(tr_(QStringLiteral("Die Konfigurationsdatei konnte nicht geschrieben werden:"))
            + QLatin1Char(' ') + file + QStringLiteral(" (") + reason + QLatin1Char(')'),
        TPrompter::Error);
    return false;
}

void TForm_quorPBXAdmin::Button_LoadClick()
{
    const QString path = LabeledEdit_GrundKonfigPath->text();
    QString file;
    const QFileInfo info(path);
    if (!path.isEmpty() && info.isFile()) {
        file = path;
    } else {
        QString dir;
        if (path.isEmpty())
            dir = cfgDir();
        else if (info.absoluteDir().exists())
            dir = info.absolutePath();
        if (!dir.isEmpty()) {
            file = Prompter().OpenFile(tr_(QStringLiteral("Konfiguration laden")), dir, cfgFilter());
            if (!file.isEmpty())
                LabeledEdit_GrundKonfigPath->setText(file);
        }
    }
    if (!file.isEmpty())
        LoadConfigFile(file);
    RadioGroup_GebAufbauClick();
}

void TForm_quorPBXAdmin::Button_ConfigSearchClick()
{
    const QString file = Prompter().OpenFile(tr_(QStringLiteral("Konfiguration auswählen")), cfgDir(), cfgFilter());
    if (file.isEmpty())
        return;
    LabeledEdit_GrundKonfigPath->setText(file);
    Button_LoadClick();
}

void TForm_quorPBXAdmin::Button_SaveClick()
{
    QString target = LabeledEdit_GrundKonfigPath->text();
    if (target.isEmpty()) {
        target = Prompter().SaveFile(tr_(QStringLiteral("Konfiguration speichern")), cfgDir(), cfgFilter());
        if (target.isEmpty())
            return;
        LabeledEdit_GrundKonfigPath->setText(target);
    }
    // The extension first, so that the backup covers the file that is really written.
    target = CfgFileName(target);
    // Settings that cannot be saved must not touch the file or its backup: checked before either.
    QStringList lines;
    if (!configFileLines(&lines))
        return;
    QString error;
    if (!MakeCfgBackup(target, &error)) {
        Prompter().Message(error, TPrompter::Error);
        return;
    }
    writeConfigFile(target, lines);
    LabeledEdit_GrundKonfigPath->setText(target);
}

void TForm_quorPBXAdmin::Button_Save1Click()
{
    QString target = Prompter().SaveFile(tr_(QStringLiteral("Konfiguration speichern")), cfgDir(), cfgFilter());
    if (target.isEmpty())
        return;
    target = CfgFileName(target);
    // The file is replaced whole (no keys of an earlier configuration stay behind), and only by
    // settings that can be saved.
    QStringList lines;
    if (!configFileLines(&lines))
        return;
    writeConfigFile(target, lines);
    LabeledEdit_GrundKonfigPath->setText(target);
}

// ---------------------------------------------------------------------------------------
// Rules of the window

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
        CheckBox_gebACK->setChecked(false);
        LabeledEdit_ModemCallTimer->SetShown(true);
        GroupBox_Modem->setVisible(true);
        break;
    case InterfaceLan:
        GroupBox_Seriell->setVisible(false);
        GroupBox_ASCII->setVisible(false);
        GroupBox_LAN->setVisible(true);
        break;
    default:
        break;
    }
    CheckBox_gebACKClick();
    RadioGroup_GebAufbauClick();
}

void TForm_quorPBXAdmin::RadioGroup_GebAufbauClick()
{
    const bool separated = RadioGroup_GebAufbau->ItemIndex() == 1;
    const bool fixed = RadioGroup_GebAufbau->ItemIndex() == 0;
    if (fixed || separated) {
        const QString caption = tr_(fixed ? QStringLiteral("Position, Länge") : QStringLiteral("Position"));
        Label_GebPosition->setText(caption);
        Label_GebZusatzPosition->setText(caption);
        const bool framing = fixed && RadioGroup_GrundSchnittstelle->ItemIndex() != InterfaceAscii;
        showWithLabel(Edit_GebSLen, Label_GebSLen, framing);
        showWithLabel(Edit_GebPrefix, Label_GebPrefix, framing);
        CheckBox_GebSatzPrefix->setVisible(framing);
        CheckBox_GebSatzLength->setVisible(framing);
        showWithLabel(Edit_GebTrenner, Label_GebTrenner, separated);
    }
    RadioGroup_PINPositionClick();
}

void TForm_quorPBXAdmin::RadioGroup_PINPositionClick()
{
    const int item = RadioGroup_PINPosition->ItemIndex();
    if (item == 1) {
        Label_GebPIN->setText(tr_(QStringLiteral("PIN - Extra Position")));
        Label_GebPINPosition->setText(tr_(QStringLiteral("Position")));
        Label_GebPINLaenge->setText(tr_(QStringLiteral("PIN - Länge")));
    } else if (item == 0) {
        Label_GebPIN->setText(tr_(QStringLiteral("PIN in Rufnummer")));
        Label_GebPINPosition->setText(tr_(QStringLiteral("PIN - Anlassung")));
        Label_GebPINLaenge->setText(tr_(QStringLiteral("PIN - Länge")));
    }
    const bool lengthShown = item == 0 || RadioGroup_GebAufbau->ItemIndex() != 1;
    showWithLabel(Edit_GebPINLaenge, Label_GebPINLaenge, lengthShown);
}

void TForm_quorPBXAdmin::CheckBox_PINAnlassungClick()
{
    RadioGroup_PINPositionClick();
    const bool on = CheckBox_PINAnlassung->isChecked();
    RadioGroup_PINPosition->setVisible(on);
    Label_GebPIN->setVisible(on);
    showWithLabel(Edit_GebPINPosition, Label_GebPINPosition, on);
    if (!on)
        showWithLabel(Edit_GebPINLaenge, Label_GebPINLaenge, false);
}

void TForm_quorPBXAdmin::RadioGroup_GebAmtRichtungClick()
{
    const bool shown = RadioGroup_GebAmtRichtung->ItemIndex() != 0;
    LabeledEdit_GebAmtAnl->SetShown(shown);
    CheckBox_GebAmtAddNull->setVisible(shown);
}

void TForm_quorPBXAdmin::CheckBox_gebACKClick()
{
    LabeledEdit_ACKtimer->SetShown(CheckBox_gebACK->isChecked());
}

void TForm_quorPBXAdmin::CheckBox_MultiPBXClick()
{
    MultiPbxOn = CheckBox_MultiPBX->isChecked();
    RadioGroup_MultiPBXSort->setVisible(MultiPbxOn);
    const int page = PageControl_GebGebPINAmt->indexOf(
        PageControl_GebGebPINAmt->findChild<QWidget *>(QStringLiteral("TabSheet_GebMultiPBX")));
    if (!MultiPbxOn) {
        PageControl_GebGebPINAmt->setTabVisible(page, false);
        return;
    }
    const bool nstToIp = NstToIp;
    RadioGroup_MultiPBXSort->SetItemIndex(nstToIp ? 0 : 1);
    RadioGroup_MultiPBXSortClick();
}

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

void TForm_quorPBXAdmin::PageControl_quorPBXChange()
{
    if (PageControl_quorPBX->currentWidget() == TabSheet_GebData)
        PageControl_GebGebPINAmt->setCurrentIndex(0);
}

void TForm_quorPBXAdmin::DirectoryListBox_ASCIIFileChange()
{
    QListWidgetItem *item = DirectoryListBox_ASCIIFile->currentItem();
    LabeledEdit_AsciiImportDir->setText(item ? item->data(Qt::UserRole).toString() : m_asciiDir);
}

void TForm_quorPBXAdmin::ComboBox_GebDataDirectionChange(int index)
{
    // The values of the direction left stay with it.
    ReadLayoutInto(m_layouts[m_shownDirection]);
    ReadBaseSettingsInto();
    if (index < 0 || index > 3)
        return;
    for (TSetGS &l : m_layouts)
        l.Separated = m_base.Trennung;
    m_shownDirection = index;
    ShowLayoutOf(m_layouts[index]);
}

// ---------------------------------------------------------------------------------------
// Dial-up test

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

void TForm_quorPBXAdmin::Button_ConnectClick()
{
    if (!m_ras || ListBox_DFUE->count() == 0 || !ListBox_DFUE->currentItem()
        || !ListBox_DFUE->currentItem()->isSelected() || m_base.ModemDFUE.isEmpty())
        return;
    const TDialResult r = m_ras->DialEntry(m_base.ModemDFUE);
    if (r.Ok) {
        m_connection = r.Handle;
        Prompter().Message(QStringLiteral("Verbunded: ") + m_base.ModemDFUE);
    } else {
        Prompter().Message(tr_(QStringLiteral("Verbindung fehlgeschlagen")) + QStringLiteral(": ")
                + QString::number(r.Code) + QStringLiteral(" - ") + r.Reason,
            TPrompter::Error);
    }
}

void TForm_quorPBXAdmin::Button_DisconnectClick()
{
    if (m_ras && m_connection)
        m_ras->HangUpConnection(m_connection);
}

// ---------------------------------------------------------------------------------------
// Sample-record checker

TSampleRecordChecker TForm_quorPBXAdmin::checker() const
{
    TSampleRecordChecker c;
    c.Sample = LabeledEdit_Datensatz->text();
    c.Separated = RadioGroup_GebAufbau->ItemIndex() == 1;
    c.Separator = Edit_GebTrenner->text();
    c.RecordLength = Edit_GebSLen->text();
    c.Prefix = Edit_GebPrefix->text();
    c.LengthWithPrefix = CheckBox_GebSatzPrefix->isChecked();
    return c;
}

void TForm_quorPBXAdmin::applySelection(const TSampleSelection &s)
{
    if (!s.select)
        return;
    LabeledEdit_Datensatz->setFocus();
    LabeledEdit_Datensatz->setSelection(s.start, s.length);
    Label_DatensatzAnzeige->setText(s.line);
}

void TForm_quorPBXAdmin::DatensatzAnzeige(QLineEdit *positionEdit)
{
    Label_DatensatzAnzeige->clear();
    applySelection(checker().PositionDoubleClick(positionEdit->text()));
}

void TForm_quorPBXAdmin::Edit_GebVerbOutClick(QLineEdit *markEdit)
{
    Label_DatensatzAnzeige->clear();
    applySelection(checker().DirectionMarkDoubleClick(markEdit->text()));
}

void TForm_quorPBXAdmin::LabeledEdit_DatensatzMouseUp()
{
    const int start = LabeledEdit_Datensatz->hasSelectedText() ? LabeledEdit_Datensatz->selectionStart()
                                                               : LabeledEdit_Datensatz->cursorPosition();
    Label_DatensatzAnzeige->setText(checker().MouseSelection(start, LabeledEdit_Datensatz->selectedText()));
}

void TForm_quorPBXAdmin::Edit_GebSLenDblClick()
{
    const QString sample = checker().FixedSample();
    if (!sample.isNull())
        LabeledEdit_Datensatz->setText(sample);
}

void TForm_quorPBXAdmin::Edit_GebTrennerDblClick()
{
    const QString sample = checker().SeparatedSample();
    if (!sample.isNull())
        LabeledEdit_Datensatz->setText(sample);
}
