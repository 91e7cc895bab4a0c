/*
 * Tests TTarife, which reads tariff slots from "TarifN" sections of an ini store and answers
 * per-slot questions, falling back to fixed values for unused or out-of-range slots. TTarife also
 * keeps an extension map that is looked up case-insensitively. Alongside it, the tests cover the
 * free functions that parse and format special-zone values (prefix, interval and mask, then time
 * and price pairs), sort price bands, and read prices whatever the default locale. MemIniStore
 * keeps values in memory, so each test builds its own store and TTarife. The last test checks that
 * unreadable values are written to the day's log once, when the tariffs are loaded.
 */
#include "MemIniStore.h"
#include "UCfg.h"
#include "USonderZone.h"
#include "UTarife.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Renders bands as "hh:mm:ss=price" in list order so one string comparison checks both order and
// values; QString::number prints 9.5 with a point, unlike FormatZonePrice.
QString bandsText(const QList<TZoneBand> &bands)
{
    QStringList parts;
    for (const TZoneBand &b : bands)
        parts << FormatZoneTime(b.StartSec) + u'=' + QString::number(b.Preis);
    return parts.join(u' ');
}
} // namespace

class TestTarife : public QObject
{
    Q_OBJECT
private slots:
    void slotWithOnlyNameTakesReaderDefaults()
    {
        MemIniStore ini;
        ini.WriteString("Tarif7", "Name", "Privat");
        const TTarife t(&ini);
        // Slot 7 has a name, so its keys are read and every missing key takes the reader's
        // default.
        const TTarif &s = t.Slot(7);
        QCOMPARE(s.Name, QString("Privat"));
        QCOMPARE(s.Einheit, 0);
        QVERIFY(s.Switchable);
        QVERIFY(s.IsEVN);
        QVERIFY(s.keepcard);
        QVERIFY(!s.PhoneFree);
        QVERIFY(!s.AutoBill);
        QVERIFY(s.Zonen.isEmpty());
        // A slot without a name reads nothing, so even the flags defaulting to "1" stay false.
        const TTarif &unused = t.Slot(8);
        QVERIFY(!unused.InUse());
        QVERIFY(!unused.Switchable && !unused.IsEVN && !unused.keepcard);
    }

    void readsEveryKeyAndZeroesOnlyBadIntegers()
    {
        MemIniStore ini;
        // Integer keys that do not parse become 0 (GuthabenSchwellwert "zehn", INetGG "x1"), while
        // a readable negative such as PinLen -1 is kept as it is.
        const QList<QPair<QString, QString>> keys = { { "Name", "Station" }, { "Einheit", "12" }, { "Switchable", "0" },
            { "PhoneFree", "1" }, { "AutoBill", "1" }, { "GuthabenPuffer", "500" }, { "GuthabenSchwellwert", "zehn" },
            { "Pfand", "1000" }, { "PinLen", "-1" }, { "GrundGeb", "150" }, { "TVGG", "250" }, { "INetGG", "x1" },
            { "IsEVN", "0" }, { "MaskEVN", "3" }, { "PfandEdit", "1" }, { "Kartentarif", "1" }, { "keepcard", "0" },
            { "Formulare", "anmeld.form;evn.form" } };
        for (const auto &kv : keys)
            ini.WriteString("Tarif3", kv.first, kv.second);
        // Copies the slot out of a temporary TTarife; a reference here would outlive the object it
        // refers to.
        const TTarif s = TTarife(&ini).Slot(3);
        QCOMPARE(s.Einheit, 12);
        QVERIFY(!s.Switchable);
        QVERIFY(s.PhoneFree);
        QVERIFY(s.AutoBill);
        QCOMPARE(s.GuthabenPuffer, 500);
        QCOMPARE(s.GuthabenSchwellwert, 0);
        QCOMPARE(s.Pfand, 1000);
        QCOMPARE(s.PinLen, -1);
        QCOMPARE(s.GrundGeb, 150);
        QCOMPARE(s.TVGG, 250);
        QCOMPARE(s.INetGG, 0);
        QVERIFY(!s.IsEVN);
        QCOMPARE(s.MaskEVN, 3);
        QCOMPARE(s.PfandEdit, 1);
        QCOMPARE(s.Kartentarif, 1);
        QVERIFY(!s.keepcard);
        QCOMPARE(s.Formulare, QString("anmeld.form;evn.form"));
    }

