/*
 * Tests the statistics-script helpers: matching a rights list against a user's rights string,
 * building the group tree from a store, writing and reading a script's keys, expanding date macros
 * and input placeholders, and checking and converting editor entries. Each slot builds its own
 * MemIniStore or entries object, so the slots share no state and can run in any order. Data-driven
 * slots come in pairs: QTest runs the _data slot first to declare columns and rows, then runs its
 * partner once per row with QFETCH.
 */
#include "MemIniStore.h"
#include "UStatScript.h"

#include <QDateTime>
#include <QTest>

class TestStatScript : public QObject
{
    Q_OBJECT

private slots:
    void rights_data();
    void rights();
    void treeOrder();
    void groupsInGermanOrder();
    void readWrite();
    void macros_data();
    void macros();
    void expand_data();
    void expand();
    void headerLine();
    void validate();
    void validateLengths_data();
    void validateLengths();
    void hiddenScriptNotice();
    void editorKeys();
};

void TestStatScript::rights_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("listed");
    // The user string wraps each right as ",S<n>,", so rights "2,1" list this user through the
    // second number, 1.
    QTest::newRow("second number matches") << "2,1"
                                           << ",S1," << true;
    // The match needs the whole delimited token: right 1 looks for ",S1," and ",S12," does not
    // contain it.
    QTest::newRow("S12 is not S1") << "1"
                                   << ",S12," << false;
    QTest::newRow("empty rights: nobody") << ""
                                          << ",S1," << false;
    QTest::newRow("leading comma: nobody") << ",1"
                                           << ",S1," << false;
    // Scanning ends at the empty field between the two commas, so the 1 after it is never checked.
    QTest::newRow("stops at the first empty field") << "3,,1"
                                                    << ",S1," << false;
    // ",1," lacks the S prefix, so no right in this user string equals S1.
    QTest::newRow("needs the S") << "1"
                                 << ",1,SE," << false;
}

void TestStatScript::rights()
{
    QFETCH(QString, rights);
    QFETCH(QString, user);
    QFETCH(bool, listed);
    QCOMPARE(HasStatisticRight(rights, user), listed);
}

void TestStatScript::treeOrder()
{
    MemIniStore store;
    // A null group leaves out the Group key, so that script falls under the fallback name passed
    // to BuildStatisticsTree.
    auto add = [&](const QString &name, const QString &group, const QString &rights) {
        if (!group.isNull())
            store.WriteString(name, "Group", group);
        store.WriteString(name, "Rights", rights);
    };
    add("z1", "B", "1");
    add("a1", "A", "1");
    add("c1", "c", "1");
    add("b2", "B", "1");
    add("hidden", "C", "7"); // "C" spelt otherwise than the first one read: not listed
    // Right 9 hides this script from S1, yet the expected tree still has the node "D:" with no
    // scripts.
    add("secret", "D", "9");
    add("nogroup", QString(), "1");
    // Worked order: the names sort descending without regard to case, giving Unbekannt, D, c, B,
    // A. "c" names its node because it was read before "C".
    const QList<TStatisticsGroup> tree = BuildStatisticsTree(store, ",S1,", "Unbekannt");
    QStringList names;
    for (const TStatisticsGroup &g : tree)
        names.append(g.Name + ":" + g.Scripts.join('|'));
    // Groups descending ignoring case, scripts in the store's order, a group without any
    // visible script keeps its node.
    QCOMPARE(names, QStringList({ "Unbekannt:nogroup", "D:", "c:c1", "B:z1|b2", "A:a1" }));

    // An empty store gives no nodes at all, not even the fallback group.
    MemIniStore empty;
    QVERIFY(BuildStatisticsTree(empty, ",S1,", "Unbekannt").isEmpty());
}

