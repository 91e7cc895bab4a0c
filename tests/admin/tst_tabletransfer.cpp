/*
 * Tests of the table transfer against a freshly made database: the export of a table to a text or
 * SQL file, the guard on its field list and condition, the import back with or without emptying
 * the table first, and the deletion of calls by start time. Every test shares the one data module
 * m_dm, connected in initTestCase, and init empties CALLS and TX before each test function and
 * each data row. Tests that fill other tables delete those rows again at their end. Files are
 * named relative to the working directory, which SiteDir moves into a temporary folder for the
 * tests of links and file modes. The daily log is read through m_log to check what each operation
 * recorded.
 */
#include "FreshDatabase.h"
#include "LogDir.h"
#include "SharedSiteFolder.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "UTableTransfer.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

// Deleting calls, the table export (its file format and its guard) and the import back,
// on a real database.
class TestTableTransfer : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    // The one connection the helpers and every TTableTransfer under test share; it is connected
    // once in initTestCase and not reconnected between tests.
    TDataModule_Hosp_Arvelo m_dm;
    // Made only after the database is connected and released in cleanupTestCase; the tests read
    // its daily() text to check what was logged.
    std::unique_ptr<LogDir> m_log;

    // Gives the first string the query returns, or an empty string when the query returns none,
    // since QStringList::value(0) falls back to a default value.
    QString Value(const QString &sql)
    {
        QStringList l;
        m_dm.QueryToStrings(l, sql);
        return l.value(0);
    }
    // A failing statement records a test failure with the SQL as its text; like every QVERIFY in a
    // helper, it returns from this helper only, and the calling test goes on.
    void Run(const QString &sql) { QVERIFY2(m_dm.RunSQL(sql), qPrintable(sql)); }
    // A file that cannot be opened reads as "<missing>" rather than as empty, so an expected empty
    // content never matches by accident.
    QByteArray ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Runs a part of a test in a site folder of its own, the working directory of the import.
    struct SiteDir
    {
        // Declared before old, so the temporary folder exists before the working directory is
        // taken and changed.
        QTemporaryDir dir;
        QString old = QDir::currentPath();
        // The old directory is captured by the member initializer, before this body changes the
        // working directory.
        SiteDir() { QDir::setCurrent(dir.path()); }
        // The destructor body runs before the member dir is destroyed, so the working directory
        // leaves the temporary folder before that folder is removed.
        ~SiteDir() { QDir::setCurrent(old); }
    };
    // Truncate lets a shorter content fully replace an older, longer file of the same name.
    void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    // Every row of a table as text, sorted: values compared as the database gives them.
    QStringList Snapshot(const QString &table)
    {
        // Reads with a plain query on the same database, independent of the transfer code, so both
        // sides of a comparison come from the database itself.
        QSqlQuery q(m_dm.Database());
        // A failed select returns a single marker row, which can never equal a real snapshot.
        if (!q.exec(QStringLiteral("SELECT * FROM ") + table))
            return { QStringLiteral("<select failed>") };
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (int c = 0; c < q.record().count(); ++c) {
                const QVariant v = q.value(c);
                const int id = v.metaType().id();
                // Nulls get their own marker so that they differ from empty texts; date-times and
                // times carry milliseconds, so a change of milliseconds alone still shows in a
                // comparison.
                values << (v.isNull()                ? QStringLiteral("<null>")
                        : id == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODateWithMs)
                        : id == QMetaType::QTime     ? v.toTime().toString(QStringLiteral("hh:mm:ss.zzz"))
                                                     : v.toString());
            }
            // Columns are joined in the order the select returns them, which for "*" is the
            // table's column order.
            rows << values.join(QLatin1Char('|'));
        }
        // Sorting makes the comparison independent of the order in which the database returns
        // rows.
        rows.sort();
        return rows;
    }
    // A text that needs every marker of the file and letters beyond ASCII that cp1252 has.
    static QString Awkward()
    {
        // An SQL expression rather than a plain value: it is substituted for %1 in the INSERT
        // statements, and concatenates a doubled quote, double quotes, CR and LF with non-ASCII
        // letters.
        return QStringLiteral("'O''Neil, \"Anna\"' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'Zi. 3 €äß'");
    }
    // Uses bound parameters, so quotes and commas in zielnr need no escaping here.
    void AddCall(int id, const QString &start, int betrag, const QString &zielnr)
    {
        // The start text is parsed with Qt's format letters, where MM is the month and mm the
        // minutes, unlike the transfer's own formats, which use mm for the month and nn for the
        // minutes.
        QVERIFY(m_dm.ExecSQL(QStringLiteral("INSERT INTO CALLS (CALLID, TIMEANFANG, BETRAG, ZIELNR) VALUES (?,?,?,?)"),
            { id, QDateTime::fromString(start, QStringLiteral("dd.MM.yyyy hh:mm:ss")), betrag, zielnr }));
    }

private slots:
    // Connects once for the whole run; a failed connection stops the test case with the reason
    // given by FreshDatabase.
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QString why;
        QVERIFY2(m_fdb.connect(m_dm, &why), qPrintable(why));
        m_log = std::make_unique<LogDir>();
        // TX holds one column of each kind the codec handles: integer, double, numeric with scale,
        // date, time and text; it is made once and kept for every test.
        Run(QStringLiteral("CREATE TABLE TX (ID INTEGER, F DOUBLE PRECISION, N NUMERIC(9,2), D DATE, T TIME, "
                           "S VARCHAR(100))"));
    }
    void cleanupTestCase() { m_log.reset(); }
    // Runs before each test function and before each data row, so no test sees the calls or TX
    // rows of another.
    void init()
    {
        Run(QStringLiteral("DELETE FROM CALLS"));
        Run(QStringLiteral("DELETE FROM TX"));
    }

    // Each function with the suffix _data fills the rows that QtTest feeds, one at a time, into
    // the function of the same name without the suffix.
    void codecValues_data();
    void codecValues();
    void exportRoundTrip();
    void sqlExportAndSelection();
    void guard_data();
    void guard();
    void importHeaderAndBadRows();
    void importKeepsKeysAndGenerator();
    void deleteCalls();
    void roundTripOfEverySchemaTable();
    void replacingImportKeepsTableOnFailure_data();
    void replacingImportKeepsTableOnFailure();
    void deleteRefusedByTrigger();
    void laterSliceFailureSaysWhatIsKept();
    void exportNamesRowsNotWrittenExactly();
    void dateFormats_data();
    void dateFormats();
    void refusedFormats_data();
    void refusedFormats();
    void cutLastLineFailsItsRow();
    void userRecordsOnlyWithUserAdministrationRight();
    void sqlLogRefusesLink();
    void sqlLogModes_data();
    void sqlLogModes();
    void exportRefusesLink();
    void exportIsPrivate_data();
    void exportIsPrivate();
};

// Each row gives a value, whether the SQL form is wanted, and the exact text expected from
// ExportValueText.
void TestTableTransfer::codecValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("sql");
    QTest::addColumn<QString>("expected");
    // Holds a quote, a comma, CR and LF, the four characters the file form must hide.
    const QString text = QStringLiteral("O'Neil, Anna\r\n");
    // CR and LF and comma and quote become markers, so that a row stays one line.
    QTest::newRow("text") << QVariant(text) << false
                          << QStringLiteral("'O\u00AB39\u00BBNeil\u00AB44\u00BB Anna\u00AB13\u00BB\u00AB10\u00BB'");
    // The SQL form only doubles the quote.
    QTest::newRow("sql text") << QVariant(text) << true << QStringLiteral("'O''Neil, Anna\r\n'");
    // A null variant of type int; the expected text is the unquoted word null whatever the type.
    QTest::newRow("null of any type") << QVariant(QMetaType(QMetaType::Int)) << false << QStringLiteral("null");
    // The decimal separator is a point, as in SQL, whatever the locale.
    QTest::newRow("double with point") << QVariant(12.5) << false << QStringLiteral("12.5");
    QTest::newRow("integer unquoted") << QVariant(42) << false << QStringLiteral("42");
    // A timestamp is quoted and written as day, month and four-digit year, then the time, by the
    // formats that codecValues passes.
    QTest::newRow("timestamp") << QVariant(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9))) << false
                               << QStringLiteral("'05.03.2026 07:08:09'");
    // A time alone carries the zero date.
    QTest::newRow("time") << QVariant(QTime(23, 59, 59)) << false << QStringLiteral("'30.12.1899 23:59:59'");
}

