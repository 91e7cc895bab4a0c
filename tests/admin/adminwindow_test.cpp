/*
 * Tests the main window of the administration program end to end on a fresh database, as
 * workstation 3. start builds the data module and the window, then runs the window's start-up
 * while a 10 ms timer fills in and submits each log-in dialog from a list of rounds. init restores
 * the settings keys and user "anna" that tests change, and cleanup closes the window, frees the
 * configuration and clears the globals, so each test starts from the same state. A test
 * card-reader plug-in writes its calls to a file that readerCalls reads and empties, and
 * ScriptedPrompter records the messages and questions shown instead of showing them.
 */
#include "DatabaseShutdown.h"
#include "FreshDatabase.h"
#include "LogDir.h"
#include "MyDBIniFil.h"
#include "ScriptedPrompter.h"
#include "UAdminApplication.h"
#include "UAdminPage.h"
#include "UAdminProgram.h"
#include "UAdminRights.h"
#include "UAdmin_Arvelo.h"
#include "UCfg.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UDesignerCanvas.h"
#include "UDesignerOpen.h"
#include "UDesignerTools.h"
#include "UDesktopOpener.h"
#include "UEinstUser.h"
#include "UErrorHandlers.h"
#include "UFirebirdEnv.h"
#include "UMandant.h"
#include "UMandantForm.h"
#include "UPrinterList.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {
// Stands in for the desktop: it records each URL it is asked to open and reports success, so F1
// and the logo can be checked without starting a browser.
class RecordingOpener : public TDesktopOpener
{
public:
    bool Open(const QUrl &url) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};
} // namespace

// The main window of the administration program on a fresh database, started as the program
// starts it (workstation /I=3): connection, log-in, pages by rights, card reader, closing,
// the error handler and the reconnect, F1.
class TestAdminWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void missingDatabaseShowsTheMessage();
    void logInLoop_data();
    void logInLoop();
    void pagesByRights_data();
    void pagesByRights();
    void closingFollowsMayClose();
    void closingWithTheDesignerOpen_data();
    void closingWithTheDesignerOpen();
    void cardReader_data();
    void cardReader();
    void unhandledErrorsAreLogged();
    void reconnectsOnceTheDatabaseReturns();
    void databaseShutDownAndBack();
    void helpAndLogo();
    void ownRightsChangeReloadsTheTariffLists();
    void settingsSelectTheFirstPrinter();
    void savedLanguageTranslatesTheWindow();

private:
    // One answer to the log-in dialog: the name and password to type and the button to click, OK
    // unless set otherwise.
    struct Round
    {
        QString name, password;
        const char *button = "Button_OK";
    };
    // Creates the window and runs its start-up, answering the log-in dialogs with the rounds.
    bool start(QList<Round> rounds, int *rc = nullptr);
    // Writes a user record protecting the password "geheim", followed by ";" and the
    // comma-separated rights.
    void writeUser(const QString &name, const QString &rights);
    // Lists the pages whose tabs are visible, in AdminPageNames order and without the "TabSheet_"
    // prefix.
    QStringList shownPages() const;
    // Returns the calls the test plug-in logged since the last read and deletes the log.
    QStringList readerCalls();

    LogDir m_logs;
    QTemporaryDir m_home;
    FreshDatabase m_db;
    QSqlDatabase m_conn;
    // Settings are read and written through this test's own connection, so a test can change them
    // while the window runs.
    std::unique_ptr<TMyDBIniFile> m_settings;
    QString m_readerLog;

    std::unique_ptr<TDataModule_Hosp_Arvelo> m_dm;
    std::unique_ptr<TForm_AdminArvelo> m_window;
    // Ticks during start-up to answer log-in dialogs; it is stopped and disconnected after each
    // test so a later start gets only its own rounds.
    QTimer m_driver;
    // Counts the log-in dialogs answered since the last init.
    int m_dialogs = 0;
};

// The reader plug-in built with the tests is linked into the temporary program folder, and
// CRS_TEST_LOG tells it where to log its calls.
void TestAdminWindow::initTestCase()
{
    QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
    // The program folder: help file and card-reader plug-in of this test.
    qputenv("QUORPBX_HOME", m_home.path().toLocal8Bit());
    const QString bin = qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath());
    QVERIFY(QFile::link(bin + QStringLiteral("/crs_test.so"), m_home.filePath(QStringLiteral("crs_test.so"))));
    m_readerLog = m_home.filePath(QStringLiteral("reader.txt"));
    qputenv("CRS_TEST_LOG", m_readerLog.toLocal8Bit());

    m_conn = m_db.open(QStringLiteral("adminwindow"));
    QVERIFY(m_conn.isOpen());
    m_settings = std::make_unique<TMyDBIniFile>(m_conn, QStringLiteral("hospital.ini"));
    // The window's data module connects with the values stored in user.ini in the program folder,
    // so the fresh database's connection values are written there first.
    TDataModule_Hosp_Arvelo::SetStoredValuesFile(m_home.filePath(QStringLiteral("user.ini")));
    QString error;
    QVERIFY2(TDataModule_Hosp_Arvelo::StoreConnectionValues(m_db.values(), &error), qPrintable(error));
    QSqlQuery q(m_conn);
    // Tariff 1 exists in the table for the tests that list and search tariffs.
    QVERIFY(q.exec(QStringLiteral("INSERT INTO TARIF (IDX, BEZEICHNUNG) VALUES (1, 'Patient')")));
}

