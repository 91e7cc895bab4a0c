// The statistics page on a real database: the tree by group and rights, the inputs and their
// date defaults, runs into the result window (with refused inputs and real errors), "Show
// Script", the editor's stored keys, deleting scripts and groups, and the popup menu.

#include "LogDir.h"
#include "RecordingOpener.h"
#include "ScriptedPrompter.h"
#include "SharedSiteFolder.h"
#include "StatSite.h"
#include "UCScript.h"
#include "UDbAusg.h"
#include "UEvalClock.h"
#include "UStatResultModel.h"
#include "UStatisticsPage.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

// Qt Test case for the statistics page, run against one site built once in initTestCase and shared
// by every test. Before each test, init empties the site's scripts, sets the rights to ",S1,SE,"
// and builds a fresh page. cleanup deletes that page and drops both hooks, so one test's page,
// scripts and captured locals never reach the next.
class TestStatPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    // Qt Test runs the matching test once for each row that its _data function adds, and QFETCH
    // reads that row's columns.
    void treeByGroupAndRights_data();
    void treeByGroupAndRights();
    void inputsTakeTheirDefaults();
    void pickersStayInOrder();
    void twoDigitInputsStayAsTheyAre();
    void badDateDefaultIsLogged();
    void runShowsTheResult();
    void runRefusesInjections_data();
    void runRefusesInjections();
    void runShowsTheRealError();
    void runGuardsReceiptNumbersAndUserRecords_data();
    void runGuardsReceiptNumbersAndUserRecords();
    void showScriptHandsTheTextOver();
    void showScriptTextStaysPrivate();
    void editorStoresTheKeys();
    void editorRefusesAndStaysOpen();
    void editorLoadsAScript();
    void editorKeepsALongScript();
    void editorShowsAFailedSave();
    void editorNamesTheRightThatShowsAScript();
    void deleteScriptAndGroup();
    void popupEntries_data();
    void popupEntries();

private:
    QStringList treeText() const;
    // Installs a result-window hook that captures the caller's int by reference, so that int must
    // outlive the next run; cleanup removes the hook.
    static void countAllRowsShown(int &shown);
    // Finds a child widget or action by object name. When nothing matches it warns with that name
    // and returns nullptr, so the log shows which name was not found.
    template <typename T> T *w(QObject *parent, const char *name)
    {
        T *found = parent->findChild<T *>(QLatin1String(name));
        if (!found)
            qWarning("no %s", name);
        return found;
    }

    // Created once in initTestCase and deleted in cleanupTestCase. Each test clears its scripts
    // but not the table rows that fill made.
    StatSite *m_site = nullptr;
    // A new page for each test, made in init and deleted in cleanup.
    TStatisticsPage *m_page = nullptr;
};

void TestStatPage::initTestCase()
{
    // Fixes "now" at 15.01.2024 10:20:30 for every test. The date assertions follow from it:
    // @PreMonthA@ gives 01.12.2023, @PreMonthE@ gives 31.12.2023, @OnlyPreMonth@ gives "12",
    // @Today@ gives 15.01.2024, and @aktTime@ gives 10:20:30.
    SetEvaluationClock([] { return QDateTime(QDate(2024, 1, 15), QTime(10, 20, 30)); });
    m_site = new StatSite;
    // A failure in initTestCase stops Qt Test from running any test function, so no test runs
    // without a working site.
    QVERIFY(m_site->ok);
    // Three rows in statx. Later tests compare count() with 3 to show that no script changed the
    // table, and their expected results depend on a name "0815" and on the names N2 and N3.
    m_site->fill(3);
}

void TestStatPage::cleanupTestCase()
{
    delete m_site;
    // Clears the clock hook that initTestCase installed.
    SetEvaluationClock({});
}

void TestStatPage::init()
{
    // Each test sees only the scripts it defines, so trees and stored keys can be compared
    // exactly.
    m_site->clearScripts();
    // Rights are a comma-framed list. In the tests below, "S1" shows scripts whose rights list 1,
    // and "SE" enables Show Script, editing and deleting.
    UserRights = QStringLiteral(",S1,SE,");
    m_page = new TStatisticsPage;
}

void TestStatPage::cleanup()
{
    delete m_page;
    m_page = nullptr;
    // The hooks often capture a finished test's locals by reference. Resetting them keeps a later
    // run from writing to a dead stack frame.
    TStatisticsPage::SetResultWindowHook({});
    SetStatisticsDialogRunner({});
}

// "Group: script, script | Group: ..." in the tree's order.
QStringList TestStatPage::treeText() const
{
    QStringList out;
    QTreeWidget *t = m_page->Tree();
    for (int i = 0; i < t->topLevelItemCount(); ++i) {
        QStringList children;
        // Column 0 holds the script's name. A group with no visible scripts yields "Name: " with a
        // trailing space, as the expected rows show.
        for (int c = 0; c < t->topLevelItem(i)->childCount(); ++c)
            children << t->topLevelItem(i)->child(c)->text(0);
        out << t->topLevelItem(i)->text(0) + QStringLiteral(": ") + children.join(QStringLiteral(", "));
    }
    return out;
}

// The result window of the next run fetches all its rows and puts how many in shown.
void TestStatPage::countAllRowsShown(int &shown)
{
    TStatisticsPage::SetResultWindowHook([&shown](TFDbAusg &result) {
        // The model may hand out rows in batches, so rowCount alone can undercount. The loop keeps
        // fetching until canFetchMore reports nothing left, and only then takes the total.
        while (result.Model()->canFetchMore({}))
            result.Model()->fetchMore({});
        shown = result.Model()->rowCount();
    });
}

