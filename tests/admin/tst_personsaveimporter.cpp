// An admission at the reception while the importer (build/bin/quorPBXImp, a process of its own)
// books calls for another person on the same database: both succeed, nothing is lost.

#include "ImportSite.h"
#include "WaitFor.h"
#include "LogDir.h"
#include "UPersonSave.h"

#include <QtTest>

using namespace ImportFixtures;

// Runs the importer as a separate process and admits persons through the reception's data module
// against the same database at the same time.
class TestPersonSaveImporter : public QObject
{
    Q_OBJECT

private slots:
    // Starts the importer with "--once" once the calls file is in place, admits between 5 and 25
    // persons while it runs, then checks that every call and every admission left its rows.
    void saveWhileTheImporterBooks()
    {
        LogDir logs;
        ImportSite site;
        // The rest of the test needs the database; if it is not usable, the message carries its
        // error text.
        QVERIFY2(site.fdb.isValid(), qPrintable(site.fdb.error()));
        {
            // The inner scope ends this writer's lifetime before the reception opens its own
            // connection and reads the same setting.
            TMyDBIniFile store(site.db, QStringLiteral("hospital.ini"));
            store.WriteString(QStringLiteral("Tarif3"), QStringLiteral("PinLen"), QStringLiteral("6"));
        }
        // Every call record below carries "4711", so all of them should be booked to this person.
        const int caller = AddPerson(site.db, QStringLiteral("4711"), 1);
        // Enough calls that their import, in batches of a few tens of milliseconds, outlasts some admissions.
        const int calls = 3000;
        QList<QByteArray> lines;
        for (int i = 0; i < calls; ++i)
            lines << Record("O", "201", "0301" + QByteArray::number(i), 1, "4711", "07", QByteArray::number(i));
        site.Drop(QStringLiteral("calls.txt"), lines);

        TDataModule_Hosp_Arvelo dm(QStringLiteral("reception"));
        QVERIFY(site.fdb.connect(dm));
        TMyDBIniFile settings(dm.Database(), QStringLiteral("hospital.ini"));
        TTarife tariffs(&settings);
        // Confirms that the PIN length written above is read back as 6 for tariff 3; the
        // admissions ask for the same length through pinRule.
        QCOMPARE(tariffs.GetPinLength(3), 6);

        QProcess p;
        site.Prepare(p, site.Arguments({ QStringLiteral("--once") }));
        p.start();
        QVERIFY(p.waitForStarted());

        // admit persons while the calls are being booked
        QVERIFY2(
            WaitFor([&] { return site.Count("SELECT COUNT(*) FROM CALLS") > 0; }, 30000), qPrintable(site.DailyLog()));
        QElapsedTimer clock;
        clock.start();
        QStringList messages;
        QStringList admitted;
        int during = 0;
        // Always makes at least 5 admissions so the first ones are sure to overlap the import,
        // then goes on only while the importer still runs, up to 25.
        for (int i = 0; i < 25 && (i < 5 || p.state() == QProcess::Running); ++i) {
            // Sampled before the save: fewer booked rows than calls means the import was still
            // going when this admission started.
            const bool importing = site.Count("SELECT COUNT(*) FROM CALLS") < calls;
            TPersonSaver saver(dm, tariffs, &settings);
            saver.Message = [&](const QString &t) { messages << t; };
            TPersonData d;
            d.name = QStringLiteral("Gleichzeitig");
            d.vorname = QString::number(i);
            d.aufnahme = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
            d.tariffItem = QStringLiteral("3 - Haus B");
            TPersonDialogState s;
            s.pinRule = 6;
            s.modified = true;
            saver.Save(d, s);
            // On failure, every message the saver reported is shown.
            QVERIFY2(!s.saveFailed, qPrintable(messages.join('|')));
            admitted << s.patId;
            if (importing)
                ++during;
        }
        qInfo("%d admissions in %lld ms, %d of them while calls were being booked", int(admitted.size()),
            clock.elapsed(), during);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        // Without at least one overlapping admission the test would prove nothing about concurrent
        // saving.
        QVERIFY2(during > 0, "no admission overlapped the import");

        // every call is booked to its person; every admission has its row, PIN and ledger row
        QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE PATID = ?", { caller }), calls);
        // The expected sum assumes 12 per call, so 3000 calls give 36000.
        QCOMPARE(site.Count("SELECT SUM(TELESUM) FROM KASSENBUCH WHERE PATID = ?", { caller }), calls * 12);
        QCOMPARE(site.Count("SELECT COUNT(*) FROM PIN WHERE NAME = 'Gleichzeitig'"), admitted.size());
        // As many distinct six-digit PINs as admissions means no two admissions received the same
        // PIN.
        QCOMPARE(site.Count("SELECT COUNT(DISTINCT PIN) FROM PIN WHERE NAME = 'Gleichzeitig' AND CHAR_LENGTH(PIN) = 6"),
            admitted.size());
        QCOMPARE(site.Count("SELECT COUNT(*) FROM KASSENBUCH k JOIN PIN p ON p.PATID = k.PATID WHERE p.NAME = "
                            "'Gleichzeitig' AND k.KONTOIDX = 6"),
            admitted.size());
        // An empty GLOBALLOCKS table shows that neither side left a lock behind.
        QCOMPARE(site.Count("SELECT COUNT(*) FROM GLOBALLOCKS"), 0);
    }
};

QTEST_GUILESS_MAIN(TestPersonSaveImporter)
#include "tst_personsaveimporter.moc"
