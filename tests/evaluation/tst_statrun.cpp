/*
 * Exercises the statistics run against a fresh database. TStatisticsRun opens typed SQL only when
 * it just reads, refusing changes, generator steps, row locks and access to the settings table
 * without the KU right. Its cursor feeds TCursorResultSource, which the text and CSV exporters,
 * the spreadsheet CSV, the xlsx writer and the grid model all read. initTestCase builds the shared
 * table STATX with three rows and sets the sequence G_STAT to 1000, and later tests expect exactly
 * these, so a test that left rows or the generator changed would break others. Workbooks are
 * checked by pulling members out with the external unzip tool and matching their XML.
 */
#include "FreshDatabase.h"
#include "UFbStatement.h"
#include "UStatExport.h"
#include "UStatResultModel.h"
#include "UStatRun.h"
#include "UStatXlsx.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <QBuffer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <ctime>

// Runs statements and exports results on a real database file.
class TestStatRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void runsSelect();
    void refusesChanges_data();
    void refusesChanges();
    void realErrorText();
    void generatorCalls_data();
    void generatorCalls();
    void generatorsKeepTheirValue();
    void userRecordsNeedTheRightKu_data();
    void userRecordsNeedTheRightKu();
    void autonomousProcedureKeepsNothing();
    void rowLocksRefused();
    void textBlobsAndCharColumns();
    void wallClockTimesAcrossTheClockChange();
    void charactersOutsideCp1252_data();
    void charactersOutsideCp1252();
    void workbookSaysWhatDidNotFit();
    void workbookOfManyRows();
    void exportKinds_data();
    void exportKinds();
    void excelCsv();
    void formulasStayText_data();
    void formulasStayText();
    void progressEvery100();
    void failingDevice();
    void xlsxReadBack();
    void exactNumbersEverywhere_data();
    void exactNumbersEverywhere();
    void workbookHoldsAnyText();

private:
    // Returns -1 when the query fails or yields no row, so a failed count can never pass a
    // comparison with 3.
    int count(const QString &table);
    // Reads G_STAT with step 0, which does not move it; -1 on failure.
    int generatorValue();
    // Runs sql in a fresh run and exports it to memory; with excelCsv set, ExportExcelCsv is used
    // and kind is ignored.
    QByteArray exportOf(const QString &sql, TExportKind kind, bool excelCsv = false);

    // Owned here and deleted in cleanupTestCase, after the connection is removed.
    FreshDatabase *m_fresh = nullptr;
    // The connection named "statrun" that every test and helper shares.
    QSqlDatabase m_db;
};

void TestStatRun::initTestCase()
{
    m_fresh = new FreshDatabase;
    QVERIFY2(m_fresh->isValid(), qPrintable(m_fresh->error()));
    m_db = m_fresh->open("statrun");
    QVERIFY(m_db.isOpen());
    QSqlQuery q(m_db);
    // The columns cover an integer, a text, an exact numeric, a date, a timestamp and a nullable
    // text, so the export tests see each kind of value.
    QVERIFY(q.exec("CREATE TABLE STATX (ID INTEGER, NAME VARCHAR(40), AMOUNT NUMERIC(9,2), D DATE, "
                   "TS TIMESTAMP, NOTE VARCHAR(40))"));
    q = QSqlQuery(m_db);
    // Row 1's name has a leading zero that text exports and the workbook must keep.
    QVERIFY(q.exec("INSERT INTO STATX VALUES (1, '0815', 12.34, '2026-01-02', '2026-01-02 03:04:05', NULL)"));
    // Row 2 puts a comma, an apostrophe, a semicolon, a double quote and a CR LF into its texts,
    // so every export must quote or replace them.
    QVERIFY(q.exec("INSERT INTO STATX VALUES (2, 'a,b''c', -1.5, NULL, NULL, 'x;y\"z' || ASCII_CHAR(13) || "
                   "ASCII_CHAR(10) || 'w')"));
    // Row 3 holds an empty name and a tab inside a text.
    QVERIFY(q.exec("INSERT INTO STATX VALUES (3, '', NULL, NULL, NULL, 'tab' || ASCII_CHAR(9) || 'here')"));
    q = QSqlQuery(m_db);
    QVERIFY(q.exec("CREATE SEQUENCE G_STAT"));
    q = QSqlQuery(m_db);
    // generatorsKeepTheirValue expects exactly 1000 here, so no test before it may move G_STAT.
    QVERIFY(q.exec("ALTER SEQUENCE G_STAT RESTART WITH 1000"));
    // A selectable procedure that writes a row in a transaction of its own.
    q = QSqlQuery(m_db);
    // P_AUTO inserts ID 99; autonomousProcedureKeepsNothing checks that STATX still counts 3 rows
    // afterwards.
    QVERIFY2(q.exec("CREATE PROCEDURE P_AUTO RETURNS (N INTEGER) AS BEGIN "
                    "IN AUTONOMOUS TRANSACTION DO INSERT INTO STATX (ID, NAME) VALUES (99, 'auto'); "
                    "N = 1; SUSPEND; END"),
        qPrintable(q.lastError().text()));
}

void TestStatRun::cleanupTestCase()
{
    // The handle is dropped before removeDatabase, because Qt warns about removing a connection
    // that is still in use.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase("statrun");
    delete m_fresh;
}

