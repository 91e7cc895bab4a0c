// quorPBXImp on an import file that holds, between real records, lines that only look like
// records: each is set aside in the error file with its raw line and neither stored, billed nor
// registered; odd but real records are stored so that the call and its booking agree.

#include "ImportSite.h"

#include <QtTest>

using namespace ImportFixtures;

class TestImporterGarbage : public QObject
{
    Q_OBJECT

private slots:
    void garbageIsSetAsideOddRecordsAgree();
};

void TestImporterGarbage::garbageIsSetAsideOddRecordsAgree()
{
    ImportSite site;
    QVERIFY(site.fdb.isValid());
    const int person = AddPerson(site.db, QStringLiteral("4711"), 1);
    const QByteArray longPin(150, '7');
    const QList<QByteArray> garbage {
        "O;Wetterbericht fuer morgen", // no start at all
        "O;31.02.2024;17:45:10;125;201;0301;1;07;;", // a day February never has
        "O;05.03.2024;25:61:10;125;201;0301;1;07;;", // an hour and minute no day has
        "O;05.03.2024;17:45:10;125;;0301;1;07;;", // no extension
        QByteArray("O;05.03.2024;17:45:10;125;20\x00"
                   "1;0301;1;07;;",
            38), // NUL in the extension
        "O;05.03.2024;17:45:10;125;201;03\x01"
        "01;1;07;4711;", // control byte in the number
        "O;05.03.2024;17:45:10;125;201;0301;1;07;47\x1b"
        "11;", // and in the PIN
    };
    QList<QByteArray> lines = garbage;
    lines << Record("O", "201", "04711", 2, "4711") // a real call of the person: 24 cents
          << Record("O", "202", "04711", -3, "4711") // units counted negative
          << Record("O", "203", "04711", 1, longPin); // a PIN wider than any person's
    site.Drop(QStringLiteral("g.txt"), lines);
    QProcess p;
    site.Prepare(p, site.Arguments({ QStringLiteral("--once") }));
    p.start();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);

    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 3);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE TIMEANFANG < '01.01.2000'"), 0);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM NST WHERE NST = '' OR NST CONTAINING ASCII_CHAR(0)"), 0);
    // The negative count is taken as counted: the call, its booking and the ledger agree.
    QCOMPARE(site.Count("SELECT PULSE FROM CALLS WHERE VNST = '202'"), 3);
    QCOMPARE(site.Count("SELECT BETRAG FROM CALLS WHERE VNST = '202'"), 36);
    QCOMPARE(site.Count("SELECT SUM(TELE) FROM BUCHUNGEN WHERE PATID = ?", { person }), 24 + 36);
    QCOMPARE(site.Count("SELECT SUM(BETRAG) FROM CALLS WHERE PATID = ?", { person }), 24 + 36);
    QCOMPARE(site.Count("SELECT SUM(TELESUM) FROM KASSENBUCH WHERE PATID = ?", { person }), 24 + 36);
    // The over-wide PIN is cut to its column and the call stored unassigned.
    QCOMPARE(site.Count("SELECT PATID FROM CALLS WHERE VNST = '203'"), -1);
    QCOMPARE(site.Count("SELECT CHAR_LENGTH(PIN) FROM CALLS WHERE VNST = '203'"), int(DbWidth::Pin));

    QFile errors(
        QDir(site.work.path())
            .filePath(QStringLiteral("Log/Import_Error_") + QDate::currentDate().toString("yyyyMMdd") + ".LOG"));
    QVERIFY(errors.open(QIODevice::ReadOnly));
    const QByteArray text = errors.readAll();
    for (const QByteArray &g : garbage)
        QVERIFY2(text.contains(g), g.constData());
    QVERIFY(text.contains("Beginn nicht lesbar"));
    QVERIFY(text.contains("keine Nebenstelle"));
    QVERIFY(text.contains("Steuerzeichen im Feld VNST"));
    QVERIFY(text.contains("Steuerzeichen im Feld PIN"));
    QVERIFY(text.contains("Negative Taktzahl"));
    QVERIFY(text.contains("PIN \"" + longPin + "\""));
}

QTEST_GUILESS_MAIN(TestImporterGarbage)
#include "tst_importergarbage.moc"
