#include "FreshDatabase.h"
#include "LogDir.h"
#include "MyDBIniFil.h"
#include "ScriptedPrompter.h"
#include "UCfg.h"
#include "UCfgStartup.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "UMandant.h"
#include "UMandantForm.h"
#include "UquorPBXadmin.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <vector>

// The configurator started as a whole on a fresh database: connection, configuration, the
// log-in dialog answered by typing, then the module window of /I=3.
class TestConfiguratorLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void logInThenModuleWindow_data();
    void logInThenModuleWindow();

private:
    struct Round
    {
        QString name, password;
        const char *button;
    };
    // Answers each log-in dialog with the next round and notes what the module window shows,
    // then closes it. Gives up after a while so that a hanging start-up fails instead.
    void drive(QList<Round> rounds);

    QTimer m_driver;
    QElapsedTimer m_clock;
    LogDir m_logs;
    QTemporaryDir m_home;
    FreshDatabase m_db;
    QSqlDatabase m_conn;
    std::unique_ptr<TMyDBIniFile> m_settings;

    int m_dialogs = 0;
    bool m_windowShown = false;
    QString m_module, m_chosenModule, m_recordLength, m_lastChange;
};

void TestConfiguratorLogin::initTestCase()
{
    QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
    m_conn = m_db.open(QStringLiteral("cfglogin"));
    QVERIFY(m_conn.isOpen());
    m_settings = std::make_unique<TMyDBIniFile>(m_conn, QStringLiteral("hospital.ini"));
    // No /D= on the command line: the program takes the stored connection values.
    TDataModule_Hosp_Arvelo::SetStoredValuesFile(m_home.filePath(QStringLiteral("user.ini")));
    QString error;
    QVERIFY2(TDataModule_Hosp_Arvelo::StoreConnectionValues(m_db.values(), &error), qPrintable(error));
    QVERIFY(m_settings->WriteString(QStringLiteral("Default3"), QStringLiteral("GebSLen"), QStringLiteral("77")));
    QVERIFY(
        m_settings->WriteString(QStringLiteral("UserChange"), QStringLiteral("LastSave"), QStringLiteral("gestern")));
}

void TestConfiguratorLogin::drive(QList<Round> rounds)
{
    m_driver.disconnect();
    m_clock.start();
    connect(&m_driver, &QTimer::timeout, this, [this, rounds]() mutable {
        if (m_clock.elapsed() > 30000) {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
            for (QWidget *w : QApplication::topLevelWidgets())
                w->close();
            return;
        }
        auto *form = qobject_cast<TForm_Mandant *>(QApplication::activeModalWidget());
        if (form && form->isVisible() && !form->property("answered").toBool() && !rounds.isEmpty()) {
            form->setProperty("answered", true);
            ++m_dialogs;
            const Round r = rounds.takeFirst();
            auto *name = form->findChild<QLineEdit *>(QStringLiteral("Edit_Name"));
            name->clear();
            QTest::keyClicks(name, r.name);
            QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("Edit_Passwort")), r.password);
            QTest::mouseClick(form->findChild<QPushButton *>(QString::fromLatin1(r.button)), Qt::LeftButton);
            return;
        }
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *win = qobject_cast<TForm_quorPBXAdmin *>(w);
            if (!win || !win->isVisible())
                continue;
            m_windowShown = true;
            m_module = win->ModuleNumber();
            m_chosenModule = win->findChild<QComboBox *>(QStringLiteral("ComboBox_Modulnummer"))->currentText();
            m_recordLength = win->findChild<QLineEdit *>(QStringLiteral("Edit_GebSLen"))->text();
            m_lastChange = win->findChild<QLabel *>(QStringLiteral("Label_LastChange"))->text();
            win->close();
        }
    });
    m_driver.start(20);
}

void TestConfiguratorLogin::logInThenModuleWindow_data()
{
    QTest::addColumn<QString>("stored"); // field 0 of anna's record
    QTest::addColumn<bool>("cancel"); // the second round presses "Abbrechen"
    const QString key = ReadPasswordKey(ProgramDir());
    QTest::newRow("hashed") << ProtectPassword(QStringLiteral("geheim")) << false;
    // A record of the old scrambled scheme lets the user in and is stored as a hash from then on.
    QTest::newRow("old scrambled") << ScrambleText(key, QStringLiteral("geheim")) << false;
    QTest::newRow("cancelled") << ProtectPassword(QStringLiteral("geheim")) << true;
}

void TestConfiguratorLogin::logInThenModuleWindow()
{
    QFETCH(QString, stored);
    QFETCH(bool, cancel);
    QVERIFY(
        m_settings->WriteString(QStringLiteral("User"), QStringLiteral("anna"), stored + QStringLiteral(";KT;ENG")));
    WriteLastLoginName(QString());
    UserName.clear();
    m_dialogs = 0;
    m_windowShown = false;
    ScriptedPrompter prompter;

    drive({ { QStringLiteral("anna"), QStringLiteral("falsch"), "Button_OK" },
        { QStringLiteral("anna"), QStringLiteral("geheim"), cancel ? "Button_Cancel" : "Button_OK" } });
    const int rc = RunConfigurator();
    m_driver.stop();

    QCOMPARE(rc, 0);
    QCOMPARE(m_dialogs, 2);
    QCOMPARE(prompter.texts(), QStringList { QStringLiteral("Name oder Paßwort falsch.") });
    // The name typed last is offered at the next start.
    QCOMPARE(ReadLastLoginName(), QStringLiteral("anna"));
    // The configuration is released when the program ends.
    QVERIFY(!MainSettings);
    QVERIFY(!LanguageTable);
    const QString after
        = UserRecord::Parse(m_settings->ReadString(QStringLiteral("User"), QStringLiteral("anna"), QString())).password;
    if (cancel) {
        QVERIFY(!m_windowShown);
        QVERIFY(UserName.isEmpty());
        return;
    }
    QVERIFY(m_windowShown);
    QCOMPARE(UserName, QStringLiteral("anna"));
    QCOMPARE(CurrentLanguage, QStringLiteral("ENG"));
    QCOMPARE(m_module, QStringLiteral("3"));
    QCOMPARE(m_chosenModule, QStringLiteral("3"));
    QCOMPARE(m_recordLength, QStringLiteral("77"));
    QCOMPARE(m_lastChange, QStringLiteral("gestern"));
    QVERIFY(IsHashedPassword(after));
    QVERIFY(CheckUserPassword(after, QStringLiteral("geheim"), QString()));
    // Neither password reaches the log; the miss is noted by name.
    const QByteArray log = m_logs.daily();
    QVERIFY(log.contains("Anmeldung fehlgeschlagen. Name: anna"));
    QVERIFY(!log.contains("falsch\r") && !log.contains("geheim"));
}

int main(int argc, char *argv[])
{
    // The module switch is for the program under test, not for the test runner.
    std::vector<char *> appArgs(argv, argv + argc);
    char moduleSwitch[] = "/I=3";
    appArgs.push_back(moduleSwitch);
    int appArgc = int(appArgs.size());
    QApplication app(appArgc, appArgs.data());
    SelectFirebirdRuntime();
    TestConfiguratorLogin t;
    return QTest::qExec(&t, argc, argv);
}
#include "configurator_login_test.moc"
