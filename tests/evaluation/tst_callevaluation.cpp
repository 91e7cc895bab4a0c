// The call evaluation page: list entries by extension and by person, the filters, "nur mit
// Gesprächen", the default period and the period pickers, on a real database.

#include "EvalSite.h"
#include "LogDir.h"
#include "UCallEvaluation.h"
#include "UCallEvaluationPage.h"
#include "UCfg.h"
#include "UEvalClock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QTimeEdit>

class TestCallEvaluation : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void periodHelpers();
    void defaultPeriodIsThePreviousMonth();
    void extensionEntries();
    void filtersNarrowTheList_data();
    void filtersNarrowTheList();
    void onlyWithCalls();
    void personsAndDischarge();
    void namesInGermanOrder();
    void withoutKxOnlyByExtension();
    void pickersKeepTheirOrder();
    void selectAllAndTheOptions();
    void failingStatements(); // last: it drops tables

private:
    template <typename W> W *w(const char *name) const { return m_page->findChild<W *>(QLatin1String(name)); }
    QStringList entries() const { return m_page->ListModel().Entries(); }

    EvalSite *m_site = nullptr;
    TCallEvaluationPage *m_page = nullptr;
    LogDir *m_log = nullptr;
};

void TestCallEvaluation::initTestCase()
{
    SetEvaluationClock([] { return At("15.04.2024 10:30:00"); });
    m_log = new LogDir;
    m_site = new EvalSite;
    QVERIFY(m_site->ok);
}

void TestCallEvaluation::cleanupTestCase()
{
    delete m_site;
    delete m_log;
}

void TestCallEvaluation::init()
{
    m_site->clear();
    UserRights = QStringLiteral(",T0,T1,T2,T10,KX,");
    m_site->tariff(0, QStringLiteral("Standard"));
    m_site->tariff(1, QStringLiteral("Patient"));
    m_site->tariff(2, QStringLiteral("Personal"));
    m_site->tariff(10, QStringLiteral("Station Zehn"));
    m_site->tariff(3, QStringLiteral("Geheim")); // not among the user's tariffs
    m_site->nst(QStringLiteral("20"), 1, QStringLiteral("Chirurgie"), QStringLiteral("K1"), QStringLiteral("T"));
    m_site->nst(QStringLiteral("100"), 1, QStringLiteral("Innere"), QStringLiteral("K2"));
    m_site->nst(QStringLiteral("301"), 2, QVariant(), QVariant()); // no department, no cost centre
    m_site->nst(QStringLiteral("400"), 3, QStringLiteral("Chirurgie"), QStringLiteral("K1"));
    m_site->nst(QStringLiteral("55"), 10, QStringLiteral("Chirurgie"), QStringLiteral("K3"));
    m_page = new TCallEvaluationPage;
    m_page->StartUp();
    m_page->PageShown();
}

void TestCallEvaluation::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

void TestCallEvaluation::periodHelpers()
{
    const TPeriod jan = PreviousMonth(QDate(2024, 2, 29));
    QCOMPARE(jan.from, At("01.01.2024 00:00:00"));
    QCOMPARE(jan.to, At("31.01.2024 23:59:59"));
    const TPeriod dec = PreviousMonth(QDate(2024, 1, 1));
    QCOMPARE(dec.from, At("01.12.2023 00:00:00"));
    QCOMPARE(dec.to, At("31.12.2023 23:59:59"));
    // A text that is not a date and time is the current moment.
    const QDateTime now = At("15.04.2024 10:30:00");
    QCOMPARE(PeriodValue(QStringLiteral("01.03.2024 08:00:00"), now), At("01.03.2024 08:00:00"));
    QCOMPARE(PeriodValue(QStringLiteral("31.02.2024 08:00:00"), now), now);
    QCOMPARE(PeriodValue(QStringLiteral("gestern"), now), now);
    QCOMPARE(TariffOfComboText(TariffComboText(10, QStringLiteral("Station Zehn"))), std::optional<int>(10));
    QCOMPARE(TariffComboText(3, QStringLiteral("Geheim")).size(), 65);
    QCOMPARE(TariffOfComboText(QString()), std::nullopt);
}

