#include "CupsScheduler.h"
#include "FreshDatabase.h"
#include "MemIniStore.h"
#include "MyIniFil.h"
#include "RecordingPrintDevice.h"
#include "ScriptedPrompter.h"
#include "SharedSiteFolder.h"
#include "UCfg.h"
#include "UInvoiceRun.h"
#include "UReKuFR.h"
#include "UReKuOut.h"
#include "UTarife.h"

#include "UCallEvaluation.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>
#include <optional>

// The system's zone, with its clock changes (31.03.2024 has 23 hours, 27.10.2024 has 25),
// before Qt reads it.
static const bool inBerlin = [] {
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

// The invoice runs on a real database, through the print engine measuring on a recording
// device; every command sent is kept as "code|text0|..." for comparison.
class TestInvoiceRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    FreshDatabase m_fdb;
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("invoicerun") };
    MemIniStore m_settings;
    ScriptedPrompter m_prompter;
    std::unique_ptr<TTarife> m_tariffs;
    RecordingPrintDevice m_out;
    QList<tPrintRec> m_sent;

    void layout(const QString &file)
    {
        TMyIniFile f(m_home.filePath(file));
        f.WriteString("PageSetup", "Page1Top", "500");
        f.WriteString("PageSetup", "Page1Bottom", "100");
        f.WriteString("PageSetup", "PageTop", "200");
        f.WriteString("PageSetup", "PageBottom", "100");
        f.WriteString("PageSetup", "LineDistance", "40");
        f.WriteString("PageSetup", "ParagraphDistance", "50");
        f.WriteString("Fonts", "MaxFontIdx", "1");
        f.WriteString("Fonts", "Font0", "Arial;10;");
        f.WriteString("Fonts", "Font1", "Arial;8;");
        f.WriteString("Listen", "Spaltenzahl", "2");
        f.WriteString("Listen", "Spalte0", "0;400;L;Datum;;1;1;1");
        f.WriteString("Listen", "Spalte1", "3;600;L;Ziel;;1;1;1");
        f.WriteString("Listen", "Spalte2", "6;300;R;Betrag;;1;1;1");
        f.WriteString("Konstanten", "MaxIndex", "0");
        f.WriteString("Konstanten", "K0", "Rechnung @RechNr;0;0;L;0;0");
    }
    void sql(const QString &s, const SqlParams &p = {})
    {
        QString why;
        QVERIFY2(m_dm.ExecSQL(s, p, &why), qPrintable(why + " / " + s));
    }
    void call(int id, const QString &nst, const QString &start, int secs, int pulses, int amount,
        const QString &dialled, const QString &dir = "O", const QString &pin = "", int patid = -1)
    {
        sql("INSERT INTO CALLS (CALLID, VNST, TIMEANFANG, DAUER, PULSE, BETRAG, ZIELNR, CALLDIRECTION, PIN, PATID) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            { id, nst, QDateTime::fromString(start, "dd.MM.yyyy HH:mm:ss"), secs, pulses, amount, dialled, dir, pin,
                patid });
    }
    QStringList rows(const QString &select)
    {
        QStringList l;
        m_dm.QueryToStrings(l, select);
        return l;
    }
    // Command code and the texts that matter, of every command sent.
    QStringList sent(std::initializer_list<int> texts)
    {
        QStringList l;
        for (const tPrintRec &r : m_sent) {
            QStringList f { QString::number(r.Command) };
            for (int i : texts)
                f << r.Texts[i];
            l << f.join('|');
        }
        return l;
    }
    // The commands of a run in short: invoice begin with its call charges, group header with
    // its extension, item row with its masked number, list total.
    QStringList outline()
    {
        QStringList l;
        for (const tPrintRec &r : m_sent) {
            if (r.Command == tPrintRec::BeginDocument)
                l << "0|" + r.Texts[22];
            else if (r.Command == tPrintRec::GroupHeader)
                l << "2|" + r.Texts[0].section(' ', 3, 3);
            else if (r.Command == tPrintRec::ItemRow)
                l << "3|" + r.Texts[3];
            else if (r.Command == tPrintRec::SumRow && r.Texts[0] == "Gesamtbetrag")
                l << "4|" + r.Texts[6];
        }
        return l;
    }
    TInvoiceRunOptions january(TInvoiceRunOptions::Mode mode, const QStringList &entries)
    {
        TInvoiceRunOptions o;
        o.mode = mode;
        for (const QString &e : entries)
            o.entries << e.split('/');
        o.fromText = "01.01.2024 00:00:00";
        o.toText = "31.01.2024 23:59:59";
        o.evn = true;
        o.evnExtra = true;
        o.vatText = "19";
        o.firstNumberText = "0000001";
        o.runTime = QDateTime(QDate(2024, 2, 1), QTime(9, 0));
        return o;
    }
    TInvoiceRunResult run(const TInvoiceRunOptions &o)
    {
        m_sent.clear();
        TInvoiceRun r(m_dm, m_settings, *m_tariffs);
        r.SetTranslator([](const QString &t) { return t; });
        r.SetSink([this](const tPrintRec &rec) {
            m_sent << rec;
            int result = 0;
            ProcessPrintRec(rec, result);
        });
        return r.Run(o);
    }

