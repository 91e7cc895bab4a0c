#include "FreshDatabase.h"
#include "LogDir.h"
#include "UCfg.h"
#include "UDB_Arvelo.h"
#include "UMandant.h"
#include "UTableTransfer.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Deleting calls, the table export (its file format and its guard) and the import back,
// on a real database.
class TestTableTransfer : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    TDataModule_Hosp_Arvelo m_dm;
    std::unique_ptr<LogDir> m_log;

    QString Value(const QString &sql)
    {
        QStringList l;
        m_dm.QueryToStrings(l, sql);
        return l.value(0);
    }
    void Run(const QString &sql) { QVERIFY2(m_dm.RunSQL(sql), qPrintable(sql)); }
    QByteArray ReadFile(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    void AddCall(int id, const QString &start, int betrag, const QString &zielnr)
    {
        QVERIFY(m_dm.ExecSQL(QStringLiteral("INSERT INTO CALLS (CALLID, TIMEANFANG, BETRAG, ZIELNR) VALUES (?,?,?,?)"),
            { id, QDateTime::fromString(start, QStringLiteral("dd.MM.yyyy hh:mm:ss")), betrag, zielnr }));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QString why;
        QVERIFY2(m_fdb.connect(m_dm, &why), qPrintable(why));
        m_log = std::make_unique<LogDir>();
        Run(QStringLiteral("CREATE TABLE TX (ID INTEGER, F DOUBLE PRECISION, N NUMERIC(9,2), D DATE, T TIME, "
                           "S VARCHAR(100))"));
    }
    void cleanupTestCase() { m_log.reset(); }
    void init()
    {
        Run(QStringLiteral("DELETE FROM CALLS"));
        Run(QStringLiteral("DELETE FROM TX"));
    }

    void codecValues_data();
    void codecValues();
    void exportRoundTrip();
    void sqlExportAndSelection();
    void guard_data();
    void guard();
    void importHeaderAndBadRows();
    void importKeepsKeysAndGenerator();
    void deleteCalls();
};

void TestTableTransfer::codecValues_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("sql");
    QTest::addColumn<QString>("expected");
    const QString text = QStringLiteral("O'Neil, Anna\r\n");
    // CR and LF and comma and quote become markers, so that a row stays one line.
    QTest::newRow("text") << QVariant(text) << false
                          << QStringLiteral("'O\u00AB39\u00BBNeil\u00AB44\u00BB Anna\u00AB13\u00BB\u00AB10\u00BB'");
    // The SQL form only doubles the quote.
    QTest::newRow("sql text") << QVariant(text) << true << QStringLiteral("'O''Neil, Anna\r\n'");
    QTest::newRow("null of any type") << QVariant(QMetaType(QMetaType::Int)) << false << QStringLiteral("null");
    QTest::newRow("double with point") << QVariant(12.5) << false << QStringLiteral("12.5");
    QTest::newRow("integer unquoted") << QVariant(42) << false << QStringLiteral("42");
    QTest::newRow("timestamp") << QVariant(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9))) << false
                               << QStringLiteral("'05.03.2026 07:08:09'");
    // A time alone carries the zero date.
    QTest::newRow("time") << QVariant(QTime(23, 59, 59)) << false << QStringLiteral("'30.12.1899 23:59:59'");
}