void TestCallEvaluation::defaultPeriodIsThePreviousMonth()
{
    QCOMPARE(w<QLineEdit>("Edit_AuswVon")->text(), QStringLiteral("01.03.2024 00:00:00"));
    QCOMPARE(w<QLineEdit>("Edit_AuswBis")->text(), QStringLiteral("31.03.2024 23:59:59"));
    QCOMPARE(w<QDateEdit>("DateTimePicker_AuswDatumVon")->date(), QDate(2024, 3, 1));
    QCOMPARE(w<QDateEdit>("DateTimePicker_AuswDatumBis")->date(), QDate(2024, 3, 31));
    QCOMPARE(w<QTimeEdit>("DateTimePicker_AuswZeitBis")->time(), QTime(23, 59, 59));
    QVERIFY(w<QLineEdit>("Edit_AuswVon")->isHidden());
    // The user's tariffs only, sorted as text (10 before 2), after an empty entry.
    auto *tarif = w<QComboBox>("ComboBox_AuswTarif");
    QStringList items;
    for (int i = 0; i < tarif->count(); ++i)
        items << tarif->itemText(i).trimmed();
    QCOMPARE(items, QStringList({ QString(), "0 - Standard", "1 - Patient", "10 - Station Zehn", "2 - Personal" }));
    QCOMPARE(tarif->currentIndex(), 0);
    auto *abt = w<QComboBox>("ComboBox_AuswAbteilung");
    QCOMPARE(abt->count(), 3);
    QCOMPARE(abt->itemText(0), QString());
    QCOMPARE(abt->itemText(1), QStringLiteral("Chirurgie"));
}

void TestCallEvaluation::extensionEntries()
{
    // Sorted as text; the extension without department and cost centre still shows as itself;
    // tariff 3 is not the user's.
    QCOMPARE(
        entries(), QStringList({ "100/1/Innere/K2/F", "20/1/Chirurgie/K1/T", "301/2///F", "55/10/Chirurgie/K3/F" }));
    QCOMPARE(w<QLabel>("Label_AuswNst")->text(), QStringLiteral("Nst/ Tarif/ Abt./ KSt./ PIN"));
    QCOMPARE(GetToken(entries().at(1), 4, QStringLiteral("/")), QStringLiteral("T"));
}

void TestCallEvaluation::filtersNarrowTheList_data()
{
    QTest::addColumn<QString>("tariff");
    QTest::addColumn<QString>("dept");
    QTest::addColumn<QString>("cost");
    QTest::addColumn<QStringList>("nsts");

    QTest::newRow("tariff 1") << "1 - Patient"
                              << ""
                              << "" << QStringList { "100", "20" };
    QTest::newRow("tariff 10, not 1") << "10 - Station Zehn"
                                      << ""
                                      << "" << QStringList { "55" };
    QTest::newRow("department") << ""
                                << "Chirurgie"
                                << "" << QStringList { "20", "55" };
    QTest::newRow("department and cost centre") << ""
                                                << "Chirurgie"
                                                << "K3" << QStringList { "55" };
    QTest::newRow("all three") << "1 - Patient"
                               << "Chirurgie"
                               << "K3" << QStringList {};
}

void TestCallEvaluation::filtersNarrowTheList()
{
    QFETCH(QString, tariff);
    QFETCH(QString, dept);
    QFETCH(QString, cost);
    QFETCH(QStringList, nsts);
    auto pick = [](QComboBox *c, const QString &text) {
        for (int i = 0; i < c->count(); ++i)
            if (c->itemText(i).trimmed() == text)
                c->setCurrentIndex(i);
    };
    pick(w<QComboBox>("ComboBox_AuswTarif"), tariff);
    pick(w<QComboBox>("ComboBox_AuswAbteilung"), dept);
    pick(w<QComboBox>("ComboBox_AuswKostenst"), cost);
    QStringList got;
    for (const QString &e : entries())
        got << GetToken(e, 0, QStringLiteral("/"));
    QCOMPARE(got, nsts);
}

