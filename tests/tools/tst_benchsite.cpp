// quorpbx-benchsite at a small size: every ledger row holds exactly the calls booked onto it,
// BUCHUNGEN has one row per booked call, and the charges are those the importer's pricing gives.

#include "FreshDatabase.h"
#include "MyDBIniFil.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"
#include "ULedger.h"
#include "UTarife.h"

#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

// Fills a fresh database once in initTestCase; every later test reads it through m_db, and their
// row counts assume that single fill.
class TestBenchSite : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    // Opened only after the fill; closed in cleanupTestCase.
    QSqlDatabase m_db;

    static QString program()
    {
        return qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath())
            + QStringLiteral("/quorpbx-benchsite");
    }
    // Exit code of the tool, or -1 when it crashed or ran past two minutes; output gets both
    // channels merged, and only when the run ended in time.
    static int run(const QStringList &args, QByteArray *output = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program(), args);
        if (!p.waitForFinished(120000))
            return -1;
        if (output)
            *output = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // First column of the first row as a number; -1 with a warning on an SQL error or no row. A
    // NULL value, as SUM gives over no rows, reads as 0.
    qlonglong count(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql) || !q.next()) {
            qWarning() << sql << SqlErrorText(q);
            return -1;
        }
        return q.value(0).toLongLong();
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QByteArray out;
        // The counts checked in counts() are these same numbers: 80 persons, 4000 calls over 20
        // days on 30 extensions.
        QCOMPARE(run({ m_fdb.path(), QStringLiteral("--persons"), QStringLiteral("80"), QStringLiteral("--calls"),
                         QStringLiteral("4000"), QStringLiteral("--days"), QStringLiteral("20"),
                         QStringLiteral("--extensions"), QStringLiteral("30") },
                     &out),
            0);
        // The tool's summary must name the call count it made.
        QVERIFY2(out.contains("4000 calls"), out.constData());
        m_db = m_fdb.open();
        QVERIFY(m_db.isOpen());
    }

    void counts()
    {
        QCOMPARE(count("SELECT COUNT(*) FROM CALLS"), 4000);
        QCOMPARE(count("SELECT COUNT(*) FROM PIN"), 80);
        QCOMPARE(count("SELECT COUNT(*) FROM NST"), 30);
        // The mix a benchmark expects: discharged persons, payments, periods opened by the
        // importer, unassigned PIN calls, incoming and internal calls.
        QVERIFY(count("SELECT COUNT(*) FROM PIN WHERE ENTLASSUNG IS NOT NULL AND STATUS = 'E'") > 0);
        QVERIFY(count("SELECT COUNT(*) FROM PIN WHERE ENTLASSUNG IS NULL") > 0);
        QVERIFY(count("SELECT COUNT(*) FROM KASSENBUCH WHERE KONTOIDX = 1 AND ZAHLE > 0") > 0);
        QVERIFY(count("SELECT COUNT(*) FROM KASSENBUCH WHERE KONTOIDX = 6 AND MITARBEITER = 'Admin'") > 0);
        QVERIFY(count("SELECT COUNT(*) FROM CALLS WHERE PATID = -1 AND PIN <> ''") > 0);
        QVERIFY(count("SELECT COUNT(*) FROM CALLS WHERE CALLDIRECTION = 'I'") > 0);
        QVERIFY(count("SELECT COUNT(*) FROM CALLS WHERE CALLDIRECTION = 'L'") > 0);
        // Keys and receipt numbers continue after the site's rows.
        QVERIFY(count("SELECT GEN_ID(G_CALLID, 0) FROM RDB$DATABASE") >= 4000);
        QCOMPARE(count("SELECT COUNT(*) FROM KASSENBUCH WHERE BELEGNUMMER IS NULL"), 0);
    }

    void ledgersEqualBookedCalls()
    {
        // A positive EVENTID names the KASSENBUCH row the call was booked onto.
        const qlonglong booked = count("SELECT COUNT(*) FROM CALLS WHERE EVENTID > 0");
        // More than 500 of the 4000 calls must be booked, so the sums below compare real data
        // rather than two empty totals.
        QVERIFY(booked > 500);
        QCOMPARE(count("SELECT COUNT(*) FROM BUCHUNGEN"), booked);
        QCOMPARE(count("SELECT SUM(TELE) FROM BUCHUNGEN"), count("SELECT SUM(BETRAG) FROM CALLS WHERE EVENTID > 0"));
        QCOMPARE(count("SELECT SUM(TELE) FROM KASSENBUCH"), count("SELECT SUM(BETRAG) FROM CALLS WHERE EVENTID > 0"));
        // Each row's TELE is the sum of the calls that name it.
        QCOMPARE(count("SELECT COUNT(*) FROM KASSENBUCH K WHERE K.TELE <> "
                       "COALESCE((SELECT SUM(C.BETRAG) FROM CALLS C WHERE C.EVENTID = K.EVENTID), 0)"),
            0);
        // Per person, BUCHUNGEN equals the person's booked calls.
        QCOMPARE(count("SELECT COUNT(*) FROM PIN P WHERE "
                       "(SELECT COALESCE(SUM(B.TELE), 0) FROM BUCHUNGEN B WHERE B.PATID = P.PATID) <> "
                       "(SELECT COALESCE(SUM(C.BETRAG), 0) FROM CALLS C WHERE C.PATID = P.PATID AND C.EVENTID > 0)"),
            0);
        // A booked call names a row of its own person, and only a charge is booked.
        QCOMPARE(count("SELECT COUNT(*) FROM CALLS C LEFT JOIN KASSENBUCH K ON K.EVENTID = C.EVENTID "
                       "WHERE C.EVENTID > 0 AND (K.PATID IS NULL OR K.PATID <> C.PATID OR C.BETRAG <= 0)"),
            0);
        // Calls of no person (PATID -1) must carry EVENTID 0, so they are never booked.
        QCOMPARE(count("SELECT COUNT(*) FROM CALLS WHERE PATID = -1 AND EVENTID <> 0"), 0);
        // Running sums: a row carries the telephone charges and payments of the rows before it.
        QCOMPARE(count("SELECT COUNT(*) FROM KASSENBUCH K WHERE K.TELESUM <> (SELECT SUM(K2.TELE) FROM KASSENBUCH "
                       "K2 WHERE K2.PATID = K.PATID AND K2.EVENTID <= K.EVENTID) OR K.ZAHLESUM <> (SELECT "
                       "SUM(K2.ZAHLE) FROM KASSENBUCH K2 WHERE K2.PATID = K.PATID AND K2.EVENTID <= K.EVENTID)"),
            0);
        // The row booked to was the person's newest when the call ended.
        QCOMPARE(count("SELECT COUNT(*) FROM CALLS C JOIN KASSENBUCH K ON K.EVENTID = C.EVENTID WHERE "
                       "K.DATUM > C.TIMEENDE OR EXISTS (SELECT 1 FROM KASSENBUCH N WHERE N.PATID = C.PATID AND "
                       "N.EVENTID > C.EVENTID AND N.DATUM <= C.TIMEENDE)"),
            0);
        // The importer's own account reading agrees with the ledger.
        TDataModule_Hosp_Arvelo dm;
        // The data module connects to the same database file, so TLedgerAccess reads exactly what
        // the tool wrote.
        QVERIFY(m_fdb.connect(dm));
        TLedgerAccess ledger(dm);
        QSqlQuery q(m_db);
        // At most 10 persons with no KONTOIDX 1 row; for each, the teleSum of the last book values
        // must equal the sum of the person's booked calls.
        QVERIFY(q.exec("SELECT FIRST 10 C.PATID, SUM(C.BETRAG) FROM CALLS C WHERE C.EVENTID > 0 AND NOT EXISTS "
                       "(SELECT 1 FROM KASSENBUCH K WHERE K.PATID = C.PATID AND K.KONTOIDX = 1) "
                       "GROUP BY C.PATID"));
        int seen = 0;
        while (q.next()) {
            // teleSum is compared as an int with the SUM from the query.
            QCOMPARE(ledger.GetLastBookValues(q.value(0).toInt()).teleSum, q.value(1).toInt());
            ++seen;
        }
        // At least one such person must exist, or the loop above checked nothing.
        QVERIFY(seen > 0);
    }

    void callsOfPersonsFallInTheirStay()
    {
        // A person's call must start at or after admission, end before discharge when there is
        // one, and carry the person's own PIN.
        QCOMPARE(count("SELECT COUNT(*) FROM CALLS C JOIN PIN P ON P.PATID = C.PATID WHERE C.TIMEANFANG < P.AUFNAHME "
                       "OR (P.ENTLASSUNG IS NOT NULL AND C.TIMEENDE >= P.ENTLASSUNG) OR C.PIN <> P.PIN"),
            0);
        // A PIN names one person only.
        QCOMPARE(count("SELECT COUNT(*) FROM (SELECT PIN FROM PIN GROUP BY PIN HAVING COUNT(*) > 1)"), 0);
    }

    void chargesAreTheImportersPricing()
    {
        // Tariffs are loaded from the hospital.ini store kept in the filled database.
        TMyDBIniFile store(m_db, QStringLiteral("hospital.ini"));
        TTarife tariffs(&store);
        QVERIFY(tariffs.Slot(1).Zonen.size() > 3);
        QSqlQuery nst(m_db);
        QStringList map;
        // Each extension becomes "nst=tarifidx,abteilung,kostenstelle"; SetNstMap gets these lines
        // so TariffOfExtension can answer for calls of no person.
        QVERIFY(nst.exec("select nst||'='||tarifidx||','||abteilung||','||kostenstelle from nst"));
        while (nst.next())
            map << nst.value(0).toString();
        tariffs.SetNstMap(map);

        QSqlQuery q(m_db);
        QVERIFY(q.exec("SELECT C.VNST, C.ZIELNR, C.PULSE, C.DAUER, C.TIMEANFANG, C.BETRAG, C.CALLDIRECTION, "
                       "COALESCE(P.TARIFIDX, -1), C.PATID FROM CALLS C LEFT JOIN PIN P ON P.PATID = C.PATID"));
        // Day 0 for the day number handed to CalcCharge: whole days since base plus the time as a
        // fraction, e.g. two days after base at 06:00 gives 2.25.
        const QDateTime base(QDate(1899, 12, 30), QTime(0, 0));
        int priced = 0, masked = 0;
        while (q.next()) {
            const QString ziel = q.value(1).toString();
            const QString direction = q.value(6).toString().trimmed();
            const int tariff = q.value(7).toInt();
            // Incoming and internal calls must carry no charge.
            if (direction != QLatin1String("O")) {
                QCOMPARE(q.value(5).toInt(), 0);
                continue;
            }
            // The itemised-list mask of the tariff hides the last digits.
            const int mask = tariffs.GetEVNMask(
                q.value(8).toInt() == -1 ? tariffs.TariffOfExtension(q.value(0).toString()) : tariff);
            // A mask of n requires n trailing stars; a negative mask is taken as no stars.
            QCOMPARE(ziel.endsWith(QString(qMax(mask, 0), QLatin1Char('*'))), true);
            // A masked number can't be repriced from its stored digits, so it is only counted.
            if (ziel.contains(QLatin1Char('*'))) {
                ++masked;
                continue;
            }
            const QDateTime start = q.value(4).toDateTime();
            const double days = base.date().daysTo(start.date()) + start.time().msecsSinceStartOfDay() / 86400000.0;
            const int expected
                = tariffs.CalcCharge(q.value(0).toString(), ziel, tariff, q.value(2).toInt(), q.value(3).toInt(), days);
            QCOMPARE(q.value(5).toInt(), expected);
            ++priced;
        }
        // Both kinds must occur often among the 4000 calls, or the loop's checks would cover too
        // few rows to show anything.
        QVERIFY(priced > 200);
        QVERIFY(masked > 200);
    }

    void refusesAFilledSiteAndBadOptions_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        // A second fill would double every person and call.
        QTest::newRow("filled") << QStringList { QStringLiteral("--calls"), QStringLiteral("10") } << 1;
        // Bad options end with status 2; the filled site above ends with 1.
        QTest::newRow("unknown option") << QStringList { QStringLiteral("--colls"), QStringLiteral("10") } << 2;
        QTest::newRow("not a count") << QStringList { QStringLiteral("--calls"), QStringLiteral("ten") } << 2;
        QTest::newRow("no value") << QStringList { QStringLiteral("--days") } << 2;
    }
    void refusesAFilledSiteAndBadOptions()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        // Each refused run must leave the 4000 calls as they were.
        QCOMPARE(run(QStringList { m_fdb.path() } + args), status);
        QCOMPARE(count("SELECT COUNT(*) FROM CALLS"), 4000);
    }

    void cleanupTestCase() { m_db.close(); }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // SelectFirebirdRuntime runs after the application exists and before any test connects, which
    // is why main is written out here instead of using QTEST_GUILESS_MAIN.
    SelectFirebirdRuntime();
    TestBenchSite t;
    const int r = QTest::qExec(&t, argc, argv);
    return r;
}

#include "tst_benchsite.moc"