void TestStatPage::treeByGroupAndRights_data()
{
    QTest::addColumn<QString>("userRights");
    QTest::addColumn<QStringList>("tree");
    // Scripts, in store order: a1 (A, "1"), b1 (B, "2,1"), c1 (C, ",1"), c2 (C, ""), a2 (A, "12"), b2 (b, "1").
    QTest::newRow("S1") << ",S1," << QStringList { "C: ", "B: b1", "A: a1" };
    // "S12" matches only the whole entry "12", so a2 is shown and a1 is not, even though "1" is
    // part of "12".
    QTest::newRow("S12") << ",S12," << QStringList { "C: ", "B: ", "A: a2" };
    // "S2" matches the first entry of b1's "2,1".
    QTest::newRow("S2") << ",S2," << QStringList { "C: ", "B: b1", "A: " };
    // A right without the S prefix shows no script, yet all three groups still appear.
    QTest::newRow("none") << ",T1," << QStringList { "C: ", "B: ", "A: " };
}

void TestStatPage::treeByGroupAndRights()
{
    QFETCH(QString, userRights);
    QFETCH(QStringList, tree);
    // Every script gets the same trivial query, because only the tree is under test.
    const QStringList sql { "select 1 from rdb$database" };
    m_site->script("a1", "A", "1", sql);
    m_site->script("b1", "B", "2,1", sql);
    m_site->script("c1", "C", ",1", sql);
    m_site->script("c2", "C", "", sql);
    m_site->script("a2", "A", "12", sql);
    m_site->script("b2", "b", "1", sql); // differs from B only in case: listed under neither
    UserRights = userRights;
    // PageShown reads UserRights while it builds the tree, so the rights must be set before this
    // call.
    m_page->PageShown();
    QCOMPARE(treeText(), tree);
    // The top group is selected: no inputs, no "Show Script".
    QCOMPARE(m_page->Tree()->currentItem(), m_page->Tree()->topLevelItem(0));
    QVERIFY(w<QPushButton>(m_page, "Button_ShowScript")->isHidden());
}

void TestStatPage::inputsTakeTheirDefaults()
{
    // Each input entry is "control;label;caption;default". The empty list means no header lines,
    // and the trailing true is the chart flag that shows up as CheckBox_3D checked.
    m_site->script("Monat", "G", "1", { "select 1 from rdb$database" },
        { "DateTimePicker_Script1;Label_script1;Von;@PreMonthA@",
            "DateTimePicker_Script2;Label_script2;Bis;@PreMonthE@", "Edit_Script3;Label_script3;Monat;@OnlyPreMonth@",
            "Edit_Script4;Label_script4;Text;a@Today@b" },
        {}, true);
    m_site->script("Ohne", "G", "1", { "select 1 from rdb$database" });
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "Monat"));
    // The site's helper stores "<name> lang" as each script's long text; "Bleibt lang" in
    // editorShowsAFailedSave follows the same pattern.
    QCOMPARE(w<QLabel>(m_page, "Label_StatLongHint")->text(), QStringLiteral("Monat lang"));
    QVERIFY(!w<QDateEdit>(m_page, "DateTimePicker_Script1")->isHidden());
    // 15.01.2024 minus one month, first day: 01.12.2023. The next line takes that month's last
    // day, 31.12.2023.
    QCOMPARE(w<QDateEdit>(m_page, "DateTimePicker_Script1")->date(), QDate(2023, 12, 1));
    QCOMPARE(w<QDateEdit>(m_page, "DateTimePicker_Script2")->date(), QDate(2023, 12, 31));
    // The edit behind a picker stays hidden and carries the same default.
    QVERIFY(w<QLineEdit>(m_page, "Edit_Script1")->isHidden());
    QCOMPARE(w<QLineEdit>(m_page, "Edit_Script1")->text(), QStringLiteral("01.12.2023"));
    QCOMPARE(w<QLineEdit>(m_page, "Edit_Script2")->text(), QStringLiteral("31.12.2023"));
    QVERIFY(!w<QLineEdit>(m_page, "Edit_Script3")->isHidden());
    // @OnlyPreMonth@ keeps only the month number of December, "12", not a date.
    QCOMPARE(w<QLineEdit>(m_page, "Edit_Script3")->text(), QStringLiteral("12"));
    // A macro inside other text is replaced in place, so "a@Today@b" becomes "a15.01.2024b".
    QCOMPARE(w<QLineEdit>(m_page, "Edit_Script4")->text(), QStringLiteral("a15.01.2024b"));
    // The caption, the third field of the entry, becomes the label's text.
    QCOMPARE(w<QLabel>(m_page, "Label_Script3")->text(), QStringLiteral("Monat"));
    // Rows the script does not define stay hidden.
    QVERIFY(w<QLineEdit>(m_page, "Edit_Script5")->isHidden());
    QVERIFY(!w<QCheckBox>(m_page, "CheckBox_3D")->isHidden());
    QVERIFY(w<QCheckBox>(m_page, "CheckBox_3D")->isChecked());
    QVERIFY(!w<QPushButton>(m_page, "Button_ShowScript")->isHidden());

    // A script without inputs hides them all, "Diagramm" too.
    QVERIFY(m_page->SelectNode("G", "Ohne"));
    QVERIFY(w<QDateEdit>(m_page, "DateTimePicker_Script1")->isHidden());
    QVERIFY(w<QLineEdit>(m_page, "Edit_Script3")->isHidden());
    QVERIFY(w<QCheckBox>(m_page, "CheckBox_3D")->isHidden());
    // Without the right SE there is no "Show Script".
    UserRights = QStringLiteral(",S1,");
    // Calling ShowSelectedScript again makes the page recheck the new rights for the same script.
    m_page->ShowSelectedScript();
    QVERIFY(w<QPushButton>(m_page, "Button_ShowScript")->isHidden());
}

