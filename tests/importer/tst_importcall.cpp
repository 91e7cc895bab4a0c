// ImportCallRecord on a real database: assignment, booking, registration, MultiPBX, mask,
// the ledger lock, and that a record either commits whole with its position or not at all.

#include "ImportFixtures.h"
#include "LogDir.h"
#include "UCfg.h"
#include "UImportCall.h"
#include "UServiceSwitch.h"

#include <QtTest>

using namespace ImportFixtures;

namespace {
// Stands in for the activator: each command handed to SendActivator is appended to sent instead of
// going anywhere, and every call reports success. Tests plug it in through m_imp->activator and
// compare sent with the commands they expect, such as "SKM;<patid>;T".
class RecordingActivator : public TActivator
{
public:
    // Commands in the order the importer sent them. The second argument of SendActivator is not
    // kept.
    QStringList sent;
    bool SendActivator(const QString &command, const QString &) override
    {
        sent.append(command);
        return true;
    }
};
} // namespace

// Runs ImportCallRecord against a fresh database per test. init builds the database, data module,
// tariffs, settings, layouts and importer anew, and cleanup tears them down, so nothing a test
// writes reaches the next one.
class TestImportCall : public QObject
{
    Q_OBJECT

    std::unique_ptr<FreshDatabase> m_fdb;
    // The importer is built on *m_dm, so this module has to outlive m_imp; cleanup resets them in
    // that order.
    std::unique_ptr<TDataModule_Hosp_Arvelo> m_dm;
    MemIniStore m_store;
    std::unique_ptr<TTarife> m_tariffs;
    TGebSatzDefault m_settings;
    std::array<TSetGS, 4> m_layouts;
    // Rebuilt by makeImporter. Tests that change m_multi or m_nstToIp, or insert NST rows, call
    // makeImporter again before importing.
    std::unique_ptr<TCallImporter> m_imp;
    QStringList m_log;
    bool m_multi = false, m_nstToIp = true;
    // Handed unchanged to each importer made in makeImporter. staleLockIsTakenOver and
    // lockGivenUpLeavesRecordPending depend on these values deciding when a held ledger lock
    // counts as stale.
    TLockTiming m_timing { 3, 20, 2, 60000 };

    QSqlDatabase db() const { return m_dm->Database(); }

    // The setup carries pointers to m_settings and m_layouts, and tests edit m_settings fields
    // after this call and expect the importer to follow. multiPbxOn and nstToIp are copied as
    // plain bools, so they only take effect through a new call here.
    void makeImporter()
    {
        TCallImportSetup setup;
        setup.settings = &m_settings;
        for (int d = 0; d < 4; ++d)
            setup.layouts[d] = &m_layouts[d];
        setup.tariffs = m_tariffs.get();
        setup.moduleNumber = 1;
        setup.multiPbxOn = m_multi;
        setup.nstToIp = m_nstToIp;
        m_imp = std::make_unique<TCallImporter>(*m_dm, setup, m_timing);
        // Collects every log line, so the debug tests can compare them text for text.
        m_imp->onLog = [this](const QString &t) { m_log.append(t); };
        // Loads the NST rows into the tariff map. This is why registrationBesideTariffZeroRow and
        // multiPbxByImporterId call makeImporter after inserting NST rows: otherwise the map would
        // not hold them.
        TLedgerAccess(*m_dm).LoadNstMap(*m_tariffs);
    }

    // Binds params positionally in the order given. On failure QVERIFY2 reports the SQL text and
    // returns from this helper only; the calling test is marked failed but goes on running.
    void exec(const QString &sql, const QVariantList &params = {})
    {
        QSqlQuery q(db());
        q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        QVERIFY2(q.exec(), qPrintable(sql));
    }

    // table and where are spliced into the SQL text, and only p is bound. The default "1=1" counts
    // every row of the table.
    int count(const QString &table, const QString &where = QStringLiteral("1=1"), const QVariantList &p = {})
    {
        return Value(db(), QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where), p).toInt();
    }

    // The last call row as "PATID EVENTID BETRAG ZIELNR CALLDIRECTION".
    QString lastCall()
    {
        QSqlQuery q(db());
        // Newest call first, one row. TRIM keeps the padding of CALLDIRECTION out of the compared
        // text, and VNST is appended as a sixth field, which the expected strings end with.
        q.exec(QStringLiteral("SELECT PATID, EVENTID, BETRAG, ZIELNR, TRIM(CALLDIRECTION), VNST FROM CALLS "
                              "ORDER BY CALLID DESC ROWS 1"));
        // "none" marks an empty CALLS table; unrecognisedRecords expects it when the record is not
        // stored.
        if (!q.next())
            return QStringLiteral("none");
        return QStringLiteral("%1 %2 %3 %4 %5 %6")
            .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                q.value(4).toString(), q.value(5).toString());
    }

    // Summed over all ledger rows of the person. A person with no booked TELE gives a null sum,
    // which toInt turns into 0, the value the unbooked cases expect.
    int teleSum(int patid)
    {
        return Value(db(), QStringLiteral("SELECT SUM(TELE) FROM KASSENBUCH WHERE PATID = ?"), { patid }).toInt();
    }