// Checks one value against its expected text and, for texts in the file form, that splitting the
// line again restores the original.
void TestTableTransfer::codecValues()
{
    QFETCH(QVariant, value);
    QFETCH(bool, sql);
    QFETCH(QString, expected);
    // The formats use the transfer's own letters: mm for the month and nn for the minutes.
    QCOMPARE(ExportValueText(value, sql, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss")), expected);
    // Only file-form texts are read back; the SQL form is not split by SplitImportLine.
    if (!sql && value.metaType().id() == QMetaType::QString) {
        // Appending ",null,7" checks that the markers keep the text's own comma from splitting it:
        // exactly three fields must come back.
        const QList<TImportValue> back = SplitImportLine(expected + QStringLiteral(",null,7"));
        QCOMPARE(back.size(), 3);
        // The markers are turned back into the quote, comma, CR and LF, so the text equals the
        // original value.
        QCOMPARE(back[0].text, value.toString());
        // An unquoted null is a null field, not the text "null".
        QVERIFY(back[1].isNull);
        QCOMPARE(back[2].text, QStringLiteral("7"));
    }
}

void TestTableTransfer::exportRoundTrip()
{
    // Row 1 carries a value in every column and a text with a quote, a comma, CR LF and ä; row 2
    // has nulls and an empty text.
    Run(QStringLiteral("INSERT INTO TX VALUES (1, 12.5, 3.25, '05.03.2026', '07:08:09', 'O''Neil, Anna' || "
                       "ASCII_CHAR(13) || ASCII_CHAR(10) || 'Zimmer \u00E4')"));
    Run(QStringLiteral("INSERT INTO TX VALUES (2, NULL, NULL, NULL, NULL, '')"));
    // One transfer object serves both the export and the later import.
    TTableTransfer t(m_dm);
    // The table name is given in lower case and still found; the arguments are fields, condition
    // list, SQL form off, date format and time format.
    const TTransferResult ex = t.Export(QStringLiteral("tx"), QStringLiteral("tx.txt"), QStringLiteral("*"),
        { QStringLiteral("order by ID") }, false, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QVERIFY2(ex.ok, qPrintable(ex.message));
    // rows counts the data lines written, without the header.
    QCOMPARE(ex.rows, 2);
    // Expected bytes: the date column gets a zero time, the time column gets the zero date, ä is a
    // single byte, null is unquoted, the empty text is '' and every line ends in CR LF.
    const QByteArray expected = "ID,F,N,D,T,S\r\n"
                                "1,12.5,3.25,'05.03.2026 00:00:00','30.12.1899 07:08:09',"
                                "'O\xAB"
                                "39\xBBNeil\xAB"
                                "44\xBB Anna\xAB"
                                "13\xBB\xAB"
                                "10\xBBZimmer \xE4'\r\n"
                                "2,null,null,null,null,''\r\n";
    const QByteArray written = ReadFile(QStringLiteral("tx.txt"));
    // Comparing sizes first makes a length difference visible before the byte comparison.
    QCOMPARE(written.size(), expected.size());
    QCOMPARE(written, expected);

    // Back into the emptied table: every value as it was, dates by their column type.
    t.Confirm = [](const QString &) { return true; };
    // The third argument asks for the table to be emptied before the rows go in.
    const TTransferResult im = t.Import(QStringLiteral("TX"), QStringLiteral("tx.txt"), true);
    QVERIFY2(im.ok, qPrintable(im.message));
    QCOMPARE(im.message, QStringLiteral("2 von 2 Datensaetzen hinzugefuegt."));
    QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM TX")), QStringLiteral("2"));
    // The database's own casts show the stored values: F as a double, N with its scale of two, D
    // as a date alone and T with four fraction digits.
    QCOMPARE(Value(QStringLiteral(
                 "SELECT ID || '|' || F || '|' || N || '|' || D || '|' || T || '|' || S FROM TX WHERE ID = 1")),
        QStringLiteral("1|12.50000000000000|3.25|2026-03-05|07:08:09.0000|O'Neil, Anna\r\nZimmer \u00E4"));
    QCOMPARE(
        Value(QStringLiteral("SELECT COALESCE(F, 'n') || COALESCE(D, 'n') || '[' || S || ']' FROM TX WHERE ID = 2")),
        QStringLiteral("nn[]"));
    // The log text is compared as single-byte text, so the umlaut of the deletion entry is written
    // as one byte here.
    QVERIFY(m_log->daily().contains("Tabelle: (TX) gel\xF6scht"));
    QVERIFY(m_log->daily().contains("2 von 2 Datensaetzen hinzugefuegt."));
    // The SQL log lies under Log, relative to the working directory of the import.
    QFile sqlLog(QStringLiteral("Log/Import.SQL"));
    QVERIFY(sqlLog.exists());
    // Neither the group nor others may read the SQL log, since it holds the imported values.
    QCOMPARE(sqlLog.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    // The log holds each row as an INSERT whose column list follows the header of the file.
    QVERIFY(ReadFile(sqlLog.fileName()).contains("INSERT INTO TX (ID,F,N,D,T,S) VALUES (1,12.5,3.25,"));

    // An empty table gives the header alone, and importing it reports 0 von 0.
    Run(QStringLiteral("DELETE FROM TX"));
    // The empty condition list exports every row, here none.
    QVERIFY(t.Export(QStringLiteral("TX"), QStringLiteral("tx.txt"), QStringLiteral("*"), {}, false,
                 QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"))
                .ok);
    QCOMPARE(ReadFile(QStringLiteral("tx.txt")), QByteArray("ID,F,N,D,T,S\r\n"));
    // Importing a header alone without emptying first succeeds and counts 0 of 0.
    QCOMPARE(t.Import(QStringLiteral("TX"), QStringLiteral("tx.txt"), false).message,
        QStringLiteral("0 von 0 Datensaetzen hinzugefuegt."));
}

void TestTableTransfer::sqlExportAndSelection()
{
    // A free call: the condition below leaves it out.
    AddCall(1, QStringLiteral("01.02.2026 10:00:00"), 0, QStringLiteral("0301"));
    // The target number holds a quote and a comma, to show the SQL form escapes one and keeps the
    // other.
    AddCall(2, QStringLiteral("02.02.2026 10:00:00"), 25, QStringLiteral("O'1,2"));
    TTableTransfer t(m_dm);
    // Two columns of the charged calls only.
    TTransferResult r = t.Export(QStringLiteral("CALLS"), QStringLiteral("calls.txt"), QStringLiteral("CALLID,BETRAG"),
        { QStringLiteral("where BETRAG > 0") }, false, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QVERIFY2(r.ok, qPrintable(r.message));
    // Numbers need no quotes or markers, so the line is plain.
    QCOMPARE(ReadFile(QStringLiteral("calls.txt")), QByteArray("CALLID,BETRAG\r\n2,25\r\n"));
    // With the SQL form on, each row becomes an INSERT with the chosen columns and no header line
    // is written.
    r = t.Export(QStringLiteral("CALLS"), QStringLiteral("calls.sql"), QStringLiteral("CALLID,ZIELNR"),
        { QStringLiteral("where BETRAG > 0") }, true, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QVERIFY2(r.ok, qPrintable(r.message));
    // In the SQL form the quote is doubled and the comma stays as it is.
    QCOMPARE(ReadFile(QStringLiteral("calls.sql")),
        QByteArray("INSERT INTO CALLS (CALLID,ZIELNR) VALUES (2,'O''1,2');\r\n"));

    // An existing file is kept when the administrator says no.
    t.Confirm = [](const QString &q) { return !q.contains(QStringLiteral("überschrieben")); };
    r = t.Export(QStringLiteral("CALLS"), QStringLiteral("calls.sql"), QStringLiteral("*"), {}, false,
        QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    // A declined overwrite makes the result fail with its own message, and the file keeps the
    // content of the SQL export above.
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("Datei calls.sql wurde nicht überschrieben!"));
    QVERIFY(ReadFile(QStringLiteral("calls.sql")).startsWith("INSERT"));
    // An unknown table is refused before any file is opened, so x.txt is never made.
    r = t.Export(QStringLiteral("NOSUCH"), QStringLiteral("x.txt"), QStringLiteral("*"), {}, false,
        QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QCOMPARE(r.message, QStringLiteral("Tabelle NOSUCH nicht gefunden."));
    QVERIFY(!QFile::exists(QStringLiteral("x.txt")));
}

// Each row gives a field list, a condition and the part of the input the guard is expected to name
// when it refuses.
void TestTableTransfer::guard_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("refused"); // empty: accepted
    // The star and an empty condition are the plain case the page offers.
    QTest::newRow("all columns") << "*"
                                 << ""
                                 << "";
    // Column names match whatever their case, and spaces after commas are allowed.
    QTest::newRow("column list any case") << "callid, Betrag"
                                          << ""
                                          << "";
    QTest::newRow("comparison") << "*"
                                << "where BETRAG > 0 and ZIELNR like '0%' order by CALLID desc"
                                << "";
    QTest::newRow("functions") << "*"
                               << "where extract(year from TIMEANFANG) = 2026 and upper(trim(VNST)) starting with 'A' "
                                  "and TIMEANFANG < current_timestamp and coalesce(PIN, '') <> ''"
                               << "";
    // Keywords, a semicolon and a comment sign inside a quoted literal are not taken as SQL.
    QTest::newRow("literal holds keywords") << "*"
                                            << "where ZIELNR = 'select; union --'"
                                            << "";
    // A name that is not a column of CALLS is refused and named in the message.
    QTest::newRow("other table in fields") << "CALLID, PASSWORT"
                                           << ""
                                           << "PASSWORT";
    // An expression in the field list is refused as a whole, with the whole expression named.
    QTest::newRow("expression in fields") << "CALLID, (SELECT 1 FROM RDB$DATABASE)"
                                          << ""
                                          << "(SELECT 1 FROM RDB$DATABASE)";
    QTest::newRow("sub-select") << "*"
                                << "where PATID in (select PATID from PIN)"
                                << "select";
    QTest::newRow("union") << "*"
                           << "union select NAME from NUTZER"
                           << "union";
    QTest::newRow("generator") << "*"
                               << "where CALLID > gen_id(G_CALLID, 100)"
                               << "gen_id";
    QTest::newRow("procedure") << "*"
                               << "where CALLID = SP_MISC(1)"
                               << "SP_MISC";
    QTest::newRow("line comment") << "*"
                                  << "where 1=1 -- rest"
                                  << "Kommentar --";
    QTest::newRow("block comment") << "*"
                                   << "where /* x */ 1=1"
                                   << "Kommentar /*";
    QTest::newRow("semicolon") << "*"
                               << "where 1=1; delete from CALLS"
                               << ";";
    // Any dot is refused, so no column of another table can be named.
    QTest::newRow("qualified other table") << "*"
                                           << "where PIN.PATID = 1"
                                           << ".";
    // A double-quoted identifier is refused at the quote itself.
    QTest::newRow("quoted name") << "*"
                                 << "where \"CALLID\" = 1"
                                 << "\"";
    // A literal without its closing quote is refused with its own message.
    QTest::newRow("open literal") << "*"
                                  << "where ZIELNR = 'x"
                                  << "offenes Zeichenkettenliteral";
}

// Runs one guard row against CALLS and checks both the result and whether the file was written.
void TestTableTransfer::guard()
{
    QFETCH(QString, fields);
    QFETCH(QString, condition);
    QFETCH(QString, refused);
    // One call, so an accepted export has something to write and the row count below has a base.
    AddCall(1, QStringLiteral("01.02.2026 10:00:00"), 5, QStringLiteral("0301"));
    // Removes the file of an earlier row, so the checks for its existence reflect this row alone.
    QFile::remove(QStringLiteral("guard.txt"));
    TTableTransfer t(m_dm);
    // An empty condition is passed as an empty list, not as a list holding an empty text.
    const TTransferResult r = t.Export(QStringLiteral("CALLS"), QStringLiteral("guard.txt"), fields,
        condition.isEmpty() ? QStringList() : QStringList { condition }, false, QStringLiteral("dd.mm.yyyy"),
        QStringLiteral("hh:nn:ss"));
    if (refused.isEmpty()) {
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(QFile::exists(QStringLiteral("guard.txt")));
    } else {
        QVERIFY(!r.ok);
        // A refusal ends with a colon and the refused part, so the check holds whatever precedes
        // it.
        QVERIFY2(r.message.endsWith(QStringLiteral(": ") + refused), qPrintable(r.message));
        QVERIFY(!QFile::exists(QStringLiteral("guard.txt")));
    }
    // Still one call: nothing in a condition, such as the delete after the semicolon, reached the
    // database.
    QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), QStringLiteral("1"));
}

// Checks a header naming a missing column, rows with a bad date, and the one table the import does
// not offer.
void TestTableTransfer::importHeaderAndBadRows()
{
    AddCall(7, QStringLiteral("01.02.2026 10:00:00"), 5, QStringLiteral("0301"));
    TTableTransfer t(m_dm);
    // Records whether the import ever asked to confirm, which it should not do when the header
    // fails.
    bool asked = false;
    t.Confirm = [&asked](const QString &) {
        asked = true;
        return true;
    };
    // A header naming a missing column: refused before anything is deleted.
    WriteFile(QStringLiteral("bad.txt"), "CALLID,NOSUCH\r\n1,2\r\n");
    // Even with emptying first requested, a bad header fails before the question and before any
    // deletion.
    TTransferResult r = t.Import(QStringLiteral("CALLS"), QStringLiteral("bad.txt"), true);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.contains(QStringLiteral("NOSUCH")), qPrintable(r.message));
    QVERIFY(!asked);
    QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), QStringLiteral("1"));

    // A bad date fails its row instead of landing on 17.11.1858; the other rows go in.
    WriteFile(QStringLiteral("rows.txt"),
        "CALLID,TIMEANFANG,ZIELNR\r\n"
        "10,'03.02.2026 11:00:00','a'\r\n"
        "11,'kein Datum','b'\r\n"
        "12,null,'c'\r\n");
    // Added to the call already there, without emptying first.
    r = t.Import(QStringLiteral("CALLS"), QStringLiteral("rows.txt"), false);
    // Three data lines, two stored: the line with the text in place of a date fails alone.
    QCOMPARE(r.message, QStringLiteral("2 von 3 Datensaetzen hinzugefuegt."));
    // LIST with a space joins the stored calls from 10 on in key order; the null start shows as n.
    QCOMPARE(Value(QStringLiteral("SELECT LIST(CALLID || '=' || COALESCE(TIMEANFANG, 'n'), ' ') FROM "
                                  "(SELECT * FROM CALLS WHERE CALLID >= 10 ORDER BY CALLID)")),
        QStringLiteral("10=2026-02-03 11:00:00.0000 12=n"));
    // The failed row's statement is logged, followed by " / " and, after it, the reason.
    QVERIFY(m_log->daily().contains("VALUES (11,'kein Datum','b') / "));

    // The importer's journal positions are not offered.
    WriteFile(QStringLiteral("state.txt"), "MODUL,JOURNALPOS\r\n1,99\r\n");
    // IMPORTSTATE is refused as if it did not exist, yet UserTables still lists it, as the round
    // trip of every table relies on.
    r = t.Import(QStringLiteral("IMPORTSTATE"), QStringLiteral("state.txt"), false);
    QCOMPARE(r.message, QStringLiteral("Tabelle IMPORTSTATE nicht gefunden."));
    QVERIFY(!t.ImportTables().contains(QStringLiteral("IMPORTSTATE")));
    QVERIFY(t.UserTables().contains(QStringLiteral("CALLS")));
}

// Checks that imported keys are stored as given, in any order, and that later calls get keys
// beyond them.
void TestTableTransfer::importKeepsKeysAndGenerator()
{
    // The keys appear in the file in descending order.
    WriteFile(QStringLiteral("keys.txt"), "CALLID,ZIELNR\r\n500,'x'\r\n400,'y'\r\n");
    TTableTransfer t(m_dm);
    QVERIFY(t.Import(QStringLiteral("CALLS"), QStringLiteral("keys.txt"), false).ok);
    QCOMPARE(Value(QStringLiteral("SELECT LIST(CALLID, ',') FROM (SELECT CALLID FROM CALLS ORDER BY CALLID)")),
        QStringLiteral("400,500"));
    // A call added afterwards gets a key past the imported ones.
    Run(QStringLiteral("INSERT INTO CALLS (ZIELNR) VALUES ('neu')"));
    QVERIFY(Value(QStringLiteral("SELECT CALLID FROM CALLS WHERE ZIELNR = 'neu'")).toInt() > 500);
}

// Checks the warning text, the deletion by start time with its bounds, and the deletion of all
// calls, with their log lines.
void TestTableTransfer::deleteCalls()
{
    // The global user name appears in the log lines checked below.
    UserName = QStringLiteral("admin");
    // One second before the range: kept.
    AddCall(1, QStringLiteral("31.01.2026 23:59:59"), 0, QStringLiteral("a"));
    // The first second of the range: deleted.
    AddCall(2, QStringLiteral("01.02.2026 00:00:00"), 0, QStringLiteral("b"));
    // The last second of the range: deleted.
    AddCall(3, QStringLiteral("28.02.2026 23:59:59"), 0, QStringLiteral("c"));
    // One second after the range: kept.
    AddCall(4, QStringLiteral("01.03.2026 00:00:00"), 0, QStringLiteral("d"));
    const QString from = QStringLiteral("01.02.2026 00:00:00"), to = QStringLiteral("28.02.2026 23:59:59");
    QCOMPARE(DeleteCallsWarning(false, from, to),
        QStringLiteral("Wollen sie wirklich alle Gespräche mit der Startzeit von\r\n01.02.2026 00:00:00 bis "
                       "28.02.2026 23:59:59 löschen?\r\nSie sind unwiderruflich verloren, wenn sie nicht vorher "
                       "gesichert \r\nwurden!"));
    int rows = -1;
    // Arguments: all calls off, the range as date-times for the delete, the same range as text for
    // the log, and where to put the number of rows deleted.
    QVERIFY(DeleteCalls(m_dm, false, QDateTime::fromString(from, QStringLiteral("dd.MM.yyyy hh:mm:ss")),
        QDateTime::fromString(to, QStringLiteral("dd.MM.yyyy hh:mm:ss")), from, to, &rows));
    // The range includes both bounds, so calls 2 and 3 go and calls 1 and 4 stay.
    QCOMPARE(rows, 2);
    QCOMPARE(Value(QStringLiteral("SELECT LIST(CALLID, ',') FROM (SELECT CALLID FROM CALLS ORDER BY CALLID)")),
        QStringLiteral("1,4"));
    QVERIFY(m_log->daily().contains(
        "(admin) : DELETE FROM CALLS WHERE TIMEANFANG BETWEEN '01.02.2026 00:00:00' AND '28.02.2026 23:59:59'"));
    // With all calls on, the date-times are empty and the two remaining calls are deleted.
    QVERIFY(DeleteCalls(m_dm, true, {}, {}, from, to, &rows));
    QCOMPARE(rows, 2);
    QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), QStringLiteral("0"));
    // Deleting all calls logs a DELETE without a WHERE clause.
    QVERIFY(m_log->daily().contains("(admin) : DELETE FROM CALLS\r\n"));
}

