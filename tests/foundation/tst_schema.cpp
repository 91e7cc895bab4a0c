#include "FreshDatabase.h"
#include "UDB_Arvelo.h"
#include "USqlBind.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// The schema as the programs rely on it, checked on a database made by quorpbx-createdb's code.
class TestSchema : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    QSqlDatabase m_db;

    bool exec(const QString &sql, const SqlParams &params = {}, QString *error = nullptr)
    {
        QSqlQuery q(m_db);
        return PrepareQuery(q, sql, error) && ExecPrepared(q, params, error);
    }
    QVariant value(const QString &sql, const SqlParams &params = {})
    {
        QSqlQuery q(m_db);
        QString why;
        if (!PrepareQuery(q, sql, &why) || !ExecPrepared(q, params, &why) || !q.next()) {
            qWarning() << sql << why;
            return QVariant();
        }
        return q.value(0);
    }
    QStringList column0(const QString &sql, const SqlParams &params = {})
    {
        QStringList l;
        QSqlQuery q(m_db);
        if (PrepareQuery(q, sql) && ExecPrepared(q, params))
            while (q.next())
                l << q.value(0).toString().trimmed();
        return l;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        m_db = m_fdb.open(QStringLiteral("schema"));
        QVERIFY2(m_db.isOpen(), qPrintable(m_db.lastError().text()));
    }

    void columnsOfEveryTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("PIN") << "PIN"
                             << QStringList { "PATID", "PIN", "AUFNAHME", "ENTLASSUNG", "GEBTAG", "STATUS", "NAME",
                                    "VORNAME", "ORT", "STRASSE", "STATION", "ZIMMER", "TARIFIDX", "ISSTOPAUTODEL",
                                    "ISTELE", "ISTV", "ISINET", "ISTELEACTIVE", "ISTVACTIVE", "ISINETACTIVE", "GGPAY",
                                    "ISANMELD", "HATANMELD" };
        QTest::newRow("CALLS") << "CALLS"
                               << QStringList { "CALLID", "TIMEANFANG", "TIMEENDE", "TIMEKLINGEL", "DAUER",
                                      "KLINGELDAUER", "PULSE", "BUENDEL", "VNST", "ZIELNR", "PIN", "CALLDIRECTION",
                                      "ZUSATZ1", "ZUSATZ5", "ZUSATZ9", "BETRAG", "EVENTID", "PATID", "TARIFIDX" };
        QTest::newRow("VCALLS") << "VCALLS"
                                << QStringList { "AJAHR", "AMONAT", "ATAG", "ASTUNDE", "CALLID", "DAUER", "BETRAG",
                                       "TIMEANFANG" };
        QTest::newRow("KASSENBUCH") << "KASSENBUCH"
                                    << QStringList { "EVENTID", "DATUM", "PATID", "TARIFIDX", "KONTOIDX",
                                           "KONTOIDXGROUP", "MITARBEITER", "RECHNUNGSNR", "BELEGNUMMER", "PFANDALT",
                                           "GUTHABENALT", "PFANDESUM", "PFANDASUM", "ZAHLESUM", "ZAHLASUM", "GGEBSUM",
                                           "TELESUM", "CAFESUM", "TVSUM", "INETSUM", "PFANDE", "PFANDA", "ZAHLE",
                                           "ZAHLA", "GGEB", "TELE", "CAFE", "TV", "INET", "CALCPFAND", "CALCGUTHABEN" };
        QTest::newRow("BUCHUNGEN") << "BUCHUNGEN"
                                   << QStringList { "PATID", "GGEB", "TELE", "TV", "INET", "CAFE", "PFANDE", "PFANDA",
                                          "ZAHLE", "ZAHLA" };
        QTest::newRow("TARIF") << "TARIF" << QStringList { "IDX", "BEZEICHNUNG", "ISCARD" };
        QTest::newRow("NST") << "NST"
                             << QStringList { "NST", "TARIFIDX", "ABTEILUNG", "KOSTENSTELLE", "ISPIN", "MULTIPBX" };
        QTest::newRow("IDTONST") << "IDTONST" << QStringList { "PATID", "NST", "VNST" };
        QTest::newRow("NSTTOTVAD") << "NSTTOTVAD" << QStringList { "NST", "TVAD", "BETTSTELLE", "LOGTIME" };
        QTest::newRow("INTERNET") << "INTERNET" << QStringList { "PATID", "KENNUNG", "PASSWORT" };
        QTest::newRow("RECHNUNG") << "RECHNUNG"
                                  << QStringList { "RECHDATUM", "TIMEANFANG", "TIMEENDE", "RECHNR", "NST", "EVN",
                                         "BRUTTO", "NETTO", "TARIF", "PATID" };
        QTest::newRow("GLOBALLOCKS") << "GLOBALLOCKS" << QStringList { "NAME", "LOCKTIME" };
        QTest::newRow("INICONFIG") << "INICONFIG" << QStringList { "AFILENAME", "ATOPIC", "AKEY", "AVALUE" };
        QTest::newRow("IMPORTSTATE") << "IMPORTSTATE"
                                     << QStringList { "MODUL", "JOURNALPOS", "JOURNALFILE", "CHANGED", "JOURNALID" };
        QTest::newRow("KONTO") << "KONTO" << QStringList { "KONTOIDX", "BEZEICHNUNG" };
    }
    void columnsOfEveryTable()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        const QStringList have = column0(
            QStringLiteral("SELECT RDB$FIELD_NAME FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ?"), { table });
        for (const QString &c : columns)
            QVERIFY2(have.contains(c), qPrintable(table + "." + c));
    }

    // The maintenance page lists the user tables with exactly this statement.
    void userTableListShowsTablesNotViews()
    {
        const QStringList t = column0(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$VIEW_BLR "
                                                     "IS NULL AND RDB$SYSTEM_FLAG = 0 ORDER BY RDB$RELATION_NAME"));
        QCOMPARE(t,
            (QStringList { "BUCHUNGEN", "CALLS", "GLOBALLOCKS", "IDTONST", "IMPORTSTATE", "INICONFIG", "INTERNET",
                "KASSENBUCH", "KONTO", "NST", "NSTTOTVAD", "PIN", "RECHNUNG", "TARIF" }));
    }

    void keyTriggerAssignsOnlyMissingKeys_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("other");
        QTest::newRow("PIN") << "PIN"
                             << "PATID"
                             << "T_AUTO_INC_ID"
                             << "NAME";
        QTest::newRow("CALLS") << "CALLS"
                               << "CALLID"
                               << "T_AUTO_INC_CALLS"
                               << "PATID";
        QTest::newRow("KASSENBUCH") << "KASSENBUCH"
                                    << "EVENTID"
                                    << "T_AUTO_INC_KASSENBUCH"
                                    << "PATID";
    }
    void keyTriggerAssignsOnlyMissingKeys()
    {
        QFETCH(QString, table);
        QFETCH(QString, key);
        QFETCH(QString, trigger);
        QFETCH(QString, other);
        const QString insert = QStringLiteral("INSERT INTO %1 (%3) VALUES (NULL) RETURNING %2").arg(table, key, other);
        const QVariant a = value(insert);
        const QVariant b = value(insert);
        QVERIFY(!a.isNull());
        QVERIFY2(b.toInt() > a.toInt(), "later rows get larger keys");
        // A key given by the statement (the table import) is kept.
        QCOMPARE(
            value(QStringLiteral("INSERT INTO %1 (%2) VALUES (777000) RETURNING %2").arg(table, key)).toInt(), 777000);
        // The table import switches the trigger off and on with these statements.
        QString why;
        QVERIFY2(exec(QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(trigger), {}, &why), qPrintable(why));
        // Rows imported with their old keys, above anything assigned so far.
        QVERIFY2(exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (900000)").arg(table, key), {}, &why), qPrintable(why));
        QVERIFY2(exec(QStringLiteral("ALTER TRIGGER %1 ACTIVE").arg(trigger), {}, &why), qPrintable(why));
        // Keys assigned afterwards neither clash with nor sort before the imported rows.
        QVERIFY(value(insert).toInt() > 900000);
    }

    void ledgerComputesBalancesAndStampsRows()
    {
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        QSqlQuery q(m_db);
        QVERIFY(PrepareQuery(q,
            QStringLiteral("INSERT INTO KASSENBUCH (PATID, KONTOIDX, PFANDALT, PFANDESUM, PFANDASUM, GUTHABENALT, "
                           "ZAHLESUM, ZAHLASUM, GGEBSUM, TELESUM, CAFESUM, TVSUM, INETSUM) "
                           "VALUES (5, 103, 1000, 500, 200, 10000, 3000, 1000, 100, 250, 50, 70, 30) "
                           "RETURNING CALCPFAND, CALCGUTHABEN, DATUM, BELEGNUMMER, KONTOIDXGROUP")));
        QVERIFY2(ExecPrepared(q, {}) && q.next(), qPrintable(SqlErrorText(q)));
        QCOMPARE(q.value(0).toInt(), 1000 + 500 - 200);
        QCOMPARE(q.value(1).toInt(), 10000 + 3000 - 1000 - 100 - 250 - 50 - 70 - 30);
        QVERIFY(q.value(2).toDateTime() >= before);
        QVERIFY(q.value(2).toDateTime() <= QDateTime::currentDateTime().addSecs(2));
        QVERIFY(!q.value(3).isNull());
        QCOMPARE(q.value(4).toInt(), 3); // 103 is a deposit in without cash movement
        // A receipt number carried over by the table import is not handed out again.
        QVERIFY(exec(QStringLiteral("INSERT INTO KASSENBUCH (PATID, BELEGNUMMER) VALUES (5, 500000)")));
        QVERIFY(value(QStringLiteral("INSERT INTO KASSENBUCH (PATID) VALUES (5) RETURNING BELEGNUMMER")).toInt()
            > 500000);
    }

    void lockTimeIsSetByTheDatabase()
    {
        const QDateTime t
            = value(QStringLiteral("INSERT INTO GlobalLocks (NAME) VALUES ('T1') RETURNING locktime")).toDateTime();
        QVERIFY(qAbs(t.secsTo(QDateTime::currentDateTime())) < 5);
    }

    void uniqueKeysRefuseSecondRow_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("allowed");
        QTest::newRow("lock name") << "INSERT INTO GlobalLocks (NAME) VALUES ('KBEVENT')"
                                   << "INSERT INTO GlobalLocks (NAME) VALUES ('KBEVENT')"
                                   << "INSERT INTO GlobalLocks (NAME) VALUES ('KBEVENT2')";
        QTest::newRow("internet account") << "INSERT INTO INTERNET (PATID, KENNUNG) VALUES (1, 'aB3dE5gH')"
                                          << "INSERT INTO INTERNET (PATID, KENNUNG) VALUES (2, 'aB3dE5gH')"
                                          << "INSERT INTO INTERNET (PATID, KENNUNG) VALUES (2, 'AB3DE5GH')";
        // One extension may have a row per tariff.
        QTest::newRow("extension and tariff") << "INSERT INTO NST (NST, TARIFIDX) VALUES ('4711', 0)"
                                              << "INSERT INTO NST (NST, TARIFIDX) VALUES ('4711', 0)"
                                              << "INSERT INTO NST (NST, TARIFIDX) VALUES ('4711', 1)";
        // Section and key compare in upper case, umlauts included.
        QTest::newRow("settings key") << "INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'User', 'jürgen', 'a')"
                                      << "INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'USER', 'JÜRGEN', 'b')"
                                      << "INSERT INTO INICONFIG VALUES ('STATIST.INI', 'User', 'jürgen', 'a')";
        // The separator keeps section "A|B" key "C" apart from section "A" key "B|C".
        QTest::newRow("settings separator") << "INSERT INTO INICONFIG VALUES ('X.INI', 'A', 'B|C', '')"
                                            << "INSERT INTO INICONFIG VALUES ('X.INI', 'a', 'b|c', '')"
                                            << "INSERT INTO INICONFIG VALUES ('X.INI', 'A|B', 'C', '')";
    }
    void uniqueKeysRefuseSecondRow()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, allowed);
        QString why;
        QVERIFY2(exec(first, {}, &why), qPrintable(why));
        QVERIFY(!exec(second));
        QVERIFY2(exec(allowed, {}, &why), qPrintable(why));
    }

    // Too-long text fails the whole insert, so the widths must hold what the programs write.
    void widestValuesFit()
    {
        const QString field(DbWidth::CallField, QChar(0x00FC)); // 'ü': two bytes each in UTF8
        const QString ext(DbWidth::Extension, QLatin1Char('9'));
        QString why;
        SqlParams p { QDateTime::currentDateTime(), ext };
        for (int i = 0; i < 12; ++i)
            p << field;
        QVERIFY2(exec(QStringLiteral("INSERT INTO CALLS (TIMEANFANG, VNST, BUENDEL, ZIELNR, PIN, ZUSATZ1, ZUSATZ2, "
                                     "ZUSATZ3, ZUSATZ4, ZUSATZ5, ZUSATZ6, ZUSATZ7, ZUSATZ8, ZUSATZ9) "
                                     "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                     p, &why),
            qPrintable(why));
        QCOMPARE(value(QStringLiteral("SELECT ZUSATZ9 FROM CALLS WHERE VNST = ?"), { ext }).toString(), field);
        QVERIFY2(exec(QStringLiteral("INSERT INTO NST (NST, TARIFIDX) VALUES (?, 1)"), { ext }, &why), qPrintable(why));
        // The longest PIN a tariff can ask for: 99 digits.
        QVERIFY2(exec(QStringLiteral("INSERT INTO PIN (PIN) VALUES (?)"), { QString(99, QLatin1Char('7')) }, &why),
            qPrintable(why));
        QVERIFY2(exec(QStringLiteral("INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', ?, ?, ?)"),
                     { QString(DbWidth::IniSection, QChar(0x20AC)), QString(DbWidth::IniKey, QChar(0x20AC)),
                         QString(DbWidth::IniValue, QChar(0x20AC)) },
                     &why),
            qPrintable(why));
        QVERIFY(!exec(QStringLiteral("INSERT INTO NST (NST, TARIFIDX) VALUES (?, 2)"), { ext + "0" }));
    }

    void callViewSplitsTheStart()
    {
        const QDateTime start(QDate(2024, 2, 29), QTime(23, 59, 58));
        const int id = value(QStringLiteral("INSERT INTO CALLS (TIMEANFANG, DAUER, BETRAG) VALUES (?, 61, 12) "
                                            "RETURNING CALLID"),
            { start })
                           .toInt();
        QSqlQuery q(m_db);
        QVERIFY(PrepareQuery(q,
            QStringLiteral("SELECT aJahr, aMonat, aTag, aStunde, DAUER, BETRAG, timeanfang "
                           "FROM vcalls WHERE CALLID = ?")));
        QVERIFY(ExecPrepared(q, { id }) && q.next());
        QCOMPARE(q.value(0).toInt(), 2024);
        QCOMPARE(q.value(1).toInt(), 2);
        QCOMPARE(q.value(2).toInt(), 29);
        QCOMPARE(q.value(3).toInt(), 23);
        QCOMPARE(q.value(4).toInt(), 61);
        QCOMPARE(q.value(5).toInt(), 12);
        QCOMPARE(q.value(6).toDateTime(), start);
    }

    void evaluationIndexesExist_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("calls by start") << "CALLS"
                                        << "TIMEANFANG";
        QTest::newRow("calls by extension") << "CALLS"
                                            << "VNST";
        QTest::newRow("calls by person") << "CALLS"
                                         << "PATID";
        QTest::newRow("calls by booking") << "CALLS"
                                          << "EVENTID";
        QTest::newRow("persons by PIN") << "PIN"
                                        << "PIN";
        QTest::newRow("ledger by person") << "KASSENBUCH"
                                          << "PATID";
    }
    void evaluationIndexesExist()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        const QStringList first = column0(
            QStringLiteral(
                "SELECT s.RDB$FIELD_NAME FROM RDB$INDICES i JOIN RDB$INDEX_SEGMENTS s "
                "ON s.RDB$INDEX_NAME = i.RDB$INDEX_NAME WHERE i.RDB$RELATION_NAME = ? AND s.RDB$FIELD_POSITION = 0"),
            { table });
        QVERIFY2(first.contains(column), qPrintable(first.join(",")));
    }

    void importStateKeepsOneRowPerModule()
    {
        QString why;
        QVERIFY2(exec(QStringLiteral(
                          "INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS, JOURNALFILE, CHANGED) VALUES (1, ?, ?, ?)"),
                     { qint64(5000000000LL), QStringLiteral("Log/journal1.dat"), QDateTime::currentDateTime() }, &why),
            qPrintable(why));
        QVERIFY(!exec(QStringLiteral("INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS) VALUES (1, 0)")));
        QCOMPARE(
            value(QStringLiteral("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1")).toLongLong(), 5000000000LL);
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
