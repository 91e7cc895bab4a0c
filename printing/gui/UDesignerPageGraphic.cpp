/*
 * Edits the graphic element chosen in the window's tree. Fill shows its position, width and page
 * code, and the apply button writes them back to the global Designer for the element the window
 * reports as selected. The load button only remembers a picture file, which reaches the document
 * when the apply button is pressed.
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

TGraphicPage::TGraphicPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_EditGraphicField"), QStringLiteral(" Grafikeigenschaften "))
{
    LabeledEdit_GraphicField_PosX
        = addEdit(QStringLiteral("LabeledEdit_GraphicField_PosX"), QStringLiteral("Position X (in 1/10 mm)"));
    LabeledEdit_GraphicField_PosY
        = addEdit(QStringLiteral("LabeledEdit_GraphicField_PosY"), QStringLiteral("Position Y (in 1/10 mm)"));
    LabeledEdit_GraphicField_Width = addEdit(QStringLiteral("LabeledEdit_GraphicField_Width"),
        QStringLiteral("Bildbreite (in 1/10 mm ; 0 für Originalbildbreite)"));
    connect(addButton(QStringLiteral("Button_LoadNewImage"), QStringLiteral("Neue Grafik laden...")),
        &QPushButton::clicked, this, [this] {
            const QString file
                = Prompter().OpenFile(QStringLiteral("Grafik laden..."), ProgramDir(), TForm2::PictureFilter);
            // A cancelled dialog keeps the file chosen before.
            if (!file.isEmpty())
                m_newImageFile = file;
        });
    ComboBox_AktGrafikPosCode
        = addCombo(QStringLiteral("ComboBox_AktGrafikPosCode"), QStringLiteral("Positionierung:"));
    FillPageCodeBox(ComboBox_AktGrafikPosCode);
    connect(addButton(QStringLiteral("Button_UpdateGraphicField"), QStringLiteral("Übernehmen")), &QPushButton::clicked,
        this, &TGraphicPage::updateGraphic);
    addGraphicNote(QStringLiteral("Label_GrafikFeldHinweis"));
}

void TGraphicPage::Fill(TDesigner &d, const QString &element)
{
    int x = 0, y = 0;
    d.GetPosition(element, x, y);
    LabeledEdit_GraphicField_PosX->setText(QString::number(x));
    LabeledEdit_GraphicField_PosY->setText(QString::number(y));
    // A width of 0 stands for the picture's own width, as the field's caption says.
    LabeledEdit_GraphicField_Width->setText(QString::number(d.GetGraphicWidth(element)));
    ShowPageCode(ComboBox_AktGrafikPosCode, d.GetPageCode(element));
}

void TGraphicPage::updateGraphic()
{
    // The element comes from the window's selection at the moment of the click.
    const QString name = m_window.SelectedElementName();
    if (!Designer || name.isEmpty())
        return;
    Designer->UpdateGraphic(
        name, m_newImageFile, Num(LabeledEdit_GraphicField_Width, 0), PageCodeOf(ComboBox_AktGrafikPosCode));
    // Position fields that are no number give 0.
    Designer->SetPosition(name, Num(LabeledEdit_GraphicField_PosX, 0), Num(LabeledEdit_GraphicField_PosY, 0));
    m_window.RedrawCanvas();
    m_window.MarkModified();
}
