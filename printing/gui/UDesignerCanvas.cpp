/*
 * Builds the layout designer's canvas window: a paint box showing the page bitmap of the global
 * Designer, two scroll bars over the sheet and a six-label status bar. The paint box only counts
 * paint statistics and passes its paint and mouse events to TForm1. TForm1 hit-tests through
 * Designer, drags a frame and, on release, writes the element's new position in tenths of a
 * millimetre. An event filter catches the keys of every child: arrows move the selected element,
 * Delete removes it, and Ctrl+C and Ctrl+V copy and paste. Changes reach the tool window through
 * TDesignerLink, and bounds, zoom and recent files are read from and written to DesignerSettings.
 */
#include "UDesignerCanvas.h"

#include "UDesignerLink.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// Form1 is cleared by the destructor only while it still points at that window.
TForm1 *Form1 = nullptr;
TDesigner *Designer = nullptr;

namespace {
// The sheet in tenths of a millimetre (210 by 297 mm), also used as the scroll bars' ranges, so a
// scroll value is a tenth-millimetre offset into the page.
constexpr int SheetWidth = 2100;
constexpr int SheetHeight = 2970;
// In the same unit: an arrow click on a scroll bar moves 2 mm, a page click 20 mm.
constexpr int ScrollSmallStep = 20;
constexpr int ScrollLargeStep = 200;

// Status text of a pair, e.g. pair(350, 1200) gives "350 , 1200".
QString pair(int a, int b)
{
    return QStringLiteral("%1 , %2").arg(a).arg(b);
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}
} // namespace

// ---------------------------------------------------------------------------------------
// PaintBox1

