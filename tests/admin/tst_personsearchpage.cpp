// The page "&Verwaltung" offscreen on a real database: start-up, typing into the search fields
// and the list, the PIN field and column by right KX, and the openers of the person dialog.

#include "AdminSite.h"
#include "DatabaseShutdown.h"
#include "LogDir.h"
#include "ScriptedPrompter.h"
#include "UAdminPages.h"
#include "UErrorHandlers.h"
#include "UPDaten_Arvelo.h"
#include "UPersonListModel.h"
#include "UPersonSearchPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

class TestPersonSearchPage : public QObject
{
    Q_OBJECT

    LogDir m_logs;
    AdminSite m_site;

    // A window holding the page and, as the main window would, the overview option of "Rechnung".
    struct Window
    {
        QWidget w;
        QCheckBox *pinOverview;
        TPersonSearchPage *page;
        Window()
        {
            auto *l = new QVBoxLayout(&w);
            pinOverview = new QCheckBox(&w);
            pinOverview->setObjectName(QStringLiteral("CheckBox_EinstAdminPINAnzeige"));
            l->addWidget(pinOverview);
            page = qobject_cast<TPersonSearchPage *>(CreateAdminPage(QStringLiteral("TabSheet_PINDaten"), &w));
            l->addWidget(page);
            w.resize(800, 600);
            w.show();
            page->StartUp();
        }
        template <class T> T *c(const char *name) { return page->findChild<T *>(QLatin1String(name)); }
        QStringList names()
        {
            QStringList n;
            TPersonListModel *m = page->Model();
            for (int r = 0; r < m->rowCount(); ++r)
                n << m->data(m->index(r, 0)).toString();
            return n;
        }
    };

    // Runs f on the modal dialog as soon as it is shown.
    static void onDialog(const std::function<void(TForm_DatenArvelo &)> &f)
    {
        QTimer::singleShot(0, [f] {
            auto *dlg = qobject_cast<TForm_DatenArvelo *>(QApplication::activeModalWidget());
            if (!dlg) {
                onDialog(f);
                return;
            }
            f(*dlg);
        });
    }