private slots:
    // Runs before each test slot.
    void init()
    {
        m_fdb = std::make_unique<FreshDatabase>();
        QVERIFY2(m_fdb->isValid(), qPrintable(m_fdb->error()));
        m_dm = std::make_unique<TDataModule_Hosp_Arvelo>();
        QVERIFY(m_fdb->connect(*m_dm));
        // Emptied before Tariffs fills it, so tariffs from a previous test cannot linger.
        m_store = MemIniStore();
        Tariffs(m_store);
        m_tariffs = std::make_unique<TTarife>(&m_store);
        BaseSettings(m_settings);
        for (int d = 0; d < 4; ++d)
            m_layouts[d] = Layout(d + 1);
        // Reset here because the MultiPBX tests switch both flags before calling makeImporter.
        m_multi = false;
        m_nstToIp = true;
        m_log.clear();
        makeImporter();
    }
    // Destroys in reverse of construction: the importer before the module it was built on, and the
    // module before the database fixture.
    void cleanup()
    {
        m_imp.reset();
        m_dm.reset();
        m_fdb.reset();
    }

    // The person's opening ledger row is the one with the highest EVENTID after AddPerson. The
    // call is booked against it: CALLS takes its EVENTID, its TELESUM grows by 84, and one
    // BUCHUNGEN row with TELE 84 appears. Journal position 42 is stored with the call, and the
    // lock row is gone after the commit.
    void assignedCallIsBookedWithItsCall()
    {
        const int patid = AddPerson(db(), QStringLiteral("4711"), 1);
        const int opening
            = Value(db(), QStringLiteral("SELECT MAX(EVENTID) FROM KASSENBUCH WHERE PATID = ?"), { patid }).toInt();
        RecordingActivator act;
        m_imp->activator = &act;
        // 42 is the journal position; it has to reach IMPORTSTATE for module 1.
        const TImportResult r = m_imp->ImportCallRecord(Record("O", "201", "0301234567", 7, "4711"), 42);
        QCOMPARE(int(r.outcome), int(TImportOutcome::Stored));
        // 7 units x 12 ct on the person's tariff 1, whose itemised list hides the last 3 digits
        QCOMPARE(lastCall(), QStringLiteral("%1 %2 84 0301234*** O 201").arg(patid).arg(opening));
        QCOMPARE(teleSum(patid), 84);
        QCOMPARE(Value(db(), "SELECT TELESUM FROM KASSENBUCH WHERE EVENTID = ?", { opening }).toInt(), 84);
        QCOMPARE(count("BUCHUNGEN", "PATID = ? AND TELE = 84", { patid }), 1);
        QCOMPARE(Value(db(), "SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1").toLongLong(), 42);
        QCOMPARE(count("GLOBALLOCKS"), 0);
        // One activator command per booked call, carrying the person's id and T.
        QCOMPARE(act.sent, QStringList { QStringLiteral("SKM;%1;T").arg(patid) });
    }

    // The window's debug lines of a stored call, text for text; only the sentence of an
    // unassigned call passes the translation table.
    void debugLinesOfAStoredCall()
    {
        AddPerson(db(), QStringLiteral("4711"), 1);
        m_settings.Debug = true;
        // Brackets mark every line that passed through the translation table, so the test can tell
        // translated lines from literal ones.
        m_imp->translate = [](const QString &t) { return QStringLiteral("[") + t + QStringLiteral("]"); };
        const QByteArray line = Record("O", "201", "0301234567", 7, "4711", "07", "z1");
        QCOMPARE(int(m_imp->ImportCallRecord(line).outcome), int(TImportOutcome::Stored));
        const QString eventId = m_imp->Last().eventId;
        // Ten lines for a stored call. The first nine are fixed text; the tenth holds ring times
        // and is checked only by its field names.
        QCOMPARE(m_log.size(), 10);
        QCOMPARE(m_log.mid(0, 9),
            (QStringList { QStringLiteral("Call: \"") + QString::fromLatin1(line) + QStringLiteral("\" "),
                QStringLiteral("TIMEANFANG= 05.03.2024 17:45:10, TIMEENDE= 05.03.2024 17:47:15, DAUER= 125, "
                               "PULSE= 7"),
                QStringLiteral("VNST= 201, ZIELNR= \"0301234***\", PIN= 4711"),
                QStringLiteral("BETRAG= 84,Tarif= 1\", BUENDEL= 07"), QStringLiteral("CALLDIRECTION= O"),
                QStringLiteral("ZUSATZ1= z1, ZUSATZ2= , ZUSATZ3= "), QStringLiteral("ZUSATZ4= , ZUSATZ5= , ZUSATZ6= "),
                QStringLiteral("ZUSATZ7= , ZUSATZ8= , ZUSATZ9= "),
                QStringLiteral("EVENTID= ") + eventId + QStringLiteral(", PATID= ") + m_imp->Last().patid }));
        QVERIFY2(m_log.at(9).startsWith(QStringLiteral("KLINGELZEIT= ")) && m_log.at(9).contains(", KLINGELDAUER= "),
            qPrintable(m_log.at(9)));
        // A booked call carries the ledger row's EVENTID, never 0.
        QVERIFY(eventId != QLatin1String("0"));

        // unassigned and not stored: the one translated sentence, and the closing line as it is
        m_log.clear();
        // PIN 9999 finds nobody: the second line is the one translated sentence.
        m_imp->ImportCallRecord(Record("O", "202", "04711", 1, "9999"));
        QCOMPARE(m_log.at(1), QStringLiteral("[Dieser Call konnte nicht ordentlich zugewiesen werden!]"));
        m_log.clear();
        // Direction Z is not recognised and ReadAll is off, so the record is not stored and the
        // closing line comes out untranslated.
        m_imp->ImportCallRecord(Record("Z", "203", "04711", 1));
        QCOMPARE(m_log.last(), QStringLiteral("Dieser Datensatz wurde nicht in die DB importiert!"));
    }

    // A record that waits for the ledger lock shows its lines once, when it is stored.
    void debugLinesOnlyWhenDone()
    {
        AddPerson(db(), QStringLiteral("4716"), 1);
        m_settings.Debug = true;
        // A fresh lock row held by another program makes the import return Retry.
        exec("INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT')");
        QCOMPARE(int(m_imp->ImportCallRecord(Record("O", "602", "04711", 1, "4716"), 7).outcome),
            int(TImportOutcome::Retry));
        // The retried try logs none of the field lines, so the window shows them only once, after
        // the store.
        QVERIFY(m_log.filter(QStringLiteral("EVENTID= ")).isEmpty());
        exec("DELETE FROM GLOBALLOCKS");
        QCOMPARE(int(m_imp->ImportCallRecord(Record("O", "602", "04711", 1, "4716"), 7).outcome),
            int(TImportOutcome::Stored));
        QCOMPARE(m_log.filter(QStringLiteral("EVENTID= ")).size(), 1);
    }

    void unassignedCalls_data()
    {
        QTest::addColumn<QString>("pin");
        QTest::addColumn<bool>("discharged");
        QTest::newRow("unknown PIN") << "9999" << false;
        QTest::newRow("discharged person only") << "5555" << true;
        QTest::newRow("no PIN") << "" << false;
    }
    // In the undischarged rows the person's PIN is moved to 5556, so no person matches the PIN
    // under test. In the discharged row the PIN matches only a discharged person. Either way the
    // call is stored unassigned at 7 units x 10 ct, and the unassigned sentence is logged only
    // when the record carries a PIN.
    void unassignedCalls()
    {
        QFETCH(QString, pin);
        QFETCH(bool, discharged);
        const int patid = AddPerson(db(), QStringLiteral("5555"), 1, discharged);
        if (!discharged)
            exec("UPDATE PIN SET PIN = '5556' WHERE PATID = ?", { patid });
        m_settings.Debug = true;
        QCOMPARE(int(m_imp->ImportCallRecord(Record("O", "202", "04711", 7, pin.toLatin1())).outcome),
            int(TImportOutcome::Stored));
        // priced by the extension's tariff (unknown extension: tariff 0, 10 ct per unit), unbooked
        QCOMPARE(lastCall(), QStringLiteral("-1 0 70 04711 O 202"));
        QCOMPARE(teleSum(patid), 0);
        QCOMPARE(count("BUCHUNGEN"), 0);
        QCOMPARE(
            m_log.contains(QStringLiteral("Dieser Call konnte nicht ordentlich zugewiesen werden!")), !pin.isEmpty());
        QVERIFY(m_log.contains(QStringLiteral("EVENTID= 0, PATID= -1")));
        QCOMPARE(count("GLOBALLOCKS"), 0); // a lock taken for a PIN that finds nobody is released
    }

    // The last AddPerson argument leaves the person without a ledger row, so the import has to
    // create one. It is made with tariff 3 and KONTOIDX 5, and the call is booked into it: 2 units
    // x 20 ct = 40, with the new row's EVENTID.
    void personWithoutLedgerRowGetsOpeningRow()
    {
        const int patid = AddPerson(db(), QStringLiteral("4712"), 3, false, false);
        QCOMPARE(
            int(m_imp->ImportCallRecord(Record("O", "203", "04711", 2, "4712")).outcome), int(TImportOutcome::Stored));
        QCOMPARE(count("KASSENBUCH", "PATID = ?", { patid }), 1);
        QCOMPARE(Value(db(), "SELECT KONTOIDX FROM KASSENBUCH WHERE PATID = ?", { patid }).toInt(), 5);
        QCOMPARE(Value(db(), "SELECT TARIFIDX FROM KASSENBUCH WHERE PATID = ?", { patid }).toInt(), 3);
        QCOMPARE(teleSum(patid), 40);
        const int eventId = Value(db(), "SELECT EVENTID FROM KASSENBUCH WHERE PATID = ?", { patid }).toInt();
        QCOMPARE(lastCall(), QStringLiteral("%1 %2 40 04711 O 203").arg(patid).arg(eventId));
    }

    // The 0800 number is stored with the person's PATID but with EVENTID 0 and BETRAG 0, and no
    // booking is made.
    void freeZoneIsStoredUnbooked()
    {
        const int patid = AddPerson(db(), QStringLiteral("4713"), 2);
        QCOMPARE(int(m_imp->ImportCallRecord(Record("O", "204", "0800123", 5, "4713")).outcome),
            int(TImportOutcome::Stored));
        QCOMPARE(lastCall(), QStringLiteral("%1 0 0 0800123 O 204").arg(patid));
        QCOMPARE(count("BUCHUNGEN"), 0);
    }

    void unrecognisedRecords_data()
    {
        QTest::addColumn<bool>("readAll");
        QTest::newRow("ReadAll off: not stored") << false;
        QTest::newRow("ReadAll on: stored as X") << true;
    }
    // A record with direction Z is stored as X only when ReadAll is on. Otherwise it is skipped,
    // and the not-imported line is logged.
    void unrecognisedRecords()
    {
        QFETCH(bool, readAll);
        m_settings.ReadAll = readAll;
        m_settings.Debug = true;
        const TImportResult r = m_imp->ImportCallRecord(Record("Z", "205", "04711", 7), 5);
        QCOMPARE(int(r.outcome), int(readAll ? TImportOutcome::Stored : TImportOutcome::Skipped));
        QCOMPARE(lastCall(), readAll ? QStringLiteral("-1 0 0 04711 X 205") : QStringLiteral("none"));
        QCOMPARE(m_log.contains(QStringLiteral("Dieser Datensatz wurde nicht in die DB importiert!")), !readAll);
        // the position moves on either way, so a restart does not see the record again
        QCOMPARE(Value(db(), "SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1").toLongLong(), 5);
    }

    void registration_data()
    {
        QTest::addColumn<bool>("nstAuto");
        QTest::newRow("isNstAuto on") << true;
        QTest::newRow("isNstAuto off") << false;
    }
    // Extension 1234567890 is unknown. With isNstAuto the first call registers it under tariff 1
    // with ISPIN F: it is still priced 70 (tariff 0), but tariff 1's mask already hides 3 digits.
    // The second call is priced 84, and the NST row count stays 1, so a known extension is not
    // registered twice.
    void registration()
    {
        QFETCH(bool, nstAuto);
        m_settings.isNstAuto = nstAuto;
        QCOMPARE(
            int(m_imp->ImportCallRecord(Record("O", "1234567890", "04711", 7)).outcome), int(TImportOutcome::Stored));
        // registered with tariff 1, whose itemised list masks 3 digits already for this call
        QCOMPARE(lastCall(),
            nstAuto ? QStringLiteral("-1 0 70 04*** O 1234567890") : QStringLiteral("-1 0 70 04711 O 1234567890"));
        QCOMPARE(count("NST", "NST = '1234567890' AND TARIFIDX = 1 AND ISPIN = 'F'"), nstAuto ? 1 : 0);
        QCOMPARE(count("NST"), nstAuto ? 1 : 0);
        // the next record of the extension is priced by tariff 1 (12 ct) once it is registered
        m_imp->ImportCallRecord(Record("O", "1234567890", "04711", 7));
        QCOMPARE(lastCall(),
            nstAuto ? QStringLiteral("-1 0 84 04*** O 1234567890") : QStringLiteral("-1 0 70 04711 O 1234567890"));
        QCOMPARE(count("NST"), nstAuto ? 1 : 0);
    }

    // An existing row for 301 with tariff 0 and ISPIN T does not stop registration. Two calls add
    // exactly one tariff 1 row beside it, not one per call.
    void registrationBesideTariffZeroRow()
    {
        m_settings.isNstAuto = true;
        exec("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) VALUES ('301', 0, '', '', 'T')");
        makeImporter();
        m_imp->ImportCallRecord(Record("O", "301", "04711", 1));
        m_imp->ImportCallRecord(Record("O", "301", "04711", 1));
        QCOMPARE(count("NST", "NST = '301'"), 2);
        QCOMPARE(count("NST", "NST = '301' AND TARIFIDX = 1"), 1);
    }

    // Each row gives the trunk of the call, isNstAuto, the expected lastCall string, and the
    // MULTIPBX value expected for extension 401. An empty value means the query found none.
    void multiPbxByMarks_data()
    {
        QTest::addColumn<QByteArray>("trunk");
        QTest::addColumn<bool>("nstAuto");
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("multipbx");
        // row 1 marks trunk "B7" (part 8) for tariff 3: 7 units x 20 ct
        QTest::newRow("row matches") << QByteArray("B7") << false << "-1 0 140 04711 O 401"
                                     << "";
        QTest::newRow("no row, isNstAuto off: tariff 0") << QByteArray("07") << false << "-1 0 70 04711 O 401"
                                                         << "";
        QTest::newRow("no row, isNstAuto on: tariff 1, registered with -1")
            << QByteArray("07") << true << "-1 0 84 04*** O 401"
            << "-1";
    }
    void multiPbxByMarks()
    {
        QFETCH(QByteArray, trunk);
        QFETCH(bool, nstAuto);
        QFETCH(QString, call);
        QFETCH(QString, multipbx);
        // MultiPBX by marks: nstToIp off, so the tariff comes from matching the trunk against
        // MultiPBX[1] rather than from the NST row's importer id.
        m_multi = true;
        m_nstToIp = false;
        m_settings.isNstAuto = nstAuto;
        m_settings.MultiPBX[1] = { 3, QStringLiteral("x,Q;8,B7") };
        // Needed because multiPbxOn and nstToIp are copied into the setup.
        makeImporter();
        QCOMPARE(int(m_imp->ImportCallRecord(Record("O", "401", "04711", 7, QByteArray(), trunk)).outcome),
            int(TImportOutcome::Stored));
        QCOMPARE(lastCall(), call);
        QCOMPARE(Value(db(), "SELECT MULTIPBX FROM NST WHERE NST = '401'").toString(), multipbx);
    }

    // The importer's module number is 1. Extension 402, registered with MULTIPBX '1', gets its
    // tariff 3: 7 units x 20 ct = 140, with TARIFIDX 3 in CALLS. Extension 403 belongs to importer
    // '2' and falls back to tariff 0: 7 x 10 = 70.
    void multiPbxByImporterId()
    {
        m_multi = true;
        m_nstToIp = true;
        exec("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, MULTIPBX) VALUES ('402', 3, '', '', '1')");
        exec("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, MULTIPBX) VALUES ('403', 3, '', '', '2')");
        makeImporter();
        m_imp->ImportCallRecord(Record("O", "402", "04711", 7));
        QCOMPARE(lastCall(), QStringLiteral("-1 0 140 04711 O 402"));
        QCOMPARE(Value(db(), "SELECT TARIFIDX FROM CALLS ORDER BY CALLID DESC ROWS 1").toInt(), 3);
        // registered for another importer: no tariff of this exchange, tariff 0
        m_imp->ImportCallRecord(Record("O", "403", "04711", 7));
        QCOMPARE(lastCall(), QStringLiteral("-1 0 70 04711 O 403"));
    }

    void itemisedListMask_data()
    {
        QTest::addColumn<int>("tariff");
        QTest::addColumn<QString>("zielnr");
        QTest::newRow("MaskEVN 3") << 1 << "4***";
        QTest::newRow("MaskEVN 9 longer than the number") << 4 << "****";
        QTest::newRow("no itemised list") << 3 << "4711";
    }
    // Incoming call with 0 units. Field 3 of lastCall is ZIELNR, and "4711" is masked from the
    // right by the person's tariff. A mask of 9 covers all 4 digits without lengthening the
    // number.
    void itemisedListMask()
    {
        QFETCH(int, tariff);
        QFETCH(QString, zielnr);
        AddPerson(db(), QStringLiteral("4714"), tariff);
        m_imp->ImportCallRecord(Record("I", "501", "4711", 0, "4714"));
        QCOMPARE(lastCall().section(QLatin1Char(' '), 3, 3), zielnr);
    }

    void staleLockIsTakenOver()
    {
        const int patid = AddPerson(db(), QStringLiteral("4715"), 1);
        // The lock row is dated two minutes back; under m_timing the importer takes it over and
        // books the call (1 unit x 12 ct).
        exec("INSERT INTO GLOBALLOCKS (NAME, LOCKTIME) VALUES ('KBEVENT', DATEADD(-2 MINUTE TO CURRENT_TIMESTAMP))");
        QCOMPARE(
            int(m_imp->ImportCallRecord(Record("O", "601", "04711", 1, "4715")).outcome), int(TImportOutcome::Stored));
        QCOMPARE(teleSum(patid), 12);
        QCOMPARE(count("GLOBALLOCKS"), 0);
    }

    // A fresh lock that is never released ends in Retry with lockBusy set. Nothing is written: no
    // call, no charge, no IMPORTSTATE row, so position 7 is still pending. After the lock is
    // deleted, the same record stores and books normally.
    void lockGivenUpLeavesRecordPending()
    {
        const int patid = AddPerson(db(), QStringLiteral("4716"), 1);
        exec("INSERT INTO GLOBALLOCKS (NAME) VALUES ('KBEVENT')");
        const TImportResult r = m_imp->ImportCallRecord(Record("O", "602", "04711", 1, "4716"), 7);
        QCOMPARE(int(r.outcome), int(TImportOutcome::Retry));
        QVERIFY(r.lockBusy);
        QCOMPARE(count("CALLS"), 0); // never stored with EVENTID 0 while its person was found
        QCOMPARE(teleSum(patid), 0);
        QCOMPARE(count("IMPORTSTATE"), 0);
        exec("DELETE FROM GLOBALLOCKS");
        QCOMPARE(int(m_imp->ImportCallRecord(Record("O", "602", "04711", 1, "4716"), 7).outcome),
            int(TImportOutcome::Stored));
        QCOMPARE(teleSum(patid), 12);
        QCOMPARE(count("CALLS", "EVENTID <> 0"), 1);
    }

    // The check refuses every CALLS insert, which comes after the booking. Retry with an unchanged
    // ledger, no BUCHUNGEN, no lock row and no IMPORTSTATE row shows that the booking was rolled
    // back together with the call.
    void refusedCallLeavesNoCharge()
    {
        const int patid = AddPerson(db(), QStringLiteral("4717"), 1);
        // the database refuses every call: the CALLS insert fails after the booking
        exec(QStringLiteral("ALTER TABLE CALLS ADD CONSTRAINT NO_CALLS CHECK (BETRAG < 0)"));
        const TImportResult r = m_imp->ImportCallRecord(Record("O", "201", "04711", 3, "4717"), 9);
        QCOMPARE(int(r.outcome), int(TImportOutcome::Retry));
        QCOMPARE(count("CALLS"), 0);
        QCOMPARE(teleSum(patid), 0);
        QCOMPARE(count("BUCHUNGEN"), 0);
        QCOMPARE(count("GLOBALLOCKS"), 0);
        QCOMPARE(count("IMPORTSTATE"), 0);
    }

    // A field wider than its column is cut, so that the call is billed, and the cut is written
    // to the error file.
    void overlongFieldsAreCutAndReported()
    {
        // LogDir gives access to the log files written during the test.
        LogDir logs;
        const int patid = AddPerson(db(), QStringLiteral("4718"), 1);
        const QByteArray ext(80, '7');
        const QByteArray ziel = "0" + QByteArray(299, '5');
        // An 80-character extension and a 300-character dialled number are cut to 64 and 255
        // characters. The call is still booked: 3 units x 12 ct = 36.
        const TImportResult r = m_imp->ImportCallRecord(Record("O", ext, ziel, 3, "4718"), 10);
        QCOMPARE(int(r.outcome), int(TImportOutcome::Stored));
        QCOMPARE(count("CALLS", "PATID = ?", { patid }), 1);
        QCOMPARE(Value(db(), "SELECT CHAR_LENGTH(VNST) FROM CALLS").toInt(), 64);
        QCOMPARE(Value(db(), "SELECT CHAR_LENGTH(ZIELNR) FROM CALLS").toInt(), 255);
        QCOMPARE(teleSum(patid), 36);
        // The error file is read as CP1252, so the ü of "gekürzt" compares correctly.
        const QString errors = FromCp1252(
            logs.read(QStringLiteral("Log/Import_Error_") + QDate::currentDate().toString("yyyyMMdd") + ".LOG"));
        QVERIFY2(errors.contains(QStringLiteral("Feld gekürzt: VNST \"") + QString::fromLatin1(ext) + QLatin1Char('"')),
            qPrintable(errors));
        QVERIFY(errors.contains(QStringLiteral("ZIELNR \"0555")));

        // without a person the extension is registered, cut the same way
        m_settings.isNstAuto = true;
        // Without a PIN, isNstAuto registers the extension under its first 64 characters.
        const TImportResult u = m_imp->ImportCallRecord(Record("O", ext, "04711", 3, ""), 11);
        QCOMPARE(int(u.outcome), int(TImportOutcome::Stored));
        QCOMPARE(count("NST", "NST = ?", { QString::fromLatin1(ext.left(64)) }), 1);
        QCOMPARE(count("CALLS"), 2);
    }

    void switchableTariffSendsCreditNotice()
    {
        // Tariff 5 is the switchable one. The old credit of -600 is set before the import, so the
        // booking starts from it.
        const int patid = AddPerson(db(), QStringLiteral("4718"), 5);
        exec("UPDATE KASSENBUCH SET GUTHABENALT = -600 WHERE PATID = ?", { patid });
        RecordingActivator act;
        m_imp->activator = &act;
        m_imp->ImportCallRecord(Record("O", "701", "04711", 1, "4718"));
        // credit buffer 500 + credit -600 before the booking: no telephone
        QCOMPARE(act.sent, QStringList { QStringLiteral("SKM;%1;F").arg(patid) });
    }

    // Meridian mode: the A record carries only the PIN and is skipped without a CALLS row. The
    // following N record on the same trunk 12 is stored with that PIN's person.
    void meridianPinRecordIsNotStored()
    {
        m_settings.isMeridian = true;
        m_settings.Dir[1].DirStringAll = QStringLiteral("1,A;1,N");
        for (TSetGS &gs : m_layouts)
            gs.Dauer = { 9, 0 };
        // Rebuilt so the importer starts from the changed settings and layouts.
        makeImporter();
        const int patid = AddPerson(db(), QStringLiteral("4719"), 1);
        QCOMPARE(int(m_imp->ImportCallRecord(Record("A", "801", "", 0, "4719", "12")).outcome),
            int(TImportOutcome::Skipped));
        QCOMPARE(count("CALLS"), 0);
        // the call on the same trunk gets the PIN
        m_imp->ImportCallRecord(Record("N", "801", "04711", 1, "", "12"));
        QCOMPARE(Value(db(), "SELECT PATID FROM CALLS").toInt(), patid);
    }

    // Control bytes matter only in the fields a call is billed by: in an extra field or as
    // padding of the trunk they become blanks and the call is billed; in the dialled number
    // they still refuse the record.
    void controlBytesOnlyMatterInBilledFields_data()
    {
        QTest::addColumn<QByteArray>("trunk");
        QTest::addColumn<QByteArray>("dialled");
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<QString>("stored"); // "BUENDEL|ZUSATZ1", empty: refused
        QTest::newRow("TAB in an extra field") << QByteArray("07") << QByteArray("04711") << QByteArray("a\tb")
                                               << QStringLiteral("07|a b");
        QTest::newRow("NUL in an extra field")
            << QByteArray("07") << QByteArray("04711") << QByteArray("a\0b", 3) << QStringLiteral("07|a b");
        QTest::newRow("NUL padding after the trunk")
            << QByteArray("07\0\0", 4) << QByteArray("04711") << QByteArray("x") << QStringLiteral("07|x");
        QTest::newRow("TAB in the dialled number") << QByteArray("07") << QByteArray("047\t11") << QByteArray("x")
                                                   << QString();
    }
    // The billed row is found by PATID and BETRAG 84 (7 units x 12 ct). BUENDEL and ZUSATZ1 are
    // joined with "|" to match the expected column. An empty expected value means the record must
    // come back Rejected with no CALLS row.
    void controlBytesOnlyMatterInBilledFields()
    {
        QFETCH(QByteArray, trunk);
        QFETCH(QByteArray, dialled);
        QFETCH(QByteArray, extra);
        QFETCH(QString, stored);
        const int patid = AddPerson(db(), QStringLiteral("4711"), 1);
        const TImportResult r = m_imp->ImportCallRecord(Record("O", "201", dialled, 7, "4711", trunk, extra));
        if (stored.isEmpty()) {
            QCOMPARE(int(r.outcome), int(TImportOutcome::Rejected));
            QCOMPARE(count("CALLS"), 0);
            return;
        }
        QCOMPARE(int(r.outcome), int(TImportOutcome::Stored));
        QCOMPARE(Value(db(), "SELECT BUENDEL || '|' || ZUSATZ1 FROM CALLS WHERE PATID = ? AND BETRAG = 84", { patid })
                     .toString(),
            stored);
        QCOMPARE(teleSum(patid), 84);
    }

    // A call the database refuses at every try (a full disk) fills the daily log with one
    // report a minute, not two lines a try.
    void repeatedRefusalIsLoggedOncePerMinute()
    {
        LogDir logs;
        // The check refuses every call, so each of the six tries returns Retry.
        exec(QStringLiteral("ALTER TABLE CALLS ADD CONSTRAINT CK_FULL CHECK (DAUER < 0)"));
        makeImporter();
        // Lines of earlier tests of this run may still reach this log: count from a mark on.
        WriteLog(QStringLiteral("-- mark --"));
        for (int i = 0; i < 6; ++i)
            QCOMPARE(int(m_imp->ImportCallRecord(Record("O", "201", "04711", 1), 5).outcome),
                int(TImportOutcome::Retry));
        // Only the part from the mark on is counted. The six tries run within one minute, so
        // exactly one statement line and one error line are expected.
        const QByteArray all = logs.daily();
        const QByteArray daily = all.mid(all.indexOf("-- mark --"));
        QVERIFY2(daily.count(" SQL-Anweisung: ") == 1 && daily.count(" Fehler: ") == 1, daily.constData());
    }

    // The wait of a PIN for its call is measured between the records' arrivals: a call that
    // arrived a minute after its PIN but was stored after a long outage keeps its person; a
    // call that arrived long after the PIN does not get it.
    void meridianWaitIsMeasuredFromArrival_data()
    {
        QTest::addColumn<int>("arrivedAfterS");
        QTest::addColumn<bool>("paired");
        QTest::newRow("stored 16 min late") << 60 << true;
        QTest::newRow("arrived 16 min late") << 16 * 60 << false;
    }
    // The importer's clock is the lambda, which reads now by reference: moving now on 16 minutes
    // moves the importer's time without waiting. The third argument of ImportCallRecord is the
    // arrival time. A call that arrived 60 s after its PIN keeps the person; one that arrived 960
    // s after gets PATID -1.
    void meridianWaitIsMeasuredFromArrival()
    {
        QFETCH(int, arrivedAfterS);
        QFETCH(bool, paired);
        m_settings.isMeridian = true;
        m_settings.Dir[1].DirStringAll = QStringLiteral("1,A;1,N");
        for (TSetGS &gs : m_layouts)
            gs.Dauer = { 9, 0 };
        makeImporter();
        qint64 now = QDateTime(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();
        const qint64 pinArrived = now;
        // now must stay alive as long as this importer calls its clock, which within this test it
        // does.
        m_imp->Meridian() = TMeridian([&now] { return now; });
        const int patid = AddPerson(db(), QStringLiteral("4719"), 1);
        m_imp->ImportCallRecord(Record("A", "801", "", 0, "4719", "12"), 0, pinArrived);
        now += 16 * 60 * 1000; // the database was away
        m_imp->ImportCallRecord(Record("N", "801", "04711", 1, "", "12"), 0, pinArrived + arrivedAfterS * 1000);
        QCOMPARE(Value(db(), "SELECT PATID FROM CALLS").toInt(), paired ? patid : -1);
    }
};

// Generates a main without a GUI application that runs every private slot, with init and cleanup
// around each test.
QTEST_GUILESS_MAIN(TestImportCall)
#include "tst_importcall.moc"
