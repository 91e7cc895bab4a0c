/*
 * A modal preview draws each page of a command list through the print renderer at screen metrics.
 * It offers a page field, a zoom slider from 10 to 200 percent, and panning by mouse drag, wheel
 * and Page Up/Down. TForm_Preview holds the pages, the current index and the pan offset.
 * TPreviewPage reads these through friendship and calls back pan() while dragging. Each change
 * ends in redraw(), which only updates the page count label and schedules a repaint. Zoom and the
 * normal window geometry are read from per-user settings in the constructor and written back in
 * the destructor.
 */
#include "UReKuPre.h"

#include "UFormFile.h"
#include "UPrintDevice.h"
#include "UReKuOut.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QWheelEvent>

namespace {
const QString PrevWinZoom = QStringLiteral("PrevWinZoom");
const QString PrevWinLeft = QStringLiteral("PrevWinLeft");
const QString PrevWinTop = QStringLiteral("PrevWinTop");
const QString PrevWinHeight = QStringLiteral("PrevWinHeight");
const QString PrevWinWidth = QStringLiteral("PrevWinWidth");
// One Page Up or Page Down moves the page 150 pixels; a wheel notch moves a third of that.
constexpr int PagePanStep = 150;
constexpr int ZoomKeyStep = 5;

QSettings previewSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Dorwick' Billing"));
}

// The page number field takes any page number typed: one past the last goes to the last page
// instead of being refused.
class TPageSpinBox : public QSpinBox
{
public:
    using QSpinBox::QSpinBox;

protected:
    // Any run of digits is acceptable, whatever the range. Out-of-range numbers are clamped in
    // valueFromText instead of being refused while typing.
    QValidator::State validate(QString &input, int &) const override
    {
        const QString t = input.trimmed();
        if (t.isEmpty())
            return QValidator::Intermediate;
        for (const QChar c : t)
            if (!c.isDigit())
                return QValidator::Invalid;
        return QValidator::Acceptable;
    }
    int valueFromText(const QString &text) const override
    {
        bool ok = false;
        const qlonglong n = text.trimmed().toLongLong(&ok);
        // Clamps to the range, e.g. "4" with 3 pages gives 3. A number too large for qlonglong
        // fails the conversion and keeps the current value.
        return ok ? int(qBound(qlonglong(minimum()), n, qlonglong(maximum()))) : value();
    }
    void fixup(QString &input) const override { input = QString::number(valueFromText(input)); }
};
} // namespace

// The page image: draws the current page through the print renderer at screen metrics.
class TPreviewPage : public QWidget
{
public:
    explicit TPreviewPage(TForm_Preview *form)
        : QWidget(form)
        , m_form(form)
    {
        setCursor(Qt::OpenHandCursor);
        setAutoFillBackground(false);
    }

    // Pixels per millimetre come from the logical DPI times the zoom, e.g. 96 dpi at 100 % gives
    // 96 / 25.4, about 3.78.
    TDeviceMetrics ScreenMetrics() const
    {
        const double zoom = m_form->Zoom() / 100.0;
        TDeviceMetrics m;
        m.PixelsPerMmX = logicalDpiX() * zoom / 25.4;
        m.PixelsPerMmY = logicalDpiY() * zoom / 25.4;
        m.VertSizeMm = FormFile::SheetHeight / 10;
        m.FontDpi = logicalDpiY();
        return m;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Mid));
        const TDeviceMetrics m = ScreenMetrics();
        // The pan offset is the sheet's top-left corner in widget pixels; the same offset is
        // handed to the print device.
        const QPoint o = m_form->m_offset;
        // The sheet itself, so that the eye finds the page's edges.
        p.fillRect(QRect(o.x(), o.y(), m.ToPixelX(FormFile::SheetWidth), m.ToPixelY(FormFile::SheetHeight)), Qt::white);
        p.setPen(Qt::black);
        TPainterPrintDevice device(&p, m, m_form->Zoom() / 100.0, o);
        DrawPageLines(m_form->CurrentPageLines(), device);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        // Drags are measured from the press: the move handler adds the mouse's travel to the
        // offset at the time of the press.
        m_form->m_pressPoint = e->position().toPoint();
        m_form->m_pressOffset = m_form->m_offset;
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (e->buttons() & Qt::LeftButton)
            m_form->pan(m_form->m_pressOffset + e->position().toPoint() - m_form->m_pressPoint);
    }
    // The wheel moves the page up and down (with Shift: sideways), a notch a third of Page Up.
    void wheelEvent(QWheelEvent *e) override
    {
        const QPoint notches = e->angleDelta();
        // A standard notch of 120 gives 120 * 150 / 360 = 50 pixels. Integer division drops
        // smaller high-resolution deltas.
        const int dx = notches.x() * PagePanStep / (3 * 120);
        const int dy = notches.y() * PagePanStep / (3 * 120);
        // With Shift the vertical wheel delta moves the page sideways, and the horizontal one
        // moves it vertically.
        m_form->pan(m_form->m_offset + ((e->modifiers() & Qt::ShiftModifier) ? QPoint(dy, dx) : QPoint(dx, dy)));
        e->accept();
    }

