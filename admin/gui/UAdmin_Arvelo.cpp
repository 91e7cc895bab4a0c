/*
 * Builds the administration window: a top page control with two nested page controls, each tab a
 * named sheet that carries a help context and is filled by CreateAdminPage. StartUp connects the
 * database, loads the configuration, runs the log-in, starts the pages, shows them by rights and
 * starts the card reader. Tab changes hand PageShown to the page now visible, but are ignored
 * while m_starting is set, so StartUp calls the change handlers itself in its own order. Errors
 * reach HandleError, which checks the connection and arms a one-second retry timer; closing asks
 * first unless the window is stopping, then releases reader and database once.
 */
#include "UAdmin_Arvelo.h"

#include "MyDBIniFil.h"
#include "UAdminPage.h"
#include "UAdminPages.h"
#include "UAdminProgram.h"
#include "UAdminRights.h"
#include "UCRS.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UDesignerOpen.h"
#include "UDesktopOpener.h"
#include "UEinstUser.h"
#include "UErrorHandlers.h"
#include "UMandant.h"
#include "UMandantForm.h"
#include "UMulLang.h"
#include "UMulLangForm.h"
#include "UPrompter.h"
#include "UStopSignals.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// Opened by a double-click on the corner label Image1, in eventFilter.
const char ProductWebPage[] = "https://www.quorpbx.de/";

namespace {
// Sheet names used more than once below; Auswert and Config hold a nested page control rather than
// page content of their own.
const QString Verwaltung = QStringLiteral("TabSheet_PINDaten");
const QString Auswert = QStringLiteral("TabSheet_Auswert");
const QString Config = QStringLiteral("TabSheet_Config");
const QString EinstUser = QStringLiteral("TabSheet_EinstUser");
// Dynamic property set on each sheet by addTabSheet and read by HelpContextFor; only values above
// 0 open a help topic.
const char HelpContextProperty[] = "HelpContext";

// Log-in errors go to the shared prompter as warnings; the parent widget passed in is not used.
class TAdminLoginPrompter : public TLoginPrompter
{
public:
    void ShowError(QWidget *, const QString &text) override { Prompter().Message(text, TPrompter::Warning); }
};
} // namespace

