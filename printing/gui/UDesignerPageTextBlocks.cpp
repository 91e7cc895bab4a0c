/*
 * Inserts a new multi-line text block at the window's current insertion position, with the chosen
 * page code and left alignment. The designer names the new element, and the name is added as a
 * node under "Textbloecke".
 */
#include "UDesigner.h"
#include "UDesignerLink.h"
#include "UDesignerPages.h"
#include "UDesignerTools.h"
#include "UFormFile.h"
#include "UPrompter.h"

#include <QComboBox>
#include <QFormLayout>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace DesignerControls;

TTextBlocksPage::TTextBlocksPage(TForm2 &window)
    : TDesignerPage(window, QStringLiteral("GroupBox_Textbloecke"), QStringLiteral(" Textfelder (mehrzeilig) "))
{
    Memo_TextBlock = new QPlainTextEdit(this);
    Memo_TextBlock->setObjectName(QStringLiteral("Memo_TextBlock"));
    Memo_TextBlock->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab is typed into the text rather than moving focus.
    Memo_TextBlock->setTabChangesFocus(false);
    m_form->addRow(Memo_TextBlock);
    ComboBox_TextBlockPosCode
        = addCombo(QStringLiteral("ComboBox_TextBlockPosCode"), QStringLiteral("Positionierung:"));
    FillPageCodeBox(ComboBox_TextBlockPosCode);
    connect(addButton(QStringLiteral("Button_InsertTextBlock"), QStringLiteral("Einfügen")), &QPushButton::clicked,
        this, &TTextBlocksPage::insertTextBlock);
    m_window.AddMacroTarget(Memo_TextBlock);
}

void TTextBlocksPage::insertTextBlock()
{
    if (!Designer)
        return;
    // Without fonts nothing is inserted.
    if (!m_window.HasFonts()) {
        Prompter().Message(TForm2::NoFontsInsert, TPrompter::Warning);
        return;
    }
    const QStringList lines = MemoLines(Memo_TextBlock);
    if (RefuseSeparator(lines, QStringLiteral("eingefügt")))
        return;
    const QPoint at = m_window.InsertionPosition();
    const QString name
        = Designer->AddTextBlock(lines, at.x(), at.y(), PageCodeOf(ComboBox_TextBlockPosCode), FormFile::AlignLeft);
    // An empty name means the designer added nothing: no node is added and the document stays
    // unmodified, yet the canvas is still redrawn.
    if (!name.isEmpty()) {
        m_window.AddNodeUnder(QStringLiteral("Textbloecke"), name);
        m_window.MarkModified();
    }
    m_window.RedrawCanvas();
}
