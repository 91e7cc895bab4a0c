/*
 * Holds the canvas options. Whether the grid is shown, and its size, go into the global Designer
 * and redraw the canvas. Snapping to the grid and the cursor-key step stay on the page in
 * m_snapToGrid and m_cursorStep, and the step is also saved in the designer settings on every
 * change. Fill and ApplyDefaults set the controls with signals blocked, so showing values does not
 * write them back to the document.
 */
#include "UDesigner.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QSettings>
#include <QSlider>

using namespace DesignerControls;

TOptionsPage::TOptionsPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_Optionen"), QStringLiteral(" Optionen "))
{
    CheckBox_Raster = new QCheckBox(QStringLiteral("Zeige Raster"), this);
    CheckBox_Raster->setObjectName(QStringLiteral("CheckBox_Raster"));
    // Disabled until SetGridBoxEnabled turns it on.
    CheckBox_Raster->setEnabled(false);
    m_form->addRow(CheckBox_Raster);
    Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral("Rastergröße (20)"));
    TrackBar_RasterSize = new QSlider(Qt::Horizontal, this);
    TrackBar_RasterSize->setObjectName(QStringLiteral("TrackBar_RasterSize"));
    // Grid sizes from 2 to 30, starting at 20 as the label says.
    TrackBar_RasterSize->setRange(2, 30);
    TrackBar_RasterSize->setValue(20);
    m_form->addRow(Label1, TrackBar_RasterSize);
    CheckBox_AutoPosition = new QCheckBox(QStringLiteral("Automatische Ausrichtung am Raster"), this);
    CheckBox_AutoPosition->setObjectName(QStringLiteral("CheckBox_AutoPosition"));
    m_form->addRow(CheckBox_AutoPosition);
    SpinEdit_CursorMoveRange = new QSpinBox(this);
    SpinEdit_CursorMoveRange->setObjectName(QStringLiteral("SpinEdit_CursorMoveRange"));
    // Wider than the step's range, so that a typed value is corrected rather than refused.
    SpinEdit_CursorMoveRange->setRange(-999, 999);
    SpinEdit_CursorMoveRange->setValue(1);
    m_form->addRow(QStringLiteral("Verschieben der Objekte mit den Cursortasten um"), SpinEdit_CursorMoveRange);
    m_form->addRow(new QLabel(QStringLiteral("Einheiten."), this));
    connect(CheckBox_Raster, &QCheckBox::clicked, this, [this](bool on) {
        if (Designer) {
            Designer->GridShown = on;
            m_window.RedrawCanvas();
        }
    });
    connect(TrackBar_RasterSize, &QSlider::valueChanged, this, &TOptionsPage::TrackBar_RasterSizeChange);
    connect(CheckBox_AutoPosition, &QCheckBox::toggled, this, [this](bool on) { m_snapToGrid = on; });
    connect(SpinEdit_CursorMoveRange, &QSpinBox::valueChanged, this, &TOptionsPage::SpinEdit_CursorMoveRangeChange);
}

void TOptionsPage::Fill(TDesigner &d, const QString &)
{
    const QSignalBlocker block(TrackBar_RasterSize);
    TrackBar_RasterSize->setValue(d.GridSize);
    // The label is set here because the blocked slider does not run TrackBar_RasterSizeChange.
    Label1->setText(QStringLiteral("Rastergröße (%1)").arg(d.GridSize));
}

void TOptionsPage::SetGridBoxEnabled(bool enabled)
{
    CheckBox_Raster->setEnabled(enabled);
    // Turning the box off also unchecks it without signals; Designer->GridShown is not changed
    // here.
    if (!enabled) {
        const QSignalBlocker block(CheckBox_Raster);
        CheckBox_Raster->setChecked(false);
    }
}

void TOptionsPage::SetCursorStep(int step)
{
    SpinEdit_CursorMoveRange->setValue(step);
    // Called directly because setValue emits valueChanged only when the value changes; this way
    // the step is clamped, kept and saved even then.
    SpinEdit_CursorMoveRangeChange();
}

void TOptionsPage::ApplyDefaults()
{
    const QSignalBlocker blockGrid(CheckBox_Raster);
    CheckBox_Raster->setChecked(false);
    const QSignalBlocker blockSize(TrackBar_RasterSize);
    TrackBar_RasterSize->setValue(20);
    Label1->setText(QStringLiteral("Rastergröße (20)"));
}

void TOptionsPage::TrackBar_RasterSizeChange(int size)
{
    Label1->setText(QStringLiteral("Rastergröße (%1)").arg(size));
    if (Designer) {
        Designer->GridSize = size;
        m_window.RedrawCanvas();
    }
}

void TOptionsPage::SpinEdit_CursorMoveRangeChange()
{
    int step = SpinEdit_CursorMoveRange->value();
    // Zero or a negative step becomes 1; the result is written back with signals blocked, so the
    // box does not run this handler again.
    if (step <= 0)
        step = 1;
    else if (step > 100)
        step = 99;
    SetSpin(SpinEdit_CursorMoveRange, step);
    m_cursorStep = step;
    QSettings s = DesignerSettings();
    s.setValue(DesignerKeys::Settings + QLatin1Char('/') + DesignerKeys::CursorMovePos, step);
}
