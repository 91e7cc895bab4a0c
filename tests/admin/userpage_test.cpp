/*
 * Drives the "Nutzer" settings page TPage_EinstUser on a fresh database with no main window,
 * checking what it shows of a "User" settings record (password hash;codes;language) and the exact
 * record it writes back. initTestCase connects the data module, publishes it through the global
 * DataModule_Hosp_Arvelo, loads the configuration and sets a three-language table. init rewrites
 * the User section with admin and anna, sets the logged-in user globals and builds a new page.
 * Each test selects a user, changes widgets, clicks save or delete, then reads MainSettings back,
 * while a ScriptedPrompter records every message and supplies scripted answers.
 */
#include "FreshDatabase.h"
#include "LogDir.h"
#include "MyDBIniFil.h"
#include "ScriptedPrompter.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UEinstUser.h"
#include "UFirebirdEnv.h"
#include "UMandant.h"
#include "UMulLang.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The page "Nutzer" on a fresh database, without the main window: what it shows of a user
// record and the exact record it writes.
class TestUserPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void showsRecord();
    void saveUnchangedKeepsPasswordHeldCodesAndLanguage();
    void newUserFromTheEditor();
    void newNameTakesOverTheShownUser();
    void numberListsRefuseOtherText();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void deleteRefusesTheLoggedInAndTheLastUserAdmin();
    void lastUserAdminCannotUntickKu();
    void savingOwnRecordRereadsOwnRights();
    void nameLongerThanItsKeyIsRefused();

private:
    // Returns "<fehlt>" when the key is absent, so tests detect a deleted or never-written user by
    // comparing against that text.
    QString stored(const QString &name) const
    {
        return MainSettings->ReadString(QStringLiteral("User"), name, QStringLiteral("<fehlt>"));
    }
    // QVERIFY2 returns only from this helper, so a missing name fails the test but the caller
    // still runs on with the previous selection.
    void select(const QString &name)
    {
        const auto items = m_page->ListBox_EinstUser->findItems(name, Qt::MatchExactly);
        QVERIFY2(!items.isEmpty(), qPrintable(name));
        m_page->ListBox_EinstUser->setCurrentItem(items.first());
    }
    void save() { QTest::mouseClick(m_page->Button_EinstSav, Qt::LeftButton); }

    LogDir m_logs;
    FreshDatabase m_db;
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("userpage") };
    std::unique_ptr<TPage_EinstUser> m_page;
};

void TestUserPage::initTestCase()
{
    QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
    QString error;
    QVERIFY2(m_db.connect(m_dm, &error), qPrintable(error));
    // Page code reaches the data module through this global; cleanupTestCase sets it back to null
    // once the configuration is freed.
    DataModule_Hosp_Arvelo = &m_dm;
    LoadConfig(m_dm.Database());
    // One tab-separated line of three languages, which is why showsRecord expects three entries in
    // the language combo box.
    LanguageTable->SetLines({ QStringLiteral("DEU\tENG\tFRA") });
}

void TestUserPage::init()
{
    // Erasing is verified so that every test starts with exactly the two records below and nothing
    // from a previous test.
    QVERIFY(MainSettings->EraseSection(QStringLiteral("User")));
    MainSettings->WriteString(QStringLiteral("User"), QStringLiteral("admin"), QStringLiteral("HASHA;KU,KT,T1"));
    MainSettings->WriteString(
        QStringLiteral("User"), QStringLiteral("anna"), QStringLiteral("HASHB;KB,KA,KT,SE,VS,NK,T1,T3,S4,S7;ENG"));
    // The logged-in name and rights decide which deletes and unticks are refused; UserRights is
    // wrapped in commas, e.g. ",KU,KT,T1,".
    UserName = QStringLiteral("admin");
    UserRights = QStringLiteral(",KU,KT,T1,");
    // A new page per test, created after the records and globals are set, so StartUp and PageShown
    // fill it from this state.
    m_page = std::make_unique<TPage_EinstUser>();
    m_page->StartUp();
    m_page->PageShown();
}

