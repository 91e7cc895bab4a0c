/*
 * Exercises TServiceSwitch, which builds switch commands for PIN phones, card phones, TV and
 * internet, hands each one to a TActivator, and writes some switch states back into the PIN table.
 * initTestCase seeds a fresh database once with three persons, one TV address shared by two
 * extensions, and a link from person 1 to extension 201. Later tests read and change these same
 * rows, so state columns left by one test are seen by the next. RecordingActivator captures every
 * command handed over, and the log directory is emptied before each test so log lines can be
 * counted exactly.
 */
#include "FreshDatabase.h"
#include "LogDir.h"
#include "UDB_Arvelo.h"
#include "UServiceSwitch.h"

#include <QtTest>

namespace {
// Records each handed-over command as "command@system" and answers every hand-over with result, so
// a test can make all hand-overs fail by setting it to false.
class RecordingActivator : public TActivator
{
public:
    bool SendActivator(const QString &command, const QString &systemNumber) override
    {
        sent.append(command + QLatin1Char('@') + systemNumber);
        return result;
    }
    QStringList sent;
    // Returned from every SendActivator call; handOverFailures sets it to false.
    bool result = true;
};

// Builds TSwitchFlags positionally in the order allowed, wanted, forced, phoneFree; the last two
// default to false so callers can omit them.
TSwitchFlags Flags(bool allowed, bool wanted, bool forced = false, bool phoneFree = false)
{
    return TSwitchFlags { allowed, wanted, forced, phoneFree };
}
} // namespace

class TestServiceSwitch : public QObject
{
    Q_OBJECT

