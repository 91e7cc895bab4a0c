/*
 * Tests how TGebSatzDefault, a module's import settings, and TSetGS, one direction's record
 * layout, write rows to and read rows from an in-memory MemIniStore. Saves are checked by
 * flattening every row to section|key|value and comparing against fixtures. Loads usually start
 * from Sentinels, so a field still holding 77, true or "old" shows the loader left it alone.
 * Sections join a base name with the module number, and for layouts the direction comes first:
 * direction 1 of module 2 is Gebuehr12. The globals MultiPbxOn and NstToIp are shared by all
 * modules and written by loads, so init resets them before every slot.
 */
#include "GebuehrFixtures.h"
#include "MemIniStore.h"
#include "UGebuehr.h"

#include <QtTest>

namespace {

// The fixture comparisons on this list depend on order as well as content.
QStringList Rows(const MemIniStore &store)
{
    QStringList out;
    for (const MemIniStore::Row &r : store.rows())
        out << r.section + QLatin1Char('|') + r.key + QLatin1Char('|') + r.value;
    return out;
}

// Compares the whole text before the first '|', so "Default" matches only that section and not
// "Default1".
QStringList RowsOf(const MemIniStore &store, const QString &section)
{
    QStringList out;
    for (const QString &r : Rows(store))
        if (r.section(QLatin1Char('|'), 0, 0) == section)
            out << r;
    return out;
}

// Every field set to a value no reader gives, to show what a load sets and what it keeps.
TGebSatzDefault Sentinels()
{
    TGebSatzDefault s;
    for (TGebDir &d : s.Dir)
        d = { 77, true, QStringLiteral("old"), true, QStringLiteral("old") };
    for (TMultiPBXRow &r : s.MultiPBX)
        r = { 77, QStringLiteral("old") };
    s.GebSLen = s.PrefixLen = s.PrefixCount = s.TimerTime = s.Schnittstelle = s.LANTyp = s.LANPort = 77;
    s.Prefix = s.FileMask = s.FileDir = s.Trenner = s.COMName = s.COMCfg = s.ACKSendTimer = s.ModemCallTimer
        = s.ModemDFUE = s.LANIP = s.LANZugang = s.LANPasswort = QStringLiteral("old");
    s.SatzPrefix = s.SatzLength = s.KillFirst = s.Trennung = s.ReadAll = s.ACKSend = s.Debug = s.isMeridian
        = s.isNstAuto = true;
    return s;
}

// Only the direction and module are set, which is all a load needs to find its Gebuehr section;
// every other field is left default-constructed.
TSetGS LayoutFor(int direction, const QString &module)
{
    TSetGS g;
    g.DirectionNumber = direction;
    g.Module = module;
    return g;
}

} // namespace

// Lets TGebStore values serve as a QTest column so one slot can run against both store kinds.
Q_DECLARE_METATYPE(TGebStore)

class TestGebuehr : public QObject
{
    Q_OBJECT
private slots:
    // QTest calls init before every slot, so a slot that sets a global cannot leak that value into
    // the next.
    void init()
    {
        MultiPbxOn = false;
        NstToIp = false;
    }

    void savesBaseSettingsRows()
    {
        MemIniStore store;
        TGebSatzDefault s = FixedModeSettings();
        MultiPbxOn = true;
        NstToIp = false;
        // The whole row list must equal FixedModeRows, so any key that is added, dropped or moved
        // fails here.
        QVERIFY(s.SaveToDatabase(store, QStringLiteral("2")));
        QCOMPARE(Rows(store), FixedModeRows());
        QCOMPARE(s.Prefix, QStringLiteral("\x02;")); // the model's field gets the ";" too
    }

