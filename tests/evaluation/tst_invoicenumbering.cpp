// Workstations printing invoices on one database: processes (quorpbx-test-invoicer) run invoice
// runs at once, one keeps a message box open past the lock's stale age, one is killed mid-run;
// no invoice number is ever given out twice and every archived invoice has its row.

#include "FreshDatabase.h"
#include "UCfg.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestInvoiceNumbering : public QObject
{
    Q_OBJECT

    static QString program()
    {
        return qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath())
            + "/quorpbx-test-invoicer";
    }
    // Calls for the itemised lists, so that each invoice takes a while to print; seed: a stored
    // number the runs go on from.
    static bool fill(const FreshDatabase &fdb, const QString &seed = QString())
    {
        bool ok = true;
        {
            QSqlDatabase db = fdb.open(QStringLiteral("numbering"));
            QSqlQuery q(db);
            for (int i = 0; i < 20 && ok; ++i) {
                q.prepare(QStringLiteral("INSERT INTO CALLS (VNST, TIMEANFANG, DAUER, PULSE, BETRAG, ZIELNR, "
                                         "CALLDIRECTION) VALUES ('100', ?, 60, 1, 12, '0301234567', 'O')"));
                q.addBindValue(QDateTime(QDate(2024, 1, 2 + i), QTime(10, 0)));
                ok = q.exec();
            }
            if (ok && !seed.isEmpty())
                ok = q.exec(QStringLiteral("INSERT INTO RECHNUNG (RECHNR) VALUES ('%1')").arg(seed));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("numbering"));
        return ok;
    }
    // The layouts the runs print on (the engine's defaults suit a count of numbers).
    static void layouts(const QString &home)
    {
        for (const char *form : { "RechnungT1.form", "evn.form" }) {
            QFile f(home + "/" + QLatin1String(form));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[PageSetup]\r\nLineDistance=40\r\n");
        }
    }
    static QStringList stored(const FreshDatabase &fdb)
    {
        QStringList numbers;
        {
            QSqlDatabase db = fdb.open(QStringLiteral("check"));
            QSqlQuery q(db);
            q.exec(QStringLiteral("SELECT RECHNR FROM RECHNUNG"));
            while (q.next())
                numbers << q.value(0).toString().trimmed();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return numbers;
    }
    // Numbers of the archive files (".BRE" or ".EVN") under a program folder's archive.
    static QStringList archived(const QString &home, const QString &suffix)
    {
        QStringList numbers;
        QDirIterator it(home + "/Rechnung", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = QFileInfo(it.next()).fileName();
            if (f.endsWith(suffix))
                numbers << f.section('_', 1).section('.', 0, 0);
        }
        return numbers;
    }
    static bool waitFor(const std::function<bool()> &done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > ms)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

private slots:
    void twoProcessesNeverShareANumber()
    {
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        // Numbers so far end at 98: the two runs cross into three digits.
        QVERIFY(fill(fdb, QStringLiteral("98")));
        // One program folder for both, as workstations sharing it: the archive files meet too.
        QTemporaryDir home;
        layouts(home.path());
        const int each = 12;
        QProcess a, b;
        for (QProcess *p : { &a, &b })
            p->start(program(), { fdb.path(), home.path(), QString::number(each) });
        QStringList numbers;
        for (QProcess *p : { &a, &b }) {
            QVERIFY(p->waitForFinished(120000));
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, err.constData());
            numbers += QString::fromLatin1(p->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        }
        QCOMPARE(numbers.size(), 2 * each);
        QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), 2 * each);

        // Every invoice is recorded once and the numbers run on without a gap from 99.
        QSet<int> rows;
        for (const QString &n : stored(fdb))
            if (n != "98")
                rows << n.toInt();
        QSet<int> expected;
        for (int n = 99; n < 99 + 2 * each; ++n)
            expected << n;
        QCOMPARE(rows, expected);
        QCOMPARE(archived(home.path(), ".BRE").size(), 2 * each);
        QCOMPARE(archived(home.path(), ".EVN").size(), 2 * each);
    }

    // Workstation A keeps a message box open (about a leftover archive file on its third
    // number) for four times the lock's stale age, while B prints: the two never print the
    // same number, and whatever A archived (and so printed) has its row.
    void messageBoxOpenPastTheStaleAge()
    {
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        QVERIFY(fill(fdb));
        QTemporaryDir homeA, homeB;
        layouts(homeA.path());
        layouts(homeB.path());
        // A file of a run that never stored its row, under today's name of A's third invoice.
        QVERIFY(QDir().mkpath(homeA.filePath("Rechnung/0000")));
        {
            QFile f(homeA.filePath("Rechnung/0000/" + QDate::currentDate().toString("yyyyMMdd") + "_0000003.BRE"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("B\r\nE\r\n");
        }
        QProcess a, b;
        a.start(program(), { fdb.path(), homeA.path(), "6", "4000", "1000" });
        QByteArray errA;
        QVERIFY2(waitFor(
                     [&] {
                         errA += a.readAllStandardError();
                         return errA.contains("MESSAGE") || a.state() == QProcess::NotRunning;
                     },
                     60000),
            errA.constData());
        QVERIFY2(errA.contains("MESSAGE"), errA.constData());
        b.start(program(), { fdb.path(), homeB.path(), "6", "0", "1000" });
        for (QProcess *p : { &a, &b }) {
            QVERIFY(p->waitForFinished(120000));
            const QByteArray err = p->readAllStandardError();
            QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, (errA + err).constData());
        }
        const QStringList printed = archived(homeA.path(), ".BRE") + archived(homeB.path(), ".BRE");
        QCOMPARE(printed.size(), 12);
        QCOMPARE(QSet<QString>(printed.begin(), printed.end()).size(), printed.size());
        const QStringList rows = stored(fdb);
        QCOMPARE(QSet<QString>(rows.begin(), rows.end()), QSet<QString>(printed.begin(), printed.end()));
        // The leftover's number went to no one.
        QVERIFY(!rows.contains("0000003"));
    }

    // A run of hundreds of invoices killed mid-run: every archived invoice has its row, the next
    // run goes on at once, and no number is given out twice.
    void killedRunLeavesNoNumberBehind()
    {
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        QVERIFY(fill(fdb));
        QTemporaryDir home;
        layouts(home.path());
        QProcess a;
        a.start(program(), { fdb.path(), home.path(), "400" });
        QVERIFY2(waitFor([&] { return archived(home.path(), ".BRE").size() >= 60 || a.state() == QProcess::NotRunning; },
                     60000),
            "the run did not archive 60 invoices");
        a.kill();
        QVERIFY(a.waitForFinished(10000));
        QCOMPARE(a.exitStatus(), QProcess::CrashExit);
        const QStringList first = archived(home.path(), ".BRE");
        QVERIFY(first.size() >= 60 && first.size() < 400);
        const QStringList afterKill = stored(fdb);
        const QSet<QString> rowsAfterKill(afterKill.begin(), afterKill.end());
        for (const QString &n : first)
            QVERIFY2(rowsAfterKill.contains(n), qPrintable("archived without its row: " + n));

        QProcess b;
        b.start(program(), { fdb.path(), home.path(), "5" });
        QVERIFY(b.waitForFinished(60000));
        QVERIFY2(b.exitStatus() == QProcess::NormalExit && b.exitCode() == 0, b.readAllStandardError().constData());
        const QStringList next = QString::fromLatin1(b.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(next.size(), 5);
        for (const QString &n : next)
            QVERIFY2(!first.contains(n), qPrintable("given twice: " + n));
        const QStringList all = archived(home.path(), ".BRE");
        QCOMPARE(all.size(), first.size() + 5);
        const QStringList rows = stored(fdb);
        QCOMPARE(QSet<QString>(rows.begin(), rows.end()).size(), rows.size());
        for (const QString &n : all)
            QVERIFY2(rows.contains(n), qPrintable("archived without its row: " + n));
    }
};

QTEST_MAIN(TestInvoiceNumbering)
#include "tst_invoicenumbering.moc"
