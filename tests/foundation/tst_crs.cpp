/*
 * Checks how card reader plug-ins are found, vetted, started and stopped, and how their capability
 * text is read. Every test uses crs_test.so, built beside the tests, which records the entry
 * points it is called through in the file named by CRS_TEST_LOG. The variables CRS_TEST_FAIL_INIT,
 * CRS_TEST_FAIL_STATUS and CRS_TEST_FUNCTIONS steer its return values and capability text; init
 * clears all three before every test. calls() reads and deletes that record, so each comparison
 * sees only the calls since the previous read. The permission tests build folders, files and
 * symbolic links with chosen modes, and read the refusal reason from the daily log captured by
 * LogDir.
 */
#include "LogDir.h"
#include "UCRS.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestCrs : public QObject
{
    Q_OBJECT

    LogDir m_logs;
    QTemporaryDir m_tmp;
    // Folder holding crs_test.so; unless a test builds its own folder, it is also the program
    // folder passed to the loader.
    QString m_bin;
    QString m_log;

    // Returns the recorded calls in order, or an empty list when no file exists, that is, when
    // nothing has been called since the last read; removing the file starts the next read afresh.
    QStringList calls()
    {
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromLatin1(f.readAll());
        QFile::remove(m_log);
        return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        m_bin = qEnvironmentVariable("QUORPBX_BIN_DIR", QCoreApplication::applicationDirPath());
        QVERIFY2(QFile::exists(m_bin + QStringLiteral("/crs_test.so")), "the test plug-in is built beside the tests");
        m_log = m_tmp.filePath(QStringLiteral("calls.txt"));
        // Set once for the whole case, since the log path never changes between tests.
        qputenv("CRS_TEST_LOG", m_log.toLocal8Bit());
    }
    void init()
    {
        // Keeps steering set by one test from reaching the next.
        qunsetenv("CRS_TEST_FAIL_INIT");
        qunsetenv("CRS_TEST_FAIL_STATUS");
        qunsetenv("CRS_TEST_FUNCTIONS");
        QFile::remove(m_log);
    }

    void startAndStopCallOrder()
    {
        // Starts true, so the check below proves that StartCardReader cleared it.
        bool notFound = true;
        std::unique_ptr<TCRS> crs
            = StartCardReader(QStringLiteral("crs_test.so"), QStringLiteral("3"), m_bin, &notFound);
        QVERIFY(crs);
        QVERIFY(!notFound);
        // Workstation "3" reaches Init as 3; then the capabilities are fetched and the reader
        // switched on with status 1.
        QCOMPARE(calls(), QStringList({ "Init 3", "GetFunctions", "ChangeReaderStatus 1" }));
        StopCardReader(crs);
        // StopCardReader also resets the caller's pointer.
        QVERIFY(!crs);
        QCOMPARE(calls(), QStringList({ "ChangeReaderStatus 0", "DeInit" }));
    }

    // What Init and ChangeReaderStatus return is the plug-in's own affair: the reader is taken as it is.
    void returnValuesAreNoFailure()
    {
        // Nonzero results from Init and ChangeReaderStatus.
        qputenv("CRS_TEST_FAIL_INIT", "5");
        qputenv("CRS_TEST_FAIL_STATUS", "1");
        bool notFound = true;
        std::unique_ptr<TCRS> crs
            = StartCardReader(QStringLiteral("crs_test.so"), QStringLiteral("5"), m_bin, &notFound);
        QVERIFY(crs);
        QVERIFY(!notFound);
        QCOMPARE(calls(), QStringList({ "Init 5", "GetFunctions", "ChangeReaderStatus 1" }));
        StopCardReader(crs);
        QCOMPARE(calls(), QStringList({ "ChangeReaderStatus 0", "DeInit" }));
    }

    // A workstation number that is no integer goes straight to 0.
    void workstationNotANumber()
    {
        bool notFound = true;
        std::unique_ptr<TCRS> crs
            = StartCardReader(QStringLiteral("crs_test.so"), QStringLiteral("A"), m_bin, &notFound);
        QVERIFY(crs);
        QVERIFY(!notFound);
        QCOMPARE(calls(), QStringList({ "Init 0", "GetFunctions", "ChangeReaderStatus 1" }));
        // Destroying the object without StopCardReader records only DeInit; the switch-off with
        // status 0 comes from StopCardReader alone.
        crs.reset();
        QCOMPARE(calls(), QStringList { "DeInit" });
    }

    void rejectedValues_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("notFound");
        // Only values beginning with "crs" name a reader; the others mean none, silently.
        QTest::newRow("empty") << "" << false;
        QTest::newRow("none entry") << "---keiner---" << false;
        QTest::newRow("upper case") << "CRS_test.so" << false;
        // A value from the database never leaves the program folder.
        QTest::newRow("path") << "crs_x/../../tmp/crs_evil.so" << true;
        QTest::newRow("parent") << "crs_..so" << true;
        QTest::newRow("backslash") << "crs_a\\b.so" << true;
        QTest::newRow("windows name") << "crs_test.dll" << true;
        QTest::newRow("missing file") << "crs_missing.so" << true;
        QTest::newRow("no Init") << "crs_noinit.so" << true;
    }
    void rejectedValues()
    {
        QFETCH(QString, value);
        QFETCH(bool, notFound);
        // Starts opposite to the expected value, so the comparison proves StartCardReader set it
        // either way.
        bool nf = !notFound;
        QVERIFY(!StartCardReader(value, QStringLiteral("1"), m_bin, &nf));
        QCOMPARE(nf, notFound);
        // A plug-in without Init was never initialised and is not taken down either.
        QCOMPARE(calls(), QStringList());
    }

    // Code that another user can change is never run: the folder, the file and, for a link,
    // the folder of the file it leads to must be root's or this user's and writable by nobody else.
    void pluginOthersCanChangeIsRefused_data()
    {
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("fileOwner");
        QTest::addColumn<bool>("linkIntoSharedFolder");
        QTest::addColumn<QString>("reason"); // empty: the plug-in is loaded
        // An owner of -1 skips the chown, leaving the file with this user.
        QTest::newRow("own folder and file") << 0755 << 0755 << -1 << false << QString();
        QTest::newRow("folder 777") << 0777 << 0755 << -1 << false << "ist für andere Benutzer beschreibbar";
        QTest::newRow("file of another user") << 0755 << 0755 << 4711 << false << "gehört dem Benutzer 4711";
        QTest::newRow("file 666") << 0755 << 0666 << -1 << false << "crs_x.so ist für andere Benutzer beschreibbar";
        QTest::newRow("link into a 1777 folder")
            << 0755 << 0755 << -1 << true << "shared ist für andere Benutzer beschreibbar";
    }
    void pluginOthersCanChangeIsRefused()
    {
        QFETCH(int, folderMode);
        QFETCH(int, fileMode);
        QFETCH(int, fileOwner);
        QFETCH(bool, linkIntoSharedFolder);
        QFETCH(QString, reason);
        QTemporaryDir base;
        const QString programDir = base.filePath("program"), shared = base.filePath("shared");
        QVERIFY(QDir().mkpath(programDir) && QDir().mkpath(shared));
        // shared is world-writable with the sticky bit in every row, but counts only when the
        // plug-in file lies there behind a link.
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        // In the link row, the real file is in shared and the program folder holds a symbolic link
        // of the same name to it.
        const QString file = (linkIntoSharedFolder ? shared : programDir) + "/crs_x.so";
        QVERIFY(QFile::copy(m_bin + "/crs_test.so", file));
        if (linkIntoSharedFolder)
            QVERIFY(QFile::link(file, programDir + "/crs_x.so"));
        // chmod follows a link, so the mode always lands on the real file.
        QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)) == 0);
        if (fileOwner >= 0)
            QVERIFY(::chown(QFile::encodeName(file).constData(), uid_t(fileOwner), gid_t(-1)) == 0);
        QVERIFY(::chmod(QFile::encodeName(programDir).constData(), mode_t(folderMode)) == 0);
        // Emptied so daily() holds only the lines of this attempt.
        m_logs.clear();

        bool notFound = false;
        std::unique_ptr<TCRS> crs
            = StartCardReader(QStringLiteral("crs_x.so"), QStringLiteral("2"), programDir, &notFound);
        if (reason.isEmpty()) {
            QVERIFY(crs);
            StopCardReader(crs);
            // Workstation "2" reaches Init as 2.
            QCOMPARE(calls().value(0), QStringLiteral("Init 2"));
            return;
        }
        QVERIFY(!crs);
        QVERIFY(notFound);
        QCOMPARE(calls(), QStringList()); // Init never ran
        // Why, once in the daily log, though both workstation numbers were tried.
        const QString log = QString::fromLatin1(m_logs.daily()); // cp1252
        QCOMPARE(log.count(QStringLiteral("Kartenleser crs_x.so nicht geladen: ")), 1);
        QVERIFY2(log.contains(reason), qPrintable(log));
    }

    // A link is followed only through folders that nobody else can change: every folder a link of
    // the chain stands in counts, not just the first and the last; a program folder that is
    // itself a link to a safe folder is taken.
    void pluginLinkChain_data()
    {
        QTest::addColumn<int>("midMode");
        QTest::addColumn<bool>("programDirIsLink");
        QTest::addColumn<int>("outerMode"); // of the folder the program folder's link stands in
        QTest::addColumn<QString>("reason"); // empty: the plug-in is loaded
        QTest::newRow("chain through safe folders") << 0755 << false << 0755 << QString();
        QTest::newRow("chain through a folder all may write")
            << 0777 << false << 0755 << "mid ist für andere Benutzer beschreibbar";
        QTest::newRow("program folder a link to a safe folder") << 0755 << true << 0755 << QString();
        QTest::newRow("program folder a link in a folder all may write")
            << 0755 << true << 0777 << "outer ist für andere Benutzer beschreibbar";
    }
    void pluginLinkChain()
    {
        QFETCH(int, midMode);
        QFETCH(bool, programDirIsLink);
        QFETCH(int, outerMode);
        QFETCH(QString, reason);
        QTemporaryDir base;
        // Chain: program/crs_chain.so links to mid/hop.so, which links to ok/crs_real.so; only
        // mid's mode varies. With programDirIsLink, outer/program links to program and outer's
        // mode varies.
        const QString real = base.filePath("program"), mid = base.filePath("mid"), ok = base.filePath("ok"),
                      outer = base.filePath("outer");
        for (const QString &d : { real, mid, ok, outer })
            QVERIFY(QDir().mkpath(d));
        QVERIFY(QFile::copy(m_bin + "/crs_test.so", ok + "/crs_real.so"));
        QVERIFY(::chmod(QFile::encodeName(ok + "/crs_real.so").constData(), 0755) == 0);
        QVERIFY(QFile::link(ok + "/crs_real.so", mid + "/hop.so"));
        QVERIFY(QFile::link(mid + "/hop.so", real + "/crs_chain.so"));
        QString programDir = real;
        if (programDirIsLink) {
            programDir = outer + "/program";
            QVERIFY(QFile::link(real, programDir));
        }
        // Set explicitly, so the result does not depend on the umask that mkpath used.
        for (const QString &d : { real, ok })
            QVERIFY(::chmod(QFile::encodeName(d).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(mid).constData(), mode_t(midMode)) == 0);
        QVERIFY(::chmod(QFile::encodeName(outer).constData(), mode_t(outerMode)) == 0);
        m_logs.clear();

        bool notFound = false;
        std::unique_ptr<TCRS> crs
            = StartCardReader(QStringLiteral("crs_chain.so"), QStringLiteral("2"), programDir, &notFound);
        // Read before branching, so it also serves as the failure message when loading was
        // expected.
        const QString log = QString::fromLatin1(m_logs.daily()); // cp1252
        if (reason.isEmpty()) {
            QVERIFY2(crs, qPrintable(log));
            StopCardReader(crs);
            QCOMPARE(calls().value(0), QStringLiteral("Init 2"));
            return;
        }
        QVERIFY(!crs);
        QCOMPARE(calls(), QStringList()); // Init never ran
        QVERIFY2(log.contains(reason), qPrintable(log));
    }

    void capabilities_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<int>>("set");
        // Position i of the text sets bit i when it is '1': here bits 0 and 2.
        QTest::newRow("first and third") << QByteArray("1010000000000000") << QList<int> { 0, 2 };
        // Characters beyond the 16th are ignored.
        QTest::newRow("long") << QByteArray("00000000000000011111") << QList<int> { 15 };
        // A text shorter than 16 still gives 16 bits; the missing positions stay clear.
        QTest::newRow("short") << QByteArray("01") << QList<int> { 1 };
    }
    void capabilities()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<int>, set);
        qputenv("CRS_TEST_FUNCTIONS", text);
        QString error;
        // Calls the factory directly with workstation 1; on failure, error holds the reason.
        std::unique_ptr<TCRS> crs = TCRS::Create(QStringLiteral("crs_test.so"), 1, m_bin, &error);
        QVERIFY2(crs, qPrintable(error));
        const QBitArray caps = crs->Capabilities();
        QCOMPARE(caps.size(), 16);
        for (int i = 0; i < 16; ++i)
            QCOMPARE(caps.testBit(i), set.contains(i));
    }

    void listPlugins()
    {
        QTemporaryDir dir;
        // An empty folder gives an empty string, not a separator.
        QCOMPARE(ListCardReaderDlls(dir.path()), QString());
        // Only crs_a.so and crs_b.so qualify: the hidden file, the .dll, the "x" prefix, the
        // upper-case names and the folder named crs_dir.so are all left out.
        for (const char *name :
            { "crs_b.so", "crs_a.so", ".crs_hidden.so", "crs_c.dll", "xcrs_d.so", "CRS_E.so", "crs_f.SO" }) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("crs_dir.so")));
        // Names come sorted and joined by CRLF, with no trailing separator.
        QCOMPARE(ListCardReaderDlls(dir.path()), QStringLiteral("crs_a.so\r\ncrs_b.so"));
    }
};

QTEST_GUILESS_MAIN(TestCrs)
#include "tst_crs.moc"