    void savesSeparatorModeAndOtherInterfaces()
    {
        MemIniStore store;
        TGebSatzDefault s = FixedModeSettings();
        s.Trennung = true;
        s.Trenner = QStringLiteral(";");
        s.Schnittstelle = 3;
        s.LANTyp = 1;
        s.LANPort = 2300;
        s.LANIP = QStringLiteral("10.0.0.7");
        s.LANZugang = QStringLiteral("TSAP1");
        s.LANPasswort = QStringLiteral("TSAP2");
        MultiPbxOn = true;
        NstToIp = true; // rows are the extension table's business then
        QVERIFY(s.SaveToDatabase(store, QStringLiteral("1")));
        const QStringList rows = Rows(store);
        // In separator mode the separator is written and the framing prefix is not.
        QVERIFY(rows.contains("Default1|Trenner|;"));
        QVERIFY(!rows.contains("Default1|Prefix|<STX>;"));
        QCOMPARE(RowsOf(store, "LAN1"),
            QStringList({ "LAN1|LANTyp|1", "LAN1|LANPort|2300", "LAN1|LANIP|10.0.0.7", "LAN1|LANZugang|TSAP1",
                "LAN1|LANPasswort|TSAP2" }));
        // Only the section of the selected interface, LAN for 3, is written.
        QVERIFY(RowsOf(store, "Seriell1").isEmpty());
        // MultiPBX rows are skipped while NstToIp is on, even with MultiPbxOn set.
        QVERIFY(RowsOf(store, "MultiPBX1").isEmpty());
        // The two globals go to the plain Default section, with no module number, as 1 or 0.
        QCOMPARE(RowsOf(store, "Default"), QStringList({ "Default|MultiPBX|1", "Default|NSTToIP|1" }));

        // Import files and modem: their own sections; the modem uses the serial port as well.
        MemIniStore files;
        s.Schnittstelle = 1;
        s.FileMask = QStringLiteral("*.txt");
        // The spaces and backslashes show the normalising on save: trimmed, '/' separators and a
        // trailing '/'.
        s.FileDir = QStringLiteral("  C:\\Daten\\Import ");
        s.KillFirst = true;
        s.TimerTime = 60;
        QVERIFY(s.SaveToDatabase(files, QStringLiteral("1")));
        QCOMPARE(RowsOf(files, "ASCII1"),
            QStringList({ "ASCII1|FileMask|*.txt", "ASCII1|FileDir|C:/Daten/Import/", "ASCII1|KillFirst|1",
                "ASCII1|TimerTime|60" }));
        // The save writes the normalised path back into the object as well.
        QCOMPARE(s.FileDir, QStringLiteral("C:/Daten/Import/"));
        MemIniStore modem;
        s.Schnittstelle = 2;
        s.ModemCallTimer = QStringLiteral("30");
        s.ModemDFUE = QStringLiteral("Anlage");
        QVERIFY(s.SaveToDatabase(modem, QStringLiteral("1")));
        QCOMPARE(RowsOf(modem, "Modem1"), QStringList({ "Modem1|ModemCallTimer|30", "Modem1|ModemDFUE|Anlage" }));
        // Interface 2 also writes two rows into the serial section.
        QCOMPARE(RowsOf(modem, "Seriell1").size(), 2);
    }

    void savedSettingsReadBack_data()
    {
        QTest::addColumn<TGebStore>("kind");
        QTest::newRow("settings table") << TGebStore::Database;
        QTest::newRow("cfg file") << TGebStore::CfgFile;
    }
    void savedSettingsReadBack()
    {
        QFETCH(TGebStore, kind);
        MemIniStore store;
        TGebSatzDefault s = FixedModeSettings();
        MultiPbxOn = true;
        QVERIFY(s.Save(store, kind, QStringLiteral("4")));
        // A cfg file keeps no Prefix row under Default4, so the cfg form names its sections
        // differently; SectionName gives the right name for each kind.
        if (kind == TGebStore::CfgFile)
            QVERIFY(store.ReadString("Default4", "Prefix", "none") == "none");
        // Flipping both globals before loading proves the load sets them from the store:
        // MultiPbxOn comes back on and NstToIp off.
        MultiPbxOn = false;
        NstToIp = true;
        TGebSatzDefault r = Sentinels();
        r.Load(store, kind, QStringLiteral("4"));
        QVERIFY(MultiPbxOn);
        QVERIFY(!NstToIp);
        // The loaded prefix is in name form with its ';', and PrefixLen and PrefixCount are
        // derived from it.
        QCOMPARE(r.Prefix, QStringLiteral("<STX>;"));
        QCOMPARE(r.PrefixLen, 1);
        QCOMPARE(r.PrefixCount, 1);
        QCOMPARE(r.GebSLen, 80);
        QCOMPARE(r.Dir[1].DirStringAll, QStringLiteral("5,1;7,9"));
        QCOMPARE(r.Dir[3].DirStart, 12);
        QVERIFY(!r.Dir[2].DirUse);
        QCOMPARE(r.Dir[2].DirStart, 77); // not read for a disabled direction
        QCOMPARE(r.COMCfg, s.COMCfg);
        QCOMPARE(r.MultiPBX[1].MPBXTarif, 3);
        QCOMPARE(r.MultiPBX[7].MPBXZeichen, QStringLiteral("-1,"));
        QVERIFY(r.ACKSend && r.isNstAuto && r.ReadAll && !r.Debug && !r.isMeridian);
    }

