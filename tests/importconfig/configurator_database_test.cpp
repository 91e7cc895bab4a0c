// The configurator against a database that goes away and comes back, and two configurators
// saving at the same time.

#include "DatabaseShutdown.h"
#include "FakeDialup.h"
#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "MyIniFil.h"
#include "ScriptedPrompter.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "UGebuehr.h"
#include "UquorPBXadmin.h"
#include "WaitFor.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {
// The window as the program sets it up, on the data module's connection.
std::unique_ptr<TForm_quorPBXAdmin> makeWindow(TDataModule_Hosp_Arvelo &dm, TMyDBIniFile &settings)
{
    TConfiguratorServices svc;
    svc.Settings = &settings;
    const QSqlDatabase db = dm.Database();
    svc.InOneTransaction = [db, &settings](const std::function<bool()> &save, QString *why) {
        return SaveInOneTransactionRetrying(
            db, save, [&settings] { return settings.LastError(); }, why);
    };
    svc.DatabaseAnswers = [&dm](QString *why) { return dm.CheckConnection(false, nullptr, why); };
    svc.Reconnect = [&dm] { return dm.CheckConnection(true); };
    svc.Dialup = std::make_unique<FakeDialup>();
    svc.ModuleCount = 4;
    svc.UserName = QStringLiteral("tester");
    return std::make_unique<TForm_quorPBXAdmin>(std::move(svc));
}

// One of two configurators: saves its module 25 times, each time with another record length.
// The exit code is the number of saves that failed; their messages go to stdout.
int saveRepeatedly(const QString &file, const QString &module)
{
    TDataModule_Hosp_Arvelo dm;
    QString why;
    if (!dm.ConnectTo({ file, QStringLiteral("SYSDBA"), QStringLiteral("masterkey") }, &why)) {
        std::printf("%s\n", qPrintable(why));
        return 100;
    }
    TMyDBIniFile settings(dm.Database(), QStringLiteral("hospital.ini"));
    ScriptedPrompter prompter;
    auto win = makeWindow(dm, settings);
    win->Start(module);
    // Both programs start saving at the same moment: each says it is ready and waits for the go.
    QFile(file + QStringLiteral(".ready") + module).open(QIODevice::WriteOnly);
    while (!QFile::exists(file + QStringLiteral(".go")))
        QThread::msleep(5);
    int failed = 0;
    for (int i = 1; i <= 25; ++i) {
        win->findChild<QLineEdit *>(QStringLiteral("Edit_GebSLen"))->setText(QString::number(100 * module.toInt() + i));
        if (!win->SaveModuleConfig(module))
            ++failed;
    }
    for (const QString &text : prompter.texts())
        std::printf("%s\n", qPrintable(text));
    win.reset();
    dm.CloseDatabase();
    return failed;
}
} // namespace

class TestConfiguratorDatabase : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void databaseAwayAndBack();
    void twoConfiguratorsSaveAtOnce();

private:
    FreshDatabase m_db;
};

void TestConfiguratorDatabase::initTestCase()
{
    QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
}

