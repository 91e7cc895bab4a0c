#pragma once

#include "UDesigner.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

class QKeyEvent;
class QLabel;
class QScreen;
class QScrollBar;
class QStatusBar;
class TDesignerLink;
class TForm1;

// PaintBox1: shows the document's bitmap and forwards the mouse to the canvas window.
class TDesignerPaintBox : public QWidget
{
    Q_OBJECT
public:
    explicit TDesignerPaintBox(TForm1 *form, QWidget *parent);

    // Painted area since the last reset, in pixels, and the number of paint events:
    // dragging repaints only the frame's old and new places.
    qint64 PaintedArea() const { return m_paintedArea; }
    int PaintCount() const { return m_paintCount; }
    // How often the elements were drawn into the document's bitmap.
    int DrawCount() const { return m_drawCount; }
    void ResetPaintStatistics();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    friend class TForm1;
    TForm1 *m_form;
    qint64 m_paintedArea = 0;
    int m_paintCount = 0;
    int m_drawCount = 0;
};

// The designer's canvas window "Formularvorschau": the sheet of the page being designed,
// on which elements are selected, dragged (with grid snap), moved by arrow keys, deleted,
// copied and pasted. It makes the document (global Designer) and asks the tool window
// through TDesignerLink for the tree, the modified mark and the options.
class TForm1 : public QWidget
{
    Q_OBJECT
public:
    // Makes the document with the screen's metrics, sets Form1 and Designer, and has the
    // tool window set up a new layout.
    explicit TForm1(TDesignerLink *link, const TScreenMetrics &screen, QWidget *parent = nullptr);
    explicit TForm1(TDesignerLink *link, QWidget *parent = nullptr);
    ~TForm1() override;

    // The metrics of a screen (HORZRES, VERTRES, HORZSIZE, VERTSIZE, LOGPIXELSY).
    static TScreenMetrics ScreenMetricsOf(const QScreen *screen);

    // ClearCanvas, then the paint box drawn again.
    void Redraw();
    // Only that part of the page drawn again and repainted.
    void RedrawArea(const QRegion &area);
    // Zoom in percent: the document's scale is recomputed for the screen and redrawn.
    void ApplyZoom(int percent);

    TDesignerLink *Link() const { return m_link; }
    TDesignerPaintBox *PaintBox() const { return PaintBox1; }
    // Text of status panel 1 .. 6.
    QString StatusPanel(int i) const;
    bool Dragging() const { return m_dragging; }
    // The dragged box in page pixels (scroll included).
    QRect DragBox() const { return m_box; }

    // Tenths of a millimetre of the page at a view point (scroll included, whole mm).
    QPoint ToTenthMm(const QPoint &viewPoint) const;
    // The left or top of a box snapped to the grid: to the multiple below when at most
    // grid div 2 away, else to the one above.
    static int SnapToGrid(int v, int grid);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TDesignerPaintBox;
    void PaintBox1Paint(QPainter &p, const QRect &area);
    void PaintBox1MouseDown(QMouseEvent *event);
    void PaintBox1MouseMove(QMouseEvent *event);
    void PaintBox1MouseUp(QMouseEvent *event);
    void FormKeyDown(QKeyEvent *event);
    void FormKeyUp(QKeyEvent *event);
    void ScrollBar_HorzScroll(int position);
    void ScrollBar_VertScroll(int position);
    void FormCreate();
    void FormClose();
    void writeBounds();
    bool isTextField(const QString &name) const;
    void setPanel(int i, const QString &text);
    QRect frameRect() const;
    int scrollPxX() const;
    int scrollPxY() const;

    TDesignerLink *m_link;
    TScreenMetrics m_screen;
    bool m_realScreen = false; // re-read the screen on resize
    bool m_ownsDesigner = false;
    bool m_creating = true;

    QString m_currentName;
    bool m_dragging = false;
    bool m_moved = false;
    QPoint m_downPoint;
    QPoint m_mousePoint;
    QRect m_box;
    QPoint m_grab;

    QWidget *Panel2;
    TDesignerPaintBox *PaintBox1;
    QStatusBar *StatusBar1;
    QLabel *m_panels[6];
    QScrollBar *ScrollBar_Horz;
    QScrollBar *ScrollBar_Vert;
};