void TestAdminWindow::init()
{
    m_dialogs = 0;
    // Reset here because several tests lose or stop the database and leave this global set.
    DatabaseLost = false;
    m_logs.clear();
    QFile::remove(m_readerLog);
    qunsetenv("CRS_TEST_FAIL_INIT");
    m_settings->DeleteKey(QStringLiteral("Admin"), QStringLiteral("MayClose"));
    m_settings->DeleteKey(QStringLiteral("Admin"), QStringLiteral("Language"));
    m_settings->DeleteKey(QStringLiteral("Admin3"), QStringLiteral("CardReader"));
    // Rewritten for each test because some tests give anna other rights.
    writeUser(QStringLiteral("anna"), QStringLiteral("KT,KU,KN,KX,SE,PF,WS"));
}

void TestAdminWindow::cleanup()
{
    m_driver.stop();
    m_driver.disconnect();
    // CloseForStop closes whatever MayClose says; close() may be refused and would leave the
    // window open.
    if (m_window)
        m_window->CloseForStop();
    // The window goes before the data module, and the global pointer is cleared before the module
    // it points to is destroyed.
    m_window.reset();
    FreeConfig();
    DataModule_Hosp_Arvelo = nullptr;
    m_dm.reset();
    UserName.clear();
    UserRights.clear();
}

void TestAdminWindow::writeUser(const QString &name, const QString &rights)
{
    QVERIFY(m_settings->WriteString(
        QStringLiteral("User"), name, ProtectPassword(QStringLiteral("geheim")) + QLatin1Char(';') + rights));
}

bool TestAdminWindow::start(QList<Round> rounds, int *rc)
{
    m_dm = std::make_unique<TDataModule_Hosp_Arvelo>();
    DataModule_Hosp_Arvelo = m_dm.get();
    m_window = std::make_unique<TForm_AdminArvelo>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    m_driver.disconnect();
    // rounds is captured by value and the lambda is mutable, so each answered dialog removes its
    // round from the copy. The timer ticks inside the modal dialog's event loop while StartUp
    // waits on it.
    connect(&m_driver, &QTimer::timeout, this, [this, rounds, clock]() mutable {
        auto *form = qobject_cast<TForm_Mandant *>(QApplication::activeModalWidget());
        if (!form || !form->isVisible())
            return;
        // After 20 seconds, or when the rounds are used up, the dialog is cancelled so StartUp
        // cannot wait forever.
        if (clock->elapsed() > 20000 || rounds.isEmpty()) {
            form->reject();
            return;
        }
        // The timer ticks again before the click has closed the dialog; the "answered" property
        // keeps one dialog from being filled in twice.
        if (form->property("answered").toBool())
            return;
        form->setProperty("answered", true);
        ++m_dialogs;
        const Round r = rounds.takeFirst();
        auto *name = form->findChild<QLineEdit *>(QStringLiteral("Edit_Name"));
        // Cleared first, since the dialog may already show a name.
        name->clear();
        QTest::keyClicks(name, r.name);
        QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("Edit_Passwort")), r.password);
        QTest::mouseClick(form->findChild<QPushButton *>(QString::fromLatin1(r.button)), Qt::LeftButton);
    });
    m_driver.start(10);
    const bool ok = m_window->StartUp(rc);
    m_driver.stop();
    return ok;
}

QStringList TestAdminWindow::shownPages() const
{
    auto tabShown = [](QWidget *sheet) {
        // A page of a QTabWidget sits in its internal stacked widget, so the page's grandparent is
        // the tab control.
        auto *control = qobject_cast<QTabWidget *>(sheet->parentWidget()->parentWidget());
        return control->isTabVisible(control->indexOf(sheet));
    };
    QStringList shown;
    for (const QString &name : AdminPageNames()) {
        QWidget *sheet = m_window->TabSheet(name);
        // A sub-page counts only while its page is shown.
        const QString parent = AdminParentPage(name);
        if (tabShown(sheet) && (parent.isEmpty() || tabShown(m_window->TabSheet(parent))))
            shown << QString(name).remove(QStringLiteral("TabSheet_"));
    }
    return shown;
}