    void flagsAreTrueOnlyForOne()
    {
        MemIniStore ini;
        ini.WriteString("Tarif1", "Name", "A");
        // Only the text "1" counts as true: "true" and "2" both read as false, and the "2" also
        // overrides Switchable's default of true.
        ini.WriteString("Tarif1", "PhoneFree", "true");
        ini.WriteString("Tarif1", "Switchable", "2");
        const TTarif s = TTarife(&ini).Slot(1);
        QVERIFY(!s.PhoneFree);
        QVERIFY(!s.Switchable);
    }

    void zonesStopAtFirstEmptyKeyAndSortBands()
    {
        MemIniStore ini;
        ini.WriteString("Tarif2", "Name", "Z");
        ini.WriteString("Tarif2", "Sonder1", "0190;30;00000000;18:00;5;08:00;9");
        ini.WriteString("Tarif2", "Sonder2", "0;60;00000000;00:00;1");
        // Sonder3 is missing, so reading stops there, Sonder4 is ignored and two zones result.
        // Sonder1 lists 18:00 before 08:00, and its bands come back sorted by start time.
        ini.WriteString("Tarif2", "Sonder4", "0049;60;00000000;00:00;2");
        const TTarif s = TTarife(&ini).Slot(2);
        QCOMPARE(s.Zonen.size(), 2);
        QCOMPARE(s.Zonen.at(0).Gasse, QString("0190"));
        QCOMPARE(s.Zonen.at(1).Gasse, QString("0"));
        QCOMPARE(bandsText(s.Zonen.at(0).Bands), QString("08:00:00=9 18:00:00=5"));
    }

    void withoutStoreAllSlotsUnused()
    {
        const TTarife t;
        for (int n = 0; n < TTarife::SlotCount; ++n)
            QVERIFY(!t.Slot(n).InUse());
        // Indices outside the slot range, such as 32 or -1, also answer with an unused slot
        // instead of failing.
        QVERIFY(!t.Slot(32).InUse());
        QVERIFY(!t.Slot(-1).InUse());
    }

    void accessorFallbacks()
    {
        MemIniStore ini;
        ini.WriteString("Tarif1", "Name", "Karte");
        ini.WriteString("Tarif1", "PhoneFree", "1");
        ini.WriteString("Tarif1", "Kartentarif", "1");
        ini.WriteString("Tarif1", "PinLen", "4");
        ini.WriteString("Tarif1", "MaskEVN", "3");
        ini.WriteString("Tarif1", "GuthabenPuffer", "200");
        ini.WriteString("Tarif1", "Formulare", "anm.form;evn.form");
        ini.WriteString("Tarif2", "Name", "OhneEVN");
        ini.WriteString("Tarif2", "IsEVN", "0");
        ini.WriteString("Tarif2", "MaskEVN", "3");
        ini.WriteString("Tarif2", "Kartentarif", "2");
        // Keys of an unnamed slot are never read.
        ini.WriteString("Tarif5", "PhoneFree", "1");
        ini.WriteString("Tarif5", "PinLen", "4");
        const TTarife t(&ini);

        // Fallbacks for unused or out-of-range slots: false for the flags, -1 for PIN length and
        // EVN mask, an empty form name and a credit buffer of 0.
        QVERIFY(t.IsPhoneFree(1));
        QVERIFY(!t.IsPhoneFree(5));
        QVERIFY(!t.IsPhoneFree(32));
        QVERIFY(t.IsCardTariff(1));
        QVERIFY(!t.IsCardTariff(2)); // only exactly 1 marks a card tariff
        QCOMPARE(t.GetPinLength(1), 4);
        QCOMPARE(t.GetPinLength(5), -1);
        QCOMPARE(t.GetPinLength(-1), -1);
        // Formulare is split on ';' and the index picks one part; an index past the end, or a slot
        // without Formulare, gives an empty string.
        QCOMPARE(t.GetFormFile(1, 0), QString("anm.form"));
        QCOMPARE(t.GetFormFile(1, 1), QString("evn.form"));
        QCOMPARE(t.GetFormFile(1, 2), QString());
        QCOMPARE(t.GetFormFile(2, 0), QString());
        QCOMPARE(t.GetFormFile(5, 0), QString());
        QCOMPARE(t.GetEVNMask(1), 3);
        // Slot 2 has a mask of 3, but its IsEVN of 0 makes the mask read as -1.
        QCOMPARE(t.GetEVNMask(2), -1);
        QCOMPARE(t.GetEVNMask(5), -1);
        QVERIFY(t.IsSwitchable(1));
        QVERIFY(!t.IsSwitchable(5));
        QVERIFY(!t.IsSwitchable(40));
        QCOMPARE(t.GetCreditBuffer(1), 200);
        QCOMPARE(t.GetCreditBuffer(40), 0);
    }