void TestUserPage::cleanup()
{
    // Dropping the page here lets init build a fresh one against the rewritten User section.
    m_page.reset();
}

void TestUserPage::cleanupTestCase()
{
    FreeConfig();
    DataModule_Hosp_Arvelo = nullptr;
}

void TestUserPage::showsRecord()
{
    QCOMPARE(m_page->ListBox_EinstUser->count(), 2);
    QCOMPARE(m_page->ComboBox_EinstNutzerLanguage->count(), 3);
    select(QStringLiteral("anna"));
    QCOMPARE(m_page->Edit_EinstUserName->text(), QStringLiteral("anna"));
    QVERIFY(m_page->Edit_EinstUserPasswort->text().isEmpty());
    // anna's T1 and T3 appear as the number list "1,3".
    QCOMPARE(m_page->Edit_EinstUserTarife->text(), QStringLiteral("1,3"));
    // The E of SE is no script number.
    QCOMPARE(m_page->Edit_EinstUserStatistik->text(), QStringLiteral("4,7"));
    QCOMPARE(m_page->ComboBox_EinstNutzerLanguage->currentText(), QStringLiteral("ENG"));
    QStringList on;
    for (auto it = m_page->CodeBoxes.cbegin(); it != m_page->CodeBoxes.cend(); ++it) {
        if (it.value()->isChecked())
            on << it.value()->objectName();
    }
    on.sort();
    // Only anna's codes that have a check box end up ticked; object names are sorted so the box
    // order does not matter.
    QCOMPARE(on, QStringList({ "CheckBox3", "CheckBox7" }));
    // A language not in the list leaves the selection of the user shown before.
    MainSettings->WriteString(QStringLiteral("User"), QStringLiteral("admin"), QStringLiteral("HASHA;KU;XYZ"));
    select(QStringLiteral("admin"));
    QCOMPARE(m_page->ComboBox_EinstNutzerLanguage->currentText(), QStringLiteral("ENG"));
}

void TestUserPage::saveUnchangedKeepsPasswordHeldCodesAndLanguage()
{
    ScriptedPrompter prompter;
    select(QStringLiteral("anna"));
    save();
    // KB and KA are dropped; the codes without a box (VS, NK) are kept in their place.
    QCOMPARE(stored(QStringLiteral("anna")), QStringLiteral("HASHB;KT,SE,VS,NK,T1,T3,S4,S7;ENG"));
    // A successful save ends with the restart reminder and nothing else.
    QCOMPARE(prompter.texts(),
        QStringList { QStringLiteral("Bitte starten sie das Programm nach Abschluß aller Änderungen neu!") });
    // The list is filled again with its first entry shown.
    QCOMPARE(m_page->Edit_EinstUserName->text(), m_page->ListBox_EinstUser->item(0)->text());
}

void TestUserPage::newUserFromTheEditor()
{
    ScriptedPrompter prompter;
    select(QStringLiteral("admin"));
    m_page->Edit_EinstUserName->setText(QStringLiteral("carl"));
    QTest::keyClicks(m_page->Edit_EinstUserPasswort, QStringLiteral("Sommer24"));
    m_page->CodeBoxes.value(QStringLiteral("KU"))->setChecked(false);
    m_page->CodeBoxes.value(QStringLiteral("SE"))->setChecked(true);
    m_page->Edit_EinstUserTarife->setText(QStringLiteral("1,2"));
    m_page->Edit_EinstUserStatistik->setText(QStringLiteral("3"));
    m_page->ComboBox_EinstNutzerLanguage->setCurrentText(QStringLiteral("DEU"));
    save();
    const QString value = stored(QStringLiteral("carl"));
    // Worked case: KU unticked and SE ticked leave KT,SE; tariffs "1,2" become T1,T2; statistic
    // "3" becomes S3; the language is appended: "KT,SE,T1,T2,S3;DEU".
    QCOMPARE(value.section(QLatin1Char(';'), 1), QStringLiteral("KT,SE,T1,T2,S3;DEU"));
    // The first ';' field must be a hash that verifies against the typed text and never the plain
    // password.
    const QString password = value.section(QLatin1Char(';'), 0, 0);
    QVERIFY(IsHashedPassword(password));
    QVERIFY(CheckUserPassword(password, QStringLiteral("Sommer24"), QString()));
    QVERIFY(!value.contains(QStringLiteral("Sommer24")));
}