QStringList TestAdminWindow::readerCalls()
{
    QFile f(m_readerLog);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The plug-in writes one call per line; empty lines are skipped.
    const QStringList calls = QString::fromLatin1(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    f.close();
    QFile::remove(m_readerLog);
    return calls;
}

void TestAdminWindow::missingDatabaseShowsTheMessage()
{
    ScriptedPrompter prompter;
    // Points at a file with no stored values, so the connection cannot be made. The good file is
    // restored before the checks, so a failing check does not leave later tests without a
    // connection.
    TDataModule_Hosp_Arvelo::SetStoredValuesFile(m_home.filePath(QStringLiteral("leer.ini")));
    int rc = -1;
    const bool ok = start({ { QStringLiteral("anna"), QStringLiteral("geheim") } }, &rc);
    TDataModule_Hosp_Arvelo::SetStoredValuesFile(m_home.filePath(QStringLiteral("user.ini")));
    QVERIFY(!ok);
    QCOMPARE(rc, 1);
    // No connection means no log-in dialog at all; only the connection message is shown and
    // DatabaseLost is set.
    QCOMPARE(m_dialogs, 0);
    QCOMPARE(prompter.texts(), QStringList { QString::fromUtf8(ConnectionMessage) });
    QVERIFY(DatabaseLost);
}

void TestAdminWindow::logInLoop_data()
{
    QTest::addColumn<QString>("firstPassword");
    QTest::addColumn<bool>("cancelSecond");
    QTest::addColumn<bool>("started");
    QTest::newRow("wrong, then right") << "falsch" << false << true;
    // An empty password is refused like a wrong one.
    QTest::newRow("empty, then right") << "" << false << true;
    // The second dialog is cancelled instead of accepted: start-up returns false, yet rc is still
    // 0 as in the other rows.
    QTest::newRow("wrong, then cancel") << "falsch" << true << false;
}

void TestAdminWindow::logInLoop()
{
    QFETCH(QString, firstPassword);
    QFETCH(bool, cancelSecond);
    QFETCH(bool, started);
    ScriptedPrompter prompter;
    int rc = -1;
    const bool ok = start(
        { { QStringLiteral("anna"), firstPassword },
            { QStringLiteral("anna"), QStringLiteral("geheim"), cancelSecond ? "Button_Cancel" : "Button_OK" } },
        &rc);
    QCOMPARE(ok, started);
    QCOMPARE(rc, 0);
    // Both rows of a round are used: the wrong password gives exactly one message, then the second
    // dialog is answered.
    QCOMPARE(m_dialogs, 2);
    QCOMPARE(prompter.texts(), QStringList { QStringLiteral("Name oder Paßwort falsch.") });
    if (started) {
        QCOMPARE(UserName, QStringLiteral("anna"));
        // The stored rights come back with a comma before and after them.
        QCOMPARE(UserRights, QStringLiteral(",KT,KU,KN,KX,SE,PF,WS,"));
        // A record without a language logs in with "DEU".
        QCOMPARE(CurrentLanguage, QStringLiteral("DEU"));
        QCOMPARE(InstanceId, QStringLiteral("3"));
        QCOMPARE(InvoiceSubdir, QStringLiteral("Rechnung/"));
    }
}

void TestAdminWindow::pagesByRights_data()
{
    // Each row: the user's rights, the pages visible after start-up, the page selected then, and
    // the pages visible once the settings page is opened; empty means that step is skipped.
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("atStart");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("settingsOpened");
    QTest::newRow("none") << ""
                          << "PINDaten Auswert AuswAuswertung Rechnungsauswertung AuswGrafisch quorCTA"
                          << "Auswert"
                          << "";
    // VS ends the start-up on "&Verwaltung" with no other page.
    QTest::newRow("VS") << "VS"
                        << "PINDaten"
                        << "PINDaten"
                        << "";
    // Opening the settings adds EinstUser to the pages shown at start for these rights.
    QTest::newRow("NK,KU") << "NK,KU"
                           << "PINDaten Auswert AuswGrafisch quorCTA Config Fibu"
                           << "Auswert"
                           << "PINDaten Auswert AuswGrafisch quorCTA Config EinstUser Fibu";
    QTest::newRow("KX") << "KX"
                        << "PINDaten Auswert AuswAuswertung Rechnungsauswertung AuswGrafisch quorCTA Config Fibu "
                           "Allgemeines"
                        << "Auswert"
                        << "";
    QTest::newRow("KT,WS,SE") << "KT,WS,SE"
                              << "PINDaten Auswert AuswAuswertung Rechnungsauswertung AuswStatistik AuswGrafisch "
                                 "quorCTA Config EinstTarif Fibu Allgemeines Wartung"
                              << "Auswert"
                              << "";
}

void TestAdminWindow::pagesByRights()
{
    QFETCH(QString, rights);
    QFETCH(QString, atStart);
    QFETCH(QString, current);
    QFETCH(QString, settingsOpened);
    writeUser(QStringLiteral("bert"), rights);
    ScriptedPrompter prompter;
    QVERIFY(start({ { QStringLiteral("bert"), QStringLiteral("geheim") } }));
    QCOMPARE(shownPages().join(QLatin1Char(' ')), atStart);
    QCOMPARE(m_window->PageControl_Admin->currentWidget()->objectName(), QStringLiteral("TabSheet_") + current);
    // Rows without a settings list end here.
    if (settingsOpened.isEmpty())
        return;
    m_window->PageControl_Admin->setCurrentWidget(m_window->TabSheet(QStringLiteral("TabSheet_Config")));
    QCOMPARE(shownPages().join(QLatin1Char(' ')), settingsOpened);
    // The user list was filled when "Nutzer" came up.
    auto *users = m_window->findChild<QListWidget *>(QStringLiteral("ListBox_EinstUser"));
    QVERIFY(users);
    QVERIFY(!users->findItems(QStringLiteral("bert"), Qt::MatchExactly).isEmpty());
}

void TestAdminWindow::closingFollowsMayClose()
{
    ScriptedPrompter prompter;
    QVERIFY(start({ { QStringLiteral("anna"), QStringLiteral("geheim") } }));
    m_window->show();
    // [Admin] MayClose absent: the window stays, without a message.
    QVERIFY(!m_window->close());
    QVERIFY(m_window->isVisible());
    QVERIFY(m_dm->IsConnected());
    QVERIFY(m_settings->WriteString(QStringLiteral("Admin"), QStringLiteral("MayClose"), QStringLiteral("0")));
    QVERIFY(!m_window->close());
    QVERIFY(m_settings->WriteString(QStringLiteral("Admin"), QStringLiteral("MayClose"), QStringLiteral("1")));
    QVERIFY(m_window->close());
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_dm->IsConnected());
    QVERIFY(prompter.texts().isEmpty());
    // A stop from the system closes whatever MayClose says.
    QVERIFY(m_settings->WriteString(QStringLiteral("Admin"), QStringLiteral("MayClose"), QStringLiteral("0")));
    // Restarts inside the same test to check the system stop with MayClose at 0.
    cleanup();
    QVERIFY(start({ { QStringLiteral("anna"), QStringLiteral("geheim") } }));
    m_window->show();
    m_window->CloseForStop();
    QVERIFY(!m_window->isVisible());
    QVERIFY(!m_dm->IsConnected());
}

