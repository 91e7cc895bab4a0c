#include "FreshDatabase.h"
#include "UStatExport.h"
#include "UStatRun.h"
#include "UStatXlsx.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QBuffer>
#include <QSqlQuery>
#include <QTest>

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
    void exportKinds_data();
    void exportKinds();
    void excelCsv();
    void progressEvery100();
    void failingDevice();
    void xlsxReadBack();

private:
    int count(const QString &table);
    QByteArray exportOf(const QString &sql, TExportKind kind, bool excelCsv = false);

    FreshDatabase *m_fresh = nullptr;
    QSqlDatabase m_db;
};

void TestStatRun::initTestCase()
{
    m_fresh = new FreshDatabase;
    QVERIFY2(m_fresh->isValid(), qPrintable(m_fresh->error()));
    m_db = m_fresh->open("statrun");
    QVERIFY(m_db.isOpen());
    QSqlQuery q(m_db);
    QVERIFY(q.exec("CREATE TABLE STATX (ID INTEGER, NAME VARCHAR(40), AMOUNT NUMERIC(9,2), D DATE, "
                   "TS TIMESTAMP, NOTE VARCHAR(40))"));
    q = QSqlQuery(m_db);
    QVERIFY(q.exec("INSERT INTO STATX VALUES (1, '0815', 12.34, '2026-01-02', '2026-01-02 03:04:05', NULL)"));
    QVERIFY(q.exec("INSERT INTO STATX VALUES (2, 'a,b''c', -1.5, NULL, NULL, 'x;y\"z' || ASCII_CHAR(13) || "
                   "ASCII_CHAR(10) || 'w')"));
    QVERIFY(q.exec("INSERT INTO STATX VALUES (3, '', NULL, NULL, NULL, 'tab' || ASCII_CHAR(9) || 'here')"));
}

void TestStatRun::cleanupTestCase()
{
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase("statrun");
    delete m_fresh;
}

int TestStatRun::count(const QString &table)
{
    QSqlQuery q(m_db);
    if (!q.exec("SELECT COUNT(*) FROM " + table) || !q.next())
        return -1;
    return q.value(0).toInt();
}

void TestStatRun::runsSelect()
{
    TStatisticsRun run(m_db);
    QString error;
    QVERIFY2(run.Open({ "/* Liste */ select id, name", "from statx", "order by id" }, &error), qPrintable(error));
    QSqlQuery &q = run.Query();
    QStringList names;
    while (q.next())
        names.append(q.value(1).toString());
    QCOMPARE(names, QStringList({ "0815", "a,b'c", "" }));
    // A second cursor reads from the first row again.
    QSqlQuery c;
    QVERIFY(run.OpenCursor(c, &error));
    QVERIFY(c.next());
    QCOMPARE(c.value(0).toInt(), 1);
}

void TestStatRun::refusesChanges_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("delete") << QStringList { "delete from statx" };
    QTest::newRow("update") << QStringList { "update statx set id = 9" };
    QTest::newRow("insert returning") << QStringList { "insert into statx (id) values (7) returning id" };
    QTest::newRow("ddl") << QStringList { "drop table statx" };
    QTest::newRow("execute block") << QStringList { "execute block returns (n integer) as begin",
        "delete from statx; n = 1; suspend; end" };
    QTest::newRow("comment then delete") << QStringList { "-- select", "delete from statx" };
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
    QCOMPARE(count("STATX"), 3);
}

void TestStatRun::realErrorText()
{
    TStatisticsRun run(m_db);
    QString error;
    QVERIFY(!run.Open({ "select nosuchcolumn from statx" }, &error));
    QVERIFY2(error.startsWith("Fehler: ") && error.contains("NOSUCHCOLUMN", Qt::CaseInsensitive), qPrintable(error));
}

QByteArray TestStatRun::exportOf(const QString &sql, TExportKind kind, bool excelCsv)
{
    TStatisticsRun run(m_db);
    QString error;
    if (!run.Open({ sql }, &error)) {
        qWarning() << error;
        return {};
    }
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TQueryResultSource src(run.Query());
    const bool ok = excelCsv ? ExportExcelCsv(src, buf, {}, &error) : ExportToTextFile(src, buf, kind, {}, &error);
    if (!ok)
        qWarning() << error;
    return buf.data();
}

static const char *AllColumns = "select id, name, amount, d, ts, note as \"NO;TE\" from statx order by id";

