/*
 * Checks the functions that copy configurator settings between model data (TSetGS for a record
 * layout, TGebSatzDefault for base settings, an ini store for MultiPBX rows) and the view structs
 * that hold the controls' values (TLayoutView, TBaseView, TMultiPbxRowView). ShowLayout and
 * ReadLayout, and ShowBaseSettings and ReadBaseSettings, go in opposite directions, and several
 * tests run one after the other to check that values survive the round trip. The tests change the
 * globals MultiPbxOn and NstToIp, so init sets them back before every test. The last tests cover
 * the configuration file: its name, its backup, the line each value becomes, and the file dialog's
 * filter.
 */
#include "MemIniStore.h"
#include "MyIniFil.h"
#include "UCfgFiles.h"
#include "UCfgFormModel.h"
#include "UGebuehr.h"
#include "UMemIniStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The rules that move values between the configurator's controls and the settings model.
class TestCfgFormModel : public QObject
{
    Q_OBJECT
private slots:
    // Runs before each test function; multiPbxRowsStoreTheSlot and multiPbxRowsOnlyWhileOn change
    // these globals.
    void init()
    {
        MultiPbxOn = false;
        NstToIp = true;
    }
    void showLayoutFixed();
    void showLayoutSeparated();
    void showLayoutChoices_data();
    void showLayoutChoices();
    void readLayout();
    void layoutRoundTrip();
    void timerTime_data();
    void timerTime();
    void comPort();
    void otherInterfacesKeepTheirValues();
    void ackWithModem();
    void directionsAndPrefix();
    void tariffChoicesWithGaps();
    void multiPbxRowsStoreTheSlot();
    void multiPbxRowsOnlyWhileOn();
    void lanPortRange_data();
    void lanPortRange();
    void backupBesideTheFile();
    void cfgFileName();
    void cfgFileLines_data();
    void cfgFileLines();
    void dialogFilter_data();
    void dialogFilter();
};

// Builds a layout whose every field is absent, position -1 and length 0, which ShowLayout shows as
// unchecked and empty; PINPosition 1 is the "own position" choice of showLayoutChoices.
static TSetGS absentLayout(bool separated)
{
    TSetGS l;
    for (TPosLen *p : { &l.StartDatum, &l.StartZeit, &l.EndeDatum, &l.EndeZeit, &l.Dauer, &l.KlingelDatum,
             &l.KlingelZeit, &l.KlingelDauer, &l.ASub, &l.BSub, &l.Takte, &l.Buendel, &l.PIN })
        *p = { -1, 0 };
    // The extra fields are numbered 1 to 9 and are reached through the pointer Zusatz(k) returns.
    for (int k = 1; k <= 9; ++k)
        *l.Zusatz(k) = { -1, 0 };
    l.Separated = separated;
    l.PINPosition = 1;
    return l;
}

void TestCfgFormModel::showLayoutFixed()
{
    TSetGS l = absentLayout(false);
    // EndeDatum gets the same {5,0} as StartDatum but, with length 0, shows as unchecked with an
    // empty edit in Dates[2]; Dauer {20,8} shows as "20,8".
    l.StartDatum = { 5, 0 };
    l.StartDatumForm = QStringLiteral("dd.mm.yy");
    l.EndeDatum = { 5, 0 };
    l.Dauer = { 20, 8 };
    l.DauerForm = QStringLiteral("hh:nn:ss");
    l.ASub = { 7, 0 };
    l.BSub = { 30, 20 };
    *l.Zusatz(3) = { 60, 4 };
    // Dates[0], [2] and [4] hold StartDatum, EndeDatum and Dauer; Plain[0] and [1] hold ASub and
    // BSub; Extra[k-1] holds Zusatz k.
    TLayoutView v;
    ShowLayout(l, v);
    // The start date counts as present by its position, every other field by its length.
    QVERIFY(v.Dates[0].Checked);
    QCOMPARE(v.Dates[0].Pos, QStringLiteral("5,0"));
    QCOMPARE(v.Dates[0].Form, QStringLiteral("dd.mm.yy"));
    QVERIFY(!v.Dates[2].Checked);
    QCOMPARE(v.Dates[2].Pos, QString());
    QVERIFY(v.Dates[4].Checked);
    QCOMPARE(v.Dates[4].Pos, QStringLiteral("20,8"));
    QCOMPARE(v.Plain[0], QString()); // extension of length 0 shows nothing
    QCOMPARE(v.Plain[1], QStringLiteral("30,20"));
    QVERIFY(v.Extra[2].Checked);
    QCOMPARE(v.Extra[2].Pos, QStringLiteral("60,4"));
    QVERIFY(!v.Extra[0].Checked);
}

