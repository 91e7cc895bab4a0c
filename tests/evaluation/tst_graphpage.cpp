// The graphical evaluation page on a real database: the measure tree, the empty-period panel,
// the bars as they are drawn on screen and on paper, and the zoom clamp.

#include "EvalSite.h"
#include "UChartPrint.h"
#include "UEvalClock.h"
#include "UGraphEvaluationPage.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QValueAxis>

#include <numeric>

// Each test gets a new page built in init over the same stored calls, while m_site lives for the
// whole run.
class TestGraphPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void shownPageWaitsForAMeasure();
    void barsStandWhereTheDataPutsThem();
    void minutesAndCharges();
    void emptyPeriodShowsThePanel();
    void komplettRunsOverTheYears();
    void zoomStaysAtOrAboveZero();
    void printWritesTheChart();
    void countsTickOnWholeNumbersAndLabelsStayWhole();

private:
    void choose(int period, int measure);
    QList<qreal> values() const;

    EvalSite *m_site = nullptr;
    TGraphEvaluationPage *m_page = nullptr;
};

void TestGraphPage::initTestCase()
{
    // Periods count from this fixed moment: "Heute" is the 13th, "Gestern" the 12th, and "Diese
    // Woche" runs from the 11th to the 17th.
    SetEvaluationClock([] { return At("13.03.2024 10:00:00"); });
    m_site = new EvalSite;
    QVERIFY(m_site->ok);
}

void TestGraphPage::cleanupTestCase()
{
    delete m_site;
}

void TestGraphPage::init()
{
    // Clearing first keeps calls from earlier tests from adding up.
    m_site->clear();
    EvalSite::Call c;
    // 5 March: three calls of 1, 2 and 3 minutes, 10 cents each; 12 March: one of 30 seconds.
    for (int i = 1; i <= 3; ++i) {
        // For i from 1 to 3, i + 6 gives the hours 07, 08 and 09; the literal 0 pads them, and the
        // durations come to 60, 120 and 180 seconds.
        c.start = At(QStringLiteral("05.03.2024 0%1:00:00").arg(i + 6));
        c.dauer = 60 * i;
        c.betrag = 10;
        m_site->call(c);
    }
    c.start = At("12.03.2024 09:15:00");
    c.dauer = 30;
    c.betrag = 25;
    m_site->call(c);
    // Older calls for "Komplett": November 2021.
    c.start = At("20.11.2021 09:15:00");
    // c is not reset, so this call keeps the 30 seconds and 25 cents of the call before it.
    m_site->call(c);
    m_page = new TGraphEvaluationPage;
    m_page->resize(1000, 700);
    m_page->StartUp();
    // The chart stays hidden after this until a measure is chosen.
    m_page->PageShown();
}

void TestGraphPage::cleanup()
{
    delete m_page;
    m_page = nullptr;
}

// period is the combo index, 0 to 10. measure -1 picks the tree's root, and 0 to 2 pick its
// children: calls, minutes, charges.
void TestGraphPage::choose(int period, int measure)
{
    m_page->findChild<QComboBox *>(QStringLiteral("ComboBox_AuswGrafZeitraum"))->setCurrentIndex(period);
    auto *tree = m_page->findChild<QTreeWidget *>(QStringLiteral("TreeView_AuswGraphik"));
    QTreeWidgetItem *root = tree->topLevelItem(0);
    tree->setCurrentItem(measure < 0 ? root : root->child(measure));
    // Called directly after the selection, so the chart is rebuilt before choose returns.
    m_page->SelectGraphMeasure();
}

QList<qreal> TestGraphPage::values() const
{
    const QList<QBarSet *> sets = m_page->Series()->barSets();
    // Any count other than one bar set gives an empty list, so the size checks fail rather than
    // reading the wrong set.
    if (sets.size() != 1)
        return {};
    QList<qreal> v;
    for (int i = 0; i < sets[0]->count(); ++i)
        v << sets[0]->at(i);
    return v;
}