TForm_AdminArvelo::TForm_AdminArvelo(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Form_AdminArvelo"));
    setWindowTitle(QStringLiteral("quorPBX"));
    setMinimumSize(650, 488);
    resize(800, 600);

    auto *layout = new QVBoxLayout(this);
    PageControl_Admin = new QTabWidget(this);
    PageControl_Admin->setObjectName(QStringLiteral("PageControl_Admin"));
    layout->addWidget(PageControl_Admin);

    // Corner label of the top page control; the window filters its events so that a double-click
    // on it opens the product page.
    Image1 = new QLabel(QStringLiteral("quorPBX"), PageControl_Admin);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setStyleSheet(QStringLiteral("font-weight: bold; padding: 2px 8px;"));
    Image1->installEventFilter(this);
    PageControl_Admin->setCornerWidget(Image1, Qt::TopRightCorner);

    // The last argument is the sheet's help context, e.g. 3 for "&Verwaltung"; 0 gives the sheet
    // no help topic.
    addTabSheet(PageControl_Admin, Verwaltung, QStringLiteral("&Verwaltung"), 3);
    QWidget *auswert = addTabSheet(PageControl_Admin, Auswert, QStringLiteral("&Auswertungen"), 7);
    // The nested page control fills the sheet through the zero-margin layout that addTabSheet gave
    // it.
    PageControl_AuswAuswertungen = new QTabWidget(auswert);
    PageControl_AuswAuswertungen->setObjectName(QStringLiteral("PageControl_AuswAuswertungen"));
    auswert->layout()->addWidget(PageControl_AuswAuswertungen);
    addTabSheet(PageControl_AuswAuswertungen, QStringLiteral("TabSheet_AuswAuswertung"),
        QStringLiteral("Gesprächsauswertungen"), 4);
    addTabSheet(PageControl_AuswAuswertungen, QStringLiteral("TabSheet_Rechnungsauswertung"),
        QStringLiteral("Erstellte Rechnungen"), 0);
    addTabSheet(PageControl_AuswAuswertungen, QStringLiteral("TabSheet_AuswStatistik"),
        QStringLiteral("Statistische Auswertungen"), 5);
    addTabSheet(PageControl_AuswAuswertungen, QStringLiteral("TabSheet_AuswGrafisch"),
        QStringLiteral("Grafische Auswertungen"), 0);
    addTabSheet(
        PageControl_AuswAuswertungen, QStringLiteral("TabSheet_quorCTA"), QStringLiteral("Call Traffic Analyzer"), 0);

    QWidget *config = addTabSheet(PageControl_Admin, Config, QStringLiteral("&Einstellungen"), 0);
    PageControl_Einstellung = new QTabWidget(config);
    PageControl_Einstellung->setObjectName(QStringLiteral("PageControl_Einstellung"));
    config->layout()->addWidget(PageControl_Einstellung);
    addTabSheet(PageControl_Einstellung, EinstUser, QStringLiteral("Nutzer"), 7);
    addTabSheet(PageControl_Einstellung, QStringLiteral("TabSheet_EinstNst"), QStringLiteral("Nebenstellen"), 8);
    addTabSheet(PageControl_Einstellung, QStringLiteral("TabSheet_EinstTarif"), QStringLiteral("Tarife"), 9);
    addTabSheet(PageControl_Einstellung, QStringLiteral("TabSheet_Fibu"), QStringLiteral("Rechnung"), 10);
    addTabSheet(PageControl_Einstellung, QStringLiteral("TabSheet_Allgemeines"), QStringLiteral("Allgemeines"), 0);
    addTabSheet(PageControl_Einstellung, QStringLiteral("TabSheet_Wartung"), QStringLiteral("Wartung"), 13);

    // The contents; the page controls hold only TabSheets, so pages find each other by name.
    for (const QString &name : AdminPageNames()) {
        // The two container sheets are skipped: their content is the nested page control built
        // above.
        if (name == Auswert || name == Config)
            continue;
        QWidget *sheet = TabSheet(name);
        // A sheet whose name CreateAdminPage does not know stays empty and is not entered in
        // m_pages.
        if (TAdminPage *page = CreateAdminPage(name, sheet)) {
            sheet->layout()->addWidget(page);
            m_pages.insert(name, page);
        }
    }
    // When the user page reports a change of the logged-in user's own rights, every page hears
    // RightsChanged; its dispatch request re-runs the top-level change handler.
    if (auto *users = qobject_cast<TPage_EinstUser *>(Page(EinstUser))) {
        connect(users, &TPage_EinstUser::OwnRightsChanged, this, &TForm_AdminArvelo::ownRightsChanged);
        connect(users, &TPage_EinstUser::DispatchRequested, this, &TForm_AdminArvelo::PageControl_AdminChange);
    }

    // Setting the current tab or hiding tabs during StartUp fires currentChanged; m_starting keeps
    // these from reaching the handlers early.
    connect(PageControl_Admin, &QTabWidget::currentChanged, this, [this] {
        if (!m_starting)
            PageControl_AdminChange();
    });
    connect(PageControl_AuswAuswertungen, &QTabWidget::currentChanged, this, [this] {
        if (!m_starting)
            PageControl_AuswAuswertungenChange();
    });
    connect(PageControl_Einstellung, &QTabWidget::currentChanged, this, [this] {
        if (!m_starting)
            PageControl_EinstellungChange();
    });

    // Retry timer for a lost database: started by HandleError on a failed check, stopped by
    // Timer_DBConnectionTimer once the check succeeds.
    Timer_DBConnection = new QTimer(this);
    Timer_DBConnection->setObjectName(QStringLiteral("Timer_DBConnection"));
    Timer_DBConnection->setInterval(1000);
    connect(Timer_DBConnection, &QTimer::timeout, this, &TForm_AdminArvelo::Timer_DBConnectionTimer);

    // While this scope lives, unhandled errors come to HandleError; the application-wide event
    // filter after it lets the window see F1 before any child control.
    m_errorScope = std::make_unique<TErrorHandlerScope>([this](const QString &message) { HandleError(message); });
    // The window sees F1 before its controls do.
    qApp->installEventFilter(this);
}