// With the layout designer open, closing the main window asks one question; then either all
// windows stay open (with the database connection) or all of them close.
void TestAdminWindow::closingWithTheDesignerOpen_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("closes");
    // Each row: whether the designer has changes, the answer given to the single question, and
    // whether everything closes.
    QTest::newRow("unchanged, no") << false << int(TPrompter::AnswerNo) << false;
    QTest::newRow("unchanged, yes") << false << int(TPrompter::AnswerYes) << true;
    QTest::newRow("changed, cancel") << true << int(TPrompter::AnswerCancel) << false;
    QTest::newRow("changed, no") << true << int(TPrompter::AnswerNo) << true;
    QTest::newRow("changed, yes, save cancelled") << true << int(TPrompter::AnswerYes) << false;
}

void TestAdminWindow::closingWithTheDesignerOpen()
{
    QFETCH(bool, changed);
    QFETCH(int, answer);
    QFETCH(bool, closes);
    // Keeps whatever the designer stores through QSettings inside the temporary folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_home.path());
    ScriptedPrompter prompter;
    QVERIFY(m_settings->WriteString(QStringLiteral("Admin"), QStringLiteral("MayClose"), QStringLiteral("1")));
    QVERIFY(start({ { QStringLiteral("anna"), QStringLiteral("geheim") } }));
    m_window->show();
    // Questions get the main window as parent; the guard clears it even when a check fails.
    SetPrompterParent(m_window.get());
    auto resetParent = qScopeGuard([] { SetPrompterParent(nullptr); });
    QVERIFY(OpenFormDesigner(QString()));
    // QPointer turns null when the designer windows are deleted, which shows whether they closed.
    QPointer<TForm2> tools = Form2;
    QPointer<TForm1> canvas = Form1;
    QVERIFY(tools && canvas && tools->isVisible() && canvas->isVisible());
    tools->SetModified(changed);
    prompter.clear();
    prompter.answer(TPrompter::Answer(answer));

    QCOMPARE(m_window->close(), closes);
    // Runs the pending deleteLater calls, so the closed designer windows are really gone before
    // the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int questions = 0;
    // Exactly one question is expected, whatever the answer and whether or not there were changes.
    for (const ScriptedPrompter::Shown &shown : prompter.shown())
        questions += shown.kind == ScriptedPrompter::QuestionBox;
    QCOMPARE(questions, 1);
    QCOMPARE(m_window->isVisible(), !closes);
    QCOMPARE(m_dm->IsConnected(), !closes);
    QCOMPARE(!tools.isNull() && tools->isVisible(), !closes);
    QCOMPARE(!canvas.isNull() && canvas->isVisible(), !closes);
    QCOMPARE(Form1 != nullptr, !closes);
    if (!closes) {
        // Still whole: the designer closes on its own, then the window.
        tools->SetModified(false);
        QVERIFY(tools->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Form1);
        QVERIFY(m_window->close());
        QVERIFY(!m_dm->IsConnected());
    }
}