void TestGraphPage::shownPageWaitsForAMeasure()
{
    auto *combo = m_page->findChild<QComboBox *>(QStringLiteral("ComboBox_AuswGrafZeitraum"));
    QCOMPARE(combo->count(), 11);
    QCOMPARE(combo->currentText(), QStringLiteral("Heute"));
    auto *tree = m_page->findChild<QTreeWidget *>(QStringLiteral("TreeView_AuswGraphik"));
    QCOMPARE(tree->topLevelItem(0)->text(0), QStringLiteral("Auswertung über Zeitraum"));
    QCOMPARE(tree->topLevelItem(0)->childCount(), 3);
    QCOMPARE(tree->topLevelItem(0)->child(2)->text(0), QStringLiteral("Gebühren"));
    QVERIFY(m_page->ChartView()->isHidden());
    // A measure shows the chart; the root hides it again even when it showed values.
    choose(3, 0);
    QVERIFY(!m_page->ChartView()->isHidden());
    choose(3, -1);
    QVERIFY(m_page->ChartView()->isHidden());
    QVERIFY(m_page->findChild<QLabel *>(QStringLiteral("Panel_StatistKeineWerte"))->isHidden());
}

void TestGraphPage::barsStandWhereTheDataPutsThem()
{
    choose(3, 0); // "Dieser Monat", "Gespräche"
    const QList<qreal> v = values();
    // March has 31 bars, indexed by day minus one: the 5th is bar 4 and the 12th is bar 11.
    QCOMPARE(v.size(), 31);
    QCOMPARE(v[4], 3.0);
    QCOMPARE(v[11], 1.0);
    // 3 calls plus 1 call make 4; the November 2021 call falls outside March.
    QCOMPARE(std::accumulate(v.begin(), v.end(), 0.0), 4.0);
    auto *axisY = qobject_cast<QValueAxis *>(m_page->Chart()->axes(Qt::Vertical).value(0));
    QCOMPARE(axisY->titleText(), QStringLiteral("Gespräche"));

    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    QCoreApplication::processEvents();
    const QImage img = m_page->ChartView()->grab().toImage();
    // Maps a bar index and a value in chart units to the pixel that point falls on, then tests
    // that pixel's colour.
    auto red = [&](int bar, double value) {
        return IsRed(img.pixelColor(ViewPoint(m_page->ChartView(), QPointF(bar, value), m_page->Series())));
    };
    QVERIFY(red(4, 1.5)); // 5 March
    QVERIFY(red(4, 2.9));
    // 3.12 lies just above the top of a bar of height 3, so the bar ends at its value.
    QVERIFY(!red(4, 3.12));
    QVERIFY(red(11, 0.5)); // 12 March
    QVERIFY(!red(11, 1.5));
    QVERIFY(!red(5, 0.5)); // 6 March: none
    QVERIFY(!red(3, 0.5));
}

void TestGraphPage::minutesAndCharges()
{
    choose(3, 1);
    QList<qreal> v = values();
    // Minutes: 60 + 120 + 180 seconds make 6, and 30 seconds make 0.5.
    QCOMPARE(v[4], 6.0);
    QCOMPARE(v[11], 0.5);
    choose(3, 2);
    v = values();
    QCOMPARE(v[4], 30.0);
    QCOMPARE(v[11], 25.0);
    auto *axisY = qobject_cast<QValueAxis *>(m_page->Chart()->axes(Qt::Vertical).value(0));
    QCOMPARE(axisY->titleText(), QStringLiteral("Gebühren (Cent)"));
    choose(0, 0); // "Heute": no calls on the 13th
    // Monday the 11th is bar 0, so the 12th is bar 1.
    choose(2, 0); // "Diese Woche": Monday 11th to Sunday 17th
    v = values();
    QCOMPARE(v.size(), 7);
    QCOMPARE(v[1], 1.0);
}

void TestGraphPage::emptyPeriodShowsThePanel()
{
    choose(1, 0); // "Gestern", the 12th: one call at 09:15
    // "Gestern" is split by the hour, so the 09:15 call lands in bar 9.
    QCOMPARE(values().value(9), 1.0);
    choose(0, 0); // "Heute": nothing
    QVERIFY(m_page->ChartView()->isHidden());
    auto *panel = m_page->findChild<QLabel *>(QStringLiteral("Panel_StatistKeineWerte"));
    QVERIFY(!panel->isHidden());
    QCOMPARE(panel->text(), QStringLiteral("Keine Werte für diesen Zeitraum vorhanden!"));
    choose(3, 0);
    QVERIFY(panel->isHidden());
}

