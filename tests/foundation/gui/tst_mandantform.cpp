/*
 * Drives the login dialog TForm_Mandant with Qt Test. Each test fills an in-memory user store,
 * builds a TUserLogin, queues one scripted round with play() and then calls RunLogin, which blocks
 * in the modal dialog until a button is pressed. RecordingPrompter collects the error texts
 * RunLogin would show, and through its next callback queues the following round before the dialog
 * comes back. init() resets the global user name, rights and language before every test.
 * initTestCase points the stored-values file into a temporary folder, so the last login name the
 * tests write lands there.
 */
#include "LogDir.h"
#include "MemIniStore.h"
#include "RecordingOpener.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "UMandantForm.h"
#include "UMulLang.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {
// Error texts are recorded instead of shown. Because RunLogin calls ShowError between a failed
// round and the next one, ShowError is the point where the next scripted round has to be queued.
class RecordingPrompter : public TLoginPrompter
{
public:
    void ShowError(QWidget *, const QString &text) override
    {
        shown.append(text);
        // When next is empty, no round is queued. A test that expects an error must set next, or
        // the reopened dialog waits for input that never comes.
        if (next)
            next();
    }
    QStringList shown;
    std::function<void()> next; // the next round of the dialog
};

// Yields the dialog only while a TForm_Mandant is the active modal widget; otherwise the cast
// gives nullptr, which play() polls for.
TForm_Mandant *OpenForm()
{
    return qobject_cast<TForm_Mandant *>(QApplication::activeModalWidget());
}

// Looks a child up by object name. It returns nullptr when the name or the type does not match,
// and every caller dereferences the result directly.
template <class T> T *Control(QWidget *form, const char *name)
{
    return form->findChild<T *>(QString::fromLatin1(name));
}
} // namespace

class TestMandantForm : public QObject
{
    Q_OBJECT

    LogDir m_logs;
    // The stored-values file lives here for the whole test object, so all tests share one file of
    // last login names.
    QTemporaryDir m_settings;

    // Plays one round of the dialog once it is shown: types and presses a button.
    void play(const QString &name, const QString &password, const char *button, QStringList *seen = nullptr)
    {
        // A zero-delay single shot runs only once control is back in an event loop, that is after
        // RunLogin has entered the dialog's modal loop. The lambda copies its arguments because
        // play() has returned long before it runs.
        QTimer::singleShot(0, this, [=] {
            // Polls, processing events, until the dialog is up. On timeout it returns from the
            // lambda, so nothing is typed or pressed.
            QTRY_VERIFY(OpenForm());
            TForm_Mandant *f = OpenForm();
            // Takes a snapshot before any typing: label text, name and password joined with '|'. A
            // test can then check what a reopened dialog kept.
            if (seen)
                seen->append(Control<QLabel>(f, "Label_Passwort")->text() + QLatin1Char('|') + f->Edit_Name->text()
                    + QLatin1Char('|') + f->Edit_Passwort->text());
            QLineEdit *n = Control<QLineEdit>(f, "Edit_Name");
            // The name field may already hold the remembered login name, so it is cleared before
            // typing. The password field is typed into as it is found.
            n->clear();
            QTest::keyClicks(n, name);
            QTest::keyClicks(Control<QLineEdit>(f, "Edit_Passwort"), password);
            QTest::mouseClick(Control<QPushButton>(f, button), Qt::LeftButton);
        });
    }

private slots:
    void initTestCase()
    {
        // Set once, before any test reads or writes the last login name.
        TDataModule_Hosp_Arvelo::SetStoredValuesFile(m_settings.filePath(QStringLiteral("user.ini")));
    }
    void init()
    {
        // Log lines are counted per test, so the log folder starts empty each time.
        m_logs.clear();
        UserName.clear();
        UserRights.clear();
        // wrongThenRightPassword switches to ENG, and the other tests compare German captions and
        // messages.
        CurrentLanguage = QStringLiteral("DEU");
    }

    void controls()
    {
        // Written before the form is built, because the constructor fills Edit_Name from the
        // remembered name.
        WriteLastLoginName(QStringLiteral("anna"));
        TForm_Mandant f;
        QCOMPARE(f.windowTitle(), QStringLiteral("Anmeldung"));
        for (const char *name : { "Image1", "Label_Name", "Label_Passwort" })
            QVERIFY2(Control<QLabel>(&f, name), name);
        QCOMPARE(Control<QLineEdit>(&f, "Edit_Name")->text(), QStringLiteral("anna"));
        QCOMPARE(Control<QLineEdit>(&f, "Edit_Passwort")->echoMode(), QLineEdit::Password);
        QVERIFY(Control<QPushButton>(&f, "Button_OK")->isDefault());
        QCOMPARE(Control<QPushButton>(&f, "Button_Cancel")->text(), QStringLiteral("Abbrechen"));
        // Tabbing from the password field wraps back to the name field.
        QCOMPARE(f.Edit_Passwort->nextInFocusChain(), static_cast<QWidget *>(f.Edit_Name));
    }

