// A mouse move and a click on the designer's canvas over a layout of about 10 MB (10,000 texts
// of about 1,000 characters), through the real tool and canvas windows (offscreen), against the
// plainest way to do the same work: a scan of 10,000 ready boxes for the one under the mouse,
// and for a click that scan plus drawing the clicked text with its frame into a bitmap. Each
// figure is the median and the slowest of the events; the target is 50 ms for either event.
//   bench_designerclick [events]

#include "LargeLayout.h"
#include "UCfg.h"
#include "UDesigner.h"
#include "UDesignerCanvas.h"
#include "UDesignerTools.h"
#include "UPrompter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
class SilentPrompter : public TPrompter
{
public:
    void Message(const QString &, Icon, const QString &) override { }
    Answer Question(const QString &, Buttons, Icon, const QString &) override { return AnswerNo; }
    QString OpenFile(const QString &, const QString &, const QString &) override { return {}; }
    QString SaveFile(const QString &, const QString &, const QString &) override { return {}; }
};

struct Figures
{
    double median = 0, worst = 0;
};

Figures timed(int events, const std::function<void(int)> &event)
{
    std::vector<double> ms;
    for (int i = 0; i < events; ++i) {
        QElapsedTimer t;
        t.start();
        event(i);
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms.back() };
}

void send(QWidget *w, QEvent::Type type, const QPoint &at, Qt::MouseButton button)
{
    QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
        type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int events = argc > 1 ? qMax(3, atoi(argv[1])) : 40;
    SilentPrompter prompter;
    SetPrompter(&prompter);
    QTemporaryDir dir;
    qputenv("QUORPBX_HOME", dir.path().toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    const QString big = dir.filePath("gross.form");
    SaveStringsToFile(big, LongTextLayoutLines());

    auto *tools = new TForm2;
    auto *canvas = new TForm1(tools);
    tools->show();
    canvas->show();
    canvas->resize(900, 1000);
    QElapsedTimer open;
    open.start();
    if (!tools->OpenLayout(big)) {
        std::fprintf(stderr, "layout not opened\n");
        return 1;
    }
    QApplication::processEvents();
    const double openMs = open.nsecsElapsed() / 1e6;
    QWidget *box = canvas->PaintBox();
    const QRect area = box->rect();

    // Points on the page: texts start on a band of the sheet's left and middle.
    std::vector<QPoint> points;
    for (int i = 0; i < events; ++i)
        points.emplace_back(20 + (i * 37) % qMax(1, area.width() - 40), 60 + (i * 53) % qMax(1, area.height() - 120));

    const Figures move = timed(events, [&](int i) {
        send(box, QEvent::MouseMove, points[i], Qt::NoButton);
        QApplication::processEvents();
    });
    const Figures click = timed(events, [&](int i) {
        send(box, QEvent::MouseButtonPress, points[i], Qt::LeftButton);
        send(box, QEvent::MouseButtonRelease, points[i], Qt::LeftButton);
        QApplication::processEvents();
    });
    QElapsedTimer full;
    full.start();
    canvas->Redraw();
    QApplication::processEvents();
    const double fullMs = full.nsecsElapsed() / 1e6;

    // The baseline: the boxes ready in a plain array, the text drawn once with a frame.
    std::vector<QRect> boxes;
    for (const TTextField *t : Designer->TextFields())
        boxes.push_back(Designer->GetElementRect(t->Name));
    const QString sample = Designer->TextFields().at(5000)->Text;
    QImage image(area.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    long hits = 0;
    auto scan = [&](const QPoint &p) {
        for (const QRect &r : boxes)
            if (r.contains(p))
                return ++hits, true;
        return false;
    };
    const Figures baseMove = timed(events, [&](int i) { scan(points[i]); });
    const Figures baseClick = timed(events, [&](int i) {
        scan(points[i]);
        QPainter p(&image);
        p.setFont(font);
        const QRect r(points[i], QSize(4000, 12));
        p.fillRect(r.adjusted(-2, -2, 2, 2), Qt::white);
        p.drawText(r.topLeft() + QPoint(0, 10), sample);
        p.setPen(Qt::red);
        p.drawRect(r);
    });

    std::printf("layout %.1f MB, %lld texts; opened and drawn in %.0f ms; full redraw %.0f ms\n",
        QFileInfo(big).size() / 1e6, qlonglong(Designer->TextFields().size()), openMs, fullMs);
    std::printf("mouse move: median %.2f ms, slowest %.2f ms (plain scan %.3f ms, ratio %.1f)\n", move.median,
        move.worst, baseMove.median, move.median / qMax(1e-3, baseMove.median));
    std::printf("click:      median %.2f ms, slowest %.2f ms (plain scan and draw %.2f ms, ratio %.1f)\n", click.median,
        click.worst, baseClick.median, click.median / qMax(1e-3, baseClick.median));
    const bool ok = move.worst <= 50 && click.worst <= 50;
    std::printf("%s: every move and click within 50 ms\n", ok ? "met" : "NOT met");
    tools->SetModified(false);
    tools->close(); // closes and frees the canvas too
    SetPrompter(nullptr);
    return hits < 0 ? 2 : 0;
}