void TestCfgFormModel::showLayoutSeparated()
{
    // With Separated set, an edit holds only the position, and a field is present with length 0:
    // Dauer {4,0} shows "4", and Zusatz9 at position 0 is still checked.
    TSetGS l = absentLayout(true);
    l.Dauer = { 4, 0 };
    l.DauerForm = QStringLiteral("ss");
    l.ASub = { 7, 0 };
    *l.Zusatz(9) = { 0, 0 };
    TLayoutView v;
    ShowLayout(l, v);
    QVERIFY(v.Dates[4].Checked);
    QCOMPARE(v.Dates[4].Pos, QStringLiteral("4"));
    QCOMPARE(v.Dates[4].Form, QStringLiteral("ss"));
    QVERIFY(!v.Dates[0].Checked);
    QCOMPARE(v.Plain[0], QStringLiteral("7"));
    QCOMPARE(v.Plain[1], QString());
    QVERIFY(v.Extra[8].Checked);
    QCOMPARE(v.Extra[8].Pos, QStringLiteral("0"));
}

void TestCfgFormModel::showLayoutChoices_data()
{
    QTest::addColumn<int>("pinPosition");
    QTest::addColumn<int>("delZeroDir");
    QTest::addColumn<int>("shownPin");
    QTest::addColumn<int>("shownDel");
    QTest::addColumn<QString>("pinEdit");
    // With PIN position 0 the PIN edit shows the PIN code "*7"; every other choice shows the PIN
    // field's position 12.
    QTest::newRow("code in the number") << 0 << 2 << 0 << 2 << "*7";
    QTest::newRow("own position") << 1 << 0 << 1 << 0 << "12";
    // Above the last item the last is chosen; below 0 none.
    QTest::newRow("above") << 5 << 9 << 1 << 3 << "12";
    QTest::newRow("below") << -2 << -1 << -1 << -1 << "12";
}

void TestCfgFormModel::showLayoutChoices()
{
    QFETCH(int, pinPosition);
    QFETCH(int, delZeroDir);
    TSetGS l = absentLayout(false);
    l.PINDaten = true;
    l.PINPosition = pinPosition;
    l.PINCode = QStringLiteral("*7");
    l.PIN = { 12, 4 };
    l.DelZeroDir = delZeroDir;
    TLayoutView v;
    ShowLayout(l, v);
    QTEST(v.PINPosition, "shownPin");
    QTEST(v.DelZeroDir, "shownDel");
    QTEST(v.PINPos, "pinEdit");
    // The length edit shows 4 whichever choice is made.
    QCOMPARE(v.PINLen, QStringLiteral("4"));
}