void TestCallEvaluation::onlyWithCalls()
{
    EvalSite::Call c;
    c.vnst = QStringLiteral("20");
    c.start = At("10.03.2024 09:00:00");
    m_site->call(c);
    c.vnst = QStringLiteral("100"); // before the period
    c.start = At("29.02.2024 23:59:59");
    m_site->call(c);
    c.vnst = QStringLiteral("301"); // no duration and no pulses
    c.start = At("10.03.2024 09:00:00");
    c.dauer = 0;
    c.pulse = 0;
    m_site->call(c);
    c.vnst = QStringLiteral("400"); // not the user's tariff
    c.dauer = 10;
    m_site->call(c);
    auto *only = w<QCheckBox>("CheckBox_mitGebuehr");
    only->setChecked(true);
    QCOMPARE(entries(), QStringList({ "20/1/Chirurgie/K1/T" }));
    // Changing a date unticks the option and lists everything at once.
    w<QDateEdit>("DateTimePicker_AuswDatumVon")->setDate(QDate(2024, 2, 1));
    QVERIFY(!only->isChecked());
    QCOMPARE(entries().size(), 4);
    only->setChecked(true);
    QCOMPARE(entries().size(), 2); // 100 and 20
    w<QTimeEdit>("DateTimePicker_AuswZeitBis")->setTime(QTime(12, 0, 0));
    QVERIFY(!only->isChecked());
    QCOMPARE(w<QLineEdit>("Edit_AuswBis")->text(), QStringLiteral("31.03.2024 12:00:00"));
    // No call in the period: an empty list.
    w<QDateEdit>("DateTimePicker_AuswDatumVon")->setDate(QDate(2024, 3, 20));
    only->setChecked(true);
    QVERIFY(entries().isEmpty());
    // Each activation resets the option and the period.
    m_page->PageShown();
    QVERIFY(!only->isChecked());
    QCOMPARE(w<QLineEdit>("Edit_AuswVon")->text(), QStringLiteral("01.03.2024 00:00:00"));
    QCOMPARE(entries().size(), 4);
}

void TestCallEvaluation::personsAndDischarge()
{
    // Discharged 7 days before the period start stays listed with PINPause 7; 8 days does not.
    const int meier = m_site->person(QStringLiteral("Meier"), QStringLiteral("Anna"), 1);
    m_site->person(QStringLiteral("Schulz"), QStringLiteral("Bernd"), 1, QDate(2024, 2, 23));
    m_site->person(QStringLiteral("Alt"), QStringLiteral("Carla"), 2, QDate(2024, 2, 22));
    m_site->person(QStringLiteral("Geheim"), QStringLiteral("Dora"), 3);
    m_site->person(QStringLiteral("Ohne"), QString(), 2); // no first name (NULL): still listed
    w<QRadioButton>("RadioButton_AuswPIN")->click();
    QCOMPARE(m_page->EvaluationBy(), TEvalBy::Person);
    QCOMPARE(w<QLabel>("Label_AuswNst")->text(), QStringLiteral("Name/ Vorname/ Tarif/ KundenID"));
    QCOMPARE(w<QLabel>("Label_AuswAbteilung")->text(), QStringLiteral("Name"));
    QStringList names;
    for (const QString &e : entries())
        names << GetToken(e, 0, QStringLiteral("/")) + QLatin1Char('/') + GetToken(e, 1, QStringLiteral("/"));
    QCOMPARE(names, QStringList({ "Meier/Anna", "Ohne/", "Schulz/Bernd" }));
    QCOMPARE(GetToken(entries().first(), 3, QStringLiteral("/")), QString::number(meier));
    QVERIFY(m_log->daily().contains("FROM PIN"));
    // The name filter offers the persons discharged at most 7 days before today (15.04.), of
    // any tariff: here only the current ones.
    auto *nameFilter = w<QComboBox>("ComboBox_AuswAbteilung");
    QCOMPARE(nameFilter->count(), 4);
    QCOMPARE(nameFilter->itemText(1), QStringLiteral("Geheim"));
    QCOMPARE(nameFilter->itemText(3), QStringLiteral("Ohne"));
    // "Zusammenfassen" is offered by person only with "Nebenstelle statt PIN".
    QVERIFY(w<QCheckBox>("CheckBox_AuswUnion")->isHidden());

    // Calls count for a person by person number.
    EvalSite::Call c;
    c.start = At("10.03.2024 09:00:00");
    c.patid = meier;
    m_site->call(c);
    w<QCheckBox>("CheckBox_mitGebuehr")->setChecked(true);
    QCOMPARE(entries().size(), 1);
    QVERIFY(entries().first().startsWith(QStringLiteral("Meier/Anna/1/")));
}