private:
    TForm_Preview *m_form;
};

// An empty list becomes one empty page, so the range 1..1 and CurrentPageLines always have a page
// to use.
TForm_Preview::TForm_Preview(const QList<QStringList> &pages, QWidget *parent)
    : QDialog(parent)
    , m_pages(pages.isEmpty() ? QList<QStringList>(1) : pages)
{
    setObjectName(QStringLiteral("Form_Preview"));
    setWindowTitle(QStringLiteral("Vorschau"));

    Label_Seite = new QLabel(QStringLiteral("Seite"), this);
    Label_Seite->setObjectName(QStringLiteral("Label_Seite"));
    SpinEdit_Seite = new TPageSpinBox(this);
    SpinEdit_Seite->setObjectName(QStringLiteral("SpinEdit_Seite"));
    SpinEdit_Seite->setRange(1, int(m_pages.size()));
    SpinEdit_Seite->setKeyboardTracking(true);
    Label_Von = new QLabel(QStringLiteral("von y"), this);
    Label_Von->setObjectName(QStringLiteral("Label_Von"));
    Label_Zoom = new QLabel(QStringLiteral("Zoom"), this);
    Label_Zoom->setObjectName(QStringLiteral("Label_Zoom"));
    Label_Prozent = new QLabel(this);
    Label_Prozent->setObjectName(QStringLiteral("Label_Prozent"));
    TrackBar_Zoom = new QSlider(Qt::Vertical, this);
    TrackBar_Zoom->setObjectName(QStringLiteral("TrackBar_Zoom"));
    TrackBar_Zoom->setRange(10, 200);
    TrackBar_Zoom->setTickInterval(10);
    TrackBar_Zoom->setTickPosition(QSlider::TicksBothSides);
    // Top of the bar is the largest zoom, as on the track bar the window was drawn with.
    TrackBar_Zoom->setInvertedAppearance(false);
    Image_Seite = new TPreviewPage(this);
    Image_Seite->setObjectName(QStringLiteral("Image_Seite"));
    Button_OK = new QPushButton(QStringLiteral("OK"), this);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    Button_OK->setDefault(true);

    auto *side = new QVBoxLayout;
    auto *pageRow = new QHBoxLayout;
    pageRow->addWidget(Label_Seite);
    pageRow->addWidget(SpinEdit_Seite);
    pageRow->addWidget(Label_Von);
    side->addLayout(pageRow);
    side->addWidget(Label_Zoom);
    side->addWidget(Label_Prozent);
    side->addWidget(TrackBar_Zoom, 1, Qt::AlignHCenter);
    side->addWidget(Button_OK);
    auto *main = new QHBoxLayout(this);
    main->addWidget(Image_Seite, 1);
    main->addLayout(side);

    const QSettings s = previewSettings();
    const int zoom = s.value(PrevWinZoom, 100).toInt();
    // The slider clamps a stored zoom to 10..200, so the label shows the clamped value, e.g. 200 %
    // for a stored 500.
    TrackBar_Zoom->setValue(zoom);
    Label_Prozent->setText(QString::number(TrackBar_Zoom->value()) + QLatin1Char('%'));
    setGeometry(s.value(PrevWinLeft, 10).toInt(), s.value(PrevWinTop, 10).toInt(), s.value(PrevWinWidth, 600).toInt(),
        s.value(PrevWinHeight, 420).toInt());

    // Connected after the restored zoom has been set, so that setting it does not call zoomChanged
    // during construction.
    connect(TrackBar_Zoom, &QSlider::valueChanged, this, &TForm_Preview::zoomChanged);
    connect(SpinEdit_Seite, &QSpinBox::textChanged, this, &TForm_Preview::pageTextChanged);
    connect(Button_OK, &QPushButton::clicked, this, &QDialog::accept);
    // The filter sits on the spin box and its line edit, so + and - change the zoom and Page
    // Up/Down pan instead of stepping the page number.
    SpinEdit_Seite->installEventFilter(this);
    SpinEdit_Seite->findChild<QLineEdit *>()->installEventFilter(this);
    // Maximized after the restored geometry is set, so the stored size becomes the normal geometry
    // that the destructor saves.
    setWindowState(windowState() | Qt::WindowMaximized);
    redraw();
}