void TestCfgFormModel::readLayout()
{
    TLayoutView v;
    // Dates[1] is StartZeit; an unchecked row is absent whatever its edits hold, and the typed
    // form hh'nn'ss is stored as hh:nn:ss.
    v.Dates[1] = { true, QStringLiteral("9,6"), QStringLiteral("hh'nn'ss") };
    v.Dates[2] = { false, QStringLiteral("1,8"), QStringLiteral("dd.mm.yy") };
    // A checked date with a single number takes it as the position with length 0: Dauer becomes
    // {12,0}.
    v.Dates[4] = { true, QStringLiteral("12"), QString() };
    // An unreadable position "x" gives -1 while the length 3 is still taken; the empty Plain[3]
    // leaves Buendel absent.
    v.Plain[0] = QStringLiteral("x,3");
    v.Plain[3] = QString();
    v.Extra[0] = { true, QStringLiteral("40,2"), QString() };
    v.PINDaten = true;
    v.PINPosition = 0;
    v.PINPos = QStringLiteral("*7");
    // With PIN position 0, the PIN edit's text becomes PINCode and the PIN field stays absent; the
    // unreadable length "vier" gives 0.
    v.PINLen = QStringLiteral("vier");
    v.DelZeroDir = 3;
    v.AmtAnlStr = QStringLiteral("0;00");
    v.AddZeroAmt = true;
    TSetGS l;
    ReadLayout(v, l);
    QCOMPARE(l.StartZeit.Pos, 9);
    QCOMPARE(l.StartZeit.Len, 6);
    QCOMPARE(l.StartZeitForm, QStringLiteral("hh:nn:ss")); // ' is the typed form of :
    QCOMPARE(l.EndeDatum.Pos, -1); // unchecked: absent, whatever the edits hold
    QCOMPARE(l.EndeDatum.Len, 0);
    QCOMPARE(l.EndeDatumForm, QString());
    QCOMPARE(l.Dauer.Pos, 12);
    QCOMPARE(l.Dauer.Len, 0);
    QCOMPARE(l.ASub.Pos, -1);
    QCOMPARE(l.ASub.Len, 3);
    QCOMPARE(l.Buendel.Pos, -1);
    QCOMPARE(l.Zusatz1.Pos, 40);
    QCOMPARE(l.Zusatz1.Len, 2);
    QCOMPARE(l.PINPosition, 0);
    QCOMPARE(l.PINCode, QStringLiteral("*7"));
    QCOMPARE(l.PIN.Pos, -1);
    QCOMPARE(l.PIN.Len, 0);
    QCOMPARE(l.DelZeroDir, 3);
    QCOMPARE(l.AmtAnlStr, QStringLiteral("0;00"));
    QVERIFY(l.AddZeroAmt);
    QVERIFY(l.PINDaten);
}

void TestCfgFormModel::layoutRoundTrip()
{
    TSetGS l = absentLayout(false);
    l.StartDatum = { 1, 8 };
    l.StartDatumForm = QStringLiteral("dd.mm.yy");
    l.KlingelDauer = { 50, 4 };
    l.KlingelDauerForm = QStringLiteral("ssss");
    l.ASub = { 10, 4 };
    l.BSub = { 15, 20 };
    l.Takte = { 36, 5 };
    l.Buendel = { 42, 3 };
    *l.Zusatz(5) = { 70, 9 };
    l.JahrAuto = true;
    l.PINDaten = true;
    l.PIN = { 45, 4 };
    TLayoutView v;
    ShowLayout(l, v);
    // Reading into a fresh absent layout, with EndeZeit among the fields compared, shows that
    // absent fields come back absent too.
    TSetGS back = absentLayout(false);
    ReadLayout(v, back);
    // Pointers to members let one loop compare Pos and Len of every listed field.
    for (auto f : { &TSetGS::StartDatum, &TSetGS::KlingelDauer, &TSetGS::ASub, &TSetGS::BSub, &TSetGS::Takte,
             &TSetGS::Buendel, &TSetGS::Zusatz5, &TSetGS::PIN, &TSetGS::EndeZeit }) {
        QCOMPARE((back.*f).Pos, (l.*f).Pos);
        QCOMPARE((back.*f).Len, (l.*f).Len);
    }
    QCOMPARE(back.KlingelDauerForm, l.KlingelDauerForm);
    QCOMPARE(back.JahrAuto, true);
}

void TestCfgFormModel::timerTime_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored");
    // Stored seconds: 0 becomes 1, an empty edit gives 60, and a plain number within range is
    // kept.
    QTest::newRow("zero") << "0" << 1;
    QTest::newRow("empty") << "" << 60;
    QTest::newRow("plain") << "300" << 300;
    // Eight digits fit the edit but not the importer's millisecond timer.
    QTest::newRow("too large") << "99999999" << MaxTimerTimeSeconds;
}

void TestCfgFormModel::timerTime()
{
    QFETCH(QString, typed);
    TBaseView v;
    v.Schnittstelle = InterfaceAscii;
    v.TimerTime = typed;
    TGebSatzDefault s;
    ReadBaseSettings(v, TTariffChoices(), s);
    QTEST(s.TimerTime, "stored");
    QCOMPARE(v.TimerTime, QString::number(s.TimerTime)); // the edit shows the value taken
}

