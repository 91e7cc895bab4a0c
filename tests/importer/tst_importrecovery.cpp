// The database goes away in the middle of a drain and comes back: every record is stored
// once, the ledger matches the calls. In embedded Classic mode the engine runs in this
// process and keeps its open file, so the test closes the attachment and renames the file
// away (a reconnect then fails) and back, which is what a lost server looks like to us.

#include "ImportFixtures.h"
#include "UImportCall.h"
#include "UJournal.h"

#include <QtTest>

using namespace ImportFixtures;

class TestImportRecovery : public QObject
{
    Q_OBJECT

private slots:
    void databaseAwayAndBack()
    {
        FreshDatabase fdb;
        QVERIFY(fdb.isValid());
        TDataModule_Hosp_Arvelo dm;
        QVERIFY(fdb.connect(dm));
        MemIniStore store;
        Tariffs(store);
        TTarife tariffs(&store);
        TGebSatzDefault settings;
        BaseSettings(settings);
        std::array<TSetGS, 4> layouts{Layout(1), Layout(2), Layout(3), Layout(4)};
        TCallImportSetup setup{&settings, {&layouts[0], &layouts[1], &layouts[2], &layouts[3]}, &tariffs, 1, false, true};
        TCallImporter importer(dm, setup, TLockTiming{3, 20, 2, 60000});
        importer.ReconnectMs = 0;
        const int patid = AddPerson(dm.Database(), QStringLiteral("4711"), 1);

        QTemporaryDir dir;
        TRecordJournal journal(dir.filePath(QStringLiteral("j.jnl")));
        QVERIFY(journal.Open(0));
        QList<QByteArray> records;
        for (int i = 1; i <= 20; ++i)
            records.append(Record("O", "201", "04711", i % 3 + 1, i % 2 ? "4711" : "", "07", QByteArray::number(i)));
        QVERIFY(journal.Append(records));

        TImportEngine engine(journal, importer);
        const QString away = fdb.path() + QStringLiteral(".away");
        engine.onProgress = [&](int count) {
            if (count == 8) {
                dm.CloseDatabase();
                QVERIFY(QFile::rename(fdb.path(), away));
            }
        };
        QCOMPARE(engine.Drain(), 7);
        QVERIFY(engine.IsWaiting());
        QCOMPARE(journal.Pending().size(), 13);
        // still away: nothing moves, nothing is dropped
        engine.onProgress = nullptr;
        QCOMPARE(engine.Drain(), 0);
        QCOMPARE(journal.Pending().size(), 13);

        QVERIFY(QFile::rename(away, fdb.path()));
        QCOMPARE(engine.Drain(), 13);
        QVERIFY(!journal.HasPending());

        const QSqlDatabase db = dm.Database();
        QCOMPARE(Value(db, "SELECT COUNT(*) FROM CALLS").toInt(), 20);
        QCOMPARE(Value(db, "SELECT COUNT(DISTINCT ZUSATZ1) FROM CALLS").toInt(), 20);
        QCOMPARE(Value(db, "SELECT SUM(TELE) FROM KASSENBUCH WHERE PATID = ?", {patid}).toInt(),
                 Value(db, "SELECT SUM(BETRAG) FROM CALLS WHERE PATID = ?", {patid}).toInt());
        QCOMPARE(Value(db, "SELECT COUNT(*) FROM BUCHUNGEN").toInt(), 10);
        QCOMPARE(Value(db, "SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1").toInt(), 20);

        // a restart finds the journal position in the database and imports nothing twice
        journal.Close();
        TRecordJournal again(dir.filePath(QStringLiteral("j.jnl")));
        qint64 pos = 0;
        QVERIFY(importer.StoredPosition(&pos));
        QVERIFY(again.Open(pos));
        QVERIFY(!again.HasPending());
    }
};

QTEST_GUILESS_MAIN(TestImportRecovery)
#include "tst_importrecovery.moc"
