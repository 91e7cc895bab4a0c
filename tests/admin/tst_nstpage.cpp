/*
 * Drives the extension (NST) page offscreen against the fixture database. init inserts tariffs 2,
 * 5 and 7 and grants the rights ",KN,T2,T5,", so the tariff combo holds only 2 and 5, then builds
 * a fresh page and calls StartUp; cleanup destroys it. The save helper fills the number, tariff,
 * department, cost centre and PIN controls, then clicks the save button. nstRows and
 * importerNstValue then read back what the database and the importer's map hold. Tests cover
 * parsing of single numbers and ranges, updating existing rows, the list and its delete key, and
 * the prompts, including the restart notice in Restart.
 */
#include "AdminFixture.h"
#include "ScriptedPrompter.h"
#include "ULedger.h"
#include "UNstAdmin.h"
#include "UNstPage.h"
#include "UTarife.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

// The importer reads its extension map at its start.
const QString Restart
    = QStringLiteral("Bitte starten sie nach einer Änderung der Nebenstellen das \"quorPBX Importmodul\" neu!");

class TestNstPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<AdminFixture> m_fx;
    // The page has no parent window, so w searches the page itself.
    std::unique_ptr<TNstPage> m_page;

    template <class T> T *w(const char *name) { return m_page->findChild<T *>(QLatin1String(name)); }

    // Every NST row as "NST|TARIFIDX|ABTEILUNG|KOSTENSTELLE|ISPIN|MULTIPBX", NULL as <null>.
    QStringList nstRows()
    {
        // Concatenation with NULL would make the whole line NULL, which is why the nullable
        // columns are wrapped in COALESCE. NST is ordered as text, so "100" sorts before "99".
        return m_fx->rows(QStringLiteral(
            "SELECT NST || '|' || TARIFIDX || '|' || COALESCE(ABTEILUNG, '<null>') || '|' || "
            "COALESCE(KOSTENSTELLE, '<null>') || '|' || TRIM(ISPIN) || '|' || COALESCE(MULTIPBX, '<null>') "
            "FROM NST ORDER BY NST, TARIFIDX"));
    }
    // The extension's value in the map the importer prices by ("tariff,department,cost centre").
    QString importerNstValue(const QString &number)
    {
        // Builds the map the same way the importer does. "<not read>" makes a failed load show up
        // in the comparison.
        TTarife tariffs;
        if (!TLedgerAccess(m_fx->dm()).LoadNstMap(tariffs))
            return QStringLiteral("<not read>");
        return tariffs.NstValue(number);
    }
    // tariffItem is a combo index: 0 is tariff 2, 1 is tariff 5, and -1 means no choice.
    void save(const QString &number, int tariffItem, const QString &dept, const QString &cost, bool pin)
    {
        w<QLineEdit>("Edit_EinstNstNummer")->setText(number);
        w<QComboBox>("ComboBox_EinstNstTarif")->setCurrentIndex(tariffItem);
        w<QLineEdit>("Edit_EinstNstAbteilung")->setText(dept);
        w<QLineEdit>("Edit_EinstNstKostenstelle")->setText(cost);
        w<QCheckBox>("CheckBox_EinstNstPIN")->setChecked(pin);
        QTest::mouseClick(w<QPushButton>("Button_EinstSave"), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        m_fx = std::make_unique<AdminFixture>();
        QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    }
    void cleanupTestCase() { m_fx.reset(); }
    void init()
    {
        m_fx->reset();
        m_fx->exec("INSERT INTO TARIF (IDX, BEZEICHNUNG) VALUES (2, 'Station')");
        m_fx->exec("INSERT INTO TARIF (IDX, BEZEICHNUNG) VALUES (5, 'Privat')");
        m_fx->exec("INSERT INTO TARIF (IDX, BEZEICHNUNG) VALUES (7, 'Verwaltung')");
        // T7 is missing, so tariff 7 is never offered, though rows may still refer to it.
        UserRights = QStringLiteral(",KN,T2,T5,");
        m_page = std::make_unique<TNstPage>();
        m_page->StartUp();
    }
    void cleanup() { m_page.reset(); }

    void numberField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("start");
        QTest::addColumn<qint64>("count");
        QTest::newRow("single") << "104" << true << "104" << qint64(1);
        // "110-100" is swapped to 100..110, which is 11 numbers.
        QTest::newRow("descending range is swapped") << "110-100" << true << "100" << qint64(11);
        // The start keeps its text "0100", leading zero included.
        QTest::newRow("leading zeros kept") << "0100-0102" << true << "0100" << qint64(3);
        QTest::newRow("blanks around") << " 99 - 101 " << true << "99" << qint64(3);
        // Only the first two parts count: 100..110 gives 11.
        QTest::newRow("third field ignored") << "100-110-120" << true << "100" << qint64(11);
        QTest::newRow("empty") << "" << false << "" << qint64(0);
        QTest::newRow("letters") << "10a" << false << "" << qint64(0);
        QTest::newRow("end not a number") << "100-x" << false << "" << qint64(0);
        // The start part before the minus is empty, so the field is invalid.
        QTest::newRow("leading minus") << "-5" << false << "" << qint64(0);
        // Beyond 32 bits is still a count, which the page caps by asking.
        QTest::newRow("huge range") << "1-9999999999" << true << "1" << qint64(9999999999);
    }
    void numberField()
    {
        QFETCH(QString, field);
        // StartText and Count are checked only for a valid field.
        const TNstRange r = TNstRange::Parse(field);
        QTEST(r.Valid, "valid");
        if (r.Valid) {
            QTEST(r.StartText, "start");
            QTEST(r.Count, "count");
        }
    }

    void listAndChoice()
    {
        // Only the tariffs of the user's rights, one width, sorted as text; no empty entry.
        auto *combo = w<QComboBox>("ComboBox_EinstNstTarif");
        QCOMPARE(combo->count(), 2);
        // Every item has the form "<number> - " followed by the name padded to 61 characters, so
        // all items have one width.
        QCOMPARE(combo->itemText(0), QStringLiteral("2 - ") + QStringLiteral("Station").leftJustified(61));
        QCOMPARE(combo->itemText(1).size(), combo->itemText(0).size());
        QVERIFY(combo->itemText(1).startsWith("5 - Privat"));

        save("104", 0, "Station 3", "K17", true);
        // A list line is "<number> <tariff>/<department>/<cost centre>/<T or F>".
        QCOMPARE(w<QListWidget>("ListBox_EinstNst")->item(0)->text(), QStringLiteral("104 2/Station 3/K17/T"));
    }

    void saveRows_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("single") << "104" << QStringList { "104|2|Stat|K1|F|<null>" };
        // Numbers keep the start's width: 098 counts up to 099, then 100, all three digits.
        QTest::newRow("width kept over the carry") << "098-101"
                                                   << QStringList { "098|2|Stat|K1|F|<null>", "099|2|Stat|K1|F|<null>",
                                                          "100|2|Stat|K1|F|<null>", "101|2|Stat|K1|F|<null>" };
        // Without leading zeros the width grows from 99 to 100. nstRows sorts as text, so 99 comes
        // last.
        QTest::newRow("grows past the width")
            << "99-101" << QStringList { "100|2|Stat|K1|F|<null>", "101|2|Stat|K1|F|<null>", "99|2|Stat|K1|F|<null>" };
        QTest::newRow("descending") << "12-10"
                                    << QStringList { "10|2|Stat|K1|F|<null>", "11|2|Stat|K1|F|<null>",
                                           "12|2|Stat|K1|F|<null>" };
        // "1x" is not a number, so nothing is written.
        QTest::newRow("not a number stores nothing") << "1x-3" << QStringList {};
    }
    void saveRows()
    {
        QFETCH(QString, field);
        save(field, 0, "Stat", "K1", false);
        QTEST(nstRows(), "rows");
        // Also shows that no statement failed on the way.
        QVERIFY(m_fx->sqlErrors().isEmpty());
    }

    void saveUpdatesExistingRowAndKeepsMultiPbx()
    {
        // An existing row with a MULTIPBX value. Saving updates that row and keeps the value.
        m_fx->exec("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN, MULTIPBX) "
                   "VALUES ('104', 2, 'Alt', 'K0', 'F', 'PBX2')");
        save("104", 0, "Neu", "K9", true);
        QCOMPARE(nstRows(), QStringList { "104|2|Neu|K9|T|PBX2" });
        // Another tariff changes the extension's row: the importer prices by one tariff.
        save("104", 1, "Privat", "", false);
        QCOMPARE(nstRows(), QStringList { "104|5|Privat||F|PBX2" });
        QCOMPARE(importerNstValue("104"), QStringLiteral("5,Privat,"));
        // TNstAdmin's lines use the same format as the list box.
        const QStringList lines = TNstAdmin(m_fx->dm()).Lines();
        QCOMPARE(lines, QStringList { "104 5/Privat//F" });
    }

    void saveLeavesOneRowOfAnExtensionWithTwo()
    {
        // Two rows for extension 104. Saving with tariff 5 keeps only the tariff-5 row, with its
        // PBX5, and fills it with the new values.
        m_fx->exec("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN, MULTIPBX) "
                   "VALUES ('104', 2, 'A2', 'K2', 'F', 'PBX2')");
        m_fx->exec("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN, MULTIPBX) "
                   "VALUES ('104', 5, 'A5', 'K5', 'T', 'PBX5')");
        save("104", 1, "Neu", "K9", false);
        QCOMPARE(nstRows(), QStringList { "104|5|Neu|K9|F|PBX5" });
        QCOMPARE(importerNstValue("104"), QStringLiteral("5,Neu,K9"));
        QVERIFY(m_fx->sqlErrors().isEmpty());
    }

    void enterSavesFromEveryControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("number field") << "Edit_EinstNstNummer";
        QTest::newRow("tariff choice") << "ComboBox_EinstNstTarif";
        QTest::newRow("PIN box") << "CheckBox_EinstNstPIN";
        QTest::newRow("list") << "ListBox_EinstNst";
    }
    void enterSavesFromEveryControl()
    {
        QFETCH(QString, control);
        // No MULTIPBX column is given, so it stays NULL.
        m_fx->exec("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) VALUES ('104', 2, 'A', 'K', 'F')");
        // PageShown fills the form from the listed line, so only the department differs when
        // Return saves.
        m_page->PageShown();
        w<QLineEdit>("Edit_EinstNstAbteilung")->setText("Neu");
        auto *target = m_page->findChild<QWidget *>(control);
        QVERIFY(target);
        QTest::keyClick(target, Qt::Key_Return);
        QCOMPARE(nstRows(), QStringList { "104|2|Neu|K|F|<null>" });
    }

    // A department or cost centre cannot be typed longer than its column, which would store nothing.
    void longTextsAreCutToTheirColumns()
    {
        w<QLineEdit>("Edit_EinstNstNummer")->setText("104");
        w<QComboBox>("ComboBox_EinstNstTarif")->setCurrentIndex(0);
        // 120 characters are typed into each field, but only 100 reach each column.
        QTest::keyClicks(w<QLineEdit>("Edit_EinstNstAbteilung"), QString(120, 'A'));
        QTest::keyClicks(w<QLineEdit>("Edit_EinstNstKostenstelle"), QString(120, 'K'));
        QTest::mouseClick(w<QPushButton>("Button_EinstSave"), Qt::LeftButton);
        QCOMPARE(nstRows(), QStringList { "104|2|" + QString(100, 'A') + "|" + QString(100, 'K') + "|F|<null>" });
    }

    void emptyTextsAreStoredEmptyNotNull()
    {
        save("300", 0, QString(), QString(), false);
        // An empty department and cost centre are stored as '' and not NULL, which nstRows would
        // show as <null>.
        QCOMPARE(nstRows(), QStringList { "300|2|||F|<null>" });
    }

    void noTariffChoiceStoresNothing()
    {
        // Without any T right the combo is empty after PageShown, and saving with index -1 writes
        // no row.
        UserRights = QStringLiteral(",KN,");
        m_page->PageShown();
        QCOMPARE(w<QComboBox>("ComboBox_EinstNstTarif")->count(), 0);
        save("104", -1, "A", "B", false);
        QVERIFY(nstRows().isEmpty());
    }

    void largeRangeAsksFirst()
    {
        ScriptedPrompter prompter;
        prompter.answer(TPrompter::AnswerNo);
        // The range holds 1001 numbers, one over the limit, so the page asks. The answer No writes
        // nothing.
        save("1-1001", 0, "A", "B", false);
        QCOMPARE(prompter.texts(), QStringList { "Es werden 1001 Nebenstellen gespeichert. Fortfahren?" });
        QVERIFY(nstRows().isEmpty());

        prompter.clear();
        prompter.answer(TPrompter::AnswerYes);
        save("1-1001", 0, "A", "B", false);
        QCOMPARE(m_fx->rows("SELECT COUNT(*) FROM NST"), QStringList { "1001" });
        // Exactly the limit is not asked about; the importer must be restarted to price by it.
        prompter.clear();
        // 2001..3000 is exactly 1000 numbers, so there is no question, only the restart notice,
        // and the table grows to 2001 rows.
        save("2001-3000", 0, "A", "B", false);
        QCOMPARE(prompter.texts(), QStringList { Restart });
        QCOMPARE(m_fx->rows("SELECT COUNT(*) FROM NST"), QStringList { "2001" });
    }

    void showLine()
    {
        m_fx->exec(
            "INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) VALUES ('104', 2, 'A2', 'K2', 'F')");
        m_fx->exec(
            "INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) VALUES ('104', 5, 'A5', 'K5', 'T')");
        m_fx->exec(
            "INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) VALUES ('200', 7, NULL, 'K7', 'F')");
        // The list follows NST, then TARIFIDX, so row 1 is extension 104 with tariff 5.
        m_page->PageShown();
        auto *list = w<QListWidget>("ListBox_EinstNst");
        QCOMPARE(list->count(), 3);
        // The line clicked is shown, also for the second tariff of one extension.
        list->setCurrentRow(1);
        QCOMPARE(w<QLineEdit>("Edit_EinstNstNummer")->text(), QStringLiteral("104"));
        QVERIFY(w<QComboBox>("ComboBox_EinstNstTarif")->currentText().startsWith("5 - "));
        QCOMPARE(w<QLineEdit>("Edit_EinstNstAbteilung")->text(), QStringLiteral("A5"));
        QVERIFY(w<QCheckBox>("CheckBox_EinstNstPIN")->isChecked());
        // A tariff outside the rights shows the first tariff; a NULL department still lists.
        list->setCurrentRow(2);
        // The NULL department shows as an empty part between the slashes.
        QCOMPARE(list->item(2)->text(), QStringLiteral("200 7//K7/F"));
        QVERIFY(w<QComboBox>("ComboBox_EinstNstTarif")->currentText().startsWith("2 - "));
        QCOMPARE(w<QLineEdit>("Edit_EinstNstKostenstelle")->text(), QStringLiteral("K7"));
        QVERIFY(!w<QCheckBox>("CheckBox_EinstNstPIN")->isChecked());
    }

    void deleteKeyAsksOnceForSeveralLines()
    {
        save("10-12", 0, "A", "B", false);
        auto *list = w<QListWidget>("ListBox_EinstNst");
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);

        ScriptedPrompter prompter;
        QTest::keyClick(list, Qt::Key_Delete);
        // One question covers both lines. The two blanks in the text are part of the expected
        // wording.
        QCOMPARE(prompter.texts(), QStringList { "Nebenstellen  wirklich löschen?" });
        QCOMPARE(nstRows().size(), 3); // answered No (an empty queue)

        prompter.clear();
        prompter.answer(TPrompter::AnswerYes);
        // The selection is set again before the second attempt.
        list->item(0)->setSelected(true);
        list->item(2)->setSelected(true);
        QTest::keyClick(list, Qt::Key_Delete);
        QCOMPARE(prompter.texts(), QStringList({ "Nebenstellen  wirklich löschen?", Restart }));
        QCOMPARE(nstRows(), QStringList { "11|2|A|B|F|<null>" });
        QCOMPARE(list->currentRow(), 0);
        QCOMPARE(w<QLineEdit>("Edit_EinstNstNummer")->text(), QStringLiteral("11"));
    }

    void emptyList()
    {
        ScriptedPrompter prompter;
        QCOMPARE(w<QListWidget>("ListBox_EinstNst")->count(), 0);
        QVERIFY(w<QLineEdit>("Edit_EinstNstNummer")->text().isEmpty());
        // Clicking delete on an empty list shows no question.
        QTest::mouseClick(w<QPushButton>("Button_EinstNstDel"), Qt::LeftButton);
        QVERIFY(prompter.texts().isEmpty());
    }
};

QTEST_MAIN(TestNstPage)
#include "tst_nstpage.moc"