void TestTableTransfer::codecValues()
{
    QFETCH(QVariant, value);
    QFETCH(bool, sql);
    QFETCH(QString, expected);
    QCOMPARE(ExportValueText(value, sql, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss")), expected);
    if (!sql && value.metaType().id() == QMetaType::QString) {
        const QList<TImportValue> back = SplitImportLine(expected + QStringLiteral(",null,7"));
        QCOMPARE(back.size(), 3);
        QCOMPARE(back[0].text, value.toString());
        QVERIFY(back[1].isNull);
        QCOMPARE(back[2].text, QStringLiteral("7"));
    }
}

void TestTableTransfer::exportRoundTrip()
{
    Run(QStringLiteral("INSERT INTO TX VALUES (1, 12.5, 3.25, '05.03.2026', '07:08:09', 'O''Neil, Anna' || "
                       "ASCII_CHAR(13) || ASCII_CHAR(10) || 'Zimmer \u00E4')"));
    Run(QStringLiteral("INSERT INTO TX VALUES (2, NULL, NULL, NULL, NULL, '')"));
    TTableTransfer t(m_dm);
    const TTransferResult ex = t.Export(QStringLiteral("tx"), QStringLiteral("tx.txt"), QStringLiteral("*"),
        { QStringLiteral("order by ID") }, false, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QVERIFY2(ex.ok, qPrintable(ex.message));
    QCOMPARE(ex.rows, 2);
    const QByteArray expected = "ID,F,N,D,T,S\r\n"
                                "1,12.5,3.25,'05.03.2026 00:00:00','30.12.1899 07:08:09',"
                                "'O\xAB"
                                "39\xBBNeil\xAB"
                                "44\xBB Anna\xAB"
                                "13\xBB\xAB"
                                "10\xBBZimmer \xE4'\r\n"
                                "2,null,null,null,null,''\r\n";
    const QByteArray written = ReadFile(QStringLiteral("tx.txt"));
    QCOMPARE(written.size(), expected.size());
    QCOMPARE(written, expected);

    // Back into the emptied table: every value as it was, dates by their column type.
    t.Confirm = [](const QString &) { return true; };
    const TTransferResult im = t.Import(QStringLiteral("TX"), QStringLiteral("tx.txt"), true);
    QVERIFY2(im.ok, qPrintable(im.message));
    QCOMPARE(im.message, QStringLiteral("2 von 2 Datensaetzen hinzugefuegt."));
    QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM TX")), QStringLiteral("2"));
    QCOMPARE(Value(QStringLiteral(
                 "SELECT ID || '|' || F || '|' || N || '|' || D || '|' || T || '|' || S FROM TX WHERE ID = 1")),
        QStringLiteral("1|12.50000000000000|3.25|2026-03-05|07:08:09.0000|O'Neil, Anna\r\nZimmer \u00E4"));
    QCOMPARE(
        Value(QStringLiteral("SELECT COALESCE(F, 'n') || COALESCE(D, 'n') || '[' || S || ']' FROM TX WHERE ID = 2")),
        QStringLiteral("nn[]"));
    QVERIFY(m_log->daily().contains("Tabelle: (TX) gel\xF6scht"));
    QVERIFY(m_log->daily().contains("2 von 2 Datensaetzen hinzugefuegt."));
    QFile sqlLog(QStringLiteral("Log/Import.SQL"));
    QVERIFY(sqlLog.exists());
    QCOMPARE(sqlLog.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QVERIFY(ReadFile(sqlLog.fileName()).contains("INSERT INTO TX (ID,F,N,D,T,S) VALUES (1,12.5,3.25,"));

    // An empty table gives the header alone, and importing it reports 0 von 0.
    Run(QStringLiteral("DELETE FROM TX"));
    QVERIFY(t.Export(QStringLiteral("TX"), QStringLiteral("tx.txt"), QStringLiteral("*"), {}, false,
                 QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"))
                .ok);
    QCOMPARE(ReadFile(QStringLiteral("tx.txt")), QByteArray("ID,F,N,D,T,S\r\n"));
    QCOMPARE(t.Import(QStringLiteral("TX"), QStringLiteral("tx.txt"), false).message,
        QStringLiteral("0 von 0 Datensaetzen hinzugefuegt."));
}

void TestTableTransfer::sqlExportAndSelection()
{
    AddCall(1, QStringLiteral("01.02.2026 10:00:00"), 0, QStringLiteral("0301"));
    AddCall(2, QStringLiteral("02.02.2026 10:00:00"), 25, QStringLiteral("O'1,2"));
    TTableTransfer t(m_dm);
    // Two columns of the charged calls only.
    TTransferResult r = t.Export(QStringLiteral("CALLS"), QStringLiteral("calls.txt"), QStringLiteral("CALLID,BETRAG"),
        { QStringLiteral("where BETRAG > 0") }, false, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(ReadFile(QStringLiteral("calls.txt")), QByteArray("CALLID,BETRAG\r\n2,25\r\n"));
    r = t.Export(QStringLiteral("CALLS"), QStringLiteral("calls.sql"), QStringLiteral("CALLID,ZIELNR"),
        { QStringLiteral("where BETRAG > 0") }, true, QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(ReadFile(QStringLiteral("calls.sql")),
        QByteArray("INSERT INTO CALLS (CALLID,ZIELNR) VALUES (2,'O''1,2');\r\n"));

    // An existing file is kept when the administrator says no.
    t.Confirm = [](const QString &q) { return !q.contains(QStringLiteral("überschrieben")); };
    r = t.Export(QStringLiteral("CALLS"), QStringLiteral("calls.sql"), QStringLiteral("*"), {}, false,
        QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QVERIFY(!r.ok);
    QCOMPARE(r.message, QStringLiteral("Datei calls.sql wurde nicht überschrieben!"));
    QVERIFY(ReadFile(QStringLiteral("calls.sql")).startsWith("INSERT"));
    r = t.Export(QStringLiteral("NOSUCH"), QStringLiteral("x.txt"), QStringLiteral("*"), {}, false,
        QStringLiteral("dd.mm.yyyy"), QStringLiteral("hh:nn:ss"));
    QCOMPARE(r.message, QStringLiteral("Tabelle NOSUCH nicht gefunden."));
    QVERIFY(!QFile::exists(QStringLiteral("x.txt")));
}

void TestTableTransfer::guard_data()
{
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("refused"); // empty: accepted
    QTest::newRow("all columns") << "*"
                                 << ""
                                 << "";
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
    QTest::newRow("literal holds keywords") << "*"
                                            << "where ZIELNR = 'select; union --'"
                                            << "";
    QTest::newRow("other table in fields") << "CALLID, PASSWORT"
                                           << ""
                                           << "PASSWORT";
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
    QTest::newRow("qualified other table") << "*"
                                           << "where PIN.PATID = 1"
                                           << ".";
    QTest::newRow("quoted name") << "*"
                                 << "where \"CALLID\" = 1"
                                 << "\"";
    QTest::newRow("open literal") << "*"
                                  << "where ZIELNR = 'x"
                                  << "offenes Zeichenkettenliteral";
}

void TestTableTransfer::guard()
{
    QFETCH(QString, fields);
    QFETCH(QString, condition);
    QFETCH(QString, refused);
    AddCall(1, QStringLiteral("01.02.2026 10:00:00"), 5, QStringLiteral("0301"));
    QFile::remove(QStringLiteral("guard.txt"));
    TTableTransfer t(m_dm);
    const TTransferResult r = t.Export(QStringLiteral("CALLS"), QStringLiteral("guard.txt"), fields,
        condition.isEmpty() ? QStringList() : QStringList { condition }, false, QStringLiteral("dd.mm.yyyy"),
        QStringLiteral("hh:nn:ss"));
    if (refused.isEmpty()) {
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(QFile::exists(QStringLiteral("guard.txt")));
    } else {
        QVERIFY(!r.ok);
        QVERIFY2(r.message.endsWith(QStringLiteral(": ") + refused), qPrintable(r.message));
        QVERIFY(!QFile::exists(QStringLiteral("guard.txt")));
    }
    QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), QStringLiteral("1"));
}

void TestTableTransfer::importHeaderAndBadRows()
{
    AddCall(7, QStringLiteral("01.02.2026 10:00:00"), 5, QStringLiteral("0301"));
    TTableTransfer t(m_dm);
    bool asked = false;
    t.Confirm = [&asked](const QString &) {
        asked = true;
        return true;
    };
    // A header naming a missing column: refused before anything is deleted.
    WriteFile(QStringLiteral("bad.txt"), "CALLID,NOSUCH\r\n1,2\r\n");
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
    r = t.Import(QStringLiteral("CALLS"), QStringLiteral("rows.txt"), false);
    QCOMPARE(r.message, QStringLiteral("2 von 3 Datensaetzen hinzugefuegt."));
    QCOMPARE(Value(QStringLiteral("SELECT LIST(CALLID || '=' || COALESCE(TIMEANFANG, 'n'), ' ') FROM "
                                  "(SELECT * FROM CALLS WHERE CALLID >= 10 ORDER BY CALLID)")),
        QStringLiteral("10=2026-02-03 11:00:00.0000 12=n"));
    QVERIFY(m_log->daily().contains("VALUES (11,'kein Datum','b') / "));

    // The importer's journal positions are not offered.
    WriteFile(QStringLiteral("state.txt"), "MODUL,JOURNALPOS\r\n1,99\r\n");
    r = t.Import(QStringLiteral("IMPORTSTATE"), QStringLiteral("state.txt"), false);
    QCOMPARE(r.message, QStringLiteral("Tabelle IMPORTSTATE nicht gefunden."));
    QVERIFY(!t.ImportTables().contains(QStringLiteral("IMPORTSTATE")));
    QVERIFY(t.UserTables().contains(QStringLiteral("CALLS")));
}

void TestTableTransfer::importKeepsKeysAndGenerator()
{
    WriteFile(QStringLiteral("keys.txt"), "CALLID,ZIELNR\r\n500,'x'\r\n400,'y'\r\n");
    TTableTransfer t(m_dm);
    QVERIFY(t.Import(QStringLiteral("CALLS"), QStringLiteral("keys.txt"), false).ok);
    QCOMPARE(Value(QStringLiteral("SELECT LIST(CALLID, ',') FROM (SELECT CALLID FROM CALLS ORDER BY CALLID)")),
        QStringLiteral("400,500"));
    // A call added afterwards gets a key past the imported ones.
    Run(QStringLiteral("INSERT INTO CALLS (ZIELNR) VALUES ('neu')"));
    QVERIFY(Value(QStringLiteral("SELECT CALLID FROM CALLS WHERE ZIELNR = 'neu'")).toInt() > 500);
}

void TestTableTransfer::deleteCalls()
{
    UserName = QStringLiteral("admin");
    AddCall(1, QStringLiteral("31.01.2026 23:59:59"), 0, QStringLiteral("a"));
    AddCall(2, QStringLiteral("01.02.2026 00:00:00"), 0, QStringLiteral("b"));
    AddCall(3, QStringLiteral("28.02.2026 23:59:59"), 0, QStringLiteral("c"));
    AddCall(4, QStringLiteral("01.03.2026 00:00:00"), 0, QStringLiteral("d"));
    const QString from = QStringLiteral("01.02.2026 00:00:00"), to = QStringLiteral("28.02.2026 23:59:59");
    QCOMPARE(DeleteCallsWarning(false, from, to),
        QStringLiteral("Wollen sie wirklich alle Gespräche mit der Startzeit von\r\n01.02.2026 00:00:00 bis "
                       "28.02.2026 23:59:59 löschen?\r\nSie sind unwiderruflich verloren, wenn sie nicht vorher "
                       "gesichert \r\nwurden!"));
    int rows = -1;
    QVERIFY(DeleteCalls(m_dm, false, QDateTime::fromString(from, QStringLiteral("dd.MM.yyyy hh:mm:ss")),
        QDateTime::fromString(to, QStringLiteral("dd.MM.yyyy hh:mm:ss")), from, to, &rows));
    QCOMPARE(rows, 2);
    QCOMPARE(Value(QStringLiteral("SELECT LIST(CALLID, ',') FROM (SELECT CALLID FROM CALLS ORDER BY CALLID)")),
        QStringLiteral("1,4"));
    QVERIFY(m_log->daily().contains(
        "(admin) : DELETE FROM CALLS WHERE TIMEANFANG BETWEEN '01.02.2026 00:00:00' AND '28.02.2026 23:59:59'"));
    QVERIFY(DeleteCalls(m_dm, true, {}, {}, from, to, &rows));
    QCOMPARE(rows, 2);
    QCOMPARE(Value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), QStringLiteral("0"));
    QVERIFY(m_log->daily().contains("(admin) : DELETE FROM CALLS\r\n"));
}

QTEST_GUILESS_MAIN(TestTableTransfer)
#include "tst_tabletransfer.moc"