    LogDir m_logs;
    // One database connection named "switch" is shared by every test function, so rows written in
    // one test remain for the following ones.
    FreshDatabase m_fdb;
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("switch") };

    // Reads one PIN column for a person; the column name is spliced into the SQL text while the
    // person id is bound as a parameter.
    QString pinColumn(int patid, const char *column)
    {
        return m_dm.VirtCallStoredProc(
            QStringLiteral("SELECT %1 FROM PIN WHERE PATID = ?").arg(QLatin1String(column)), { patid });
    }
    // QVERIFY inside a void helper only returns from the helper, so a failed update marks the test
    // failed but the caller keeps running.
    void setColumn(int patid, const char *column, const QString &value)
    {
        QVERIFY(m_dm.ExecSQL(
            QStringLiteral("UPDATE PIN SET %1 = ? WHERE PATID = ?").arg(QLatin1String(column)), { value, patid }));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QVERIFY(m_fdb.connect(m_dm));
        // Persons 1 (PIN 4711, tariff 3), 2 (PIN 0815, tariff 5), 3 (no PIN text).
        QVERIFY(m_dm.ExecSQL(QStringLiteral("INSERT INTO PIN (PATID, PIN, TARIFIDX) VALUES (1, '4711', 3)")));
        QVERIFY(m_dm.ExecSQL(QStringLiteral("INSERT INTO PIN (PATID, PIN, TARIFIDX) VALUES (2, '0815', 5)")));
        // Person 3 has a row but no PIN text, which noPin uses to reach the missing-PIN branch for
        // the PIN phone.
        QVERIFY(m_dm.ExecSQL(QStringLiteral("INSERT INTO PIN (PATID, PIN, TARIFIDX) VALUES (3, NULL, 5)")));
        // TV control address A00001 serves extensions 201 and 202.
        QVERIFY(m_dm.ExecSQL(QStringLiteral("INSERT INTO NSTTOTVAD (NST, TVAD) VALUES ('201', 'A00001')")));
        // Extension 202 shares address A00001 with 201; tv() relies on this when it switches
        // person 2 at 202 while person 1 is linked to 201.
        QVERIFY(m_dm.ExecSQL(QStringLiteral("INSERT INTO NSTTOTVAD (NST, TVAD) VALUES ('202', 'A00001')")));
        QVERIFY(m_dm.ExecSQL(QStringLiteral("INSERT INTO IDTONST (PATID, NST) VALUES (1, '201')")));
    }
    // QtTest calls init before every test function and every data row, so each row starts with an
    // empty log.
    void init() { m_logs.clear(); }

    void pinPhone_data()
    {
        QTest::addColumn<QString>("person");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<QString>("commands");
        // The expected output joins both systems' commands with the activator separator; pinPhone
        // splits it again to check what each system received.
        QTest::newRow("tariff 3 on, two systems")
            << "1" << true << true << QString::fromLatin1("TPE1;4711;3 \\^_^/ TPE2;4711;3");
        // Only tariff 3 is named in the command.
        QTest::newRow("tariff 5 on") << "2" << true << true << QString::fromLatin1("TPE1;0815; \\^_^/ TPE2;0815;");
        // A refused or unwanted request still sends a command to both systems, with D in place of
        // E.
        QTest::newRow("not allowed") << "1" << false << true << QString::fromLatin1("TPD1;4711;3 \\^_^/ TPD2;4711;3");
        QTest::newRow("not wanted") << "2" << true << false << QString::fromLatin1("TPD1;0815; \\^_^/ TPD2;0815;");
    }
    void pinPhone()
    {
        QFETCH(QString, person);
        QFETCH(bool, allowed);
        QFETCH(bool, wanted);
        QFETCH(QString, commands);
        RecordingActivator act;
        // Two systems, so one command per system, numbered 1 and 2 both in the command prefix and
        // in the recorded suffix.
        TServiceSwitch sw(m_dm, 2, &act);
        // out starts non-empty to show the call replaces its content rather than appending to it.
        QString out = QStringLiteral("old");
        QVERIFY(sw.SwitchPinPhone(Flags(allowed, wanted), out, person));
        QCOMPARE(out, commands);
        const QStringList parts = commands.split(QLatin1String(ActivatorSeparator));
        // The comparison also checks order: system 1's command is handed over first.
        QCOMPARE(act.sent, QStringList({ parts.at(0) + "@1", parts.at(1) + "@2" }));
    }

    void noPin()
    {
        RecordingActivator act;
        TServiceSwitch sw(m_dm, 2, &act);
        QString out = QStringLiteral("old");
        // Person 3 has no PIN text: the PIN phone call still reports success, but it clears out
        // and hands nothing over.
        QVERIFY(sw.SwitchPinPhone(Flags(true, true), out, QStringLiteral("3")));
        QVERIFY(out.isEmpty());
        // For the unknown person 99 the card phone call instead returns false; both cases must
        // write exactly one missing-PIN log line.
        QVERIFY(!sw.SwitchCardPhone(Flags(true, true), out, QStringLiteral("201"), QStringLiteral("99")));
        QVERIFY(out.isEmpty());
        QVERIFY(act.sent.isEmpty());
        const QByteArray log = m_logs.daily();
        QCOMPARE(log.count(" PIN Phone-An-/Abschaltung: Keine PIN f\xfcr Patid(3) gefunden\r\n"), 1);
        QCOMPARE(log.count(" Card Phone-An-/Abschaltung: Keine PIN f\xfcr Patid(99) gefunden\r\n"), 1);
    }

    void cardPhone_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("phoneFree");
        QTest::addColumn<QString>("command"); // for system 1
        QTest::addColumn<QString>("state");
        // In these rows the second letter is W exactly when phoneFree is set, the third letter is
        // E when wanted together with allowed or forced, and the last field is 1 only when both
        // allowed and wanted hold. The stored state is T when forced is set or when both allowed
        // and wanted hold.
        QTest::newRow("forced, wanted, allowed") << true << true << true << true << "TWE1;4711;201;1;1"
                                                 << "T";
        QTest::newRow("forced, wanted, not allowed") << false << true << true << false << "TRE1;4711;201;1;0"
                                                     << "T";
        QTest::newRow("not wanted, not forced") << true << false << false << false << "TRD1;4711;201;1;0"
                                                << "F";
        QTest::newRow("not wanted, forced") << true << false << true << true << "TWD1;4711;201;1;0"
                                            << "T";
        QTest::newRow("wanted, allowed") << true << true << false << false << "TRE1;4711;201;1;1"
                                         << "T";
        QTest::newRow("wanted, not allowed") << false << true << false << true << "TWD1;4711;201;1;0"
                                             << "F";
    }
    void cardPhone()
    {
        QFETCH(bool, allowed);
        QFETCH(bool, wanted);
        QFETCH(bool, forced);
        QFETCH(bool, phoneFree);
        QFETCH(QString, command);
        QFETCH(QString, state);
        // Pre-sets the opposite of the expected state, so the final check proves the call wrote
        // ISTELEACTIVE rather than finding the value already there.
        setColumn(1, "ISTELEACTIVE", state == QLatin1String("T") ? QStringLiteral("F") : QStringLiteral("T"));
        RecordingActivator act;
        // One system, so exactly one command, recorded with the suffix @1.
        TServiceSwitch sw(m_dm, 1, &act);
        QString out;
        QVERIFY(sw.SwitchCardPhone(
            Flags(allowed, wanted, forced, phoneFree), out, QStringLiteral("201"), QStringLiteral("1")));
        QCOMPARE(out, command);
        QCOMPARE(act.sent, QStringList { command + "@1" });
        QCOMPARE(pinColumn(1, "ISTELEACTIVE"), state);
    }

    void tv()
    {
        RecordingActivator act;
        TServiceSwitch sw(m_dm, 1, &act);
        QString out;
        // X is neither T nor F, so the check after the forced switch-on shows that the call left
        // the column untouched.
        setColumn(2, "ISTVACTIVE", QStringLiteral("X"));
        // Forced and wanted: on, the state is left alone.
        QVERIFY(sw.SwitchTV(
            Flags(false, true, true), out, QStringLiteral("202"), QStringLiteral("A00001"), QStringLiteral("2")));
        QCOMPARE(out, QStringLiteral("VPE;2;202"));
        QCOMPARE(pinColumn(2, "ISTVACTIVE"), QStringLiteral("X"));
        // Allowed and wanted: on, state T.
        QVERIFY(
            sw.SwitchTV(Flags(true, true), out, QStringLiteral("202"), QStringLiteral("A00001"), QStringLiteral("2")));
        QCOMPARE(out, QStringLiteral("VPE;2;202"));
        QCOMPARE(pinColumn(2, "ISTVACTIVE"), QStringLiteral("T"));
        // Off while person 1 watches at another extension of the same address: no command, state F.
        QVERIFY(
            sw.SwitchTV(Flags(true, false), out, QStringLiteral("202"), QStringLiteral("A00001"), QStringLiteral("2")));
        QVERIFY(out.isEmpty());
        QCOMPARE(pinColumn(2, "ISTVACTIVE"), QStringLiteral("F"));
        // Person 1 alone at the address: the set is switched off.
        QVERIFY(
            sw.SwitchTV(Flags(false, true), out, QStringLiteral("201"), QStringLiteral("A00001"), QStringLiteral("1")));
        QCOMPARE(out, QStringLiteral("VPD;1;A00001;201"));
        QCOMPARE(pinColumn(1, "ISTVACTIVE"), QStringLiteral("F"));
        // TV commands reach the activator with an empty system number, unlike the phone commands.
        QCOMPARE(act.sent, QStringList({ "VPE;2;202@", "VPE;2;202@", "VPD;1;A00001;201@" }));
        // No person.
        QVERIFY(!sw.SwitchTV(Flags(true, true), out, QStringLiteral("201"), QStringLiteral("A00001"), QString()));
        // The log is not cleared within the test, so this count also shows that the earlier
        // successful calls wrote no missing-person line.
        QCOMPARE(m_logs.daily().count(" quorTV-An-/Abschaltung: Keine Patid vorhanden\r\n"), 1);
    }

    void internet_data()
    {
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<QString>("command");
        QTest::newRow("wanted, allowed") << true << true << false << "IPE;2";
        QTest::newRow("wanted, forced") << false << true << true << "IPE;2";
        // Wanted alone gives D, and in the next row forced does not turn an unwanted request on; E
        // needs wanted plus allowed or forced.
        QTest::newRow("wanted only") << false << true << false << "IPD;2";
        QTest::newRow("not wanted") << true << false << true << "IPD;2";
    }
    void internet()
    {
        QFETCH(bool, allowed);
        QFETCH(bool, wanted);
        QFETCH(bool, forced);
        QFETCH(QString, command);
        TServiceSwitch sw(m_dm, 1); // the default hand-over: no effect, success
        QString out;
        // The internet command carries only the person id, here "IPE;2" or "IPD;2".
        QVERIFY(sw.SwitchInternet(Flags(allowed, wanted, forced), out, QStringLiteral("2")));
        QCOMPARE(out, command);
    }

    void handOverFailures()
    {
        RecordingActivator act;
        act.result = false;
        TServiceSwitch sw(m_dm, 1, &act);
        QString out;
        // A refused hand-over makes the switch return false and logs the exact command that
        // failed.
        QVERIFY(!sw.SwitchPinPhone(Flags(true, true), out, QStringLiteral("1")));
        QVERIFY(!sw.SwitchInternet(Flags(true, true), out, QStringLiteral("2")));
        // An empty person id fails as well and writes its own log line, separate from the
        // hand-over failure line.
        QVERIFY(!sw.SwitchInternet(Flags(true, true), out, QString()));
        const QByteArray log = m_logs.daily();
        QCOMPARE(log.count(" Phone-An-/Abschaltung fehlgeschlagen: TPE1;4711;3\r\n"), 1);
        QCOMPARE(log.count(" Internet-An-/Abschaltung fehlgeschlagen: IPE;2\r\n"), 1);
        QCOMPARE(log.count(" Internet-An-/Abschaltung: Keine Patid vorhanden\r\n"), 1);
        // CreditNoticeCommand is static and needs no database; the bool becomes T or F after the
        // person id.
        QCOMPARE(TServiceSwitch::CreditNoticeCommand(QStringLiteral("7"), false), QStringLiteral("SKM;7;F"));
        QCOMPARE(TServiceSwitch::CreditNoticeCommand(QStringLiteral("7"), true), QStringLiteral("SKM;7;T"));
    }

    void stateWriteFailure()
    {
        // A connection without the PIN table: the PIN read fails, so no PIN.
        TDataModule_Hosp_Arvelo offline(QStringLiteral("offlineSwitch"));
        // offline is never passed to connect, so every PIN read and write through it fails.
        TServiceSwitch sw(offline, 1);
        QString out;
        // Switching off while the state write fails returns false and logs the failed istvactive
        // write with the person id.
        QVERIFY(!sw.SwitchTV(
            Flags(false, false), out, QStringLiteral("201"), QStringLiteral("A00001"), QStringLiteral("1")));
        QVERIFY(out.isEmpty()); // the count could not be read: not "0", no command
        QCOMPARE(m_logs.daily().count(" quorTV-An-/Abschaltung fehlgeschlagen (Setzen istvactive) Patid: 1\r\n"), 1);
    }
};

QTEST_GUILESS_MAIN(TestServiceSwitch)
#include "tst_serviceswitch.moc"