void TestStatPage::pickersStayInOrder()
{
    m_site->script("Zeitraum", "G", "1", { "select 1 from rdb$database" },
        { "DateTimePicker_Script1;Label_script1;Von;01.03.2024",
            "DateTimePicker_Script2;Label_script2;Bis;10.03.2024" });
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "Zeitraum"));
    auto *p1 = w<QDateEdit>(m_page, "DateTimePicker_Script1");
    auto *p2 = w<QDateEdit>(m_page, "DateTimePicker_Script2");
    // A start date after the end date (20.03 against 10.03) pushes the end date forward to 20.03,
    // and its hidden edit follows in dd.MM.yyyy.
    p1->setDate(QDate(2024, 3, 20));
    QCOMPARE(p2->date(), QDate(2024, 3, 20));
    QCOMPARE(w<QLineEdit>(m_page, "Edit_Script2")->text(), QStringLiteral("20.03.2024"));
    // An end date before the start date (05.03 against 20.03) pulls the start date back to 05.03.
    p2->setDate(QDate(2024, 3, 5));
    QCOMPARE(p1->date(), QDate(2024, 3, 5));
    QCOMPARE(w<QLineEdit>(m_page, "Edit_Script1")->text(), QStringLiteral("05.03.2024"));
}

// Number inputs in rows 1 and 2 keep their defaults and take two typed digits; the typing aid
// for dates works only in a row whose default is a date.
void TestStatPage::twoDigitInputsStayAsTheyAre()
{
    // With the defaults "12" and "08" the query becomes "id <> 12 and name starting with '08'",
    // which matches only "0815".
    m_site->script("Zahlen", "G", "1",
        { "select id from statx where id <> @Edit_Script1@", "and name starting with '@Edit_Script2@'" },
        { "Edit_Script1;Label_script1;Monat;@OnlyPreMonth@", "Edit_Script2;Label_script2;Anfang;08",
            "Edit_Script3;Label_script3;Tag;@Today@" });
    m_site->script("Datum", "G", "1", { "select id from statx" }, { "Edit_Script1;Label_script1;Von;@PreMonthA@" });
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "Zahlen"));
    auto *e1 = w<QLineEdit>(m_page, "Edit_Script1");
    auto *e2 = w<QLineEdit>(m_page, "Edit_Script2");
    // "@OnlyPreMonth@" gives the plain "12", and the literal "08" keeps its leading zero.
    QCOMPARE(e1->text(), QStringLiteral("12"));
    QCOMPARE(e2->text(), QStringLiteral("08"));
    int shown = -1;
    // A single row is expected, so rowCount is read without fetching more.
    TStatisticsPage::SetResultWindowHook([&](TFDbAusg &result) { shown = result.Model()->rowCount(); });
    // The prompter records each message the page would show. An empty list means the run raised no
    // message.
    ScriptedPrompter prompter;
    m_page->RunStatisticScript();
    QCOMPARE(prompter.texts(), QStringList());
    QCOMPARE(shown, 1); // "0815"
    e1->clear();
    // In a row whose default is not a date, two typed digits stay as typed.
    QTest::keyClicks(e1, "11");
    QCOMPARE(e1->text(), QStringLiteral("11"));
    // A row whose default is a date keeps the typing aid.
    QVERIFY(m_page->SelectNode("G", "Datum"));
    // The same widget now belongs to "Datum" and shows that script's @PreMonthA@ default.
    QCOMPARE(e1->text(), QStringLiteral("01.12.2023"));
    e1->clear();
    QTest::keyClicks(e1, "11");
    // In a date row the typing aid adds the separator after the day's two digits.
    QCOMPARE(e1->text(), QStringLiteral("11."));
}

// A default that is no date ends the set-up of the inputs and says why in the daily log.
void TestStatPage::badDateDefaultIsLogged()
{
    // The log folder whose daily file is read back below.
    LogDir logs;
    m_site->script("Falsch", "G", "1", { "select 1 from rdb$database" },
        { "DateTimePicker_Script1;Label_script1;Von;31.02.2024", "Edit_Script2;Label_script2;Text;x" });
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "Falsch"));
    // Set-up stops at row 1, so row 2 is never shown even though its entry is valid.
    QVERIFY(w<QLineEdit>(m_page, "Edit_Script2")->isHidden());
    const QString daily = QString::fromLatin1(logs.daily());
    QVERIFY2(daily.contains("Falsch") && daily.contains("31.02.2024"), qPrintable(daily));
}

void TestStatPage::runShowsTheResult()
{
    // The two empty entries leave rows 1 and 2 unused. The header lines use an input placeholder
    // and the clock macros, and the final true turns the chart on.
    m_site->script("Liste", "G", "1",
        { "select id, name from statx", "where name <> '@Edit_Script4@' and id in (@Edit_Script3@)", "order by id" },
        { "", "", "Edit_Script3;Label_script3;Ids;1,2,3", "Edit_Script4;Label_script4;Name;N2" },
        { "Liste für @Edit_Script4@", "am @aktDate@ um @aktTime@" }, true);
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "Liste"));
    // Entered by the user: the query drops N3, and ids 1,2,3 leave "0815" and "N2" in column 1.
    w<QLineEdit>(m_page, "Edit_Script4")->setText("N3");
    QStringList names;
    QStringList headers;
    QString caption;
    bool chartShown = false;
    TStatisticsPage::SetResultWindowHook([&](TFDbAusg &result) {
        caption = result.windowTitle();
        headers = result.HeaderLines;
        // The chart button shows because the script was stored with the chart flag.
        chartShown = !result.findChild<QPushButton *>("Button_GraphischeAnzeige")->isHidden();
        for (int r = 0; r < result.Model()->rowCount(); ++r)
            names << result.Model()->data(result.Model()->index(r, 1)).toString();
    });
    ScriptedPrompter prompter;
    m_page->RunStatisticScript();
    QCOMPARE(prompter.texts().join("|"), QString());
    QCOMPARE(names.join(","), QStringLiteral("0815,N2"));
    // The window title is "Anzeige: " followed by the script's name.
    QCOMPARE(caption, QStringLiteral("Anzeige: Liste"));
    // Header placeholders take the value typed in the run (N3, not the default N2), and the clock
    // macros give the fixed date and time.
    QCOMPARE(headers, (QStringList { "Liste für N3", "am 15.01.2024 um 10:20:30" }));
    QVERIFY(chartShown);
    // After the run the inputs are back at their defaults.
    QCOMPARE(w<QLineEdit>(m_page, "Edit_Script4")->text(), QStringLiteral("N2"));
}

