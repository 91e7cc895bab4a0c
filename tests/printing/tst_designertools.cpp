/*
 * Drives the form designer's tool window (TForm2), its canvas window (TForm1) and the shared
 * TDesigner document through Qt Test slots, checking the document, the tree's child nodes, the
 * modified flag, window titles and the texts the prompter recorded. Most tests build a Designer2,
 * which points the program folder and QSettings at a temporary directory before the windows exist,
 * then find controls by object name and queue answers for questions and file dialogs on its
 * ScriptedPrompter. The error-log tests instead build a TDesigner on the stack, set the global
 * Designer by hand and reset it to null before returning. FailingSync and SmallDisk make a save
 * fail for the save-failure rows.
 */
#include "LogDir.h"
#include "ScriptedPrompter.h"
#include "SmallDisk.h"
#include "UCfg.h"
#include "UDesigner.h"
#include "UDesignerCanvas.h"
#include "UDesignerTools.h"
#include "UErrorHandlers.h"
#include "UFileSave.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

namespace {
// Screen metrics handed to the canvas windows and documents these tests construct, so every test
// measures layouts the same way.
const TScreenMetrics kScreen { 1280, 1024, 320, 256, 96 };
// Placeholder text that unused recent-file slots and their menu actions carry; expected lists are
// written with it rather than with empty strings.
const QString Empty = QStringLiteral("<leer>");

// If QUORPBX_SOURCE_DIR is unset, qEnvironmentVariable yields an empty string and the path starts
// at "/tests", so the data file is not found.
QString dataFile(const QString &name)
{
    return qEnvironmentVariable("QUORPBX_SOURCE_DIR") + "/tests/data/printing/" + name;
}

// Reads the whole file as Latin-1 and splits on CRLF, skipping empty pieces so a trailing CRLF
// adds no empty last line; a file that cannot be opened gives an empty list, which then fails the
// callers' size checks.
QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(f.readAll()).split("\r\n", Qt::SkipEmptyParts);
}

// The designer's two windows as the launcher opens them, in a program folder and settings of
// their own.
struct Designer2
{
    // Declared first, so it is created before the windows and removed only after the destructor
    // body has deleted them.
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // A QPointer, so it turns null once the window has deleted itself after closing;
    // closedAndFreed and the destructor rely on that.
    QPointer<TForm2> form;

    // The environment and settings path are set before any window is built, so the windows read
    // and write only inside the temporary folder; the macro file is copied in beforehand so the
    // tool window finds it when constructed.
    explicit Designer2(bool withMacros = false)
    {
        qputenv("QUORPBX_HOME", dir.path().toUtf8());
        // A fresh user-scope ini path means the recent-file list starts with five placeholders, as
        // recentFiles checks first.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        if (withMacros)
            QFile::copy(dataFile("makros.txt"), path("makros.txt"));
        form = new TForm2;
        (new TForm1(form, kScreen))->show();
        form->show();
    }
    ~Designer2()
    {
        // After a close that went through, Form1 and form are both null (closeQuestion checks
        // this), and deleting null does nothing, so this holds for closed and open windows alike.
        delete Form1;
        delete form;
    }
    // Dereferences the global document without a check; it is valid only while the windows are
    // alive.
    TDesigner &doc() const { return *Designer; }
    QString path(const QString &name) const { return dir.path() + "/" + name; }
    // Searches the tool window's children by object name; when none matches it logs the name and
    // returns null, so a renamed control shows up in the test output.
    template <class T> T *find(const char *name) const
    {
        T *w = form->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qWarning("no control %s", name);
        return w;
    }
    // Takes the first exact match in any depth of the given column; with duplicate texts such as
    // "Anschrift" that is the first in the tree's search order. A failed QVERIFY here leaves only
    // this helper, marking the test failed.
    void selectNode(const QString &text, int column = 0)
    {
        auto *tree = find<QTreeWidget>("TreeView1");
        const auto items = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive, column);
        QVERIFY(!items.isEmpty());
        tree->setCurrentItem(items.first());
    }
    // Collects the first-column texts of the children of every item carrying the text, so with
    // duplicate node names the children of all matches are joined.
    QStringList childrenOf(const QString &text)
    {
        auto *tree = find<QTreeWidget>("TreeView1");
        QStringList names;
        for (QTreeWidgetItem *item : tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive))
            for (int i = 0; i < item->childCount(); ++i)
                names << item->child(i)->text(0);
        return names;
    }
    // Processes the window's deferred deletion after it closed.
    bool closedAndFreed()
    {
        // Runs the pending deleteLater requests now; without this the closed window would still
        // exist and the QPointer would not yet be null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form.isNull();
    }
};
// A device whose sync fails, as a failing disk's does.
class FailingSync : public TFileSaveOps
{
public:
    // Registration is global: the destructor sets null rather than restoring an earlier instance,
    // so only one may exist at a time.
    FailingSync() { SetFileSaveOps(this); }
    ~FailingSync() override { SetFileSaveOps(nullptr); }
    int Sync(int) override
    {
        errno = EIO;
        return -1;
    }
};