TForm_AdminArvelo::~TForm_AdminArvelo()
{
    // The filter and the error scope go first, so no event or error reaches a window that is being
    // destroyed.
    qApp->removeEventFilter(this);
    m_errorScope.reset();
    // A window that was never closed (a test, a failed start) still lets the reader go.
    StopCardReader(m_cardReader);
}

QWidget *TForm_AdminArvelo::addTabSheet(
    QTabWidget *control, const QString &name, const QString &caption, int helpContext)
{
    // Each sheet is registered under its objectName in m_tabSheets, which is how TabSheet(name)
    // finds it later.
    auto *sheet = new QWidget(control);
    sheet->setObjectName(name);
    sheet->setProperty(HelpContextProperty, helpContext);
    auto *l = new QVBoxLayout(sheet);
    l->setContentsMargins(0, 0, 0, 0);
    control->addTab(sheet, caption);
    m_tabSheets.insert(name, sheet);
    return sheet;
}

bool TForm_AdminArvelo::StartUp(int *exitCode)
{
    // exitCode may be null; dummy then takes the writes. rc becomes 1 only when the database
    // cannot be reached; a cancelled log-in or a stop returns false with 0.
    int dummy = 0;
    int &rc = exitCode ? *exitCode : dummy;
    rc = 0;
    // EndStarting clears m_starting on every return path, including the early ones.
    m_starting = true;
    struct EndStarting
    {
        bool &flag;
        ~EndStarting() { flag = false; }
    } endStarting { m_starting };

    GetParamValue(QStringLiteral("I"), &InstanceId);

    TDataModule_Hosp_Arvelo *dm = DataModule_Hosp_Arvelo;
    if (dm)
        dm->ConnectDatabase();
    // Without a data module or a connection nothing else can start: the message names the database
    // file and, when there is a module, its connect error.
    if (!dm || !dm->IsConnected()) {
        Prompter().Message(
            StartupConnectionMessage(DatabaseFile, dm ? dm->ConnectError() : QString()), TPrompter::Error);
        rc = 1;
        return false;
    }
    // The configuration is read from the database, so it can only load after the connection
    // succeeded.
    LoadConfig(dm->Database(), InstallHintTime);

    TUserLogin login(*MainSettings, PasswordKey);
    TAdminLoginPrompter loginPrompter;
    // A stop signal ends the log-in dialog like Cancel.
    if (!RunLogin(login, LanguageTable, &loginPrompter, nullptr) || StopRequested())
        return false;
    // The window is translated into CurrentLanguage only once the log-in has run.
    if (LanguageTable)
        TranslateForm(*LanguageTable, this, CurrentLanguage);
    // Missing key counts as "1"; any value other than exactly "1" means the window starts at its
    // own size.
    m_maximized = MainSettings->ReadString(QStringLiteral("Admin"), QStringLiteral("isMaximized"), QStringLiteral("1"))
        == QLatin1String("1");

    // The pages' own loads and defaults (person search, tariffs, settings pages ...), in tab order.
    for (const QString &name : AdminPageNames()) {
        // Every page with content gets StartUp before any visibility is set, in the order of
        // AdminPageNames.
        if (TAdminPage *page = Page(name))
            page->StartUp();
    }

    // Pages by rights, then "&Verwaltung" is prepared and "Nutzer" is the settings page to come.
    for (const QString &name : AdminPageNames())
        setPageShown(name, IsAdminPageShown(name, UserRights, TPageMoment::StartUp));
    // The signal is suppressed here, so the handler is called directly to prepare "&Verwaltung".
    PageControl_Admin->setCurrentWidget(TabSheet(Verwaltung));
    PageControl_AdminChange();
    // Only a visible tab is made current; when the rights hide "Nutzer", the settings control
    // keeps its current tab.
    if (PageControl_Einstellung->isTabVisible(PageControl_Einstellung->indexOf(TabSheet(EinstUser))))
        PageControl_Einstellung->setCurrentWidget(TabSheet(EinstUser));

    bool readerMissing = false;
    // A missing reader is reported as a warning only; the start goes on without it.
    m_cardReader
        = StartCardReader(CardReaderSetting(*MainSettings, InstanceId), InstanceId, ProgramDir(), &readerMissing);
    if (readerMissing)
        Prompter().Message(
            AdminTranslate(QStringLiteral("Kartenleser konnte nicht gefunden werden!")), TPrompter::Warning);

    // Run again once the reader is started; when the rights show "&Auswertungen", the window opens
    // there with its current sub page prepared, otherwise it stays on "&Verwaltung".
    PageControl_AdminChange();
    PageControl_EinstellungChange();
    if (PageControl_Admin->isTabVisible(PageControl_Admin->indexOf(TabSheet(Auswert)))) {
        PageControl_Admin->setCurrentWidget(TabSheet(Auswert));
        PageControl_AuswAuswertungenChange();
    }
    InvoiceSubdir = QStringLiteral("Rechnung/");
    // From here on closeEvent asks MayCloseWindow before the window may close.
    m_started = true;
    return true;
}

