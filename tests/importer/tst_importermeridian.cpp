// quorPBXImp pairing split Meridian records from import files. The importer runs on a clock the
// test moves (libfaketime), so that a PIN record and its call's record lie hours apart as they do
// on a real line, while the test itself takes seconds.

#include "ImportSite.h"
#include "ImporterRun.h"
#include "WaitFor.h"

#include <QtTest>

#include <csignal>

using namespace ImportFixtures;

namespace {
const char FakeTimeLibrary[] = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

// A Meridian record: the kind is its first character; a PIN record ("A") carries the PIN where
// call records carry the duration.
QByteArray Meridian(char kind, const QByteArray &trunk, int seconds, const QByteArray &ext = "201",
    const QByteArray &dialled = "0301234567")
{
    return QByteArray(1, kind) + ";05.03.2024;17:45:10;" + QByteArray::number(seconds) + ";"
        + (kind == 'A' ? QByteArray() : ext) + ";" + (kind == 'A' ? QByteArray() : dialled) + ";1;" + trunk + ";;";
}
QByteArray PinRecord(const QByteArray &trunk, const QByteArray &pin)
{
    return "A;05.03.2024;17:45:10;" + pin + ";;;0;" + trunk + ";;";
}
} // namespace

class TestImporterMeridian : public QObject
{
    Q_OBJECT

private slots:
    void pinsWaitForTheirCallNotForItsEnd();
};

// Trunk 07: a two-hour call keeps the PIN its PIN record left before it began.
// Trunk 08: a PIN whose call never came is not charged for a call that began 20 minutes later.
// Trunk 09: two PIN records, then the call: the older PIN is the call's.
void TestImporterMeridian::pinsWaitForTheirCallNotForItsEnd()
{
    if (!QFile::exists(QString::fromLatin1(FakeTimeLibrary)))
        QSKIP("libfaketime is not installed");
    ImportSite site;
    QVERIFY(site.fdb.isValid());
    QVERIFY(SaveModuleSettings(site, [](TGebSatzDefault &s) {
        s.TimerTime = 1;
        s.isNstAuto = true;
        s.isMeridian = true;
        s.Dir[1].DirStringAll = QStringLiteral("1,N;1,A;1,E;1,S");
    }));
    const int first = AddPerson(site.db, QStringLiteral("4711"), 1);
    const int second = AddPerson(site.db, QStringLiteral("4712"), 1);

    const QString clockFile = QDir(site.work.path()).filePath(QStringLiteral("clock"));
    auto setClock = [&](int seconds) {
        QFile f(clockFile);
        return f.open(QIODevice::WriteOnly) && f.write("+" + QByteArray::number(seconds) + "\n") > 0;
    };
    QVERIFY(setClock(0));
    QProcess p;
    site.Prepare(p, site.Arguments());
    SetEnvironment(p,
        { { QStringLiteral("LD_PRELOAD"), QString::fromLatin1(FakeTimeLibrary) },
            { QStringLiteral("FAKETIME_TIMESTAMP_FILE"), clockFile },
            { QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1") } });
    p.start();
    QVERIFY(p.waitForStarted());

    site.Drop(QStringLiteral("a.txt"),
        { PinRecord("07", "4711"), PinRecord("08", "4712"), PinRecord("09", "4711"), PinRecord("09", "4712") });
    QVERIFY2(WaitFor([&] { return site.Count("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1") == 4; }, 20000),
        qPrintable(site.DailyLog()));
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 0); // PIN records are not calls

    // Two hours and five seconds later the records of the calls arrive, each at the call's end.
    QVERIFY(setClock(2 * 3600 + 5));
    site.Drop(QStringLiteral("b.txt"),
        { Meridian('N', "07", 2 * 3600, "201"), Meridian('N', "08", 2 * 3600 + 5 - 20 * 60, "202"),
            Meridian('N', "09", 2 * 3600, "203") });
    QVERIFY2(
        WaitFor([&] { return site.Count("SELECT COUNT(*) FROM CALLS") == 3; }, 20000), qPrintable(site.DailyLog()));
    SignalProcess(p, SIGTERM);
    QVERIFY(p.waitForFinished(10000));

    QCOMPARE(site.Count("SELECT PATID FROM CALLS WHERE BUENDEL = '07'"), first);
    QVERIFY(site.Count("SELECT EVENTID FROM CALLS WHERE BUENDEL = '07'") > 0);
    QCOMPARE(site.Count("SELECT PATID FROM CALLS WHERE BUENDEL = '08'"), -1);
    QCOMPARE(site.Count("SELECT EVENTID FROM CALLS WHERE BUENDEL = '08'"), 0);
    QCOMPARE(site.Count("SELECT PATID FROM CALLS WHERE BUENDEL = '09'"), first);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE PATID = ?", { second }), 0);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM BUCHUNGEN WHERE PATID = ?", { second }), 0);
    // The stale PIN of trunk 08 went with a line in the daily log, which does not show it.
    QDir logs(QDir(site.work.path()).filePath(QStringLiteral("Log")));
    QByteArray daily;
    for (const QString &name : logs.entryList({ QStringLiteral("quorPBX*.log") }, QDir::Files)) {
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            daily += f.readAll();
    }
    QVERIFY2(daily.contains("\"08\" mit PIN verworfen"), daily.constData());
    QVERIFY(!daily.contains("4712"));
}

QTEST_GUILESS_MAIN(TestImporterMeridian)
#include "tst_importermeridian.moc"