// Each table of the schema, exported with the page's defaults and imported back with "empty the
// table first", holds exactly what it held; the ledger's computed columns included.
void TestTableTransfer::roundTripOfEverySchemaTable()
{
    const QString awk = Awkward();
    // QMap keeps its keys sorted, so rows.keys() is alphabetical and must equal UserTables in
    // content and order.
    const QMap<QString, QStringList> rows {
        { QStringLiteral("PIN"),
            { QStringLiteral("INSERT INTO PIN (PATID, PIN, AUFNAHME, GEBTAG, NAME, VORNAME, TARIFIDX, ISTELE) VALUES "
                             "(7, '0042', '01.02.2026', '29.02.1924', %1, 'Jörg', 1, 'T')"),
                QStringLiteral("INSERT INTO PIN (PATID) VALUES (8)") } },
        { QStringLiteral("CALLS"),
            { QStringLiteral("INSERT INTO CALLS (CALLID, TIMEANFANG, TIMEENDE, DAUER, BUENDEL, VNST, ZIELNR, "
                             "CALLDIRECTION, ZUSATZ1, BETRAG, PATID, TARIFIDX) VALUES (1, '31.12.1999 23:59:59', "
                             "'01.01.2000 00:00:09', 10, '01', '4711', '0301,2', 'O', %1, 12, 7, 1)"),
                QStringLiteral("INSERT INTO CALLS (CALLID) VALUES (2)") } },
        { QStringLiteral("KONTO"), { QStringLiteral("INSERT INTO KONTO VALUES (9999, %1)") } },
        { QStringLiteral("KASSENBUCH"),
            { QStringLiteral("INSERT INTO KASSENBUCH (EVENTID, DATUM, PATID, TARIFIDX, KONTOIDX, MITARBEITER, "
                             "RECHNUNGSNR, BELEGNUMMER, PFANDALT, GUTHABENALT, ZAHLESUM, TELESUM, TELE) VALUES "
                             "(1, '05.03.2026 07:08:09', 7, 1, 101, %1, 'R-1', 5, 1000, 2000, 300, 45, 45)"),
                QStringLiteral("INSERT INTO KASSENBUCH (EVENTID, DATUM, PATID, KONTOIDX) VALUES "
                               "(2, '01.01.2026 00:00:00', 7, 1006)") } },
        { QStringLiteral("BUCHUNGEN"),
            { QStringLiteral("INSERT INTO BUCHUNGEN (PATID, TELE, ZAHLE) VALUES (7, 45, -300)"),
                QStringLiteral("INSERT INTO BUCHUNGEN (PATID) VALUES (NULL)") } },
        { QStringLiteral("TARIF"), { QStringLiteral("INSERT INTO TARIF VALUES (1, %1, 'T')") } },
        { QStringLiteral("NST"), { QStringLiteral("INSERT INTO NST VALUES ('4711', 1, %1, 'K,1', 'T', '2')") } },
        { QStringLiteral("IDTONST"), { QStringLiteral("INSERT INTO IDTONST VALUES (7, '4711', '04711')") } },
        { QStringLiteral("NSTTOTVAD"),
            { QStringLiteral("INSERT INTO NSTTOTVAD VALUES ('4711', 'A,1''', %1, '05.03.2026 07:08:09')") } },
        { QStringLiteral("INTERNET"), { QStringLiteral("INSERT INTO INTERNET VALUES (7, 'ab,c''d', 'pw''x,1')") } },
        { QStringLiteral("RECHNUNG"),
            { QStringLiteral("INSERT INTO RECHNUNG VALUES ('05.03.2026 10:00:00', '01.02.2026 00:00:00', "
                             "'28.02.2026 23:59:59', '2026-0001', '4711', 'T', 119, 100, 1, 7)") } },
        { QStringLiteral("GLOBALLOCKS"),
            { QStringLiteral("INSERT INTO GLOBALLOCKS VALUES ('KBEVENT', '05.03.2026 07:08:09')") } },
        { QStringLiteral("INICONFIG"),
            { QStringLiteral("INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'Admin1', 'PINPause', '7')"),
                QStringLiteral("INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'User', 'admin', '$h;KU,WS;DEU')"),
                QStringLiteral("INSERT INTO INICONFIG VALUES ('STATIST.INI', 'Skript 1', 'SQL', %1)") } },
        { QStringLiteral("IMPORTSTATE"),
            { QStringLiteral(
                "INSERT INTO IMPORTSTATE VALUES (1, 12345678901, '/var/x', '05.03.2026 07:08:09', 'ab')") } },
        { QStringLiteral("TX"),
            { QStringLiteral("INSERT INTO TX VALUES (1, 0.1, 3.25, '05.03.2026', '07:08:09', %1)") } },
    };
    TTableTransfer t(m_dm);
    // Lets the User records of INICONFIG go out and come back like any other row.
    t.UserRecordsAllowed = true;
    // A table added to the schema must be added here too.
    const QStringList tables = rows.keys();
    QCOMPARE(t.UserTables(), tables);
    for (auto it = rows.begin(); it != rows.end(); ++it)
        for (const QString &sql : it.value())
            Run(sql.contains(QStringLiteral("%1")) ? sql.arg(awk) : sql);

    for (const QString &table : tables) {
        const QStringList before = Snapshot(table);
        // Every table must hold at least one row, so an empty snapshot cannot match trivially.
        QVERIFY2(!before.isEmpty(), qPrintable(table));
        const QString file = table + QStringLiteral(".txt");
        const TTransferResult ex = t.Export(
            table, file, QStringLiteral("*"), {}, false, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
        // Clean asks more than ok: an export can be ok and still report rows not written exactly,
        // and such an export is not Clean.
        QVERIFY2(ex.Clean(), qPrintable(table + QStringLiteral(": ") + ex.message));
        // IMPORTSTATE is exported but not imported, since ImportTables leaves it out.
        if (!t.ImportTables().contains(table))
            continue; // the importer's journal positions are not imported
        const TTransferResult im = t.Import(table, file, true);
        QVERIFY2(im.Clean(), qPrintable(table + QStringLiteral(": ") + im.message));
        // The reported count must equal the number of rows the snapshot took before.
        QCOMPARE(im.message, QStringLiteral("%1 von %1 Datensaetzen hinzugefuegt.").arg(before.size()));
        QCOMPARE(Snapshot(table), before);
    }
    // The default "*" export leaves the computed columns of the ledger out of the file.
    QVERIFY(!ReadFile(QStringLiteral("KASSENBUCH.txt")).contains("CALCPFAND"));

    // A ledger file that carries the computed columns (named in "Felder") goes in without them.
    const QStringList ledger = Snapshot(QStringLiteral("KASSENBUCH"));
    // Naming every column that TableColumns gives puts the computed columns into the file.
    QVERIFY(t.Export(QStringLiteral("KASSENBUCH"), QStringLiteral("kb.txt"),
                 t.TableColumns(QStringLiteral("KASSENBUCH")).join(QLatin1Char(',')), {}, false,
                 QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"))
                .ok);
    QVERIFY(ReadFile(QStringLiteral("kb.txt")).contains("CALCPFAND"));
    const TTransferResult im = t.Import(QStringLiteral("KASSENBUCH"), QStringLiteral("kb.txt"), true);
    QVERIFY2(im.ok, qPrintable(im.message));
    // The message names the computed columns that the import left out.
    QVERIFY2(im.message.contains(QStringLiteral("KONTOIDXGROUP, CALCPFAND, CALCGUTHABEN")), qPrintable(im.message));
    QCOMPARE(Snapshot(QStringLiteral("KASSENBUCH")), ledger);
    // Cleans up the rows added here; KONTO loses only its row 9999, and its other rows stay.
    for (const QString &table : tables)
        Run(QStringLiteral("DELETE FROM ") + table
            + (table == QLatin1String("KONTO") ? QStringLiteral(" WHERE KONTOIDX = 9999") : QString()));
}

// Each row gives the file content and a part of the message the failed import must give.
void TestTableTransfer::replacingImportKeepsTableOnFailure_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("says");
    QTest::newRow("column named twice") << QByteArray("CALLID,ZIELNR,CALLID\r\n1,'x',1\r\n")
                                        << "Spalte CALLID steht zweimal in Zeile 1 der Datei.";
    QTest::newRow("first row fails") << QByteArray("CALLID,TIMEANFANG\r\n1,'kein Datum'\r\n2,null\r\n")
                                     << "1 von 2 Zeilen konnten nicht importiert werden (Zeile 2;";
    QTest::newRow("later rows fail") << QByteArray("CALLID,BETRAG\r\n1,5\r\n2,x\r\n3,7\r\n4,y\r\n")
                                     << "2 von 4 Zeilen konnten nicht importiert werden (Zeile 3, 5;";
    // A header without rows would only empty the table, so it is refused.
    QTest::newRow("header only") << QByteArray("CALLID,BETRAG\r\n") << "keinen Datensatz";
}

// "Empty the table first" never leaves a table emptier than the file: whatever does not go in,
// the table stays as it was.
void TestTableTransfer::replacingImportKeepsTableOnFailure()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, says);
    // Two calls that must survive every failed replacement.
    AddCall(7, QStringLiteral("01.02.2026 10:00:00"), 5, QStringLiteral("0301"));
    AddCall(8, QStringLiteral("01.02.2026 11:00:00"), 6, QStringLiteral("0302"));
    const QStringList before = Snapshot(QStringLiteral("CALLS"));
    WriteFile(QStringLiteral("replace.txt"), file);
    // Clears the log, so the check for a deletion entry sees this import alone.
    m_log->clear();
    TTableTransfer t(m_dm);
    // Empties first; every file row fails the whole import.
    const TTransferResult r = t.Import(QStringLiteral("CALLS"), QStringLiteral("replace.txt"), true);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.contains(says), qPrintable(r.message));
    // Whatever the reason, the message ends by saying the table is unchanged.
    QVERIFY2(r.message.endsWith(QStringLiteral("die Tabelle CALLS ist unverändert.")), qPrintable(r.message));
    QCOMPARE(Snapshot(QStringLiteral("CALLS")), before);
    // No deletion was logged, since the table was never emptied.
    QVERIFY(!m_log->daily().contains("Tabelle: (CALLS) gel\xF6scht"));
}