void TForm_AdminArvelo::setPageShown(const QString &name, bool shown)
{
    // An unknown name does nothing.
    QWidget *sheet = TabSheet(name);
    if (!sheet)
        return;
    // After addTab a sheet sits in the tab widget's internal stack, so its grandparent is the page
    // control that owns its tab.
    auto *control = qobject_cast<QTabWidget *>(sheet->parentWidget() ? sheet->parentWidget()->parentWidget() : nullptr);
    if (control)
        control->setTabVisible(control->indexOf(sheet), shown);
}

void TForm_AdminArvelo::pageShown(const QString &name)
{
    if (TAdminPage *page = Page(name))
        page->PageShown();
}

// Dispatches PageShown for the top tab now current: directly for "&Verwaltung", through the sub
// control's current page for the two containers.
void TForm_AdminArvelo::PageControl_AdminChange()
{
    QWidget *current = PageControl_Admin->currentWidget();
    if (!current)
        return;
    const QString name = current->objectName();
    if (name == Verwaltung) {
        pageShown(Verwaltung);
    } else if (name == Auswert) {
        PageControl_AuswAuswertungenChange();
    } else if (name == Config) {
        // These three follow the rights alone here, whatever the start-up hid.
        QStringList chosen;
        // Each of the three is shown or hidden by the SettingsOpened rules, and each one shown
        // gets PageShown; chosen remembers them for the check below.
        for (const QString &sub :
            { EinstUser, QStringLiteral("TabSheet_EinstNst"), QStringLiteral("TabSheet_EinstTarif") }) {
            const bool shown = IsAdminPageShown(sub, UserRights, TPageMoment::SettingsOpened);
            setPageShown(sub, shown);
            if (shown)
                chosen << sub;
        }
        for (const QString &sub : chosen)
            pageShown(sub);
        // The default-printer choice starts on its first printer; the page "Allgemeines", when it
        // is the one shown, then selects the position its user chose last.
        if (auto *printers = findChild<QComboBox *>(QStringLiteral("ComboBox_DefaultPrinter"));
            printers && printers->count() > 0)
            printers->setCurrentIndex(0);
        // The current settings page gets PageShown as well, unless it was among chosen, so that no
        // page gets it twice in one change.
        if (QWidget *sub = PageControl_Einstellung->currentWidget(); sub && !chosen.contains(sub->objectName()))
            pageShown(sub->objectName());
    }
}

void TForm_AdminArvelo::PageControl_AuswAuswertungenChange()
{
    if (QWidget *sub = PageControl_AuswAuswertungen->currentWidget())
        pageShown(sub->objectName());
}

void TForm_AdminArvelo::PageControl_EinstellungChange()
{
    if (QWidget *sub = PageControl_Einstellung->currentWidget())
        pageShown(sub->objectName());
}

// Every page with content gets RightsChanged, hidden ones included.
void TForm_AdminArvelo::ownRightsChanged()
{
    for (const QString &name : AdminPageNames()) {
        if (TAdminPage *page = Page(name))
            page->RightsChanged();
    }
}

void TForm_AdminArvelo::reconnected()
{
    for (const QString &name : AdminPageNames()) {
        if (TAdminPage *page = Page(name))
            page->Reconnected();
    }
}

// The error is always logged first. A missing module or a failed check marks the database lost and
// starts the retry timer; a check that succeeds but reports a changed connection tells every page
// Reconnected.
void TForm_AdminArvelo::HandleError(const QString &message)
{
    WriteLog(ErrorLogLine(message));
    TDataModule_Hosp_Arvelo *dm = DataModule_Hosp_Arvelo;
    bool changed = false;
    if (!dm || !dm->CheckConnection(true, &changed)) {
        DatabaseLost = true;
        Timer_DBConnection->start();
    } else if (changed) {
        reconnected();
    }
}

