/*
 * Runs TFbStatement and TFbTransaction against a fresh Firebird database and compares what they
 * store and read with what a QSqlQuery on the same connection reads. initTestCase connects the
 * data module and creates table FBT once. Each later slot works under its own IDs (1 to 11 for the
 * binding rows, then 1000, 2000, 3000, 4000 and 5000 up), so slots that share the table count only
 * their own rows. Statements run either in a TFbTransaction begun by hand or in the client
 * transaction that a live TSqlTransaction opens on the module's connection.
 * droppedBeforeTheConnectionCloses connects the module anew, and the last slot runs on that new
 * connection.
 */
#include "FreshDatabase.h"
#include "UDB_Arvelo.h"
#include "UFbStatement.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// Statements prepared once through the Firebird client, on a real database: the binding rules
// of the driver path, rows and RETURNING, transactions, and the life of a statement across
// closing and making the connection anew.
class TestFbStatement : public QObject
{
    Q_OBJECT

    FreshDatabase m_fdb;
    // Connected in initTestCase; every slot reaches the database through this module.
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("fbstatement") };

    // Asked of the module on each call, so after the module reconnects it hands out the new
    // connection.
    QSqlDatabase db() const { return m_dm.Database(); }

    // Read back through the driver, which all other code reads with.
    QVariant driverValue(const QString &sql)
    {
        QSqlQuery q(db());
        // A failed exec or an empty result gives back a text with the driver's error, not an
        // invalid QVariant, so a comparison with an expected value, or a NULL check, fails and
        // shows the reason.
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("<no row: %1>").arg(q.lastError().text());
        return q.value(0);
    }