TDesignerPaintBox::TDesignerPaintBox(TForm1 *form, QWidget *parent)
    : QWidget(parent)
    , m_form(form)
{
    setObjectName(QStringLiteral("PaintBox1"));
    setMouseTracking(true);
    // The bitmap covers every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Zeroes the counters behind PaintedArea, PaintCount and DrawCount, so a measurement covers only
// what follows.
void TDesignerPaintBox::ResetPaintStatistics()
{
    m_paintedArea = 0;
    m_paintCount = 0;
    m_drawCount = 0;
}

void TDesignerPaintBox::paintEvent(QPaintEvent *event)
{
    ++m_paintCount;
    // Adds up each rectangle of the dirty region rather than its bounding box, so two thin frame
    // strips count only their own pixels; qint64 keeps long sums from overflowing.
    for (const QRect &r : event->region())
        m_paintedArea += qint64(r.width()) * r.height();
    QPainter p(this);
    // The clip keeps the selection and drag frame drawn after the bitmap copy inside the region Qt
    // asked for.
    p.setClipRegion(event->region());
    m_form->PaintBox1Paint(p, event->rect());
}

void TDesignerPaintBox::mousePressEvent(QMouseEvent *event)
{
    m_form->PaintBox1MouseDown(event);
}

void TDesignerPaintBox::mouseMoveEvent(QMouseEvent *event)
{
    m_form->PaintBox1MouseMove(event);
}

void TDesignerPaintBox::mouseReleaseEvent(QMouseEvent *event)
{
    m_form->PaintBox1MouseUp(event);
}

// ---------------------------------------------------------------------------------------
// TForm1

TScreenMetrics TForm1::ScreenMetricsOf(const QScreen *screen)
{
    TScreenMetrics m;
    if (!screen)
        return m;
    const QRect g = screen->geometry();
    const QSizeF mm = screen->physicalSize();
    m.WidthPx = g.width();
    m.HeightPx = g.height();
    // A screen that reports no size counts as 96 pixels per inch.
    m.WidthMm = mm.width() > 0 ? int(std::lround(mm.width())) : int(std::lround(g.width() * 25.4 / 96));
    m.HeightMm = mm.height() > 0 ? int(std::lround(mm.height())) : int(std::lround(g.height() * 25.4 / 96));
    m.PixelsPerInchY = screen->logicalDotsPerInchY() > 0 ? screen->logicalDotsPerInchY() : 96;
    return m;
}

TForm1::TForm1(TDesignerLink *link, QWidget *parent)
    : TForm1(link, ScreenMetricsOf(QGuiApplication::primaryScreen()), parent)
{
    // Only this constructor re-reads the screen on resize; metrics passed in explicitly stay
    // fixed.
    m_realScreen = true;
}

TForm1::TForm1(TDesignerLink *link, const TScreenMetrics &screen, QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowMaximizeButtonHint)
    , m_link(link)
    , m_screen(screen)
{
    // The tool window may call back into this window while it sets up the new layout.
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Formularvorschau"));
    // Initial size only; FormCreate replaces it with the stored bounds.
    resize(591, 743);
    setFocusPolicy(Qt::StrongFocus);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *panelLayout = new QVBoxLayout(Panel2);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    PaintBox1 = new TDesignerPaintBox(this, Panel2);
    panelLayout->addWidget(PaintBox1);
    row->addWidget(Panel2, 1);
    ScrollBar_Vert = new QScrollBar(Qt::Vertical, this);
    ScrollBar_Vert->setObjectName(QStringLiteral("ScrollBar_Vert"));
    ScrollBar_Vert->setRange(0, SheetHeight);
    row->addWidget(ScrollBar_Vert);
    outer->addLayout(row, 1);
    ScrollBar_Horz = new QScrollBar(Qt::Horizontal, this);
    ScrollBar_Horz->setObjectName(QStringLiteral("ScrollBar_Horz"));
    ScrollBar_Horz->setRange(0, SheetWidth);
    outer->addWidget(ScrollBar_Horz);
    for (QScrollBar *s : { ScrollBar_Horz, ScrollBar_Vert }) {
        s->setSingleStep(ScrollSmallStep);
        s->setPageStep(ScrollLargeStep);
        s->setFocusPolicy(Qt::NoFocus);
    }
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Panels 1, 3 and 5 are labels; setPanel fills 2 (cursor position), 4 (element position) and 6
    // (element name).
    const char *captions[6] = { "Cursor Pos", "", "Objekt Pos", "", "Name", "" };
    // The widest texts the panels show: positions on the sheet, the box of an element, a name.
    const char *widest[6]
        = { "Cursor Pos", "2100 , 2970", "Object Pos", "2100 , 2970 , 2100 , 2970", "Name", "Textfeld_100" };
    for (int i = 0; i < 6; ++i) {
        m_panels[i] = new QLabel(QString::fromLatin1(captions[i]), StatusBar1);
        m_panels[i]->setObjectName(QStringLiteral("StatusBar1_Panel%1").arg(i + 1));
        m_panels[i]->setMinimumWidth(m_panels[i]->fontMetrics().horizontalAdvance(QLatin1String(widest[i])) + 8);
        // Stretch i % 2 lets only the value panels grow; labels keep their minimum width.
        StatusBar1->addWidget(m_panels[i], i % 2);
    }
    outer->addWidget(StatusBar1);

    // Keys reach the window whichever child has the focus ("keys previewed by the form").
    for (QWidget *w :
        { static_cast<QWidget *>(Panel2), static_cast<QWidget *>(PaintBox1), static_cast<QWidget *>(ScrollBar_Horz),
            static_cast<QWidget *>(ScrollBar_Vert), static_cast<QWidget *>(StatusBar1) })
        w->installEventFilter(this);
    // valueChanged fires for every change of value, and each handler redraws the whole bitmap.
    connect(ScrollBar_Horz, &QScrollBar::valueChanged, this, &TForm1::ScrollBar_HorzScroll);
    connect(ScrollBar_Vert, &QScrollBar::valueChanged, this, &TForm1::ScrollBar_VertScroll);

    // Runs after the widgets exist because its Redraw updates PaintBox1.
    FormCreate();
}

TForm1::~TForm1()
{
    // Frees Designer only when this window made it and FormClose has not already freed it.
    if (m_ownsDesigner && Designer) {
        delete Designer;
        Designer = nullptr;
    }
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FormCreate()
{
    m_dragging = false;
    // Any earlier document is freed before the global is replaced; m_ownsDesigner marks that this
    // window frees the new one.
    delete Designer;
    Designer = new TDesigner(m_screen);
    Designer->SetFramesOverBitmap(true);
    m_ownsDesigner = true;
    Designer->CurrentPage = 1;
    Designer->LastPage = 1;
    m_link->SetPageControls(1, 1);
    m_link->SetGridBoxEnabled(true);
    m_link->ApplyNewLayoutDefaults();
    Redraw();
    // The modified mark is cleared last, after the defaults and the first draw.
    m_link->SetModified(false);

    QSettings s = DesignerSettings();
    QStringList recent;
    // Entries LastUsed/LastUsed0 .. LastUsed4, "<leer>" when missing.
    for (int i = 0; i < DesignerKeys::RecentCount; ++i)
        recent << s.value(DesignerKeys::LastUsed + QLatin1Char('/') + DesignerKeys::LastUsedKey(i), DesignerKeys::Empty)
                      .toString();
    m_link->SetRecentFileCaptions(recent);
    s.beginGroup(DesignerKeys::Settings);
    m_link->SetCursorStepControl(s.value(DesignerKeys::CursorMovePos, 1).toInt());
    // The link's zoom control applies the value through ApplyZoom; 70 percent when none is stored.
    m_link->SetZoomControl(s.value(DesignerKeys::Zoom, 70).toInt());
    const int left = s.value(DesignerKeys::PreviewLeft, x()).toInt();
    const int top = s.value(DesignerKeys::PreviewTop, 0).toInt();
    const int width = s.value(DesignerKeys::PreviewWidth, 550).toInt();
    const int height = s.value(DesignerKeys::PreviewHeight, 715).toInt();
    s.endGroup();
    move(left, top);
    resize(width, height);
    // resizeEvent returns early while m_creating is set, so up to here it neither rescales nor
    // writes bounds.
    m_creating = false;
}

void TForm1::Redraw()
{
    if (!Designer)
        return;
    // The bitmap holds the whole page; painting only copies from it, so the frame of a drag
    // is drawn without drawing the elements again.
    Designer->ClearCanvas();
    Designer->DrawElements();
    // Counts each full draw into the bitmap for DrawCount.
    PaintBox1->m_drawCount++;
    PaintBox1->update();
}

void TForm1::RedrawArea(const QRegion &area)
{
    // An empty region neither redraws nor counts.
    if (!Designer || area.isEmpty())
        return;
    Designer->RedrawArea(area);
    PaintBox1->m_drawCount++;
    PaintBox1->update(area);
}

void TForm1::ApplyZoom(int percent)
{
    if (!Designer)
        return;
    Designer->SetZoom(percent);
    Designer->UpdateScale(m_screen);
    Redraw();
}

QString TForm1::StatusPanel(int i) const
{
    // 1-based; any i outside 1 .. 6 gives an empty string.
    return i >= 1 && i <= 6 ? m_panels[i - 1]->text() : QString();
}

void TForm1::setPanel(int i, const QString &text)
{
    m_panels[i - 1]->setText(text);
}

int TForm1::scrollPxX() const
{
    // ScrollX is in tenths of a millimetre: pixels per mm times ScrollX, divided by 10. Example:
    // ScrollX 200 (20 mm) at 3.0 px/mm gives 600 / 10 = 60 px.
    return Designer ? int(RoundHalfEven(Designer->ScrollX * Designer->PpmmX()) / 10) : 0;
}

int TForm1::scrollPxY() const
{
    return Designer ? int(RoundHalfEven(Designer->ScrollY * Designer->PpmmY()) / 10) : 0;
}

QPoint TForm1::ToTenthMm(const QPoint &viewPoint) const
{
    if (!Designer || Designer->PpmmX() <= 0 || Designer->PpmmY() <= 0)
        return QPoint();
    // View point plus scroll, divided by pixels per mm, rounded to whole mm, times 10. Example: x
    // 100, scroll 60 px, 3.2 px/mm gives 160 / 3.2 = 50 mm, so 500. A missing document or
    // non-positive scale gives (0, 0).
    return QPoint(int(RoundHalfEven((viewPoint.x() + scrollPxX()) / Designer->PpmmX())) * 10,
        int(RoundHalfEven((viewPoint.y() + scrollPxY()) / Designer->PpmmY())) * 10);
}

int TForm1::SnapToGrid(int v, int grid)
{
    if (grid <= 0)
        return v;
    // below is the largest multiple of grid not above v, also for negative v thanks to the double
    // modulo. Examples with grid 10: 37 gives below 30, 7 > 5, so 40; 35 gives 30; -3 gives below
    // -10, 7 > 5, so 0.
    int below = v - ((v % grid) + grid) % grid;
    return v - below <= grid / 2 ? below : below + grid;
}

QRect TForm1::frameRect() const
{
    // The frame in view pixels; the pen of width 1 covers right and bottom edge too.
    return QRect(m_mousePoint - m_grab, m_box.size()).adjusted(0, 0, 1, 1);
}

bool TForm1::isTextField(const QString &name) const
{
    const auto &fields = Designer->TextFields();
    // Linear search by name; only text fields have an alignment that shifts the anchor on drop.
    return std::any_of(fields.cbegin(), fields.cend(), [&name](const TTextField *t) { return t->Name == name; });
}

void TForm1::PaintBox1Paint(QPainter &p, const QRect &area)
{
    if (!Designer) {
        p.fillRect(area, palette().color(QPalette::Button));
        return;
    }
    const QImage &bitmap = Designer->Bitmap();
    // Where the view reaches past the bitmap, the uncovered part is filled first, since
    // WA_OpaquePaintEvent leaves it unpainted.
    if (!bitmap.rect().contains(area))
        p.fillRect(area, palette().color(QPalette::Window));
    p.drawImage(area.topLeft(), bitmap, area);
    // Selection frames are drawn over the copied bitmap on each paint, never into it.
    Designer->DrawSelection(p);
    // The drag frame appears only once the mouse has left the press point, so a plain click shows
    // none.
    if (m_dragging && m_moved) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRect(m_mousePoint - m_grab, m_box.size()));
    }
}