void TestUserPage::newNameTakesOverTheShownUser()
{
    ScriptedPrompter prompter;
    select(QStringLiteral("anna"));
    m_page->Edit_EinstUserName->setText(QStringLiteral("dora"));
    save();
    // The boxes, the held codes and the language of anna; no password, so dora cannot log in.
    QCOMPARE(stored(QStringLiteral("dora")), QStringLiteral(";KT,SE,VS,NK,T1,T3,S4,S7;ENG"));
    // An empty tariff list writes no T entry.
    select(QStringLiteral("dora"));
    m_page->Edit_EinstUserTarife->clear();
    save();
    QCOMPARE(stored(QStringLiteral("dora")), QStringLiteral(";KT,SE,VS,NK,S4,S7;ENG"));
}

void TestUserPage::numberListsRefuseOtherText()
{
    ScriptedPrompter prompter;
    select(QStringLiteral("anna"));
    const QString before = stored(QStringLiteral("anna"));
    // Typing cannot put a ";" in; text set otherwise is refused at saving.
    QTest::keyClicks(m_page->Edit_EinstUserTarife, QStringLiteral(";KU"));
    QCOMPARE(m_page->Edit_EinstUserTarife->text(), QStringLiteral("1,3"));
    m_page->Edit_EinstUserStatistik->setText(QStringLiteral("4;KU"));
    save();
    QCOMPARE(stored(QStringLiteral("anna")), before);
    // Exactly one warning is shown and the stored record stays as it was before the save.
    QCOMPARE(prompter.shown().size(), 1);
    QCOMPARE(prompter.shown().at(0).icon, TPrompter::Warning);
}

void TestUserPage::deleteAsksFirst_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("byKey");
    QTest::addColumn<bool>("deleted");
    // Columns: the scripted answer, whether the Delete key is used instead of the button, and
    // whether anna should be gone afterwards.
    QTest::newRow("yes") << int(TPrompter::AnswerYes) << false << true;
    QTest::newRow("no") << int(TPrompter::AnswerNo) << false << false;
    QTest::newRow("Del key, yes") << int(TPrompter::AnswerYes) << true << true;
}

void TestUserPage::deleteAsksFirst()
{
    QFETCH(int, answer);
    QFETCH(bool, byKey);
    QFETCH(bool, deleted);
    ScriptedPrompter prompter;
    prompter.answer(TPrompter::Answer(answer));
    select(QStringLiteral("anna"));
    if (byKey)
        QTest::keyClick(m_page->ListBox_EinstUser, Qt::Key_Delete);
    else
        QTest::mouseClick(m_page->Button_EinstDel, Qt::LeftButton);
    // Both paths ask the same question, naming the selected user.
    QCOMPARE(prompter.texts(), QStringList { QStringLiteral("Nutzer anna wirklich löschen?") });
    QCOMPARE(stored(QStringLiteral("anna")) == QLatin1String("<fehlt>"), deleted);
    // A deletion also removes the user from the list, leaving only admin.
    QCOMPARE(m_page->ListBox_EinstUser->count(), deleted ? 1 : 2);
}

void TestUserPage::deleteRefusesTheLoggedInAndTheLastUserAdmin()
{
    ScriptedPrompter prompter;
    // Two Yes answers are queued; pending() still being 2 at the end proves that no question
    // consumed them.
    prompter.answer(TPrompter::AnswerYes).answer(TPrompter::AnswerYes);
    select(QStringLiteral("admin"));
    QTest::mouseClick(m_page->Button_EinstDel, Qt::LeftButton);
    QCOMPARE(stored(QStringLiteral("admin")), QStringLiteral("HASHA;KU,KT,T1"));
    // Logged in as anna, admin is still the only one who may manage users.
    UserName = QStringLiteral("anna");
    select(QStringLiteral("admin"));
    QTest::mouseClick(m_page->Button_EinstDel, Qt::LeftButton);
    QCOMPARE(stored(QStringLiteral("admin")), QStringLiteral("HASHA;KU,KT,T1"));
    QCOMPARE(prompter.pending(), 2); // nothing was asked
    QCOMPARE(prompter.texts().size(), 2);
    // Both refusals are plain message boxes, not questions.
    for (const ScriptedPrompter::Shown &s : prompter.shown())
        QCOMPARE(s.kind, ScriptedPrompter::MessageBox);
}

