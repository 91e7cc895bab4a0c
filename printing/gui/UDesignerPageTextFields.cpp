/*
 * Inserts a new single-line text field at the window's insertion position, with the chosen
 * alignment and page code. When the designer returns a name, that name is added as a node under
 * "Textfelder" and the document is marked modified.
 */
#include "UDesigner.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"
#include "UPrompter.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace DesignerControls;

TTextFieldsPage::TTextFieldsPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("groupbox_textfelder"), QStringLiteral(" Textfelder (einzeilig) "))
{
    LabeledEdit_TextField = addEdit(QStringLiteral("LabeledEdit_TextField"), QStringLiteral("Inhalt"));
    RefuseSemicolon(LabeledEdit_TextField);
    ComboBox_TextFeldAlign = addCombo(QStringLiteral("ComboBox_TextFeldAlign"), QStringLiteral("Ausrichtung:"));
    FillAlignBox(ComboBox_TextFeldAlign);
    ComboBox_TextFeldPosCode = addCombo(QStringLiteral("ComboBox_TextFeldPosCode"), QStringLiteral("Positionierung:"));
    FillPageCodeBox(ComboBox_TextFeldPosCode);
    connect(addButton(QStringLiteral("Button_InsertTextField"), QStringLiteral("Einfügen")), &QPushButton::clicked,
        this, &TTextFieldsPage::insertTextField);
    m_window.AddMacroTarget(LabeledEdit_TextField);
}

void TTextFieldsPage::insertTextField()
{
    if (!Designer)
        return;
    // Without fonts nothing is inserted.
    if (!m_window.HasFonts()) {
        Prompter().Message(TForm2::NoFontsInsert, TPrompter::Warning);
        return;
    }
    const QPoint at = m_window.InsertionPosition();
    const QString name = Designer->AddTextField(LabeledEdit_TextField->text(), at.x(), at.y(),
        PageCodeOf(ComboBox_TextFeldPosCode), AlignFlagOfItem(ComboBox_TextFeldAlign->currentIndex()));
    // An empty name means nothing was added: no node is created, though the canvas is still
    // redrawn.
    if (!name.isEmpty()) {
        m_window.AddNodeUnder(QStringLiteral("Textfelder"), name);
        m_window.MarkModified();
    }
    m_window.RedrawCanvas();
}
