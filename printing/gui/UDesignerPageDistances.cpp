/*
 * Edits the document's line and paragraph distances in tenths of a millimetre: Fill shows the
 * current values, and the button writes both back, redraws the canvas and marks the layout
 * modified.
 */
#include "UDesigner.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"

#include <QLineEdit>
#include <QPushButton>

using namespace DesignerControls;

TDistancesPage::TDistancesPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_Abstaende"), QStringLiteral(" Abstände "))
{
    LabeledEdit_LineDist
        = addEdit(QStringLiteral("LabeledEdit_LineDist"), QStringLiteral("Zeilenabstand (in 1/10 mm)"), "40");
    LabeledEdit_ParaDist
        = addEdit(QStringLiteral("LabeledEdit_ParaDist"), QStringLiteral("Paragraphenabstand (in 1/10 mm)"), "60");
    connect(addButton(QStringLiteral("Button_SetAbstaende"), QStringLiteral("Setzen")), &QPushButton::clicked, this,
        &TDistancesPage::setDistances);
}

void TDistancesPage::Fill(TDesigner &d, const QString &)
{
    LabeledEdit_LineDist->setText(QString::number(d.LineDistance));
    LabeledEdit_ParaDist->setText(QString::number(d.ParagraphDistance));
}

void TDistancesPage::setDistances()
{
    if (!Designer)
        return;
    // A field that is no number gives the same default the field starts with, 40 or 60.
    Designer->LineDistance = Num(LabeledEdit_LineDist, 40);
    Designer->ParagraphDistance = Num(LabeledEdit_ParaDist, 60);
    m_window.RedrawCanvas();
    m_window.MarkModified();
}