void TForm1::PaintBox1MouseDown(QMouseEvent *event)
{
    if (!Designer)
        return;
    const QPoint pt = event->position().toPoint();
    // Every press hit-tests, whatever the button; only a left press on an element starts a drag.
    m_currentName = Designer->HitTest(pt);
    m_moved = false;
    if (event->button() == Qt::LeftButton && !m_currentName.isEmpty()) {
        m_dragging = true;
        m_downPoint = pt;
        m_mousePoint = pt;
        const QRect r = Designer->GetElementRect(m_currentName);
        // m_box is kept in page pixels (scroll added); m_grab is the press offset inside the
        // element, so the frame follows the cursor without jumping.
        m_box = r.translated(scrollPxX(), scrollPxY());
        m_grab = pt - r.topLeft();
    }
}

void TForm1::PaintBox1MouseMove(QMouseEvent *event)
{
    if (!Designer)
        return;
    const QPoint pt = event->position().toPoint();
    const QPoint tenth = ToTenthMm(pt);
    setPanel(2, pair(tenth.x(), tenth.y()));
    if (m_dragging) {
        // Only the frame's old and new places are painted again; the page is unchanged.
        if (m_moved)
            PaintBox1->update(frameRect());
        m_mousePoint = pt;
        m_moved = m_moved || pt != m_downPoint;
        m_box.moveTopLeft(pt - m_grab + QPoint(scrollPxX(), scrollPxY()));
        if (m_moved)
            PaintBox1->update(frameRect());
        // Both corners go back to view points, since ToTenthMm adds the scroll again.
        const QPoint tl = ToTenthMm(m_box.topLeft() - QPoint(scrollPxX(), scrollPxY()));
        const QPoint br
            = ToTenthMm(m_box.topLeft() + QPoint(m_box.width(), m_box.height()) - QPoint(scrollPxX(), scrollPxY()));
        setPanel(3, QStringLiteral("Object Pos"));
        setPanel(4, QStringLiteral("%1 , %2 , %3 , %4").arg(tl.x()).arg(tl.y()).arg(br.x()).arg(br.y()));
        // The layout counts as modified as soon as the frame moves, before the release.
        if (m_moved)
            m_link->SetModified(true);
        return;
    }
    // Without a drag, hovering shows the element's name and position.
    m_currentName = Designer->HitTest(pt);
    setPanel(6, m_currentName);
    if (!m_currentName.isEmpty()) {
        int x = 0, y = 0;
        Designer->GetPosition(m_currentName, x, y);
        setPanel(3, QStringLiteral("Object Pos"));
        setPanel(4, pair(x, y));
    } else {
        setPanel(4, QString());
    }
}