void TestAdminWindow::cardReader_data()
{
    // Each row: the CardReader setting for workstation 3, the value for CRS_TEST_FAIL_INIT, the
    // calls expected at start and at close, and whether the "not found" message appears.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("failInit");
    QTest::addColumn<QStringList>("atStart");
    QTest::addColumn<QStringList>("atClose");
    QTest::addColumn<bool>("notFound");
    QTest::newRow("workstation 3") << "crs_test.so"
                                   << "" << QStringList { "Init 3", "GetFunctions", "ChangeReaderStatus 1" }
                                   << QStringList { "ChangeReaderStatus 0", "DeInit" } << false;
    // What Init answers is the plug-in's own affair: the reader is taken as it is.
    QTest::newRow("Init answers a failure") << "crs_test.so"
                                            << "3" << QStringList { "Init 3", "GetFunctions", "ChangeReaderStatus 1" }
                                            << QStringList { "ChangeReaderStatus 0", "DeInit" } << false;
    // A plug-in that does not load, with the workstation's number nor with 0.
    QTest::newRow("not found") << "crs_missing.so"
                               << "" << QStringList() << QStringList() << true;
    // Only names beginning with "crs" are readers.
    QTest::newRow("no reader") << "---keiner---"
                               << "" << QStringList() << QStringList() << false;
}

void TestAdminWindow::cardReader()
{
    QFETCH(QString, setting);
    QFETCH(QString, failInit);
    QFETCH(QStringList, atStart);
    QFETCH(QStringList, atClose);
    QFETCH(bool, notFound);
    QVERIFY(m_settings->WriteString(QStringLiteral("Admin3"), QStringLiteral("CardReader"), setting));
    QVERIFY(m_settings->WriteString(QStringLiteral("Admin"), QStringLiteral("MayClose"), QStringLiteral("1")));
    // An empty value leaves the plug-in's Init as it is; the "Init answers a failure" row sets it.
    qputenv("CRS_TEST_FAIL_INIT", failInit.toLatin1());
    ScriptedPrompter prompter;
    QVERIFY(start({ { QStringLiteral("anna"), QStringLiteral("geheim") } }));
    QCOMPARE(readerCalls(), atStart);
    // A reader object exists exactly when it is expected to be shut down at close.
    QCOMPARE(bool(m_window->CardReader()), !atClose.isEmpty());
    QCOMPARE(prompter.texts(),
        notFound ? QStringList { QStringLiteral("Kartenleser konnte nicht gefunden werden!") } : QStringList());
    m_window->show();
    // MayClose is 1 here, so close() succeeds and the reader's closing calls are logged.
    QVERIFY(m_window->close());
    QCOMPARE(readerCalls(), atClose);
}