// A delete the database refuses ends the import with its message; nothing is added.
void TestTableTransfer::deleteRefusedByTrigger()
{
    Run(QStringLiteral("INSERT INTO TX (ID, S) VALUES (1, 'alt')"));
    // The exception's message must reach the result of the import.
    Run(QStringLiteral("CREATE EXCEPTION E_KEEP_TX 'TX bleibt'"));
    // Refuses every delete on TX, so emptying the table first fails.
    Run(QStringLiteral("CREATE TRIGGER T_KEEP_TX FOR TX BEFORE DELETE AS BEGIN EXCEPTION E_KEEP_TX; END"));
    WriteFile(QStringLiteral("tx.txt"), "ID,S\r\n2,'neu'\r\n");
    TTableTransfer t(m_dm);
    const TTransferResult r = t.Import(QStringLiteral("TX"), QStringLiteral("tx.txt"), true);
    // The trigger and exception are dropped right after the import, before any check, so a failed
    // check cannot leave them for later tests.
    Run(QStringLiteral("DROP TRIGGER T_KEEP_TX"));
    Run(QStringLiteral("DROP EXCEPTION E_KEEP_TX"));
    QVERIFY(!r.ok);
    // The message starts with the deletion error and carries the database's own text.
    QVERIFY2(r.message.startsWith(QStringLiteral("Fehler beim Löschen der Tabelle TX")), qPrintable(r.message));
    QVERIFY2(r.message.contains(QStringLiteral("TX bleibt")), qPrintable(r.message));
    // The old row stays and the file's row is not added.
    QCOMPARE(Snapshot(QStringLiteral("TX")), QStringList { QStringLiteral("1|<null>|<null>|<null>|<null>|alt") });
}

