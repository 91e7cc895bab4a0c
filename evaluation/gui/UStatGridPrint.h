#pragma once

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

class QPagedPaintDevice;
class TStatResultSource;

// What the framed table print takes from the result window's grid.
struct TStatGridLayout
{
    QString ScriptName; // printed at the top of every page
    QStringList HeaderLines; // printed above the table on the first page (empty: none)
    QStringList Titles; // column titles
    QList<int> ColumnWidths; // the grid's column widths in pixels, taken as points
    QList<bool> RightAligned; // numeric columns
    int RowHeight = 18; // the grid's row height in pixels, taken as points
    int TitleHeight = 18;
    QFont Font; // the grid's font
    QString Footer; // "quorPBX" and the program's version
};

// Points at a resolution and a scale as device pixels, halves to even.
int PointsToDevice(double points, double dpi, double scale);

// Prints every row of rows as framed cells below the framed titles, from the left margin of
// 20 points and the top margin of 30 points at the scale 0.75, breaking pages 400 device
// pixels above the bottom; every page ends with the footer and "Seite <n>". False with the
// reason ("Keine Ergebnis Daten vorhanden" for a result without rows; "Fehler: ..." when a row
// cannot be read: the first one prints nothing, a later one ends the print with the failure named
// below the last row printed).
bool PrintStatGridOn(QPagedPaintDevice &device, const TStatGridLayout &layout, TStatResultSource &rows,
    QString *error = nullptr, int *pages = nullptr);
