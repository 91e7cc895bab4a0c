// The importer's window offscreen: its controls, the log, the operator's double click and the
// close question, on a service that imports files from a folder of a fresh database.

#include "ImportSite.h"
#include "ScriptedPrompter.h"
#include "UImporterService.h"
#include "UquorPBXImp.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextBlock>
#include <QtTest>

using namespace ImportFixtures;

namespace {
// Compared exactly, CR LF line ends included, with the text the prompter recorded for both the No
// and the Yes answer.
const QString CloseQuestion = QStringLiteral("Wenn sie das Programm beenden, dann werden keine\r\n"
                                             "Gebühren mehr erfasst!\r\n"
                                             "Wollen Sie wirklich das Programm beenden?");

// Saves module 1 again as the site does, with some settings changed.
void Reconfigure(ImportSite &site, const std::function<void(TGebSatzDefault &)> &tweak)
{
    // Settings go to the hospital.ini store in the site's database, which the service reads in
    // StartUp, so every test calls this before building the service.
    TMyDBIniFile store(site.db, QStringLiteral("hospital.ini"));
    TGebSatzDefault s;
    // Each call starts again from BaseSettings, so tweaks from an earlier call are not kept; the
    // folder, the *.txt mask and isNstAuto are set first, and the tweak may override them.
    BaseSettings(s);
    s.FileDir = site.importDir;
    s.FileMask = QStringLiteral("*.txt");
    s.isNstAuto = true;
    tweak(s);
    // The layouts live in a local array so the four pointers handed to SaveImportModule stay valid
    // for the call; each of the four flags is passed as true.
    std::array<TSetGS, 4> layouts{Layout(1), Layout(2), Layout(3), Layout(4)};
    SaveImportModule(store, TGebStore::Database, QStringLiteral("1"), s,
                     {&layouts[0], &layouts[1], &layouts[2], &layouts[3]}, {true, true, true, true});
}

QStringList Args(const ImportSite &site)
{
    // The program name comes first, as argv[0] would, followed by the site's arguments.
    return QStringList{QStringLiteral("quorPBXImp")} + site.Arguments();
}
} // namespace

class TestImporterWindow : public QObject
{
    Q_OBJECT

    QString m_startDir;
    // Removed with the test object; QUORPBX_HOME points the service at it for the language file.
    QTemporaryDir m_home; // program folder with the language file

private slots:
    void initTestCase()
    {
        // Set once, before any service is built; the zero waits let StartUp and the file scans run
        // without delay.
        qputenv("QUORPBX_START_WAIT_MS", "0");
        qputenv("QUORPBX_FILE_SETTLE_MS", "0");
        qputenv("QUORPBX_LOCK_STALE_MS", "1000");
        qputenv("QUORPBX_HOME", m_home.path().toUtf8());
        QFile lng(QDir(m_home.path()).filePath(QStringLiteral("quorPBX.lng")));
        QVERIFY(lng.open(QIODevice::WriteOnly));
        // Tab-separated DEU and ENG columns with CR LF lines; the second line gives the English
        // caption that the start-up test expects when Language is ENG.
        lng.write("DEU\tENG\r\nquorPBX Importer\tquorPBX Importer (EN)\r\n");
        lng.close();
        m_startDir = QDir::currentPath();
    }
    // Several tests switch to the site's work folder; this puts the start folder back after each
    // test function, a failed one included.
    void cleanup() { QDir::setCurrent(m_startDir); }

    void controls()
    {
        // Built from the program name alone, with no site and without StartUp, so only the
        // controls as constructed are checked.
        TImporterService service({QStringLiteral("quorPBXImp")});
        TForm_Import_quorPBX form(service);
        QCOMPARE(form.windowTitle(), QStringLiteral("quorPBX Importer"));
        auto *memo = form.findChild<QPlainTextEdit *>(QStringLiteral("aMemo"));
        auto *gauge = form.findChild<QProgressBar *>(QStringLiteral("Gauge_Asciiimport"));
        auto *menu = form.findChild<QMenu *>(QStringLiteral("PopupMenu_MemoAus"));
        auto *item = form.findChild<QAction *>(QStringLiteral("Ansichtanausschalten1"));
        QVERIFY(memo && gauge && menu && item);
        QVERIFY(gauge->isHidden());
        QVERIFY(menu->actions().contains(item));
        QCOMPARE(item->text(), QStringLiteral("Importansicht"));
        QVERIFY(item->isChecked());
        QVERIFY(!memo->isHidden());

        // the item switches the log off and on, also while the window is not on screen
        item->trigger();
        QVERIFY(memo->isHidden());
        QVERIFY(!item->isChecked());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        item->trigger();
        // Once the window is shown, isVisible proves the log is really on screen, not only not
        // hidden.
        QVERIFY(memo->isVisible());
        QVERIFY(item->isChecked());
        item->trigger();
        QVERIFY(!memo->isVisible());
        QVERIFY(!item->isChecked());
    }

