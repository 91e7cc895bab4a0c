// Records waiting together are stored in batches of one transaction: every record once, the
// ledger equal to its booked calls, the journal position with the last record committed, a
// refused record replayed on its own without holding back the others, and a lock held by
// another program ending a batch before the first record that needs it.

#include "ImportFixtures.h"
#include "UImportCall.h"
#include "UJournal.h"

#include <QSqlError>
#include <QtTest>

using namespace ImportFixtures;

class TestImportBatch : public QObject
{
    Q_OBJECT

    struct Site
    {
        FreshDatabase fdb;
        TDataModule_Hosp_Arvelo dm { QStringLiteral("batch") };
        MemIniStore store;
        std::unique_ptr<TTarife> tariffs;
        TGebSatzDefault settings;
        std::array<TSetGS, 4> layouts { Layout(1), Layout(2), Layout(3), Layout(4) };
        std::unique_ptr<TCallImporter> importer;
        QTemporaryDir dir;
        TRecordJournal journal { dir.filePath(QStringLiteral("j.jnl")) };
        std::unique_ptr<TImportEngine> engine;
        int patid = -1;
        QStringList rejected, skipped;

        // configure: changes to the settings and layouts before the importer is made.
        bool open(const std::function<void(Site &)> &configure = {})
        {
            if (!fdb.isValid() || !fdb.connect(dm))
                return false;
            Tariffs(store);
            tariffs = std::make_unique<TTarife>(&store);
            BaseSettings(settings);
            if (configure)
                configure(*this);
            TCallImportSetup setup { &settings, { &layouts[0], &layouts[1], &layouts[2], &layouts[3] }, tariffs.get(),
                1, false, true };
            importer = std::make_unique<TCallImporter>(dm, setup, TLockTiming { 3, 20, 2, 60000 });
            patid = AddPerson(dm.Database(), QStringLiteral("4711"), 1);
            if (!journal.Open(0))
                return false;
            engine = std::make_unique<TImportEngine>(journal, *importer);
            engine->SetBatchSize(500);
            engine->onRejected = [this](qint64, const QByteArray &line, const QString &) { rejected << line; };
            engine->onSkipped = [this](qint64, const QByteArray &line, const QString &) { skipped << line; };
            return true;
        }
        int value(const QString &sql) const { return Value(dm.Database(), sql).toInt(); }
        // Drains until the journal is empty or nothing moves any more.
        void drainAll()
        {
            for (int i = 0; i < 10 && journal.HasPending(); ++i)
                engine->Drain();
        }
        void verifyLedger() const
        {
            QCOMPARE(value(QStringLiteral("SELECT SUM(TELE) FROM KASSENBUCH")),
                value(QStringLiteral("SELECT SUM(BETRAG) FROM CALLS WHERE EVENTID > 0")));
        }
    };

