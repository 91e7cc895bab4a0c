/*
 * Drives the form-editor launcher, which ShowFormularoptionen creates and Form_Formularoptionen
 * points to, through its named child controls with real mouse clicks, and checks which designer
 * windows (Form1, Form2, Designer) it opens. The global pointers are checked to become null once
 * their windows are deleted. cleanup deletes the launcher and closes any open designer, so every
 * test starts with none. Settings and QUORPBX_HOME point into one temporary directory, and the
 * layouts the tests write there are the ones the launcher opens. Messages to the user are read
 * back from a ScriptedPrompter.
 */
#include "FakeDesignerLink.h"
#include "ScriptedPrompter.h"
#include "UDesignerCanvas.h"
#include "UDesignerTools.h"
#include "UFEditorStart.h"

#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString OneInstance = QStringLiteral("Eine Instanz des Formulareditors ist bereits geöffnet. Bitte schließen "
                                           "Sie den Formulareditor bevor Sie ihn erneut öffnen.");
}

class tst_FEditorStart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Looks the control up by object name in the current launcher. With no launcher or no such
    // child, the whole run stops through qFatal, so a renamed control fails loudly instead of
    // being used as null.
    template <class T> T *w(const char *name) const
    {
        T *c = Form_Formularoptionen ? Form_Formularoptionen->findChild<T *>(QLatin1String(name)) : nullptr;
        if (!c)
            qFatal("no control %s", name);
        return c;
    }

    QStringList entries() const
    {
        QStringList l;
        auto *list = w<QListWidget>("ListBox_verfFormulare");
        for (int i = 0; i < list->count(); ++i)
            l << list->item(i)->text();
        return l;
    }

    void clickEntry(int row)
    {
        auto *list = w<QListWidget>("ListBox_verfFormulare");
        // Clicks the centre of the row's rectangle on the viewport, so selection goes through the
        // same mouse handling as a user's click. That selection is what enables the edit button.
        QTest::mouseClick(
            list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(row)).center());
    }

    // Closing the tool window closes the canvas window the launcher opened with it.
    static void closeDesigner()
    {
        QVERIFY(Form1);
        QVERIFY(Form2);
        QVERIFY(!Form1->close()); // the canvas alone cannot close
        QVERIFY(Form2->close());
        // Posted deleteLater calls run only here; without this the pointers checked below would
        // still be set.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Form1);
        QVERIFY(!Form2);
        QVERIFY(!Designer);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Redirects user-scope INI settings into the temporary directory, so nothing read or
        // written during the tests reaches the user's own settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
        qputenv("QUORPBX_HOME", m_dir.path().toUtf8());
    }

    void cleanup()
    {
        delete Form_Formularoptionen;
        // The pointer clears itself on delete, so the next ShowFormularoptionen builds a new
        // window rather than reusing this one.
        QVERIFY(!Form_Formularoptionen);
        if (Form1)
            closeDesigner();
    }

    // The text is split at each ';' and blanks around a name are dropped, but empty pieces stay:
    // "evn.form;" gives two rows, the second empty, and "" gives one empty row.
    void listsTheTariffsLayouts_data()
    {
        QTest::addColumn<QString>("formulare");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("blank after the separator")
            << "evn.form; evnPIN.form" << QStringList({ "evn.form", "evnPIN.form" });
        QTest::newRow("trailing separator") << "evn.form;" << QStringList({ "evn.form", "" });
        QTest::newRow("empty text") << "" << QStringList({ "" });
    }
    void listsTheTariffsLayouts()
    {
        QFETCH(QString, formulare);
        QFETCH(QStringList, expected);
        ShowFormularoptionen(formulare);
        QCOMPARE(entries(), expected);
        QCOMPARE(Form_Formularoptionen->windowTitle(), QString("Weitere Formularoptionen -> Formular Editor"));
        QVERIFY(Form_Formularoptionen->windowFlags() & Qt::WindowStaysOnTopHint);
    }

    void madeOnceUntilClosedWithItsButton()
    {
        ShowFormularoptionen("a.form");
        TForm_Formularoptionen *first = Form_Formularoptionen;
        // The window's own close only hides it: the next "..." shows the old list.
        first->close();
        ShowFormularoptionen("b.form");
        QCOMPARE(Form_Formularoptionen, first);
        QCOMPARE(entries(), QStringList { "a.form" });
        QVERIFY(first->isVisible());

        // Unlike the window's own close, this button clears the global pointer at once, before the
        // deferred deletion runs, so the next call builds a fresh list from its new text.
        QTest::mouseClick(w<QPushButton>("Button_CloseFormDetails"), Qt::LeftButton);
        QVERIFY(!Form_Formularoptionen);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ShowFormularoptionen("b.form");
        QCOMPARE(entries(), QStringList { "b.form" });
    }

    void editOpensTheChosenLayout()
    {
        ScriptedPrompter prompter;
        {
            TDesigner d;
            d.AddFont("Arial;10;");
            d.AddTextField("Einzelverbindungsnachweis", 300, 400, FormFile::AllPages, FormFile::AlignLeft);
            // SaveToFile returns 0 on success; the saved layout holds one text field, which the
            // designer must show after opening.
            QCOMPARE(d.SaveToFile(m_dir.filePath("evnPIN.form")), 0);
        }
        ShowFormularoptionen("evn.form;evnPIN.form");
        auto *edit = w<QPushButton>("Button_Formularbearbeiten");
        QVERIFY(!edit->isEnabled());
        clickEntry(1);
        QVERIFY(edit->isEnabled());

        QTest::mouseClick(edit, Qt::LeftButton);
        QVERIFY(Form1);
        QVERIFY(Designer);
        QCOMPARE(Designer->TextFields().size(), 1);
        QCOMPARE(Designer->TextFields().first()->Text, QString("Einzelverbindungsnachweis"));
        QVERIFY(prompter.texts().isEmpty());

        // While it is open, neither button opens a second one.
        TForm1 *open = Form1;
        // With one designer open, each button press shows the one-instance message once, and Form1
        // keeps pointing to the same window.
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::mouseClick(w<QPushButton>("Button_NeuesFormular"), Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList({ OneInstance, OneInstance }));
        QCOMPARE(Form1, open);

        // Closed, it opens again; a new layout is empty.
        closeDesigner();
        QTest::mouseClick(w<QPushButton>("Button_NeuesFormular"), Qt::LeftButton);
        QVERIFY(Form1);
        QVERIFY(Designer->TextFields().isEmpty());
        // Still two: opening after the close showed no further message.
        QCOMPARE(prompter.texts().size(), 2);
    }

    // A layout refused as damaged opens no designer and says which file and key; the designer
    // does not count as open afterwards, so the next layout opens.
    void damagedLayoutOpensNothing()
    {
        ScriptedPrompter prompter;
        {
            QFile f(m_dir.filePath("kaputt.form"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Spaltenzahl=100000000 is a column count the loader refuses, so this file is reported
            // as damaged.
            f.write("[Fonts]\r\nMaxFontIdx=1\r\nFont1=Arial;8;\r\n[Listen]\r\nSpaltenzahl=100000000\r\n");
        }
        {
            TDesigner d;
            d.AddFont("Arial;10;");
            QCOMPARE(d.SaveToFile(m_dir.filePath("evn.form")), 0);
        }
        ShowFormularoptionen("kaputt.form;evn.form");
        clickEntry(0);
        QTest::mouseClick(w<QPushButton>("Button_Formularbearbeiten"), Qt::LeftButton);
        // Lets any window created and scheduled for deletion during the failed open be destroyed
        // before the pointers are checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!Form1);
        QVERIFY(!Form2);
        QCOMPARE(prompter.texts().size(), 1);
        QVERIFY2(prompter.texts().at(0).contains(m_dir.filePath("kaputt.form"))
                && prompter.texts().at(0).contains("[Listen] Spaltenzahl=100000000"),
            qPrintable(prompter.texts().at(0)));

        // The refused file left no open-designer state behind, so this edit opens at once.
        clickEntry(1);
        QTest::mouseClick(w<QPushButton>("Button_Formularbearbeiten"), Qt::LeftButton);
        QVERIFY(Form1);
        QCOMPARE(prompter.texts().size(), 1); // no "already open"
    }
};

QTEST_MAIN(tst_FEditorStart)
#include "tst_feditorstart.moc"