// Umlauts sort with their letters, not behind "Z" by character code.
void TestStatScript::groupsInGermanOrder()
{
    MemIniStore store;
    // In the expected list, Ö sorts next to O and Ä next to A. Within the A entries, "ärzte Nacht"
    // comes above "Ärzte" and "Arzt" in descending order.
    for (const char *group : { "Zentrale", "Ärzte", "Arzt", "ärzte Nacht", "Öffentlich", "Ost" }) {
        store.WriteString(QString::fromUtf8(group) + "-s", "Group", QString::fromUtf8(group));
        store.WriteString(QString::fromUtf8(group) + "-s", "Rights", "1");
    }
    QStringList names;
    for (const TStatisticsGroup &g : BuildStatisticsTree(store, ",S1,", "Unbekannt"))
        names.append(g.Name);
    QCOMPARE(names, QStringList({ "Zentrale", "Ost", "Öffentlich", "ärzte Nacht", "Ärzte", "Arzt" }));
}

void TestStatScript::readWrite()
{
    MemIniStore store;
    TStatisticsScript s;
    // The spaces stay in the section name: the expected rows use " Umsatz " verbatim.
    s.Name = " Umsatz ";
    s.Group = "Kasse";
    s.Long = "Umsatz je Monat";
    s.Rights = "1,4";
    // Input is zero-based while the keys are one-based, so Input[0] is written as Input1 and
    // Input[2] as Input3.
    s.Input[0] = "DateTimePicker_Script1;Label_script1;Von;@PreMonthA@";
    s.Input[2] = "Edit_Script3;Label_script3;Station;";
    s.Chart = true;
    // The empty line is dropped and the rest are trimmed and renumbered, so "  from calls  "
    // becomes SQL2.
    s.Sql = { "select *", "", "  from calls  ", "where x = 'a'" };
    // An empty header line is skipped, so the second entry becomes Kopffeld1.
    s.Headers = { "", "Kopf @aktDate@" };
    // SQL9 does not appear in the expected rows, so the write removes SQL keys the new script does
    // not fill.
    store.WriteString(" Umsatz ", "SQL9", "stale");
    WriteStatisticsScript(store, s);

    QStringList rows;
    for (const auto &r : store.rows())
        rows.append(r.section + "|" + r.key + "=" + r.value);
    // Key order is Group, Long, Rights, Inputs, 3D, PrintHeader, SQL lines, then header lines.
    // Chart is written as 3D=1, and the unset print flag is written as 0.
    QCOMPARE(rows,
        QStringList({ " Umsatz |Group=Kasse", " Umsatz |Long=Umsatz je Monat", " Umsatz |Rights=1,4",
            " Umsatz |Input1=DateTimePicker_Script1;Label_script1;Von;@PreMonthA@",
            " Umsatz |Input3=Edit_Script3;Label_script3;Station;", " Umsatz |3D=1", " Umsatz |PrintHeader=0",
            " Umsatz |SQL1=select *", " Umsatz |SQL2=from calls", " Umsatz |SQL3=where x = 'a'",
            " Umsatz |Kopffeld1=Kopf @aktDate@" }));

    const TStatisticsScript back = ReadStatisticsScript(store, " Umsatz ", "Unbekannt");
    QCOMPARE(back.Sql, QStringList({ "select *", "from calls", "where x = 'a'" }));
    QCOMPARE(back.Input[2], s.Input[2]);
    // Input2 was never written, so it reads back empty.
    QVERIFY(back.Input[1].isEmpty());
    QVERIFY(back.Chart);
    // Only "1" counts as a chart; 3D=2 reads back as false.
    store.WriteString(" Umsatz ", "3D", "2");
    QVERIFY(!ReadStatisticsScript(store, " Umsatz ", "U").Chart);
    // A section that is not in the store still gets the fallback group.
    QCOMPARE(ReadStatisticsScript(store, "missing", "Unbekannt").Group, QString("Unbekannt"));
}

