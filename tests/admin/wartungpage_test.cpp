/*
 * Drives the maintenance admin page against a fresh Firebird database and checks its date
 * defaults, its delete-all button and its table export and import. initTestCase connects the data
 * module and installs it as the global DataModule_Hosp_Arvelo, through which the page reaches the
 * database, and opens a LogDir whose daily log one test reads. Each test builds a page and calls
 * StartUp and then PageShown before it touches the widgets. A ScriptedPrompter made in the test
 * stands in for the message boxes: it gives the answers queued on it and records every text shown.
 * All tests share one database and write their files to the current directory, so a test first
 * clears the tables it counts.
 */
#include "FreshDatabase.h"
#include "LogDir.h"
#include "ScriptedPrompter.h"
#include "UAdminPages.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "UMandant.h"
#include "UWartung.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

// The page "Wartung" on a fresh database: its defaults and its buttons forwarding to the
// maintenance tools.
class TestWartungPage : public QObject
{
    Q_OBJECT
    FreshDatabase m_db;
    // The data module the page queries through the global pointer set in initTestCase; the tests
    // use it directly for setup SQL and for checks.
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("wartungpage") };
    // Made after the connection succeeds; deleteAllAndExport reads its daily log to find the
    // logged DELETE.
    std::unique_ptr<LogDir> m_log;

    // Returns the first value of the first row, or an empty string when the query gives no rows,
    // because QStringList::value(0) on an empty list yields a default QString. Used for single
    // values such as COUNT(*).
    QString Value(const QString &sql)
    {
        QStringList l;
        m_dm.QueryToStrings(l, sql);
        return l.value(0);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
        QString error;
        QVERIFY2(m_db.connect(m_dm, &error), qPrintable(error));
        // Must be set before any page calls StartUp, since the page finds the database only
        // through this global.
        DataModule_Hosp_Arvelo = &m_dm;
        m_log = std::make_unique<LogDir>();
    }
    void cleanupTestCase()
    {
        // Cleared before m_dm is destroyed with the test object, so the global never points at a
        // dead module.
        DataModule_Hosp_Arvelo = nullptr;
        m_log.reset();
    }

    void defaults()
    {
        // Built through the factory by its tab-sheet name, the way the admin window builds it; the
        // cast checks that the factory really returns a TPage_Wartung.
        std::unique_ptr<TAdminPage> base(CreateAdminPage(QStringLiteral("TabSheet_Wartung"), nullptr));
        auto *page = qobject_cast<TPage_Wartung *>(base.get());
        QVERIFY(page);
        // Set before StartUp so that the defaults derive from a fixed day: 15.03.2024 gives the
        // previous month, 01.02.2024 00:00:00 to 29.02.2024 23:59:59.
        page->Today = QDate(2024, 3, 15);
        page->StartUp();
        page->PageShown();
        // The previous month, leap day included.
        QCOMPARE(page->findChild<QLineEdit *>("Edit_EinstWartVon")->text(), QStringLiteral("01.02.2024 00:00:00"));
        QCOMPARE(page->findChild<QLineEdit *>("Edit_EinstWartBis")->text(), QStringLiteral("29.02.2024 23:59:59"));
        auto *tables = page->findChild<QComboBox *>("ComboBox_KonfImpExpTable");
        QVERIFY(tables->findText(QStringLiteral("CALLS")) >= 0);
        // The first table in the list is preselected, and CALLS need not be that one.
        QCOMPARE(tables->currentIndex(), 0);
        QCOMPARE(page->findChild<QLineEdit *>("Edit_KonfImpExpFelder")->text(), QStringLiteral("*"));
        QCOMPARE(page->findChild<QLineEdit *>("Edit_KonfImpExpDatumFormat")->text(), QStringLiteral("dd.mm.yyyy"));
        QCOMPARE(page->findChild<QLineEdit *>("Edit_KonfImpExpZeitFormat")->text(), QStringLiteral("hh:nn:ss"));
        // The start cannot pass the end.
        page->DateTimePicker_EinstWartDateFrom->setDate(QDate(2024, 3, 10));
        // 10.03.2024 lies after the end 29.02.2024, so the start is pulled back to the end date.
        QCOMPARE(page->DateTimePicker_EinstWartDateFrom->date(), QDate(2024, 2, 29));
        // click() toggles the box and emits its signals, as a user's click would; setChecked alone
        // is used later where only the state matters.
        page->CheckBox_EinstWartDelAll->click();
        QVERIFY(!page->DateTimePicker_EinstWartDateFrom->isEnabled());
        QVERIFY(!page->DateTimePicker_EinstWartTimeTo->isEnabled());
    }

    void deleteAllAndExport()
    {
        // This global user name is what appears in parentheses in the log line checked below.
        UserName = QStringLiteral("wart");
        QVERIFY(m_dm.RunSQL(QStringLiteral("INSERT INTO CALLS (CALLID, BETRAG) VALUES (1, 5)")));
        TPage_Wartung page;
        page.StartUp();
        page.PageShown();
        page.ComboBox_KonfImpExpTable->setCurrentText(QStringLiteral("CALLS"));
        page.Edit_KonfImpExpFilename->setText(QStringLiteral("calls.txt"));
        page.Edit_KonfImpExpFelder->setText(QStringLiteral("CALLID,BETRAG"));
        // Created before the first click so that every box the page shows goes to it and not to a
        // real dialog.
        ScriptedPrompter prompter;
        page.Button_KonfImpExpExport->click();
        QFile f(QStringLiteral("calls.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A header line of the chosen field names and then one line per row, comma-separated, each
        // ended by CR LF.
        QCOMPARE(f.readAll(), QByteArray("CALLID,BETRAG\r\n1,5\r\n"));
        // Once the export finishes, the button shows its normal caption again and is enabled.
        QCOMPARE(page.Button_KonfImpExpExport->text(), QStringLiteral("Export"));
        QVERIFY(page.Button_KonfImpExpExport->isEnabled());

        // Cancel keeps the calls; OK deletes them all.
        page.CheckBox_EinstWartDelAll->setChecked(true);
        // No answer is queued yet for this question, and the row count stays 1.
        page.Button_EinstWartDelCalls->click();
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), QStringLiteral("1"));
        prompter.answer(TPrompter::AnswerOk);
        page.Button_EinstWartDelCalls->click();
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), QStringLiteral("0"));
        // The last text is the confirmation question, which shows that the OK answer went to it.
        QVERIFY(
            prompter.texts().last().startsWith(QStringLiteral("Wollen sie wirklich alle Gespräche in der Datenbank")));
        // The deletion is written to the daily log with the user name.
        QVERIFY(m_log->daily().contains("(wart) : DELETE FROM CALLS"));

        // And the file goes back in.
        page.Button_KonfImpExpImport->click();
        QCOMPARE(prompter.texts().last(), QStringLiteral("1 von 1 Datensaetzen hinzugefuegt."));
        QCOMPARE(Value(QStringLiteral("SELECT BETRAG FROM CALLS WHERE CALLID = 1")), QStringLiteral("5"));
    }

    // An existing file is overwritten only when the administrator says Yes.
    void exportAsksBeforeOverwriting()
    {
        // Earlier tests leave rows in CALLS; emptying it makes the exported file exactly
        // predictable.
        QVERIFY(m_dm.RunSQL(QStringLiteral("DELETE FROM CALLS")));
        QVERIFY(m_dm.RunSQL(QStringLiteral("INSERT INTO CALLS (CALLID, BETRAG) VALUES (7, 12)")));
        const QString name = QStringLiteral("existing.txt");
        const QByteArray before("kept as it was\r\n");
        {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(before);
        }
        TPage_Wartung page;
        page.StartUp();
        page.PageShown();
        page.ComboBox_KonfImpExpTable->setCurrentText(QStringLiteral("CALLS"));
        page.Edit_KonfImpExpFilename->setText(name);
        page.Edit_KonfImpExpFelder->setText(QStringLiteral("CALLID,BETRAG"));
        ScriptedPrompter prompter;
        // No refuses the overwrite; the page must then report it and leave the file alone.
        prompter.answer(TPrompter::AnswerNo);
        page.Button_KonfImpExpExport->click();
        // The first box is a question, not a plain message.
        QCOMPARE(prompter.shown().value(0).kind, ScriptedPrompter::QuestionBox);
        QCOMPARE(prompter.texts().value(0), QStringLiteral("Soll die Datei existing.txt überschrieben werden?"));
        QCOMPARE(prompter.texts().value(1), QStringLiteral("Datei existing.txt wurde nicht überschrieben!"));
        QFile f(name);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        // Closed so that it can be opened again to read the result of the second export.
        f.close();
        QCOMPARE(page.Button_KonfImpExpExport->text(), QStringLiteral("Export"));
        QVERIFY(page.Button_KonfImpExpExport->isEnabled());

        // Drops the recorded texts, so value(0) refers to the second click.
        prompter.clear();
        prompter.answer(TPrompter::AnswerYes);
        page.Button_KonfImpExpExport->click();
        QCOMPARE(prompter.texts().value(0), QStringLiteral("Soll die Datei existing.txt überschrieben werden?"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("CALLID,BETRAG\r\n7,12\r\n"));
    }

    // While a table goes out or comes in, the button shows the rows done so far, every hundred
    // rows, stays disabled, and the window keeps handling its events (a zero timer runs between
    // the steps and reads the caption).
    void runningCountInCaptions()
    {
        QVERIFY(m_dm.RunSQL(QStringLiteral("DELETE FROM CALLS")));
        // One EXECUTE BLOCK inserts 350 rows with CALLID and BETRAG both running from 1 to 350.
        QVERIFY(m_dm.RunSQL(QStringLiteral("EXECUTE BLOCK AS DECLARE i INTEGER = 1; BEGIN WHILE (i <= 350) DO "
                                           "BEGIN INSERT INTO CALLS (CALLID, BETRAG) VALUES (:i, :i); "
                                           "i = i + 1; END END")));
        TPage_Wartung page;
        page.StartUp();
        page.PageShown();
        page.ComboBox_KonfImpExpTable->setCurrentText(QStringLiteral("CALLS"));
        page.Edit_KonfImpExpFilename->setText(QStringLiteral("running.txt"));
        page.Edit_KonfImpExpFelder->setText(QStringLiteral("CALLID,BETRAG"));
        // With this box set the import first asks whether to empty the table; the Yes queued
        // before the import answers it.
        page.CheckBox_KonfImpExpDelFirst->setChecked(true);
        ScriptedPrompter prompter;

        QStringList seen;
        QPushButton *watched = nullptr;
        QTimer spy;
        // A zero interval fires whenever the event loop is idle, so it fires during a click only
        // if the page processes events between its steps.
        spy.setInterval(0);
        connect(&spy, &QTimer::timeout, this, [&] {
            // " enabled" is appended while the button is enabled, so any caption read with the
            // button enabled would not match the plain counts expected.
            const QString caption = watched->text() + (watched->isEnabled() ? QStringLiteral(" enabled") : QString());
            // Repeats of the same caption are dropped, so each count is recorded once however
            // often the timer fires.
            if (seen.isEmpty() || seen.last() != caption)
                seen << caption;
        });
        spy.start();
        // With 350 rows the counts shown are 100, 200 and 300; the caption after the last row is
        // not a count.
        const QStringList expected = { QStringLiteral("100"), QStringLiteral("200"), QStringLiteral("300") };

        // Set before the click because the lambda dereferences it; no event has run since start(),
        // so the timer has not fired yet.
        watched = page.Button_KonfImpExpExport;
        page.Button_KonfImpExpExport->click();
        QCOMPARE(seen, expected);
        QCOMPARE(page.Button_KonfImpExpExport->text(), QStringLiteral("Export"));

        seen.clear();
        watched = page.Button_KonfImpExpImport;
        prompter.answer(TPrompter::AnswerYes); // empty the table first
        page.Button_KonfImpExpImport->click();
        // Stopped so that nothing reads the captions after the page's work is done.
        spy.stop();
        QCOMPARE(seen, expected);
        QCOMPARE(page.Button_KonfImpExpImport->text(), QStringLiteral("Import"));
        QVERIFY(page.Button_KonfImpExpImport->isEnabled());
        // 350 rows read from the file and 350 added, because the table was emptied first.
        QCOMPARE(prompter.texts().last(), QStringLiteral("350 von 350 Datensaetzen hinzugefuegt."));
        QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), QStringLiteral("350"));
    }

    // The ledger exported with the page's defaults goes back in over itself with "Tabelle vor
    // Import löschen": every row as it was (the computed columns are not in the file). With the
    // day-first format typed in, the same holds: the page reads dates in the formats shown.
    void ledgerBackOverItself_data()
    {
        // An empty string keeps the page's default dd.mm.yyyy; the second row types a day-first
        // format with slashes.
        QTest::addColumn<QString>("dateFormat");
        QTest::newRow("defaults") << QString();
        QTest::newRow("day first with slashes") << QStringLiteral("dd/mm/yyyy");
    }
    void ledgerBackOverItself()
    {
        QFETCH(QString, dateFormat);
        QVERIFY(m_dm.RunSQL(QStringLiteral("DELETE FROM KASSENBUCH")));
        // The first row carries the stored inputs from which CALCGUTHABEN is computed; the second
        // row carries a payment.
        QVERIFY(
            m_dm.RunSQL(QStringLiteral("INSERT INTO KASSENBUCH (EVENTID, DATUM, PATID, KONTOIDX, PFANDALT, "
                                       "GUTHABENALT, TELESUM) VALUES (1, '25.03.2026 10:00:00', 7, 6, 0, 500, 45)")));
        QVERIFY(m_dm.RunSQL(QStringLiteral("INSERT INTO KASSENBUCH (EVENTID, DATUM, PATID, KONTOIDX, ZAHLESUM) "
                                           "VALUES (2, '05.04.2026 11:00:00', 7, 1, 1000)")));
        // One string holding id, date and computed balance for each row, compared with the same
        // query after the reimport.
        const QString before
            = Value(QStringLiteral("SELECT LIST(EVENTID || '/' || DATUM || '/' || CALCGUTHABEN, ' ') FROM KASSENBUCH"));
        TPage_Wartung page;
        page.StartUp();
        page.PageShown();
        if (!dateFormat.isEmpty())
            page.Edit_KonfImpExpDatumFormat->setText(dateFormat);
        page.ComboBox_KonfImpExpTable->setCurrentText(QStringLiteral("KASSENBUCH"));
        page.Edit_KonfImpExpFilename->setText(QStringLiteral("kassenbuch.txt"));
        // Removed so that the export asks no overwrite question and its first text is the
        // completion message.
        QFile::remove(QStringLiteral("kassenbuch.txt"));
        ScriptedPrompter prompter;
        page.Button_KonfImpExpExport->click();
        QCOMPARE(prompter.texts().value(0), QStringLiteral("Export beendet: 2 Datensätze geschrieben."));
        page.CheckBox_KonfImpExpDelFirst->setChecked(true);
        // Yes answers the question whether to empty the table before the import.
        prompter.answer(TPrompter::AnswerYes);
        page.Button_KonfImpExpImport->click();
        QCOMPARE(prompter.texts().last(), QStringLiteral("2 von 2 Datensaetzen hinzugefuegt."));
        // The final message carries the information icon, which sets a full import apart from one
        // with warnings.
        QCOMPARE(prompter.shown().last().icon, TPrompter::Information);
        QCOMPARE(
            Value(QStringLiteral("SELECT LIST(EVENTID || '/' || DATUM || '/' || CALCGUTHABEN, ' ') FROM KASSENBUCH")),
            before);
    }

    // The settings table exported by a user with the maintenance right alone holds no user
    // record, and the page says so; a holder of KU gets them.
    void settingsExportWithoutUserRight()
    {
        QVERIFY(m_dm.RunSQL(QStringLiteral("DELETE FROM INICONFIG")));
        // The stored value starts with a hash, followed by a rights list that contains KU.
        QVERIFY(m_dm.RunSQL(
            QStringLiteral("INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'User', 'chef', '$hash;KU,WS;DEU')")));
        QVERIFY(
            m_dm.RunSQL(QStringLiteral("INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'Admin1', 'PINPause', '7')")));
        TPage_Wartung page;
        page.StartUp();
        page.PageShown();
        page.ComboBox_KonfImpExpTable->setCurrentText(QStringLiteral("INICONFIG"));
        page.Edit_KonfImpExpFilename->setText(QStringLiteral("ini.txt"));
        // The filter limits the export to the User topic, so the Admin1 row never appears in
        // either export.
        page.Memo_KonfImpExpSelect->setPlainText(QStringLiteral("WHERE ATOPIC = 'User'"));
        ScriptedPrompter prompter;
        // answer returns the prompter, so answers chain; two Yes answers are queued for the
        // questions the exports may ask.
        prompter.answer(TPrompter::AnswerYes).answer(TPrompter::AnswerYes);
        // Returns an empty array when the file cannot be opened, so a missing file compares as
        // empty.
        auto exported = [&] {
            QFile f(QStringLiteral("ini.txt"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // A comma-delimited rights list holding WS but not KU.
        UserRights = QStringLiteral(",WS,");
        page.Button_KonfImpExpExport->click();
        // Only the header line: the user record is held back.
        QCOMPARE(exported(), QByteArray("AFILENAME,ATOPIC,AKEY,AVALUE\r\n"));
        QVERIFY2(
            prompter.texts().last().endsWith(QStringLiteral("Recht KU nötig.")), qPrintable(prompter.texts().last()));
        QCOMPARE(prompter.shown().last().icon, TPrompter::Warning);

        UserRights = QStringLiteral(",KU,WS,");
        page.Button_KonfImpExpExport->click();
        // With KU in the rights, the user's stored value is written, in quotes.
        QVERIFY(exported().contains("'$hash;KU"));
        // Rights and table are reset so that later tests see neither.
        UserRights.clear();
        QVERIFY(m_dm.RunSQL(QStringLiteral("DELETE FROM INICONFIG")));
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Chosen before TestWartungPage is constructed, since its FreshDatabase member is built with
    // it.
    SelectFirebirdRuntime();
    TestWartungPage t;
    return QTest::qExec(&t, argc, argv);
}
#include "wartungpage_test.moc"