void TestAdminWindow::unhandledErrorsAreLogged()
{
    ScriptedPrompter prompter;
    QVERIFY(start({ { QStringLiteral("anna"), QStringLiteral("geheim") } }));
    // Cleared after start-up so only the two errors below are in the log.
    m_logs.clear();
    // An error thrown inside an event reaches the window's handler through the application.
    QTimer::singleShot(0, this, [] { throw std::runtime_error("Division durch Null"); });
    QTRY_VERIFY(m_logs.daily().contains("Error :Division durch Null"));
    // A statement that fails where its caller does not look reaches it through the database module.
    QSqlQuery q(m_dm->Database());
    QVERIFY(!m_dm->OpenQuerySQL(q, { QStringLiteral("SELECT * FROM GIBTESNICHT") }));
    const QString log = QString::fromLatin1(m_logs.daily());
    // Log lines end in CR LF; with two errors there must be exactly two lines.
    const QStringList lines = log.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Each line starts with a time stamp such as "31.12.2024 23:59:59 Error :".
    const QRegularExpression stamp(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d Error :"));
    QVERIFY2(stamp.match(lines.at(0)).hasMatch(), qPrintable(lines.at(0)));
    QVERIFY2(stamp.match(lines.at(1)).hasMatch() && lines.at(1).contains(QStringLiteral("GIBTESNICHT")),
        qPrintable(lines.at(1)));
    // No dialog, and the database still answers: no reconnect.
    QVERIFY(prompter.texts().isEmpty());
    // A failed statement on a working connection must not start the reconnect timer.
    QVERIFY(!m_window->Timer_DBConnection->isActive());
    QVERIFY(!DatabaseLost);
}

void TestAdminWindow::reconnectsOnceTheDatabaseReturns()
{
    ScriptedPrompter prompter;
    QVERIFY(start({ { QStringLiteral("anna"), QStringLiteral("geheim") } }));
    // Compared at the end to prove that a new connection was made.
    const int generation = m_dm->ConnectionGeneration();
    // The database goes away: no connection of this process holds it, and its file is gone.
    m_conn.close();
    m_dm->CloseDatabase();
    const QString moved = m_db.path() + QStringLiteral(".weg");
    QVERIFY(QFile::rename(m_db.path(), moved));
    // Reporting an error while the database is away starts the reconnect timer, ticking every
    // second.
    ReportUnhandledError(QStringLiteral("Verbindung verloren"));
    QVERIFY(DatabaseLost);
    QVERIFY(m_window->Timer_DBConnection->isActive());
    QCOMPARE(m_window->Timer_DBConnection->interval(), 1000);
    // It keeps trying while the database is away.
    QTest::qWait(1300);
    QVERIFY(m_window->Timer_DBConnection->isActive());
    QVERIFY(!m_dm->IsConnected());
    QVERIFY(QFile::rename(moved, m_db.path()));
    // Allows up to a minute for the timer to find the database again and stop.
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Timer_DBConnection->isActive(), 60000);
    QVERIFY(!DatabaseLost);
    QVERIFY(m_dm->IsConnected());
    QVERIFY(m_dm->ConnectionGeneration() > generation);
    QVERIFY(prompter.texts().isEmpty());
    QVERIFY(m_logs.daily().contains("Error :Verbindung verloren"));
    // Reopened for the tests that follow.
    QVERIFY(m_conn.open());
}