// Shut down with "gfix -shut full -force 0": a save and a reload fail with a message and leave
// the edits in place (the close question still asks); back online, the next save reaches the
// database without a restart.
void TestConfiguratorDatabase::databaseAwayAndBack()
{
    TDataModule_Hosp_Arvelo dm;
    QString why;
    QVERIFY2(m_db.connect(dm, &why), qPrintable(why));
    TMyDBIniFile settings(dm.Database(), QStringLiteral("hospital.ini"));
    QVERIFY(settings.WriteString(QStringLiteral("Default1"), QStringLiteral("GebSLen"), QStringLiteral("80")));
    QVERIFY(settings.WriteString(QStringLiteral("Default1"), QStringLiteral("Prefix"), QStringLiteral("<STX>;")));
    QVERIFY(settings.WriteString(QStringLiteral("Default2"), QStringLiteral("GebSLen"), QStringLiteral("22")));
    ScriptedPrompter prompter;
    auto win = makeWindow(dm, settings);
    win->show();
    win->Start(QStringLiteral("1"));
    auto *length = win->findChild<QLineEdit *>(QStringLiteral("Edit_GebSLen"));
    auto *modules = win->findChild<QComboBox *>(QStringLiteral("ComboBox_Modulnummer"));
    QCOMPARE(length->text(), QStringLiteral("80"));
    length->setText(QStringLiteral("81"));

    QString out;
    QVERIFY2(ShutDownDatabase(m_db.path(), &out), qPrintable(out));
    auto bringBack = qScopeGuard([&] { BringDatabaseOnline(m_db.path()); });
    prompter.answer(TPrompter::AnswerOk);
    win->Button_GrundKonfigDBSaveClick();
    QCOMPARE(prompter.texts().size(), 2);
    QVERIFY(prompter.texts().at(1).startsWith(QStringLiteral("Die Konfiguration konnte nicht gespeichert werden.")));
    prompter.clear();
    prompter.answer(TPrompter::AnswerOk);
    win->Button_GrundKonfigDBLoadClick();
    QCOMPARE(prompter.texts().size(), 2);
    QVERIFY2(prompter.texts().at(1).startsWith(
                 QStringLiteral("Die Konfiguration konnte nicht aus der Datenbank geladen werden.")),
        qPrintable(prompter.texts().at(1)));
    QCOMPARE(length->text(), QStringLiteral("81"));
    QCOMPARE(win->findChild<QLineEdit *>(QStringLiteral("Edit_GebPrefix"))->text(), QStringLiteral("<STX>;"));
    modules->setCurrentIndex(1);
    emit modules->activated(1);
    QCOMPARE(win->ModuleNumber(), QStringLiteral("1"));
    QCOMPARE(modules->currentIndex(), 0);
    QCOMPARE(length->text(), QStringLiteral("81"));
    QVERIFY(win->DatabaseLost());
    prompter.clear();
    prompter.answer(TPrompter::AnswerCancel);
    QVERIFY(!win->FormCloseQuery()); // the question still asks
    QCOMPARE(prompter.texts().size(), 1);

    QVERIFY2(BringDatabaseOnline(m_db.path(), &out), qPrintable(out));
    bringBack.dismiss();
    prompter.clear();
    prompter.answer(TPrompter::AnswerOk);
    win->Button_GrundKonfigDBSaveClick();
    QCOMPARE(prompter.texts().size(), 1); // the confirmation only
    QVERIFY(!win->DatabaseLost());
    QSqlDatabase check = m_db.open(QStringLiteral("check"));
    QCOMPARE(TMyDBIniFile(check, QStringLiteral("hospital.ini"))
                 .ReadString(QStringLiteral("Default1"), QStringLiteral("GebSLen"), {}),
        QStringLiteral("81"));
    modules->setCurrentIndex(1);
    emit modules->activated(1);
    QCOMPARE(length->text(), QStringLiteral("22"));
    win.reset();
    check.close();
}

// Two programs, each saving its own module 25 times at once, meet on the keys every save writes
// (the shared MultiPBX switches, LastSave): every save of both is stored.
void TestConfiguratorDatabase::twoConfiguratorsSaveAtOnce()
{
    QProcess a, b;
    for (QProcess *p : { &a, &b }) {
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--save-module"), m_db.path(), p == &a ? QStringLiteral("1") : QStringLiteral("2") });
    }
    QVERIFY(WaitFor(
        [&] {
            return QFile::exists(m_db.path() + QStringLiteral(".ready1"))
                && QFile::exists(m_db.path() + QStringLiteral(".ready2"));
        },
        60000));
    QFile(m_db.path() + QStringLiteral(".go")).open(QIODevice::WriteOnly);
    for (QProcess *p : { &a, &b }) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        const QString said = QString::fromLocal8Bit(p->readAll());
        QVERIFY2(p->exitCode() == 0, qPrintable(QString::number(p->exitCode()) + QLatin1Char(' ') + said));
    }
    QSqlDatabase check = m_db.open(QStringLiteral("check2"));
    TMyDBIniFile settings(check, QStringLiteral("hospital.ini"));
    QCOMPARE(settings.ReadString(QStringLiteral("Default1"), QStringLiteral("GebSLen"), {}), QStringLiteral("125"));
    QCOMPARE(settings.ReadString(QStringLiteral("Default2"), QStringLiteral("GebSLen"), {}), QStringLiteral("225"));
    check.close();
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    SelectFirebirdRuntime();
    if (argc == 4 && QByteArray(argv[1]) == "--save-module")
        return saveRepeatedly(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    TestConfiguratorDatabase t;
    return QTest::qExec(&t, argc, argv);
}

#include "configurator_database_test.moc"