TForm_Preview::~TForm_Preview()
{
    QSettings s = previewSettings();
    // normalGeometry is used when valid, so a maximized window stores its restored size rather
    // than the screen's.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    s.setValue(PrevWinZoom, TrackBar_Zoom->value());
    s.setValue(PrevWinLeft, g.left());
    s.setValue(PrevWinTop, g.top());
    s.setValue(PrevWinHeight, g.height());
    s.setValue(PrevWinWidth, g.width());
}

int TForm_Preview::Zoom() const
{
    return TrackBar_Zoom->value();
}

void TForm_Preview::SetPageIndex(int index)
{
    // Clamps to 0..count-1; the spin box holds the one-based number.
    m_page = qBound(0, index, int(m_pages.size()) - 1);
    if (SpinEdit_Seite->value() != m_page + 1)
        SpinEdit_Seite->setValue(m_page + 1);
    redraw();
}

void TForm_Preview::zoomChanged(int value)
{
    Label_Prozent->setText(QString::number(value) + QLatin1Char('%'));
    redraw();
}

void TForm_Preview::pageTextChanged()
{
    bool ok = false;
    // While the field is empty or not a number, the page stays as it is. "9" with 3 pages shows
    // page 3.
    const int n = SpinEdit_Seite->cleanText().toInt(&ok);
    if (ok)
        m_page = qBound(0, n - 1, int(m_pages.size()) - 1);
    redraw();
}

void TForm_Preview::pan(QPoint offset)
{
    m_offset = offset;
    redraw();
}

void TForm_Preview::redraw()
{
    Label_Von->setText(QStringLiteral("von ") + QString::number(m_pages.size()));
    Image_Seite->update();
}

bool TForm_Preview::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(event);
        if (k->text() == QLatin1String("+") || k->text() == QLatin1String("-")) {
            const int step = k->text() == QLatin1String("+") ? ZoomKeyStep : -ZoomKeyStep;
            // The slider clamps the step at 10 and 200.
            TrackBar_Zoom->setValue(TrackBar_Zoom->value() + step);
            return true;
        }
        if (k->key() == Qt::Key_PageUp || k->key() == Qt::Key_PageDown) {
            // Page Up adds to the vertical offset and moves the sheet down, showing its upper
            // part.
            pan(m_offset + QPoint(0, k->key() == Qt::Key_PageUp ? PagePanStep : -PagePanStep));
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowPreview(const QStringList &list, int &result)
{
    // The dialog lives on the stack, so it and its pages are freed on return and its destructor
    // saves the settings.
    TForm_Preview form(SplitPages(list));
    // Escape (reject) closes the preview and ends the previews still to come in its run.
    result = form.exec() == QDialog::Accepted ? 0 : PreviewEndsRun;
}

void InstallPreviewHandler()
{
    // Registers ShowPreview as the print engine's preview handler.
    SetPreviewHandler(&ShowPreview);
}
