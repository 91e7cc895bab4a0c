/*
 * Inserts a new graphic from a file the user picks, at the window's insertion position, with the
 * width and page code set on this page.
 */
#include "UCfg.h"
#include "UDesigner.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"
#include "UPrompter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace DesignerControls;

TGraphicsPage::TGraphicsPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_Grafiken"), QStringLiteral(" Grafiken "))
{
    Edit_ImgWidth = addEdit(QStringLiteral("Edit_ImgWidth"),
        QStringLiteral("Breite der Grafik (in 1/10 mm):\n(0 für Originalbildbreite)"), "0");
    ComboBox_GrafikPosCode = addCombo(QStringLiteral("ComboBox_GrafikPosCode"), QStringLiteral("Positionierung:"));
    FillPageCodeBox(ComboBox_GrafikPosCode);
    connect(addButton(QStringLiteral("Button_InsertGraphic"), QStringLiteral("Einfügen")), &QPushButton::clicked, this,
        &TGraphicsPage::insertGraphic);
    addGraphicNote(QStringLiteral("Label_GrafikHinweis"));
}

void TGraphicsPage::insertGraphic()
{
    if (!Designer)
        return;
    const QString file = Prompter().OpenFile(QStringLiteral("Grafik einfügen..."), ProgramDir(), TForm2::PictureFilter);
    if (file.isEmpty())
        return;
    const QPoint at = m_window.InsertionPosition();
    // Num gives 0 for a width that is no number, which stands for the picture's own width.
    const QString name
        = Designer->AddGraphic(file, at.x(), at.y(), Num(Edit_ImgWidth, 0), PageCodeOf(ComboBox_GrafikPosCode));
    // An empty name means nothing was added: no tree node and no modified mark, though the canvas
    // is still redrawn.
    if (!name.isEmpty()) {
        m_window.AddNodeUnder(QStringLiteral("Grafiken"), name);
        m_window.MarkModified();
    }
    m_window.RedrawCanvas();
}
