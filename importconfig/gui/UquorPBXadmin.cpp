/*
 * Runs the configurator window for one import module at a time. Start fills the tariff choices,
 * the dial-up list and the module choice, then loads the module. The handlers then move values
 * between the controls and the model, which is m_base, the four direction layouts and the MultiPBX
 * rows. Loads from the settings table are read into copies and taken only if the database still
 * answers, and saves go through readAll's check and writeModule, in one transaction when the
 * program offers one. After each load or save, m_storedSettings holds the shown settings as one
 * sorted text, and a fresh text compared with it tells whether changes are unsaved.
 */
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
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The values of a store in one text, whatever the order they were written in: equal texts
// hold equal values.
QString storedText(const TMemIniStore &store)
{
    QStringList lines;
    // Section and key are lowercased and values keep their case, so names differing only in case
    // compare equal; sorting removes the write order.
    for (const TMemIniStore::Row &r : store.rows())
        lines << r.section.toLower() + QLatin1Char('\n') + r.key.toLower() + QLatin1Char('=') + r.value;
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}
} // namespace

using namespace CfgControls;

TForm_quorPBXAdmin::TForm_quorPBXAdmin(TConfiguratorServices services, QWidget *parent)
    : QWidget(parent)
    , m_svc(std::move(services))
{
    setObjectName(QStringLiteral("Form_quorPBXAdmin"));
    setWindowTitle(QStringLiteral("quorPBX Administrierung für das Importmodul"));
    // The layouts carry direction numbers 1 to 4, while m_layouts is indexed 0 to 3;
    // Layout(direction) subtracts one.
    for (int d = 0; d < 4; ++d)
        m_layouts[d].DirectionNumber = d + 1;
    // Made before build(), which connects its signals.
    m_clicks = new TClickWatcher(this);
    build();
}

TForm_quorPBXAdmin::~TForm_quorPBXAdmin() = default;

QString TForm_quorPBXAdmin::tr_(const QString &text) const
{
    // Without a Translate service the text is shown as it is.
    return m_svc.Translate ? m_svc.Translate(text) : text;
}

