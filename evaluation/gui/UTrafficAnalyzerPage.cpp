/*
 * Counts, over a date range and with optional number, extension, bundle and direction filters, the
 * calls per second of the day, and plots the per-second maximum and average as two filled areas on
 * a 24-hour axis. StartUp sets the previous month and clears the three filters. Analyse builds a
 * TTrafficFilter from the controls and runs RunTrafficAnalysis into a TOccupancyCounter, letting
 * the event loop turn at intervals. It then copies the counter's result into m_result and into the
 * two line series that bound the areas. m_running and the disabled button keep a second analysis
 * from starting while one reads.
 */
#include "UTrafficAnalyzerPage.h"

#include "MyDBIniFil.h"
#include "UChartPrint.h"
#include "UConfigLoader.h"
#include "UDB_Arvelo.h"
#include "UEvalClock.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// Sets the object name and hands back the same pointer with its own type, so a widget can be made,
// named and stored in one expression.
template <typename W> W *Named(W *w, const char *name)
{
    w->setObjectName(QLatin1String(name));
    return w;
}

// The area fills below its upper line; fill and border share one colour, so each area reads as a
// single shape.
QAreaSeries *Area(QLineSeries *upper, const QColor &color, const char *name)
{
    auto *area = Named(new QAreaSeries(upper), name);
    area->setColor(color);
    area->setBorderColor(color);
    return area;
}

} // namespace

