// Two workstations printing invoices at the same moment on one database: two processes
// (quorpbx-test-invoicer) run invoice runs at once; no invoice number is given out twice and
// every invoice has its row and its archive file.

#include "FreshDatabase.h"
#include "UCfg.h"

#include <QDirIterator>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

class TestInvoiceNumbering : public QObject
{
    Q_OBJECT

private slots:
    void twoProcessesNeverShareANumber()
    {
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        {
            QSqlDatabase db = fdb.open(QStringLiteral("numbering"));
            QSqlQuery q(db);
            // Calls for the itemised lists, so that each invoice takes a while to print.
            for (int i = 0; i < 20; ++i) {
                q.prepare(QStringLiteral("INSERT INTO CALLS (VNST, TIMEANFANG, DAUER, PULSE, BETRAG, ZIELNR, "
                                         "CALLDIRECTION) VALUES ('100', ?, 60, 1, 12, '0301234567', 'O')"));
                q.addBindValue(QDateTime(QDate(2024, 1, 2 + i), QTime(10, 0)));
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            // Numbers so far end at 98: the two runs cross into three digits.
            QVERIFY(q.exec(QStringLiteral("INSERT INTO RECHNUNG (RECHNR) VALUES ('98')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("numbering"));

        // One program folder for both, as workstations sharing it: the archive files meet too.
        QTemporaryDir home;
        // The layouts the runs print on (the engine's defaults suit a count of numbers).
        for (const char *form : { "RechnungT1.form", "evn.form" }) {
            QFile f(home.filePath(QLatin1String(form)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[PageSetup]\r\nLineDistance=40\r\n");
        }
        const QString program = qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath())
            + "/quorpbx-test-invoicer";
        const int each = 12;
        QProcess a, b;
        for (QProcess *p : { &a, &b })
            p->start(program, { fdb.path(), home.path(), QString::number(each) });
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
        QSqlDatabase db = fdb.open(QStringLiteral("check"));
        {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("SELECT RECHNR FROM RECHNUNG WHERE RECHNR <> '98'")));
            QSet<int> stored;
            while (q.next())
                stored << q.value(0).toString().toInt();
            QSet<int> expected;
            for (int n = 99; n < 99 + 2 * each; ++n)
                expected << n;
            QCOMPARE(stored, expected);
            QCOMPARE(QSet<QString>(numbers.begin(), numbers.end()).size(), stored.size());
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));

        int bre = 0, evn = 0;
        QDirIterator it(home.path() + "/Rechnung", QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            bre += f.endsWith(".BRE") ? 1 : 0;
            evn += f.endsWith(".EVN") ? 1 : 0;
        }
        QCOMPARE(bre, 2 * each);
        QCOMPARE(evn, 2 * each);
    }
};

QTEST_MAIN(TestInvoiceNumbering)
#include "tst_invoicenumbering.moc"