// Unticking "Konf. User" of the only holder is refused like deleting him.
void TestUserPage::lastUserAdminCannotUntickKu()
{
    ScriptedPrompter prompter;
    select(QStringLiteral("admin"));
    m_page->CodeBoxes.value(QStringLiteral("KU"))->setChecked(false);
    save();
    QCOMPARE(stored(QStringLiteral("admin")), QStringLiteral("HASHA;KU,KT,T1"));
    QCOMPARE(prompter.texts(),
        QStringList { "Der letzte Nutzer mit dem Recht \"Konf. User\" kann dieses Recht nicht abgeben." });
    // A refused untick leaves the logged-in rights untouched.
    QCOMPARE(UserRights, QStringLiteral(",KU,KT,T1,"));
}

void TestUserPage::savingOwnRecordRereadsOwnRights()
{
    ScriptedPrompter prompter;
    // The spies count how often the page announces that the logged-in user's own rights changed
    // and requests a dispatch.
    QSignalSpy rights(m_page.get(), &TPage_EinstUser::OwnRightsChanged);
    QSignalSpy dispatch(m_page.get(), &TPage_EinstUser::DispatchRequested);
    // anna is shown first so the language combo box holds ENG when admin, whose record has no
    // language, is selected.
    select(QStringLiteral("anna"));
    select(QStringLiteral("admin"));
    m_page->CodeBoxes.value(QStringLiteral("KN"))->setChecked(true);
    m_page->Edit_EinstUserTarife->setText(QStringLiteral("1,5"));
    save();
    // admin's record has no language: the selection of the user shown first (anna's) stays.
    QCOMPARE(stored(QStringLiteral("admin")), QStringLiteral("HASHA;KT,KU,KN,T1,T5,;ENG"));
    // The rights are reread from the codes field and wrapped in commas: "KT,KU,KN,T1,T5," becomes
    // ",KT,KU,KN,T1,T5,,".
    QCOMPARE(UserRights, QStringLiteral(",KT,KU,KN,T1,T5,,"));
    QCOMPARE(rights.count(), 1);
    QCOMPARE(dispatch.count(), 1);
}

// A name longer than the settings key column would store nothing.
void TestUserPage::nameLongerThanItsKeyIsRefused()
{
    ScriptedPrompter prompter;
    // 201 characters, one past the limit of 200 named in the refusal.
    const QString name(201, QLatin1Char('n'));
    m_page->Edit_EinstUserName->setText(name);
    m_page->Edit_EinstUserPasswort->setText(QStringLiteral("geheim"));
    save();
    QCOMPARE(
        prompter.texts(), QStringList { QStringLiteral("Der Benutzername darf höchstens 200 Zeichen lang sein.") });
    // The refused name stays in the editor so it can be shortened; 200 characters are then
    // accepted and stored.
    QCOMPARE(m_page->Edit_EinstUserName->text(), name);
    m_page->Edit_EinstUserName->setText(name.left(200));
    prompter.clear();
    save();
    QCOMPARE(prompter.texts(),
        QStringList { QStringLiteral("Bitte starten sie das Programm nach Abschluß aller Änderungen neu!") });
    QVERIFY(stored(name.left(200)) != QLatin1String("<fehlt>"));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The Firebird runtime is chosen before any test runs, so the connection in initTestCase uses
    // it.
    SelectFirebirdRuntime();
    TestUserPage t;
    return QTest::qExec(&t, argc, argv);
}
#include "userpage_test.moc"