    // What each reader takes from an empty section, per interface.
    void readersDefaults_data()
    {
        QTest::addColumn<TGebStore>("kind");
        QTest::addColumn<QString>("interface");
        QTest::addColumn<int>("schnittstelle");
        QTest::newRow("serial") << TGebStore::Database << "0" << 0;
        QTest::newRow("files") << TGebStore::Database << "1" << 1;
        QTest::newRow("modem") << TGebStore::Database << "2" << 2;
        QTest::newRow("lan, table") << TGebStore::Database << "3" << 3;
        QTest::newRow("lan, cfg file") << TGebStore::CfgFile << "3" << 3;
        // With no Schnittstelle key the interface reads as 0.
        QTest::newRow("missing") << TGebStore::Database << "" << 0;
    }
    // An empty section must give each field its reader's default, and only the readers for the
    // chosen interface run. Serial fields are read for 0 and 2, file fields for 1, modem fields
    // for 2 and LAN fields for 3; every other field keeps its sentinel.
    void readersDefaults()
    {
        QFETCH(TGebStore, kind);
        QFETCH(QString, interface);
        QFETCH(int, schnittstelle);
        MemIniStore store;
        if (!interface.isEmpty())
            store.WriteString(TGebSatzDefault::SectionName("Default", kind, "1"), "Schnittstelle", interface);
        TGebSatzDefault r = Sentinels();
        NstToIp = false;
        r.Load(store, kind, QStringLiteral("1"));
        for (int d = 1; d <= 4; ++d)
            QVERIFY(!r.Dir[d].DirUse);
        QVERIFY(!r.Trennung);
        QCOMPARE(r.Trenner, QStringLiteral("old")); // separator mode off: not read
        QCOMPARE(r.Prefix, QString());
        QCOMPARE(r.PrefixLen, 0);
        // A missing prefix still counts 1 here, unlike Clear's 0.
        QCOMPARE(r.PrefixCount, 1);
        QCOMPARE(r.GebSLen, 0);
        QVERIFY(!r.SatzPrefix && !r.SatzLength);
        QCOMPARE(r.Schnittstelle, schnittstelle);
        QVERIFY(!r.ACKSend && !r.Debug && !r.isMeridian && !r.isNstAuto);
        QVERIFY(!r.ReadAll); // although Clear sets it on
        QCOMPARE(r.ACKSendTimer, QString());
        QVERIFY(!MultiPbxOn);
        // A missing NSTToIP key reads as on.
        QVERIFY(NstToIp);
        QCOMPARE(r.MultiPBX[1].MPBXTarif, 77); // rows are read only for MultiPBX by marks
        const bool serial = schnittstelle == 0 || schnittstelle == 2;
        QCOMPARE(r.COMName, serial ? QString() : QStringLiteral("old"));
        QCOMPARE(r.COMCfg, serial ? QString() : QStringLiteral("old"));
        QCOMPARE(r.FileMask, schnittstelle == 1 ? QString() : QStringLiteral("old"));
        QCOMPARE(r.FileDir, schnittstelle == 1 ? QString() : QStringLiteral("old"));
        // The file reader sets KillFirst false from an empty section; other interfaces leave the
        // sentinel true, hence the inverted comparison.
        QCOMPARE(r.KillFirst, schnittstelle != 1);
        QCOMPARE(r.TimerTime, schnittstelle == 1 ? 300 : 77);
        QCOMPARE(r.ModemDFUE, schnittstelle == 2 ? QString() : QStringLiteral("old"));
        QCOMPARE(r.ModemCallTimer, schnittstelle == 2 ? QString() : QStringLiteral("old"));
        const QString lanIp = kind == TGebStore::CfgFile ? QStringLiteral("127.0.0.1") : QString();
        QCOMPARE(r.LANIP, schnittstelle == 3 ? lanIp : QStringLiteral("old"));
        QCOMPARE(r.LANTyp, schnittstelle == 3 ? 0 : 77);
        QCOMPARE(r.LANPort, schnittstelle == 3 ? 0 : 77);
        QCOMPARE(r.LANZugang, schnittstelle == 3 ? QString() : QStringLiteral("old"));
    }