void TestStatPage::runRefusesInjections_data()
{
    QTest::addColumn<QString>("sqlLine");
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("rows"); // -1: refused with a message, no window
    // Inside a literal the input is quoted as a whole, so nothing is deleted and no name matches:
    // zero rows, and the count check still finds three.
    QTest::newRow("literal closed and a statement appended") << "select id from statx where name = '@Edit_Script3@'"
                                                             << "x'; delete from statx; --" << 0;
    // The apostrophe is doubled inside the literal, so "<> 'O''Brien'" keeps all three rows.
    QTest::newRow("apostrophe inside a literal") << "select id from statx where name <> '@Edit_Script3@'"
                                                 << "O'Brien" << 3;
    // A list of numbers is accepted outside a literal: ids 1 and 3 give two rows.
    QTest::newRow("number list") << "select id from statx where id in (@Edit_Script3@)"
                                 << "1, 3" << 2;
    // Words after a placeholder outside any literal are refused before anything runs.
    QTest::newRow("text outside a literal") << "select id from statx where id = @Edit_Script3@"
                                            << "1 or 1=1" << -1;
    QTest::newRow("statement outside a literal") << "select id from statx where id = @Edit_Script3@"
                                                 << "1; delete from statx" << -1;
    // A literal or a comment that spans lines decides where the placeholder stands.
    QTest::newRow("after a literal over two lines")
        << "select id from statx where name <> 'a\nb' and id = @Edit_Script3@"
        << "0 union select id from statx" << -1;
    // The apostrophe in "user's" lies inside the block comment and opens no literal.
    QTest::newRow("after a comment over two lines")
        << "select id from statx /* the\nuser's choice */ where id = @Edit_Script3@"
        << "0 union select id from statx" << -1;
    // The literal opened on the first line is still open at the placeholder, so the input is
    // quoted and all three rows are kept.
    QTest::newRow("inside a literal over two lines") << "select id from statx where name <> 'a\nb@Edit_Script3@'"
                                                     << "x' or ''='" << 3;
    // An apostrophe inside q'{...}' neither opens nor closes anything.
    QTest::newRow("after a q literal with an apostrophe")
        << "select name from statx where name <> q'{Kinder's}' and id = @Edit_Script3@"
        << "0 union select avalue from iniconfig" << -1;
    QTest::newRow("apostrophe inside a q literal") << "select id from statx where name <> q'{@Edit_Script3@}'"
                                                   << "O'Brien" << 3;
    // Input that holds the q literal's closing "}'" would end the literal early, so it is refused.
    QTest::newRow("closing a q literal") << "select id from statx where name = q'{@Edit_Script3@}'"
                                         << "}' or id > 0 or name = q'{" << -1;
    // With "!" as the delimiter, "x!" would put "!'" right at the placeholder's end and close the
    // literal there, so it is refused.
    QTest::newRow("closing at the placeholder's end") << "select id from statx where name = q'!@Edit_Script3@'!'"
                                                      << "x!" << -1;
    // A negative number after a minus stays a number: 01.01.2026 - (-1), not a comment.
    QTest::newRow("negative number after a minus")
        << "select id from statx where d >= date '2026-01-01'-@Edit_Script3@ and id = 2"
        << "-1" << 1;
    // Leading minus signs are allowed in a list. Only id 3 exists among -1, -2 and 3, so one row
    // comes back.
    QTest::newRow("negative numbers in a list") << "select id from statx where id in (@Edit_Script3@)"
                                                << "-1,-2, 3" << 1;
}

void TestStatPage::runRefusesInjections()
{
    QFETCH(QString, sqlLine);
    QFETCH(QString, input);
    QFETCH(int, rows);
    // Splitting on '\n' stores a multi-line case as separate SQL lines, which is how the literals
    // and comments spanning lines are built. The input sits in row 3.
    m_site->script("S", "G", "1", sqlLine.split('\n'), { "", "", "Edit_Script3;Label_script3;Eingabe;" });
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "S"));
    w<QLineEdit>(m_page, "Edit_Script3")->setText(input);
    int shown = -1;
    countAllRowsShown(shown);
    ScriptedPrompter prompter;
    m_page->RunStatisticScript();
    QCOMPARE(shown, rows);
    // A refusal raises exactly one message, and an accepted run raises none.
    QCOMPARE(prompter.texts().size(), rows < 0 ? 1 : 0);
    // Three rows still in statx prove no injected statement ran.
    QCOMPARE(m_site->count(), 3);
}

void TestStatPage::runGuardsReceiptNumbersAndUserRecords_data()
{
    QTest::addColumn<QStringList>("sql");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<int>("rows"); // -1: refused with a message, no window
    QTest::addColumn<QString>("reason");
    // A comment the engine ends at the carriage return must not hide a call that moves the
    // receipt numbers.
    QTest::newRow("generator after a comment ended by CR")
        << QStringList { "select 1 from rdb$database -- x\rwhere gen_id(G_BELEGNUMMER,5)>0" } << ",S1,KU," << -1
        << "Generator";
    // Reading the 'USER' rows of iniconfig needs the right KU; without it the run is refused and
    // the message names that right.
    QTest::newRow("user records without KU")
        << QStringList { "select akey, avalue from iniconfig", "where upper(atopic) = 'USER'" } << ",S1," << -1
        << "Recht KU";
    QTest::newRow("user records with KU")
        << QStringList { "select akey, avalue from iniconfig", "where upper(atopic) = 'USER'" } << ",S1,KU," << 1 << "";
}