// An administrator shuts the database down while the reception types a name, and brings it
// back: every log line says what failed, the window reconnects and lists again.
void TestAdminWindow::databaseShutDownAndBack()
{
    ScriptedPrompter prompter;
    // Only KX and tariff 1, so the person added below is visible to the search.
    writeUser(QStringLiteral("anna"), QStringLiteral("KX,T1"));
    QVERIFY(start({ { QStringLiteral("anna"), QStringLiteral("geheim") } }));
    QSqlQuery add(m_conn);
    QVERIFY(
        add.exec(QStringLiteral("INSERT INTO PIN (NAME, VORNAME, PIN, TARIFIDX) VALUES ('Meier', 'A', '1234', 1)")));
    // This test's connection is closed so the shutdown is not held up by it.
    m_conn.close();
    m_logs.clear();
    QString out;
    QVERIFY2(ShutDownDatabase(m_db.path(), &out), qPrintable(out));
    // Brings the database back even if a check below fails, so later tests find it online.
    const auto bringBack = qScopeGuard([&] { BringDatabaseOnline(m_db.path()); });
    m_window->PageControl_Admin->setCurrentWidget(m_window->TabSheet(QStringLiteral("TabSheet_PINDaten")));
    auto *name = m_window->findChild<QLineEdit *>(QStringLiteral("Edit_SearchName"));
    // Typing starts a search that fails on the shut-down database and leads to the reconnect.
    QTest::keyClicks(name, QStringLiteral("Me"));
    QTRY_VERIFY(DatabaseLost || m_window->Timer_DBConnection->isActive());
    QTest::qWait(1200); // the reconnect timer tries while the database is away
    QVERIFY(m_window->Timer_DBConnection->isActive());
    // Losing the database shows exactly one message.
    QCOMPARE(prompter.texts().size(), 1);

    QVERIFY2(BringDatabaseOnline(m_db.path(), &out), qPrintable(out));
    QTRY_VERIFY_WITH_TIMEOUT(!m_window->Timer_DBConnection->isActive(), 60000);
    QVERIFY(!DatabaseLost);
    auto *grid = m_window->findChild<QTableView *>(QStringLiteral("DBGrid"));
    // Once reconnected, the search runs again and lists the one person added above.
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(grid->model()->data(grid->model()->index(0, 0)).toString(), QStringLiteral("Meier"));

    const QStringList lines = QString::fromLatin1(m_logs.daily()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    // Every line must carry a message after the "Error :" and after any ": " separator.
    for (const QString &line : lines)
        QVERIFY2(!line.endsWith(QStringLiteral("Error :")) && !line.endsWith(QStringLiteral(": ")), qPrintable(line));
    QVERIFY(m_conn.open());
}

void TestAdminWindow::helpAndLogo()
{
    QFile help(m_home.filePath(QStringLiteral("QUORPBX.HLP")));
    QVERIFY(help.open(QIODevice::WriteOnly));
    // Each line maps a help context to a target: a relative file name resolves under the program
    // folder, an address is opened as given.
    help.write("3=hilfe/verwaltung.html\r\n7=https://hilfe.example/nutzer\r\n");
    help.close();
    RecordingOpener opener;
    SetDesktopOpener(&opener);
    ScriptedPrompter prompter;
    const bool ok = start({ { QStringLiteral("anna"), QStringLiteral("geheim") } });
    if (ok) {
        // On the page control the active page's context counts.
        m_window->PageControl_Admin->setCurrentWidget(m_window->TabSheet(QStringLiteral("TabSheet_PINDaten")));
        QTest::keyRelease(m_window->PageControl_Admin->tabBar(), Qt::Key_F1);
        // A control on "Nutzer" has the page's context.
        m_window->PageControl_Admin->setCurrentWidget(m_window->TabSheet(QStringLiteral("TabSheet_Config")));
        // F1 on a control of the settings page uses the context of the page it sits on.
        QTest::keyRelease(m_window->findChild<QLineEdit *>(QStringLiteral("Edit_EinstUserName")), Qt::Key_F1);
        // "Allgemeines" has no help: nothing opens.
        QTest::keyRelease(m_window->findChild<QPushButton *>(QStringLiteral("Button_SaveSonstiges")), Qt::Key_F1);
        QTest::mouseDClick(m_window->Image1, Qt::LeftButton);
    }
    // Cleared before the checks, so a failed start does not leave the program holding the local
    // opener.
    SetDesktopOpener(nullptr);
    QVERIFY(ok);
    // Two help targets and, for the double-click on the logo, the product web page, in that order.
    QCOMPARE(opener.opened,
        QList<QUrl>({ QUrl::fromLocalFile(m_home.filePath(QStringLiteral("hilfe/verwaltung.html"))),
            QUrl(QStringLiteral("https://hilfe.example/nutzer")), QUrl(QString::fromLatin1(ProductWebPage)) }));
}

// The user editor saves new own tariff rights: the tariffs page and the person search's tariff
// choice follow at once.
void TestAdminWindow::ownRightsChangeReloadsTheTariffLists()
{
    m_settings->WriteString(QStringLiteral("Tarif1"), QStringLiteral("Name"), QStringLiteral("Patient"));
    m_settings->WriteString(QStringLiteral("Tarif2"), QStringLiteral("Name"), QStringLiteral("Zwei"));
    // bert has rights to tariff 1 only, so the tariffs page lists one tariff and the search choice
    // holds one more entry.
    writeUser(QStringLiteral("bert"), QStringLiteral("KT,KU,T1"));
    ScriptedPrompter prompter;
    QVERIFY(start({ { QStringLiteral("bert"), QStringLiteral("geheim") } }));
    auto *tariffs = m_window->findChild<QListWidget *>(QStringLiteral("ListBox_EinstTarif"));
    auto *search = m_window->findChild<QComboBox *>(QStringLiteral("ComboBox_SearchTarif"));
    QCOMPARE(tariffs->count(), 1);
    QCOMPARE(search->count(), 2);

    auto *users = qobject_cast<TPage_EinstUser *>(m_window->Page(QStringLiteral("TabSheet_EinstUser")));
    QVERIFY(users);
    m_window->PageControl_Admin->setCurrentWidget(m_window->TabSheet(QStringLiteral("TabSheet_Config")));
    users->ListBox_EinstUser->setCurrentItem(
        users->ListBox_EinstUser->findItems(QStringLiteral("bert"), Qt::MatchExactly).value(0));
    QCOMPARE(users->Edit_EinstUserName->text(), QStringLiteral("bert"));
    // Tariffs are typed separated by spaces; "1 2" adds tariff 2 to bert's own rights.
    users->Edit_EinstUserTarife->setText(QStringLiteral("1 2"));
    QTest::mouseClick(users->Button_EinstSav, Qt::LeftButton);

    // Saving his own record updates the logged-in user's rights at once; the lists below follow
    // without a restart.
    QCOMPARE(UserRights, QStringLiteral(",KT,KU,T1,T2,,"));
    QCOMPARE(tariffs->count(), 2);
    QCOMPARE(tariffs->item(1)->text(), QStringLiteral(" 2 - Zwei"));
    QCOMPARE(search->count(), 3);
    QVERIFY(search->itemText(2).startsWith(QStringLiteral("2 - Zwei")));
    // Removed so later tests see no tariff names in the settings.
    m_settings->EraseSection(QStringLiteral("Tarif1"));
    m_settings->EraseSection(QStringLiteral("Tarif2"));
}

// Opening the settings puts the default-printer choice on its first printer.
void TestAdminWindow::settingsSelectTheFirstPrinter()
{
    // Replaces the system's printer list with two fixed names; the guard restores the real list
    // after the test.
    class TwoPrinters : public TPrinterList
    {
    public:
        QStringList Names() const override { return { QStringLiteral("A"), QStringLiteral("B") }; }
    } printers;
    SetPrinterList(&printers);
    const auto reset = qScopeGuard([] { SetPrinterList(nullptr); });
    ScriptedPrompter prompter;
    QVERIFY(start({ { QStringLiteral("anna"), QStringLiteral("geheim") } }));
    auto *choice = m_window->findChild<QComboBox *>(QStringLiteral("ComboBox_DefaultPrinter"));
    QVERIFY(choice);
    QCOMPARE(choice->count(), 2);
    // No selection, so the check below shows that opening the settings selects the first printer.
    choice->setCurrentIndex(-1);
    m_window->PageControl_Admin->setCurrentWidget(m_window->TabSheet(QStringLiteral("TabSheet_Config")));
    QCOMPARE(choice->currentIndex(), 0);
}

// Saving another language on the page "Rechnung" switches the running program to it: the
// window's captions are translated right after the save, and back again.
void TestAdminWindow::savedLanguageTranslatesTheWindow()
{
    const QString table = m_home.filePath(QStringLiteral("quorPBX.lng"));
    {
        QFile f(table);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Tab-separated table in Windows-1252: the first line names the languages, each further
        // line a German caption and its English text.
        f.write(ToCp1252(QStringLiteral("DEU\tENG\r\nRechnung\tInvoice\r\nEinstellungen\t&Settings\r\n"
                                        "Allgemeines\tGénéral\r\n")));
    }
    const auto removeTable = qScopeGuard([&] { QFile::remove(table); });
    ScriptedPrompter prompter;
    QVERIFY(start({ { QStringLiteral("anna"), QStringLiteral("geheim") } }));
    QCOMPARE(CurrentLanguage, QStringLiteral("DEU"));
    auto caption = [this](QTabWidget *control, const char *sheet) {
        return control->tabText(control->indexOf(m_window->TabSheet(QString::fromLatin1(sheet))));
    };
    QCOMPARE(caption(m_window->PageControl_Einstellung, "TabSheet_Fibu"), QStringLiteral("Rechnung"));
    const QString settingsCaption = caption(m_window->PageControl_Admin, "TabSheet_Config");

    auto *language = m_window->findChild<QComboBox *>(QStringLiteral("ComboBox_EinstAdminLanguage"));
    auto *save = m_window->findChild<QPushButton *>(QStringLiteral("Button_EinstFibuSave"));
    QVERIFY(language && save);
    // The choice lists the languages named in the table's first line.
    QCOMPARE(language->count(), 2);
    language->setCurrentIndex(language->findText(QStringLiteral("ENG")));
    save->click();
    QCOMPARE(
        m_settings->ReadString(QStringLiteral("Admin"), QStringLiteral("Language"), QString()), QStringLiteral("ENG"));
    QCOMPARE(CurrentLanguage, QStringLiteral("ENG"));
    QCOMPARE(caption(m_window->PageControl_Einstellung, "TabSheet_Fibu"), QStringLiteral("Invoice"));
    QCOMPARE(caption(m_window->PageControl_Einstellung, "TabSheet_Allgemeines"), QStringLiteral("Général"));
    QCOMPARE(caption(m_window->PageControl_Admin, "TabSheet_Config"), QStringLiteral("&Settings"));
    // A caption with no entry in the table stays in German.
    QCOMPARE(caption(m_window->PageControl_Admin, "TabSheet_PINDaten"), QStringLiteral("&Verwaltung"));

    // Back to German: the window shows what it showed after the log-in.
    language->setCurrentIndex(language->findText(QStringLiteral("DEU")));
    save->click();
    QCOMPARE(CurrentLanguage, QStringLiteral("DEU"));
    QCOMPARE(caption(m_window->PageControl_Einstellung, "TabSheet_Fibu"), QStringLiteral("Rechnung"));
    // Compared with the caption read after the log-in, so the switch back restores exactly what
    // was shown before.
    QCOMPARE(caption(m_window->PageControl_Admin, "TabSheet_Config"), settingsCaption);
    QVERIFY(prompter.texts().isEmpty());
}

int main(int argc, char *argv[])
{
    // The workstation switch is for the program under test, not for the test runner.
    std::vector<char *> appArgs(argv, argv + argc);
    // Added to the application's arguments only; QTest::qExec gets the unchanged argc and argv, so
    // the test runner does not see the switch.
    char workstation[] = "/I=3";
    appArgs.push_back(workstation);
    int appArgc = int(appArgs.size());
    TAdminApplication app(appArgc, appArgs.data());
    SelectFirebirdRuntime();
    TestAdminWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "adminwindow_test.moc"