    // A value that is not a number falls back to its key's default: 0 for GebSLen, -1 for a
    // direction start and for MPBXTarif, 300 for TimerTime. A flag is on only for "1".
    void notNumbersTakeDefaults()
    {
        MemIniStore store;
        store.WriteString("Default1", "Schnittstelle", "1");
        store.WriteString("Default1", "GebSLen", "achtzig");
        store.WriteString("Default1", "DirUse2", "1");
        store.WriteString("Default1", "DirStart2", "x");
        store.WriteString("Default1", "Debug", "true"); // only "1" is on
        store.WriteString("ASCII1", "TimerTime", "5min");
        store.WriteString("ASCII1", "KillFirst", "1");
        store.WriteString("Default", "MultiPBX", "1");
        store.WriteString("Default", "NSTToIP", "0");
        store.WriteString("MultiPBX1", "MPBXTarif1", "zwei");
        store.WriteString("MultiPBX1", "MPBXTarif2", "4");
        TGebSatzDefault r = Sentinels();
        r.LoadFromDatabase(store, QStringLiteral("1"));
        QCOMPARE(r.GebSLen, 0);
        QCOMPARE(r.Dir[2].DirStart, -1);
        QVERIFY(!r.Debug);
        QCOMPARE(r.TimerTime, 300);
        QVERIFY(r.KillFirst);
        QCOMPARE(r.MultiPBX[1].MPBXTarif, -1);
        QCOMPARE(r.MultiPBX[2].MPBXTarif, 4);
        // MPBXZeichen is absent for row 2 and reads as "-1,", independent of its tarif being read.
        QCOMPARE(r.MultiPBX[2].MPBXZeichen, QStringLiteral("-1,"));
    }