void TestStatScript::macros_data()
{
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QString>("expanded");
    // The expected fields, in order, are: first and last day of the previous month, first and last
    // day of the current month, today, and the two-digit numbers of the previous and current
    // month. In January the previous month is December of the year before.
    QTest::newRow("january reaches into last year")
        << QDate(2026, 1, 15) << "01.12.2025 31.12.2025 01.01.2026 31.01.2026 15.01.2026 12 01";
    // A leap year makes the previous month end on the 29th.
    QTest::newRow("march after a leap february")
        << QDate(2024, 3, 31) << "01.02.2024 29.02.2024 01.03.2024 31.03.2024 31.03.2024 02 03";
    QTest::newRow("december") << QDate(2026, 12, 1) << "01.11.2026 30.11.2026 01.12.2026 31.12.2026 01.12.2026 11 12";
}

void TestStatScript::macros()
{
    QFETCH(QDate, today);
    QFETCH(QString, expanded);
    QCOMPARE(ExpandScriptDateMacros("@PreMonthA@ @PreMonthE@ @AktMonthA@ @AktMonthE@ @Today@ @OnlyPreMonth@ "
                                    "@OnlyAktMonth@",
                 today),
        expanded);
}

void TestStatScript::expand_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");
    const QStringList none;
    // Inside an apostrophe literal the input is inserted as text.
    QTest::newRow("inside a literal") << "where d >= '@Edit_Script1@'" << QStringList { "01.01.2026" } << true
                                      << "where d >= '01.01.2026'";
    // Each apostrophe in the input is doubled, so the value cannot end the literal.
    QTest::newRow("apostrophe doubled") << "name = '@Edit_Script1@'" << QStringList { "O'Neil" } << true
                                        << "name = 'O''Neil'";
    QTest::newRow("closing the literal stays inside it")
        << "name = '@Edit_Script1@'" << QStringList { "x'; delete from calls; --" } << true
        << "name = 'x''; delete from calls; --'";
    // Outside a literal the input is trimmed and must be a number.
    QTest::newRow("number outside") << "where id = @Edit_Script1@" << QStringList { " 42 " } << true << "where id = 42";
    // A comma-separated list of numbers is also accepted outside a literal.
    QTest::newRow("list of numbers outside")
        << "where id in (@Edit_Script2@)" << QStringList { "", "1, 2,3" } << true << "where id in (1, 2,3)";
    QTest::newRow("statement outside refused")
        << "where id = @Edit_Script1@" << QStringList { "1; delete from calls" } << false << "";
    QTest::newRow("text outside refused") << "where id = @Edit_Script1@" << QStringList { "1 or 1=1" } << false << "";
    QTest::newRow("empty outside refused") << "where id = @Edit_Script1@" << QStringList { "" } << false << "";
    // The literal 'x' is closed before the placeholder, so the placeholder counts as outside.
    QTest::newRow("after a closed literal is outside")
        << "where a = 'x' and id = @Edit_Script1@" << QStringList { "abc" } << false << "";
    // A doubled apostrophe does not close the literal, so the placeholder is still inside it.
    QTest::newRow("doubled apostrophe keeps the literal open")
        << "where a = 'it''s @Edit_Script1@'" << QStringList { "a'b" } << true << "where a = 'it''s a''b'";
    // Two digits select the index: 05 takes the fifth input.
    QTest::newRow("two digits") << "x '@Edit_Script05@'" << QStringList { "", "", "", "", "v" } << true << "x 'v'";
    // The thirteen-character "@Edit_Script@" loses its first twelve characters, which leaves a
    // single "@".
    QTest::newRow("bare mark loses 12 characters") << "a @Edit_Script@ b" << none << true << "a @ b";
    QTest::newRow("letter for k stays") << "a @Edit_ScriptX@ b" << none << true << "a X@ b";
    // The inserted text is not scanned again for placeholders.
    QTest::newRow("inserted placeholder not expanded again")
        << "'@Edit_Script1@'" << QStringList { "@Edit_Script2@", "no" } << true << "'@Edit_Script2@'";
    QTest::newRow("input beyond five is empty") << "'@Edit_Script9@'" << none << true << "''";
    // The apostrophe inside the double-quoted identifier opens no literal, so the placeholder is
    // outside and "x" is refused.
    QTest::newRow("identifier in double quotes is outside")
        << "select \"a'b\" from t where id = @Edit_Script1@" << QStringList { "x" } << false << "";
    // The apostrophe in the -- comment opens no literal, so 5 is accepted as a number outside.
    QTest::newRow("apostrophe in a comment")
        << "-- it's\nwhere id = @Edit_Script1@" << QStringList { "5" } << true << "-- it's\nwhere id = 5";
}