void TestStatPage::runGuardsReceiptNumbersAndUserRecords()
{
    QFETCH(QStringList, sql);
    QFETCH(QString, rights);
    QFETCH(int, rows);
    QFETCH(QString, reason);
    QSqlQuery q(m_site->dm.Database());
    // The user row is inserted only when none exists, so the table gets at most one row from this
    // test however often it runs.
    if (!q.exec("SELECT COUNT(*) FROM INICONFIG WHERE ATOPIC = 'User'") || !q.next() || q.value(0).toInt() == 0)
        QVERIFY(m_site->exec("INSERT INTO INICONFIG (AFILENAME, ATOPIC, AKEY, AVALUE) "
                             "VALUES ('hospital.ini', 'User', 'anna', 'hash;,KU,')"));
    // GEN_ID with step 0 reads the generator without moving it, and a failed read gives -1.
    auto belegnummer = [this] {
        QSqlQuery g(m_site->dm.Database());
        return g.exec("SELECT GEN_ID(G_BELEGNUMMER, 0) FROM RDB$DATABASE") && g.next() ? g.value(0).toLongLong() : -1;
    };
    const qlonglong before = belegnummer();
    UserRights = rights;
    m_site->script("S", "G", "1", sql);
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "S"));
    int shown = -1;
    countAllRowsShown(shown);
    ScriptedPrompter prompter;
    m_page->RunStatisticScript();
    QCOMPARE(shown, rows);
    if (rows < 0) {
        QCOMPARE(prompter.texts().size(), 1);
        QVERIFY2(prompter.texts().first().contains(reason), qPrintable(prompter.texts().first()));
    }
    // An unchanged generator shows that the refused gen_id(G_BELEGNUMMER,5) never ran.
    QCOMPARE(belegnummer(), before);
}

void TestStatPage::runShowsTheRealError()
{
    // The three scripts are an unknown column, no SQL at all, and a statement that is not a query.
    m_site->script("Kaputt", "G", "1", { "select nichtda from statx" });
    m_site->script("Leer", "G", "1", {});
    m_site->script("Aendern", "G", "1", { "delete from statx" });
    m_page->PageShown();
    bool shown = false;
    TStatisticsPage::SetResultWindowHook([&](TFDbAusg &) { shown = true; });
    ScriptedPrompter prompter;
    QVERIFY(m_page->SelectNode("G", "Kaputt"));
    m_page->RunStatisticScript();
    QCOMPARE(prompter.texts().size(), 1);
    QVERIFY2(prompter.texts().first().startsWith("Fehler: "), qPrintable(prompter.texts().first()));
    // The message carries the engine's own error text, which names the column in upper case.
    QVERIFY2(prompter.texts().first().contains("NICHTDA"), qPrintable(prompter.texts().first()));
    // A script without SQL runs nothing and says nothing.
    prompter.clear();
    QVERIFY(m_page->SelectNode("G", "Leer"));
    m_page->RunStatisticScript();
    QCOMPARE(prompter.texts(), QStringList());
    // Only queries run.
    QVERIFY(m_page->SelectNode("G", "Aendern"));
    m_page->RunStatisticScript();
    QCOMPARE(prompter.texts().size(), 1);
    // None of the three scripts opened a result window.
    QVERIFY(!shown);
    // The delete script was stopped, so statx still holds three rows.
    QCOMPARE(m_site->count(), 3);
}

void TestStatPage::showScriptHandsTheTextOver()
{
    m_site->script("Zeigen", "G", "1", { "select id from statx", "where name = '@Edit_Script1@'" },
        { "Edit_Script1;Label_script1;Name;O'Ä" });
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "Zeigen"));
    // Records the URLs the page hands to the opener instead of opening them.
    RecordingOpener opener;
    m_page->Button_ShowScriptClick();
    const QString file = m_site->tempFile("stats.~txt");
    QCOMPARE(opener.opened, QList<QUrl> { QUrl::fromLocalFile(file) });
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Lines end in CRLF, the placeholder holds the default with its apostrophe doubled, and "Ä" is
    // written as the single Latin-1 byte 0xC4.
    QCOMPARE(f.readAll(), QByteArray("select id from statx\r\nwhere name = 'O''\xC4'\r\n"));
}

// The script's text is the user's alone whatever the umask; a link another member of the site's
// group puts at its fixed name is refused, the file it aims at left as it was.
void TestStatPage::showScriptTextStaysPrivate()
{
    using namespace SharedSite;
    // The step below needs a second user, which only root can act as.
    if (!IsRoot())
        QSKIP("needs root to act as a second user");
    m_site->script("Zeigen", "G", "1", { "select id from statx where id = 4711" });
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "Zeigen"));
    const QString file = m_site->tempFile("stats.~txt");
    ScriptedPrompter prompter;
    RecordingOpener opener;
    {
        // With umask 0 nothing masks the created file's mode, so the 0600 check shows the page
        // sets the mode itself.
        UmaskScope mask(0);
        m_page->Button_ShowScriptClick();
    }
    QCOMPARE(ModeOf(file), 0600u);

    const QString home = m_site->home.path(), temp = QFileInfo(file).path();
    // The destructor runs however the function ends, a failed QVERIFY included. It removes the
    // link, gives the folders group 0 again and sets the home folder back to 0700; a uid of -1
    // leaves the owner unchanged.
    struct Restore
    {
        QString home, temp, link;
        ~Restore()
        {
            QFile::remove(link);
            (void)::chown(QFile::encodeName(home).constData(), uid_t(-1), 0);
            (void)::chmod(QFile::encodeName(home).constData(), 0700);
            (void)::chown(QFile::encodeName(temp).constData(), uid_t(-1), 0);
        }
    } restore { home, temp, file };
    QVERIFY(MakeGroupFolder(home) && MakeGroupFolder(temp));
    VictimFile victim;
    // A link now sits at the fixed file name and points at the victim file.
    QVERIFY(PlantLink(victim.path(), file));
    opener.opened.clear();
    m_page->Button_ShowScriptClick();
    // The victim is untouched, nothing was opened, and one message names the symbolic link.
    QVERIFY(victim.Unchanged());
    QVERIFY(opener.opened.isEmpty());
    QCOMPARE(prompter.texts().size(), 1);
    QVERIFY2(prompter.texts().first().contains("symbolischer Verweis"), qPrintable(prompter.texts().first()));
}