int TestStatRun::count(const QString &table)
{
    QSqlQuery q(m_db);
    // The table name is pasted into the statement as it is; the tests only pass fixed names.
    if (!q.exec("SELECT COUNT(*) FROM " + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

void TestStatRun::runsSelect()
{
    TStatisticsRun run(m_db);
    QString error;
    // Open takes the statement as separate lines; a leading block comment does not stop it being
    // recognised as a select.
    QVERIFY2(run.Open({ "/* Liste */ select id, name", "from statx", "order by id" }, &error), qPrintable(error));
    TFbCursor &q = run.Cursor();
    QStringList names;
    // Column 1 is NAME, in id order.
    while (q.Next())
        names.append(q.Value(1).toString());
    // Row 3's empty name arrives as an empty string, not as NULL.
    QCOMPARE(names, QStringList({ "0815", "a,b'c", "" }));
    // A second cursor reads from the first row again.
    TFbCursor c;
    // OpenCursor starts a cursor of its own on the same statement, so it reads from row 1 although
    // run.Cursor() is already exhausted.
    QVERIFY(run.OpenCursor(c, &error));
    QVERIFY(c.Next());
    QCOMPARE(c.Value(0).toInt(), 1);
}

void TestStatRun::refusesChanges_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("delete") << QStringList { "delete from statx" };
    QTest::newRow("update") << QStringList { "update statx set id = 9" };
    QTest::newRow("insert returning") << QStringList { "insert into statx (id) values (7) returning id" };
    QTest::newRow("ddl") << QStringList { "drop table statx" };
    // The delete is hidden inside the block body, so checking only the first word would not be
    // enough.
    QTest::newRow("execute block") << QStringList { "execute block returns (n integer) as begin",
        "delete from statx; n = 1; suspend; end" };
    // A comment that says "select" must not let the delete through.
    QTest::newRow("comment then delete") << QStringList { "-- select", "delete from statx" };
    // An alternative literal that is never closed is refused rather than run.
    QTest::newRow("literal left open") << QStringList { "select q'{x' from statx" };
}

void TestStatRun::refusesChanges()
{
    QFETCH(QStringList, lines);
    {
        TStatisticsRun run(m_db);
        QString error;
        QVERIFY(!run.Open(lines, &error));
        QVERIFY2(error.startsWith("Fehler: "), qPrintable(error));
        QVERIFY(!run.IsOpen());
    }
    // Still three rows, so nothing of a refused statement ran.
    QCOMPARE(count("STATX"), 3);
}

void TestStatRun::realErrorText()
{
    TStatisticsRun run(m_db);
    QString error;
    QVERIFY(!run.Open({ "select nosuchcolumn from statx" }, &error));
    // The error carries the engine's own message, which names the unknown column.
    QVERIFY2(error.startsWith("Fehler: ") && error.contains("NOSUCHCOLUMN", Qt::CaseInsensitive), qPrintable(error));
}

// Returns a member's contents through unzip -p, which writes it to standard output; an empty
// string if unzip fails, so the callers' contains() checks fail.
static QString Member(const QString &zip, const QString &name)
{
    QProcess p;
    p.start("unzip", { "-p", zip, name });
    // The wait result is not checked here; a timeout just yields whatever output arrived.
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int TestStatRun::generatorValue()
{
    QSqlQuery q(m_db);
    return q.exec("SELECT GEN_ID(G_STAT, 0) FROM RDB$DATABASE") && q.next() ? q.value(0).toInt() : -1;
}

void TestStatRun::generatorCalls_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<bool>("changes");
    // Rows marked true must be refused; the others must open and run.
    QTest::newRow("step back") << "select gen_id(G_STAT, -50) from rdb$database" << true;
    QTest::newRow("step one, blanks") << "select GEN_ID ( \"G_STAT\" , 1 ) from rdb$database" << true;
    QTest::newRow("step from a column") << "select gen_id(G_STAT, id) from statx" << true;
    QTest::newRow("step from an expression") << "select gen_id(G_STAT, 1 - 1) from rdb$database" << true;
    QTest::newRow("next value, across lines") << "select next\nvalue  for G_STAT from rdb$database" << true;
    QTest::newRow("inside a subquery") << "select (select gen_id(G_STAT, (2)) from rdb$database) from statx" << true;
    QTest::newRow("reading the value") << "select gen_id(G_STAT, 0) from rdb$database" << false;
    // "00" is still step zero, a read.
    QTest::newRow("reading, nested call") << "select gen_id(G_STAT, 0), abs(gen_id(G_STAT,00)) from statx" << false;
    QTest::newRow("words in a literal") << "select 'next value for G_STAT' from statx" << false;
    QTest::newRow("words in comments") << "select id -- gen_id(G_STAT, 5)\n/* next value for x */ from statx" << false;
    // Alternative literals end at their own delimiter and a quote, not at the first quote.
    QTest::newRow("after q'{'}'") << "SELECT q'{'}' AS A, GEN_ID(G_STAT, 1) AS B FROM RDB$DATABASE" << true;
    QTest::newRow("after q'!'!'") << "select q'!'!' as a, next value for G_STAT as b from rdb$database" << true;
    QTest::newRow("after Q'<'>'") << "select Q'<'>' as a, gen_id(G_STAT, 2) from rdb$database" << true;
    // The gen_id call lies inside the literal, which ends only at "]'".
    QTest::newRow("words in q'[...]'") << "select q'[', gen_id(G_STAT, 1), ']' from rdb$database" << false;
    // The engine ends a "--" comment at a carriage return too, and takes any character after
    // q' as the delimiter, a blank or a line end as well.
    QTest::newRow("comment ended by CR") << "select 1 from rdb$database -- x\rwhere gen_id(G_STAT,5)>0" << true;
    QTest::newRow("comment ended by CR LF") << "select 1 from rdb$database -- x\r\nwhere gen_id(G_STAT,5)>0" << true;
    QTest::newRow("q' ' delimited by blanks") << "select q' x ' as a, gen_id(G_STAT, 1) from rdb$database" << true;
    // CR is the delimiter here, so everything up to CR and quote is literal text.
    QTest::newRow("q' delimited by CR, read only") << "select q'\rgen_id(G_STAT, 1)\r' from rdb$database" << false;
    // The q that ends the alias aq belongs to a name and must not start a literal that would
    // swallow the later gen_id.
    QTest::newRow("name ending in q") << "select 1 as aq from rdb$database where 'a' <> 'b' and gen_id(G_STAT, 3) > 0"
                                      << true;
}

// What moves a generator is refused before anything runs; reading one is a statistic.
void TestStatRun::generatorCalls()
{
    QFETCH(QString, sql);
    QFETCH(bool, changes);
    // ChangesGenerator is static and judges the text alone, before anything runs.
    QCOMPARE(TStatisticsRun::ChangesGenerator(sql), changes);
    const int before = generatorValue();
    TStatisticsRun run(m_db);
    QString error;
    const bool opened = run.Open({ sql }, &error);
    // Every row is fetched so that a generator call evaluated per row would take effect.
    if (opened)
        while (run.Cursor().Next()) { }
    QCOMPARE(opened, !changes);
    if (changes)
        QVERIFY2(error.startsWith("Fehler: ") && error.contains("Generator"), qPrintable(error));
    run.Close();
    // Unchanged in every row: a refused statement never reached the engine, and an allowed one
    // only read.
    QCOMPARE(generatorValue(), before);
}

void TestStatRun::generatorsKeepTheirValue()
{
    // A second generator, read with step 0; -1 if the read fails.
    auto belegnummer = [this] {
        QSqlQuery q(m_db);
        return q.exec("SELECT GEN_ID(G_BELEGNUMMER, 0) FROM RDB$DATABASE") && q.next() ? q.value(0).toLongLong() : -1;
    };
    // Proves no earlier test moved G_STAT.
    QCOMPARE(generatorValue(), 1000);
    const qlonglong beleg = belegnummer();
    for (const char *sql : { "SELECT GEN_ID(G_STAT, -50) FROM RDB$DATABASE", "SELECT NEXT VALUE FOR G_STAT FROM STATX",
             "SELECT q'{'}' AS A, GEN_ID(G_BELEGNUMMER, 1) AS B FROM RDB$DATABASE",
             "SELECT q'!'!' AS A, NEXT VALUE FOR G_BELEGNUMMER AS B FROM RDB$DATABASE",
             "select 1 from rdb$database -- x\rwhere gen_id(G_BELEGNUMMER,5)>0" }) {
        TStatisticsRun run(m_db);
        QString error;
        if (run.Open({ sql }, &error))
            while (run.Cursor().Next()) { }
        // Each statement must end with a generator refusal; the rows are drained first so that a
        // statement which did run would show in the values checked below.
        QVERIFY2(error.startsWith("Fehler: ") && error.contains("Generator"), sql);
    }
    QCOMPARE(generatorValue(), 1000);
    QCOMPARE(belegnummer(), beleg);
}

void TestStatRun::userRecordsNeedTheRightKu_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("via"); // the name the refusal gives; empty: the statement runs
    QTest::newRow("the table") << "select atopic, akey, avalue from iniconfig"
                               << "INICONFIG";
    QTest::newRow("quoted, in a subquery") << "select (select max(avalue) from \"INICONFIG\") from statx"
                                           << "INICONFIG";
    QTest::newRow("after a comment ended by CR") << "select id from statx -- x\rjoin IniConfig on 1 = 1"
                                                 << "INICONFIG";
    // The engine ignores blanks at the end of a quoted name, so the check must strip them too.
    QTest::newRow("quoted with blanks at its end") << "select avalue from \"INICONFIG  \""
                                                   << "INICONFIG";
    // The same holds for a view's name.
    QTest::newRow("a view quoted with a blank at its end") << "select * from \"V_INI \""
                                                           << "V_INI";
    QTest::newRow("through a view") << "select * from v_ini"
                                    << "V_INI";
    QTest::newRow("through a view of the view") << "select * from v_ini2"
                                                << "V_INI2";
    QTest::newRow("through a procedure") << "select v from p_ini"
                                         << "P_INI";
    // STATC's computed column reads INICONFIG, so selecting any column of STATC counts as reaching
    // it.
    QTest::newRow("through a computed column") << "select id from statc"
                                               << "STATC";
    // Only the table itself counts, not its name as a text, a comment or another quoted name.
    QTest::newRow("name in a literal") << "select 'iniconfig' from rdb$database"
                                       << "";
    QTest::newRow("name in a comment") << "select id from statx /* iniconfig */ -- iniconfig"
                                       << "";
    QTest::newRow("name in a q literal") << "select q' iniconfig ' from rdb$database"
                                         << "";
    // A quoted lower-case name is a different identifier, here only an alias.
    QTest::newRow("quoted in lower case") << "select 1 as \"iniconfig\" from rdb$database"
                                          << "";
}

// The user records (names, password hashes, rights) are read only with the right KU, as the table
// export has it; a statement that reaches the settings table is refused without it.
void TestStatRun::userRecordsNeedTheRightKu()
{
    QFETCH(QString, sql);
    QFETCH(QString, via);
    // The objects are created once for all data rows; a second CREATE of the same names would
    // fail.
    static bool made = false;
    if (!made) {
        QSqlQuery q(m_db);
        for (const char *ddl : { "INSERT INTO INICONFIG (AFILENAME, ATOPIC, AKEY, AVALUE) "
                                 "VALUES ('hospital.ini', 'User', 'anna', 'hash;,KU,')",
                 "CREATE VIEW V_INI AS SELECT ATOPIC, AVALUE FROM INICONFIG",
                 "CREATE VIEW V_INI2 AS SELECT AVALUE FROM V_INI",
                 "CREATE PROCEDURE P_INI RETURNS (V VARCHAR(8000)) AS BEGIN "
                 "FOR SELECT AVALUE FROM INICONFIG INTO :V DO SUSPEND; END",
                 "CREATE TABLE STATC (ID INTEGER, SECRET COMPUTED BY ((SELECT MAX(AVALUE) FROM INICONFIG)))" })
            QVERIFY2(q.exec(ddl), qPrintable(q.lastError().text()));
        made = true;
    }
    {
        TStatisticsRun run(m_db);
        QString error;
        const bool opened = run.Open({ sql }, &error);
        // Refused exactly when the row names an object.
        QCOMPARE(opened, via.isEmpty());
        if (!opened) {
            // The error names INICONFIG and, for an indirect route, the view, procedure or table
            // it went through.
            QVERIFY2(error.startsWith("Fehler: ") && error.contains("INICONFIG") && error.contains("Recht KU")
                    && (via == "INICONFIG" || error.contains(via)),
                qPrintable(error));
        }
    }
    // With the right the statement runs and reads the user records.
    TStatisticsRun run(m_db);
    // With UserRecordsAllowed set, every row's statement must open.
    run.UserRecordsAllowed = true;
    QString error;
    QVERIFY2(run.Open({ sql }, &error), qPrintable(error));
    // Only the plain table row selects ATOPIC as its first column.
    if (QTest::currentDataTag() == QLatin1String("the table")) {
        QStringList topics;
        while (run.Cursor().Next())
            topics << run.Cursor().Value(0).toString();
        QVERIFY(topics.contains("User"));
    }
}

// The run's transaction is read-only: the engine refuses the procedure's own transaction too.
void TestStatRun::autonomousProcedureKeepsNothing()
{
    {
        TStatisticsRun run(m_db);
        QString error;
        // If Open succeeds, the refusal comes from the first fetch as a read-only error on the
        // cursor.
        if (run.Open({ "select n from p_auto" }, &error)) {
            QVERIFY(!run.Cursor().Next());
            QVERIFY2(run.Cursor().Error().contains("read-only", Qt::CaseInsensitive), qPrintable(run.Cursor().Error()));
        }
    }
    // ID 99 never landed, so the count is still 3.
    QCOMPARE(count("STATX"), 3);
}

// A result window stays open for long: it must not hold row locks that other programs wait for.
void TestStatRun::rowLocksRefused()
{
    TStatisticsRun run(m_db);
    QString error;
    // "with lock" is refused at Open, not at the fetch.
    QVERIFY(!run.Open({ "select id from statx where id = 1 with lock" }, &error));
    QVERIFY2(error.startsWith("Fehler: ") && error.contains("sperren"), qPrintable(error));
    QVERIFY(!run.IsOpen());
}

// Text BLOBs (memo casts, LIST) arrive as text, not as bytes; CHAR values (CASE literals,
// CHAR casts) without the padding of the UTF-8 connection, in every export and the workbook.
void TestStatRun::textBlobsAndCharColumns()
{
    // Rows 1 and 2 each give a text BLOB, a LIST over names 1 and 2, a CASE literal and a CHAR(5)
    // cast.
    const QString sql = "select cast('Süd' as blob sub_type text) as memo, "
                        "(select list(name, '|') from statx where id < 3) as names, "
                        "case when id = 1 then 'Ja' else 'Nein' end as yn, cast('äb' as char(5)) as c "
                        "from statx where id <= 2 order by id";
    TStatisticsRun run(m_db);
    QString error;
    QVERIFY2(run.Open({ sql }, &error), qPrintable(error));
    TFbCursor &c = run.Cursor();
    QVERIFY(c.Next());
    QCOMPARE(c.Value(0), QVariant(QString("Süd")));
    // LIST joins the two names with the given "|".
    QCOMPARE(c.Value(1).toString(), QString("0815|a,b'c"));
    QCOMPARE(c.Value(2), QVariant(QString("Ja")));
    // CHAR(5) would otherwise be padded with blanks to five characters.
    QCOMPARE(c.Value(3), QVariant(QString("äb")));
    QVERIFY(c.Next());
    QCOMPARE(c.Value(2), QVariant(QString("Nein")));

    // The CSV export quotes with apostrophes, writes non-ASCII letters as single bytes and turns
    // the comma and apostrophe of "a,b'c" into blanks.
    const QByteArray text = exportOf(sql, TExportKind::Csv);
    QCOMPARE(text,
        QByteArray("MEMO;NAMES;YN;C\r\n'S\xFC"
                   "d';'0815|a bc';'Ja';'\xE4"
                   "b'\r\n"
                   "'S\xFC"
                   "d';'0815|a bc';'Nein';'\xE4"
                   "b'\r\n"));
    QTemporaryDir dir;
    const QString file = dir.filePath("t.xlsx");
    // A second run, because the first cursor has already been read through.
    TStatisticsRun again(m_db);
    QVERIFY(again.Open({ sql }));
    TCursorResultSource src(again.Cursor());
    QVERIFY2(ExportXlsx(src, file, &error), qPrintable(error));
    const QString sheet = Member(file, "xl/worksheets/sheet1.xml");
    // The workbook holds the same unpadded texts.
    QVERIFY2(
        sheet.contains("<t>Ja</t>") && sheet.contains("<t>äb</t>") && sheet.contains("<t>Süd</t>"), qPrintable(sheet));
}

// A time the local clock skips in spring is shown and exported as stored.
void TestStatRun::wallClockTimesAcrossTheClockChange()
{
    const QByteArray oldTz = qgetenv("TZ");
    // A zone whose clock jumps in spring at 02:30 on the first date; tzset applies the change to
    // the C library.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    const QByteArray got = exportOf("select timestamp '2025-03-30 02:30:00' as t, timestamp '2025-10-26 02:30:00' as u "
                                    "from rdb$database",
        TExportKind::Text);
    // TZ is restored to what it was, unset or set, so later tests see the usual zone.
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
    // Both times come out as stored, the skipped 02:30 not shifted to 03:30 and the repeated one
    // not changed.
    QCOMPARE(got, QByteArray("T\tU\r\n'30.03.2025 02:30:00'\t'26.10.2025 02:30:00'\r\n"));
}

