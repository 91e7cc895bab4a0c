#pragma once

#include <QRect>
#include <QString>

class QWidget;

// Where a window of the given frame goes on a screen whose free area is available: no larger
// than that area, and moved into it where it would stick out (its top left corner first).
QRect FitFrame(const QRect &frame, const QRect &available);

// Fits a top-level window, frame included, on the screen it opens on (the screen of its parent
// window, if any, else the screen under its centre).
void FitOnScreen(QWidget *window);

// Every window and dialog of the program, whenever it is shown: wide enough for its title
// (as far as the screen allows) and fully on its screen. Call once after the application
// object exists.
void InstallWindowFitting();

// Shows a window maximised. Without a window manager, which would ignore the request, the
// window takes the screen's free area itself.
void ShowMaximizedOnScreen(QWidget *window);

// Puts window beside anchor on anchor's screen: to its right where there is room, else to its
// left, else as far right as the screen allows; the tops are aligned. Both stay whole on the screen.
void PlaceBeside(QWidget *window, const QWidget *anchor);

// The window's size and position as the user left them, kept per user under key; without a
// stored value the window keeps its own. Either way it ends up fully on the screen.
void RestoreWindowPlacement(QWidget *window, const QString &key);
void SaveWindowPlacement(const QWidget *window, const QString &key);
