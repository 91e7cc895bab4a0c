#include "FreshDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

class TestCreateDb : public QObject
{
    Q_OBJECT
private slots:
    void createsSchemaInNewFile()
    {
        FreshDatabase fdb;
        QVERIFY2(fdb.isValid(), qPrintable(fdb.error()));
        QSqlDatabase db = fdb.open();
        QVERIFY2(db.isOpen(), qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM INICONFIG")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCreateDb)
#include "tst_createdb.moc"