void TestStatRun::charactersOutsideCp1252_data()
{
    // kind is cast to TExportKind; 2, 3 and 4 are text, CSV and CSV for Excel as in exportKinds.
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("excelCsv");
    QTest::newRow("text") << 2 << false;
    QTest::newRow("csv") << 3 << false;
    QTest::newRow("csv for excel") << 4 << false;
    // The same kind, but written through ExportExcelCsv.
    QTest::newRow("excel csv") << 4 << true;
}

// Letters the file's code page lacks become "?", and the rows that hold them are counted and named.
void TestStatRun::charactersOutsideCp1252()
{
    QFETCH(int, kind);
    QFETCH(bool, excelCsv);
    TStatisticsRun run(m_db);
    // Row 1 stays plain, row 2 has a letter outside the code page, and row 3 has an umlaut plus a
    // character given as UTF-8 hex.
    QVERIFY(run.Open({ "select id, iif(id = 2, 'Łukasiewicz', iif(id = 3, 'Müller ' || _utf8 x'F09F9880', 'Meier')) "
                       "as name from statx order by id" }));
    TCursorResultSource src(run.Cursor());
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TCp1252Losses losses;
    QString error;
    QVERIFY(excelCsv ? ExportExcelCsv(src, buf, {}, &error, &losses)
                     : ExportToTextFile(src, buf, TExportKind(kind), {}, &error, &losses));
    // The letter outside the code page became "?" while the rest stayed.
    QVERIFY(buf.data().contains("?ukasiewicz"));
    QVERIFY(buf.data().contains("M\xFCller ?"));
    // Losses count rows, not characters: 2 rows.
    QCOMPARE(losses.Count(), 2);
    QCOMPARE(losses.FirstRows(), QList<int>({ 2, 3 }));
    // Message, given the file name, lists the affected row numbers.
    QVERIFY2(losses.Message("x.txt").contains("Zeilen 2, 3"), qPrintable(losses.Message("x.txt")));
}