void TestCfgFormModel::comPort()
{
    TGebSatzDefault s;
    s.Schnittstelle = InterfaceSerial;
    TBaseView v;
    v.ComPort = 4;
    // The fresh settings hold an empty COMName, so the port index 4 set before is replaced by -1.
    ShowBaseSettings(s, TTariffChoices(), v);
    // An empty name selects no port instead of the first one beginning with "".
    QCOMPARE(v.ComPort, -1);
    ReadBaseSettings(v, TTariffChoices(), s);
    QCOMPARE(s.COMName, QString());
    // COMCfg is rebuilt as the full key=value string from the view's serial choices even when no
    // port is chosen.
    QCOMPARE(
        s.COMCfg, QStringLiteral("baud=300 parity=E data=7 stop=1 xon=off odsr=off octs=off dtr=off rts=off idsr=off"));

    s.COMName = QStringLiteral("COM2");
    s.COMCfg = QStringLiteral("baud=9600 parity=N data=8 stop=1 xon=on odsr=off octs=off dtr=on rts=off idsr=off");
    ShowBaseSettings(s, TTariffChoices(), v);
    // COM2 is at index 1; ComCfg holds an index for each setting, so baud=9600 shows as choice 7
    // and xon=on and dtr=on as 1.
    QCOMPARE(v.ComPort, 1);
    QCOMPARE(v.ComCfg[ckBaud], 7);
    QCOMPARE(v.ComCfg[ckXon], 1);
    QCOMPARE(v.ComCfg[ckDtr], 1);
    TGebSatzDefault back;
    back.Schnittstelle = InterfaceSerial;
    // Reading the shown view into fresh settings gives back the same name and configuration
    // string.
    ReadBaseSettings(v, TTariffChoices(), back);
    QCOMPARE(back.COMName, s.COMName);
    QCOMPARE(back.COMCfg, s.COMCfg);

    // A device path is a port of its own, offered when the machine has it and kept when it has not.
    TBaseView withMachine;
    // The two device paths follow the built-in names: 20 of those plus 2 paths make 22, with
    // /dev/ttyUSB0 last at index 21.
    withMachine.ComPorts = ComPortNames({ QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0") });
    QCOMPARE(withMachine.ComPorts.size(), 22);
    s.COMName = QStringLiteral("/dev/ttyUSB0");
    ShowBaseSettings(s, TTariffChoices(), withMachine);
    QCOMPARE(withMachine.ComPort, 21);
    // A path missing from the list is appended (23 entries) and selected, so reading keeps it.
    s.COMName = QStringLiteral("/dev/ttyACM3");
    ShowBaseSettings(s, TTariffChoices(), withMachine);
    QCOMPARE(withMachine.ComPorts.size(), 23);
    QCOMPARE(withMachine.ComPorts.at(withMachine.ComPort), QStringLiteral("/dev/ttyACM3"));
    ReadBaseSettings(withMachine, TTariffChoices(), back);
    QCOMPARE(back.COMName, QStringLiteral("/dev/ttyACM3"));
}

void TestCfgFormModel::otherInterfacesKeepTheirValues()
{
    TGebSatzDefault s;
    s.Schnittstelle = InterfaceLan;
    s.COMName = QStringLiteral("COM3");
    s.COMCfg = QStringLiteral("baud=1200");
    s.FileDir = QStringLiteral("/in/");
    TBaseView v;
    v.Schnittstelle = InterfaceLan;
    v.ComPort = 9;
    v.FileDir = QStringLiteral("/elsewhere");
    v.LANTyp = 1;
    v.LANIP = QStringLiteral("10.1.2.3");
    v.LANPort = QStringLiteral("2000");
    // For a LAN interface only the LAN fields are taken, with the port text "2000" read as a
    // number; the serial and file settings keep their stored values although the view holds
    // others.
    ReadBaseSettings(v, TTariffChoices(), s);
    QCOMPARE(s.COMName, QStringLiteral("COM3"));
    QCOMPARE(s.COMCfg, QStringLiteral("baud=1200"));
    QCOMPARE(s.FileDir, QStringLiteral("/in/"));
    QCOMPARE(s.LANTyp, 1);
    QCOMPARE(s.LANPort, 2000);
    QCOMPARE(s.LANIP, QStringLiteral("10.1.2.3"));

    // Showing a LAN module leaves the serial controls as they were.
    TBaseView shown;
    shown.ComPort = 5;
    shown.FileMask = QStringLiteral("*.txt");
    ShowBaseSettings(s, TTariffChoices(), shown);
    QCOMPARE(shown.ComPort, 5);
    QCOMPARE(shown.FileMask, QStringLiteral("*.txt"));
    QCOMPARE(shown.LANPort, QStringLiteral("2000"));
}

void TestCfgFormModel::ackWithModem()
{
    TGebSatzDefault s;
    s.ACKSend = true;
    s.ACKSendTimer = QStringLiteral("3");
    s.Schnittstelle = InterfaceSerial;
    TBaseView v;
    ShowBaseSettings(s, TTariffChoices(), v);
    QVERIFY(v.AckSend);
    // With a modem interface the acknowledge box shows off although ACKSend is true, while its
    // timer edit still shows the stored 3.
    s.Schnittstelle = InterfaceModem;
    ShowBaseSettings(s, TTariffChoices(), v);
    QVERIFY(!v.AckSend);
    QCOMPARE(v.AckTimer, QStringLiteral("3"));
}

// Model directions are counted from 1 and view rows from 0: Dir[1] shows in row 0, and view row 2
// is read into Dir[3].
void TestCfgFormModel::directionsAndPrefix()
{
    TGebSatzDefault s;
    s.Dir[1] = { 5, true, QStringLiteral("A"), true, QStringLiteral("5,A;9,B") };
    // A start of -1 marks the direction as unused, although its DirStringAll still holds text.
    s.Dir[2] = { -1, false, QString(), true, QStringLiteral("stale") };
    s.Prefix = QStringLiteral("<STX>;");
    TBaseView v;
    v.DirVerPreise[1] = false;
    v.DirMark[1] = QStringLiteral("typed");
    ShowBaseSettings(s, TTariffChoices(), v);
    QCOMPARE(v.DirMark[0], QStringLiteral("5,A;9,B"));
    QVERIFY(v.DirVerPreise[0]);
    QCOMPARE(v.DirMark[1], QString()); // an unused direction's mark is emptied ...
    QVERIFY(!v.DirVerPreise[1]); // ... and its "Verpreisen" box keeps its state
    QCOMPARE(v.Prefix, QStringLiteral("<STX>;"));

    v.DirUse[2] = true;
    // The mark "12,I" is split into DirStart 12 and DirString "I", and is also kept whole in
    // DirStringAll.
    v.DirMark[2] = QStringLiteral("12,I");
    // A typed STX character is stored as the name <STX>, the form in which the model's prefix was
    // shown above.
    v.Prefix = QStringLiteral("\x02") + QStringLiteral("AB;");
    ReadBaseSettings(v, TTariffChoices(), s);
    QCOMPARE(s.Dir[3].DirStart, 12);
    QCOMPARE(s.Dir[3].DirString, QStringLiteral("I"));
    QCOMPARE(s.Dir[3].DirStringAll, QStringLiteral("12,I"));
    // Dir[2], whose view row is not in use, ends with start -1 and no stored mark.
    QCOMPARE(s.Dir[2].DirStart, -1);
    QCOMPARE(s.Dir[2].DirStringAll, QString());
    QCOMPARE(s.Prefix, QStringLiteral("<STX>AB;"));
}

void TestCfgFormModel::tariffChoicesWithGaps()
{
    MemIniStore store;
    // Slot 0 is a tariff like any other: the importer prices by it.
    store.WriteString(QStringLiteral("Tarif0"), QStringLiteral("Name"), QStringLiteral("Standard"));
    store.WriteString(QStringLiteral("Tarif2"), QStringLiteral("Name"), QStringLiteral("Klinik"));
    store.WriteString(QStringLiteral("Tarif5"), QStringLiteral("Name"), QStringLiteral("Privat"));
    // Tarif32 is not offered; the list ends with Privat.
    store.WriteString(QStringLiteral("Tarif32"), QStringLiteral("Name"), QStringLiteral("beyond"));
    const TTariffChoices t(store);
    // Entry 0 is an empty name that stands for slot -1; entries 1 to 3 map to slots 0, 2 and 5,
    // and slots without a name are skipped.
    QCOMPARE(t.Names(),
        QStringList({ QString(), QStringLiteral("Standard"), QStringLiteral("Klinik"), QStringLiteral("Privat") }));
    QCOMPARE(t.SlotOfEntry(1), 0);
    QCOMPARE(t.SlotOfEntry(3), 5);
    QCOMPARE(t.SlotOfEntry(0), -1);
    QCOMPARE(t.SlotOfEntry(-1), -1);
    QCOMPARE(t.EntryOfSlot(0), 1);
    QCOMPARE(t.EntryOfSlot(5), 3);
    QCOMPARE(t.EntryOfSlot(-1), 0);
    QCOMPARE(t.EntryOfSlot(3), -1); // slot without a name: nothing chosen
}

void TestCfgFormModel::multiPbxRowsStoreTheSlot()
{
    TTariffChoices t;
    t.Add(2, QStringLiteral("Klinik"));
    t.Add(5, QStringLiteral("Privat"));
    MultiPbxOn = true;
    NstToIp = false;
    TMultiPbxRowView rows[MultiPbxRowCount];
    // A row's Entry is an index into the list {empty, Klinik, Privat}: 2 means Privat in slot 5,
    // and 0 the empty choice, slot -1.
    rows[0] = { QStringLiteral("1,A"), 2 };
    rows[1] = { QStringLiteral("1,B"), 0 };
    MemIniStore store;
    // Rows are written only while MultiPbxOn is set.
    QVERIFY(WriteMultiPbxRows(store, QStringLiteral("MultiPBX3"), t, rows));
    // The importer prices with tariff 5, not with the second position of the list.
    QCOMPARE(store.ReadString(QStringLiteral("MultiPBX3"), QStringLiteral("MPBXTarif1"), {}), QStringLiteral("5"));
    QCOMPARE(store.ReadString(QStringLiteral("MultiPBX3"), QStringLiteral("MPBXTarif2"), {}), QStringLiteral("-1"));
    QCOMPARE(store.ReadString(QStringLiteral("MultiPBX3"), QStringLiteral("MPBXTarif7"), {}), QStringLiteral("-1"));
    QCOMPARE(store.ReadString(QStringLiteral("MultiPBX3"), QStringLiteral("MPBXZeichen1"), {}), QStringLiteral("1,A"));
    QCOMPARE(store.rows().size(), 14);

    TMultiPbxRowView back[MultiPbxRowCount];
    // The section is found without regard to letter case, and slot 5 maps back to entry 2.
    ReadMultiPbxRows(store, QStringLiteral("multipbx3"), t, back);
    QCOMPARE(back[0].Entry, 2);
    QCOMPARE(back[1].Entry, 0);
    QCOMPARE(back[1].Zeichen, QStringLiteral("1,B"));

    // A stored tariff no entry shows (a slot without a name, a value that is no number) is kept
    // and written back as it was while no other entry is chosen.
    store.WriteString(QStringLiteral("MultiPBX3"), QStringLiteral("MPBXTarif3"), QStringLiteral("3"));
    store.WriteString(QStringLiteral("MultiPBX3"), QStringLiteral("MPBXTarif4"), QStringLiteral("x"));
    ReadMultiPbxRows(store, QStringLiteral("MultiPBX3"), t, back);
    // Slot 3 has no name and "x" is not a number, so neither row shows an entry.
    QCOMPARE(back[2].Entry, -1);
    QCOMPARE(back[3].Entry, -1);
    // Row 3 stays unchosen and writes its stored 3 again; row 4, set to entry 1 (Klinik), writes
    // slot 2.
    back[3].Entry = 1; // chosen anew
    MemIniStore again;
    QVERIFY(WriteMultiPbxRows(again, QStringLiteral("MultiPBX3"), t, back));
    QCOMPARE(again.ReadString(QStringLiteral("MultiPBX3"), QStringLiteral("MPBXTarif3"), {}), QStringLiteral("3"));
    QCOMPARE(again.ReadString(QStringLiteral("MultiPBX3"), QStringLiteral("MPBXTarif4"), {}), QStringLiteral("2"));
    TBaseView keptView;
    keptView.Rows[2] = back[2];
    TGebSatzDefault kept;
    // The model keeps the stored slot 3 for that row too; MultiPBX is counted from 1, so view row
    // 2 lands in MultiPBX[3].
    ReadBaseSettings(keptView, t, kept);
    QCOMPARE(kept.MultiPBX[3].MPBXTarif, 3);

    // The model takes the slot too.
    TBaseView v;
    v.Rows[0] = rows[0];
    TGebSatzDefault s;
    ReadBaseSettings(v, t, s);
    QCOMPARE(s.MultiPBX[1].MPBXTarif, 5);
    QCOMPARE(s.MultiPBX[2].MPBXTarif, -1);
    TBaseView shown;
    ShowBaseSettings(s, t, shown);
    // Showing maps slot 5 back to entry 2 and turns the MultiPbx box on.
    QCOMPARE(shown.Rows[0].Entry, 2);
    QVERIFY(shown.MultiPbx);
}

void TestCfgFormModel::multiPbxRowsOnlyWhileOn()
{
    MultiPbxOn = false;
    TMultiPbxRowView rows[MultiPbxRowCount];
    rows[0] = { QStringLiteral("1,A"), 1 };
    MemIniStore store;
    // With MultiPbxOn false, writing stores nothing and still reports success.
    QVERIFY(WriteMultiPbxRows(store, QStringLiteral("MultiPBX"), TTariffChoices(), rows));
    QVERIFY(store.rows().isEmpty());
    store.WriteString(QStringLiteral("MultiPBX"), QStringLiteral("MPBXZeichen1"), QStringLiteral("stored"));
    // Reading then leaves the rows as they were and ignores the stored key.
    ReadMultiPbxRows(store, QStringLiteral("MultiPBX"), TTariffChoices(), rows);
    QCOMPARE(rows[0].Zeichen, QStringLiteral("1,A"));
}

void TestCfgFormModel::lanPortRange_data()
{
    QTest::addColumn<int>("iface");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("ok");
    // CheckBaseSettings returns an empty message for valid settings: LAN ports must lie in 1 to
    // 65535, and the port is not checked for the serial interface.
    QTest::newRow("lan 0") << InterfaceLan << 0 << false;
    QTest::newRow("lan 1") << InterfaceLan << 1 << true;
    QTest::newRow("lan 65535") << InterfaceLan << 65535 << true;
    QTest::newRow("lan 65536") << InterfaceLan << 65536 << false;
    QTest::newRow("serial ignores the port") << InterfaceSerial << 0 << true;
}

void TestCfgFormModel::lanPortRange()
{
    QFETCH(int, iface);
    QFETCH(int, port);
    TGebSatzDefault s;
    s.Schnittstelle = iface;
    s.LANPort = port;
    QTEST(CheckBaseSettings(s).isEmpty(), "ok");
}

void TestCfgFormModel::backupBesideTheFile()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("anlage.cfg"));
    // The backup lies beside the file, with .cfg replaced by .BAK: anlage.cfg becomes anlage.BAK.
    const QString bakName = dir.filePath(QStringLiteral("anlage.BAK"));
    auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
    };
    QString error;
    // With no file yet, the backup still succeeds.
    QVERIFY(MakeCfgBackup(file, &error)); // nothing to back up
    for (const char *content : { "first", "second" }) {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        QVERIFY(MakeCfgBackup(file, &error));
        QCOMPARE(bytes(file), QByteArray(content)); // the file stays until the new one replaces it
        QCOMPARE(bytes(bakName), QByteArray(content)); // the older backup was replaced
    }
    QVERIFY(!QFile::exists(QStringLiteral("anlage.BAK"))); // not in the working directory

    // A backup loaded to be restored and saved again keeps its content in a backup of its own.
    QVERIFY(MakeCfgBackup(bakName, &error));
    QCOMPARE(bytes(bakName), QByteArray("second"));
    // Backing up anlage.BAK itself appends another suffix, giving anlage.BAK.BAK, as cfgFileName
    // checks for CfgBackupName.
    QCOMPARE(bytes(bakName + QStringLiteral(".BAK")), QByteArray("second"));
}