    static QList<QByteArray> records(int n, int from = 1)
    {
        QList<QByteArray> r;
        for (int i = from; i < from + n; ++i)
            r.append(Record("O", "201", "04711", i % 3 + 1, i % 2 ? "4711" : "", "07", QByteArray::number(i)));
        return r;
    }

private slots:
    void oneBatchStoresEveryRecordOnce()
    {
        Site site;
        QVERIFY(site.open());
        QList<QByteArray> lines = records(30);
        lines.insert(10, Record("Z", "301", "04711", 1)); // no direction: skipped, its position moves on
        QVERIFY(site.journal.Append(lines));
        QCOMPARE(site.engine->Drain(), 31);
        QVERIFY(!site.journal.HasPending());
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), 30);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS")), 30);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM BUCHUNGEN")), 15);
        QCOMPARE(site.value(QStringLiteral("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1")), 31);
        QCOMPARE(site.skipped.size(), 1);
        // the lock row went with the commit
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM GLOBALLOCKS")), 0);
        site.verifyLedger();
    }

    void refusedRecordIsReplayedOnItsOwn()
    {
        Site site;
        QVERIFY(site.open());
        QSqlQuery ddl(site.dm.Database());
        QVERIFY2(ddl.exec(QStringLiteral("ALTER TABLE CALLS ADD CONSTRAINT CK_BATCH CHECK (ZUSATZ1 <> '13')")),
            qPrintable(ddl.lastError().text()));
        QVERIFY(site.journal.Append(records(30)));
        site.drainAll();
        // the batch was rolled back; replayed one by one, only the refused record is left out
        QVERIFY(!site.journal.HasPending());
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), 29);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS")), 29);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM CALLS WHERE ZUSATZ1 = '13'")), 0);
        QCOMPARE(site.rejected.size(), 1);
        QVERIFY(site.rejected.first().endsWith(";13"));
        QCOMPARE(site.value(QStringLiteral("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1")), 30);
        site.verifyLedger();
    }

    // An extension registered by the first call of a batch prices the later calls of the same
    // batch by its new tariff, as a live import does; a batch rolled back after the
    // registration leaves the map as the database has it, so that its replay registers anew.
    void registrationPricesTheRestOfItsBatch_data()
    {
        QTest::addColumn<int>("batchSize");
        QTest::addColumn<bool>("refuseOne");
        QTest::newRow("one by one") << 1 << false;
        QTest::newRow("batch") << 500 << false;
        QTest::newRow("batch rolled back") << 500 << true;
    }
    void registrationPricesTheRestOfItsBatch()
    {
        QFETCH(int, batchSize);
        QFETCH(bool, refuseOne);
        Site site;
        QVERIFY(site.open());
        site.settings.isNstAuto = true;
        site.engine->SetBatchSize(batchSize);
        if (refuseOne) {
            QSqlQuery ddl(site.dm.Database());
            QVERIFY2(ddl.exec(QStringLiteral("ALTER TABLE CALLS ADD CONSTRAINT CK_BATCH CHECK (ZUSATZ1 <> '3')")),
                qPrintable(ddl.lastError().text()));
        }
        QList<QByteArray> lines;
        for (int i = 1; i <= 4; ++i)
            lines << Record("O", "555", "04711", 12, "", "07", QByteArray::number(i));
        QVERIFY(site.journal.Append(lines));
        site.drainAll();
        QVERIFY(!site.journal.HasPending());
        QSqlQuery q(site.dm.Database());
        QVERIFY(q.exec(QStringLiteral("SELECT ZUSATZ1, BETRAG FROM CALLS ORDER BY ZUSATZ1")));
        QStringList rows;
        while (q.next())
            rows << q.value(0).toString().trimmed() + QLatin1Char('=') + q.value(1).toString();
        const QStringList expected = refuseOne ? QStringList { "1=120", "2=144", "4=144" }
                                               : QStringList { "1=120", "2=144", "3=144", "4=144" };
        QCOMPARE(rows, expected);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM NST WHERE NST = '555' AND TARIFIDX = 1")), 1);
        QCOMPARE(site.tariffs->TariffOfExtension(QStringLiteral("555")), 1);
    }

    // A PIN and its call are paired by the times the records arrived, which the journal keeps:
    // a call that arrived a minute after its PIN but was stored only after a 16-minute outage
    // keeps its person, taken one by one or in a batch; one that arrived 16 minutes late does not.
    void pairingMeasuredFromArrivalInTheJournal_data()
    {
        QTest::addColumn<int>("batchSize");
        QTest::addColumn<int>("arrivedAfterS");
        QTest::addColumn<bool>("paired");
        QTest::newRow("one by one, stored 16 min late") << 1 << 60 << true;
        QTest::newRow("batch, stored 16 min late") << 500 << 60 << true;
        QTest::newRow("batch, arrived 16 min late") << 500 << 16 * 60 << false;
    }
    void pairingMeasuredFromArrivalInTheJournal()
    {
        QFETCH(int, batchSize);
        QFETCH(int, arrivedAfterS);
        QFETCH(bool, paired);
        Site site;
        QVERIFY(site.open([](Site &s) {
            s.settings.isMeridian = true;
            s.settings.Dir[1].DirStringAll = QStringLiteral("1,A;1,N");
            for (TSetGS &gs : s.layouts)
                gs.Dauer = { 9, 0 };
        }));
        site.engine->SetBatchSize(batchSize);
        const qint64 pinArrived = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
        qint64 now = pinArrived;
        site.importer->Meridian() = TMeridian([&now] { return now; });
        const int patid = AddPerson(site.dm.Database(), QStringLiteral("4719"), 1);
        QVERIFY(site.journal.Append({ Record("A", "801", "", 0, "4719", "12") }, {}, nullptr, pinArrived));
        site.drainAll();
        QVERIFY(!site.journal.HasPending());
        now += 16 * 60 * 1000; // the database was away meanwhile
        QVERIFY(site.journal.Append({ Record("N", "801", "04711", 1, "", "12", "call"),
                                        Record("N", "802", "04712", 1, "", "13", "other trunk") },
            {}, nullptr, pinArrived + arrivedAfterS * 1000));
        site.drainAll();
        QVERIFY(!site.journal.HasPending());
        QCOMPARE(site.value(QStringLiteral("SELECT PATID FROM CALLS WHERE ZUSATZ1 = 'call'")), paired ? patid : -1);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), 2);
    }

    void lockOfAnotherProgramEndsTheBatch()
    {
        Site site;
        QVERIFY(site.open());
        // another program holds the ledger lock with its committed row
        QSqlQuery other(site.dm.Database());
        QVERIFY(other.exec(QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT')")));
        // records 2, 4, 6 carry no PIN and need no lock; 1, 3, 5 would be booked
        QList<QByteArray> lines = records(6, 2);
        QVERIFY(site.journal.Append(lines));
        QCOMPARE(site.engine->Drain(), 1); // the first, without a PIN; then the booked one waits
        QVERIFY(site.engine->IsWaiting());
        QCOMPARE(site.journal.Pending().size(), 5);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), 1);
        QCOMPARE(site.value(QStringLiteral("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1")), 1);

        QVERIFY(other.exec(QStringLiteral("DELETE FROM GLOBALLOCKS")));
        site.drainAll();
        QVERIFY(!site.journal.HasPending());
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM CALLS")), 6);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS")), 6);
        QCOMPARE(site.value(QStringLiteral("SELECT COUNT(*) FROM BUCHUNGEN")), 3);
        site.verifyLedger();
    }
};

QTEST_GUILESS_MAIN(TestImportBatch)
#include "tst_importbatch.moc"