// The sheet's last row and a cell's length: what does not fit is counted and named.
void TestStatRun::workbookSaysWhatDidNotFit()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("w.xlsx");
    TStatXlsxWriter w(3); // the header and two records
    QString error;
    QVERIFY(w.Open(file, { "ID", "NOTE" }, &error));
    // Longer than the 32767 characters a sheet cell takes.
    const QString longText = QString(40000, QLatin1Char('x'));
    for (int i = 1; i <= 5; ++i)
        w.AddRow([&](int c) { return c == 0 ? QVariant(i) : QVariant(i == 2 ? longText : QString("kurz")); });
    QVERIFY2(w.Close(&error), qPrintable(error));
    // Three rows including the header leave room for 2 of 5 records; 3 are left out.
    QCOMPARE(w.RowsAdded(), 2);
    QCOMPARE(w.RowsLeftOut(), 3);
    // Only record 2's NOTE was cut, so Shortfall names it as "2/NOTE".
    QCOMPARE(w.CutCells(), 1);
    QVERIFY2(
        w.Shortfall().contains("ersten 2 von 5 Zeilen") && w.Shortfall().contains("2/NOTE"), qPrintable(w.Shortfall()));
    const QString sheet = Member(file, "xl/worksheets/sheet1.xml");
    QVERIFY(!sheet.contains("<c r=\"A4\""));
    // The long text is cut to exactly 32767 characters, no more.
    QVERIFY(sheet.contains(QString(32767, QLatin1Char('x')) + "</t>"));
    QVERIFY(!sheet.contains(QString(32768, QLatin1Char('x'))));
}