private slots:
    void initTestCase()
    {
        qputenv("QUORPBX_HOME", m_home.path().toUtf8());
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QVERIFY(m_fdb.connect(m_dm));
        layout("RechnungT1.form");
        layout("RechnungR1.form");
        layout("evn.form");
        layout("evnPIN.form");
        m_settings.WriteString("Tarif1", "Name", "Standard");
        m_settings.WriteString("Tarif1", "IsEVN", "1");
        m_settings.WriteString("Tarif1", "MaskEVN", "3");
        m_settings.WriteString("Tarif1", "GrundGeb", "310");
        m_settings.WriteString("Tarif2", "Name", "Ohne EVN");
        m_settings.WriteString("Tarif2", "IsEVN", "0");
        m_settings.WriteString("Tarif3", "Name", "Grundgebuehr 10");
        m_settings.WriteString("Tarif3", "GrundGeb", "1000");
        m_settings.WriteString("Tarif4", "Name", "Grundgebuehr 3");
        m_settings.WriteString("Tarif4", "GrundGeb", "300");
        m_settings.WriteString("Fibu", "Waehrung", "EUR");
        m_tariffs = std::make_unique<TTarife>(&m_settings);
        SetPrintSettings(&m_settings);
        SetMeasuringDeviceFactory([] { return std::make_unique<RecordingPrintDevice>(); });
        SetOutputDeviceFactory([this] { return std::make_unique<ForwardingPrintDevice>(&m_out); });
        SetPreviewHandler([](const QStringList &, int &) {});

        // Extension 100 (PIN flag "F"): counted 100 + 250 (with PIN: ignored); listed also the
        // 12-cent call without duration; the incoming call counts but is not listed.
        call(1, "100", "03.01.2024 10:00:00", 60, 1, 100, "0301234567");
        call(2, "100", "04.01.2024 11:30:00", 90061, 2, 250, "0401234567");
        call(3, "100", "05.01.2024 12:00:00", 30, 1, 999, "0501234567", "O", "4711");
        call(4, "100", "06.01.2024 12:00:00", 0, 0, 12, "0601234567");
        call(5, "100", "07.01.2024 12:00:00", 40, 1, 40, "0701234567", "I");
        call(6, "100", "01.02.2024 00:00:00", 40, 1, 77, "0801234567"); // after the period
        // Extension 200 (tariff 2, no itemised list).
        call(7, "200", "08.01.2024 08:00:00", 20, 1, 30, "089");
        // Persons 7 (extension 300) and 8 (extension 301).
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, ORT, STRASSE, STATION, TARIFIDX) VALUES "
            "(7, 'Muster', 'Max', 'Ort A', 'Weg 1', '300', 1)");
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, ORT, STRASSE, STATION, TARIFIDX) VALUES "
            "(8, 'Beispiel', 'Eva', 'Ort B', 'Weg 2', '301', 1)");
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, TARIFIDX) VALUES (9, 'Ohne', 'Nst', 1)");
        call(8, "300", "09.01.2024 09:00:00", 10, 1, 20, "012345", "O", "", 7);
        call(9, "301", "10.01.2024 09:00:00", 10, 1, -5, "0123", "O", "", 8);

        // Extensions 400 and 401 for the PIN rules and conditions of the runs by extension, and
        // persons 10 and 11 on them. Call 103, the first of 400, is stored with a blank after the
        // extension; 106 has an amount only; 107 is incoming.
        call(101, "400", "11.01.2024 10:00:00", 10, 1, 10, "4100000");
        call(102, "400", "12.01.2024 10:00:00", 10, 1, 20, "4200000", "O", "1234");
        call(103, "400 ", "10.01.2024 10:00:00", 10, 1, 40, "4300000");
        call(104, "401", "14.01.2024 10:00:00", 10, 1, 100, "4400000", "O", "99");
        call(105, "401", "15.01.2024 10:00:00", 10, 1, 200, "4500000");
        call(106, "401", "16.01.2024 10:00:00", 0, 0, 8, "4600000");
        call(107, "400", "17.01.2024 10:00:00", 10, 1, 16, "4700000", "I");
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, STATION, TARIFIDX) VALUES (10, 'P', 'A', '400', 1)");
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, STATION, TARIFIDX) VALUES (11, 'Q', 'B', '401', 1)");

        // A double room (persons 70 and 71 on extension 700) and a readmission (one person as 72,
        // discharged 10.01., and as 73, admitted again 20.01., on extension 701).
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, STATION, TARIFIDX) VALUES (70, 'Zimmer', 'A', '700', 1)");
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, STATION, TARIFIDX) VALUES (71, 'Zimmer', 'B', '700', 1)");
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, STATION, TARIFIDX, AUFNAHME, ENTLASSUNG) "
            "VALUES (72, 'Wieder', 'W', '701', 1, ?, ?)",
            { QDate(2023, 12, 1), QDate(2024, 1, 10) });
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, STATION, TARIFIDX, AUFNAHME) VALUES (73, 'Wieder', 'W', '701', 1, ?)",
            { QDate(2024, 1, 20) });
        call(301, "700", "05.01.2024 10:00:00", 10, 1, 30, "7100001");
        call(302, "700", "06.01.2024 10:00:00", 10, 1, 50, "7200002");
        call(303, "701", "08.01.2024 10:00:00", 10, 1, 20, "7300003");
        call(304, "701", "22.01.2024 10:00:00", 10, 1, 40, "7400004");
    }
    void cleanupTestCase()
    {
        SetMeasuringDeviceFactory({});
        SetOutputDeviceFactory({});
        SetPreviewHandler({});
        SetPrintSettings(nullptr);
        qunsetenv("QUORPBX_HOME");
    }
    void init()
    {
        sql("DELETE FROM RECHNUNG");
        QDir(m_home.filePath("Rechnung")).removeRecursively();
        QDir(InvoiceSetAsideDir()).removeRecursively();
        m_prompter.clear();
        DoPrint = true;
        DoPreview = false;
    }

    void monthFraction_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<double>("share");
        QTest::newRow("whole month") << "01.01.2024 00:00:00"
                                     << "31.01.2024 23:59:59" << 1.0;
        QTest::newRow("10 to 31 January") << "10.01.2024 00:00:00"
                                          << "31.01.2024 23:59:59" << 22.0 / 31;
        QTest::newRow("15 Jan to 14 Feb") << "15.01.2024 00:00:00"
                                          << "14.02.2024 23:59:59" << 1.0;
        QTest::newRow("January to March") << "01.01.2024 00:00:00"
                                          << "31.03.2024 23:59:59" << 2.0;
        QTest::newRow("across a year") << "20.12.2023 00:00:00"
                                       << "05.01.2024 23:59:59" << 1.0;
        QTest::newRow("one day of February") << "29.02.2024 00:00:00"
                                             << "29.02.2024 23:59:59" << 1.0 / 29;
    }
    void monthFraction()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(double, share);
        QCOMPARE(TInvoiceRun::MonthFraction(TInvoiceRun::PeriodTime(from), TInvoiceRun::PeriodTime(to)), share);
    }

    // The base fee by calendar days under Europe/Berlin, as the invoice shows it (@GGTel): a
    // day with a clock change is one day, and the share of the fee is taken in whole numbers.
    void baseFeeByCalendarDays_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("fee");
        const QString fee10 = "900/3///F", fee3 = "901/4///F";
        // October 2024 has a day of 25 hours (27.10.).
        QTest::newRow("October whole") << "01.10.2024 00:00:00"
                                       << "31.10.2024 23:59:59" << fee10 << "10,00";
        QTest::newRow("10. to 31.10.: 22/31") << "10.10.2024 00:00:00"
                                              << "31.10.2024 23:59:59" << fee10 << "7,09";
        QTest::newRow("01. to 30.10.: 30/31") << "01.10.2024 00:00:00"
                                              << "30.10.2024 23:59:59" << fee10 << "9,67";
        QTest::newRow("27.10. alone: 1/31") << "27.10.2024 00:00:00"
                                            << "27.10.2024 23:59:59" << fee10 << "0,32";
        // March 2024 has a day of 23 hours (31.03.).
        QTest::newRow("March whole") << "01.03.2024 00:00:00"
                                     << "31.03.2024 23:59:59" << fee10 << "10,00";
        QTest::newRow("10. to 31.03.: 22/31") << "10.03.2024 00:00:00"
                                              << "31.03.2024 23:59:59" << fee10 << "7,09";
        // 31 calendar days, though an hour short of 31 × 24 hours.
        QTest::newRow("01.03. to 31.03. 00:00") << "01.03.2024 00:00:00"
                                                << "31.03.2024 00:00:00" << fee10 << "10,00";
        QTest::newRow("31.03. alone: 1/31") << "31.03.2024 00:00:00"
                                            << "31.03.2024 23:59:59" << fee10 << "0,32";
        // 300 × 11/30 is 110 exactly, not 109,99...
        QTest::newRow("300 x 11/30") << "01.11.2024 00:00:00"
                                     << "11.11.2024 23:59:59" << fee3 << "1,10";
        QTest::newRow("300 x 7/30") << "01.11.2024 00:00:00"
                                    << "07.11.2024 23:59:59" << fee3 << "0,70";
        QTest::newRow("October into November") << "15.10.2024 00:00:00"
                                               << "14.11.2024 23:59:59" << fee3 << "3,00";
    }
    void baseFeeByCalendarDays()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, entry);
        QFETCH(QString, fee);
        DoPrint = false;
        DoPreview = true;
        TInvoiceRunOptions o = january(TInvoiceRunOptions::PerExtension, { entry });
        o.fromText = from;
        o.toText = to;
        o.evn = false;
        const TInvoiceRunResult r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(m_sent.first().Texts[20], fee);
    }

    // A person pays the base fee for the days of the period within the stay.
    void baseFeeWithinStay_data()
    {
        QTest::addColumn<QDate>("admitted");
        QTest::addColumn<QDate>("discharged");
        QTest::addColumn<QString>("fee");
        // November: 30 days, fee 3,00.
        QTest::newRow("whole stay") << QDate() << QDate() << "3,00";
        QTest::newRow("admitted after the period") << QDate(2024, 12, 14) << QDate() << "0,00";
        QTest::newRow("discharged before the period") << QDate(2024, 9, 1) << QDate(2024, 10, 31) << "0,00";
        QTest::newRow("admitted 14.11.: 17/30") << QDate(2024, 11, 14) << QDate() << "1,70";
        QTest::newRow("discharged 11.11.: 11/30") << QDate(2024, 10, 2) << QDate(2024, 11, 11) << "1,10";
        QTest::newRow("from 02. to 29.11.: 28/30") << QDate(2024, 11, 2) << QDate(2024, 11, 29) << "2,80";
    }
    void baseFeeWithinStay()
    {
        QFETCH(QDate, admitted);
        QFETCH(QDate, discharged);
        QFETCH(QString, fee);
        sql("DELETE FROM PIN WHERE PATID = 50");
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, STATION, TARIFIDX, AUFNAHME, ENTLASSUNG) "
            "VALUES (50, 'Gast', 'G', '950', 4, ?, ?)",
            { admitted.isValid() ? QVariant(admitted) : QVariant(QMetaType(QMetaType::QDate)),
                discharged.isValid() ? QVariant(discharged) : QVariant(QMetaType(QMetaType::QDate)) });
        DoPrint = false;
        DoPreview = true;
        TInvoiceRunOptions o = january(TInvoiceRunOptions::PerPerson, { "Gast/G/4/50" });
        o.fromText = "01.11.2024 00:00:00";
        o.toText = "30.11.2024 23:59:59";
        o.evn = false;
        TInvoiceRunResult r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(m_sent.first().Texts[20], fee);
        // Combined, the fee is the one of the time any of the persons stayed.
        o.mode = TInvoiceRunOptions::PersonsCombined;
        r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(m_sent.first().Texts[20], fee);
    }

    // Entries as the call evaluation list gives them: a "/" typed into a text stays in its
    // field, and the run bills the calls of that entry's own keys.
    void slashInTexts_data()
    {
        QTest::addColumn<int>("by");
        QTest::addColumn<QString>("row"); // the list's row
        QTest::addColumn<QString>("charges");
        QTest::addColumn<QString>("name"); // @KundeName
        QTest::addColumn<QString>("town"); // @KundeOrt
        // PIN flag "T": the 9,99 call with a PIN counts.
        QTest::newRow("department and cost centre with /") << int(TEvalBy::Extension) << "960/1/Gyn/Geburtshilfe/K/7/T"
                                                           << "10,99"
                                                           << "Gyn/Geburtshilfe"
                                                           << "K/7";
        // Person 61 has no calls; person 1, whose number a shifted field would name, has.
        QTest::newRow("name with /") << int(TEvalBy::Person) << "Meier/Schulz/Anna/1/61"
                                     << "2,00"
                                     << "Meier/Schulz"
                                     << "Bonn/Rhein";
    }
    void slashInTexts()
    {
        QFETCH(int, by);
        QFETCH(QString, row);
        QFETCH(QString, charges);
        QFETCH(QString, name);
        QFETCH(QString, town);
        sql("DELETE FROM NST");
        sql("DELETE FROM PIN WHERE PATID IN (1, 61)");
        sql("DELETE FROM CALLS WHERE CALLID >= 5000");
        sql("INSERT INTO NST (NST, TARIFIDX, ABTEILUNG, KOSTENSTELLE, ISPIN) "
            "VALUES ('960', 1, 'Gyn/Geburtshilfe', 'K/7', 'T')");
        call(5000, "960", "10.01.2024 10:00:00", 60, 1, 100, "0300");
        call(5001, "960", "11.01.2024 10:00:00", 60, 1, 999, "0301", "O", "4711");
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, ORT, TARIFIDX) VALUES (61, 'Meier/Schulz', 'Anna', 'Bonn/Rhein', "
            "1)");
        sql("INSERT INTO PIN (PATID, NAME, VORNAME, TARIFIDX) VALUES (1, 'Erster', 'E', 1)");
        call(5002, "961", "12.01.2024 10:00:00", 60, 1, 200, "0302", "O", "", 61);
        call(5003, "962", "13.01.2024 10:00:00", 60, 1, 555, "0303", "O", "", 1);

        TCallListOptions lo;
        lo.by = TEvalBy(by);
        lo.tariffRights = "1";
        lo.from = TInvoiceRun::PeriodTime("01.01.2024 00:00:00");
        lo.to = TInvoiceRun::PeriodTime("31.01.2024 23:59:59");
        TCallListModel model;
        QCOMPARE(model.Rebuild(m_dm, lo), TCallListModel::Rebuilt);
        const int at = int(model.Entries().indexOf(row));
        QVERIFY2(at >= 0, qPrintable(model.Entries().join(" | ")));

        DoPrint = false;
        DoPreview = true;
        TInvoiceRunOptions o = january(
            by == int(TEvalBy::Person) ? TInvoiceRunOptions::PerPerson : TInvoiceRunOptions::PerExtension, {});
        o.entries = { model.Fields(at) };
        o.evn = false;
        const TInvoiceRunResult r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        // Base fee 3,10 on top of the calls.
        QCOMPARE(m_sent.first().Texts[22], charges);
        QCOMPARE(m_sent.first().Texts[13], name);
        QCOMPARE(m_sent.first().Texts[7], town);
    }

    void vat_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("net");
        QTest::newRow("19 %") << 1190 << 19 << 1000;
        QTest::newRow("half down to even") << 1 << 100 << 0;
        QTest::newRow("half up to even") << 3 << 100 << 2;
        QTest::newRow("negative half") << -3 << 100 << -2;
        QTest::newRow("negative") << -1190 << 19 << -1000;
        QTest::newRow("zero rate") << 1234 << 0 << 1234;
        QTest::newRow("7 %") << 100 << 7 << 93;
    }
    void vat()
    {
        QFETCH(int, total);
        QFETCH(int, rate);
        QFETCH(int, net);
        QCOMPARE(TInvoiceRun::NetOf(total, rate), net);
    }

    void masking()
    {
        QCOMPARE(TInvoiceRun::MaskNumber("0301234567", 3), QStringLiteral("0301234***"));
        QCOMPARE(TInvoiceRun::MaskNumber("0301234567", 0), QStringLiteral("0301234567"));
        QCOMPARE(TInvoiceRun::MaskNumber("089", 5), QStringLiteral("***"));
        QCOMPARE(TInvoiceRun::MaskNumber(QString(30, '1'), 30), QString(20, '*'));
    }

    // Run A: one invoice per extension; the list follows on a document of its own.
    void perExtension()
    {
        const TInvoiceRunResult r
            = run(january(TInvoiceRunOptions::PerExtension, { "100/1/Station 1/KST1/F", "200/2/Station 2/KST2/F" }));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.numbers, QStringList({ "0000001", "0000002" }));
        // Calls 100 + 250 + 40 (the incoming one), base fee 310: 700 gross, 588 net (588,24), VAT 112.
        const QStringList expected {
            "0|01.02.2024|0000001|01.01.2024|31.01.2024|100|KST1|1,12|7,00|5,88|NST 100|NST 100|Station "
            "1|EUR|3,10||3,90|7,00|-7,00",
            "5||||||||||||||||||",
            "0|01.02.2024|0000001|01.01.2024|31.01.2024|NST 100|KST1|1,12|7,00|5,88|NST 100|NST 100|Station 1|EUR||"
            " |3,90|7,00|-7,00",
        };
        const QStringList got = sent({ 0, 1, 2, 3, 5, 7, 8, 9, 10, 11, 12, 13, 15, 20, 21, 22, 27, 28 });
        QCOMPARE(got.mid(0, 3), expected);
        const QStringList list = sent({ 0, 2, 3, 4, 5, 6, 9 }).mid(3, 6);
        QCOMPARE(list,
            QStringList({
                "2|Einzelgesprächsnachweis für Nebenstelle 100 vom @FirstDay bis @LastDay||||||7,00",
                "3|03.01.2024|10:00|0301234***|00:01:00|1|1,00|1,00",
                "3|04.01.2024|11:30|0401234***|01:01:01|2|2,50|2,50",
                "3|06.01.2024|12:00|0601234***|00:00:00|0|0,12|0,12",
                "4|||||||",
                "4|Gesamtbetrag|||||3,62|3,62",
            }));
        // Extension 200 has no itemised list: begin and end only.
        QCOMPARE(sent({ 1, 5, 9 }).mid(10), QStringList({ "0|0000002|200|0,30", "5|||" }));
        QCOMPARE(rows("SELECT RECHNR || '/' || NST || '/' || EVN || '/' || BRUTTO || '/' || NETTO || '/' || TARIF "
                      "|| '/' || PATID FROM RECHNUNG ORDER BY RECHNR"),
            QStringList({ "0000001/100/T/700/588/1/-1", "0000002/200/F/30/25/2/-1" }));
        QVERIFY(QFileInfo::exists(InvoiceArchivePath("20240201_0000001.BRE")));
        QVERIFY(QFileInfo::exists(InvoiceArchivePath("20240201_0000001.EVN")));
        QVERIFY(QFileInfo::exists(InvoiceArchivePath("20240201_0000002.BRE")));
        // The printed pages carry the masked digits.
        QStringList texts;
        for (const auto &e : m_out.events())
            texts << e.text;
        QVERIFY(texts.contains("0301234***"));
    }

    // Without "EVN auf Extraseite" the list goes into the invoice: one archive file.
    void listInsideInvoice()
    {
        TInvoiceRunOptions o = january(TInvoiceRunOptions::PerExtension, { "100/1/Station 1/KST1/T" });
        o.evnExtra = false;
        const TInvoiceRunResult r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(sent({}).count("0"), 1);
        // PIN flag "T": the call with a PIN counts and is listed too.
        QCOMPARE(m_sent.first().Texts[22], QStringLiteral("13,89"));
        QCOMPARE(sent({}).count("3"), 4);
        QVERIFY(QFileInfo::exists(InvoiceArchivePath("20240201_0000001.BRE")));
        QVERIFY(!QFileInfo::exists(InvoiceArchivePath("20240201_0000001.EVN")));
    }

    // Run B: one invoice for both extensions, a group header each, one total.
    void extensionsCombined()
    {
        const TInvoiceRunResult r = run(
            january(TInvoiceRunOptions::ExtensionsCombined, { "100/1/Station 1/KST1/F", "200/2/Station 2/KST2/F" }));
        QVERIFY2(r.ok, qPrintable(r.message));
        const QStringList got = sent({ 0, 5, 7, 11, 13, 14, 20, 22 });
        QCOMPARE(got.first(), QStringLiteral("0|01.02.2024|NST 200||NST 200|Station 2||0,00|4,20"));
        QCOMPARE(got.at(2), QStringLiteral("0|01.02.2024|NST 200| |NST 200|Station 2|KST2||4,20"));
        QCOMPARE(sent({}).count("2"), 2);
        // 200's call is masked with its own tariff (none); no amount-only call in B.
        QVERIFY(sent({ 3 }).contains("3|089"));
        QCOMPARE(sent({}).count("3"), 3);
        QCOMPARE(m_sent.at(m_sent.size() - 2).Texts[6], QStringLiteral("3,80"));
        QCOMPARE(rows("SELECT NST || '/' || TARIF || '/' || PATID FROM RECHNUNG"), QStringList({ "200/2/-1" }));
    }

    // Run C: per person, by person number; D: both persons on one invoice by their extensions.
    void persons()
    {
        TInvoiceRunResult r = run(january(TInvoiceRunOptions::PerPerson, { "Muster/Max/1/7", "Beispiel/Eva/1/8" }));
        QVERIFY2(r.ok, qPrintable(r.message));
        QStringList got = sent({ 1, 5, 7, 11, 12, 13, 14, 21, 22 });
        QCOMPARE(got.first(), QStringLiteral("0|0000001|Muster|Ort A|7||Muster|Max|Weg 1|0,20"));
        QCOMPARE(got.at(2), QStringLiteral("0|0000001|NST | |NST |NST |Muster|Max| |0,20"));
        QCOMPARE(m_sent.at(3).Texts[0],
            QStringLiteral("Einzelgesprächsnachweis für  Muster, Max  vom @FirstDay bis @LastDay"));
        QVERIFY(sent({ 22, 9 }).contains("0|-0,05|3,05")); // negative charges of Eva, 310 - 5
        QCOMPARE(rows("SELECT RECHNR || '/' || NST || '/' || TARIF || '/' || PATID || '/' || BRUTTO FROM RECHNUNG "
                      "ORDER BY RECHNR"),
            QStringList({ "0000001//1/7/330", "0000002//1/8/305" }));

        init();
        r = run(january(TInvoiceRunOptions::PersonsCombined, { "Muster/Max/1/7", "Beispiel/Eva/1/8" }));
        QVERIFY2(r.ok, qPrintable(r.message));
        got = sent({ 5, 7, 11, 12, 13, 22 });
        QCOMPARE(got.first(), QStringLiteral("0|NST 301|Ort A|7||Muster|0,15"));
        QCOMPARE(sent({}).count("2"), 2);
        QCOMPARE(rows("SELECT NST || '/' || TARIF || '/' || PATID || '/' || BRUTTO FROM RECHNUNG"),
            QStringList({ "301/1/7/325" }));
        QVERIFY(QFileInfo::exists(InvoiceArchivePath("20240201_0000001.EVN")));

        init();
        r = run(january(TInvoiceRunOptions::PersonsCombined, { "Muster/Max/1/7", "Ohne/Nst/1/9" }));
        QVERIFY(!r.ok);
        QCOMPARE(r.message, QStringLiteral("Zusammenfassen nicht möglich, wegen fehlender Nebenstellenzuordnung!"));
        QVERIFY(m_sent.isEmpty());
    }

    // Sums and lists by extension under each entry's PIN rule (in B the sums under the first
    // entry's), with the conditions of each run, whatever other entries share the run.
    void pinRulesAndConditions_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");
        // 400 with "T" counts 102's PIN call, with "F" not; A lists 106 (amount only) but does
        // not count it; 107 (incoming) counts but is not listed; 103 belongs to 400.
        QTest::newRow("per extension, one extension under both rules")
            << int(TInvoiceRunOptions::PerExtension)
            << QStringList { "400/1/D1/K1/T", "400/1/D1/K1/F", "401/1/D2/K2/F" }
            << QStringList { "0|0,86", "2|400", "3|4300***", "3|4100***", "3|4200***", "4|0,70", //
                   "0|0,66", "2|400", "3|4300***", "3|4100***", "4|0,50", //
                   "0|2,00", "2|401", "3|4500***", "3|4600***", "4|2,08" };
        QTest::newRow("per extension, entry with a blank after the extension")
            << int(TInvoiceRunOptions::PerExtension) << QStringList { "401 /1/D2/K2/T" }
            << QStringList { "0|3,00", "2|401", "3|4400***", "3|4500***", "3|4600***", "4|3,08" };
        // Sums under the first entry's "T": 300 + 86; lists under each entry's own rule.
        QTest::newRow("combined, first entry with PIN calls")
            << int(TInvoiceRunOptions::ExtensionsCombined) << QStringList { "401/1/D2/K2/T", "400/1/D1/K1/F" }
            << QStringList { "0|3,86", "2|401", "3|4400***", "3|4500***", "2|400", "3|4300***", "3|4100***", "4|3,50" };
        QTest::newRow("combined, first entry without PIN calls")
            << int(TInvoiceRunOptions::ExtensionsCombined) << QStringList { "400/1/D1/K1/F", "401/1/D2/K2/T" }
            << QStringList { "0|2,66", "2|400", "3|4300***", "3|4100***", "2|401", "3|4400***", "3|4500***", "4|3,50" };
        // D counts every amount on the persons' extensions (86 + 308) and lists without a PIN rule.
        QTest::newRow("persons combined")
            << int(TInvoiceRunOptions::PersonsCombined) << QStringList { "P/A/1/10", "Q/B/1/11" }
            << QStringList { "0|3,94", "2|400", "3|4300***", "3|4100***", "3|4200***", "2|401", "3|4400***",
                   "3|4500***", "4|3,70" };
    }
    void pinRulesAndConditions()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        TInvoiceRunOptions o = january(TInvoiceRunOptions::Mode(mode), entries);
        o.evnExtra = false;
        const TInvoiceRunResult r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(outline(), expected);
    }

    // Several persons on one extension: combined, each call is billed and listed once; per
    // person by extension, each pays only the calls made within the stay.
    void sharedExtension_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("double room, combined") << int(TInvoiceRunOptions::PersonsCombined)
                                               << QStringList { "Zimmer/A/1/70", "Zimmer/B/1/71" }
                                               << QStringList { "0|0,80", "2|700", "3|7100***", "3|7200***", "4|0,80" };
        QTest::newRow("readmission, combined") << int(TInvoiceRunOptions::PersonsCombined)
                                               << QStringList { "Wieder/W/1/72", "Wieder/W/1/73" }
                                               << QStringList { "0|0,60", "2|701", "3|7300***", "3|7400***", "4|0,60" };
        QTest::newRow("readmission, per person by extension")
            << int(TInvoiceRunOptions::PerPerson) << QStringList { "Wieder/W/1/72", "Wieder/W/1/73" }
            << QStringList { "0|0,20", "2|Wieder,", "3|7300***", "4|0,20", "0|0,40", "2|Wieder,", "3|7400***", "4|0,40" };
    }
    void sharedExtension()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, expected);
        TInvoiceRunOptions o = january(TInvoiceRunOptions::Mode(mode), entries);
        o.evnExtra = false;
        o.extensionInsteadOfPin = true;
        const TInvoiceRunResult r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(outline(), expected);
    }

    // Many entries (more persons than their addresses are read at a time), the first extension
    // once more at the end: every invoice and group gets its own calls, the repeated one twice.
    void manyEntries()
    {
        const int n = 260;
        QStringList entries;
        for (int i = 0; i < n; ++i) {
            const QString nst = QString::number(6000 + i);
            call(1000 + i, nst, "20.01.2024 10:00:00", 10, 1, i + 1, nst + "000");
            entries << nst + "/1/D/K/F";
        }
        entries << entries.first();
        QStringList perExtension, combined { "0|339,31" };
        for (int i = 0; i <= n; ++i) {
            const int k = i % n;
            const QString cents = CentsToStr(QString::number(k + 1));
            const QString nst = QString::number(6000 + k);
            perExtension << "0|" + cents << "2|" + nst << "3|" + nst + "***"
                         << "4|" + cents;
            combined << "2|" + nst << "3|" + nst + "***";
        }
        combined << "4|339,31";
        DoPrint = false;
        DoPreview = true;
        TInvoiceRunOptions o = january(TInvoiceRunOptions::PerExtension, entries);
        o.evnExtra = false;
        TInvoiceRunResult r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(outline(), perExtension);
        o.mode = TInvoiceRunOptions::ExtensionsCombined;
        r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(outline(), combined);

        // Per person by extension: the first and the last person share one.
        QStringList persons, perPerson;
        for (int i = 0; i <= n; ++i) {
            const int k = i % n;
            const QString cents = CentsToStr(QString::number(k + 1));
            const QString nst = QString::number(6000 + k);
            sql("INSERT INTO PIN (PATID, NAME, VORNAME, STATION, TARIFIDX) VALUES (?, ?, 'F', ?, 1)",
                { 2000 + i, QString("N%1").arg(i), nst });
            persons << QString("N%1/F/1/%2").arg(i).arg(2000 + i);
            perPerson << "0|" + cents << QString("2|N%1,").arg(i) << "3|" + nst + "***"
                      << "4|" + cents;
        }
        o = january(TInvoiceRunOptions::PerPerson, persons);
        o.evnExtra = false;
        o.extensionInsteadOfPin = true;
        r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(outline(), perPerson);
    }

    // The next number is the greatest stored one, incremented in its digits: "999" is followed
    // by "1000" (although "999" sorts after it as text), a number with a prefix by the next of
    // that prefix; a preview takes no number.
    void numbering_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("numbers");
        QTest::newRow("across digits") << QStringList { "998", "999" } << "0000001" << QStringList { "1000", "1001", "1002" };
        QTest::newRow("prefix, first day") << QStringList {} << "RE-0001" << QStringList { "RE-0001", "RE-0002", "RE-0003" };
        QTest::newRow("prefix, next day") << QStringList { "RE-0001", "RE-0009" } << "RE-0001"
                                          << QStringList { "RE-0010", "RE-0011", "RE-0012" };
        QTest::newRow("prefix across digits") << QStringList { "RE-0998", "RE-0999" } << "RE-0001"
                                              << QStringList { "RE-1000", "RE-1001", "RE-1002" };
        // All nines behind a prefix: the digits widen, the prefix stays (no "1RE-0000").
        QTest::newRow("prefix, all nines")
            << QStringList { "RE-9999" } << "RE-0001" << QStringList { "RE-10000", "RE-10001", "RE-10002" };
        QTest::newRow("year prefix, all nines") << QStringList { "2026-998", "2026-999" } << "2026-001"
                                                << QStringList { "2026-1000", "2026-1001", "2026-1002" };
    }
    void numbering()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, first);
        QFETCH(QStringList, numbers);
        for (const QString &n : before)
            sql("INSERT INTO RECHNUNG (RECHNR) VALUES (?)", { n });
        TInvoiceRunOptions o = january(TInvoiceRunOptions::PerExtension, { "200/2///F", "200/2///F" });
        o.firstNumberText = first;
        TInvoiceRunResult r = run(o);
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.numbers, numbers.mid(0, 2));
        // The next run goes on from there.
        r = run(january(TInvoiceRunOptions::PerExtension, { "200/2///F" }));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.numbers, numbers.mid(2, 1));
        // Each is stored and archived under its number.
        const QStringList stored = rows("SELECT RECHNR FROM RECHNUNG");
        for (const QString &n : numbers) {
            QVERIFY2(stored.contains(n), qPrintable(n));
            QVERIFY2(QFileInfo::exists(InvoiceArchivePath("20240201_" + n + ".BRE")), qPrintable(n));
        }
        DoPrint = false;
        DoPreview = true;
        r = run(o);
        const QString next = numbers.last().left(numbers.last().size() - 1)
            + QString::number(numbers.last().right(1).toInt() + 1);
        QCOMPARE(r.numbers, QStringList({ next, next }));
        QCOMPARE(rows("SELECT COUNT(*) FROM RECHNUNG"), QStringList({ QString::number(before.size() + 3) }));
    }

    // A layout the engine refuses on the third invoice of a run (its itemised list, on a
    // damaged "evn.form"): the three invoices archived keep their rows, the run says which file
    // and key stopped it, and the next run goes on after them.
    void damagedLayoutStopsRun()
    {
        {
            TMyIniFile evn(m_home.filePath("evn.form"));
            evn.WriteString("PageSetup", "Billtype", "1");
            evn.WriteString("Anschrift", "XPos", "links");
        }
        const TInvoiceRunResult r
            = run(january(TInvoiceRunOptions::PerExtension, { "200/2///F", "200/2///F", "100/1/Station 1/KST1/F" }));
        QFile::remove(m_home.filePath("evn.form"));
        layout("evn.form");
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("evn.form") && r.message.contains("XPos"), qPrintable(r.message));
        QCOMPARE(r.numbers, QStringList({ "0000001", "0000002", "0000003" }));
        QCOMPARE(rows("SELECT RECHNR FROM RECHNUNG ORDER BY RECHNR"), QStringList({ "0000001", "0000002", "0000003" }));
        QVERIFY(QFileInfo::exists(InvoiceArchivePath("20240201_0000003.BRE")));
        QVERIFY(!QFileInfo::exists(InvoiceArchivePath("20240201_0000003.EVN")));
        QCOMPARE(rows("SELECT COUNT(*) FROM GLOBALLOCKS"), QStringList({ "0" }));

        const TInvoiceRunResult next = run(january(TInvoiceRunOptions::PerExtension, { "200/2///F" }));
        QVERIFY2(next.ok, qPrintable(next.message));
        QCOMPARE(next.numbers, QStringList({ "0000004" }));
    }

    // A layout file that is not there: nothing is laid out and no number is taken.
    void missingLayoutRefused()
    {
        m_settings.WriteString("Fibu", "NSTRechnungsFormular", "Fehlt.form");
        TInvoiceRunResult r = run(january(TInvoiceRunOptions::PerExtension, { "200/2///F" }));
        m_settings.WriteString("Fibu", "NSTRechnungsFormular", "RechnungT1.form");
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("Fehlt.form"), qPrintable(r.message));
        QVERIFY(m_sent.isEmpty());
        QVERIFY(r.numbers.isEmpty());
        QCOMPARE(rows("SELECT COUNT(*) FROM RECHNUNG"), QStringList({ "0" }));
        // The itemised list's layout is looked for before the number is taken as well.
        QVERIFY(QFile::rename(m_home.filePath("evn.form"), m_home.filePath("evn.weg")));
        r = run(january(TInvoiceRunOptions::PerExtension, { "100/1/Station 1/KST1/F" }));
        QVERIFY(QFile::rename(m_home.filePath("evn.weg"), m_home.filePath("evn.form")));
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("evn.form"), qPrintable(r.message));
        QVERIFY(m_sent.isEmpty());
        QCOMPARE(rows("SELECT COUNT(*) FROM RECHNUNG"), QStringList({ "0" }));
    }

    // A print job that fails, on a failing device or on a scheduler queue that does not accept
    // jobs: the user is told that the archived invoices can be printed again, and the run does
    // not report success.
    void failedPrintReported_data()
    {
        QTest::addColumn<bool>("scheduler");
        QTest::newRow("failing device") << false;
        QTest::newRow("queue not accepting jobs") << true;
    }
    void failedPrintReported()
    {
        QFETCH(bool, scheduler);
        std::optional<TCupsPdfQueue> queue;
        auto restore = qScopeGuard([&] {
            m_out.setFailEnd(false);
            if (queue) {
                SetOutputDeviceFactory([this] { return std::make_unique<ForwardingPrintDevice>(&m_out); });
                m_settings.DeleteKey("Printer", "PrinterName");
            }
        });
        if (scheduler) {
            queue.emplace(QStringLiteral("quorrun"));
            if (!queue->Skip().isEmpty())
                QSKIP(qPrintable(queue->Skip()));
            QVERIFY2(queue->Error().isEmpty(), qPrintable(queue->Error()));
            int code = 0;
            RunProgram("cupsreject", { queue->Name() }, &code);
            QCOMPARE(code, 0);
            m_settings.WriteString("Printer", "PrinterName", queue->Name());
            SetOutputDeviceFactory({}); // the queue of the settings, as the program prints
        } else {
            m_out.setFailEnd(true);
        }
        m_prompter.clear();
        const TInvoiceRunResult r = run(january(TInvoiceRunOptions::PerExtension, { "200/2///F", "200/2///F" }));
        QVERIFY(!r.ok);
        QVERIFY(!r.printed);
        QVERIFY2(m_prompter.texts().join("\n").contains("aus dem Archiv erneut gedruckt werden"),
            qPrintable(m_prompter.texts().join("\n")));
        if (scheduler)
            QVERIFY2(m_prompter.texts().join("\n").contains(queue->Name()), qPrintable(m_prompter.texts().join("\n")));
        // Archived, so numbered and recorded: a reprint from the archive needs them.
        QCOMPARE(rows("SELECT COUNT(*) FROM RECHNUNG"), QStringList({ "2" }));
    }

    // Closing a preview with Escape ends the run's remaining previews; OK goes on.
    void escapeEndsPreviews()
    {
        int shown = 0;
        SetPreviewHandler([&](const QStringList &, int &result) { result = ++shown == 2 ? PreviewEndsRun : 0; });
        DoPrint = false;
        DoPreview = true;
        const TInvoiceRunResult r = run(january(
            TInvoiceRunOptions::PerExtension, { "200/2///F", "100/1/Station 1/KST1/F", "200/2///F", "200/2///F" }));
        SetPreviewHandler([](const QStringList &, int &) {});
        QVERIFY(r.ok);
        QVERIFY(r.endedByUser);
        // The first invoice, then the second one's own page, closed with Escape: its list and the
        // two invoices after it are not shown.
        QCOMPARE(shown, 2);
        QCOMPARE(sent({}).count("0"), 2);
    }

    void failures()
    {
        // A VAT rate that is not a whole number stops before anything is sent.
        TInvoiceRunOptions o = january(TInvoiceRunOptions::PerExtension, { "200/2///F" });
        o.vatText = "19,5";
        TInvoiceRunResult r = run(o);
        QVERIFY(!r.ok);
        QVERIFY(r.message.contains("19,5"));
        QVERIFY(m_sent.isEmpty());
        // A period whose end lies before its start is refused before a number is taken.
        o.vatText = "19";
        o.fromText = "15.01.2024 12:00:00";
        o.toText = "15.01.2024 08:00:00";
        r = run(o);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("vor seinem Anfang"), qPrintable(r.message));
        QVERIFY(m_sent.isEmpty());
        QCOMPARE(rows("SELECT COUNT(*) FROM RECHNUNG"), QStringList({ "0" }));
        // A first number that cannot name the archive file stops the run at its first invoice,
        // with the reason, before anything is sent or stored.
        o.fromText = "01.01.2024 00:00:00";
        o.toText = "31.01.2024 23:59:59";
        o.entries = { QStringList { "200", "2", "", "", "F" }, QStringList { "200", "2", "", "", "F" } };
        o.firstNumberText = "RE/1";
        r = run(o);
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("\"RE/1\"") && r.message.contains("\"/\""), qPrintable(r.message));
        QVERIFY(m_sent.isEmpty());
        QVERIFY(r.numbers.isEmpty());
        QCOMPARE(rows("SELECT COUNT(*) FROM RECHNUNG"), QStringList({ "0" }));
        QCOMPARE(rows("SELECT COUNT(*) FROM GLOBALLOCKS"), QStringList({ "0" }));
    }

    // The folder a leftover archive file is set aside into follows the archive's rule whatever
    // the umask: the user's (0700), or the group's (2770) in the group's site folder; a link
    // another member put at its name is not followed, so the file stays in the archive (its
    // number still given to no one) rather than landing in a folder of theirs.
    void setAsideFolderIsPrivateWhateverTheUmask_data()
    {
        QTest::addColumn<bool>("groupFolder");
        QTest::addColumn<bool>("link");
        QTest::addColumn<int>("mask");
        QTest::newRow("own site folder, umask 000") << false << false << 0;
        QTest::newRow("own site folder, umask 022") << false << false << 022;
        QTest::newRow("group site folder 2770, umask 000") << true << false << 0;
        QTest::newRow("group site folder 2770, umask 022") << true << false << 022;
        QTest::newRow("link of another member") << true << true << 0;
    }
    void setAsideFolderIsPrivateWhateverTheUmask()
    {
        using namespace SharedSite;
        QFETCH(bool, groupFolder);
        QFETCH(bool, link);
        QFETCH(int, mask);
        if (groupFolder && !IsRoot())
            QSKIP("needs root to act as a second member of the site's group");
        const QByteArray home = QFile::encodeName(m_home.path());
        const QString theirs = m_home.filePath("fremd");
        const QString aside = m_home.filePath("RechnungVerwaist");
        const auto restore = qScopeGuard([&] {
            if (QFileInfo(aside).isSymLink())
                QFile::remove(aside);
            QDir(theirs).removeRecursively();
            ::chown(home.constData(), 0, 0);
            ::chmod(home.constData(), 0700);
        });
        QVERIFY(!groupFolder || MakeGroupFolder(m_home.path()));
        if (link)
            QVERIFY(RunAsOther(QStringLiteral("mkdir '%1'").arg(theirs)) && PlantLink(theirs, aside));
        QVERIFY(SaveInvoiceArchive("20240201_0000002.BRE", { "B", "E" }));
        TInvoiceRunResult r;
        {
            UmaskScope umask { mode_t(mask) };
            r = run(january(TInvoiceRunOptions::PerExtension, { "200/2///F", "200/2///F" }));
        }
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(!r.numbers.contains("0000002"));
        if (link) {
            QVERIFY(QFileInfo(aside).isSymLink());
            QCOMPARE(QDir(theirs).entryList(QDir::Files | QDir::Hidden), QStringList());
            QVERIFY(QFileInfo::exists(InvoiceArchivePath("20240201_0000002.BRE")));
            return;
        }
        QVERIFY(QFileInfo::exists(InvoiceSetAsideDir() + "20240201_0000002.BRE"));
        QCOMPARE(ModeOf(aside), groupFolder ? 02770u : 0700u);
        if (groupFolder)
            QCOMPARE(GroupOf(aside), Group);
    }

    // Archive files without their rows (left by a run killed before it stored them, on any
    // day): they are set aside with a message, their numbers are given to no one, and the run
    // goes on. An invoice the engine could not archive gives its row back and stops the run.
    void archiveLeftovers()
    {
        QVERIFY(SaveInvoiceArchive("20240201_0000002.BRE", { "B", "T alt;0;0", "E" }));
        QVERIFY(SaveInvoiceArchive("20231130_0000003.EVN", { "B", "E" }));
        TInvoiceRunResult r
            = run(january(TInvoiceRunOptions::PerExtension, { "200/2///F", "200/2///F", "200/2///F" }));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.numbers, QStringList({ "0000001", "0000004", "0000005" }));
        QCOMPARE(rows("SELECT RECHNR FROM RECHNUNG ORDER BY RECHNR"), r.numbers);
        const QString told = m_prompter.texts().join("\n");
        QVERIFY2(told.contains("20240201_0000002.BRE") && told.contains("20231130_0000003.EVN"), qPrintable(told));
        QVERIFY(QFileInfo::exists(InvoiceSetAsideDir() + "20240201_0000002.BRE"));
        QVERIFY(QFileInfo::exists(InvoiceSetAsideDir() + "20231130_0000003.EVN"));
        QVERIFY(!QFileInfo::exists(InvoiceArchivePath("20231130_0000003.EVN")));
        QVERIFY(!QFileInfo::exists(InvoiceArchivePath("20240201_0000002.BRE")));
        QFile aside(InvoiceSetAsideDir() + "20240201_0000002.BRE");
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), QByteArray("B\r\nT alt;0;0\r\nE\r\n"));

        // Rows lost later: the numbers of the files set aside and of the files still in the
        // archive are not given again.
        sql("DELETE FROM RECHNUNG WHERE RECHNR <> '0000001'");
        r = run(january(TInvoiceRunOptions::PerExtension, { "200/2///F" }));
        QVERIFY2(r.ok, qPrintable(r.message));
        QCOMPARE(r.numbers, QStringList({ "0000006" }));

        // The engine cannot archive the next invoice (something else has its name): it is not
        // printed, its row is taken back and the run stops there.
        QVERIFY(QDir().mkpath(InvoiceArchivePath("20240201_0000007.BRE")));
        r = run(january(TInvoiceRunOptions::PerExtension, { "200/2///F", "200/2///F" }));
        QVERIFY(!r.ok);
        QVERIFY2(r.message.contains("0000007"), qPrintable(r.message));
        QVERIFY(r.numbers.isEmpty());
        QCOMPARE(rows("SELECT RECHNR FROM RECHNUNG ORDER BY RECHNR"), QStringList({ "0000001", "0000006" }));
        QCOMPARE(rows("SELECT COUNT(*) FROM GLOBALLOCKS"), QStringList({ "0" }));
    }
};

QTEST_MAIN(TestInvoiceRun)
#include "tst_invoicerun.moc"
