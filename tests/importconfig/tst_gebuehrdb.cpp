/*
 * Checks that an import module's base settings and four record layouts saved into the INICONFIG
 * table give exact rows, read back unchanged over a second connection, roll back whole when a
 * write fails, and look unchanged to a reader that loads them in the middle of a save.
 * initTestCase connects two data modules to one fresh database and moves into a temporary working
 * directory that holds a Log folder. init empties the table and resets the global MultiPbxOn and
 * NstToIp flags before each test, because the loaders change these globals. The tests compare
 * saved rows through TableRows and save through SaveModule.
 */
#include "FreshDatabase.h"
#include "GebuehrFixtures.h"
#include "MyDBIniFil.h"
#include "UDB_Arvelo.h"
#include "UGebuehr.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The settings table as another program sees it while a write is under way.
class WatchedIniFile : public TMyDBIniFile
{
public:
    using TMyDBIniFile::TMyDBIniFile;
    // Called with each key just before it is written, so a test can act at a chosen point half-way
    // through a save.
    std::function<void(const QString &key)> beforeWrite;

    // Runs the hook first, so whatever the hook reads still lacks this key's new value.
    bool WriteString(const QString &section, const QString &key, const QString &value) override
    {
        if (beforeWrite)
            beforeWrite(key);
        return TMyDBIniFile::WriteString(section, key, value);
    }
};

} // namespace