// Rows are written to the sheet while the next ones are read: every row arrives once and in its
// place, and a writer dropped halfway (a failed read) ends without waiting on its rows.
void TestStatRun::workbookOfManyRows()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("w.xlsx");
    const int rows = 10000;
    {
        TStatXlsxWriter w;
        QString error;
        QVERIFY(w.Open(file, { "ID", "NAME" }, &error));
        for (int i = 1; i <= rows; ++i)
            w.AddRow([&](int c) { return c == 0 ? QVariant(i) : QVariant(QString("Zeile %1").arg(i)); });
        QVERIFY2(w.Close(&error), qPrintable(error));
        QCOMPARE(w.RowsAdded(), rows);
    }
    const QString sheet = Member(file, "xl/worksheets/sheet1.xml");
    qsizetype at = 0;
    for (int i = 1; i <= rows; ++i) {
        // Each search starts at the previous hit, so a row out of order is not found; record i
        // sits in sheet row i+1, after the header.
        at = sheet.indexOf(QStringLiteral("<row r=\"%1\"").arg(i + 1), at);
        QVERIFY2(at >= 0, qPrintable(QStringLiteral("row %1 missing or out of order").arg(i + 1)));
    }
    // 10001 rows in all: the header and every record once.
    QCOMPARE(sheet.count(QStringLiteral("<row ")), rows + 1);
    QVERIFY(sheet.contains(
        QStringLiteral("<c r=\"A10001\"><v>10000</v></c><c r=\"B10001\" t=\"inlineStr\"><is><t>Zeile 10000</t>")));

    // Never closed: the test passes only if its destructor returns without waiting for the 5000
    // queued rows.
    TStatXlsxWriter dropped;
    QVERIFY(dropped.Open(dir.filePath("d.xlsx"), { "ID" }));
    for (int i = 1; i <= 5000; ++i)
        dropped.AddRow([&](int) { return QVariant(i); });
}

QByteArray TestStatRun::exportOf(const QString &sql, TExportKind kind, bool excelCsv)
{
    TStatisticsRun run(m_db);
    QString error;
    // A refused statement gives a warning and an empty result, which fails the caller's comparison
    // visibly.
    if (!run.Open({ sql }, &error)) {
        qWarning() << error;
        return {};
    }
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TCursorResultSource src(run.Cursor());
    const bool ok = excelCsv ? ExportExcelCsv(src, buf, {}, &error) : ExportToTextFile(src, buf, kind, {}, &error);
    if (!ok)
        qWarning() << error;
    return buf.data();
}

// The alias "NO;TE" contains the CSV separator, so a CSV header must quote it.
static const char *AllColumns = "select id, name, amount, d, ts, note as \"NO;TE\" from statx order by id";

void TestStatRun::exportKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    // The tab form shows a decimal comma, null for NULL, dates as dd.MM.yyyy in apostrophes,
    // blanks for the comma and apostrophe in row 2's name, and the note's CR LF kept inside its
    // quotes.
    const QByteArray tabbed = "ID\tNAME\tAMOUNT\tD\tTS\tNO;TE\r\n"
                              "1\t'0815'\t12,34\t'02.01.2026'\t'02.01.2026 03:04:05'\tnull\r\n"
                              "2\t'a bc'\t-1,50\tnull\tnull\t'x;y\"z\r\nw'\r\n"
                              "3\t''\tnull\tnull\tnull\t'tab\there'\r\n";
    QTest::newRow("all files") << 1 << tabbed;
    QTest::newRow("text") << 2 << tabbed;
    QTest::newRow("csv") << 3
                         << QByteArray("ID;NAME;AMOUNT;D;TS;'NO;TE'\r\n"
                                       "1;'0815';12,34;'02.01.2026';'02.01.2026 03:04:05';null\r\n"
                                       "2;'a bc';-1,50;null;null;'x;y\"z\r\nw'\r\n"
                                       "3;'';null;null;null;'tab\there'\r\n");
    // CSV for Excel quotes with double quotes, doubles the quote inside, and turns the note's CR
    // LF into a lone LF.
    QTest::newRow("csv for excel") << 4
                                   << QByteArray("ID;NAME;AMOUNT;D;TS;\"NO;TE\"\r\n"
                                                 "1;\"0815\";12,34;\"02.01.2026\";\"02.01.2026 03:04:05\";null\r\n"
                                                 "2;\"a bc\";-1,50;null;null;\"x;y\"\"z\nw\"\r\n"
                                                 "3;\"\";null;null;null;\"tab\there\"\r\n");
}