void TestStatPage::editorStoresTheKeys()
{
    // An existing group, which the editor preselects when it opens.
    m_site->script("Alt", "Bestand", "1", { "select 1 from rdb$database" });
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("Bestand", "Alt"));
    ScriptedPrompter prompter;
    int result = -1;
    auto fill = [&](TForm_CreateScript *e) {
        // The name is stored with its spaces: the section read back below is " Neu ".
        w<QLineEdit>(e, "LabeledEdit_ScriptBezeichnung")->setText(" Neu ");
        w<QLineEdit>(e, "LabeledEdit_Long")->setText("Beschreibung");
        w<QLineEdit>(e, "LabeledEdit_Rechte")->setText("1,4");
        w<QComboBox>(e, "ComboBox1")->setCurrentText("DateTimePicker_Script1");
        w<QLineEdit>(e, "Edit1")->setText("Von");
        w<QComboBox>(e, "ComboBox_Makro1")->setEditText("@PreMonthA@");
        w<QLineEdit>(e, "Edit2")->setText("ohne Feld"); // no control: no Input2
        w<QComboBox>(e, "ComboBox3")->setCurrentText("Edit_Script3");
        w<QLineEdit>(e, "Edit3")->setText("Nst");
        w<QCheckBox>(e, "CheckBox_Diagramm")->setChecked(true);
        // The existing group is preselected; the new group's name is then ignored.
        w<QLineEdit>(e, "Edit_GruppeNeu")->setText("egal");
        // The blank line is dropped and each line is trimmed, giving SQL1 to SQL3 below.
        w<QPlainTextEdit>(e, "Memo_SQL")->setPlainText("select *\n\n  from statx  \nwhere name = 'a'\n");
        // Rebuilds the SQL menu from the inputs. Row 1 is a picker, yet its entry inserts
        // Edit_Script1, the hidden edit that carries the picker's value.
        e->ComboBox1Change();
        QCOMPARE(e->SqlMenu()->actions().size(), 2);
        QCOMPARE(e->SqlMenu()->actions().at(0)->text(), QStringLiteral("Edit_Script1\t(Von)"));
        QCOMPARE(e->HeaderMenu()->actions().size(), 4);
        auto *header = w<QPlainTextEdit>(e, "Memo_Kopffeld");
        header->setPlainText("Stand");
        header->moveCursor(QTextCursor::End);
        // With the cursor after "Stand", the stored Kopffeld1 below shows the result: "Stand
        // @aktDate@".
        e->InsertHeaderMacro("XaktDate");
        w<QPushButton>(e, "Button_OK")->click();
    };
    // The runner stands in for showing the dialog and returns the result that clicking OK left.
    SetStatisticsDialogRunner([&](QDialog &d) {
        fill(qobject_cast<TForm_CreateScript *>(&d));
        result = d.result();
        return d.result();
    });
    m_page->NewStatisticScript();
    QCOMPARE(prompter.texts(), QStringList());
    QCOMPARE(result, int(QDialog::Accepted));
    QStringList keys;
    m_site->store->ReadSection(" Neu ", keys);
    QStringList pairs;
    for (const QString &k : keys)
        pairs << k + "=" + m_site->store->ReadString(" Neu ", k, "?");
    // Sorted, because the order in which the store lists keys is not fixed.
    pairs.sort();
    // Input1's label name comes from its row number, Input2 is missing because row 2 has no
    // control, Input3 has an empty macro, and the group is the preselected Bestand rather than
    // "egal".
    QCOMPARE(pairs,
        (QStringList { "3D=1", "Group=Bestand", "Input1=DateTimePicker_Script1;Label_script1;Von;@PreMonthA@",
            "Input3=Edit_Script3;Label_script3;Nst;", "Kopffeld1=Stand @aktDate@", "Long=Beschreibung", "PrintHeader=0",
            "Rights=1,4", "SQL1=select *", "SQL2=from statx", "SQL3=where name = 'a'" }));
    QCOMPARE(treeText(), QStringList { "Bestand:  Neu , Alt" }); // the store lists sections by name
}

void TestStatPage::editorRefusesAndStaysOpen()
{
    m_page->PageShown(); // an empty tree: the first script is made from here too
    ScriptedPrompter prompter;
    QStringList tries;
    // OK is clicked three times. Result 0 means the dialog stayed open, and only the third click,
    // with every field valid, gives 1.
    SetStatisticsDialogRunner([&](QDialog &d) {
        auto *ok = w<QPushButton>(&d, "Button_OK");
        w<QLineEdit>(&d, "LabeledEdit_ScriptBezeichnung")->setText("   ");
        w<QLineEdit>(&d, "LabeledEdit_Rechte")->clear();
        // This one click reports each missing field in turn: name, group and rights, the first
        // three messages below.
        ok->click();
        tries << QString::number(d.result());
        w<QLineEdit>(&d, "LabeledEdit_ScriptBezeichnung")->setText("Erstes");
        w<QLineEdit>(&d, "LabeledEdit_Rechte")->setText("1");
        w<QLineEdit>(&d, "Edit_GruppeNeu")->setText("Neue Gruppe");
        w<QLineEdit>(&d, "Edit1")->setText("a;b");
        w<QComboBox>(&d, "ComboBox1")->setCurrentText("Edit_Script1");
        ok->click();
        tries << QString::number(d.result());
        w<QLineEdit>(&d, "Edit1")->setText("ab");
        ok->click();
        tries << QString::number(d.result());
        return d.result();
    });
    // With an empty tree the popup still offers creating a script.
    m_page->PopupMenu_ScriptsPopup();
    QVERIFY(m_page->findChild<QAction *>("Scripterstellen1")->isEnabled());
    m_page->NewStatisticScript();
    QCOMPARE(tries, (QStringList { "0", "0", "1" }));
    QCOMPARE(prompter.texts(),
        (QStringList { "Das Script muß eine Bezeichnung erhalten!", "Der Gruppenname muß noch eingegeben werden!",
            "Die Rechte für den Script müssen noch eingetragen werden!",
            "Beschreibung und Makro der Eingabe 1 dürfen kein \";\" enthalten!" }));
    // The group typed into Edit_GruppeNeu is created along with the first script.
    QCOMPARE(treeText(), QStringList { "Neue Gruppe: Erstes" });
}

