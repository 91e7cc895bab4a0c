// Saving a person without the dialog: the rows it leaves in PIN, KASSENBUCH and INTERNET, the
// audit lines, every refusal with its message, and the PIN generator.

#include "AdminSite.h"
#include "LogDir.h"
#include "SharedSiteFolder.h"
#include "UCfg.h"
#include "ULedger.h"
#include "UPersonPin.h"
#include "UPersonSave.h"
#include "USGasse.h"
#include "UServiceSwitch.h"
#include "UTarifAdmin.h"

#include <QtTest>

#include <map>

// Drives TPersonSaver against one shared test site: each slot fills a TPersonData and a
// TPersonDialogState, calls Save and then checks the PIN, KASSENBUCH and INTERNET rows, the texts
// handed to Message and the lines in Log/Admin.log. saver() routes every message into m_messages,
// and init() empties that list, removes the audit log and resets the globals MandatoryPersonFields
// and StationToNst before each slot, so one slot's leftovers do not steer the next. The database
// in m_site lives for the whole run, so slots that seed persons with m_site.person delete them
// again where a later slot or data row would meet them. The last slot checks TPinGenerator on its
// own: candidate drawing, giving up, and the prefix rule of IsFree.
class TestPersonSave : public QObject
{
    Q_OBJECT

    LogDir m_logs;
    // One site for all slots: its database, tariffs and settings back every saver, so rows left
    // here stay visible to later slots.
    AdminSite m_site;
    // Every text the saver reported, in order; the refusal slots compare it word for word against
    // one expected message.
    QStringList m_messages;