void TestStatRun::exportKinds()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    const QByteArray got = exportOf(AllColumns, TExportKind(kind));
    // Comparing sizes first gives a short message before the full byte comparison.
    QCOMPARE(got.size(), bytes.size());
    QCOMPARE(got, bytes);
}

void TestStatRun::excelCsv()
{
    // Same as CSV for Excel except row 1's name, written as ="0815" so a spreadsheet keeps the
    // leading zero.
    const QByteArray want = "ID;NAME;AMOUNT;D;TS;\"NO;TE\"\r\n"
                            "1;=\"0815\";12,34;\"02.01.2026\";\"02.01.2026 03:04:05\";null\r\n"
                            "2;\"a bc\";-1,50;null;null;\"x;y\"\"z\nw\"\r\n"
                            "3;\"\";null;null;null;\"tab\there\"\r\n";
    const QByteArray got = exportOf(AllColumns, TExportKind::ExcelCsv, true);
    QCOMPARE(got.size(), want.size());
    QCOMPARE(got, want);
}

// The cells of a ";"-separated file as a spreadsheet reads them: a field in double quotes
// loses them (doubled ones inside become one), a line break outside quotes ends the row.
static QList<QStringList> SpreadsheetRows(const QByteArray &bytes)
{
    // Latin-1 keeps each byte as one character, so single-byte exports are read back unchanged.
    const QString text = QString::fromLatin1(bytes);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Two quotes inside a quoted field stand for one.
            if (c == '"' && i + 1 < text.size() && text.at(i + 1) == '"')
                cell += c, ++i;
            else if (c == '"')
                quoted = false;
            else
                cell += c;
        } else if (c == '"' && cell.isEmpty()) {
            quoted = true;
        } else if (c == ';') {
            row << cell, cell.clear();
        } else if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n') {
            row << cell, cell.clear();
            rows << row, row.clear();
            ++i;
        } else {
            cell += c;
        }
    }
    // A last row without CR LF would be dropped; every export ends with CR LF.
    return rows;
}

// What a cell shows: a formula that is one text constant shows that text; a leading
// apostrophe marks a text; any other formula is reported as such.
static QString Shown(const QString &cell)
{
    // For example ="0815" shows 0815, and ="a""b" shows a"b.
    static const QRegularExpression constant(QStringLiteral("^=\"((?:[^\"]|\"\")*)\"$"));
    const QRegularExpressionMatch m = constant.match(cell);
    if (m.hasMatch())
        return m.captured(1).replace("\"\"", "\"");
    if (cell.startsWith('\''))
        return cell.mid(1);
    // A number with a decimal comma such as -12,34 is a value, not a formula.
    static const QRegularExpression number(QStringLiteral("^-?\\d+(,\\d+)?$"));
    const QString lead = cell.trimmed();
    // Leading blanks are skipped for the test, so " =1" still counts; "-2+3" is no number and is
    // reported as a formula.
    if (!number.match(cell).hasMatch() && !lead.isEmpty() && QString("=+-@").contains(lead.at(0)))
        return "FORMULA " + cell;
    return cell;
}

void TestStatRun::formulasStayText_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("shown");
    QTest::newRow("formula") << "'=1+1'"
                             << "=1+1";
    QTest::newRow("dialled number") << "'+49 30 1234'"
                                    << "+49 30 1234";
    QTest::newRow("minus") << "'-2+3'"
                           << "-2+3";
    QTest::newRow("at") << "'@SUM(A1)'"
                        << "@SUM(A1)";
    QTest::newRow("after a TAB") << "ascii_char(9) || '=1+1'"
                                 << "\t=1+1";
    // The CR is dropped before the comparison in formulasStayText.
    QTest::newRow("after a CR") << "ascii_char(13) || '=1+1'"
                                << "=1+1";
    QTest::newRow("quotes inside") << "'=HYPERLINK(\"http://x\";\"y\")'"
                                   << "=HYPERLINK(\"http://x\";\"y\")";
    QTest::newRow("line feed inside") << "'-a' || ascii_char(10) || 'b'"
                                      << "-a\nb";
    // 300 x characters after "=".
    QTest::newRow("too long for a formula") << "'=' || lpad('', 300, 'x')"
                                            << "=" + QString(300, 'x');
    QTest::newRow("plain text") << "'Müller'"
                                << "Müller";
    // The separator inside the text must not split the cell.
    QTest::newRow("zero with the separator") << "'0815;1'"
                                             << "0815;1";
}

// Texts a spreadsheet would run as formulas (a name typed at admission, a dialled "+49 ...")
// reach "CSV für Excel" and the hand-over's CSV as texts; numbers stay numbers; no column shifts.
void TestStatRun::formulasStayText()
{
    QFETCH(QString, expr);
    QFETCH(QString, shown);
    // Two further columns check that the text neither shifts them nor loses their number form.
    const QString sql = "select cast(" + expr
        + " as varchar(400)) as t, cast(-12.34 as numeric(9,2)) as a, "
          "7 as n from rdb$database";
    // false exports through ExportToTextFile with the ExcelCsv kind, true through ExportExcelCsv.
    for (const bool handOver : { false, true }) {
        const QList<QStringList> rows = SpreadsheetRows(exportOf(sql, TExportKind::ExcelCsv, handOver));
        // The header and exactly one row, so no line break in the text started a new row.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.at(1).size(), 3);
        // A text that begins with "0" keeps its zero in the hand-over's CSV only.
        if (!handOver && shown.startsWith('0'))
            QCOMPARE(rows.at(1).at(0), shown);
        else
            QCOMPARE(Shown(rows.at(1).at(0)), QString(shown).remove('\r'));
        QCOMPARE(rows.at(1).at(1), QStringLiteral("-12,34"));
        QCOMPARE(rows.at(1).at(2), QStringLiteral("7"));
    }
}