// An import that adds to a table commits in slices: when a later slice fails, the rows of the
// slices before it stay, and the message says up to which line.
void TestTableTransfer::laterSliceFailureSaysWhatIsKept()
{
    Run(QStringLiteral("CREATE EXCEPTION E_NO_COMMIT 'kein Commit'"));
    // Makes any commit fail while a TX row with ID 99 exists, whichever statement led to it.
    Run(QStringLiteral("CREATE TRIGGER T_NO_COMMIT ON TRANSACTION COMMIT AS BEGIN "
                       "IF (EXISTS (SELECT 1 FROM TX WHERE ID = 99)) THEN EXCEPTION E_NO_COMMIT; END"));
    WriteFile(QStringLiteral("slices.txt"), "ID,S\r\n1,'a'\r\n2,'b'\r\n99,'c'\r\n4,'d'\r\n5,'e'\r\n");
    TTableTransfer t(m_dm);
    t.SliceRows = 2;
    const TTransferResult r = t.Import(QStringLiteral("TX"), QStringLiteral("slices.txt"), false);
    // By now the failed slice is rolled back and no row 99 exists, so the drops can commit.
    Run(QStringLiteral("DROP TRIGGER T_NO_COMMIT"));
    Run(QStringLiteral("DROP EXCEPTION E_NO_COMMIT"));
    QVERIFY(!r.ok);
    // The message starts with the failed commit and ends with how far the file was stored.
    QVERIFY2(
        r.message.startsWith(QStringLiteral("Import abgebrochen: Fehler beim Speichern: ")), qPrintable(r.message));
    QVERIFY2(r.message.endsWith(QStringLiteral("Gespeichert sind die Datensätze bis Zeile 3 der Datei (2 "
                                               "hinzugefuegt); die Zeilen ab 4 sind nicht importiert.")),
        qPrintable(r.message));
    // Only the first slice's rows remain: IDs 1 and 2.
    QCOMPARE(Value(QStringLiteral("SELECT LIST(ID, ',') FROM (SELECT ID FROM TX ORDER BY ID)")), QStringLiteral("1,2"));
}