    // Builds a saver on the site's database, tariffs and settings. It replaces Message so that
    // reports are collected rather than shown, which lets a slot check that a successful save
    // reported nothing.
    TPersonSaver saver()
    {
        TPersonSaver s(m_site.dm, *m_site.tariffs, m_site.settings.get());
        s.Message = [this](const QString &t) { m_messages << t; };
        return s;
    }
    // Fills the fields the slots rely on. The tariff item is the text "index - name", and its
    // leading number is what lands in TARIFIDX (row 1 of newPersonLeavesExactRows: "1 - Patient"
    // gives 1). The PIN stays empty unless a slot passes one.
    static TPersonData newPerson(const QString &name, const QString &tariffItem, const QString &pin = QString())
    {
        TPersonData d;
        d.name = name;
        d.vorname = QStringLiteral("Eva");
        d.ort = QStringLiteral("Bonn");
        d.aufnahme = QStringLiteral("01.02.2026");
        d.gebtag = QStringLiteral("03.04.1960");
        d.tariffItem = tariffItem;
        d.pin = pin;
        return d;
    }
    // The rule encodes the PIN the tariff asks for, as the slots show it: a positive rule makes
    // the saver generate a PIN of that length (4 gives four characters, 5 gives five), a negative
    // one expects a manual PIN of that length (-4 reports "Länge von 4 Zeichen"), and 0 means no
    // PIN. The state is marked modified so Save writes, and the audit is switched on.
    static TPersonDialogState newState(int rule)
    {
        TPersonDialogState s;
        s.pinRule = rule;
        s.modified = true;
        s.auditEnabled = true;
        return s;
    }
    // Reads the first column of the first row as an int, which suits the COUNT(*) queries used
    // throughout.
    int count(const QString &sql, const SqlParams &p = {}) { return m_site.value(sql, p).toInt(); }
    // Splits on CRLF and drops empty parts, so the line break after the last entry adds no element
    // and size() counts the entries.
    QStringList auditLines() const
    {
        return QString::fromLatin1(m_logs.read(QStringLiteral("Log/Admin.log")))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

private slots:
    // Stops the whole run with the site's own reason when it could not be built, since every slot
    // needs it.
    void initTestCase() { QVERIFY2(m_site.ok(), qPrintable(m_site.why())); }
    // Runs before every slot, so each one starts with no messages, no audit log, no mandatory
    // fields and the extension mode off.
    void init()
    {
        m_messages.clear();
        QFile::remove(QStringLiteral("Log/Admin.log"));
        MandatoryPersonFields.clear();
        StationToNst = false;
    }

    void newPersonLeavesExactRows()
    {
        TPersonSaver sv = saver();
        TPersonData d = newPerson(QStringLiteral("Neu"), QStringLiteral("1 - Patient"));
        d.gebtag.clear(); // an empty birthday is stored as NULL
        // Rule 4 on a PIN tariff: the saver generates the PIN and writes it back into d.pin and
        // s.pinAtLoad.
        TPersonDialogState s = newState(4);
        sv.Save(d, s);
        QVERIFY2(!s.saveFailed, qPrintable(m_messages.join('|')));
        QVERIFY(m_messages.isEmpty());
        // A successful save clears modified, and the slot then reads the new PATID from the state.
        QVERIFY(!s.modified);
        QVERIFY(!s.patId.isEmpty());
        const int patid = s.patId.toInt();
        QCOMPARE(d.pin.size(), 4);
        QCOMPARE(s.pinAtLoad, d.pin);

        // Reads all 21 columns in a fixed order, so a single string comparison covers the whole
        // stored row.
        QSqlQuery q(m_site.dm.Database());
        QVERIFY(q.exec(QStringLiteral("SELECT PIN, AUFNAHME, ENTLASSUNG, GEBTAG, STATUS, NAME, VORNAME, ORT, STRASSE, "
                                      "STATION, ZIMMER, TARIFIDX, ISSTOPAUTODEL, ISTELE, ISTV, ISINET, ISTVACTIVE, "
                                      "ISTELEACTIVE, ISINETACTIVE, GGPAY, HATANMELD FROM PIN WHERE PATID = %1")
                           .arg(patid)));
        QVERIFY(q.next());
        QStringList row;
        // NULL is shown as the word NULL, which keeps a NULL apart from an empty text, and every
        // other value is trimmed before joining.
        for (int c = 0; c < 21; ++c)
            row << (q.value(c).isNull() ? QStringLiteral("NULL") : SqlValueText(q.value(c)).trimmed());
        // The expected row after the PIN: no discharge, no birthday, status G, empty street,
        // extension and room, TARIFIDX 1, then ISSTOPAUTODEL F, ISTELE, ISTV and ISINET T, the
        // three ACTIVE flags F, GGPAY F and HATANMELD T. The services are marked wanted but not
        // active because the new person is blocked.
        QCOMPARE(row.join(QLatin1Char('|')),
            d.pin + QStringLiteral("|01.02.2026|NULL|NULL|G|Neu|Eva|Bonn||||1|F|T|T|T|F|F|F|F|T"));
        // Releases the query before the helpers below run their own statements on the same
        // database.
        q.finish();

        // A new person gets exactly one ledger row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH WHERE PATID = ?"), { patid }), 1);
        // That row is on account 6, written by Admin under tariff 1, with the sum of all old,
        // total and booking amounts at zero and no invoice number.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH WHERE PATID = ? AND KONTOIDX = 6 AND "
                                      "MITARBEITER = 'Admin' AND TARIFIDX = 1 AND PFANDALT + GUTHABENALT + PFANDESUM + "
                                      "PFANDASUM + ZAHLESUM + ZAHLASUM + GGEBSUM + TELESUM + CAFESUM + TVSUM + INETSUM "
                                      "+ PFANDE + PFANDA + ZAHLE + ZAHLA + GGEB + TELE + CAFE + TV + INET = 0 AND "
                                      "RECHNUNGSNR IS NULL"),
                     { patid }),
            1);
        // ISINET is T, so one access row is created with an 8-character login and a 10-character
        // password, both only letters and digits.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM INTERNET WHERE PATID = ?"), { patid }), 1);
        const QString kennung = m_site.text(QStringLiteral("SELECT KENNUNG FROM INTERNET WHERE PATID = ?"), { patid });
        const QString passwort
            = m_site.text(QStringLiteral("SELECT PASSWORT FROM INTERNET WHERE PATID = ?"), { patid });
        QVERIFY(QRegularExpression(QStringLiteral("^[a-zA-Z0-9]{8}$")).match(kennung).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^[a-zA-Z0-9]{10}$")).match(passwort).hasMatch());

        // A new person is blocked ("G"): its services are switched off, lines 11 to 13 with its PATID.
        const QStringList lines = auditLines();
        QCOMPARE(lines.size(), 3);
        // The first line carries the telephone switch-off: marker 11, TPD1, the PIN, a blank and
        // the PATID.
        QVERIFY2(lines[0].contains(QStringLiteral(" (11) TPD1;") + d.pin + QStringLiteral("; ; ") + s.patId),
            qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(QStringLiteral(" (12) VPD;") + s.patId), qPrintable(lines[1]));
        QVERIFY2(lines[2].endsWith(QStringLiteral(" (13) IPD;") + s.patId + QStringLiteral(" ; ") + s.patId),
            qPrintable(lines[2]));
        // Each audit line starts with a day.month.year time stamp followed by the marker.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d \\(11\\)"))
                    .match(lines[0])
                    .hasMatch());
        // The audit log must be neither readable nor writable by group or others.
        QCOMPARE(QFile::permissions(QStringLiteral("Log/Admin.log"))
                & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
    }

    // A link another member of the site's group put at the audit log's name is neither written
    // through nor has its target's mode changed; the person is saved all the same.
    void auditLogRefusesLink()
    {
        using namespace SharedSite;
        // Acting as a second member of the group needs root, so without it the slot is skipped
        // rather than failed.
        if (!IsRoot())
            QSKIP("needs root to act as a second user");
        // Its destructor also runs when a QVERIFY returns early. It removes the link and sets both
        // folders back to mode 0700, so later slots find the log folder as before.
        struct Restore
        {
            QString site;
            ~Restore()
            {
                QFile::remove(QStringLiteral("Log/Admin.log"));
                for (const QString &dir : { site, site + QStringLiteral("/Log") })
                    (void)::chmod(QFile::encodeName(dir).constData(), 0700);
            }
        } restore { m_logs.path() };
        // Both the site folder and its Log folder become group folders, so another member could
        // plant a link there.
        QVERIFY(MakeGroupFolder(m_logs.path()) && MakeGroupFolder(m_logs.path() + QStringLiteral("/Log")));
        VictimFile victim;
        // The link sits at the audit log's own name and points at a file that must stay untouched.
        QVERIFY(PlantLink(victim.path(), m_logs.path() + QStringLiteral("/Log/Admin.log")));
        // Besides hiding the warning, ignoreMessage fails the slot if no warning matching this
        // text is emitted, so refusing the link is checked here too.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("symbolischer Verweis"));
        TPersonSaver sv = saver();
        TPersonData d = newPerson(QStringLiteral("Verweis"), QStringLiteral("1 - Patient"));
        TPersonDialogState s = newState(4);
        sv.Save(d, s);
        QVERIFY2(!s.saveFailed, qPrintable(m_messages.join('|')));
        // Neither the victim's content nor its mode may have changed through the link.
        QVERIFY(victim.Unchanged());
        // The audit lines went where a log that does not open sends them.
        QVERIFY((m_logs.read(QStringLiteral("faillog.log")) + PendingFailLog()).contains(" (11) TPD1;"));
        // Drops whatever is still pending and the fail log file, so later slots do not find this
        // slot's audit lines.
        DiscardLogBuffers();
        QFile::remove(QStringLiteral("faillog.log"));
    }

    // A tariff made on the tariffs page, and a free person with a telephone admitted under it
    // without any credit: the tariff bars no one, so every service is switched on, and the
    // importer's credit notice after a call says the person may telephone.
    void tariffMadeOnTheTariffsPageBarsNoOne()
    {
        // Creates tariff 20 through the tariffs page's own code path, not by SQL, so the row looks
        // exactly as the page leaves it.
        TTarifAdmin admin(*m_site.settings, m_site.dm);
        TTarifShown t;
        t.idx = 20;
        t.Name = QStringLiteral("Neu");
        t.Einheit = 12;
        t.PinLen = 4;
        t.IsEVN = 1;
        // The save must report Saved before the slot goes on.
        QCOMPARE(admin.Save(t, {}, QStringLiteral(",KT,T20,")), TTarifAdmin::Saved);
        QVERIFY(admin.Reload());
        m_site.tariffs->ReloadSlots(m_site.settings.get()); // as the page does after a save

        TPersonSaver sv = saver();
        TPersonData d = newPerson(QStringLiteral("Frei"), QStringLiteral("20 - Neu"));
        d.statusIndex = 0;
        TPersonDialogState s = newState(4);
        sv.Save(d, s);
        QVERIFY2(!s.saveFailed, qPrintable(m_messages.join('|')));
        const QStringList lines = auditLines();
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].contains(QStringLiteral(" (8) TPE1;") + d.pin + QLatin1Char(';')), qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(QStringLiteral(" (9) VPE;") + s.patId), qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QStringLiteral(" (10) IPE;") + s.patId), qPrintable(lines[2]));
        TLedgerAccess ledger(m_site.dm);
        // PhoneAllowed must be true for a person without any credit under this tariff, which the
        // notice shows as the trailing T of "SKM;<PATID>;T".
        QCOMPARE(TServiceSwitch::CreditNoticeCommand(s.patId, ledger.PhoneAllowed(s.patId.toInt(), *m_site.tariffs)),
            QStringLiteral("SKM;") + s.patId + QStringLiteral(";T"));
    }

    void newPersonOfCardTariffAndWithoutPin()
    {
        TPersonSaver sv = saver();
        // The PIN "123" is passed on purpose: with rule 0 it must not be stored.
        TPersonData d = newPerson(QStringLiteral("Karte"), QStringLiteral("4 - Karte"), QStringLiteral("123"));
        d.isInet = false;
        TPersonDialogState s = newState(0);
        sv.Save(d, s);
        QVERIFY(!s.saveFailed);
        const int patid = s.patId.toInt();
        // HATANMELD is F here, where the PIN tariff in newPersonLeavesExactRows stored T.
        QCOMPARE(
            m_site.text(QStringLiteral("SELECT HATANMELD FROM PIN WHERE PATID = ?"), { patid }), QStringLiteral("F"));
        // no PIN for a tariff without one, no access row without the service, no switching for a card tariff
        QCOMPARE(m_site.text(QStringLiteral("SELECT PIN FROM PIN WHERE PATID = ?"), { patid }), QString());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM INTERNET WHERE PATID = ?"), { patid }), 0);
        // Even without PIN, access row or switching, the new person still gets its one ledger row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH WHERE PATID = ?"), { patid }), 1);
        QVERIFY(auditLines().isEmpty());
    }

    // Each row describes one input the saver must refuse, and the single message it must report.
    void refusals_data()
    {
        QTest::addColumn<QString>("mandatory");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("gebtag");
        QTest::addColumn<QString>("ort");
        QTest::addColumn<QString>("message");
        // The message quotes the configured list unchanged, not only the field that is empty.
        QTest::newRow("mandatory town empty")
            << "Edit_Name;Edit_Ort" << 0 << ""
            << "03.04.1960"
            << ""
            << "Nicht alle Pflichtfelder (Edit_Name;Edit_Ort) wurden gefüllt. Bitte überprüfen Sie Ihre Eingaben.";
        // The person has no room, so naming only Edit_Zimmer is enough to refuse the save, and the
        // message again repeats the list.
        QTest::newRow("mandatory names no control")
            << "Edit_Zimmer" << 0 << ""
            << "03.04.1960"
            << "Bonn"
            << "Nicht alle Pflichtfelder (Edit_Zimmer) wurden gefüllt. Bitte überprüfen Sie Ihre Eingaben.";
        // Rule -4 asks for a manual PIN of exactly four characters, so "12345" is refused.
        QTest::newRow("manual PIN too long") << "" << -4 << "12345"
                                             << "03.04.1960"
                                             << "Bonn"
                                             << "Die PIN hat nicht die erforderliche Länge von 4 Zeichen.";
        // 8003 belongs to the person "Alt" seeded in refusals; it is still refused.
        QTest::newRow("manual PIN reserved")
            << "" << -4 << "8003"
            << "03.04.1960"
            << "Bonn"
            << "Die PIN existiert noch unabgerechnet im System oder darf zur Zeit nicht vergeben werden!";
        // "0" and "1" belong to the cash-box and handover persons, stored or not
        QTest::newRow("manual PIN of the cash box")
            << "" << -1 << "0"
            << "03.04.1960"
            << "Bonn"
            << "Die PIN existiert noch unabgerechnet im System oder darf zur Zeit nicht vergeben werden!";
        // The surrounding blanks do not get the PIN past the check: " 1 " is treated like "1".
        QTest::newRow("manual PIN of the handover")
            << "" << -1 << " 1 "
            << "03.04.1960"
            << "Bonn"
            << "Die PIN existiert noch unabgerechnet im System oder darf zur Zeit nicht vergeben werden!";
        // 8000 belongs to "Jetzt", seeded in refusals and still current.
        QTest::newRow("manual PIN of a current person")
            << "" << -4 << "8000"
            << "03.04.1960"
            << "Bonn"
            << "Die PIN existiert noch unabgerechnet im System oder darf zur Zeit nicht vergeben werden!";
        // A date that does not exist is refused at creation. The message has two blanks between
        // PIN and "konnte" because rule 0 leaves the PIN empty.
        QTest::newRow("invalid date") << "" << 0 << ""
                                      << "31.02.1960"
                                      << "Bonn"
                                      << "Datensatz fuer PIN  konnte nicht erstellt werden!";
        // Day and month must have two digits each, so "3.4.1960" is refused like an impossible
        // date.
        QTest::newRow("date not in form") << "" << 0 << ""
                                          << "3.4.1960"
                                          << "Bonn"
                                          << "Datensatz fuer PIN  konnte nicht erstellt werden!";
    }
    // Every row must fail the same way: saveFailed set, modified kept so the dialog still counts
    // as changed, no PATID, exactly one message, no new PIN or ledger row and no access row
    // without its person.
    void refusals()
    {
        QFETCH(QString, mandatory);
        QFETCH(int, rule);
        QFETCH(QString, pin);
        QFETCH(QString, gebtag);
        QFETCH(QString, ort);
        QFETCH(QString, message);
        // Seeds the two PIN owners the reserved-PIN rows collide with, on tariff 2 like the
        // refused person.
        m_site.person(QStringLiteral("Alt"), QStringLiteral("A"), QStringLiteral("8003"), 2, 3);
        m_site.person(QStringLiteral("Jetzt"), QStringLiteral("J"), QStringLiteral("8000"), 2);
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM PIN"));
        const int ledger = count(QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH"));
        TPersonSaver sv = saver();
        sv.MandatoryFields = mandatory;
        TPersonData d = newPerson(QStringLiteral("Abgelehnt"), QStringLiteral("2 - Manuell"), pin);
        d.gebtag = gebtag;
        d.ort = ort;
        TPersonDialogState s = newState(rule);
        sv.Save(d, s);
        QVERIFY(s.saveFailed);
        QVERIFY(s.modified);
        QVERIFY(s.patId.isEmpty());
        QCOMPARE(m_messages, QStringList { message });
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PIN")), before);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH")), ledger);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM INTERNET i WHERE NOT EXISTS "
                                      "(SELECT 1 FROM PIN p WHERE p.PATID = i.PATID)")),
            0);
        // Removes the seeded persons, since refusals runs once per data row and seeds them again
        // each time.
        m_site.dm.ExecSQL(QStringLiteral("DELETE FROM PIN WHERE NAME IN ('Alt', 'Jetzt')"));
    }

    void manualPinFreeAfterPause()
    {
        // The same PIN 8111 was held by "Alt", seeded with 8 as its last argument, and under the
        // default pause it may be given again.
        m_site.person(QStringLiteral("Alt"), QStringLiteral("A"), QStringLiteral("8111"), 2, 8);
        TPersonSaver sv = saver();
        TPersonData d
            = newPerson(QStringLiteral("Nachfolger"), QStringLiteral("2 - Manuell"), QStringLiteral(" 8111 "));
        TPersonDialogState s = newState(-4);
        sv.Save(d, s);
        QVERIFY2(!s.saveFailed, qPrintable(m_messages.join('|')));
        QCOMPARE(m_site.text(QStringLiteral("SELECT PIN FROM PIN WHERE PATID = ?"), { s.patId.toInt() }),
            QStringLiteral("8111"));
        // with a longer pause the same PIN is still reserved
        m_site.settings->WriteString(QStringLiteral("Admin"), QStringLiteral("PINPause"), QStringLiteral("10"));
        // Puts the successor's discharge 8 days back, so it now holds 8111 under the longer pause.
        m_site.dm.ExecSQL(QStringLiteral("UPDATE PIN SET ENTLASSUNG = ? WHERE PATID = ?"),
            { QDate::currentDate().addDays(-8), s.patId.toInt() });
        TPersonData d2 = newPerson(QStringLiteral("Dritter"), QStringLiteral("2 - Manuell"), QStringLiteral("8111"));
        TPersonDialogState s2 = newState(-4);
        sv.Save(d2, s2);
        QVERIFY(s2.saveFailed);
        // Removes the setting again, so later slots use the default pause.
        m_site.settings->DeleteKey(QStringLiteral("Admin"), QStringLiteral("PINPause"));
    }

    // Two persons with no name, first name or birthday are saved one after the other, and only a
    // first one with a PIN makes the second a duplicate.
    void duplicateCheck_data()
    {
        QTest::addColumn<QString>("firstTariff");
        QTest::addColumn<int>("firstRule");
        QTest::addColumn<QString>("secondTariff");
        QTest::addColumn<int>("secondRule");
        QTest::addColumn<bool>("refused");
        // the site admits persons without PIN (and without names) again and again
        QTest::newRow("both without PIN") << "3 - Ohne" << 0 << "3 - Ohne" << 0 << false;
        QTest::newRow("first without PIN, then a PIN tariff") << "3 - Ohne" << 0 << "1 - Patient" << 4 << false;
        QTest::newRow("first with PIN") << "1 - Patient" << 4 << "3 - Ohne" << 0 << true;
    }
    // The second person matches the first on all name fields, since all of them are empty.
    void duplicateCheck()
    {
        QFETCH(QString, firstTariff);
        QFETCH(int, firstRule);
        QFETCH(QString, secondTariff);
        QFETCH(int, secondRule);
        QFETCH(bool, refused);
        TPersonSaver sv = saver();
        TPersonData d = newPerson(QString(), firstTariff);
        d.vorname.clear();
        d.gebtag.clear();
        TPersonDialogState s = newState(firstRule);
        sv.Save(d, s);
        QVERIFY(!s.saveFailed);
        TPersonData d2 = newPerson(QString(), secondTariff);
        d2.vorname.clear();
        d2.gebtag.clear();
        TPersonDialogState s2 = newState(secondRule);
        sv.Save(d2, s2);
        QCOMPARE(s2.saveFailed, refused);
        // The refusal names the first person's PIN; with no PIN on the first there is no refusal
        // and no message.
        QCOMPARE(m_messages,
            refused ? QStringList { "Dieser Patient existiert noch unabgerechnet im System. PIN: " + d.pin }
                    : QStringList());
        if (refused) {
            // once the first is discharged the second is admitted
            m_site.dm.ExecSQL(
                QStringLiteral("UPDATE PIN SET ENTLASSUNG = CURRENT_DATE WHERE PATID = ?"), { s.patId.toInt() });
            // Retries with the same data and state; the refusal left modified set, so Save writes
            // this time.
            sv.Save(d2, s2);
            QVERIFY(!s2.saveFailed);
        }
        // Both saves must have made separate persons.
        QVERIFY(s2.patId != s.patId);
        // Removes every nameless person, so the next data row starts with no duplicate.
        m_site.dm.ExecSQL(QStringLiteral("DELETE FROM PIN WHERE NAME = ''"));
    }

    // The limit is 100 characters for name, first name, town and street and 64 for the extension,
    // and the message names the field by its label, such as "Nebenstelle" for Edit_Station.
    void tooLongValueNamesItsField_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("message");
        QTest::newRow("surname") << "Edit_Name" << 101 << "Das Feld \"Name\" darf höchstens 100 Zeichen enthalten.";
        QTest::newRow("first name") << "Edit_Vorname" << 101
                                    << "Das Feld \"Vorname\" darf höchstens 100 Zeichen enthalten.";
        QTest::newRow("town") << "Edit_Ort" << 101 << "Das Feld \"Ort\" darf höchstens 100 Zeichen enthalten.";
        QTest::newRow("street") << "Edit_Strasse" << 101 << "Das Feld \"Straße\" darf höchstens 100 Zeichen enthalten.";
        QTest::newRow("extension") << "Edit_Station" << 65
                                   << "Das Feld \"Nebenstelle\" darf höchstens 64 Zeichen enthalten.";
        // letters outside cp1252 count as one character each, as the column counts them
        QTest::newRow("full surname") << "Edit_Name" << 100 << "";
    }
    void tooLongValueNamesItsField()
    {
        QFETCH(QString, control);
        QFETCH(int, length);
        QFETCH(QString, message);
        TPersonSaver sv = saver();
        TPersonData d = newPerson(QStringLiteral("Lang"), QStringLiteral("3 - Ohne"));
        // Builds exactly `length` characters: for 101 that is 100 Zhe and one x.
        const QString value = QString(length - 1, QChar(0x0416)) + QLatin1Char('x'); // Cyrillic Zhe
        // Maps each control name to the field it fills; at() throws on a name that is not listed.
        const std::map<QString, QString *> fields { { "Edit_Name", &d.name }, { "Edit_Vorname", &d.vorname },
            { "Edit_Ort", &d.ort }, { "Edit_Strasse", &d.strasse }, { "Edit_Station", &d.station } };
        *fields.at(control) = value;
        TPersonDialogState s = newState(0);
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM PIN"));
        sv.Save(d, s);
        // The row with no message checks the limit itself: 100 non-cp1252 letters are stored and
        // read back unchanged, and the person is deleted again.
        if (message.isEmpty()) {
            QVERIFY2(!s.saveFailed, qPrintable(m_messages.join('|')));
            QCOMPARE(m_site.text(QStringLiteral("SELECT NAME FROM PIN WHERE PATID = ?"), { s.patId.toInt() }), value);
            m_site.dm.ExecSQL(QStringLiteral("DELETE FROM PIN WHERE PATID = ?"), { s.patId.toInt() });
            return;
        }
        QVERIFY(s.saveFailed);
        QCOMPARE(m_messages, QStringList { message });
        // A refused value adds no PIN row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PIN")), before);
    }

    // The other workstation deletes the person while this one edits it: nothing of this save
    // is stored, the access row included.
    void saveOfPersonDeletedElsewhereStoresNothing()
    {
        // The person has ISINET T and status G, so a save would normally touch its access row.
        const int id = m_site.person(QStringLiteral("Geloescht"), QStringLiteral("G"), QStringLiteral("7788"), 1);
        m_site.dm.ExecSQL(QStringLiteral("UPDATE PIN SET ISINET = 'T', STATUS = 'G' WHERE PATID = ?"), { id });
        TPersonData d;
        QString tariff;
        QVERIFY(ReadPerson(m_site.dm, QString::number(id), d, &tariff));
        TPersonDialogState s = newState(4);
        // Sets the state up as the dialog would after loading: PATID, PIN and status at load, and
        // a snapshot taken before the tariff and town are changed.
        s.patId = QString::number(id);
        s.pinAtLoad = d.pin;
        s.statusAtLoad = d.statusIndex;
        d.tariffItem = tariff;
        s.atLoad = d;
        d.tariffItem = QStringLiteral("1 - Patient");
        d.ort = QStringLiteral("Neu");
        QString out;
        // Another workstation deletes the person and must exit with 0 before this save starts.
        QVERIFY2(m_site.otherWorkstation({ "DELETE", s.patId }, &out) == 0, qPrintable(out));
        TPersonSaver sv = saver();
        sv.Save(d, s);
        QVERIFY(s.saveFailed);
        // The message carries the loaded PIN 7788 and says "geändert", because this is an update
        // of a stored person.
        QCOMPARE(m_messages, QStringList { "Datensatz fuer PIN 7788 konnte nicht geändert werden!" });
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM INTERNET WHERE PATID = ?"), { id }), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PATID = ?"), { id }), 0);
        QVERIFY(auditLines().isEmpty());
    }

    void failedInsertLeavesNothing()
    {
        TPersonSaver sv = saver();
        // a carried room too long for its column: the insert fails, and with it the whole admission
        TPersonData d = newPerson(QStringLiteral("Zimmer"), QStringLiteral("1 - Patient"), QStringLiteral("4321"));
        // 150 characters overflow the room column, so the PIN insert fails after the checks have
        // passed.
        d.zimmer = QString(150, QLatin1Char('x'));
        TPersonDialogState s = newState(4);
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH"));
        sv.Save(d, s);
        QVERIFY(s.saveFailed);
        QCOMPARE(m_messages, QStringList { "Datensatz fuer PIN 4321 konnte nicht erstellt werden!" });
        // Neither the person nor its ledger row stays.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PIN = '4321'")), 0);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH")), before);
        // The daily log names the reason and the start of the failing statement.
        QVERIFY(m_logs.daily().contains("Patient/Mitarbeiter konnte nicht erstellt werden: INSERT INTO PIN"));
        // the lock is free again
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM GLOBALLOCKS")), 0);
    }

    void generatedPinIsCheckedAgain()
    {
        // the dialog offered 5555, which another workstation has issued since
        m_site.person(QStringLiteral("Schneller"), QStringLiteral("S"), QStringLiteral("55551"), 12);
        TPersonSaver sv = saver();
        TPersonData d = newPerson(QStringLiteral("Langsam"), QStringLiteral("12 - Station"), QStringLiteral("5555"));
        // Rule 5 lets the saver draw a new five-character PIN instead of refusing.
        TPersonDialogState s = newState(5);
        sv.Save(d, s);
        QVERIFY(!s.saveFailed);
        QVERIFY(!d.pin.startsWith(QStringLiteral("5555")));
        QCOMPARE(d.pin.size(), 5);
        // The new PIN is stored, and no other stored PIN begins with it.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE PIN STARTING WITH ?"), { d.pin }), 1);
    }

    void existingPerson()
    {
        const int id = m_site.person(QStringLiteral("Bestand"), QStringLiteral("B"), QString(), 1);
        // An existing person with an empty PIN, telephone and internet on, TV off and status G.
        m_site.dm.ExecSQL(QStringLiteral("UPDATE PIN SET PIN = '', ISINET = 'T', ISTELE = 'T', ISTV = 'F', "
                                         "STATUS = 'G' WHERE PATID = ?"),
            { id });
        TPersonData d;
        QString tariff;
        QVERIFY(ReadPerson(m_site.dm, QString::number(id), d, &tariff));
        // ReadPerson gives the bare tariff index, and G reads as status index 3.
        QCOMPARE(tariff, QStringLiteral("1"));
        QCOMPARE(d.statusIndex, 3);
        QVERIFY(d.isInet && d.isTele && !d.isTv);
        d.tariffItem = QStringLiteral("1 - Patient");
        d.ort = QStringLiteral("Köln");
        d.gebtag.clear();
        TPersonDialogState s = newState(4);
        s.patId = QString::number(id);
        s.statusAtLoad = d.statusIndex;
        TPersonSaver sv = saver();
        sv.Save(d, s);
        QVERIFY2(!s.saveFailed, qPrintable(m_messages.join('|')));
        QVERIFY(!s.modified);
        // the stored empty PIN of a generated rule gets a new one; the service gets its access row
        QCOMPARE(m_site.text(QStringLiteral("SELECT PIN FROM PIN WHERE PATID = ?"), { id }).size(), 4);
        QCOMPARE(m_site.text(QStringLiteral("SELECT ORT FROM PIN WHERE PATID = ?"), { id }), QStringLiteral("Köln"));
        QVERIFY(m_site.value(QStringLiteral("SELECT GEBTAG FROM PIN WHERE PATID = ?"), { id }).isNull());
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM INTERNET WHERE PATID = ?"), { id }), 1);
        // An existing person gets no ledger row, unlike a new one.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM KASSENBUCH WHERE PATID = ?"), { id }), 0);
        QStringList lines = auditLines();
        QCOMPARE(lines.size(), 3);
        // An existing person's switch-off line carries marker 5, where a new person's carries 11.
        QVERIFY(lines[0].contains(QStringLiteral(" (5) TPD1;")));

        // an unchanged person writes nothing
        m_site.dm.ExecSQL(QStringLiteral("UPDATE PIN SET ORT = 'Anders' WHERE PATID = ?"), { id });
        sv.Save(d, s);
        QVERIFY(!s.saveFailed);
        QCOMPARE(m_site.text(QStringLiteral("SELECT ORT FROM PIN WHERE PATID = ?"), { id }), QStringLiteral("Anders"));

        // discharged ("E"): the access rows go with every save
        m_site.dm.ExecSQL(QStringLiteral("UPDATE PIN SET STATUS = 'E' WHERE PATID = ?"), { id });
        // Reloads after the status change and marks the state modified, so the discharged person
        // is saved again.
        QVERIFY(ReadPerson(m_site.dm, QString::number(id), d, &tariff));
        d.tariffItem = QStringLiteral("1 - Patient");
        s.statusAtLoad = d.statusIndex;
        s.pinAtLoad = d.pin;
        s.modified = true;
        sv.Save(d, s);
        QVERIFY(!s.saveFailed);
        // A discharged person keeps no access row.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM INTERNET WHERE PATID = ?"), { id }), 0);

        // a tariff without PIN empties the stored PIN
        d.tariffItem = QStringLiteral("3 - Ohne");
        d.pin.clear();
        s.pinRule = 0;
        s.modified = true;
        sv.Save(d, s);
        // Switching to a tariff without PIN, with rule 0, empties the stored PIN and stores tariff
        // index 3.
        QCOMPARE(m_site.text(QStringLiteral("SELECT PIN FROM PIN WHERE PATID = ?"), { id }), QString());
        QCOMPARE(m_site.text(QStringLiteral("SELECT TARIFIDX FROM PIN WHERE PATID = ?"), { id }), QStringLiteral("3"));

        // a person deleted meanwhile: the update finds no row and says so
        m_site.dm.ExecSQL(QStringLiteral("DELETE FROM PIN WHERE PATID = ?"), { id });
        m_messages.clear();
        s.modified = true;
        // The update finds no row. The message has an empty PIN because the previous save emptied
        // it, and modified stays set.
        sv.Save(d, s);
        QVERIFY(s.saveFailed);
        QVERIFY(s.modified);
        QCOMPARE(m_messages, QStringList { "Datensatz fuer PIN  konnte nicht geändert werden!" });
        // The daily log is compared with ToCp1252 because that is the form the "ä" of "geändert"
        // takes in its bytes.
        QVERIFY(m_logs.daily().contains(
            ToCp1252(QStringLiteral("Patient/Mitarbeiter konnte nicht geändert werden: UPDATE PIN SET"))));
    }

    void extensionMode()
    {
        // "Belegt" already holds extension 301 with status F; "Umzug" holds 300 with status G.
        m_site.person(QStringLiteral("Belegt"), QStringLiteral("B"), QStringLiteral("6001"), 1, -1, QDate(),
            QStringLiteral("F"), QStringLiteral("301"));
        const int id = m_site.person(QStringLiteral("Umzug"), QStringLiteral("U"), QStringLiteral("6002"), 1, -1,
            QDate(), QStringLiteral("G"), QStringLiteral("300"));
        TPersonData d;
        QVERIFY(ReadPerson(m_site.dm, QString::number(id), d, nullptr));
        d.tariffItem = QStringLiteral("1 - Patient");
        d.station = QStringLiteral("301");
        d.ort = QStringLiteral("Neu");
        TPersonDialogState s = newState(4);
        s.patId = QString::number(id);
        s.pinAtLoad = d.pin;
        s.stationAtLoad = QStringLiteral("300");
        s.statusAtLoad = d.statusIndex;
        s.auditEnabled = false;
        TPersonSaver sv = saver();
        // The saver's own StationToNst member switches on the extension check, not the global
        // reset in init.
        sv.StationToNst = true;
        sv.Save(d, s);
        // The extension is refused, yet modified is cleared and the town "Neu" is stored: only the
        // extension is kept at 300, written back into d.station from stationAtLoad.
        QVERIFY(s.saveFailed);
        QVERIFY(!s.modified);
        QCOMPARE(m_messages,
            QStringList { "Nebenstelle 301 ist bereits vergeben!\r\n\r\nBitte wählen sie eine andere Nebenstelle!" });
        QCOMPARE(d.station, QStringLiteral("300"));
        QCOMPARE(m_site.text(QStringLiteral("SELECT STATION FROM PIN WHERE PATID = ?"), { id }), QStringLiteral("300"));
        QCOMPARE(m_site.text(QStringLiteral("SELECT ORT FROM PIN WHERE PATID = ?"), { id }), QStringLiteral("Neu"));
        // The audit switch is off, so the refusal leaves no lines.
        QVERIFY(auditLines().isEmpty());

        // a free extension: the telephone is switched off, line 1 written without the audit switch
        d.station = QStringLiteral("302");
        // modified must be set again, since the save above cleared it.
        s.modified = true;
        sv.Save(d, s);
        QVERIFY(!s.saveFailed);
        QCOMPARE(m_site.text(QStringLiteral("SELECT STATION FROM PIN WHERE PATID = ?"), { id }), QStringLiteral("302"));
        const QStringList lines = auditLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].endsWith(QStringLiteral(" (1) TPD1;6002; ; ") + s.patId), qPrintable(lines[0]));
    }

    // An existing person's services follow TARIF.ISCARD of the person's tariff, whatever the
    // tariff settings say.
    void existingPersonCardOrPinByTariffRow_data()
    {
        // The settings treat tariff 4 as a card tariff and tariff 3 as a PIN tariff; each row sets
        // the opposite in TARIF.ISCARD.
        QTest::addColumn<int>("tariff");
        QTest::addColumn<QString>("iscard");
        QTest::addColumn<QStringList>("markers");
        QTest::newRow("card tariff by settings, PIN tariff by row") << 4 << "F" << QStringList { "(5)", "(6)", "(7)" };
        QTest::newRow("PIN tariff by settings, card tariff by row")
            << 3 << "T" << QStringList { "(14)", "(15)", "(16)" };
    }
    void existingPersonCardOrPinByTariffRow()
    {
        QFETCH(int, tariff);
        QFETCH(QString, iscard);
        QFETCH(QStringList, markers);
        // Flips ISCARD for the slot; it is set back before the person is deleted.
        m_site.dm.ExecSQL(QStringLiteral("UPDATE TARIF SET ISCARD = ? WHERE IDX = ?"), { iscard, tariff });
        // A discharged person with PIN 7001, an extension row (401) and an access row, so all
        // three services have something to switch.
        const int id = m_site.person(QStringLiteral("Karte"), QStringLiteral("K"), QStringLiteral("7001"), tariff, -1,
            QDate(), QStringLiteral("E"));
        m_site.dm.ExecSQL(QStringLiteral("INSERT INTO IDTONST (PATID, NST) VALUES (?, '401')"), { id });
        m_site.dm.ExecSQL(
            QStringLiteral("INSERT INTO INTERNET (PATID, KENNUNG, PASSWORT) VALUES (?, 'kartexyz', 'p')"), { id });
        TPersonData d;
        QVERIFY(ReadPerson(m_site.dm, QString::number(id), d, nullptr));
        d.tariffItem = QString::number(tariff) + QStringLiteral(" - X");
        // The telephone is marked wanted, so the first audit line concerns it.
        d.isTele = true;
        TPersonDialogState s = newState(0);
        s.patId = QString::number(id);
        s.pinAtLoad = d.pin;
        s.statusAtLoad = d.statusIndex;
        TPersonSaver sv = saver();
        sv.Save(d, s);
        QVERIFY2(!s.saveFailed, qPrintable(m_messages.join('|')));
        const QStringList lines = auditLines();
        QCOMPARE(lines.size(), 3);
        for (int i = 0; i < 3; ++i)
            QVERIFY2(lines[i].contains(QLatin1Char(' ') + markers[i] + QLatin1Char(' ')), qPrintable(lines[i]));
        if (iscard == QLatin1String("T"))
            QVERIFY2(lines[0].endsWith(QStringLiteral(" (14) TRD1;7001;401;%1;0 ; %1").arg(id)), qPrintable(lines[0]));
        // As a discharged person, it loses its access row on either path.
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM INTERNET WHERE PATID = ?"), { id }), 0);
        // Puts ISCARD back to what the settings say (tariff 4 card, tariff 3 PIN), so later slots
        // see the seeded rows.
        m_site.dm.ExecSQL(QStringLiteral("UPDATE TARIF SET ISCARD = ? WHERE IDX = ?"),
            { tariff == 4 ? QStringLiteral("T") : QStringLiteral("F"), tariff });
        m_site.dm.ExecSQL(QStringLiteral("DELETE FROM PIN WHERE PATID = ?"), { id });
    }

    void secondSaveIsRefusedWhileOneRuns()
    {
        TPersonSaver sv = saver();
        // The outer person has no street, so its save is refused and calls Message while it is
        // still running.
        sv.MandatoryFields = QStringLiteral("Edit_Strasse");
        TPersonData inner = newPerson(QStringLiteral("Innen"), QStringLiteral("3 - Ohne"));
        inner.strasse = QStringLiteral("Weg 1");
        TPersonDialogState innerState = newState(0);
        // Replaces the collector: the handler starts a second Save on the same saver from inside
        // the first one.
        sv.Message = [&](const QString &) { sv.Save(inner, innerState); };
        TPersonData d = newPerson(QStringLiteral("Aussen"), QStringLiteral("3 - Ohne"));
        TPersonDialogState s = newState(0);
        sv.Save(d, s);
        QVERIFY(s.saveFailed);
        // The nested save stores nothing and leaves its state untouched: no PATID, saveFailed not
        // set, no row named "Innen".
        QVERIFY(innerState.patId.isEmpty());
        QVERIFY(!innerState.saveFailed);
        QCOMPARE(count(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE NAME = 'Innen'")), 0);
        // After the outer save returns, the saver is no longer busy.
        QVERIFY(!sv.Busy());
    }

    void pinGenerator()
    {
        // Over 300 draws, a one-digit candidate is never "9".
        for (int i = 0; i < 300; ++i)
            QVERIFY(TPinGenerator::DrawCandidate(1) != QStringLiteral("9"));
        // The requested length is kept, also far beyond any tariff's PIN length, and a
        // 30-character candidate is only digits.
        QCOMPARE(TPinGenerator::DrawCandidate(18).size(), 18);
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{30}$")).match(TPinGenerator::DrawCandidate(30)).hasMatch());
        // every one-digit PIN but 9 taken: the generator gives up within its bounds
        for (int i = 0; i < 9; ++i)
            m_site.person(QStringLiteral("Voll"), QString::number(i), QString::number(i), 1, 400);
        TPinGenerator gen(m_site.dm, 1000, 2000);
        int tries = 0;
        // Counts the pauses between attempts, to show that the generator really tried before
        // giving up.
        gen.BetweenTries = [&] { ++tries; };
        QElapsedTimer t;
        t.start();
        // The empty string means no free PIN was found; it must come within 5 seconds.
        QCOMPARE(gen.Generate(1), QString());
        QVERIFY(t.elapsed() < 5000);
        QVERIFY(tries > 0);
        // a stored PIN that is a proper prefix does not block a longer candidate; one that
        // begins with the candidate does
        QVERIFY(gen.IsFree(QStringLiteral("0123456"))); // "0" is stored
        m_site.dm.ExecSQL(QStringLiteral("DELETE FROM PIN WHERE NAME = 'Voll'"));
        // the cash-box and handover PINs are never issued, though no row holds them
        QVERIFY(!gen.IsFree(QStringLiteral("0")));
        QVERIFY(!gen.IsFree(QStringLiteral("1")));
        // 100 one-digit PINs, none of them the cash-box or handover PIN.
        for (int i = 0; i < 100; ++i) {
            const QString pin = gen.Generate(1);
            QVERIFY2(pin.size() == 1 && pin != QStringLiteral("0") && pin != QStringLiteral("1"), qPrintable(pin));
        }
        m_site.person(QStringLiteral("Lang"), QStringLiteral("L"), QStringLiteral("77771"), 1);
        // 7777 is taken because the stored 77771 begins with it; 777712 is free although 77771 is
        // a proper prefix of it.
        QVERIFY(!gen.IsFree(QStringLiteral("7777")));
        QVERIFY(gen.IsFree(QStringLiteral("777712")));
        m_site.dm.ExecSQL(QStringLiteral("DELETE FROM PIN WHERE NAME = 'Lang'"));
    }
};

// Runs the slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestPersonSave)
#include "tst_personsave.moc"