void TForm1::PaintBox1MouseUp(QMouseEvent *event)
{
    if (!Designer)
        return;
    const QPoint pt = event->position().toPoint();
    const QPoint tenth = ToTenthMm(pt);
    setPanel(2, pair(tenth.x(), tenth.y()));
    // Every release sets the insertion position, on an element or not.
    m_link->SetInsertionPosition(tenth);
    // Erases the drag frame at its last place.
    if (m_moved)
        PaintBox1->update(frameRect());
    // Only what the click changes is painted again: the frames of the elements selected before
    // and after (drawn over the bitmap), and a moved element at its old and new place (drawn
    // into it).
    QRegion frames;
    // Frames of the old selection are collected before it changes, so deselected frames are
    // erased.
    for (const QString &name : Designer->SelectedElements())
        frames += Designer->PaintRect(name);
    QRegion moved;
    // A release at the press point moves nothing; PaintRect before and after SetPosition covers
    // the old and new place.
    if (m_dragging && pt != m_downPoint) {
        moved += Designer->PaintRect(m_currentName);
        int left = m_box.left(), top = m_box.top();
        // Snaps the pixel box only when the grid is shown and the snap option is on.
        if (Designer->GridShown && m_link->SnapToGrid()) {
            left = SnapToGrid(left, Designer->GridSize);
            top = SnapToGrid(top, Designer->GridSize);
        }
        int anchor = left;
        const int alignment = Designer->GetAlignment(m_currentName);
        const bool textField = isTextField(m_currentName);
        // A centred text field is placed by its middle, a right-aligned one by its right edge:
        // left 300, width 100, right-aligned gives anchor 400.
        if (textField && alignment == FormFile::AlignCenter)
            anchor = left + m_box.width() / 2;
        else if (textField && alignment == FormFile::AlignRight)
            anchor = left + m_box.width();
        // Pixels to whole millimetres, times 10: anchor 400 at 4 px/mm gives 100 mm, so 1000.
        const int x = int(RoundHalfEven(anchor / Designer->PpmmX())) * 10;
        const int y = int(RoundHalfEven(top / Designer->PpmmY())) * 10;
        Designer->SetPosition(m_currentName, x, y);
        moved += Designer->PaintRect(m_currentName);
        // Drawn once below, with the new selection.
        m_link->RefreshPropertyPage();
        m_link->SetModified(true);
    }
    if (m_currentName.isEmpty()) {
        Designer->ClearSelection();
    } else {
        // Select's second argument is false only while Ctrl is held.
        Designer->Select(m_currentName, !(event->modifiers() & Qt::ControlModifier));
        m_link->SelectElementNode(m_currentName);
    }
    for (const QString &name : Designer->SelectedElements())
        frames += Designer->PaintRect(name);
    // The moved area is drawn into the bitmap first, then the frames are repainted over it.
    if (!moved.isEmpty())
        RedrawArea(moved);
    PaintBox1->update(frames);
    m_dragging = false;
    m_moved = false;
}

