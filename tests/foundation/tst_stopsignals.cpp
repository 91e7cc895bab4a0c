// SIGTERM and SIGINT reach the program's own stop handler in the main thread, also after a
// database connection, whose client installs handlers of its own.

#include "FreshDatabase.h"
#include "UStopSignals.h"

#include <QThread>
#include <QtTest>

#include <csignal>

class TestStopSignals : public QObject
{
    Q_OBJECT

    QList<int> m_stops;
    QList<QThread *> m_threads;

private slots:
    void initTestCase()
    {
        InstallStopSignals([this](int sig) {
            m_stops.append(sig);
            m_threads.append(QThread::currentThread());
        });
        QVERIFY(StopSignalsInstalled());
        QVERIFY(!StopRequested());
    }

    void handlerRunsInTheMainThread_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void handlerRunsInTheMainThread()
    {
        QFETCH(int, sig);
        m_stops.clear();
        m_threads.clear();
        // Raised from another thread, as the kernel may deliver it to any thread.
        std::unique_ptr<QThread> t(QThread::create([sig] { ::kill(::getpid(), sig); }));
        t->start();
        t->wait();
        QVERIFY(StopRequested());
        QCOMPARE(StopSignal(), sig);
        QTRY_COMPARE(m_stops.size(), 1);
        QCOMPARE(m_stops.first(), sig);
        QCOMPARE(m_threads.first(), QThread::currentThread());
    }

    void connectionKeepsOurHandlers()
    {
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        TDataModule_Hosp_Arvelo dm(QStringLiteral("stopsignals"));
        QVERIFY(fdb.connect(dm));
        QVERIFY(StopSignalsInstalled());

        // A connection made past the database module: the handlers can be put back by hand.
        {
            QSqlDatabase plain = fdb.open(QStringLiteral("plain"));
            QVERIFY(plain.isOpen());
            ReinstallStopSignals();
            QVERIFY(StopSignalsInstalled());
            plain.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("plain"));

        m_stops.clear();
        ::kill(::getpid(), SIGTERM);
        QTRY_COMPARE(m_stops.size(), 1);
        QVERIFY(dm.IsConnected());
    }
};

QTEST_GUILESS_MAIN(TestStopSignals)
#include "tst_stopsignals.moc"