void TestStatRun::progressEvery100()
{
    TStatisticsRun run(m_db);
    QString error;
    // The recursive query yields the numbers 1 to 250.
    QVERIFY2(run.Open({ "with recursive n (i) as (select 1 from rdb$database union all select i + 1 from n "
                        "where i < 250) select i from n" },
                 &error),
        qPrintable(error));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TCursorResultSource src(run.Cursor());
    QList<int> seen;
    // The callback gets the running row count at each full hundred: 250 rows give 100 and 200, but
    // no call for 250.
    QVERIFY(ExportToTextFile(src, buf, TExportKind::Text, [&](int rows) { seen.append(rows); }));
    QCOMPARE(seen, QList<int>({ 100, 200 }));
    // 251 line ends: the header and 250 rows.
    QCOMPARE(buf.data().count("\r\n"), 251);
}

// A device that takes no more bytes after its first write.
class FullDevice : public QIODevice
{
public:
    // Opened in the constructor so writes reach writeData.
    FullDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
        // The first write is taken whole; every later one fails and sets the error text.
        if (m_written++ > 0) {
            setErrorString("Kein Platz");
            return -1;
        }
        return len;
    }

private:
    int m_written = 0;
};

void TestStatRun::failingDevice()
{
    TStatisticsRun run(m_db);
    QVERIFY(run.Open({ AllColumns }));
    FullDevice dev;
    TCursorResultSource src(run.Cursor());
    QString error;
    QVERIFY(!ExportToTextFile(src, dev, TExportKind::Csv, {}, &error));
    // The exporter reports the device's error text after the "Fehler: " prefix.
    QCOMPARE(error, QString("Fehler: Kein Platz"));
}

void TestStatRun::xlsxReadBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("stat.xlsx");
    TStatisticsRun run(m_db);
    QVERIFY(run.Open({ AllColumns }));
    TCursorResultSource src(run.Cursor());
    QString error;
    QVERIFY2(ExportXlsx(src, file, &error), qPrintable(error));

    // The workbook names its sheet Statistik.
    QVERIFY(Member(file, "xl/workbook.xml").contains("name=\"Statistik\""));
    const QString sheet = Member(file, "xl/worksheets/sheet1.xml");
    auto cell = [&](const QString &ref) {
        // The lazy match stops at the first </c>; an empty string when the cell is absent.
        const QRegularExpression re("<c r=\"" + ref + "\"[^>]*>.*?</c>");
        return re.match(sheet).captured(0);
    };
    // Header cells carry style 1.
    QCOMPARE(cell("A1"), QString("<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>ID</t></is></c>"));
    // The text keeps its leading zero.
    QCOMPARE(cell("B2"), QString("<c r=\"B2\" t=\"inlineStr\"><is><t>0815</t></is></c>"));
    // Numbers are written with a decimal point in the XML, not the comma of the text exports.
    QCOMPARE(cell("C2"), QString("<c r=\"C2\"><v>12.34</v></c>"));
    QCOMPARE(cell("A3"), QString("<c r=\"A3\"><v>2</v></c>"));
    // Days since 1899-12-30, the sheet's day zero: 2026-01-02 gives 46024.
    const int serial = int(QDate(1899, 12, 30).daysTo(QDate(2026, 1, 2)));
    // The date cell carries some style number and the serial as its value.
    QVERIFY2(QRegularExpression("^<c r=\"D2\" s=\"\\d+\"><v>" + QString::number(serial) + "</v></c>$")
                 .match(cell("D2"))
                 .hasMatch(),
        qPrintable(cell("D2")));
    QVERIFY(cell("D3").isEmpty()); // NULL leaves the cell out
    // The date style shows day, month and year.
    QVERIFY(Member(file, "xl/styles.xml").contains("dd.mm.yyyy"));
}

void TestStatRun::exactNumbersEverywhere_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("text"); // grid and text exports
    QTest::addColumn<bool>("sheetText"); // the workbook holds it as text, else as a number
    QTest::newRow("numeric(18,4)") << "cast(12345678901234.5678 as numeric(18,4))"
                                   << "12345678901234,5678" << true;
    // The largest value a NUMERIC(18,2) holds, beyond what a double keeps exactly.
    QTest::newRow("decimal(18,2) at its end") << "cast(92233720368547758.07 as decimal(18,2))"
                                              << "92233720368547758,07" << true;
    // Small values a double round-trips exactly stay numbers in the sheet.
    QTest::newRow("numeric(18,6) small") << "cast(0.000012 as numeric(18,6))"
                                         << "0,000012" << false;
    // Dividing by 10 per place would give -999.9799999999999 and 0.00069999999999999988.
    QTest::newRow("two places") << "cast(-999.98 as numeric(9,2))"
                                << "-999,98" << false;
    QTest::newRow("four places") << "cast(0.0007 as numeric(9,4))"
                                 << "0,0007" << false;
    QTest::newRow("smallint based") << "cast(-0.5 as numeric(4,1))"
                                    << "-0,5" << false;
    // 9007199254740993 lies just above 2^53 and has no exact double, so the sheet holds it as
    // text.
    QTest::newRow("bigint beyond a double") << "cast(9007199254740993 as bigint)"
                                            << "9007199254740993" << true;
    QTest::newRow("bigint within a double") << "cast(123456789012345 as bigint)"
                                            << "123456789012345" << false;
    // Dates before the sheet's day zero are written as text.
    QTest::newRow("date before 1900") << "date '0001-01-01'"
                                      << "01.01.0001" << true;
    QTest::newRow("timestamp before 1900") << "timestamp '1899-12-31 23:59:58'"
                                           << "31.12.1899 23:59:58" << true;
}