void TestCfgFormModel::cfgFileName()
{
    // CfgFileName adds .cfg to a name without a suffix and keeps a given .txt; CfgBackupName swaps
    // .cfg for .BAK but appends .BAK to a name already ending in .BAK.
    QCOMPARE(CfgFileName(QStringLiteral("/x/anlage")), QStringLiteral("/x/anlage.cfg"));
    QCOMPARE(CfgFileName(QStringLiteral("/x/anlage.txt")), QStringLiteral("/x/anlage.txt"));
    QCOMPARE(CfgBackupName(QStringLiteral("/x/y/anlage.cfg")), QStringLiteral("/x/y/anlage.BAK"));
    QCOMPARE(CfgBackupName(QStringLiteral("/x/y/modul1.BAK")), QStringLiteral("/x/y/modul1.BAK.BAK"));
}

void TestCfgFormModel::cfgFileLines_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("line");
    // Each value comes back from the file's reader (which trims and strips one pair of quotes) as it was.
    QTest::newRow("plain") << QStringLiteral("1,O") << QStringLiteral("K=1,O");
    // A value with a leading or trailing blank or tab, or one that starts and ends with a quote of
    // either kind, is written inside double quotes; a quote only in the middle needs none.
    QTest::newRow("TAB") << QStringLiteral("\t") << QStringLiteral("K=\"\t\"");
    QTest::newRow("blank") << QStringLiteral(" ") << QStringLiteral("K=\" \"");
    QTest::newRow("trailing blank") << QStringLiteral("1,I ") << QStringLiteral("K=\"1,I \"");
    QTest::newRow("quoted") << QStringLiteral("\"*.txt\"") << QStringLiteral("K=\"\"*.txt\"\"");
    QTest::newRow("single quotes") << QStringLiteral("'x'") << QStringLiteral("K=\"'x'\"");
    QTest::newRow("quote inside") << QStringLiteral("a\"b") << QStringLiteral("K=a\"b");
    QTest::newRow("empty") << QString() << QStringLiteral("K=");
    QTest::newRow("umlaut") << QStringLiteral("Süd") << QStringLiteral("K=Süd");
    // A null line marks a value the file cannot hold: a character outside cp1252, a line break,
    // NUL or U+FFFE; CfgFileLines then fails and names the value in its error.
    QTest::newRow("outside cp1252") << QStringLiteral("/srv/Łódź/") << QString();
    QTest::newRow("line break") << QStringLiteral("a\nb") << QString();
    QTest::newRow("NUL") << QString(QChar(0)) << QString();
    QTest::newRow("U+FFFE") << QString(QChar(0xFFFE)) << QString();
}