class TestGebuehrDb : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    // The configurator's connection; every save goes through it.
    TDataModule_Hosp_Arvelo m_dm;
    // A second, named connection to the same database, so reads happen as another program would do
    // them.
    TDataModule_Hosp_Arvelo m_importer { QStringLiteral("importer") };
    // Becomes the current directory for the whole run and holds the Log folder made in
    // initTestCase.
    QTemporaryDir m_work;
    QString m_oldCwd;

    // Lists rows as topic|key|value. A null value shows as <null> so it differs from an empty one.
    // Sorting makes comparisons ignore row order. Stores opened as hospital.ini are expected to
    // have their rows under HOSPITAL.INI.
    QStringList TableRows(const QString &file = QStringLiteral("HOSPITAL.INI"))
    {
        QStringList l;
        m_dm.QueryToStrings(l,
            QStringLiteral("SELECT ATOPIC || '|' || AKEY || '|' || COALESCE(AVALUE, '<null>') "
                           "FROM INICONFIG WHERE AFILENAME = ?"),
            { file });
        l.sort();
        return l;
    }

    // Hands the four layouts over as pointers, in order. enabled[i] decides whether layout i is
    // saved.
    bool SaveModule(TCustomIniStore &store, const QString &m, TGebSatzDefault &s, TSetGS (&layouts)[4],
        const std::array<bool, 4> &enabled)
    {
        return SaveImportModuleToDatabase(
            m_dm.Database(), store, m, s, { &layouts[0], &layouts[1], &layouts[2], &layouts[3] }, enabled);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QString why;
        QVERIFY2(m_fdb.connect(m_dm, &why), qPrintable(why));
        QVERIFY2(m_fdb.connect(m_importer, &why), qPrintable(why));
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_work.path()));
        QVERIFY(QDir().mkpath("Log"));
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }
    void init()
    {
        // Each test starts from an empty table and known flag values, whatever the previous test
        // left.
        QVERIFY(m_dm.RunSQL(QStringLiteral("DELETE FROM INICONFIG")));
        MultiPbxOn = true;
        NstToIp = false;
    }

    void savesExactRows()
    {
        TMyDBIniFile store(m_dm.Database(), QStringLiteral("hospital.ini"));
        TGebSatzDefault s = FixedModeSettings();
        TSetGS layouts[4] = { SampleLayout(), SampleLayout(), SampleLayout(), SampleLayout() };
        // Module 2 with only the first layout enabled. Its layout rows are expected under topic
        // Gebuehr12, and no rows are expected for the three disabled layouts.
        QVERIFY(SaveModule(store, QStringLiteral("2"), s, layouts, { true, false, false, false }));

        QStringList expected = FixedModeRows() + SampleLayoutRows(QStringLiteral("Gebuehr12"), false);
        expected.sort();
        QCOMPARE(TableRows(), expected);
    }

    void savesSeparatorFormRows()
    {
        TMyDBIniFile store(m_dm.Database(), QStringLiteral("hospital.ini"));
        TGebSatzDefault s = FixedModeSettings();
        s.Trennung = true;
        s.Trenner = QStringLiteral(";");
        TSetGS layouts[4] = { SampleLayout(), SampleLayout(), SampleLayout(), SampleLayout() };
        QVERIFY(SaveModule(store, QStringLiteral("1"), s, layouts, { false, false, false, true }));
        // Only the layout rows are compared here; the base rows are checked through the single
        // Trenner row below.
        QStringList layoutRows;
        for (const QString &r : TableRows())
            if (r.startsWith(QLatin1String("Gebuehr")))
                layoutRows << r;
        // Module 1's fourth layout lands in topic Gebuehr41, in separator form.
        QStringList expected = SampleLayoutRows(QStringLiteral("Gebuehr41"), true);
        expected.sort();
        QCOMPARE(layoutRows, expected);
        QVERIFY(TableRows().contains(QStringLiteral("Default1|Trenner|;")));
    }

    // What the importer reads back is what the configurator saved, on a second connection.
    void importerReadsSavedModule()
    {
        TMyDBIniFile store(m_dm.Database(), QStringLiteral("hospital.ini"));
        TGebSatzDefault s = FixedModeSettings();
        // A control byte as prefix; it must come back in named form.
        s.Prefix = QStringLiteral("\x10"); // DLE
        s.Dir[1].DirString = QStringLiteral("Intern \u00FC\u20AC"); // 8-bit text of the exchange
        s.MultiPBX[2].MPBXZeichen = QStringLiteral("3,S\u00FCd");
        TSetGS layouts[4] = { SampleLayout(), SampleLayout(), SampleLayout(), SampleLayout() };
        layouts[0].AmtAnlStr = QStringLiteral("0;\u00DF");
        QVERIFY(SaveModule(store, QStringLiteral("7"), s, layouts, { true, true, true, true }));

        const TMyDBIniFile reader(m_importer.Database(), QStringLiteral("HOSPITAL.INI"));
        TGebSatzDefault r;
        TSetGS read[4];
        // Cleared so that the check after loading shows the loader set it again from the saved
        // data.
        MultiPbxOn = false;
        LoadImportModule(
            reader, TGebStore::Database, QStringLiteral("7"), r, { &read[0], &read[1], &read[2], &read[3] });
        // The prefix reads back as a control name followed by ';'. The prefix length counts the
        // one byte, and ControlNameToChar turns the name back into character 16.
        QCOMPARE(r.Prefix, QStringLiteral("<DLE>;"));
        QCOMPARE(r.PrefixLen, 1);
        QCOMPARE(TGebSatzDefault::ControlNameToChar(r.Prefix.section(QLatin1Char(';'), 0, 0)), QString(QChar(16)));
        QCOMPARE(r.COMCfg, s.COMCfg);
        QVERIFY(MultiPbxOn);
        QCOMPARE(r.MultiPBX[1].MPBXZeichen, QStringLiteral("1,A;2,B"));
        // Text outside ASCII must survive the round trip through the table on the other
        // connection.
        QCOMPARE(r.Dir[1].DirString, s.Dir[1].DirString);
        QCOMPARE(r.MultiPBX[2].MPBXZeichen, s.MultiPBX[2].MPBXZeichen);
        QCOMPARE(read[0].AmtAnlStr, layouts[0].AmtAnlStr);
        QCOMPARE(read[3].BSub.Len, 20);
        QCOMPARE(read[3].TimeMode, 2);
    }

    void databaseReaderDefaults()
    {
        // Topic and key are written in other letter case than the reader asks for, and the value
        // is still found.
        QVERIFY(m_dm.RunSQL(QStringLiteral("INSERT INTO INICONFIG (AFILENAME, ATOPIC, AKEY, AVALUE) "
                                           "VALUES ('HOSPITAL.INI', 'default1', 'SCHNITTSTELLE', '3')")));
        const TMyDBIniFile store(m_dm.Database(), QStringLiteral("hospital.ini"));
        TGebSatzDefault r;
        r.LANIP = QStringLiteral("old");
        r.TimerTime = 5;
        MultiPbxOn = true;
        NstToIp = false;
        // Only the interface is stored. Everything else takes the database reader's defaults:
        // empty LANIP, port 0, one prefix, ReadAll off, MultiPbxOn cleared and NstToIp set.
        // TimerTime keeps its earlier value.
        r.LoadFromDatabase(store, QStringLiteral("1"));
        QCOMPARE(r.Schnittstelle, 3);
        QCOMPARE(r.LANIP, QString()); // the table's reader: empty, a file's: 127.0.0.1
        QCOMPARE(r.LANPort, 0);
        QCOMPARE(r.PrefixCount, 1);
        QVERIFY(!r.ReadAll);
        QVERIFY(!MultiPbxOn);
        QVERIFY(NstToIp);
        QCOMPARE(r.TimerTime, 5); // files' section not read for LAN
    }

    // A failing write rolls the whole module back: the stored settings stay the old ones.
    void failedSaveLeavesOldSettings()
    {
        TMyDBIniFile store(m_dm.Database(), QStringLiteral("hospital.ini"));
        TGebSatzDefault s = FixedModeSettings();
        TSetGS layouts[4] = { SampleLayout(), SampleLayout(), SampleLayout(), SampleLayout() };
        QVERIFY(SaveModule(store, QStringLiteral("2"), s, layouts, { true, false, false, false }));
        const QStringList before = TableRows();

        // New base values are combined with a layout string too long to store, so the save fails
        // after some rows are already written.
        s.GebSLen = 120;
        s.COMName = QStringLiteral("COM9");
        layouts[1].AmtAnlStr = QString(9000, QLatin1Char('0')); // longer than the column
        QVERIFY(!SaveModule(store, QStringLiteral("2"), s, layouts, { true, true, false, false }));
        // Not even the base rows written before the failure stay changed.
        QCOMPARE(TableRows(), before);
    }

    // An importer that starts while the configurator saves sees the old module whole.
    void importerDuringSaveSeesOldSettings()
    {
        TMyDBIniFile plain(m_dm.Database(), QStringLiteral("hospital.ini"));
        TGebSatzDefault s = FixedModeSettings();
        TSetGS layouts[4] = { SampleLayout(), SampleLayout(), SampleLayout(), SampleLayout() };
        // The first save stores the fixture values: record length 80, COM2 and ASub at position
        // 40.
        QVERIFY(SaveModule(plain, QStringLiteral("2"), s, layouts, { true, false, false, false }));

        WatchedIniFile store(m_dm.Database(), QStringLiteral("hospital.ini"));
        const TMyDBIniFile reader(m_importer.Database(), QStringLiteral("hospital.ini"));
        bool looked = false;
        TGebSatzDefault seen;
        TSetGS seenLayouts[4];
        // Loads only once, at GebStartDatumPos, through the importer's connection while the
        // configurator's save is still running.
        store.beforeWrite = [&](const QString &key) {
            // Half-way: the base settings are written, the layouts not yet.
            if (key == QLatin1String("GebStartDatumPos") && !looked) {
                looked = true;
                LoadImportModule(reader, TGebStore::Database, QStringLiteral("2"), seen,
                    { &seenLayouts[0], &seenLayouts[1], &seenLayouts[2], &seenLayouts[3] });
            }
        };
        s.GebSLen = 120;
        s.COMName = QStringLiteral("COM9");
        // Position 2, length 6, to be seen only after the save ends.
        layouts[0].ASub = { 2, 6 };
        QVERIFY(SaveModule(store, QStringLiteral("2"), s, layouts, { true, false, false, false }));
        QVERIFY(looked);
        // Mid-save the other connection still sees every old value, both base and layout.
        QCOMPARE(seen.GebSLen, 80);
        QCOMPARE(seen.COMName, QStringLiteral("COM2"));
        QCOMPARE(seenLayouts[0].ASub.Pos, 40);

        TGebSatzDefault after;
        TSetGS afterLayouts[4];
        LoadImportModule(reader, TGebStore::Database, QStringLiteral("2"), after,
            { &afterLayouts[0], &afterLayouts[1], &afterLayouts[2], &afterLayouts[3] });
        // Once the save returns, the same reader sees all new values.
        QCOMPARE(after.GebSLen, 120);
        QCOMPARE(after.COMName, QStringLiteral("COM9"));
        QCOMPARE(afterLayouts[0].ASub.Pos, 2);
    }
};

QTEST_GUILESS_MAIN(TestGebuehrDb)
#include "tst_gebuehrdb.moc"