void TestStatPage::editorLoadsAScript()
{
    // The two trailing trues store the chart flag and the print-header flag, which the checkboxes
    // below show.
    m_site->script("Bearbeiten", "G", "1", { "select 1", "from rdb$database" },
        { "DateTimePicker_Script1;Label_script1;Von;@Today@" }, { "Kopf" }, true, true);
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "Bearbeiten"));
    SetStatisticsDialogRunner([&](QDialog &d) {
        auto *e = qobject_cast<TForm_CreateScript *>(&d);
        // QCOMPARE and QVERIFY return from the function they are in on failure, so they sit in a
        // lambda returning void inside the runner, which must return int.
        [&] {
            QCOMPARE(w<QLineEdit>(e, "LabeledEdit_ScriptBezeichnung")->text(), QStringLiteral("Bearbeiten"));
            QCOMPARE(w<QComboBox>(e, "ComboBox1")->currentText(), QStringLiteral("DateTimePicker_Script1"));
            QCOMPARE(w<QComboBox>(e, "ComboBox_Makro1")->currentText(), QStringLiteral("@Today@"));
            // The memo holds each stored SQL line followed by "\n".
            QCOMPARE(w<QPlainTextEdit>(e, "Memo_SQL")->toPlainText(), QStringLiteral("select 1\nfrom rdb$database\n"));
            QCOMPARE(w<QPlainTextEdit>(e, "Memo_Kopffeld")->toPlainText(), QStringLiteral("Kopf\n"));
            QVERIFY(w<QCheckBox>(e, "CheckBox_Diagramm")->isChecked());
            QVERIFY(w<QCheckBox>(e, "CheckBox_PrintHeader")->isChecked());
            QVERIFY(w<QLabel>(e, "Label_DBName")->isHidden());
            const auto radios = w<QWidget>(e, "RadioGroup_Groups")->findChildren<QRadioButton *>();
            QStringList checked;
            for (QRadioButton *r : radios)
                if (r->isChecked())
                    checked << r->text();
            QCOMPARE(checked, QStringList { "G" });
        }();
        // Rejected, so nothing is saved.
        return int(QDialog::Rejected);
    });
    m_page->EditStatisticScript();
}

// A script longer than the old memo limit goes back unchanged when saved without a change.
void TestStatPage::editorKeepsALongScript()
{
    QStringList sql { "select id" };
    // One line plus 119 more makes 120 lines, and the last one gets " from statx".
    for (int i = 1; i < 120; ++i)
        sql << QStringLiteral("  , iif(id = %1, 'Zeile %1 mit etwas Text', '') as c%1").arg(i);
    sql.last() += " from statx";
    // Joined with CRLF, the text is longer than 5000 characters.
    QVERIFY(sql.join("\r\n").size() > 5000);
    m_site->script("Lang", "G", "1", sql);
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "Lang"));
    ScriptedPrompter prompter;
    // OK is clicked with no change, which saves the script unchanged.
    SetStatisticsDialogRunner([&](QDialog &d) {
        w<QPushButton>(&d, "Button_OK")->click();
        return d.result();
    });
    m_page->EditStatisticScript();
    QCOMPARE(prompter.texts(), QStringList());
    const TStatisticsScript stored = ReadStatisticsScript(*m_site->store, "Lang", "?");
    QCOMPARE(stored.Sql.size(), 120);
    QStringList trimmed;
    // Stored lines are trimmed, so the leading "  , " loses its two spaces.
    for (const QString &l : sql)
        trimmed << l.trimmed();
    QCOMPARE(stored.Sql, trimmed);
}

// A save the settings table refuses is shown; the stored script stays as it was and the window
// stays open with the user's entries.
void TestStatPage::editorShowsAFailedSave()
{
    m_site->script("Bleibt", "G", "1", { "select 1 from rdb$database" });
    QVERIFY(m_site->exec("CREATE EXCEPTION E_STATTEST 'abgelehnt'"));
    // The trigger refuses any INICONFIG insert whose value is 'kaputt', so saving that long text
    // fails.
    QVERIFY(m_site->exec("CREATE TRIGGER T_STATTEST FOR INICONFIG BEFORE INSERT AS BEGIN "
                         "IF (NEW.AVALUE = 'kaputt') THEN EXCEPTION E_STATTEST; END"));
    m_page->PageShown();
    QVERIFY(m_page->SelectNode("G", "Bleibt"));
    ScriptedPrompter prompter;
    int result = -1;
    QString sqlAfter;
    SetStatisticsDialogRunner([&](QDialog &d) {
        w<QPlainTextEdit>(&d, "Memo_SQL")->setPlainText("select 2 from rdb$database");
        w<QLineEdit>(&d, "LabeledEdit_Long")->setText("kaputt");
        w<QPushButton>(&d, "Button_OK")->click();
        result = d.result();
        // Read after the failed click to show the user's entries are still in the window.
        sqlAfter = w<QPlainTextEdit>(&d, "Memo_SQL")->toPlainText();
        return int(QDialog::Rejected);
    });
    m_page->EditStatisticScript();
    // Dropped before the checks, since a failed QCOMPARE returns at once and would leave the
    // trigger for later tests.
    m_site->exec("DROP TRIGGER T_STATTEST");
    m_site->exec("DROP EXCEPTION E_STATTEST");
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(prompter.texts().size(), 1);
    QVERIFY2(prompter.texts().first().contains("nicht gespeichert"), qPrintable(prompter.texts().first()));
    QCOMPARE(sqlAfter, QStringLiteral("select 2 from rdb$database"));
    const TStatisticsScript stored = ReadStatisticsScript(*m_site->store, "Bleibt", "?");
    // Neither the SQL nor the long text changed, so the refused save left no part of the new
    // entries.
    QCOMPARE(stored.Sql, QStringList { "select 1 from rdb$database" });
    QCOMPARE(stored.Long, QStringLiteral("Bleibt lang"));
}