// Characters the file's code page lacks, milliseconds the time format drops and texts holding a
// marker sequence are written as well as can be, and the export names the rows.
void TestTableTransfer::exportNamesRowsNotWrittenExactly()
{
    // ä and € both exist in Windows-1252, so this row is exact.
    Run(QStringLiteral("INSERT INTO TX (ID, S) VALUES (1, 'Jörg €')"));
    // None of these letters exists in Windows-1252, so the row is inexact.
    Run(QStringLiteral("INSERT INTO TX (ID, S) VALUES (2, '\u0141ukasz \u015Eahin \u0416')"));
    // Only ID, T and S are exported, so the date does not matter here and the row is exact.
    Run(QStringLiteral("INSERT INTO TX (ID, D, S) VALUES (3, '01.01.2026', 'ok')"));
    // The time has milliseconds that hh:nn:ss drops, so the row is inexact.
    Run(QStringLiteral("INSERT INTO TX (ID, T) VALUES (4, '07:08:09.250')"));
    // The text already holds a marker sequence, which reading back would turn into a comma, so the
    // row is inexact.
    Run(QStringLiteral("INSERT INTO TX (ID, S) VALUES (5, 'a\u00AB44\u00BBb')"));
    TTableTransfer t(m_dm);
    TTransferResult r = t.Export(QStringLiteral("TX"), QStringLiteral("tx.txt"), QStringLiteral("ID,T,S"),
        { QStringLiteral("order by ID") }, false, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QVERIFY(r.ok);
    QCOMPARE(r.inexact, 3);
    // An inexact export is still ok but not Clean.
    QVERIFY(!r.Clean());
    QVERIFY2(r.message.startsWith(QStringLiteral("Export beendet: 5 Datensätze geschrieben.\r\n3 davon stehen nicht "
                                                 "genau so in der Datei wie in der Tabelle (Zeile 3, 5, 6):")),
        qPrintable(r.message));
    QVERIFY(r.message.contains(QStringLiteral("- 1 mit Zeichen, die es in Windows-1252 nicht gibt")));
    QVERIFY(r.message.contains(QStringLiteral("- 1 mit Millisekunden")));
    QVERIFY(r.message.contains(QStringLiteral("- 1 mit einem Text")));
    // Characters Windows-1252 lacks are written as question marks.
    QVERIFY(ReadFile(QStringLiteral("tx.txt")).contains("2,null,'?ukasz ?ahin ?'\r\n"));
    // The euro sign is written as its single Windows-1252 byte.
    QVERIFY(ReadFile(QStringLiteral("tx.txt")).contains("1,null,'J\xF6rg \x80'\r\n"));
    QVERIFY(m_log->daily().contains("(Zeile 3, 5, 6)"));

    // With milliseconds in the format, the time goes out exactly.
    r = t.Export(QStringLiteral("TX"), QStringLiteral("tx.txt"), QStringLiteral("ID,T"),
        { QStringLiteral("where ID = 4") }, false, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss.zzz"));
    QVERIFY2(r.Clean(), qPrintable(r.message));
    QCOMPARE(ReadFile(QStringLiteral("tx.txt")), QByteArray("ID,T\r\n4,'30.12.1899 07:08:09.250'\r\n"));
}

// Each row gives a date and a time format, in the transfer's letters, and how call 1's start must
// appear in the file.
void TestTableTransfer::dateFormats_data()
{
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QByteArray>("line"); // how the first call's start is written
    QTest::newRow("day first with slashes") << "dd/mm/yyyy"
                                            << "hh:nn:ss" << QByteArray("'05/03/2026 07:08:09'");
    // Single letters drop leading zeros from every field.
    QTest::newRow("no leading zeros") << "d.m.yyyy"
                                      << "h:n:s" << QByteArray("'5.3.2026 7:8:9'");
    QTest::newRow("year first, milliseconds") << "yyyy-mm-dd"
                                              << "hh:nn:ss.zzz" << QByteArray("'2026-03-05 07:08:09.000'");
    // The format letters match whatever their case.
    QTest::newRow("upper-case letters") << "DD.MM.YYYY"
                                        << "HH:NN:SS" << QByteArray("'05.03.2026 07:08:09'");
}

// Dates go out in the page's formats and come back with the same formats, day and month and
// century as they were.
void TestTableTransfer::dateFormats()
{
    // Exports and imports the calls with the row's formats, then checks that other formats refuse
    // the lines.
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QByteArray, line);
    AddCall(1, QStringLiteral("05.03.2026 07:08:09"), 1, QStringLiteral("a"));
    // A day above 12 and an earlier century make a swap of day and month or a lost century show in
    // the snapshot.
    AddCall(2, QStringLiteral("25.03.1926 23:59:59"), 2, QStringLiteral("b"));
    const QStringList before = Snapshot(QStringLiteral("CALLS"));
    TTableTransfer t(m_dm);
    const TTransferResult ex = t.Export(QStringLiteral("CALLS"), QStringLiteral("dates.txt"),
        QStringLiteral("CALLID,TIMEANFANG,BETRAG,ZIELNR"), { QStringLiteral("order by CALLID") }, false, dateFormat,
        timeFormat);
    QVERIFY2(ex.Clean(), qPrintable(ex.message));
    // Call 1's line, with its start written in the row's formats.
    QVERIFY(ReadFile(QStringLiteral("dates.txt")).contains("\r\n1," + line + ",1,'a'\r\n"));
    const TTransferResult im
        = t.Import(QStringLiteral("CALLS"), QStringLiteral("dates.txt"), true, dateFormat, timeFormat);
    QVERIFY2(im.Clean(), qPrintable(im.message));
    QCOMPARE(Snapshot(QStringLiteral("CALLS")), before);

    // Read with other formats, a date fails its line instead of being taken another way.
    if (dateFormat.compare(QLatin1String("dd.mm.yyyy"), Qt::CaseInsensitive) != 0) {
        // Without format arguments, the import reads with its defaults and every line fails.
        const TTransferResult other = t.Import(QStringLiteral("CALLS"), QStringLiteral("dates.txt"), true);
        QVERIFY(!other.ok);
        QVERIFY2(other.message.startsWith(QStringLiteral("2 von 2 Zeilen konnten nicht importiert werden")),
            qPrintable(other.message));
        // Both lines failed, so emptying first was undone and the calls are as before.
        QCOMPARE(Snapshot(QStringLiteral("CALLS")), before);
    }
}

// Each row gives a date and a time format that must be refused, and the start of the refusal
// message.
void TestTableTransfer::refusedFormats_data()
{
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<QString>("timeFormat");
    QTest::addColumn<QString>("says");
    QTest::newRow("two-digit year") << "dd.mm.yy"
                                    << "hh:nn:ss"
                                    << "Datumsformat 'dd.mm.yy': das Jahr muss vierstellig sein (yyyy)";
    QTest::newRow("month name") << "dd. mmm yyyy"
                                << "hh:nn:ss"
                                << "Datumsformat 'dd. mmm yyyy': 'mmm' kann nicht zurückgelesen werden";
    QTest::newRow("no seconds") << "dd.mm.yyyy"
                                << "hh:nn"
                                << "Zeitformat 'hh:nn': Stunden, Minuten und Sekunden werden gebraucht";
    QTest::newRow("comma splits the value") << "dd,mm,yyyy"
                                            << "hh:nn:ss"
                                            << "Datumsformat 'dd,mm,yyyy': das Zeichen ',' ist nicht erlaubt";
    QTest::newRow("fields run together") << "dmyyyy"
                                         << "hh:nn:ss"
                                         << "Datumsformat 'dmyyyy': zwei Zahlen ohne Trennzeichen";
    QTest::newRow("day twice") << "dd.mm.dd"
                               << "hh:nn:ss"
                               << "Datumsformat 'dd.mm.dd': 'dd' kommt mehrfach vor";
}

// Formats whose values could not be read back the same are refused by both directions before
// a file or a row is touched.
void TestTableTransfer::refusedFormats()
{
    // Checks that both the export and the import refuse the formats before touching anything.
    QFETCH(QString, dateFormat);
    QFETCH(QString, timeFormat);
    QFETCH(QString, says);
    AddCall(1, QStringLiteral("05.03.2026 07:08:09"), 1, QStringLiteral("a"));
    // Removes a file of an earlier row, so its absence below is this export's doing.
    QFile::remove(QStringLiteral("refused.txt"));
    TTableTransfer t(m_dm);
    // The export is refused before the file is made.
    TTransferResult r = t.Export(
        QStringLiteral("CALLS"), QStringLiteral("refused.txt"), QStringLiteral("*"), {}, false, dateFormat, timeFormat);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.startsWith(says), qPrintable(r.message));
    QVERIFY(!QFile::exists(QStringLiteral("refused.txt")));
    // A file whose date has a two-digit year, for the import to refuse.
    WriteFile(QStringLiteral("refused.txt"), "CALLID,TIMEANFANG\r\n2,'05.03.26 07:08:09'\r\n");
    // Emptying first is requested, yet the format is refused before any row is deleted.
    r = t.Import(QStringLiteral("CALLS"), QStringLiteral("refused.txt"), true, dateFormat, timeFormat);
    QVERIFY(!r.ok);
    QVERIFY2(r.message.startsWith(says), qPrintable(r.message));
    // Call 1 is still the only call.
    QCOMPARE(Value(QStringLiteral("SELECT LIST(CALLID) FROM CALLS")), QStringLiteral("1"));
}