// Gives an empty array when the file cannot be opened, so comparing with an earlier non-empty
// snapshot fails when the file has gone.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// Qt Test runs each private slot as a test function; a slot named X_data supplies the rows, and X
// runs once per row fetching its columns with QFETCH.
class TestDesignerTools : public QObject
{
    Q_OBJECT

private slots:
    // Saving puts new files first and keeps the five newest; a file already listed (in any
    // letter case) keeps its place; the menu shows the list.
    void recentFiles_data()
    {
        QTest::addColumn<QStringList>("saves");
        QTest::addColumn<QStringList>("expected");
        // One save fills the first slot and leaves the other four as placeholders.
        QTest::newRow("first save") << QStringList { "a" } << QStringList { "a", Empty, Empty, Empty, Empty };
        QTest::newRow("sixth file drops the oldest")
            << QStringList { "a", "b", "c", "d", "e", "f" } << QStringList { "f", "e", "d", "c", "b" };
        QTest::newRow("listed file keeps its place")
            << QStringList { "a", "b", "c", "a" } << QStringList { "c", "b", "a", Empty, Empty };
        QTest::newRow("letter case does not count")
            << QStringList { "a", "b", "A" } << QStringList { "b", "a", Empty, Empty, Empty };
    }
    void recentFiles()
    {
        QFETCH(QStringList, saves);
        QFETCH(QStringList, expected);
        Designer2 d;
        QCOMPARE(TForm2::RecentFiles(), QStringList(5, Empty));
        for (const QString &name : saves) {
            const QString file = d.path(name + ".form");
            // The save dialog is answered with the file; the overwrite question appears only when
            // the file already exists, as for the second "a", and is answered Yes.
            d.prompter.answerFile(file);
            if (QFileInfo::exists(file))
                d.prompter.answer(TPrompter::AnswerYes); // overwrite
            d.form->Formularspeichern1Click();
            QVERIFY(d.form->Saved());
        }
        QStringList want;
        for (const QString &e : expected)
            want << (e == Empty ? Empty : d.path(e + ".form"));
        QCOMPARE(TForm2::RecentFiles(), want);
        // The five menu actions mLastUsed0 to mLastUsed4 must show the list in the same order.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(d.form->findChild<QAction *>(QStringLiteral("mLastUsed%1").arg(i))->text(), want.at(i));
    }

    // A recent entry opens its file after the save question; "<leer>" does nothing at all.
    void openRecentFile()
    {
        // Saves a layout with one field to "erstes.form", then adds a second field and marks the
        // layout changed, so opening the file both asks the save question and has something to
        // discard.
        Designer2 d;
        d.doc().AddTextField("Erstes", 100, 100, 1, 1);
        d.prompter.answerFile(d.path("erstes.form"));
        d.form->Formularspeichern1Click();
        d.doc().AddTextField("Zweites", 100, 200, 1, 1);
        d.form->SetModified(true);
        // Clears what was recorded so far, so the checks below see only the prompts of the clicks
        // that follow.
        d.prompter.clear();

        // Slot 1 holds only the placeholder: no prompt appears and both fields stay.
        d.form->LastUsedClick(1);
        QVERIFY(d.prompter.shown().isEmpty());
        QCOMPARE(d.doc().TextFields().size(), 2);

        // No to the save question discards the second field before the file is read in.
        d.prompter.answer(TPrompter::AnswerNo);
        d.form->LastUsedClick(0);
        QCOMPARE(d.doc().TextFields().size(), 1);
        QCOMPARE(d.doc().TextFields().first()->Text, QStringLiteral("Erstes"));
        // The tree is rebuilt from the loaded layout, so its one field is again named Textfeld_0.
        QCOMPARE(d.childrenOf("Textfelder"), QStringList { "Textfeld_0" });
        QVERIFY(!d.form->Modified());
        QCOMPARE(d.form->windowTitle(), QStringLiteral("quorFDesigner [erstes.form]"));
    }

    // A recent file that vanished is said to be missing; the layout in the designer stays with
    // its own name, so that a save cannot write it over the file when it comes back.
    void vanishedRecentFile()
    {
        // Saves "weg.form", deletes it, resets the designer and starts a new changed layout whose
        // only link to the file is the recent entry.
        Designer2 d;
        d.doc().AddTextField("Weg", 100, 100, 1, 1);
        d.prompter.answerFile(d.path("weg.form"));
        d.form->Formularspeichern1Click();
        QVERIFY(QFile::remove(d.path("weg.form")));
        d.form->Designerzurcksetzen1Click();
        d.doc().AddTextField("Neu", 100, 200, 1, 1);
        d.form->SetModified(true);
        d.prompter.clear();

        // The one prompt is the missing-file message; no save question comes first.
        d.form->LastUsedClick(0);
        QCOMPARE(d.prompter.shown().size(), 1);
        QCOMPARE(d.prompter.shown().at(0).kind, ScriptedPrompter::MessageBox);
        QVERIFY(d.prompter.texts().at(0).contains("nicht vorhanden"));
        QVERIFY(d.prompter.texts().at(0).contains(d.path("weg.form")));
        // The layout does not take over the vanished file's name and stays changed with its own
        // content.
        QCOMPARE(d.form->CurrentFileName(), QString());
        QVERIFY(d.form->Modified());
        QCOMPARE(d.doc().TextFields().size(), 1);
        QCOMPARE(d.doc().TextFields().first()->Text, QStringLiteral("Neu"));
        QStringList fonts;
        d.doc().GetFonts(fonts);
        // Five fonts, the same count a new layout has in stoppedLoadLeavesNoFileName.
        QCOMPARE(fonts.size(), 5);

        // The share comes back: saving asks for a name and leaves the file alone.
        QFile back(d.path("weg.form"));
        QVERIFY(back.open(QIODevice::WriteOnly));
        // A minimal valid layout file stands for the file coming back.
        back.write("[Fonts]\r\nMaxFontIdx=1\r\nFont1=Arial;8;\r\n");
        back.close();
        const QByteArray before = bytesOf(d.path("weg.form"));
        d.prompter.clear();
        // With no current file name the save goes through the save dialog; no file is queued, so
        // the dialog is cancelled and the file keeps its bytes.
        d.form->Formularspeichern2Click();
        QCOMPARE(d.prompter.shown().size(), 1);
        QCOMPARE(d.prompter.shown().at(0).kind, ScriptedPrompter::SaveDialog);
        QCOMPARE(bytesOf(d.path("weg.form")), before);
    }

