// Two workstations on one database: this process is workstation A, holding what its page read;
// workstation B is quorpbx-test-adminpeer, a process of its own that saves in between. What
// B stored must survive A's save unless A changed the same thing, and then A is asked first.
// Checked where the consumer reads it: the tariff model, the user record, NST, PIN.

#include "AdminSite.h"
#include "DatabaseShutdown.h"
#include "LogDir.h"
#include "UCfg.h"
#include "ULedger.h"
#include "UNstAdmin.h"
#include "UPersonSave.h"
#include "USGasse.h"
#include "UTarifAdmin.h"
#include "UUserEditor.h"
#include "WaitFor.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

class TestWorkstations : public QObject
{
    Q_OBJECT

    LogDir m_logs;
    AdminSite m_site;
    QStringList m_messages;

    QStringList peerArgs(const QStringList &command) const
    {
        const TConnectionValues v = m_site.fdb.values();
        return QStringList { QStringLiteral("/D=") + v.file, QStringLiteral("/N=") + v.user,
            QStringLiteral("/P=") + v.password }
        + command;
    }
    static QString peerProgram()
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/quorpbx-test-adminpeer");
    }
    // Workstation B saves; its exit code (0: saved).
    int peer(const QStringList &command, QString *output = nullptr)
    {
        int rc = -1;
        const QString out = RunProgram(peerProgram(), peerArgs(command), &rc);
        if (output)
            *output = out;
        return rc;
    }
    static QString allTariffs() { return QStringLiteral(",T0,T1,T2,T3,T4,T12,"); }
    TTarif slot(int n) { return TTarif(*m_site.settings, n); }
    QStringList zonePrefixes(int n)
    {
        QStringList l;
        for (const TSonderGasse &z : slot(n).Zonen)
            l << z.Gasse;
        return l;
    }
    QString userRecord(const QString &name)
    {
        return m_site.settings->ReadString(QStringLiteral("User"), name, QString());
    }
    static bool holds(const QString &record, const QString &code)
    {
        return HasRight(QLatin1Char(',') + GetToken(record, 1, QStringLiteral(";")) + QLatin1Char(','), code);
    }
    // What the user editor shows of a user, as the edit it starts from.
    TUserEdit shownUser(const QString &name)
    {
        const QString stored = userRecord(name);
        const TUserEditorView v = ShowUserRecord(stored);
        TUserEdit e;
        e.name = name;
        e.codes = v.codes;
        e.tariffs = v.tariffs;
        e.statistics = v.statistics;
        e.language = v.language;
        e.shownValue = stored;
        return e;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.ok(), qPrintable(m_site.why()));
        QVERIFY2(QFile::exists(peerProgram()), qPrintable(peerProgram()));
    }
    void init()
    {
        m_messages.clear();
        m_site.settings->WriteString(QStringLiteral("Tarif1"), QStringLiteral("Einheit"), QStringLiteral("12"));
        m_site.settings->WriteString(QStringLiteral("Tarif1"), QStringLiteral("GrundGeb"), QStringLiteral("100"));
        m_site.settings->DeleteKeys(QStringLiteral("Tarif1"),
            { QStringLiteral("Sonder1"), QStringLiteral("Sonder2"), QStringLiteral("Sonder3"),
                QStringLiteral("Sonder4"), QStringLiteral("Sonder5") });
        m_site.settings->WriteString(
            QStringLiteral("Tarif1"), QStringLiteral("Sonder1"), QStringLiteral("0190;60;00000000;00:00:00;99"));
        m_site.dm.ExecSQL(QStringLiteral("DELETE FROM PIN"));
        m_site.dm.ExecSQL(QStringLiteral("DELETE FROM NST"));
    }

    // A shows tariff 1, B changes one thing of it, A changes another and saves.
    void tariffKeysChangedElsewhereStay_data()
    {
        QTest::addColumn<QString>("peerField");
        QTest::addColumn<QString>("peerValue");
        QTest::addColumn<QString>("ownField");
        QTest::addColumn<int>("einheit");
        QTest::addColumn<int>("grundGeb");
        QTest::addColumn<QString>("name");
        // the case: B's unit price stays when A only renames
        QTest::newRow("price elsewhere, name here") << "Einheit"
                                                    << "15"
                                                    << "Name" << 15 << 100 << "Neu";
        QTest::newRow("name elsewhere, base fee here") << "Name"
                                                       << "Anders"
                                                       << "GrundGeb" << 12 << 250 << "Anders";
    }
    void tariffKeysChangedElsewhereStay()
    {
        QFETCH(QString, peerField);
        QFETCH(QString, peerValue);
        QFETCH(QString, ownField);
        QFETCH(int, einheit);
        QFETCH(int, grundGeb);
        QFETCH(QString, name);
        TTarifAdmin a(*m_site.settings, m_site.dm);
        QVERIFY(a.Reload());
        const TTarifShown atLoad = TTarifAdmin::Shown(*a.Find(1));
        TSpecialZones zones(*m_site.settings, m_site.dm);
        zones.Load(TSpecialZones::Section(1));

        QString out;
        QCOMPARE(peer({ "TARIFF", "1", peerField, peerValue }, &out), 0);
        TTarifShown t = atLoad;
        if (ownField == QLatin1String("Name"))
            t.Name = QStringLiteral("Neu");
        else
            t.GrundGeb = 250;
        bool asked = false;
        a.Confirm = [&](const QString &) { return asked = true; };
        QCOMPARE(a.Save(t, zones.Zones, allTariffs(), &atLoad), TTarifAdmin::Saved);
        QVERIFY(!asked);
        const TTarif model = slot(1);
        QCOMPARE(model.Einheit, einheit);
        QCOMPARE(model.GrundGeb, grundGeb);
        QCOMPARE(model.Name, name);
    }

    // Both change the unit price: A is asked, and only Yes overwrites B's price.
    void tariffKeyChangedOnBothAsks_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("einheit");
        QTest::newRow("yes") << true << 20;
        QTest::newRow("no") << false << 15;
    }
    void tariffKeyChangedOnBothAsks()
    {
        QFETCH(bool, answer);
        QFETCH(int, einheit);
        TTarifAdmin a(*m_site.settings, m_site.dm);
        QVERIFY(a.Reload());
        const TTarifShown atLoad = TTarifAdmin::Shown(*a.Find(1));
        QCOMPARE(peer({ "TARIFF", "1", "Einheit", "15" }), 0);
        TTarifShown t = atLoad;
        t.Einheit = 20;
        QStringList questions;
        a.Confirm = [&](const QString &q) {
            questions << q;
            return answer;
        };
        QCOMPARE(a.Save(t, {}, allTariffs(), &atLoad), answer ? TTarifAdmin::Saved : TTarifAdmin::Refused);
        QCOMPARE(questions.size(), 1);
        QVERIFY2(questions.first().contains(QStringLiteral("Preis/Einheit")), qPrintable(questions.first()));
        QCOMPARE(slot(1).Einheit, einheit);
    }

    // Zones B stores while A has the tariff open: A's tariff save and A's zone editor keep them.
    void zonesAddedElsewhereStay()
    {
        TTarifAdmin a(*m_site.settings, m_site.dm);
        QVERIFY(a.Reload());
        const TTarifShown atLoad = TTarifAdmin::Shown(*a.Find(1));
        TSpecialZones zones(*m_site.settings, m_site.dm);
        const QString section = TSpecialZones::Section(1);
        zones.Load(section);

        // B adds 0900; A changes only the base fee
        QCOMPARE(peer({ "ZONE", "1", "0900;60;00000000;00:00:00;200" }), 0);
        TTarifShown t = atLoad;
        t.GrundGeb = 300;
        QCOMPARE(a.Save(t, zones.Zones, allTariffs(), &atLoad), TTarifAdmin::Saved);
        QCOMPARE(zonePrefixes(1), QStringList({ "0190", "0900" }));

        // B adds 0137; A, still holding the zones it read before, adds 0180 in its editor
        QCOMPARE(peer({ "ZONE", "1", "0137;30;00000000;00:00:00;5" }), 0);
        TZoneEdit edit;
        edit.Gasse = QStringLiteral("0180");
        edit.Takt = QStringLiteral("60");
        edit.Zeiten = { { QStringLiteral("08:00:00"), QStringLiteral("7,5") } };
        QVERIFY(zones.SaveZone(section, edit, -1).Saved);
        QCOMPARE(zonePrefixes(1), QStringList({ "0137", "0180", "0190", "0900" }));
        // the editor shows what is stored now
        QCOMPARE(zones.Zones.size(), 4);
    }

    // A changes zone 0190 that B changed too: asked first; No keeps B's zone.
    void zoneChangedOnBothAsks()
    {
        TSpecialZones zones(*m_site.settings, m_site.dm);
        const QString section = TSpecialZones::Section(1);
        zones.Load(section);
        QCOMPARE(peer({ "ZONE", "1", "0190;30;00000000;00:00:00;50" }), 0);
        // B kept A's 0190 and added its own: 0190 twice now
        TZoneEdit edit;
        edit.Nr = QStringLiteral("0");
        edit.Gasse = QStringLiteral("0190");
        edit.Takt = QStringLiteral("10");
        edit.Zeiten = { { QStringLiteral("00:00:00"), QStringLiteral("1") } };
        QStringList questions;
        zones.Confirm = [&](const QString &q) {
            questions << q;
            return false;
        };
        QVERIFY(!zones.SaveZone(section, edit, 0).Saved);
        QCOMPARE(questions.size(), 1);
        QVERIFY(zones.Refused);
        QStringList takts;
        for (const TSonderGasse &z : slot(1).Zonen)
            takts << QString::number(z.Takt);
        QCOMPARE(takts, QStringList({ "60", "30" }));
    }

    // A right B took or gave stays so unless A changed that right too.
    void rightsChangedElsewhereStay_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("peerCommand");
        QTest::addColumn<QString>("ownField");
        QTest::addColumn<QString>("ownValue");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("notHeld");
        // the case: KU taken from carl comes back when A adds a statistic
        QTest::newRow("KU taken, statistic added")
            << "carl" << QStringList { "USER", "carl", "KU", "0" } << "Statistiken"
            << "4,5" << QStringList { "S4", "S5", "KT" } << QStringList { "KU" };
        // a tariff right given to bob stays when A sets his password
        QTest::newRow("tariff given, password typed")
            << "bob" << QStringList { "USER", "bob", "Tarife", "1,3" } << "Passwort"
            << "geheim" << QStringList { "T1", "T3" } << QStringList {};
        // both changed different codes
        QTest::newRow("KN given, KX taken here") << "bob" << QStringList { "USER", "bob", "KN", "1" } << "KX"
                                                 << "0" << QStringList { "KN", "T1" } << QStringList { "KX" };
    }
    void rightsChangedElsewhereStay()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, peerCommand);
        QFETCH(QString, ownField);
        QFETCH(QString, ownValue);
        QFETCH(QStringList, held);
        QFETCH(QStringList, notHeld);
        const QString section = QStringLiteral("User");
        m_site.settings->EraseSection(section);
        m_site.settings->WriteString(section, QStringLiteral("admin"), ProtectPassword(QStringLiteral("a")) + ";KU,");
        m_site.settings->WriteString(
            section, QStringLiteral("carl"), ProtectPassword(QStringLiteral("c")) + ";KT,KU,S4;DEU");
        m_site.settings->WriteString(section, QStringLiteral("bob"), ProtectPassword(QStringLiteral("b")) + ";KX,T1,");

        TUserEdit edit = shownUser(user);
        QString out;
        QVERIFY2(peer(peerCommand, &out) == 0, qPrintable(out));
        if (ownField == QLatin1String("Statistiken"))
            edit.statistics = ownValue;
        else if (ownField == QLatin1String("Passwort"))
            edit.typedPassword = ownValue;
        else
            edit.codes[ownField] = ownValue == QLatin1String("1");
        const QSqlDatabase db = m_site.dm.Database();
        QCOMPARE(SaveUserRecord(*m_site.settings, &db, edit), TUserSaveResult::Saved);

        const QString record = userRecord(user);
        for (const QString &code : held)
            QVERIFY2(holds(record, code), qPrintable(code + QStringLiteral(" missing: ") + record));
        for (const QString &code : notHeld)
            QVERIFY2(!holds(record, code), qPrintable(code + QStringLiteral(" held: ") + record));
        const QString password = ownField == QLatin1String("Passwort") ? ownValue : user.left(1);
        QVERIFY2(CheckUserPassword(GetToken(record, 0, QStringLiteral(";")), password, QString()), qPrintable(record));
    }

    // The only KU holder cannot take KU from himself (nor can anyone take it from him).
    void lastUserAdminKeepsKu()
    {
        const QString section = QStringLiteral("User");
        m_site.settings->EraseSection(section);
        m_site.settings->WriteString(section, QStringLiteral("admin"), QStringLiteral("H;KU,KT,T1,"));
        m_site.settings->WriteString(section, QStringLiteral("eva"), QStringLiteral("H;KT,"));
        TUserEdit edit = shownUser(QStringLiteral("admin"));
        edit.codes[QStringLiteral("KU")] = false;
        const QSqlDatabase db = m_site.dm.Database();
        QCOMPARE(SaveUserRecord(*m_site.settings, &db, edit), TUserSaveResult::LastUserAdmin);
        QCOMPARE(userRecord(QStringLiteral("admin")), QStringLiteral("H;KU,KT,T1,"));

        // with a second holder it may go
        m_site.settings->WriteString(section, QStringLiteral("eva"), QStringLiteral("H;KT,KU,"));
        QCOMPARE(SaveUserRecord(*m_site.settings, &db, edit), TUserSaveResult::Saved);
        QVERIFY(!holds(userRecord(QStringLiteral("admin")), QStringLiteral("KU")));
    }

    // B moves extension 201 to tariff 2; A, still showing 201 on tariff 1, ticks the PIN flag.
    void extensionFieldsChangedElsewhereStay()
    {
        TNstAdmin a(m_site.dm);
        QCOMPARE(a.Save(TNstRange::Parse(QStringLiteral("201")), 1, QStringLiteral("Station 3"), QStringLiteral("K1"),
                     false),
            1);
        TNstRow shown;
        QVERIFY(a.Row(a.Lines().first(), &shown));
        QString out;
        QVERIFY2(peer({ "NST", "201", "Tarif", "2" }, &out) == 0, qPrintable(out));
        TNstRow edited = shown;
        edited.IsPin = true;
        bool asked = false;
        a.Confirm = [&](const QString &) { return asked = true; };
        QCOMPARE(a.SaveShown(shown, edited), TNstAdmin::ShownSaved);
        QVERIFY(!asked);
        // the importer's extension map prices 201 by tariff 2
        TTarife model(m_site.settings.get());
        QVERIFY(TLedgerAccess(m_site.dm).LoadNstMap(model));
        QCOMPARE(model.NstValue(QStringLiteral("201")), QStringLiteral("2,Station 3,K1"));
        QCOMPARE(a.Lines(), QStringList { "201 2/Station 3/K1/T" });

        // both change the tariff: asked, No keeps B's
        QVERIFY(a.Row(a.Lines().first(), &shown));
        QVERIFY2(peer({ "NST", "201", "Tarif", "3" }, &out) == 0, qPrintable(out));
        edited = shown;
        edited.TarifIdx = 4;
        QStringList questions;
        a.Confirm = [&](const QString &q) {
            questions << q;
            return false;
        };
        QCOMPARE(a.SaveShown(shown, edited), TNstAdmin::ShownRefused);
        QCOMPARE(questions.size(), 1);
        QCOMPARE(a.Lines(), QStringList { "201 3/Station 3/K1/T" });
    }

    // Extension mode: while A is asked whether to overwrite B's change of Eins (moving Eins to
    // 301), B moves Zwei to 301. Only one of them may end up on 301.
    void oneExtensionOnePerson()
    {
        const int eins = m_site.person(QStringLiteral("Eins"), QStringLiteral("E"), QStringLiteral("1111"), 1, -1,
            QDate(), QStringLiteral("F"), QStringLiteral("101"));
        const int zwei = m_site.person(QStringLiteral("Zwei"), QStringLiteral("Z"), QStringLiteral("2222"), 1, -1,
            QDate(), QStringLiteral("F"), QStringLiteral("102"));
        TPersonData d;
        QString tariff;
        QVERIFY(ReadPerson(m_site.dm, QString::number(eins), d, &tariff));
        d.tariffItem = tariff;
        TPersonDialogState s;
        s.patId = QString::number(eins);
        s.pinAtLoad = d.pin;
        s.pinRule = 4;
        s.statusAtLoad = d.statusIndex;
        s.stationAtLoad = d.station;
        s.atLoad = d;
        s.modified = true;
        QString out;
        QVERIFY2(peer({ "PERSON", QString::number(eins), "Edit_Ort", "Hamburg" }, &out) == 0, qPrintable(out));

        d.station = QStringLiteral("301");
        d.ort = QStringLiteral("Bremen");
        TPersonSaver saver(m_site.dm, *m_site.tariffs, m_site.settings.get());
        saver.StationToNst = true;
        saver.Message = [&](const QString &t) { m_messages << t; };
        QProcess b;
        b.setProcessChannelMode(QProcess::MergedChannels);
        saver.Confirm = [&](const QString &) {
            b.start(
                peerProgram(), peerArgs({ "PERSON", QString::number(zwei), "Edit_Station", "301", "STATIONTONST" }));
            // B either finishes (it could move Zwei) or waits for A
            b.waitForFinished(4000);
            return true;
        };
        saver.Save(d, s);
        QVERIFY(b.state() == QProcess::NotRunning || b.waitForFinished(30000));
        QCOMPARE(
            m_site.value("SELECT COUNT(*) FROM PIN WHERE STATION = '301' AND STATUS IN ('F', 'G', 'V')").toInt(), 1);
        // whoever came second was refused with the message, and its person stays where it was
        const QString said = QString::fromUtf8(b.readAll());
        const bool aRefused = s.saveFailed && m_messages.join('|').contains(QStringLiteral("ist bereits vergeben"));
        const bool bRefused = b.exitCode() == 1 && said.contains(QStringLiteral("ist bereits vergeben"));
        QVERIFY2(aRefused != bRefused, qPrintable(m_messages.join('|') + QStringLiteral(" / ") + said));
        QCOMPARE(m_site.text("SELECT STATION FROM PIN WHERE PATID = ?", { aRefused ? eins : zwei }),
            QString::fromLatin1(aRefused ? "101" : "102"));
        // the other change of A is stored all the same
        QCOMPARE(m_site.text("SELECT ORT FROM PIN WHERE PATID = ?", { eins }), QStringLiteral("Bremen"));
    }

    // The generated PIN shown is taken by B before A saves: A stores another and says which.
    void pinTakenMeanwhileIsNamed()
    {
        TPersonData d;
        d.name = QStringLiteral("Neu");
        d.vorname = QStringLiteral("Nora");
        d.aufnahme = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        d.tariffItem = QStringLiteral("1 - Patient");
        d.pin = QStringLiteral("0351");
        TPersonDialogState s;
        s.pinRule = 4;
        s.modified = true;
        QString out;
        QVERIFY2(peer({ "ADMIT", "0351" }, &out) == 0, qPrintable(out));
        TPersonSaver saver(m_site.dm, *m_site.tariffs, m_site.settings.get());
        saver.Message = [&](const QString &t) { m_messages << t; };
        saver.Save(d, s);
        QVERIFY2(!s.saveFailed, qPrintable(m_messages.join('|')));
        const QString stored = m_site.text("SELECT PIN FROM PIN WHERE PATID = ?", { s.patId.toInt() });
        QVERIFY(stored != QStringLiteral("0351"));
        QCOMPARE(d.pin, stored);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().contains(QStringLiteral("0351")) && m_messages.first().contains(stored),
            qPrintable(m_messages.first()));
    }

    // A save while the database is shut down ends in seconds naming the database; once it is
    // back the same save goes through on a new connection.
    void saveWhileTheDatabaseIsAway()
    {
        TPersonData d;
        d.name = QStringLiteral("Wartet");
        d.vorname = QStringLiteral("Willi");
        d.aufnahme = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
        d.tariffItem = QStringLiteral("1 - Patient");
        d.pin = QStringLiteral("4242");
        TPersonDialogState s;
        s.pinRule = 4;
        s.modified = true;
        TPersonSaver saver(m_site.dm, *m_site.tariffs, m_site.settings.get());
        saver.Message = [&](const QString &t) { m_messages << t; };

        QString out;
        QVERIFY2(ShutDownDatabase(m_site.fdb.path(), &out), qPrintable(out));
        auto back = qScopeGuard([&] { BringDatabaseOnline(m_site.fdb.path()); });
        QElapsedTimer clock;
        clock.start();
        saver.Save(d, s);
        QVERIFY(s.saveFailed);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages.first().contains(m_site.fdb.path()), qPrintable(m_messages.first()));

        QVERIFY2(BringDatabaseOnline(m_site.fdb.path(), &out), qPrintable(out));
        back.dismiss();
        m_messages.clear();
        saver.Save(d, s);
        QVERIFY2(!s.saveFailed, qPrintable(m_messages.join('|')));
        QCOMPARE(m_site.text("SELECT NAME FROM PIN WHERE PATID = ?", { s.patId.toInt() }), QStringLiteral("Wartet"));
    }
};

QTEST_GUILESS_MAIN(TestWorkstations)
#include "tst_workstations.moc"
