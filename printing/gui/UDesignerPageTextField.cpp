/*
 * Shows and edits a selected single-line text field. Fill copies its text, position, letter
 * spacing, font, page code and alignment into the controls. updateTextField checks the text and
 * writes everything back to the element named by the tree's current node. The font comes from the
 * window's popup and is shown here through ShowFont.
 */
#include "UDesigner.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"
#include "UPrompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace DesignerControls;

TTextFieldPage::TTextFieldPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_EditTextField"), QStringLiteral(" Textfeldeigenschaften "))
{
    LabeledEdit_AktTextFieldContent
        = addEdit(QStringLiteral("LabeledEdit_AktTextFieldContent"), QStringLiteral("Aktueller Inhalt des Textfeldes"));
    // The same check as on the insert page, so a typed ";" cannot reach the content.
    RefuseSemicolon(LabeledEdit_AktTextFieldContent);
    LabeledEdit_TextField_PosX
        = addEdit(QStringLiteral("LabeledEdit_TextField_PosX"), QStringLiteral("Position X (in 1/10 mm)"));
    LabeledEdit_TextField_PosY
        = addEdit(QStringLiteral("LabeledEdit_TextField_PosY"), QStringLiteral("Position Y (in 1/10 mm)"));
    LabeledEdit_TextField_CharDiff = addEdit(
        QStringLiteral("LabeledEdit_TextField_CharDiff"), QStringLiteral("Abstand zwischen Buchstaben (in 1/10 mm)"));
    Label_TextFeldFont = makeLabel(QStringLiteral("Label_TextFeldFont"));
    m_form->addRow(QStringLiteral("Aktueller Font:"), Label_TextFeldFont);
    connect(addButton(QStringLiteral("Button_TextfeldFont"), QStringLiteral("Schriftart auswählen...")),
        &QPushButton::clicked, this, [this] { m_window.FontButtonClick(TForm2::TextFieldFont); });
    ComboBox_AktTextFeldAlign = addCombo(QStringLiteral("ComboBox_AktTextFeldAlign"), QStringLiteral("Ausrichtung:"));
    FillAlignBox(ComboBox_AktTextFeldAlign);
    ComboBox_AktTextFeldPosCode
        = addCombo(QStringLiteral("ComboBox_AktTextFeldPosCode"), QStringLiteral("Positionierung:"));
    FillPageCodeBox(ComboBox_AktTextFeldPosCode);
    connect(addButton(QStringLiteral("Button_UpdateTextField"), QStringLiteral("Übernehmen")), &QPushButton::clicked,
        this, &TTextFieldPage::updateTextField);
    m_window.AddMacroTarget(LabeledEdit_AktTextFieldContent);
}

void TTextFieldPage::Fill(TDesigner &d, const QString &element)
{
    LabeledEdit_AktTextFieldContent->setText(d.GetTextFieldText(element));
    int x = 0, y = 0;
    d.GetPosition(element, x, y);
    LabeledEdit_TextField_PosX->setText(QString::number(x));
    LabeledEdit_TextField_PosY->setText(QString::number(y));
    LabeledEdit_TextField_CharDiff->setText(QString::number(d.GetLetterSpacing(element)));
    if (m_window.HasFonts())
        m_window.SetChosenFont(TForm2::TextFieldFont, d.GetFont(element));
    ShowPageCode(ComboBox_AktTextFeldPosCode, d.GetPageCode(element));
    // The element's alignment flags are turned into the combo item that shows them.
    ComboBox_AktTextFeldAlign->setCurrentIndex(ItemOfAlignFlags(d.GetAlignment(element)));
}

void TTextFieldPage::ShowFont(int purpose, const QString &font)
{
    if (purpose == TForm2::TextFieldFont)
        Label_TextFeldFont->setText(font);
}

void TTextFieldPage::updateTextField()
{
    const QString name = m_window.SelectedElementName();
    if (!Designer || name.isEmpty())
        return;
    // The text is checked before anything is written, so a rejected text also leaves the position
    // unchanged.
    if (!TDesigner::CarriesText(LabeledEdit_AktTextFieldContent->text())) {
        Prompter().Message(QStringLiteral("Das Textfeld wurde nicht übernommen: es enthält ein \";\", mit dem die "
                                          "Formulardatei ihre Angaben trennt."),
            TPrompter::Warning);
        return;
    }
    // The position is written before the text and the other properties.
    Designer->SetPosition(name, Num(LabeledEdit_TextField_PosX, 0), Num(LabeledEdit_TextField_PosY, 0));
    Designer->UpdateTextField(name, LabeledEdit_AktTextFieldContent->text(), PageCodeOf(ComboBox_AktTextFeldPosCode),
        AlignFlagOfItem(ComboBox_AktTextFeldAlign->currentIndex()), m_window.ChosenFont(TForm2::TextFieldFont),
        Num(LabeledEdit_TextField_CharDiff, 0));
    m_window.RedrawCanvas();
    m_window.MarkModified();
}