void TestCfgFormModel::cfgFileLines()
{
    QFETCH(QString, value);
    QFETCH(QString, line);
    TMemIniStore store;
    store.WriteString(QStringLiteral("S"), QStringLiteral("K"), value);
    QStringList lines;
    QString error;
    const bool ok = CfgFileLines(store, &lines, &error);
    // A null expected line means the value must be refused.
    QCOMPARE(ok, !line.isNull());
    if (!ok) {
        QVERIFY2(error.contains(value), qPrintable(error));
        return;
    }
    QCOMPARE(lines, QStringList({ QStringLiteral("[S]"), line }));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("v.cfg"));
    // The file is written and read back with TMyIniFile; a null value must come back as an empty
    // string, not as the default "absent".
    QVERIFY(WriteCfgFile(file, store, &error));
    QCOMPARE(TMyIniFile(file).ReadString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("absent")),
        value.isNull() ? QStringLiteral("") : value);
}

void TestCfgFormModel::dialogFilter_data()
{
    QTest::addColumn<QString>("pairs");
    QTest::addColumn<QString>("filter");
    // The input is description|pattern pairs; the output joins "description (patterns)" with ;;,
    // the filter format QFileDialog takes.
    QTest::newRow("german") << "Konfigurationen (*.cfg)|*.cfg|Alle Dateien (*.*)|*.*"
                            << "Konfigurationen (*.cfg);;Alle Dateien (*.*)";
    QTest::newRow("translated without brackets") << "Configurations|*.cfg|All files|*.*"
                                                 << "Configurations (*.cfg);;All files (*.*)";
    // The patterns come from the pattern part, not from what a translation wrote in brackets.
    QTest::newRow("brackets differ") << "Konfigurationen (cfg)|*.cfg"
                                     << "Konfigurationen (*.cfg)";
    // Several patterns separated by ; in one pair are joined with blanks inside the brackets.
    QTest::newRow("several patterns") << "Texte|*.cfg;*.ini"
                                      << "Texte (*.cfg *.ini)";
    // A last description without a pattern is dropped.
    QTest::newRow("description without pattern") << "Konfigurationen|*.cfg|Rest"
                                                 << "Konfigurationen (*.cfg)";
}

void TestCfgFormModel::dialogFilter()
{
    QFETCH(QString, pairs);
    QTEST(DialogFilter(pairs), "filter");
}

QTEST_GUILESS_MAIN(TestCfgFormModel)
#include "tst_cfgformmodel.moc"