    // A ";" pasted into a text block's memo: "Einfügen" and "Übernehmen" say why nothing was
    // taken, the block keeps its lines and the layout is not marked changed.
    void pastedSeparator_data()
    {
        QTest::addColumn<bool>("update");
        QTest::newRow("Einfügen") << false;
        QTest::newRow("Übernehmen") << true;
    }
    void pastedSeparator()
    {
        QFETCH(bool, update);
        Designer2 d;
        // The block is added to the document and its node to the tree by hand, then the changed
        // flag is cleared so the final check shows that the refused paste did not set it.
        const QString block = d.doc().AddTextBlock({ "Alt" }, 100, 100, 1, 1);
        d.form->AddElementNode(block);
        d.form->SetModified(false);
        // "Übernehmen" works on the block's own node and edit memo, "Einfügen" on the group node
        // and the insert memo.
        d.selectNode(update ? block : QStringLiteral("Textbloecke"));
        auto *memo = d.find<QPlainTextEdit>(update ? "Memo_TextBlockContent" : "Memo_TextBlock");
        memo->clear();
        // Pasting bypasses the typing filter that drops ";" in insertTextField, so the check on
        // the button is what refuses it.
        QGuiApplication::clipboard()->setText("Tel. 0123; Fax 0456");
        memo->setFocus();
        memo->paste();
        d.prompter.clear();
        d.find<QPushButton>(update ? "Button_UpdateTextBlock" : "Button_InsertTextBlock")->click();

        QCOMPARE(d.doc().TextBlocks().size(), 1);
        QCOMPARE(d.doc().TextBlocks().first()->Lines, QStringList { "Alt" });
        QCOMPARE(d.childrenOf("Textbloecke"), QStringList { block });
        QVERIFY(!d.form->Modified());
        QCOMPARE(d.prompter.texts().size(), 1);
        QVERIFY2(d.prompter.texts().at(0).contains("Zeile 1 enthält ein \";\""), qPrintable(d.prompter.texts().at(0)));
    }

