#include "FreshDatabase.h"
#include "LogDir.h"
#include "UAdminTariffList.h"
#include "UDB_Arvelo.h"
#include "UFirebirdEnv.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// The tariff lists of the administration window read from table TARIF: only the tariffs the
// rights permit, names of full column width included.
class TestAdminTariffList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void listFollowsRights_data();
    void listFollowsRights();

private:
    LogDir m_logs;
    FreshDatabase m_db;
    TDataModule_Hosp_Arvelo m_dm { QStringLiteral("tarifflist") };
};

void TestAdminTariffList::initTestCase()
{
    SelectFirebirdRuntime();
    QVERIFY2(m_db.isValid(), qPrintable(m_db.error()));
    QString error;
    QVERIFY2(m_db.connect(m_dm, &error), qPrintable(error));
    QSqlQuery q(m_dm.Database());
    // A name filling all 60 characters of its column used to break the statement of the list.
    for (const auto &row : { std::pair { 1, QStringLiteral("Patient") }, std::pair { 2, QStringLiteral("Personal") },
             std::pair { 12, QString(60, QLatin1Char('W')) } }) {
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO TARIF (IDX, BEZEICHNUNG) VALUES (?, ?)")));
        q.addBindValue(row.first);
        q.addBindValue(row.second);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
}

void TestAdminTariffList::listFollowsRights_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("emptyFirst");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("two of three") << ",KT,T12,T1," << true << QList<int> { -1, 1, 12 };
    // Entries that are no whole number never reach the statement.
    QTest::newRow("odd entries") << ",T2,T2) or (1=1,TX," << false << QList<int> { 2 };
    // No tariff right: no tariff, only the empty item.
    QTest::newRow("none") << ",KT," << true << QList<int> { -1 };
    QTest::newRow("unknown tariff") << ",T7," << false << QList<int> {};
}

void TestAdminTariffList::listFollowsRights()
{
    QFETCH(QString, rights);
    QFETCH(bool, emptyFirst);
    QFETCH(QList<int>, numbers);
    const QStringList items = LoadTariffList(m_dm, rights, emptyFirst);
    QList<int> got;
    for (const QString &item : items)
        got << TariffItemNumber(item);
    QCOMPARE(got, numbers);
    if (numbers.contains(12))
        QVERIFY(items.last().startsWith(QStringLiteral("12 - ") + QString(60, QLatin1Char('W'))));
    QVERIFY(m_logs.daily().isEmpty());
}

QTEST_GUILESS_MAIN(TestAdminTariffList)
#include "tst_admintarifflist.moc"
