/*
 * Tests TLedgerAccess on a fresh database through a TDataModule_Hosp_Arvelo. It covers reading a
 * person's latest account values from KASSENBUCH, deciding from credit and tariff settings whether
 * a person may phone, loading the extension map from NST into TTarife, and booking amounts into
 * account and journal rows. The helpers book and person insert rows directly with SQL, so each
 * test sets up exactly the rows it reads. The database is connected once in initTestCase and then
 * shared, and tests mostly keep apart by using distinct PATIDs. LogDir captures the daily log,
 * which is cleared before each test.
 */
#include "FreshDatabase.h"
#include "LogDir.h"
#include "MemIniStore.h"
#include "UDB_Arvelo.h"
#include "ULedger.h"
#include "UTarife.h"

#include <QSqlError>
#include <QtTest>

class TestLedger : public QObject
{
    Q_OBJECT

    LogDir m_logs;
    FreshDatabase m_fdb;
    // The connected module the tests share; the offline modules below get their own names and are
    // never connected.
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("ledger") };

    // On failure, logs the statement together with the database error, so a broken setup shows
    // which SQL failed.
    bool run(const QString &sql, const SqlParams &params = {})
    {
        QString error;
        const bool ok = m_dm.ExecSQL(sql, params, &error);
        if (!ok)
            qWarning() << sql << error;
        return ok;
    }
    // A ledger row with GUTHABENALT..INETSUM set from base; returns its EVENTID.
    int book(int person, int kind, const QString &invoice, int base)
    {
        const QString cols = QStringLiteral("GUTHABENALT, PFANDALT, ZAHLESUM, ZAHLASUM, GGEBSUM, TELESUM, PFANDESUM, "
                                            "PFANDASUM, CAFE, TV, INET, CAFESUM, TVSUM, INETSUM");
        // A null invoice string becomes SQL NULL, not an empty string.
        SqlParams p { person, kind, invoice.isNull() ? SqlNull() : QVariant(invoice) };
        // The 14 columns get base to base + 13 in the order of cols, so base 100 gives GUTHABENALT
        // 100 up to INETSUM 113.
        for (int i = 0; i < 14; ++i)
            p.append(base + i);
        if (!run(QStringLiteral("INSERT INTO KASSENBUCH (PATID, KONTOIDX, RECHNUNGSNR, %1) VALUES (?, ?, ?, "
                                "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                     .arg(cols),
                p))
            return -1;
        // Returns -1 on a failed insert; otherwise the highest EVENTID, which is this row only
        // while no one else writes.
        return m_dm.SelectValue(QStringLiteral("SELECT MAX(EVENTID) FROM KASSENBUCH")).value.toInt();
    }
    void person(int patid, const QVariant &tariff)
    {
        // The PIN is 1000 + patid as text, for example 1100 for patid 100.
        QVERIFY(run(QStringLiteral("INSERT INTO PIN (PATID, PIN, TARIFIDX) VALUES (?, ?, ?)"),
            { patid, QString::number(1000 + patid), tariff }));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QString error;
        QVERIFY2(m_fdb.connect(m_dm, &error), qPrintable(error));
    }
    // Each test starts with an empty daily log, so log checks see only their own entries.
    void init() { m_logs.clear(); }

    void lastBookValuesInColumnOrder()
    {
        TLedgerAccess ledger(m_dm);
        book(1, 6, QString(), 0);
        book(1, 5, QString(), 100); // the account row
        book(1, 1000, QString(), 500); // cash-box row: not the person's account
        book(1, 1, QStringLiteral("0000000001"), 900); // closed period
        // Only the kind-5 row with base 100 is expected; the earlier kind-6 row, the cash-box row
        // and the row with an invoice number are passed over.
        const AccountValues v = ledger.GetLastBookValues(1);
        // GUTHABENALT 100, PFANDALT 101, ZAHLESUM 102, ZAHLASUM 103, GGEBSUM 104, TELESUM 105,
        // PFANDESUM 106, PFANDASUM 107, CAFE 108, TV 109, INET 110, CAFESUM 111, TVSUM 112, INETSUM 113
        const QList<int> expected { 100, 101, 102, 103, 104, 105, 106, 107,
            101 + 106 - 107, // CALCPFAND
            100 + 102 - 103 - 104 - 105 - 111 - 112 - 113, // CALCGUTHABEN
            108, 109, 110, 111, 112, 113 };
        // Indexing by position checks the field order, with the two computed values right after
        // PFANDASUM.
        for (int i = 0; i < AccountValues::Count; ++i)
            QCOMPARE(v[i], expected.at(i));
        QCOMPARE(v.calcGuthaben, 100 + 102 - 103 - 104 - 105 - 111 - 112 - 113);
    }

    void noOpenAccountGivesZeros()
    {
        TLedgerAccess ledger(m_dm);
        book(2, 5, QStringLiteral("0000000002"), 100); // only closed periods
        book(2, 1001, QString(), 100);
        // Rows that exist but carry an invoice number or a cash-box kind count as no account: all
        // fields are zero and nothing is logged.
        QCOMPARE(ledger.GetLastBookValues(2), AccountValues());
        QCOMPARE(ledger.GetLastBookValues(999), AccountValues()); // no rows at all
        QVERIFY(m_logs.daily().isEmpty());
    }

    void nullColumnGivesZeroForItsFieldAlone()
    {
        TLedgerAccess ledger(m_dm);
        const int e = book(3, 6, QString(), 10);
        // Only TVSUM becomes NULL; the other columns keep base 10 onward.
        QVERIFY(run(QStringLiteral("UPDATE KASSENBUCH SET TVSUM = NULL WHERE EVENTID = ?"), { e }));
        const AccountValues v = ledger.GetLastBookValues(3);
        QCOMPARE(v.tvSum, 0);
        // CALCGUTHABEN is computed from the NULL, so it is NULL too and reads 0; INETSUM is 10 +
        // 13 = 23.
        QCOMPARE(v.calcGuthaben, 0); // computed from a NULL: NULL
        QCOMPARE(v.guthabenAlt, 10);
        QCOMPARE(v.inetSum, 23);
    }

    void failedReadIsLoggedAndGivesZeros()
    {
        // A module that was never connected makes the query fail.
        TDataModule_Hosp_Arvelo offline(QStringLiteral("offline"));
        TLedgerAccess ledger(offline);
        QCOMPARE(ledger.GetLastBookValues(1), AccountValues());
        const QByteArray log = m_logs.daily();
        QVERIFY(log.contains(":SELECT GUTHABENALT, PFANDALT"));
        // Exactly one CRLF, so the failure is logged as a single line holding the statement.
        QCOMPARE(log.count("\r\n"), 1);
    }

    void phoneAllowed_data()
    {
        QTest::addColumn<QVariant>("tariff");
        QTest::addColumn<int>("credit");
        QTest::addColumn<bool>("allowed");
        // Tarif2: switchable with credit buffer 500; Tarif3: not switchable.
        QTest::newRow("not switchable, deep in debt") << QVariant(3) << -100000 << true;
        // Credit -500 plus buffer 500 is 0, which is not above 0; at -499 the sum is 1.
        QTest::newRow("buffer used up") << QVariant(2) << -500 << false;
        QTest::newRow("one cent left in the buffer") << QVariant(2) << -499 << true;
        // An unnamed slot keeps Switchable's default "1" unread: false, so always allowed.
        QTest::newRow("unnamed slot") << QVariant(9) << -100000 << true;
        // Slot 40, or a NULL TARIFIDX, finds no tariff, and the call is allowed.
        QTest::newRow("slot out of range") << QVariant(40) << -100000 << true;
        QTest::newRow("no tariff") << QVariant() << -100000 << true;
    }
    void phoneAllowed()
    {
        QFETCH(QVariant, tariff);
        QFETCH(int, credit);
        QFETCH(bool, allowed);
        // A static counter gives each data row its own PATID from 100 up, since earlier rows stay
        // in the shared database.
        static int next = 100;
        const int patid = next++;
        // An invalid variant in the data is written as SQL NULL.
        person(patid, tariff.isValid() ? tariff : SqlNull());
        QVERIFY(run(QStringLiteral("INSERT INTO KASSENBUCH (PATID, KONTOIDX, GUTHABENALT) VALUES (?, 6, ?)"),
            { patid, credit }));
        // Tariff settings come from an in-memory store, so no file is read.
        MemIniStore s;
        s.WriteString(QStringLiteral("Tarif2"), QStringLiteral("Name"), QStringLiteral("Patient"));
        s.WriteString(QStringLiteral("Tarif2"), QStringLiteral("GuthabenPuffer"), QStringLiteral("500"));
        s.WriteString(QStringLiteral("Tarif3"), QStringLiteral("Name"), QStringLiteral("Frei"));
        s.WriteString(QStringLiteral("Tarif3"), QStringLiteral("Switchable"), QStringLiteral("0"));
        const TTarife tariffs(&s);
        TLedgerAccess ledger(m_dm);
        QCOMPARE(ledger.PhoneAllowed(patid, tariffs), allowed);
    }

    void personWithoutRowsMayPhoneOnlyWithBuffer()
    {
        MemIniStore s;
        s.WriteString(QStringLiteral("Tarif2"), QStringLiteral("Name"), QStringLiteral("Patient"));
        TTarife tariffs(&s);
        person(200, 2);
        TLedgerAccess ledger(m_dm);
        // Tarif2 here has no GuthabenPuffer, so with no ledger rows both credit and buffer are 0.
        QVERIFY(!ledger.PhoneAllowed(200, tariffs)); // credit 0 + buffer 0 is not above 0
        QVERIFY(ledger.PhoneAllowed(201, tariffs)); // no PIN row: tariff -1, not switchable
    }

    void nstMap()
    {
        QVERIFY(run(QStringLiteral(
            "INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE) VALUES ('201', 1, 'Innere', 'K1')")));
        QVERIFY(
            run(QStringLiteral("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE) VALUES ('202', 2, '', '')")));
        QVERIFY(run(QStringLiteral("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG) VALUES ('203', 3, 'X')")));
        TTarife tariffs;
        // LoadNstMap replaces this entry, since the sorted map below no longer holds it.
        tariffs.SetNstMap({ QStringLiteral("old=1,,") });
        TLedgerAccess ledger(m_dm);
        QVERIFY(ledger.LoadNstMap(tariffs));
        QStringList map = tariffs.NstMap();
        map.sort();
        // An extension without cost centre is in the map with its tariff all the same.
        QCOMPARE(map,
            QStringList({ QStringLiteral("201=1,Innere,K1"), QStringLiteral("202=2,,"), QStringLiteral("203=3,X,") }));
        QCOMPARE(tariffs.NstValue(QStringLiteral("201")), QStringLiteral("1,Innere,K1"));
        QCOMPARE(tariffs.NstValue(QStringLiteral("203")), QStringLiteral("3,X,"));

        // A failed read keeps the map.
        TDataModule_Hosp_Arvelo offline(QStringLiteral("offline2"));
        TLedgerAccess broken(offline);
        // The failed load returns false and leaves the map loaded above untouched.
        QVERIFY(!broken.LoadNstMap(tariffs));
        QCOMPARE(tariffs.NstValue(QStringLiteral("202")), QStringLiteral("2,,"));
        // Clears the global DatabaseLost flag after the offline reads, so later tests start with
        // it cleared.
        DatabaseLost = false;
    }

    void raiseAddsInTheStatement()
    {
        TLedgerAccess ledger(m_dm);
        // PATID 300 has no rows yet, so the newest event id is 0.
        QCOMPARE(ledger.NewestEventId(300), 0);
        // Opening row for PATID 300; the checks below expect KONTOIDX 5 after passing 4, and an
        // empty MITARBEITER.
        const int e = ledger.InsertOpeningRow(300, 4, QString());
        QVERIFY(e > 0);
        QCOMPARE(ledger.NewestEventId(300), e);
        QCOMPARE(
            m_dm.SelectValue(QStringLiteral("SELECT KONTOIDX FROM KASSENBUCH WHERE EVENTID = ?"), { e }).value.toInt(),
            5);
        QCOMPARE(m_dm.VirtCallStoredProc(QStringLiteral("SELECT MITARBEITER FROM KASSENBUCH WHERE EVENTID = ?"), { e }),
            QString());

        // Another writer raises the row between our read and our change: both amounts stay.
        const AccountValues before = ledger.GetLastBookValues(300);
        // A second connection to the same database acts as another writer.
        QSqlDatabase other = m_fdb.open(QStringLiteral("otherWriter"));
        QSqlQuery q(other);
        QVERIFY(q.exec(
            QStringLiteral("UPDATE KASSENBUCH SET TELE = TELE + 7, TELESUM = TELESUM + 7 WHERE EVENTID = %1").arg(e)));
        // The fifth amount goes to telephone and the first four to GGEB, CAFE, TV and INET. The
        // raise adds them inside the UPDATE, so the other writer's 7 stays and TELESUM becomes 7 +
        // 5 = 12.
        QVERIFY(ledger.RaiseAccountRow(e, TBookAmounts { 1, 2, 3, 4, 5 }));
        const AccountValues after = ledger.GetLastBookValues(300);
        QCOMPARE(after.teleSum, before.teleSum + 12);
        QCOMPARE(after.ggebSum, 1);
        QCOMPARE(after.cafeSum, 2);
        QCOMPARE(after.tvSum, 3);
        QCOMPARE(after.inetSum, 4);
        // CAFE rises together with CAFESUM.
        QCOMPARE(after.cafe, 2);
        // The opening row starts at zero, so CALCGUTHABEN is -(12 + 1 + 2 + 3 + 4) = -22.
        QCOMPARE(after.calcGuthaben, -(12 + 1 + 2 + 3 + 4));
        // An EVENTID with no row makes the raise report failure.
        QVERIFY(!ledger.RaiseAccountRow(999999, TBookAmounts { 0, 0, 0, 0, 5 })); // no such row

        // The journal row in BUCHUNGEN gets the telephone amount in its TELE column.
        QVERIFY(ledger.InsertBookingJournal(300, TBookAmounts { 0, 0, 0, 0, 5 }));
        QCOMPARE(m_dm.VirtCallStoredProc(QStringLiteral("SELECT TELE FROM BUCHUNGEN WHERE PATID = 300")),
            QStringLiteral("5"));
    }

    void changesJoinTheCallersTransaction()
    {
        TLedgerAccess ledger(m_dm);
        const int e = ledger.InsertOpeningRow(301, 1, QString());
        {
            // Opens a transaction on the module's database; leaving the scope without a commit
            // rolls it back.
            TSqlTransaction t(m_dm.Database());
            QVERIFY(t.IsActive());
            QVERIFY(ledger.RaiseAccountRow(e, TBookAmounts { 0, 0, 0, 0, 50 }));
            QVERIFY(ledger.InsertBookingJournal(301, TBookAmounts { 0, 0, 0, 0, 50 }));
        } // rolled back
        // Both the raise and the journal insert were undone with the caller's transaction, so
        // TLedgerAccess did not commit them on its own.
        QCOMPARE(ledger.GetLastBookValues(301).teleSum, 0);
        QCOMPARE(m_dm.VirtCallStoredProc(QStringLiteral("SELECT COUNT(*) FROM BUCHUNGEN WHERE PATID = 301")),
            QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