    // An unreadable interface number used to keep the object's previous interface, so a
    // configurator that had module 1 open carried module 1's LAN settings into module 2.
    void unreadableInterfaceReadsAsSerialPort_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("not a number") << "LAN";
        QTest::newRow("out of range") << "7";
        QTest::newRow("empty") << "";
    }
    // Loads module 1 with LAN, then module 2 with a bad interface value into the same object. The
    // value reads as 0, so the serial reader runs and sets COMCfg to empty, which shows nothing
    // from module 1 survives.
    void unreadableInterfaceReadsAsSerialPort()
    {
        QFETCH(QString, value);
        MemIniStore store;
        store.WriteString("Default1", "Schnittstelle", "3");
        store.WriteString("LAN1", "LANIP", "10.1.1.1");
        store.WriteString("Default2", "Schnittstelle", value);
        store.WriteString("Seriell2", "COMName", "COM4");
        TGebSatzDefault r;
        r.LoadFromDatabase(store, QStringLiteral("1"));
        QCOMPARE(r.Schnittstelle, 3);
        r.COMCfg = QStringLiteral("module 1");
        r.LoadFromDatabase(store, QStringLiteral("2"));
        QCOMPARE(r.Schnittstelle, 0);
        QCOMPARE(r.COMName, QStringLiteral("COM4"));
        QCOMPARE(r.COMCfg, QString());
    }

    // PrefixLen is the length of the first field after ControlNameToChar. PrefixCount counts the
    // fields before the first empty one, never below 1. "<STX>A" is not a single name, so it stays
    // six characters long.
    void prefixDerivation_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("len");
        QTest::addColumn<int>("count");
        QTest::newRow("stx and ack") << "<STX>;<ACK>;" << 1 << 2;
        QTest::newRow("empty") << "" << 0 << 1;
        QTest::newRow("only ;") << ";" << 0 << 1;
        QTest::newRow("text prefix") << "AB;CD;EF" << 2 << 3;
        QTest::newRow("stops at empty field") << "<STX>;;<ETX>;" << 1 << 1;
        QTest::newRow("dle as written") << "<DLE>;" << 1 << 1;
        QTest::newRow("dle as 16") << "<16>;" << 1 << 1;
        QTest::newRow("high byte") << "<200>;" << 1 << 1;
        QTest::newRow("name with text") << "<STX>A;" << 6 << 1;
    }
    void prefixDerivation()
    {
        QFETCH(QString, stored);
        QFETCH(int, len);
        QFETCH(int, count);
        MemIniStore store;
        store.WriteString("Default1", "Prefix", stored);
        TGebSatzDefault r;
        r.LoadFromDatabase(store, QStringLiteral("1"));
        QCOMPARE(r.PrefixLen, len);
        QCOMPARE(r.PrefixCount, count);
    }

    // A DLE or high-byte prefix saved by the configurator must frame records after reloading.
    void controlPrefixSurvivesSaveAndLoad_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QString>("stored");
        QTest::newRow("dle") << QStringLiteral("\x10") << "<DLE>;";
        QTest::newRow("euro byte") << QStringLiteral("\u20AC;") << "<128>;";
        QTest::newRow("two prefixes") << QStringLiteral("\x02;\x03") << "<STX>;<ETX>;";
    }
    // Saving names each ';'-separated field through code page 1252 and ends the list with ';'.
    // "\x10" becomes "<DLE>;", and in "\x02;\x03" the last field also gains ';'.
    void controlPrefixSurvivesSaveAndLoad()
    {
        QFETCH(QString, prefix);
        QFETCH(QString, stored);
        MemIniStore store;
        TGebSatzDefault s;
        s.Prefix = prefix;
        QVERIFY(s.SaveToDatabase(store, QStringLiteral("1")));
        QCOMPARE(store.ReadString("Default1", "Prefix", QString()), stored);
        TGebSatzDefault r;
        r.LoadFromDatabase(store, QStringLiteral("1"));
        QCOMPARE(r.PrefixLen, 1);
        const QString first = stored.section(QLatin1Char(';'), 0, 0);
        QCOMPARE(TGebSatzDefault::ControlNameToChar(first), prefix.left(1));
    }

    // With Trennung on, the stored Prefix is ignored and the framing fields keep the values Clear
    // gave them.
    void separatorModeSkipsFraming()
    {
        MemIniStore store;
        store.WriteString("Default1", "Trennung", "1");
        store.WriteString("Default1", "Trenner", "|");
        store.WriteString("Default1", "Prefix", "<STX>;");
        TGebSatzDefault r;
        r.Clear();
        r.LoadFromDatabase(store, QStringLiteral("1"));
        QCOMPARE(r.Trenner, QStringLiteral("|"));
        QCOMPARE(r.Prefix, QString());
        QCOMPARE(r.PrefixCount, 0); // the framer never matches in separator mode
        QCOMPARE(r.PrefixLen, -1);
    }

    // Loading turns backslashes into '/' and adds a trailing '/' to any non-empty text, blank
    // included, without trimming. Saving trims first, and text that trims to nothing stays empty
    // with no '/'.
    void fileDirSeparators_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("loaded");
        QTest::addColumn<QString>("saved");
        QTest::newRow("backslashes") << "C:\\Import"
                                     << "C:/Import/"
                                     << "C:/Import/";
        QTest::newRow("trailing backslash") << "C:\\Import\\"
                                            << "C:/Import/"
                                            << "C:/Import/";
        QTest::newRow("slashes") << "/var/import"
                                 << "/var/import/"
                                 << "/var/import/";
        QTest::newRow("trailing slash") << "/var/import/"
                                        << "/var/import/"
                                        << "/var/import/";
        QTest::newRow("trimmed only on saving") << " /in "
                                                << " /in /"
                                                << "/in/";
        QTest::newRow("empty stays empty") << ""
                                           << ""
                                           << "";
        QTest::newRow("blank stays empty") << "  "
                                           << "  /"
                                           << "";
    }
    void fileDirSeparators()
    {
        QFETCH(QString, stored);
        QFETCH(QString, loaded);
        QFETCH(QString, saved);
        MemIniStore store;
        store.WriteString("Default1", "Schnittstelle", "1");
        store.WriteString("ASCII1", "FileDir", stored);
        TGebSatzDefault r;
        r.LoadFromDatabase(store, QStringLiteral("1"));
        QCOMPARE(r.FileDir, loaded);
        // Putting the raw stored text back tests the save on the unnormalised form rather than the
        // already loaded one.
        r.FileDir = stored;
        QVERIFY(r.SaveToDatabase(store, QStringLiteral("1")));
        QCOMPARE(store.ReadString("ASCII1", "FileDir", "none"), saved);
        QCOMPARE(r.FileDir, saved);
    }

    // Clear resets the direction, MultiPBX, framing, file and serial fields, but keeps the ACK
    // timer, modem and LAN fields as they were. Its defaults (TimerTime 300, ReadAll on, DirStart
    // -1) differ from a default-constructed object's, which the last block checks.
    void clearSetsDefaultsAndKeepsTransportTexts()
    {
        TGebSatzDefault s = Sentinels();
        s.Clear();
        for (int d = 1; d <= 4; ++d) {
            QCOMPARE(s.Dir[d].DirStart, -1);
            QVERIFY(!s.Dir[d].DirUse && !s.Dir[d].DirVerPreise);
            QVERIFY(s.Dir[d].DirString.isEmpty() && s.Dir[d].DirStringAll.isEmpty());
        }
        for (int r = 1; r <= 7; ++r) {
            QCOMPARE(s.MultiPBX[r].MPBXTarif, 0);
            QVERIFY(s.MultiPBX[r].MPBXZeichen.isEmpty());
        }
        QCOMPARE(s.PrefixLen, -1);
        QCOMPARE(s.PrefixCount, 0);
        QCOMPARE(s.GebSLen, 0);
        QCOMPARE(s.Schnittstelle, 0);
        QCOMPARE(s.TimerTime, 300);
        QVERIFY(s.ReadAll);
        QVERIFY(!s.Trennung && !s.SatzPrefix && !s.SatzLength && !s.KillFirst && !s.ACKSend && !s.Debug && !s.isMeridian
            && !s.isNstAuto);
        QVERIFY(s.Prefix.isEmpty() && s.Trenner.isEmpty() && s.COMName.isEmpty() && s.COMCfg.isEmpty()
            && s.FileMask.isEmpty() && s.FileDir.isEmpty());
        for (const QString &kept :
            { s.ACKSendTimer, s.ModemCallTimer, s.ModemDFUE, s.LANIP, s.LANZugang, s.LANPasswort })
            QCOMPARE(kept, QStringLiteral("old"));
        QCOMPARE(s.LANTyp, 77);
        QCOMPARE(s.LANPort, 77);

        const TGebSatzDefault fresh;
        QCOMPARE(fresh.TimerTime, 0);
        QVERIFY(!fresh.ReadAll);
        QCOMPARE(fresh.Dir[1].DirStart, 0);
    }

    // The global keys are one for all modules.
    void globalKeysAreSharedByModules()
    {
        MemIniStore store;
        TGebSatzDefault one;
        MultiPbxOn = true;
        QVERIFY(one.SaveToDatabase(store, QStringLiteral("1")));
        MultiPbxOn = false;
        TGebSatzDefault two;
        QVERIFY(two.SaveToDatabase(store, QStringLiteral("2")));
        // Module 2's save overwrote the Default|MultiPBX row written for module 1; loading module
        // 1 then reads that shared value and turns MultiPbxOn off.
        QCOMPARE(store.ReadString("Default", "MultiPBX", QString()), QStringLiteral("0"));
        MultiPbxOn = true;
        one.LoadFromDatabase(store, QStringLiteral("1"));
        QVERIFY(!MultiPbxOn);
    }

    void layoutRows_data()
    {
        QTest::addColumn<bool>("separated");
        QTest::newRow("fixed") << false;
        QTest::newRow("separator") << true;
    }
    void layoutRows()
    {
        QFETCH(bool, separated);
        MemIniStore store;
        store.WriteString("Gebuehr12", "Stale", "gone after saving");
        TSetGS g = SampleLayout();
        g.DirectionNumber = 1;
        g.Module = QStringLiteral("2");
        g.Separated = separated;
        // false means the direction is in use; true makes the save only erase its section. Either
        // way the section is erased first, so the stale key is gone.
        QVERIFY(g.SaveToDatabase(store, false));
        QCOMPARE(Rows(store), SampleLayoutRows(QStringLiteral("Gebuehr12"), separated));

        TSetGS r = LayoutFor(1, QStringLiteral("2"));
        r.LoadFromDatabase(store);
        QCOMPARE(r.StartDatum.Pos, 1);
        // A separator-form field keeps its position but reads with length 0.
        QCOMPARE(r.StartDatum.Len, separated ? 0 : 8);
        QCOMPARE(r.EndeZeit.Pos, separated ? 3 : -1);
        QCOMPARE(r.EndeDatum.Pos, -1);
        QCOMPARE(r.ASub.Pos, 40);
        QCOMPARE(r.ASub.Len, separated ? 0 : 4);
        QCOMPARE(r.Takte.Pos, -1);
        QCOMPARE(r.PIN.Pos, 66);
        QCOMPARE(r.Zusatz1.Pos, 80);
        QCOMPARE(r.Zusatz9.Pos, -1);
        QVERIFY(r.JahrAuto && r.PINDaten && r.AddZeroAmt);
        QCOMPARE(r.PINPosition, 1);
        QCOMPARE(r.KlingelDauerForm, QStringLiteral("ss"));
        QCOMPARE(r.DelZeroDir, 3);
        QCOMPARE(r.AmtAnlStr, QStringLiteral("0;00"));
        QCOMPARE(r.TimeMode, 2); // no end date: the end follows from start and duration
    }

    void disabledLayoutOnlyErases()
    {
        MemIniStore store;
        TSetGS g = SampleLayout();
        g.DirectionNumber = 3;
        g.Module = QStringLiteral("1");
        // Saving with true removes every row of Gebuehr31, including one the layout never wrote,
        // and writes none. Gebuehr3 is a different section and survives.
        QVERIFY(g.SaveToDatabase(store, false));
        store.WriteString("Gebuehr31", "Other", "x");
        store.WriteString("Gebuehr3", "Kept", "other module's section");
        QVERIFY(g.SaveToDatabase(store, true));
        QCOMPARE(Rows(store), QStringList({ "Gebuehr3|Kept|other module's section" }));
    }

    // With PINPosition 0 the PIN is found by a code. GebPIN is stored as code,length, and on
    // loading the position is left alone. With PINDaten off the key is written empty rather than
    // left out, so the "none" default is not returned.
    void pinForms()
    {
        MemIniStore store;
        TSetGS g = LayoutFor(2, QStringLiteral("1"));
        g.PINDaten = true;
        g.PINPosition = 0;
        g.PINCode = QStringLiteral("*7");
        g.PIN = { 12, 4 };
        QVERIFY(g.SaveToDatabase(store, false));
        QCOMPARE(store.ReadString("Gebuehr21", "GebPIN", "none"), QStringLiteral("*7,4"));
        TSetGS r = LayoutFor(2, QStringLiteral("1"));
        r.PIN = { 33, 0 };
        r.LoadFromDatabase(store);
        QCOMPARE(r.PINPosition, 0);
        QCOMPARE(r.PINCode, QStringLiteral("*7"));
        QCOMPARE(r.PIN.Len, 4);
        QCOMPARE(r.PIN.Pos, 33); // the position is not used with a PIN code

        g.PINDaten = false;
        QVERIFY(g.SaveToDatabase(store, false));
        QCOMPARE(store.ReadString("Gebuehr21", "GebPIN", "none"), QString());
    }

    // One reader for both value forms; each row is one stored value and what it reads as.
    void layoutReading_data()
    {
        // Most keys store pos,len;flag or pos;flag. A missing or 0 flag gives -1 and 0, and the
        // pos;flag form gives length 0. The Sub, Buendel and Takte keys store pos or pos,len with
        // no flag. A part that is not a number falls back by itself: position to -1, length to 0.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("len");
        QTest::newRow("flag 0 wins over a position") << "GebStartDatumPos"
                                                     << "3,5;0" << -1 << 0;
        QTest::newRow("fixed form") << "GebStartDatumPos"
                                    << "3,5;1" << 3 << 5;
        QTest::newRow("separator form") << "GebStartDatumPos"
                                        << "4;1" << 4 << 0;
        QTest::newRow("missing key") << "GebStartDatumPos" << QString() << -1 << 0;
        QTest::newRow("no flag") << "GebDauerPos"
                                 << "3,5" << -1 << 0;
        QTest::newRow("position not a number") << "GebZusatz4"
                                               << "x,5;1" << -1 << 5;
        QTest::newRow("length not a number") << "GebZusatz4"
                                             << "7,y;1" << 7 << 0;
        QTest::newRow("pair separator form") << "GebASubPos"
                                             << "7" << 7 << 0;
        QTest::newRow("pair fixed form") << "GebBSubPos"
                                         << "20,15" << 20 << 15;
        QTest::newRow("pair not a number") << "GebBuendelPos"
                                           << "zwei" << -1 << 0;
        QTest::newRow("pair missing") << "GebBSubPos" << QString() << -1 << 0;
    }
    void layoutReading()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(int, pos);
        QFETCH(int, len);
        MemIniStore store;
        // Takte uses the flagless pair form, so "50,3" reads as position 50, length 3 in every
        // row.
        store.WriteString("Gebuehr41", "GebTaktePos", "50,3");
        if (!value.isNull())
            store.WriteString("Gebuehr41", key, value);
        TSetGS r = LayoutFor(4, QStringLiteral("1"));
        r.LoadFromDatabase(store);
        // The fields are copied after loading, so the map holds the loaded values.
        const QMap<QString, TPosLen> fields = {
            { "GebStartDatumPos", r.StartDatum },
            { "GebDauerPos", r.Dauer },
            { "GebZusatz4", r.Zusatz4 },
            { "GebASubPos", r.ASub },
            { "GebBSubPos", r.BSub },
            { "GebBuendelPos", r.Buendel },
            { "GebTaktePos", r.Takte },
        };
        QCOMPARE(fields[key].Pos, pos);
        QCOMPARE(fields[key].Len, len);
        if (key != QLatin1String("GebTaktePos")) {
            QCOMPARE(r.Takte.Pos, 50); // a failing key affects only its own pair
            QCOMPARE(r.Takte.Len, 3);
        }
    }

    // PINDaten 0 overrides the stored PIN: the position form becomes 1 and the pair is cleared.
    // For a flag, the text before ';' decides, so "1;x" and "1;0" both read as on. An absent
    // PINPosition reads as 1, and an unreadable DelZeroDir as 0 rather than the previous 2.
    void pinDataOffClearsPin()
    {
        MemIniStore store;
        store.WriteString("Gebuehr11", "PINDaten", "0");
        store.WriteString("Gebuehr11", "PINPosition", "0");
        store.WriteString("Gebuehr11", "GebPIN", "12,4");
        TSetGS r = LayoutFor(1, QStringLiteral("1"));
        r.LoadFromDatabase(store);
        QCOMPARE(r.PINPosition, 1);
        QCOMPARE(r.PIN.Pos, -1);
        QCOMPARE(r.PIN.Len, 0);

        MemIniStore flags;
        flags.WriteString("Gebuehr11", "PINDaten", "1;x");
        flags.WriteString("Gebuehr11", "GebJahrAuto", "1;0");
        flags.WriteString("Gebuehr11", "GebPIN", "12,4");
        flags.WriteString("Gebuehr11", "DelZeroDir", "zwei");
        r.DelZeroDir = 2;
        r.LoadFromDatabase(flags);
        QVERIFY(r.PINDaten && r.JahrAuto);
        QCOMPARE(r.PINPosition, 1); // absent: own position
        QCOMPARE(r.PIN.Pos, 12);
        QCOMPARE(r.DelZeroDir, 0);
    }

    // A missing duration gives 1 whatever else is present; otherwise a missing end date gives 2, a
    // missing start date 3, and all three present give 0.
    void timeMode_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("duration");
        QTest::addColumn<int>("mode");
        QTest::newRow("all present") << 1 << 10 << 20 << 0;
        QTest::newRow("no duration") << 1 << 10 << -1 << 1;
        QTest::newRow("nothing at all") << -1 << -1 << -1 << 1;
        QTest::newRow("no end date") << 1 << -1 << 20 << 2;
        QTest::newRow("no start date") << -1 << 10 << 20 << 3;
    }
    void timeMode()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, duration);
        QFETCH(int, mode);
        MemIniStore store;
        const auto put = [&](const char *key, int pos) {
            if (pos >= 0)
                store.WriteString("Gebuehr11", key, QStringLiteral("%1,8;1").arg(pos));
        };
        put("GebStartDatumPos", start);
        put("GebEndeDatumPos", end);
        put("GebDauerPos", duration);
        TSetGS r = LayoutFor(1, QStringLiteral("1"));
        r.LoadFromDatabase(store);
        QCOMPARE(r.TimeMode, mode);
        // Recomputing on the loaded layout must agree with what the load stored.
        QCOMPARE(r.CalcTimeMode(), mode);
    }

    void failedWriteIsReported()
    {
        MemIniStore store;
        store.setFailWrites(true);
        TGebSatzDefault s = FixedModeSettings();
        QVERIFY(!s.SaveToDatabase(store, QStringLiteral("1")));
        QCOMPARE(store.rows().size(), 1); // stops at the first failed write
        TSetGS g = SampleLayout();
        g.DirectionNumber = 1;
        g.Module = QStringLiteral("1");
        QVERIFY(!g.SaveToDatabase(store, false));
        TSetGS a, b, c, d;
        // SaveImportModule must also report a failure from the parts it saves.
        QVERIFY(!SaveImportModule(
            store, TGebStore::Database, QStringLiteral("1"), s, { &a, &b, &c, &d }, { true, true, true, true }));
    }

    void moduleSaveAndLoad()
    {
        MemIniStore store;
        TGebSatzDefault s = FixedModeSettings();
        s.Trennung = true;
        TSetGS layouts[4] = { SampleLayout(), SampleLayout(), SampleLayout(), SampleLayout() };
        // Layout i is saved as direction i+1 of module 3. Directions marked false get no rows, and
        // the separator-form rows show the module's Trennung carried into the layouts.
        QVERIFY(SaveImportModule(store, TGebStore::Database, QStringLiteral("3"), s,
            { &layouts[0], &layouts[1], &layouts[2], &layouts[3] }, { true, false, true, false }));
        QCOMPARE(RowsOf(store, "Gebuehr13"), SampleLayoutRows("Gebuehr13", true));
        QVERIFY(RowsOf(store, "Gebuehr23").isEmpty());
        QCOMPARE(RowsOf(store, "Gebuehr33").size(), 36);
        QVERIFY(RowsOf(store, "Gebuehr43").isEmpty());

        TGebSatzDefault r;
        TSetGS read[4];
        // The load sets each layout's direction and module itself. Direction 2 has no rows, so its
        // fields read as -1 and its TimeMode as 1.
        LoadImportModule(
            store, TGebStore::Database, QStringLiteral("3"), r, { &read[0], &read[1], &read[2], &read[3] });
        QVERIFY(r.Trennung);
        QCOMPARE(read[2].DirectionNumber, 3);
        QCOMPARE(read[2].Module, QStringLiteral("3"));
        QCOMPARE(read[2].ASub.Pos, 40);
        QCOMPARE(read[1].ASub.Pos, -1);
        QCOMPARE(read[1].TimeMode, 1);
    }
};

QTEST_GUILESS_MAIN(TestGebuehr)
#include "tst_gebuehr.moc"