// Names as a German reader looks them up: letter case and umlauts do not set a name apart.
void TestCallEvaluation::namesInGermanOrder()
{
    for (const char *name : { "Zander", "meier", "Özdemir", "Abel", "Müller", "Ober" })
        m_site->person(QString::fromUtf8(name), QStringLiteral("X"), 1);
    w<QRadioButton>("RadioButton_AuswPIN")->click();
    QStringList names;
    for (const QString &e : entries())
        names << GetToken(e, 0, QStringLiteral("/"));
    QCOMPARE(names, QStringList({ "Abel", "meier", "Müller", "Ober", "Özdemir", "Zander" }));
}

void TestCallEvaluation::withoutKxOnlyByExtension()
{
    w<QRadioButton>("RadioButton_AuswPIN")->click();
    UserRights = QStringLiteral(",T1,");
    m_page->PageShown();
    QVERIFY(w<QGroupBox>("RadioGroup_AuswAuswahl")->isHidden());
    QCOMPARE(m_page->EvaluationBy(), TEvalBy::Extension);
    QCOMPARE(entries(), QStringList({ "100/1/Innere/K2/F", "20/1/Chirurgie/K1/T" }));
    QVERIFY(!w<QCheckBox>("CheckBox_AuswUnion")->isHidden());
    // No rights at all: no tariff, no entry.
    UserRights = QStringLiteral(",,");
    m_page->PageShown();
    QVERIFY(entries().isEmpty());
    QCOMPARE(w<QComboBox>("ComboBox_AuswTarif")->count(), 1);
}

void TestCallEvaluation::pickersKeepTheirOrder()
{
    auto *von = w<QDateEdit>("DateTimePicker_AuswDatumVon");
    auto *bis = w<QDateEdit>("DateTimePicker_AuswDatumBis");
    von->setDate(QDate(2024, 4, 20)); // past "bis": held at it
    QCOMPARE(von->date(), QDate(2024, 3, 31));
    bis->setDate(QDate(2024, 2, 1)); // before "von": held at it
    QCOMPARE(bis->date(), QDate(2024, 3, 31));
    bis->setDate(QDate(2024, 4, 30));
    von->setDate(QDate(2024, 4, 10));
    w<QTimeEdit>("DateTimePicker_AuswZeitVon")->setTime(QTime(8, 0, 0));
    QCOMPARE(w<QLineEdit>("Edit_AuswVon")->text(), QStringLiteral("10.04.2024 08:00:00"));
    QCOMPARE(m_page->PeriodToText(), QStringLiteral("30.04.2024 23:59:59"));
}

void TestCallEvaluation::selectAllAndTheOptions()
{
    auto *all = w<QCheckBox>("CheckBox_SelectAll");
    all->setChecked(true);
    QCOMPARE(m_page->SelectedEntries(), entries());
    all->setChecked(false);
    QVERIFY(m_page->SelectedEntries().isEmpty());
    // "EVN auf Extraseite" is hidden and ticked at start; unticking "Einzelnachweis" clears it.
    auto *evn = w<QCheckBox>("CheckBox_AuswEVN");
    auto *extra = w<QCheckBox>("CheckBox_AuswEVNExtra");
    QVERIFY(extra->isHidden());
    QVERIFY(m_page->ItemisedListExtra());
    evn->setChecked(true);
    QVERIFY(extra->isEnabled());
    evn->setChecked(false);
    QVERIFY(!m_page->ItemisedListExtra());
    QVERIFY(!extra->isEnabled());
    evn->setChecked(true);
    QVERIFY(!m_page->ItemisedListExtra());
}

void TestCallEvaluation::failingStatements()
{
    const QStringList before = entries();
    QCOMPARE(before.size(), 4);
    // Without the calls the "nur mit Gesprächen" search fails: the option goes off and the
    // list is built without it.
    QVERIFY(m_site->exec(QStringLiteral("DROP VIEW VCALLS")));
    QVERIFY(m_site->exec(QStringLiteral("DROP TABLE CALLS")));
    auto *only = w<QCheckBox>("CheckBox_mitGebuehr");
    only->setChecked(true);
    QVERIFY(!only->isChecked());
    QCOMPARE(entries(), before);
    // A failing list statement leaves the list as it was.
    QVERIFY(m_site->exec(QStringLiteral("DROP TABLE NST")));
    w<QComboBox>("ComboBox_AuswKostenst")->setCurrentIndex(1);
    QCOMPARE(entries(), before);
}

QTEST_MAIN(TestCallEvaluation)
#include "tst_callevaluation.moc"
