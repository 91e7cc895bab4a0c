/*
 * Drives the tariff page's special-zone editor through its widgets, which it finds by object name,
 * and checks what reaches the settings store and what the scripted prompter showed. Before each
 * test, init resets the fixture, names tariffs 3 and 4, grants rights for both and builds a fresh
 * page showing tariff 3; cleanup destroys that page. Zones are stored per tariff as
 * semicolon-separated strings under keys Sonder1, Sonder2 and so on, and tests either write these
 * strings directly and call ReloadTariffs or type zones in through enterZone and saveZone. Export
 * and import read the file path from answers queued on the prompter beforehand. Stored zones are
 * then priced through the TTarife and TTarif models and compared with what the editor shows.
 */
#include "AdminFixture.h"
#include "ScriptedPrompter.h"
#include "UCfg.h"
#include "UCharge.h"
#include "USGasse.h"
#include "UTarifPage.h"
#include "UTarife.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <cmath>

namespace {
// Expected confirmation text when deleting a zone. It is compared whole, so the padding spaces and
// CRLF pairs must match exactly.
const QString Irreversible
    = QStringLiteral("         Wollen sie wirklich löschen?         \r\n\r\nDas Löschen kann nicht "
                     "zurück genommen werden!");
// Question the import asks once a file has been chosen: answering No keeps the stored zones,
// answering Yes clears them before the import.
const QString DeleteFirst = QStringLiteral("         Möchten sie vor dem Import alle Sondergassen löschen?         "
                                           "\r\n\r\nDas Löschen kann nicht zurück genommen werden!");
// Fixed head of the save error for a bad time; each data row appends the bracketed part that names
// the faulty field.
const QString TimeHead = QStringLiteral("Die Änderungen konnten nicht gespeichert werden, da eine Zeitangabe innerhalb "
                                        "der Sondergassen ein ungültiges Format besitzt. ");
// Text of a time cell the user never filled in. enterZone puts it in the trailing time row, and
// saveNormalisesTheZone passes it as a row that has to vanish on save.
const QString Untouched = QStringLiteral("  :  :  ");

double dateTime(const QString &text)
{
    const QDateTime dt = QDateTime::fromString(text, "dd.MM.yyyy hh:mm:ss");
    // Counts whole days from the fixed base date and adds the time of day as a fraction of
    // 86,400,000 ms; for example, 06:00:00 adds 0.25. This is the serial time CalcCharge takes
    // here.
    return QDate(1899, 12, 30).daysTo(dt.date()) + dt.time().msecsSinceStartOfDay() / 86400000.0;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // Returns an empty array when the file cannot be opened. exportIsByteExact therefore asserts
    // that the golden file is non-empty, so two missing files cannot compare equal.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class TestSpecialZones : public QObject
{
    Q_OBJECT

    std::unique_ptr<AdminFixture> m_fx;
    // Rebuilt in init and reset in cleanup, so each test starts with fresh widgets. m_fx lives for
    // the whole run.
    std::unique_ptr<TTarifPage> m_page;

    // Every widget lookup goes through findChild by object name and type, which yields null when
    // no child matches.
    template <class T> T *w(const char *name) { return m_page->findChild<T *>(QLatin1String(name)); }
    // Time grid: column 0 shows the 1-based row number, column 1 the time and column 2 the price.
    QTableWidget *times() { return w<QTableWidget>("StringGrid_EinstTarifSGZeiten"); }
    // Validity grid: one row per character of the mask, with the digit in column 1.
    QTableWidget *days() { return w<QTableWidget>("StringGrid_EinstTarifSGGueltig"); }
    QString stored(int tariff, int k)
    {
        return m_fx->settings().ReadString(
            QStringLiteral("Tarif%1").arg(tariff), QStringLiteral("Sonder%1").arg(k), QStringLiteral("<none>"));
    }
    void write(const QString &section, const QString &key, const QString &value)
    {
        // QVERIFY inside a helper records a failure and returns from the helper only, not from the
        // calling test.
        QVERIFY(m_fx->settings().WriteString(section, key, value));
    }
    static void set(QTableWidget *t, int row, int col, const QString &text)
    {
        // Rows are grown and items created on demand, because QTableWidget::item returns null for
        // a cell that was never set.
        if (row >= t->rowCount())
            t->setRowCount(row + 1);
        if (!t->item(row, col))
            t->setItem(row, col, new QTableWidgetItem);
        t->item(row, col)->setText(text);
    }
    // Fills the editor as a user would for a new zone: the "neu" entry, then the fields.
    void enterZone(const QString &gasse, const QString &takt, const QString &mask, const QStringList &rows)
    {
        auto *combo = w<QComboBox>("ComboBox_EinstTarifSGNr");
        // The last combo entry is the one for a new zone.
        combo->setCurrentIndex(combo->count() - 1);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // signal is raised by hand for the page to react.
        emit combo->activated(combo->count() - 1);
        w<QLineEdit>("Edit_EinstTarifSGGasse")->setText(gasse);
        w<QLineEdit>("Edit_EinstTarifSGTakt")->setText(takt);
        // Each mask character fills one day row. A mask shorter than eight characters, such as ""
        // at 455, leaves the rest empty, and save stores empty cells as 0.
        for (int d = 0; d < 8; ++d)
            set(days(), d, 1, mask.mid(d, 1) == "." ? QString() : mask.mid(d, 1)); // "." an empty cell
        // One extra row beyond the entered ones, left as Untouched, as the editor keeps a blank
        // row after the zone's rows.
        times()->setRowCount(int(rows.size()) + 1);
        // Each row text is "time=price"; a lone "=" gives an empty time and an empty price.
        for (int r = 0; r < rows.size(); ++r) {
            set(times(), r, 1, GetToken(rows.at(r), 0, "="));
            set(times(), r, 2, GetToken(rows.at(r), 1, "="));
        }
        set(times(), int(rows.size()), 1, Untouched);
    }
    void saveZone() { QTest::mouseClick(w<QPushButton>("Button_EinstTarifSGSave"), Qt::LeftButton); }
    // "Export" into the file, as the file dialog answers.
    void exportZones(ScriptedPrompter &prompter, const QString &file)
    {
        // Queues the path the file dialog returns. exportIsByteExact passes a name without
        // extension and reads back the same name with ".txt" appended.
        prompter.answerFile(file);
        QTest::mouseClick(w<QPushButton>("Button_ExportSondergassen"), Qt::LeftButton);
    }
    // "Import" from the file, keeping the zones already there.
    void importZones(ScriptedPrompter &prompter, const QString &file)
    {
        // The file answer serves the file dialog, then No answers the DeleteFirst question so the
        // existing zones stay.
        prompter.answerFile(file).answer(TPrompter::AnswerNo);
        QTest::mouseClick(w<QPushButton>("Button_ImportSondergassen"), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<AdminFixture>();
        // A failed fixture aborts the whole run with the fixture's own error text.
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init()
    {
        m_fx->reset();
        // Set before the page is built, so the page is created with the fixture's work directory
        // as home.
        qputenv("QUORPBX_HOME", m_fx->workDir().toUtf8());
        // Comma-delimited rights with T3 and T4 but no T9, which is why the import refuses the
        // line for tariff 9.
        UserRights = QStringLiteral(",KT,T3,T4,");
        // Tariff names are written before the page starts, so StartUp reads them.
        write("Tarif3", "Name", "Drei");
        write("Tarif4", "Name", "Vier");
        m_page = std::make_unique<TTarifPage>();
        m_page->StartUp();
        QCOMPARE(m_page->ShownTariff(), 3);
    }
    void cleanup() { m_page.reset(); }

    // Each row is one refused input; messages is the exact list the prompter must have shown, in
    // order.
    void saveChecks_data()
    {
        QTest::addColumn<QString>("gasse");
        QTest::addColumn<QString>("takt");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QStringList>("messages");
        const QStringList ok { "08:00:00=9" };
        const QString zeros = "00000000";
        QTest::newRow("no prefix") << ""
                                   << "60" << ok << zeros << QStringList { "Eine Gasse muß eingetragen werden!" };
        // An empty interval yields two messages: first the missing value, then the below-1 check.
        QTest::newRow("empty interval") << "0190"
                                        << "" << ok << zeros
                                        << QStringList { "Im Feld \"Taktung in Sekunden\" fehlt der Wert!",
                                               "Takt darf nicht kleiner als 1 sein. Bitte ändern sie den Wert." };
        QTest::newRow("interval 0") << "0190"
                                    << "0" << ok << zeros
                                    << QStringList { "Takt darf nicht kleiner als 1 sein. Bitte ändern sie den Wert." };
        QTest::newRow("hour 24") << "0190"
                                 << "60" << QStringList { "24:00:00=9" } << zeros
                                 << QStringList { TimeHead + "[Stunden fehlerhaft]" };
        QTest::newRow("minute 60") << "0190"
                                   << "60" << QStringList { "12:60:00=9" } << zeros
                                   << QStringList { TimeHead + "[Minuten fehlerhaft]" };
        // The last invalid part found decides, over all rows.
        QTest::newRow("hours, then seconds") << "0190"
                                             << "60" << QStringList { "25:00:00=9", "10:00:61=9" } << zeros
                                             << QStringList { TimeHead + "[Sekunden fehlerhaft]" };
        QTest::newRow("price not a number")
            << "0190"
            << "60" << QStringList { "08:00:00=9ct" } << zeros << QStringList { "Der Preis \"9ct\" ist keine Zahl." };
        // The importer would price each of these at 0.
        QTest::newRow("no price") << "0190"
                                  << "60" << QStringList { "08:00:00=" } << zeros
                                  << QStringList { "Der Preis \"\" ist keine Zahl." };
        QTest::newRow("prefix pasted with ;")
            << "01;9"
            << "60" << ok << zeros
            << QStringList { "Die Sondergasse wurde nicht gespeichert: Gasse \"01;9\" enthält \";\"." };
        QTest::newRow("letter for a day") << "0190"
                                          << "60" << ok << "0a000000"
                                          << QStringList { "Die Sondergasse wurde nicht gespeichert: Gültigkeit "
                                                           "\"0a000000\" enthält andere Zeichen als Ziffern." };
        // Mask digit 2 names time row 2, but the zone has only one time row.
        QTest::newRow("day names a missing row")
            << "0190"
            << "60" << ok << "02000000"
            << QStringList { "Die Sondergasse wurde nicht gespeichert: Gültigkeit \"02000000\" nennt die Zeile 2, die "
                             "Sondergasse hat 1." };
    }
    void saveChecks()
    {
        QFETCH(QString, gasse);
        QFETCH(QString, takt);
        QFETCH(QStringList, rows);
        QFETCH(QString, mask);
        ScriptedPrompter prompter;
        enterZone(gasse, takt, mask, rows);
        saveZone();
        // QTEST compares against the "messages" column of the current data row.
        QTEST(prompter.texts(), "messages");
        // A refused save writes nothing and leaves the zone list empty.
        QCOMPARE(stored(3, 1), QStringLiteral("<none>"));
        QCOMPARE(w<QListWidget>("ListBox_EinstTarifSNummer")->count(), 0);
    }

    void saveNormalisesTheZone()
    {
        ScriptedPrompter prompter;
        // Untouched and empty rows vanish; one-digit hours get their zero; rows sort by time,
        // each price with its time; empty validity cells become 0; prices get a decimal comma.
        enterZone("0190", "60", "1.0.0..2", { "18:00:00=5", Untouched + "=", "7:05:03=0.4", "=", "00:00:00=9" });
        saveZone();
        // On failure, the prompter texts are joined into the message so the refusal can be read.
        QVERIFY2(prompter.texts().isEmpty(), qPrintable(prompter.texts().join('|')));
        // Monday's 1 named the 18:00 row, Sunday's 2 the 07:05:03 row: each follows its row.
        QCOMPARE(stored(3, 1), QStringLiteral("0190;60;30000002;00:00:00;9;07:05:03;0,4;18:00:00;5"));
        const TTarife model(&m_fx->settings());
        // One 60 s interval on a Monday at 10:00. By time the 07:05:03 row would apply (0.4 rounds
        // to 0), but Monday's digit 3 picks the 18:00 row, price 5.
        QCOMPARE(int(model.Slot(3).CalcCharge(u"0190123", 60, 0, dateTime("13.05.2024 10:00:00"))), 5);
        // The editor shows the zone as stored, with one empty time row after its rows.
        QCOMPARE(w<QLineEdit>("Edit_EinstTarifSGNr")->text(), QStringLiteral("0"));
        // Three stored rows plus one empty row.
        QCOMPARE(times()->rowCount(), 4);
        QCOMPARE(times()->item(1, 1)->text(), QStringLiteral("07:05:03"));
        // Column 0 numbers the rows from 1.
        QCOMPARE(times()->item(1, 0)->text(), QStringLiteral("2"));
        QCOMPARE(w<QComboBox>("ComboBox_EinstTarifSGNr")->itemText(1), QStringLiteral("1 <neu>"));
    }

    void zonesSortByPrefixAndOverwriteByNumber()
    {
        ScriptedPrompter prompter;
        // Saved in reverse prefix order, yet 0190 ends up as Sonder1: the stored zones are kept
        // sorted by prefix.
        enterZone("0191", "60", "00000000", { "00:00:00=1" });
        saveZone();
        enterZone("0190", "30", "00000000", { "00:00:00=2" });
        saveZone();
        QCOMPARE(stored(3, 1), QStringLiteral("0190;30;00000000;00:00:00;2"));
        QCOMPARE(stored(3, 2), QStringLiteral("0191;60;00000000;00:00:00;1"));
        // The zone shown after the save is the one at the typed running number.
        auto *list = w<QListWidget>("ListBox_EinstTarifSNummer");
        // Row 1 is 0191, the second zone after sorting.
        QCOMPARE(list->currentRow(), 1);
        // Saving the shown zone overwrites it.
        list->setCurrentRow(1);
        w<QLineEdit>("Edit_EinstTarifSGTakt")->setText("10");
        saveZone();
        // Overwritten in place with no new key, as Sonder3 stays absent.
        QCOMPARE(stored(3, 2), QStringLiteral("0191;10;00000000;00:00:00;1"));
        QCOMPARE(stored(3, 3), QStringLiteral("<none>"));
        QVERIFY(prompter.texts().isEmpty());
    }

    void zonesAreWrittenToTheTariffShown()
    {
        ScriptedPrompter prompter;
        // A number typed into "Tarifnummer" without showing that tariff does not redirect zones.
        w<QLineEdit>("Edit_EinstTarifNr")->setText("4");
        enterZone("0190", "60", "00000000", { "00:00:00=1" });
        saveZone();
        QCOMPARE(stored(3, 1), QStringLiteral("0190;60;00000000;00:00:00;1"));
        QCOMPARE(stored(4, 1), QStringLiteral("<none>"));
    }

    void deleteSecondOfFour()
    {
        // Written out of prefix order. After reload the list keeps this stored order, so row 1 is
        // 0100.
        const QStringList prefixes { "0300", "0100", "0400", "0200" };
        for (int k = 1; k <= 4; ++k)
            write("Tarif3", QStringLiteral("Sonder%1").arg(k), prefixes.at(k - 1) + ";60;00000000;00:00:00;1");
        m_page->ReloadTariffs();
        auto *list = w<QListWidget>("ListBox_EinstTarifSNummer");
        QCOMPARE(list->count(), 4);
        list->setCurrentRow(1);
        ScriptedPrompter prompter;
        prompter.answer(TPrompter::AnswerYes);
        // The Delete key on the list asks for confirmation, which the queued Yes accepts.
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(prompter.texts(), QStringList { Irreversible });
        // 0100 is gone, and the other three are stored again sorted by prefix and renumbered 1 to
        // 3, leaving no Sonder4.
        QCOMPARE(stored(3, 1), QStringLiteral("0200;60;00000000;00:00:00;1"));
        QCOMPARE(stored(3, 2), QStringLiteral("0300;60;00000000;00:00:00;1"));
        QCOMPARE(stored(3, 3), QStringLiteral("0400;60;00000000;00:00:00;1"));
        QCOMPARE(stored(3, 4), QStringLiteral("<none>"));
        QCOMPARE(list->count(), 3);
        QCOMPARE(list->currentRow(), 0);
    }

    void validityDoubleClickSteps()
    {
        write("Tarif3", "Sonder1", "0190;60;00000000;00:00:00;9;18:00:00;5");
        m_page->ReloadTariffs();
        // Two time rows plus the trailing empty row.
        QCOMPARE(times()->rowCount(), 3);
        // The page must be shown and exposed for real mouse events to reach the grid viewport.
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
        QStringList seen;
        // The cell is selected first, as a user's first click does.
        QTest::mouseClick(days()->viewport(), Qt::LeftButton, {}, days()->visualItemRect(days()->item(0, 1)).center());
        // Waiting longer than the double-click interval keeps this selecting click from pairing
        // with the first click of the next double-click.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        // Each double-click steps the digit and wraps past the zone's two time rows: 0, then 1, 2,
        // 0, 1.
        for (int i = 0; i < 4; ++i) {
            // The cell rectangle is fetched again on each pass.
            const QRect cell = days()->visualItemRect(days()->item(0, 1));
            QTest::mouseDClick(days()->viewport(), Qt::LeftButton, {}, cell.center());
            seen << days()->item(0, 1)->text();
        }
        QCOMPARE(seen, (QStringList { "1", "2", "0", "1" }));
    }

    void enterOnLastTimeCellAddsARow()
    {
        // Starts from the single row the fresh page shows, with the price column current.
        times()->setCurrentCell(0, 2);
        QTest::keyClick(times(), Qt::Key_Return);
        // Return on the last row's last cell appends one row.
        QCOMPARE(times()->rowCount(), 2);
    }

    void exportIsByteExact()
    {
        write("Tarif3", "Sonder1", "0190;60;00000000;00:00:00;9;18:00:00;5");
        write("Tarif3", "Sonder2", "0900;30;22222220;08:00:00;12,5;20:00:00;7,25");
        m_page->ReloadTariffs();
        ScriptedPrompter prompter;
        const QString file = m_fx->workDir() + "/zonen";
        exportZones(prompter, file);
        // The first prompt is the save-file dialog, with its title and ProgramDir as the start
        // directory.
        QCOMPARE(prompter.shown().at(0).text, QStringLiteral("Sondergassen exportieren nach..."));
        QCOMPARE(prompter.shown().at(0).dir, ProgramDir());
        // Entry 1 is the count message that follows the dialog.
        QCOMPARE(prompter.texts().at(1), QStringLiteral("2 Sondergassen wurde exportiert."));
        const QByteArray golden
            = readAll(qEnvironmentVariable("QUORPBX_SOURCE_DIR") + "/tests/data/admin/sondergassen_export.txt");
        const QByteArray written = readAll(file + ".txt");
        QVERIFY(!golden.isEmpty());
        // Compared byte for byte, including line endings.
        QCOMPARE(written.size(), golden.size());
        QCOMPARE(written, golden);
    }

    void importGoodAndBadLines()
    {
        write("Tarif3", "Sonder1", "0190;60;00000000;00:00:00;9");
        m_page->ReloadTariffs();
        const QString file = m_fx->workDir() + "/import.txt";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Line endings are mixed (CRLF, LF, lone CR), so the reader must split on each of them.
        f.write("3;0180;60;00000000;00:00:00;3,9\r\n" // good, for the tariff shown
                "4;A1;60;00000000;00:00:00;1\n" // good, for another tariff
                "40;0180;60;00000000;00:00:00;1\r" // tariff out of range
                "x;0180;60;00000000\r\n" // no tariff number
                "3;0170;60\r\n" // fewer than three fields
                "3;0160;0;00000000;00:00:00;1\r\n" // interval 0
                "9;0150;60;00000000;00:00:00;1\r\n" // no right for tariff 9
                "\r\n" // an empty line is no zone and no fault
                "4;a1;60;00000000;00:00:00;1\r\n" // the same as line 2 but for letter case
                "3;0190;60;00000000;00:00:00;9\r\n"); // already stored
        f.close();

        ScriptedPrompter prompter;
        importZones(prompter, file);
        // Only failing lines are listed, numbered from 1. The empty line, the case-only duplicate
        // "a1" and the already stored 0190 are skipped silently, leaving 2 imported: 0180 for
        // tariff 3 and A1 for tariff 4.
        QCOMPARE(prompter.texts(),
            (QStringList { "Sondergassen importieren aus...", DeleteFirst, "2 Sondergassen wurde importiert.",
                "Diese Zeilen wurden nicht importiert:\r\n"
                "Zeile 3: keine Tarifnummer von 0 bis 31\r\n"
                "Zeile 4: keine Tarifnummer von 0 bis 31\r\n"
                "Zeile 5: weniger als drei Felder\r\n"
                "Zeile 6: Taktung kleiner als 1\r\n"
                "Zeile 7: keine Berechtigung für Tarif 9" }));
        // The tariff shown is sorted afterwards.
        QCOMPARE(stored(3, 1), QStringLiteral("0180;60;00000000;00:00:00;3,9"));
        // The older 0190 moves to Sonder2 because 0180 sorts before it.
        QCOMPARE(stored(3, 2), QStringLiteral("0190;60;00000000;00:00:00;9"));
        QCOMPARE(stored(3, 3), QStringLiteral("<none>"));
        QCOMPARE(stored(4, 1), QStringLiteral("A1;60;00000000;00:00:00;1"));
        QCOMPARE(stored(4, 2), QStringLiteral("<none>"));
        // The refused tariff-9 line creates no section, whatever its letter case.
        QCOMPARE(m_fx->rows("SELECT COUNT(*) FROM INICONFIG WHERE UPPER(ATOPIC) = 'TARIF9'"), QStringList { "0" });
        // The list shows only the zones of the shown tariff 3.
        QCOMPARE(w<QListWidget>("ListBox_EinstTarifSNummer")->count(), 2);

        // The same file again adds nothing.
        prompter.clear();
        importZones(prompter, file);
        // Every line is now either refused or already stored, giving 0.
        QCOMPARE(prompter.texts().at(2), QStringLiteral("0 Sondergassen wurde importiert."));
        QCOMPARE(stored(3, 3), QStringLiteral("<none>"));
    }

    // Lines the importer would price at 0 are listed, not stored; the count is what was stored.
    void importRefusesDamagedZones()
    {
        const QString file = m_fx->workDir() + "/damaged.txt";
        // Grows by 11-character time/price pairs from 18 characters until the line exceeds 8002
        // characters, beyond the 8000-character limit.
        QString tooLong = "3;0999;60;00000000";
        while (tooLong.size() <= 8002)
            tooLong += ";00:00:00;1";
        QVERIFY(SaveStringsToFile(file,
            { "3;0181;60;00000000;00:00:00;abc", "3;0182;60;00000000;00:00:00;1.000,5", "3;0183;60;00000000;00:00:00;",
                "3;0184;60;00000000;25:99:00;5", "3;0185;60;0a000000;00:00:00;5", "3;0186;60;02000000;00:00:00;5",
                "3;0187 1;60;00000000;00:00:00;5", "3;0188;60;00000000;;;08:00:00;5", tooLong,
                "3;0170;60;00000000;00:00:00;7", "3;0171;60;10000000;00:00:00;8" }));
        ScriptedPrompter prompter;
        importZones(prompter, file);
        QCOMPARE(prompter.texts().mid(2),
            (QStringList { "2 Sondergassen wurde importiert.",
                "Diese Zeilen wurden nicht importiert:\r\n"
                "Zeile 1: Preis \"abc\" ist keine Zahl\r\n"
                "Zeile 2: Preis \"1.000,5\" ist keine Zahl\r\n"
                "Zeile 3: Preis \"\" ist keine Zahl\r\n"
                "Zeile 4: Zeit \"25:99:00\" ist keine Uhrzeit\r\n"
                "Zeile 5: Gültigkeit \"0a000000\" enthält andere Zeichen als Ziffern\r\n"
                "Zeile 6: Gültigkeit \"02000000\" nennt die Zeile 2, die Sondergasse hat 1\r\n"
                "Zeile 7: Gasse \"0187 1\" enthält Leer- oder Steuerzeichen\r\n"
                "Zeile 8: Feld \"08:00:00\" nach einer leeren Zeit\r\n"
                "Zeile 9: länger als 8000 Zeichen" }));
        // The importer's model prices the stored zones and nothing of the refused lines.
        const TTarife model(&m_fx->settings());
        QStringList zones;
        // Reads the zones as the model loads them from the settings, independent of the page.
        for (const TSonderGasse &z : model.Slot(3).Zonen)
            zones << z.Gasse;
        QCOMPARE(zones, (QStringList { "0170", "0171" }));
    }

    // A long file: the window handles its events while the lines are read in (the page takes
    // no input meanwhile), and every zone reaches the importer's model in file order.
    void longImportKeepsTheWindowAlive()
    {
        const QString file = m_fx->workDir() + "/lang.txt";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const int n = 3000;
        // Prefixes run from 010000 to 012999, so file order is also sorted order and the
        // first/last checks reveal the order.
        for (int i = 0; i < n; ++i)
            f.write(QStringLiteral("3;0%1;60;00000000;00:00:00;9\r\n").arg(10000 + i).toLatin1());
        f.close();
        ScriptedPrompter prompter;
        bool handledWhileImporting = false;
        QTimer tick;
        // The zero-interval timer fires whenever the event loop runs. If it sees the page
        // disabled, events were processed during the import.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (!m_page->isEnabled())
                handledWhileImporting = true;
        });
        tick.start(0);
        importZones(prompter, file);
        tick.stop();
        QCOMPARE(prompter.texts().at(2), QStringLiteral("3000 Sondergassen wurde importiert."));
        // The page is enabled again once the import ends.
        QVERIFY(m_page->isEnabled());
        // Tariff 3 is loaded directly, without the TTarife wrapper.
        const TTarif model(m_fx->settings(), 3);
        QCOMPARE(model.Zonen.size(), n);
        QCOMPARE(model.Zonen.first().Gasse, QStringLiteral("010000"));
        QCOMPARE(model.Zonen.last().Gasse, QStringLiteral("012999"));
        QVERIFY(handledWhileImporting);
    }

    // Export followed by re-import must match every stored zone, including one that has no time
    // rows.
    void reimportOfAnExportAddsNothing()
    {
        // A zone saved before its time rows were entered, and one with a row.
        write("Tarif3", "Sonder1", "0800;60;00000000");
        write("Tarif3", "Sonder2", "0900;60;00000000;00:00:00;2");
        m_page->ReloadTariffs();
        ScriptedPrompter prompter;
        const QString file = m_fx->workDir() + "/zonen.txt";
        exportZones(prompter, file);
        prompter.clear();
        importZones(prompter, file);
        // All exported lines match the stored zones, so none are added.
        QCOMPARE(prompter.texts().at(2), QStringLiteral("0 Sondergassen wurde importiert."));
        QCOMPARE(stored(3, 3), QStringLiteral("<none>"));
        QCOMPARE(w<QListWidget>("ListBox_EinstTarifSNummer")->count(), 2);
    }

    void importAsksAboutDeletingOnlyOnceAFileIsChosen()
    {
        write("Tarif3", "Sonder1", "0190;60;00000000;00:00:00;9");
        write("Tarif3", "Sonder2", "0191;60;00000000;00:00:00;9");
        m_page->ReloadTariffs();
        ScriptedPrompter prompter;
        // No file answer is queued, so only the file dialog appears: no delete question, and
        // nothing changes.
        QTest::mouseClick(w<QPushButton>("Button_ImportSondergassen"), Qt::LeftButton);
        QCOMPARE(prompter.texts(), QStringList { "Sondergassen importieren aus..." });
        QCOMPARE(stored(3, 2), QStringLiteral("0191;60;00000000;00:00:00;9"));

        const QString file = m_fx->workDir() + "/one.txt";
        QVERIFY(SaveStringsToFile(file, { "3;0800;60;00000000;00:00:00;1" }));
        prompter.clear();
        // Yes to DeleteFirst clears both zones before the single line is imported as Sonder1.
        prompter.answerFile(file).answer(TPrompter::AnswerYes);
        QTest::mouseClick(w<QPushButton>("Button_ImportSondergassen"), Qt::LeftButton);
        QCOMPARE(prompter.texts().at(1), DeleteFirst);
        QCOMPARE(stored(3, 1), QStringLiteral("0800;60;00000000;00:00:00;1"));
        QCOMPARE(stored(3, 2), QStringLiteral("<none>"));
    }

    // The zones entered in the editor, through the file, priced by the importer's model.
    void editorZonesArePricedByTheImporter()
    {
        ScriptedPrompter prompter;
        enterZone("0190", "60", "00000000", { "00:00:00=9", "18:00:00=5" });
        saveZone();
        enterZone("0900", "30", "22222200", { "08:00:00=12,5", "20:00:00=7,25" });
        saveZone();
        // The empty mask stores all days as 0, and interval 1 makes each second an interval.
        enterZone("0800", "1", "", { "00:00:00=0,4" });
        saveZone();
        QVERIFY2(prompter.texts().isEmpty(), qPrintable(prompter.texts().join('|')));

        // Out through the file into tariff 4's section (the file names the tariff: rewrite it).
        const QString file = m_fx->workDir() + "/zonen.txt";
        exportZones(prompter, file);
        QStringList lines;
        QVERIFY(LoadStringsFromFile(file, lines));
        QCOMPARE(lines.size(), 3);
        for (QString &l : lines)
            l.replace(0, 1, "4");
        QVERIFY(SaveStringsToFile(file, lines));
        prompter.clear();
        importZones(prompter, file);
        // Tariff 4 had no zones, so all three are new.
        QCOMPARE(prompter.texts().at(2), QStringLiteral("3 Sondergassen wurde importiert."));

        struct Call
        {
            QString dialled;
            QString start; // 13.05.2024 is a Monday, 19.05.2024 a Sunday
            int seconds;
            int row; // the time row of the zone that prices the call, as the editor shows it
        };
        // Expected charge is ceil(seconds/interval) times the row's price. 0190 at 120 s with
        // interval 60 gives 2×5 = 10. 0900 on Tuesday gives 2×7.25 = 14.5, which nearbyint rounds
        // to 14 under the default ties-to-even mode. On Sunday it gives 2×12.5 = 25. 0800 gives
        // 10×0.4 = 4.
        const QList<Call> calls {
            { "01901234", "13.05.2024 19:00:00", 120, 1 },
            { "09005555", "14.05.2024 09:00:00", 60, 1 }, // Tuesday's digit 2: row 2 all day
            { "09005555", "19.05.2024 09:00:00", 60, 0 }, // Sunday by time: row 1
            { "0800777", "13.05.2024 10:00:00", 10, 0 },
        };
        const TTarife model(&m_fx->settings());
        auto *list = w<QListWidget>("ListBox_EinstTarifSNummer");
        for (const Call &c : calls) {
            // What the editor shows for the zone of the call.
            int pos = -1;
            // The last matching prefix wins; each dialled number here matches exactly one listed
            // prefix.
            for (int i = 0; i < list->count(); ++i)
                if (c.dialled.startsWith(list->item(i)->text()))
                    pos = i;
            QVERIFY(pos >= 0);
            // Selecting the row loads that zone into the interval field and the time grid.
            list->setCurrentRow(pos);
            const int takt = w<QLineEdit>("Edit_EinstTarifSGTakt")->text().toInt();
            const double price = times()->item(c.row, 2)->text().replace(',', '.').toDouble();
            // Integer ceiling of seconds over the interval.
            const int intervals = (c.seconds + takt - 1) / takt;
            const int expected = int(std::nearbyint(intervals * price));
            // Tariff 3 holds the zones from the editor and tariff 4 the same zones after the file
            // round trip; both must charge the same.
            for (int tariff : { 3, 4 })
                QCOMPARE(int(model.Slot(tariff).CalcCharge(c.dialled, c.seconds, 0, dateTime(c.start))), expected);
        }
    }
};

// Supplies main with the application object the widgets need. The moc include that follows
// provides the Q_OBJECT code for this class, which is defined in the .cpp.
QTEST_MAIN(TestSpecialZones)
#include "tst_sondergassen.moc"
