/*
 * Checks the schema that the database-creation code builds, on a fresh database: column types,
 * widths, defaults and null rules read from the RDB$ system tables. It also checks flags read back
 * as one letter, key triggers and generators, computed ledger columns, unique indexes, the call
 * view, and UpgradeDatabase on older or unknown databases. m_fdb and m_db are opened once in
 * initTestCase and shared by most slots, which run in declaration order, so rows inserted by one
 * slot stay for the next. The upgrade slots make their own FreshDatabase to start from a known
 * state. The helpers exec, value and column0 all prepare the statement, bind the parameters and
 * run it.
 */
#include "FreshDatabase.h"
#include "UCreateDb.h"
#include "UDB_Arvelo.h"
#include "USqlBind.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QtTest>

// The schema as the programs rely on it, checked on a database made by quorpbx-createdb's code.
class TestSchema : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    // Connection named "schema", opened on m_fdb in initTestCase.
    QSqlDatabase m_db;

    // Preparing and executing short-circuit: a failed prepare skips execution, and error receives
    // the text of whichever step failed.
    bool exec(const QString &sql, const SqlParams &params = {}, QString *error = nullptr)
    {
        QSqlQuery q(m_db);
        return PrepareQuery(q, sql, error) && ExecPrepared(q, params, error);
    }
    // Gives the first column of the first row, so an INSERT ... RETURNING yields the new key. Any
    // failure, or no row, logs a warning and returns a null QVariant, which callers test with
    // isNull.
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
    // Values are trimmed because names from the system tables come back padded with blanks.
    QStringList column0(const QString &sql, const SqlParams &params = {})
    {
        QStringList l;
        QSqlQuery q(m_db);
        if (PrepareQuery(q, sql) && ExecPrepared(q, params))
            while (q.next())
                l << q.value(0).toString().trimmed();
        return l;
    }

    // Each column as "NAME TYPE(length) DEFAULT x NOT NULL", in the table's column order, read from the
    // system tables: the types, widths and defaults the programs rely on, not only the names.
    QStringList columnsOf(const QString &table)
    {
        // Built as "NAME TYPE(len) default COMPUTED NOT NULL" pieces, for example "DATUM TIMESTAMP
        // DEFAULT CURRENT_TIMESTAMP NOT NULL". The defaults and null flag of the column take
        // precedence over those of its domain, through COALESCE.
        QStringList l;
        QSqlQuery q(m_db);
        QString why;
        if (!PrepareQuery(q,
                QStringLiteral(
                    "SELECT rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$CHARACTER_LENGTH, "
                    "f.RDB$COMPUTED_SOURCE, COALESCE(rf.RDB$DEFAULT_SOURCE, f.RDB$DEFAULT_SOURCE), "
                    "COALESCE(rf.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0) "
                    "FROM RDB$RELATION_FIELDS rf JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
                    "WHERE rf.RDB$RELATION_NAME = ? ORDER BY rf.RDB$FIELD_POSITION"),
                &why)
            || !ExecPrepared(q, { table }, &why)) {
            qWarning() << table << why;
            return l;
        }
        // Maps the system type codes to names. An unlisted code is printed as its number, so an
        // unexpected type shows up in the comparison instead of being hidden.
        static const QHash<int, QString> types { { 7, "SMALLINT" }, { 8, "INTEGER" }, { 10, "FLOAT" }, { 12, "DATE" },
            { 13, "TIME" }, { 14, "CHAR" }, { 16, "BIGINT" }, { 27, "DOUBLE" }, { 35, "TIMESTAMP" }, { 37, "VARCHAR" },
            { 261, "BLOB" } };
        while (q.next()) {
            QString c = q.value(0).toString().trimmed() + QLatin1Char(' ');
            const int type = q.value(1).toInt();
            c += types.value(type, QString::number(type));
            // Only CHAR and VARCHAR carry a length here; RDB$CHARACTER_LENGTH counts characters,
            // not the UTF8 bytes.
            if (type == 14 || type == 37)
                c += QStringLiteral("(%1)").arg(q.value(2).toInt());
            // A non-null computed source marks a computed column, as with "KONTOIDXGROUP INTEGER
            // COMPUTED".
            if (!q.value(3).isNull())
                c += QStringLiteral(" COMPUTED");
            // The default source is stored text that already includes the word DEFAULT.
            // simplified() folds its inner blanks so that it compares as "DEFAULT 'F'".
            const QString def = QString::fromUtf8(q.value(4).toByteArray()).trimmed();
            if (!def.isEmpty())
                c += QLatin1Char(' ') + def.simplified();
            // 1 means NOT NULL, from the column or else from its domain; COALESCE turns a missing
            // flag into 0.
            if (q.value(5).toInt() == 1)
                c += QStringLiteral(" NOT NULL");
            l << c;
        }
        return l;
    }

