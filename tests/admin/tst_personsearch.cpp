// The person search on a real database: the statement of each search input, the rights and
// the PINPause limit, and the list model that fetches as it is scrolled.

#include "AdminSite.h"
#include "LogDir.h"
#include "UPersonListModel.h"
#include "UPersonSearch.h"

#include <QtTest>

// A configured search field on column.
TSearchField Field(const QString &column, bool isDate)
{
    TSearchField f;
    f.configured = true;
    f.column = column;
    f.isDate = isDate;
    return f;
}

// Each test builds a TPersonSearchInput and, through run, compares the PATIDs found with the
// persons created in initTestCase.
class TestPersonSearch : public QObject
{
    Q_OBJECT

    LogDir m_logs;
    // One site is shared by all tests, so persons added by one test stay for later ones;
    // fetchesAsScrolled adds 150 more.
    AdminSite m_site;
    // The PIN column names, read once; they are passed to every BuildPersonSearch call, which does
    // not use a configured column that is missing from them.
    QSet<QString> m_columns;
    int mueller = 0, meier = 0, mann = 0, schulz = 0, old3 = 0, old8 = 0, nopin = 0, other = 0;
    QDate birthday { 1950, 3, 1 };

    // PATIDs found by the search, in list order.
    QList<int> run(const TPersonSearchInput &in)
    {
        // A new model on each run, so no earlier search affects the result.
        TPersonListModel model(m_site.dm);
        const TPersonSearch s = BuildPersonSearch(in, m_columns);
        // -999 cannot be a PATID; it marks an input that BuildPersonSearch rejected, as
        // rightsAndPause expects.
        if (!s.ok)
            return { -999 };
        QString why;
        // -998 marks a statement that failed to open; the reason and the SQL are logged.
        if (!model.Open(s, s.headers, &why)) {
            qWarning() << why << s.sql;
            return { -998 };
        }
        // Fetches every batch, so the result does not depend on BatchSize.
        while (model.canFetchMore())
            model.fetchMore();
        QList<int> ids;
        for (int r = 0; r < model.rowCount(); ++r)
            ids << model.PatIdAt(r).toInt();
        return ids;
    }
    TPersonSearchInput base() const
    {
        TPersonSearchInput in;
        // Tariffs 1 and 2 only, so Mohn (tariff 3) is outside the default rights.
        in.tariffRights = QStringLiteral("1,2");
        return in;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_site.ok(), qPrintable(m_site.why()));
        m_columns = ReadPinColumns(m_site.dm);
        QVERIFY(m_columns.contains(QStringLiteral("GEBTAG")));
        // By the data comment, the fifth argument of old3 and old8 is days since discharge; Müller
        // and Schulz share the birthday.
        mueller
            = m_site.person(QStringLiteral("Müller"), QStringLiteral("Anna"), QStringLiteral("1111"), 1, -1, birthday);
        meier = m_site.person(QStringLiteral("Meier"), QStringLiteral("Bernd"), QStringLiteral("1122"), 2);
        mann = m_site.person(QStringLiteral("Mann"), QStringLiteral("Anton"), QStringLiteral("2233"), 1);
        schulz
            = m_site.person(QStringLiteral("Schulz"), QStringLiteral("Anna"), QStringLiteral("3344"), 1, -1, birthday);
        old3 = m_site.person(QStringLiteral("Mayer"), QStringLiteral("Carl"), QStringLiteral("4455"), 1, 3);
        old8 = m_site.person(QStringLiteral("Maus"), QStringLiteral("Dora"), QStringLiteral("5566"), 1, 8);
        nopin = m_site.person(QStringLiteral("Moser"), QStringLiteral("Emil"), QString(), 1);
        other = m_site.person(QStringLiteral("Mohn"), QStringLiteral("Fritz"), QStringLiteral("6677"), 3);
        // a lower-case surname shows the comparison is case-sensitive
        m_site.person(QStringLiteral("moll"), QStringLiteral("Gerd"), QStringLiteral("7788"), 1);
    }

    void searches_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QString>("gebDatum");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("tariff");
        QTest::addColumn<bool>("showAll");
        // Trace of "surname M": Maus is discharged beyond the pause, Moser has no PIN, Mohn has
        // tariff 3 and "moll" is lower case, which leaves Mann, Mayer, Meier, Müller; each
        // expected list is sorted by surname.
        QTest::addColumn<QString>("expected"); // names in list order
        // Discharged 8 days ago is beyond the default PINPause of 7; 3 days ago is within;
        // Moser has no PIN; Mohn's tariff 3 is not the user's; "moll" is lower case.
        QTest::newRow("surname M") << "M"
                                   << ""
                                   << ""
                                   << ""
                                   << "" << false << "Mann,Mayer,Meier,Müller";
        QTest::newRow("surname Mü") << "Mü"
                                    << ""
                                    << ""
                                    << ""
                                    << "" << false << "Müller";
        // Anna is the first name of both Müller and Schulz.
        QTest::newRow("first name") << ""
                                    << "Anna"
                                    << ""
                                    << ""
                                    << "" << false << "Müller,Schulz";
        QTest::newRow("birthday") << ""
                                  << ""
                                  << "01.03.1950"
                                  << ""
                                  << "" << false << "Müller,Schulz";
        // "01.03." is not a complete date, so only the surname "S" applies and only Schulz
        // matches.
        QTest::newRow("half a birthday adds nothing") << "S"
                                                      << ""
                                                      << "01.03."
                                                      << ""
                                                      << "" << false << "Schulz";
        QTest::newRow("impossible birthday") << ""
                                             << ""
                                             << "31.02.1950"
                                             << ""
                                             << "" << false << "";
        // The filter text starts with tariff 2, and of the "M" persons only Meier has it.
        QTest::newRow("tariff filter") << "M"
                                       << ""
                                       << ""
                                       << ""
                                       << "2 - Manuell" << false << "Meier";
        // The PIN prefix "11" matches 1111 (Müller) and 1122 (Meier).
        QTest::newRow("PIN prefix") << ""
                                    << ""
                                    << ""
                                    << "11"
                                    << "" << false << "Meier,Müller";
        // The "%" is matched as a character, and no PIN starts with "1%".
        QTest::newRow("PIN wildcard is literal") << ""
                                                 << ""
                                                 << ""
                                                 << "1%"
                                                 << "" << false << "";
        // With showAll, Maus (discharged 8 days ago) appears beside Mann and Mayer; Mohn still
        // lacks the tariff right.
        QTest::newRow("show all") << "Ma"
                                  << ""
                                  << ""
                                  << ""
                                  << "" << true << "Mann,Maus,Mayer";
    }
    void searches()
    {
        QFETCH(QString, name);
        QFETCH(QString, vorname);
        QFETCH(QString, gebDatum);
        QFETCH(QString, pin);
        QFETCH(QString, tariff);
        QFETCH(bool, showAll);
        QFETCH(QString, expected);
        TPersonSearchInput in = base();
        in.name = name;
        in.vorname = vorname;
        in.gebDatum = gebDatum;
        in.pin = pin;
        in.tariffFilter = tariff;
        in.showAll = showAll;
        QStringList names;
        for (int id : run(in))
            names << m_site.text(QStringLiteral("SELECT NAME FROM PIN WHERE PATID = ?"), { id });
        QCOMPARE(names.join(QLatin1Char(',')), expected);
    }

    void rightsAndPause()
    {
        TPersonSearchInput in = base();
        in.name = QStringLiteral("M");
        // "-1" grants no tariff.
        in.tariffRights = QStringLiteral("-1");
        QVERIFY(run(in).isEmpty()); // no tariff right: nothing whatever is typed
        in.tariffRights = QStringLiteral("1,2,3");
        // Adding tariff 3 lets Mohn appear.
        QVERIFY(run(in).contains(other));
        in.tariffRights = QStringLiteral("1,2");
        // A pause of 9 days is longer than Maus's 8 days since discharge, so Maus is listed again.
        in.pinPause = QStringLiteral("9");
        QVERIFY(run(in).contains(old8));
        // A pause of 2 days is shorter than Mayer's 3 days, so Mayer drops out.
        in.pinPause = QStringLiteral("2");
        QVERIFY(!run(in).contains(old3));
        // PINPause is bound as a number; a text that is none makes the search fail
        in.pinPause = QStringLiteral("7 OR 1=1");
        QCOMPARE(run(in), QList<int> { -999 });
        // the rights text never reaches the statement unchecked
        in.pinPause = QStringLiteral("7");
        in.tariffRights = QStringLiteral("1) OR (1=1");
        // A rights text that is not a plain list gives an empty result, not every person.
        QVERIFY(run(in).isEmpty());
    }

    void configuredFields()
    {
        // Meier is the only person with an ORT value.
        m_site.dm.ExecSQL(QStringLiteral("UPDATE PIN SET ORT = 'Bonn' WHERE PATID = ?"), { meier });
        TPersonSearchInput in = base();
        in.fields[0] = Field(QStringLiteral("ORT"), false);
        in.name = QStringLiteral("Bo");
        // With field 0 configured, in.name searches ORT instead of the surname, and "Bo" matches
        // "Bonn".
        QCOMPARE(run(in), QList<int> { meier });
        // a configured date column takes complete dates only
        in.fields[0] = Field(QStringLiteral("aufnahme"), true);
        in.name = QStringLiteral("01.0");
        // Six is the unfiltered count under rights "1,2": Müller, Meier, Mann, Schulz, Mayer and
        // moll; Maus is beyond the pause, Moser has no PIN and Mohn has tariff 3. The incomplete
        // date "01.0" adds no condition.
        QCOMPARE(run(in).size(), 6);
        in.name = QDate::currentDate().addDays(-30).toString(QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(run(in).size(), 6);
        // a column that PIN does not have, or any other text, is not used
        in.fields[0] = Field(QStringLiteral("NAME = NAME OR 1"), false);
        in.name = QStringLiteral("x");
        // Text that is not a PIN column adds no condition, so all six are listed.
        QCOMPARE(run(in).size(), 6);
        in.fields[0] = Field(QStringLiteral("KENNUNG"), false);
        QCOMPARE(run(in).size(), 6);
        // field 3 configured on a text column searches it without upper-casing
        in = base();
        in.fields[2] = Field(QStringLiteral("VORNAME"), false);
        in.gebDatum = QStringLiteral("Ber");
        // Field 3 takes its text from gebDatum; "Ber" matches Meier's first name Bernd as typed.
        QCOMPARE(run(in), QList<int> { meier });
    }

    void pinColumn()
    {
        TPersonSearchInput in = base();
        in.name = QStringLiteral("Mann");
        in.showPinColumn = true;
        const TPersonSearch s = BuildPersonSearch(in, m_columns);
        // With showPinColumn, "pin" is the third of seven headers.
        QCOMPARE(s.headers, (QStringList { "name", "vorname", "pin", "Anmeldung", "Abmeldung", "gebtag", "PATID" }));
        TPersonListModel model(m_site.dm);
        QVERIFY(model.Open(s, s.headers));
        // Mann's PIN 2233 shows in column 2.
        QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("2233"));
        // the third and fourth columns are right-aligned: PIN and "Anmeldung"
        QVERIFY(model.data(model.index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
        QVERIFY(model.data(model.index(0, 3), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
        QVERIFY(!(model.data(model.index(0, 4), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight));
        in.showPinColumn = false;
        // Without the PIN column, six headers remain.
        QCOMPARE(BuildPersonSearch(in, m_columns).headers.size(), 6);
    }

    void fetchesAsScrolled()
    {
        // The numbers are zero-padded to three digits, so the order by name (Zahl000 to Zahl149)
        // follows i.
        for (int i = 0; i < 150; ++i)
            m_site.person(QStringLiteral("Zahl%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("X"),
                QStringLiteral("9%1").arg(i, 3, 10, QLatin1Char('0')), 1);
        TPersonSearchInput in = base();
        in.name = QStringLiteral("Zahl");
        const TPersonSearch s = BuildPersonSearch(in, m_columns);
        TPersonListModel model(m_site.dm);
        QVERIFY(model.Open(s, s.headers));
        // Opening loads one batch; since two fetches reach 2*BatchSize and then all 150 rows,
        // BatchSize is at least 50 and below 75.
        QCOMPARE(model.rowCount(), TPersonListModel::BatchSize);
        QVERIFY(model.canFetchMore());
        // Connected after the open, so only the rows added by fetchMore are counted.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        model.fetchMore();
        QCOMPARE(model.rowCount(), 2 * TPersonListModel::BatchSize);
        model.fetchMore();
        QCOMPARE(model.rowCount(), 150);
        QVERIFY(!model.canFetchMore());
        // One rowsInserted per fetchMore.
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(model.data(model.index(149, 0)).toString(), QStringLiteral("Zahl149"));
        // a failing open keeps the list as it was
        TPersonSearch bad = s;
        bad.sql = QStringLiteral("SELECT NOPE FROM PIN");
        QVERIFY(!model.Open(bad, bad.headers));
        // The failed open leaves all 150 rows that were fetched before.
        QCOMPARE(model.rowCount(), 150);
    }
};

QTEST_GUILESS_MAIN(TestPersonSearch)
#include "tst_personsearch.moc"