// A tick does nothing unless the database is marked lost. The flag is cleared before the check and
// set again when it fails, so the timer runs on until a check succeeds.
void TForm_AdminArvelo::Timer_DBConnectionTimer()
{
    if (!DatabaseLost)
        return;
    DatabaseLost = false;
    TDataModule_Hosp_Arvelo *dm = DataModule_Hosp_Arvelo;
    bool changed = false;
    if (dm && dm->CheckConnection(true, &changed)) {
        Timer_DBConnection->stop();
        if (changed)
            reconnected();
    } else {
        DatabaseLost = true;
    }
}

void TForm_AdminArvelo::CloseForStop()
{
    // m_stopping makes closeEvent skip both the close question and the layout designer check.
    m_stopping = true;
    close();
}

void TForm_AdminArvelo::closeEvent(QCloseEvent *event)
{
    // The close question is asked only once StartUp has finished and the window is not stopping;
    // an ignored event keeps it open.
    if (m_started && !m_stopping && !MayCloseWindow(MainSettings)) {
        event->ignore();
        return;
    }
    // The layout designer works beside this window: it closes first, or both stay open.
    if (!m_stopping && !CloseFormDesignerForExit()) {
        event->ignore();
        return;
    }
    formClose();
    event->accept();
}

void TForm_AdminArvelo::formClose()
{
    // formClose can run more than once, e.g. a close by the user and then CloseForStop after the
    // message loop; m_closed lets only the first call release anything.
    if (m_closed)
        return;
    m_closed = true;
    Timer_DBConnection->stop();
    StopCardReader(m_cardReader);
    if (TDataModule_Hosp_Arvelo *dm = DataModule_Hosp_Arvelo) {
        // The four queries are finished before the database is closed.
        dm->Query_PIN().finish();
        dm->Query_Calls().finish();
        dm->Query_VKasse().finish();
        dm->Query_Misc().finish();
        dm->CloseDatabase();
    }
}

// Walks from the focused widget up its parents and returns -1 as soon as one belongs to another
// window. Example: focus in an edit on "Nebenstellen" reaches its sheet and gives 8; focus on the
// top tab row while "&Einstellungen" is current gives 0.
int TForm_AdminArvelo::HelpContextFor(QWidget *focused) const
{
    for (QWidget *w = focused; w; w = w->parentWidget()) {
        if (w->window() != this)
            return -1;
        // On a page control (or its tab row) the active page's context counts.
        auto *control = qobject_cast<QTabWidget *>(w);
        // A tab row is treated as the page control it belongs to; a page control that is not one
        // of the three falls through to the property check.
        if (!control && qobject_cast<QTabBar *>(w))
            control = qobject_cast<QTabWidget *>(w->parentWidget());
        if (control
            && (control == PageControl_Admin || control == PageControl_AuswAuswertungen
                || control == PageControl_Einstellung)) {
            QWidget *page = control->currentWidget();
            return page ? page->property(HelpContextProperty).toInt() : -1;
        }
        const QVariant context = w->property(HelpContextProperty);
        if (context.isValid())
            return context.toInt();
    }
    return -1;
}

void TForm_AdminArvelo::formKeyUp(QWidget *focused)
{
    // Context 0 or -1 (e.g. "Allgemeines", or a widget outside this window) opens no topic.
    const int context = HelpContextFor(focused);
    if (context > 0)
        OpenHelpTopic(context);
}

bool TForm_AdminArvelo::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the application, so it sees key releases of every widget; an F1 release without
    // auto-repeat in this window is consumed, while F1 in other windows passes on.
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent *>(event)->key() == Qt::Key_F1
        && !static_cast<QKeyEvent *>(event)->isAutoRepeat()) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this) {
            formKeyUp(w);
            return true;
        }
    }
    // Double-clicking the corner label opens the product page through the desktop opener and
    // consumes the click.
    if (watched == Image1 && event->type() == QEvent::MouseButtonDblClick) {
        DesktopOpener().Open(QUrl(QString::fromLatin1(ProductWebPage)));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
