/*
 * Keeps top-level windows whole on their screen and stores and restores their placement. FitFrame
 * computes where a frame rectangle may go inside a screen's free area; FitOnScreen, PlaceBeside
 * and ShowMaximizedOnScreen apply such rectangles through setFrame, which turns a frame into an
 * inner size using the margins the window has at that moment. InstallWindowFitting puts one
 * application-wide event filter in place that fits every shown window or dialog, first widening it
 * for its title. Placements are kept as QRect values under a caller's key in the INI file named by
 * TDataModule_Hosp_Arvelo::StoredValuesFile().
 */
#include "UWindowPlacement.h"

#include "UDB_Arvelo.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {
// Order of preference: the screen of the parent's top-level window, the screen under the window's
// centre, the window's own screen, the primary screen; the result can still be null when there is
// no screen at all.
QScreen *screenOf(const QWidget *window)
{
    if (const QWidget *parent = window->parentWidget()) {
        if (QScreen *s = parent->window()->screen())
            return s;
    }
    if (QScreen *s = QGuiApplication::screenAt(window->geometry().center()))
        return s;
    if (QScreen *s = window->screen())
        return s;
    return QGuiApplication::primaryScreen();
}

// The frame's extra size: known once a window manager framed the shown window, else none.
QMargins frameMargins(const QWidget *window)
{
    // Before a window manager has framed the window, frameGeometry equals geometry and all four
    // margins are 0.
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
        frame.bottom() - inner.bottom());
}

// resize() takes the inner size but move() the frame's corner, so the margins are taken off first.
// A frame of 800x600 with margins 8, 30, 8, 8 gives an inner size of 784x562.
void setFrame(QWidget *window, const QRect &frame)
{
    const QMargins m = frameMargins(window);
    const QRect inner = frame.marginsRemoved(m);
    window->resize(inner.size());
    window->move(frame.topLeft()); // move() places the frame
}

// Room a title bar takes besides the title: icon, buttons and margins.
constexpr int TitleBarExtra = 140;

class TWindowFitter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every object's Show event passes this filter; only top-level widgets of type Window or
        // Dialog are fitted, so popups and tool tips are left alone. Returning false lets each
        // event go on to its target.
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto *w = static_cast<QWidget *>(watched);
            const Qt::WindowType type = w->windowType();
            if (w->isWindow() && (type == Qt::Window || type == Qt::Dialog))
                fit(w);
        }
        return false;
    }

private:
    static void fit(QWidget *w)
    {
        if (w->isMaximized() || w->isFullScreen())
            return;
        // A title cut short hides what the window is for ("Personendaten - W…").
        const QString title = w->windowTitle();
        if (!title.isEmpty()) {
            // A title 300 pixels wide asks for 440; a window 400 wide whose maximum width allows
            // 440 is widened, while one fixed at 400 keeps its width.
            const int wanted = QFontMetrics(QApplication::font()).horizontalAdvance(title) + TitleBarExtra;
            if (w->width() < wanted && w->maximumWidth() >= wanted)
                w->resize(wanted, w->height());
        }
        FitOnScreen(w);
    }
};

QSettings placementSettings()
{
    return QSettings(TDataModule_Hosp_Arvelo::StoredValuesFile(), QSettings::IniFormat);
}
} // namespace

QRect FitFrame(const QRect &frame, const QRect &available)
{
    // An invalid area, with nothing known about the screen, leaves the frame as it is.
    if (!available.isValid())
        return frame;
    // The size is bounded first, so the moves below cannot push the frame out on the opposite
    // side. A frame at x 1800, 400 wide, in an area 1920 wide ends at 2199 and is moved left to
    // start at 1520.
    QRect r(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (r.right() > available.right())
        r.moveRight(available.right());
    if (r.bottom() > available.bottom())
        r.moveBottom(available.bottom());
    if (r.left() < available.left())
        r.moveLeft(available.left());
    if (r.top() < available.top())
        r.moveTop(available.top());
    return r;
}

void FitOnScreen(QWidget *window)
{
    if (!window || window->isMaximized() || window->isFullScreen())
        return;
    QScreen *screen = screenOf(window);
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // The window cannot become smaller than its layout allows; a screen that small gets it at its top left.
    QRect frame = window->frameGeometry();
    // The frame takes the window's minimum size before fitting, so the position is worked out for
    // at least that size.
    frame.setSize(frame.size().expandedTo(window->minimumSize()));
    const QRect fitted = FitFrame(frame, available);
    // Only a frame that actually changes is applied, so a window that already fits is neither
    // resized nor moved.
    if (fitted != window->frameGeometry())
        setFrame(window, fitted);
}

void InstallWindowFitting()
{
    // The static QPointer clears itself if the filter dies with the application object, and a
    // later call then installs a new one; without an application object nothing happens.
    static QPointer<TWindowFitter> fitter;
    if (!fitter && qApp) {
        fitter = new TWindowFitter(qApp);
        qApp->installEventFilter(fitter);
    }
}

void ShowMaximizedOnScreen(QWidget *window)
{
    if (!window)
        return;
    // Giving the window the free area first makes it cover the screen even where showMaximized has
    // no effect.
    if (QScreen *screen = screenOf(window))
        setFrame(window, screen->availableGeometry());
    window->showMaximized();
}

void PlaceBeside(QWidget *window, const QWidget *anchor)
{
    if (!window || !anchor)
        return;
    QScreen *screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QRect a = anchor->frameGeometry();
    QRect frame = window->frameGeometry();
    frame.moveTop(a.top());
    const int roomRight = available.right() - a.right();
    const int roomLeft = a.left() - available.left();
    // Narrower than it would like, but beside the anchor, when the window can be that narrow.
    const int least = window->minimumSizeHint().width() + (frame.width() - window->width());
    if (frame.width() > std::max(roomRight, roomLeft) && std::max(roomRight, roomLeft) >= least)
        frame.setWidth(std::max(roomRight, roomLeft));
    if (frame.width() <= roomRight)
        frame.moveLeft(a.right() + 1);
    else if (frame.width() <= roomLeft)
        frame.moveRight(a.left() - 1);
    else
        frame.moveRight(available.right());
    // FitFrame then keeps the frame inside the free area, for instance lifting it when the aligned
    // top would let its bottom stick out.
    setFrame(window, FitFrame(frame, available));
}

void RestoreWindowPlacement(QWidget *window, const QString &key)
{
    if (!window)
        return;
    const QSettings s = placementSettings();
    const QRect stored = s.value(key).toRect();
    // A missing key gives a null QRect, which is invalid, so the window keeps its own size and
    // position and is only fitted.
    if (stored.isValid()) {
        window->resize(stored.size());
        window->move(stored.topLeft());
    }
    FitOnScreen(window);
}

void SaveWindowPlacement(const QWidget *window, const QString &key)
{
    if (!window)
        return;
    QSettings s = placementSettings();
    // A maximised or full-screen window stores its normal geometry, so a restore gives back the
    // unmaximised size; the maximised state itself is not stored. pos() is the frame's corner and
    // size() the inner size, matching the move() and resize() in RestoreWindowPlacement.
    const QRect normal = window->isMaximized() || window->isFullScreen() ? window->normalGeometry() : QRect();
    s.setValue(key, normal.isValid() ? normal : QRect(window->pos(), window->size()));
}