void TestStatRun::exportKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray tabbed = "ID\tNAME\tAMOUNT\tD\tTS\tNO;TE\r\n"
                              "1\t'0815'\t12,34\t'02.01.2026'\t'02.01.2026 03:04:05'\tnull\r\n"
                              "2\t'a bc'\t-1,5\tnull\tnull\t'x;y\"z\r\nw'\r\n"
                              "3\t''\tnull\tnull\tnull\t'tab\there'\r\n";
    QTest::newRow("all files") << 1 << tabbed;
    QTest::newRow("text") << 2 << tabbed;
    QTest::newRow("csv") << 3
                         << QByteArray("ID;NAME;AMOUNT;D;TS;'NO;TE'\r\n"
                                       "1;'0815';12,34;'02.01.2026';'02.01.2026 03:04:05';null\r\n"
                                       "2;'a bc';-1,5;null;null;'x;y\"z\r\nw'\r\n"
                                       "3;'';null;null;null;'tab\there'\r\n");
    QTest::newRow("csv for excel") << 4
                                   << QByteArray("ID;NAME;AMOUNT;D;TS;\"NO;TE\"\r\n"
                                                 "1;\"0815\";12,34;\"02.01.2026\";\"02.01.2026 03:04:05\";null\r\n"
                                                 "2;\"a bc\";-1,5;null;null;\"x;y\"\"z\nw\"\r\n"
                                                 "3;\"\";null;null;null;\"tab\there\"\r\n");
}

void TestStatRun::exportKinds()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    const QByteArray got = exportOf(AllColumns, TExportKind(kind));
    QCOMPARE(got.size(), bytes.size());
    QCOMPARE(got, bytes);
}

void TestStatRun::excelCsv()
{
    const QByteArray want = "ID;NAME;AMOUNT;D;TS;\"NO;TE\"\r\n"
                            "1;=\"0815\";12,34;\"02.01.2026\";\"02.01.2026 03:04:05\";null\r\n"
                            "2;\"a bc\";-1,5;null;null;\"x;y\"\"z\nw\"\r\n"
                            "3;\"\";null;null;null;\"tab\there\"\r\n";
    const QByteArray got = exportOf(AllColumns, TExportKind::ExcelCsv, true);
    QCOMPARE(got.size(), want.size());
    QCOMPARE(got, want);
}

void TestStatRun::progressEvery100()
{
    TStatisticsRun run(m_db);
    QString error;
    QVERIFY2(run.Open({ "with recursive n (i) as (select 1 from rdb$database union all select i + 1 from n "
                        "where i < 250) select i from n" },
                 &error),
        qPrintable(error));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    TQueryResultSource src(run.Query());
    QList<int> seen;
    QVERIFY(ExportToTextFile(src, buf, TExportKind::Text, [&](int rows) { seen.append(rows); }));
    QCOMPARE(seen, QList<int>({ 100, 200 }));
    QCOMPARE(buf.data().count("\r\n"), 251);
}

// A device that takes no more bytes after its first write.
class FullDevice : public QIODevice
{
public:
    FullDevice() { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *, qint64 len) override
    {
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
    TQueryResultSource src(run.Query());
    QString error;
    QVERIFY(!ExportToTextFile(src, dev, TExportKind::Csv, {}, &error));
    QCOMPARE(error, QString("Fehler: Kein Platz"));
}

static QString Member(const QString &zip, const QString &name)
{
    QProcess p;
    p.start("unzip", { "-p", zip, name });
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

void TestStatRun::xlsxReadBack()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("stat.xlsx");
    TStatisticsRun run(m_db);
    QVERIFY(run.Open({ AllColumns }));
    TQueryResultSource src(run.Query());
    QString error;
    QVERIFY2(ExportXlsx(src, file, &error), qPrintable(error));

    QVERIFY(Member(file, "xl/workbook.xml").contains("name=\"Statistik\""));
    const QString sheet = Member(file, "xl/worksheets/sheet1.xml");
    auto cell = [&](const QString &ref) {
        const QRegularExpression re("<c r=\"" + ref + "\"[^>]*>.*?</c>");
        return re.match(sheet).captured(0);
    };
    QCOMPARE(cell("A1"), QString("<c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>ID</t></is></c>"));
    // The text keeps its leading zero.
    QCOMPARE(cell("B2"), QString("<c r=\"B2\" t=\"inlineStr\"><is><t>0815</t></is></c>"));
    QCOMPARE(cell("C2"), QString("<c r=\"C2\"><v>12.34</v></c>"));
    QCOMPARE(cell("A3"), QString("<c r=\"A3\"><v>2</v></c>"));
    const int serial = int(QDate(1899, 12, 30).daysTo(QDate(2026, 1, 2)));
    QVERIFY2(QRegularExpression("^<c r=\"D2\" s=\"\\d+\"><v>" + QString::number(serial) + "</v></c>$")
                 .match(cell("D2"))
                 .hasMatch(),
        qPrintable(cell("D2")));
    QVERIFY(cell("D3").isEmpty()); // NULL leaves the cell out
    QVERIFY(Member(file, "xl/styles.xml").contains("dd.mm.yyyy"));
}

QTEST_GUILESS_MAIN(TestStatRun)
#include "tst_statrun.moc"