    void wrongThenRightPassword()
    {
        MemIniStore users;
        // The record is the scrambled password followed by ';' fields. After the login the rights
        // field KT,T2, comes back as ",KT,T2,," and ENG becomes the current language.
        users.WriteString(QStringLiteral("User"), QStringLiteral("bert"),
            ScrambleText(QStringLiteral("quorPBX#10"), QStringLiteral("richtig")) + QStringLiteral(";KT,T2,;ENG"));
        TUserLogin login(users, QStringLiteral("quorPBX#10"));
        TMulLang table;
        // The first line names the language columns. Each further line pairs a German text with
        // its English one, separated by a tab.
        table.SetLines({ QStringLiteral("DEU\tENG"), QStringLiteral("Paßwort:\tPassword:"),
            QStringLiteral("Name oder Paßwort falsch.\tWrong name or password.") });
        // Set before the run, so the label and the error message come out in English.
        CurrentLanguage = QStringLiteral("ENG");
        RecordingPrompter prompter;
        QStringList seen;
        // Round one waits for the dialog to open. Round two is queued only from ShowError, after
        // round one has failed.
        play(QStringLiteral("bert"), QStringLiteral("falsch"), "Button_OK", &seen);
        prompter.next = [&] { play(QStringLiteral("bert"), QStringLiteral("richtig"), "Button_OK", &seen); };
        QVERIFY(RunLogin(login, &table, &prompter));
        QCOMPARE(prompter.shown, QStringList { QStringLiteral("Wrong name or password.") });
        QCOMPARE(seen.size(), 2);
        // Translated, the name remembered from the first round, the password empty again.
        QCOMPARE(seen.at(1), QStringLiteral("Password:|bert|"));
        QCOMPARE(UserName, QStringLiteral("bert"));
        QCOMPARE(UserRights, QStringLiteral(",KT,T2,,"));
        QCOMPARE(CurrentLanguage, QStringLiteral("ENG"));
        QCOMPARE(ReadLastLoginName(), QStringLiteral("bert"));
        // After the successful login, the password stored for bert is in hashed form, read back
        // through UserRecord::Parse.
        QVERIFY(IsHashedPassword(
            UserRecord::Parse(users.ReadString(QStringLiteral("User"), QStringLiteral("bert"), QString())).password));
        // The failed attempt appears once, by name, and neither password is written to the daily
        // log.
        const QByteArray log = m_logs.daily();
        QCOMPARE(log.count("Anmeldung fehlgeschlagen. Name: bert"), 1);
        QVERIFY(!log.contains("falsch\r") && !log.contains("richtig"));
    }

    void cancelEndsTheLogin()
    {
        MemIniStore users;
        TUserLogin login(users, QStringLiteral("k"));
        RecordingPrompter prompter;
        // Cancel with an empty password ends the login with false, shows no message and sets no
        // user.
        play(QStringLiteral("x"), QString(), "Button_Cancel");
        QVERIFY(!RunLogin(login, nullptr, &prompter));
        QVERIFY(prompter.shown.isEmpty());
        QVERIFY(UserName.isEmpty());
    }

    void emptyPasswordFails()
    {
        MemIniStore users;
        // Nothing stands before the first ';', so this user has no stored password; logging in
        // with an empty one is still refused.
        users.WriteString(QStringLiteral("User"), QStringLiteral("leer"), QStringLiteral(";KU"));
        TUserLogin login(users, QStringLiteral("k"));
        RecordingPrompter prompter;
        play(QStringLiteral("leer"), QString(), "Button_OK");
        // The second round cancels, which ends the loop RunLogin would otherwise repeat.
        prompter.next = [&] { play(QStringLiteral("leer"), QString(), "Button_Cancel"); };
        QVERIFY(!RunLogin(login, nullptr, &prompter));
        QCOMPARE(prompter.shown, QStringList { QStringLiteral("Name oder Paßwort falsch.") });
        // The search includes the leading blank and the CR LF, so it must match the whole line.
        QCOMPARE(m_logs.daily().count(" Anmeldung fehlgeschlagen. Name: leer\r\n"), 1);
    }

    // F1 in the dialog opens topic 1 of the program's help file, from any of its fields.
    void helpOnF1()
    {
        QTemporaryDir home;
        // QUORPBX_HOME roots the help file lookup in the temporary folder. The scope guard unsets
        // it even when a QVERIFY returns early.
        qputenv("QUORPBX_HOME", home.path().toLocal8Bit());
        const auto restore = qScopeGuard([] { qunsetenv("QUORPBX_HOME"); });
        QFile help(home.filePath(QStringLiteral("QUORPBX.HLP")));
        QVERIFY(help.open(QIODevice::WriteOnly));
        // Only topic 1 may be opened; the second entry shows that another topic in the same file
        // is not taken.
        help.write("1=hilfe/anmeldung.html\r\n4=hilfe/logo.html\r\n");
        help.close();
        // Collects the URLs the form asks to open, in order.
        RecordingOpener opener;
        TForm_Mandant f;
        f.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f));
        f.Edit_Passwort->setFocus();
        // F1 is sent as a key release, and the form has to react to the release.
        QTest::keyRelease(f.Edit_Passwort, Qt::Key_F1);
        f.Edit_Name->setFocus();
        QTest::keyRelease(f.Edit_Name, Qt::Key_F1);
        QTest::keyRelease(f.Edit_Name, Qt::Key_A); // other keys open nothing
        const QUrl topic = QUrl::fromLocalFile(home.filePath(QStringLiteral("hilfe/anmeldung.html")));
        // One entry per F1, both resolved against QUORPBX_HOME as a local file URL, and none for
        // the A key.
        QCOMPARE(opener.opened, (QList<QUrl> { topic, topic }));
    }

    void hintTime()
    {
        InstallHintTime();
        InstallHintTime(); // once is enough
        QLabel label(QStringLiteral("x"));
        label.setToolTip(QStringLiteral("Hinweis"));
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        // A real ToolTip help event lets the installed hint timing act on the label; afterwards
        // its tool tip duration must equal HintHidePauseMs.
        QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), label.mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(&label, &e);
        QCOMPARE(label.toolTipDuration(), HintHidePauseMs);
    }
};

QTEST_MAIN(TestMandantForm)
#include "tst_mandantform.moc"