// Every output shows the value as stored: the grid, the text export, the spreadsheet CSV and
// the workbook (a number where a sheet holds it exactly, else its text).
void TestStatRun::exactNumbersEverywhere()
{
    QFETCH(QString, expr);
    QFETCH(QString, text);
    QFETCH(bool, sheetText);
    const QString sql = "select " + expr + " as v from rdb$database";
    {
        TStatisticsRun run(m_db);
        QString error;
        QVERIFY2(run.Open({ sql }, &error), qPrintable(error));
        TCursorResultSource src(run.Cursor());
        // The grid model reads the same result source; fetchMore with an invalid parent loads the
        // rows.
        TStatResultModel grid(src);
        grid.fetchMore({});
        QCOMPARE(grid.data(grid.index(0, 0)).toString(), text);
    }
    const QByteArray unquoted = text.toLatin1() + "\r\n";
    const QByteArray exported = exportOf(sql, TExportKind::Text);
    // Numbers come unquoted and dates in apostrophes; either form must hold the exact text.
    QVERIFY2(exported.endsWith("\n" + unquoted) || exported.endsWith("\n'" + text.toLatin1() + "'\r\n"),
        exported.constData());
    const QByteArray csv = exportOf(sql, TExportKind::ExcelCsv, true);
    // In the spreadsheet CSV the quoted form uses double quotes.
    QVERIFY2(csv.endsWith("\n" + unquoted) || csv.endsWith("\n\"" + text.toLatin1() + "\"\r\n"), csv.constData());

    QTemporaryDir dir;
    const QString file = dir.filePath("n.xlsx");
    TStatisticsRun run(m_db);
    QVERIFY(run.Open({ sql }));
    TCursorResultSource src(run.Cursor());
    QString error;
    QVERIFY2(ExportXlsx(src, file, &error), qPrintable(error));
    const QString sheet = Member(file, "xl/worksheets/sheet1.xml");
    const QRegularExpressionMatch cell = QRegularExpression("<c r=\"A2\"[^>]*>(.*?)</c>").match(sheet);
    QVERIFY2(cell.hasMatch(), qPrintable(sheet));
    if (sheetText) {
        QCOMPARE(cell.captured(1), "<is><t>" + text + "</t></is>");
    } else {
        const QRegularExpressionMatch v = QRegularExpression("^<v>([^<]*)</v>$").match(cell.captured(1));
        QVERIFY2(v.hasMatch(), qPrintable(cell.captured(0)));
        // The double a reader takes from the sheet is the one nearest to the stored value.
        // (exactly: QCOMPARE would forgive the last digits)
        QVERIFY2(v.captured(1).toDouble() == QString(text).replace(',', '.').toDouble(), qPrintable(v.captured(1)));
    }
}

// The text of a cell as a reader of the sheet takes it: _xHHHH_ is the character HHHH.
static QString DecodeCellText(const QString &t)
{
    static const QRegularExpression esc("_x([0-9A-Fa-f]{4})_");
    QString out;
    qsizetype at = 0;
    for (auto it = esc.globalMatch(t); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += t.mid(at, m.capturedStart() - at);
        // Four hex digits give one UTF-16 unit; a non-hex form such as _xZZZZ_ stays literal.
        out += QChar(char16_t(m.captured(1).toUShort(nullptr, 16)));
        // Matches do not overlap: _x005F_x0041_ becomes "_" then the literal "x0041_", which is
        // "_x0041_".
        at = m.capturedEnd();
    }
    return out + t.mid(at);
}

// Texts the engine holds but XML cannot carry as they are, and texts that read like the format's
// own escapes: the sheet stays well-formed and gives every text back as it was.
void TestStatRun::workbookHoldsAnyText()
{
    // The rows hold an escape lookalike under a header that is one too, a NUL, U+FFFE, control
    // characters 1 and 27 with a tab, a double escape beside a non-hex form, and a formula text.
    const QString sql = "select '_x0041_' as \"_x0042_ a\" from rdb$database union all "
                        "select 'a' || ascii_char(0) || 'b' from rdb$database union all "
                        "select 'vor' || _utf8 x'EFBFBE' || 'nach' from rdb$database union all "
                        "select ascii_char(1) || 'x' || ascii_char(27) || ascii_char(9) || 'y' from rdb$database "
                        "union all select '_x005F_x0041_ und _xZZZZ_' from rdb$database "
                        "union all select '=HYPERLINK(\"http://x\")' from rdb$database";
    // The header's text is the first <t> element in the sheet, so the expected list starts with
    // it.
    QStringList stored { "_x0042_ a" };
    {
        TStatisticsRun run(m_db);
        QString error;
        QVERIFY2(run.Open({ sql }, &error), qPrintable(error));
        while (run.Cursor().Next())
            stored << run.Cursor().Value(0).toString();
    }
    // The header and six rows.
    QCOMPARE(stored.size(), 7);
    QCOMPARE(stored.at(2), QString::fromUtf16(u"a\0b", 3));
    QCOMPARE(stored.at(3), QString::fromUtf16(u"vor\xFFFEnach"));

    QTemporaryDir dir;
    const QString file = dir.filePath("t.xlsx");
    TStatisticsRun run(m_db);
    QVERIFY(run.Open({ sql }));
    TCursorResultSource src(run.Cursor());
    QString error;
    QVERIFY2(ExportXlsx(src, file, &error), qPrintable(error));
    QProcess unzip;
    unzip.start("unzip", { "-p", file, "xl/worksheets/sheet1.xml" });
    // Unlike Member, the unzip run must finish here.
    QVERIFY(unzip.waitForFinished(10000));
    QXmlStreamReader xml(unzip.readAllStandardOutput());
    QStringList cells;
    int formulas = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("t"))
            cells << DecodeCellText(xml.readElementText());
        // A text that looks like a formula is stored as a text, never as one.
        formulas += xml.name() == QLatin1String("f");
    }
    // A parse error here means some character made the sheet ill-formed.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // Every text, the header included, reads back exactly as the engine held it.
    QCOMPARE(cells, stored);
    QCOMPARE(formulas, 0);
}

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestStatRun)
#include "tst_statrun.moc"