void TestStatScript::expand()
{
    QFETCH(QString, text);
    QFETCH(QStringList, inputs);
    QFETCH(bool, ok);
    QFETCH(QString, result);
    // out is preset so that a failed expansion can be shown to leave it untouched.
    QString out = "unchanged", error;
    QCOMPARE(ExpandScriptPlaceholders(text, inputs, TPlaceholderMode::Sql, &out, &error), ok);
    if (ok) {
        QCOMPARE(out, result);
    } else {
        QCOMPARE(out, QString("unchanged"));
        QVERIFY(error.contains("Edit_Script"));
    }
}

void TestStatScript::headerLine()
{
    // Header expansion inserts the input without doubling apostrophes. The date is written as
    // dd.MM.yyyy and the time as hh:mm:ss.
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7));
    QCOMPARE(ExpandHeaderLine("Station @Edit_Script1@ am @aktDate@ um @aktTime@", { "O'Neil" }, now),
        QString("Station O'Neil am 04.03.2026 um 05:06:07"));
}

void TestStatScript::validate()
{
    TScriptEditorEntries e;
    // A name made only of spaces counts as empty.
    e.Name = "   ";
    e.NewGroup = true;
    e.NewGroupName = " ";
    // The messages come in a fixed order: name, then new group name, then rights.
    QCOMPARE(ValidateScriptEntries(e),
        QStringList({ "Das Script muß eine Bezeichnung erhalten!", "Der Gruppenname muß noch eingegeben werden!",
            "Die Rechte für den Script müssen noch eingetragen werden!" }));
    e.Name = " x ";
    e.NewGroup = false;
    e.Rights = "1";
    QVERIFY(ValidateScriptEntries(e).isEmpty());
    // A semicolon in a caption or a default value gives one message each.
    e.Captions[1] = "a;b";
    e.Defaults[3] = "@Today@;";
    QCOMPARE(ValidateScriptEntries(e).size(), 2);
}

void TestStatScript::validateLengths_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("message"); // empty: accepted
    // The settings table's widths: 200 for the name (the section), 8000 for every value.
    QTest::newRow("name 200") << "name" << 200 << "";
    QTest::newRow("name 201") << "name" << 201 << "Die Bezeichnung des Scriptes darf höchstens 200 Zeichen lang sein";
    QTest::newRow("description 8000") << "long" << 8000 << "";
    QTest::newRow("description 9000") << "long" << 9000 << "Die Beschreibung darf höchstens 8000 Zeichen lang sein";
    QTest::newRow("new group 8001") << "group" << 8001 << "Der Gruppenname darf höchstens 8000";
    QTest::newRow("SQL line 8001") << "sql" << 8001 << "Zeile 2 im SQL-Script darf höchstens 8000";
    QTest::newRow("header line 8001") << "header" << 8001 << "Zeile 1 im Kopffeld darf höchstens 8000";
}