TTrafficAnalyzerPage::TTrafficAnalyzerPage(QWidget *parent)
    : TAdminPage(parent)
{
    setObjectName(QStringLiteral("TrafficAnalyzerPage"));
    auto *top = new QVBoxLayout(this);
    auto *controls = new QHBoxLayout;
    top->addLayout(controls);

    auto *period = new QGridLayout;
    m_von = Named(new QDateEdit, "DateTimePicker_CTADatumVon");
    m_bis = Named(new QDateEdit, "DateTimePicker_CTADatumBis");
    for (QDateEdit *d : { m_von, m_bis }) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    period->addWidget(new QLabel(QStringLiteral("Datum von")), 0, 0);
    period->addWidget(m_von, 0, 1);
    period->addWidget(new QLabel(QStringLiteral("bis")), 1, 0);
    period->addWidget(m_bis, 1, 1);
    controls->addLayout(period);

    auto *filters = new QGridLayout;
    // Each filter is a checkbox and an edit; the edit starts disabled and then follows the box's
    // state through toggled.
    auto filterRow = [&](int row, QCheckBox *&box, QLineEdit *&edit, const char *boxName, const char *editName,
                         const QString &caption, const QString &hint) {
        box = Named(new QCheckBox(caption), boxName);
        edit = Named(new QLineEdit, editName);
        edit->setToolTip(hint);
        edit->setEnabled(false);
        filters->addWidget(box, row, 0);
        filters->addWidget(edit, row, 1);
        connect(box, &QCheckBox::toggled, edit, &QLineEdit::setEnabled);
    };
    filterRow(0, m_bSub, m_bSubEdit, "CheckBox_CTABSub", "Edit_CTABSub", QStringLiteral("nur für Zielnummern"),
        QStringLiteral("kommagetrennte Rufnummern und Vorwahlen"));
    filterRow(1, m_aSub, m_aSubEdit, "CheckBox_CTAASub", "Edit_CTAASub", QStringLiteral("nur für Nebenstellen"),
        QStringLiteral("kommagetrennte Nebenstellen"));
    filterRow(2, m_bndl, m_bndlEdit, "CheckBox_CTAbndl", "Edit_CTABndl", QStringLiteral("nur für Bündel"),
        QStringLiteral("kommagetrennte Anlagenkennungen"));
    controls->addLayout(filters);

    auto *dirs = Named(new QGroupBox(QStringLiteral("Richtung der Calls")), "GroupBox_CTARichtung");
    auto *dl = new QVBoxLayout(dirs);
    m_out = Named(new QCheckBox(QStringLiteral("Out")), "CheckBox_CallOut");
    m_in = Named(new QCheckBox(QStringLiteral("In")), "CheckBox_CallIn");
    m_local = Named(new QCheckBox(QStringLiteral("Lokal")), "CheckBox_CallLokal");
    m_other = Named(new QCheckBox(QStringLiteral("Sonstige")), "CheckBox_callSonstig");
    m_rest = Named(new QCheckBox(QStringLiteral("Rest")), "CheckBox_CallNichtZugeordnet");
    // Only Out is checked at first, and StartUp does not reset the direction boxes.
    m_out->setChecked(true);
    for (QCheckBox *c : { m_out, m_in, m_local, m_other, m_rest })
        dl->addWidget(c);
    controls->addWidget(dirs);

    auto *buttons = new QVBoxLayout;
    m_showMax = Named(new QCheckBox(QStringLiteral("Maximal")), "CheckBox_CTAMax");
    m_showAvg = Named(new QCheckBox(QStringLiteral("Durchschnitt")), "CheckBox_CTAAvg");
    m_showMax->setChecked(true);
    m_showAvg->setChecked(true);
    m_run = Named(new QPushButton(QStringLiteral("Auslastung")), "Button_CTALast");
    m_printButton = Named(new QPushButton(QStringLiteral("Drucken")), "Button_CTAPrint");
    m_stats = Named(new QLabel, "Label_CTAGraphStats");
    for (QWidget *w : std::initializer_list<QWidget *> { m_showMax, m_showAvg, m_run, m_printButton, m_stats })
        buttons->addWidget(w);
    controls->addLayout(buttons);
    controls->addStretch(1);

    m_chart = Named(new QChart, "Chart_CTAStat");
    m_chart->legend()->hide();
    m_maxLine = new QLineSeries(m_chart);
    m_avgLine = new QLineSeries(m_chart);
    m_maxArea = Area(m_maxLine, QColor(0, 0, 139), "Series2");
    m_avgArea = Area(m_avgLine, QColor(0, 100, 0), "Series3");
    m_chart->addSeries(m_maxArea);
    m_chart->addSeries(m_avgArea);
    m_axisX = new QCategoryAxis;
    m_axisX->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    // A label every two hours at h*3600 seconds, 13 in all from 00:00 to 24:00; 14:00, for
    // example, sits at 50400. The range ends at SecondsPerDay - 1, one point per second.
    for (int h = 0; h <= 24; h += 2)
        m_axisX->append(QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0')), h * 3600.0);
    m_axisX->setRange(0, SecondsPerDay - 1);
    m_axisY = new QValueAxis;
    m_axisY->setRange(0, 1);
    m_axisY->setLabelFormat(QStringLiteral("%.1f"));
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    m_chart->addAxis(m_axisY, Qt::AlignLeft);
    for (QAreaSeries *a : { m_maxArea, m_avgArea }) {
        a->attachAxis(m_axisX);
        a->attachAxis(m_axisY);
    }
    m_view = Named(new QChartView(m_chart), "ChartView_CTAStat");
    // Dragging zooms only the time axis.
    m_view->setRubberBand(QChartView::HorizontalRubberBand);
    top->addWidget(m_view, 1);

    // Keeps the count axis from going below zero after a zoom: a range of -0.5 to 3 becomes 0 to
    // 3. The second rangeChanged this causes finds nothing negative, so it does not loop.
    connect(m_axisY, &QValueAxis::rangeChanged, this, [this](qreal min, qreal max) {
        if (min < 0 || max < 0)
            m_axisY->setRange(std::max<qreal>(min, 0), std::max<qreal>(max, 0));
    });
    connect(m_showMax, &QCheckBox::toggled, m_maxArea, &QAreaSeries::setVisible);
    connect(m_showAvg, &QCheckBox::toggled, m_avgArea, &QAreaSeries::setVisible);
    connect(m_run, &QPushButton::clicked, this, &TTrafficAnalyzerPage::Analyse);
    connect(m_printButton, &QPushButton::clicked, this, [this] { PrintChart(m_chart); });
}

void TTrafficAnalyzerPage::StartUp()
{
    const TPeriod month = PreviousMonth(EvaluationNow().date());
    m_von->setDate(month.from.date());
    m_bis->setDate(month.to.date());
    clearSeries();
    for (QCheckBox *c : { m_bSub, m_aSub, m_bndl })
        c->setChecked(false);
    for (QLineEdit *e : { m_bSubEdit, m_aSubEdit, m_bndlEdit }) {
        e->clear();
        e->setEnabled(false);
    }
    m_stats->clear();
    // Visibility is taken from the boxes directly, not left to a later toggle.
    m_maxArea->setVisible(m_showMax->isChecked());
    m_avgArea->setVisible(m_showAvg->isChecked());
}

void TTrafficAnalyzerPage::clearSeries()
{
    m_maxLine->clear();
    m_avgLine->clear();
}

TTrafficFilter TTrafficAnalyzerPage::filter() const
{
    TTrafficFilter f;
    f.numbersOn = m_bSub->isChecked();
    f.numbers = m_bSubEdit->text();
    f.extensionsOn = m_aSub->isChecked();
    f.extensions = m_aSubEdit->text();
    f.bundlesOn = m_bndl->isChecked();
    f.bundles = m_bndlEdit->text();
    f.out = m_out->isChecked();
    f.in = m_in->isChecked();
    f.local = m_local->isChecked();
    f.other = m_other->isChecked();
    f.rest = m_rest->isChecked();
    // Ringing time counts only when Admin/CTAMitKlingelzeit in the main settings is exactly "1";
    // missing settings give false.
    f.withRinging = MainSettings
        && MainSettings->ReadString(QStringLiteral("Admin"), QStringLiteral("CTAMitKlingelzeit"), QStringLiteral("0"))
            == QLatin1String("1");
    return f;
}

void TTrafficAnalyzerPage::Analyse()
{
    // m_running also turns away a click that processEvents delivers while an analysis reads.
    if (m_running || !DataModule_Hosp_Arvelo)
        return;
    m_running = true;
    m_stats->clear();
    m_run->setEnabled(false);
    clearSeries();

    // processEvents inside the progress callback can delete the page; the guarded pointer tells
    // both the callback and the code after the run to stop touching members.
    QPointer<TTrafficAnalyzerPage> self(this);
    TOccupancyCounter counter(m_von->date(), m_bis->date());
    QString error;
    bool ok = true;
    // With no days, the reading is skipped and the series stay cleared.
    if (counter.Days() > 0) {
        QElapsedTimer sinceEvents;
        sinceEvents.start();
        // Every 25 calls the window may paint and take input; doing so at most every 50 ms
        // keeps the event handling from costing more than the reading.
        const auto progress = [&](const QDate &day, int read) {
            if (!self || sinceEvents.elapsed() < m_eventInterval)
                return;
            m_stats->setText(
                day.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ") + QString::number(read));
            QCoreApplication::processEvents();
            sinceEvents.restart();
        };
        ok = RunTrafficAnalysis(*DataModule_Hosp_Arvelo, filter(), counter, progress, &error);
    }
    // The page is gone, so no member may be touched.
    if (!self)
        return;
    // A failed run keeps the cleared series and the previous m_result.
    if (ok && counter.Days() > 0) {
        m_result = counter.Result();
        QList<QPointF> maxima, averages;
        maxima.reserve(SecondsPerDay);
        averages.reserve(SecondsPerDay);
        // top is the highest maximum over all seconds; the Y range gets 10% headroom, so a top of
        // 20 gives 0 to 22, while a top of 0 keeps 0 to 1.
        int top = 0;
        for (int t = 0; t < SecondsPerDay; ++t) {
            maxima.append(QPointF(t, m_result.maximum[size_t(t)]));
            averages.append(QPointF(t, m_result.average[size_t(t)]));
            top = std::max(top, m_result.maximum[size_t(t)]);
        }
        m_maxLine->replace(maxima);
        m_avgLine->replace(averages);
        m_axisX->setRange(0, SecondsPerDay - 1);
        m_axisY->setRange(0, top > 0 ? top * 1.1 : 1);
    }
    m_run->setText(EvalTr(QStringLiteral("Auslastung")));
    m_run->setEnabled(true);
    m_running = false; // an error went to the program's handler
}