    void addLogLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << QStringLiteral("loesche File ...") << QStringLiteral("loesche File ...");
        // Control bytes are shown by name in angle brackets and bytes from 127 up by their decimal
        // code, so DEL becomes <127> and the umlaut <252>.
        QTest::newRow("received record") << QStringLiteral("\x02" "0815 0301234567\x03\r")
                                         << QStringLiteral("<STX>0815 0301234567<ETX><CR>");
        QTest::newRow("bytes from 127 up") << QStringLiteral("STRG+F gedrückt, <ACK> wurde gesendet\x7f")
                                           << QStringLiteral("STRG+F gedr<252>ckt, <ACK> wurde gesendet<127>");
    }
    void addLogLine()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        TImporterService service({QStringLiteral("quorPBXImp")});
        TForm_Import_quorPBX form(service);
        form.AddLogLine(QStringLiteral("vorher"));
        form.AddLogLine(text);
        // Lines are joined by one newline, with none after the last.
        QCOMPARE(form.aMemo->toPlainText(), QStringLiteral("vorher\n") + shown);
        // what the service logs reaches the window the same way
        emit service.logLine(text);
        QCOMPARE(form.aMemo->document()->lastBlock().text(), shown);
    }

    void logKeepsTheNewestLines()
    {
        TImporterService service({QStringLiteral("quorPBXImp")});
        TForm_Import_quorPBX form(service);
        // Of 1000 lines about 300 remain; with 300 kept the first is Zeile 700 and the last Zeile
        // 999, which shows the oldest are dropped and the order kept.
        for (int i = 0; i < 1000; ++i)
            form.AddLogLine(QStringLiteral("Zeile %1").arg(i));
        const QStringList lines = form.aMemo->toPlainText().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 295 && lines.size() <= 301, qPrintable(QString::number(lines.size())));
        QCOMPARE(lines.last(), QStringLiteral("Zeile 999"));
        QCOMPARE(lines.first(), QStringLiteral("Zeile %1").arg(1000 - lines.size()));
    }

    // After the configuration is loaded the window is translated, the log starts empty, and it
    // is shown exactly with Debug on, the menu's check mark with it.
    void startUpTranslatesAndShowsLogByDebug_data()
    {
        QTest::addColumn<bool>("debug");
        QTest::newRow("debug on") << true;
        QTest::newRow("debug off") << false;
    }
    void startUpTranslatesAndShowsLogByDebug()
    {
        QFETCH(bool, debug);
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        Reconfigure(site, [&](TGebSatzDefault &s) { s.Debug = debug; });
        // Written after Reconfigure into the Admin section of the same store, so StartUp loads the
        // ENG column.
        TMyDBIniFile(site.db, QStringLiteral("hospital.ini"))
            .WriteString(QStringLiteral("Admin"), QStringLiteral("Language"), QStringLiteral("ENG"));
        QDir::setCurrent(site.work.path());
        TImporterService service(Args(site));
        TForm_Import_quorPBX form(service);
        // A line logged before StartUp must be gone afterwards, because StartUp empties the log.
        form.AddLogLine(QStringLiteral("von vorher"));
        QVERIFY(service.StartUp());
        QCOMPARE(form.windowTitle(), QStringLiteral("quorPBX Importer (EN)"));
        QVERIFY(!form.aMemo->toPlainText().contains(QStringLiteral("von vorher")));
        // isHidden is used because the form is never shown in this test.
        QCOMPARE(!form.aMemo->isHidden(), debug);
        QCOMPARE(form.Ansichtanausschalten1->isChecked(), debug);
        // a drain puts the translated caption back
        service.QueueTimer();
        QCOMPARE(form.windowTitle(), QStringLiteral("quorPBX Importer (EN)"));
        service.Close();
    }

    // The folder is scanned every 5 minutes; a double click on the log scans it at once.
    void doubleClickScansAtOnce()
    {
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        // 300 seconds, so no timed scan comes during the test; only the first scan at start does.
        Reconfigure(site, [](TGebSatzDefault &s) { s.TimerTime = 300; });
        QDir::setCurrent(site.work.path());
        TImporterService service(Args(site));
        TForm_Import_quorPBX form(service);
        form.show();
        QVERIFY(service.StartUp());
        // The file is dropped only after the first scan, so it stays in the folder until something
        // else triggers a scan.
        QTest::qWait(200); // the first scan, of the empty folder
        site.Drop(QStringLiteral("a.txt"), {Record("O", "201", "0301234567", 7), Record("O", "202", "04711", 3)});
        QTest::qWait(300);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 0);
        // The double click goes to the viewport, which receives a QPlainTextEdit's mouse events;
        // the count is checked at once, so the import must be done when the click returns.
        QTest::mouseDClick(form.aMemo->viewport(), Qt::LeftButton);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 2);
        QVERIFY(QDir(site.importDir).entryList({QStringLiteral("*.txt")}, QDir::Files).isEmpty());
        QVERIFY(form.aMemo->toPlainText().contains(QStringLiteral("lese File ein...")));
        service.Close();
    }

    // Interfaces that take nothing in say so in the log and in the daily log; files in the
    // folder are left alone.
    void interfacesThatImportNothing_data()
    {
        QTest::addColumn<int>("schnittstelle");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("said");
        // The modem row keeps the *.txt mask; the other row keeps file import (1) but gives it an
        // empty mask.
        QTest::newRow("modem") << 2 << "*.txt" << "Modem-Schnittstelle";
        QTest::newRow("file import without a mask") << 1 << "" << "Keine Dateimaske (FileMask)";
    }
    void interfacesThatImportNothing()
    {
        QFETCH(int, schnittstelle);
        QFETCH(QString, mask);
        QFETCH(QString, said);
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        Reconfigure(site, [&](TGebSatzDefault &s) {
            s.Schnittstelle = schnittstelle;
            s.FileMask = mask;
            s.Debug = true;
        });
        site.Drop(QStringLiteral("a.txt"), {Record("O", "201", "04711", 1)});
        QDir::setCurrent(site.work.path());
        TImporterService service(Args(site));
        TForm_Import_quorPBX form(service);
        QStringList messages; // the window's message box, replaced
        // Replacing the message box keeps StartUp from blocking; the text may land in the log or
        // in this list, and either is accepted below.
        service.showMessage = [&](const QString &t) { messages << t; };
        QVERIFY(service.StartUp());
        QTest::qWait(300);
        // Forcing a scan shows the file is left alone after a scan, not merely because none has
        // run yet.
        service.RunTimerNow();
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 0);
        QVERIFY(QFile::exists(QDir(site.importDir).filePath(QStringLiteral("a.txt"))));
        QVERIFY2(site.DailyLog().contains(said), qPrintable(site.DailyLog()));
        QVERIFY(form.aMemo->toPlainText().contains(said) || messages.join(QString()).contains(said));
        service.Close();
    }

    // No keeps the importer running (its timer still imports); Yes closes it and the window.
    void closeQuestion()
    {
        ImportSite site;
        QVERIFY(site.fdb.isValid());
        QDir::setCurrent(site.work.path());
        // The prompter records each question shown and gives the answer set beforehand with
        // answer().
        ScriptedPrompter prompter;
        TImporterService service(Args(site));
        TForm_Import_quorPBX form(service);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(service.StartUp());

        prompter.answer(TPrompter::AnswerNo);
        // close() returns false when the close is refused; after No the window stays, the service
        // runs, and its timer still imports a file dropped afterwards within 60 s.
        QVERIFY(!form.close());
        QCOMPARE(prompter.shown().size(), 1);
        QCOMPARE(prompter.shown().first().kind, ScriptedPrompter::QuestionBox);
        QCOMPARE(prompter.shown().first().text, CloseQuestion);
        QCOMPARE(prompter.shown().first().icon, TPrompter::Warning);
        QVERIFY(form.isVisible());
        QVERIFY(!service.IsClosed());
        site.Drop(QStringLiteral("b.txt"), {Record("O", "203", "04711", 1)});
        QTRY_COMPARE_WITH_TIMEOUT(site.Count("SELECT COUNT(*) FROM CALLS"), 1, 60000);

        // The spy is set up before the Yes so that the single finished emission is counted; its
        // first argument, the exit code, must be 0.
        QSignalSpy finished(&service, &TImporterService::finished);
        prompter.answer(TPrompter::AnswerYes);
        QVERIFY(form.close());
        // The second close asks again, so the prompter now holds two entries.
        QCOMPARE(prompter.shown().size(), 2);
        QCOMPARE(prompter.shown().last().text, CloseQuestion);
        QVERIFY(service.IsClosed());
        QVERIFY(!form.isVisible());
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), 0);
    }
};

// QTEST_MAIN creates the QApplication that the widgets need, unlike the GUI-less start test.
QTEST_MAIN(TestImporterWindow)
#include "tst_importerwindow.moc"