    // Counts and closes a person dialog should one open in the next turn of the event loop.
    static void countDialog(int &opened)
    {
        QTimer::singleShot(0, [&opened] {
            if (auto *dlg = qobject_cast<TForm_DatenArvelo *>(QApplication::activeModalWidget())) {
                ++opened;
                dlg->reject();
            }
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.ok(), qPrintable(m_site.why()));
        m_site.person(QStringLiteral("Müller"), QStringLiteral("Anna"), QStringLiteral("1111"), 1);
        m_site.person(QStringLiteral("Meier"), QStringLiteral("Bernd"), QStringLiteral("1122"), 2);
        m_site.person(QStringLiteral("Schulz"), QStringLiteral("Carl"), QStringLiteral("2233"), 1);
        m_site.person(QStringLiteral("Mohn"), QStringLiteral("Dora"), QStringLiteral("3344"), 12, 8);
    }
    void init()
    {
        UserRights = QStringLiteral(",KX,T1,T2,T3,T4,T12,");
        DebugMode = false;
    }

    void startUpAndTyping()
    {
        Window win;
        QVERIFY(win.page);
        auto *tariff = win.c<QComboBox>("ComboBox_SearchTarif");
        QCOMPARE(tariff->count(), 6);
        QCOMPARE(tariff->currentText(), QString());
        QCOMPARE(tariff->itemText(1), QStringLiteral("1 - Patient").leftJustified(65));
        QVERIFY(!win.c<QCheckBox>("CheckBox_ShowAll")->isVisible());
        QVERIFY(!win.c<QPushButton>("Button_DelPin")->isVisible());
        QVERIFY(win.c<QLineEdit>("Edit_SearchPIN")->isVisible());
        QCOMPARE(win.names(), (QStringList { "Meier", "Müller", "Schulz" }));

        auto *name = win.c<QLineEdit>("Edit_SearchName");
        QTest::keyClicks(name, QStringLiteral("m"));
        QCOMPARE(name->text(), QStringLiteral("M"));
        QCOMPARE(name->cursorPosition(), 1);
        QCOMPARE(win.names(), (QStringList { "Meier", "Müller" }));
        name->setText(name->text() + QStringLiteral("ü"));
        QCOMPARE(win.names(), QStringList { "Müller" });
        // the list keeps the first person selected; DBEdit1 holds its PATID
        QCOMPARE(win.c<QLineEdit>("DBEdit1")->text(), win.page->Model()->PatIdAt(0));

        // Backspace in the list clears every search field at once
        win.c<QLineEdit>("Edit_SearchPIN")->setText(QStringLiteral("1"));
        auto *grid = win.c<QTableView>("DBGrid");
        QTest::keyClick(grid, Qt::Key_Backspace);
        QCOMPARE(name->text(), QString());
        QCOMPARE(win.c<QLineEdit>("Edit_SearchPIN")->text(), QString());
        QCOMPARE(win.names().size(), 3);
        // letters typed into the list go to the name field
        QTest::keyClicks(grid, QStringLiteral("S"));
        QCOMPARE(name->text(), QStringLiteral("S"));
        QCOMPARE(win.names(), QStringList { "Schulz" });

        // the birth-date field gets the typing aid and adds no condition until complete
        QTest::keyClick(grid, Qt::Key_Escape);
        auto *geb = win.c<QLineEdit>("Edit_SearchGebDatum");
        QTest::keyClicks(geb, QStringLiteral("01"));
        QCOMPARE(geb->text(), QStringLiteral("01."));
        QCOMPARE(win.names().size(), 3);
        QTest::keyClicks(geb, QStringLiteral("03"));
        QCOMPARE(geb->text(), QStringLiteral("01.03.") + QString::number(QDate::currentDate().year()));
        QCOMPARE(win.names().size(), 0);
        geb->clear();

        // the tariff filter
        tariff->setCurrentIndex(2); // "12 - Station"
        QCOMPARE(win.names().size(), 0);
        tariff->setCurrentIndex(0);
        QCOMPARE(win.names().size(), 3);
    }

    void rightsOfTheUser()
    {
        UserRights = QStringLiteral(",PR,T2,");
        DebugMode = true;
        Window win;
        QCOMPARE(win.names(), QStringList { "Meier" });
        QVERIFY(!win.c<QLineEdit>("Edit_SearchPIN")->isVisible());
        QCOMPARE(win.c<QLabel>("Label_SearchPIN")->text(), QStringLiteral("Ruf-Nr.:"));
        QVERIFY(win.c<QCheckBox>("CheckBox_ShowAll")->isVisible());
        // the PIN column needs the overview option and KX
        win.pinOverview->setChecked(true);
        QCOMPARE(win.page->Model()->PinColumn(), -1);
        // "Alle zeigen" lists the discharged person of the user's tariffs too
        UserRights = QStringLiteral(",KX,T12,");
        win.c<QCheckBox>("CheckBox_ShowAll")->click();
        QCOMPARE(win.names(), QStringList { "Mohn" });
        QCOMPARE(win.page->Model()->PinColumn(), 2);
        QCOMPARE(win.page->Model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("pin"));
        win.pinOverview->setChecked(false);
        QCOMPARE(win.page->Model()->PinColumn(), -1);
        // no tariff right: nothing, whatever is typed
        UserRights = QStringLiteral(",KX,");
        win.c<QLineEdit>("Edit_SearchName")->setText(QStringLiteral("M"));
        QVERIFY(win.names().isEmpty());
    }

    void admitAndEdit()
    {
        ScriptedPrompter prompter;
        UserRights = QStringLiteral(",KX,PR,T1,T2,T3,");
        Window win;
        QString title;
        onDialog([&](TForm_DatenArvelo &dlg) {
            title = dlg.windowTitle();
            auto *combo = dlg.findChild<QComboBox *>(QStringLiteral("ComboBox_Tarif"));
            combo->setCurrentIndex(combo->findText(QStringLiteral("3 - "), Qt::MatchStartsWith));
            dlg.findChild<QLineEdit *>(QStringLiteral("Edit_Name"))->setText(QStringLiteral("Aufnahme"));
            dlg.findChild<QPushButton *>(QStringLiteral("Button_OK"))->click();
        });
        win.c<QPushButton>("Button_Neu")->click();
        QCOMPARE(title, QStringLiteral("Personendaten - Wählen sie als Erstes den Tarif aus!"));
        // a person of a tariff without PIN has none, so the list (which needs a PIN) shows it with the empty one
        QCOMPARE(m_site.value(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE NAME = 'Aufnahme'")).toInt(), 1);
        QVERIFY(win.names().contains(QStringLiteral("Aufnahme")));

        win.c<QLineEdit>("Edit_SearchName")->setText(QStringLiteral("Schulz"));
        QString patId, pinLabel;
        onDialog([&](TForm_DatenArvelo &dlg) {
            patId = dlg.PatId();
            pinLabel = dlg.findChild<QLabel *>(QStringLiteral("Label_PatPIN"))->text();
            dlg.findChild<QPushButton *>(QStringLiteral("Button_Cancel"))->click();
        });
        QTest::keyClick(win.c<QTableView>("DBGrid"), Qt::Key_Return);
        QCOMPARE(patId, win.page->Model()->PatIdAt(0));
        QCOMPARE(pinLabel, QStringLiteral("Ruf-Nr.:"));
    }

    void debugDelete()
    {
        ScriptedPrompter prompter;
        DebugMode = true;
        const int id = m_site.person(QStringLiteral("Weg"), QStringLiteral("W"), QStringLiteral("9911"), 1);
        m_site.dm.ExecSQL(QStringLiteral("INSERT INTO KASSENBUCH (PATID, KONTOIDX) VALUES (?, 6)"), { id });
        Window win;
        win.c<QLineEdit>("Edit_SearchName")->setText(QStringLiteral("Weg"));
        prompter.answer(TPrompter::AnswerCancel);
        win.c<QPushButton>("Button_DelPin")->click();
        QCOMPARE(win.names(), QStringList { "Weg" });
        prompter.answer(TPrompter::AnswerOk);
        win.c<QPushButton>("Button_DelPin")->click();
        QCOMPARE(prompter.texts().last(), QStringLiteral("Patient %1 wirklich löschen?").arg(id));
        QVERIFY(win.names().isEmpty());
        QCOMPARE(m_site.value(QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH WHERE PATID = ?"), { id }).toInt(), 0);
    }

    // Another workstation deleted the listed person: "Bearbeiten" says so and opens nothing.
    void personDeletedElsewhereOpensNoDialog()
    {
        ScriptedPrompter prompter;
        const int id = m_site.person(QStringLiteral("Fort"), QStringLiteral("F"), QStringLiteral("9922"), 1);
        Window win;
        win.c<QLineEdit>("Edit_SearchName")->setText(QStringLiteral("Fort"));
        QCOMPARE(win.names(), QStringList { "Fort" });
        m_site.dm.ExecSQL(QStringLiteral("DELETE FROM PIN WHERE PATID = ?"), { id });
        int opened = 0;
        countDialog(opened);
        win.c<QPushButton>("Button_Daten")->click();
        QCOMPARE(opened, 0);
        QCOMPARE(prompter.texts(), QStringList { "Diese Person ist nicht mehr gespeichert." });
        QVERIFY(win.names().isEmpty());
    }

    // The database is shut down while the page is open: the user hears of it once, sees no
    // list of before and gets no dialog on data that could not be read; back online, the
    // search lists again.
    void databaseAway()
    {
        ScriptedPrompter prompter;
        QStringList reported;
        TErrorHandlerScope handler([&](const QString &message) { reported << message; });
        int dialogs = 0;
        Window win;
        QVERIFY(win.names().contains(QStringLiteral("Schulz")));
        QString out;
        QVERIFY2(ShutDownDatabase(m_site.fdb.path(), &out), qPrintable(out));
        const auto bringBack = qScopeGuard([&] {
            BringDatabaseOnline(m_site.fdb.path());
            m_site.dm.CheckConnection(true);
        });

        // the list still shows the persons read before: "Bearbeiten" cannot read the person
        countDialog(dialogs);
        win.c<QPushButton>("Button_Daten")->click();
        QCOMPARE(dialogs, 0);
        QCOMPARE(prompter.texts().size(), 1);
        const QString away = QStringLiteral("Die Datenbank ist nicht erreichbar: ");
        QVERIFY2(prompter.texts().first().startsWith(away) && prompter.texts().first().size() > away.size(),
            qPrintable(prompter.texts().first()));

        // typing: the list empties, no further message
        QTest::keyClicks(win.c<QLineEdit>("Edit_SearchName"), QStringLiteral("Me"));
        QVERIFY(win.names().isEmpty());
        QCOMPARE(prompter.texts().size(), 1);

        // "Aufnahme" without a tariff list: no dialog, the message again
        countDialog(dialogs);
        win.c<QPushButton>("Button_Neu")->click();
        QCOMPARE(dialogs, 0);
        QCOMPARE(prompter.texts().size(), 2);
        QVERIFY2(prompter.texts().last().startsWith(away), qPrintable(prompter.texts().last()));

        // every failure reached the handler of unhandled errors with its reason
        QVERIFY(!reported.isEmpty());
        for (const QString &r : reported)
            QVERIFY2(!r.trimmed().isEmpty(), "an error without text");

        QVERIFY2(BringDatabaseOnline(m_site.fdb.path(), &out), qPrintable(out));
        QVERIFY(m_site.dm.CheckConnection(true));
        win.page->Reconnected();
        QCOMPARE(win.names(), QStringList { "Meier" });
        QCOMPARE(prompter.texts().size(), 2);
    }
};

QTEST_MAIN(TestPersonSearchPage)
#include "tst_personsearchpage.moc"
