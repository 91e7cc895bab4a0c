// quorPBXImp on a database carried over from an installation that registered extensions cut to
// 8 characters: a longer extension that NST knows only by its first 8 characters is that row's.

#include "ImportSite.h"
#include "ImporterRun.h"

#include <QtTest>

using namespace ImportFixtures;

class TestImportCarriedOver : public QObject
{
    Q_OBJECT

private slots:
    void extensionKnownByItsFirstEightCharacters();
};

void TestImportCarriedOver::extensionKnownByItsFirstEightCharacters()
{
    ImportSite site;
    QVERIFY(site.fdb.isValid());
    QSqlQuery q(site.db);
    QVERIFY(q.exec(QStringLiteral("INSERT INTO NST (NST, TARIFIDX, ISPIN, ABTEILUNG, KOSTENSTELLE) "
                                  "VALUES ('12345678', 3, 'F', 'Station 3', 'K300')")));
    site.Drop(QStringLiteral("n.txt"),
        { Record("O", "1234567890", "04711", 2), // known by its first 8
            Record("O", "12345678", "04711", 1), // known whole
            Record("O", "9876543210", "04711", 1) }); // unknown: registered whole
    QProcess p;
    QVERIFY(RunOnce(site, p, 60000));
    QCOMPARE(p.exitCode(), 0);

    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS"), 3);
    // Priced by the row's tariff 3 (20 ct a unit) and filed under the row's extension.
    QCOMPARE(site.Count("SELECT SUM(BETRAG) FROM CALLS WHERE VNST = '12345678'"), 2 * 20 + 20);
    QCOMPARE(site.Count("SELECT COUNT(*) FROM CALLS WHERE VNST = '1234567890'"), 0);
    // Not registered again; the row keeps its department and cost centre.
    QCOMPARE(site.Count("SELECT COUNT(*) FROM NST WHERE NST STARTING WITH '12345678'"), 1);
    QCOMPARE(
        ImportFixtures::Value(site.db, QStringLiteral("SELECT ABTEILUNG FROM NST WHERE NST = '12345678'")).toString(),
        QStringLiteral("Station 3"));
    QCOMPARE(site.Count("SELECT TARIFIDX FROM NST WHERE NST = '9876543210'"), 1);
    // (its first call is priced before it is registered: tariff 0, 10 ct)
    QCOMPARE(site.Count("SELECT BETRAG FROM CALLS WHERE VNST = '9876543210'"), 10);
}

QTEST_GUILESS_MAIN(TestImportCarriedOver)
#include "tst_importcarriedover.moc"