void TestGraphPage::komplettRunsOverTheYears()
{
    choose(10, 0);
    const QList<qreal> v = values();
    // November and December 2021, then 24 months, then January to March 2024, make 29 bars.
    QCOMPARE(v.size(), 29); // 11.2021 .. 3.2024
    QCOMPARE(v.first(), 1.0);
    QCOMPARE(v.last(), 4.0);
    auto *axisX = qobject_cast<QBarCategoryAxis *>(m_page->Chart()->axes(Qt::Horizontal).value(0));
    QCOMPARE(axisX->categories().first(), QStringLiteral("11.2021"));
    QCOMPARE(axisX->categories().last(), QStringLiteral("3.2024"));
    choose(5, 0);
    // Twelve bars, one per month; the third bar holds March's 4 calls.
    QCOMPARE(values().size(), 12);
    QCOMPARE(values()[2], 4.0);
}

void TestGraphPage::zoomStaysAtOrAboveZero()
{
    choose(3, 0);
    auto *axisY = qobject_cast<QValueAxis *>(m_page->Chart()->axes(Qt::Vertical).value(0));
    // A range reaching below zero is clamped to 0, and the upper end is kept.
    axisY->setRange(-2, 5);
    QCOMPARE(axisY->min(), 0.0);
    QCOMPARE(axisY->max(), 5.0);
}

void TestGraphPage::printWritesTheChart()
{
    choose(3, 0);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("graph.pdf"));
    SetChartPrintFile(pdf);
    m_page->findChild<QPushButton *>(QStringLiteral("Button_GraphPrint"))->click();
    // Cleared right away, so later prints do not go to this file.
    SetChartPrintFile(QString());
    const QImage img = PdfPageImage(pdf);
    QVERIFY(!img.isNull());
    // A page wider than it is high comes out landscape.
    QVERIFY(img.width() > img.height());
    QVERIFY(CountPixels(img, IsRed) > 20);
}

// The left axis steps in whole calls; with many bars the labels stand upright, each whole.
void TestGraphPage::countsTickOnWholeNumbersAndLabelsStayWhole()
{
    auto *axisY = qobject_cast<QValueAxis *>(m_page->Chart()->axes(Qt::Vertical).value(0));
    auto *axisX = qobject_cast<QBarCategoryAxis *>(m_page->Chart()->axes(Qt::Horizontal).value(0));
    // Covers counts for a month, counts over 29 months, and minutes for a month.
    for (const auto &[period, measure] : { std::pair { 3, 0 }, std::pair { 10, 0 }, std::pair { 3, 1 } }) {
        choose(period, measure);
        const QList<qreal> v = values();
        QVERIFY(axisY->max() >= *std::max_element(v.begin(), v.end()));
        // The ticks the axis draws: from its anchor in steps of its interval.
        QCOMPARE(axisY->tickType(), QValueAxis::TicksDynamic);
        QVERIFY(axisY->tickInterval() >= 1);
        QCOMPARE(axisY->tickInterval(), std::floor(axisY->tickInterval()));
        QCOMPARE(axisY->tickAnchor(), 0.0);
        QCOMPARE(axisY->min(), 0.0);
        // The axis spans at most ten tick steps.
        QVERIFY((axisY->max() - axisY->min()) / axisY->tickInterval() <= 10);
    }

    m_page->resize(900, 600);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page));
    choose(10, 0); // "Komplett": 29 months
    QCoreApplication::processEvents();
    // Saved next to the test program for a visual check; nothing compares it.
    m_page->grab().save(QCoreApplication::applicationDirPath() + QStringLiteral("/graphpage-komplett.png"));
    // Upright labels take the height they need instead of being cut to the width of a bar.
    QCOMPARE(axisX->labelsAngle(), -90);
    QVERIFY(!axisX->labelsTruncated());
    choose(2, 0); // "Diese Woche": seven days side by side
    QCOMPARE(axisX->labelsAngle(), 0);
}

QTEST_MAIN(TestGraphPage)
#include "tst_graphpage.moc"