QString TForm_quorPBXAdmin::cfgDir() const
{
    // ProgramDir ends in "/", so this is the cfg folder inside the program folder.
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
    // One watcher serves several edits, and the widget picks the handler: the record-length edit,
    // the separator edit, or one of the four direction mark edits. Any other watched edit is
    // handed to the sample-record checker as a position edit.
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

// ---------------------------------------------------------------------------------------
// Values between the controls and the transfer rules

TBaseView TForm_quorPBXAdmin::baseView() const
{
    // Each share fills its own part of one view, so the view holds every control's value before
    // the transfer rules read it.
    TBaseView v;
    interfaceView(v);
    recordView(v);
    generalView(v);
    rowsView(v.Rows);
    return v;
}

void TForm_quorPBXAdmin::setBaseView(const TBaseView &v)
{
    setInterfaceView(v);
    setRecordView(v);
    setGeneralView(v);
    setRowsView(v.Rows);
}

void TForm_quorPBXAdmin::ShowBaseSettingsOf()
{
    // The view starts from the controls' current values before ShowBaseSettings fills it from
    // m_base.
    TBaseView v = baseView();
    ShowBaseSettings(m_base, m_tariffs, v);
    setBaseView(v);
    // The dial-up entry and the telephone-system choice are applied only for the interface that
    // uses them. The two check box handlers run every time, so their rules follow the values just
    // set.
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
    // The view's TimerTime after ReadBaseSettings is shown again in the ASCII timer edit, but only
    // for the ASCII interface.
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

    // Without a settings store the tariff choices are default-constructed.
    m_tariffs = m_svc.Settings ? TTariffChoices(*m_svc.Settings) : TTariffChoices();
    // Every MultiPBX row gets the same tariff names, with the first chosen and its position
    // cleared, before the module's rows are loaded.
    for (int k = 0; k < MultiPbxRowCount; ++k) {
        ComboBox_MPBX[k]->clear();
        ComboBox_MPBX[k]->addItems(m_tariffs.Names());
        ComboBox_MPBX[k]->setCurrentIndex(0);
        Edit_MPBXPosition[k]->clear();
    }

    // The dial-up provider moves out of m_svc; the window, as Qt parent, owns m_ras.
    m_ras = new TModemRAS(std::move(m_svc.Dialup), this);
    if (m_ras->Available()) {
        m_ras->FillEntryList(ListBox_DFUE);
        if (ListBox_DFUE->count() > 0) {
            ListBox_DFUE->setCurrentRow(0);
            ListBox_DFUEClick();
        }
    }

    // At least one module is offered even when ModuleCount is 0 or negative; with 10 the choice
    // lists 1 to 10.
    const int count = qMax(1, m_svc.ModuleCount);
    ComboBox_Modulnummer->clear();
    for (int m = 1; m <= count; ++m)
        ComboBox_Modulnummer->addItem(QString::number(m));
    // A module above N is loaded all the same (the choice then shows none); the program refuses a
    // switch that names no module before it gets here, so anything else falls back to module 1.
    m_moduleNumber = ModuleNumberOf(moduleParam);
    if (m_moduleNumber.isEmpty())
        m_moduleNumber = QStringLiteral("1");
    showModuleChoice();
    LoadModuleConfig(m_moduleNumber);

    PageControl_quorPBX->setCurrentWidget(TabSheet_Grundeinstellung);
    RadioGroup_GrundSchnittstelleClick();
    // Taken after the page and interface handler ran, so the start-up itself counts as no change.
    m_storedSettings = shownSettingsText();
}

void TForm_quorPBXAdmin::ComboBox_ModulnummerChange(int index)
{
    switchModule(ComboBox_Modulnummer->itemText(index));
}

void TForm_quorPBXAdmin::ComboBox_ModulnummerEdited()
{
    const QString typed = ComboBox_Modulnummer->currentText();
    // Typing the module already shown does nothing. A number that names no module restores the
    // shown choice before the message.
    if (typed == m_moduleNumber)
        return;
    QString why;
    const QString module = ModuleNumberOf(typed, &why);
    if (module.isEmpty()) {
        showModuleChoice();
        Prompter().Message(tr_(why), TPrompter::Error);
        return;
    }
    switchModule(module);
}

void TForm_quorPBXAdmin::switchModule(const QString &module)
{
    if (module.isEmpty() || module == m_moduleNumber) {
        showModuleChoice();
        return;
    }
    // A module that cannot be read leaves the window, and the module it shows, as they were.
    if (LoadModuleConfig(module))
        m_moduleNumber = module;
    showModuleChoice();
}

void TForm_quorPBXAdmin::showModuleChoice()
{
    // toInt gives 0 for text that is no number, so nothing is chosen. Example: module "3" chooses
    // index 2, while "12" with ten items chooses none but still shows 12.
    const int shown = m_moduleNumber.toInt();
    const bool listed = shown >= 1 && shown <= ComboBox_Modulnummer->count();
    // Blocked so that setting the choice here emits no change signal for a handler to react to.
    const QSignalBlocker quiet(ComboBox_Modulnummer);
    ComboBox_Modulnummer->setCurrentIndex(listed ? shown - 1 : -1);
    // A module above those listed shows its number, though none of the list is chosen.
    ComboBox_Modulnummer->setEditText(m_moduleNumber);
}

bool TForm_quorPBXAdmin::LoadModuleConfig(const QString &module)
{
    // Without a settings store nothing is loaded and false is returned.
    if (!m_svc.Settings)
        return false;
    reconnectIfLost();
    // The module is read into copies first: a read the database did not answer gives defaults, and
    // these must not replace what the window shows.
    const bool multiPbxBefore = MultiPbxOn, nstToIpBefore = NstToIp;
    TGebSatzDefault base = m_base;
    // The copies keep their direction numbers; each takes the module and the freshly read base's
    // separation flag before it loads.
    TSetGS layouts[4] = { m_layouts[0], m_layouts[1], m_layouts[2], m_layouts[3] };
    base.LoadFromDatabase(*m_svc.Settings, module);
    for (TSetGS &l : layouts) {
        l.Module = module;
        l.Separated = base.Trennung;
        l.LoadFromDatabase(*m_svc.Settings);
    }
    TMultiPbxRowView rows[MultiPbxRowCount];
    // Read into a local array and shown only after the database answered, and only when MultiPBX
    // is on.
    ReadMultiPbxRows(*m_svc.Settings, QStringLiteral("MultiPBX") + module, m_tariffs, rows);
    // The store's reads give the default on any error; the connection still answering afterwards
    // shows that none of them failed, since a connection the server cut stays cut.
    QString why;
    // Without a DatabaseAnswers service every load is taken.
    if (m_svc.DatabaseAnswers && !m_svc.DatabaseAnswers(&why)) {
        MultiPbxOn = multiPbxBefore;
        NstToIp = nstToIpBefore;
        Prompter().Message(tr_(QStringLiteral("Die Konfiguration konnte nicht aus der Datenbank geladen werden."))
                + QLatin1Char('\n') + why,
            TPrompter::Error);
        databaseLost();
        return false;
    }

    // Only now does the model change: base and layouts are committed, the controls refilled,
    // direction 1 shown, and the stored text retaken, so a fresh load has no unsaved changes.
    m_base = base;
    for (int d = 0; d < 4; ++d)
        m_layouts[d] = layouts[d];
    ShowBaseSettingsOf();
    RadioGroup_GebAufbauClick();
    if (MultiPbxOn)
        setRowsView(rows);
    ComboBox_GebDataDirection->setCurrentIndex(0);
    // Must follow the direction box, since readAll and shownSettingsText read the layout edits
    // into m_layouts[m_shownDirection].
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
    // Made once and reused; while it runs, DatabaseLost reports true.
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
    // A failed try leaves the timer running; a success stops it.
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
    // Only the shown direction is read from the edits; the other layouts are taken as they stand
    // in m_layouts.
    ReadLayoutInto(m_layouts[m_shownDirection]);
    ReadBaseSettingsInto();
    const QString problem = CheckBaseSettings(m_base);
    // A non-empty text from CheckBaseSettings names the problem, which is shown translated and
    // stops the save.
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
    // Every layout is tagged with the target module before the values are read.
    for (TSetGS &l : m_layouts)
        l.Module = module;
    bool separated = false;
    if (!readAll(&separated))
        return false;
    TMultiPbxRowView rows[MultiPbxRowCount];
    rowsView(rows);

    // The importer must never start on half a module: everything goes in one transaction.
    const QString stamp = lastSaveText();
    // The && stops at the first failed write, and the stamp is written last, after the whole
    // module.
    const auto save = [&] {
        return writeModule(*m_svc.Settings, TGebStore::Database, module, m_base, m_layouts, rows)
            && m_svc.Settings->WriteString(QStringLiteral("UserChange"), QStringLiteral("LastSave"), stamp);
    };
    reconnectIfLost();
    QString why;
    // Without InOneTransaction, save runs directly.
    if (!(m_svc.InOneTransaction ? m_svc.InOneTransaction(save, &why) : save())) {
        databaseLost();
        Prompter().Message(tr_(QStringLiteral("Die Konfiguration konnte nicht gespeichert werden."))
                + (why.isEmpty() ? QString() : QLatin1Char('\n') + why),
            TPrompter::Error);
        return false;
    }
    // The label and the stored text follow only a successful save, so the window then reports no
    // unsaved changes.
    Label_LastChange->setText(stamp);
    m_storedSettings = shownSettingsText();
    return true;
}

QString TForm_quorPBXAdmin::shownSettingsText() const
{
    // Copies, so that comparing never changes the model the window works on.
    TGebSatzDefault base = m_base;
    TSetGS layouts[4] = { m_layouts[0], m_layouts[1], m_layouts[2], m_layouts[3] };
    // Only the shown direction is read from the edits; a value of m_shownDirection outside 0 to 3
    // leaves every layout as stored.
    const bool separated = RadioGroup_GebAufbau->ItemIndex() == 1;
    for (TSetGS &l : layouts)
        l.Separated = separated;
    if (m_shownDirection >= 0 && m_shownDirection < 4)
        ReadLayout(layoutView(), layouts[m_shownDirection]);
    TBaseView view = baseView();
    ReadBaseSettings(view, m_tariffs, base);
    TMultiPbxRowView rows[MultiPbxRowCount];
    rowsView(rows);
    // A memory store and the same writeModule a save uses, so the text holds what a save would
    // write, including the erased sections of unchecked directions.
    TMemIniStore store;
    writeModule(store, TGebStore::Database, m_moduleNumber, base, layouts, rows);
    return storedText(store);
}

bool TForm_quorPBXAdmin::HasUnsavedChanges() const
{
    // Without a settings store there is nothing to save to, so nothing counts as changed.
    return m_svc.Settings && shownSettingsText() != m_storedSettings;
}

bool TForm_quorPBXAdmin::FormCloseQuery()
{
    if (!HasUnsavedChanges())
        return true;
    // Yes closes only if the save succeeded, and No closes without saving. Cancel or any other
    // answer keeps the window open.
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
    // enabled[d] comes from the check box of direction d+1; the four layouts go to
    // SaveImportModule by pointer in the same order.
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
    // Example: "HH:mm:ss t" loses its "t", and trimming then gives "HH:mm:ss"; the replace closes
    // a gap left where the "t" stood between other parts.
    timeFormat.remove(QLatin1Char('t')).replace(QStringLiteral("  "), QStringLiteral(" "));
    const QDateTime now = QDateTime::currentDateTime();
    // The same text goes to LastSave and to the label.
    return QStringLiteral("Letzte Änderung von ") + m_svc.UserName + QStringLiteral(" - ")
        + loc.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + loc.toString(now.time(), timeFormat.trimmed());
}

void TForm_quorPBXAdmin::Button_GrundKonfigDBLoadClick()
{
    if (!Prompter().Confirm(QStringLiteral("Alle geänderten Daten werden überschrieben!\n"
                                           "Wollen Sie die Konfiguration wirklich laden?")))
        return;
    // m_svc.Settings is set here, since LoadModuleConfig returns false without it.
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
    // The result is not needed here, because SaveModuleConfig shows its own messages.
    SaveModuleConfig(m_moduleNumber);
}

void TForm_quorPBXAdmin::LoadConfigFile(const QString &file)
{
    // Without an OpenCfgFile service nothing is loaded.
    if (!m_svc.OpenCfgFile)
        return;
    std::unique_ptr<TCustomIniStore> store = m_svc.OpenCfgFile(file);
    m_base.Clear();
    m_base.Load(*store, TGebStore::CfgFile);
    ShowBaseSettingsOf();
    RadioGroup_GebAufbauClick();
    // The layouts load after the base, so each takes the file's separation flag.
    for (TSetGS &l : m_layouts) {
        l.Separated = m_base.Trennung;
        l.Load(*store, TGebStore::CfgFile);
    }
    TMultiPbxRowView rows[MultiPbxRowCount];
    // The rows start from the controls before the file's values are read into them, and are shown
    // whether or not MultiPBX is on.
    rowsView(rows);
    ReadMultiPbxRows(*store, QStringLiteral("MultiPBX"), m_tariffs, rows);
    setRowsView(rows);
    ComboBox_GebDataDirection->setCurrentIndex(0);
    m_shownDirection = 0;
    // m_storedSettings is not retaken, so a loaded file that differs from the settings table
    // counts as unsaved changes.
    ShowLayoutOf(m_layouts[0]);
}

bool TForm_quorPBXAdmin::SaveConfigFile(const QString &file)
{
    QStringList lines;
    // The lines are made and checked first, so a failed check writes nothing.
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
    // Uses the CfgFile kind and the module shown, from the model readAll just filled.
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
    // On failure the path and the reason are shown together.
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
    // An existing file loads at once, and an empty path opens the dialog in the cfg folder. A path
    // whose folder exists opens the dialog there, and one whose folder is missing loads nothing.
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
    // Runs whether or not a file was loaded.
    RadioGroup_GebAufbauClick();
}

void TForm_quorPBXAdmin::Button_ConfigSearchClick()
{
    const QString file = Prompter().OpenFile(tr_(QStringLiteral("Konfiguration auswählen")), cfgDir(), cfgFilter());
    if (file.isEmpty())
        return;
    LabeledEdit_GrundKonfigPath->setText(file);
    // The path now names an existing file, so Button_LoadClick loads it without asking again.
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
    // A failed backup stops before the file is written.
    if (!MakeCfgBackup(target, &error)) {
        Prompter().Message(error, TPrompter::Error);
        return;
    }
    writeConfigFile(target, lines);
    // The edit then shows the name with its extension.
    LabeledEdit_GrundKonfigPath->setText(target);
}

void TForm_quorPBXAdmin::Button_Save1Click()
{
    // Unlike Button_SaveClick, this always asks for a target and makes no backup.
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
// Rules of the window that concern both pages

void TForm_quorPBXAdmin::PageControl_quorPBXChange()
{
    // Switching to the data page always shows its first inner tab.
    if (PageControl_quorPBX->currentWidget() == TabSheet_GebData)
        PageControl_GebGebPINAmt->setCurrentIndex(0);
}