    void extensionMap()
    {
        TTarife t;
        t.SetNstMap({ "21=3,Chirurgie,100", "ab=4,,", "AB=5,,", "nozeichen" });
        QCOMPARE(t.NstValue("21"), QString("3,Chirurgie,100"));
        QCOMPARE(t.NstValue("Ab"), QString("4,,")); // case-insensitive, first line wins
        QVERIFY(t.NstValue("22").isNull());
        // AddNst appends a line of the form "nst=tariff,name,value", which lookups find at once.
        t.AddNst("22", 7, "Innere", "200");
        QCOMPARE(t.NstMap().last(), QString("22=7,Innere,200"));
        QCOMPARE(t.NstValue("22"), QString("7,Innere,200"));
        // SetNstMap replaces the whole map, so both the earlier lines and the added line are gone.
        t.SetNstMap({ "30=1,," });
        QCOMPARE(t.NstMap(), QStringList { "30=1,," });
        QVERIFY(t.NstValue("21").isNull());
    }

    // Rows of installations that registered extensions cut to 8 characters serve the longer numbers.
    void knownExtension_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("known");
        QTest::newRow("whole number in the map") << "123456789"
                                                 << "123456789";
        // 1234567800 is not in the map, but its first 8 characters 12345678 are, so the cut form
        // is returned; 5555555555 matches in neither form and comes back whole.
        QTest::newRow("first 8 in the map") << "1234567800"
                                            << "12345678";
        QTest::newRow("neither: as given") << "5555555555"
                                           << "5555555555";
        QTest::newRow("8 or fewer are never cut") << "1234567"
                                                  << "1234567";
        // Matching ignores case, but the result is the cut input as written, not the map's
        // lowercase key.
        QTest::newRow("letters fold") << "ABCDEFGHIJ"
                                      << "ABCDEFGH";
    }
    void knownExtension()
    {
        QFETCH(QString, extension);
        TTarife t;
        t.SetNstMap({ "12345678=3,,", "123456789=4,,", "abcdefgh=1,," });
        QTEST(t.KnownExtension(extension), "known");
    }

    void parseZone_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("gasse");
        QTest::addColumn<int>("takt");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("bands");
        QTest::addColumn<bool>("clean");

        // clean is false whenever a field had to fall back to a default; parseZone checks that
        // each such case also reports a problem.
        QTest::newRow("comma price, seconds") << "0190;30;00000000;08:00:00;9,5;18:00:00;5"
                                              << "0190" << 30 << "00000000"
                                              << "08:00:00=9.5 18:00:00=5" << true;
        QTest::newRow("point price, hh:nn") << "0;60;00000000;7:05;0.4"
                                            << "0" << 60 << "00000000"
                                            << "07:05:00=0.4" << true;
        // Mask lengths: 7 characters are padded with a trailing 0 to 8, 9 are kept, 10 are cut to
        // the first 8, and all three still count as clean.
        QTest::newRow("7-digit mask padded") << "0;60;1200000;00:00;1"
                                             << "0" << 60 << "12000000"
                                             << "00:00:00=1" << true;
        QTest::newRow("9-char mask kept") << "0;60;120000000;00:00;1"
                                          << "0" << 60 << "120000000"
                                          << "00:00:00=1" << true;
        QTest::newRow("10-char mask cut") << "0;60;1200000000;00:00;1"
                                          << "0" << 60 << "12000000"
                                          << "00:00:00=1" << true;
        QTest::newRow("bad interval gives 60") << "0;x;00000000;00:00;1"
                                               << "0" << 60 << "00000000"
                                               << "00:00:00=1" << false;
        // An interval of 0 would never end a call's intervals.
        QTest::newRow("interval 0 gives 60") << "0;0;00000000;00:00;1"
                                             << "0" << 60 << "00000000"
                                             << "00:00:00=1" << false;
        QTest::newRow("negative interval gives 60") << "0;-5;00000000"
                                                    << "0" << 60 << "00000000"
                                                    << "" << false;
        QTest::newRow("bad time gives 00:00") << "0;60;00000000;24:00;3"
                                              << "0" << 60 << "00000000"
                                              << "00:00:00=3" << false;
        // A price with both a point and a comma is rejected and becomes 0.
        QTest::newRow("bad price gives 0") << "0;60;00000000;08:00;1.234,5"
                                           << "0" << 60 << "00000000"
                                           << "08:00:00=0" << false;
        QTest::newRow("missing price gives 0") << "0;60;00000000;08:00"
                                               << "0" << 60 << "00000000"
                                               << "08:00:00=0" << false;
        // An empty time field ends the bands, so the 18:00;2 pair after it is dropped, and the
        // parse still counts as clean.
        QTest::newRow("empty time ends bands") << "0;60;00000000;08:00;1;;;18:00;2"
                                               << "0" << 60 << "00000000"
                                               << "08:00:00=1" << true;
        // A mask with a non-digit is kept as written but makes the parse unclean.
        QTest::newRow("non-digit mask") << "0;60;0x000000;00:00;1"
                                        << "0" << 60 << "0x000000"
                                        << "00:00:00=1" << false;
        // A bare prefix takes the default interval of 60 and the default mask, with no bands, and
        // is not clean.
        QTest::newRow("no fields after prefix") << "0800"
                                                << "0800" << 60 << "00000000"
                                                << "" << false;
    }
    void parseZone()
    {
        QFETCH(QString, value);
        TSonderGasse z;
        QStringList problems;
        // z is filled with the fallback values even when the parse is not clean.
        const bool clean = ParseSpecialZoneValue(value, z, &problems);
        QTEST(z.Gasse, "gasse");
        QTEST(z.Takt, "takt");
        QTEST(z.Maske, "mask");
        QTEST(bandsText(z.Bands), "bands");
        QTEST(clean, "clean");
        QCOMPARE(problems.isEmpty(), clean);
    }

    // The machine's locale must not change how prices read: under an English locale a comma
    // price would otherwise read as 0.
    void pricesIgnoreLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::newRow("German") << "de_DE";
        QTest::newRow("English") << "en_US";
        QTest::newRow("C") << "C";
    }
    void pricesIgnoreLocale()
    {
        QFETCH(QString, locale);
        const QLocale saved;
        QLocale::setDefault(QLocale(locale));
        bool ok = false;
        // Comma and point decimals read the same under every locale in the data, and surrounding
        // spaces are allowed; exponent form and empty text give 0 with ok false.
        QCOMPARE(ParseZonePrice(u"1,25", &ok), 1.25);
        QVERIFY(ok);
        QCOMPARE(ParseZonePrice(u"1.25", &ok), 1.25);
        QVERIFY(ok);
        QCOMPARE(ParseZonePrice(u" 12 ", &ok), 12.0);
        QVERIFY(ok);
        QCOMPARE(ParseZonePrice(u"1e3", &ok), 0.0);
        QVERIFY(!ok);
        QCOMPARE(ParseZonePrice(u"", &ok), 0.0);
        QVERIFY(!ok);
        // Formatting writes a comma decimal under each of these locales and leaves a whole number
        // such as 9 without decimals.
        QCOMPARE(FormatZonePrice(1.25), QString("1,25"));
        QCOMPARE(FormatZonePrice(0.1), QString("0,1"));
        QCOMPARE(FormatZonePrice(9), QString("9"));
        QLocale::setDefault(saved);
    }

    void formatWritesEditorForms()
    {
        TSonderGasse z;
        // The input mixes a short time with a point price; formatting writes hh:mm:ss times and
        // comma prices, and parsing that output again reproduces the same text.
        QVERIFY(ParseSpecialZoneValue(u"0190;30;12000000;8:00;9.5;18:00;0,25", z));
        const QString text = FormatSpecialZoneValue(z);
        QCOMPARE(text, QString("0190;30;12000000;08:00:00;9,5;18:00:00;0,25"));
        TSonderGasse again;
        QVERIFY(ParseSpecialZoneValue(text, again));
        QCOMPARE(FormatSpecialZoneValue(again), text);
        z.Bands.clear();
        // With no bands, only prefix, interval and mask are written, with no trailing ';'.
        QCOMPARE(FormatSpecialZoneValue(z), QString("0190;30;12000000"));
    }

    void bandSortIsTheExchangeSort()
    {
        // Builds bands from hour and price pairs, giving each start in seconds (hour times 3600,
        // e.g. 8 becomes 28800).
        auto bands = [](std::initializer_list<std::pair<int, double>> l) {
            QList<TZoneBand> r;
            for (auto [h, p] : l)
                r.append({ h * 3600, p });
            return r;
        };
        QList<TZoneBand> b = bands({ { 18, 1 }, { 8, 2 } });
        SortZoneBands(b);
        QCOMPARE(bandsText(b), QString("08:00:00=2 18:00:00=1"));
        // Equal starts can change places through a third band: a mask digit sees this order.
        b = bands({ { 10, 1 }, { 10, 2 }, { 8, 3 } });
        SortZoneBands(b);
        // The input 10=1, 10=2, 8=3 becomes 8=3, 10=2, 10=1: the two 10:00 bands swap places, so
        // equal starts do not keep their input order.
        QCOMPARE(bandsText(b), QString("08:00:00=3 10:00:00=2 10:00:00=1"));
    }

    void unreadableValuesAreLoggedOnceAtLoad()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The log path is relative to the current directory, so the test moves into a temporary
        // directory holding a Log folder and moves back before comparing.
        const QString cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY(QDir().mkdir("Log"));
        MemIniStore ini;
        ini.WriteString("Tarif9", "Name", "Fehler");
        ini.WriteString("Tarif9", "Einheit", "zwölf");
        ini.WriteString("Tarif9", "Sonder1", "0;abc;00000000;08:00;x");
        ini.WriteString("Tarif9", "Sonder2", "1;60;00000000;08:00;1");
        const TTarife t(&ini);
        WriteLog(QString()); // flushes anything an earlier test left waiting
        // The day's log file name is built from the current date.
        QFile f("Log/quorPBX" + QDate::currentDate().toString("yyyyMMdd") + ".log");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLatin1(f.readAll()).split("\r\n");
        QDir::setCurrent(cwd);
        // Each bad value is logged once: one line for Einheit, and a single line for Sonder1
        // naming both its bad interval and its bad price. Sonder2 parses cleanly and adds no line.
        QCOMPARE(lines.filter("Tarif9: Einheit").size(), 1);
        QStringList zone = lines.filter("Tarif9 Sonder");
        QCOMPARE(zone.size(), 1);
        QVERIFY(zone.first().contains("Sonder1"));
        QVERIFY(zone.first().contains("Takt"));
        QVERIFY(zone.first().contains("Preis"));
    }
};

QTEST_GUILESS_MAIN(TestTarife)
#include "tst_tarife.moc"