// A new script the creator's rights do not list: the editor says which right shows it.
void TestStatPage::editorNamesTheRightThatShowsAScript()
{
    m_page->PageShown();
    ScriptedPrompter prompter;
    SetStatisticsDialogRunner([&](QDialog &d) {
        w<QLineEdit>(&d, "LabeledEdit_ScriptBezeichnung")->setText("Fremd");
        // The creator holds only S1 and SE, so a script with right 7 is hidden from them.
        w<QLineEdit>(&d, "LabeledEdit_Rechte")->setText("7");
        w<QLineEdit>(&d, "Edit_GruppeNeu")->setText("Neu");
        w<QPlainTextEdit>(&d, "Memo_SQL")->setPlainText("select 1 from rdb$database");
        w<QPushButton>(&d, "Button_OK")->click();
        return d.result();
    });
    m_page->NewStatisticScript();
    QCOMPARE(prompter.texts().size(), 1);
    QVERIFY2(prompter.texts().first().contains("S7") && prompter.texts().first().contains("Fremd"),
        qPrintable(prompter.texts().first()));
    // The script is still saved with its rights; the message only tells which right shows it.
    QCOMPARE(ReadStatisticsScript(*m_site->store, "Fremd", "?").Rights, QStringLiteral("7"));
}

void TestStatPage::deleteScriptAndGroup()
{
    const QStringList sql { "select 1 from rdb$database" };
    m_site->script("s1", "G", "1", sql);
    m_site->script("s2", "G", "1", sql);
    // Right 7 hides this script under ",S1,SE,", which the group deletion below relies on.
    m_site->script("versteckt", "G", "7", sql);
    m_site->script("h1", "H", "1", sql);
    m_page->PageShown();
    ScriptedPrompter prompter;
    QVERIFY(m_page->SelectNode("G", "s1"));
    // Answering No keeps the script. The question quotes the name and ends in a space.
    prompter.answer(TPrompter::AnswerNo);
    m_page->DeleteStatisticScript();
    QCOMPARE(prompter.texts(), QStringList { "Wollen sie das Script wirklich löschen? \"s1\" " });
    // The tree lists H before G, the reverse of the order in which the scripts were stored.
    QCOMPARE(treeText(), (QStringList { "H: h1", "G: s1, s2" }));
    QVERIFY(m_page->SelectNode("G", "s1"));
    prompter.answer(TPrompter::AnswerYes);
    m_page->DeleteStatisticScript();
    QCOMPARE(treeText(), (QStringList { "H: h1", "G: s2" }));

    prompter.clear();
    QVERIFY(m_page->SelectNode("G", "s2"));
    prompter.answer(TPrompter::AnswerYes);
    m_page->DeleteStatisticGroup();
    QCOMPARE(prompter.texts(),
        QStringList {
            "Soll die Gruppe wirklich gelöscht werden? \"G\"\r\n\r\n    Alle Scripte dieser Gruppe werden gelöscht!" });
    // The script the user's rights hide stays, and so does its group.
    QCOMPARE(treeText(), (QStringList { "H: h1", "G: " }));
    QCOMPARE(m_site->store->ReadString("versteckt", "SQL1", ""), sql.first());

    // Without the right SE nothing is erased, whatever called.
    UserRights = QStringLiteral(",S1,");
    QVERIFY(m_page->SelectNode("H", "h1"));
    prompter.answer(TPrompter::AnswerYes);
    m_page->DeleteStatisticScript();
    QCOMPARE(treeText(), (QStringList { "H: h1", "G: " }));

    // Deleting the last script empties the tree.
    UserRights = QStringLiteral(",S1,S7,SE,");
    m_site->store->EraseSection("versteckt");
    // The section was erased straight from the store, so the tree is rebuilt to match.
    m_page->BuildStatisticsTree();
    QVERIFY(m_page->SelectNode("H", "h1"));
    prompter.answer(TPrompter::AnswerYes);
    m_page->DeleteStatisticScript();
    // Removing h1 leaves neither group with a script, and both groups disappear.
    QCOMPARE(m_page->Tree()->topLevelItemCount(), 0);
}

void TestStatPage::popupEntries_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("onScript");
    QTest::addColumn<QString>("enabled"); // run, new, edit, delete, delete group
    // On a script with SE everything except deleting the group is enabled.
    QTest::newRow("script, SE") << ",S1,SE," << true << "11110";
    // On a group with SE only creating a script and deleting the group are enabled.
    QTest::newRow("group, SE") << ",S1,SE," << false << "01001";
    // Without SE only running a script remains enabled.
    QTest::newRow("script, no SE") << ",S1," << true << "10000";
    QTest::newRow("group, no SE") << ",S1," << false << "00000";
}

void TestStatPage::popupEntries()
{
    QFETCH(QString, rights);
    QFETCH(bool, onScript);
    QFETCH(QString, enabled);
    m_site->script("s", "G", "1", { "select 1 from rdb$database" });
    UserRights = rights;
    m_page->PageShown();
    // An empty script name selects the group node itself.
    QVERIFY(m_page->SelectNode("G", onScript ? "s" : ""));
    m_page->PopupMenu_ScriptsPopup();
    QString got;
    for (const char *name :
        { "Scriptausfhren1", "Scripterstellen1", "Scriptbearbeiten1", "Scriptlschen1", "Gruppelschen1" })
        got += m_page->findChild<QAction *>(QLatin1String(name))->isEnabled() ? '1' : '0';
    QCOMPARE(got, enabled);
    QCOMPARE(m_page->findChild<QAction *>("Scriptlschen1")->text(), QStringLiteral("Script löschen      "));
    // The run entry is bold only when a script is selected.
    QCOMPARE(m_page->findChild<QAction *>("Scriptausfhren1")->font().bold(), onScript);
    QCOMPARE(m_page->Tree()->currentItem()->text(0), QString(onScript ? "s" : "G"));
}

QTEST_MAIN(TestStatPage)
#include "tst_statpage.moc"