void TForm1::keyPressEvent(QKeyEvent *event)
{
    FormKeyDown(event);
}

void TForm1::keyReleaseEvent(QKeyEvent *event)
{
    FormKeyUp(event);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(event);
        // Every key press and release of the watched children is consumed, not only arrows.
        if (event->type() == QEvent::KeyPress)
            FormKeyDown(k);
        else
            FormKeyUp(k);
        // The scroll bars would scroll on the arrow keys, which move elements here.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::FormKeyDown(QKeyEvent *event)
{
    if (!Designer)
        return;
    // Keys act on the element selected in the tool window's tree.
    const QString name = m_link->SelectedElementName();
    if (!name.isEmpty()) {
        if (event->key() == Qt::Key_Delete) {
            // The node is removed and the page redrawn only when the document deleted the element.
            if (Designer->DeleteElement(name)) {
                m_link->DeleteElementNode(name);
                Redraw();
                m_link->SetModified(true);
            }
        } else if (isArrow(event->key()) && Designer->IsElement(name)) {
            // Only an element moves; a name that is none would move the address block.
            int x = 0, y = 0;
            Designer->GetPosition(name, x, y);
            // Step in tenths of a millimetre: Left with step 10 moves x from 500 to 490.
            const int step = m_link->CursorStep();
            switch (event->key()) {
            case Qt::Key_Left:
                x -= step;
                break;
            case Qt::Key_Right:
                x += step;
                break;
            case Qt::Key_Up:
                y -= step;
                break;
            default:
                y += step;
                break;
            }
            Designer->SetPosition(name, x, y);
            Redraw();
            setPanel(3, QStringLiteral("Object Pos"));
            setPanel(4, pair(x, y));
            m_link->SetModified(true);
        }
    }
    // Refreshed on every key press, even with nothing selected or an unused key.
    m_link->RefreshPropertyPage();
}

void TForm1::FormKeyUp(QKeyEvent *event)
{
    // Copy and paste act on key release, and only while Ctrl is still held.
    if (!Designer || !(event->modifiers() & Qt::ControlModifier))
        return;
    if (event->key() == Qt::Key_C) {
        const QString name = m_link->SelectedElementName();
        if (!name.isEmpty()) {
            Designer->CopyElement(name);
            Redraw();
        }
    } else if (event->key() == Qt::Key_V) {
        // Empty when nothing was pasted; the tree node is then left alone.
        const QString name = Designer->PasteElement();
        if (!name.isEmpty()) {
            m_link->AddElementNode(name);
            Redraw();
            m_link->RefreshPropertyPage();
            m_link->SetModified(true);
        }
    }
}

void TForm1::ScrollBar_HorzScroll(int position)
{
    if (!Designer)
        return;
    // The scroll value becomes the tenth-millimetre offset, and the whole bitmap is redrawn.
    Designer->ScrollX = position;
    Redraw();
}

void TForm1::ScrollBar_VertScroll(int position)
{
    if (!Designer)
        return;
    Designer->ScrollY = position;
    Redraw();
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_creating || !Designer)
        return;
    // A real screen is re-read, since the window may now be on another screen.
    if (m_realScreen)
        m_screen = ScreenMetricsOf(screen());
    Designer->UpdateScale(m_screen);
    Redraw();
    // Bounds are stored on every resize, read back by FormCreate.
    writeBounds();
}

void TForm1::writeBounds()
{
    QSettings s = DesignerSettings();
    s.beginGroup(DesignerKeys::Settings);
    s.setValue(DesignerKeys::PreviewLeft, x());
    s.setValue(DesignerKeys::PreviewTop, y());
    s.setValue(DesignerKeys::PreviewHeight, height());
    s.setValue(DesignerKeys::PreviewWidth, width());
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The canvas closes only while the tool window is closing itself.
    if (!m_link->MayClose()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TForm1::FormClose()
{
    // Bounds are saved even when the document is already gone.
    writeBounds();
    if (!Designer)
        return;
    m_link->SetGridBoxEnabled(false);
    m_dragging = false;
    // m_ownsDesigner is cleared so the destructor does not free the document again.
    if (m_ownsDesigner) {
        delete Designer;
        Designer = nullptr;
        m_ownsDesigner = false;
    }
    // With Designer null the repaint fills the box with the button colour.
    PaintBox1->update();
}