private slots:
    void initTestCase()
    {
        // Without the fresh database no slot can run, so the whole run stops here.
        QVERIFY2(m_fdb.isValid(), qPrintable(m_fdb.error()));
        QString error;
        QVERIFY2(m_fdb.connect(m_dm, &error), qPrintable(error));
        QSqlQuery q(db());
        // One column for each type the binding rows cover; TXT is VARCHAR(10), which
        // refusalsKeepTheTransaction needs so that an 11-character text is refused.
        QVERIFY2(q.exec(QStringLiteral("CREATE TABLE FBT (ID INTEGER NOT NULL, TXT VARCHAR(10), TS TIMESTAMP, "
                                       "D DATE, N NUMERIC(15, 2), C CHAR(3), BIG BIGINT, DBL DOUBLE PRECISION)")),
            qPrintable(q.lastError().text()));
    }

    void bindsByTheDriverRules_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("stored"); // as the driver reads it back; invalid: NULL

        // The 250 ms part checks that the milliseconds survive the round trip.
        const QDateTime when(QDate(2024, 3, 5), QTime(14, 7, 9, 250));
        // a null QString is text that is meant: the empty text, not NULL
        QTest::newRow("null text is empty") << "TXT" << QVariant(QString()) << QVariant(QStringLiteral(""));
        QTest::newRow("text") << "TXT" << QVariant(QStringLiteral("Größe")) << QVariant(QStringLiteral("Größe"));
        // SqlNull() is the explicit NULL, unlike the null QString of the first row.
        QTest::newRow("SqlNull is NULL") << "TXT" << SqlNull() << QVariant();
        // the timestamp's fields as the program sees them, to the millisecond
        QTest::newRow("timestamp") << "TS" << QVariant(when) << QVariant(when);
        // An invalid QDateTime is bound as NULL, so the expected value is an invalid QVariant and
        // only null is checked.
        QTest::newRow("invalid timestamp is NULL") << "TS" << QVariant(QDateTime()) << QVariant();
        QTest::newRow("date") << "D" << QVariant(QDate(1999, 12, 31)) << QVariant(QDate(1999, 12, 31));
        // The driver reads NUMERIC(15, 2) back as a double, so the int 12 must come back as 12.0.
        QTest::newRow("int into numeric") << "N" << QVariant(12) << QVariant(12.0);
        QTest::newRow("double into numeric") << "N" << QVariant(12.34) << QVariant(12.34);
        // 1 << 40 is 1099511627776, beyond 32 bits, so the full 64-bit value must get through.
        QTest::newRow("bigint") << "BIG" << QVariant(qlonglong(1) << 40) << QVariant(qlonglong(1) << 40);
        QTest::newRow("double") << "DBL" << QVariant(-0.5) << QVariant(-0.5);
        // Firebird converts a text into the column's type ("dd.mm.yyyy" included)
        QTest::newRow("text into timestamp") << "TS" << QVariant(QStringLiteral("05.03.2024 14:07:09"))
                                             << QVariant(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)));
    }
    void bindsByTheDriverRules()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(QVariant, stored);
        // Each data row gets the next ID: the first row 1, the eleventh 11, all below the IDs the
        // other slots use.
        static int id = 0;
        ++id;
        // A column name cannot be a parameter, so it is put into the text; the ID and the value
        // are bound.
        TFbStatement insert(QStringLiteral("INSERT INTO FBT (ID, %1) VALUES (?, ?)").arg(column));
        TFbTransaction tx;
        QString error;
        QVERIFY2(tx.Begin(db(), &error), qPrintable(error));
        QVERIFY2(insert.Exec(tx, { id, value }, &error), qPrintable(error));
        QCOMPARE(insert.RowsAffected(), 1);
        // Committed before driverValue reads, which runs outside this transaction.
        QVERIFY2(tx.Commit(&error), qPrintable(error));

        const QVariant driver = driverValue(QStringLiteral("SELECT %1 FROM FBT WHERE ID = %2").arg(column).arg(id));
        TFbStatement select(QStringLiteral("SELECT %1 FROM FBT WHERE ID = ?").arg(column));
        // The same TFbTransaction object is begun again after its commit.
        QVERIFY(tx.Begin(db()));
        QVERIFY2(select.Exec(tx, { id }, &error), qPrintable(error));
        QCOMPARE(select.RowCount(), 1);
        const QVariant own = select.First();
        // An invalid expected value means NULL: both reading paths must report null, whatever type
        // they give it.
        if (!stored.isValid()) {
            QVERIFY(driver.isNull());
            QVERIFY(own.isNull());
            return;
        }
        QCOMPARE(driver, stored);
        // the client path reads what the driver reads
        QCOMPARE(own, driver);
    }

    void charComesBackAsTheDriverGivesIt()
    {
        TFbTransaction tx;
        QVERIFY(tx.Begin(db()));
        // The text 'T' is shorter than CHAR(3), so the test covers how padding comes back.
        TFbStatement insert(QStringLiteral("INSERT INTO FBT (ID, C) VALUES (1000, 'T')"));
        QVERIFY(insert.Exec(tx));
        TFbStatement select(QStringLiteral("SELECT C FROM FBT WHERE ID = 1000"));
        QVERIFY(select.Exec(tx));
        // The row fetched by select stays readable after the commit ends the transaction.
        QVERIFY(tx.Commit());
        // The driver reads the committed row; the client path must give exactly the same value,
        // padding included.
        QCOMPARE(select.First(), driverValue(QStringLiteral("SELECT C FROM FBT WHERE ID = 1000")));
    }

    void returningNoRowAndCounts()
    {
        TFbTransaction tx;
        QString error;
        QVERIFY(tx.Begin(db()));
        TFbStatement returning(QStringLiteral("INSERT INTO FBT (ID, TXT) VALUES (?, ?) RETURNING ID, TXT"));
        QVERIFY2(returning.Exec(tx, { 2000, QStringLiteral("r") }, &error), qPrintable(error));
        // A RETURNING insert yields one row to read and also counts as one affected row.
        QCOMPARE(returning.RowCount(), 1);
        // First(n) reads column n of the first row.
        QCOMPARE(returning.First(0).toInt(), 2000);
        QCOMPARE(returning.First(1).toString(), QStringLiteral("r"));
        QCOMPARE(returning.RowsAffected(), 1);

        TFbStatement none(QStringLiteral("SELECT ID FROM FBT WHERE ID = ?"));
        QVERIFY(none.Exec(tx, { -1 }, &error));
        QCOMPARE(none.RowCount(), 0);
        // With no row, First() gives an invalid QVariant rather than a default value.
        QVERIFY(!none.First().isValid());
        // the same statement again, with rows: the cursor of the last run was closed
        QVERIFY(none.Exec(tx, { 2000 }, &error));
        QCOMPARE(none.RowCount(), 1);

        // At this point only row 2000 has an ID of 2000 or more, so one row is updated.
        TFbStatement update(QStringLiteral("UPDATE FBT SET TXT = ? WHERE ID >= ?"));
        QVERIFY(update.Exec(tx, { QStringLiteral("u"), 2000 }, &error));
        QCOMPARE(update.RowsAffected(), 1);
        QVERIFY(update.Exec(tx, { QStringLiteral("u"), 99999 }, &error));
        // 99999 matches nothing: the count is that of this run alone, not added to the last.
        QCOMPARE(update.RowsAffected(), 0);
        tx.Rollback();
        // The rollback undoes both the RETURNING insert and the updates.
        QCOMPARE(driverValue(QStringLiteral("SELECT COUNT(*) FROM FBT WHERE ID = 2000")).toInt(), 0);
    }

    void refusalsKeepTheTransaction()
    {
        TFbTransaction tx;
        QString error;
        QVERIFY(tx.Begin(db()));
        // NAME is the statement's one parameter; inserting the same name twice breaks the unique
        // constraint the later error names.
        TFbStatement lock(QStringLiteral("INSERT INTO GLOBALLOCKS (NAME) VALUES (?)"));
        // An empty value list for a statement with one parameter is refused, with the expected
        // text in the error.
        QVERIFY(!lock.Exec(tx, {}, &error));
        QVERIFY2(error.contains(QStringLiteral("Anzahl der Parameter")), qPrintable(error));
        QVERIFY(lock.Exec(tx, { QStringLiteral("X") }, &error));
        QVERIFY(!lock.Exec(tx, { QStringLiteral("X") }, &error));
        QVERIFY2(error.contains(QStringLiteral("UQ_GLOBALLOCKS")), qPrintable(error));
        TFbStatement tooLong(QStringLiteral("INSERT INTO FBT (ID, TXT) VALUES (3000, ?)"));
        // The text is 11 characters long, one more than TXT holds.
        QVERIFY(!tooLong.Exec(tx, { QStringLiteral("elf Zeichen") }, &error));
        QVERIFY2(error.contains(QStringLiteral("truncation")), qPrintable(error));
        // a refused statement leaves the transaction and what it did so far
        QVERIFY(tx.Commit(&error));
        // Only the one accepted insert of X was committed.
        QCOMPARE(driverValue(QStringLiteral("SELECT COUNT(*) FROM GLOBALLOCKS WHERE NAME = 'X'")).toInt(), 1);
        // Removed so the committed lock row does not stay in the database.
        QSqlQuery(db()).exec(QStringLiteral("DELETE FROM GLOBALLOCKS"));
    }

    void preparedOnceReadsWhatOthersCommitted()
    {
        // Made before any transaction exists; it is prepared once and then reused in each run.
        TFbStatement count(QStringLiteral("SELECT COUNT(*) FROM FBT WHERE ID >= 4000"));
        TFbTransaction tx;
        QVERIFY(tx.Begin(db()));
        QVERIFY(count.Exec(tx));
        // No row has an ID of 4000 or more yet.
        QCOMPARE(count.First().toInt(), 0);
        // another connection commits while the transaction is open: read committed sees it
        {
            QSqlDatabase other = m_fdb.open(QStringLiteral("fbstatement-other"));
            QVERIFY(QSqlQuery(other).exec(QStringLiteral("INSERT INTO FBT (ID) VALUES (4000)")));
            other.close();
        }
        // Removed only after the handle other has left its scope, as Qt needs no handle of a
        // connection to be alive when it is removed.
        QSqlDatabase::removeDatabase(QStringLiteral("fbstatement-other"));
        // Run again in the same open transaction, it sees the row the other connection committed.
        QVERIFY(count.Exec(tx));
        QCOMPARE(count.First().toInt(), 1);
        QVERIFY(tx.Commit());
        // and in further transactions without being prepared again
        for (int i = 0; i < 3; ++i) {
            QVERIFY(tx.Begin(db()));
            QVERIFY(count.Exec(tx));
            // The statement stays prepared in each new transaction of the loop.
            QVERIFY(count.IsPrepared());
            QCOMPARE(count.First().toInt(), 1);
            QVERIFY(tx.Commit());
        }
    }

    void droppedBeforeTheConnectionCloses()
    {
        // A statement held by the data module, beside own, which only this slot holds.
        TFbStatement &st = m_dm.ClientStatement(QStringLiteral("SELECT COUNT(*) FROM FBT"));
        TFbStatement own(QStringLiteral("SELECT COUNT(*) FROM FBT"));
        {
            // While tx is alive, ClientTransactionOn finds the client transaction it opened on the
            // module's connection name.
            TSqlTransaction tx(db(), TSqlTransaction::TKind::ReadCommitted);
            QVERIFY(tx.IsActive());
            QVERIFY(TSqlTransaction::ClientTransactionOn(m_dm.ConnectionName()));
            QVERIFY(st.Exec(*TSqlTransaction::ClientTransactionOn(m_dm.ConnectionName())));
            QVERIFY(own.Exec(*TSqlTransaction::ClientTransactionOn(m_dm.ConnectionName())));
            QVERIFY(tx.Commit());
        }
        // Committing the transaction leaves the statement prepared.
        QVERIFY(own.IsPrepared());
        QVERIFY(m_dm.CheckConnection(false));
        QString error;
        QVERIFY2(m_fdb.connect(m_dm, &error), qPrintable(error)); // closes and connects anew
        // After the new connection, own still exists but is no longer prepared.
        QVERIFY(!own.IsPrepared());
        TFbTransaction tx;
        QVERIFY(tx.Begin(db()));
        // Exec prepares it again on the new connection.
        QVERIFY2(own.Exec(tx, {}, &error), qPrintable(error));
        QVERIFY(own.IsPrepared());
    }

    void transactionOfTheDataModuleTakesItsStatements()
    {
        // Bound to the data module, not to a transaction: it joins the module's client transaction
        // when a TSqlTransaction is alive and runs through the driver when none is.
        TSqlStatement insert(m_dm, QStringLiteral("INSERT INTO FBT (ID, TXT) VALUES (?, ?) RETURNING ID"));
        {
            TSqlTransaction tx(db(), TSqlTransaction::TKind::ReadCommitted);
            QVERIFY(insert.Exec({ 5000, QStringLiteral("a") }));
            QCOMPARE(insert.First().toInt(), 5000);
            QVERIFY(m_dm.ExecSQL(QStringLiteral("INSERT INTO FBT (ID) VALUES (?)"), { 5001 }));
            const TSqlLookup seen
                = m_dm.SelectValue(QStringLiteral("SELECT COUNT(*) FROM FBT WHERE ID >= ?"), { 5000 });
            QVERIFY(seen.ok);
            // The insert, ExecSQL and SelectValue run in one transaction and see each other's
            // rows: 5000 and 5001 give 2.
            QCOMPARE(seen.value.toInt(), 2);
            // left without a commit: rolled back
        }
        // Both rows went with the rollback.
        QCOMPARE(driverValue(QStringLiteral("SELECT COUNT(*) FROM FBT WHERE ID >= 5000")).toInt(), 0);
        {
            TSqlTransaction tx(db(), TSqlTransaction::TKind::ReadCommitted);
            QVERIFY(insert.Exec({ 5000, QStringLiteral("a") }));
            int rows = 0;
            // The fourth argument receives the number of rows changed; no error text is asked for.
            QVERIFY(m_dm.ExecSQL(QStringLiteral("UPDATE FBT SET TXT = 'b' WHERE ID = ?"), { 5000 }, nullptr, &rows));
            QCOMPARE(rows, 1);
            QVERIFY(tx.Commit());
        }
        QCOMPARE(driverValue(QStringLiteral("SELECT TXT FROM FBT WHERE ID = 5000")).toString(), QStringLiteral("b"));
        // outside, statements run through the driver again and commit one by one
        QVERIFY(!TSqlTransaction::ClientTransactionOn(m_dm.ConnectionName()));
        // With no transaction alive, the insert commits alone and the driver sees it at once.
        QVERIFY(insert.Exec({ 5002, QStringLiteral("c") }));
        QCOMPARE(driverValue(QStringLiteral("SELECT COUNT(*) FROM FBT WHERE ID = 5002")).toInt(), 1);
    }
};

// Slots run in the order they are declared, which the IDs and the reconnect above depend on.
QTEST_GUILESS_MAIN(TestFbStatement)
#include "tst_fbstatement.moc"