// An entry the settings table cannot hold is refused before anything is written.
void TestStatScript::validateLengths()
{
    QFETCH(QString, field);
    QFETCH(int, length);
    QFETCH(QString, message);
    TScriptEditorEntries e;
    e.Name = "x";
    e.NewGroupName = "G";
    e.Rights = "1";
    // Every other field is valid, so only the field under test can produce a message.
    e.SqlText = "select 1\r\nfrom rdb$database";
    const QString text(length, QLatin1Char('y'));
    if (field == "name")
        e.Name = text;
    else if (field == "long")
        e.Long = text;
    else if (field == "group")
        e.NewGroupName = text;
    else if (field == "sql")
        e.SqlText = "select 1\r\n" + text;
    else
        e.HeaderText = text + "\r\n";
    const QStringList messages = ValidateScriptEntries(e);
    if (message.isEmpty()) {
        QCOMPARE(messages, QStringList());
    } else {
        QCOMPARE(messages.size(), 1);
        // Only the start of the message is compared, so any text after the limit may vary.
        QVERIFY2(messages.first().startsWith(message), qPrintable(messages.first()));
    }
}

void TestStatScript::hiddenScriptNotice()
{
    // The notice is empty when the user holds one of the rights.
    QCOMPARE(HiddenScriptNotice("Neu", "2,1", ",S1,SE,"), QString());
    // Otherwise the notice names the rights that would show the script, here as "S7 oder S8".
    QVERIFY2(HiddenScriptNotice("Neu", "7,8", ",S1,SE,").contains("S7 oder S8"),
        qPrintable(HiddenScriptNotice("Neu", "7,8", ",S1,SE,")));
    // A leading comma matches nobody, so the notice says the script is hidden from everyone.
    QVERIFY(HiddenScriptNotice("Neu", ",1", ",S1,").contains("niemandem"));
}

void TestStatScript::editorKeys()
{
    MemIniStore store;
    // The leftover SQL7 key is missing from the expected rows, so it is cleared.
    store.WriteString(" Neu ", "SQL7", "left over from before");
    TScriptEditorEntries e;
    e.Name = " Neu ";
    e.NewGroup = false;
    e.ExistingGroup = "Kasse";
    // NewGroup is false, so ExistingGroup supplies the group and NewGroupName is ignored.
    e.NewGroupName = "ignored";
    e.Rights = "1,4";
    e.Long = "Beschreibung";
    e.Controls[0] = "DateTimePicker_Script1";
    e.Captions[0] = "Von";
    e.Defaults[0] = "@PreMonthA@";
    // A caption without a control produces no Input2 key.
    e.Captions[1] = "no control: no input";
    // The label name follows the control's index, and the missing caption and default leave two
    // empty fields.
    e.Controls[4] = "Edit_Script5";
    e.Chart = true;
    e.PrintHeader = true;
    // Both CRLF and bare LF split lines. Blank lines are dropped and the rest are trimmed, which
    // gives three SQL keys.
    e.SqlText = "select *\r\n\r\n  from t where a = 'x'\r\n\nwhere 1=1\r\n";
    e.HeaderText = "Kopf @aktDate@\r\n";
    WriteStatisticsScript(store, ScriptFromEditorEntries(e));
    QStringList rows;
    for (const auto &r : store.rows())
        rows.append(r.section + "|" + r.key + "=" + r.value);
    QCOMPARE(rows,
        QStringList({ " Neu |Group=Kasse", " Neu |Long=Beschreibung", " Neu |Rights=1,4",
            " Neu |Input1=DateTimePicker_Script1;Label_script1;Von;@PreMonthA@",
            " Neu |Input5=Edit_Script5;Label_script5;;", " Neu |3D=1", " Neu |PrintHeader=1", " Neu |SQL1=select *",
            " Neu |SQL2=from t where a = 'x'", " Neu |SQL3=where 1=1", " Neu |Kopffeld1=Kopf @aktDate@" }));
    e.NewGroup = true;
    QCOMPARE(ScriptFromEditorEntries(e).Group, QString("ignored"));
}

QTEST_GUILESS_MAIN(TestStatScript)
#include "tst_statscript.moc"