private slots:
    void initTestCase()
    {
        // A failure here stops every slot, since each slot needs m_db.
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        m_db = m_fdb.open(QStringLiteral("schema"));
        QVERIFY2(m_db.isOpen(), qPrintable(m_db.lastError().text()));
    }

    void columnsOfEveryTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        // Flags are VARCHAR(1): a CHAR(1) of the UTF8 database reads back as the letter and three blanks.
        const QString flag = QStringLiteral("VARCHAR(1) DEFAULT 'F'");
        // The widths come from DbWidth, so the expected rows follow the constants the programs
        // write with.
        const QString callField = QStringLiteral("VARCHAR(%1)").arg(DbWidth::CallField);
        const QString ext = QStringLiteral("VARCHAR(%1)").arg(DbWidth::Extension);
        QTest::newRow("PIN") << "PIN"
                             << QStringList { "PATID INTEGER NOT NULL",
                                    "PIN VARCHAR(" + QString::number(DbWidth::Pin) + ")", "AUFNAHME DATE",
                                    "ENTLASSUNG DATE", "GEBTAG DATE", "STATUS VARCHAR(1)", "NAME VARCHAR(100)",
                                    "VORNAME VARCHAR(100)", "ORT VARCHAR(100)", "STRASSE VARCHAR(100)",
                                    "STATION " + ext, "ZIMMER VARCHAR(64)", "TARIFIDX INTEGER", "ISSTOPAUTODEL " + flag,
                                    "ISTELE " + flag, "ISTV " + flag, "ISINET " + flag, "ISTELEACTIVE " + flag,
                                    "ISTVACTIVE " + flag, "ISINETACTIVE " + flag, "GGPAY " + flag, "ISANMELD " + flag,
                                    "HATANMELD " + flag };
        QTest::newRow("CALLS") << "CALLS"
                               << QStringList { "CALLID INTEGER NOT NULL", "TIMEANFANG TIMESTAMP", "TIMEENDE TIMESTAMP",
                                      "TIMEKLINGEL TIMESTAMP", "DAUER INTEGER DEFAULT 0",
                                      "KLINGELDAUER INTEGER DEFAULT 0", "PULSE INTEGER DEFAULT 0",
                                      "BUENDEL " + callField, "VNST " + ext, "ZIELNR " + callField, "PIN " + callField,
                                      "CALLDIRECTION VARCHAR(1)", "ZUSATZ1 " + callField, "ZUSATZ2 " + callField,
                                      "ZUSATZ3 " + callField, "ZUSATZ4 " + callField, "ZUSATZ5 " + callField,
                                      "ZUSATZ6 " + callField, "ZUSATZ7 " + callField, "ZUSATZ8 " + callField,
                                      "ZUSATZ9 " + callField, "BETRAG INTEGER DEFAULT 0", "EVENTID INTEGER DEFAULT 0",
                                      "PATID INTEGER DEFAULT -1", "TARIFIDX INTEGER" };
        QTest::newRow("VCALLS") << "VCALLS"
                                << QStringList { "AJAHR SMALLINT", "AMONAT SMALLINT", "ATAG SMALLINT",
                                       "ASTUNDE SMALLINT", "CALLID INTEGER", "DAUER INTEGER", "BETRAG INTEGER",
                                       "TIMEANFANG TIMESTAMP" };
        // Listed in field-position order, because columnsOf sorts by RDB$FIELD_POSITION and the
        // lists are compared whole.
        QStringList ledger { "EVENTID INTEGER NOT NULL", "DATUM TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL",
            "PATID INTEGER", "TARIFIDX INTEGER", "KONTOIDX INTEGER", "KONTOIDXGROUP INTEGER COMPUTED",
            "MITARBEITER VARCHAR(100)", "RECHNUNGSNR VARCHAR(32)", "BELEGNUMMER INTEGER" };
        // The amount columns are appended in this exact order, between BELEGNUMMER and the two
        // computed balances.
        for (const char *c : { "PFANDALT", "GUTHABENALT", "PFANDESUM", "PFANDASUM", "ZAHLESUM", "ZAHLASUM", "GGEBSUM",
                 "TELESUM", "CAFESUM", "TVSUM", "INETSUM", "PFANDE", "PFANDA", "ZAHLE", "ZAHLA", "GGEB", "TELE", "CAFE",
                 "TV", "INET" })
            ledger << QLatin1String(c) + QStringLiteral(" INTEGER DEFAULT 0");
        ledger << "CALCPFAND BIGINT COMPUTED"
               << "CALCGUTHABEN BIGINT COMPUTED";
        QTest::newRow("KASSENBUCH") << "KASSENBUCH" << ledger;
        QStringList bookings { "PATID INTEGER" };
        for (const char *c : { "GGEB", "TELE", "TV", "INET", "CAFE", "PFANDE", "PFANDA", "ZAHLE", "ZAHLA" })
            bookings << QLatin1String(c) + QStringLiteral(" INTEGER DEFAULT 0");
        QTest::newRow("BUCHUNGEN") << "BUCHUNGEN" << bookings;
        QTest::newRow("TARIF") << "TARIF"
                               << QStringList { "IDX INTEGER NOT NULL", "BEZEICHNUNG VARCHAR(60)", "ISCARD " + flag };
        QTest::newRow("NST") << "NST"
                             << QStringList { "NST " + ext + " NOT NULL", "TARIFIDX INTEGER NOT NULL",
                                    "ABTEILUNG VARCHAR(100)", "KOSTENSTELLE VARCHAR(100)", "ISPIN " + flag,
                                    "MULTIPBX VARCHAR(16)" };
        QTest::newRow("IDTONST") << "IDTONST" << QStringList { "PATID INTEGER", "NST " + ext, "VNST " + ext };
        QTest::newRow("NSTTOTVAD") << "NSTTOTVAD"
                                   << QStringList { "NST " + ext, "TVAD VARCHAR(6)", "BETTSTELLE VARCHAR(60)",
                                          "LOGTIME TIMESTAMP" };
        QTest::newRow("INTERNET") << "INTERNET"
                                  << QStringList { "PATID INTEGER", "KENNUNG VARCHAR(8) NOT NULL",
                                         "PASSWORT VARCHAR(10)" };
        QTest::newRow("RECHNUNG") << "RECHNUNG"
                                  << QStringList { "RECHDATUM TIMESTAMP", "TIMEANFANG TIMESTAMP", "TIMEENDE TIMESTAMP",
                                         "RECHNR VARCHAR(32)", "NST " + ext, "EVN VARCHAR(1)",
                                         "BRUTTO INTEGER DEFAULT 0", "NETTO INTEGER DEFAULT 0", "TARIF INTEGER",
                                         "PATID INTEGER DEFAULT -1" };
        QTest::newRow("GLOBALLOCKS") << "GLOBALLOCKS"
                                     << QStringList { "NAME VARCHAR(64) NOT NULL",
                                            "LOCKTIME TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL" };
        // All four widths come from DbWidth, and the table has no default or computed column.
        QTest::newRow("INICONFIG") << "INICONFIG"
                                   << QStringList {
                                          QStringLiteral("AFILENAME VARCHAR(%1) NOT NULL").arg(DbWidth::IniFile),
                                          QStringLiteral("ATOPIC VARCHAR(%1) NOT NULL").arg(DbWidth::IniSection),
                                          QStringLiteral("AKEY VARCHAR(%1) NOT NULL").arg(DbWidth::IniKey),
                                          QStringLiteral("AVALUE VARCHAR(%1)").arg(DbWidth::IniValue)
                                      };
        QTest::newRow("IMPORTSTATE") << "IMPORTSTATE"
                                     << QStringList { "MODUL INTEGER NOT NULL", "JOURNALPOS BIGINT",
                                            "JOURNALFILE VARCHAR(255)", "CHANGED TIMESTAMP", "JOURNALID VARCHAR(40)" };
        QTest::newRow("KONTO") << "KONTO" << QStringList { "KONTOIDX INTEGER NOT NULL", "BEZEICHNUNG VARCHAR(60)" };
    }
    void columnsOfEveryTable()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        QCOMPARE(columnsOf(table), columns);
    }

    // Every flag a page or the importer reads comes back as exactly its letter, through a plain query,
    // a grid model and the database module alike, and compares equal to what was written.
    void flagsReadBackAsTheirLetter()
    {
        QString why;
        // PATID is not given, so the key trigger assigns it and RETURNING hands it back for the
        // later lookups.
        const QVariant patid = value(QStringLiteral("INSERT INTO PIN (PIN, STATUS, ISTELE) VALUES ('4711', 'V', 'T') "
                                                    "RETURNING PATID"));
        QVERIFY(!patid.isNull());
        QVERIFY2(exec(QStringLiteral("INSERT INTO CALLS (CALLDIRECTION) VALUES ('O')"), {}, &why), qPrintable(why));
        QVERIFY2(exec(QStringLiteral("INSERT INTO NST (NST, TARIFIDX) VALUES ('1', 1)"), {}, &why), qPrintable(why));
        QVERIFY2(
            exec(QStringLiteral("INSERT INTO RECHNUNG (RECHNR, EVN) VALUES ('1', 'T')"), {}, &why), qPrintable(why));
        QVERIFY2(
            exec(QStringLiteral("INSERT INTO TARIF (IDX, BEZEICHNUNG) VALUES (1, 'A')"), {}, &why), qPrintable(why));

        QCOMPARE(value(QStringLiteral("SELECT STATUS FROM PIN WHERE PATID = ?"), { patid }).toString(), "V");
        QCOMPARE(value(QStringLiteral("SELECT ISTELE FROM PIN WHERE PATID = ?"), { patid }).toString(), "T");
        // ISTVACTIVE was not set by the insert, so this is the column default.
        QCOMPARE(value(QStringLiteral("SELECT ISTVACTIVE FROM PIN WHERE PATID = ?"), { patid }).toString(), "F");
        // No filter is needed: no earlier slot inserts into CALLS, so this slot's row is the only
        // one.
        QCOMPARE(value(QStringLiteral("SELECT CALLDIRECTION FROM CALLS")).toString(), "O");
        QCOMPARE(value(QStringLiteral("SELECT ISPIN FROM NST")).toString(), "F");
        QCOMPARE(value(QStringLiteral("SELECT EVN FROM RECHNUNG")).toString(), "T");
        QCOMPARE(value(QStringLiteral("SELECT ISCARD FROM TARIF")).toString(), "F");
        // A value read and written back stays the same flag.
        QVERIFY2(
            exec(QStringLiteral("UPDATE PIN SET ISTV = (SELECT ISTELE FROM PIN WHERE PATID = ?)"), { patid }, &why),
            qPrintable(why));
        // The UPDATE touches every PIN row, but only one exists at this point, so the count must
        // be exactly 1.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM PIN WHERE ISTV = ?"), { QStringLiteral("T") }).toInt(), 1);

        // The grid model reads the values through a separate path from QSqlQuery::value, and it
        // must give the same letters.
        QSqlQueryModel grid;
        grid.setQuery(QStringLiteral("SELECT STATUS, ISTELE, ISINET FROM PIN"), m_db);
        QCOMPARE(grid.rowCount(), 1);
        QCOMPARE(grid.index(0, 0).data().toString(), "V");
        QCOMPARE(grid.index(0, 1).data().toString(), "T");
        QCOMPARE(grid.index(0, 2).data().toString(), "F");

        // The data module gets its own connection name and is attached to the same database by
        // m_fdb.connect, so it sees the PIN row inserted above.
        TDataModule_Hosp_Arvelo dm(QStringLiteral("schema-dm"));
        QVERIFY(m_fdb.connect(dm, &why));
        QCOMPARE(dm.VirtCallStoredProc(QStringLiteral("SELECT ISTELE FROM PIN WHERE PATID = ?"), { patid }), "T");
    }

    // The maintenance page lists the user tables with exactly this statement.
    void userTableListShowsTablesNotViews()
    {
        // "RDB$VIEW_BLR IS NULL" keeps views such as VCALLS out, and "RDB$SYSTEM_FLAG = 0" drops
        // the system tables, leaving the 14 user tables in name order.
        const QStringList t = column0(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$VIEW_BLR "
                                                     "IS NULL AND RDB$SYSTEM_FLAG = 0 ORDER BY RDB$RELATION_NAME"));
        QCOMPARE(t,
            (QStringList { "BUCHUNGEN", "CALLS", "GLOBALLOCKS", "IDTONST", "IMPORTSTATE", "INICONFIG", "INTERNET",
                "KASSENBUCH", "KONTO", "NST", "NSTTOTVAD", "PIN", "RECHNUNG", "TARIF" }));
    }

    // "other" is a nullable column set to NULL, so the insert names no key and the trigger must
    // supply one.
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
        // The placeholders map %1 to the table, %2 to the key and %3 to the other column, for
        // example "INSERT INTO PIN (NAME) VALUES (NULL) RETURNING PATID".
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
        // With the trigger inactive, the row below must name its key itself.
        QVERIFY2(exec(QStringLiteral("ALTER TRIGGER %1 INACTIVE").arg(trigger), {}, &why), qPrintable(why));
        // Rows imported with their old keys, above anything assigned so far.
        QVERIFY2(exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (900000)").arg(table, key), {}, &why), qPrintable(why));
        QVERIFY2(exec(QStringLiteral("ALTER TRIGGER %1 ACTIVE").arg(trigger), {}, &why), qPrintable(why));
        // Keys assigned afterwards neither clash with nor sort before the imported rows.
        QVERIFY(value(insert).toInt() > 900000);
    }

    void ledgerComputesBalancesAndStampsRows()
    {
        // Two seconds of slack on each side allow for clock rounding between the client and the
        // database.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        QSqlQuery q(m_db);
        QVERIFY(PrepareQuery(q,
            QStringLiteral("INSERT INTO KASSENBUCH (PATID, KONTOIDX, PFANDALT, PFANDESUM, PFANDASUM, GUTHABENALT, "
                           "ZAHLESUM, ZAHLASUM, GGEBSUM, TELESUM, CAFESUM, TVSUM, INETSUM) "
                           "VALUES (5, 103, 1000, 500, 200, 10000, 3000, 1000, 100, 250, 50, 70, 30) "
                           "RETURNING CALCPFAND, CALCGUTHABEN, DATUM, BELEGNUMMER, KONTOIDXGROUP")));
        QVERIFY2(ExecPrepared(q, {}) && q.next(), qPrintable(SqlErrorText(q)));
        // Worked: 1000 + 500 - 200 = 1300.
        QCOMPARE(q.value(0).toInt(), 1000 + 500 - 200);
        // Worked: 10000 + 3000 - 1000 - 100 - 250 - 50 - 70 - 30 = 11500.
        QCOMPARE(q.value(1).toInt(), 10000 + 3000 - 1000 - 100 - 250 - 50 - 70 - 30);
        QVERIFY(q.value(2).toDateTime() >= before);
        QVERIFY(q.value(2).toDateTime() <= QDateTime::currentDateTime().addSecs(2));
        // BELEGNUMMER is not given, yet it must be filled in.
        QVERIFY(!q.value(3).isNull());
        QCOMPARE(q.value(4).toInt(), 3); // 103 is a deposit in without cash movement
        // A receipt number carried over by the table import is not handed out again.
        QVERIFY(exec(QStringLiteral("INSERT INTO KASSENBUCH (PATID, BELEGNUMMER) VALUES (5, 500000)")));
        QVERIFY(value(QStringLiteral("INSERT INTO KASSENBUCH (PATID) VALUES (5) RETURNING BELEGNUMMER")).toInt()
            > 500000);
    }

    // Unquoted names are case-insensitive, so GlobalLocks and locktime refer to GLOBALLOCKS and
    // LOCKTIME. LOCKTIME is left to its CURRENT_TIMESTAMP default.
    void lockTimeIsSetByTheDatabase()
    {
        const QDateTime t
            = value(QStringLiteral("INSERT INTO GlobalLocks (NAME) VALUES ('T1') RETURNING locktime")).toDateTime();
        // Five seconds allow for a clock difference between the client and the database.
        QVERIFY(qAbs(t.secsTo(QDateTime::currentDateTime())) < 5);
    }

    void uniqueKeysRefuseSecondRow_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("allowed");
        // Each row runs three inserts: the first must succeed, the duplicate must be refused, and
        // a near variant must still go in.
        QTest::newRow("lock name") << "INSERT INTO GlobalLocks (NAME) VALUES ('KBEVENT')"
                                   << "INSERT INTO GlobalLocks (NAME) VALUES ('KBEVENT')"
                                   << "INSERT INTO GlobalLocks (NAME) VALUES ('KBEVENT2')";
        // 'AB3DE5GH' is accepted next to 'aB3dE5gH', so KENNUNG compares with case.
        QTest::newRow("internet account") << "INSERT INTO INTERNET (PATID, KENNUNG) VALUES (1, 'aB3dE5gH')"
                                          << "INSERT INTO INTERNET (PATID, KENNUNG) VALUES (2, 'aB3dE5gH')"
                                          << "INSERT INTO INTERNET (PATID, KENNUNG) VALUES (2, 'AB3DE5GH')";
        // One extension may have a row per tariff.
        QTest::newRow("extension and tariff") << "INSERT INTO NST (NST, TARIFIDX) VALUES ('4711', 0)"
                                              << "INSERT INTO NST (NST, TARIFIDX) VALUES ('4711', 0)"
                                              << "INSERT INTO NST (NST, TARIFIDX) VALUES ('4711', 1)";
        // Section and key compare with a to z folded; an umlaut compares exactly.
        QTest::newRow("settings key") << "INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'User', 'jürgen', 'a')"
                                      << "INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'USER', 'JüRGEN', 'b')"
                                      << "INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', 'USER', 'JÜRGEN', 'a')";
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
        // Only the refusal is checked here, not the error text.
        QVERIFY(!exec(second));
        QVERIFY2(exec(allowed, {}, &why), qPrintable(why));
    }

    // Too-long text fails the whole insert, so the widths must hold what the programs write.
    void widestValuesFit()
    {
        const QString field(DbWidth::CallField, QChar(0x00FC)); // 'ü': two bytes each in UTF8
        const QString ext(DbWidth::Extension, QLatin1Char('9'));
        QString why;
        // Timestamp and extension first, then twelve call fields (BUENDEL, ZIELNR, PIN, ZUSATZ1 to
        // ZUSATZ9), filling all 14 placeholders.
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
        // The euro sign takes three UTF8 bytes, so the settings columns must hold their full width
        // in characters.
        QVERIFY2(exec(QStringLiteral("INSERT INTO INICONFIG VALUES ('HOSPITAL.INI', ?, ?, ?)"),
                     { QString(DbWidth::IniSection, QChar(0x20AC)), QString(DbWidth::IniKey, QChar(0x20AC)),
                         QString(DbWidth::IniValue, QChar(0x20AC)) },
                     &why),
            qPrintable(why));
        // One character over DbWidth::Extension makes the whole insert fail.
        QVERIFY(!exec(QStringLiteral("INSERT INTO NST (NST, TARIFIDX) VALUES (?, 2)"), { ext + "0" }));
    }

    void callViewSplitsTheStart()
    {
        // The start is two seconds before midnight on a leap day. DAUER 61 would run into the next
        // day, but the view splits only the start: day 29, hour 23.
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
        // Reads the first field of every index on the table. A composite index counts for its
        // leading column, for example (VNST, TIMEANFANG) counts for VNST.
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
        // 5000000000 is above the 32-bit integer range, so this insert shows that JOURNALPOS holds
        // BIGINT values.
        QVERIFY2(exec(QStringLiteral(
                          "INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS, JOURNALFILE, CHANGED) VALUES (1, ?, ?, ?)"),
                     { qint64(5000000000LL), QStringLiteral("Log/journal1.dat"), QDateTime::currentDateTime() }, &why),
            qPrintable(why));
        // A second row for MODUL 1 is refused, and the first row's value stays as it was.
        QVERIFY(!exec(QStringLiteral("INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS) VALUES (1, 0)")));
        QCOMPARE(
            value(QStringLiteral("SELECT JOURNALPOS FROM IMPORTSTATE WHERE MODUL = 1")).toLongLong(), 5000000000LL);
    }

    // A database of an earlier build gets what it lacks, in one go, with its rows as they
    // were, and says what was added; a second run finds nothing to do.
    void olderDatabaseIsBroughtUpToDate_data()
    {
        QTest::addColumn<QStringList>("older"); // statements that make the older database
        QTest::addColumn<QStringList>("added");
        QTest::newRow("without the journal's identity")
            << QStringList { "ALTER TABLE IMPORTSTATE DROP JOURNALID" }
            << QStringList { "Spalte IMPORTSTATE.JOURNALID angelegt" };
        QTest::newRow("without the import state and an index")
            << QStringList { "DROP TABLE IMPORTSTATE", "DROP INDEX IX_CALLS_EVENTID" }
            << QStringList { "Index IX_CALLS_EVENTID angelegt", "Tabelle IMPORTSTATE angelegt" };
    }
    void olderDatabaseIsBroughtUpToDate()
    {
        QFETCH(QStringList, older);
        QFETCH(QStringList, added);
        FreshDatabase fdb;
        QVERIFY(fdb.isValid());
        QSqlDatabase db = fdb.open(QStringLiteral("older"));
        {
            QSqlQuery q(db);
            for (const QString &st : older)
                QVERIFY2(q.exec(st), qPrintable(q.lastError().text()));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO CALLS (TIMEANFANG, DAUER, VNST, BETRAG) "
                                          "VALUES (CURRENT_TIMESTAMP, 61, '201', 84)")));
        }
        QStringList changes;
        QString why;
        // This overload reports only the changes and an error text; the four-argument form used
        // below also reports what stays unchanged.
        QVERIFY2(UpgradeDatabase(db, &changes, &why), qPrintable(why));
        QCOMPARE(changes, added);
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("SELECT COUNT(*), SUM(BETRAG) FROM CALLS")) && q.next(),
            qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toInt(), 1);
        QCOMPARE(q.value(1).toInt(), 84);
        // Releases the open result before the next statement on this query.
        q.finish();
        // An insert naming JOURNALID proves the column exists after the upgrade.
        QVERIFY2(q.exec(QStringLiteral("INSERT INTO IMPORTSTATE (MODUL, JOURNALPOS, JOURNALID) VALUES (1, 7, 'x')")),
            qPrintable(q.lastError().text()));
        // changes was full from the first run and is empty now, so each call refills the list
        // rather than appending to it.
        QVERIFY(UpgradeDatabase(db, &changes, &why));
        QVERIFY(changes.isEmpty());
    }

    // A database whose rows carry their own keys and whose indexes are of an earlier definition:
    // the generators end above every key, the indexes as the script defines them, and a unique
    // index that duplicates stop is named with the duplicates until they are gone.
    void olderKeysAndIndexesAreBroughtUpToDate()
    {
        // A separate database, so the keys and indexes set here meet no rows from other slots.
        FreshDatabase fdb;
        QVERIFY(fdb.isValid());
        {
            // Made by an earlier program, not by the connection that upgrades.
            QSqlDatabase older = fdb.open(QStringLiteral("olderkeys-made"));
            QSqlQuery q(older);
            // The indexes are re-created with older definitions, the person key's generator and
            // triggers are dropped, and rows with explicit keys are inserted. Two rows share one
            // RECHNR, and the remaining generators are reset to 0.
            for (const char *st : {
                 "DROP INDEX IX_RECHNUNG_RECHNR", "CREATE INDEX IX_RECHNUNG_RECHNR ON RECHNUNG (RECHNR)",
                 "DROP INDEX IX_CALLS_VNST", "CREATE INDEX IX_CALLS_VNST ON CALLS (VNST)", "DROP INDEX IX_CALLS_PATID",
                 "CREATE INDEX IX_CALLS_PATID ON CALLS (PATID)",
                 // An earlier build without the person key's generator and triggers.
                 "DROP TRIGGER T_AUTO_INC_ID", "DROP TRIGGER T_SYNC_PATID", "DROP GENERATOR G_PATID",
                 "INSERT INTO PIN (PATID, PIN, NAME) VALUES (40, '4711', 'Alt')",
                 "INSERT INTO CALLS (CALLID, VNST, PATID) VALUES (812, '201', 40)",
                 "INSERT INTO KASSENBUCH (EVENTID, PATID, KONTOIDX, BELEGNUMMER) VALUES (77, 40, 5, 31)",
                 "INSERT INTO RECHNUNG (RECHNR, PATID) VALUES ('0000000123', 40)",
                 "INSERT INTO RECHNUNG (RECHNR, PATID) VALUES ('0000000123', 41)",
                 // The keys came with the rows (a table import of an older build): the generators stayed.
                     "SET GENERATOR G_CALLID TO 0", "SET GENERATOR G_EVENTID TO 0",
                     "SET GENERATOR G_BELEGNUMMER TO 0" })
                QVERIFY2(q.exec(QLatin1String(st)), qPrintable(QLatin1String(st) + q.lastError().text()));
            // The query and the connection must be gone before removeDatabase, which needs every
            // user of the connection released.
            q.finish();
            older.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("olderkeys-made"));
        QSqlDatabase db = fdb.open(QStringLiteral("olderkeys"));
        QSqlQuery q(db);

        QStringList changes, left;
        QString why;
        QVERIFY2(UpgradeDatabase(db, &changes, &left, &why), qPrintable(why));
        // Each generator is raised to the highest key in its column: PATID 40, CALLID 812, EVENTID
        // 77, BELEGNUMMER 31. The lines must come in this order.
        QCOMPARE(changes,
            (QStringList { "Generator G_PATID angelegt", "Index IX_CALLS_VNST von (VNST) auf (VNST, TIMEANFANG) geändert",
                "Index IX_CALLS_PATID von (PATID) auf (PATID, TIMEANFANG) geändert", "Trigger T_AUTO_INC_ID angelegt",
                "Trigger T_SYNC_PATID angelegt",
                "Generator G_PATID von 0 auf 40 gesetzt (höchster Schlüssel PIN.PATID)",
                "Generator G_CALLID von 0 auf 812 gesetzt (höchster Schlüssel CALLS.CALLID)",
                "Generator G_EVENTID von 0 auf 77 gesetzt (höchster Schlüssel KASSENBUCH.EVENTID)",
                "Generator G_BELEGNUMMER von 0 auf 31 gesetzt (höchster Schlüssel KASSENBUCH.BELEGNUMMER)" }));
        // The RECHNR index cannot become unique while "0000000123" appears twice, so it is
        // reported as left unchanged, with the value and its count.
        QCOMPARE(left,
            QStringList { "Index IX_RECHNUNG_RECHNR bleibt (RECHNR) und wird nicht UNIQUE (RECHNR), da RECHNUNG.RECHNR "
                          "doppelte Werte hat: \"0000000123\" (2-mal)" });
        // New rows get keys of their own.
        for (const char *st : { "INSERT INTO PIN (PIN, NAME) VALUES ('4722', 'Neu')",
                 "INSERT INTO CALLS (VNST, PATID) VALUES ('202', 41)",
                 "INSERT INTO KASSENBUCH (PATID, KONTOIDX) VALUES (41, 5)" })
            QVERIFY2(q.exec(QLatin1String(st)), qPrintable(QLatin1String(st) + q.lastError().text()));
        QVERIFY(q.exec(QStringLiteral("SELECT MAX(PATID) FROM PIN")) && q.next());
        // G_PATID was set to 40, so the new person gets 41.
        QCOMPARE(q.value(0).toInt(), 41);
        QVERIFY(q.exec(QStringLiteral("SELECT MAX(BELEGNUMMER) FROM KASSENBUCH")) && q.next());
        // G_BELEGNUMMER was set to 31, so the new ledger row gets 32.
        QCOMPARE(q.value(0).toInt(), 32);
        q.finish();

        // The doubled invoice number corrected, the index becomes unique.
        QVERIFY(q.exec(QStringLiteral("UPDATE RECHNUNG SET RECHNR = '0000000124' WHERE PATID = 41")));
        QVERIFY2(UpgradeDatabase(db, &changes, &left, &why), qPrintable(why));
        QCOMPARE(changes, QStringList { "Index IX_RECHNUNG_RECHNR von (RECHNR) auf UNIQUE (RECHNR) geändert" });
        QVERIFY(left.isEmpty());
        // The unique index now refuses a second '0000000124'.
        QVERIFY(!q.exec(QStringLiteral("INSERT INTO RECHNUNG (RECHNR) VALUES ('0000000124')")));
        // A third run finds nothing to change and nothing left over.
        QVERIFY(UpgradeDatabase(db, &changes, &left, &why));
        QVERIFY(changes.isEmpty() && left.isEmpty());
    }

    // A database without the tables every build had is not touched.
    void unknownDatabaseIsRefused()
    {
        FreshDatabase fdb;
        QVERIFY(fdb.isValid());
        QSqlDatabase db = fdb.open(QStringLiteral("unknown"));
        QSqlQuery q(db);
        // Without INICONFIG the database counts as unknown, so UpgradeDatabase must refuse it.
        QVERIFY(q.exec(QStringLiteral("DROP TABLE INICONFIG")));
        QVERIFY(q.exec(QStringLiteral("ALTER TABLE IMPORTSTATE DROP JOURNALID")));
        QStringList changes;
        QString why;
        QVERIFY(!UpgradeDatabase(db, &changes, &why));
        // The refusal text must name the missing table INICONFIG.
        QVERIFY2(why.contains(QStringLiteral("keine quorPBX-Datenbank")) && why.contains(QStringLiteral("INICONFIG")),
            qPrintable(why));
        QVERIFY(changes.isEmpty());
        QVERIFY(!q.exec(QStringLiteral("SELECT JOURNALID FROM IMPORTSTATE")));
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