    // Closing with changes: Yes saves and closes, a cancelled save keeps the window open with
    // the error box, No closes without saving, Cancel keeps it open. A closed window hands
    // unhandled errors back to the program.
    void closeQuestion_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("saveAs");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("message");
        // Shown when the save that a Yes started ends without a file.
        const QString notSaved = "Das Formular wurde nicht gespeichert. Beenden der Anwendung abgebrochen!";
        // An answer of -1 queues nothing, since the form must not ask when unchanged.
        QTest::newRow("unchanged closes unasked") << false << -1 << "" << true << false << "";
        QTest::newRow("yes saves") << true << int(TPrompter::AnswerYes) << "neu.form" << true << true << "";
        // Yes with no file queued: the save dialog is cancelled, the message appears and the
        // window stays.
        QTest::newRow("yes, save cancelled") << true << int(TPrompter::AnswerYes) << "" << false << false << notSaved;
        QTest::newRow("no discards") << true << int(TPrompter::AnswerNo) << "" << true << false << "";
        QTest::newRow("cancel keeps open") << true << int(TPrompter::AnswerCancel) << "" << false << false << "";
    }
    void closeQuestion()
    {
        QFETCH(bool, modified);
        QFETCH(int, answer);
        QFETCH(QString, saveAs);
        QFETCH(bool, closes);
        QFETCH(bool, written);
        QFETCH(QString, message);
        Designer2 d;
        d.doc().AddTextField("Text", 100, 100, 1, 1);
        d.form->SetModified(modified);
        if (answer >= 0)
            d.prompter.answer(TPrompter::Answer(answer));
        if (!saveAs.isEmpty())
            d.prompter.answerFile(d.path(saveAs));

        // close() returns whether the window accepted the close event.
        QCOMPARE(d.form->close(), closes);
        QCOMPARE(
            d.prompter.texts().contains("Es liegen noch Änderungen vor! Wollen Sie diese vor dem Beenden speichern?"),
            modified);
        QCOMPARE(d.prompter.texts().contains(message), !message.isEmpty());
        QCOMPARE(QFileInfo::exists(d.path("neu.form")), written);
        // Once closed, the window is freed and the globals Form2, Form1 and Designer are all null.
        QCOMPARE(d.closedAndFreed(), closes);
        QCOMPARE(Form2 == nullptr, closes);
        QCOMPARE(Form1 == nullptr, closes); // the canvas window and its document go too
        QCOMPARE(Designer == nullptr, closes);
        // True means the still-open designer took the error; after closing it is handed back and
        // the call returns false.
        QCOMPARE(ReportUnhandledError("Fehler"), !closes);
    }

    // The log starts empty with each designer and takes three lines per unhandled error.
    void errorLog()
    {
        QTemporaryDir dir;
        const QString log = dir.path() + "/errorlog.log";
        {
            // An old log with content shows that constructing the tool window removes it.
            QFile old(log);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("alt\r\n");
        }
        qputenv("QUORPBX_HOME", dir.path().toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        TDesigner doc(kScreen);
        // No canvas window exists here to supply the document, so the global is set to the stack
        // object and reset at the end so no later test sees it.
        Designer = &doc;
        auto *form = new TForm2;
        QCOMPARE(form->ErrorLogFile(), log);
        // The old log is gone, and nothing is written until an error arrives.
        QVERIFY(!QFileInfo::exists(log));
        QVERIFY(ReportUnhandledError("Division durch Null"));
        QVERIFY(ReportUnhandledError("Zugriffsverletzung"));
        const QStringList lines = fileLines(log);
        // Two errors at three lines each: a bracketed prefix with the class, the message, then 33
        // '#'.
        QCOMPARE(lines.size(), 6);
        QVERIFY(lines.at(0).startsWith('[') && lines.at(0).endsWith("] Exception Class: Exception"));
        QVERIFY(lines.at(1).endsWith("] Exception Message: Division durch Null"));
        QCOMPARE(lines.at(2), QString(33, '#'));
        QVERIFY(lines.at(4).endsWith("] Exception Message: Zugriffsverletzung"));
        delete form;
        Designer = nullptr;
    }

    // A program folder where the log cannot be written (here a folder holds its name): the error
    // goes to "faillog.log" in the working directory at once and is still there when the
    // designer opens again.
    void errorLogUnwritable()
    {
        // The helper that the fail log is read from with read().
        LogDir work;
        QTemporaryDir dir;
        const QString log = dir.path() + "/errorlog.log";
        // A folder at the log's path makes opening the log for writing fail.
        QVERIFY(QDir().mkdir(log));
        qputenv("QUORPBX_HOME", dir.path().toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
        TDesigner doc(kScreen);
        Designer = &doc;
        auto *form = new TForm2;
        // The error still counts as taken although the log could not be written.
        QVERIFY(ReportUnhandledError("Anweisung fehlgeschlagen: lock conflict on no wait transaction"));
        auto failLines
            = [&work] { return QString::fromLatin1(work.read("faillog.log")).split("\r\n", Qt::SkipEmptyParts); };
        const QStringList lines = failLines();
        QCOMPARE(lines.size(), 3);
        // The first fail-log line names the unwritable log inside "<File: ...>" before the usual
        // class entry.
        QVERIFY2(
            lines.at(0).contains("] <File: " + log + "> [") && lines.at(0).endsWith("] Exception Class: Exception"),
            qPrintable(lines.at(0)));
        QVERIFY(lines.at(1).endsWith("] Exception Message: Anweisung fehlgeschlagen: lock conflict on no wait "
                                     "transaction"));
        QCOMPARE(lines.at(2), QString(33, '#'));
        // Nothing waits to be written later; the fail log was written during the call.
        QVERIFY(PendingFailLog().isEmpty());
        delete form;

        // A second tool window leaves the fail log as it was, unlike errorlog.log, which is
        // removed at start.
        form = new TForm2;
        QCOMPARE(failLines(), lines);
        delete form;
        Designer = nullptr;
    }

    // "Formular laden..." with unsaved changes answered No keeps the layout until a file is
    // chosen; a chosen file replaces it.
    void loadKeepsLayoutUntilFileChosen()
    {
        Designer2 d;
        {
            // A separate document writes the file to load and is destroyed at the end of this
            // block; SaveToFile returns 0 on success.
            TDesigner other(kScreen);
            other.AddFont("Arial;8;");
            other.AddTextField("Geladen", 500, 600, 4, 2);
            QCOMPARE(other.SaveToFile(d.path("vorlage.form")), 0);
        }
        d.selectNode("Textfelder");
        d.find<QLineEdit>("LabeledEdit_TextField")->setText("Ungespeichert");
        d.find<QPushButton>("Button_InsertTextField")->click();
        QVERIFY(d.form->Modified());

        // No to the save question and no file queued, so the open dialog is cancelled and the
        // unsaved field stays.
        d.prompter.answer(TPrompter::AnswerNo); // and no file
        d.form->Formularladen1Click();
        // Two prompts: the save question, then the open dialog with its title.
        QCOMPARE(d.prompter.shown().size(), 2);
        QCOMPARE(d.prompter.shown().at(1).kind, ScriptedPrompter::OpenDialog);
        QCOMPARE(d.prompter.shown().at(1).text, QStringLiteral("Formulardatei laden..."));
        QCOMPARE(d.doc().TextFields().size(), 1);
        QCOMPARE(d.doc().TextFields().first()->Text, QStringLiteral("Ungespeichert"));
        QVERIFY(d.form->Modified());
        QCOMPARE(d.childrenOf("Textfelder"), QStringList { "Textfeld_0" });

        d.prompter.clear();
        // Cancel ends the command at the question, so no dialog follows.
        d.prompter.answer(TPrompter::AnswerCancel);
        d.form->Formularladen1Click();
        QCOMPARE(d.prompter.shown().size(), 1); // no dialog after Cancel

        d.prompter.clear();
        // Both answers are queued in order: No for the question, then the file for the open
        // dialog.
        d.prompter.answer(TPrompter::AnswerNo).answerFile(d.path("vorlage.form"));
        d.form->Formularladen1Click();
        QCOMPARE(d.doc().TextFields().size(), 1);
        const TTextField *t = d.doc().TextFields().first();
        QCOMPARE(t->Text, QStringLiteral("Geladen"));
        QCOMPARE(QPoint(t->X, t->Y), QPoint(500, 600));
        QCOMPARE(d.childrenOf("Textfelder"), QStringList { "Textfeld_0" });
        QVERIFY(!d.form->Modified());
        QCOMPARE(d.form->CurrentFileName(), d.path("vorlage.form"));
        // The title is refreshed by the timer handler, so it is called directly instead of
        // waiting.
        d.form->Timer1Timer();
        QCOMPARE(d.form->windowTitle(), QStringLiteral("quorFDesigner [vorlage.form]"));
        // Only saving adds to the list; opening a file leaves it unchanged.
        QCOMPARE(TForm2::RecentFiles(), QStringList(5, Empty)); // opening leaves the list
    }

    // The text field page inserts at the canvas's insertion position what the controls say;
    // a ";" cannot be typed; without fonts nothing is inserted.
    void insertTextField()
    {
        Designer2 d;
        const QPoint click(100, 200);
        // A left click on the canvas sets the insertion position, stored as the point the canvas's
        // ToTenthMm gives for the click.
        QTest::mouseClick(Form1->PaintBox(), Qt::LeftButton, Qt::NoModifier, click);
        const QPoint at = Form1->ToTenthMm(click);
        QCOMPARE(d.form->InsertionPosition(), at);
        d.selectNode("Textfelder");
        QVERIFY(d.find<QGroupBox>("groupbox_textfelder")->isVisible());
        auto *edit = d.find<QLineEdit>("LabeledEdit_TextField");
        // The ";" typed between the words is dropped, leaving "Summe netto".
        QTest::keyClicks(edit, "Summe; netto");
        QCOMPARE(edit->text(), QStringLiteral("Summe netto"));
        // Combo indexes map to document values: alignment index 2 gives AlignRight and position
        // index 4 gives EndOfInvoice, as checked below.
        d.find<QComboBox>("ComboBox_TextFeldAlign")->setCurrentIndex(2);
        d.find<QComboBox>("ComboBox_TextFeldPosCode")->setCurrentIndex(4);
        d.find<QPushButton>("Button_InsertTextField")->click();

        QCOMPARE(d.doc().TextFields().size(), 1);
        const TTextField *t = d.doc().TextFields().first();
        QCOMPARE(t->Text, QStringLiteral("Summe netto"));
        QCOMPARE(QPoint(t->X, t->Y), at);
        QCOMPARE(t->Alignment, int(FormFile::AlignRight));
        QCOMPARE(t->PageCode, int(FormFile::EndOfInvoice));
        QCOMPARE(d.childrenOf("Textfelder"), QStringList { "Textfeld_0" });
        QVERIFY(d.form->Modified());
        d.form->Timer1Timer();
        // The empty brackets stand for a layout not yet saved to any file.
        QCOMPARE(d.form->windowTitle(), QStringLiteral("quorFDesigner [] [- geändert -]"));
        QCOMPARE(Form1->windowTitle(), QStringLiteral("Formularvorschau [- geändert -]"));

        // Its own page shows it and takes changes back to the document.
        d.selectNode("Textfeld_0");
        QVERIFY(d.find<QGroupBox>("GroupBox_EditTextField")->isVisible());
        QCOMPARE(d.find<QLineEdit>("LabeledEdit_AktTextFieldContent")->text(), QStringLiteral("Summe netto"));
        QCOMPARE(d.find<QLineEdit>("LabeledEdit_TextField_PosX")->text(), QString::number(at.x()));
        // "x1" is not a number and is stored as 0.
        d.find<QLineEdit>("LabeledEdit_TextField_PosY")->setText("x1");
        d.find<QLineEdit>("LabeledEdit_TextField_CharDiff")->setText("15");
        // Sets the text field page's font to index 3 directly instead of through a font dialog.
        d.form->ChooseFont(TForm2::TextFieldFont, 3);
        d.find<QPushButton>("Button_UpdateTextField")->click();
        QCOMPARE(t->Y, 0); // no number counts as 0
        QCOMPARE(t->LetterSpacing, 15);
        QCOMPARE(t->Font, 3);

        // Clear removes the fonts as well, so inserting is refused with a message.
        d.doc().Clear();
        d.selectNode("Textfelder");
        d.find<QPushButton>("Button_InsertTextField")->click();
        QCOMPARE(d.doc().TextFields().size(), 0);
        QVERIFY(d.prompter.texts().contains(
            "Element konnte nicht eingefügt werden da keine Schriftarten ausgewählt wurden."));
    }

    // The table page writes the chosen column; column 0 chooses none; without fonts the
    // column count returns to the document's with the message.
    void tablePage()
    {
        Designer2 d;
        // The parent node is selected before its "Tabelle" child.
        d.selectNode("Vordefinierte Bereiche");
        d.selectNode("Tabelle");
        auto *count = d.find<QSpinBox>("SpinEdit_ColCount");
        auto *current = d.find<QSpinBox>("SpinEdit_CurrentCol");
        QCOMPARE(d.find<QLineEdit>("LabeledEdit_Page1Top")->text(), QStringLiteral("970"));
        // The column count is written to the document at once, and the current-column spin box's
        // maximum follows it.
        count->setValue(2);
        QCOMPARE(d.doc().GetColumnCount(), 2);
        QCOMPARE(current->maximum(), 2);
        QCOMPARE(d.find<QLineEdit>("LabeledEdit_TableHeader1")->text(), QStringLiteral("Keine Spalte ausgewählt"));

        // The spin box counts from 1 and the document from 0: current column 2 edits document
        // column 1.
        current->setValue(2);
        QCOMPARE(d.find<QLineEdit>("LabeledEdit_TableHeader1")->text(), QString());
        // The ";" in "Be;trag" is dropped while typing, so the header becomes "Betrag".
        QTest::keyClicks(d.find<QLineEdit>("LabeledEdit_TableHeader1"), "Be;trag");
        d.find<QLineEdit>("LabeledEdit_TableColWidth")->setText("250");
        d.find<QLineEdit>("LabeledEdit_TableColType")->setText("3");
        d.find<QLineEdit>("LabeledEdit_ZSRab")->setText("2");
        d.find<QComboBox>("ComboBox_TableColAlign")->setCurrentIndex(2);
        d.form->ChooseFont(TForm2::TableContentFont, 4);
        QCOMPARE(d.find<QLabel>("Label_TableFontArtikel")->text(), QStringLiteral("Tabelleninhalt [Arial;14;]"));
        // "oben" is not a number, so the page top becomes 0 on apply.
        d.find<QLineEdit>("LabeledEdit_PageTop")->setText("oben");
        d.find<QPushButton>("Button_ApplyTable")->click();
        QCOMPARE(d.doc().GetColumnHeaders(1).value(0), QStringLiteral("Betrag"));
        QCOMPARE(d.doc().GetColumnWidth(1), 250);
        QCOMPARE(d.doc().GetColumnType(1), 3);
        QCOMPARE(d.doc().GetColumnAlignment(1), int(FormFile::AlignRight));
        QCOMPARE(d.doc().GetColumnContentFont(1), 4);
        QCOMPARE(d.doc().GetZSRab(), 2);
        QCOMPARE(d.doc().PageTop, 0); // no number counts as 0
        // Document column 0 was not chosen and keeps width 0.
        QCOMPARE(d.doc().GetColumnWidth(0), 0);

        current->setValue(1);
        QCOMPARE(d.find<QLineEdit>("LabeledEdit_TableColWidth")->text(), QStringLiteral("0"));
        // Current column 0 chooses none: the width box shows -1 and the chosen font is -1.
        current->setValue(0);
        QCOMPARE(d.find<QLineEdit>("LabeledEdit_TableColWidth")->text(), QStringLiteral("-1"));
        QCOMPARE(d.form->ChosenFont(TForm2::TableContentFont), -1);

        // Clear leaves no fonts, so the count change to 5 is refused and the spin box falls back
        // to the document's 2.
        d.doc().Clear(); // no fonts
        d.doc().SetColumnCount(2);
        count->setValue(5);
        QCOMPARE(count->value(), 2);
        QCOMPARE(d.doc().GetColumnCount(), 2);
        QVERIFY(d.prompter.texts().contains("Änderungen nicht möglich, da keine Schriftarten ausgewählt wurden."));
    }

    // Del, Ctrl+C and Ctrl+V in the tree act on element nodes only.
    void treeKeys()
    {
        Designer2 d;
        d.doc().AddTextField("Kopie", 120, 340, 4, 2);
        // Adding the node selects it, which the next check relies on for the copy.
        d.form->AddElementNode("Textfeld_0");
        auto *tree = d.find<QTreeWidget>("TreeView1");
        QCOMPARE(d.form->SelectedElementName(), QStringLiteral("Textfeld_0"));
        QTest::keyClick(tree, Qt::Key_C, Qt::ControlModifier);
        // The paste creates Textfeld_1 with the copied text and selects it.
        QTest::keyClick(tree, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(d.childrenOf("Textfelder"), (QStringList { "Textfeld_0", "Textfeld_1" }));
        QCOMPARE(d.form->SelectedElementName(), QStringLiteral("Textfeld_1"));
        QCOMPARE(d.doc().GetTextFieldText("Textfeld_1"), QStringLiteral("Kopie"));
        QVERIFY(d.form->Modified());

        // A click in the tree selects the element on the canvas too.
        QTreeWidgetItem *first = tree->findItems("Textfeld_0", Qt::MatchExactly | Qt::MatchRecursive).first();
        // The click goes to the viewport at the centre of the item's rectangle, where Qt item
        // views take mouse input.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(first).center());
        QCOMPARE(d.doc().SelectedElements(), QStringList { "Textfeld_0" });

        d.selectNode("Textfelder");
        // Delete on the group node removes nothing.
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(d.doc().TextFields().size(), 2);
        d.selectNode("Textfeld_0");
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(d.childrenOf("Textfelder"), QStringList { "Textfeld_1" });
        QCOMPARE(d.doc().TextFields().size(), 1);
    }

    // "Formular speichern" that cannot write keeps the old layout, tells why and leaves the
    // layout marked changed.
    void failedSaveKeepsLayoutChanged_data()
    {
        // Each row selects one way for the second save to fail and a text its message must
        // contain.
        QTest::addColumn<QString>("disk");
        QTest::addColumn<QString>("reason"); // part of the message
        QTest::newRow("full file system") << "full"
                                          << "No space left on device";
        QTest::newRow("failing device") << "failing"
                                        << "Input/output error";
        QTest::newRow("read-only layout") << "read-only"
                                          << "schreibgeschützt";
    }
    void failedSaveKeepsLayoutChanged()
    {
        QFETCH(QString, disk);
        QFETCH(QString, reason);
        // Created for every row, but only the "full" row uses it; without a mounted file system
        // that row is skipped.
        SmallDisk small(32);
        if (disk == "full" && !small.mounted())
            QSKIP("needs root to mount a small file system");
        Designer2 d;
        // Only the "full" row saves onto the small file system; the others use the temporary
        // folder.
        const QString file = disk == "full" ? small.path("evn.form") : d.path("evn.form");
        d.doc().AddTextField("Rechnung", 1200, 300, 1, 1);
        d.prompter.answerFile(file);
        d.form->Formularspeichern1Click();
        QVERIFY(d.form->Saved());
        const QByteArray before = bytesOf(file);
        // A non-empty snapshot, so an unchanged file can be told from one emptied by the failed
        // save.
        QVERIFY(before.size() > 100);

        // Three hundred more fields give the second save more to write than the first.
        for (int i = 0; i < 300; ++i)
            d.doc().AddTextField(QStringLiteral("Zeile %1 mit etwas Text").arg(i), 100, 400 + i, 4, 1);
        d.form->SetModified(true);
        // Held until the test returns, so the failing sync stays in place for the save and is
        // removed afterwards.
        std::unique_ptr<FailingSync> failing;
        if (disk == "full")
            small.Fill();
        else if (disk == "failing")
            failing = std::make_unique<FailingSync>();
        else
            QVERIFY(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        d.form->Formularspeichern2Click();

        // The failed save leaves the file with its old bytes, and the layout stays unsaved and
        // marked changed.
        QCOMPARE(bytesOf(file), before);
        QVERIFY(!d.form->Saved());
        QVERIFY(d.form->Modified());
        d.form->Timer1Timer();
        QCOMPARE(d.form->windowTitle(), QStringLiteral("quorFDesigner [evn.form] [- geändert -]"));
        // The last prompt carries the row's reason text.
        QVERIFY2(d.prompter.texts().last().contains(reason), qPrintable(d.prompter.texts().last()));
    }

    // A load that stopped leaves no file to save over: "Formular speichern" asks for a name.
    void stoppedLoadLeavesNoFileName_data()
    {
        QTest::addColumn<QByteArray>("content");
        // A font count that is not a number.
        QTest::newRow("no fonts") << QByteArray("[PageSetup]\r\nPage1Top=970\r\n[Fonts]\r\nMaxFontIdx=x\r\n");
        // A column count far above the 20 columns the table page allows.
        QTest::newRow("damaged count") << QByteArray(
            "[Fonts]\r\nMaxFontIdx=1\r\nFont1=Arial;8;\r\n[Listen]\r\nSpaltenzahl=100000000\r\n");
    }
    void stoppedLoadLeavesNoFileName()
    {
        QFETCH(QByteArray, content);
        Designer2 d;
        const QString file = d.path("damaged.form");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();

        // OpenLayout returns false for both rows and leaves no current file name.
        QVERIFY(!d.form->OpenLayout(file));
        QCOMPARE(d.form->CurrentFileName(), QString());
        // The title keeps its trailing space but shows no file brackets.
        QCOMPARE(d.form->windowTitle(), QStringLiteral("quorFDesigner "));
        QStringList fonts;
        d.doc().GetFonts(fonts);
        QCOMPARE(fonts.size(), 5); // a new layout
        const int shown = d.prompter.shown().size();
        // No file name, so saving shows the save dialog; with nothing queued it is cancelled and
        // the damaged file keeps its content.
        d.form->Formularspeichern2Click(); // the save dialog, cancelled
        QCOMPARE(d.prompter.shown().size(), shown + 1);
        QCOMPARE(d.prompter.shown().last().kind, ScriptedPrompter::SaveDialog);
        QCOMPARE(bytesOf(file), content);
    }

    // The column count is applied when typing is finished: "12" over 8 columns never passes
    // through 1 column; "25" is cut to 20; shrinking past columns with settings asks first.
    void columnCountTyped()
    {
        Designer2 d;
        // The count grows one column at a time, so each column exists when its header and width
        // are set.
        for (int i = 0; i < 8; ++i) {
            d.doc().SetColumnCount(i + 1);
            d.doc().SetColumnHeader1(i, QStringLiteral("Kopf %1").arg(i));
            d.doc().SetColumnWidth(i, 100 + i);
        }
        d.selectNode("Vordefinierte Bereiche");
        d.selectNode("Tabelle");
        auto *count = d.find<QSpinBox>("SpinEdit_ColCount");
        QCOMPARE(count->value(), 8);
        // Ctrl+A selects the spin box text, the digits replace it and Return ends the typing.
        auto type = [&](const char *digits) {
            count->setFocus();
            QTest::keyClick(count, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(count, QString::fromLatin1(digits));
            QTest::keyClick(count, Qt::Key_Return);
        };
        // Were "12" applied key by key, the count would pass through 1 and lose columns 2 to 8;
        // the loop below shows their headers and widths kept.
        type("12");
        QCOMPARE(d.doc().GetColumnCount(), 12);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(d.doc().GetColumnHeaders(i).value(0), QStringLiteral("Kopf %1").arg(i));
            QCOMPARE(d.doc().GetColumnWidth(i), 100 + i);
        }
        // 25 is above the limit of 20 and is cut to 20 in both the document and the spin box.
        type("25");
        QCOMPARE(d.doc().GetColumnCount(), 20);
        QCOMPARE(count->value(), 20);

        // Going to 3 would drop columns 4 to 20, which hold settings; No keeps 20.
        d.prompter.answer(TPrompter::AnswerNo);
        type("3");
        QCOMPARE(d.doc().GetColumnCount(), 20);
        QCOMPARE(count->value(), 20);
        QVERIFY2(d.prompter.texts().last().startsWith("Die Spalten 4 bis 20 enthalten Einstellungen"),
            qPrintable(d.prompter.texts().last()));
        const int asked = d.prompter.texts().size();
        // Columns 9 to 20 hold no settings, so shrinking to 9 asks nothing and the prompt count
        // stays.
        type("9"); // columns 9 to 20 are empty: no question
        QCOMPARE(d.doc().GetColumnCount(), 9);
        QCOMPARE(d.prompter.texts().size(), asked);
        d.prompter.answer(TPrompter::AnswerYes);
        type("3");
        QCOMPARE(d.doc().GetColumnCount(), 3);
    }

    // Arrow keys on the canvas move the selected element only, never the address block while a
    // settings node is selected.
    void arrowKeysMoveOnlyElements()
    {
        Designer2 d;
        d.selectNode("Vordefinierte Bereiche");
        d.selectNode("Anschrift");
        // Inserting places the address block at (200, 500), the position checked below.
        d.find<QPushButton>("Button_InsertAnschrift")->click();
        QVERIFY(d.doc().HasAddressBlock());
        d.form->SetModified(false);
        // Arrow keys go to the canvas while each settings node is selected; the block must neither
        // move nor mark the layout changed.
        for (const char *node : { "Abstaende", "Tabelle", "Optionen" }) {
            d.selectNode(QString::fromLatin1(node));
            QTest::keyClick(Form1, Qt::Key_Right);
            QTest::keyClick(Form1, Qt::Key_Down);
        }
        int x = 0, y = 0;
        QVERIFY(d.doc().GetPosition("Anschrift", x, y));
        QCOMPARE(QPoint(x, y), QPoint(200, 500));
        QVERIFY(!d.form->Modified());

        auto *tree = d.find<QTreeWidget>("TreeView1");
        // Of the nodes named "Anschrift" the last is taken as the element node.
        QTreeWidgetItem *block = tree->findItems("Anschrift", Qt::MatchExactly | Qt::MatchRecursive).last();
        QVERIFY(block->parent());
        tree->setCurrentItem(block);
        QTest::keyClick(Form1, Qt::Key_Right);
        QVERIFY(d.doc().GetPosition("Anschrift", x, y));
        // One Right key moves the element by the tool window's cursor step.
        QCOMPARE(x, 200 + d.form->CursorStep());
        QVERIFY(d.form->Modified());
    }

    // Where graphics are placed, the designer says that they are not printed.
    void graphicPagesSayNotPrinted()
    {
        Designer2 d;
        d.selectNode("Grafiken");
        auto *note = d.find<QLabel>("Label_GrafikHinweis");
        QVERIFY(note->isVisible());
        QVERIFY(note->text().contains("nicht"));
        // The graphic field page shows the same note as the graphics page.
        QVERIFY(d.find<QLabel>("Label_GrafikFeldHinweis")->text() == note->text());
    }

    // A position that is no number is told to the user and logged; a number inserts the block
    // once, after which "Einfügen" stays disabled.
    void addressPosition()
    {
        Designer2 d;
        d.form->SetModified(false);
        d.selectNode("Vordefinierte Bereiche");
        d.selectNode("Anschrift");
        auto *insert = d.find<QPushButton>("Button_InsertAnschrift");
        QVERIFY(insert->isEnabled());
        // "12a" is not a number: the insert is refused with a message and the error is logged.
        d.find<QLineEdit>("LabeledEdit_Anschrift_PosX")->setText("12a");
        insert->click();
        QVERIFY(!d.doc().HasAddressBlock());
        QVERIFY(d.prompter.texts().contains("'12a' ist kein gültiger Integerwert"));
        QVERIFY(fileLines(d.form->ErrorLogFile())
                    .value(1)
                    .endsWith("Exception Message: '12a' ist kein gültiger Integerwert"));
        QVERIFY(!d.form->Modified());

        d.find<QLineEdit>("LabeledEdit_Anschrift_PosX")->setText("250");
        insert->click();
        // X comes from the edit; Y keeps 500.
        QVERIFY(d.doc().HasAddressBlock());
        int x = 0, y = 0;
        QVERIFY(d.doc().GetPosition("Anschrift", x, y));
        QCOMPARE(QPoint(x, y), QPoint(250, 500));
        // Only one address block can exist, so insert turns off and update turns on.
        QVERIFY(!insert->isEnabled());
        QVERIFY(d.find<QPushButton>("Button_UpdateAnschrift")->isEnabled());
        QCOMPARE(d.childrenOf("Anschrift"), QStringList { "Anschrift" });
    }

    // "makros.txt" (cp1252) fills the sorted list; the search selects the first match in any
    // letter case; the popup inserts the macro name at the caret or over the selection.
    void macros()
    {
        Designer2 d(true);
        auto *list = d.find<QListWidget>("ListBox_MacroList");
        // Four entries, sorted; the "ß" in the last one shows that the file is read as cp1252.
        QCOMPARE(d.find<QLabel>("Label_LoadedMacroList")->text(), QStringLiteral("makros.txt"));
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(0)->text(), QStringLiteral("<Anrede> Anrede der Person"));
        QCOMPARE(list->item(3)->text(), QStringLiteral("<Straße> Straße der Anschrift"));

        // Matching ignores letter case: "STRA" selects the "<Straße>" entry in row 3.
        d.find<QLineEdit>("Edit_SearchMacro")->setText("STRA");
        QCOMPARE(list->currentRow(), 3);
        d.find<QLineEdit>("Edit_SearchMacro")->setText("nummer");
        QCOMPARE(list->currentRow(), 2);

        auto *edit = d.find<QLineEdit>("LabeledEdit_TextField");
        edit->setText("Summe:  EUR");
        // Position 7 lies between the two spaces of "Summe:  EUR", so inserting "<Betrag>" there
        // gives "Summe: <Betrag> EUR".
        edit->setCursorPosition(7);
        // A right press makes the pressed control the macro target.
        QTest::mousePress(edit, Qt::RightButton);
        QCOMPARE(d.form->MacroTarget(), edit);
        d.form->PopupMenu_MacrosPopup();
        // Popup actions are named Item_ plus the list index; their text has the macro name, a tab
        // and the description, and only the name is inserted.
        QAction *betrag = d.form->MacroPopup()->findChild<QAction *>("Item_1");
        QVERIFY(betrag);
        QCOMPARE(betrag->text(), QStringLiteral("<Betrag>\tSumme über alles"));
        betrag->trigger();
        QCOMPARE(edit->text(), QStringLiteral("Summe: <Betrag> EUR"));
        QVERIFY(d.form->Modified());

        auto *memo = d.find<QPlainTextEdit>("Memo_TextBlock");
        memo->setPlainText("Sehr geehrte(r) XX,");
        QTextCursor c = memo->textCursor();
        // Characters 16 to 18 select "XX", which the macro replaces.
        c.setPosition(16);
        c.setPosition(18, QTextCursor::KeepAnchor);
        memo->setTextCursor(c);
        // The press goes to the memo's viewport, where QPlainTextEdit takes mouse input.
        QTest::mousePress(memo->viewport(), Qt::RightButton);
        QCOMPARE(d.form->MacroTarget(), memo);
        d.form->PopupMenu_MacrosPopup();
        d.form->MacroPopup()->findChild<QAction *>("Item_0")->trigger();
        QCOMPARE(memo->toPlainText(), QStringLiteral("Sehr geehrte(r) <Anrede>,"));

        // Clearing empties the list and the label that named the loaded file.
        d.find<QPushButton>("Button_ClearMacroList")->click();
        QCOMPARE(list->count(), 0);
        QVERIFY(d.find<QLabel>("Label_LoadedMacroList")->text().isEmpty());
    }

    // Without "makros.txt" a new layout has an empty list.
    void macrosMissing()
    {
        // Without withMacros no macro file is copied into the program folder.
        Designer2 d;
        QCOMPARE(d.find<QListWidget>("ListBox_MacroList")->count(), 0);
        QVERIFY(d.find<QLabel>("Label_LoadedMacroList")->text().isEmpty());
    }
};

// Builds the application object and runs every private slot of the test class in order.
QTEST_MAIN(TestDesignerTools)
#include "tst_designertools.moc"