// A file cut inside the text of its last line fails that line, not stores the quote.
void TestTableTransfer::cutLastLineFailsItsRow()
{
    // The last line has no closing quote and no line end.
    WriteFile(QStringLiteral("cut.txt"), "CALLID,PULSE,ZIELNR\r\n20,1,'0301'\r\n21,2,'03012");
    TTableTransfer t(m_dm);
    const TTransferResult r = t.Import(QStringLiteral("CALLS"), QStringLiteral("cut.txt"), false);
    // Call 20 goes in and the cut line fails, so the result is not ok.
    QCOMPARE(r.message, QStringLiteral("1 von 2 Datensaetzen hinzugefuegt."));
    QVERIFY(!r.ok);
    // Only call 20 is stored; the cut line left no text with its quote.
    QCOMPARE(Value(QStringLiteral("SELECT LIST(CALLID || '=' || ZIELNR) FROM CALLS")), QStringLiteral("20=0301"));
    // The log names the cut text and why it failed.
    QVERIFY(m_log->daily().contains("'03012 ist ein Text ohne schlie\xDF"
                                    "endes Anf\xFChrungszeichen"));
}

// The user records of the settings table (names, password hashes, rights) go out and come in
// only for a holder of the right KU.
void TestTableTransfer::userRecordsOnlyWithUserAdministrationRight()
{
    // Empties the table, so only the four rows below are there.
    Run(QStringLiteral("DELETE FROM INICONFIG"));
    // The two HOSPITAL.INI rows of section User are the user records.
    Run(QStringLiteral("INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'User', 'chef', '$hash1;KU,WS;DEU')"));
    Run(QStringLiteral("INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'User', 'wart', '$hash2;WS;DEU')"));
    Run(QStringLiteral("INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'Admin1', 'PINPause', '7')"));
    // Section User of another file is not a user record and moves like any other row.
    Run(QStringLiteral("INSERT INTO INICONFIG VALUES ('STATIST.INI', 'User', 'Skript', 'kein Benutzer')"));
    // The two user records, as the database holds them.
    const QStringList users = Snapshot(QStringLiteral("INICONFIG")).filter(QStringLiteral("HOSPITAL.INI|User|"));
    QCOMPARE(users.size(), 2);
    // UserRecordsAllowed is not set on this object.
    TTableTransfer ws(m_dm); // the right WS alone
    // The condition matches all four rows, yet only two are written: the user records are
    // withheld.
    TTransferResult r = ws.Export(QStringLiteral("INICONFIG"), QStringLiteral("ini.txt"), QStringLiteral("*"),
        { QStringLiteral("where ATOPIC = 'User' or AKEY <> ''") }, false, QStringLiteral("dd.mm.yyyy"),
        QStringLiteral("hh:nn:ss"));
    QVERIFY(r.ok);
    // A withheld user record makes the export not Clean.
    QVERIFY(!r.Clean());
    QCOMPARE(r.rows, 2);
    QVERIFY2(r.message.endsWith(QStringLiteral("Die Benutzereinträge (Abschnitt User) wurden nicht exportiert: dafür "
                                               "ist das Recht KU nötig.")),
        qPrintable(r.message));
    QVERIFY(!ReadFile(QStringLiteral("ini.txt")).contains("$hash"));
    QVERIFY(ReadFile(QStringLiteral("ini.txt")).contains("'kein Benutzer'"));

    // An edited file that would make "wart" a user administrator, and a new one, are left out;
    // emptying the table first keeps the user records.
    WriteFile(QStringLiteral("ini.txt"),
        "AFILENAME,ATOPIC,AKEY,AVALUE\r\n"
        "'HOSPITAL.INI','Admin1','PINPause','9'\r\n"
        "'hospital.ini','user ','neu','$x;KU\xAB"
        "44\xBBWS;DEU'\r\n"
        "'HOSPITAL.INI','USER','wart','$hash2;KU\xAB"
        "44\xBBWS;DEU'\r\n");
    // Empties first; the user records in the table must survive this.
    r = ws.Import(QStringLiteral("INICONFIG"), QStringLiteral("ini.txt"), true);
    QVERIFY(!r.Clean());
    // Only the Admin1 row goes in; both user records are refused.
    QCOMPARE(r.message,
        QStringLiteral("1 von 3 Datensaetzen hinzugefuegt.\r\n2 Benutzereinträge (Abschnitt User) "
                       "wurden nicht importiert: dafür ist das Recht KU nötig."));
    // The user records are as they were, though the table was emptied first.
    QCOMPARE(Snapshot(QStringLiteral("INICONFIG")).filter(QStringLiteral("|User|")), users);
    // The Admin1 value now comes from the file.
    QCOMPARE(Value(QStringLiteral("SELECT LIST(AVALUE) FROM INICONFIG WHERE ATOPIC = 'Admin1'")), QStringLiteral("9"));
    // The STATIST.INI row was deleted by emptying first and is not in the file.
    QCOMPARE(
        Value(QStringLiteral("SELECT COUNT(*) FROM INICONFIG WHERE AFILENAME = 'STATIST.INI'")), QStringLiteral("0"));

    // A holder of KU moves them like any other row.
    TTableTransfer ku(m_dm);
    // With the right set, the user records go out and come in.
    ku.UserRecordsAllowed = true;
    r = ku.Import(QStringLiteral("INICONFIG"), QStringLiteral("ini.txt"), true);
    QVERIFY2(r.Clean(), qPrintable(r.message));
    // wart's value comes from the file, its marker turned back into a comma.
    QCOMPARE(
        Value(QStringLiteral("SELECT AVALUE FROM INICONFIG WHERE AKEY = 'wart'")), QStringLiteral("$hash2;KU,WS;DEU"));
    r = ku.Export(QStringLiteral("INICONFIG"), QStringLiteral("ini.txt"), QStringLiteral("*"), {}, false,
        QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QVERIFY2(r.Clean(), qPrintable(r.message));
    QVERIFY(ReadFile(QStringLiteral("ini.txt")).contains("'$hash2;KU"));
    // Empties INICONFIG again, so later tests do not see these rows.
    Run(QStringLiteral("DELETE FROM INICONFIG"));
}

// Another member of the site's group puts a link at the SQL log's name, aimed at a file of the
// administrator: the import writes its rows but not through the link, and says so.
void TestTableTransfer::sqlLogRefusesLink()
{
    using namespace SharedSite;
    // Without root the second user cannot be played, so the test is skipped.
    if (!IsRoot())
        QSKIP("needs root to act as a second user");
    // The site folder becomes the working directory, so Log and the files below land there.
    SiteDir site;
    QVERIFY(QDir().mkdir(QStringLiteral("Log")));
    // Both folders are made group folders, as a shared site would have them.
    QVERIFY(MakeGroupFolder(site.dir.path()) && MakeGroupFolder(QStringLiteral("Log")));
    VictimFile victim;
    // Puts a link at the SQL log's name, aimed at the victim file.
    QVERIFY(PlantLink(victim.path(), site.dir.filePath(QStringLiteral("Log/Import.SQL"))));
    WriteFile(QStringLiteral("tx.txt"), "ID,F,N,D,T,S\r\n1,null,null,null,null,'PIN 4711'\r\n");
    TTableTransfer t(m_dm);
    // Added to TX without emptying first.
    const TTransferResult r = t.Import(QStringLiteral("TX"), QStringLiteral("tx.txt"), false);
    // The victim file must not have been written through the link.
    QVERIFY(victim.Unchanged());
    // The row is stored even though its SQL log could not be written.
    QCOMPARE(Value(QStringLiteral("SELECT S FROM TX")), QStringLiteral("PIN 4711"));
    // The message reports the added row, then the unwritten log and the link as the reason.
    QVERIFY2(r.message.startsWith(QStringLiteral("1 von 1 Datensaetzen hinzugefuegt.\r\nDas SQL-Protokoll "
                                                 "Log/Import.SQL wurde nicht geschrieben: "))
            && r.message.contains(QStringLiteral("symbolischer Verweis")),
        qPrintable(r.message));
}

// Whatever the umask, the SQL log and the folder the import makes for it are the
// administrator's, and in a group's site folder the group's.
void TestTableTransfer::sqlLogModes_data()
{
    // The rows come from SharedSite and carry the columns group and umask fetched below.
    SharedSite::AddFolderAndUmaskRows();
}

void TestTableTransfer::sqlLogModes()
{
    using namespace SharedSite;
    QFETCH(bool, group);
    QFETCH(int, umask);
    // Only root can hand a folder to a group, so the group rows are skipped without it.
    if (group && !IsRoot())
        QSKIP("needs root to hand the folder to a group");
    SiteDir site;
    if (group)
        QVERIFY(MakeGroupFolder(site.dir.path()));
    WriteFile(QStringLiteral("tx.txt"), "ID,F,N,D,T,S\r\n1,null,null,null,null,'PIN 4711'\r\n");
    // Set after the file is written, so only what the import makes is under this umask; UmaskScope
    // holds it for the rest of the test.
    UmaskScope mask { mode_t(umask) };
    TTableTransfer t(m_dm);
    const TTransferResult r = t.Import(QStringLiteral("TX"), QStringLiteral("tx.txt"), false);
    QVERIFY2(r.Clean(), qPrintable(r.message));
    QVERIFY(ReadFile(QStringLiteral("Log/Import.SQL")).contains("'PIN 4711'"));
    // In a group folder Log must be setgid with group rights; otherwise it is the owner's alone.
    QCOMPARE(ModeOf(QStringLiteral("Log")), group ? 02770u : 0700u);
    // The SQL log is read and written by the owner, and by the group in a group folder.
    QCOMPARE(ModeOf(QStringLiteral("Log/Import.SQL")), group ? 0660u : 0600u);
    if (group) {
        // Both the folder and the log belong to the site's group.
        QCOMPARE(GroupOf(QStringLiteral("Log")), Group);
        QCOMPARE(GroupOf(QStringLiteral("Log/Import.SQL")), Group);
    }
}

// Another member of the site's group puts a link at the name the administrator exports to, aimed
// at a file of the administrator: the rows of calls and persons do not go through it.
void TestTableTransfer::exportRefusesLink()
{
    using namespace SharedSite;
    // Without root the second user cannot be played, so the test is skipped.
    if (!IsRoot())
        QSKIP("needs root to act as a second user");
    SiteDir site;
    QVERIFY(MakeGroupFolder(site.dir.path()));
    // A call, so the export has rows to write.
    AddCall(1, QStringLiteral("01.03.2026 10:00:00"), 120, QStringLiteral("0301234"));
    VictimFile victim;
    // The absolute name of the export inside the site folder.
    const QString name = site.dir.filePath(QStringLiteral("calls.txt"));
    // Puts a link at that name, aimed at the victim file.
    QVERIFY(PlantLink(victim.path(), name));
    TTableTransfer t(m_dm);
    // The link makes the file exist, so the overwrite question comes; answering yes leaves the
    // link as the only reason to refuse.
    t.Confirm = [](const QString &) { return true; };
    const TTransferResult r = t.Export(QStringLiteral("CALLS"), name, QStringLiteral("*"), {}, false,
        QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    // The victim file is as it was.
    QVERIFY(victim.Unchanged());
    // The link is still there.
    QVERIFY(QFileInfo(name).isSymLink());
    QVERIFY(!r.ok);
    // The export fails and names the link as the reason.
    QVERIFY2(r.message.contains(QStringLiteral("symbolischer Verweis")), qPrintable(r.message));
}

// Whatever the umask, an export is the administrator's alone, in a group's site folder too; a
// file there already is replaced whole.
void TestTableTransfer::exportIsPrivate_data()
{
    // Each row gives whether the folder is a group folder, the umask, and whether a file is there
    // already.
    QTest::addColumn<bool>("group");
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("existing"); // a file of 0644 is there already
    QTest::newRow("own folder, umask 000") << false << 0 << false;
    QTest::newRow("own folder, umask 022, file there") << false << 022 << true;
    QTest::newRow("group folder, umask 000") << true << 0 << false;
}

// Exports the calls and checks the written file's content and mode.
void TestTableTransfer::exportIsPrivate()
{
    using namespace SharedSite;
    QFETCH(bool, group);
    QFETCH(int, mask);
    QFETCH(bool, existing);
    // Only root can hand a folder to a group, so the group row is skipped without it.
    if (group && !IsRoot())
        QSKIP("needs root to hand the folder to a group");
    SiteDir site;
    if (group)
        QVERIFY(MakeGroupFolder(site.dir.path()));
    AddCall(1, QStringLiteral("01.03.2026 10:00:00"), 120, QStringLiteral("0301234"));
    if (existing) {
        // 4096 x's: longer than the export, so an overwrite that only replaced the start would
        // leave some.
        WriteFile(QStringLiteral("calls.txt"), QByteArray(4096, 'x'));
        // A mode that lets others read, which the export must not keep.
        QVERIFY(::chmod("calls.txt", 0644) == 0);
    }
    // Set after the setup, so the export alone is made under this umask.
    UmaskScope scope { mode_t(mask) };
    TTableTransfer t(m_dm);
    // Answers yes to the overwrite question the existing file brings.
    t.Confirm = [](const QString &) { return true; };
    const TTransferResult r = t.Export(QStringLiteral("CALLS"), QStringLiteral("calls.txt"),
        QStringLiteral("CALLID,ZIELNR"), {}, false, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QVERIFY2(r.ok, qPrintable(r.message));
    const QByteArray written = ReadFile(QStringLiteral("calls.txt"));
    // The header, the call and no x remain, so the file was replaced whole.
    QVERIFY2(written.startsWith("CALLID,ZIELNR\r\n1,") && written.contains("0301234") && !written.contains('x'),
        written.constData());
    // The owner alone may read and write it, in every row.
    QCOMPARE(ModeOf(QStringLiteral("calls.txt")), 0600u);
}

// The test class is declared in this .cpp, so its moc output is included after QTEST_GUILESS_MAIN,
// which gives a main without a GUI.
QTEST_GUILESS_MAIN(TestTableTransfer)
#include "tst_tabletransfer.moc"
